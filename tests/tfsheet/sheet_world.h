// The sheet printer's tests: a copy of the registered sample world (made
// once per build by the CTest fixture tfsheet_world) opened as the query
// library opens it, races, runs and horses added from record-writer files,
// betting-service odds as ".JRA" files, and the PDF read back with poppler.
#pragma once
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gui_support.h"
#include "peer_process.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "tfbase/bracket.h"
#include "tfbase/records.h"
#include "tflogic/code_table.h"
#include "tflogic/db.h"
#include "tflogic/patodds.h"
#include "tfsheet/layout.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "tfwager.h"
#include "ui/dc.h"
#include "ui/msgbox.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_register.h"

namespace sheettest {

namespace fs = std::filesystem;

// The sample world's graded race: 京都金杯, 京都 on 5 January 2008, race 11.
inline std::string graded_race() {
    // The query runs once per process, on the first call, and later calls return the kept code.
    // The database must be open by that first call, and if no race matches, the empty string is
    // kept as well. A kept code stays valid from test to test because SetUp() copies the same
    // sample world each time.
    static std::string code = [] {
        auto r = sqltest::rows(get_current_hdbc(),
                               "select RACECD from ZQDEN1 where GRADE in ('0','1','2') order by RACECD");
        return r.empty() ? std::string() : r[0][0].value_or("");
    }();
    return code;
}

// The literals in these tests are CP932, while the record writer takes UTF-8, so Japanese text
// passes through here before Record::set().
inline std::string u8(const char* cp932) { return win::cp932_to_utf8(cp932); }

// A runner of a race card made by the test.
struct CardRunner {
    // Needs at least five characters: card() and horse() append everything from the sixth on to
    // the horse's name, and substr(5) throws on a shorter code.
    std::string umacd;
    // Called after card() has filled in its defaults, so it can override them as well as add
    // fields. It may be left empty.
    std::function<void(recwriter::Record&)> fields;  // more fields of its racecard2 record
};

// One past run of a horse made by the test (the horse record's run block).
struct PastRun {
    // Two digits of racecourse, eight of date and two of race number: "052007120902" is course 05,
    // 9 December 2007, race 02. horse() cuts the fields out by position.
    std::string race;  // 12 digits
    char surface = '1', direction = '0';
    int distance = 1600;
    int runners = 12;
    int place = 1;
    // Four two-digit corner positions run together. horse() parses each pair as a number, so all
    // eight digits must be there.
    std::string corners = "00000000";
    int umaban = 1;  // horses of one race need their own numbers
};

// Gives each test its own copy of the sample database, which the test fills through horse(),
// card() or field() before printing. The database connection, code table, print settings and
// environment variable belong to the process, so two of these tests can't run side by side in one
// process. A derived fixture that overrides SetUp() or TearDown() has to call the ones here.
class SheetWorld : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::path world = TFSHEET_WORLD;
        // FAIL() leaves SetUp() at once. GoogleTest then skips the test body but still runs
        // TearDown(), which therefore also runs when nothing was opened.
        if (!fs::exists(world / "done")) FAIL() << "the sample world is missing: " << world;
        root_ = testsupport::scratch_dir(std::string("sheet-") + info->name());
        // Work on a copy, because the tests register records and run SQL that would otherwise
        // change the world shared by the whole build.
        fs::copy(world / "dbf", root_ / "dbf", fs::copy_options::recursive);
        fs::create_directories(root_ / "data");
        // Joining an empty name gives the path a trailing separator, so init_db_ex() receives the
        // folder in that form.
        data_ = root_ / "data" / "";
        // Success is 1 here but 0 for the two calls after it. The order is database, query
        // library, code table, and TearDown() closes in reverse.
        ASSERT_EQ(ZQB_start_c(win::from_fs_path(root_ / "dbf" / "zq3db.mdb").c_str()), 1);
        ASSERT_EQ(init_db_ex(win::from_fs_path(data_).c_str(), 0), 0);
        ASSERT_EQ(init_code_table(), 0);
        TFWAGER_SetDataSavePath("");
        set_patpath("");
        pdf_ = root_ / "sheet.pdf";
        // Sends the printed output to the file that pdf_text(), pdf_pages() and page_image() read
        // back.
        setenv("TURFORA_PRINT_PDF", pdf_.string().c_str(), 1);
        // Print settings outlive a test within the process, so they are put back to known values
        // here, with all four page flags on.
        int all[4] = {1, 1, 1, 1};
        set_printpage(all);
        set_color_mode(0);
        set_bmargin(0);
        set_race_interval(60);
    }
    void TearDown() override {
        // The race data goes first, while the code table and the database it was loaded with are
        // still open.
        tfsheet::release_race_data();
        unsetenv("TURFORA_PRINT_PDF");
        set_patpath("");
        term_code_table();
        ZQB_end();
    }

    // Callback for ZQB_register() that ignores its arguments and returns 0; reg() expects the
    // registration to finish with 0 when it is used.
    static int quiet(int, int, const char*) { return 0; }
    // Registers the records as a file of the kind.
    void reg(int kind, const std::vector<recwriter::Record>& records) {
        // The counter keeps names apart, as in kind5-1.zq3 and kind5-2.zq3, so registering a kind
        // twice in a test doesn't overwrite the earlier file.
        auto path = root_ / ("kind" + std::to_string(kind) + "-" + std::to_string(++files_) + ".zq3");
        recwriter::write_file(path, recwriter::join(records));
        // A failed ASSERT returns from this function alone. The calling helper and the test carry
        // on unless they check HasFatalFailure().
        ASSERT_EQ(ZQB_register(kind, win::from_fs_path(path).c_str(), &quiet, nullptr), 0) << "kind " << kind;
    }
    // For statements that return no rows. The change is committed before returning, so later reads
    // in the test can rely on it.
    static void exec(const std::string& sql) {
        SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
        ASSERT_NE(st, nullptr) << sql;
        ZQB_freehstmt(st);
        ASSERT_EQ(ZQB_commit(1), 0);
    }
    static sqltest::Rows rows(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }

    // A horse with its latest runs (registered as the horse and as its runs).
    void horse(const std::string& umacd, const std::vector<PastRun>& runs = {},
               const std::function<void(recwriter::Record&)>& fields = {}) {
        recwriter::Record r("horse");
        r.set("UMACD", umacd).set("KBAMEI", u8("テストホース") + umacd.substr(5)).set("SYUBOCD", "2000001");
        r.set("FNAME", u8("テストサイアー")).set("MNAME", u8("テストマザー")).set("MFNAME", u8("テストグランサイア"));
        // The making date is just a rising number here: the first record gets 20071232, which is
        // no calendar day. The counter is shared with card().
        r.set("KEIROCD", "01").set("SEIBET", "0").set("NENREI", 4).set("MKDATE", 20071231 + ++serial_);
        // The record's run block is filled for at most five runs, and further ones are dropped
        // without an error. Index 0 is meant for the newest run, as field() passes them.
        for (size_t k = 0; k < runs.size() && k < 5; ++k) {
            const PastRun& p = runs[k];
            int i = static_cast<int>(k);
            r.set("pastrun", i, "BASYOCD", p.race.substr(0, 2)).set("pastrun", i, "year", p.race.substr(2, 4));
            r.set("pastrun", i, "KAI", "01").set("pastrun", i, "KAISAI", "01");
            r.set("pastrun", i, "RACE", p.race.substr(10, 2)).set("pastrun", i, "NEGAHI", std::stoll(p.race.substr(2, 8)));
            r.set("pastrun", i, "SHIBADA", std::string(1, p.surface)).set("pastrun", i, "USA", std::string(1, p.direction));
            r.set("pastrun", i, "KYORI", p.distance).set("pastrun", i, "TOSU", p.runners);
            r.set("pastrun", i, "UMABAN", p.umaban);
            char place[8];
            // Places are stored as two-digit text, so 1 becomes "01", and the same text goes into
            // both place fields.
            std::snprintf(place, sizeof place, "%02d", p.place);
            r.set("pastrun", i, "CYAKJUN", place).set("pastrun", i, "NYUCYAK", place);
            // Corners "03051012" give TUKA1 to TUKA4 the values 3, 5, 10 and 12.
            for (int c = 0; c < 4; ++c)
                r.set("pastrun", i, "TUKA" + std::to_string(c + 1), std::stoll(p.corners.substr(2 * static_cast<size_t>(c), 2)));
        }
        // Runs last, so the caller can replace any default or run field set above.
        if (fields) fields(r);
        reg(0, {r});
        // The same record is registered a second time under kind 9 to add its runs. A horse
        // without runs skips this.
        if (!runs.empty()) reg(9, {r});
    }

    // A race card: its race record (with more fields) and its runners.
    void card(const std::string& code, const std::vector<CardRunner>& runners,
              const std::function<void(recwriter::Record&)>& fields = {}) {
        // Both record types hold the same race key, but racecard1 names some of its fields in
        // capitals and racecard2 in small letters. Code "082008011211" gives place 08, year 2008,
        // race 11 and date 20080112, while the meeting and day are fixed at 01 and 02.
        auto head = [&](recwriter::Record& r, bool upper) {
            r.set(upper ? "BASYOCD" : "place", code.substr(0, 2)).set("year", code.substr(2, 4));
            r.set(upper ? "KAI" : "kai", "01").set(upper ? "KAISAI" : "nichi", "02");
            r.set(upper ? "RACE" : "race", code.substr(10, 2)).set("date", code.substr(2, 8));
        };
        recwriter::Record race("racecard1");
        head(race, true);
        race.set("NSEIGEN", "3").set("JYONS", "5").set("JYOKEN1", "00004").set("SHIBADA", "1").set("USA", "0");
        race.set("KYORI", 1600).set("TOSU", static_cast<long long>(runners.size())).set("HASOU", "15:25");
        // A newer making date each time, so that a card made again replaces
        // the one before.
        const long long made = std::stoll(code.substr(2, 8)) + ++serial_;
        // The race and its runners share one making date, so a card made again replaces both
        // together.
        race.set("MKDATE", made);
        if (fields) fields(race);
        reg(5, {race});
        std::vector<recwriter::Record> recs;
        int n = 0;
        for (const CardRunner& c : runners) {
            recwriter::Record r("racecard2");
            head(r, false);
            ++n;
            // Horse numbers follow the order of the list, starting at 1. The bracket is worked out
            // from the field size as well as the number, so adding a runner can move others to a
            // different bracket.
            r.set("WAKBAN", frame_of(static_cast<int>(runners.size()), n)).set("UMABAN", n).set("UMACD", c.umacd);
            r.set("KBAMEI", u8("テストホース") + c.umacd.substr(5)).set("SEIBET", "0").set("NENREI", 4);
            r.set("KINRYO", 560).set("BKISYCD", "01001").set("BKISYU", u8("騎手")).set("BKYUSCD", "01001");
            r.set("BKYUSYA", u8("厩舎")).set("KYSYOZOK", "00").set("MKDATE", made);
            if (c.fields) c.fields(r);
            recs.push_back(r);
        }
        // With no runners the race record stands alone, with TOSU 0, and no runner file is
        // written.
        if (!recs.empty()) reg(12, recs);
    }

    // A field of n runners of the test's own, each with five runs before
    // the race, and the race card of `code` (race day 12 January 2008).
    void field(const std::string& code, int n) {
        static const char* const names[] = {"ハヤテノカゼ", "ミドリノオカ", "ユキアカリ", "ホシノシズク", "カゼノウタ",
                                            "アサギリノミネ", "ソラノカケハシ", "ハルカゼドリーム", "ツキミソウ",
                                            "トオイヤマナミノムコウガワヘ", "ヨゾラ", "ナミノリ", "イナズマ",
                                            "コハルビヨリ", "アカツキ", "シズカナモリ", "ユウヒ", "フユノタビ"};
        static const char* const dams[] = {"ハナノミチ", "Quiet Harbor", "ミナモ", "サザナミ"};
        static const char* const grand[] = {"ミナミカゼ", "Northern Lantern", "タイヨウ", "Silver Brook"};
        // Eight marks, two of them blanks, taken by i % 8: the runners at index 5 and 7 get no
        // mark.
        static const char* const marks = "01234 9 ";
        static const char* const kicd[] = {"00", "01", "02", "03", "04", "05", "06", "21", "26", "07"};
        std::vector<CardRunner> runners;
        for (int i = 0; i < n; ++i) {
            char umacd[16];
            // The modulo keeps the code at seven characters; the first runner is 9700001.
            std::snprintf(umacd, sizeof umacd, "97%05d", (i + 1) % 100000);
            std::vector<PastRun> runs;
            // Newest first, matching the order of the run block, and all before the race day.
            static const char* const days[] = {"20071201", "20071110", "20071020", "20070915", "20070805"};
            for (int k = 0; k < 5; ++k) {
                PastRun p;
                // For i = 2 and k = 0 this gives "022007120101": course 02, 1 December 2007, race
                // 01.
                p.race = std::string(1, '0') + std::to_string((i + k) % 10) + days[k] + "0" + std::to_string(1 + k);
                p.surface = (i + k) % 3 ? '1' : '0';
                p.direction = "012"[(i * 7 + k) % 3];
                p.distance = 1200 + 200 * ((i + k) % 5);
                p.runners = 10 + (i + k) % 9;
                p.place = 1 + (i * 3 + k) % 12;
                char corners[16];
                // For i = 3 and k = 2 this gives "04060412". Each part stays between 1 and 12, so
                // the text is exactly the eight digits horse() expects.
                std::snprintf(corners, sizeof corners, "%02d%02d%02d%02d", 1 + i % 9, 1 + (i + k) % 9, 2 + k, p.place);
                p.corners = corners;
                // Runners ten apart in the list, such as i = 0 and i = 10, get the same past race
                // codes, so their horse numbers must differ.
                p.umaban = i + 1;
                runs.push_back(p);
            }
            // Capturing by reference is fine here because horse() calls this before it returns,
            // within the same turn of the loop.
            horse(umacd, runs, [&](recwriter::Record& r) {
                r.set("KBAMEI", u8(names[i % 18]));
                r.set("FNAME", u8(i % 2 ? "アマノガワ" : "クモノウエ"));
                // A set high bit in the first byte marks a CP932 Japanese name, which needs
                // converting; the ASCII names go in unchanged.
                r.set("MNAME", dams[i % 4][0] & 0x80 ? u8(dams[i % 4]) : dams[i % 4]);
                r.set("MFNAME", grand[i % 4][0] & 0x80 ? u8(grand[i % 4]) : grand[i % 4]);
                char coat[4];
                std::snprintf(coat, sizeof coat, "%02d", 1 + i % 8);
                r.set("KEIROCD", coat).set("TKYO", std::string(1, "1230"[i % 4]));
                r.set("SYOKIN", 12345 * (i + 1) % 10000000).set("SYOKIN3", 500);
                r.set("BSEISAN", u8(i % 2 ? "ミナミ牧場" : "キタノ牧場"));
            });
            // The index is captured by value because card() calls this after the loop has ended,
            // when a reference to it would dangle. The name tables are static and need no capture.
            runners.push_back({umacd, [&, i](recwriter::Record& r) {
                                   r.set("KBAMEI", u8(names[i % 18]));
                                   r.set("SEIBET", std::string(1, "012"[i % 3])).set("NENREI", 3 + i % 5);
                                   r.set("BLINK", i % 4 == 1 ? "1" : " ").set("BYOSO", std::string(1, marks[i % 8]));
                                   r.set("KAWARIF", i % 5 == 0 ? "1" : " ").set("UMAKICD", kicd[i % 10]);
                                   r.set("RTMKMM", std::string(1, " 123"[i % 4]));
                                   // Index 0, 8 and 16 get "60", index 4 and 12 get "30", and the
                                   // rest "00".
                                   r.set("KYSYOZOK", i % 4 == 0 ? (i % 8 ? "30" : "60") : "00");
                                   r.set("RATING", 800 + 7 * i).set("KINRYO", 540 + 5 * (i % 4));
                                   r.set("BBANUSI", u8(i % 2 ? "ヤマダ商事" : "カワカミ"));
                                   r.set("BKISYU", u8(i % 3 ? "ミナミ" : "キタヤマ")).set("BKYUSYA", u8("ハヤシ"));
                               }});
        }
        // The horses are already registered at this point. These values are laid over card()'s
        // defaults for the race record.
        card(code, runners, [](recwriter::Record& r) {
            r.set("TOKU15", u8("テスト記念")).set("JUKAIS", 12).set("GRADE", "2").set("IPNTOK", "3");
            r.set("BEBAHN", u8("別定")).set("JYOHUK1", "03").set("JYOHUK2", " 1");
            r.set("SHOKIN1", 38000000).set("SHOKIN2", 15000000).set("SHOKIN3", 9500000).set("SHOKIN4", 5700000);
            r.set("SHOKIN5", 3800000).set("STIMER", "1335").set("STIMEO", "1352").set("PACE", "1");
            r.set("CRECFLG", "0").set("CR", 0, "NEGAHI", 20061015).set("CR", 0, "TIME", "1337");
            r.set("CR", 0, "KBAMEI", u8("ハヤブサノツバサ")).set("CR", 0, "KINRYO", 570).set("CR", 0, "KISYU", u8("ミナミ"));
            r.set("KR", 0, "NEGAHI", 20050506).set("KR", 0, "TIME", "1322").set("KR", 0, "KBAMEI", u8("イカズチ"));
            r.set("KR", 0, "KINRYO", 575).set("KR", 0, "KISYU", u8("キタヤマ")).set("KR", 0, "BASYOCD", "04");
        });
    }

    // A win-odds file of the outside betting program for the race, so that
    // it has betting-service odds.
    void betting_odds(const std::string& code) {
        fs::path pat = root_ / "pat";
        fs::create_directories(pat);
        set_patpath((win::from_fs_path(pat) + "\\").c_str());
        // Course characters of the betting service by racecourse code.
        static const char course[] = "897a563412";
        // The table has ten entries, so the racecourse code must lie between 00 and 09; 08 gives
        // '1'.
        int place = std::stoi(code.substr(0, 2));
        // The race has to be registered first, through card() or field(), since its meeting, day
        // and field size are copied into the odds file.
        auto r = rows("select KAI, KAISAI, TOSU from ZQDEN1 where RACECD='" + code + "'");
        ASSERT_EQ(r.size(), 1u);
        int nichi = std::stoi(r[0][1].value_or("1"));
        int race = std::stoi(code.substr(10, 2));
        char name[32];
        // Course 08, day 2, race 11 gives ZO-12b.JRA: the race number is a single hexadecimal
        // digit.
        std::snprintf(name, sizeof name, "ZO-%c%d%c.JRA", course[place], nichi, "0123456789abcdef"[race]);
        // The file is a fixed-size image of blanks with values at set offsets. Each replacement
        // below is as long as the part it covers, so the size stays 828 and nothing shifts.
        std::string img(828, ' ');
        img.replace(0, 8, code.substr(2, 8));
        char kai[3], day[3], tosu[3];
        std::snprintf(kai, sizeof kai, "%02d", std::stoi(r[0][0].value_or("1")));
        std::snprintf(day, sizeof day, "%02d", nichi);
        std::snprintf(tosu, sizeof tosu, "%02d", std::stoi(r[0][2].value_or("8")));
        img.replace(36, 2, kai);
        img.replace(38, 2, day);
        img[42] = '0';
        img.replace(44, 4, "1000");
        img.replace(104, 2, "AB");
        img.replace(140, 2, tosu);
        // Odds for horse 1 alone, in 18 characters; the places of the other runners stay blank
        // whatever TOSU says.
        img.replace(142, 18, "001  2.5  1.1  1.4");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next line reads it back.
        std::ofstream(pat / name, std::ios::binary) << img;
        void* a = get_patodds2code(code.c_str());
        ASSERT_EQ(get_rec_size(a), 1) << "the odds file is read";
        release_data(a);
    }

    // The PDF's text, and its pages.
    std::string pdf_text(int page = 0) const {
        // Page 0 stands for the whole document; real pages count from 1.
        std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        return guitest::run("pdftotext -layout" + range + " '" + pdf_.string() + "' - 2>/dev/null");
    }
    int pdf_pages() const {
        std::string info = guitest::run("pdfinfo '" + pdf_.string() + "' 2>/dev/null");
        auto at = info.find("Pages:");
        // Skips the six characters of "Pages:", and atoi() passes over the spaces that follow.
        // Without that line, as when the PDF is missing, the count is 0.
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    // A page as an image at dpi, also kept as artefacts/sheet/<name>.png.
    QImage page_image(int page, int dpi, const std::string& name) const {
        fs::path out = guitest::artefact_dir("sheet") / name;
        // With -singlefile pdftoppm adds just ".png" to the name and no page number, which is why
        // the path loaded below is known in advance.
        guitest::run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                     std::to_string(page) + " -png -singlefile '" + pdf_.string() + "' '" + out.string() + "'");
        // If no picture was written, the result is a null QImage, which the caller can test with
        // isNull().
        return QImage(QString::fromStdString(out.string() + ".png"));
    }

    fs::path root_, data_, pdf_;
    int files_ = 0;
    // Shared by horse() and card() and never reset within a test, so a record registered again
    // gets a higher making date.
    int serial_ = 0;
};

