// Backup, restore and arrange of the database folder. A backup packs a
// consistent copy of each database (what its write-ahead log holds
// included), so a program writing meanwhile never leaves a torn file in the
// archive; a restore replaces nothing until every file of the archive has
// been unpacked and checked and every database it replaces is held by us
// alone; arrange runs each table group in one transaction. Their long
// steps run on a worker while the window answers (ui::run_on_worker).
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "lha/archive.h"
#include "line_format.h"
#include "run_folder.h"
#include "templates.h"
#include "odbc/odbc.h"
#include "tffetch/doc.h"
#include "tffetch/maintenance.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/file.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_storage.h"

namespace tffetch {

namespace fs = std::filesystem;

const char* const text_arrange_failed = "削除に失敗しました。データベースは削除前の状態に戻しました。";

namespace {


void say(CTffetchDoc& doc, const std::string& text) {
    if (doc.sinks.message) doc.sinks.message(text);
}

// With the separator the folder already uses: a file-system folder ("/…")
// gets a slash, so the paths it makes read as one in messages. ('/' is
// never a trail byte.)
std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += folder.find('/') != std::string::npos ? '/' : '\\';
    return folder;
}

// A private folder for the work of one command inside the database folder
// (same file system, so its files can be renamed into place); removed with
// everything in it when the object goes. A start after a run that died
// finds it by its prefix (recover_database_folder).
constexpr std::string_view work_prefix = ".zqwork-";

class WorkDir {
public:
    explicit WorkDir(const std::string& folder) : dir_(win::to_fs_path(folder), work_prefix) {}
    bool ok() const { return dir_.ok(); }
    const fs::path& path() const { return dir_.path(); }
    std::string cp932() const { return win::from_fs_path(dir_.path()) + "/"; }

private:
    RunFolder dir_;
};

struct Sqlite {
    sqlite3* db = nullptr;
    Sqlite() = default;
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    ~Sqlite() { close(); }
    void close() {
        sqlite3_close(db);
        db = nullptr;
    }
    bool open(const fs::path& p, int flags) {
        if (sqlite3_open_v2(p.c_str(), &db, flags, nullptr) != SQLITE_OK) return false;
        sqlite3_busy_timeout(db, 2000);
        return true;
    }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The first column of the first row as text ("" for none or a failure).
    std::string text(const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            if (t) out = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(st);
        return out;
    }
};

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

// One of our databases: a sound database file holding tables of the
// suite (the main, prediction and user databases all name theirs ZQ...).
bool is_our_database(const fs::path& p) {
    Sqlite s;
    if (!s.open(p, SQLITE_OPEN_READWRITE)) return false;
    if (s.text("PRAGMA quick_check") != "ok") return false;
    return !s.text("select name from sqlite_master where type='table' and name like 'ZQ%'").empty();
}

// A database taken for ourselves as compaction takes it: refused while any
// other connection has the file open; then out of write-ahead mode, so no
// log of the old file is left and closing us later touches no file by name.
// A file that is no database (damaged, or overwritten) cannot be taken
// through SQLite: it is taken as SQLite locks a file, by its lock bytes, so
// that a program that still has it open (and holds its shared lock) makes
// it "in use" all the same, and none can begin to read it while we hold it.
enum class Taken { held, in_use, failed };

class Hold {
public:
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
        if (fd_ >= 0) ::close(fd_);
    }

    Taken take(const fs::path& p) {
        if (s_.open(p, SQLITE_OPEN_READWRITE) && s_.exec("PRAGMA locking_mode=EXCLUSIVE") &&
            s_.exec("BEGIN EXCLUSIVE") && s_.exec("COMMIT") && s_.exec("PRAGMA wal_checkpoint(TRUNCATE)") &&
            s_.text("PRAGMA journal_mode=DELETE") == "delete" && s_.exec("BEGIN EXCLUSIVE") && s_.exec("COMMIT"))
            return Taken::held;
        const int code = s_.db ? sqlite3_extended_errcode(s_.db) : SQLITE_CANTOPEN;
        const int sys = s_.db ? sqlite3_system_errno(s_.db) : 0;
        const std::string detail = s_.db ? sqlite3_errmsg(s_.db) : "";
        switch (code & 0xff) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return Taken::in_use;
            case SQLITE_NOTADB:
            case SQLITE_CORRUPT:
                // Our connection goes first: closing it later would drop
                // the lock taken by hand (locks are the process's).
                s_.close();
                return take_lock_bytes(p);
            default:
                return failed(p, code, sys, detail);
        }
    }
    // Why the file could not be taken (Taken::failed), in the user's words.
    const std::string& why() const { return why_; }

