// The all-odds record from odds files the betting-service client writes
// against tfwager's loopback betting service, and from ".JRA" files of an
// outside betting program made here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "odds_model.h"
#include "peer_process.h"
#include "sample_data.h"
#include "tfbase/records.h"
#include "tflogic/patodds.h"
#include "wager_service.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// The loopback betting service's odds model.
using wagertest::odds_model::bracket;
using wagertest::odds_model::exacta;
using wagertest::odds_model::place_hi;
using wagertest::odds_model::place_lo;
using wagertest::odds_model::quinella;
using wagertest::odds_model::trifecta;
using wagertest::odds_model::trio;
using wagertest::odds_model::wide_hi;
using wagertest::odds_model::wide_lo;
using wagertest::odds_model::win;

// The width is only a minimum: pad(25, 5) gives "00025", but a value with more than w digits comes
// out longer and can't match a fixed-width field.
std::string pad(long long v, int w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", w, v);
    return buf;
}
// A field that holds no number carries one sign and blanks up to its width. The width must be at
// least 1, since w - 1 is cast to an unsigned size.
std::string marker(char c, int w) { return c + std::string(static_cast<std::size_t>(w - 1), ' '); }

// The record as a text, and its fields.
struct Rec {
    // Empty when take() got no record. at() throws on an offset past the end, so the tests assert
    // the size before they read fields.
    std::string b;
    std::string at(std::size_t off, std::size_t w) const { return b.substr(off, w); }
    // Fifteen bytes per horse from offset 43, as three five-digit odds in tenths: k is 0 for win,
    // 1 for place low, 2 for place high. Place low of horse 8 lies at 43 + 105 + 5 = 153.
    std::string win(int h, int k) const { return at(43 + 15 * (h - 1) + 5 * k, 5); }
    // Brackets pair with themselves too, so there are 36 slots of five bytes: 313 + 180 = 493,
    // where the pairs of horses begin.
    std::string waku(int a, int b_) const { return at(313 + 5 * calc_wakupos(a, b_), 5); }
    // Each of the 153 pairs with a < b has three seven-byte odds: quinella, wide low, wide high.
    // 493 + 153 * 21 = 3706 is the start of the exacta block.
    std::string uma(int a, int b_, int k) const { return at(493 + 21 * calc_umapos(a, b_) + 7 * k, 7); }
    // A full 18 by 18 square, because order counts; a horse paired with itself keeps a slot that
    // never holds odds. 3706 + 324 * 7 = 5974 starts the trio block.
    std::string umatan(int a, int b_) const { return at(3706 + 7 * ((a - 1) * 18 + b_ - 1), 7); }
    // The arguments must ascend, as calc_3rfpos numbers only the 816 unordered combinations. 5974
    // + 816 * 7 = 11686 starts the trifecta block.
    std::string sanfuku(int a, int b_, int c) const { return at(5974 + 7 * calc_3rfpos(a, b_, c), 7); }
    // Nine bytes instead of seven. Like the exacta it has slots for repeated horses, which the
    // tests expect to read '-'.
    std::string santan(int a, int b_, int c) const { return at(11686 + 9 * calc_3rtpos(a, b_, c), 9); }
};

// Takes the one record of an array (and frees it); an empty Rec for an
// empty array.
Rec take(void* a) {
    Rec r;
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value. A
    // null array therefore fails the test and still gives the caller an empty Rec.
    EXPECT_NE(a, nullptr);
    if (!a) return r;
    if (get_rec_size(a) == 1) r.b.assign(static_cast<const char*>(a), sizeof(_tagPATODDS));
    else EXPECT_EQ(get_rec_size(a), 0);
    // The bytes were copied into the Rec above, so the array can go here, also when its count was
    // not the expected one.
    release_data(a);
    return r;
}

