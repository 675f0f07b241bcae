#pragma once
// Registration dispatch for the download program, and the two histories it
// keeps: the registration history ("dtrghist.cal", which kinds of data each
// course of each race day has) and the download history ("ddinfo.hst").
#include <cstddef>

struct HistoryCourse {
    char KEY[3];        // last characters of place, meeting and day
    char SLOT[10][12];  // an 8-byte archive stamp and 4 spaces once registered
};
struct _tagHISTORYREC {
    char DATE[8], COUNT[1];
    HistoryCourse COURSE[3];
    char CRLF[2];
};
static_assert(sizeof(_tagHISTORYREC) == 380 && offsetof(_tagHISTORYREC, CRLF) == 378);

struct _tagDLHISTREC {
    char DATE[8], KIND[1], DIGIT[1], TEXT[10], NAME[13], COUNT[2], PRICE[5], CRLF[2];
};
static_assert(sizeof(_tagDLHISTREC) == 42 && offsetof(_tagDLHISTREC, PRICE) == 35);

struct _tagNOUPDATEREC {
    char DATE[8];
    char FLAG[10];  // 1 per asked slot
};
static_assert(sizeof(_tagNOUPDATEREC) == 18);

using HistoryProgress = int (*)(int position, int total, const char* text);

void set_arcfilename(const char* path);
int register_zol(int kind, const char* path, HistoryProgress progress);
HistoryProgress set_callback(HistoryProgress callback);
int reg_history(const char* path);

// A run of archives registered through register_zol as batches: one
// transaction of the current connection (and of the prediction database's,
// for its feeders) over the files of several archives, a savepoint per file
// (ZQB_BeginBatch). begin_zol_batch opens one unless one is open: 1 a batch
// is open, 0 none (batches off, a connection that commits every statement,
// the write lock not had) and every file commits by itself.
// end_zol_batch commits it (commit 1) or rolls it back (0): 1 committed, or
// none was open; 2 committed, but the main database's log could not be put
// on the disk (ZQB_EndBatch): its rows and history stay, and the caller
// does not act on it as on the disk; 0 rolled back or its commit failed,
// which takes back its files' rows and the registration history they
// stamped. A calendar (kind 11) merged inside a batch writes its file at
// the commit.
// zol_batch_due: 1 when the open batch is due by tfstore's rule
// (ZQB_BatchDue: it has run ZQB_BATCH_SECONDS unless set), so the caller
// commits at the end of the archive in hand. zol_batch_seconds and
// set_zol_batch_seconds read and set that rule's length.
int begin_zol_batch();
int end_zol_batch(int commit);
int zol_batch_due();
double zol_batch_seconds();
void set_zol_batch_seconds(double seconds);

int init_history_data(const char* folder);
void term_history_data();
void set_history_write();
void* get_history();
void* check_no_updatefile(const char* date, const char* flags, int count);
int is_history_exist_file(const char* name);
char* make_zol_filename(char* out, const void* record, int index);

void get_dl_histitem(char* out, const char* name, const char* text, int digit, int kind, int price);
int set_dl_hist(const char* item);
void* get_dl_hist(const char* text);
int is_dl_hist(const char* name);

// The course-pair table of the theory engine: {first code, second code,
// value} rows sorted by the two codes.
struct DirIdxRow {
    int first, second, value;
};
static_assert(sizeof(DirIdxRow) == 12);
void* get_diridx();
