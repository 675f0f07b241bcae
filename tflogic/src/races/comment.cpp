// Runner comments: the fetches and the word search over a period.
#include "tflogic/comment.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "tflogic/scp.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace {

// Both label tables are indexed by kind, so kind has to be checked as 0 or 1 before they are used.
const char* const kFetchLabel[2] = {"コメント", "メモ"};
const char* const kSearchLabel[2] = {"騎手コメント", "次走メモ"};

#define T(f) TEXT_COLUMN(_tagCOMMENTREC, f)
const ColumnLayout kCommentLayout[] = {T(RACECD), T(UMACD), T(COMMENT)};
#undef T

// The date is taken from inside the race code, after its two leading characters: "082024031511"
// gives "20240315".
void finish_comment(char* rec) {
    auto* r = reinterpret_cast<_tagCOMMENTREC*>(rec);
    std::memcpy(r->RDATE, r->RACECD + 2, 8);
    std::memcpy(r->FIXED, "00000000", 8);
}

// The kinds differ only in the request number, 113 or 114, and the label; both fill the same
// record layout.
void* fetch_comment(const std::string& command, int kind) {
    if (kind != 0 && kind != 1) return nullptr;
    FetchSpec spec{113 + kind, sizeof(_tagCOMMENTREC), kCommentLayout, 3, nullptr, kFetchLabel[kind], 0,
                   finish_comment};
    return fetch_records(command.c_str(), spec);
}

// The row buffer: the seven result columns bound by position, then their
// indicators (a NULL column leaves its bytes as they were).
constexpr int kRowSize = 1024;
constexpr int kColumns = 7;
// Offset and size of each column in the row: 13 + 3 + 3 bytes end at 19, the number starts at 20
// to be aligned, and the comment's 961 bytes from 63 end exactly at kRowSize. The zero item closes
// the list. row_text indexes this table too, so its order must stay that of the select.
const zqb_bind_item kRowItems[] = {{1, 0, 13},  {1, 13, 3},  {1, 16, 3},   {2, 20, 4},
                                   {1, 24, 8},  {1, 32, 31}, {1, 63, 961}, {0, 0, 0}};

// The indicators lie directly behind the row's 1024 bytes; open_comment allocates both as one
// block.
SQLLEN* row_indicators(char* row) { return reinterpret_cast<SQLLEN*>(row + kRowSize); }

// The text of bound column j, empty for NULL.
const char* row_text(char* row, int j) {
    const zqb_bind_item& it = kRowItems[j];
    char* p = row + it.offset;
    if (row_indicators(row)[j] == SQL_NULL_DATA) p[0] = 0;
    p[it.size - 1] = 0;  // never read past the field
    return p;
}

// The result record of one row found.
void fill_result(char* rec, const char* racecd, const char* kai, const char* kaisai, int umaban, const char* umacd,
                 const char* kbamei, const char* comment) {
    auto* r = reinterpret_cast<_tagCOMMENTFINDREC*>(rec);
    std::memset(r, 0, sizeof *r);
    str2buf_ex(r->RACECD, racecd, ' ', 0, 12);
    // The year is bytes 2 to 5 of the race code, so RACECD has to be filled first.
    std::memcpy(r->YEAR, r->RACECD + 2, 4);
    str2buf_ex(r->KAI, kai, ' ', 0, 2);
    str2buf_ex(r->KAISAI, kaisai, ' ', 0, 2);
    str2buf_ex(r->UMACD, umacd, ' ', 0, 7);
    std::string name(kbamei);
    // Cut at a character boundary, so that a double-byte character is not split at byte 18.
    name.resize(win::whole_chars(name, 18));
    str2buf_ex(r->KBAMEI, name.c_str(), ' ', 0, 18);
    char num[12];
    // Always two digits: 7 becomes "07". The terminator is not copied into the field.
    std::snprintf(num, sizeof num, "%02d", umaban % 100);
    std::memcpy(r->UMABAN, num, 2);
    str2buf_ex(r->COMMENT, comment, ' ', 0, 960);
}

