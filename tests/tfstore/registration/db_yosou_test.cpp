// The prediction database: its table, the switch, and the two feeders
// from results-2 files and horse files.
#include <sqlite3.h>

#include <cstring>

#include "reg_fixture.h"
#include "schema.h"
#include "zq_yosou.h"

using namespace tfstore;

namespace {

// A results-2 record: race 11 of 2024-01-07 at Nakayama, one runner.
recwriter::Record sei2(const char* umacd, const char* name, int umaban) {
    recwriter::Record r(600);
    r.text(0, 2, "05").text(2, 4, "2024").text(6, 2, "01").text(8, 2, "02").text(10, 2, "11");
    r.text(12, 8, "20240107").text(22, 1, "3").number(23, 2, umaban).text(25, 2, "06");
    r.text(27, 7, umacd).text(34, 30, name).text(150, 3, "560").text(162, 5, "01234");
    r.text(217, 5, "05678").text(265, 1, "B").text(269, 5, "00123").text(274, 2, "01");
    r.text(306, 1, "1");
    return r;
}

// The race's result record as the query layer would give it.
int race_fields_found(const char* racecode, void* record) {
    if (std::strcmp(racecode, "052024010711") != 0) return 0;
    char* r = static_cast<char*>(record);
    r[29] = 'A';
    r[77] = 'G';
    std::memcpy(r + 105, "A1234", 5);
    std::memcpy(r + 120, "1234", 4);  // turf, clockwise, inner, course A
    std::memcpy(r + 124, "2000", 4);
    std::memcpy(r + 370, "16", 2);
    r[384] = '2';
    return 1;
}
int race_fields_none(const char*, void*) { return 0; }

// A horse record whose first runs are filled (block b of past runs).
recwriter::Record uma_runs(const char* umacd, const char* sire, int runs) {
    recwriter::Record r(5166);
    r.text(0, 7, umacd).text(7, 30, "Horse H").text(97, 7, sire);
    for (int b = 0; b < runs; ++b) {
        int at = 1064 + 590 * b;
        r.text(at, 2, "06").text(at + 2, 4, "2023").text(at + 6, 2, "05").text(at + 8, 2, "08");
        r.number(at + 10, 2, b + 1).text(at + 12, 8, "20231224");
        r.text(at + 25, 1, "C").text(at + 115, 1, "2").number(at + 119, 4, 1200 + b).text(at + 123, 2, "14");
        r.number(at + 152, 2, 7).text(at + 254, 5, "J0001").text(at + 309, 5, "S0001").text(at + 357, 1, "Y");
        r.text(at + 398, 1, "4");
    }
    return r;
}

}  // namespace

class YosouDb : public RegDb {
protected:
    std::string hs;

    void SetUp() override {
        RegDb::SetUp();
        hs = (dir.path / "khsdb3.mdb").string();
        ASSERT_EQ(ZQB_mk_DBfile(hs.c_str()), 1);
        ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 1);
        ASSERT_EQ(ZQB_CreateHSDBTable(), 1);
        ZQB_SetUpdateAnswer(nullptr);
    }
    void TearDown() override {
        ZQB_CloseHSDB();
        RegDb::TearDown();
    }

    // Rows of the prediction database, read through the switch.
    std::vector<std::vector<std::optional<std::string>>> hs_query(const std::string& sql) {
        ZQB_ChangeDB(1);
        auto r = query(sql);
        ZQB_ChangeDB(0);
        return r;
    }
    void main_exec(const char* sql) {
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql;
        ZQB_commit(1);
    }
};

