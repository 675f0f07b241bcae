// Pedigrees on the sample world's charts (and one registered from the record
// writer with an empty ancestor and a parent born in a year with leading
// zeros), and the other-names rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "entity_env.h"
#include "recwriter.h"
#include "tfcore/KBlood.h"
#include "tfcore/KEtcNamesList.h"
#include "tfcore/KUtil.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace {

std::string color_of(const std::string& code) {
    std::string c = code;
    return KUtil::getcolor(reinterpret_cast<unsigned char*>(c.data()));
}

// A name as the chart shows it: '*' after an imported horse (import kind
// "3" 輸入馬; a horse bred here is "1" 日本馬 and unmarked).
std::string starred(const tfworld::Node& n) { return n.name + (n.imported && !n.name.empty() ? "*" : ""); }

class KBloodWorld : public entitytest::WorldTest {
protected:
    // A racehorse of the world's first season.
    const tfworld::Node& horse() {
        const auto& w = coretest::world_model();
        return w.nodes[static_cast<size_t>(w.horses[static_cast<size_t>(w.season_horses.at(0).at(0))].node)];
    }
    // Registers records of a data kind into the copy (the context closed
    // meanwhile).
    void reg(int kind, const std::vector<recwriter::Record>& records) {
        di_.term();
        std::string path = win::from_fs_path(root_ / ("kind" + std::to_string(kind) + ".dat"));
        recwriter::write_file(win::to_fs_path(path), recwriter::join(records));
        ASSERT_EQ(ZQB_start_c(win::from_fs_path(root_ / "dbf" / "zq3db.mdb").c_str()), 1);
        EXPECT_EQ(ZQB_register(kind, path.c_str(), &quiet, nullptr), 0);
        ZQB_end();
        ASSERT_TRUE(di_.init(data()));
    }
    static int quiet(int, int, const char*) { return 0; }
};

}  // namespace

