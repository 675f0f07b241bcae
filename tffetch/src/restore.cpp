// Restore of the database folder from a backup: nothing is replaced until
// every file of the archive has been unpacked and checked and every
// database it replaces is held by us alone; the list of the files replaced
// lets a start after a run that died finish it (restore_journal.cpp). The
// unpacking, the checks and the replacement run on a worker while the
// window answers (ui::run_on_worker).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db_folder.h"
#include "lha/archive.h"
#include "line_format.h"
#include "restore_journal.h"
#include "run_folder.h"
#include "storage_failure.h"
#include "templates.h"
#include "tffetch/doc.h"
#include "tffetch/maintenance.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_regarc.h"
#include "zq_storage.h"

namespace tffetch {

using namespace dbtools;

const char* const text_restore_foreign = "バックアップファイルではないためリストアできません。";
const char* const text_restore_unwritable =
    "データベースフォルダに書き込めないためリストアできません。ディスクの空き容量を確認してください。";
const char* const text_restore_unreadable = "バックアップファイルを読み込めないためリストアできません。";
const char* const text_restore_incomplete = "バックアップファイルが不完全か壊れているためリストアできません。";
const char* const text_restore_incomplete_box =
    "バックアップファイル %s が不完全か壊れているため、リストアできません。\n"
    "データベースはリストア前のままです。ほかのバックアップファイルを選んで、もう一度実行してください。";

namespace {

// A backup that is not whole: cut short (no end mark, a member or a header
// cut), a member whose bytes are not those packed (its CRC or size), or one
// without the main database. The line, the archiver's words below it, and
// a box naming the backup.
ToolResult incomplete(const std::string& archive, const std::string& detail) {
    ToolResult r;
    r.lines = text_restore_incomplete;
    if (!detail.empty()) r.lines += "\n    " + detail;
    r.box = text_restore_incomplete_box;
    r.box.replace(r.box.find("%s"), 2, archive);
    r.icon = win::mb_iconerror;
    return r;
}

// The record of the archives a registration run committed and had not yet
// settled names files as they were when the backup was made. The restored
// database was not made by the next run, which would settle what the rows
// name: move to the save folder any file that still matches a row's size
// and time (a row naming the main database itself, whose file the
// unpacking gives the member's time, included). Emptied before the
// database is put in place.
std::optional<StorageError> forget_registered(const fs::path& f, const std::string& where) {
    Sqlite s;
    if (!s.open(f, SQLITE_OPEN_READWRITE)) return s.error(where);
    const std::string has = s.text((std::string("select count(*) from sqlite_master where type='table' and name='") +
                                    zqb_regarc_table + "' collate nocase")
                                       .c_str());
    if (has.empty()) return s.error(where);
    if (has != "0" && !s.exec((std::string("delete from ") + zqb_regarc_table).c_str())) return s.error(where);
    return std::nullopt;
}

}  // namespace

std::string restore_refusal() {
    for (int index : {0, 2, 3, 4, 5, 6})
        if (find_wnd(index)) return "他のターフォラアプリケーションが起動中のためリストアできません。";
    return {};
}

ToolResult restore_backup(const std::string& archive, const std::string& folder, const std::string& main_name) {
    if (std::string refused = restore_refusal(); !refused.empty()) return ToolResult::line(refused);
    return restore_from_backup(archive, folder, main_name);
}

ToolResult restore_from_backup(const std::string& archive, const std::string& folder, const std::string& main_name) {
    const std::string where = shown_folder(folder);
    lha::Result listed = lha::list(archive);
    if (listed.status == lha::Status::cannot_open) return ToolResult::line(text_restore_unreadable);
    if (listed.status == lha::Status::bad_archive) return incomplete(archive, listed.message);
    if (!listed || listed.members.empty()) return ToolResult::line(text_restore_foreign);
    std::vector<std::string> names;
    for (const lha::Member& m : listed.members) {
        if (m.is_folder || m.is_link || m.name.find_first_of("\\/") != std::string::npos ||
            !lha::match("*.mdb", m.name) || !plain_name(m.name))
            return ToolResult::line(text_restore_foreign);
        // A backup packs a folder's files, a name once: a name twice would
        // be unpacked over itself and taken for two databases.
        if (std::find(names.begin(), names.end(), m.name) != names.end())
            return ToolResult::line(text_restore_foreign);
        names.push_back(m.name);
    }
    // Every backup ends in its end mark (our archiver always writes one)
    // and holds the main database, the prediction and user databases only
    // where they were: a backup cut where a member begins lists as whole
    // with the members after the cut missing.
    if (!listed.end_mark) return incomplete(archive, {});
    if (std::find(names.begin(), names.end(), main_name) == names.end())
        return incomplete(archive, main_name + " がありません。");
    WorkDir work(folder);
    if (!work.ok())
        return storage_result("作業フォルダを作成できませんでした。", file_error(work.error(), where, "work folder"));
    // Only an archive that is not ours is called foreign: a disk that
    // refuses the files says so, lest a good backup be thrown away.
    if (lha::Result r = lha::unpack(archive, work.cp932(), "*.mdb"); !r) {
        if (r.status == lha::Status::write_failed)
            return storage_result(text_restore_unwritable, archive_error(r, where));
        if (r.status == lha::Status::cannot_open) return ToolResult::line(text_restore_unreadable);
        if (r.status == lha::Status::bad_archive) return incomplete(archive, r.message);
        return ToolResult::line(text_restore_foreign);
    }
    stop_point("restore-unpacked");
    std::vector<fs::path> files;
    for (const std::string& n : names) {
        fs::path f = win::to_fs_path(work.cp932() + n);
        if (!is_our_database(f)) return ToolResult::line(text_restore_foreign);
        files.push_back(f);
    }
    for (const fs::path& f : files)
        if (auto e = forget_registered(f, where)) return storage_result(text_restore_unwritable, *e);

    // Every database replaced is ours alone until the end.
    fs::path dir = win::to_fs_path(folder);
    std::vector<std::unique_ptr<Hold>> holds;
    // A restore that fails leaves each database as it found it, in
    // write-ahead mode again.
    struct PutBack {
        std::vector<std::unique_ptr<Hold>>& holds;
        bool replaced = false;
        ~PutBack() {
            if (!replaced)
                for (auto& h : holds) h->put_back();
        }
    } put_back{holds};
    for (const fs::path& f : files) {
        fs::path target = dir / f.filename();
        std::error_code ec;
        if (!fs::exists(target, ec)) continue;
        auto h = std::make_unique<Hold>();
        if (Taken t = h->take(target); t != Taken::held) {
            if (t == Taken::failed) {
                ToolResult r = ToolResult::line(h->why());
                r.box = h->why();
                r.icon = storage_icon(h->error().trouble);
                return r;
            }
            return storage_result("データベースが使用中のためリストアできません。",
                                  {StorageTrouble::busy, win::from_fs_path(target), {}});
        }
        holds.push_back(std::move(h));
    }
    // From here a run that dies is finished by the next start.
    if (int e = write_journal(work.path(), dir, archive, files); e != 0)
        return storage_result(text_restore_unwritable, file_error(e, where, journal_name));
    // The old files step aside first, so a failure half way puts them back.
    struct Step {
        fs::path target, aside;
        bool had_old;
    };
    std::vector<Step> done;
    auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            std::error_code ec;
            fs::remove(it->target, ec);
            if (it->had_old) fs::rename(it->aside, it->target, ec);
        }
        std::error_code ec;
        fs::remove(work.path() / journal_name, ec);
    };
    auto not_replaced = [&](const fs::path& target, const std::error_code& why) {
        const std::string file = win::from_fs_path(target);
        return storage_result(line_format("%sを置き換えられませんでした。", file.c_str()),
                              file_error(why.value(), file, "rename"));
    };
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        Step s{dir / f.filename(), work.path() / (name + ".old"), false};
        std::error_code ec;
        s.had_old = fs::exists(s.target, ec);
        if (s.had_old) {
            fs::rename(s.target, s.aside, ec);
            if (ec) {
                undo();
                return not_replaced(s.target, ec);
            }
        }
        stop_point("restore-aside:" + name);
        remove_logs(s.target);
        fs::rename(f, s.target, ec);
        if (ec) {
            const std::error_code why = ec;
            if (s.had_old) fs::rename(s.aside, s.target, ec);
            undo();
            return not_replaced(s.target, why);
        }
        done.push_back(s);
        stop_point("restore-replaced:" + name);
    }
    // Every name is the restored file's now: the old files held are not
    // put back (that would act on logs by the names).
    put_back.replaced = true;
    // Every file in place on the disk before the list goes and the success
    // is said: a power cut after it leaves the backup's databases, not the
    // old ones beside a list that is gone.
    if (int e = sync_folder(dir); e != 0) {
        const std::string file = win::from_fs_path(dir / main_name);
        return storage_result(line_format("%sを置き換えられませんでした。", file.c_str()), file_error(e, where, "sync"));
    }
    std::error_code ec;
    fs::remove(work.path() / journal_name, ec);
    // The restore is on the disk whatever this sync answers: a list a cut
    // brings back finds every name already the backup's, and the next start
    // only says the restore finished.
    (void)sync_folder(work.path());
    holds.clear();
    return {};
}

