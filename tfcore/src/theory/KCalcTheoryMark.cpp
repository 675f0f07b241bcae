// The factors of the race's own data: how the horse numbers fared on this
// course, the card's prediction and training marks, the odds, the ratings
// and the user's own marks; and the loaders of the ratings and user marks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KOdds.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tflogic/aix.h"
#include "tflogic/raceinfo.h"
#include "tflogic/uma.h"

namespace {

// Also the highest horse number calc_deme tallies.
constexpr int maxr = KCalcTheory::max_runners;

// The five marks of codes 1 to 5.
std::string mark_text(int code) {
    // Codes outside 1 to 5 give an empty text, which callers use for runners without a mark.
    static const char* const marks[] = {"◎", "○", "▲", "△", "×"};
    return code >= 1 && code <= 5 ? marks[code - 1] : "";
}

}  // namespace

// Writes a one-column item after clearing it, so a runner without a value keeps a cleared cell.
// pos is used as an index unchecked: callers must have passed theoryfactor::writes first, and
// texts must have an entry for each runner whose has is set.
void KCalcTheory::one_column(int pos, const char* heading, const bool* has, const std::vector<std::string>& texts) {
    theoryfactor::clear_columns(*this, pos, 1);
    result->itemhead[pos][0] = heading;
    for (int i = 0; i < tosu; ++i)
        if (has[i]) result->itemtext[pos][i][0] = texts[static_cast<std::size_t>(i)];
}

// Counts first, second and third places by horse number on this course within the period and ranks
// the runners by their weighted sum. It has three columns, so it does its own output instead of
// using one_column.
int KCalcTheory::calc_deme(KTheory*, int pos, int months, int* ranks, bool rankonly) {
    int from = KUtil::beforemonth(date, months), to = KUtil::before1day(date);
    // The query takes whole years; the window is cut to the days here.
    int placed[maxr + 1][3] = {};
    void* h = get_raceh_racey2code(from / 10000, to / 10000, place, static_cast<char>(surface), distance);
    // The filter hands back the handle to use from here on; that one is read and released, not the
    // handle it was given.
    if (h) h = delete_nouse_racey(h);
    int n = get_rec_size(h);
    for (int k = 0; k < n; ++k) {
        const auto* r = static_cast<const _tagRACERHYREC*>(get_recat(h, k));
        // The race date is the eight digits after the first two characters of the race code.
        int d = mui(r->RACECD + 2, 8), no = mui(r->UMABAN, 2), f = mui(r->CYAKJUN, 2);
        // Horse numbers beyond the runner arrays are no runner's.
        if (d < from || d > to || no < 1 || no > maxr || f < 1 || f > 3) continue;
        ++placed[no][f - 1];
    }
    release_data(h);
    bool has[maxr] = {};
    double value[maxr] = {};
    // A runner whose number lies outside the tally gets a row of zeros, which keeps both the value
    // and the text loop within the array.
    auto counts = [&](int i) -> const int* {
        int no = runners[i].umaban;
        static const int none[3] = {};
        return no >= 1 && no <= maxr ? placed[no] : none;
    };
    for (int i = 0; i < tosu; ++i) {
        const int* c = counts(i);
        has[i] = true;
        // Two wins, one second and four thirds give 6 + 2 + 4 = 12. A number that was not placed
        // has the value 0, not a missing one.
        value[i] = 3 * c[0] + 2 * c[1] + c[2];
    }
    setrank(tosu, true, has, value, ranks);
    if (!theoryfactor::writes(pos, rankonly)) return 0;
    theoryfactor::clear_columns(*this, pos, 3);
    const char* heads[3] = {"１着", "２着", "３着"};
    for (int k = 0; k < 3; ++k) result->itemhead[pos][k] = heads[k];
    for (int i = 0; i < tosu; ++i)
        for (int k = 0; k < 3; ++k) result->itemtext[pos][i][k] = theoryfactor::text("%3d", counts(i)[k]);
    return 0;
}

int KCalcTheory::calc_yosoumark(KTheory*, int pos, int* ranks, bool rankonly) {
    bool has[maxr] = {};
    double value[maxr] = {};
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    for (int i = 0; i < tosu; ++i) {
        int m = runners[i].mark;
        has[i] = true;
        // An unmarked runner is given 9 so that it ranks behind the five marks; the raw 0 would
        // put it in front of them.
        value[i] = m == 0 ? 9.0 : m;
        texts[static_cast<std::size_t>(i)] = m == withdrawn_mark ? "消" : mark_text(m);
    }
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "予想印", has, texts);
    return 0;
}

int KCalcTheory::calc_raceyosouodds(KTheory*, int pos, int* ranks, bool rankonly) {
    bool has[maxr] = {};
    double value[maxr] = {};
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    // Predicted odds are looked up for source kind 0 alone. In other cases, or when no odds exist,
    // the runners have no value and the column is written empty.
    if (sourcekind == 0) {
        KOdds odds(db, std::string(racecode, sizeof racecode), tosu, false, true);
        if (odds.isexist()) {
            for (int i = 0; i < tosu; ++i) {
                int o = 0;
                odds.tansho(runners[i].umaban, o);
                has[i] = true;
                value[i] = o;
                // Odds are held in tenths, so 35 shows as 3.5. From 99999 on the star replaces the
                // number, while the ranking still uses the value.
                texts[static_cast<std::size_t>(i)] = o >= 99999 ? "☆" : theoryfactor::text("%d.%1d", o / 10, o % 10);
            }
        }
    }
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "予想オッズ", has, texts);
    return 0;
}