private:
    Taken take_lock_bytes(const fs::path& p) {
        fd_ = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return failed(p, 0, errno, std::strerror(errno));
        // SQLite's lock bytes: the pending byte, the reserved byte and the
        // shared range after them.
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0x40000000;
        lk.l_len = 2 + 510;
        if (::fcntl(fd_, F_SETLK, &lk) == 0) return Taken::held;
        const int e = errno;
        if (e == EAGAIN || e == EACCES) return Taken::in_use;
        return failed(p, 0, e, std::strerror(e));
    }
    Taken failed(const fs::path& p, int code, int sys, const std::string& detail) {
        StorageError e{storage_trouble(code, sys), win::from_fs_path(p), detail};
        if (!e.failed()) e.trouble = StorageTrouble::other;
        log_storage_error(e);
        why_ = storage_error_text(e);
        return Taken::failed;
    }

    Sqlite s_;
    int fd_ = -1;
    std::string why_;
};

// The line of a database that could not be taken.
std::string not_taken(const Hold& h, Taken t, const char* in_use) { return t == Taken::in_use ? in_use : h.why(); }

void remove_logs(const fs::path& db) {
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(db.string() + suffix, ec);
}

}  // namespace

// --- backups ------------------------------------------------------------------------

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

const char* const text_restore_foreign = "バックアップファイルではないためリストアできません。";
const char* const text_restore_unwritable =
    "データベースフォルダに書き込めないためリストアできません。ディスクの空き容量を確認してください。";
const char* const text_restore_unreadable = "バックアップファイルを読み込めないためリストアできません。";
const char* const text_restore_finished = "前回中断されたリストア（%s）を完了しました。";
const char* const text_restore_unfinished = "前回中断されたリストア（%s）を完了できませんでした。";

namespace {

// The list of a restore that has begun to replace files, in its work
// folder: the archive's path, then the file names, a line each. Written
// whole (under another name, then renamed) before the first file steps
// aside; removed once every file is in place.
constexpr const char* journal_name = "restore.lst";

bool write_journal(const fs::path& work, const std::string& archive, const std::vector<fs::path>& files) {
    const fs::path part = work / "restore.lst.part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string text = archive;
    std::replace(text.begin(), text.end(), '\n', ' ');
    text += '\n';
    for (const fs::path& f : files) text += f.filename().string() + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(part, work / journal_name, ec);
    if (!ok || ec) return false;
    int d = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return true;
}

bool read_journal(const fs::path& work, std::string& archive, std::vector<std::string>& names) {
    // The restore's own note: a few names; never a link, a FIFO or a device.
    win::ReadRules rules;
    rules.max_bytes = std::size_t{1} << 20;
    std::string text;
    if (!win::read_guarded(work / journal_name, text, rules)) return false;
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    if (lines.size() < 2) return false;
    archive = lines.front();
    names.assign(lines.begin() + 1, lines.end());
    // Plain file names of databases only: the list never leads out of the folders.
    for (const std::string& n : names)
        if (n.size() <= 4 || n.find('/') != std::string::npos || strcasecmp(n.c_str() + n.size() - 4, ".mdb") != 0)
            return false;
    return true;
}

// A member name we can keep in the journal and on disk.
bool plain_name(const std::string& n) {
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) return false;
    return !n.empty();
}

