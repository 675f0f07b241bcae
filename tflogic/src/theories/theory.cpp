// The theory store in the user database. Texts are bound, integers written
// into the statements; every operation runs inside one switch to the user
// database (UserDb) and ends its own transaction.
#include "tflogic/theory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "query/bound.h"
#include "theorydb.h"
#include "user/userdata.h"
#include "tfbase/records.h"
#include "win/clock.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_userdb.h"

using namespace tflogic_detail;

namespace {

using Texts = std::vector<std::string>;

// Takes integers alone, so a format may hold at most three %lld; texts go in as ? markers through
// Texts. Arguments the format does not use are ignored. The result is cut at 511 bytes, so lists
// of open length are joined outside it.
std::string fmt(const char* f, long long a = 0, long long b = 0, long long c = 0) {
    char buf[512];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

bool exec(const std::string& sql, const Texts& texts = {}) { return exec_bound(sql, texts); }

// Callers read a negative answer as a failed select and 0 as nothing found; category_no tells the
// two apart before it inserts.
int count(const std::string& sql, const Texts& texts = {}) { return count_bound(sql.c_str(), texts); }

// Calls fn on each row; false when the select failed.
bool each_row(const std::string& sql, const Texts& texts, const std::function<void(SQLHSTMT)>& fn) {
    // No statement handle can mean two things: none is set when the select simply had no rows,
    // which counts as success with fn not called, otherwise the select failed.
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(sql.c_str(), texts, &none));
    if (!st) return none;
    // The statement arrives already standing on its first row, so fn runs before the first fetch.
    // A fetch answers 1 for another row and 0 for the end; anything else is a failure, and fn has
    // by then seen the rows before it.
    int f = 1;
    while (f == 1) {
        fn(st);
        f = zqb_fetch_checked(st);
    }
    ZQB_freehstmt(st);
    return f == 0;
}

// The value starts at 0, so a column the call leaves untouched reads as 0.
int get_int(SQLHSTMT st, int col) {
    int v = 0;
    zqb_get_int(st, col, &v);
    return v;
}
// The field is cleared first because records are later copied out byte for byte, and the last byte
// is forced to a terminator. A field of 9 bytes thus holds at most 8 bytes of text.
void get_text(SQLHSTMT st, int col, char* field, int width) {
    std::memset(field, 0, static_cast<size_t>(width));
    zqb_get_text(st, col, field, width);
    field[width - 1] = '\0';
}
// A text field of a record as a bound value (up to its terminator).
std::string text_of(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// The rows as a record array (null for none, a failure or no memory).
template <class R>
void* rows_array(const std::string& sql, const Texts& texts, const std::function<void(SQLHSTMT, R&)>& read) {
    // The rows are gathered first because the block needs its size up front; a select that fails
    // halfway drops the rows already read. R has to be a plain record, as it is copied with
    // memcpy. The caller owns the block and gives it back with release_data.
    std::vector<R> rows;
    if (!each_row(sql, texts, [&](SQLHSTMT st) {
            // Zeroed, so fields that read does not fill have a defined value in the copied block.
            R r{};
            read(st, r);
            rows.push_back(r);
        }) ||
        rows.empty())
        return nullptr;
    void* out = alloc_data(sizeof(R), static_cast<int>(rows.size()));
    if (out) std::memcpy(out, rows.data(), rows.size() * sizeof(R));
    return out;
}

// The suite's clock, which a caller may fix (the sample generator writes a
// season's theories at its own time).
void now_text(char* out15) {
    // Writes 15 bytes: 14 digits and the terminator. 5 March 2024, 07:08:09 becomes
    // 20240305070809. With fixed widths, comparing two such texts compares the times, which the
    // date sub-select relies on.
    win::LocalTime t = win::local_time();
    char b[32];
    std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    // A clock value that does not give exactly 14 digits leaves an empty text instead of a
    // misaligned date.
    if (std::strlen(b) == 14) std::memcpy(out15, b, 15);
    else std::memset(out15, 0, 15);
}

// --- the statements without switch or transaction, for the operations
// that combine them.

int next_code() {
    // ZQTHSEQNO holds the last number given out. With SNO 41 the answer is 42 and the row becomes
    // 42; with an empty table the answer is 1 and the row is inserted. Nothing is committed here,
    // so if the caller's transaction is rolled back, the number goes back with it.
    int sno = 0;
    bool have = false;
    if (!each_row("select SNO from ZQTHSEQNO ", {}, [&](SQLHSTMT st) {
            if (!have) sno = get_int(st, 1);
            have = true;
        }))
        return -1;
    int code = sno + 1;
    if (!(have ? exec(fmt("update ZQTHSEQNO set SNO=%lld", code)) : exec(fmt("insert into ZQTHSEQNO ( SNO ) values (%lld)", code))))
        return -1;
    return code;
}

// A negative CODE asks for a new number; zero or more is stored as given. The record is updated
// along the way: CODE, the dates and UCOUNT are filled in to match the row, so callers read the
// new code from m afterwards.
bool insert_master(_tagTHEORYMREC* m) {
    if (m->CODE < 0 && (m->CODE = next_code()) < 0) return false;
    char now[15];
    now_text(now);
    // A creation date the caller brings along is kept; an empty one becomes the present time.
    if (!m->CDATE[0]) std::memcpy(m->CDATE, now, 15);
    bool ok = exec(fmt("insert into ZQTHEORY (CODE,UID,NAME,DELFLG,UCOUNT,UDATE,MDATE,CDATE ) values (%lld,?,?,'0',0,?,?,?) ",
                       m->CODE),
                   {text_of(m->UID, 9), text_of(m->NAME, 128), now, now, text_of(m->CDATE, 15)});
    m->UCOUNT = 0;
    std::memcpy(m->UDATE, now, 15);
    std::memcpy(m->MDATE, now, 15);
    return ok;
}

// Stops at the first row that fails and returns how many went in before it, so success means the
// answer equals n. The rows must already carry their theory's CODE.
int insert_items(const _tagTHITEMROWREC* rows, int n) {
    int done = 0;
    // The value is appended with to_string because fmt has room for three numbers and this
    // statement needs four.
    for (int i = 0; i < n; ++i, ++done)
        if (!exec(fmt("insert into ZQTHITEMS ( CODE,ITEMNO,ITEM,IVALUE ) values (%lld,%lld,%lld,", rows[i].CODE,
                      rows[i].ITEMNO, rows[i].ITEM) +
                  std::to_string(rows[i].IVALUE) + ") "))
            break;
    return done;
}

// Works as insert_items does: the count of rows stored before the first failure, to be compared
// with n.
int insert_params(const _tagTHPARAMROWREC* rows, int n) {
    int done = 0;
    for (int i = 0; i < n; ++i, ++done)
        if (!exec(fmt("insert into ZQTHITEMPARAMS ( CODE,ITEMNO,PARAMNO,PVALUE ) values (%lld,%lld,%lld,",
                      rows[i].CODE, rows[i].ITEMNO, rows[i].PARAMNO) +
                  std::to_string(rows[i].PVALUE) + ") "))
            break;
    return done;
}

bool insert_tag(int code, const std::string& tag) {
    return exec(fmt("insert into ZQTHTAGS ( CODE,TAG ) values (%lld,?) ", code), {tag});
}

// With replace, all of the theory's category links go first, leaving it in this one category;
// without it the link is added to those it has. Callers that store several categories in turn must
// therefore pass false.
bool link_category(int code, int cno, bool replace) {
    if (replace && !exec(fmt("delete from ZQTHCATEGORIES where CODE=%lld ", code))) return false;
    return exec(fmt("insert into ZQTHCATEGORIES ( CODE,CNO ) values (%lld,%lld) ", code, cno));
}

// The live category's number, or a new one after the largest (-1 failed).
int category_no(const std::string& name) {
    int cno = count("select CNO from ZQTHCATEGORY where NAME=? and DELFLG='0'", {name});
    if (cno > 0) return cno;
    if (cno < 0) return -1;
    // The maximum also covers categories marked deleted, so a number still in the table is not
    // given out twice: with 1 and 2 live and 3 marked deleted, the new category is 4.
    int last = count("select max(CNO) from ZQTHCATEGORY ");
    if (last < 0) return -1;
    return exec(fmt("insert into ZQTHCATEGORY (CNO,NAME,DELFLG) values (%lld,?,'0') ", last + 1), {name}) ? last + 1
                                                                                                          : -1;
}

// Removes the rows outright, unlike delete_theory, which only marks them. It stops at the first
// failure with some tables already cleared, so the caller has to roll back on false.
bool delete_rows(int code, bool keep_master) {
    for (const char* table : {"ZQTHEORY", "ZQTHEORYUSED", "ZQTHITEMS", "ZQTHITEMPARAMS", "ZQTHCATEGORIES", "ZQTHTAGS"}) {
        if (keep_master && std::strcmp(table, "ZQTHEORY") == 0) continue;
        if (!exec(std::string("delete from ") + table + fmt(" where CODE=%lld ", code))) return false;
    }
    return true;
}

// A negative fixed_code says that the select begins with CODE; otherwise the select begins with
// UID and each record gets fixed_code. The remaining columns must come in the order read here.
void* master_rows(const std::string& sql, const Texts& texts, int fixed_code) {
    bool with_code = fixed_code < 0;
    return rows_array<_tagTHEORYMREC>(sql, texts, [&](SQLHSTMT st, _tagTHEORYMREC& m) {
        // The running column number absorbs the difference: UID is column 2 when CODE is selected
        // and column 1 when it is not.
        int c = 1;
        m.CODE = with_code ? get_int(st, c++) : fixed_code;
        get_text(st, c++, m.UID, sizeof m.UID);
        get_text(st, c++, m.NAME, sizeof m.NAME);
        m.UCOUNT = get_int(st, c++);
        get_text(st, c++, m.UDATE, sizeof m.UDATE);
        get_text(st, c++, m.MDATE, sizeof m.MDATE);
        get_text(st, c++, m.CDATE, sizeof m.CDATE);
    });
}

// An empty ZQTHEORYUSED means that no filter is set, so the lists show everything. The clause ends
// in "and ", so a condition must follow it, and the outer select must name ZQTHEORY as a.
std::string filter_clause() {
    return count("select count(*) from ZQTHEORYUSED") > 0
               ? "a.CODE IN ( select distinct b.CODE from ZQTHEORYUSED as b ) and "
               : "";
}

// Ends the transaction by the outcome and passes the result on.
template <class T>
T finish(bool ok, T result) {
    // The result is an argument, so a select written inside the call has finished before the
    // transaction ends. The caller's UserDb is destroyed after this returns, so the commit still
    // falls within the switch.
    ZQB_commit(ok ? 1 : 0);
    return result;
}

}  // namespace

// This uses the number up: the raised counter is committed, and the next call answers one more
// even if no theory was stored under this code.
int get_nextcode() {
    UserDb db;
    int code = next_code();
    return finish(code > 0, code > 0 ? code : -1);
}

// n is the last number taken, not the next one: after setting 100, next_code gives 101.
int set_nextcode(int n) {
    UserDb db;
    bool ok = exec(fmt("update ZQTHSEQNO set SNO=%lld", n));
    return finish(ok, ok ? 0 : -1);
}

int add_theory_master(_tagTHEORYMREC* m) {
    if (!m) return 0;
    UserDb db;
    bool ok = insert_master(m);
    return finish(ok, ok ? 1 : 0);
}

int add_theory_item(const _tagTHITEMROWREC* rows, int n) {
    if (!rows || n < 0) return 0;
    UserDb db;
    int done = insert_items(rows, n);
    // All rows or none. If the third of five rows fails the answer is 2, yet the rollback removes
    // those two as well, so the caller must compare the answer with n.
    return finish(n > 0 && done == n, done);
}

int add_theory_itemparam(const _tagTHPARAMROWREC* rows, int n) {
    if (!rows || n < 0) return 0;
    UserDb db;
    int done = insert_params(rows, n);
    return finish(n > 0 && done == n, done);
}

int add_theory_category(int code, int cno, int replace) {
    UserDb db;
    bool ok = link_category(code, cno, replace != 0);
    return finish(ok, ok ? 1 : 0);
}

int add_theory_tag(int code, const char* tag) {
    if (!tag) return 0;
    UserDb db;
    bool ok = insert_tag(code, tag);
    return finish(ok, ok ? 1 : 0);
}

// Asking can write: a name with no live category creates one, which is why the outcome is
// committed.
int get_categoryno(const char* name) {
    if (!name) return -1;
    UserDb db;
    int cno = category_no(name);
    return finish(cno > 0, cno);
}

// Stores a fixed-size record as master, item and parameter rows. Mode 1 leaves a live theory with
// the same code alone and answers 0; other modes overwrite it. The answer is otherwise the code,
// or -1 with everything rolled back.
int set_theory_oldtype(_tagTHEORYREC* theory, int mode) {
    if (!theory) return -1;
    UserDb db;
    _tagTHEORYMREC m{};
    // A code of 0 or less becomes -1, which makes insert_master draw a new number; a positive code
    // with no live theory is stored under that code.
    m.CODE = theory->CODE > 0 ? theory->CODE : -1;
    std::string name = text_of(theory->NAME, sizeof theory->NAME);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // At most one byte less than the field is copied. The record was zeroed, so the name keeps its
    // terminator, and so does the six-byte UID below.
    std::memcpy(m.NAME, name.data(), std::min(name.size(), sizeof m.NAME - 1));
    std::memcpy(m.UID, "import", 6);
    bool exists = false;
    if (m.CODE > 0) {
        int live = count(fmt("select count(*) from ZQTHEORY where CODE=%lld and DELFLG='0'", m.CODE));
        if (live < 0) return finish(false, -1);
        exists = live > 0;
    }
    if (exists && mode == 1) return finish(true, 0);
    bool ok = true;
    // An existing theory keeps its row, use count, creation date, categories and tags; its name is
    // updated and its items and parameters are written anew.
    if (exists) {
        char now[15];
        now_text(now);
        ok = exec(fmt("delete from ZQTHITEMS where CODE=%lld ", m.CODE)) &&
             exec(fmt("delete from ZQTHITEMPARAMS where CODE=%lld ", m.CODE)) &&
             exec(fmt("update ZQTHEORY set NAME=?,DELFLG='0',MDATE=? where CODE=%lld", m.CODE), {text_of(m.NAME, 128), now});
    } else {
        ok = insert_master(&m);
    }
    // COUNT comes from the caller's record, so it is held to the length of ITEMS before it is used
    // as an index limit.
    int n = std::clamp(theory->COUNT, 0, theory_max_items);
    std::vector<_tagTHITEMROWREC> items;
    std::vector<_tagTHPARAMROWREC> params;
    for (int i = 0; i < n; ++i) {
        const _tagTHITEM& it = theory->ITEMS[i];
        items.push_back({m.CODE, i, it.ITEM, it.VALUE});
        // Parameters that are 0 get a row as well, so two items of 3 parameters give 6 rows.
        // get_theory answers null for a theory without parameter rows.
        for (int p = 0; p < theory_max_params; ++p) params.push_back({m.CODE, i, p, it.PARAM[p]});
    }
    ok = ok && insert_items(items.data(), n) == n &&
         insert_params(params.data(), static_cast<int>(params.size())) == static_cast<int>(params.size());
    // Only a newly stored theory is put in this category; one that was overwritten stays in the
    // categories it had.
    if (ok && !exists) {
        int cno = category_no("旧理論");
        ok = cno > 0 && link_category(m.CODE, cno, false);
    }
    if (!ok) return finish(false, -1);
    // The caller's record learns its new code only once all the rows are in.
    if (!exists) theory->CODE = m.CODE;
    return finish(true, m.CODE);
}

// Writing the master also clears the deleted mark, so this brings a deleted theory back. The use
// count, last use and creation date stay as they were.
int update_theory_master(_tagTHEORYMREC* m) {
    if (!m) return 0;
    UserDb db;
    char now[15];
    now_text(now);
    bool ok = exec(fmt("update ZQTHEORY set NAME=?,UID=?,DELFLG='0',MDATE=? where CODE=%lld", m->CODE),
                   {text_of(m->NAME, 128), text_of(m->UID, 9), now});
    std::memcpy(m->MDATE, now, 15);
    return finish(ok, ok ? 1 : 0);
}

// Answers 0 for success and -1 for failure, where update_theory_master answers 1 and 0.
int update_theory_master_uid(int code, const char* uid) {
    if (!uid) return -1;
    UserDb db;
    char now[15];
    now_text(now);
    bool ok = exec(fmt("update ZQTHEORY set UID=?,MDATE=? where CODE=%lld", code), {uid, now});
    return finish(ok, ok ? 0 : -1);
}

// Records a use, not a change: UDATE moves and MDATE stays, so a theory does not enter a date
// filter merely by being used.
int update_theory_master_used(int code) {
    UserDb db;
    int used = std::max(0, count(fmt("select UCOUNT from ZQTHEORY where CODE=%lld ", code)));
    char now[15];
    now_text(now);
    bool ok = exec(fmt("update ZQTHEORY set UCOUNT=%lld,UDATE=? where CODE=%lld ", used + 1, code), {now});
    ZQB_commit(1);
    return ok ? 0 : -1;
}

// Undoes delete_theory. That works because marking leaves the items, parameters, categories and
// tags in place until erase_deleted_data removes them.
int rebirth_theory(int code) {
    UserDb db;
    char now[15];
    now_text(now);
    bool ok = exec(fmt("update ZQTHEORY set DELFLG='0',MDATE=? where CODE=%lld", code), {now});
    return finish(ok, ok ? 1 : 0);
}

int renum_theorycode(int new_code, int old_code) {
    UserDb db;
    // Theories marked deleted count too, since their rows still hold the code. Any answer but 0
    // refuses, which includes the negative one of a failed count.
    if (count(fmt("select count(*) from ZQTHEORY where CODE=%lld", new_code)) != 0) return finish(false, -1);
    if (count(fmt("select count(*) from ZQTHEORY where CODE=%lld", old_code)) <= 0) return finish(false, -1);
    bool ok = true;
    // The tables are tied together by CODE alone, so they change in one transaction; a failure in
    // one leaves all of them under the old code.
    for (const char* table : {"ZQTHEORY", "ZQTHITEMS", "ZQTHITEMPARAMS", "ZQTHCATEGORIES", "ZQTHTAGS"})
        ok = ok && exec(std::string("update ") + table + fmt(" set CODE=%lld where CODE=%lld", new_code, old_code));
    return finish(ok, ok ? 0 : -1);
}

int delete_theory(int code) {
    UserDb db;
    bool ok = exec(fmt("update ZQTHEORY set DELFLG='1' where CODE=%lld", code));
    return finish(ok, ok ? 1 : 0);
}

int delete_theories(const int* codes, int n) {
    // An empty list is refused here, as it would leave nothing between the brackets of the IN.
    if (!codes || n <= 0) return 0;
    std::string list;
    // Codes 3, 7 and 9 give "3,7,9". The list is made from integers, so it can stand in the
    // statement unbound.
    for (int i = 0; i < n; ++i) list += (i ? "," : "") + std::to_string(codes[i]);
    UserDb db;
    bool ok = exec("update ZQTHEORY set DELFLG='1' where CODE in ( " + list + " )");
    return finish(ok, ok ? 1 : 0);
}

int delete_complete_theorydata(int code, int keep_master) {
    UserDb db;
    bool ok = delete_rows(code, keep_master != 0);
    // On success the answer is the number of tables cleared: six, or five when the master row is
    // kept.
    return finish(ok, ok ? (keep_master ? 5 : 6) : -1);
}

int delete_category(const char* name) {
    if (!name) return -1;
    UserDb db;
    // The links go first: their sub-select finds the category by its live mark, which the second
    // statement takes away.
    bool ok = exec("delete from ZQTHCATEGORIES where CNO in (select a.CNO from ZQTHCATEGORY as a where a.NAME=? and "
                   "a.DELFLG='0') ",
                   {name}) &&
              exec("update ZQTHCATEGORY set DELFLG='1' where NAME=? and DELFLG='0'", {name});
    return finish(ok, ok ? 0 : -1);
}

int erase_deleted_data() {
    UserDb db;
    const std::string dead = "select a.CODE from ZQTHEORY as a where a.DELFLG='1'";
    bool ok = exec("delete from ZQTHCATEGORY where DELFLG='1'");
    for (const char* table : {"ZQTHTAGS", "ZQTHCATEGORIES", "ZQTHITEMPARAMS", "ZQTHITEMS"})
        ok = ok && exec(std::string("delete from ") + table + " where CODE in (" + dead + ")");
    // The master rows go last because the sub-select for the other tables finds the dead codes
    // through them; removed earlier, their items and tags would be left behind.
    ok = ok && exec("delete from ZQTHEORY where DELFLG='1'");
    return finish(ok, ok ? 0 : -1);
}

void* get_zqtheory_m(int code, int deleted) {
    UserDb db;
    void* out = master_rows(fmt("select UID,NAME,UCOUNT,UDATE,MDATE,CDATE from ZQTHEORY where CODE=%lld and "
                                "DELFLG='%lld' order by CODE",
                                code, deleted ? 1 : 0),
                            {}, code);
    return finish(true, out);
}

void* get_theory_master(int deleted) {
    UserDb db;
    // The deleted list ignores the filter set: set_usedcode_subquery_res takes deleted theories
    // out of that set, so the filter would hide them here.
    std::string where = deleted ? "" : filter_clause();
    void* out = master_rows("select a.CODE,a.UID,a.NAME,a.UCOUNT,a.UDATE,a.MDATE,a.CDATE from ZQTHEORY as a where " +
                                where + fmt("a.DELFLG='%lld' order by a.UID,a.CODE", deleted ? 1 : 0),
                            {}, -1);
    return finish(true, out);
}

void* get_theory_all() {
    UserDb db;
    void* out = rows_array<_tagTHEORYLISTREC>(
        "select a.CODE,a.NAME from ZQTHEORY as a where " + filter_clause() +
            "a.DELFLG <> '1' order by a.UID,a.CODE",
        {}, [](SQLHSTMT st, _tagTHEORYLISTREC& r) {
            r.CODE = get_int(st, 1);
            get_text(st, 2, r.NAME, sizeof r.NAME);
        });
    return finish(true, out);
}

// Fills one fixed-size record with three selects. The answer is null if the theory is missing or
// marked deleted, if it has no items or no parameter rows, or if a select fails. Otherwise the
// caller owns the block.
void* get_theory(int code) {
    UserDb db;
    _tagTHEORYREC t{};
    bool found = false;
    if (!each_row(fmt("select a.CODE,a.NAME from ZQTHEORY as a where a.CODE=%lld and a.DELFLG <> '1' ", code), {},
                  [&](SQLHSTMT st) {
                      if (found) return;
                      found = true;
                      t.CODE = get_int(st, 1);
                      get_text(st, 2, t.NAME, sizeof t.NAME);
                  }) ||
        !found)
        return finish(true, nullptr);
    if (!each_row(fmt("select b.ITEM,b.IVALUE from ZQTHITEMS as b where b.CODE=%lld order by b.ITEMNO", code), {},
                  [&](SQLHSTMT st) {
                      // Items take slots in ITEMNO order, while the parameters below go to the
                      // slot numbered ITEMNO. The two agree when item numbers run from 0 without
                      // gaps, as set_theory_oldtype writes them. Items beyond the record's room
                      // are dropped.
                      if (t.COUNT >= theory_max_items) return;
                      t.ITEMS[t.COUNT].ITEM = get_int(st, 1);
                      t.ITEMS[t.COUNT].VALUE = get_int(st, 2);
                      ++t.COUNT;
                  }) ||
        t.COUNT == 0)
        return finish(true, nullptr);
    int params = 0;
    // Rows outside 20 items of 3 parameters have no place in the record.
    if (!each_row(fmt("select c.ITEMNO,c.PARAMNO,c.PVALUE from ZQTHITEMPARAMS as c where c.CODE=%lld ", code), {},
                  [&](SQLHSTMT st) {
                      // Counted before the range check, so a row with no place in the record still
                      // shows that the theory has parameters. Slots without a row keep the 0 they
                      // were created with.
                      ++params;
                      int item = get_int(st, 1), p = get_int(st, 2);
                      if (item >= 0 && item < theory_max_items && p >= 0 && p < theory_max_params)
                          t.ITEMS[item].PARAM[p] = get_int(st, 3);
                  }) ||
        params == 0)
        return finish(true, nullptr);
    void* out = alloc_data(sizeof t, 1);
    if (out) std::memcpy(out, &t, sizeof t);
    return finish(true, out);
}

void* get_zqitems(int code) {
    UserDb db;
    return finish(true, rows_array<_tagTHITEMROWREC>(
                            fmt("select ITEMNO,ITEM,IVALUE from ZQTHITEMS where CODE=%lld order by ITEMNO", code), {},
                            [&](SQLHSTMT st, _tagTHITEMROWREC& r) {
                                // CODE is not selected but taken from the argument; the values
                                // must follow the order of the record's fields.
                                r = {code, get_int(st, 1), get_int(st, 2), get_int(st, 3)};
                            }));
}

int get_zqitemcount(int code) {
    UserDb db;
    return finish(true, count(fmt("select count(*) from ZQTHITEMS where CODE=%lld ", code)));
}

void* get_zqitemparams(int code) {
    UserDb db;
    return finish(true, rows_array<_tagTHPARAMROWREC>(
                            fmt("select ITEMNO,PARAMNO,PVALUE from ZQTHITEMPARAMS where CODE=%lld order by "
                                "ITEMNO,PARAMNO ",
                                code),
                            {}, [&](SQLHSTMT st, _tagTHPARAMROWREC& r) {
                                r = {code, get_int(st, 1), get_int(st, 2), get_int(st, 3)};
                            }));
}

void* get_zqitemparam(int code, int itemno) {
    UserDb db;
    return finish(true, rows_array<_tagTHPARAMROWREC>(
                            fmt("select PARAMNO,PVALUE from ZQTHITEMPARAMS where CODE=%lld and ITEMNO=%lld order by "
                                "ITEMNO,PARAMNO ",
                                code, itemno),
                            {}, [&](SQLHSTMT st, _tagTHPARAMROWREC& r) {
                                // Both keys come from the arguments, so the select's first column
                                // is PARAMNO here and not ITEMNO as in get_zqitemparams.
                                r = {code, itemno, get_int(st, 1), get_int(st, 2)};
                            }));
}

namespace {

// The select must give a number first and a text second. What NO means depends on the select: a
// category number, or for get_zqthtag the theory's code.
void* name_rows(const std::string& sql) {
    return rows_array<_tagTHNAMEREC>(sql, {}, [](SQLHSTMT st, _tagTHNAMEREC& r) {
        r.NO = get_int(st, 1);
        get_text(st, 2, r.TEXT, sizeof r.TEXT);
    });
}

}  // namespace

void* get_category_all() {
    UserDb db;
    return finish(true, name_rows("select CNO,NAME from ZQTHCATEGORY where DELFLG='0' "));
}

void* get_zqthcategory(int code) {
    UserDb db;
    return finish(true, name_rows(fmt("select a.CNO,a.NAME from ZQTHCATEGORY as a,ZQTHCATEGORIES as b where "
                                      "b.CODE=%lld and a.CNO=b.CNO and a.DELFLG='0' order by a.NAME ",
                                      code)));
}

int get_zqthcategory2theory_count(int cno) {
    UserDb db;
    // Theories marked deleted keep their links until the purge; they are no
    // theories of the category.
    return finish(true, count(fmt("select count(*) from ZQTHCATEGORIES as c,ZQTHEORY as t where c.CNO=%lld and "
                                  "t.CODE=c.CODE and t.DELFLG='0' ",
                                  cno)));
}

// Joins the names in brackets, in name order: categories A and B give "[A][B]". A theory without
// live categories gives null, not an empty text.
char* get_zqthcategories_str(int code) {
    auto* names = static_cast<_tagTHNAMEREC*>(get_zqthcategory(code));
    int n = get_rec_size(names);
    if (n == 0) {
        release_data(names);
        return nullptr;
    }
    std::string text;
    for (int i = 0; i < n; ++i) text += "[" + text_of(names[i].TEXT, sizeof names[i].TEXT) + "]";
    release_data(names);
    auto* out = static_cast<char*>(alloc_data_m(static_cast<int>(text.size()) + 1));
    if (out) std::memcpy(out, text.data(), text.size());
    return out;
}

void* get_zqthtag(int code) {
    UserDb db;
    return finish(true, name_rows(fmt("select CODE,TAG from ZQTHTAGS where CODE=%lld ", code)));
}

// Includes theories marked deleted, so it can exceed the number of records the lists return.
int get_theory_count() {
    UserDb db;
    return count("select count(*) from ZQTHEORY");
}

int get_theory_usedcount() {
    UserDb db;
    return count("select count(*) from ZQTHEORYUSED");
}

namespace {

// A text as the pattern of a LIKE with ESCAPE '!': its wildcards and the
// escape itself taken literally (double-byte characters whole). The escape
// is '!' as in the other builders: a backslash after a lone lead byte would be
// read as that byte's second half, and the wildcard after it would be live.
std::string like_literal(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // Length in bytes of the next character, so a double-byte one is stepped over whole.
        int n = win::char_len(s.data() + i, s.data() + s.size());
        // Only single-byte characters are compared, as the second byte of a double-byte one may
        // equal a wildcard. For example, "50%_a!" becomes "50!%!_a!!".
        if (n == 1 && (s[i] == '%' || s[i] == '_' || s[i] == '!')) out += '!';
        out.append(s.substr(i, static_cast<size_t>(n)));
        i += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace

int get_theoryname_count(char* out, const char* name) {
    if (!name) return -1;
    UserDb db;
    // Matches the name itself and the name followed by an opening bracket: "ABC" finds "ABC" and
    // "ABC(2)", but not "ABCD".
    Texts texts{name, like_literal(name) + "(%"};
    const char* cond = " from ZQTHEORY where (NAME=? or NAME like ? ESCAPE '!') and DELFLG='0' ";
    int n = count(std::string("select count(*)") + cond, texts);
    // out must have room for 128 bytes and is left untouched when nothing matches. It receives the
    // greatest name as text compares, not by the number in the brackets.
    if (n > 0 && out) {
        std::memset(out, 0, 128);
        each_row(std::string("select max(NAME)") + cond, texts, [&](SQLHSTMT st) { get_text(st, 1, out, 128); });
    }
    return n;
}

// ---------------------------------------------------------------------------
// The filter set.

namespace {

constexpr size_t subquery_size = 10240;
// b_count is not a builder but their number; it sizes the arrays below and ends the search in
// set_usedcode_subquery_res.
enum Builder { b_name, b_tag, b_category, b_date, b_item, b_count };
char subquery_buf[b_count][subquery_size];
// The typed texts of each builder's sub-select, bound to its markers when
// it runs: a name, tag or category never stands in a statement.
Texts subquery_values[b_count];

// Each builder has one buffer, so its next successful call overwrites the statement and values
// behind the pointer it returned before. Callers should apply a sub-select before building another
// of the same kind. A text that does not fit gives null and leaves the earlier one in place.
const char* build(Builder b, const std::string& text, Texts values = {}) {
    if (text.size() >= subquery_size) return nullptr;
    std::memcpy(subquery_buf[b], text.c_str(), text.size() + 1);
    subquery_values[b] = std::move(values);
    return subquery_buf[b];
}

// Null and empty texts fail as well, so callers need no check of their own before using strlen.
bool all_of(const char* s, bool (*ok)(char)) {
    return s && *s && std::all_of(s, s + std::strlen(s), ok);
}

}  // namespace

const char* make_usecode_subquery_theoryname(const char* text) {
    if (!text) return nullptr;
    // An empty text makes the pattern "%%", which matches every name.
    return build(b_name, "select b.CODE from ZQTHEORY as b where b.NAME like ? ESCAPE '!' ",
                 {"%" + like_literal(text) + "%"});
}

const char* make_usecode_subquery_tag(const char* text) {
    if (!text) return nullptr;
    return build(b_tag, "select distinct b.CODE from ZQTHTAGS as b where b.TAG like ? ESCAPE '!' ",
                 {"%" + like_literal(text) + "%"});
}

const char* make_usecode_subquery_category(const char* name) {
    if (!name) return nullptr;
    return build(b_category,
                 "select distinct c.CODE from ZQTHCATEGORY as b,ZQTHCATEGORIES as c where b.NAME=? and b.DELFLG='0' "
                 "and b.CNO=c.CNO ",
                 {name});
}

const char* make_usecode_subquery_date(const char* from, const char* to) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The dates are written into the statement itself, so nothing but eight digits each is
    // accepted.
    if (!all_of(from, digit) || !all_of(to, digit) || std::strlen(from) != 8 || std::strlen(to) != 8) return nullptr;
    // Both end days count in full: 20240401 to 20240430 covers 20240401000000 up to
    // 20240430235959. The date compared is the last change, MDATE.
    return build(b_date, std::string("select b.CODE from ZQTHEORY as b where b.MDATE >= '") + from +
                             "000000' and b.MDATE <= '" + to + "235959' ");
}

const char* make_usecode_subquery_itemcode(const char* items) {
    // The list stands in the statement unbound, so it may hold digits and commas only, as in
    // "12,30,7".
    if (!all_of(items, [](char c) { return (c >= '0' && c <= '9') || c == ','; })) return nullptr;
    return build(b_item,
                 std::string("select distinct b.CODE from ZQTHITEMS as b where b.ITEM in (") + items + ") order by b.CODE ");
}

// Mode 1 adds the codes found to the filter set, mode 2 keeps those also found, and any other mode
// replaces the set. With 1, 2, 3 in the set and 2, 3, 4 found, mode 2 leaves 2 and 3, and mode 0
// leaves 2, 3 and 4. Returns the size of the set.
int set_usedcode_subquery_res(const char* sub, int mode) {
    // Only a builder's own answer: no other text reaches the statements.
    const Texts* values = nullptr;
    // The pointer is compared, not the text, so a copy of a builder's answer is refused. The check
    // for an empty text keeps out a buffer that has not been built yet.
    for (int b = 0; b < b_count; ++b)
        if (sub == subquery_buf[b] && *sub) values = &subquery_values[b];
    if (!values) return -1;
    std::string q(sub);
    UserDb db;
    // An empty set stands for no filter, so narrowing it takes all the codes found; deleting from
    // it would leave it empty.
    if (mode == 2 && count("select count(*) from ZQTHEORYUSED ") <= 0) mode = 1;
    if (mode == 1) {
        exec("insert into ZQTHEORYUSED (CODE) " + q, *values);
    } else if (mode == 2) {
        exec("delete from ZQTHEORYUSED  where CODE not in (" + q + ") ", *values);
    } else {
        exec("delete from ZQTHEORYUSED ");
        exec("insert into ZQTHEORYUSED (CODE) " + q, *values);
    }
    // The builders do not look at a theory's deleted mark, so deleted theories are taken out here
    // for every mode.
    if (!exec("delete from ZQTHEORYUSED  where CODE in (select b.CODE from ZQTHEORY as b where delflg='1') "))
        return finish(false, -1);
    ZQB_commit(1);
    return count("select count(*) from ZQTHEORYUSED ");
}

// With the set empty, filter_clause adds no condition and the lists show all live theories again.
int delete_usedcodes() {
    UserDb db;
    exec("delete from ZQTHEORYUSED ");
    ZQB_commit(1);
    return 1;
}

// Stores all parts of a new theory in one transaction and returns its code, or -1 with nothing
// kept. Whatever code the parts carry is overwritten.
int tflogic_detail::store_new_theory(TheoryParts& t) {
    UserDb db;
    t.master.CODE = -1;
    bool ok = insert_master(&t.master);
    int code = t.master.CODE;
    // The children can be stamped only now, as insert_master has just drawn the code.
    for (auto& r : t.items) r.CODE = code;
    for (auto& r : t.params) r.CODE = code;
    ok = ok && insert_items(t.items.data(), static_cast<int>(t.items.size())) == static_cast<int>(t.items.size()) &&
         insert_params(t.params.data(), static_cast<int>(t.params.size())) == static_cast<int>(t.params.size());
    for (size_t i = 0; ok && i < t.categories.size(); ++i) {
        // Categories come by name and are created if missing, within the same transaction, so a
        // later failure removes a new category too.
        int cno = category_no(t.categories[i]);
        ok = cno > 0 && link_category(code, cno, false);
    }
    for (size_t i = 0; ok && i < t.tags.size(); ++i)
        ok = insert_tag(code, t.tags[i]);
    return finish(ok, ok ? code : -1);
}

int store_theory_whole(TheoryWhole* t) {
    // Counts and pointers are checked before the database is touched; a null array is accepted
    // where its count is 0.
    if (!t || t->item_count < 0 || t->param_count < 0 || t->category_count < 0 || t->tag_count < 0 ||
        (t->item_count > 0 && !t->items) || (t->param_count > 0 && !t->params) ||
        (t->category_count > 0 && !t->categories) || (t->tag_count > 0 && !t->tags))
        return -1;
    for (int i = 0; i < t->tag_count; ++i)
        if (!t->tags[i]) return -1;
    UserDb db;
    // The write lock before the first read: a deferred transaction that
    // reads and then writes would fail at once against another writer,
    // where this one waits for it.
    if (!begin_write_transaction()) return finish(false, -1);
    _tagTHEORYMREC& m = t->master;
    // Only a negative code makes a new theory; 0 is taken as an existing one and must be found
    // below.
    const bool fresh = m.CODE < 0;
    bool ok = true;
    if (fresh) {
        m.CODE = -1;
        ok = insert_master(&m);
    } else {
        char now[15];
        now_text(now);
        // Exactly one live row must have the code. A theory that is gone or marked deleted makes
        // the call fail and is not revived, unlike in update_theory_master.
        ok = count(fmt("select count(*) from ZQTHEORY where CODE=%lld and DELFLG='0'", m.CODE)) == 1 &&
             exec(fmt("update ZQTHEORY set NAME=?,UID=?,MDATE=? where CODE=%lld", m.CODE),
                  {text_of(m.NAME, sizeof m.NAME), text_of(m.UID, sizeof m.UID), now}) &&
             exec(fmt("delete from ZQTHITEMS where CODE=%lld ", m.CODE)) &&
             exec(fmt("delete from ZQTHITEMPARAMS where CODE=%lld ", m.CODE));
        // keep_links spares the stored categories and tags; those given in t are still added to
        // them further down.
        if (ok && !t->keep_links)
            ok = exec(fmt("delete from ZQTHCATEGORIES where CODE=%lld ", m.CODE)) &&
                 exec(fmt("delete from ZQTHTAGS where CODE=%lld ", m.CODE));
        if (ok) std::memcpy(m.MDATE, now, 15);
    }
    const int code = m.CODE;
    if (ok) {
        // The code is stamped on copies, so the caller's own rows stay as they were.
        std::vector<_tagTHITEMROWREC> items(t->items, t->items + t->item_count);
        std::vector<_tagTHPARAMROWREC> params(t->params, t->params + t->param_count);
        for (auto& r : items) r.CODE = code;
        for (auto& r : params) r.CODE = code;
        ok = insert_items(items.data(), t->item_count) == t->item_count &&
             insert_params(params.data(), t->param_count) == t->param_count;
    }
    for (int i = 0; ok && i < t->category_count; ++i) {
        const _tagTHNAMEREC& c = t->categories[i];
        // A positive number is used as it stands; otherwise the text is looked up, and a category
        // is created if none is live.
        int cno = c.NO > 0 ? c.NO : category_no(text_of(c.TEXT, sizeof c.TEXT));
        ok = cno > 0 && link_category(code, cno, false);
    }
    for (int i = 0; ok && i < t->tag_count; ++i) ok = insert_tag(code, t->tags[i]);
    if (!ok) {
        // The drawn number was rolled back, so the record returns to -1 and a repeated call stores
        // it as new again.
        if (fresh) m.CODE = -1;
        return finish(false, -1);
    }
    return finish(true, code);
}
