// The registration road itself: dispatcher, record loop, make-date rule,
// racecourse names, race labels and the record writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>

#include "reg_fixture.h"
#include "zq_master.h"

using namespace tfstore;

namespace {

// Puts each record's first 7 bytes and the next 10 into the dam list; a
// record whose first byte is 'F' fails as a failed insert would.
class ListHandler : public RecordHandler {
public:
    Row row{"ZQHMLIST"};
    Stmt insert;
    bool prepare(SQLHDBC hdbc) override {
        return (insert.prepare(hdbc, row.insert_sql()) && row.bind_all(insert)) ||
               fail(ZQB_ERR_SQL);
    }
    bool record(const char* rec, int position, int count) override {
        if (rec[0] == 'F') return fail(ZQB_ERR_INSERT);
        row.clear();
        row.set_text(0, std::string_view(rec, 7));
        row.set_text(1, std::string_view(rec + 7, 10));
        if (!insert.execute()) return fail(ZQB_ERR_INSERT);
        zqb_report_progress(position, count, "rec");
        return true;
    }
};

std::string list_record(const char* code) {
    recwriter::Record r(20);
    r.text(0, 7, code).text(7, 10, u8"名前");
    return r.str();
}

}  // namespace

TEST_F(RegDb, RecordLoopCommitsWholeRecordsAndIgnoresTrailingPiece) {
    std::string data = list_record("A000001") + list_record("A000002") + "A00";
    std::string path = file("list.dat", data);
    ListHandler h;
    ASSERT_EQ(run_record_file(get_current_hdbc(), path.c_str(), {20}, h), 1);
    EXPECT_EQ(count("ZQHMLIST"), 2);
    EXPECT_EQ(*one("select BAMEI from ZQHMLIST where UMACD='A000002'"), "名前      ");
}

