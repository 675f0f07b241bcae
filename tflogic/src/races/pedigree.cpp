// Pedigrees: the three-generation chart and the five-generation tree.
#include "tflogic/pedigree.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "zq_db.h"

namespace {

// Builds two pedigree records for a seven-digit horse code. The chart is one generic fetch through
// a column layout; the tree reads the horse's own row from ZQPHORSE and then walks up the parents
// in ZQPED, one query an ancestor, with a single prepared statement whose key buffer is rewritten
// before each run. Ancestors are numbered like a binary heap, which fixes the box each one fills.
// In both entry points a block of zero records answers a malformed code, and null from the tree
// means a database or allocation failure.
#define P(k, f) TEXT_COLUMN(_tagPEDREC, k.f)
#define PARENT(k) P(k, UMACD), P(k, KBAMEI), P(k, EBAMEI), P(k, YUNYUF), NUM_COLUMN(_tagPEDREC, k.SEINEN), \
                  P(k, KEIROCD), P(k, BKESYCD)
#define ANC(i) P(ANC[i], UMACD), P(ANC[i], KBAMEI), P(ANC[i], YUNYUF)
const ColumnLayout kPedLayout[] = {
    TEXT_COLUMN(_tagPEDREC, UMACD), TEXT_COLUMN(_tagPEDREC, KBAMEI), PARENT(SIRE), PARENT(DAM),
    ANC(0), ANC(1), ANC(2), ANC(3), ANC(4), ANC(5), ANC(6), ANC(7), ANC(8), ANC(9), ANC(10), ANC(11),
};
#undef ANC
#undef PARENT
#undef P
// Two columns of the horse, 7 for each of 2 parents and 3 for each of 12 further ancestors: 2 + 14
// + 36 = 52. get_ped2code passes the same number as a literal, so both change together.
static_assert(std::size(kPedLayout) == 52);

void finish_ped(char* rec) { std::memcpy(reinterpret_cast<_tagPEDREC*>(rec)->FIXED, "00000000", 8); }

// A horse code of seven digits naming a horse (not all zeros).
bool is_horse_code(const char* code) {
    if (!is_full_code(code, 7)) return false;
    for (int i = 0; i < 7; ++i)
        if (code[i] < '0' || code[i] > '9') return false;
    return mui(code, 7) > 0;
}

// Text of a bound result column; NULL reads as empty.
std::string column_text(const DbColumn& c) { return c.col_ind == SQL_NULL_DATA ? std::string() : c.value; }
int column_number(const DbColumn& c) {
    int v = 0;
    if (c.col_ind != SQL_NULL_DATA) std::memcpy(&v, c.value, sizeof v);
    return v;
}

// The one ZQPED lookup the whole tree shares.
struct AncestorLookup {
    char umacd[8], kbamei[35], ebamei[35], keirocd[3], sanchi[4], familyno[4], fcode[8], mcode[8];
    int seinen = 0;
    char key[8] = "0000000";
    DbColumn cols[10] = {}, cond[2] = {};
    SQLHSTMT st = nullptr;

    AncestorLookup() {
        DbMakeSelectData(&cols[0], "UMACD", nullptr, umacd, sizeof umacd);
        DbMakeSelectData(&cols[1], "KBAMEI", nullptr, kbamei, sizeof kbamei);
        DbMakeSelectData(&cols[2], "EBAMEI", nullptr, ebamei, sizeof ebamei);
        DbMakeSelectData(&cols[3], "SEINEN", "to_number", reinterpret_cast<char*>(&seinen), sizeof seinen);
        DbMakeSelectData(&cols[4], "KEIROCD", nullptr, keirocd, sizeof keirocd);
        DbMakeSelectData(&cols[5], "SANCHI", nullptr, sanchi, sizeof sanchi);
        DbMakeSelectData(&cols[6], "FAMILYNO", nullptr, familyno, sizeof familyno);
        DbMakeSelectData(&cols[7], "FCODE", nullptr, fcode, sizeof fcode);
        DbMakeSelectData(&cols[8], "MCODE", nullptr, mcode, sizeof mcode);
        DbMakeWhereData(&cond[0], "UMACD", nullptr, key, sizeof key, "0000000");
        st = DbSelectFirstB(DbGetHdbc(), "ZQPED", cols, cond, nullptr);
    }
    ~AncestorLookup() {
        if (st) DbFreeStmt(st);
    }
    // cols and cond point at this object's own buffers and the destructor frees st, so a copy
    // would read into the first object and free the statement twice.
    AncestorLookup(const AncestorLookup&) = delete;
    AncestorLookup& operator=(const AncestorLookup&) = delete;

