// The name pick lists on one copy of the sample world: every list kind and
// its filter against the tables, the dam sires by each match mode against
// the horse table, names that would add terms to the condition, and what a
// failed call leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared_world.h"
#include "sql_rows.h"
#include "tfcore/KSearchEtcNames.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"

// Both checks run at compile time, and each tests construction and assignment separately, because
// allowing either one would already make a copy possible.
static_assert(!std::is_copy_constructible_v<KSearchEtcNames> && !std::is_copy_assignable_v<KSearchEtcNames>);
static_assert(!std::is_copy_constructible_v<KSearchDimSire> && !std::is_copy_assignable_v<KSearchDimSire>);

namespace {

namespace fs = std::filesystem;
using Names = std::multiset<std::pair<std::string, std::string>>;  // code, name

// A u8 literal has its own character type, so its bytes are viewed as plain char before
// conversion. Names must be CP932 like the table text, or no comparison below would match.
std::string cp(std::u8string_view s) {
    return win::utf8_to_cp932(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}

// Cutting single bytes from the end can't split a CP932 character, since a trail byte is never
// 0x20. A full-width blank stays.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class World : public coretest::SharedWorld<World> {
protected:
    // The base reaches copy_name and prepare through this friend line, as both are protected here.
    friend SharedWorld;
    static constexpr const char* copy_name = "core-search-names";

    // Breeding places of the test's own in place of the sample's code file;
    // the code table is read at open.
    static void prepare(const fs::path& root) {
        // Five codes replace the sample's. The text of 020 is two blanks, so it counts as having
        // no name and four places remain to be listed.
        exec("delete from ZQSANTI");
        for (std::u8string_view v : {u8"('001','日高')", u8"('002','浦河')", u8"('010','胆振')", u8"('020','  ')",
                                     u8"('255','米国')"})
            exec("insert into ZQSANTI values " + cp(v));
        reopen(root);
    }
};

// What the tables hold for a list kind, trailing blanks cut.
Names table_names(int kind, const std::string& filter = "") {
    // The index is kind - 2, so kind 2 reads the first query and kind 7 the last; other kinds must
    // not be passed. Kinds 5 and 6 have no code, and selecting '' keeps every query at two
    // columns.
    static const char* const queries[] = {"select UMACD, BAMEI from ZQHMLIST", "select UMACD, BAMEI from ZQSFLIST",
                                          "select UMACD, BAMEI from ZQSMLIST", "select '', BANUSI from ZQBANUSILIST",
                                          "select '', SEISAN from ZQSEISANLIST",
                                          "select SANTICD, NAIYO from ZQSANTI"};
    Names out;
    for (auto& row : sqltest::rows(get_current_hdbc(), queries[kind - 2])) {
        std::string code = row[0].value_or(""), name = rtrim(row[1].value_or(""));
        // Only kind 7 drops rows without a name; here that is code 020, whose two blanks become
        // empty after trimming.
        if (kind == 7 && name.empty()) continue;
        // An empty filter compares equal with every name, and a name shorter than the filter never
        // does. The comparison is by bytes, so a filter should end on a whole character.
        if (name.compare(0, filter.size(), filter) != 0) continue;
        out.insert({code, name});
    }
    return out;
}

Names rows_of(KSearchEtcNames& s, int kind) {
    Names out;
    // The walk ends at the first null from result(), and the size is then held against count(). A
    // row missing in the middle would show up as a difference. The multiset keeps equal pairs, so
    // two owners of the same name count twice, as they do in the table.
    for (int i = 0; s.result(i); ++i) {
        KEtcNamesList* r = s.result(i);
        EXPECT_EQ(r->gettype(), kind);
        EXPECT_EQ(r->iscode(), kind != 5 && kind != 6);
        out.insert({r->getcode(), r->getname()});
    }
    EXPECT_EQ(static_cast<int>(out.size()), s.count());
    return out;
}

using CoreSearchEtcNames = World;
using CoreSearchDimSire = World;

TEST_F(CoreSearchEtcNames, EveryKindListsItsTableWholeAndByPrefix) {
    KSearchEtcNames s(&di_);
    for (int kind = 2; kind <= 7; ++kind) {
        SCOPED_TRACE(kind);
        Names all = table_names(kind);
        // An empty list must stop the test here, because std::prev below needs at least one
        // element.
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(s.exec(kind, nullptr), static_cast<int>(all.size()));
        EXPECT_EQ(rows_of(s, kind), all);
        EXPECT_EQ(s.exec(kind, ""), static_cast<int>(all.size()));

        // The first character of a listed name (whole CP932 characters).
        const std::string& some = std::prev(all.end())->second;
        // The filter takes one or two bytes according to the lead character. Half a two-byte
        // character would not be a valid name prefix.
        std::string first = some.substr(0, static_cast<size_t>(win::char_len(some.data(), some.data() + some.size())));
        Names part = table_names(kind, first);
        EXPECT_EQ(s.exec(kind, first.c_str()), static_cast<int>(part.size()));
        EXPECT_EQ(rows_of(s, kind), part);
        EXPECT_EQ(di_.geterrstatus(), 0);

        // A whole name keeps it; one byte more keeps nothing.
        EXPECT_GE(s.exec(kind, some.c_str()), 1);
        bool found = false;
        // Other names may begin with this whole name, so the row is looked for in the list instead
        // of being expected first or alone.
        for (int i = 0; s.result(i); ++i) found = found || s.result(i)->getname() == some;
        EXPECT_TRUE(found);
        // The filter is now the name followed by sixty X bytes. A filter that matches nothing
        // answers 0, not -1, and drops the rows of the call before.
        EXPECT_EQ(s.exec(kind, (some + std::string(60, 'X')).c_str()), 0);
        EXPECT_EQ(s.result(0), nullptr);
    }
}

TEST_F(CoreSearchEtcNames, BreedingPlacesAreTheCodesWithATextAsThreeDigits) {
    KSearchEtcNames s(&di_);
    ASSERT_EQ(s.exec(7, nullptr), 4);
    Names want{{"001", cp(u8"日高")}, {"002", cp(u8"浦河")}, {"010", cp(u8"胆振")}, {"255", cp(u8"米国")}};
    EXPECT_EQ(rows_of(s, 7), want);
    ASSERT_EQ(s.exec(7, cp(u8"浦").c_str()), 1);
    EXPECT_EQ(s.result(0)->getcode(), "002");
}

TEST_F(CoreSearchEtcNames, KindsOutsideTwoToSevenEmptyTheRowsAndAnswerZero) {
    KSearchEtcNames s(&di_);
    for (int kind : {1, 8, 0, -1}) {
        SCOPED_TRACE(kind);
        // Rows are loaded again for each kind; otherwise only the first pass would have anything
        // to empty.
        ASSERT_GT(s.exec(2, nullptr), 0);
        EXPECT_EQ(s.exec(kind, nullptr), 0);
        EXPECT_EQ(s.count(), 0);
        EXPECT_EQ(s.result(0), nullptr);
        EXPECT_EQ(di_.geterrstatus(), 0);
    }
    ASSERT_GT(s.exec(3, nullptr), 0);
    EXPECT_EQ(s.result(-1), nullptr);
    EXPECT_EQ(s.result(s.count()), nullptr);
    EXPECT_NE(s.result(s.count() - 1), nullptr);
}

TEST_F(CoreSearchEtcNames, AnUnreadableListIsADatabaseErrorNotAnEmptyList) {
    KSearchEtcNames s(&di_);
    ASSERT_GT(s.exec(5, nullptr), 0);
    // Renaming the table makes the query itself fail. The result and status are saved and the
    // table is renamed back before any check, since the last call here and other users of this
    // copy need it.
    exec("alter table ZQBANUSILIST rename to ZQBANUSILIST_GONE");
    int got = s.exec(5, nullptr);
    int err = di_.geterrstatus();
    exec("alter table ZQBANUSILIST_GONE rename to ZQBANUSILIST");
    EXPECT_EQ(got, -1);
    EXPECT_EQ(err, 1002);
    // Here a failed read empties the rows, unlike the dam sire search, which keeps them.
    EXPECT_EQ(s.count(), 0);
    EXPECT_GT(s.exec(5, nullptr), 0);
}

TEST_F(CoreSearchEtcNames, NullAndUnopenedContexts) {
    KSearchEtcNames none(nullptr);
    // With a null context there is nowhere to read a status from, so only the return value is
    // checked.
    EXPECT_EQ(none.exec(2, nullptr), -1);
    ZOrivuDI closed;
    KSearchEtcNames s(&closed);
    EXPECT_EQ(s.exec(2, nullptr), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
}

// The distinct dam sires of the horse table whose name passes keep.
template <class Keep>
Names dam_sires(Keep keep) {
    Names out;
    std::set<std::string> codes;
    for (auto& row : sqltest::rows(get_current_hdbc(), "select MFCODE, MFNAME from ZQHORSEFM")) {
        std::string code = row[0].value_or(""), name = rtrim(row[1].value_or(""));
        // The order of these tests matters: a code is marked as seen only once its name has passed
        // keep. If a code's first row fails and a later one passes, the later name is still
        // listed.
        if (code.empty() || !keep(name) || !codes.insert(code).second) continue;
        out.insert({code, name});
    }
    return out;
}

Names rows_of(KSearchDimSire& s) {
    Names out;
    std::string last;
    for (int i = 0; s.result(i); ++i) {
        std::string code = s.result(i)->getcode();
        // Starting from an empty string, the strict comparison proves that no code is empty,
        // repeated or out of order.
        EXPECT_LT(last, code);  // by code, each once
        last = code;
        out.insert({code, s.result(i)->getname()});
    }
    EXPECT_EQ(static_cast<int>(out.size()), s.count());
    return out;
}

TEST_F(CoreSearchDimSire, EachModeFindsWhatTheHorseTableHolds) {
    Names all = dam_sires([](const std::string&) { return true; });
    ASSERT_GT(all.size(), 2u);
    // A name of three or more characters, all katakana (two bytes each).
    std::string name;
    // Each fit overwrites the last, so the name with the highest code wins. Six bytes or more keep
    // the first and last characters from overlapping.
    for (auto& [code, n] : all)
        if (n.size() >= 6 && win::char_len(n.data(), n.data() + n.size()) == 2) name = n;
    ASSERT_FALSE(name.empty());
    std::string head = name.substr(0, 2), tail = name.substr(name.size() - 2);
    auto begins = [&](const std::string& n) { return n.compare(0, head.size(), head) == 0; };
    // Without the size test, size() - 2 would wrap around for a name shorter than two bytes.
    auto ends = [&](const std::string& n) { return n.size() >= 2 && n.compare(n.size() - 2, 2, tail) == 0; };
    struct Case {
        std::string name;
        // Mode 1 matches the start, 2 the end, 3 the whole name, and 4 a pattern with * on its
        // open side. The last case cuts one character off a full name, so mode 3 must find
        // nothing.
        int mode;
        Names want;
    } cases[] = {
        {"", 1, all},
        {head, 1, dam_sires(begins)},
        {tail, 2, dam_sires(ends)},
        {name, 3, dam_sires([&](const std::string& n) { return n == name; })},
        {head + "*", 4, dam_sires(begins)},
        {"*" + tail, 4, dam_sires(ends)},
        {name.substr(0, name.size() - 2), 3, {}},
    };
    KSearchDimSire s(&di_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode));
        EXPECT_EQ(s.exec(c.name, c.mode), static_cast<int>(c.want.size()));
        EXPECT_EQ(rows_of(s), c.want);
    }
    // Hiragana is searched as katakana.
    std::string hira = head;
    unsigned c = static_cast<unsigned char>(hira[0]) << 8 | static_cast<unsigned char>(hira[1]);
    ASSERT_TRUE(c >= 0x8340 && c <= 0x8393) << "a katakana name";
    // In CP932 katakana lie 0xA1 above hiragana, but skip 0x837F, so from 0x8380 on one more is
    // taken off. ア 0x8341 becomes あ 0x82A0, and ム 0x8380 becomes む 0x82DE.
    unsigned h = c - 0xA1 - (c >= 0x8380 ? 1 : 0);
    hira = {static_cast<char>(h >> 8), static_cast<char>(h & 0xFF)};
    EXPECT_EQ(s.exec(hira, 1), static_cast<int>(dam_sires(begins).size()));
    EXPECT_EQ(rows_of(s), dam_sires(begins));
}

