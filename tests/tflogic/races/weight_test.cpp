// Announced horse weights from the betting-service client's weight file
// (written by the client against tfwager's loopback betting service) and
// from an outside program's race-day file made here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "peer_process.h"
#include "tfbase/records.h"
#include "tflogic/patodds.h"
#include "tflogic/weight.h"
#include "wager_service.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace {

// 東京 (our place 04) 2008-01-14, meeting 1, day 8, race 10: the service's
// key and the client's file name.
constexpr const char* kRace = "042008011410";
// This spells the same race as the date 20080114, then 05 where kRace has 04, then 01, 08 and 10
// for meeting, day and race. kRace itself runs place, date, race.
constexpr const char* kKey = "200801140501081010";
constexpr const char* kPatName = "w50818a.pat";
// The name carries day 8 as 8 and race 10 as the hexadecimal digit a; the meeting does not appear
// in it.
constexpr const char* kJraName = "UT-58a.JRA";

// Record fields are cells of fixed width, so they are cut by length and not at a terminator. Zero
// bytes survive, which the comparisons with runs of '\0' below rely on.
std::string field(const char* p, size_t n) { return std::string(p, n); }

// Owns one answered array and releases it at the end of the scope. A copy would release the same
// array twice, so an answer stays in the one Weights that received it.
struct Weights {
    explicit Weights(void* p) : p(static_cast<_tagPATWEIGHTREC*>(p)) {}
    ~Weights() { release_data(p); }
    int size() const { return get_rec_size(p); }
    _tagPATWEIGHTREC* p;
};

// A weight file image: date, n, entries (horse, weight, change size, sign).
struct Entry {
    int horse;
    const char* weight;
    int change;
    char sign;
};
// The image is 270 blanks with the date at 0, the count at 86, ten-byte entries from 88 and the
// end byte at 269. The count is written apart from the entries, so a test can announce more
// runners than it lists.
std::string weight_file(const std::string& date, int n, std::initializer_list<Entry> entries, char end = '\n',
                        const char* count = nullptr) {
    std::string f(270, ' ');
    f.replace(0, 8, date);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    f.replace(86, 2, count ? count : buf);
    int e = 0;
    for (const Entry& x : entries) {
        // Horse at 0, weight at 3, change at 6, sign at 8, the rest blank: {2, "480", 4, '1'}
        // becomes "02 480041 ".
        std::string entry(10, ' ');
        std::snprintf(buf, sizeof buf, "%02d", x.horse);
        entry.replace(0, 2, buf);
        entry.replace(3, 3, x.weight);
        std::snprintf(buf, sizeof buf, "%02d", x.change);
        entry.replace(6, 2, buf);
        entry[8] = x.sign;
        // Eighteen entries fit, the last ending at 268. A nineteenth would start at 268 and
        // stretch the image to 278 bytes, so it is left out.
        if (88 + 10 * e + 10 <= 269) f.replace(static_cast<size_t>(88 + 10 * e), 10, entry);
        ++e;
    }
    f[269] = end;
    return f;
}

// Binary mode keeps the end byte as given. The temporary stream closes at the end of the
// statement, so the bytes are written out before the reader opens the file.
void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The path given to set_patpath outlives a single test, so it is set again before and after each
// one; a folder left by use_outside would otherwise carry over.
class LogicWeights : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir(std::string("weights-") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        outside_ = dir_ / "outside";
        fs::create_directories(outside_);
        set_patpath("");
    }
    void TearDown() override { set_patpath(""); }
    void use_outside() { set_patpath((win::from_fs_path(outside_) + "/").c_str()); }
    fs::path dir_, outside_;
};

TEST_F(LogicWeights, TheClientsFileReadsBack) {
    logictest::WagerService s(dir_ / "service");
    s.cmd("RACE 50818a 10 7 0 1520");
    ASSERT_EQ(TFWAGER_GetWeightInfo("AB12CD34", kKey), 1);
    // Checked before the read, so that a missing download is not mistaken for a fault in reading
    // the file.
    ASSERT_TRUE(fs::exists(s.cache() / kPatName));
    Weights w(get_patweight2code(kRace, "01", "08"));
    ASSERT_TRUE(w.p);
    ASSERT_EQ(w.size(), 10);
    // The service's cells: 440 + 3h, changes +4, -12, 0, then -4, +5, ...
    const char* change[10] = {"+04", "-12", "000", "-04", "+05", "-01", "   ", "-03", "+02", "-00"};
    for (int h = 1; h <= 10; ++h) {
        // Records stand by horse number, horse h at index h - 1. The weights run from 443 for
        // horse 1 to 470 for horse 10.
        const _tagPATWEIGHTREC& r = w.p[h - 1];
        char num[8];
        std::snprintf(num, sizeof num, "%02d", h);
        EXPECT_EQ(field(r.RACECD, 12), kRace);
        EXPECT_EQ(field(r.DATE, 8), "20080114");
        EXPECT_EQ(field(r.UMABAN, 2), num);
        if (h == 7) {  // scratched: no weight
            EXPECT_EQ(field(r.WEIGHT, 3), "   ");
            continue;
        }
        EXPECT_EQ(field(r.WEIGHT, 3), std::to_string(440 + 3 * h)) << h;
        EXPECT_EQ(field(r.CHANGE, 3), change[h - 1]) << h;
    }
}