// Counts the differences of a block and names the first.
class BlockCheck {
public:
    explicit BlockCheck(const char* name) : name_(name) {}
    // Only the first difference keeps its text. The trifecta block alone makes 5832 comparisons,
    // and one wrong offset would otherwise print thousands of failures.
    void operator()(const std::string& got, const std::string& want, const std::string& where) {
        if (got == want) return;
        if (!bad_++) first_ = where + ": got [" + got + "] expected [" + want + "]";
    }
    // The verdict comes when the object goes out of scope, which is why every block of the record
    // is checked inside its own pair of braces.
    ~BlockCheck() { EXPECT_EQ(bad_, 0) << name_ << ", first: " << first_; }

private:
    const char* name_;
    int bad_ = 0;
    std::string first_;
};

// A third number of 0 is left out, so combo(3, 4) is "3-4". The win loop passes 0 as second number
// and gets labels such as "3-0".
std::string combo(int a, int b, int c = 0) {
    return std::to_string(a) + "-" + std::to_string(b) + (c ? "-" + std::to_string(c) : "");
}

class LogicPatOdds : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("patodds");
        // Both folders are set through free functions and outlast a fixture object, so they are
        // emptied around each test; otherwise one test's files could turn up in the next.
        set_patpath("");
    }
    void TearDown() override {
        set_patpath("");
        TFWAGER_SetDataSavePath("");
    }
    fs::path dir_;
};

// Kokura (course "a"), meeting 2, day 12 ("c"), race 10 ("a"); horses 1, 12
// and 17 scratched; from first horse 15 the trifecta page shows whole odds.
TEST_F(LogicPatOdds, BettingServiceFilesFillEveryBlock) {
    logictest::WagerService s(dir_ / "wager");
    // The last figure of the RACE command. The service adds it to the model's odds in tenths, so
    // every expected number below is the model's value plus k.
    const int k = 11;
    const std::set<int> out{1, 12, 17};
    // After the race's file name part come the runners, the scratched horses, the state, the time
    // and the shift k. State, time and runners return in the record's header below.
    ASSERT_EQ(s.cmd("RACE a082ca 18 1,12,17 0 1459 11"), "OK");
    ASSERT_EQ(TFWAGER_GetOdds("AB12CD34", "200808171002121018", 0x3F), 5);
    ASSERT_TRUE(fs::exists(s.cache() / "fa082ca.pat"));

    Rec r = take(get_tfwagerodds2code("032008081710", "02", "12"));
    ASSERT_EQ(r.b.size(), sizeof(_tagPATODDS));
    // The 43 header bytes in order: race code 12, date 8, meeting 2, day 2, state 1, time 4,
    // runners 2, two bytes that are blank here, eight block flags, two zeros.
    EXPECT_EQ(r.at(0, 43), "032008081710" "20080817" "02" "12" "0" "1459" "18" "  " "11111111" "00");

    // One scratched horse is enough to void a combination, so this asks whether at least one of
    // the given numbers is in the set.
    auto scr = [&](std::initializer_list<int> hs) {
        for (int h : hs)
            if (out.count(h)) return true;
        return false;
    };
    {
        BlockCheck c("win and place");
        for (int h = 1; h <= 18; ++h) {
            bool x = scr({h});
            c(r.win(h, 0), x ? marker('/', 5) : pad(win(h) + k, 5), "win " + combo(h, 0));
            c(r.win(h, 1), x ? marker('/', 5) : pad(place_lo(h) + k, 5), "place low " + combo(h, 0));
            c(r.win(h, 2), x ? marker('/', 5) : pad(place_hi(h) + k, 5), "place high " + combo(h, 0));
        }
    }
    {
        // Every bracket keeps a runner, and each holds two or three horses.
        BlockCheck c("brackets");
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b) c(r.waku(a, b), pad(bracket(a, b) + k, 5), combo(a, b));
    }
    {
        BlockCheck c("quinella and wide");
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b) {
                // The three odds of a pair share one slot and are void together: with horse 12
                // scratched, 5-12 shows '/' in all of them.
                bool x = scr({a, b});
                c(r.uma(a, b, 0), x ? marker('/', 7) : pad(quinella(a, b) + k, 7), combo(a, b));
                c(r.uma(a, b, 1), x ? marker('/', 7) : pad(wide_lo(a, b) + k, 7), combo(a, b));
                c(r.uma(a, b, 2), x ? marker('/', 7) : pad(wide_hi(a, b) + k, 7), combo(a, b));
            }
    }
    {
        // The test for equal horses comes before the one for scratched horses: 1-1 must read '-'
        // although horse 1 is scratched.
        BlockCheck c("exacta");
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                c(r.umatan(a, b),
                  a == b ? marker('-', 7) : scr({a, b}) ? marker('/', 7) : pad(exacta(a, b) + k, 7), combo(a, b));
    }
    {
        BlockCheck c("trio");
        for (int a = 1; a <= 16; ++a)
            for (int b = a + 1; b <= 17; ++b)
                for (int d = b + 1; d <= 18; ++d)
                    c(r.sanfuku(a, b, d), scr({a, b, d}) ? marker('/', 7) : pad(trio(a, b, d) + k, 7), combo(a, b, d));
    }
    {
        BlockCheck c("trifecta");
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int d = 1; d <= 18; ++d) {
                    int v = trifecta(a, b, d) + k;
                    // The order of the choices matters: a repeated horse gives '-' even if
                    // scratched, then '/' for a scratched one. From first horse 15 the tenths are
                    // lost, so 1234 (123.4) is expected as 1230.
                    std::string want = a == b || b == d || a == d ? marker('-', 9)
                                       : scr({a, b, d})          ? marker('/', 9)
                                       : a >= 15                  ? pad(v / 10 * 10, 9)
                                                                  : pad(v, 9);
                    c(r.santan(a, b, d), want, combo(a, b, d));
                }
    }
}