TEST_F(YosouDb, Results2FedTwiceAddsOnceAndSkipsEverythingTheSecondTime) {
    main_exec("insert into ZQHORSE (UMACD, SYUBOCD) values ('O''B0001', 'SIRE001')");
    std::string path = file("sei2.dat", {sei2("O'B0001", "Horse A", 5), sei2("2020002", "Horse B", 6)});
    ASSERT_EQ(ZQB_RegisterSei2ToYosou(path.c_str(), race_fields_found), 2);  // no registration yet: no reports
    auto rows = hs_query("select RACECD, UMACD, SYUBOCD, BKISYCD, BKYUSCD, SHIBADA, KYORI, UMABAN, NEGAHI, DATA "
                         "from ZQSEIY order by UMABAN");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "052024010711");
    EXPECT_EQ(rows[0][1], "O'B0001");
    EXPECT_EQ(rows[0][2], "SIRE001");
    EXPECT_EQ(rows[0][3], "01234");
    EXPECT_EQ(rows[0][4], "05678");
    EXPECT_EQ(rows[0][5], "1");    // from the race's record, not the blank argument
    EXPECT_EQ(rows[0][6], "2000");
    EXPECT_EQ(rows[0][7], "5");
    EXPECT_EQ(rows[0][8], "20240107");
    const std::string data = *rows[0][9];
    ASSERT_EQ(data.size(), 113u);
    EXPECT_EQ(data.substr(0, 20), "05202401071120240102");  // race code, year, meeting, day
    EXPECT_EQ(data.substr(20, 18), "AGA123412342000162");  // race fields
    EXPECT_EQ(data.substr(38, 12), "30506O'B0001");
    EXPECT_EQ(data.substr(50, 3), "560");
    EXPECT_EQ(data.substr(69, 1), "B");                     // the byte stored as BYOSO
    EXPECT_EQ(data.substr(97, 7), "SIRE001");
    EXPECT_EQ(data.substr(112, 1), "1");
    EXPECT_EQ(rows[1][2], "       ");  // not in the horse master: blank sire

    // Through the registration road's progress callback.
    progress.clear();
    std::string empty = file("empty.dat", "");
    ASSERT_EQ(reg(14, empty), 0);  // installs the callback
    progress.clear();
    ASSERT_EQ(ZQB_RegisterSei2ToYosou(path.c_str(), race_fields_found), 2);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].text, "予想用成績処理..SKIP(2024年01月07日中山11R-Horse A)");
    EXPECT_EQ(progress[1].position, 2);
    EXPECT_EQ(progress[1].total, 2);
    EXPECT_EQ(hs_query("select count(*) from ZQSEIY")[0][0], "2");
}

TEST_F(YosouDb, ARaceTheCallbackDoesNotFindKeepsItsMarks) {
    std::string path = file("sei2.dat", {sei2("2020001", "Horse A", 5)});
    EXPECT_EQ(ZQB_RegisterSei2ToYosou(path.c_str(), nullptr), -1);
    ASSERT_EQ(ZQB_RegisterSei2ToYosou(path.c_str(), race_fields_none), 1);
    auto rows = hs_query("select SHIBADA, KYORI, DATA from ZQSEIY");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], " ");
    EXPECT_EQ(rows[0][1], "0");
    EXPECT_EQ(rows[0][2]->substr(20, 18), "?" + std::string(17, ' '));

    // Short files and a closed database add nothing.
    std::string small = file("small.dat", std::string(599, ' '));
    EXPECT_EQ(ZQB_RegisterSei2ToYosou(small.c_str(), race_fields_none), 0);
    std::string one_and_a_bit = file("more.dat", sei2("2020009", "X", 9).str() + std::string(599, ' '));
    EXPECT_EQ(ZQB_RegisterSei2ToYosou(one_and_a_bit.c_str(), race_fields_none), 1);
    ZQB_CloseHSDB();
    EXPECT_EQ(ZQB_IsHSDB(), 0);
    EXPECT_EQ(ZQB_RegisterSei2ToYosou(path.c_str(), race_fields_none), 0);
    EXPECT_EQ(ZQB_RegisterUmaToYosou(path.c_str()), 0);
}

