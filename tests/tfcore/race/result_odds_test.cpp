// The odds object: entries of every kind read from odds registered into a
// new database (numbers, texts, ceilings, ranges), the popularity lists, the
// betting service's odds files merged over the database's, and every race
// of a sample-world day against the world's own market.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core_world.h"
#include "odds_math.h"
#include "result_db.h"
#include "sql_rows.h"
#include "tfbase/system.h"
#include "tfcore/KOdds.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/patodds.h"
#include "tfwager.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// The odds of one race as the data service's odds files hold them: every
// list over the 18 horse numbers, entries filled with a default.
struct OddsFiles {
    // Two course digits, eight date digits and two race digits. head() cuts it at positions 2 and
    // 10.
    std::string code;  // RaceCode
    std::string kai = "01", nichi = "01";
    int tosu = 18;
    // The counts are 18 horses, 36 bracket pairs with doubles (8*9/2) and 153 horse pairs
    // (18*17/2). Entries are in tenths, so "00500" is 50.0.
    std::string tan = rep("00500", 18), waku = rep("00600", 36), uma = rep("0000700", 153);
    // Each entry is a lower and an upper bound side by side: "020030" is 2.0 to 3.0, and the wide
    // entry uses five digits for each bound.
    std::string show = rep("020030", 18), wide = rep("0004000060", 153);
    // Ordered pairs are 18*17 = 306, trios 18*17*16/6 = 816 and ordered triples 18*17*16 = 4896.
    std::string exacta = rep("00800", 306), trio = rep("0000900", 816), trifecta = rep("0000001000", 4896);

