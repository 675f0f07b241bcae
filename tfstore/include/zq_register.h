#pragma once
// Registration of the data service's record files into the main database:
// the dispatcher by data kind, the common record loop, the make-date
// (MKDATE) rule with the remembered equal-date answer, progress reports,
// racecourse names and race labels, and the row buffers the importers bind
// their statements to.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "odbc/odbc.h"
#include "zq_layout.h"
#include "zq_odbc.h"

// A known data kind whose importer is not part of this build: the file is
// refused before it is opened.
inline constexpr int ZQB_ERR_NO_IMPORTER = 1012;

// Progress: (position, total, text); its answer is not used.
using ZqbProgressCb = int (*)(int position, int total, const char* text);
// Per record: date (8), place (2), meeting (2), day (2), race (2), pointers
// into the record, none NUL-terminated.
using ZqbRecordCb = void (*)(const char* date, const char* place, const char* kai,
                             const char* nichi, const char* race);
// Asked when a record's MKDATE equals the stored one and no answer is
// remembered; gets the remembered value (-1) and answers 0 to 3.
using ZqbUpdateAnswerCb = int (*)(int remembered);

// --- exports -----------------------------------------------------------------

// Registers a file (CP932 path) of a data kind on the current connection.
// 0 registered; -1 failed (last error 1001 without a connection, else the
// importer's code; 1012 for a kind without an importer; unchanged for a kind
// that is not registered at all).
int ZQB_register(int kind, const char* path, ZqbProgressCb progress, ZqbRecordCb record);
// The dispatcher itself, with the callbacks last installed. 1 registered
// (elapsed time reported); 0 failed or the kind is refused.
int ZQB_set_DBdata(const char* path, int kind);
// Installs the equal-date question (or none) and forgets the remembered
// answer. Returns the callback.
ZqbUpdateAnswerCb ZQB_SetUpdateAnswer(ZqbUpdateAnswerCb cb);

// The files of one archive registered as one transaction. Between
// ZQB_BeginBatch and ZQB_EndBatch each file (and every other writing
// transaction of this library on the current connection) runs within a
// savepoint of its own inside the batch's transaction: a file that fails is
// rolled back to where it began, as it would be alone, and the files before
// it stay; nothing is committed, or seen by other programs, before
// ZQB_EndBatch. One commit then writes each page the files touched once,
// where a commit per file wrote it again for every file that touched it.
// The runner rows (ZQSEI2) that results 2 and past runs write are held in
// memory meanwhile and reach the table once, when the batch's transaction
// commits, and so are the horse records' master and parents' rows (ZQHORSE,
// ZQHORSEFM), which the batch's results 2, race cards 2 and specials read
// their sires from (zq_held_rows.h); any other read of those tables through
// the connection before then does not see them. The prediction database's
// feeders run inside the batch as well (zq_yosou.h): their rows commit or
// roll back with it.
// 1 begun (the write lock held); 0 not: no connection, a connection that
// commits every statement by itself, one whose SQLite is not this
// program's, or the lock not had within the busy time-out (1003). Without
// a batch every file is its own transaction, as before.
int ZQB_BeginBatch();
// How long a run of archives keeps one batch open before it commits at the
// end of the archive in hand, in seconds: other programs see the data in
// steps of about this length, and a second program writing waits about as
// long, well inside its busy time-out.
inline constexpr double ZQB_BATCH_SECONDS = 8.0;
// The one rule of every run of archives (the download program's and the
// sample's): 1 when the batch open on the current connection has run
// zqb_batch_seconds() since ZQB_BeginBatch began it, so the run commits at
// the end of the archive in hand; 0 while it has not, or when none is open.
int ZQB_BatchDue();
// The length that rule holds to: ZQB_BATCH_SECONDS unless set (tests and
// benchmarks set it; 0 commits every archive).
double zqb_batch_seconds();
void zqb_set_batch_seconds(double seconds);
// commit 1 commits the batch, 0 rolls it back. 1 committed; 0 rolled back,
// no batch open, or the commit failed (1011), which loses the batch's files;
// 2 committed, but the main database's log could not be put on the disk
// (the disk refused its sync; 1011): the batch's rows are there for every
// program, yet a power cut may still take them.
// A batch answered 1 is on the disk when this returns (the logs of both
// connections flushed; other commits leave that to the next checkpoint), so
// a caller may act on it at once, as the download program moves the
// archives it holds; one answered 2 it must not act on as on the disk. The
// prediction database's part is committed and on
// the disk before the main database's commit begins: the main database's
// record of what a batch registered (zq_regarc.h) never reaches the disk
// before the rows it stands for, in either database, however the disk
// takes the two logs' pages. Where that part cannot be put on the disk, the
// main database's part is rolled back (1011).
int ZQB_EndBatch(int commit);
// On by default. Off, ZQB_BeginBatch answers 0 and every file is its own
// transaction (tests hold the two against each other).
void zqb_set_batches(bool on);
// Called just before each sync of a database's log that puts a registration's
// commit on the disk, with the database file's path (tests stop a program
// there and cut its power); false makes the sync fail, as a disk's may.
// None by default.
using ZqbLogSyncHook = bool (*)(const char* database);
void zqb_set_log_sync_hook(ZqbLogSyncHook hook);
// The checkpoint a batch's commit puts off. A commit that leaves a
// database's log past odbc::checkpoint_pages() copies the log into the
// database (a checkpoint) within the commit call: seconds on a season's log,
// after the commit is made and before its caller can act on it (the
// download program moves the archives the batch committed). The commits
// that end a batch (ZQB_EndBatch, on the main connection and the prediction
// database's) only note the pages their log holds; ZQB_BatchCheckpoint,
// called once the caller has acted on the commit, runs the checkpoint each
// of them is due (passive, as SQLite's own: it waits for no other program
// and copies what no reader still needs). A next ZQB_BeginBatch runs it
// first where the caller did not, and any other commit on the connection
// checkpoints as SQLite does, so a log stays as bounded as without batches;
// a connection that closes checkpoints as it closes. 1 done or none due; 0
// a checkpoint failed (the log stays, whole, for a later one).
int ZQB_BatchCheckpoint();

