// Runner comments: the fetches and the word search over a period.
#include "tflogic/comment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "tflogic/scp.h"
#include "win/text.h"
#include "zq_query.h"

namespace {

const char* const kFetchLabel[2] = {"コメント", "メモ"};
const char* const kSearchLabel[2] = {"騎手コメント", "次走メモ"};

#define T(f) TEXT_COLUMN(_tagCOMMENTREC, f)
// fetch_comment passes the count 3 along with this table, so both change together.
const ColumnLayout kCommentLayout[] = {T(RACECD), T(UMACD), T(COMMENT)};
#undef T

void finish_comment(char* rec) {
    auto* r = reinterpret_cast<_tagCOMMENTREC*>(rec);
    // Bytes 2 to 9 of the race code are the date: "052024050511" gives "20240505".
    std::memcpy(r->RDATE, r->RACECD + 2, 8);
    std::memcpy(r->FIXED, "00000000", 8);
}

void* fetch_comment(const std::string& command, int kind) {
    // The kind indexes kFetchLabel and is added to 113, so any other value has to stop here.
    if (kind != 0 && kind != 1) return nullptr;
    FetchSpec spec{113 + kind, sizeof(_tagCOMMENTREC), kCommentLayout, 3, nullptr, kFetchLabel[kind], 0,
                   finish_comment};
    return fetch_records(command.c_str(), spec);
}

// The row buffer: the seven result columns bound by position, then their
// indicators (a NULL column leaves its bytes as they were).
constexpr int kRowSize = 1024;
constexpr int kColumns = 7;
// Each item is type, offset and size, in the order of the select in open_comment. Text sizes
// include the NUL, the integer UMABAN sits at offset 20, and the last column ends at 63 + 961 =
// 1024, exactly kRowSize. The zero item ends the list.
const zqb_bind_item kRowItems[] = {{1, 0, 13},  {1, 13, 3},  {1, 16, 3},   {2, 20, 4},
                                   {1, 24, 8},  {1, 32, 31}, {1, 63, 961}, {0, 0, 0}};

SQLLEN* row_indicators(char* row) { return reinterpret_cast<SQLLEN*>(row + kRowSize); }

// The text of bound column j, empty for NULL.
const char* row_text(char* row, int j) {
    const zqb_bind_item& it = kRowItems[j];
    char* p = row + it.offset;
    // Only for text columns: on column 3 the writes would damage the integer.
    if (row_indicators(row)[j] == SQL_NULL_DATA) p[0] = 0;
    p[it.size - 1] = 0;  // never read past the field
    return p;
}

}  // namespace

// Cuts the text in place and stores pointers into it, so the text must outlive the words. Runs of
// spaces give no empty words: "ab  c" yields "ab" and "c".
int split_comment_words(char* text, char** words) {
    int n = 0;
    char* end = text + std::strlen(text);
    for (char* p = text; p < end;) {
        if (*p == ' ') {
            *p++ = 0;
            continue;
        }
        words[n++] = p;
        while (p < end && *p != ' ') p += win::char_len(p, end);
    }
    return n;
}

int match_comment_words(const char* text, int words, char** word) {
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    // Stepping by whole characters keeps a word from matching at the second byte of a double-byte
    // character.
    for (const char* p = text; p < end; p += win::char_len(p, end)) {
        for (int i = 0; i < words; ++i) {
            size_t n = std::strlen(word[i]);
            // One matching word is enough. An empty word would match everywhere, so it is skipped.
            if (n && static_cast<size_t>(end - p) >= n && std::memcmp(p, word[i], n) == 0) return 1;
        }
    }
    return 0;
}

void* get_comment2code(const char* racecode, const char* umacd, int kind) {
    if (!is_full_code(racecode) || !is_full_code(umacd, 7)) return nullptr;
    return fetch_comment("racecd=" + std::string(racecode, 12) + "&umacd=" + std::string(umacd, 7) + "&", kind);
}

void* get_comment2hcode(const char* umacd, int kind) {
    if (!is_full_code(umacd, 7)) return nullptr;
    return fetch_comment("umacd=" + std::string(umacd, 7) + "&", kind);
}

