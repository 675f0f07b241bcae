// Registration of the data service's archives into the race databases.
#include "tffetch/register.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "line_format.h"
#include "run_folder.h"
#include "storage_failure.h"
#include "code_file.h"
#include "codes.h"
#include "lha/archive.h"
#include "schema.h"
#include "tffetch/convert.h"
#include "tffetch/doc.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/race.h"
#include "tflogic/reghistory.h"
#include "ui/app.h"
#include "win/file.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_storage.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;

namespace tffetch {

const ZolFileKind zol_file_kinds[zol_file_kind_count + 1] = {
    {"zol_kyu.zq3", "zol_kyu.zq2", 1},    {"zol_kis.zq3", "zol_kis.zq2", 2},
    {"zol_syu.zq3", "zol_syu.zq2", 3},    {"zol_ket.zq3", "zol_ket.zq2", 4},
    {"zol_uma.zq3", "zol_uma.zq2", 5},    {"zol_uma2.zq3", "zol_uma2.zq2", 6},
    {"zol_den1.zq3", "zol_den1.zq2", 7},  {"zol_den2.zq3", "zol_den2.zq2", 8},
    {"zol_sei1.zq3", "zol_sei1.zq2", 9},  {"zol_sei2.zq3", "zol_sei2.zq2", 10},
    {"zol_ods.zq3", "zol_ods.zq2", 11},   {"zol_kod.zq3", "zol_kod.zq2", 12},
    {"zol_com1.zq3", "zol_com1.zq2", 13}, {"zol_tok1.zq3", "zol_tok1.zq2", 14},
    {"zol_tok2.zq3", "zol_tok2.zq2", 15}, {"zol_ket5.zq3", "", 16},
    {"zol_sei3.zq3", "", 17},             {"zol_ods2.zq3", "", 18},
    {"zol_kod2.zq3", "", 19},             {"zol_kod3.zq3", "", 20},
    // The code files, our addition: an archive may carry newer texts of the
    // places, conditions, coats and the like than the files we ship.
    {"basyo.txt", "", 21},                {"jyoken.txt", "", 22},
    {"jyohuka.txt", "", 23},              {"umaki.txt", "", 24},
    {"keiro.txt", "", 25},                {"kessyu.txt", "", 26},
    {"santi.txt", "", 27},
    {"qvd_cal.zq3", "", 100},             {"", "", 0},
};

namespace {

// The sinks of the run in progress; the stop flags are the program's.
struct RunState {
    const RegisterSinks* sinks = nullptr;
    bool stop = false;     // end after the archive in progress
    bool no_pump = false;  // progress callbacks stop letting the interface work
    int percent = -2;      // what the bar shows; -1 hidden
    std::chrono::steady_clock::time_point pumped{};  // the last pass of the pump
};
RunState g;

// Member names against the table's ASCII names.
bool same_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The part after the last separator, stepping over double-byte characters.
std::string file_part(std::string_view path) {
    size_t start = 0;
    const char* p = path.data();
    const char* end = p + path.size();
    for (size_t i = 0; i < path.size();) {
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
        i += static_cast<size_t>(win::char_len(p + i, end));
    }
    return std::string(path.substr(start));
}

void say(const std::string& text) {
    if (g.sinks && g.sinks->message) g.sinks->message(text);
}

// The bar is only told of a change: the control repaints at each position
// it is given, and most records leave the percentage where it was.
void bar(int percent) {
    if (g.sinks && g.sinks->progress && percent != g.percent) g.sinks->progress(percent);
    g.percent = percent;
}

void box(const std::string& text, const std::string& caption) {
    if (g.sinks && g.sinks->message_box) g.sinks->message_box(text, caption);
}

void refresh(int kind) {
    if (g.sinks && g.sinks->refresh) g.sinks->refresh(kind);
}

// The interface is let work at most every 10 ms: a line per record arrives
// far more often than the screen can show it, and each pass repaints the
// lines and the bar.
void pump() {
    auto now = std::chrono::steady_clock::now();
    if (now - g.pumped < std::chrono::milliseconds(10)) return;
    g.pumped = now;
    if (g.sinks && g.sinks->pump) {
        g.sinks->pump();
    } else if (ui::Application* app = ui::Application::instance()) {
        app->pump_waiting();
    }
}

// The temporary folder (TMPDIR) the archives are unpacked in.
fs::path staging_parent() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}
constexpr std::string_view staging_prefix = "tffetch.";

void remove_file(const std::string& folder, const std::string& name) {
    std::error_code ec;
    fs::remove(win::to_fs_path(folder + "\\" + name), ec);
}

}  // namespace