// --- shared by the importers -------------------------------------------------

// The progress callback's answer, or 1 when none is installed.
int zqb_report_progress(int position, int total, const char* text);
// Calls the per-record callback (when installed) with five pointers into a
// race head: date at 12, place at 0, meeting at 6, day at 8, race at 10.
void zqb_report_record(const char* date, const char* place, const char* kai, const char* nichi,
                       const char* race);
// Forgets a remembered answer of 0 or 2 (those last one file).
void zqb_reset_file_answer();
// The MKDATE rule: 1 replace, 0 keep.
int zqb_compare_mkdate(int record_mkdate, int stored_mkdate);
// Executes a prepared lookup of (generation code, MKDATE) and decides by the
// generation kind k (1 parent, 2 grandparent, 3 great-grandparent): 2 no
// row, 1 replace, 0 keep, -1 failure. The lookup's bound result columns are
// code (text) and stored (integer); they are read after the fetch.
int zqb_execute_decide(SQLHDBC hdbc, SQLHSTMT lookup, int record_mkdate, int k, char* code,
                       int* stored);
// The generation rule alone: stored generation code text (may be empty).
int zqb_decide_generation(const char* stored_code, int stored_mkdate, int record_mkdate, int k);
// The racecourse name of a place-code field, or "????".
const char* zqb_place_name(const char* field, int width);
// The length of an open file; -1 for none.
long zqb_file_length(std::FILE* f);

// Race labels: buffers of at least ZQB_RACE_LABEL_SIZE bytes.
inline constexpr int ZQB_RACE_LABEL_SIZE = 128;
// The label alone, from a race head (the record, or a past-run block).
char* race_label(const char* head, char* buf);
// Past run n of a horse record: label, " - ", the 30-byte horse name as is.
char* race_label_pastrun(const char* horse_record, int block, char* buf);
// Results-2 record: label, " - ", the horse name at 34 trimmed.
char* race_label_results2(const char* record, char* buf);
// Odds record: the label alone.
char* race_label_odds(const char* record, char* buf);

