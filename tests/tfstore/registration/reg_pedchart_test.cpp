// Pedigree charts: heap numbering of 62 ancestors, which rows a chart may
// rewrite, and one transaction per file.
#include <cstdio>

#include "reg_fixture.h"

using namespace tfstore;

namespace {

std::string code(int k) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "P%06d", k);
    return buf;
}

recwriter::Record chart(const char* horse, long long mkdate, const char* prefix = "Name") {
    recwriter::Record r("pedigree_chart");
    r.set("UMACD", horse).set("kbamei", "Chart Horse").set("FAMILYNO", "9f").set("MKDATE", mkdate);
    for (int k = 2; k <= 63; ++k) {
        std::string name = std::string(prefix) + " " + std::to_string(k);
        if (k <= 15) {
            r.set("full", k - 2, "UMACD", code(k)).set("full", k - 2, "KBAMEI", name);
            r.set("full", k - 2, "EBAMEI", "E" + std::to_string(k)).set("full", k - 2, "SEINEN", 1990 + k);
            r.set("full", k - 2, "KEIROCD", "03").set("full", k - 2, "SANCHI", "USA");
        } else {
            r.set("short", k - 16, "UMACD", code(k)).set("short", k - 16, "KBAMEI", name);
            r.set("short", k - 16, "SANCHI", "GB ");
        }
    }
    return r;
}

}  // namespace

class PedChart : public RegDb {
protected:
    // UMACD, SEDCD, KBAMEI, EBAMEI, SEINEN, FCODE, MCODE, FAMILYNO of one ancestor.
    std::vector<std::optional<std::string>> ped(int k) {
        auto r = query("select UMACD, SEDCD, KBAMEI, EBAMEI, SEINEN, FCODE, MCODE, FAMILYNO, KEIROCD, SANCHI "
                       "from ZQPED where UMACD='" + code(k) + "'");
        return r.empty() ? std::vector<std::optional<std::string>>{} : r[0];
    }
};

TEST_F(PedChart, AncestorsAreNumberedAsAHeapAndTheFemaleLineCarriesTheFamily) {
    ASSERT_EQ(reg(27, file("chart.dat", {chart("H000001", 20240101)})), 0) << ZQB_GetLastError();
    auto horse = query("select FCODE, MCODE, MKDATE, FAMILYNO from ZQPHORSE where UMACD='H000001'");
    ASSERT_EQ(horse.size(), 1u);
    EXPECT_EQ(horse[0][0], code(2));
    EXPECT_EQ(horse[0][1], code(3));
    EXPECT_EQ(horse[0][2], "20240101");
    EXPECT_EQ(horse[0][3], "9f");
    EXPECT_EQ(count("ZQPED"), 62);

    struct Case {
        int k;
        const char* sedcd;
        std::string fcode, mcode;
        const char* family;
    } cases[] = {
        {2, "1", code(4), code(5), "   "},       {3, "1", code(6), code(7), "9f "},
        {12, "1", code(24), code(25), "   "},    {15, "1", code(30), code(31), "9f "},
        {20, "2", code(40), code(41), "   "},    {31, "2", code(62), code(63), "9f "},
        {40, "2", "0000000", "0000000", "   "},  {63, "2", "0000000", "0000000", "9f "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        auto p = ped(c.k);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p[1], c.sedcd);
        EXPECT_EQ(p[2], "Name " + std::to_string(c.k));
        EXPECT_EQ(p[5], c.fcode);
        EXPECT_EQ(p[6], c.mcode);
        EXPECT_EQ(p[7], c.family);
    }
    EXPECT_EQ(ped(7)[3], "E7");                // full entry: its own second name
    EXPECT_EQ(ped(7)[4], "1997");
    EXPECT_EQ(ped(7)[8], "03");
    EXPECT_EQ(ped(40)[3], "Name 40");          // short entry: the one name twice
    EXPECT_EQ(ped(40)[4], "0");
    EXPECT_EQ(ped(40)[9], "GB ");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].text, "血統図処理..追加(Chart Horse)");
}