TEST_F(YosouDb, HorseFilesFeedTheirPastRuns) {
    std::string path = file("uma.dat", {uma_runs("2019001", "SIRE009", 2), uma_runs("2019002", "SIRE010", 0)});
    reg(14, file("empty.dat", ""));  // installs the progress callback
    progress.clear();
    ASSERT_EQ(ZQB_RegisterUmaToYosou(path.c_str()), 2);
    auto rows = hs_query("select RACECD, SYUBOCD, BKISYCD, SHIBADA, KYORI, UMABAN, DATA from ZQSEIY order by RACECD");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "062023122401");
    EXPECT_EQ(rows[1][0], "062023122402");
    EXPECT_EQ(rows[0][1], "SIRE009");
    EXPECT_EQ(rows[0][2], "J0001");
    EXPECT_EQ(rows[0][3], "2");
    EXPECT_EQ(rows[1][4], "1201");
    EXPECT_EQ(rows[0][5], "7");
    const std::string data = *rows[0][6];
    EXPECT_EQ(data.substr(20, 1), "C");
    EXPECT_EQ(data.substr(31, 6), "120014");
    EXPECT_EQ(data.substr(43, 7), "2019001");
    EXPECT_EQ(data.substr(69, 1), "Y");
    EXPECT_EQ(data.substr(97, 7), "SIRE009");
    EXPECT_EQ(data.substr(112, 1), "4");
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].text, "予想用成績処理..追加(2023年12月24日福島01R-Horse H)");
    EXPECT_EQ(progress[1].position, 2);
    EXPECT_EQ(progress[1].total, 10);
}

TEST_F(YosouDb, ABadRecordOrFailedCheckTakesBackTheUncommittedRows) {
    struct Case {
        const char* what;
        bool horse_file;
        std::string data;
    } cases[] = {
        {"results-2 record without its line end", false,
         sei2("2020001", "A", 1).str() + sei2("2020002", "B", 2).bytes(598, "XX").str()},
        {"horse record without its line end", true,
         uma_runs("2019001", "S", 3).str() + uma_runs("2019002", "S", 1).bytes(5164, "XX").str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = file("bad.dat", c.data);
        int r = c.horse_file ? ZQB_RegisterUmaToYosou(path.c_str())
                             : ZQB_RegisterSei2ToYosou(path.c_str(), race_fields_none);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_BAD_RECORD);
        ZQB_CloseHSDB();  // closing commits whatever was left pending
        ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 1);
        EXPECT_EQ(hs_query("select count(*) from ZQSEIY")[0][0], "0");
    }

    // A presence check that cannot run is a failure, not a row "present".
    ZQB_ChangeDB(1);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "drop table ZQSEIY"), 0);
    ZQB_commit(1);
    ZQB_ChangeDB(0);
    char sire[8] = "SIRE001";
    char data[114];
    std::memset(data, ' ', 113);
    data[113] = '\0';
    EXPECT_EQ(ZQB_AddHSData("052024010711", "2020001", sire, "01234", "05678", "1", 2000, 5, 20240107, data), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_LOOKUP);
}

TEST_F(YosouDb, SwitchAndIndexesAndClosingWhileSwitched) {
    SQLHDBC main = get_current_hdbc();
    ZQB_ChangeDB(0);  // nothing switched: the main database stays
    EXPECT_EQ(get_current_hdbc(), main);
    ASSERT_EQ(ZQB_CreateHSDBIndex(), 1);
    EXPECT_EQ(ZQB_CreateHSDBIndex(), 0);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_CREATE_TABLE);
    EXPECT_EQ(ZQB_CreateHSDBTable(), 0);

    ZQB_ChangeDB(1);
    EXPECT_NE(get_current_hdbc(), main);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from ZQSEIY"), 0);
    ZQB_ChangeDB(0);
    EXPECT_EQ(get_current_hdbc(), main);

    // Closed while switched in: the library is back on the main database.
    ZQB_ChangeDB(1);
    ZQB_CloseHSDB();
    EXPECT_EQ(get_current_hdbc(), main);
    EXPECT_EQ(count("ZQHORSE"), 0);

    // A file that cannot be opened leaves it closed with its code.
    EXPECT_EQ(ZQB_OpenHSDB((dir.path / "no" / "such.mdb").string().c_str()), 0);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_CONNECT);
    EXPECT_EQ(ZQB_IsHSDB(), 0);
    EXPECT_EQ(get_current_hdbc(), main);
}