namespace tfstore {

struct SchemaColumn;

// An importer: (connection, path, kind) → 1 registered and committed, 0
// failed and rolled back (last error set).
using ImportFn = int (*)(SQLHDBC hdbc, const char* path, int kind);

// One row of the dispatcher's table.
struct KindEntry {
    int kind;
    int record_length;      // bytes with CR LF; 0 for the code-line kinds
    const char* word;       // beginning of the progress texts
    const char* tables;
    const char* layout;     // name of the record layout
    ImportFn first;         // filled at load by the importer family
    ImportFn second;        // kinds 5, 12 and 13: the line importer
};
// The entry of a kind; nullptr for a number that is no registration kind.
const KindEntry* find_kind(int kind);
// Sets the importer of a kind (stage 0 the record importer, 1 the second
// importer of kinds 5, 12 and 13). Called at load through ZQB_IMPORTER.
bool install_importer(int kind, int stage, ImportFn fn);

// Records a failure's code and answers false, so importers write
// `return fail(ZQB_ERR_INSERT);`.
bool fail(int code);

// The work of one importer on one file inside the common record loop.
class RecordHandler {
public:
    virtual ~RecordHandler() = default;
    // Prepares the statements. false fails the file (code recorded).
    virtual bool prepare(SQLHDBC hdbc) = 0;
    // One record whose length (and CR LF) were checked; position from 1.
    // false fails the file (code recorded).
    virtual bool record(const char* rec, int position, int count) = 0;
    // The file's end: committed, or rolled back (its own writes undone).
    virtual void finish(bool committed) { (void)committed; }
};

struct FileRoad {
    int record_length;
    bool check_crlf = true;   // kinds 13, 14, 15 and 99 check only the length
    bool mkdate_rule = true;  // forget a one-file answer when the file begins
};

// A writing transaction of tfstore: manual commit for its duration (a
// connection that commits every statement by itself gets that mode back at
// the end) and the database's write lock from its start, so that another
// program writing at the same time waits for it instead of failing. Inside
// a batch (ZQB_BeginBatch) it is a savepoint of the batch's transaction.
class WriteTxn {
public:
    // false: the mode could not be switched, or the lock was not had within
    // the busy time-out (1003 set); end(false) then puts things back.
    bool begin(SQLHDBC hdbc);
    // Commits when ok (false and 1011 when the commit fails), otherwise rolls
    // back; then the connection's mode as it was. The result: committed.
    bool end(bool ok);

private:
    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    bool was_auto_ = false;
    bool in_batch_ = false;  // a savepoint of the batch's transaction
};

// Forgets the batch of a connection that goes (its disconnect commits),
// and the checkpoint its batch put off.
void forget_batch(SQLHDBC hdbc);
// The connection (its SQLite connection db) takes part in batches: the
// commits that end one put their checkpoint off until ZQB_BatchCheckpoint.
void hold_checkpoint(SQLHDBC hdbc, sqlite3* db);
// A batch (ZQB_BeginBatch) is open on the connection: its transaction is
// the batch's to end.
bool batch_open(SQLHDBC hdbc);
// Puts what a connection (its SQLite connection) committed to its
// write-ahead log on the disk, through the log's own open file (its commits
// do not wait for the disk). true when synced, or when it has no log open
// (nothing of it to put on the disk).
bool sync_log(sqlite3* db);
// The rows the open batch holds (zq_held_rows.h), before its transaction
// ends: written when it commits (false: the writing failed and they are
// dropped), dropped when it rolls back. true without a batch.
bool settle_held_rows(SQLHDBC hdbc, bool commit);

// The common record loop. The whole file is one transaction (WriteTxn):
// committed at its end, rolled back at the first failure.
// 1 committed; 0 failed (1006, 1007 or the handler's code).
int run_record_file(SQLHDBC hdbc, const char* path, const FileRoad& road, RecordHandler& handler);

// The length of the next record of at most n bytes, which begins rest
// (the file's bytes not yet read, as many as the read buffer holds).
using ReadRecordFn = size_t (*)(std::string_view rest, size_t n);

// Opens a data file (CP932 path) for reading: a descriptor of a regular
// file, or -1. The open does not wait: a FIFO or a device named as a data
// file would otherwise hold the open (or the reads) for ever.
int open_data_file(const char* path);

// A record file (CP932 path) opened for reading through a 256 KB buffer: a
// record is a few KB, as large as the stream's own buffer, so each one
// would cost a read call of its own. Closed with the object.
class RecordFile {
public:
    explicit RecordFile(const char* path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    std::FILE* get() const { return f_; }  // null when the file did not open

private:
    std::unique_ptr<char[]> buffer_;
    std::FILE* f_ = nullptr;
};

// A data file (CP932 path) read in order into a buffer of its own, a large
// piece per call. Another program may shrink the file meanwhile: what it
// lost is then simply not there (a short record), never a fault.
class DataFile {
public:
    // least: the longest piece a reader asks for at once (a record).
    DataFile(const char* path, size_t least);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    bool is_open() const { return fd_ >= 0; }  // false: no such regular file, or not readable
    // The length when it was opened; nothing past it is read.
    size_t size() const { return size_; }
    // The bytes not yet taken, at least n where the file still holds them:
    // fewer only at the length it had when opened, or where it has shrunk.
    std::string_view next(size_t n);
    // Takes the first n bytes of what next gave.
    void take(size_t n) { begin_ += n; }

private:
    int fd_ = -1;
    size_t size_ = 0;
    size_t read_to_ = 0;  // the file's offset that the buffer's end stands for
    bool ended_ = false;  // a read found the file shorter than it was
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0, begin_ = 0, end_ = 0;
};

// The frame of every road: the loop, the record check and the transaction
// of run_record_file, each record read by read.
int run_file(SQLHDBC hdbc, const char* path, const FileRoad& road, RecordHandler& handler,
             ReadRecordFn read);

// "<word>追加(%s)" style texts of one importer.
struct ActionTexts {
    const char* insert;
    const char* replace;
    const char* skip;
};
enum class Action { kInsert, kReplace, kSkip };
// Formats the action's text with the label and reports it.
void report_action(const ActionTexts& texts, Action action, const char* label, int position,
                   int count);

class Stmt;

// One statement's values: a slot per column of a table, bound once to every
// statement that names the column; the buffers never move.
class Row {
public:
    // The columns of a table in the schema's order: those of the creation
    // catalogue and the start-up upgrade (kCreated, kStartup).
    explicit Row(std::string_view table);
    // Only these columns, in this order (types and widths from the schema).
    Row(std::string_view table, std::initializer_list<std::string_view> columns);
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    ~Row();