// The client's file is dated a year early, so it must be passed over: first with nothing to fall
// back on, then with the outside file, and last replaced by one of the right day.
TEST_F(LogicWeights, AStaleClientFileFallsBackToTheOutsideOne) {
    logictest::WagerService s(dir_ / "service");
    write(s.cache() / kPatName, weight_file("20070114", 2, {{1, "500", 2, '1'}, {2, "480", 0, '3'}}));
    write(outside_ / kJraName, weight_file("20080114", 3, {{3, "470", 6, '2'}, {1, "455", 0, '9'}}));
    {
        Weights w(get_patweight2code(kRace, "01", "08"));
        ASSERT_TRUE(w.p);
        EXPECT_EQ(w.size(), 0);  // no outside folder yet
    }
    use_outside();
    Weights w(get_patweight2code(kRace, "01", "08"));
    ASSERT_TRUE(w.p);
    ASSERT_EQ(w.size(), 3);
    // The outside file lists horse 3 before horse 1, yet horse 1 comes first: an entry is placed
    // by its number, not by its position in the file.
    EXPECT_EQ(field(w.p[0].WEIGHT, 3), "455");
    // Sign '9' is none of the signs '1', '2' and '3' used for plus, minus and no change, so the
    // change stays blank while the weight is kept.
    EXPECT_EQ(field(w.p[0].CHANGE, 3), "   ");
    // The five fields take 12 + 8 + 2 + 3 + 3 = 28 bytes, and a runner without an entry leaves all
    // of them zero.
    EXPECT_EQ(field(reinterpret_cast<const char*>(&w.p[1]), 28), std::string(28, '\0'));  // not listed
    EXPECT_EQ(field(w.p[2].UMABAN, 2), "03");
    EXPECT_EQ(field(w.p[2].CHANGE, 3), "-06");
    // The client's file of this day wins.
    write(s.cache() / kPatName, weight_file("20080114", 1, {{1, "501", 2, '1'}}));
    // The outside file still stands with its three runners, so a size of 1 shows which file was
    // read.
    Weights c(get_patweight2code(kRace, "01", "08"));
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(field(c.p[0].WEIGHT, 3), "501");
    EXPECT_EQ(field(c.p[0].CHANGE, 3), "+02");
}

TEST_F(LogicWeights, FilesThatDoNotFitAreSkipped) {
    use_outside();
    TFWAGER_SetDataSavePath("");
    // The size is the announced count, not the number of entries; 0 stands for a file that is
    // refused as a whole.
    struct Case {
        const char* name;
        std::string bytes;
        int size;
    };
    // The good image is also cut to 269 bytes for the "short" case, which loses just its end byte.
    std::string good = weight_file("20080114", 2, {{2, "480", 4, '1'}, {1, "470", 0, '3'}});
    const Case cases[] = {
        {"good", good, 2},
        {"carriage return", weight_file("20080114", 2, {{1, "470", 0, '3'}}, '\r'), 2},
        {"short", good.substr(0, 269), 0},
        {"other date", weight_file("20080113", 2, {{1, "470", 0, '3'}}), 0},
        {"wrong line end", weight_file("20080114", 2, {{1, "470", 0, '3'}}, ' '), 0},
        {"thirty runners", weight_file("20080114", 30, {{1, "470", 0, '3'}}), 0},
        {"count not digits", weight_file("20080114", 2, {{1, "470", 0, '3'}}, '\n', "x2"), 0},
        // Horse numbers 0 and 25 are outside the runners: skipped.
        {"numbers outside", weight_file("20080114", 18, {{0, "470", 0, '3'}, {25, "480", 0, '3'}, {18, "490", 1, '1'}}), 18},
    };
    // Each round overwrites the same file, so an answer kept from an earlier round would show up
    // as a wrong size.
    for (const Case& c : cases) {
        write(outside_ / kJraName, c.bytes);
        Weights w(get_patweight2code(kRace, "01", "08"));
        // A refused file still gives an array, with no records in it, and not a null pointer.
        ASSERT_TRUE(w.p) << c.name;
        EXPECT_EQ(w.size(), c.size) << c.name;
        if (std::string(c.name) == "numbers outside") {
            for (int i = 0; i < 17; ++i)
                EXPECT_EQ(field(reinterpret_cast<const char*>(&w.p[i]), 28), std::string(28, '\0')) << i;
            EXPECT_EQ(field(w.p[17].WEIGHT, 3), "490");
            EXPECT_EQ(field(w.p[17].CHANGE, 3), "+01");
        }
    }
}

TEST_F(LogicWeights, NamesOfEveryPlaceAndNumbersBeyondOneDigit) {
    use_outside();
    TFWAGER_SetDataSavePath("");
    // Place 10 is letter '0'; day 12 is written in decimal, race 15 as 'f'.
    write(outside_ / "UT-012f.JRA", weight_file("20080114", 1, {{1, "470", 0, '3'}}));
    Weights ten(get_patweight2code("102008011415", "03", "12"));
    ASSERT_TRUE(ten.p);
    EXPECT_EQ(ten.size(), 1);
    // Place 11 and race 16 lie one past the highest values named above; race 16 would also need a
    // second hexadecimal digit.
    for (const char* code : {"112008011401", "042008011416"}) {
        Weights w(get_patweight2code(code, "01", "08"));
        ASSERT_TRUE(w.p) << code;
        EXPECT_EQ(w.size(), 0) << code;
    }
    Weights k(get_patweight2code(kRace, "16", "08"));
    ASSERT_TRUE(k.p);
    EXPECT_EQ(k.size(), 0);
    // Ten characters hold the place and the date but no race number, and the answer is again an
    // empty array.
    Weights shortcode(get_patweight2code("0420080114", "01", "08"));
    ASSERT_TRUE(shortcode.p);
    EXPECT_EQ(shortcode.size(), 0);
}

}  // namespace