TEST_F(RegDb, RecordLoopFailuresRollBackTheWholeFileWithTheirCode) {
    struct Case {
        const char* what;
        std::string data;
        int code;
    } cases[] = {
        {"CR LF missing in the middle",
         list_record("A000001") + list_record("A000002").replace(18, 2, "XX") + list_record("A000003"),
         1007},
        {"a record that fails to insert",
         list_record("A000001") + list_record("F000002") + list_record("A000003"), 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zqb_set_last_error(1010);  // stale code of an earlier failure
        std::string path = file("bad.dat", c.data);
        ListHandler h;
        EXPECT_EQ(run_record_file(get_current_hdbc(), path.c_str(), {20}, h), 0);
        EXPECT_EQ(ZQB_GetLastError(), c.code);
        EXPECT_EQ(count("ZQHMLIST"), 0);
    }
}

// A missing file or a folder cannot be opened; an empty file registers
// nothing.
TEST_F(RegDb, RecordLoopReportsMissingFileFolderAndEmptyFile) {
    std::filesystem::create_directory(dir.path / "folder.dat");
    const struct {
        std::string path;
        int answer, code;
    } cases[] = {
        {(dir.path / "missing.dat").string(), 0, 1006},
        {(dir.path / "folder.dat").string(), 0, 1006},
        {file("empty.dat", std::string()), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        zqb_set_last_error(0);
        ListHandler h;
        EXPECT_EQ(run_record_file(get_current_hdbc(), c.path.c_str(), {20}, h), c.answer);
        EXPECT_EQ(ZQB_GetLastError(), c.code);
    }
    EXPECT_EQ(count("ZQHMLIST"), 0);
}

// A data file that another program shrinks between two reads: what was
// read stays whole, what it lost is not there (a short piece), never a fault.
TEST_F(RegDb, ADataFileThatShrinksGivesWhatItStillHolds) {
    const size_t piece = size_t{256} << 10;  // the reader's piece
    const std::string path = file("shrinks.dat", std::string(piece, 'a') + std::string(65536, 'b'));
    DataFile f(path.c_str(), 1024);
    ASSERT_TRUE(f.is_open());
    ASSERT_EQ(f.size(), piece + 65536);
    std::string_view v = f.next(1024);
    ASSERT_GE(v.size(), 1024u);
    EXPECT_EQ(v.substr(0, 4), "aaaa");
    // Everything read but the last ten 'a's.
    ASSERT_EQ(v.size(), piece);
    f.take(piece - 10);
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    v = f.next(1024);
    EXPECT_EQ(v, std::string(10, 'a'));
    f.take(v.size());
    EXPECT_EQ(f.next(1024).size(), 0u);
}

namespace {

// Registration whose progress callback shrinks its file, as another program
// would, once the second record is reported.
struct Shrinking {
    static inline std::string path;
    static inline off_t to = 0;
    static inline bool done = false;
    static int on_progress(int position, int, const char*) {
        if (position == 2 && !done) done = truncate(path.c_str(), to) == 0;
        return 0;
    }
};

std::string jockey_record(int i) {
    char code[8];
    std::snprintf(code, sizeof code, "%05d", i);
    recwriter::Record r("jockey");
    r.set("BKISYCD", code).set("KISYU", u8"騎手").set("MKDATE", 20240105);
    return r.str();
}

std::string results3_line(int i) {
    recwriter::Record r("results3");
    r.set("place", "06").set("date", 20240100 + i % 28 + 1).set("kai", 1).set("nichi", 4).set("race", i % 12 + 1);
    r.set("SEISAI", "x").set("MKDATE", 20240114);
    return r.str();
}

}  // namespace

// Another program shrinks a data file while it is registered: the file fails
// as a short record (1007) and leaves nothing, for the fixed records and for
// the lines alike. Each file is well beyond one read of the reader, so the
// lost part is still to be read when the file shrinks.
TEST_F(RegDb, AFileShrunkInTheMiddleOfItsRegistrationFailsAsAShortRecord) {
    const struct {
        int kind;
        const char* table;
        std::string (*record)(int);
        int length;
    } cases[] = {
        {2, "ZQJOCKEY", jockey_record, 1729},
        {23, "ZQ3SEI3", results3_line, 1050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string data;
        for (int i = 0; i < 600; ++i) data += c.record(i);
        ASSERT_EQ(data.size(), 600u * static_cast<size_t>(c.length));
        Shrinking::path = file("shrinking.dat", data);
        Shrinking::to = 3 * c.length;
        Shrinking::done = false;
        zqb_set_last_error(0);
        EXPECT_EQ(ZQB_register(c.kind, Shrinking::path.c_str(), &Shrinking::on_progress, nullptr), -1);
        ASSERT_TRUE(Shrinking::done) << "the file was not shrunk";
        EXPECT_EQ(ZQB_GetLastError(), 1007);
        EXPECT_EQ(count(c.table), 0);
    }
}

namespace {

// What a registration answered, or nothing when it is still waiting after a
// minute: then the FIFO gets a writer for a moment, which ends the wait.
std::optional<std::pair<int, int>> register_watched(int kind, const std::string& path, const std::string& fifo) {
    auto answer = std::async(std::launch::async, [&] {
        int r = ZQB_register(kind, path.c_str(), nullptr, nullptr);
        return std::make_pair(r, ZQB_GetLastError());
    });
    if (answer.wait_for(std::chrono::minutes(1)) == std::future_status::ready) return answer.get();
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) close(w);
    answer.wait();
    return std::nullopt;
}

}  // namespace

// A FIFO or a device named as a data file is no data file (1006), and the
// registration does not wait for a writer that never comes.
TEST_F(RegDb, AFifoOrADeviceNamedAsADataFileIsNoDataFile) {
    const std::string fifo = (dir.path / "fifo.dat").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        int kind;
        std::string path;
        int code;  // the last error; -1 for a code file, which sets none
    } cases[] = {
        {2, fifo, 1006}, {23, fifo, 1006}, {16, fifo, -1}, {2, "/dev/zero", 1006}, {23, "/dev/null", 1006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.path);
        zqb_set_last_error(0);
        auto answer = register_watched(c.kind, c.path, fifo);
        ASSERT_TRUE(answer) << "the registration waited for a writer";
        EXPECT_EQ(answer->first, -1);
        if (c.code > 0) {
            EXPECT_EQ(answer->second, c.code);
        }
    }
    EXPECT_EQ(count("ZQJOCKEY") + count("ZQ3SEI3"), 0);
}

TEST_F(RegDb, RecordLoopRollsBackOnAnAutoCommitConnectionToo) {
    ZQB_end();
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    std::string path = file("bad.dat", list_record("A000001") + list_record("F000002"));
    ListHandler h;
    EXPECT_EQ(run_record_file(get_current_hdbc(), path.c_str(), {20}, h), 0);
    EXPECT_EQ(count("ZQHMLIST"), 0);
    // The connection commits by itself again afterwards.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into ZQSFLIST (UMACD, BAMEI) values ('X', 'Y')"), 0);
    SQLUINTEGER mode = 0;
    SQLGetConnectAttr(get_current_hdbc(), SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr);
    EXPECT_EQ(mode, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
}

TEST_F(RegDb, DispatcherRefusesUnknownKindsAndKindsWithoutImporter) {
    std::string path = file("x.dat", "");
    for (int kind : {11, 28, -1, 100}) {
        zqb_set_last_error(1009);
        EXPECT_EQ(reg(kind, path), -1) << kind;
        EXPECT_EQ(ZQB_GetLastError(), 1009) << kind;
        EXPECT_TRUE(progress.empty()) << kind;
    }
    // A kind of the table whose importer is not built in.
    ImportFn saved = find_kind(23)->first;
    install_importer(23, 0, nullptr);
    EXPECT_EQ(reg(23, path), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_NO_IMPORTER);
    install_importer(23, 0, saved);
    ZQB_end();
    EXPECT_EQ(reg(2, path), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1001);
}

TEST_F(RegDb, MakeDateRuleRemembersAnswersForAFileOrUntilReset) {
    // Two files, each with one equal-date record; how often the question is
    // asked and what it decides, for every answer.
    static int asked;
    static int answer;
    struct Case {
        int answer;
        int first, second;  // decisions in file 1 and file 2
        int asked;
    } cases[] = {{0, 1, 1, 2}, {1, 1, 1, 1}, {2, 0, 0, 2}, {3, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        asked = 0;
        answer = c.answer;
        ZQB_SetUpdateAnswer([](int remembered) {
            EXPECT_EQ(remembered, -1);
            ++asked;
            return answer;
        });
        zqb_reset_file_answer();
        EXPECT_EQ(zqb_compare_mkdate(20240101, 20240101), c.first);
        EXPECT_EQ(zqb_compare_mkdate(20240101, 20240101), c.first);  // same file: not asked again
        zqb_reset_file_answer();
        EXPECT_EQ(zqb_compare_mkdate(20240101, 20240101), c.second);
        EXPECT_EQ(asked, c.asked);
        // Older and newer never ask.
        EXPECT_EQ(zqb_compare_mkdate(20240101, 20240102), 0);
        EXPECT_EQ(zqb_compare_mkdate(20240102, 20240101), 1);
        EXPECT_EQ(asked, c.asked);
    }
    ZQB_SetUpdateAnswer(nullptr);
    EXPECT_EQ(zqb_compare_mkdate(5, 5), 0);
}

TEST(RegNames, PlaceNamesOfTheirCodes) {
    struct {
        const char* field;
        const char* name;
    } cases[] = {{"00", "京都"}, {"05", "中山"}, {"47", "????"}, {"65", "UAE "},
                 {"79", "ベルギー"}, {"99", "北海"}, {"-1", "????"}, {"100", "????"}, {"  ", "京都"}};
    for (auto& c : cases) {
        int width = static_cast<int>(std::strlen(c.field));
        EXPECT_STREQ(zqb_place_name(c.field, width), c.name) << c.field;
    }
}

TEST(RegNames, RaceLabelsWriteSmallNumbersFullWidth) {
    // place 05, year 2007, meeting 5, day 10, race 12, date 20070415
    recwriter::Record r(64, false);
    r.text(0, 2, "05").text(2, 4, "2007").text(6, 2, "05").text(8, 2, "10").text(10, 2, "12").text(12, 8, "20070415");
    r.text(34, 30, u8"テストホース");
    char buf[ZQB_RACE_LABEL_SIZE];
    EXPECT_STREQ(race_label_odds(r.str().c_str(), buf), "2007年５回中山10日12Ｒ");
    EXPECT_STREQ(race_label_results2(r.str().c_str(), buf), "2007年５回中山10日12Ｒ - テストホース");
    r.text(6, 2, "01").text(8, 2, "03").text(10, 2, "09").text(0, 2, "47");
    EXPECT_STREQ(race_label(r.str().c_str(), buf), "2007年１回????３日９Ｒ");
}

TEST(RecordWriter, PadsConvertsAndRefusesWhatDoesNotFit) {
    recwriter::Record r(16);
    r.text(0, 6, u8"表示").number(6, 4, 42);
    EXPECT_EQ(r.str(), std::string("表示  0042    \r\n"));
    EXPECT_EQ(r.str().substr(0, 4), "\x95\x5C\x8E\xA6");
    EXPECT_THROW(r.text(0, 3, u8"表示"), std::length_error);
    EXPECT_THROW(r.number(0, 2, 123), std::length_error);
    EXPECT_THROW(r.bytes(15, "ab"), std::out_of_range);
    EXPECT_EQ(recwriter::make_record(8, {{0, 2, "ab"}, {4, 2, "cd"}}), "ab  cd\r\n");
}

TEST(Layouts, FieldsStayInsideTheirRecordsAndCoverTheirTables) {
    for (const RecordLayout* l : all_layouts()) {
        SCOPED_TRACE(l->name);
        int end = l->crlf ? l->length - 2 : l->length;
        for (const Field& f : l->fields) EXPECT_LE(f.offset + f.width, end) << f.name;
        for (const Block& b : l->blocks) EXPECT_LE(b.offset + b.stride * (b.count - 1) + b.layout->length, end);
    }
    // Every column a master row writes comes from a field, except those the
    // importer computes.
    struct {
        const char* layout;
        const char* table;
        std::vector<std::string> computed;
    } tables[] = {{"jockey", "ZQJOCKEY", {"STOTAL"}},
                  {"stable", "ZQSTABLE", {"STOTAL"}},
                  {"horse", "ZQHORSE", {}},
                  {"sire", "ZQSIRE", {}},
                  {"pastrun", "ZQSEI2", {"DATAFLG", "RACECD", "UMACD", "KBAMEI", "SYUBOCD", "MKDATE", "JPNFLG"}}};
    for (auto& t : tables) {
        SCOPED_TRACE(t.table);
        const RecordLayout* l = find_layout(t.layout);
        ASSERT_NE(l, nullptr);
        Row row(t.table);
        for (int i = 0; i < row.size(); ++i) {
            bool computed = std::find(t.computed.begin(), t.computed.end(), row.column(i)) != t.computed.end();
            EXPECT_TRUE(computed || find_field(*l, row.column(i))) << row.column(i);
        }
    }
    EXPECT_EQ(Row("ZQSEI2").size(), 112);
    EXPECT_EQ(Row("ZQHORSE").size(), 92);
    EXPECT_EQ(kind_layout(9), find_layout("horse"));
    const Block* runs = find_block(*find_layout("horse"), "pastrun");
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->offset, 1064);  // where the past-run labels read
    EXPECT_EQ(runs->stride, 590);
}

// A name list keeps the first name of each code, whether the code was there
// before the file or came earlier in it; codes that differ only in a
// trailing blank or in a byte after the first stay apart.
TEST_F(RegDb, ListAdderKeepsTheFirstNameOfEachCodeThroughAFile) {
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into ZQSFLIST (UMACD, BAMEI) values ('S000001', 'Stored')"), 0);
    ListAdder sires{"ZQSFLIST", {"UMACD", "BAMEI"}};
    ASSERT_TRUE(sires.prepare(get_current_hdbc()));
    const char* adds[][2] = {
        {"S000001", "Later"},  {"S000002", "First"}, {"S000002", "Second"}, {"S000001", "Again"},
        {"S000002 ", "Blank"}, {"S000003", "Third"}, {"S000002", "Third"},  {"S00000", "Short"},
    };
    for (const auto& a : adds) {
        sires.row().clear();
        sires.row().set_text(0, a[0]);
        sires.row().set_text(1, a[1]);
        ASSERT_TRUE(sires.add()) << a[0];
    }
    using S = std::optional<std::string>;
    EXPECT_EQ(query("select UMACD, BAMEI from ZQSFLIST order by UMACD"),
              (std::vector<std::vector<S>>{{"S00000", "Short"},
                                           {"S000001", "Stored"},
                                           {"S000002", "First"},
                                           {"S000002 ", "Blank"},
                                           {"S000003", "Third"}}));
}

// A statement executed again for each record writes what the row holds at
// that moment: texts of the same length with other bytes, an unchanged
// integer, NULL and back, as each field form leaves them.
TEST_F(RegDb, RowStatementsWriteEachRecordsValues) {
    constexpr Field fields[] = {
        {0, 7, Form::kAsIs, "UMACD"},      {7, 7, Form::kTrimNull, "FCODE"}, {14, 7, Form::kTrim, "MCODE"},
        {21, 8, Form::kNumber, "MKDATE"}, {29, 3, Form::kSqueeze, "FAMILYNO"},
    };
    const RecordLayout layout{"chart test", 32, 21, false, fields};
    Row row{"ZQPHORSE", {"UMACD", "FCODE", "MCODE", "MKDATE", "FAMILYNO"}};
    const Row::Plan plan = row.plan(layout);
    Stmt insert;
    ASSERT_TRUE(insert.prepare(get_current_hdbc(), row.insert_sql()) && row.bind_all(insert));
    ASSERT_TRUE(insert.direct());
    const char* records[] = {
        "A000001F1     M1     202401011 2",  //
        "A000002F2     M2     202401013 4",  // same lengths, other bytes
        "A000003              20240102   ",  // FCODE NULL, the others empty
        "A000004F4     ABCDEFG2024010256 ",  // NULL back to a text
        "A000005F4     ABCDEFG20240102 78",  // the same values again
    };
    for (const char* rec : records) {
        row.clear();
        row.fill(plan, rec);
        ASSERT_TRUE(insert.execute()) << rec;
    }
    using S = std::optional<std::string>;
    EXPECT_EQ(query("select UMACD, FCODE, MCODE, MKDATE, FAMILYNO from ZQPHORSE order by UMACD"),
              (std::vector<std::vector<S>>{{"A000001", "F1", "M1", "20240101", "12"},
                                           {"A000002", "F2", "M2", "20240101", "34"},
                                           {"A000003", std::nullopt, "", "20240102", ""},
                                           {"A000004", "F4", "ABCDEFG", "20240102", "56"},
                                           {"A000005", "F4", "ABCDEFG", "20240102", "78"}}));

    // SQLite plans a GLOB on an indexed column for the pattern it was given;
    // a new pattern of the same length must still be the one matched.
    char pattern[16] = {};
    SQLLEN pattern_ind = SQL_NTS, n_ind = 0;
    int n = -1;
    Stmt glob;
    ASSERT_TRUE(glob.prepare(get_current_hdbc(), "select count(*) from ZQPHORSE where UMACD glob ?;") &&
                glob.bind_text(1, pattern, &pattern_ind) && glob.bind_col_int(1, &n, &n_ind));
    ASSERT_TRUE(glob.direct());
    const std::pair<const char*, int> globs[] = {{"A000001*", 1}, {"A000002*", 1}, {"B000001*", 0}, {"A00000*", 5}};
    for (const auto& [p, expected] : globs) {
        std::snprintf(pattern, sizeof pattern, "%s", p);
        ASSERT_EQ(glob.fetch_first(), 1) << p;
        EXPECT_EQ(n, expected) << p;
    }
}