// Puts the rest of an interrupted restore in place: every file the dead run
// had not yet renamed in is renamed in now, as it would have been (its old
// file is given up, as at the end of a restore). Empty when done, else why
// not now: refused (nothing replaced) or a rename that failed (the list
// stays for the next start).
std::string finish_restore(const fs::path& dir, const fs::path& work, const std::vector<std::string>& names) {
    for (int index : {0, 2, 3, 4, 5, 6})
        if (find_wnd(index))
            return "他のターフォラアプリケーションが起動中です。終了してから、もう一度起動してください。";
    std::vector<std::unique_ptr<Hold>> holds;
    std::error_code ec;
    for (const std::string& n : names) {
        if (!fs::exists(work / n, ec) || !fs::exists(dir / n, ec)) continue;
        auto h = std::make_unique<Hold>();
        if (Taken t = h->take(dir / n); t != Taken::held)
            return not_taken(*h, t, "データベースが使用中です。使っているプログラムを終了してから、もう一度起動してください。");
        holds.push_back(std::move(h));
    }
    for (const std::string& n : names) {
        const fs::path fresh = work / n, target = dir / n, old = work / (n + ".old");
        if (fs::exists(fresh, ec)) {
            remove_logs(target);
            fs::rename(fresh, target, ec);
            if (ec) {
                if (!fs::exists(target, ec)) fs::rename(old, target, ec);
                return line_format("%sを置き換えられませんでした。", win::from_fs_path(target).c_str());
            }
        } else if (!fs::exists(target, ec) && fs::exists(old, ec)) {
            // Nothing to put in its place: the old file goes back.
            fs::rename(old, target, ec);
        }
    }
    fs::remove(work / journal_name, ec);
    return {};
}

}  // namespace

std::string restore_refusal() {
    for (int index : {0, 2, 3, 4, 5, 6})
        if (find_wnd(index)) return "他のターフォラアプリケーションが起動中のためリストアできません。";
    return {};
}

std::string restore_backup(const std::string& archive, const std::string& folder) {
    if (std::string refused = restore_refusal(); !refused.empty()) return refused;
    return restore_from_backup(archive, folder);
}

std::string restore_from_backup(const std::string& archive, const std::string& folder) {
    const std::string foreign = text_restore_foreign;
    lha::Result listed = lha::list(archive);
    if (listed.status == lha::Status::cannot_open) return text_restore_unreadable;
    if (!listed || listed.members.empty()) return foreign;
    std::vector<std::string> names;
    for (const lha::Member& m : listed.members) {
        if (m.is_folder || m.is_link || m.name.find_first_of("\\/") != std::string::npos ||
            !lha::match("*.mdb", m.name) || !plain_name(m.name))
            return foreign;
        names.push_back(m.name);
    }
    WorkDir work(folder);
    if (!work.ok()) return "作業フォルダを作成できませんでした。";
    // Only an archive that is not ours is called foreign: a disk that
    // refuses the files says so, lest a good backup be thrown away.
    if (lha::Result r = lha::unpack(archive, work.cp932(), "*.mdb"); !r) {
        if (r.status == lha::Status::write_failed) return text_restore_unwritable;
        if (r.status == lha::Status::cannot_open) return text_restore_unreadable;
        return foreign;
    }
    stop_point("restore-unpacked");
    std::vector<fs::path> files;
    for (const std::string& n : names) {
        fs::path f = win::to_fs_path(work.cp932() + n);
        if (!is_our_database(f)) return foreign;
        files.push_back(f);
    }

    // Every database replaced is ours alone until the end.
    fs::path dir = win::to_fs_path(folder);
    std::vector<std::unique_ptr<Hold>> holds;
    for (const fs::path& f : files) {
        fs::path target = dir / f.filename();
        std::error_code ec;
        if (!fs::exists(target, ec)) continue;
        auto h = std::make_unique<Hold>();
        if (Taken t = h->take(target); t != Taken::held)
            return not_taken(*h, t, "データベースが使用中のためリストアできません。");
        holds.push_back(std::move(h));
    }
    // From here a run that dies is finished by the next start.
    if (!write_journal(work.path(), archive, files)) return text_restore_unwritable;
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
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        Step s{dir / f.filename(), work.path() / (name + ".old"), false};
        std::error_code ec;
        s.had_old = fs::exists(s.target, ec);
        if (s.had_old) {
            fs::rename(s.target, s.aside, ec);
            if (ec) {
                undo();
                return line_format("%sを置き換えられませんでした。", win::from_fs_path(s.target).c_str());
            }
        }
        stop_point("restore-aside:" + name);
        remove_logs(s.target);
        fs::rename(f, s.target, ec);
        if (ec) {
            if (s.had_old) fs::rename(s.aside, s.target, ec);
            undo();
            return line_format("%sを置き換えられませんでした。", win::from_fs_path(s.target).c_str());
        }
        done.push_back(s);
        stop_point("restore-replaced:" + name);
    }
    std::error_code ec;
    fs::remove(work.path() / journal_name, ec);
    holds.clear();
    return {};
}