// The words of a search text: the text's copy and the pointers into it.
struct Words {
    std::string text;
    std::vector<char*> list;
    int n = 0;
    // Words need a space between them, so the list can hold the worst case: "a b c" has 5 bytes
    // and 5 / 2 + 1 = 3 words. The pointers lead into this object's own text and are good only
    // while it stays in place.
    explicit Words(const std::string& t) : text(t), list(t.size() / 2 + 1) {
        n = split_comment_words(text.data(), list.data());
    }
};

// The block's select: the runner's result row joined to its comment, from
// the period's first date or after the last row handed out. The key's
// texts are bound (texts), its numbers are ours.
std::string block_sql(const CommentSearch& s, std::vector<std::string>& texts) {
    // Builds the statement for one block. Without a position it covers the whole period; with one,
    // it covers what sorts after the last hit.
    const char* table = s.kind == 0 ? "ZQKKCOM" : "ZQJCOM";
    const char* column = s.kind == 0 ? "KKCOM" : "JCOM";
    char head[512];
    std::snprintf(head, sizeof head,
                  "select ZQSEI2.RACECD,ZQSEI2.KAI,ZQSEI2.KAISAI,ifnull(ZQSEI2.UMABAN,0),ZQSEI2.UMACD,ZQSEI2.KBAMEI,"
                  "%s.%s,ZQSEI2.NEGAHI from ZQSEI2 INNER JOIN %s ON (ZQSEI2.UMACD=%s.UMACD) AND "
                  "(ZQSEI2.RACECD=%s.RACECD) where ZQSEI2.NEGAHI>=%d and ZQSEI2.NEGAHI<=%d",
                  table, column, table, table, table, s.started ? std::max(s.from, s.date) : s.from, s.to);
    std::string sql = head;
    texts.clear();
    // The lower date bound is already at least s.date, so a row is either of a later day or of
    // that same day. For the same day the code, the number and the horse decide in turn. After a
    // hit with number 7 in some race, number 8 of that race qualifies, and number 7 only with a
    // greater UMACD.
    if (s.started) {
        char key[256];
        std::snprintf(key, sizeof key,
                      " and (ZQSEI2.NEGAHI>%d or ZQSEI2.RACECD>? or (ZQSEI2.RACECD=? and "
                      "(ifnull(ZQSEI2.UMABAN,0)>%d or (ifnull(ZQSEI2.UMABAN,0)=%d and ZQSEI2.UMACD>?))))",
                      s.date, s.umaban, s.umaban);
        sql += key;
        // In the order of the question marks: the code twice, then the horse.
        texts = {s.racecd, s.racecd, s.umacd};
    }
    // This order and the resume condition must use the same four keys in the same sequence, or
    // blocks would skip or repeat rows. A NULL number counts as 0 in both.
    sql += " order by ZQSEI2.NEGAHI,ZQSEI2.RACECD,ifnull(ZQSEI2.UMABAN,0),ZQSEI2.UMACD";
    return sql;
}

}  // namespace

// Splits in place: each space becomes a terminator, and words receives pointers into text. It
// needs room for strlen / 2 + 1 pointers. " ab  cd" gives two words; an empty or all-space text
// gives 0.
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

// One word found is enough for 1; the words need not all occur. The text is stepped through by
// whole characters, so a match cannot start at the second byte of a double-byte character.
int match_comment_words(const char* text, int words, char** word) {
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end; p += win::char_len(p, end)) {
        for (int i = 0; i < words; ++i) {
            size_t n = std::strlen(word[i]);
            if (n && static_cast<size_t>(end - p) >= n && std::memcmp(p, word[i], n) == 0) return 1;
        }
    }
    return 0;
}

void* get_comment2code(const char* racecode, const char* umacd, int kind) {
    // The codes are copied by fixed length below, so they are checked for full length first.
    if (!is_full_code(racecode) || !is_full_code(umacd, 7)) return nullptr;
    return fetch_comment("racecd=" + std::string(racecode, 12) + "&umacd=" + std::string(umacd, 7) + "&", kind);
}

// Leaves the race out of the request, so the horse alone selects the comments.
void* get_comment2hcode(const char* umacd, int kind) {
    if (!is_full_code(umacd, 7)) return nullptr;
    return fetch_comment("umacd=" + std::string(umacd, 7) + "&", kind);
}