// Only the win file: its three flags, '-' for the horses it does not name,
// blanks in every other block.
TEST_F(LogicPatOdds, OnlyTheWinFile) {
    logictest::WagerService s(dir_ / "wager");
    // Eight runners with horse 8 scratched, state 9, time 1620 and a shift of 3 tenths.
    ASSERT_EQ(s.cmd("RACE 108261 8 8 9 1620 3"), "OK");
    // Mask 1 asks for the win odds alone. In state 9 the result carries 0x10000 on top of the 1;
    // the same mask gives a plain 1 for the state 0 race of the last test.
    ASSERT_EQ(TFWAGER_GetOdds("AB12CD34", "200808100102060108", 1), 1 + 0x10000);

    Rec r = take(get_tfwagerodds2code("082008081001", "02", "06"));
    ASSERT_EQ(r.b.size(), sizeof(_tagPATODDS));
    // In state 9 the four time bytes stay blank although the service was given 1620. The win file
    // raises three flags: win, place and brackets.
    EXPECT_EQ(r.at(20, 23), "02" "06" "9" "    " "08" "  " "11100000" "00");
    EXPECT_EQ(r.win(1, 0), pad(win(1) + 3, 5));
    EXPECT_EQ(r.win(8, 1), marker('/', 5));
    // A block whose file was read starts out as '-', so horses 9 to 18 of an eight-horse race show
    // '-' and not blanks.
    EXPECT_EQ(r.win(9, 0), marker('-', 5));
    EXPECT_EQ(r.win(18, 2), marker('-', 5));
    // 2008, eight runners: no bracket pool, so every bracket entry is blank.
    EXPECT_EQ(r.waku(1, 2), marker('-', 5));
    // Offset 493 is where the quinella block begins. From there on no file was read, so not even a
    // '-' may appear.
    EXPECT_EQ(r.b.substr(493), std::string(sizeof(_tagPATODDS) - 493, ' '));
}