    const std::string& table() const { return table_; }
    int size() const { return static_cast<int>(slots_.size()); }
    // Slot of a column; -1 when the row has none.
    int find(std::string_view column) const;
    const std::string& column(int slot) const { return slots_[static_cast<size_t>(slot)].name; }
    // Every text empty, every integer 0, nothing NULL.
    void clear();
    void set_text(int slot, std::string_view text);
    void set_null(int slot);
    void set_int(int slot, int value);
    // The column's current value (tests of the row machinery, labels).
    const char* text(int slot) const;
    int integer(int slot) const;
    bool is_int(int slot) const { return slots_[static_cast<size_t>(slot)].is_int; }
    bool is_null(int slot) const { return slots_[static_cast<size_t>(slot)].ind == SQL_NULL_DATA; }

    // Which fields of a layout fill which slots; made once per file.
    struct Plan {
        struct Step {
            Field field;
            int slot;
        };
        std::vector<Step> steps;
    };
    // Fields whose name is a column of this row. never_null turns kTrimNull
    // into kTrim (tables that store empty names as empty texts).
    Plan plan(const RecordLayout& layout, bool never_null = false) const;
    // Sets the planned slots from the bytes at base (a record or a block).
    void fill(const Plan& plan, const char* base);

    // "Insert into T (a, b) Values (?, ?);" over every slot.
    std::string insert_sql() const;
    // "Update T set b=? where a=?;": every slot but the keys, then the keys.
    std::string update_sql(std::initializer_list<std::string_view> keys) const;
    // The same without the columns of except: an update that leaves their
    // indexes alone.
    std::string update_sql(std::initializer_list<std::string_view> keys,
                           std::initializer_list<std::string_view> except) const;

    // Binds the slots to a prepared statement's markers: all slots in order
    // (insert), or all but the keys then the keys (update), or the named
    // slots in order (lookups). false on failure.
    bool bind_all(Stmt& st);
    bool bind_update(Stmt& st, std::initializer_list<std::string_view> keys);
    bool bind_update(Stmt& st, std::initializer_list<std::string_view> keys,
                     std::initializer_list<std::string_view> except);
    bool bind_some(Stmt& st, std::initializer_list<std::string_view> columns);
    // One named slot to one marker.
    bool bind_at(Stmt& st, int marker, std::string_view column);