TEST_F(PedChart, StoredRowsDecideWhatAChartMayRewrite) {
    auto exec = [](const char* sql) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql; };
    // The horse came from a pedigree record: no family number yet.
    exec("insert into ZQPHORSE (UMACD, FCODE, MCODE, MKDATE, FAMILYNO) values ('H000001', 'X', 'Y', 20240101, '')");
    // Ancestor 20 is stored from a full entry; ancestor 40 from a short one
    // with parents known elsewhere.
    exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, FCODE, MCODE, MKDATE) values ('P000020', '1', 'Kept', 'F20', 'M20', 1)");
    exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, FCODE, MCODE, KEIROCD, MKDATE) "
         "values ('P000040', '2', 'Old', 'F40', 'M40', '07', 1)");
    ZQB_commit(1);

    // Equal make date and no answer would skip; an empty family number
    // takes the chart all the same.
    ASSERT_EQ(reg(27, file("chart.dat", {chart("H000001", 20240101)})), 0);
    EXPECT_EQ(progress[0].text, "血統図処理..置換(Chart Horse)");
    EXPECT_EQ(*one("select FCODE from ZQPHORSE where UMACD='H000001'"), code(2));
    EXPECT_EQ(ped(20)[2], "Kept");
    EXPECT_EQ(ped(20)[5], "F20");
    EXPECT_EQ(ped(40)[2], "Name 40");
    EXPECT_EQ(ped(40)[5], "F40");  // no parents in the chart: the stored ones stay
    EXPECT_EQ(ped(40)[8], "07");   // a column the chart does not carry stays
    EXPECT_EQ(count("ZQPED"), 62);

    // Now the family number is stored: the same date skips the horse and
    // leaves its ancestors alone.
    ASSERT_EQ(reg(27, file("chart2.dat", {chart("H000001", 20240101, "Renamed")})), 0);
    EXPECT_EQ(progress[0].text, "血統図処理..SKIP(Chart Horse)");
    EXPECT_EQ(ped(2)[2], "Name 2");
    // A newer chart replaces them.
    ASSERT_EQ(reg(27, file("chart3.dat", {chart("H000001", 20240102, "Renamed")})), 0);
    EXPECT_EQ(ped(2)[2], "Renamed 2");
    EXPECT_EQ(ped(20)[2], "Kept");
}

TEST_F(PedChart, AShortLineStopsTheFileAndLeavesTheDatabaseAsBefore) {
    recwriter::Record second = chart("H000002", 20240101);
    std::string cut = second.str().substr(0, 2000) + "\r\n" + second.str().substr(2002);
    std::string data = chart("H000001", 20240101).str() + cut + chart("H000003", 20240101).str();
    zqb_set_last_error(0);
    EXPECT_EQ(reg(27, file("chart.dat", data)), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_BAD_RECORD);
    // The first chart was reported, and taken back with the file.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].text, "血統図処理..追加(Chart Horse)");
    EXPECT_EQ(count("ZQPHORSE"), 0);
    EXPECT_EQ(count("ZQPED"), 0);
}