    static std::string rep(const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
    // The position comes from the width of v itself, so v must be exactly as wide as the list's
    // entries. Slot 1 with "01234" replaces characters 5 to 9, and a shorter text would land in
    // the wrong entry.
    static void put(std::string& block, int slot, const std::string& v) {
        block.replace(static_cast<size_t>(slot) * v.size(), v.size(), v);
    }
    // Slots of the lists that skip repeated horses.
    static int exacta_slot(int a, int b) { return (a - 1) * 17 + (b - 1) - (b > a ? 1 : 0); }
    // Finds the slot by counting the valid triples in order until the wanted one comes up: 1-2-3
    // is 0, 1-2-4 is 1 and 18-17-16 is 4895.
    static int trifecta_slot(int a, int b, int c) {
        int s = 0;
        for (int x = 1; x <= 18; ++x)
            for (int y = 1; y <= 18; ++y)
                for (int z = 1; z <= 18; ++z) {
                    if (x == y || y == z || x == z) continue;
                    if (x == a && y == b && z == c) return s;
                    ++s;
                }
        // Reached for a repeated horse or a number outside 1 to 18. Such a triple has no entry to
        // write.
        return -1;
    }

    // Horse numbers start at 1 and slots at 0. The comma expression writes the entry and then
    // returns the object, so the setters can be chained.
    OddsFiles& win(int h, const std::string& v) { return put(tan, h - 1, v), *this; }
    OddsFiles& place(int h, const std::string& v) { return put(show, h - 1, v), *this; }
    OddsFiles& bracket(int a, int b, const std::string& v) { return put(waku, calc_wakupos(a, b), v), *this; }
    OddsFiles& quinella(int a, int b, const std::string& v) { return put(uma, calc_umapos(a, b), v), *this; }
    // Shares its slots with the quinella, as both lists run over the same 153 pairs. The horses
    // are given in ascending order.
    OddsFiles& wide_(int a, int b, const std::string& v) { return put(wide, calc_umapos(a, b), v), *this; }
    OddsFiles& exacta_(int a, int b, const std::string& v) { return put(exacta, exacta_slot(a, b), v), *this; }
    OddsFiles& trio_(int a, int b, int c, const std::string& v) { return put(trio, calc_3rfpos(a, b, c), v), *this; }
    OddsFiles& trifecta_(int a, int b, int c, const std::string& v) {
        return put(trifecta, trifecta_slot(a, b, c), v), *this;
    }

    template <class R>
    R& head(R& r, bool number_head) const {
        r.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
        // Only the records of kinds 7 and 10 are given a year of their own. The others carry just
        // the meeting and the day.
        if (number_head) r.set("year", code.substr(2, 4)).set("kai", kai).set("nichi", nichi);
        else r.set("kai", kai).set("nichi", nichi);
        return r;
    }
    // Kind 7 or 10 (win, bracket quinella, quinella).
    recwriter::Record odds(bool final, const char* ymflg, const char* mtime) const {
        recwriter::Record r("odds");
        head(r, true);
        // Final odds are dated the day after the race: 20060105 gives 20060106.
        r.set("YMFLG", ymflg).set("MTIME", mtime).set("TOSU", tosu).set("MKDATE", std::stoll(code.substr(2, 8)) + (final ? 1 : 0));
        // The blocks lie end to end: 161 plus 18*5 is 251, and 251 plus 36*5 is 431. A change of
        // an entry's width or count would move every offset after it.
        r.bytes(161, tan).bytes(251, waku).bytes(431, uma);
        return r;
    }
    // Kind 24 or 25 (show and wide only in the final ones).
    recwriter::Record odds2(bool final) const {
        recwriter::Record r(final ? "final_odds2" : "odds2");
        head(r, false);
        r.set("TOSU", std::to_string(tosu)).set("MKDATE", code.substr(2, 8));
        if (final) r.bytes(161, show).bytes(269, wide);
        // Both record types hold these two lists at the same offsets. In the final one they follow
        // directly: 161 plus 18*6 is 269, 269 plus 153*10 is 1799, and 1799 plus 306*5 is 3329.
        r.bytes(1799, exacta).bytes(3329, trio);
        return r;
    }
    // Kind 26.
    recwriter::Record odds3() const {
        recwriter::Record r("final_odds3");
        head(r, false);
        r.set("TOSU", std::to_string(tosu)).set("MKDATE", code.substr(2, 8)).bytes(161, trifecta);
        return r;
    }
    // All three files are needed for the eight kinds: the first has win, bracket and quinella, the
    // second place, wide, exacta and trio, the third the trifecta.
    void register_final(resulttest::NewDb& db) const {
        db.reg(10, {odds(true, "0", "1530")});
        db.reg(25, {odds2(true)});
        db.reg(26, {odds3()});
    }
};

// What the number getters give for a combination without odds, so it sorts behind every real
// value.
constexpr int kMax = INT_MAX;

// Every line of every popularity list agrees with the getter of its
// combination, and the lists run from the lowest odds up.
void expect_lists_match_getters(KOdds& o) {
    // rank -> (odds by the list, odds by the getter of the line's numbers)
    using Pair = std::pair<int, int>;
    // The callback returns the odds by rank and by combination. They must be equal, and no rank
    // may have lower odds than the one before it, while equal odds may follow each other.
    auto walk = [](const char* list, int count, const std::function<Pair(int)>& at) {
        int last = 0;
        for (int i = 0; i < count; ++i) {
            auto [v, w] = at(i);
            EXPECT_EQ(v, w) << list << " rank " << i;
            EXPECT_GE(v, last) << list << " rank " << i;
            last = v;
        }
    };
    int n = 0, a = 0, b = 0, c = 0, v = 0, w = 0;
    walk("win", o.ninki_tancnt(), [&](int i) {
        o.ninki_tansho(i, n, v);
        o.tansho(n, w);
        std::string t, t2;
        o.ninki_tansho(i, n, t);
        o.tansho(n, t2);
        EXPECT_EQ(t, t2);
        // The place odds have no list of their own: they are read at the ranks of the win list.
        // They are therefore compared with the getter but not checked for order.
        if (o.ispattype(1)) {
            int lo = 0, hi = 0, lo2 = 0, hi2 = 0;
            o.ninki_fukusho(i, n, lo, hi);
            o.fukusho(n, lo2, hi2);
            EXPECT_EQ(Pair(lo, hi), Pair(lo2, hi2));
            o.ninki_fukusho(i, n, t);
            o.fukusho(n, t2);
            EXPECT_EQ(t, t2);
        }
        return Pair(v, w);
    });
    walk("bracket", o.ninki_wakcnt(), [&](int i) {
        o.ninki_wakuren(i, a, b, v);
        o.wakuren(a, b, w);
        return Pair(v, w);
    });
    walk("quinella", o.ninki_umacnt(), [&](int i) {
        o.ninki_umaren(i, a, b, v);
        o.umaren(a, b, w);
        // The wide odds likewise follow the ranks of the quinella list, and are checked only when
        // that kind is present.
        if (o.ispattype(4)) {
            int lo = 0, hi = 0, lo2 = 0, hi2 = 0;
            o.ninki_wide(i, a, b, lo, hi);
            o.wide(a, b, lo2, hi2);
            EXPECT_EQ(Pair(lo, hi), Pair(lo2, hi2));
        }
        return Pair(v, w);
    });
    walk("exacta", o.ninki_utncnt(), [&](int i) {
        o.ninki_umatan(i, a, b, v);
        o.umatan(a, b, w);
        return Pair(v, w);
    });
    walk("trio", o.ninki_srfcnt(), [&](int i) {
        o.ninki_sanren(i, a, b, c, v);
        o.sanren(a, b, c, w);
        return Pair(v, w);
    });
    walk("trifecta", o.ninki_trtcnt(), [&](int i) {
        o.ninki_sanrentan(i, a, b, c, v);
        o.sanrentan(a, b, c, w);
        return Pair(v, w);
    });
}

// The database is not opened in SetUp. A test first registers its files, which opens and closes
// the database by itself, and then calls open().
class KOddsDb : public ::testing::Test {
protected:
    void SetUp() override { win::set_program_dir(db_.root / "bin"); }
    void TearDown() override {
        di_.term();
        // The path is a setting of the process and not of the fixture, so it is cleared here to
        // keep one test's cache folder out of the next.
        TFWAGER_SetDataSavePath("");
    }
    void open() { ASSERT_TRUE(di_.init(db_.data())); }