TEST_F(CoreSearchDimSire, NamesThatWouldAddTermsAreRefusedAndTheRowsStay) {
    KSearchDimSire s(&di_);
    int n = s.exec("", 1);
    ASSERT_GT(n, 0);
    // The pointer is kept so that the checks below show the same row object still in place, not an
    // equal list built anew.
    KDimSireList* first = s.result(0);
    const std::string bad[] = {cp(u8"ア&T=3"), cp(u8"ア:イ"), "A|B", "&UDS=1", cp(u8"ア") + "|"};
    for (const std::string& name : bad) {
        SCOPED_TRACE(name);
        // Clearing first makes sure that 1004 comes from this call and not from the name before.
        di_.clearerror();
        EXPECT_EQ(s.exec(name, 1), -1);
        EXPECT_EQ(di_.geterrstatus(), 1004);
        EXPECT_EQ(s.count(), n);
        EXPECT_EQ(s.result(0), first);
    }
    // Valid modes run from 1 to 4. The empty name is accepted in mode 1, so the mode alone causes
    // these refusals.
    for (int mode : {0, 5, -1}) {
        di_.clearerror();
        EXPECT_EQ(s.exec("", mode), -1);
        EXPECT_EQ(di_.geterrstatus(), 1004);
        EXPECT_EQ(s.result(0), first);
    }
    // The second byte of ポ is '|': a whole character, not a separator.
    std::string po = cp(u8"ポ");
    // ポ is 0x83 0x7C, so a scan byte by byte would take its second half for a separator and refuse
    // the name.
    ASSERT_EQ(po[1], '|');
    di_.clearerror();
    Names want = dam_sires([&](const std::string& name) { return name.compare(0, 2, po) == 0; });
    EXPECT_EQ(s.exec(po, 1), static_cast<int>(want.size()));
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(rows_of(s), want);
}

TEST_F(CoreSearchDimSire, FailuresKeepTheRows) {
    KSearchDimSire s(&di_);
    int n = s.exec("", 1);
    ASSERT_GT(n, 0);
    exec("alter table ZQHORSEFM rename to ZQHORSEFM_GONE");
    int got = s.exec("", 1);
    int err = di_.geterrstatus();
    // The table comes back before the checks, after the result and status are saved, so a failed
    // check can't leave it renamed.
    exec("alter table ZQHORSEFM_GONE rename to ZQHORSEFM");
    EXPECT_EQ(got, -1);
    EXPECT_EQ(err, 1002);
    EXPECT_EQ(s.count(), n);
    ASSERT_NE(s.result(n - 1), nullptr);
    // Reading the last row's code shows that the kept rows still hold their data, not just their
    // count.
    EXPECT_EQ(s.result(n - 1)->getcode().size(), 7u);
    EXPECT_EQ(s.result(n), nullptr);
    EXPECT_EQ(s.result(-1), nullptr);

    KSearchDimSire none(nullptr);
    EXPECT_EQ(none.exec("", 1), -1);
    ZOrivuDI closed;
    KSearchDimSire unopened(&closed);
    EXPECT_EQ(unopened.exec("", 1), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
}

}  // namespace