int KCalcTheory::calc_choukyou(KTheory*, int pos, int* ranks, bool rankonly) {
    // Indexed by trend code: 1 to 5 become 1, 3, 5, 2, 4, the smaller being preferred. Entry 0 is
    // not reached, because the loop skips codes below 1.
    static const int preference[6] = {8, 1, 3, 5, 2, 4};
    bool has[maxr] = {};
    double value[maxr] = {};
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    for (int i = 0; i < tosu; ++i) {
        int t = runners[i].trend;
        // Trends above 5 are outside the table: no value.
        if (t < 1 || t > 5) continue;
        has[i] = true;
        value[i] = preference[t];
        // The text carries the ranked number, not the trend code: trend 4 shows as "$2".
        texts[static_cast<std::size_t>(i)] = "$" + std::to_string(preference[t]);
    }
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "調教印", has, texts);
    return 0;
}

// Averages the card's rating with those of earlier runs. With pastraces 0 the card's rating stands
// alone and neither history nor ratings are loaded.
int KCalcTheory::calc_rating(KTheory*, int pos, int pastraces, int* ranks, bool rankonly) {
    if (pastraces != 0) {
        if (!horseloaded) horsesearch();
        if (!ratingloaded) ratingsearch();
    }
    bool has[maxr] = {};
    double value[maxr] = {};
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    for (int i = 0; i < tosu; ++i) {
        const CalcRunner& r = runners[i];
        // A rating of 0 means unrated and does not enter the divisor.
        int sum = r.rating, n = r.rating != 0;
        if (pastraces != 0) {
            // The limit covers the card's rating too. With pastraces 3 the mean holds up to four
            // ratings: the card's and three past ones, or four past ones when the card has none.
            for (auto it = r.runs.rbegin(); it != r.runs.rend() && n <= pastraces; ++it) {
                if (it->date >= date || it->rating == 0) continue;
                sum += it->rating;
                ++n;
            }
        }
        if (n == 0) continue;
        has[i] = true;
        value[i] = static_cast<double>(sum) / n;
        char buf[32];
        // Ratings are in tenths: 560 and 570 average 565 and show as 56.5.
        std::snprintf(buf, sizeof buf, "%4.1f", value[i] / 10);
        texts[static_cast<std::size_t>(i)] = buf;
    }
    setrank(tosu, true, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "レイティング", has, texts);
    return 0;
}

int KCalcTheory::calc_usermark(KTheory*, int pos, int* ranks, bool rankonly) {
    exmarksearch();
    bool has[maxr] = {};
    double value[maxr] = {};
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    int n = get_rec_size(exmarks);
    // Fewer marks than runners: the user has not marked this race.
    if (exmarks && n >= tosu) {
        // The records are read as one array from the first, so they must lie next to each other in
        // memory.
        const auto* marks = static_cast<const _tagUEMARKREC*>(get_recat(exmarks, 0));
        for (int i = 0; i < tosu; ++i) {
            // The record of the runner's own horse number, wherever it is.
            const _tagUEMARKREC* m = std::find_if(marks, marks + n, [&](const _tagUEMARKREC& x) {
                return mui(x.UMABAN, 2) == runners[i].umaban;
            });
            if (m == marks + n) continue;
            char c = m->MARK[0];
            has[i] = true;
            // Digits are shifted by one to match mark_text: '0' becomes 1 and shows the first
            // mark, '4' becomes 5. Digits from '5' on give 6 to 10 and other characters 9, which
            // have no text but are still ranked.
            value[i] = c >= '0' && c <= '9' ? c - '0' + 1 : 9.0;
            texts[static_cast<std::size_t>(i)] = mark_text(static_cast<int>(value[i]));
        }
    }
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "ユーザ印", has, texts);
    return 0;
}

void KCalcTheory::exmarksearch() {
    // Read afresh for every evaluation: one evaluator serves race after
    // race, and the user may change the marks between them.
    release_data(exmarks);
    // The evaluator keeps this handle until the next call releases it, so calc_usermark reads it
    // without releasing.
    exmarks = get_userexmark(std::string(racecode, sizeof racecode).c_str(), 0);
}

// Fills in the rating of every loaded run. It writes into the runs themselves, so the history must
// be loaded first.
void KCalcTheory::ratingsearch() {
    if (!horseloaded) horsesearch();
    for (int i = 0; i < tosu; ++i) {
        CalcRunner& r = runners[i];
        // One query serves the whole history of a horse, and it is released once the last run has
        // been searched.
        void* ratings = get_horserating(std::string(r.umacd, sizeof r.umacd).c_str());
        for (KTheoryHorseRaceHorse& run : r.runs) {
            const auto* found = static_cast<const _tagHORSERATINGREC*>(
                search_ratingrace(ratings, std::string(run.racecode, sizeof run.racecode).c_str()));
            // The number is read out of the record here, so nothing points into the ratings after
            // their release. A run not found gets 0, which calc_rating skips.
            run.rating = found ? mui(found->RATING, 3) : 0;
        }
        release_data(ratings);
    }
    ratingloaded = true;
}
