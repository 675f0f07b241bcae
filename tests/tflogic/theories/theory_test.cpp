// The theory store on a user database of the test's own (made from nothing,
// so its nine standard categories are there): codes, theories written and
// read back, texts with quotes and wildcards, the filter set, purges,
// renumbering and the rollback of a failing store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lock_holder.h"
#include "peer_process.h"
#include "query_env.h"
#include "statement_trace.h"
#include "tflogic/theory.h"
#include "tflogic/theoryfile.h"
#include "userdb_env.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_userdb.h"

namespace {

using logictest::Records;

// Fixture for tests that work on the store through the theory calls and look behind them with
// plain SQL. The SQL helpers switch the current connection to the user database and back again, so
// code between two helper calls finds the connection selection at 0, whatever the SQL did.
class LogicTheoryStore : public logictest::UserDbTest {
protected:
    // The check is an EXPECT, which does not return, so the commit and the switch back to 0 are
    // reached even when the statement fails.
    static void user_exec(const std::string& sql) {
        ZQB_ChangeUserDB(1);
        EXPECT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0) << sql;
        ZQB_commit(1);
        ZQB_ChangeUserDB(0);
    }
    // Gives the first value of the query's row as a number, so it serves for select max(CNO) or
    // select SNO as well as for a count.
    static int user_count(const std::string& sql) {
        ZQB_ChangeUserDB(1);
        int n = ZQB_reccnt_direct(sql.c_str());
        ZQB_ChangeUserDB(0);
        return n;
    }
    // Builds a record for a new theory (CODE -1) whose name is padded with spaces and has no
    // terminator. The name's length is not checked, so it must fit NAME. Item i is number 100 + i
    // with parameters i, i + 1 and i + 2: the third item is 102 with 2, 3 and 4.
    static _tagTHEORYREC theory(const std::string& name, int items) {
        _tagTHEORYREC t{};
        t.CODE = -1;
        std::memset(t.NAME, ' ', sizeof t.NAME);
        std::memcpy(t.NAME, name.data(), name.size());
        t.COUNT = items;
        for (int i = 0; i < items && i < 20; ++i) t.ITEMS[i] = {100 + i, 10 * i, {i, i + 1, i + 2}};
        return t;
    }
    // Stores a master row without items and returns the code the store wrote back into the record
    // in place of -1. The record starts as zeros, which is what terminates UID and NAME, so both
    // texts must be shorter than their fields.
    static int add(const std::string& name, const std::string& uid = "mine") {
        _tagTHEORYMREC m{};
        m.CODE = -1;
        std::memcpy(m.UID, uid.data(), uid.size());
        std::memcpy(m.NAME, name.data(), name.size());
        EXPECT_EQ(add_theory_master(&m), 1);
        return m.CODE;
    }
};

// The single row holds the last code given out, not the next one: set to 40, the next call answers
// 41 and leaves 41 in the row. add() draws from the same row and so gets 42.
TEST_F(LogicTheoryStore, CodesAdvanceInOneRowAndSetNextcodeMovesThem) {
    EXPECT_EQ(set_nextcode(10), 0);  // no row yet: nothing changes
    EXPECT_EQ(user_count("select count(*) from ZQTHSEQNO"), 0);
    EXPECT_EQ(get_nextcode(), 1);
    EXPECT_EQ(user_count("select count(*) from ZQTHSEQNO"), 1);
    EXPECT_EQ(get_nextcode(), 2);
    EXPECT_EQ(set_nextcode(40), 0);
    EXPECT_EQ(get_nextcode(), 41);
    EXPECT_EQ(user_count("select SNO from ZQTHSEQNO"), 41);
    EXPECT_EQ(add("x"), 42);
}