int zol_register_kind(int member_kind) {
    switch (member_kind) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 1;
        case 4: return 6;
        case 5: return 0;
        case 6: return 9;
        case 7: return 5;
        case 8: return 12;
        case 9: return 4;
        case 10: return 8;
        case 11: return 7;
        case 12: return 10;
        case 13: return 13;
        case 14: return 14;
        case 15: return 15;
        case 16: return 27;
        case 17: return 23;
        case 18: return 24;
        case 19: return 25;
        case 20: return 26;
        case 21: case 22: case 23: case 24: case 25: case 26: case 27: return member_kind - 5;
        case 100: return 11;
        default: return -1;
    }
}

namespace {

const char* const kNoValidFile = "%sﾌｧｲﾙ内には有効なﾌｧｲﾙは存在しません";
const char* const kNotUnpacked = "%sﾌｧｲﾙは展開されませんでした";
const char* const kDbInitFailed = "ＤＢの初期化に失敗しました。";
const char* const kWaitingForRegistration = "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。";
const char* const kGoneMeanwhile = "ファイル %s は他のﾌﾟﾛｸﾞﾗﾑの登録中に移動または削除されたため、登録しません。";
const char* const kRegisteredMeanwhile = "ファイル %s は他のﾌﾟﾛｸﾞﾗﾑが登録したため、登録しません。";
const char* const kBatchLost =
    "データベースへの書き込みを確定できなかったため、ファイル %s の登録を取り消しました。[code=%d]";

}  // namespace

int remove_dead_staging_folders() { return sweep_run_folders(staging_parent(), staging_prefix); }

int zol_member_kind(const std::string& name) {
    for (int i = 0; zol_file_kinds[i].kind != 0; ++i)
        if (same_nocase(name, zol_file_kinds[i].newer)) return zol_file_kinds[i].kind;
    return 0;
}

void registration_message(const char* text) {
    say(text ? text : "");
    bar(-1);
}

int registration_progress(int position, int total, const char* text) {
    if (total == 0) {
        bar(-1);
        say(text ? text : "");
    } else if (position >= 0) {
        bar(static_cast<int>(static_cast<long long>(position) * 100 / total));
        say(text ? text : "");
    } else {
        bar(static_cast<int>(-static_cast<long long>(position) * 100 / total));
    }
    if (g.no_pump) return 0;
    pump();
    return 1;
}

const RegisterSinks* lend_sinks(const RegisterSinks* sinks) {
    const RegisterSinks* before = g.sinks;
    g.sinks = sinks;
    g.no_pump = false;
    g.percent = -2;
    return before;
}

int ask_overwrite(int /*current*/) {
    // Nobody to ask: keep, as the library does without a question.
    if (!g.sinks || !g.sinks->ask_overwrite) return 3;
    int answer = g.sinks->ask_overwrite();
    if (answer >= 0 && answer <= 3) return answer;
    // Cancelled: stop after this archive and keep the records meanwhile.
    request_stop();
    return 3;
}

void request_stop() {
    if (!g.stop) {
        say("中断が指示されました。");
        say("現在処理中のファイルが終了次第、中断します。");
    }
    g.stop = true;
    g.no_pump = true;
}

bool stop_requested() { return g.stop; }

void clear_archives(ArchiveListRef doc) {
    doc.paths.clear();
    doc.states.clear();
    doc.moves.clear();
    doc.added = 0;
    doc.count = 0;
    doc.index = 0;
    doc.busy = 0;
    doc.marker = 0;
    refresh(0);
}