// Words of a page with their boxes, from pdftotext -bbox (points).
struct Word {
    // Taken as it stands in the HTML, so an ampersand reads "&amp;" here, unlike in text_runs(),
    // which decodes it.
    std::string text;  // UTF-8
    double x0, y0, x1, y1;
};
inline std::vector<Word> words(const fs::path& pdf, int page) {
    std::string html = guitest::run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                    " '" + pdf.string() + "' - 2>/dev/null");
    std::vector<Word> out;
    size_t at = 0;
    while ((at = html.find("<word ", at)) != std::string::npos) {
        Word w{};
        // Searches from the start of the current word's tag, so it finds that word's own attribute
        // first; atof() stops at the closing quote.
        auto num = [&](const char* key) {
            size_t k = html.find(key, at);
            return k == std::string::npos ? 0.0 : std::atof(html.c_str() + k + std::strlen(key));
        };
        w.x0 = num("xMin=\"");
        w.y0 = num("yMin=\"");
        w.x1 = num("xMax=\"");
        w.y1 = num("yMax=\"");
        size_t gt = html.find('>', at), end = html.find("</word>", at);
        // Output cut off in the middle of a word ends the list, and the words found before it are
        // kept.
        if (gt == std::string::npos || end == std::string::npos) break;
        w.text = html.substr(gt + 1, end - gt - 1);
        out.push_back(w);
        at = end;
    }
    return out;
}

}  // namespace sheettest