// Opens a cursor that find_comment steps and close_comment ends. On success c owns the statement
// and three blocks. It must not hold an open cursor on entry, because the memset would drop its
// pointers.
int open_comment(_tagCOMMENTCURSOR* c, const char* from, const char* to, int kind, const char* text) {
    if (!c || !from || !to || !text || (kind != 0 && kind != 1)) return -1;
    std::memset(c, 0, sizeof *c);
    // The words: runs between single-byte spaces; a full-width space is a
    // character of a word.
    // The word list and the copy of the text are one block.
    size_t len = std::strlen(text), slots = len / 2 + 1;
    // The pointers come first so that they are aligned, and the text copy follows behind the last
    // slot. Freeing list therefore frees the words too.
    auto** list = static_cast<char**>(std::calloc(1, slots * sizeof(char*) + len + 1));
    char* copy = list ? reinterpret_cast<char*>(list + slots) : nullptr;
    char* row = static_cast<char*>(std::calloc(1, kRowSize + kColumns * sizeof(SQLLEN)));
    char* result = static_cast<char*>(std::calloc(1, 1049));
    // Frees whatever was obtained so far; free accepts the null ones. c is still all zero at this
    // point, so closing it afterwards does nothing.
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
    std::snprintf(sql, sizeof sql,
                  "select ZQSEI2.RACECD,ZQSEI2.KAI,ZQSEI2.KAISAI,ZQSEI2.UMABAN,ZQSEI2.UMACD,ZQSEI2.KBAMEI,%s.%s "
                  "from ZQSEI2 INNER JOIN %s ON (ZQSEI2.UMACD=%s.UMACD) AND (ZQSEI2.RACECD=%s.RACECD) "
                  "where (ZQSEI2.NEGAHI>=%d and ZQSEI2.NEGAHI<=%d)",
                  table, column, table, table, table, d1, d2);
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql);
    if (!st) return fail();
    // The statement writes into row on every fetch, so row must stay where it is until the
    // statement is freed.
    ZQB_bind(st, kRowItems, row, row_indicators(row));
    c->kind = kind;
    c->stmt = st;
    c->row = row;
    c->words = n;
    c->word = list;
    c->result = result;
    return 0;
}

// Moves on to the next row that holds one of the words and leaves its record in c->result, which
// the next hit overwrites. Returns 0 for a hit and -1 when no further row can be fetched.
int find_comment(_tagCOMMENTCURSOR* c) {
    if (!c || !c->stmt) return -1;
    char* row = c->row;
    char label[64];
    std::snprintf(label, sizeof label, "%sデータ検索中", kSearchLabel[c->kind]);
    for (;;) {
        // A NULL column keeps what was in the buffer, so the row before must be wiped. The number
        // is binary and gets zero bytes instead of blanks.
        std::memset(row, ' ', kRowSize);
        std::memset(row + 20, 0, 4);
        if (!ZQB_Fetch(static_cast<SQLHSTMT>(c->stmt))) return -1;
        cb_SCP_wnd(label, 0, 0);
        if (match_comment_words(row_text(row, 6), c->words, c->word)) break;
    }
    int umaban = 0;
    if (row_indicators(row)[3] != SQL_NULL_DATA) std::memcpy(&umaban, row + 20, 4);
    fill_result(c->result, row_text(row, 0), row_text(row, 1), row_text(row, 2), umaban, row_text(row, 4),
                row_text(row, 5), row_text(row, 6));
    return 0;
}

void close_comment(_tagCOMMENTCURSOR* c) {
    if (!c) return;
    // The statement goes first, as it is bound to row. The final memset makes a second close
    // harmless.
    if (c->stmt) ZQB_freehstmt(static_cast<SQLHSTMT>(c->stmt));
    std::free(c->word);
    std::free(c->row);
    std::free(c->result);
    std::memset(c, 0, sizeof *c);
}

int open_comment_search(CommentSearch& s, const char* from, const char* to, int kind, const char* text) {
    if (!from || !to || !text || (kind != 0 && kind != 1)) return -1;
    // Checked before s is reset, so a text without words leaves an earlier search as it was.
    if (Words(text).n == 0) return -1;
    s = CommentSearch();
    s.kind = kind;
    s.from = mui(from, 8);
    s.to = mui(to, 8);
    s.text = text;
    return 0;
}