TEST(YosouLayout, HistoryFieldsAgreeWithTheRecordLayoutsTheyCopy) {
    // The feeders copy bytes by offset; the importers of the same records
    // read them by the same names. Any drift between the two shows here.
    const RecordLayout* horse = find_layout("horse");
    ASSERT_NE(horse, nullptr);
    const Block* runs = find_block(*horse, "pastrun");
    ASSERT_NE(runs, nullptr);
    const RecordLayout* results2 = find_layout("results2");
    int n = 0;
    const HistoryField* fields = history_fields(&n);
    int checked = 0;
    for (int i = 0; i < n; ++i) {
        const HistoryField& h = fields[i];
        SCOPED_TRACE(h.name);
        const char* source = h.source_name ? h.source_name : h.name;
        if (h.pastrun >= 0) {
            const Field* f = find_field(h.from_horse ? *horse : *runs->layout, source);
            if (f) {
                EXPECT_EQ(f->offset, h.pastrun);
                EXPECT_EQ(f->width, h.width);
                ++checked;
            }
        }
        if (results2 && h.results2 >= 0) {
            if (const Field* f = find_field(*results2, source)) {
                EXPECT_EQ(f->offset, h.results2);
                EXPECT_EQ(f->width, h.width);
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// A horse the open batch holds gives the sire it will be written with, not
// the one stored.
TEST_F(YosouDb, AHorseHeldByTheOpenBatchGivesItsNewSire) {
    main_exec("insert into ZQHORSE (UMACD, SYUBOCD, MKDATE) values ('2020001', 'SIRE001', 20240101)");
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    recwriter::Record h("horse");
    h.set("UMACD", "2020001").set("KBAMEI", u8"ホース").set("MKDATE", 20240110).set("SYUBOCD", "SIRE002");
    ASSERT_EQ(reg(0, file("horse.dat", {h})), 0);
    std::string path = file("sei2.dat", {sei2("2020001", "Horse A", 5)});
    ASSERT_EQ(ZQB_RegisterSei2ToYosou(path.c_str(), race_fields_found), 1);
    EXPECT_EQ(hs_query("select SYUBOCD from ZQSEIY")[0][0], "SIRE002");
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(one("select SYUBOCD from ZQHORSE"), "SIRE002");
}

// Inside a batch the feeders' rows are the batch's: no other connection sees
// them before it commits, a batch rolled back takes them back with its own
// rows, and a feeder's file that fails leaves nothing while the files fed
// before it stay.
TEST_F(YosouDb, TheFeedersOfABatchCommitAndRollBackWithIt) {
    // 3 + 2 past runs: five rows.
    const std::string horses = file("uma.dat", {uma_runs("2019001", "SIRE001", 3), uma_runs("2019002", "SIRE001", 2)});
    const std::string bad = file("bad.dat", sei2("2020001", "A", 1).str() + sei2("2020002", "B", 2).bytes(598, "XX").str());
    auto committed = [&] {
        sqlite3* h = nullptr;
        int n = -1;
        if (sqlite3_open_v2(hs.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "select count(*) from ZQSEIY", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
        return n;
    };

    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(ZQB_RegisterUmaToYosou(horses.c_str()), 2);
    EXPECT_EQ(hs_query("select count(*) from ZQSEIY")[0][0], "5");  // the batch's own connection sees them
    EXPECT_EQ(committed(), 0);
    EXPECT_EQ(ZQB_EndBatch(0), 0);
    EXPECT_EQ(committed(), 0);
    EXPECT_EQ(hs_query("select count(*) from ZQSEIY")[0][0], "0");

    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(ZQB_RegisterUmaToYosou(horses.c_str()), 2);
    EXPECT_EQ(ZQB_RegisterSei2ToYosou(bad.c_str(), race_fields_none), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_BAD_RECORD);
    EXPECT_EQ(hs_query("select count(*) from ZQSEIY where UMACD like '2020%'")[0][0], "0");
    EXPECT_EQ(committed(), 0);
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(committed(), 5);
    // Outside a batch a feeder commits its file, as before.
    const std::string more = file("more.dat", {sei2("2020003", "C", 3)});
    ASSERT_EQ(ZQB_RegisterSei2ToYosou(more.c_str(), race_fields_none), 1);
    EXPECT_EQ(committed(), 6);
}