TEST_F(LogicTheoryStore, OldTypeStoresReadsBackAndOverwrites) {
    // The trailing spaces belong to the test: the name must read back as "first", cut at its
    // padding.
    _tagTHEORYREC t = theory("first   ", 3);
    int code = set_theory_oldtype(&t, 0);
    ASSERT_GT(code, 0);
    EXPECT_EQ(t.CODE, code);
    Records<_tagTHEORYREC> got(get_theory(code));
    ASSERT_EQ(got.size(), 1);
    EXPECT_STREQ(got[0].NAME, "first");
    EXPECT_EQ(got[0].COUNT, 3);
    EXPECT_EQ(got[0].ITEMS[2].ITEM, 102);
    EXPECT_EQ(got[0].ITEMS[2].PARAM[2], 4);
    Records<_tagTHEORYMREC> m(get_zqtheory_m(code, 0));
    ASSERT_EQ(m.size(), 1);
    // The record carries neither a user id nor a category, so the store supplies both: the id
    // "import" and the one category 旧理論.
    EXPECT_STREQ(m[0].UID, "import");
    char* cats = get_zqthcategories_str(code);
    ASSERT_NE(cats, nullptr);
    EXPECT_STREQ(cats, "[旧理論]");
    // The category string is a buffer the caller owns and must hand back with release_data; the
    // Records wrapper is used for the record lists only.
    release_data(cats);

    // Mode 1 skips a live theory; mode 0 replaces its items and keeps the rest.
    _tagTHEORYREC again = theory("second", 1);
    // A code in place of -1 aims the store at the theory already there, so what follows tests an
    // overwrite.
    again.CODE = code;
    EXPECT_EQ(set_theory_oldtype(&again, 1), 0);
    EXPECT_EQ(get_zqitemcount(code), 3);
    EXPECT_EQ(set_theory_oldtype(&again, 0), code);
    EXPECT_EQ(get_zqitemcount(code), 1);
    // Still one link: overwriting must not attach the standard category a second time.
    Records<_tagTHNAMEREC> c(get_zqthcategory(code));
    EXPECT_EQ(c.size(), 1);

    // The code of a deleted theory cannot be added again.
    ASSERT_EQ(delete_theory(code), 1);
    // The second argument picks the state looked for: 0 finds live theories and 1 deleted ones. A
    // delete only marks the row, which is why the same code is still found with 1.
    EXPECT_EQ(get_zqtheory_m(code, 0), nullptr);
    Records<_tagTHEORYMREC> dead(get_zqtheory_m(code, 1));
    EXPECT_EQ(dead.size(), 1);
    EXPECT_EQ(set_theory_oldtype(&again, 0), -1);
    // The refused store must not have touched the deleted theory's items; the one item of the
    // earlier overwrite is still there.
    EXPECT_EQ(get_zqitemcount(code), 1);
}

TEST_F(LogicTheoryStore, AFailingStoreLeavesTheTheoryAsItWas) {
    _tagTHEORYREC t = theory("kept", 2);
    int code = set_theory_oldtype(&t, 0);
    ASSERT_GT(code, 0);
    // The trigger refuses the value 999 alone. Only the last of the four items below carries it,
    // so the failure comes from one parameter row while the name and the other items are
    // acceptable, and nothing but a rollback can bring back "kept" with its two items.
    user_exec("create trigger stop_params before insert on ZQTHITEMPARAMS when NEW.PVALUE = 999 "
              "begin select raise(abort, 'stopped'); end");
    _tagTHEORYREC bad = theory("changed", 4);
    bad.CODE = code;
    bad.ITEMS[3].PARAM[1] = 999;
    EXPECT_EQ(set_theory_oldtype(&bad, 0), -1);
    Records<_tagTHEORYREC> got(get_theory(code));
    ASSERT_EQ(got.size(), 1);
    EXPECT_STREQ(got[0].NAME, "kept");
    EXPECT_EQ(got[0].COUNT, 2);
    // A new theory that fails leaves no row behind, nor a code's master.
    int before = get_theory_count();
    // With -1 the same record asks for a new theory, so the failure now has to take back a fresh
    // master row instead of restoring an old one.
    bad.CODE = -1;
    EXPECT_EQ(set_theory_oldtype(&bad, 0), -1);
    EXPECT_EQ(get_theory_count(), before);
    user_exec("drop trigger stop_params");
    // With 1 the items go but the master row stays and is still live; with 0 the master goes too,
    // so the theory count drops by one. The answers differ by that one step, 5 against 6.
    EXPECT_EQ(delete_complete_theorydata(code, 1), 5);
    EXPECT_TRUE(Records<_tagTHEORYMREC>(get_zqtheory_m(code, 0)));
    EXPECT_EQ(get_zqitemcount(code), 0);
    EXPECT_EQ(delete_complete_theorydata(code, 0), 6);
    EXPECT_EQ(get_theory_count(), before - 1);
}