// A replaced ancestor keeps the columns its entry does not carry, and an
// empty one of them reads as an empty text afterwards, never as NULL.
TEST_F(PedChart, ColumnsAChartDoesNotCarryKeepTheirTextsAndLoseTheirNulls) {
    auto exec = [](const char* sql) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql; };
    // As the pedigree records leave them: NULL parents and colours.
    exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, MKDATE) values ('P000007', '3', 'Old 7', 1)");
    exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, MKDATE) values ('P000020', '3', 'Old 20', 1)");
    exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, BKESYCD, MKDATE) values ('P000040', '3', 'Old 40', '05', 1)");
    ZQB_commit(1);
    ASSERT_EQ(reg(27, file("chart.dat", {chart("H000001", 20240101)})), 0) << ZQB_GetLastError();
    auto row = [&](int k) {
        return query("select YUNYUF, KEIROCD, BKESYCD, FCODE, MCODE, EBAMEI, SEINEN from ZQPED where UMACD='" +
                     code(k) + "'")[0];
    };
    using S = std::optional<std::string>;
    // Full entry: everything but the import flag comes from the chart.
    EXPECT_EQ(row(7), (std::vector<S>{"", "03", "  ", code(14), code(15), "E7", "1997"}));
    // Short entry with parents in the chart.
    EXPECT_EQ(row(20), (std::vector<S>{"", "", "", code(40), code(41), "Name 20", "0"}));
    // Short entry without parents in the chart: the stored (NULL) ones become empty.
    EXPECT_EQ(row(40), (std::vector<S>{"", "", "05", "", "", "Name 40", "0"}));
    // A new ancestor's uncarried columns are empty texts as well.
    EXPECT_EQ(row(41), (std::vector<S>{"", "", "", "0000000", "0000000", "Name 41", "0"}));
}

// Inbreeding: one horse in several places of a chart. Each place sees what
// the places before it wrote, so the first writes the row and a later one
// updates it (or, a short entry after a full one, leaves it).
TEST_F(PedChart, AnAncestorInSeveralPlacesSeesWhatTheEarlierPlacesWrote) {
    recwriter::Record r = chart("H000001", 20240101);
    auto same = [&](int k, int as) {
        if (k <= 15) r.set("full", k - 2, "UMACD", code(as));
        else r.set("short", k - 16, "UMACD", code(as));
    };
    same(12, 9);   // full after full
    same(18, 4);   // short after full
    same(40, 16);  // outer short after inner short
    same(60, 50);  // outer short after outer short
    ASSERT_EQ(reg(27, file("chart.dat", {r})), 0) << ZQB_GetLastError();
    EXPECT_EQ(count("ZQPED"), 58);
    auto row = [&](int k) {
        return query("select SEDCD, KBAMEI, EBAMEI, SEINEN, FCODE, MCODE, FAMILYNO from ZQPED where UMACD='" +
                     code(k) + "'")[0];
    };
    using S = std::optional<std::string>;
    EXPECT_EQ(row(9), (std::vector<S>{"1", "Name 12", "E12", "2002", code(24), code(25), "   "}));
    EXPECT_EQ(row(4), (std::vector<S>{"1", "Name 4", "E4", "1994", code(8), code(9), "   "}));
    EXPECT_EQ(row(16), (std::vector<S>{"2", "Name 40", "Name 40", "0", code(32), code(33), "   "}));
    EXPECT_EQ(row(50), (std::vector<S>{"2", "Name 60", "Name 60", "0", "0000000", "0000000", "   "}));
}