int register_member(int kind, const char* archive, const char* folder, std::string& member,
                    ProgressCb progress, MessageCb message) {
    if (same_nocase(member, "zol_uma2.zq3")) member = "zol_uma.zq3";
    std::string dir = folder ? folder : "";
    std::string path = dir;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += member;
    if (message)
        message(line_format("    %s内の%sファイルの登録を開始します。", file_part(archive ? archive : "").c_str(),
                       member.c_str())
                    .c_str());
    int r = register_zol(zol_register_kind(kind), path.c_str(), progress);
    if (r >= 0 && kind == 6) {
        int fed = ZQB_RegisterUmaToYosou(path.c_str());
        if (fed < 0) r = fed;
    } else if (r >= 0 && kind == 10) {
        int fed = ZQB_RegisterSei2ToYosou(path.c_str(), get_race2code_ph);
        if (fed < 0) r = fed;
    }
    if (kind != 5) {
        std::error_code ec;
        fs::remove(win::to_fs_path(path), ec);
    }
    if (message) message("    登録は終了しました。");
    return r;
}

namespace {

// The archive listed, and unpacked by unpack into the folder of work (made
// by the caller, or not): its members converted, put in order and
// registered. 0 / -1 as register_archive.
int register_listed(const std::string& arc, const lha::Result& listed, const RunFolder* work,
                    const std::function<lha::Result(const std::string& folder)>& unpack, ProgressCb progress,
                    MessageCb message) {
    const unsigned long long storage_mark = zqb_storage_mark();
    auto fail = [&](const char* text, bool with_box) {
        std::string line = line_format(text, arc.c_str());
        if (with_box) box(line, "Error");
        if (message) message(line.c_str());
        return -1;
    };

    struct Entry {
        std::string name;
        int kind = 0;
    };
    std::vector<Entry> members;
    bool older = false;
    if (listed)
        for (const lha::Member& m : listed.members) {
            if (m.is_folder) continue;
            members.push_back({file_part(m.name), 0});
            if (lha::match("*.zq2", members.back().name)) older = true;
        }
    if (members.empty()) return fail(kNoValidFile, true);

    // A folder of our own for the members, removed with them.
    if (!work || !work->ok()) return fail(kNotUnpacked, true);
    const std::string folder = win::from_fs_path(work->path());
    if (!unpack(folder)) return fail(kNotUnpacked, true);
    stop_point("unpacked");

    if (older) {
        std::vector<Entry> converted;
        for (const Entry& m : members) {
            const ZolFileKind* row = nullptr;
            for (int i = 0; zol_file_kinds[i].kind != 0 && !row; ++i)
                if (zol_file_kinds[i].older[0] && same_nocase(m.name, zol_file_kinds[i].older)) row = &zol_file_kinds[i];
            if (!row) {
                remove_file(folder, m.name);
                continue;
            }
            if (message) message(line_format("%s->%s変換", m.name.c_str(), row->newer).c_str());
            int ok = convert_zq2_file(-1, (folder + "\\" + m.name).c_str(), (folder + "\\" + row->newer).c_str());
            remove_file(folder, m.name);
            if (ok)
                converted.push_back({row->newer, 0});
            else if (message)
                message("失敗しました。");
        }
        members.swap(converted);
    }

    bool horse = false;
    for (Entry& m : members) {
        m.kind = zol_member_kind(m.name);
        if (m.kind == 5) horse = true;
    }
    if (horse) members.push_back({"zol_uma2.zq3", 6});
    for (size_t i = 0; i + 1 < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j)
            if (members[j].kind < members[i].kind) std::swap(members[i], members[j]);

    for (Entry& m : members) {
        if (m.kind == 0) {
            remove_file(folder, m.name);
            continue;
        }
        int r = register_member(m.kind, arc.c_str(), folder.c_str(), m.name, progress, message);
        if (r < 0) {
            if (message)
                message(line_format("%s内のﾌｧｲﾙ%sの登録に失敗しました[code=%d]", arc.c_str(), m.name.c_str(),
                               ZQB_GetLastError())
                            .c_str());
            tell_storage_failure(
                storage_mark, [&](const std::string& t) { if (message) message(t.c_str()); },
                [](const std::string& t, const std::string& c) { box(t, c); });
            return -1;
        }
    }
    return 0;
}

lha::Result unpack_all(const std::string& arc, const std::string& folder) {
    return lha::unpack(arc, folder, std::vector<std::string>{"*.*"}, lha::UnpackOptions{false});
}

// An archive listed and, when it lists a file, unpacked into a folder of
// its own (as register_archive does), ready to register.
struct Unpacked {
    lha::Result listed, unpacked;
    std::unique_ptr<RunFolder> work;
};

Unpacked list_and_unpack(const std::string& arc) {
    Unpacked u;
    u.listed = lha::list(arc);
    bool any = false;
    if (u.listed)
        for (const lha::Member& m : u.listed.members) any = any || !m.is_folder;
    if (!any) return u;
    u.work = std::make_unique<RunFolder>(staging_parent(), staging_prefix);
    if (u.work->ok()) u.unpacked = unpack_all(arc, win::from_fs_path(u.work->path()));
    return u;
}

}  // namespace