TEST_F(LogicTheoryStore, NullForNothingAndTwentyItemsAtMost) {
    // On an empty store the readers answer a null pointer rather than an empty list, while the
    // counting calls answer 0. A caller must test the pointer before using the result.
    EXPECT_EQ(get_theory_all(), nullptr);
    EXPECT_EQ(get_theory_master(0), nullptr);
    EXPECT_EQ(get_theory(5), nullptr);
    EXPECT_EQ(get_zqitems(5), nullptr);
    EXPECT_EQ(get_zqthtag(5), nullptr);
    EXPECT_EQ(get_zqthcategories_str(5), nullptr);
    EXPECT_EQ(get_zqitemcount(5), 0);
    EXPECT_EQ(delete_theories(nullptr, 0), 0);

    int code = add("wide");
    // One item more than a record's twenty, each with one parameter more than the three a record's
    // item is filled with: 21 items of 4 parameters make the 84 rows expected below.
    std::vector<_tagTHITEMROWREC> items;
    std::vector<_tagTHPARAMROWREC> params;
    for (int i = 0; i < 21; ++i) {
        items.push_back({code, i, i + 1, i});
        for (int p = 0; p < 4; ++p) params.push_back({code, i, p, 7});
    }
    EXPECT_EQ(add_theory_item(items.data(), 20), 20);
    // Items without parameters do not read back.
    EXPECT_EQ(get_theory(code), nullptr);
    EXPECT_EQ(add_theory_item(items.data() + 20, 1), 1);
    EXPECT_EQ(add_theory_itemparam(params.data(), static_cast<int>(params.size())), 84);
    // The store holds 21 items, but the record read back stops at 20; its last item is index 19.
    Records<_tagTHEORYREC> got(get_theory(code));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].COUNT, 20);
    EXPECT_EQ(got[0].ITEMS[19].PARAM[2], 7);
    // Items are addressed from 0, so 20 is the 21st. Its four parameters are all stored, which
    // shows that the limit lies in get_theory and not in the tables.
    Records<_tagTHPARAMROWREC> one(get_zqitemparam(code, 20));
    EXPECT_EQ(one.size(), 4);
    Records<_tagTHEORYLISTREC> all(get_theory_all());
    EXPECT_EQ(all.size(), 1);
}

TEST_F(LogicTheoryStore, QuotesAndWildcardsAreStoredAndFoundExactly) {
    int a = add("it's 100%_done"), b = add("it's 100xxdone"), c = add("plain");
    ASSERT_EQ(add_theory_tag(a, "50%"), 1);
    ASSERT_EQ(add_theory_tag(b, "500"), 1);
    Records<_tagTHEORYMREC> m(get_zqtheory_m(a, 0));
    ASSERT_EQ(m.size(), 1);
    EXPECT_STREQ(m[0].NAME, "it's 100%_done");

    // A builder makes the condition and set_usedcode_subquery_res fills the filter set from it,
    // answering the set's size. get_theory_all then lists only that set. Were % and _ live here,
    // "100%_" would also match "it's 100xxdone" and the answer would be 2.
    ASSERT_EQ(set_usedcode_subquery_res(make_usecode_subquery_theoryname("100%_"), 0), 1);
    Records<_tagTHEORYLISTREC> found(get_theory_all());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].CODE, a);
    // The tag 500 would match "0%" as a pattern; only 50% holds the two characters themselves.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_tag("0%"), 0), 1);
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_theoryname("'s 1"), 0), 2);
    // The quote and the statement after it are searched for as text: no name holds them, and the
    // three theories are still there afterwards.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_theoryname("'); delete from ZQTHEORY; --"), 0), 0);
    EXPECT_EQ(get_theory_count(), 3);

    // Names made unique by a number in brackets.
    add("plain(2)");
    add("plai_(3)");
    char out[128];
    // plain and plain(2) give 2, and out receives the numbered name already in the store. plai_(3)
    // does not count towards plain. In the call after it the % is literal, so "pl%" finds nothing,
    // and the output buffer may be null.
    EXPECT_EQ(get_theoryname_count(out, "plain"), 2);
    EXPECT_STREQ(out, "plain(2)");
    EXPECT_EQ(get_theoryname_count(nullptr, "pl%"), 0);
    (void)c;

    // Only a builder's own answer is taken.
    EXPECT_EQ(set_usedcode_subquery_res("select CODE from ZQTHEORY", 0), -1);
    // Lists of item codes and dates are checked for their form, and a bad one gives null instead
    // of a condition. The first date has seven digits instead of eight, and the last one ends in a
    // quote.
    EXPECT_EQ(make_usecode_subquery_itemcode("1,2) or (1=1"), nullptr);
    EXPECT_EQ(make_usecode_subquery_date("2026010", "20261231"), nullptr);
    EXPECT_EQ(make_usecode_subquery_date("20260101", "2026123'"), nullptr);
}

