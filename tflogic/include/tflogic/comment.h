#pragma once
// The two short texts the data service delivers per runner (kind 0 jockey
// comments, kind 1 next-run notes): read for one runner or one horse, and
// searched for words over a period.
#include <cstddef>
#include <cstdint>
#include <string>

struct _tagCOMMENTREC {
    char RACECD[12], RDATE[8], UMACD[7], ZERO1[20], COMMENT[960], ZERO2[34], FIXED[8];
};
static_assert(sizeof(_tagCOMMENTREC) == 1049);
static_assert(offsetof(_tagCOMMENTREC, COMMENT) == 47 && offsetof(_tagCOMMENTREC, FIXED) == 1041);

// What find_comment leaves in the cursor's result record.
struct _tagCOMMENTFINDREC {
    char RACECD[12], YEAR[4], KAI[2], KAISAI[2], UMACD[7], KBAMEI[18], UMABAN[2], COMMENT[960], ZERO[42];
};
static_assert(sizeof(_tagCOMMENTFINDREC) == 1049);
static_assert(offsetof(_tagCOMMENTFINDREC, UMABAN) == 45 && offsetof(_tagCOMMENTFINDREC, COMMENT) == 47);

// The search handle the caller owns; all zero when closed.
struct _tagCOMMENTCURSOR {
    int kind;
    void* stmt;
    char* row;      // the 1024-byte buffer each result row is fetched into
    int words;
    char** word;    // pointers into the cursor's own copy of the search text
    char* result;   // the 1049-byte search result record
};

void* get_comment2code(const char* racecode, const char* umacd, int kind);
void* get_comment2hcode(const char* umacd, int kind);
// 0 opened, -1 failed (bad arguments, no word, a failed statement).
int open_comment(_tagCOMMENTCURSOR* cursor, const char* from, const char* to, int kind, const char* text);
// 0 the next matching comment is in the result record, -1 none left.
int find_comment(_tagCOMMENTCURSOR* cursor);
void close_comment(_tagCOMMENTCURSOR* cursor);

// The same search read block by block, in a fixed order: race date,
// RaceCode, horse number, horse code. Each block is one statement that is
// finished before the call returns, so no read snapshot is held between
// blocks (what is registered meanwhile is seen by the next block, and the
// database's log can be checkpointed); the next block goes on after the
// last row handed out.
struct CommentSearch {
    int kind = 0;           // 0 comments, 1 memos
    int from = 0, to = 0;   // race dates, yyyymmdd
    std::string text;       // the words, split at single-byte spaces
    // The last row handed out (none before the first block).
    bool started = false;
    int date = 0;
    std::string racecd, umacd;
    int umaban = 0;
};
// 0, or -1 as open_comment refuses (a missing date or text, a kind other
// than 0 or 1, a text without words).
int open_comment_search(CommentSearch& search, const char* from, const char* to, int kind, const char* text);
// Up to n rows after the last one handed out, each a 1049-byte result
// record as find_comment leaves it, into records: the rows written (0: none
// left), -1 when the read failed.
int find_comment_block(CommentSearch& search, void* records, int n);

// Splits text in place into words at single-byte spaces (a double-byte
// character, the full-width space too, is part of a word); words receives
// at most strlen / 2 + 1 pointers. The number of words.
int split_comment_words(char* text, char** words);
// 1 when text holds any of the words (whole double-byte characters only).
int match_comment_words(const char* text, int words, char** word);