bool recover_database_folder(const std::string& folder, std::vector<std::string>& said) {
    bool go_on = true;
    const fs::path dir = win::to_fs_path(folder);
    sweep_run_folders(dir, work_prefix, [&](const fs::path& work) {
        std::string archive;
        std::vector<std::string> names;
        if (!read_journal(work, archive, names)) {
            // Without a list no file was replaced and the folder is a
            // leftover; still, a database never goes with it.
            std::error_code ec;
            for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
                const fs::path old = it->path();
                if (old.extension() != ".old") continue;
                std::error_code e2;
                if (!fs::exists(dir / old.stem(), e2)) fs::rename(old, dir / old.stem(), e2);
            }
            return true;
        }
        std::string why = finish_restore(dir, work, names);
        if (why.empty()) {
            said.push_back(line_format(text_restore_finished, archive.c_str()));
            return true;
        }
        said.push_back(line_format(text_restore_unfinished, archive.c_str()));
        said.push_back(why);
        go_on = false;
        return false;
    });
    return go_on;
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
    // The other programs are asked here; the unpacking, the checks and the
    // replacement take seconds, while the window answers.
    std::string why = restore_refusal();
    if (why.empty())
        ui::run_on_worker([&] {
            tool_step("restore");
            why = restore_from_backup(dlg.m_path, folder);
        });
    if (why.empty()) {
        say(doc, "リストアが成功しました。");
    } else {
        // A reason of more than one line (what failed, what to do) is a
        // message line each.
        for (std::size_t at = 0, nl; at <= why.size(); at = nl + 1) {
            nl = why.find('\n', at);
            if (nl == std::string::npos) nl = why.size();
            if (nl > at) say(doc, why.substr(at, nl - at));
        }
        say(doc, "リストアに失敗しました。");
    }
    doc.m_busy = 0;
}

// --- arrange ------------------------------------------------------------------------

const std::vector<ArrangeGroup>& arrange_groups() {
    static const char* const year_cond = "Mid(RACECD,3,4)<'%s'";
    static const std::vector<ArrangeGroup> groups = {
        {1030, 1090, "出馬表レース", "ZQDEN1", "NE<%s",
         {{"ZQDEN1", "NE<%s"},
          {nullptr, "update ZQCALENDER set DENRCNT1=0,DENRCNT2=0,DENRCNT3=0 where RDATE<%s0101"},
          {"ZQ3DEN1", year_cond},
          {nullptr, "update ZQYEAR set MINYEARDEN=%s"}}},
        {1036, 1091, "出馬表出走馬", "ZQDEN2", year_cond, {{"ZQDEN2", year_cond}, {"ZQ3DEN2", year_cond}}},
        {1037, 1092, "予想オッズ", "ZQYODDS", year_cond, {{"ZQYODDS", year_cond}, {"ZQ3YODDS2", year_cond}}},
        {1038, 1093, "成績レース", "ZQSEI1", "NEGAHI<%s0101",
         {{"ZQSEI1", "NEGAHI<%s0101"},
          {"ZQSEI1KEIKA", year_cond},
          {"ZQ3SEI3", year_cond},
          {"ZQSEI1GCODE", "Mid(RACECD,3,4)<>'0000' and Mid(RACECD,3,4)<'%s'"},
          {"ZQCALENDER", "RDATE<%s0101"},
          {nullptr, "update ZQYEAR set MINYEARSEI=%s"}}},
        {1039, 1094, "成績出走馬", "ZQSEI2", "NEGAHI<%s0101", {{"ZQSEI2", "NEGAHI<%s0101"}}},
        {1040, 1095, "確定オッズ", "ZQKODDS", year_cond,
         {{"ZQKODDS", year_cond}, {"ZQ3KODDS2", year_cond}, {"ZQ3KODDS3", year_cond}}},
        {1041, 1096, "コメント・メモ", "ZQKKCOM", year_cond,
         {{"ZQKKCOM", year_cond}, {"ZQJCOM", year_cond}, {"ZQ3DANWA", year_cond}}},
    };
    return groups;
}