    // Every slot's value appended to out, and read back by load (a row of
    // the same table), which answers the bytes it read: a row kept aside
    // while it may still change.
    void save(std::string& out) const;
    std::size_t load(std::string_view saved);

private:
    struct Slot {
        std::string name;
        bool is_int = false;
        int capacity = 0;  // bytes of the text buffer, NUL included
        char* text = nullptr;
        int number = 0;
        SQLLEN ind = SQL_NTS;
    };
    bool bind_slot(Stmt& st, int marker, int slot);
    void add(std::string_view column, const SchemaColumn* c);
    // One arena for every slot's text, once the slots are known.
    void place_buffers();
    std::string table_;
    std::vector<Slot> slots_;
    std::unique_ptr<char[]> arena_;
};

// A prepared statement owned for one file. It runs on the SQLite
// connection the driver holds, where the driver runs this program's SQLite
// (zqb_sqlite_of): the driver converts and binds every parameter again at
// each run and makes a text of every column it reads, which for a row of a
// hundred columns cost more than SQLite's own work. The compiled statement
// is kept for the next file that prepares the same text. Elsewhere the
// statement goes through the driver (get()), with the same values.
class Stmt {
public:
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { zqb_free(); }
    bool prepare(SQLHDBC hdbc, const std::string& sql);
    // Through the driver whatever the text (statements whose handle the
    // caller uses itself).
    bool prepare_driver(SQLHDBC hdbc, const std::string& sql);
    // The driver's statement; null on the SQLite road.
    SQLHSTMT get() const { return h_; }
    bool direct() const { return d_ != nullptr; }
    // Binds a marker (from 1) to a buffer read at each execute: a
    // NUL-terminated text, or an integer; the indicator says NULL
    // (SQL_NULL_DATA), else a text's length or SQL_NTS. false on failure.
    bool bind_text(int marker, char* buf, SQLLEN* ind);
    bool bind_int(int marker, int* value, SQLLEN* ind);
    // Executes; false on failure (reported).
    bool execute();
    // A select's result column (from 1) read into a buffer by fetch_first:
    // a text of at most size bytes with its NUL, or an integer; the
    // indicator gets SQL_NULL_DATA for NULL (the buffer is not written).
    bool bind_col_text(int col, char* buf, int size, SQLLEN* ind);
    bool bind_col_int(int col, int* value, SQLLEN* ind);
    // Executes a select and reads its first row into the bound columns:
    // 1 a row, 0 none, -1 failure (reported). On the SQLite road a value
    // the driver would have to convert (a fraction, a blob, a number for a
    // text or a text for a number, a text too long or holding a NUL) is
    // read once more through the driver, so a column reads the same on both
    // roads.
    int fetch_first();
    // The rows of a select on the SQLite road, one after another, read with
    // SQLite's column functions through sqlite(): 1 a row, 0 no more, -1
    // failure (reported); the statement is reset after its last row, a
    // failure or finish().
    int step_row();
    void finish();
    sqlite3_stmt* sqlite() const { return d_; }

private:
    // What a marker was last bound to: SQLite keeps a binding over a
    // reset and reads a text bound SQLITE_STATIC from its buffer at each
    // step, so an unchanged binding is not made again.
    enum class Bound : unsigned char { kNone, kNull, kInt, kText };
    struct Param {
        int marker;
        bool is_int;
        void* value;
        SQLLEN* ind;
        Bound bound = Bound::kNone;
        int last = 0;  // the integer, or the text's length
    };
    struct Col {
        int col;
        bool is_int;
        void* buf;
        int size;
        SQLLEN* ind;
    };
    void zqb_free();
    bool bind_params();
    // 1 every bound column of the row the SQLite road stands on was read
    // as the driver reads it; 0 one needs the driver.
    int take_row();
    int fetch_through_driver();
    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    std::string sql_;
    SQLHSTMT h_ = SQL_NULL_HSTMT;
    sqlite3_stmt* d_ = nullptr;
    std::vector<Param> params_;
    std::vector<Col> cols_;
    std::unique_ptr<Stmt> driver_;  // the same select through the driver, made when first needed
    bool stepping_ = false;
    // A statement whose plan SQLite made for a bound value (LIKE, GLOB)
    // must see every binding again.
    bool rebind_always_ = false;
};

// A prepared key lookup whose result columns are bound here: a text and an
// integer ("select DATAFLG,MKDATE ..."), or one integer ("select MKDATE ...",
// "Select COUNT(*) ...").
class Lookup {
public:
    // The markers take the named slots of row, in order.
    bool prepare(SQLHDBC hdbc, const std::string& sql, Row& row,
                 std::initializer_list<std::string_view> keys, bool text_first = false);
    // The markers take outside text buffers (NUL-terminated), in order.
    bool prepare(SQLHDBC hdbc, const std::string& sql, std::initializer_list<char*> keys,
                 bool text_first = false);
    // 1 a row (values below), 0 none, -1 failure.
    int run();
    SQLHSTMT get() const { return st_.get(); }
    int number = 0;
    char text[64] = {};
    bool text_null = false;

private:
    bool bind_results(bool text_first);
    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    Stmt st_;
    bool text_first_ = false;
    SQLLEN number_ind_ = 0;
    SQLLEN text_ind_ = 0;
    std::vector<SQLLEN> key_ind_;
};

// Binds outside NUL-terminated texts to a statement's markers, in order;
// ind gets one indicator per key. false on failure.
bool bind_text_keys(Stmt& st, std::initializer_list<char*> keys, std::vector<SQLLEN>& ind);

// Prepares a row's insert and its update by the keys, both bound to the
// row's slots. false on failure.
bool prepare_writes(SQLHDBC hdbc, Row& row, Stmt& insert, Stmt& update,
                    std::initializer_list<std::string_view> keys);

// Where a record nearly always replaces its stored row, an update that
// changes the row only where the MKDATE rule would replace it without
// asking spares the lookup. kStoredOlder is that rule; a caller may widen
// it. After a run that replaced nothing the lookup decides as before.
inline constexpr const char* kStoredOlder =
    "(typeof(MKDATE)='integer' AND MKDATE>=-2147483648 AND MKDATE<?)";
class UpdateIf {
public:
    // The row's update by the keys (without the columns of except) with
    // " AND " and condition added, whose markers take the row's slots of
    // the columns in marked, in order: by default the one of kStoredOlder
    // takes the row's MKDATE (the record's).
    bool prepare(SQLHDBC hdbc, Row& row, std::initializer_list<std::string_view> keys,
                 std::initializer_list<std::string_view> except, std::string_view condition,
                 std::initializer_list<std::string_view> marked = {"MKDATE"});
    // 1 replaced, 0 not (no row, or one the rule must decide), -1 failure
    // (1009). Where the count of changed rows cannot be read it runs
    // nothing and answers 0.
    int run();

private:
    Stmt st_;
    odbc::ChangeCount changes_;
};

// Where a record nearly always finds no stored row, an insert that adds
// the row only where none has its keys spares the lookup. After a run that
// inserted nothing the lookup decides as before.
class InsertIfAbsent {
public:
    // The row's insert, bound to every slot, that does nothing on a row
    // with the same keys; only where a unique index holds exactly the keys.
    bool prepare(SQLHDBC hdbc, Row& row, std::initializer_list<std::string_view> keys);
    // 1 inserted, 0 not (a row is there), -1 failure (1008). Where the
    // keys are not unique or the count of changed rows cannot be read it
    // runs nothing and answers 0.
    int run();

private:
    Stmt st_;
    odbc::ChangeCount changes_;
};

// Runs a lookup of the stored MKDATE: insert when there is no row, else
// replace or skip by the MKDATE rule. false when the lookup failed (1010).
bool decide_by_mkdate(Lookup& lookup, int record_mkdate, Action* action);

// Executes the action's statement; a skip executes nothing. false on
// failure (1008 insert, 1009 update).
bool write_action(Action action, Stmt& insert, Stmt& update);

// A record whose row was made (read_ok false when a read for it failed) and
// that nearly always finds no stored row: inserted first; only where a row
// has its keys does decide (bool(Action*), false on failure with its code)
// choose, and the chosen write runs. The failed read counts (1010) only when
// the row is written. false on failure (code recorded).
template <class Decide>
bool insert_first(InsertIfAbsent& first, Stmt& insert, Stmt& update, bool read_ok, Decide&& decide, Action* action) {
    const int inserted = first.run();
    if (inserted < 0) return false;
    *action = Action::kInsert;
    if (inserted == 0 && (!decide(action) || !write_action(*action, insert, update))) return false;
    if (*action != Action::kSkip && !read_ok) zqb_set_last_error(ZQB_ERR_LOOKUP);
    return true;
}

}  // namespace tfstore

// At namespace scope of an importer family's source: fills the dispatcher's
// entry of a kind from the moment the library is loaded.
#define ZQB_IMPORTER(kind, stage, fn)                                      \
    [[maybe_unused]] static const bool ZQB_CAT(zqb_importer_, __LINE__) = \
        ::tfstore::install_importer((kind), (stage), (fn))