// Charts of one file name the same ancestors again and again. Whatever a
// file leaves out as repeated, its rows are those of the same charts
// registered one file each, where every write runs: an ancestor written
// with other values in between takes each in turn, a later make date is
// written, and a short place after a full one still leaves the row.
TEST_F(PedChart, RepeatedAncestorsInOneFileEndAsChartsRegisteredOneByOne) {
    auto exec = [](const char* sql) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql; };
    std::vector<recwriter::Record> charts = {
        chart("H000001", 20240101),           // every ancestor
        chart("H000002", 20240101, "Other"),  // other names: every ancestor again
        chart("H000003", 20240102, "Other"),  // a later make date
        chart("H000004", 20240102, "Other"),  // the last write's values
        chart("H000005", 20240101),           // the first chart's values, not the last write's
    };
    charts[2].set("short", 40 - 16, "UMACD", code(16));
    charts[3].set("short", 20 - 16, "UMACD", code(5));  // a full ancestor in a short place
    charts[3].set("full", 12 - 2, "UMACD", code(9));    // one horse in two full places
    // Stored before, so that the file's first write of each ancestor is an
    // update too: every ancestor from an earlier chart, two of them with
    // NULLs the updates turn into empty texts.
    auto stored = [&] {
        exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, MKDATE) values ('P000007', '3', 'Old 7', 1)");
        exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, MKDATE) values ('P000040', '3', 'Old 40', 1)");
        ZQB_commit(1);
        ASSERT_EQ(reg(27, file("seed.dat", {chart("H000000", 20231231, "Seed")})), 0) << ZQB_GetLastError();
    };
    const std::string all = "select * from ZQPED order by UMACD";
    const std::string horses = "select * from ZQPHORSE order by UMACD";

    stored();
    ASSERT_EQ(reg(27, file("charts.dat", charts)), 0) << ZQB_GetLastError();
    auto one_file = query(all);
    auto one_file_horses = query(horses);
    ASSERT_EQ(one_file.size(), 62u);
    EXPECT_EQ(ped(2)[2], "Name 2");  // the last chart's names
    EXPECT_EQ(*one("select MKDATE from ZQPED where UMACD='" + code(2) + "'"), "20240101");

    exec("delete from ZQPED");
    exec("delete from ZQPHORSE");
    ZQB_commit(1);
    stored();
    for (size_t i = 0; i < charts.size(); ++i)
        ASSERT_EQ(reg(27, file("chart" + std::to_string(i) + ".dat", {charts[i]})), 0) << i;
    EXPECT_EQ(query(all), one_file);
    EXPECT_EQ(query(horses), one_file_horses);
}

// A file keeps the marks it read or wrote. Ancestors new to the database
// are met again in later charts of the same file: a full one in a short
// place, a short one in a full place, a few new horses beside known ones.
// The rows end as the same charts registered one file each, where every
// chart reads its marks from the database.
TEST_F(PedChart, MarksKeptThroughAFileEndAsChartsRegisteredOneByOne) {
    auto exec = [](const char* sql) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql; };
    std::vector<recwriter::Record> charts = {
        chart("H000001", 20240101),           // every ancestor new
        chart("H000002", 20240102, "Other"),  // all of them met: nothing to ask
        chart("H000003", 20240103, "Third"),  // three new beside known ones
        chart("H000004", 20240104, "Fourth"), // more new ones than a small question holds
        chart("H000005", 20240105, "Fifth"),
    };
    charts[2].set("full", 4 - 2, "UMACD", "Q000001").set("short", 20 - 16, "UMACD", "Q000002");
    charts[2].set("short", 33 - 16, "UMACD", "Q000003");
    charts[2].set("short", 21 - 16, "UMACD", code(6));  // written full before: stays
    for (int k = 16; k < 28; ++k) charts[3].set("short", k - 16, "UMACD", "R0000" + std::to_string(k));
    charts[4].set("full", 8 - 2, "UMACD", "R000016");   // short before, now full
    charts[4].set("short", 50 - 16, "UMACD", "Q000001"); // full before, short now: stays
    charts[4].set("short", 51 - 16, "UMACD", "R000017"); // short again with other values
    const std::string all = "select * from ZQPED order by UMACD";
    const std::string horses = "select * from ZQPHORSE order by UMACD";

    ASSERT_EQ(reg(27, file("charts.dat", charts)), 0) << ZQB_GetLastError();
    auto one_file = query(all);
    auto one_file_horses = query(horses);
    EXPECT_EQ(*one("select SEDCD from ZQPED where UMACD='R000016'"), "1");
    EXPECT_EQ(*one("select SEDCD from ZQPED where UMACD='Q000001'"), "1");
    EXPECT_EQ(*one("select KBAMEI from ZQPED where UMACD='R000017'"), "Fifth 51");

    exec("delete from ZQPED");
    exec("delete from ZQPHORSE");
    ZQB_commit(1);
    for (size_t i = 0; i < charts.size(); ++i)
        ASSERT_EQ(reg(27, file("chart" + std::to_string(i) + ".dat", {charts[i]})), 0) << i;
    EXPECT_EQ(query(all), one_file);
    EXPECT_EQ(query(horses), one_file_horses);
}