namespace {

std::string with_year(const char* f, int year) {
    std::string y = std::to_string(year);
    return line_format(f, y.c_str());
}

}  // namespace

int arrange_count(const ArrangeGroup& g, int year) {
    std::string where = with_year(g.count_condition, year);
    return ZQB_reccnt_direct(line_format("select count(*) from %s where %s", g.count_table, where.c_str()).c_str());
}

bool arrange_run(const ArrangeGroup& g, int year) {
    bool ok = odbc::begin_write(get_current_hdbc());
    for (const ArrangeStatement& s : g.statements) {
        if (!ok) break;
        std::string sql = s.table ? line_format("delete from %s where %s", s.table, with_year(s.text, year).c_str())
                                  : with_year(s.text, year);
        SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
        if (!st) ok = false;
        else ZQB_freehstmt(st);
    }
    // Either every table of the group lost its years or none did.
    ZQB_commit(ok ? 1 : 0);
    return ok;
}

void OnArrange(CTffetchDoc& doc) {
    if (doc.m_busy) return;
    if (refuse_under_result_total(doc.data_folder, doc.owner)) return;
    doc.m_busy = 1;
    // Opening and closing the connection run on a worker too: the close
    // folds what the deletions wrote into the database file, a while after
    // a large one.
    const std::string path = doc.GetDbPath();
    bool opened = false;
    {
        ui::WaitCursor wait;
        ui::run_on_worker([&] {
            tool_step("arrange-open");
            opened = ZQB_start_c(path.c_str()) != 0;
            if (!opened) ZQB_end();
        });
    }
    if (!opened) {
        doc.m_busy = 0;
        show_message_box(doc.owner, "ＤＢのオープンに失敗しました", "", win::mb_ok);
        return;
    }
    {
        CArrangeDialog dlg(doc.owner);
        dlg.do_modal(doc.owner);
    }
    {
        ui::WaitCursor wait;
        ui::run_on_worker([] {
            tool_step("arrange-close");
            ZQB_end();
        });
    }
    doc.m_busy = 0;
}

// --- dialogs ------------------------------------------------------------------------

