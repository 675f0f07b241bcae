// Database odds records, sorted odds lists and printed odds values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "peer_process.h"
#include "sample_data.h"
#include "tfbase/records.h"
#include "tflogic/odds.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// Checks how odds are looked up, printed, sorted and read from the database. PatRecord and
// OddsRecord each own a blank record that a test fills slot by slot with set; the calc_ functions
// turn horse or frame numbers into slot positions. The formatters are run through print, which
// pairs return value and text, and sorted lists go through lines, which copies and releases them,
// to expect_sorted. Odds are digits in tenths, while '-' stands for none, '*' for too large and
// '/' for cancelled. Only the last test opens the database, and it closes it again at its end.
std::string num(long long v, int w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", w, v);
    return buf;
}
// Copies the bytes without a terminator, and the length comes from the value, not the field. A
// value must therefore be exactly as wide as its slot, unless it is meant to run on: the fifteen
// bytes given to a TANFUKU entry fill win, place low and place high at once.
void set(char* field, const std::string& v) { std::memcpy(field, v.data(), v.size()); }

// An all-odds record of every kind, blank (as the readers leave a kind not
// read) until filled.
struct PatRecord {
    // The record has to come from alloc_data, because the list makers take the number of records
    // from the block: one allocated with a count of 0 sorts to an empty list.
    _tagPATODDS* r = static_cast<_tagPATODDS*>(alloc_data(sizeof(_tagPATODDS), 1));
    PatRecord() {
        std::memset(r, ' ', sizeof *r);
        set(r->RACECD, "052031030111");
        set(r->FLAGS, "11111111");
        set(r->ZERO, "00");
        set(r->TOSU, "16");
    }
    ~PatRecord() { release_data(r); }
    // A copy would hold the same pointer, and both destructors would release it.
    PatRecord(const PatRecord&) = delete;
    PatRecord& operator=(const PatRecord&) = delete;
};

// The database counterpart of PatRecord, with win, frame pair and horse pair odds only. It owns
// its block in the same way.
struct OddsRecord {
    _tagODDSREC* r = static_cast<_tagODDSREC*>(alloc_data(sizeof(_tagODDSREC), 1));
    OddsRecord() {
        // One fill covers three neighbouring fields: TAN with 18 horses * 5 bytes = 90, WAKU with
        // 36 frame pairs * 5 = 180 and UMA with 153 horse pairs * 7 = 1071. It depends on their
        // lying side by side in this order.
        std::memset(r->TAN, ' ', 90 + 180 + 1071);
        set(r->TOSU, "18");
    }
    ~OddsRecord() { release_data(r); }
    OddsRecord(const OddsRecord&) = delete;
    OddsRecord& operator=(const OddsRecord&) = delete;
};

// A formatter's return value and its text are compared together, since a blank text goes with 0
// and the too large mark with 999999.
struct Printed {
    int result;
    std::string text;
};
bool operator==(const Printed& a, const Printed& b) { return a.result == b.result && a.text == b.text; }
// Lets a failed EXPECT_EQ show both parts; the brackets make leading and trailing blanks visible.
std::ostream& operator<<(std::ostream& os, const Printed& p) { return os << p.result << " [" << p.text << "]"; }

template <class F>
Printed print(F f) {
    char out[32];
    // With X in the buffer beforehand, blanks in the result must have been written by the
    // formatter.
    std::memset(out, 'X', sizeof out);
    int r = f(out);
    return {r, out};
}

