// The registration road shared by every data kind: the dispatcher, the
// callbacks, the make-date rule with the remembered equal-date answer, the
// racecourse names and the record loop with its one transaction per file.
#include "zq_register.h"
#include "zq_held_rows.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codes.h"
#include "odbc/odbc.h"
#include "tfbase.h"
#include "win/clock.h"
#include "win/file.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_yosou.h"

namespace {

ZqbProgressCb g_progress = nullptr;
ZqbRecordCb g_record = nullptr;
ZqbUpdateAnswerCb g_answer_cb = nullptr;
int g_answer = -1;  // remembered equal-date answer; -1 none

// Code files fail only when their importer answers -1.
int import_code_kind(SQLHDBC hdbc, const char* path, int kind) {
    return tfstore::import_code_file(hdbc, path, kind) == -1 ? 0 : 1;
}

// The dispatcher's table. The importers are filled in at load by the
// sources of their families (ZQB_IMPORTER); the code files are wired here.
tfstore::KindEntry g_kinds[] = {
    {0, 5166, "競走馬情報処理..", "ZQHORSE, ZQHORSEFM, name lists", "horse", nullptr, nullptr},
    {1, 2010, "種牡馬情報処理..", "ZQSIRE, ZQSFLIST, ZQSMLIST", "sire", nullptr, nullptr},
    {2, 1729, "騎手情報処理..", "ZQJOCKEY", "jockey", nullptr, nullptr},
    {3, 1248, "厩舎情報処理..", "ZQSTABLE", "stable", nullptr, nullptr},
    {4, 3200, "成績1情報処理..", "ZQSEI1, ZQSEI1KEIKA, ZQSEI1GCODE", "results1", nullptr, nullptr},
    {5, 848, "出馬1情報処理..", "ZQDEN1, ZQ3DEN1", "racecard1", nullptr, nullptr},
    {6, 839, "血統情報処理..", "ZQPED, ZQPHORSE", "pedigree", nullptr, nullptr},
    {7, 1504, "予想オッズ情報処理..", "ZQYODDS", "odds", nullptr, nullptr},
    {8, 600, "成績2情報処理..", "ZQSEI2", "results2", nullptr, nullptr},
    {9, 5166, "過去5走情報処理..", "ZQSEI2", "horse", nullptr, nullptr},
    {10, 1504, "確定オッズ情報処理..", "ZQKODDS", "odds", nullptr, nullptr},
    {12, 1000, "出馬2情報処理..", "ZQDEN2, ZQ3DEN2", "racecard2", nullptr, nullptr},
    {13, 3010, "コメント情報処理中..", "ZQKKCOM, ZQJCOM, ZQ3DANWA", "comments", nullptr, nullptr},
    {14, 2002, "特別登録１追加(%s)", "ZQTOK1", "special1", nullptr, nullptr},
    {15, 743, "特別登録２追加(%s)", "ZQTOK2", "special2", nullptr, nullptr},
    {16, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {17, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {18, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {19, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {20, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {21, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {22, 0, nullptr, "code table", nullptr, import_code_kind, nullptr},
    {23, 1050, "成績3処理", "ZQ3SEI3", "results3", nullptr, nullptr},
    {24, 9043, "予想オッズ2処理", "ZQ3YODDS2", "odds2", nullptr, nullptr},
    {25, 9043, "確定オッズ2処理", "ZQ3KODDS2", "final_odds2", nullptr, nullptr},
    {26, 49123, "確定オッズ3処理", "ZQ3KODDS3", "final_odds3", nullptr, nullptr},
    {27, 4002, "血統図処理..", "ZQPHORSE, ZQPED", "pedigree_chart", nullptr, nullptr},
    {99, 186, "成績1情報登録中です(%s)", "ZQSEI1", "results1_refresh", nullptr, nullptr},
};

tfstore::KindEntry* entry(int kind) {
    for (auto& e : g_kinds)
        if (e.kind == kind) return &e;
    return nullptr;
}

bool autocommit_on(SQLHDBC hdbc) {
    SQLULEN mode = SQL_AUTOCOMMIT_OFF;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr))) return false;
    return mode == SQL_AUTOCOMMIT_ON;
}

// The batch open on a connection (ZQB_BeginBatch), or none.
struct Batch {
    SQLHDBC hdbc = SQL_NULL_HDBC;
    sqlite3* db = nullptr;
    int temp_store = -1;  // the connection's own, given back at the end
    std::chrono::steady_clock::time_point start{};
};
Batch g_batch;
bool g_batches_on = true;
double g_batch_seconds = ZQB_BATCH_SECONDS;
// The batch's rows, held until it commits.
tfstore::HeldRows g_runner_rows{tfstore::write_runner_rows};
tfstore::HeldRows g_horse_rows{tfstore::write_horse_rows};
std::map<std::string, tfstore::TextSet, std::less<>> g_list_values;  // by table

// The connections of batches, the batch's own and the prediction
// database's. A hook of SQLite's after every commit takes the place of its
// automatic checkpoint and does what it does (passive, once the log holds
// odbc::checkpoint_pages()), except after the commits that end a batch:
// those note the log's pages, and ZQB_BatchCheckpoint runs the checkpoint
// they put off.
struct HeldLog {
    SQLHDBC hdbc = SQL_NULL_HDBC;
    sqlite3* db = nullptr;
    int pages = 0;  // in the log after a batch's commit, its checkpoint put off
};
std::array<HeldLog, 2> g_held_logs{};
bool g_ending_batch = false;

ZqbLogSyncHook g_log_sync_hook = nullptr;

int after_commit(void* arg, sqlite3* db, const char* name, int pages) {
    HeldLog& held = *static_cast<HeldLog*>(arg);
    if (g_ending_batch) {
        held.pages = pages;
        return SQLITE_OK;
    }
    held.pages = 0;
    if (pages >= odbc::checkpoint_pages()) sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

bool exec_on(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        dbgprintf("%s:%d【batch】%s: %s\n", "zq_register", __LINE__, sql, message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// Gives the connection back its own temp_store (-1: nothing to give back).
void restore_temp_store(sqlite3* db, int temp_store) {
    if (temp_store < 0) return;
    const std::string back = "PRAGMA temp_store=" + std::to_string(temp_store);
    exec_on(db, back.c_str());
}

// The batch's transaction holds the write lock. Whatever ended it meanwhile
// (a commit of the caller's between files), the next file begins it again.
bool batch_writing(SQLHDBC hdbc) {
    return sqlite3_txn_state(g_batch.db, "main") == SQLITE_TXN_WRITE || odbc::begin_write(hdbc);
}

// Answers 0 and 1 replace, 2 and 3 keep.
int answer_effect(int answer) { return answer == 0 || answer == 1 ? 1 : 0; }

const char* const kPlaceNames[100] = {
    "京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館",
    "大井", "川崎", "船橋", "浦和", "岩見", "旭川", "帯広", "野田", "北見", "笠松",
    "金沢", "荒尾", "宇都", "佐賀", "中津", "高崎", "高知", "足利", "上山", "水沢",
    "三条", "紀井", "益田", "盛岡", "名古", "札幌", "函館", "園田", "福島", "姫路",
    "中京", "新潟", "門別", "弥富", "小林", "西脇", "境町", "????", "????", "????",
    "栗東", "美南", "美北", "白井", "道営", "岩手", "????", "????", "????", "????",
    "香港", "米国", "英国", "仏国", "愛国", "UAE ", "加国", "伊国", "独国", "豪州",
    "西独", "新国", "チリ", "亜国", "伯国", "新嘉坡", "瑞典", "西班牙", "瑞西", "ベルギー",
    "????", "????", "????", "????", "????", "????", "????", "????", "????", "????",
    "兵庫", "栃木", "????", "????", "????", "????", "????", "????", "????", "北海",
};

}  // namespace

// --- exports -----------------------------------------------------------------

int ZQB_register(int kind, const char* path, ZqbProgressCb progress, ZqbRecordCb record) {
    g_progress = progress;
    g_record = record;
    if (!get_current_hdbc()) {
        zqb_set_last_error(ZQB_ERR_NOT_CONNECTED);
        return -1;
    }
    return ZQB_set_DBdata(path, kind) ? 0 : -1;
}

int ZQB_set_DBdata(const char* path, int kind) {
    const tfstore::KindEntry* e = entry(kind);
    if (!e) return 0;
    SQLHDBC hdbc = get_current_hdbc();
    if (!hdbc) {
        zqb_set_last_error(ZQB_ERR_NOT_CONNECTED);
        return 0;
    }
    if (!e->first) {
        zqb_set_last_error(ZQB_ERR_NO_IMPORTER);
        return 0;
    }
    std::uint32_t start = win::tick_count();
    int ok = e->first(hdbc, path, kind);
    if (ok && e->second) ok = e->second(hdbc, path, kind);
    if (!ok) {
        dbgprintf("%s:%d【registration】kind %d failed (%d), file rolled back\n", "zq_register",
                  __LINE__, kind, ZQB_GetLastError());
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "所要時間%d[msec]", static_cast<int>(win::tick_count() - start));
    zqb_report_progress(0, 0, text);
    return 1;
}

int ZQB_BeginBatch() {
    SQLHDBC hdbc = get_current_hdbc();
    if (!hdbc) {
        zqb_set_last_error(ZQB_ERR_NOT_CONNECTED);
        return 0;
    }
    if (!g_batches_on) return 0;
    if (g_batch.hdbc == hdbc) return 1;  // one batch at a time; this one goes on
    // What the last batch put off, where its caller did not run it.
    ZQB_BatchCheckpoint();
    // The savepoints run on the driver's SQLite connection itself: the
    // driver reads a text that begins with ROLLBACK as the end of its
    // transaction.
    sqlite3* db = zqb_sqlite_of(hdbc);
    if (!db || autocommit_on(hdbc)) return 0;
    // A savepoint keeps the pages its file changes as they were, to roll
    // them back: in memory, not in a temporary file written page by page.
    // SQLite decides where when the write transaction begins, so the setting
    // comes first.
    int temp_store = -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA temp_store", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        temp_store = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (temp_store >= 0 && temp_store != 2 && !exec_on(db, "PRAGMA temp_store=MEMORY")) temp_store = -1;
    if (temp_store == 2) temp_store = -1;
    tfstore::hold_checkpoint(hdbc, db);
    if (!odbc::begin_write(hdbc)) {
        restore_temp_store(db, temp_store);
        zqb_transact(hdbc, 0);
        zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
        return 0;
    }
    g_batch = {hdbc, db, temp_store, std::chrono::steady_clock::now()};
    return 1;
}

int ZQB_BatchDue() {
    if (!g_batch.hdbc || g_batch.hdbc != get_current_hdbc()) return 0;
    return std::chrono::steady_clock::now() - g_batch.start >= std::chrono::duration<double>(g_batch_seconds) ? 1 : 0;
}

double zqb_batch_seconds() { return g_batch_seconds; }
void zqb_set_batch_seconds(double seconds) { g_batch_seconds = seconds; }

void zqb_set_batches(bool on) { g_batches_on = on; }

void zqb_set_log_sync_hook(ZqbLogSyncHook hook) { g_log_sync_hook = hook; }

int ZQB_EndBatch(int commit) {
    SQLHDBC hdbc = g_batch.hdbc;
    if (!hdbc || hdbc != get_current_hdbc()) return 0;
    const bool settled = tfstore::settle_held_rows(hdbc, commit == 1);
    // Both commits put their checkpoint off (ZQB_BatchCheckpoint).
    g_ending_batch = true;
    // The prediction database's part first, committed and on the disk
    // before the main database's commit is written at all: the main
    // database holds the record of the archives the batch registered, which
    // must never be on the disk without their prediction rows, whichever of
    // the two logs' pages the kernel writes first. Where that part cannot
    // commit, or reach the disk, the batch goes back whole; a main commit
    // failing after it leaves rows a new registration of the files finds
    // there and passes over.
    const bool fed = tfstore::settle_prediction_batch(hdbc, commit == 1 && settled);
    const Batch batch = g_batch;
    g_batch = {};
    int done = commit == 1 && settled && fed && SQL_SUCCEEDED(zqb_transact(hdbc, 1)) ? 1 : 0;
    g_ending_batch = false;
    // The caller acts on the commit (the download program moves the
    // batch's archives) only once it is on the disk. A log the disk will
    // not take leaves the commit made, but nothing to act on yet.
    if (done && !tfstore::sync_log(batch.db)) {
        zqb_set_last_error(ZQB_ERR_SQL);
        done = 2;
    }
    if (!done) {
        if (commit == 1) zqb_set_last_error(ZQB_ERR_SQL);
        zqb_transact(hdbc, 0);
    }
    restore_temp_store(batch.db, batch.temp_store);
    return done;
}

int ZQB_BatchCheckpoint() {
    int ok = 1;
    for (HeldLog& held : g_held_logs) {
        if (!held.db || held.pages < odbc::checkpoint_pages()) continue;
        held.pages = 0;
        const int rc = sqlite3_wal_checkpoint_v2(held.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
            dbgprintf("%s:%d【batch】checkpoint: %s\n", "zq_register", __LINE__, sqlite3_errstr(rc));
            ok = 0;
        }
    }
    return ok;
}

ZqbUpdateAnswerCb ZQB_SetUpdateAnswer(ZqbUpdateAnswerCb cb) {
    g_answer_cb = cb;
    g_answer = -1;
    return cb;
}

// --- shared by the importers -------------------------------------------------

int zqb_report_progress(int position, int total, const char* text) {
    return g_progress ? g_progress(position, total, text) : 1;
}

void zqb_report_record(const char* date, const char* place, const char* kai, const char* nichi,
                       const char* race) {
    if (g_record) g_record(date, place, kai, nichi, race);
}

void zqb_reset_file_answer() {
    if (g_answer == 0 || g_answer == 2) g_answer = -1;
}

int zqb_compare_mkdate(int record_mkdate, int stored_mkdate) {
    if (record_mkdate < stored_mkdate) return 0;
    if (record_mkdate > stored_mkdate) return 1;
    if (g_answer >= 0) return answer_effect(g_answer);
    if (!g_answer_cb) return 0;
    int a = g_answer_cb(g_answer);
    // An answer outside 0 to 3 keeps the row and is not remembered.
    if (a < 0 || a > 3) return 0;
    g_answer = a;
    return answer_effect(a);
}

int zqb_decide_generation(const char* stored_code, int stored_mkdate, int record_mkdate, int k) {
    int g = stored_code && stored_code[0] >= '0' && stored_code[0] <= '9' ? stored_code[0] - '0' : 0;
    switch (k) {
    case 1:
        return g != 1 ? 1 : zqb_compare_mkdate(record_mkdate, stored_mkdate);
    case 2:
        if (g == 1) return 0;
        return g != 2 ? 1 : zqb_compare_mkdate(record_mkdate, stored_mkdate);
    case 3:
        return g >= 3 ? zqb_compare_mkdate(record_mkdate, stored_mkdate) : 0;
    default:
        return -1;
    }
}

int zqb_execute_decide(SQLHDBC hdbc, SQLHSTMT lookup, int record_mkdate, int k, char* code,
                       int* stored) {
    if (k < 1 || k > 3) return -1;
    code[0] = '\0';  // a NULL generation code is not written by the fetch
    *stored = 0;
    int r = zqb_execute_fetch(lookup, hdbc);
    if (r < 0) return -1;
    if (r == 0) return 2;
    return zqb_decide_generation(code, *stored, record_mkdate, k);
}

const char* zqb_place_name(const char* field, int width) {
    int code = mui(field, width);
    if (code < 0 || code > 99) return "????";
    return kPlaceNames[code];
}

long zqb_file_length(std::FILE* f) {
    if (!f) return -1;
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long len = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return len;
}

namespace tfstore {

const KindEntry* find_kind(int kind) { return entry(kind); }

bool install_importer(int kind, int stage, ImportFn fn) {
    KindEntry* e = entry(kind);
    if (!e) return false;
    (stage == 0 ? e->first : e->second) = fn;
    return true;
}

bool fail(int code) {
    zqb_set_last_error(code);
    return false;
}

void report_action(const ActionTexts& texts, Action action, const char* label, int position,
                   int count) {
    const char* format = action == Action::kInsert    ? texts.insert
                         : action == Action::kReplace ? texts.replace
                                                      : texts.skip;
    char text[512];
    std::snprintf(text, sizeof text, format, label);
    zqb_report_progress(position, count, text);
}

void hold_checkpoint(SQLHDBC hdbc, sqlite3* db) {
    HeldLog* free = nullptr;
    for (HeldLog& held : g_held_logs) {
        if (held.hdbc == hdbc && held.db == db) return;
        if (!held.db && !free) free = &held;
    }
    if (!free) return;  // two connections at most: the main and the prediction database
    *free = {hdbc, db, 0};
    sqlite3_wal_hook(db, after_commit, free);
}

void forget_batch(SQLHDBC hdbc) {
    // SQLite's own checkpoint back; the connection checkpoints as it
    // closes, when it is the last one.
    for (HeldLog& held : g_held_logs)
        if (held.hdbc == hdbc) {
            if (held.db) sqlite3_wal_autocheckpoint(held.db, odbc::checkpoint_pages());
            held = {};
        }
    if (g_batch.hdbc != hdbc) return;
    settle_held_rows(hdbc, true);  // the connection commits as it closes
    settle_prediction_batch(hdbc, true);
    g_batch = {};
}

HeldRows* batch_runner_rows(SQLHDBC hdbc) { return batch_open(hdbc) ? &g_runner_rows : nullptr; }
HeldRows* batch_horse_rows(SQLHDBC hdbc) { return batch_open(hdbc) ? &g_horse_rows : nullptr; }

TextSet* batch_list_values(SQLHDBC hdbc, std::string_view table) {
    if (!batch_open(hdbc)) return nullptr;
    auto it = g_list_values.find(table);
    if (it == g_list_values.end()) it = g_list_values.emplace(std::string(table), TextSet{}).first;
    return &it->second;
}

bool settle_held_rows(SQLHDBC hdbc, bool commit) {
    if (!batch_open(hdbc)) return true;
    g_list_values.clear();
    if (g_runner_rows.empty() && g_horse_rows.empty()) return true;
    const bool written = commit && batch_writing(hdbc) && g_horse_rows.flush(hdbc) && g_runner_rows.flush(hdbc);
    g_horse_rows.discard();
    g_runner_rows.discard();
    return written || !commit;
}

bool batch_open(SQLHDBC hdbc) { return hdbc != SQL_NULL_HDBC && g_batch.hdbc == hdbc; }

bool sync_log(sqlite3* db) {
    if (!db) return true;
    const bool refused = g_log_sync_hook && !g_log_sync_hook(sqlite3_db_filename(db, "main"));
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
        return true;  // no log open: nothing of it to put on the disk
    const int rc = refused ? SQLITE_IOERR_FSYNC : log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK) dbgprintf("%s:%d【batch】log not synced: %s\n", "zq_register", __LINE__, sqlite3_errstr(rc));
    return rc == SQLITE_OK;
}

bool WriteTxn::begin(SQLHDBC hdbc) {
    hdbc_ = hdbc;
    if (hdbc != SQL_NULL_HDBC && g_batch.hdbc == hdbc) {
        in_batch_ = true;
        was_auto_ = false;
        return (batch_writing(hdbc) && exec_on(g_batch.db, "SAVEPOINT zqb_file")) || fail(ZQB_ERR_COMMIT_MODE);
    }
    was_auto_ = autocommit_on(hdbc);
    if (was_auto_ && !zqb_set_commit_mode(hdbc, 1)) {
        was_auto_ = false;
        return fail(ZQB_ERR_COMMIT_MODE);
    }
    return odbc::begin_write(hdbc) || fail(ZQB_ERR_COMMIT_MODE);
}

bool WriteTxn::end(bool ok) {
    if (in_batch_) {
        in_batch_ = false;
        // A file leaves nothing half-written: back to where it began.
        sqlite3* db = g_batch.hdbc == hdbc_ ? g_batch.db : nullptr;
        const bool open = db && sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE;
        if (ok && !(open && exec_on(db, "RELEASE zqb_file"))) ok = fail(ZQB_ERR_SQL);
        if (!ok && open && exec_on(db, "ROLLBACK TO zqb_file")) exec_on(db, "RELEASE zqb_file");
        if (!ok) g_list_values.clear();  // what the file added to a list is gone
        return ok;
    }
    if (ok && !SQL_SUCCEEDED(zqb_transact(hdbc_, 1))) ok = fail(ZQB_ERR_SQL);
    if (!ok) zqb_transact(hdbc_, 0);
    if (was_auto_) zqb_set_commit_mode(hdbc_, 0);
    was_auto_ = false;
    return ok;
}

int run_record_file(SQLHDBC hdbc, const char* path, const FileRoad& road, RecordHandler& handler) {
    return run_file(hdbc, path, road, handler, [](std::string_view rest, size_t n) { return std::min(n, rest.size()); });
}

int run_file(SQLHDBC hdbc, const char* path, const FileRoad& road, RecordHandler& handler,
             ReadRecordFn read) {
    if (road.mkdate_rule) zqb_reset_file_answer();
    const size_t length = static_cast<size_t>(road.record_length);
    DataFile file(path, length);
    if (!file.is_open()) return fail(ZQB_ERR_OPEN_DATA);
    const int count = static_cast<int>(file.size() / length);

    // A file is all or nothing, also on a connection that commits every
    // statement by itself; the write lock comes before the first read.
    WriteTxn txn;
    std::vector<char> rec(length + 1, '\0');
    bool ok = txn.begin(hdbc) && handler.prepare(hdbc);
    for (int i = 0; ok && i < count; ++i) {
        const std::string_view rest = file.next(length);
        const size_t got = read(rest, length);
        std::memcpy(rec.data(), rest.data(), got);
        file.take(got);
        if (got != length || (road.check_crlf && (rec[length - 2] != '\r' || rec[length - 1] != '\n'))) {
            ok = fail(ZQB_ERR_BAD_RECORD);
            break;
        }
        ok = handler.record(rec.data(), i + 1, count);
    }
    const bool committed = txn.end(ok);
    handler.finish(committed);
    return committed ? 1 : 0;
}

int open_data_file(const char* path) {
    // As the suite reads the user's files: an open of a FIFO waits for a
    // writer, one of some devices for the device; only a regular file is
    // read, record by record however long, and its reads never wait.
    win::ReadRules rules;
    rules.prefix = true;
    rules.link_allowed = true;
    win::FileRead opened;
    return win::open_guarded(win::to_fs_path(path ? path : ""), rules, opened);
}

RecordFile::RecordFile(const char* path) {
    constexpr std::size_t kBuffer = std::size_t{256} << 10;
    const int fd = open_data_file(path);
    if (fd < 0) return;
    f_ = ::fdopen(fd, "rb");
    if (!f_) {
        ::close(fd);
        return;
    }
    buffer_.reset(new char[kBuffer]);
    std::setvbuf(f_, buffer_.get(), _IOFBF, kBuffer);
}

RecordFile::~RecordFile() {
    if (f_) std::fclose(f_);
}

DataFile::DataFile(const char* path, size_t least) {
    fd_ = open_data_file(path);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<size_t>(st.st_size);
    // A season's horse records are some 280 MB: read in pieces of 256 KB
    // (a few dozen records), one call each, never the whole file at once.
    capacity_ = std::max(std::size_t{256} << 10, least);
    if (size_ > 0) buffer_.reset(new char[capacity_]);
}

DataFile::~DataFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string_view DataFile::next(size_t n) {
    if (end_ - begin_ < n && !ended_ && read_to_ < size_) {
        // What is left of the buffer goes to its front, then as much of the
        // file as fits after it.
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < capacity_ && read_to_ < size_) {
            const size_t want = std::min(capacity_ - end_, size_ - read_to_);
            const ssize_t r = ::pread(fd_, buffer_.get() + end_, want, static_cast<off_t>(read_to_));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                ended_ = true;  // shrunk, or unreadable: the rest is missing
                break;
            }
            end_ += static_cast<size_t>(r);
            read_to_ += static_cast<size_t>(r);
        }
    }
    return {buffer_ ? buffer_.get() + begin_ : "", end_ - begin_};
}

}  // namespace tfstore
