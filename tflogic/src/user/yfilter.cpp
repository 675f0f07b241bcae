// Prediction filters: the settings files of the user's folder and the
// dark-horse check of a race card's runners against their past runs.
#include "tflogic/yfilter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/denma.h"
#include "tflogic/odds.h"
#include "tflogic/patodds.h"
#include "tflogic/scp.h"
#include "tflogic/spdenma.h"
#include "tflogic/userfile.h"
#include "userdata.h"
#include "zq_odbc.h"
#include "zq_query.h"

using namespace tflogic_detail;

namespace {

using Block = std::int32_t[filter_values];

// check_runners uses these by index: 0 and 1 bound the odds rank, 2 and 3 serve mark 0x01, 4 to 6
// mark 0x02, 7 to 9 mark 0x04, 10 and 11 mark 0x08, 12 to 14 mark 0x10, 15 mark 0x20 and 16 mark
// 0x40. A default must itself fit the row of the same index in ydhcd_ranges.
constexpr std::int32_t ydhcd_defaults[17] = {4, 11, 9, 3, 3, 3, 50, 5, 3, 50, 3, 6, 9, 8, 3, 9, 5};
// What the settings dialog offers per index: low, high, step.
struct Range {
    int lo, hi, step;
};
constexpr Range ydhcd_ranges[17] = {{1, 18, 1}, {1, 18, 1}, {1, 9, 1},   {1, 3, 1},  {1, 12, 1}, {1, 3, 1},
                                    {10, 90, 10}, {1, 9, 1}, {1, 3, 1},  {10, 90, 10}, {1, 18, 1}, {1, 18, 1},
                                    {1, 9, 1},  {1, 18, 1}, {1, 18, 1},  {1, 10, 1}, {1, 18, 1}};

// Both blocks start as zeros and then take their defaults, so an index without one, such as 10 of
// yfilter, reads 0 until a file or a caller sets it.
struct Blocks {
    Block ydhcd{}, yfilter{};
    Blocks() {
        std::copy(std::begin(ydhcd_defaults), std::end(ydhcd_defaults), ydhcd);
        const std::pair<int, int> f[] = {{0, 60},  {1, -15}, {2, -10}, {3, 3},  {4, -8},  {5, 5},  {6, 15},
                                         {7, 3},   {8, -8},  {9, 3},   {15, 3}, {16, 400}, {17, -5}, {18, -2},
                                         {19, -1}, {20, -2}, {22, 2},  {23, 0}, {24, 5}};
        for (auto [i, v] : f) yfilter[i] = v;
    }
};
// Built on the first call and kept until the program ends, so the pointers handed out by get_ydhcd
// and get_yfilter stay valid and refer to the same numbers the write functions save.
Blocks& blocks() {
    static Blocks b;
    return b;
}

// Reads the user's file over the block (a short file replaces only what it
// holds, a long one is read to 512 bytes).
void read_block(const char* name, Block& block) {
    std::string bytes;
    // A failed read leaves the block as it stands: the defaults at first, later whatever was last
    // read or set. The size limit passed here is what keeps the copy below inside the block.
    if (read_user_file(user_file(name), bytes, sizeof(Block)) != ReadResult::ok) return;
    std::memcpy(block, bytes.data(), bytes.size());
}

// The block goes out whole, as the raw 32-bit numbers in memory, so read_block can copy it
// straight back. Gives 0 when the file was replaced and -1 when not.
int write_block(const char* name, const Block& block) {
    return replace_user_file(user_file(name), std::string_view(reinterpret_cast<const char*>(block), sizeof block))
               ? 0
               : -1;
}

std::vector<std::string> jockey_list;
// True once jockey_list holds the file's codes or the built-in ones; while it is false the next
// check goes to the file again.
bool jockey_cached = false;

}  // namespace

// A caller changes numbers through the returned pointer and then calls write_ydhcd. Another call
// in between reads the file over those changes, and check_runners makes such a call.
std::int32_t* get_ydhcd() {
    Block& b = blocks().ydhcd;
    read_block("ydhcd.dat", b);
    // The check divides by some of these: anything the dialog does not offer
    // reads as the default.
    for (int i = 0; i < 17; ++i) {
        const Range& r = ydhcd_ranges[i];
        // With index 6 (10 to 90 in steps of 10) a stored 55 leaves a remainder of 5 and becomes
        // the default 50, while 60 stays.
        if (b[i] < r.lo || b[i] > r.hi || (b[i] - r.lo) % r.step != 0) b[i] = ydhcd_defaults[i];
    }
    return b;
}