TEST_F(KBloodWorld, AWorldChartGivesItsAncestorsWithTheImportMarks) {
    const auto& w = coretest::world_model();
    const tfworld::Node& h = horse();
    std::string code = h.code;
    di_.seterror(1004, "", 0);
    KBlood b(&di_, code);
    EXPECT_EQ(di_.geterrstatus(), 0);
    ASSERT_TRUE(b.exist());
    EXPECT_EQ(b.code, h.code);
    EXPECT_EQ(b.name, h.name);
    const tfworld::Node* parents[2] = {&w.nodes[static_cast<size_t>(h.sire)], &w.nodes[static_cast<size_t>(h.dam)]};
    for (int k = 0; k < 2; ++k) {
        const tfworld::Node& p = *parents[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(b.parent[k].name, starred(p));
        EXPECT_EQ(b.parent[k].ename, p.ename + (p.imported && !p.ename.empty() ? "*" : ""));
        char year[8];
        std::snprintf(year, sizeof year, "%04d", p.birth_year);
        EXPECT_EQ(b.parent[k].birthyear, year);
        EXPECT_EQ(b.parent[k].color, color_of(p.color));
    }
    // Grandparents, then great-grandparents, each generation by line.
    std::vector<int> gen = {h.sire, h.dam}, names;
    for (int g = 0; g < 2; ++g) {
        std::vector<int> next;
        for (int a : gen) {
            next.push_back(w.nodes[static_cast<size_t>(a)].sire);
            next.push_back(w.nodes[static_cast<size_t>(a)].dam);
        }
        names.insert(names.end(), next.begin(), next.end());
        gen = next;
    }
    ASSERT_EQ(names.size(), 12u);
    int marked = 0;
    for (int i = 0; i < 12; ++i) {
        const tfworld::Node& a = w.nodes[static_cast<size_t>(names[static_cast<size_t>(i)])];
        EXPECT_EQ(b.ancestor[i], starred(a)) << i;
        marked += a.imported ? 1 : 0;
    }
    EXPECT_GT(marked, 0);

    // A copy holds every text; codes of another length change nothing and
    // ask nothing.
    KBlood copy(b);
    for (std::string bad : {std::string("123456"), std::string("12345678")}) {
        KBlood empty(&di_, bad);
        EXPECT_FALSE(empty.exist());
        EXPECT_EQ(empty.parent[0].name, "");
        EXPECT_EQ(di_.geterrstatus(), 0);
    }
    struct Refill : KBlood {
        using KBlood::KBlood;
        using KBlood::setmember;
    };
    Refill again(&di_, code);
    std::string bad = "123456";
    again.setmember(bad);
    EXPECT_EQ(again.name, h.name);
    // A horse without a chart: empty, without error.
    std::string none = "0000009";
    again.setmember(none);
    EXPECT_FALSE(again.exist());
    EXPECT_EQ(again.ancestor[0], "");
    EXPECT_EQ(di_.geterrstatus(), 0);
    // A query that fails keeps the texts and reports.
    Refill kept(&di_, code);
    di_.term();
    kept.setmember(code);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(kept.name, h.name);
    EXPECT_EQ(kept.ancestor[3], copy.ancestor[3]);
    EXPECT_EQ(copy.parent[1].name, starred(*parents[1]));
    // Without a data context nothing is read.
    KBlood bare(nullptr, code);
    EXPECT_FALSE(bare.exist());
}

TEST_F(KBloodWorld, ARecordWritersChartKeepsTheYearAndMarksNoEmptyName) {
    const tfworld::Node& h = horse();
    recwriter::Record r("pedigree");
    r.set("UMACD", h.code).set("MKDATE", 20991231);
    auto block = [&](const char* name, int i, const char* flag, const std::string& code, std::u8string_view kbamei) {
        r.set(name, i, "YUNYUF", flag).set(name, i, "UMACD", code).set(name, i, "KBAMEI", kbamei);
    };
    block("parent", 0, "1", "9990001", u8"ナイチ");
    r.set("parent", 0, "EBAMEI", "Home").set("parent", 0, "SEINEN", 987).set("parent", 0, "KEIROCD", "01");
    block("parent", 1, "3", "9990002", u8"インポート");
    r.set("parent", 1, "SEINEN", 5).set("parent", 1, "KEIROCD", "02");
    block("grandparent", 0, " ", "9990003", u8"");
    block("grandparent", 1, "1", "9990004", u8"Ｘ");
    block("grandparent", 2, "0", "9990005", u8"Ｙ");
    block("grandparent", 3, " ", "9990006", u8"");
    for (int i = 0; i < 8; ++i) block("great", i, i % 2 ? "1" : " ", "99901" + std::to_string(10 + i), i == 7 ? u8"" : u8"G");
    reg(6, {r});
    std::string code = h.code;
    KBlood b(&di_, code);
    ASSERT_TRUE(b.exist());
    EXPECT_EQ(b.name, h.name);
    // Bred here ("1"): unmarked.
    EXPECT_EQ(b.parent[0].name, "ナイチ");
    EXPECT_EQ(b.parent[0].ename, "Home");
    EXPECT_EQ(b.parent[0].birthyear, "0987");
    EXPECT_EQ(b.parent[0].color, color_of("01"));
    // Imported ("3"): the name marked even with no English name to mark;
    // any kind but "1" (blank, "0" below) is marked the same.
    EXPECT_EQ(b.parent[1].name, "インポート*");
    EXPECT_EQ(b.parent[1].ename, "");
    EXPECT_EQ(b.parent[1].birthyear, "0005");
    const char* const want[12] = {"", "Ｘ", "Ｙ*", "", "G*", "G", "G*", "G", "G*", "G", "G*", ""};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(b.ancestor[i], want[i]) << i;
}

TEST(KEtcNamesList, RowsOfEachKind) {
    ZOrivuDI di;
    char rec41[42];
    std::snprintf(rec41, sizeof rec41, "%-7s%-34s", "1234567", "ダイワネリコボギン");
    char rec40[41];
    std::snprintf(rec40, sizeof rec40, "%-40s", "エイシンバラギモン系");
    struct Case {
        const void* rec;
        int kind;
        const char *name, *code;
        bool hascode;
    };
    const Case cases[] = {
        {rec41, 1, "ダイワネリコボギン", "1234567", true}, {rec41, 4, "ダイワネリコボギン", "1234567", true},
        {rec40, 5, "エイシンバラギモン系", "", false},     {rec40, 6, "エイシンバラギモン系", "", false},
        {rec41, 7, "", "", false},                          {rec41, 0, "", "", false},
        {nullptr, 2, "", "", false},
    };
    for (const Case& c : cases) {
        KEtcNamesList row(&di, c.rec, c.kind);
        EXPECT_EQ(row.getname(), c.name) << c.kind;
        EXPECT_EQ(row.getcode(), c.code) << c.kind;
        EXPECT_EQ(row.iscode(), c.hascode) << c.kind;
        EXPECT_EQ(row.gettype(), c.kind);
    }
    char name[] = "スターミホセビー", code[] = "00012", empty[] = "";
    KEtcNamesList a(&di, name, code, 3), b(&di, name, empty, 2);
    EXPECT_TRUE(a.iscode());
    EXPECT_EQ(a.getcode(), "00012");
    EXPECT_FALSE(b.iscode());
    EXPECT_EQ(b.getname(), "スターミホセビー");
    KEtcNamesList none;
    EXPECT_EQ(none.gettype(), 0);
    EXPECT_FALSE(none.iscode());
    // A copy clears the context's error; an assignment takes every field.
    di.seterror(1002, "", 0);
    KEtcNamesList copy(a);
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_EQ(copy.getname(), a.getname());
    EXPECT_EQ(copy.gettype(), 3);
    di.seterror(1002, "", 0);
    none = b;
    EXPECT_EQ(di.geterrstatus(), 1002);
    EXPECT_EQ(none.db, &di);
    EXPECT_EQ(none.gettype(), 2);
    EXPECT_EQ(none.getname(), b.getname());
    EXPECT_FALSE(none.iscode());
}