int open_comment(_tagCOMMENTCURSOR* c, const char* from, const char* to, int kind, const char* text) {
    if (!c || !from || !to || !text || (kind != 0 && kind != 1)) return -1;
    // Whatever the cursor held is dropped without being freed, so an open cursor must go through
    // close_comment first. A later failure leaves it zeroed.
    std::memset(c, 0, sizeof *c);
    // The words: runs between single-byte spaces; a full-width space is a
    // character of a word.
    // The word list and the copy of the text are one block.
    size_t len = std::strlen(text), slots = len / 2 + 1;
    // Words need a space between them, so len / 2 + 1 slots always suffice: "a b c" has 5 bytes
    // and 3 slots.
    auto** list = static_cast<char**>(std::calloc(1, slots * sizeof(char*) + len + 1));
    char* copy = list ? reinterpret_cast<char*>(list + slots) : nullptr;
    char* row = static_cast<char*>(std::calloc(1, kRowSize + kColumns * sizeof(SQLLEN)));
    char* result = static_cast<char*>(std::calloc(1, 1049));
    auto fail = [&] {
        std::free(list);
        std::free(row);
        std::free(result);
        return -1;
    };
    if (!list || !row || !result) return fail();
    std::memcpy(copy, text, len + 1);
    int n = split_comment_words(copy, list);
    if (n == 0) return fail();
    // The dates are numbers read here, never text of the caller.
    int d1 = mui(from, 8), d2 = mui(to, 8);
    const char* table = kind == 0 ? "ZQKKCOM" : "ZQJCOM";
    const char* column = kind == 0 ? "KKCOM" : "JCOM";
    char sql[640];
    // Both dates are inclusive. The search words stay out of the SQL; find_comment tests them row
    // by row.
    std::snprintf(sql, sizeof sql,
                  "select ZQSEI2.RACECD,ZQSEI2.KAI,ZQSEI2.KAISAI,ZQSEI2.UMABAN,ZQSEI2.UMACD,ZQSEI2.KBAMEI,%s.%s "
                  "from ZQSEI2 INNER JOIN %s ON (ZQSEI2.UMACD=%s.UMACD) AND (ZQSEI2.RACECD=%s.RACECD) "
                  "where (ZQSEI2.NEGAHI>=%d and ZQSEI2.NEGAHI<=%d)",
                  table, column, table, table, table, d1, d2);
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql);
    if (!st) return fail();
    // The statement now writes into row on every fetch, so row must live until the statement is
    // freed.
    ZQB_bind(st, kRowItems, row, row_indicators(row));
    c->kind = kind;
    c->stmt = st;
    c->row = row;
    c->words = n;
    c->word = list;
    c->result = result;
    return 0;
}

// Moves on to the next matching row, 0 with the record in c->result, which the next call
// overwrites; -1 when no further row is fetched.
int find_comment(_tagCOMMENTCURSOR* c) {
    if (!c || !c->stmt) return -1;
    char* row = c->row;
    char label[64];
    std::snprintf(label, sizeof label, "%sデータ検索中", kSearchLabel[c->kind]);
    for (;;) {
        // A NULL column leaves its bytes alone, so the previous row's values are cleared before
        // each fetch.
        std::memset(row, ' ', kRowSize);
        std::memset(row + 20, 0, 4);
        if (!ZQB_Fetch(static_cast<SQLHSTMT>(c->stmt))) return -1;
        cb_SCP_wnd(label, 0, 0);
        if (match_comment_words(row_text(row, 6), c->words, c->word)) break;
    }
    auto* r = reinterpret_cast<_tagCOMMENTFINDREC*>(c->result);
    std::memset(r, 0, sizeof *r);
    str2buf_ex(r->RACECD, row_text(row, 0), ' ', 0, 12);
    std::memcpy(r->YEAR, r->RACECD + 2, 4);
    str2buf_ex(r->KAI, row_text(row, 1), ' ', 0, 2);
    str2buf_ex(r->KAISAI, row_text(row, 2), ' ', 0, 2);
    str2buf_ex(r->UMACD, row_text(row, 4), ' ', 0, 7);
    std::string name(row_text(row, 5));
    // Cut between characters, so an 18-byte limit falling inside a double-byte character drops it
    // whole and the padding fills the gap.
    name.resize(win::whole_chars(name, 18));
    str2buf_ex(r->KBAMEI, name.c_str(), ' ', 0, 18);
    int umaban = 0;
    if (row_indicators(row)[3] != SQL_NULL_DATA) std::memcpy(&umaban, row + 20, 4);
    char num[12];
    // Kept to two digits: 7 gives "07", and a NULL gives "00".
    std::snprintf(num, sizeof num, "%02d", umaban % 100);
    std::memcpy(r->UMABAN, num, 2);
    str2buf_ex(r->COMMENT, row_text(row, 6), ' ', 0, 960);
    return 0;
}

void close_comment(_tagCOMMENTCURSOR* c) {
    if (!c) return;
    // Freed before the row buffer it is bound to.
    if (c->stmt) ZQB_freehstmt(static_cast<SQLHSTMT>(c->stmt));
    std::free(c->word);
    std::free(c->row);
    std::free(c->result);
    // Zeroed pointers make a second close harmless and let find_comment answer -1.
    std::memset(c, 0, sizeof *c);
}