int register_archive(const char* archive, ProgressCb progress, MessageCb message) {
    const std::string arc = archive ? archive : "";
    lha::Result listed = lha::list(arc);
    // The folder is made only for an archive that lists a file.
    bool any = false;
    if (listed)
        for (const lha::Member& m : listed.members) any = any || !m.is_folder;
    if (!any) return register_listed(arc, listed, nullptr, {}, progress, message);
    RunFolder work(staging_parent(), staging_prefix);
    return register_listed(
        arc, listed, &work, [&](const std::string& folder) { return unpack_all(arc, folder); }, progress, message);
}

bool move_to_save_folder(const std::string& archive) {
    std::string root = win::get_profile_string("OPTION", "SAVEDIR", "");
    std::error_code ec;
    fs::path target;
    if (root.empty()) {
        target = win::to_fs_path("..\\lzhback");
        fs::create_directory(target, ec);
    } else {
        if (root.back() != '\\' && root.back() != '/') root += '\\';
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        int y = t.tm_year + 1900;
        // The root is made too: it is the folder the user asked for.
        fs::path year = win::to_fs_path(line_format("%s%d", root.c_str(), y));
        fs::create_directories(year, ec);
        target = win::to_fs_path(line_format("%s%d\\%d%02d%02d\\", root.c_str(), y, y, t.tm_mon + 1, t.tm_mday));
        fs::create_directory(target, ec);
    }
    if (!fs::is_directory(target, ec)) return false;
    fs::path from = win::to_fs_path(archive);
    fs::path to = target / from.filename();
    // One rename replaces an older file of the name; a copy is only needed
    // across file systems, and is renamed into place the same way.
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    fs::path part = to;
    part += ".part";
    ec.clear();
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

int move_registered_archives(ArchiveListRef doc) {
    std::vector<std::string> paths;
    std::vector<unsigned> states, moves;
    for (int i = 0; i < doc.count && i < static_cast<int>(doc.paths.size()); ++i) {
        size_t k = static_cast<size_t>(i);
        if (doc.moves[k] == 1 && doc.states[k] == arc_registered) {
            if (move_to_save_folder(doc.paths[k])) continue;
            say(line_format("ファイル %s を移動できませんでした。", file_part(doc.paths[k]).c_str()));
        }
        paths.push_back(doc.paths[k]);
        states.push_back(doc.states[k]);
        moves.push_back(doc.moves[k]);
    }
    doc.paths.swap(paths);
    doc.states.swap(states);
    doc.moves.swap(moves);
    doc.count = doc.added = static_cast<int>(doc.paths.size());
    return doc.count;
}

namespace {

// A database file without a single table: what a creation killed half way
// leaves (or an empty file). Anything that is not a sound database is not
// ours to judge and stays as it is.
bool without_tables(const fs::path& p) {
    sqlite3* db = nullptr;
    bool none = false;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type='table'", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            none = sqlite3_column_int(st, 0) == 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return none;
}

// Empties a database's write-ahead log after a run (SQLite keeps the file at
// its largest size until the last connection closes, and the main program
// stays open). Only when no program reads an older snapshot meanwhile: the
// wait is short, and a log that cannot be emptied now is emptied by a
// later run.
constexpr int log_wait_ms = 1000;
void empty_log(const std::string& cp932_path) {
    const fs::path p = win::to_fs_path(cp932_path);
    std::error_code ec;
    if (!fs::exists(p.string() + "-wal", ec)) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, log_wait_ms);
        // A statement, not the C call: a connection that has read nothing
        // has not opened the log yet, and the call would check nothing.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

void remove_database_files(const fs::path& p) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix, ec);
}