// The theory search's name, tag and category are bound values: a trace of
// every statement the user database's SQLite starts holds none of them.
TEST_F(LogicTheoryStore, NoTypedTextInAnyStatementOfTheSearch) {
    // All texts the search is given share the mark "Tq", so one search of the traced statements
    // covers the name, the tag and the category.
    int a = add("Tq'1 name");
    ASSERT_EQ(add_theory_tag(a, "Tq%tag"), 1);
    int cno = get_categoryno("Tq_cat");
    ASSERT_GT(cno, 0);
    ASSERT_EQ(add_theory_category(a, cno, 0), 1);
    add("other");
    // The user database's handle can be had only while that database is the current one. The trace
    // is tied to the handle, so switching back does not end it.
    ZQB_ChangeUserDB(1);
    SQLHDBC user = get_current_hdbc();
    ZQB_ChangeUserDB(0);
    // The trace starts after the theories, tag and category are stored, so it holds the statements
    // of the search and not those of the setup.
    logictest::StatementTrace trace(user);
    ASSERT_TRUE(trace.active()) << "the driver does not run this program's SQLite";
    ASSERT_EQ(delete_usedcodes(), 1);
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_theoryname("Tq'1"), 0), 1);
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_tag("Tq%"), 2), 1);
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_category("Tq_cat"), 2), 1);
    // Mode 1 adds to the set, yet the size stays 1: categories are matched by their whole name,
    // and none is called "Tq_ca".
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_category("Tq_ca"), 1), 1);
    Records<_tagTHEORYLISTREC> found(get_theory_all());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].CODE, a);
    // Without a lower bound the loop below would also pass on an empty trace.
    ASSERT_GT(trace.texts().size(), 8u);
    for (const std::string& text : trace.texts()) EXPECT_EQ(text.find("Tq"), std::string::npos) << text;
}

// A lone lead byte of a double-byte character before a wildcard: the
// wildcard stays literal. 表 is 95 5C, so "\x95" followed by a backslash
// escape would read as 表 and leave the wildcard after it live.
TEST_F(LogicTheoryStore, ALeadByteBeforeAWildcardKeepsItLiteral) {
    int kanji = add("表X"), plain = add("plain");
    ASSERT_EQ(add_theory_tag(kanji, "表X"), 1);
    ASSERT_EQ(add_theory_tag(plain, "x\x95%y"), 1);
    add("表X(2)");
    // The counts follow from the names 表X, plain and 表X(2) and the tags 表X and x, 95, %, y. So 表
    // finds two names and one tag, while a lone % finds no name and only the tag that holds one.
    // In new rows, keep a hex digit from following \x95 directly, as it would be read as part of
    // the escape.
    struct Case {
        const char* what;
        const char* text;
        int names, tags;
    } cases[] = {
        {"lead byte, %", "\x95%", 0, 1},
        {"lead byte, _ (one character, 95 5F)", "\x95_", 0, 0},
        {"lead byte, !", "\x95!", 0, 0},
        {"the character itself", "表", 2, 1},
        {"a plain wildcard", "%", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(delete_usedcodes(), 1);
        EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_theoryname(c.text), 0), c.names);
        ASSERT_EQ(delete_usedcodes(), 1);
        EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_tag(c.text), 0), c.tags);
    }
    // Names numbered in brackets: "\x95%" is no prefix of "表X(2)".
    char out[128];
    EXPECT_EQ(get_theoryname_count(out, "\x95%"), 0);
    EXPECT_EQ(get_theoryname_count(out, "表X"), 2);
    EXPECT_STREQ(out, "表X(2)");
}

TEST_F(LogicTheoryStore, FilterSetAddsNarrowsAndDropsDeleted) {
    _tagTHEORYREC t1 = theory("one", 1), t2 = theory("two", 2), t3 = theory("three", 1);
    // Makes the three tell apart by item: the first holds 100, the second 100 and 101, the third
    // 555 alone.
    t3.ITEMS[0].ITEM = 555;
    int c1 = set_theory_oldtype(&t1, 0), c2 = set_theory_oldtype(&t2, 0), c3 = set_theory_oldtype(&t3, 0);
    EXPECT_EQ(get_theory_usedcount(), 0);
    // Narrowing an empty set adds.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_itemcode("100,555"), 2), 3);
    // Mode 2 keeps only what is in the set and also meets the condition; of the three, only the
    // second theory has item 101.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_itemcode("101"), 2), 1);
    Records<_tagTHEORYLISTREC> l(get_theory_all());
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].CODE, c2);
    // Mode 1 adds without removing duplicates: the one theory in the set plus the three of the
    // category make 4, with the second theory counted twice.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_category("旧理論"), 1), 4);
    // Mode 0 starts the set afresh, so the duplicate is gone and the size is 3 again.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_date("19000101", "29991231"), 0), 3);
    ASSERT_EQ(delete_theory(c3), 1);
    // The dates still cover all three theories, but the one deleted a moment ago drops out when
    // the set is narrowed.
    EXPECT_EQ(set_usedcode_subquery_res(make_usecode_subquery_date("19000101", "29991231"), 2), 2);
    EXPECT_EQ(delete_usedcodes(), 1);
    EXPECT_EQ(get_theory_usedcount(), 0);
    Records<_tagTHEORYMREC> live(get_theory_master(0)), dead(get_theory_master(1));
    EXPECT_EQ(live.size(), 2);
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0].CODE, c3);
    int codes[] = {c1, c2};
    // The answer is 1 for two codes: it reports success and is not the number deleted.
    EXPECT_EQ(delete_theories(codes, 2), 1);
    EXPECT_EQ(get_theory_all(), nullptr);
    EXPECT_EQ(rebirth_theory(c1), 1);
    EXPECT_TRUE(Records<_tagTHEORYMREC>(get_zqtheory_m(c1, 0)));
    // Here 0 is success; each call raises UCOUNT by one, so two calls read back as 2.
    EXPECT_EQ(update_theory_master_used(c1), 0);
    EXPECT_EQ(update_theory_master_used(c1), 0);
    Records<_tagTHEORYMREC> used(get_zqtheory_m(c1, 0));
    EXPECT_EQ(used[0].UCOUNT, 2);
}