// One odds file image: the header of the race and blank entries.
std::string image(int size, const char* date, const char* kai, const char* nichi, char state, const char* hhmm,
                  const char* runners) {
    // The length matters as much as the content, since a file one byte short is refused. All
    // header texts replace as many bytes as they have, which keeps the size.
    std::string img(static_cast<std::size_t>(size), ' ');
    img.replace(0, 8, date);
    img.replace(36, 2, kai);
    img.replace(38, 2, nichi);
    img[42] = state;
    img.replace(44, 4, hhmm);
    // These two bytes come back in the record right after the runners, at offset 31.
    img.replace(104, 2, "AB");
    img.replace(140, 2, runners);
    return img;
}
// Overwrites in place, so the image keeps its size as long as the text ends inside it.
void put(std::string& img, std::size_t at, const std::string& text) { img.replace(at, text.size(), text); }
// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the reader opens it. An older file of that name is replaced.
void write(const fs::path& p, const std::string& img) {
    std::ofstream(p, std::ios::binary) << img;
}

// A file that is short, of another meeting, day or year, or named for
// another race is passed over; what another file gave stays.
TEST_F(LogicPatOdds, ShortStaleAndForeignFilesAreNotAccepted) {
    fs::path cache = dir_ / "cache";
    fs::create_directories(cache);
    TFWAGER_SetDataSavePath(cache.c_str());
    auto win_file = [](const char* date, const char* kai, const char* nichi) {
        std::string img = image(828, date, kai, nichi, '0', "1000", "08");
        // An entry has 18 bytes: three for the horse, then three odds of five characters. "  2.5"
        // becomes 00025 in the record.
        put(img, 142, "001  2.5  1.1  1.4");
        return img;
    };
    std::string good = win_file("20080810", "02", "06");
    // The quinella file of the same race, accepted in every case.
    std::string b = image(3971, "20080810", "02", "06", '0', "0930", "08");
    // Pairs have 25 bytes: seven for the two horses and six for each of three odds. "  12.3"
    // becomes 0000123.
    put(b, 144, "00 1- 2  12.3   3.4   5.6");
    write(cache / "b108261.pat", b);

    struct Case {
        const char* name;
        std::string img;
    } cases[] = {
        {"short", good.substr(0, 827)},
        {"other meeting", win_file("20080810", "03", "06")},
        {"other day", win_file("20080810", "02", "07")},
        {"other year", win_file("20070810", "02", "06")},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(cache / "a108261.pat", c.img);
        Rec r = take(get_tfwagerodds2code("082008081001", "02", "06"));
        ASSERT_EQ(r.b.size(), sizeof(_tagPATODDS));
        // Only the two flags for quinella and wide are up. The refused win file leaves its block
        // blank, not '-', and the header time is the quinella file's 0930.
        EXPECT_EQ(r.at(33, 8), "00011000");
        EXPECT_EQ(r.win(1, 0), "     ");
        EXPECT_EQ(r.at(25, 4), "0930");
        EXPECT_EQ(r.uma(1, 2, 0), "0000123");
    }
    write(cache / "a108261.pat", good);
    Rec r = take(get_tfwagerodds2code("082008081001", "02", "06"));
    // With the win file accepted the time turns from 0930 to its 1000, followed by the runners and
    // the "AB" of the image.
    EXPECT_EQ(r.at(25, 8), "100008AB");
    EXPECT_EQ(r.win(1, 0), "00025");

    // Without the quinella file nothing is accepted: an empty array.
    fs::remove(cache / "a108261.pat");
    fs::remove(cache / "b108261.pat");
    // Finding no file is not an error: the caller gets a real array with zero records and must
    // still release it.
    void* none = get_tfwagerodds2code("082008081001", "02", "06");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(get_rec_size(none), 0);
    release_data(none);
}