int write_ydhcd() { return write_block("ydhcd.dat", blocks().ydhcd); }

// Unlike get_ydhcd, this hands out the file's numbers without a range check.
std::int32_t* get_yfilter() {
    read_block("yfilter.dat", blocks().yfilter);
    return blocks().yfilter;
}

int write_yfilter() { return write_block("yfilter.dat", blocks().yfilter); }

// Gives 1 when the first five characters of the code are in the list, else 0. A null code is the
// request to forget the list, so that the next check reads the file afresh.
int check_yfilter_jockey(const char* code) {
    if (!code) {
        jockey_list.clear();
        jockey_cached = false;
        return 0;
    }
    if (!jockey_cached) {
        std::string path = user_file("yfjcode.dat"), bytes;
        ReadResult r = read_user_file(path, bytes);
        if (r == ReadResult::missing) {
            // Without a file the built-in codes are used and also written out, one to a line,
            // which gives the user a file to edit. The result of that write is not looked at; the
            // list serves either way.
            jockey_list = {"30007", "40008", "30014", "54005", "26007", "31027", "18011", "54003"};
            std::string text;
            for (const auto& c : jockey_list) text += c + " \n";
            replace_user_file(path, text);
        } else if (r == ReadResult::ok) {
            jockey_list.clear();
            for (const std::string& line : text_lines(bytes)) {
                // One line under five characters voids the whole list. The cache flag stays false,
                // so the file is read again on the next call and a corrected one takes effect.
                if (line.size() < 5) {
                    jockey_list.clear();
                    return 0;
                }
                jockey_list.push_back(line.substr(0, 5));
            }
        } else {
            return 0;
        }
        jockey_cached = true;
    }
    // The view below reads exactly five characters, so a shorter code must leave here.
    if (strnlen(code, 5) < 5) return 0;
    std::string_view c(code, 5);
    return std::any_of(jockey_list.begin(), jockey_list.end(), [&](const std::string& j) { return j == c; }) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The dark-horse check.

namespace {

// The conditions of today's race that a past run is compared with. The date is a number of the
// form yyyymmdd, and kyori is text without leading zeros because it is compared with
// std::to_string of a run's number.
struct Card {
    int runners = 0, date = 0;
    std::string place, hirsyo, shibada, kyori;
};

// The odds are in tenths and matter just for the ranking; umaban picks the byte of marks that the
// horse's bits go to.
struct Runner {
    int odds = 0, umaban = 0;
    std::string horse, jockey, stable;
};

struct PastRun {
    std::string place, hirsyo, shibada, jockey;
    int kyori = 0, cyakjun = 0, ninki = 0, timesa = 0, tuka[4] = {};
};

// The order of the columns is the order of the numbers passed to text and num in past_runs; change
// both together.
const char* const past_columns =
    "select BASYOCD,HIRSYO,SHIBADA,KYORI,CYAKJUN,NINKI,BKISYCD,TIMESA,TUKA1,TUKA2,TUKA3,TUKA4 from ZQSEI2 ";

// The runs of a condition, newest first (at most `expected`); a failed
// select gives none.
std::vector<PastRun> past_runs(const std::string& where, const std::vector<std::string>& texts, int expected) {
    std::vector<PastRun> runs;
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound((past_columns + where + " order by NEGAHI desc").c_str(), texts, &none));
    if (!st) return runs;
    // The first row is read before any fetch, so run_bound has to return a statement that already
    // stands on a row. The count is tested before the fetch, so nothing is fetched beyond the
    // expected rows.
    do {
        PastRun r;
        char buf[16];
        auto text = [&](int col) {
            // Emptied before the call, so a column that yields nothing reads as an empty text,
            // which atoi turns into 0.
            buf[0] = '\0';
            zqb_get_text(st, col, buf, 10);
            return std::string(buf);
        };
        auto num = [&](int col) {
            int v = 0;
            zqb_get_int(st, col, &v);
            return v;
        };
        r.place = text(1), r.hirsyo = text(2), r.shibada = text(3), r.kyori = num(4);
        r.cyakjun = std::atoi(text(5).c_str());
        r.ninki = num(6), r.jockey = text(7), r.timesa = std::atoi(text(8).c_str());
        for (int i = 0; i < 4; ++i) r.tuka[i] = num(9 + i);
        runs.push_back(r);
    } while (static_cast<int>(runs.size()) < expected && zqb_fetch_checked(st) == 1);
    ZQB_freehstmt(st);
    return runs;
}

// Hits per thousand, rounded down: 2 of 3 gives 666. The percent settings are multiplied by 10 to
// compare with it.
int rate(int hits, int of) { return of > 0 ? hits * 1000 / of : 0; }

// Bits are added to marks, which must have 18 bytes and be cleared by the caller beforehand. The
// result counts the calls of mark, so one horse can add several to it, and the same bit can count
// more than once.
int check_runners(const Card& card, std::vector<Runner>& runners, bool by_odds, unsigned char* marks) {
    const std::int32_t* s = get_ydhcd();
    if (by_odds)
        std::stable_sort(runners.begin(), runners.end(), [](const Runner& a, const Runner& b) {
            return a.odds != b.odds ? a.odds < b.odds : a.umaban < b.umaban;
        });
    int set = 0, best_rate = 0;
    const Runner* best = nullptr;
    auto mark = [&](const Runner& r, unsigned char bit) {
        if (r.umaban >= 1 && r.umaban <= 18) marks[r.umaban - 1] |= bit;
        ++set;
    };
    for (size_t i = 0; i < runners.size(); ++i) {
        int rank = static_cast<int>(i) + 1;
        // The runners are in order of odds here, so ranks only grow: with the defaults 4 and 11
        // the first three are passed over and the loop ends at rank 12.
        if (by_odds && rank < s[0]) continue;
        if (by_odds && rank > s[1]) break;
        const Runner& r = runners[i];
        std::string where = "where UMACD=? and NEGAHI<" + std::to_string(card.date);
        int n = count_bound(("select count(*) from ZQSEI2 " + where).c_str(), {r.horse});
        if (n > 0) {
            cb_SCP_wnd("競走馬過去走検索中", n, 0);
            std::vector<PastRun> runs = past_runs(where, {r.horse}, n);
            int count = static_cast<int>(runs.size());
            // Of the latest s[2] runs, those under the same four conditions and placed 1 to s[3]
            // count. A placing of 0, which unreadable text also gives, is no hit.
            int k = std::min(count, s[2]), c = 0;
            for (int j = 0; j < k; ++j)
                c += runs[j].place == card.place && runs[j].hirsyo == card.hirsyo && runs[j].shibada == card.shibada &&
                     std::to_string(runs[j].kyori) == card.kyori && runs[j].cyakjun > 0 && runs[j].cyakjun <= s[3];
            // On equal rates the later runner wins. The pointer stays good because the vector is
            // not changed after the sort; a best rate of 0 is turned away after the loop.
            if (int rt = rate(c, k); rt >= best_rate) best_rate = rt, best = &r;
            // The same jockey's good placings among the latest s[7] runs: with the defaults 3 of 5
            // gives 600 and reaches 500, 2 of 5 gives 400 and does not.
            k = std::min(count, s[7]), c = 0;
            for (int j = 0; j < k; ++j)
                c += runs[j].jockey == r.jockey && runs[j].cyakjun > 0 && runs[j].cyakjun <= s[8];
            if (k > 0 && rate(c, k) >= s[9] * 10) mark(r, 0x04);
            const PastRun& last = runs.front();
            if (last.ninki >= 1 && last.ninki <= s[10] && last.cyakjun > 0 && last.cyakjun < 99 &&
                last.cyakjun >= s[11])
                mark(r, 0x08);
            k = std::min(count, s[12]);
            for (int j = 0; j < k; ++j)
                if (runs[j].ninki >= s[13] && runs[j].cyakjun > 0 && runs[j].cyakjun <= s[14]) mark(r, 0x10);
            if (last.cyakjun > 2 && last.timesa <= s[15]) mark(r, 0x20);
            for (int t : last.tuka)
                if (t > 40 && last.cyakjun >= s[16]) mark(r, 0x40);
        }
        // Date numbers cannot be subtracted directly, so the way leads through a day count, with a
        // month taken as 30 days: 3 months before 20240110 is 20231012.
        int first = jd2ut(ut2jd(card.date) - s[4] * 30);
        std::string jwhere = "where BKISYCD=? and BKYUSCD=? and NEGAHI<" + std::to_string(card.date) +
                             " and NEGAHI>=" + std::to_string(first);
        int m = count_bound(("select count(*) from ZQSEI2 " + jwhere).c_str(), {r.jockey, r.stable});
        if (m > 0) {
            cb_SCP_wnd("騎手過去走検索中", m, 0);
            std::vector<PastRun> runs = past_runs(jwhere, {r.jockey, r.stable}, m);
            int c = 0;
            for (const PastRun& p : runs) c += p.cyakjun > 0 && p.cyakjun <= s[5];
            // The rate is taken of the counted rows m, not of the rows actually read.
            if (rate(c, m) >= s[6] * 10) mark(r, 0x02);
        }
    }
    // This mark compares the runners with one another, so it can be given only after the loop, and
    // to one horse at most.
    if (best_rate > 0 && best) mark(*best, 0x01);
    return set;
}

// Win odds in tenths per horse: the all-odds record when it has win odds,
// else the forecast odds; false when neither exists.
bool win_odds(const char* racecode, std::vector<int>& odds) {
    odds.assign(18, 0);
    auto* pat = static_cast<_tagPATODDS*>(get_patodds2code(racecode));
    bool have = get_rec_size(pat) == 1 && pat->FLAGS[0] == '1';
    if (have) {
        int n = std::clamp(mui(pat->TOSU, 2), 0, 18);
        for (int i = 0; i < n; ++i) {
            const char* f = pat->TANFUKU[i];
            // A leading '*' counts as 500, that is 50.0. A '-' or '/' counts as 100000, above any
            // five-digit value, so such a horse ranks last.
            odds[i] = f[0] == '*' ? 500 : f[0] == '-' || f[0] == '/' ? 100000 : mui(f, 5);
        }
    }
    release_data(pat);
    if (have) return true;
    auto* y = static_cast<std::int32_t*>(get_yodds_tan2code(racecode));
    int n = get_rec_size(y);
    for (int i = 0; i < std::min(n, 18); ++i) odds[static_cast<size_t>(i)] = y[i];
    release_data(y);
    return n > 0;
}

}  // namespace

