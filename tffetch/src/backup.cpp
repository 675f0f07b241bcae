// Backup of the database folder: a consistent copy of each database (what
// its write-ahead log holds included), so a program writing meanwhile never
// leaves a torn file in the archive, packed in a private work folder and
// renamed into place. The copies and the packing run on a worker while the
// window answers (ui::run_on_worker).
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db_folder.h"
#include "lha/archive.h"
#include "line_format.h"
#include "run_folder.h"
#include "storage_failure.h"
#include "tffetch/doc.h"
#include "tffetch/maintenance.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/save_file.h"

namespace tffetch {

using namespace dbtools;

namespace {

// A copy of the database as of one moment: the backup reads inside one
// read transaction, so the copy holds every commit up to it, also those
// still in the write-ahead log, and none after it. Why not, when it failed:
// the copy is written in the work folder, so a full disk or a folder that
// cannot be written names the database folder; a database that cannot be
// read (damaged, or held by another program) names its file.
std::optional<StorageError> snapshot_database(const fs::path& src, const fs::path& dst, const std::string& folder) {
    const std::string file = win::from_fs_path(src);
    Sqlite s, d;
    if (!s.open(src, SQLITE_OPEN_READWRITE)) return s.error(file);
    if (!d.open(dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return d.error(folder);
    auto why = [&](const Sqlite& c) {
        StorageError e = c.error(folder);
        if (e.trouble == StorageTrouble::damaged || e.trouble == StorageTrouble::busy) e.where = file;
        return e;
    };
    sqlite3_backup* b = sqlite3_backup_init(d.db, "main", s.db, "main");
    if (!b) return why(d);
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        // The step's failure stands in the copy's connection.
        StorageError e = why(d);
        if (!e.failed()) e.trouble = storage_trouble(rc, 0);
        return e;
    }
    if (!d.exec("PRAGMA journal_mode=WAL")) return why(d);
    if (d.text("PRAGMA quick_check") != "ok") return StorageError{StorageTrouble::damaged, file, "quick_check"};
    return std::nullopt;
}

}  // namespace

std::string backup_name() {
    win::LocalTime t = win::local_time();
    return line_format("zqbk_%d%02d%02d%02d%02d%02d.lzh", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

int list_backups(const std::string& folder, std::vector<std::string>& out) {
    out.clear();
    for_each_file((with_separator(folder) + "zqbk_??????????????.lzh").c_str(), [&](const char* path) {
        std::error_code ec;
        if (fs::is_regular_file(win::to_fs_path(path), ec)) out.emplace_back(path);
        return 1;
    });
    // The names differ only in their digits, so a byte order is their time order.
    std::sort(out.begin(), out.end());
    return out.empty() ? -1 : static_cast<int>(out.size());
}

void prune_backups(const std::string& folder, int keep) {
    std::vector<std::string> all;
    int n = list_backups(folder, all);
    for (int i = 0; i < n - keep; ++i) {
        std::error_code ec;
        fs::remove(win::to_fs_path(all[static_cast<std::size_t>(i)]), ec);
    }
}

ToolResult pack_backup(const std::string& archive, const std::string& folder, const std::string& main_name) {
    const std::string where = shown_folder(folder);
    WorkDir work(folder);
    if (!work.ok())
        return storage_result("作業フォルダを作成できませんでした。",
                              file_error(work.error(), where, "work folder"));
    int copied = 0;
    bool has_main = false;
    ToolResult failed;
    for_each_file((with_separator(folder) + "*.mdb").c_str(), [&](const char* path) {
        fs::path src = win::to_fs_path(path);
        std::error_code ec;
        if (!fs::is_regular_file(src, ec)) return 1;
        if (auto e = snapshot_database(src, work.path() / src.filename(), where)) {
            failed = storage_result(line_format("%sを複写できませんでした。", path), *e);
            return 0;
        }
        ++copied;
        has_main = has_main || win::from_fs_path(src.filename()) == main_name;
        return 1;
    });
    if (!failed.ok()) return failed;
    if (copied == 0) return ToolResult::line("バックアップするデータベースがありません。");
    // The main database is what a restore needs first: a backup without it
    // would be refused.
    if (!has_main)
        return ToolResult::line(
            line_format("%sがないため、バックアップできません。", (with_separator(folder) + main_name).c_str()));
    // Packed beside the copies and renamed into place: a failed run leaves
    // no half archive among the backups.
    std::string packed = work.cp932() + "backup.lzh";
    lha::Result r = lha::pack(packed, work.cp932(), "*.mdb");
    if (!r) {
        return storage_result(line_format("%sを作成できませんでした。", archive.c_str()), archive_error(r, where));
    }
    // The packed archive takes its name through the save-file object: it,
    // the database folder and the work folder it left are on the disk
    // before the work folder goes, before its line is said and before any
    // old one is pruned: a power cut after the line keeps the new backup.
    win::SaveFile placed = win::SaveFile::adopt(win::to_fs_path(packed), win::to_fs_path(archive));
    if (!placed.commit()) {
        const bool renamed = placed.failed_step() == win::SaveFile::Step::rename;
        return storage_result(line_format("%sを作成できませんでした。", archive.c_str()),
                              file_error(placed.error().value(), where, renamed ? "rename" : "sync"));
    }
    return {};
}

void OnBackup(CTffetchDoc& doc) {
    if (doc.m_busy) return;
    std::string folder;
    doc.GetDbFolder(folder);
    std::string name = backup_name();
    if (show_message_box(doc.owner, line_format("現在のDBを%sにバックアップします。\nよろしいですか？", name.c_str()), "確認",
                         win::mb_yesno | win::mb_iconquestion) != win::id_yes)
        return;
    say(doc, line_format("ファイル%sにDBをバックアップします。", name.c_str()));
    doc.m_busy = 1;
    ui::WaitCursor wait;
    // Seconds on a season's databases: the window answers meanwhile.
    const std::string main_name = win::from_fs_path(win::to_fs_path(doc.GetDbPath()).filename());
    ToolResult r;
    ui::run_on_worker([&] {
        tool_step("backup");
        r = pack_backup(folder + name, folder, main_name);
    });
    if (r.ok()) {
        say(doc, "バックアップファイルが作成されました。");
        // Only now may the oldest go: five of the old ones and the new one stay.
        prune_backups(folder, 6);
    } else {
        tell_tool_failure(r, "バックアップファイルの作成に失敗しました。", line_of(doc), doc.owner);
    }
    doc.m_busy = 0;
}

}  // namespace tffetch