void OnRestore(CTffetchDoc& doc) {
    if (doc.m_busy) return;
    std::string folder;
    doc.GetDbFolder(folder);
    std::vector<std::string> backups;
    if (list_backups(folder, backups) < 0) {
        show_message_box(doc.owner, "ﾘｽﾄｱ可能なﾌｧｲﾙはありませんでした", "ﾘｽﾄｱ", win::mb_ok | win::mb_iconinformation);
        return;
    }
    CRestoreSelectDialog dlg(backups, doc.owner);
    if (dlg.do_modal(doc.owner) != ui::id::ok) return;
    if (refuse_under_result_total(doc.data_folder, doc.owner)) return;
    say(doc, line_format("%sファイルからリストアします。", dlg.m_path.c_str()));
    doc.m_busy = 1;
    ui::WaitCursor wait;
    const std::string main_name = win::from_fs_path(win::to_fs_path(doc.GetDbPath()).filename());
    // The other programs are asked here; the unpacking, the checks and the
    // replacement take seconds, while the window answers.
    ToolResult r = ToolResult::line(restore_refusal());
    if (r.ok())
        ui::run_on_worker([&] {
            tool_step("restore");
            r = restore_from_backup(dlg.m_path, folder, main_name);
        });
    if (r.ok())
        say(doc, "リストアが成功しました。");
    else
        tell_tool_failure(r, "リストアに失敗しました。", line_of(doc), doc.owner);
    doc.m_busy = 0;
}