// Gives -1 when the code is short or the records are missing or disagree, else the result of
// check_runners. The first two characters of the code are the place, the next eight the date.
int check_dhcd_denma2code(const char* racecode, unsigned char* marks) {
    if (!racecode || !marks || strnlen(racecode, 12) < 12) return -1;
    auto* cards = static_cast<_tagRACEDREC*>(get_denma2code(racecode));
    if (get_rec_size(cards) != 1) {
        release_data(cards);
        return -1;
    }
    Card card;
    card.runners = mui(cards->TOSU, 2);
    card.place.assign(racecode, 2);
    card.hirsyo.assign(cards->HIRSYO, 1);
    card.shibada.assign(cards->SHIBADA, 1);
    card.kyori = std::to_string(mui(cards->KYORI, 4));
    card.date = mui(racecode + 2, 8);
    release_data(cards);
    auto* hs = static_cast<_tagRACEDHREC*>(get_denmah2code(racecode));
    int n = get_rec_size(hs);
    std::vector<int> odds;
    // The number of horse records must match the card's own count. The odds are loaded last, after
    // the cheaper tests have passed.
    if (!hs || n != card.runners || !win_odds(racecode, odds)) {
        release_data(hs);
        return -1;
    }
    std::vector<Runner> runners;
    for (int i = 0; i < n; ++i)
        runners.push_back({i < 18 ? odds[i] : 0, mui(hs[i].UMABAN, 2), std::string(hs[i].UMACD, 7),
                           std::string(hs[i].BKISYCD, 5), std::string(hs[i].BKYUSCD, 5)});
    release_data(hs);
    return check_runners(card, runners, true, marks);
}

