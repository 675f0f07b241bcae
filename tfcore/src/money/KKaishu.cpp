/*
 * Runs betting theories over a list of races and sums up what the chosen combinations cost and
 * paid. exec buys by one theory, execrkrk joins the picks of three into trifectas. Both pass a
 * race that counts to record, which adds it to the tables by place, age, class, going and course,
 * notes its hits, and keeps stake and payout for its day. finish then turns the sums into texts
 * and into day and month rates, so a complete result is there after a run has returned 0.
 */
#include "tfcore/KKaishu.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "context/yen_text.h"

namespace {

// Per mille (rows) or per ten thousand (totals), rounded half up; a zero
// divisor gives 0 rather than a division fault. A long shot on a small
// stake passes the 32-bit range, so the rate is 64-bit and saturates.
long long rate(double part, double whole, double scale) {
    if (whole == 0) return 0;
    // 1 hit in 3 races at scale 1000 gives 333.83, cut to 333; 2 in 3 give 667.17, cut to 667.
    const double v = part / whole * scale + 0.5;
    // Written as a negation so that a NaN lands here too and gives 0. Casting a double outside the
    // range to long long would be undefined.
    if (!(v < 9223372036854775807.0)) return v > 0 ? LLONG_MAX : 0;
    if (v <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(v);
}

// A day's or a month's rate record holds 32 bits.
std::int32_t rate32(std::int64_t payout, std::int64_t stake) {
    if (stake == 0) return 0;
    // Cut, not rounded: 250 yen back on 300 gives 833. The 128-bit product cannot overflow, and
    // the result is clamped to the record's width.
    const __int128 v = static_cast<__int128>(payout) * 1000 / stake;
    return static_cast<std::int32_t>(std::clamp<__int128>(v, INT32_MIN, INT32_MAX));
}

// "%d.%1d%%" or "%d.%02d%%" of a rate in tenths or hundredths of a percent.
std::string rate_text(long long v, int places) {
    // The value is split into whole and fraction: 1234 at one place reads 123.4%, 1205 at two
    // places reads 12.05%.
    const long long div = places == 1 ? 10 : 100;
    char buf[48];
    std::snprintf(buf, sizeof buf, places == 1 ? "%lld.%1lld%%" : "%lld.%02lld%%", v / div, v % div);
    return buf;
}

int digits(const char* p, int n) {
    int v = 0;
    // Fields have a fixed width and no terminator. A character that is no digit counts as 0 but
    // keeps its place, so "1 3" reads as 103.
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return v;
}

// The item of the day and month rate arrays; key is the date for days and the date without its
// last two digits for months.
struct Rate {
    std::int32_t key;
    std::int32_t rate;
};

}  // namespace

// Both runs clear this with memset, so it has to stay plain data.
struct KKaishu::Totals {
    KKaishuTotal all[1];
    KKaishuTotal place[10];
    KKaishuTotal age[5];
    KKaishuTotal cls[9];
    KKaishuTotal going[4];
    // In turf and dirt, rows 0 to 7 are the classes of distclass and row 8 sums all distances.
    KKaishuTotal turf[9];
    KKaishuTotal dirt[9];
    KKaishuTotal jump[1];
};

KKaishu::KKaishu(ZOrivuDI* d) : db(d) {}

KKaishu::~KKaishu() { release_rates(); }

void KKaishu::release_rates() {
    release_data(dayrates);
    release_data(monthrates);
    // Cleared so that a later call, such as the one in the destructor, does not release the same
    // arrays again.
    dayrates = monthrates = nullptr;
}

void KKaishu::setcallback(Callback cb) { callback = cb; }

int KKaishu::distclass(int d) {
    if (d <= 1200) return 0;
    if (d >= 2401) return 7;
    // Steps of 200 that include their upper end: 1400 gives 399 / 200 = 1 and 1401 gives 400 / 200
    // = 2. The last step ends at 2400 with class 6.
    return (d - 1001) / 200;
}

void KKaishu::racestr(char* code, char* text) {
    static const char* const places[] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
    int place = digits(code, 2);
    const char* name = place >= 0 && place <= 9 ? places[place] : "";
    // The code holds place, year, month, day and race number in 2, 4, 2, 2 and 2 digits. text must
    // have room for the whole line; the callers give it 128 bytes.
    std::sprintf(text, "%d年%2d月%2d日%s%2dレースを計算中です．", digits(code + 2, 4), digits(code + 6, 2),
                 digits(code + 8, 2), name, digits(code + 10, 2));
}

void KKaishu::addtototal(KKaishuTotal* totals, int index, KTheoryResult* result) {
    KKaishuTotal& t = totals[index];
    t.races += 1;
    // A combination costs 100 yen, so 12 of them add 1200.
    t.stake += static_cast<std::int64_t>(result->kaime.count) * 100;
    if (result->hitcount > 0) t.hitraces += 1;
    // The payout array ends at maxhit, so a larger hitcount is cut there, though the race still
    // counts as one hit.
    for (int i = 0; i < result->hitcount && i < KTheoryResult::maxhit; ++i) {
        t.payout += result->hitpay[i];
        t.maxpayout = std::max(t.maxpayout, result->hitpay[i]);
    }
}

void KKaishu::setresult(std::string (*rows)[4], KKaishuTotal* totals, int n) {
    for (int i = 0; i < n; ++i) {
        const KKaishuTotal& t = totals[i];
        // A row without races is blanked instead of showing zeros, which also removes the texts of
        // a former run.
        if (t.races == 0 && t.hitraces == 0) {
            for (int k = 0; k < 4; ++k) rows[i][k].clear();
            continue;
        }
        rows[i][0] = KUtil::getnumstr(t.races);
        rows[i][1] = KUtil::getnumstr(t.hitraces);
        rows[i][2] = rate_text(rate(t.hitraces, t.races, 1000), 1);
        rows[i][3] = rate_text(rate(static_cast<double>(t.payout), static_cast<double>(t.stake), 1000), 1);
    }
}

// Clears the hits and rates of the last run. The total and table texts stay until finish writes
// them, so a stopped run leaves the old ones standing.
void KKaishu::begin() {
    tekicodes.clear();
    tekiinfo.clear();
    release_rates();
}

void KKaishu::record(KTheoryResult* r, Totals& t, std::vector<Day>& days, std::int64_t stake) {
    std::int64_t paid = 0;
    for (int i = 0; i < r->hitcount && i < KTheoryResult::maxhit; ++i) paid += r->hitpay[i];
    // The 8 digits after the place are the date. The stake comes from the caller, while addtototal
    // works it out from kaime.count, so both must follow the same rule of 100 yen per combination.
    days.push_back({digits(r->racecode + 2, 8), stake, paid});
    if (r->hitcount > 0) {
        std::string code(r->racecode, 12);
        // tekicodes and tekiinfo grow together, which lets one index serve both.
        tekicodes.push_back(code);
        KKaishuTekiInfo info;
        info.code = code;
        info.maxdiv = r->hitmax;
        info.mindiv = r->hitmin;
        info.maxrank = static_cast<std::int16_t>(r->hitmaxrank);
        info.minrank = static_cast<std::int16_t>(r->hitminrank);
        info.kind = r->hitlistsize;
        // Tells readers how many entries of divs and ranks are filled; it is capped at the array
        // size.
        info.divcount = std::min(r->hitcount, KTheoryResult::maxhit);
        for (int i = 0; i < info.divcount; ++i) info.divs[i] = r->hitpay2[i], info.ranks[i] = r->hitrank[i];
        tekiinfo.push_back(info);
    }
    addtototal(t.all, 0, r);
    // An index out of range leaves the race out of that one table but not out of the total, so the
    // rows of a table can add up to less than the total.
    if (r->placeindex >= 0 && r->placeindex <= 9) addtototal(t.place, r->placeindex, r);
    if (r->agecat >= 0 && r->agecat <= 4) addtototal(t.age, r->agecat, r);
    if (r->classcat >= 0 && r->classcat <= 8) addtototal(t.cls, r->classcat, r);
    if (r->babacat >= 0 && r->babacat <= 3) addtototal(t.going, r->babacat, r);
    if (r->sibacat == 0 || r->sibacat == 1) {
        KKaishuTotal* s = r->sibacat == 1 ? t.turf : t.dirt;
        // A flat race is entered twice, under its distance class and in row 8. Adding up all nine
        // rows would count it double.
        addtototal(s, distclass(r->kyori), r);
        addtototal(s, 8, r);
    } else if (r->sibacat == 2) {
        addtototal(t.jump, 0, r);
    }
}

void KKaishu::finish(Totals& t, std::vector<Day>& days) {
    const KKaishuTotal& a = t.all[0];
    total[0] = KUtil::getnumstr(a.races);
    total[1] = KUtil::getnumstr(a.hitraces);
    // Amounts past the 32-bit range are shown whole, to the yen.
    auto yen = [](std::int64_t v) {
        return v >= 0 && v <= 0xffffffffLL ? KUtil::getyen(static_cast<unsigned int>(v), 1)
                                           : tfcore_detail::yen_exact(v);
    };
    total[2] = yen(a.stake);
    total[3] = yen(a.payout);
    total[4] = yen(a.maxpayout);
    // 3 hits in 40 races give 750, shown as 7.50%. The table rows use scale 1000 and one decimal.
    total[5] = rate_text(rate(a.hitraces, a.races, 10000), 2);
    total[6] = rate_text(rate(static_cast<double>(a.payout), static_cast<double>(a.stake), 10000), 2);
    setresult(byplace, t.place, 10);
    setresult(byage, t.age, 5);
    setresult(byclass, t.cls, 9);
    setresult(bygoing, t.going, 4);
    setresult(byturf, t.turf, 9);
    setresult(bydirt, t.dirt, 9);
    setresult(byjump, t.jump, 1);

    // Without races both rate arrays stay null, as begin left them.
    if (days.empty()) return;
    // merge joins neighbours with the same key, so the days must be in order first; the race codes
    // may come in any order.
    std::stable_sort(days.begin(), days.end(), [](const Day& x, const Day& y) { return x.date < y.date; });
    // Merges items of the same key (date, or date / 100 for months).
    auto merge = [](const std::vector<Day>& in, int div) {
        std::vector<Day> out;
        for (const Day& d : in) {
            int key = d.date / div;
            if (!out.empty() && out.back().date == key) {
                out.back().stake += d.stake;
                out.back().payout += d.payout;
            } else {
                out.push_back({key, d.stake, d.payout});
            }
        }
        return out;
    };
    auto store = [](const std::vector<Day>& items) {
        void* arr = alloc_data(sizeof(Rate), static_cast<int>(items.size()));
        if (!arr) return arr;
        for (const Day& d : items) {
            Rate r{d.date, rate32(d.payout, d.stake)};
            set_recat(&arr, &r, 1);
        }
        return arr;
    };
    std::vector<Day> byday = merge(days, 1);
    dayrates = store(byday);
    // Months are merged from the finished days. Dividing by 100 keeps the order, so equal months
    // are still neighbours.
    monthrates = store(merge(byday, 100));
}

int KKaishu::exec(KTheory* theory, int kind, KTheoryOption* const options, int count, char* codes, bool flag1,
                  bool flag2) {
    // Returns 0 when done, 1 when the callback stops the run and -1 on a fault. In the last two
    // cases finish is not reached, and the hit lists hold the races up to that point.
    begin();
    auto t = std::make_unique<Totals>();
    std::memset(t.get(), 0, sizeof(Totals));
    std::vector<Day> days;
    try {
        days.reserve(static_cast<size_t>(std::max(count, 0)));
    } catch (...) {
        return -1;
    }
    // One store of runs for the whole call, shared by the read-ahead and the calculation of the
    // single races.
    KHorseHistories histories;
    // The runs of a block of races are read ahead of it: a long span keeps
    // answering its callback between blocks.
    constexpr int kAhead = 512;
    for (int i = 0; i < count; ++i) {
        char* code = codes + static_cast<size_t>(i) * 12;
        // With 1200 races this reads ahead at 0, 512 and 1024, the last time for the remaining
        // 176.
        if (i % kAhead == 0) {
            KCalcTheory ahead(db);
            ahead.histories = &histories;
            ahead.prefetch(theory, code, std::min(kAhead, count - i), flag1);
        }
        std::unique_ptr<KCalcTheory> calc(new (std::nothrow) KCalcTheory(db));
        if (!calc) return -1;
        calc->histories = &histories;
        if (callback) {
            char text[128];
            racestr(code, text);
            // Asked before the race is worked out, with a count from 1; a return of 0 stops the
            // run.
            if (callback(i + 1, count, text) == 0) return 1;
        }
        if (calc->exec(theory, std::string(code, 12), flag1, flag2, 0, 0, nullptr, false) < 0) return -1;
        KTheoryResult* r = calc->getresult();
        r->setkaime(kind, options);
        // settekichu needs the combinations set by setkaime. If it fails, the race is left out
        // altogether, stake included.
        if (!r->settekichu(kind)) continue;
        record(r, *t, days, static_cast<std::int64_t>(r->kaime.count) * 100);
    }
    finish(*t, days);
    return 0;
}

int KKaishu::execrkrk(KKaishuRakuRakuInfo* info, int count, char* codes, bool flag1, bool flag2) {
    begin();
    auto t = std::make_unique<Totals>();
    std::memset(t.get(), 0, sizeof(Totals));
    std::vector<Day> days;
    days.reserve(static_cast<size_t>(std::max(count, 0)));
    KHorseHistories histories;
    for (int i = 0; i < count; ++i) {
        char* code = codes + static_cast<size_t>(i) * 12;
        std::unique_ptr<KCalcTheory> calcs[3];
        KTheoryResult* res[3] = {};
        // Per place: the marked horses with their rank values.
        std::vector<std::pair<int, int>> marked[3];
        for (int j = 0; j < 3; ++j) {
            if (callback) {
                char text[128], line[160];
                racestr(code, text);
                std::snprintf(line, sizeof line, "%s(%d)", text, j + 1);
                // Three steps are reported per race: the third theory of the second race is step 1
                // * 3 + 2 + 1 = 6.
                if (callback(i * 3 + j + 1, count * 3, line) == 0) return 1;
            }
            // Neighbouring theories with the same CODE share one calculation. res[j] then points
            // to the same result as res[j - 1].
            if (j > 0 && info->theory[j].CODE == info->theory[j - 1].CODE) {
                res[j] = res[j - 1];
            } else {
                KTheory theory(&info->theory[j]);
                calcs[j].reset(new (std::nothrow) KCalcTheory(db));
                if (!calcs[j]) return -1;
                calcs[j]->histories = &histories;
                if (calcs[j]->exec(&theory, std::string(code, 12), flag1, flag2, 0, 0, nullptr, false) < 0)
                    return -1;
                res[j] = calcs[j]->getresult();
            }
            KTheoryOption options[6];
            std::memset(options, 0, sizeof options);
            for (KTheoryOption& o : options) o.size = sizeof o;
            // Entry 2 alone gets flags, from the option of this place; the other entries carry
            // nothing but their size.
            std::memcpy(options[2].winflags, &info->option[j], sizeof options[2].winflags);
            res[j]->setkaime(KTheoryResult::tansho, options);
            // Picks are copied out now because a shared result is overwritten by the next
            // setkaime. Single-horse codes carry an offset of 1000000: 1000007 is horse 7.
            for (int k = 0; k < res[j]->kaime.count; ++k)
                marked[j].push_back({res[j]->kaime.code[k] - 1000000, res[j]->kaime.rankcode[k] - 1000000});
            std::sort(marked[j].begin(), marked[j].end());
        }
        KTheoryResult* r = res[0];
        // A race with no trifecta entry is skipped before a stake is counted.
        if (r->haito.sanrentan[0] == 0) continue;
        int n = 0;
        for (auto [a, ra] : marked[0])
            for (auto [b, rb] : marked[1])
                for (auto [c, rc] : marked[2]) {
                    // A horse cannot take two places, and combinations past the size of the list
                    // are dropped.
                    if (a == b || a == c || b == c || n >= KKaimeList::max) continue;
                    // Two digits per place: horses 3, 11 and 7 give 31107.
                    r->kaime.code[n] = a * 10000 + b * 100 + c;
                    r->kaime.rankcode[n] = ra * 10000 + rb * 100 + rc;
                    ++n;
                }
        // The trifectas replace the single picks in the first result, which is possible because
        // marked holds copies.
        r->kaime.count = n;
        // With no combination nothing is bought, so the race does not count.
        if (n == 0) continue;
        r->settekichu(KTheoryResult::sanrentan);
        record(r, *t, days, static_cast<std::int64_t>(n) * 100);
    }
    finish(*t, days);
    return 0;
}

void KKaishu::setcondstring(KSearchDetailRace* search, KTheory* theory) {
    std::string texts[12];
    if (search) search->getsearchstring(texts);
    // Entries 1 to 12 hold the search conditions and are blanked without a search; entry 0 is kept
    // for the theory name.
    for (int i = 0; i < 12; ++i) condstr[i + 1] = texts[i];
    condstr[0] = theory ? theory->getname() : std::string();
}

void KKaishu::setcondstring(KSearchDetailRace* search, KKaishuRakuRakuInfo* info) {
    // The cast selects the KTheory overload; a bare nullptr would fit both. It also blanks entry
    // 0, which stays empty when info is null.
    setcondstring(search, static_cast<KTheory*>(nullptr));
    if (!info) return;
    std::string names;
    for (int j = 0; j < 3; ++j) {
        KTheory theory(&info->theory[j]);
        if (j) names += " + ";
        names += theory.getname();
    }
    condstr[0] = names;
}

int KKaishu::gettekicnt() { return static_cast<int>(tekicodes.size()); }
// The index is not tested here or in the getters below: i has to lie between 0 and gettekicnt() -
// 1.
std::string KKaishu::gettekicode(int i) { return tekicodes[static_cast<size_t>(i)]; }
std::string KKaishu::get_tekichucode(int i) { return tekiinfo[static_cast<size_t>(i)].code; }
int KKaishu::get_tekichu_mindiv(int i) { return tekiinfo[static_cast<size_t>(i)].mindiv; }
int KKaishu::get_tekichu_maxdiv(int i) { return tekiinfo[static_cast<size_t>(i)].maxdiv; }
int KKaishu::get_tekichu_kind(int i) { return tekiinfo[static_cast<size_t>(i)].kind; }
short KKaishu::get_tekichu_maxrank(int i) { return tekiinfo[static_cast<size_t>(i)].maxrank; }
short KKaishu::get_tekichu_minrank(int i) { return tekiinfo[static_cast<size_t>(i)].minrank; }
int KKaishu::get_div_count(int i) { return tekiinfo[static_cast<size_t>(i)].divcount; }
// Points into the hit list, so it ends with the next run; get_div_count gives the number of filled
// entries.
int* KKaishu::get_divs(int i) { return tekiinfo[static_cast<size_t>(i)].divs; }
int* KKaishu::get_ranks(int i) { return tekiinfo[static_cast<size_t>(i)].ranks; }