// --- the choice of the backup (template 151) ---------------------------------------

namespace {

using namespace ui;

constexpr std::uint32_t tab_child = ws::child_visible | ws::tab_stop;

const DialogTemplate& restore_tpl = program_template(
    151, "ﾘｽﾄｱ", ws::popup | ws::caption | ws::sys_menu, 200, 130,
    {control(-1, ControlKind::static_text, "ﾘｽﾄｱするﾌｧｲﾙを選択してください", ws::child_visible, 10, 8, 180, 10),
     control(1011, ControlKind::list_box, "", tab_child | ws::vscroll | lbs::notify, 10, 20, 180, 84),
     control(id::ok, ControlKind::push_button, "OK", tab_child | bs::def_push_button, 84, 110, 50, 14),
     control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", tab_child, 140, 110, 50, 14)});

std::string file_name(const std::string& path) {
    std::size_t cut = win::last_separator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

CRestoreSelectDialog::CRestoreSelectDialog(std::vector<std::string> backups, ui::Window*)
    : Dialog(restore_tpl), m_backups(std::move(backups)) {}
CRestoreSelectDialog::~CRestoreSelectDialog() { destroy(); }

bool CRestoreSelectDialog::on_init_dialog() {
    if (ListBox* l = list_box(1011)) {
        for (const std::string& p : m_backups) l->add_string(file_name(p));
        if (l->count() > 0) l->set_cur_sel(0);
    }
    return Dialog::on_init_dialog();
}

void CRestoreSelectDialog::on_ok() {
    ListBox* l = list_box(1011);
    int sel = l ? l->cur_sel() : -1;
    if (sel < 0 || sel >= static_cast<int>(m_backups.size())) {
        show_message_box(this, "ﾌｧｲﾙ名を選択してください", "確認", win::mb_ok | win::mb_iconinformation);
        return;
    }
    m_path = m_backups[static_cast<std::size_t>(sel)];
    end_dialog(ui::id::ok);
}

}  // namespace tffetch