// Entries whose numbers lie outside 1-18 (brackets 1-8), that break their
// kind's order or whose odds are garbled never reach the record beyond a
// '-'; under ASan nothing is written outside its block.
TEST_F(LogicPatOdds, EntriesOutsideTheirRangeAreSkipped) {
    fs::path cache = dir_ / "cache";
    fs::create_directories(cache);
    TFWAGER_SetDataSavePath(cache.c_str());
    std::string a = image(828, "20080810", "02", "06", '0', "1000", "18");
    // Horse 0, horse 19 and an unreadable number: none of these three entries may touch a horse's
    // slot.
    put(a, 142 + 18 * 0, "000  9.9  9.9  9.9");
    put(a, 142 + 18 * 1, "019  9.9  9.9  9.9");
    put(a, 142 + 18 * 2, "0-1  9.9  9.9  9.9");
    put(a, 142 + 18 * 3, "018  1.5 1x.2  3.0");
    put(a, 142 + 18 * 4, "005999.9  1.0  1.2");
    // Brackets follow the 18 win entries, at 142 + 18 * 18 = 466, ten bytes each. Bracket 0,
    // bracket 9 and the descending 3-2 are dropped; only 2-3 counts.
    put(a, 466 + 10 * 0, "0 0-1  1.0");
    put(a, 466 + 10 * 1, "0 1-9  1.0");
    put(a, 466 + 10 * 2, "0 3-2  1.0");
    put(a, 466 + 10 * 3, "0 2-3 12.5");
    write(cache / "a108261.pat", a);
    std::string b = image(3971, "20080810", "02", "06", '0', "1000", "18");
    // A horse with itself, a horse 19 and a descending pair are dropped. The fourth entry fills
    // its six characters completely: 9999.9 becomes 0099999.
    put(b, 144 + 25 * 0, "00 5- 5  10.0  10.0  10.0");
    put(b, 144 + 25 * 1, "0018-19  10.0  10.0  10.0");
    put(b, 144 + 25 * 2, "00 7- 3  10.0  10.0  10.0");
    put(b, 144 + 25 * 3, "0017-189999.9   1.0   2.0");
    write(cache / "b108261.pat", b);
    std::string d = image(3827, "20080810", "02", "06", '0', "1000", "18");
    // In the exacta order is part of the bet, so 18 before 1 is valid here, while 4 with 4 and
    // horse 19 are not.
    put(d, 142, "0 4> 4   5.0");
    put(d, 142 + 12, "019> 1   5.0");
    put(d, 142 + 24, "018> 1   7.5");
    write(cache / "d108261.pat", d);
    std::string e = image(12395, "20080810", "02", "06", '0', "1000", "18");
    put(e, 142, "0 3- 2- 1  10.0");
    put(e, 142 + 15, "016-17-19  10.0");
    put(e, 142 + 30, "016-17-18  10.0");
    write(cache / "e108261.pat", e);
    std::string f = image(104807, "20080810", "02", "06", '0', "1000", "18");
    put(f, 142, "001>01>02     100.0");
    put(f, 142 + 19, "000>01>02     100.0");
    put(f, 142 + 38, "018>17>16     123.4");
    // Without a decimal point this is 123456789 whole units, or 1234567890 tenths: ten digits for
    // a field of nine, which the record shows as '*'.
    put(f, 142 + 57, "001>02>03 123456789");
    write(cache / "f108261.pat", f);

    Rec r = take(get_tfwagerodds2code("082008081001", "02", "06"));
    ASSERT_EQ(r.b.size(), sizeof(_tagPATODDS));
    EXPECT_EQ(r.at(33, 8), "11111111");
    // Horse 18: the garbled place low is '-', the others read.
    EXPECT_EQ(r.win(18, 0), "00015");
    EXPECT_EQ(r.win(18, 1), marker('-', 5));
    EXPECT_EQ(r.win(18, 2), "00030");
    EXPECT_EQ(r.win(5, 0), "09999");
    EXPECT_EQ(r.win(1, 0), marker('-', 5));
    EXPECT_EQ(r.waku(2, 3), "00125");
    EXPECT_EQ(r.uma(17, 18, 0), "0099999");
    EXPECT_EQ(r.umatan(18, 1), "0000075");
    EXPECT_EQ(r.umatan(4, 4), marker('-', 7));
    EXPECT_EQ(r.sanfuku(16, 17, 18), "0000100");
    EXPECT_EQ(r.sanfuku(1, 2, 3), marker('-', 7));
    EXPECT_EQ(r.santan(18, 17, 16), "000001234");
    // Too large for nine digits of tenths.
    EXPECT_EQ(r.santan(1, 2, 3), marker('*', 9));
    EXPECT_EQ(r.santan(1, 1, 2), marker('-', 9));
    // Nothing else of the blocks was written.
    int written = 0;
    // Only horses 5 and 18 had usable win entries, so exactly two win fields may start with
    // something other than '-'.
    for (int h = 1; h <= 18; ++h) written += r.win(h, 0)[0] != '-';
    EXPECT_EQ(written, 2);
    int brackets = 0;
    for (int x = 1; x <= 8; ++x)
        for (int y = x; y <= 8; ++y) brackets += r.waku(x, y)[0] != '-';
    EXPECT_EQ(brackets, 1);
}