// Works as check_dhcd_denma2code does, but ranks nothing: there are no odds here, so settings 0
// and 1 play no part and each runner is checked.
int check_dhcd_spdenma2code(const char* racecode, unsigned char* marks) {
    if (!racecode || !marks || strnlen(racecode, 6) < 6) return -1;
    std::string number(racecode + 2, 4);
    auto* sp = static_cast<_tagSPDENMA*>(get_spdenma(number.c_str()));
    if (get_rec_size(sp) != 1) {
        release_data(sp);
        return -1;
    }
    Card card;
    card.runners = std::min(spdenma_runners(sp), spdenma_max_runners);
    card.place.assign(sp->head.BASYOCD, 2);
    card.hirsyo.assign(sp->head.HIRSYO, 1);
    card.shibada.assign(sp->head.SHIBADA, 1);
    card.kyori = std::to_string(mui(sp->head.KYORI, 4));
    // Today stands in for the race date, so runs before today count as past: 7 May 2024 gives
    // 20240507.
    card.date = get_year() * 10000 + get_month() * 100 + get_day();
    std::vector<Runner> runners;
    for (int i = 0; i < card.runners; ++i) {
        const SpdenmaRunner& e = sp->runner[i];
        // The position in the record serves as the number, so the marks follow the record's order.
        runners.push_back({0, i + 1, std::string(e.UMACD, 7), std::string(e.BKISYCD, 5), std::string(e.BKYUSCD, 5)});
    }
    release_data(sp);
    return check_runners(card, runners, false, marks);
}