    // 1 a row (into box, with the parents' codes), 0 none, -1 failure. The
    // cursor is closed after every run, found or not.
    int find(const std::string& code, Ped5Box& box, std::string& sire, std::string& dam) {
        // The where value is bound to key, so overwriting it in place is all that is needed to
        // look up the next horse.
        std::snprintf(key, sizeof key, "%s", code.c_str());
        if (!SQL_SUCCEEDED(DbExec(st))) return -1;
        int r = DbSelectB(st, cols);
        if (r == 0) {
            str2buf_ex(box.UMACD, column_text(cols[0]).c_str(), ' ', 0, 7);
            str2buf_ex(box.KBAMEI, column_text(cols[1]).c_str(), ' ', 0, 34);
            str2buf_ex(box.EBAMEI, column_text(cols[2]).c_str(), ' ', 0, 34);
            char y[16];
            // A NULL year arrives as 0 and is stored as "0000", not as blanks.
            std::snprintf(y, sizeof y, "%04d", column_number(cols[3]));
            str2buf_ex(box.SEINEN, y, ' ', 0, 4);
            str2buf_ex(box.KEIROCD, column_text(cols[4]).c_str(), ' ', 0, 2);
            str2buf_ex(box.SANCHI, column_text(cols[5]).c_str(), ' ', 0, 3);
            str2buf_ex(box.FAMILYNO, column_text(cols[6]).c_str(), ' ', 0, 3);
            sire = column_text(cols[7]);
            dam = column_text(cols[8]);
        }
        // Closing only the cursor keeps the statement prepared; the caller recurses after this
        // returns, and the next DbExec runs on the same statement.
        DbCloseStmt(st);
        return r == 0 ? 1 : r == 100 ? 0 : -1;
    }
};

// A parent code worth looking up: seven characters reading as a positive number.
bool is_given(const std::string& code) { return code.size() >= 7 && mui(code.c_str(), 7) > 0; }

// Node 1 is the horse itself; node n has its sire at 2n and its dam at 2n + 1, and BOX starts at
// node 2. The first call thus fills boxes 0 and 1, and in generation 5 nodes 16 to 31 have
// children 32 to 63, boxes 30 to 61.
int fill_parents(AncestorLookup& q, _tagPED5REC* rec, int node, int generation, const std::string& sire,
                 const std::string& dam) {
    if (generation > 5) return 0;
    const std::string* codes[2] = {&sire, &dam};
    for (int k = 0; k < 2; ++k) {
        if (!is_given(*codes[k])) continue;
        int child = 2 * node + k;
        Ped5Box& box = rec->BOX[child - 2];
        // Blanks mark an ancestor whose code is known, even when ZQPED has no row for it; a box
        // never reached keeps the zero bytes set by get_ped5r2code.
        std::memset(&box, ' ', sizeof box);
        std::string fs, ms;
        int r = q.find(codes[k]->substr(0, 7), box, fs, ms);
        if (r < 0) return -1;
        // With no row there are no further codes, so that branch ends while the other parent is
        // still followed; a failure unwinds the whole walk.
        if (r == 1 && fill_parents(q, rec, child, generation + 1, fs, ms) < 0) return -1;
    }
    return 0;
}

int fill_ped5(_tagPED5REC* rec, const std::string& sire, const std::string& dam) {
    AncestorLookup q;
    if (!q.st) return -1;
    return fill_parents(q, rec, 1, 1, sire, dam);
}

}  // namespace

void* get_ped2code(const char* umacd) {
    if (!is_horse_code(umacd)) return alloc_data(sizeof(_tagPEDREC), 0);
    FetchSpec spec{6, sizeof(_tagPEDREC), kPedLayout, 52, nullptr, "血統図", ' ', finish_ped};
    return fetch_records(("umacd=" + std::string(umacd, 7) + "&").c_str(), spec);
}

void* get_ped5r2code(const char* umacd) {
    if (!is_horse_code(umacd)) return alloc_data(sizeof(_tagPED5REC), 0);
    char code[8], fcode[8], mcode[8], familyno[4], key[8];
    int mkdate = 0;
    DbColumn cols[6] = {}, cond[2] = {};
    DbMakeSelectData(&cols[0], "UMACD", nullptr, code, sizeof code);
    DbMakeSelectData(&cols[1], "FCODE", nullptr, fcode, sizeof fcode);
    DbMakeSelectData(&cols[2], "MCODE", nullptr, mcode, sizeof mcode);
    DbMakeSelectData(&cols[3], "MKDATE", "to_number", reinterpret_cast<char*>(&mkdate), sizeof mkdate);
    DbMakeSelectData(&cols[4], "FAMILYNO", nullptr, familyno, sizeof familyno);
    DbMakeWhereData(&cond[0], "UMACD", nullptr, key, sizeof key, "0000000");
    std::memcpy(key, umacd, 7);
    key[7] = 0;
    SQLHSTMT st = DbSelectFirstB(DbGetHdbc(), "ZQPHORSE", cols, cond, nullptr);
    if (!st) return nullptr;
    if (!SQL_SUCCEEDED(DbExec(st))) {
        DbFreeStmt(st);
        return nullptr;
    }
    int r = DbSelectB(st, cols);
    DbFreeStmt(st);
    if (r < 0) return nullptr;
    if (r == 100) return alloc_data(sizeof(_tagPED5REC), 0);
    auto* rec = static_cast<_tagPED5REC*>(alloc_data(sizeof(_tagPED5REC), 1));
    if (!rec) return nullptr;
    std::memset(rec, 0, sizeof *rec);
    str2buf_ex(rec->UMACD, column_text(cols[0]).c_str(), ' ', 0, 7);
    str2buf_ex(rec->FAMILYNO, column_text(cols[4]).c_str(), ' ', 0, 3);
    char d[16];
    // A NULL date reads as 0 and is stored as "0" followed by seven blanks.
    std::snprintf(d, sizeof d, "%d", column_number(cols[3]));
    str2buf_ex(rec->MKDATE, d, ' ', 0, 8);
    // A tree is handed out whole or not at all: one failed lookup releases the record.
    if (fill_ped5(rec, column_text(cols[1]), column_text(cols[2])) < 0) {
        release_data(rec);
        return nullptr;
    }
    return rec;
}