void sync_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Makes one database under a temporary name beside its own and renames it
// into place once whole, so a run killed half way never leaves a file of
// the name without its tables. A file of the name that has no table is made
// again. 0 made, 1 there already, -1 failed (the library's code in code).
int make_whole(const std::string& db, const std::function<bool(const std::string& tmp)>& build, int& code) {
    std::error_code ec;
    fs::path target = win::to_fs_path(db);
    if (fs::exists(target, ec) && !without_tables(target)) return 1;
    fs::create_directories(target.parent_path(), ec);
    const std::string tmp = db + ".part";
    const fs::path tmp_fs = win::to_fs_path(tmp);
    remove_database_files(tmp_fs);
    if (!build(tmp)) {
        code = ZQB_GetLastError();
        remove_database_files(tmp_fs);
        return -1;
    }
    // The library closed the file: its log was folded in and removed.
    remove_database_files(target);
    fs::rename(tmp_fs, target, ec);
    if (ec) {
        code = ZQB_ERR_CREATE_FILE;
        remove_database_files(tmp_fs);
        return -1;
    }
    sync_folder(target.parent_path());
    return 0;
}

// The code-file kinds (16 to 22) whose table a database holds no row of.
std::vector<int> empty_code_tables(const fs::path& p) {
    std::vector<int> kinds;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        for (int kind = 16; kind <= 22; ++kind) {
            sqlite3_stmt* st = nullptr;
            const std::string sql = std::string("select count(*) from ") + tfstore::code_file_table(kind)->table;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                sqlite3_column_int(st, 0) == 0)
                kinds.push_back(kind);
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return kinds;
}

}  // namespace

int make_new_databases(const std::string& main_db, const std::string& prediction_db,
                       const std::function<void(const std::string&)>& message) {
    auto line = [&](const std::string& s) {
        if (message) message(s);
    };
    int rc = 0;
    unsigned long long mark = zqb_storage_mark();
    auto report = [&](const std::string& db, int made, int code) {
        if (made == 0) {
            line(line_format("データベース %s を作成しました。", db.c_str()));
        } else if (made < 0) {
            line(line_format("データベース %s を作成できませんでした。[code=%d]", db.c_str(), code));
            // Why, in the user's words, where the storage said what (a
            // folder that cannot be written, a path too long for a database).
            StorageError e = zqb_storage_error_since(mark, win::from_fs_path(win::to_fs_path(db)));
            if (e.failed() && e.trouble != StorageTrouble::other) {
                // One line of the window: the box's two lines run on.
                std::string why = storage_error_text(e);
                why.erase(std::remove(why.begin(), why.end(), '\n'), why.end());
                line(why);
            }
            rc = -1;
        }
    };
    if (!main_db.empty()) {
        int code = 0;
        int made = make_whole(main_db, [](const std::string& tmp) { return ZQB_mk_newDB(tmp.c_str()) == 1; }, code);
        report(main_db, made, code);
        // The code tables come from files of the program folder: one that
        // is missing is said, not passed over (its table stays empty until
        // a start finds the file again).
        if (made == 0)
            for (int kind : empty_code_tables(win::to_fs_path(main_db))) {
                const fs::path file = tfstore::shipped_code_file(kind);
                line(line_format("コードファイル %s を読み込めませんでした。競馬場名などが表示されないため、プログラムを入れ直してください。",
                                 win::from_fs_path(file).c_str()));
                // Why: a file others may write, or one whose rows do not
                // read as codes, is refused as a missing one is.
                const tfstore::CodeFileCheck why =
                    tfstore::check_shipped_code_file(file, tfstore::code_file_table(kind)->key_width);
                if (!why.ok()) line("    " + tfstore::code_file_trouble_text(file, why));
            }
    }
    if (!prediction_db.empty()) {
        int code = 0;
        mark = zqb_storage_mark();
        int made = make_whole(
            prediction_db,
            [](const std::string& tmp) {
                const char* p = tmp.c_str();
                bool ok = ZQB_mk_DBfile(p) == 1 && ZQB_OpenHSDB(p) == 1;
                if (ok) stop_point("prediction-made");
                ok = ok && ZQB_CreateHSDBTable() == 1 && ZQB_CreateHSDBIndex() == 1;
                int error = ok ? 0 : ZQB_GetLastError();
                ZQB_CloseHSDB();
                if (!ok) zqb_set_last_error(error);
                return ok;
            },
            code);
        report(prediction_db, made, code);
    }
    return rc;
}