namespace {

using namespace ui;

constexpr std::uint32_t tab_child = ws::child_visible | ws::tab_stop;

const DialogTemplate& restore_tpl = program_template(
    151, "ﾘｽﾄｱ", ws::popup | ws::caption | ws::sys_menu, 200, 130,
    {control(-1, ControlKind::static_text, "ﾘｽﾄｱするﾌｧｲﾙを選択してください", ws::child_visible, 10, 8, 180, 10),
     control(1011, ControlKind::list_box, "", tab_child | ws::vscroll | lbs::notify, 10, 20, 180, 84),
     control(id::ok, ControlKind::push_button, "OK", tab_child | bs::def_push_button, 84, 110, 50, 14),
     control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", tab_child, 140, 110, 50, 14)});

// A line per group: label, year box, "年より前" and its button.
std::vector<ControlTemplate> arrange_controls() {
    std::vector<ControlTemplate> c;
    int y = 10;
    for (const ArrangeGroup& g : arrange_groups()) {
        c.push_back(control(-1, ControlKind::static_text, g.label, ws::child_visible, 10, y + 2, 70, 10));
        c.push_back(control(g.combo, ControlKind::combo_box, "", tab_child | cbs::drop_down_list | ws::vscroll, 84, y,
                            50, 120));
        c.push_back(control(-1, ControlKind::static_text, "年より前", ws::child_visible, 138, y + 2, 34, 10));
        c.push_back(control(g.button, ControlKind::push_button, "削除", tab_child, 176, y, 44, 14));
        y += 20;
    }
    c.push_back(control(id::ok, ControlKind::push_button, "OK", tab_child | bs::def_push_button, 116, y + 4, 50, 14));
    c.push_back(control(id::cancel, ControlKind::push_button, "閉じる", tab_child, 170, y + 4, 50, 14));
    return c;
}
const DialogTemplate& arrange_tpl = program_template(152, "過去ﾃﾞｰﾀの整理", ws::popup | ws::caption | ws::sys_menu, 230,
                                                     176, arrange_controls());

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

CArrangeDialog::CArrangeDialog(ui::Window*) : Dialog(arrange_tpl) {}
CArrangeDialog::~CArrangeDialog() { destroy(); }

bool CArrangeDialog::on_init_dialog() {
    int now = win::local_time().year;
    for (const ArrangeGroup& g : arrange_groups()) {
        ComboBox* c = combo(g.combo);
        if (!c) continue;
        for (int y = 1993; y <= now; ++y) c->add_string(std::to_string(y));
        c->set_cur_sel(0);
    }
    return Dialog::on_init_dialog();
}

bool CArrangeDialog::on_command(int id, int code, ui::Handle control) {
    if (code == bn::clicked)
        for (const ArrangeGroup& g : arrange_groups())
            if (g.button == id) {
                OnDelete(g);
                return true;
            }
    return Dialog::on_command(id, code, control);
}

void CArrangeDialog::enable_buttons(bool on) {
    for (const ArrangeGroup& g : arrange_groups())
        if (Button* b = button(g.button)) b->enable(on);
    for (int id : {id::ok, id::cancel})
        if (Button* b = button(id)) b->enable(on);
}

void CArrangeDialog::on_ok() {
    if (!deleting_) Dialog::on_ok();
}

void CArrangeDialog::on_cancel() {
    // The close box and Esc too: the dialog stays while its group runs.
    if (!deleting_) Dialog::on_cancel();
}

void CArrangeDialog::OnDelete(const ArrangeGroup& g) {
    if (deleting_) return;
    ComboBox* c = combo(g.combo);
    if (!c || c->cur_sel() < 0) return;
    int year = std::atoi(c->text_at(c->cur_sel()).c_str());
    ui::WaitCursor wait;
    // The count and the deletion scan and rewrite whole tables: they run on
    // a worker while the dialog answers, its buttons disabled meanwhile.
    struct Deleting {
        CArrangeDialog& d;
        explicit Deleting(CArrangeDialog& dlg) : d(dlg) { set(true); }
        ~Deleting() { set(false); }
        void set(bool on) {
            d.deleting_ = on;
            d.enable_buttons(!on);
        }
    };
    int n = 0;
    {
        Deleting busy(*this);
        ui::run_on_worker([&] {
            tool_step("arrange-count");
            n = arrange_count(g, year);
        });
    }
    if (n <= 0) {
        ZQB_commit(1);
        show_message_box(this, "削除対象のレコードはありませんでした。", "削除", win::mb_ok | win::mb_iconinformation);
        return;
    }
    if (show_message_box(this, line_format("%d件のレコードが削除されます。よろしいですか？", n), "削除",
                         win::mb_yesno | win::mb_iconquestion) != win::id_yes) {
        ZQB_commit(1);
        return;
    }
    bool ok = false;
    {
        Deleting busy(*this);
        ui::run_on_worker([&] {
            tool_step("arrange-delete");
            ok = arrange_run(g, year);
        });
    }
    if (ok)
        show_message_box(this, "削除しました。", "完了", win::mb_ok | win::mb_iconinformation);
    else
        show_message_box(this, text_arrange_failed, "削除", win::mb_ok | win::mb_iconerror);
}

}  // namespace tffetch