    resulttest::NewDb db_{"core-odds"};
    ZOrivuDI di_;
};

// The race of the case table: 2006, 18 runners.
const char* const kRace = "052006010511";

// Places each marker and each boundary in a known entry: '*', '/', '-' and blanks, values on both
// sides of 100.0, and ranges in which only one bound is a marker. The other entries keep their
// defaults.
OddsFiles case_odds() {
    OddsFiles f;
    f.code = kRace;
    f.win(1, "00035").win(2, "01234").win(3, "*    ").win(4, "/    ").win(5, "-    ").win(6, "     ");
    f.win(7, "00999").win(8, "01000");
    f.place(1, "012108").place(2, "150210").place(3, "*  099").place(4, "012/  ").place(5, "099100");
    f.place(6, "-  012").place(7, "000000");
    f.bracket(3, 3, "00345").bracket(1, 8, "*    ").bracket(2, 3, "/    ");
    f.quinella(1, 2, "0000123").quinella(2, 5, "*      ").quinella(3, 4, "0012345");
    f.wide_(1, 2, "0001500023").wide_(1, 3, "0099900999").wide_(1, 4, "0100001234").wide_(1, 5, "/    00023");
    f.wide_(1, 6, "00015*    ");
    f.exacta_(1, 2, "00045").exacta_(2, 1, "00078").exacta_(3, 1, "*    ");
    f.trio_(1, 2, 3, "*      ").trio_(1, 2, 4, "0000567");
    // 18-17-16 at 1.5 is the lowest trifecta and sits in the last slot, so the popularity list
    // must really be sorted for it to come first.
    f.trifecta_(1, 2, 3, "0000001234").trifecta_(3, 2, 1, "*         ").trifecta_(18, 17, 16, "0000000015");
    return f;
}

TEST_F(KOddsDb, EntriesGiveNumbersTextsCeilingsAndRanges) {
    case_odds().register_final(db_);
    open();
    // The two flags ask for final odds and forbid the betting service's files.
    KOdds o(&di_, std::string(kRace), 18, true, false);
    ASSERT_TRUE(o.isexist());
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_FALSE(o.frompat);
    EXPECT_EQ(o.year, 2006);
    EXPECT_EQ(o.gettosu(), 18);
    EXPECT_EQ(o.desc(), std::string("確定オッズ"));

    // kind, numbers, the number(s) wanted and the text wanted.
    struct Case {
        const char* kind;
        int a, b, c;
        int v, v2;
        const char* text;
    };
    // Texts show tenths up to 99.9 and whole numbers from 100 on: 999 is "99.9", 1000 is "100",
    // 1234 is "123". A '*' gives the ceiling of its kind, '/' gives INT_MAX with a text, and '-'
    // or a blank gives INT_MAX with none. Kinds without order accept their numbers only in
    // ascending order, so quinella 5-2 has no odds while exacta 2-1 has.
    const Case cases[] = {
        {"tansho", 1, 0, 0, 35, 0, "3.5"},
        {"tansho", 2, 0, 0, 1234, 0, "123"},
        {"tansho", 3, 0, 0, 99999, 0, "☆"},
        {"tansho", 4, 0, 0, kMax, 0, "ﾄﾘｹｼ"},
        {"tansho", 5, 0, 0, kMax, 0, ""},
        {"tansho", 6, 0, 0, kMax, 0, ""},  // a blank entry
        {"tansho", 7, 0, 0, 999, 0, "99.9"},
        {"tansho", 8, 0, 0, 1000, 0, "100"},
        {"tansho", 0, 0, 0, kMax, 0, ""},
        {"tansho", 19, 0, 0, kMax, 0, ""},
        {"tansho", -1, 0, 0, kMax, 0, ""},
        {"fukusho", 1, 0, 0, 12, 108, "1.2- 10"},
        {"fukusho", 2, 0, 0, 150, 210, "15- 21"},
        {"fukusho", 3, 0, 0, 99999, 99, "☆"},
        {"fukusho", 4, 0, 0, 12, kMax, "ﾄﾘｹｼ"},  // the upper bound decides
        {"fukusho", 5, 0, 0, 99, 100, "9.9- 10"},
        {"fukusho", 6, 0, 0, kMax, 12, ""},
        {"fukusho", 7, 0, 0, 0, 0, "0.0-0.0"},
        {"fukusho", 19, 0, 0, kMax, kMax, ""},
        {"wakuren", 3, 3, 0, 345, 0, "34.5"},
        {"wakuren", 1, 8, 0, 99999, 0, "☆"},
        {"wakuren", 2, 3, 0, kMax, 0, "ﾄﾘｹｼ"},
        {"wakuren", 1, 1, 0, 600, 0, "60.0"},
        {"wakuren", 8, 8, 0, 600, 0, "60.0"},
        {"wakuren", 4, 3, 0, kMax, 0, ""},
        {"wakuren", 1, 9, 0, kMax, 0, ""},
        {"wakuren", 0, 1, 0, kMax, 0, ""},
        {"umaren", 1, 2, 0, 123, 0, "12.3"},
        {"umaren", 2, 5, 0, 9999999, 0, "☆"},
        {"umaren", 3, 4, 0, 12345, 0, "1234"},
        {"umaren", 3, 3, 0, kMax, 0, ""},
        {"umaren", 5, 2, 0, kMax, 0, ""},
        {"umaren", 17, 18, 0, 700, 0, "70.0"},
        {"umaren", 18, 19, 0, kMax, 0, ""},
        {"wide", 1, 2, 0, 15, 23, "1.5- 2.3"},
        {"wide", 1, 3, 0, 999, 999, "99.9-99.9"},
        {"wide", 1, 4, 0, 1000, 1234, "100- 123"},
        {"wide", 1, 5, 0, kMax, 23, "ﾄﾘｹｼ"},
        {"wide", 1, 6, 0, 15, 99999, "☆"},
        {"wide", 2, 1, 0, kMax, kMax, ""},
        {"umatan", 1, 2, 0, 45, 0, "4.5"},
        {"umatan", 2, 1, 0, 78, 0, "7.8"},
        {"umatan", 3, 1, 0, 9999999, 0, "☆"},
        {"umatan", 2, 2, 0, kMax, 0, ""},
        {"umatan", 1, 19, 0, kMax, 0, ""},
        {"sanren", 1, 2, 3, 9999999, 0, "☆"},
        {"sanren", 1, 2, 4, 567, 0, "56.7"},
        {"sanren", 1, 1, 4, kMax, 0, ""},
        {"sanren", 3, 2, 1, kMax, 0, ""},
        {"sanren", 16, 17, 18, 900, 0, "90.0"},
        {"sanrentan", 1, 2, 3, 1234, 0, "123"},
        {"sanrentan", 3, 2, 1, 999999999, 0, "☆"},
        {"sanrentan", 18, 17, 16, 15, 0, "1.5"},
        {"sanrentan", 1, 1, 1, kMax, 0, ""},
        {"sanrentan", 1, 2, 1, kMax, 0, ""},
        {"sanrentan", 2, 2, 1, kMax, 0, ""},
        {"sanrentan", 0, 1, 2, kMax, 0, ""},
        {"sanrentan", 1, 2, 19, kMax, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " " + std::to_string(k.a) + "-" + std::to_string(k.b) + "-" +
                     std::to_string(k.c));
        // The outputs start with values no case expects, which proves that a getter also writes
        // them when there are no odds.
        std::string kind = k.kind, text = "stale";
        int v = -7, v2 = -7;
        if (kind == "tansho") o.tansho(k.a, v), o.tansho(k.a, text);
        if (kind == "fukusho") o.fukusho(k.a, v, v2), o.fukusho(k.a, text);
        if (kind == "wakuren") o.wakuren(k.a, k.b, v), o.wakuren(k.a, k.b, text);
        if (kind == "umaren") o.umaren(k.a, k.b, v), o.umaren(k.a, k.b, text);
        if (kind == "wide") o.wide(k.a, k.b, v, v2), o.wide(k.a, k.b, text);
        if (kind == "umatan") o.umatan(k.a, k.b, v), o.umatan(k.a, k.b, text);
        if (kind == "sanren") o.sanren(k.a, k.b, k.c, v), o.sanren(k.a, k.b, k.c, text);
        if (kind == "sanrentan") o.sanrentan(k.a, k.b, k.c, v), o.sanrentan(k.a, k.b, k.c, text);
        EXPECT_EQ(v, k.v);
        // Only the two kinds with a range fill a second number. For the others v2 would still be
        // -7.
        if (kind == "fukusho" || kind == "wide") {
            EXPECT_EQ(v2, k.v2);
        }
        EXPECT_EQ(text, k.text);
    }

    // Every kind is present; the lists leave out '-', '/' and blanks.
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(o.ispattype(k)) << k;
    EXPECT_FALSE(o.ispattype(-1));
    EXPECT_FALSE(o.ispattype(8));
    // Of 18 horses, 4, 5 and 6 are left out for '/', '-' and the blank, while horse 3 with '*'
    // stays in. The bracket list loses just 2-3 in the same way.
    EXPECT_EQ(o.ninki_tancnt(), 15);
    EXPECT_EQ(o.ninki_wakcnt(), 35);
    EXPECT_EQ(o.ninki_umacnt(), 153);
    EXPECT_EQ(o.ninki_utncnt(), 306);
    EXPECT_EQ(o.ninki_srfcnt(), 816);
    EXPECT_EQ(o.ninki_trtcnt(), 4896);
    int n = -5, v = 0, a = -5, b = -5, c = -5;
    std::string t;
    o.ninki_tansho(0, n, v);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(v, 35);
    o.ninki_tansho(0, n, t);
    EXPECT_EQ(t, "3.5");
    o.ninki_tansho(o.ninki_tancnt() - 1, n, t);
    EXPECT_EQ(n, 3);  // '*' counts as the highest
    EXPECT_EQ(t, std::string("☆"));
    o.ninki_sanrentan(0, a, b, c, v);
    // Packs the three numbers into one for the comparison: 18-17-16 becomes 181716.
    EXPECT_EQ(a * 10000 + b * 100 + c, 181716);
    EXPECT_EQ(v, 15);
    o.ninki_sanrentan(o.ninki_trtcnt() - 1, a, b, c, v);
    EXPECT_EQ(v, 999999999);
    o.ninki_fukusho(0, n, t);
    // The first rank is the favourite of the win list, horse 1, so this is its place range and not
    // the lowest place odds.
    EXPECT_EQ(t, "1.2- 10");
    o.ninki_wide(0, a, b, t);
    EXPECT_EQ(a * 100 + b, 102);
    EXPECT_EQ(t, "1.5- 2.3");
    // A rank past the end, or below 0: INT_MAX, empty texts, numbers kept.
    n = a = b = c = 77;
    int lo = 0, hi = 0;
    o.ninki_tansho(o.ninki_tancnt(), n, v);
    EXPECT_EQ(v, kMax);
    o.ninki_fukusho(-1, n, lo, hi);
    EXPECT_EQ(lo, kMax);
    EXPECT_EQ(hi, kMax);
    // There are 153 pairs with ranks 0 to 152, so this is the first rank past the end.
    o.ninki_umaren(153, a, b, v);
    EXPECT_EQ(v, kMax);
    t = "x";
    o.ninki_sanren(816, a, b, c, t);
    EXPECT_EQ(t, "");
    // The four variables were set to 77 and passed to the calls above, so the sum shows that none
    // of them was written.
    EXPECT_EQ(n + a + b + c, 4 * 77);
    expect_lists_match_getters(o);
}

// The field size handed to the constructor decides, not the 8 stored with the odds, which is why
// one registered race can serve several sizes.
TEST_F(KOddsDb, KindsOnSaleFollowTheYearAndTheField) {
    // The same odds for a race of 2004 and one of 2006, eight runners.
    for (const char* code : {"062004010501", "062006010501"}) {
        OddsFiles f;
        f.code = code;
        f.tosu = 8;
        db_.reg(10, {f.odds(true, "0", "1500")});
    }
    open();
    struct Case {
        const char* code;
        int tosu;
        bool umaren, wide, wakuren;
    };
    // With eight runners the 2004 race offers brackets but no quinella or wide, and the 2006 race
    // the reverse. Nine runners have all three in both years. In 2006 wide needs four runners
    // while the quinella is still there with three, and a size of 0 offers nothing.
    const Case cases[] = {
        {"062004010501", 8, false, false, true},  {"062006010501", 8, true, true, false},
        {"062004010501", 9, true, true, true},    {"062006010501", 9, true, true, true},
        {"062006010501", 3, true, false, false},  {"062006010501", 4, true, true, false},
        {"062004010501", 1, false, false, true},  {"062004010501", 0, false, false, false},
    };
    for (const Case& k : cases) {
        KOdds o(&di_, std::string(k.code), k.tosu, true, false);
        SCOPED_TRACE(std::string(k.code) + " " + std::to_string(k.tosu));
        ASSERT_TRUE(o.isexist());
        EXPECT_EQ(o.is_umaren(), k.umaren);
        EXPECT_EQ(o.is_wide(), k.wide);
        EXPECT_EQ(o.is_wakuren(), k.wakuren);
        // Only the first table's kinds are present.
        EXPECT_TRUE(o.ispattype(0) && o.ispattype(2) && o.ispattype(3));
        // Only kind 10 was registered, so place, wide, exacta, trio and trifecta are absent.
        // Asking for them must still be harmless: INT_MAX from the getter and an empty list.
        EXPECT_FALSE(o.ispattype(1) || o.ispattype(4) || o.ispattype(5) || o.ispattype(6) || o.ispattype(7));
        int v = 0;
        o.umatan(1, 2, v);
        EXPECT_EQ(v, kMax);
        EXPECT_EQ(o.ninki_utncnt(), 0);
    }
}

TEST_F(KOddsDb, ARaceWithoutOddsHasNoRecordAndReportsIt) {
    open();
    // The service's files are allowed here, but there are none, so neither source has anything.
    KOdds o(&di_, std::string(kRace), 18, false, true);
    EXPECT_FALSE(o.isexist());
    EXPECT_FALSE(o.ispatexist());
    // A failed read leaves 1002 in the data context, where a successful one leaves 0.
    EXPECT_EQ(di_.geterrstatus(), 1002);
    int v = 0;
    std::string t = "x";
    o.tansho(1, v);
    o.tansho(1, t);
    EXPECT_EQ(v, kMax);
    EXPECT_EQ(t, "");
    EXPECT_EQ(o.desc(), "");
    EXPECT_EQ(o.ninki_tancnt(), 0);
    // With no odds record to take it from, the year falls back to the one get_year() gives.
    EXPECT_EQ(o.year, get_year());
    // Without a data context nothing is read.
    KOdds none(nullptr, std::string(kRace), 18, true, false);
    EXPECT_FALSE(none.isexist());
    EXPECT_EQ(none.getdb(), nullptr);
}

// --- the betting service's odds files -----------------------------------

// One odds file of the betting client's cache: a header and entries.
std::string pat_image(int size, const std::string& code, const std::string& kai, const std::string& nichi,
                      char state, const char* hhmm) {
    // Starts all blank, so every entry a test does not write counts as missing. The header holds
    // the date at 0, meeting and day at 36 and 38, the state at 42, the time at 44 and the field
    // size at 140.
    std::string img(static_cast<size_t>(size), ' ');
    img.replace(0, 8, code.substr(2, 8));
    img.replace(36, 2, kai);
    img.replace(38, 2, nichi);
    img[42] = state;
    img.replace(44, 4, hhmm);
    img.replace(140, 2, "18");
    return img;
}

// The client's file name: kind letter, course, year, meeting, day, race.
fs::path pat_name(const fs::path& folder, char kind, const std::string& code, int kai, int nichi) {
    static const char course[] = "897a563412";
    static const char hex[] = "0123456789abcdef";
    // Meeting, day and race take one hexadecimal digit each, so race 11 is 'b'. The quinella file
    // of race 052006010511, meeting 2, day 3, is named b60623b.pat.
    std::string n;
    n += kind;
    n += course[std::stoi(code.substr(0, 2))];
    n += code.substr(4, 2);
    n += hex[kai];
    n += hex[nichi];
    n += hex[std::stoi(code.substr(10, 2))];
    return folder / (n + ".pat");
}

class KOddsPat : public KOddsDb {
protected:
    void SetUp() override {
        KOddsDb::SetUp();
        cache_ = db_.root / "cache";
        fs::create_directories(cache_);
        // Must be set before a KOdds is built, since the files are looked for in this folder.
        TFWAGER_SetDataSavePath(cache_.c_str());
    }
    // A quinella file of the race: pair 1-2 at 12.3 (wide 3.4 - 5.6).
    void quinella_file(const std::string& code, char state = '0') {
        std::string img = pat_image(3971, code, "02", "03", state, "1459");
        // Entries start at 144 and are 25 characters wide: a pair in seven characters, then
        // quinella, lower wide and upper wide odds in six each. The texts have to keep these
        // widths.
        img.replace(144, 25, "00 1- 2  12.3   3.4   5.6");
        img.replace(144 + 25, 25, "00 1- 3   2.1   1.1   1.3");
        // Meeting 2 and day 3 in the name must agree with "02" and "03" in the header. The stream
        // is a temporary, so the file is closed and complete at the end of this statement.
        std::ofstream(pat_name(cache_, 'b', code, 2, 3), std::ios::binary) << img;
    }
    // A race card of the race, for the lookup by RaceCode.
    void race_card(const std::string& code) {
        // Opens and closes the main database itself, so it has to be called before open().
        ASSERT_EQ(ZQB_start_c(win::from_fs_path(db_.root / "dbf" / "zq3db.mdb").c_str()), 1);
        // The card links a RaceCode to meeting 02 and day 03, from which the name of the service's
        // file is made.
        std::string sql = "insert into ZQDEN1 (RACECD, NE, KAI, KAISAI, RACE, BASYOCD) values ('" + code + "', " +
                          code.substr(2, 4) + ", '02', '03', '" + code.substr(10, 2) + "', '" + code.substr(0, 2) +
                          "')";
        SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
        ASSERT_NE(st, nullptr);
        ZQB_freehstmt(st);
        // The insert has to be committed before the database is closed and opened again by the
        // data context.
        ZQB_commit(1);
        ZQB_end();
    }
    fs::path cache_;
};

TEST_F(KOddsPat, TheServicesKindsWinAndTheDatabaseFillsTheRest) {
    // The database's pre-race odds: win, brackets, quinella, exacta, trio.
    OddsFiles f;
    f.code = kRace;
    // Meeting and day match the service's file, so both sources describe the same race.
    f.kai = "02";
    f.nichi = "03";
    f.quinella(1, 2, "0000999").trio_(1, 2, 3, "0000456");
    db_.reg(7, {f.odds(false, "1", "1130")});
    db_.reg(24, {f.odds2(false)});
    race_card(kRace);
    quinella_file(kRace);
    open();

    // The database alone first.
    KOdds d(&di_, std::string(kRace), 18, false, false);
    ASSERT_TRUE(d.isexist());
    EXPECT_FALSE(d.frompat);
    // Flag "1" and time "1130" of the kind 7 record give this text. The description test below
    // uses flag "0" and gets one without a time.
    EXPECT_EQ(d.desc(), std::string("前売りオッズ 11:30発表"));

    // By RaceCode and by meeting: the service's quinella, the database's trio.
    KOdds byCode(&di_, std::string(kRace), 18, false, true);
    // Names the meeting and the day directly, so this form does not depend on the race card for
    // them.
    KOdds byMeeting(&di_, kRace, "02", "03");
    for (KOdds* o : {&byCode, &byMeeting}) {
        ASSERT_TRUE(o->isexist());
        EXPECT_TRUE(o->frompat);
        EXPECT_EQ(di_.geterrstatus(), 0);
        EXPECT_EQ(o->desc(), std::string("JRA PATオッズ 14:59現在"));
        int v = 0, lo = 0, hi = 0;
        o->umaren(1, 2, v);
        // The database has 999 for this pair, so 123 can only come from the service's file.
        EXPECT_EQ(v, 123);
        o->wide(1, 2, lo, hi);
        EXPECT_EQ(lo, 34);
        EXPECT_EQ(hi, 56);
        o->umaren(1, 4, v);
        EXPECT_EQ(v, kMax);  // the service's file has no such entry
        o->sanren(1, 2, 3, v);
        EXPECT_EQ(v, 456);
        o->tansho(1, v);
        // The default win entry "00500" of the database, as the service has no win file here.
        EXPECT_EQ(v, 500);
        EXPECT_TRUE(o->ispattype(6));
        EXPECT_FALSE(o->ispattype(7));
        // The service replaces a kind as a whole: its two pairs form the list, and the 153 of the
        // database are not mixed in.
        EXPECT_EQ(o->ninki_umacnt(), 2);
        EXPECT_EQ(o->ninki_srfcnt(), 816);  // the database's list
        int a = 0, b = 0, c = 0;
        o->ninki_umaren(0, a, b, v);
        // Pair 1-3 at 2.1 comes before pair 1-2 at 12.3, although it is the second entry of the
        // file.
        EXPECT_EQ(a * 100 + b, 103);
        EXPECT_EQ(v, 21);
        o->ninki_sanren(0, a, b, c, v);
        EXPECT_EQ(v, 456);
        expect_lists_match_getters(*o);
    }
    // No field size was passed to this constructor. It then answers 28, not the 18 in the file's
    // header.
    EXPECT_EQ(byMeeting.gettosu(), 28);
    // Final odds never look at the service's files.
    KOdds fin(&di_, std::string(kRace), 18, true, true);
    // Only pre-race odds were registered, so a request for final ones finds nothing, even with the
    // service's files allowed.
    EXPECT_FALSE(fin.isexist());
}

TEST_F(KOddsPat, TheDescriptionNamesTheSourceKindAndTime) {
    OddsFiles f;
    f.code = kRace;
    db_.reg(7, {f.odds(false, "0", "1000")});
    open();
    EXPECT_EQ(KOdds(&di_, std::string(kRace), 18, false, false).desc(), "予想オッズ");
    // State '0' gives the time as current, '1' as the start and '9' means final without a time. A
    // state outside these leaves only the source's name and its trailing blank.
    const std::pair<char, const char*> cases[] = {
        {'0', "JRA PATオッズ 14:59現在"},
        {'1', "JRA PATオッズ 14:59発走"},
        {'9', "JRA PATオッズ 確定"},
        {'5', "JRA PATオッズ "},
    };
    for (const auto& [state, want] : cases) {
        // Writes over the same file on each pass, so a new object has to be built to see the new
        // state.
        quinella_file(kRace, state);
        KOdds o(&di_, kRace, "02", "03");
        EXPECT_TRUE(o.frompat);
        EXPECT_EQ(o.desc(), want) << state;
    }
}

TEST_F(KOddsPat, TheServicesOddsAloneClearTheMissingDatabaseOdds) {
    race_card(kRace);
    quinella_file(kRace);
    open();
    KOdds o(&di_, std::string(kRace), 18, false, true);
    ASSERT_TRUE(o.isexist());
    EXPECT_TRUE(o.frompat);
    // The failed read of the database would have left 1002. Odds found at the service clear it, so
    // a caller sees success.
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(o.year, 2006);
    int v = 0;
    o.umaren(1, 3, v);
    EXPECT_EQ(v, 21);
    o.tansho(1, v);
    // Neither source has win odds: the database is empty and the service has only a quinella file.
    EXPECT_EQ(v, kMax);
    EXPECT_FALSE(o.ispattype(0));
    // Not allowed to use them: no odds, and the failure stays.
    KOdds db_only(&di_, std::string(kRace), 18, false, false);
    EXPECT_FALSE(db_only.isexist());
    EXPECT_EQ(di_.geterrstatus(), 1002);
}

// --- the sample world ------------------------------------------------------

using resulttest::world;

// A value as the odds columns keep it in width characters: too large is '*';
// a cancelled one (-1, a scratched runner's) is '/', which reads as none.
int kept(long long v, int width, int ceiling) {
    // Has to come first, as a negative value would pass the width test below and be returned as it
    // is.
    if (v < 0) return kMax;
    long long limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    // For a width of 5 the limit is 100000: 99999 is kept and 100000 becomes the ceiling. The
    // ceiling is passed in because it does not follow from the width: exacta entries are 5 wide
    // but read as 9999999.
    return v >= limit ? ceiling : static_cast<int>(v);
}

class KOddsWorld : public resulttest::WorldTest {};

TEST_F(KOddsWorld, EveryRaceOfADayHasTheWorldsOddsAndPayouts) {
    const tfworld::World& w = world();
    const auto day = resulttest::first_day();
    // Both racecourses with twelve races each. An empty or short day would let the loops below
    // pass without proving much.
    ASSERT_EQ(day.size(), 24u);
    int scratched = 0;
    for (const tfworld::Race* r : day) {
        const tfworld::Race& race = *r;
        const std::string code = race.race_code();
        SCOPED_TRACE(code);
        const int n = static_cast<int>(race.runners.size());
        KOdds o(&di_, code, n, true, false);
        // The same race without the final flag, checked against the forecast odds and not the
        // closing ones.
        KOdds pre(&di_, code, n, false, false);
        ASSERT_TRUE(o.isexist());
        ASSERT_TRUE(pre.isexist());
        EXPECT_EQ(o.desc(), std::string("確定オッズ"));
        EXPECT_EQ(pre.desc(), std::string("前売りオッズ 18:00発表"));
        // The market is computed again from the race's chances for the kinds the race itself does
        // not store. Win, quinella and bracket odds are taken from the world's own fields.
        tfworld::Market m(race.chances, tfworld::frame_numbers(n));
        std::vector<int> place = m.place_odds10(), wide = m.wide_odds10(), exacta = m.exacta_odds10(),
                         trio = m.trio_odds10(), trifecta = m.trifecta_odds10();
        int v = 0, lo = 0, hi = 0;
        for (int h = 1; h <= n; ++h) {
            const tfworld::Runner& ru = w.runners[static_cast<size_t>(race.runners[static_cast<size_t>(h - 1)])];
            if (ru.scratched) {
                // Cancelled in every list: no odds, and the text says so.
                ++scratched;
                for (KOdds* x : {&o, &pre}) {
                    x->tansho(h, v);
                    EXPECT_EQ(v, kMax) << h;
                    std::string t;
                    x->tansho(h, t);
                    EXPECT_EQ(t, "ﾄﾘｹｼ") << h;
                }
                o.fukusho(h, lo, hi);
                EXPECT_EQ(lo, kMax);
                EXPECT_EQ(hi, kMax);
                continue;
            }
            o.tansho(h, v);
            EXPECT_EQ(v, kept(ru.odds10, 5, 99999)) << h;
            pre.tansho(h, v);
            EXPECT_EQ(v, kept(ru.forecast10, 5, 99999)) << h;
            int p = place[static_cast<size_t>(h - 1)];
            o.fukusho(h, lo, hi);
            // The range is a fifth to either side: 37 gives 30 and 44. The lower bound never falls
            // under 10, that is 1.0, so 11 gives 10 and not 9. The upper bound has three digits,
            // so 900 grows to 1080 and reads as the ceiling.
            EXPECT_EQ(lo, kept(std::max(10, p - p / 5), 3, 99999)) << h;
            EXPECT_EQ(hi, kept(p + p / 5, 3, 99999)) << h;
        }
        // The world's vectors have no keys, only an order. These indexes step once for each valid
        // combination, so the loops must run in the same order as the vectors.
        size_t s = 0, e = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b, ++s) {
                o.umaren(a, b, v);
                EXPECT_EQ(v, kept(race.quinella_odds10[s], 7, 9999999));
                int q = wide[s];
                o.wide(a, b, lo, hi);
                // The negative mark is tested before the range is computed. Otherwise max(10, ...)
                // would turn a cancelled pair into odds of 1.0.
                EXPECT_EQ(lo, q < 0 ? kMax : kept(std::max(10, q - q / 5), 5, 99999));
                EXPECT_EQ(hi, q < 0 ? kMax : kept(q + q / 5, 5, 99999));
            }
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                if (a != b) {
                    o.umatan(a, b, v);
                    // The index moves only for two different horses, matching a list that skips
                    // the repeated ones.
                    EXPECT_EQ(v, kept(exacta[e++], 5, 9999999));
                }
        s = 0;
        // Brackets always run to 8, whatever the field, and include doubles such as 3-3, so b
        // starts at a.
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b, ++s) {
                o.wakuren(a, b, v);
                int want = race.bracket_odds10[s];
                // A 0 in the world marks a bracket pair without odds, which must read as none and
                // not as 0.0.
                EXPECT_EQ(v, want ? kept(want, 5, 99999) : kMax);
            }
        size_t t3 = 0, tt = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c) {
                    if (a == b || b == c || a == c) continue;
                    o.sanrentan(a, b, c, v);
                    EXPECT_EQ(v, kept(trifecta[tt++], 9, 999999999));
                    // The trio list holds each set once. Among all the orders visited here just
                    // the ascending one is checked, and only then does its index move.
                    if (a < b && b < c) {
                        o.sanren(a, b, c, v);
                        EXPECT_EQ(v, kept(trio[t3++], 7, 9999999));
                    }
                }
        // The lists hold the starters' combinations.
        const int st = race.starters();
        EXPECT_EQ(o.ninki_tancnt(), st);
        // Every order of three different starters: 16 starters give 16*15*14 = 3360. Scratched
        // runners are in no list.
        EXPECT_EQ(o.ninki_trtcnt(), st * (st - 1) * (st - 2));
        // Popularity 1 is the first of the win list.
        int fav = 0;
        o.ninki_tansho(0, fav, v);
        EXPECT_EQ(w.runners[static_cast<size_t>(race.runners[static_cast<size_t>(fav - 1)])].popularity, 1);
        expect_lists_match_getters(o);

        // A winning combination's odds pay its payout (place and wide
        // within their range).
        using K = tfworld::BetKind;
        for (int k = 0; k < tfworld::kBetKinds; ++k)
            for (const tfworld::Payout& p : race.payouts[k]) {
                // The numbers in a combination take two digits each, so "0311" is 3 and 11.
                // Brackets are the exception and are read one character at a time.
                auto num = [&](int i) { return std::stoi(p.combo.substr(static_cast<size_t>(2 * i), 2)); };
                SCOPED_TRACE("kind " + std::to_string(k) + " " + p.combo);
                switch (k) {
                case K::kWin: o.tansho(num(0), v); break;
                case K::kBracket: o.wakuren(p.combo[0] - '0', p.combo[1] - '0', v); break;  // one digit each
                case K::kQuinella: o.umaren(num(0), num(1), v); break;
                case K::kExacta: o.umatan(num(0), num(1), v); break;
                case K::kTrio: o.sanren(num(0), num(1), num(2), v); break;
                case K::kTrifecta: o.sanrentan(num(0), num(1), num(2), v); break;
                case K::kPlace: o.fukusho(num(0), lo, hi); break;
                case K::kWide: o.wide(num(0), num(1), lo, hi); break;
                }
                if (k == K::kPlace || k == K::kWide) {
                    // Odds are in tenths and the payout is for 100 yen, so ten times the value is
                    // the amount: 35 means 3.5 and pays 350 yen. For place and wide the payout
                    // only has to lie between the two bounds.
                    EXPECT_LE(lo * 10, p.yen);
                    EXPECT_GE(hi * 10, p.yen);
                } else {
                    // Widened before multiplying, since trifecta odds go up to 999999999 and ten
                    // times that does not fit an int.
                    EXPECT_EQ(static_cast<long long>(v) * 10, p.yen);
                }
            }
    }
    // Shows that the branch for a cancelled runner was taken at least once.
    EXPECT_GT(scratched, 0);  // the day has a scratch
}

}  // namespace