// Covers the text forms first, then which record a lookup reads and which numbers it refuses.
// Horses outside 1 to 18 and frames above 8 give 0 and blanks, as do unordered bets whose numbers
// do not ascend, such as 3-2. A frame pair may repeat its number, a horse pair may not.
TEST(LogicOdds, ConvOddsAndTheFormatters) {
    // Two slots below are given as plain numbers. SANTAN is an 18 * 18 * 18 cube, so 1-2-3 is 0 *
    // 324 + 1 * 18 + 2 = 20 and 18-17-16 is 17 * 324 + 16 * 18 + 15 = 5811. UMATAN is the same
    // with two horses, so 18-1 is 17 * 18 + 0 = 306.
    PatRecord pat;
    OddsRecord db;
    set(pat.r->TANFUKU[2], "00031" "00012" "00015");
    set(pat.r->TANFUKU[3], "/    " "/    " "/    ");
    set(pat.r->TANFUKU[4], "00999" "-    " "00015");
    set(pat.r->TANFUKU[5], "01000" "00012" "/    ");
    set(db.r->TAN + 5 * 2, "00055");
    set(db.r->TAN + 5 * 6, "00077");
    set(pat.r->WAKU[calc_wakupos(2, 3)], "*    ");
    set(db.r->WAKU + 5 * calc_wakupos(1, 1), "00123");
    set(pat.r->UMAWIDE[calc_umapos(1, 2)], "0099999" "0000012" "0000034");
    set(db.r->UMA + 7 * calc_umapos(17, 18), "0012345");
    set(pat.r->UMATAN[(18 - 1) * 18 + (1 - 1)], "0000450");
    set(pat.r->SANFUKU[calc_3rfpos(1, 2, 3)], "0099999");
    set(pat.r->SANTAN[20], "000123456");
    set(pat.r->SANTAN[5811], "123456789");
    // Named nulls show in each case which of the two records is missing.
    const _tagODDSREC* nodb = nullptr;
    const _tagPATODDS* nopat = nullptr;

    // The calls run while this table is built, so both records must be filled before it, and the
    // later change of FLAGS cannot touch these results. The decimal is dropped when it does not
    // fit: 01000 would be 100.0, five characters, and prints as " 100" in four. If even the whole
    // part is too wide, as 12345678 is in six, the too large mark is printed. A pair returns its
    // low value.
    struct Case {
        const char* name;
        Printed got, want;
    } cases[] = {
        {"99.9", print([](char* o) { return conv_odds(4, o, "00999", nullptr); }), {999, "99.9"}},
        {"100.0 whole", print([](char* o) { return conv_odds(4, o, "01000", nullptr); }), {1000, " 100"}},
        {"no odds", print([](char* o) { return conv_odds(4, o, "-    ", nullptr); }), {0, "    "}},
        {"too large", print([](char* o) { return conv_odds(4, o, "*    ", nullptr); }), {999999, " ※ "}},
        {"cancelled", print([](char* o) { return conv_odds(4, o, "/    ", nullptr); }), {0, "取消"}},
        {"width 6", print([](char* o) { return conv_odds(6, o, "000012345", nullptr); }), {12345, "1234.5"}},
        {"too wide", print([](char* o) { return conv_odds(6, o, "123456789", nullptr); }), {999999, " ※   "}},
        {"pair", print([](char* o) { return conv_odds(4, o, "00012", "00034"); }), {12, " 1.2- 3.4"}},
        {"pair high cancelled", print([](char* o) { return conv_odds(4, o, "00012", "/    "); }), {0, "  取 消  "}},
        {"pair low none", print([](char* o) { return conv_odds(4, o, "-    ", "00015"); }), {0, "    - 1.5"}},
        {"pair high none", print([](char* o) { return conv_odds(4, o, "00012", "-    "); }), {0, "         "}},
        {"pair too large", print([](char* o) { return conv_odds(4, o, "00012", "*    "); }), {12, " 1.2- ※ "}},
        // Win: the all-odds record wins when its flag is set.
        {"tansho pat", print([&](char* o) { return get_odds_tansho(o, 3, db.r, pat.r); }), {31, " 3.1"}},
        {"tansho db", print([&](char* o) { return get_odds_tansho(o, 7, db.r, nopat); }), {77, " 7.7"}},
        {"tansho scratched", print([&](char* o) { return get_odds_tansho(o, 4, nodb, pat.r); }), {0, "取消"}},
        {"tansho 0", print([&](char* o) { return get_odds_tansho(o, 0, db.r, pat.r); }), {0, "    "}},
        {"tansho 19", print([&](char* o) { return get_odds_tansho(o, 19, db.r, pat.r); }), {0, "    "}},
        {"tansho none", print([&](char* o) { return get_odds_tansho(o, 3, nodb, nopat); }), {0, "    "}},
        {"fukusho", print([&](char* o) { return get_odds_fukusho(o, 3, nodb, pat.r); }), {12, " 1.2- 1.5"}},
        {"fukusho low none", print([&](char* o) { return get_odds_fukusho(o, 5, nodb, pat.r); }), {0, "    - 1.5"}},
        {"fukusho high cancelled", print([&](char* o) { return get_odds_fukusho(o, 6, nodb, pat.r); }),
         {0, "  取 消  "}},
        {"fukusho db only", print([&](char* o) { return get_odds_fukusho(o, 3, db.r, nopat); }), {0, "         "}},
        {"wakuren pat", print([&](char* o) { return get_odds_wakuren(o, 2, 3, db.r, pat.r); }), {999999, " ※ "}},
        {"wakuren db", print([&](char* o) { return get_odds_wakuren(o, 1, 1, db.r, nopat); }), {123, "12.3"}},
        {"wakuren 3-2", print([&](char* o) { return get_odds_wakuren(o, 3, 2, db.r, pat.r); }), {0, "    "}},
        {"wakuren 9", print([&](char* o) { return get_odds_wakuren(o, 1, 9, db.r, pat.r); }), {0, "    "}},
        {"umaren pat", print([&](char* o) { return get_odds_umaren(o, 1, 2, db.r, pat.r); }), {99999, "9999"}},
        {"umaren db", print([&](char* o) { return get_odds_umaren(o, 17, 18, db.r, nopat); }), {12345, "1234"}},
        {"umaren 2-2", print([&](char* o) { return get_odds_umaren(o, 2, 2, db.r, pat.r); }), {0, "    "}},
        {"wide", print([&](char* o) { return get_odds_wide(o, 1, 2, nodb, pat.r); }), {12, " 1.2- 3.4"}},
        {"wide 2-1", print([&](char* o) { return get_odds_wide(o, 2, 1, nodb, pat.r); }), {0, "         "}},
        {"umatan", print([&](char* o) { return get_odds_umatan(o, 18, 1, nodb, pat.r); }), {450, "45.0"}},
        {"umatan no pat", print([&](char* o) { return get_odds_umatan(o, 18, 1, db.r, nopat); }), {0, "    "}},
        {"3renfuku", print([&](char* o) { return get_odds_3renfuku(o, 1, 2, 3, nodb, pat.r); }), {99999, " 9999"}},
        {"3renfuku 2-1-3", print([&](char* o) { return get_odds_3renfuku(o, 2, 1, 3, nodb, pat.r); }), {0, "    "}},
        {"3rentan 1-2-3", print([&](char* o) { return get_odds_3rentan(o, 1, 2, 3, nodb, pat.r); }),
         {123456, " 12345"}},
        {"3rentan 18-17-16", print([&](char* o) { return get_odds_3rentan(o, 18, 17, 16, nodb, pat.r); }),
         {999999, " ※   "}},
        {"3rentan 0", print([&](char* o) { return get_odds_3rentan(o, 0, 17, 16, nodb, pat.r); }), {0, "      "}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

    // A kind whose flag is '0' is not read.
    set(pat.r->FLAGS, "00000000");
    // Horse 3 still has 00031 in the all-odds record, but with the flag off the database's 00055
    // is used.
    EXPECT_EQ(print([&](char* o) { return get_odds_tansho(o, 3, db.r, pat.r); }), (Printed{55, " 5.5"}));
    // With the flag off and no database record there is nothing to fall back on, so the result is
    // blank.
    EXPECT_EQ(print([&](char* o) { return get_odds_umatan(o, 18, 1, nodb, pat.r); }), (Printed{0, "    "}));
}

// One entry of a sorted list: the horse or frame numbers, two digits each, and up to three odds
// values, the first being the sort key.
struct Line {
    std::string combi, v1, v2, v3;
};
// Takes over the list: it is released here, so a caller passes a fresh result straight in and must
// not use it again. A null list is reported as a failure and returned as no lines.
std::vector<Line> lines(void* list) {
    std::vector<Line> out;
    EXPECT_NE(list, nullptr);
    if (!list) return out;
    const auto* l = static_cast<const _tagSORTODDSREC*>(list);
    // The fields are fixed in width and may hold zero bytes, so each string is built with its
    // length; reading to a terminator would hide the padding or run into the next field.
    for (int i = 0; i < get_rec_size(list); ++i)
        out.push_back({std::string(l[i].COMBI, 6), std::string(l[i].ODDS[0], 9), std::string(l[i].ODDS[1], 9),
                       std::string(l[i].ODDS[2], 9)});
    release_data(list);
    return out;
}
// An odds value that a list leaves unset is nine zero bytes, not blanks.
const std::string z9(9, '\0');
std::string z(int n) { return std::string(static_cast<std::size_t>(n), '\0'); }

// Keys ascend; '*' last; lines of equal keys may come in any order, so a
// list is compared as keys in order plus the set of lines.
void expect_sorted(const std::vector<Line>& got, const std::vector<Line>& want) {
    // Must stop here on a mismatch, because the loop indexes both vectors by the size of got.
    ASSERT_EQ(got.size(), want.size());
    // A multiset rather than a set, so that a line listed twice is not taken for one.
    std::multiset<std::string> a, b;
    for (std::size_t i = 0; i < got.size(); ++i) {
        a.insert(got[i].combi + got[i].v1 + got[i].v2 + got[i].v3);
        b.insert(want[i].combi + want[i].v1 + want[i].v2 + want[i].v3);
        if (i) {
            // '*' counts as 2147483647, above any nine-digit value. stoll stops at the first byte
            // that is no digit, so a seven-digit value followed by two zero bytes reads correctly.
            auto key = [](const Line& l) { return l.v1[0] == '*' ? 2147483647LL : std::stoll(l.v1); };
            EXPECT_LE(key(got[i - 1]), key(got[i])) << "line " << i;
        }
    }
    EXPECT_EQ(a, b);
}

// Each kind gets a few priced slots among blank, '-' and '/' ones, which must all be left out,
// while '*' stays in and comes last. Sorting goes by the first value alone.
TEST(LogicOdds, SortedListsOfEveryKind) {
    PatRecord pat;
    // Starts all horses with no odds, so only those set below can be listed.
    for (int h = 1; h <= 18; ++h) set(pat.r->TANFUKU[h - 1], "-    -    -    ");
    set(pat.r->TANFUKU[0], "00050" "00011" "00013");
    set(pat.r->TANFUKU[1], "*    " "00020" "*    ");
    set(pat.r->TANFUKU[2], "00020" "00011" "00012");
    set(pat.r->TANFUKU[3], "/    /    /    ");
    set(pat.r->TANFUKU[15], "00020" "-    " "00015");
    set(pat.r->TANFUKU[16], "00010" "00011" "00012");  // beyond the 16 runners
    set(pat.r->WAKU[calc_wakupos(1, 2)], "00300");
    set(pat.r->WAKU[calc_wakupos(8, 8)], "00100");
    set(pat.r->WAKU[calc_wakupos(3, 3)], "-    ");
    set(pat.r->UMAWIDE[calc_umapos(1, 2)], "0000500" "0000020" "0000030");
    set(pat.r->UMAWIDE[calc_umapos(17, 18)], "*      " "-      " "/      ");
    set(pat.r->UMAWIDE[calc_umapos(2, 3)], "/      " "/      " "/      ");
    // The diagonal pairs a horse with itself. Its slots are 19 apart, from 0 for horse 1 to 17 *
    // 18 + 17 = 323 for horse 18, the last of the grid.
    for (int a = 1; a <= 18; ++a) set(pat.r->UMATAN[(a - 1) * 18 + (a - 1)], "-      ");
    set(pat.r->UMATAN[(2 - 1) * 18 + (1 - 1)], "0001234");
    set(pat.r->UMATAN[(1 - 1) * 18 + (2 - 1)], "0000321");
    set(pat.r->SANFUKU[calc_3rfpos(1, 2, 3)], "0001000");
    set(pat.r->SANFUKU[calc_3rfpos(16, 17, 18)], "*      ");
    set(pat.r->SANTAN[calc_3rtpos(3, 2, 1)], "000009999");
    set(pat.r->SANTAN[calc_3rtpos(1, 2, 3)], "000000999");
    set(pat.r->SANTAN[calc_3rtpos(1, 1, 1)], "000000001");  // a slot that never names a bet

    // Horse 17 has the lowest win odds but is missing, since TOSU is 16. Horse 16 is listed
    // without a low place value because its win value counts. It ties with horse 3 at 20, so those
    // two may come in either order.
    expect_sorted(lines(make_sorted_patodds(pat.r, 0)),
                  {{"0003" + z(2), "000000020", "000000011", "000000012"},
                   {"0016" + z(2), "000000020", "-        ", "000000015"},
                   {"0001" + z(2), "000000050", "000000011", "000000013"},
                   {"0002" + z(2), "*        ", "000000020", "*        "}});
    expect_sorted(lines(make_sorted_patodds(pat.r, 1)),
                  {{"0808" + z(2), "000000100", std::string(9, ' '), std::string(5, ' ') + z(4)},
                   {"0102" + z(2), "000000300", std::string(9, ' '), std::string(5, ' ') + z(4)}});
    // 17-18 is listed although TOSU is 16: the runner count limits the win list, not this kind or
    // kind 4.
    expect_sorted(lines(make_sorted_patodds(pat.r, 2)),
                  {{"0102" + z(2), "000000500", "000000020", "000000030"},
                   {"1718" + z(2), "*        ", "-        ", "/        "}});
    // Order matters in this kind, so 1-2 and 2-1 are separate lines with their own odds.
    expect_sorted(lines(make_sorted_patodds(pat.r, 3)),
                  {{"0102" + z(2), "000000321", z9, z9}, {"0201" + z(2), "000001234", z9, z9}});
    // Here the value stays at seven characters with two zero bytes behind it, where the kinds
    // before it widen digits to nine.
    expect_sorted(lines(make_sorted_patodds(pat.r, 4)),
                  {{"010203", "0001000" + z(2), z9, z9}, {"161718", "*      " + z(2), z9, z9}});
    // The 1-1-1 slot holds the lowest value of all and would come first if repeated horses were
    // not skipped.
    expect_sorted(lines(make_sorted_patodds(pat.r, 5)),
                  {{"010203", "000000999", z9, z9}, {"030201", "000009999", z9, z9}});

    EXPECT_EQ(make_sorted_patodds(nullptr, 0), nullptr);
    EXPECT_EQ(make_sorted_patodds(pat.r, 6), nullptr);
    EXPECT_EQ(make_sorted_patodds(pat.r, -1), nullptr);
    // No records is not the same as no such kind: this gives an empty list, which lines requires
    // to be non-null, where the calls above give null.
    void* none = alloc_data(sizeof(_tagPATODDS), 0);
    EXPECT_TRUE(lines(make_sorted_patodds(none, 5)).empty());
    release_data(none);
}

TEST(LogicOdds, SortedListsOfTheDatabaseRecord) {
    OddsRecord db;
    // A runner count above 18 walks 18 horses.
    set(db.r->TOSU, "25");
    // Odds fall as the number rises, from 99 for horse 1 to 82 for horse 18, so the sorted list
    // has to turn the order round.
    for (int h = 1; h <= 18; ++h) set(db.r->TAN + 5 * (h - 1), num(100 - h, 5));
    set(db.r->TAN + 5 * 4, "*    ");
    set(db.r->TAN + 5 * 5, "-    ");
    set(db.r->WAKU + 5 * calc_wakupos(4, 5), "00250");
    set(db.r->UMA + 7 * calc_umapos(1, 18), "0000777");
    set(db.r->UMA + 7 * calc_umapos(2, 3), "/      ");

    auto win = lines(make_sorted_odds(db.r, 0));
    // Eighteen horses less horse 6, which has no odds. Horse 5 stays in with its '*' and ends the
    // list.
    ASSERT_EQ(win.size(), 17u);
    EXPECT_EQ(win.front().combi, "0018" + z(2));
    EXPECT_EQ(win.front().v1, "000000082");
    EXPECT_EQ(win.front().v2, z9);
    EXPECT_EQ(win.back().combi, "0005" + z(2));
    EXPECT_EQ(win.back().v1, "*        ");
    expect_sorted(lines(make_sorted_odds(db.r, 1)), {{"0405" + z(2), "000000250", z9, z9}});
    expect_sorted(lines(make_sorted_odds(db.r, 2)), {{"0118" + z(2), "000000777", z9, z9}});

    set(db.r->TOSU, "03");
    // Now only horses 1 to 3 are walked, and each of them has odds.
    EXPECT_EQ(lines(make_sorted_odds(db.r, 0)).size(), 3u);
    // The database record has kinds 0 to 2 only, so 3 is refused here though make_sorted_patodds
    // accepts it.
    EXPECT_EQ(make_sorted_odds(db.r, 3), nullptr);
    EXPECT_EQ(make_sorted_odds(nullptr, 0), nullptr);
}

void exec(const std::string& sql) {
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
    ASSERT_NE(st, nullptr) << sql;
    ZQB_freehstmt(st);
}

// Reads rows back both as whole records and as plain win odds. The first code has 19991008 as its
// date, one day before the limit, and is asked for before the database is opened.
TEST(LogicOdds, RecordsFromTheDatabase) {
    // Before 9 October 1999: empty, without a database.
    void* early = get_yodds_tan2code("051999100811");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(get_rec_size(early), 0);
    release_data(early);

    fs::path data = logictest::sample_data_copy("odds-world");
    ASSERT_EQ(ZQB_start_c(win::from_fs_path(data.parent_path().parent_path() / "dbf" / "zq3db.mdb").c_str()), 1);
    std::string uma;
    for (int i = 1; i <= 17; ++i) uma += ", UMA" + num(i, 2);
    std::string values;
    // Column i holds the pairs whose lower horse is i, so it has 18 - i slots of 7 bytes: 119 for
    // UMA01 down to 7 for UMA17, together 1071. A letter of its own for each column, a to q, shows
    // where it lands in the record.
    for (int i = 1; i <= 17; ++i) values += ", '" + std::string(static_cast<std::size_t>(7 * (18 - i)), static_cast<char>('a' + i - 1)) + "'";
    // TAN shorter than 90 bytes.
    exec("insert into ZQYODDS (RACECD, YMFLG, MTIME, TOSU, TAN, WAKU" + uma +
         ") values ('052031030111', '1', '0930', 7, '00123*    -    /    00045', '00250'" + values + ")");
    exec("insert into ZQKODDS (RACECD, YMFLG, MTIME, TOSU, TAN, WAKU" + uma +
         ") values ('052031030111', '2', '1540', 16, '00130', '00260'" + values + ")");
    ZQB_commit(1);

    // The second argument picks the table: 0 reads the ZQYODDS row, 1 the ZQKODDS row. The two
    // rows differ in flag, time and odds, so a mix-up would show.
    void* y = get_odds2code_ex("052031030111", 0);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(get_rec_size(y), 1);
    const auto* r = static_cast<const _tagODDSREC*>(y);
    EXPECT_EQ(std::string(r->RACECD, 12), "052031030111");
    EXPECT_EQ(std::string(r->UNUSED, 92), z(92));
    // Reads past YMFLG into the fields behind it: flag 1, time 0930 and the runner count 7 as two
    // digits.
    EXPECT_EQ(std::string(r->YMFLG, 7), "10930" "07");
    // The column holds 25 bytes, and the other 65 must be blanks, which the formatters read as no
    // odds.
    EXPECT_EQ(std::string(r->TAN, 90), "00123*    -    /    00045" + std::string(65, ' '));
    EXPECT_EQ(std::string(r->WAKU, 5), "00250");
    EXPECT_EQ(std::string(r->UMA, 119), std::string(119, 'a'));
    EXPECT_EQ(std::string(r->UMA + 119, 112), std::string(112, 'b'));
    // 1071 - 7 = 1064 is the last pair, 17-18, the only one in column UMA17.
    EXPECT_EQ(std::string(r->UMA + 1064, 7), std::string(7, 'q'));
    EXPECT_EQ(std::string(r->FIXED, 8), "00000000");
    release_data(y);
    void* k = get_odds2code_ex("052031030111", 1);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(get_rec_size(k), 1);
    // Fourteen bytes in one go: flag, time, runner count, two zero bytes and the first win odds.
    EXPECT_EQ(std::string(static_cast<const _tagODDSREC*>(k)->YMFLG, 14), "21540" "16" + z(2) + "00130");
    release_data(k);

    void* tan = get_yodds_tan2code("052031030111");
    ASSERT_NE(tan, nullptr);
    // There is a value for each of 18 horses, although the row's runner count is 7.
    ASSERT_EQ(get_rec_size(tan), 18);
    const auto* t = static_cast<const std::int32_t*>(tan);
    // Digits become their number, '*' becomes 500, '-' and '/' both become 100000, and a blank
    // slot becomes 0.
    EXPECT_EQ(std::vector<std::int32_t>(t, t + 6), (std::vector<std::int32_t>{123, 500, 100000, 100000, 45, 0}));
    EXPECT_EQ(t[17], 0);
    release_data(tan);

    // No row, a quote in the code, a short code: empty.
    for (const char* code : {"052031030112", "05203103'111", "0520310301"}) {
        SCOPED_TRACE(code);
        // Both calls are made before the loop body runs. Each must return a list with no records
        // rather than null, and that list still has to be released.
        for (void* a : {get_odds2code_ex(code, 0), get_yodds_tan2code(code)}) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(get_rec_size(a), 0);
            release_data(a);
        }
    }
    ZQB_end();
}

}  // namespace