// Fills up to n records and returns how many; fewer than n means the period is used up, and -1 is
// a failure. No statement stays open between calls: s carries the position, and the next call
// builds its select from it.
int find_comment_block(CommentSearch& s, void* records, int n) {
    if (!records || n <= 0 || (s.kind != 0 && s.kind != 1)) return -1;
    Words words(s.text);
    if (words.n == 0) return -1;
    std::vector<std::string> texts;
    const std::string sql = block_sql(s, texts);
    // The block reads what is committed now, and leaves no snapshot behind.
    zqb_end_read();
    // Ends the read on every way out. It is declared before the reader below, so the reader is
    // gone by the time it runs.
    struct EndRead {
        ~EndRead() { zqb_end_read(); }
    } end_read;
    char label[64];
    std::snprintf(label, sizeof label, "%sデータ検索中", kSearchLabel[s.kind]);
    char* out = static_cast<char*>(records);
    int got = 0;
    // One row: the columns as texts (the comment as its record holds it,
    // 960 bytes) and the horse number.
    auto take = [&](const char* racecd, const char* kai, const char* kaisai, int umaban, const char* umacd,
                    const char* kbamei, const char* comment, int date) {
        cb_SCP_wnd(label, 0, 0);
        // Rows that do not match leave the position alone; the search resumes after the last hit.
        if (!match_comment_words(comment, words.n, words.list.data())) return;
        fill_result(out + static_cast<size_t>(got) * sizeof(_tagCOMMENTFINDREC), racecd, kai, kaisai, umaban, umacd,
                    kbamei, comment);
        ++got;
        s.started = true;
        s.date = date;
        s.racecd = racecd;
        s.umacd = umacd;
        s.umaban = umaban;
    };
    char racecd[13], kai[3], kaisai[3], number[16], umacd[8], kbamei[64], comment[961], date[16];
    // Reads directly when the reader can be opened for this statement; otherwise the same select
    // goes through the driver below.
    if (tflogic_detail::DirectRead road(sql, &texts); road) {
        while (got < n) {
            int f = road.next();
            if (f < 0) return -1;
            if (f == 0) break;
            road.text(0, racecd, sizeof racecd);
            road.text(1, kai, sizeof kai);
            road.text(2, kaisai, sizeof kaisai);
            road.text(3, number, sizeof number);
            road.text(4, umacd, sizeof umacd);
            road.text(5, kbamei, sizeof kbamei);
            road.text(6, comment, sizeof comment);
            road.text(7, date, sizeof date);
            take(racecd, kai, kaisai, std::atoi(number), umacd, kbamei, comment, std::atoi(date));
        }
        return got;
    }
    // Through the driver: the statement stands on its first row.
    bool no_row = false;
    void* st = tflogic_detail::run_bound(sql.c_str(), texts, &no_row);
    // Null stands for both an empty result and an error; no_row tells them apart.
    if (!st) return no_row ? 0 : -1;
    auto* h = static_cast<SQLHSTMT>(st);
    int rc = 0;
    while (got < n && rc == 0) {
        char* cols[8] = {racecd, kai, kaisai, number, umacd, kbamei, comment, date};
        const int sizes[8] = {sizeof racecd, sizeof kai, sizeof kaisai, sizeof number,
                              sizeof umacd,  sizeof kbamei, sizeof comment, sizeof date};
        // rc is 0 while rows follow and 1 after the last column of the last row. That row is
        // complete and is still taken before the loop ends.
        for (int c = 0; c < 8 && rc == 0; ++c) {
            rc = ZQB_sqlgetdata2(h, 8, c + 1, cols[c], sizes[c]);
            if (rc < 0) break;
            if (c < 7 && rc != 0) rc = -1;  // the rows end only after a row's last column
        }
        if (rc < 0) break;
        take(racecd, kai, kaisai, std::atoi(number), umacd, kbamei, comment, std::atoi(date));
    }
    ZQB_freehstmt(h);
    return rc < 0 ? -1 : got;
}