TEST_F(LogicTheoryStore, CategoriesAfterAPurgeAndRenumbering) {
    // The standard categories already hold numbers, so the test takes the largest from the table
    // instead of fixing one.
    int n = user_count("select max(CNO) from ZQTHCATEGORY");
    int mine = get_categoryno("mine");
    EXPECT_EQ(mine, n + 1);
    EXPECT_EQ(get_categoryno("mine"), mine);
    int code = add("t");
    ASSERT_EQ(add_theory_category(code, mine, 0), 1);
    EXPECT_EQ(get_zqthcategory2theory_count(mine), 1);
    // A theory marked deleted keeps its link until the purge, but is no
    // theory of the category.
    int gone = add("gone");
    ASSERT_EQ(add_theory_category(gone, mine, 0), 1);
    EXPECT_EQ(get_zqthcategory2theory_count(mine), 2);
    ASSERT_EQ(delete_theory(gone), 1);
    EXPECT_EQ(user_count("select count(*) from ZQTHCATEGORIES where CNO=" + std::to_string(mine)), 2);
    EXPECT_EQ(get_zqthcategory2theory_count(mine), 1);
    ASSERT_EQ(rebirth_theory(gone), 1);
    EXPECT_EQ(get_zqthcategory2theory_count(mine), 2);
    ASSERT_EQ(delete_theory(gone), 1);
    // Deleting a name that does not exist also answers 0, so 0 does not tell that a category was
    // found.
    EXPECT_EQ(delete_category("nothing"), 0);
    ASSERT_EQ(delete_category("mine"), 0);
    EXPECT_EQ(get_zqthcategory2theory_count(mine), 0);
    int again = get_categoryno("mine");
    // Until a purge the deleted category keeps its number, so the same name gets the next one and
    // not its old one.
    EXPECT_EQ(again, mine + 1);
    // A purge frees numbers below the largest; a new one still gets a free one.
    ASSERT_EQ(delete_category("mine"), 0);
    ASSERT_EQ(erase_deleted_data(), 0);
    int third = get_categoryno("other");
    EXPECT_GT(third, 0);
    // One row with this number shows that the new category does not share it with another.
    EXPECT_EQ(user_count("select count(*) from ZQTHCATEGORY where CNO=" + std::to_string(third)), 1);

    int other = add("u");
    ASSERT_EQ(add_theory_tag(code, "tag"), 1);
    // The new code comes first and the present one second.
    EXPECT_EQ(renum_theorycode(other, code), -1);  // taken
    ASSERT_EQ(delete_theory(other), 1);
    EXPECT_EQ(renum_theorycode(other, code), -1);  // taken by a deleted one
    // 500 is free, but no theory has the code 499, so there is nothing to renumber.
    EXPECT_EQ(renum_theorycode(500, 499), -1);
    EXPECT_EQ(renum_theorycode(500, code), 0);
    Records<_tagTHNAMEREC> tags(get_zqthtag(500));
    ASSERT_EQ(tags.size(), 1);
    // The tag row must follow its theory to the new code, or it would be left with a code that no
    // longer exists.
    EXPECT_EQ(tags[0].NO, 500);
    ASSERT_EQ(erase_deleted_data(), 0);
    EXPECT_EQ(get_theory_count(), 1);
}

}  // namespace