namespace {

// What tells one archive file from another at its path: a file put in the
// place of one that was moved away is another archive.
struct FileId {
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtime_ns = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::string& cp932_path) {
    struct stat st {};
    if (::stat(win::to_fs_path(cp932_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// The archives runs registered and left where they lay (move flag 0, or a
// move that failed), kept in the database folder beside the lock of the
// runs: a run that waited for another one passes over what that one
// registered. One line each: device, inode, size, change time (ns), when
// it was registered (s since the epoch), path. Written only under the lock.
constexpr const char* registered_list = "registered.lst";
// Entries older than this go: no run waits for another one that long.
constexpr long long registered_list_days = 7;

struct RegisteredEntry {
    FileId id;
    long long when = 0;
    std::string path;
};

std::vector<RegisteredEntry> read_registered(const fs::path& db_folder) {
    std::vector<RegisteredEntry> out;
    std::string text;
    if (win::FileRead r = win::read_guarded(db_folder / registered_list, text); !r) {
        if (r.failure != win::FileRead::Failure::missing) say(r.said(db_folder / registered_list));
        return out;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a cut last line is not read
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        RegisteredEntry e;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu %llu %lld %lld %lld %n", &e.id.dev, &e.id.ino, &e.id.size,
                        &e.id.mtime_ns, &e.when, &used) == 5 &&
            used > 0 && static_cast<size_t>(used) < line.size()) {
            e.path = line.substr(static_cast<size_t>(used));
            out.push_back(std::move(e));
        }
    }
    return out;
}

// Adds what this run registered and left in place to the list, keeping the
// earlier entries whose files still lie there unchanged.
void note_registered(const fs::path& db_folder, const std::vector<RegisteredEntry>& added) {
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<RegisteredEntry> all = read_registered(db_folder);
    const bool had = !all.empty();
    all.insert(all.end(), added.begin(), added.end());
    std::string text;
    for (size_t i = 0; i < all.size(); ++i) {
        const RegisteredEntry& e = all[i];
        if (e.path.find('\n') != std::string::npos || now - e.when > registered_list_days * 86400) continue;
        // A file registered again is kept once, with its latest time.
        if (std::any_of(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(),
                        [&](const RegisteredEntry& later) { return later.id == e.id; }))
            continue;
        std::optional<FileId> id = file_id(e.path);
        if (!id || !(*id == e.id)) continue;
        text += line_format("%llu %llu %lld %lld %lld ", e.id.dev, e.id.ino, e.id.size, e.id.mtime_ns, e.when);
        text += e.path;
        text += '\n';
    }
    if (text.empty() && !had) return;
    std::error_code ec;
    win::write_file_atomic(db_folder / registered_list, text, ec, 0600);
}

// After waiting for another run of the database folder: the waiting entries
// whose file that run moved away (or someone removed) leave the list, those
// it registered are marked registered; each with a line. before: the
// entries' files as they were when the wait began.
void pass_over_taken(ArchiveListRef doc, const std::vector<std::optional<FileId>>& before, long long waited_from,
                     const fs::path& db_folder, std::vector<size_t>& skipped) {
    const std::vector<RegisteredEntry> registered = read_registered(db_folder);
    std::vector<std::string> paths;
    std::vector<unsigned> states, moves;
    bool changed = false;
    for (size_t k = 0; k < doc.paths.size(); ++k) {
        bool keep = true;
        if (static_cast<int>(k) < doc.count && doc.states[k] == arc_waiting && k < before.size() && before[k]) {
            const std::string name = file_part(doc.paths[k]);
            std::optional<FileId> now = file_id(doc.paths[k]);
            if (!now) {
                say(line_format(kGoneMeanwhile, name.c_str()));
                keep = false;
            } else if (std::any_of(registered.begin(), registered.end(), [&](const RegisteredEntry& e) {
                           return e.id == *now && e.when >= waited_from;
                       })) {
                say(line_format(kRegisteredMeanwhile, name.c_str()));
                doc.states[k] = arc_registered;
                skipped.push_back(paths.size());
            }
        }
        if (!keep) {
            changed = true;
            continue;
        }
        paths.push_back(doc.paths[k]);
        states.push_back(doc.states[k]);
        moves.push_back(doc.moves[k]);
    }
    if (!changed && skipped.empty()) return;
    doc.paths.swap(paths);
    doc.states.swap(states);
    doc.moves.swap(moves);
    doc.count = doc.added = static_cast<int>(doc.paths.size());
    refresh(0);
}

}  // namespace

int run_registration(ArchiveListRef doc, const RegisterPaths& paths, const RegisterSinks& sinks) {
    if (doc.busy) return -1;
    RunState saved = g;
    g.sinks = &sinks;
    struct Restore {
        RunState& saved;
        ~Restore() { g.sinks = saved.sinks; }
    } restore{saved};

    doc.busy = 1;
    doc.index = 0;
    g.stop = g.no_pump = false;
    g.percent = -2;
    g.pumped = {};
    doc.marker = 1;

    // Nothing is written while a result total reads the databases.
    if (is_result_total(paths.data_folder.empty() ? nullptr : paths.data_folder.c_str())) {
        box(text_result_total, "");
        say(text_result_total);
        doc.busy = 0;
        return -1;
    }

    const std::string main_db = paths.main_db.empty() ? std::string(get_mdb_path()) : paths.main_db;
    const std::string pred_db = paths.prediction_db.empty() ? std::string(get_newmdb_path()) : paths.prediction_db;
    // One registration of a database folder at a time, whatever runtime
    // folder each program coordinates through: two at once made the same
    // new databases over each other and both failed. The second waits for
    // the first to end (the stop command ends the wait), then registers.
    const fs::path db_folder = win::to_fs_path(main_db).parent_path();
    {
        std::error_code ec;
        fs::create_directories(db_folder, ec);
    }
    FolderLock one_run(db_folder);
    std::vector<size_t> skipped;  // entries the run waited for registered
    if (!one_run.take()) {
        say(kWaitingForRegistration);
        // The list is taken again once the other run has ended: it may have
        // registered and moved the same archives meanwhile.
        const long long waited_from = static_cast<long long>(std::time(nullptr));
        std::vector<std::optional<FileId>> before;
        for (const std::string& p : doc.paths) before.push_back(file_id(p));
        while (!one_run.take()) {
            if (g.stop) {
                say("登録は終了しました。");
                doc.busy = 0;
                return -1;
            }
            pump();
            ::usleep(20000);
        }
        pass_over_taken(doc, before, waited_from, db_folder, skipped);
    }
    // Without both databases every archive with horse records would fail at
    // its prediction feeder: a database that cannot be made ends the run.
    const unsigned long long made_mark = zqb_storage_mark();
    const bool made = make_new_databases(main_db, pred_db, [](const std::string& s) { say(s); }) == 0;
    if (!made || ZQB_start(main_db.c_str()) != 1) {
        ZQB_end();
        // A database that could not be made is said with why (ZQB_start
        // shows its own failure itself).
        StorageError e = made ? StorageError{} : zqb_storage_error_since(made_mark, win::from_fs_path(db_folder));
        const bool why = e.failed() && e.trouble != StorageTrouble::other;
        box(why ? std::string(kDbInitFailed) + "\n\n" + storage_error_text(e) : std::string(kDbInitFailed), "");
        say(kDbInitFailed);
        doc.busy = 0;
        return -1;
    }
    ZQB_OpenHSDB(pred_db.c_str());
    ZQB_SetUpdateAnswer(win::get_profile_int("OPTION", "OWRITE", 0) != 0 ? ask_overwrite : nullptr);

    int registered = 0;
    bool tried = false;
    // Archives share one transaction (a savepoint per file) until it has
    // run zol_batch_seconds(): it commits at the end of the archive in hand
    // then, after a stop or a failed archive, and after the last one. Until
    // it commits, the archives of the batch are registered only here.
    std::vector<size_t> uncommitted, committed = skipped;
    std::vector<std::optional<FileId>> ids(doc.paths.size());
    std::string last_committed = doc.last_file;
    auto commit = [&] {
        const unsigned long long storage_mark = zqb_storage_mark();
        if (end_zol_batch(1) == 1) {
            committed.insert(committed.end(), uncommitted.begin(), uncommitted.end());
            uncommitted.clear();
            last_committed = doc.last_file;
            return true;
        }
        // Its files are gone from the database: they wait to be registered
        // again.
        const int code = ZQB_GetLastError();
        for (size_t k : uncommitted) {
            doc.states[k] = arc_waiting;
            --registered;
            say(line_format(kBatchLost, file_part(doc.paths[k]).c_str(), code));
        }
        tell_storage_failure(storage_mark, say, [](const std::string& t, const std::string& c) { box(t, c); });
        uncommitted.clear();
        doc.last_file = last_committed;
        refresh(0);
        return false;
    };
    std::vector<size_t> order;
    for (int i = 0; i < doc.count && i < static_cast<int>(doc.paths.size()); ++i)
        if (doc.states[static_cast<size_t>(i)] == arc_waiting) order.push_back(static_cast<size_t>(i));
    // The next archive is listed and unpacked on a thread of its own while
    // one registers (its folder removed with it when the run ends first).
    auto unpack_next = [&](size_t at) {
        if (at >= order.size()) return std::future<Unpacked>();
        return std::async(std::launch::async | std::launch::deferred, list_and_unpack, doc.paths[order[at]]);
    };
    std::future<Unpacked> next = unpack_next(0);
    for (size_t at = 0; at < order.size(); ++at) {
        const size_t k = order[at];
        const int i = static_cast<int>(k);
        doc.index = i;
        refresh(1);
        const std::string path = doc.paths[k];
        const std::string name = file_part(path);
        say(line_format("ファイル %s の登録を開始します。", name.c_str()));
        doc.states[k] = arc_registering;
        tried = true;
        set_arcfilename(path.c_str());
        ids[k] = file_id(path);
        begin_zol_batch();
        Unpacked u = next.get();
        next = unpack_next(at + 1);
        const int r = register_listed(
            path, u.listed, u.work.get(), [&](const std::string&) { return u.unpacked; }, registration_progress,
            registration_message);
        u.work.reset();  // the members left go with the folder
        if (r == -1) {
            say(line_format("ファイル %s の登録に失敗しました。", name.c_str()));
            break;
        }
        doc.last_file = path;
        say(line_format("ファイル %s の登録が終了しました。", name.c_str()));
        doc.states[k] = arc_registered;
        ++registered;
        uncommitted.push_back(k);
        refresh(1);
        if (g.stop) break;
        if (zol_batch_due() && !commit()) break;
    }
    // An archive unpacked for nothing goes with its folder.
    if (next.valid()) next.get();
    // The archive in hand and those before it (a failed file went back
    // alone).
    commit();
    bool to_move = false;
    for (size_t k : committed) to_move = to_move || doc.moves[k] == 1;
    // What stays where it lay is noted for a run that waits for this one.
    std::vector<RegisteredEntry> noted;
    const long long now = static_cast<long long>(std::time(nullptr));
    for (size_t k : committed)
        if (doc.moves[k] != 1 && k < ids.size() && ids[k]) noted.push_back({*ids[k], now, doc.paths[k]});
    if (to_move) {
        // An archive that could not be moved stays where it lay.
        for (size_t k : committed)
            if (doc.moves[k] == 1 && k < ids.size() && ids[k]) noted.push_back({*ids[k], now, doc.paths[k]});
        move_registered_archives(doc);
        say("登録ﾌｧｲﾙを移動しています。");
        doc.marker = 0;
        refresh(0);
    }
    if (tried) note_registered(db_folder, noted);
    say("登録は終了しました。");
    ZQB_SetUpdateAnswer(nullptr);
    ZQB_end();
    ZQB_CloseHSDB();
    if (tried) {
        empty_log(main_db);
        empty_log(pred_db);
        // The suite's running programs read what is committed now (an
        // archive that failed keeps the members registered before it).
        tell_data_registered();
    }
    doc.busy = 0;
    win::write_profile_string("FILES", "LAST", doc.last_file.c_str());
    return registered;
}

}  // namespace tffetch
