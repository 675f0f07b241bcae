// Backup of the database folder: a consistent copy of each database (what
// its write-ahead log holds included), so a program writing meanwhile never
// leaves a torn file in the archive, packed in a private work folder and
// renamed into place. The copies and the packing run on a worker while the
// window answers (ui::run_on_worker).
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db_folder.h"
#include "lha/archive.h"
#include "line_format.h"
#include "run_folder.h"
#include "tffetch/doc.h"
#include "tffetch/maintenance.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"

namespace tffetch {

using namespace dbtools;

namespace {

// A copy of the database as of one moment: the backup reads inside one
// read transaction, so the copy holds every commit up to it, also those
// still in the write-ahead log, and none after it.
bool snapshot_database(const fs::path& src, const fs::path& dst) {
    Sqlite s, d;
    if (!s.open(src, SQLITE_OPEN_READWRITE) || !d.open(dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    sqlite3_backup* b = sqlite3_backup_init(d.db, "main", s.db, "main");
    if (!b) return false;
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    return rc == SQLITE_DONE && d.exec("PRAGMA journal_mode=WAL") && d.text("PRAGMA quick_check") == "ok";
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

std::string pack_backup(const std::string& archive, const std::string& folder) {
    WorkDir work(folder);
    if (!work.ok()) return "作業フォルダを作成できませんでした。";
    int copied = 0;
    std::string failed;
    for_each_file((with_separator(folder) + "*.mdb").c_str(), [&](const char* path) {
        fs::path src = win::to_fs_path(path);
        std::error_code ec;
        if (!fs::is_regular_file(src, ec)) return 1;
        if (!snapshot_database(src, work.path() / src.filename())) {
            failed = line_format("%sを複写できませんでした。", path);
            return 0;
        }
        ++copied;
        return 1;
    });
    if (!failed.empty()) return failed;
    if (copied == 0) return "バックアップするデータベースがありません。";
    // Packed beside the copies and renamed into place: a failed run leaves
    // no half archive among the backups.
    std::string packed = work.cp932() + "backup.lzh";
    lha::Result r = lha::pack(packed, work.cp932(), "*.mdb");
    if (!r) return r.message;
    std::error_code ec;
    fs::rename(win::to_fs_path(packed), win::to_fs_path(archive), ec);
    if (ec) return line_format("%sを作成できませんでした。", archive.c_str());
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
    std::string why;
    ui::run_on_worker([&] {
        tool_step("backup");
        why = pack_backup(folder + name, folder);
    });
    if (why.empty()) {
        say(doc, "バックアップファイルが作成されました。");
        // Only now may the oldest go: five of the old ones and the new one stay.
        prune_backups(folder, 6);
    } else {
        say(doc, why);
        say(doc, "バックアップファイルの作成に失敗しました。");
    }
    doc.m_busy = 0;
}

}  // namespace tffetch