namespace {

// Adds files in the test's own folder to the store helpers. Both streams are binary, so the CR LF
// line ends the checks look for pass through unchanged.
class LogicTheoryFile : public LogicTheoryStore {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next call reads it.
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Each gap has its purpose: item 2 has no PCNT, item 3 has number 0 and so ends the list although
// ITEMS says 3, and the empty third category name must not become a category.
const char* const kUtv =
    "[MAIN]\r\nUID=abc\r\nNAME=it's 5%_x\r\nCDATE=20250101120000\r\nITEMS=3\r\n"
    "[ITEM1]\r\nNO=12\r\nVALUE=40\r\nPCNT=2\r\nPARAM1=7\r\nPARAM2=8\r\n"
    "[ITEM2]\r\nNO=13\r\nVALUE=-5\r\n"
    "[ITEM3]\r\nNO=0\r\nVALUE=1\r\n"
    "[CATEGORY]\r\nCNT=3\r\nNAME1=mine\r\nNAME2=旧理論\r\nNAME3=\r\n"
    "[TAG]\r\nCNT=1\r\nNAME1=t'ag\r\n";

TEST_F(LogicTheoryFile, ReadStoresItemsUpToTheFirstEmptyOneAndWritesBack) {
    write(path("a.utv"), kUtv);
    int code = read_theory(path("a.utv").c_str());
    ASSERT_GT(code, 0);
    Records<_tagTHEORYREC> t(get_theory(code));
    ASSERT_EQ(t.size(), 1);
    EXPECT_STREQ(t[0].NAME, "it's 5%_x");
    ASSERT_EQ(t[0].COUNT, 2);
    EXPECT_EQ(t[0].ITEMS[0].ITEM, 12);
    // Item 12 takes no parameter: what the file wrote there is stored as 0.
    EXPECT_EQ(t[0].ITEMS[0].PARAM[0], 0);
    EXPECT_EQ(t[0].ITEMS[0].PARAM[1], 0);
    EXPECT_EQ(t[0].ITEMS[1].VALUE, -5);
    Records<_tagTHPARAMROWREC> p2(get_zqitemparam(code, 1));
    EXPECT_EQ(p2.size(), 3);  // no PCNT: three parameters of 0
    Records<_tagTHEORYMREC> m(get_zqtheory_m(code, 0));
    EXPECT_STREQ(m[0].UID, "abc");
    EXPECT_STREQ(m[0].CDATE, "20250101120000");
    char* cats = get_zqthcategories_str(code);
    EXPECT_STREQ(cats, "[mine][旧理論]");
    release_data(cats);

    // Written into a file that held other keys: a fresh file.
    write(path("out.utv"), "[OLD]\r\nX=1\r\n");
    // 1 means written, and the old [OLD] section must be gone because the file is replaced, not
    // merged key by key.
    ASSERT_EQ(write_theory(path("out.utv").c_str(), code), 1);
    std::string out = slurp(path("out.utv"));
    EXPECT_EQ(out.find("[OLD]"), std::string::npos);
    EXPECT_NE(out.find("ITEMS=2\r\n"), std::string::npos);
    EXPECT_NE(out.find("[TAG]\r\nCNT=1\r\nNAME1=t'ag\r\n"), std::string::npos);
    int again = read_theory(path("out.utv").c_str());
    ASSERT_GT(again, code);
    Records<_tagTHEORYREC> t2(get_theory(again));
    ASSERT_EQ(t2.size(), 1);
    // Compares the records from NAME to their end. The leading four bytes are the code, left out
    // because the second reading stored a new theory under a code of its own.
    EXPECT_EQ(std::memcmp(&t2[0].NAME, &t[0].NAME, sizeof(_tagTHEORYREC) - 4), 0);
    // The name used while writing contains ".new."; none may be left in the folder after the save.
    for (auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().string().find(".new."), std::string::npos) << e.path();
}

// A theory file is written whole from the store in one replace, waiting
// for nobody: another program holding a lock on any file of the save (the
// file itself, a lock file beside it, a name beside it this process could
// write the theory through first) neither stops the save nor changes what
// it writes.
TEST_F(LogicTheoryFile, ASaveWhileAnotherProgramHoldsTheFilesLockWritesItWholeAtOnce) {
    write(path("a.utv"), kUtv);
    const int code = read_theory(path("a.utv").c_str());
    ASSERT_GT(code, 0);
    write(path("held.utv"), "[OLD]\r\nX=1\r\n");
    std::vector<std::string> names = {path("held.utv"), path("held.utv") + ".lock"};
    // These names carry this process's id, so with id 4711 they run from held.utv.new.4711.0 to
    // held.utv.new.4711.3. With the file and its lock file that makes six, the number of holders
    // listed in the call below; change both together.
    for (int n = 0; n < 4; ++n)
        names.push_back(path("held.utv") + ".new." + std::to_string(::getpid()) + "." + std::to_string(n));
    std::vector<std::unique_ptr<testsupport::LockHolder>> holders;
    for (const std::string& n : names) {
        holders.push_back(std::make_unique<testsupport::LockHolder>(n));
        ASSERT_TRUE(holders.back()->held()) << n;
    }
    const std::optional<int> saved = testsupport::while_held<int>(
        [&] { return write_theory(path("held.utv").c_str(), code); },
        {holders[0].get(), holders[1].get(), holders[2].get(), holders[3].get(), holders[4].get(), holders[5].get()});
    ASSERT_TRUE(saved.has_value()) << "the save waited for the holder";
    EXPECT_EQ(*saved, 1);
    // Read while the locks are still held; the same theory is then written with no lock in the
    // way, and the two files must agree byte for byte.
    const std::string held = slurp(path("held.utv"));
    holders.clear();
    ASSERT_EQ(write_theory(path("alone.utv").c_str(), code), 1);
    EXPECT_EQ(held, slurp(path("alone.utv")));
    EXPECT_NE(held.find("[TAG]\r\nCNT=1\r\nNAME1=t'ag\r\n"), std::string::npos);
}

TEST_F(LogicTheoryFile, DefaultsAndRefusals) {
    // Only the item is given, so the name, the user id and the date must come from the defaults.
    // The date has 14 digits, as in 20250101120000.
    write(path("plain.utv"), "[MAIN]\r\nITEMS=1\r\n[ITEM1]\r\nNO=12\r\n");
    int code = read_theory(path("plain.utv").c_str());
    ASSERT_GT(code, 0);
    Records<_tagTHEORYMREC> m(get_zqtheory_m(code, 0));
    EXPECT_STREQ(m[0].NAME, "理論読み込み");
    EXPECT_STREQ(m[0].UID, "********");
    EXPECT_EQ(std::strlen(m[0].CDATE), 14u);
    int count = get_theory_count();

    // One item above the limit. The file is refused as a whole, not cut to its first twenty.
    std::string many = "[MAIN]\r\nITEMS=21\r\n";
    for (int k = 1; k <= 21; ++k) many += "[ITEM" + std::to_string(k) + "]\r\nNO=" + std::to_string(k) + "\r\n";
    write(path("many.utv"), many);
    EXPECT_EQ(read_theory(path("many.utv").c_str()), -1);
    write(path("wide.utv"), "[MAIN]\r\nITEMS=1\r\n[ITEM1]\r\nNO=3\r\nPCNT=4\r\n");
    EXPECT_EQ(read_theory(path("wide.utv").c_str()), -1);
    write(path("none.utv"), "[MAIN]\r\nNAME=x\r\n");
    EXPECT_EQ(read_theory(path("none.utv").c_str()), -1);
    EXPECT_EQ(read_theory(path("missing.utv").c_str()), -1);
    EXPECT_EQ(read_theory(""), -1);
    // None of the refused files may have left a theory behind.
    EXPECT_EQ(get_theory_count(), count);

    // A tag that cannot be stored takes the whole theory back.
    user_exec("create trigger stop_tags before insert on ZQTHTAGS begin select raise(abort, 'stopped'); end");
    write(path("tagged.utv"), std::string("[MAIN]\r\nITEMS=1\r\n[ITEM1]\r\nNO=12\r\n[TAG]\r\nCNT=1\r\nNAME1=x\r\n"));
    EXPECT_EQ(read_theory(path("tagged.utv").c_str()), -1);
    EXPECT_EQ(get_theory_count(), count);
    // Codes above the first theory's could only come from the failed reading, so its items must
    // have been taken back along with its master row.
    EXPECT_EQ(user_count("select count(*) from ZQTHITEMS where CODE > " + std::to_string(code)), 0);

    EXPECT_EQ(write_theory(path("x.utv").c_str(), 999), 0);
    EXPECT_FALSE(std::filesystem::exists(path("x.utv")));
    // A plain file standing where the folder should be makes the path impossible to create, so the
    // write must answer 0.
    write(path("file"), "not a folder");
    EXPECT_EQ(write_theory((path("file") + "/x.utv").c_str(), code), 0);
}

// A parameter outside its item's values refuses the whole file: every
// evaluation of the theory would read it (a count of months of 9999997 once
// overflowed the date arithmetic).
TEST_F(LogicTheoryFile, ParametersOutsideTheirItemsValuesRefuseTheFile) {
    // One item per row. The rules differ by item: a race count of 0 is refused for item 11 but
    // accepted for 53, 68 and 79. Where an item does not take a parameter, any number is accepted
    // and stored as 0. For refused rows p0 and p1 are not looked at.
    const struct {
        const char* what;
        int no;
        const char* params;  // the keys after NO
        bool stored;
        int p0, p1;  // as stored
    } cases[] = {
        {"item 99, months 9999997", 99, "PARAM1=0\r\nPARAM2=9999997\r\n", false, 0, 0},
        {"item 99, months 5", 99, "PARAM2=5\r\n", false, 0, 0},
        {"item 99, months 24", 99, "PARAM2=24\r\n", true, 0, 24},
        {"item 99, months -12", 99, "PARAM2=-12\r\n", false, 0, 0},
        {"item 11, distance 300", 11, "PARAM1=300\r\nPARAM2=3\r\n", false, 0, 0},
        {"item 11, distance 600, 10 races", 11, "PARAM1=600\r\nPARAM2=10\r\n", true, 600, 10},
        {"item 11, 11 races", 11, "PARAM1=0\r\nPARAM2=11\r\n", false, 0, 0},
        {"item 11, no races", 11, "PARAM1=0\r\nPARAM2=0\r\n", false, 0, 0},
        {"item 11, every race", 11, "PARAM1=999\r\nPARAM2=999\r\n", true, 999, 999},
        {"item 8, no distance: stored as 0", 8, "PARAM1=300\r\nPARAM2=3\r\n", true, 0, 3},
        {"item 53, 0 for every race", 53, "PARAM1=200\r\nPARAM2=0\r\n", true, 200, 0},
        {"item 68, 0 for every race", 68, "PARAM1=0\r\nPARAM2=0\r\n", true, 0, 0},
        {"item 79, this race", 79, "PARAM2=0\r\n", true, 0, 0},
        {"item 79, 11 races", 79, "PARAM2=11\r\n", false, 0, 0},
        {"item 12, no parameters", 12, "PARAM1=9999997\r\nPARAM2=-1\r\nPARAM3=7\r\n", true, 0, 0},
        {"item 134, none either", 134, "PARAM1=5\r\nPARAM2=5\r\n", true, 0, 0},
        {"an index of the user's", 140, "PARAM1=77\r\n", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = get_theory_count();
        // There is no PCNT, so three parameters are read and a missing one counts as 0; this is
        // why a row may give PARAM2 alone.
        write(path("p.utv"), "[MAIN]\r\nITEMS=1\r\n[ITEM1]\r\nNO=" + std::to_string(c.no) + "\r\nVALUE=10\r\n" +
                                 c.params);
        const int code = read_theory(path("p.utv").c_str());
        if (!c.stored) {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(get_theory_count(), before) << "nothing stored";
            continue;
        }
        ASSERT_GT(code, 0);
        Records<_tagTHEORYREC> t(get_theory(code));
        ASSERT_EQ(t.size(), 1);
        EXPECT_EQ(t[0].ITEMS[0].PARAM[0], c.p0);
        EXPECT_EQ(t[0].ITEMS[0].PARAM[1], c.p1);
        EXPECT_EQ(t[0].ITEMS[0].PARAM[2], 0);
    }
}

// Builds one fixed-width record of 375 bytes: the name from offset 9, a two-digit count at 71,
// then twenty slots of 15 digits from 73. 73 + 20 * 15 = 373, where the two bytes of the line end
// stand. The name must stay within 62 bytes or the count overwrites its end.
std::string old_line(const std::string& name, int count, bool crlf = true) {
    std::string l(375, ' ');
    l.replace(9, name.size(), name);
    char n[3];
    std::snprintf(n, sizeof n, "%02d", count);
    l.replace(71, 2, n);
    // All twenty slots are filled whatever the count says, so a reader that ignored the count
    // would show up by the items it stores.
    for (int i = 0; i < 20; ++i) {
        char slot[16];
        std::snprintf(slot, sizeof slot, "%03d%03d%03d%03d%03d", i + 1, 10, 1, 2, 3);
        l.replace(static_cast<size_t>(73 + 15 * i), 15, slot);
    }
    l.replace(373, 2, crlf ? "\r\n" : "xx");
    return l;
}

TEST_F(LogicTheoryFile, OlderFileStoresEachLineOnceAndSkipsWhatItCannotHold) {
    // Two of the four lines can be stored: "wide" claims 21 items and "last" lacks its line end.
    write(path("utheoryg.dat"), old_line("first", 2) + old_line("wide", 21) + old_line("second", 20) +
                                    old_line("last", 1, false));
    EXPECT_EQ(theoryfile2zqtheory(path("utheoryg.dat").c_str()), 2);
    // The answer is the number of lines stored by this call. Reading the same file again stores
    // both theories anew, hence four in all.
    EXPECT_EQ(theoryfile2zqtheory(path("utheoryg.dat").c_str()), 2);
    EXPECT_EQ(get_theory_count(), 4);
    Records<_tagTHEORYLISTREC> all(get_theory_all());
    ASSERT_EQ(all.size(), 4);
    Records<_tagTHEORYREC> t(get_theory(all[1].CODE));
    ASSERT_EQ(t.size(), 1);
    EXPECT_STREQ(t[0].NAME, "second");
    EXPECT_EQ(t[0].COUNT, 20);
    EXPECT_EQ(t[0].ITEMS[19].PARAM[2], 3);
    // A missing file is -1, distinct from a count of stored lines.
    EXPECT_EQ(theoryfile2zqtheory(path("none.dat").c_str()), -1);
}

}  // namespace