// The file names give meeting, day and race one character each, with 10 as 'a' and 12 as 'c', and
// 16 has no such digit. Each call must return an array without records, not null.
TEST_F(LogicPatOdds, RaceCodesAndNumbersOutsideTheFileNames) {
    fs::path cache = dir_ / "cache";
    fs::create_directories(cache);
    TFWAGER_SetDataSavePath(cache.c_str());
    struct Case {
        const char* racecode;
        const char* kai;
        const char* nichi;
    } cases[] = {
        {"0820080810", "02", "06"},    // shorter than 12
        {"102008081001", "02", "06"},  // racecourse 10
        {"082008081016", "02", "06"},  // race 16
        {"082008081001", "16", "06"},
        {"082008081001", "02", "1x"},
        {"08200808100x", "02", "06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.racecode + std::string(" ") + c.kai + c.nichi);
        void* a = get_tfwagerodds2code(c.racecode, c.kai, c.nichi);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(get_rec_size(a), 0);
        release_data(a);
    }
    // This function takes the race code alone, and a code that is too short gives the same empty
    // array.
    void* a = get_patodds2code("0820");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(get_rec_size(a), 0);
    release_data(a);
}

TEST_F(LogicPatOdds, SlotsAndTheFolder) {
    // Slots run in lexical order. 1-2-x takes 16 of them, so 1-3-4 is slot 16; all combinations
    // with horse 1 take 17 * 16 / 2 = 136, so 2-3-4 is slot 136.
    EXPECT_EQ(calc_3rfpos(1, 2, 3), 0);
    EXPECT_EQ(calc_3rfpos(1, 2, 4), 1);
    EXPECT_EQ(calc_3rfpos(1, 3, 4), 16);
    EXPECT_EQ(calc_3rfpos(2, 3, 4), 136);
    EXPECT_EQ(calc_3rfpos(16, 17, 18), 815);
    // Every combination has a slot of its own.
    std::set<int> seen;
    for (int a = 1; a <= 16; ++a)
        for (int b = a + 1; b <= 17; ++b)
            for (int c = b + 1; c <= 18; ++c) seen.insert(calc_3rfpos(a, b, c));
    EXPECT_EQ(seen.size(), 816u);
    EXPECT_EQ(*seen.rbegin(), 815);
    EXPECT_EQ(calc_wakupos(1, 1), 0);
    EXPECT_EQ(calc_wakupos(1, 8), 7);
    EXPECT_EQ(calc_wakupos(2, 2), 8);
    EXPECT_EQ(calc_wakupos(8, 8), 35);
    EXPECT_EQ(calc_umapos(1, 2), 0);
    EXPECT_EQ(calc_umapos(17, 18), 152);

    set_patpath("C:\\PAT\\");
    EXPECT_STREQ(get_patpath(), "C:\\PAT\\");
    // A path too long to keep is refused as a whole: the earlier folder stays and nothing is cut.
    // An empty path, further down, does clear it.
    set_patpath(std::string(300, 'x').c_str());
    EXPECT_STREQ(get_patpath(), "C:\\PAT\\");
    set_patpath("");
    EXPECT_STREQ(get_patpath(), "");
}

// On a copy of the sample world with a race card of Kokura's race 10 on day
// 12: the outside program's files and the client's merge, the client's
// kind wins, the time is the later one.
TEST_F(LogicPatOdds, OutsideProgramFilesAndTheClientsMerge) {
    fs::path data = logictest::sample_data_copy("patodds-world");
    fs::path db = data.parent_path().parent_path() / "dbf" / "zq3db.mdb";
    ASSERT_EQ(ZQB_start_c(win::from_fs_path(db).c_str()), 1);
    // get_patodds2code is given no meeting or day, so the race needs a row in the database that
    // supplies them.
    SQLHSTMT st = ZQB_sqldirect_nofetch(
        "insert into ZQDEN1 (RACECD, NE, KAI, KAISAI, RACE, BASYOCD) values ('032008081710', 2008, '02', '12', "
        "'10', '03')");
    ASSERT_NE(st, nullptr);
    ZQB_freehstmt(st);
    ZQB_commit(1);

    logictest::WagerService s(dir_ / "wager");
    ASSERT_EQ(s.cmd("RACE a082ca 18 - 0 1459 0"), "OK");
    ASSERT_EQ(TFWAGER_GetOdds("AB12CD34", "200808171002121018", 1), 1);

    fs::path pat = dir_ / "pat";
    fs::create_directories(pat);
    set_patpath((win::from_fs_path(pat) + "\\").c_str());
    std::string zo = image(828, "20080817", "02", "12", '0', "1500", "18");
    // The odds differ from the client's on purpose, so the win field shows whose file was used.
    put(zo, 142, "001  9.9  9.9  9.9");
    write(pat / "ZO-a12a.JRA", zo);
    std::string uo = image(3971, "20080817", "02", "12", '0', "1455", "18");
    put(uo, 144, "00 1- 2  12.3   3.4   5.6");
    write(pat / "UO-a12a.JRA", uo);

    Rec r = take(get_patodds2code("032008081710"));
    ASSERT_EQ(r.b.size(), sizeof(_tagPATODDS));
    // Time 1500 is the latest of 1459, 1500 and 1455, and comes from the outside win file even
    // though its odds lose to the client's. Flags: three from win, two from quinella.
    EXPECT_EQ(r.at(12, 31), "20080817" "02" "12" "0" "1500" "18" "  " "11111000" "00");
    EXPECT_EQ(r.win(1, 0), pad(win(1), 5));
    EXPECT_EQ(r.uma(1, 2, 0), "0000123");
    EXPECT_EQ(r.uma(1, 2, 2), "0000056");

    // The outside program's files alone.
    TFWAGER_SetDataSavePath("");
    // With the client's folder cleared, the outside win file is the only one left and its 9.9
    // shows as 00099.
    r = take(get_patodds2code("032008081710"));
    ASSERT_EQ(r.b.size(), sizeof(_tagPATODDS));
    EXPECT_EQ(r.win(1, 0), "00099");
    EXPECT_EQ(r.at(25, 4), "1500");
    // No folder at all, or a race without its card: empty.
    set_patpath("");
    r = take(get_patodds2code("032008081710"));
    EXPECT_TRUE(r.b.empty());
    // The folder is set again so that the missing race card of race 11 is the only reason for the
    // empty result.
    set_patpath((win::from_fs_path(pat) + "\\").c_str());
    r = take(get_patodds2code("032008081711"));
    EXPECT_TRUE(r.b.empty());
    ZQB_end();
}

}  // namespace
