// The jockey family: its loader, one history query per runner over the
// longest period of the category's items, and the jockey factor that does
// not fit the tally table.
#include <string>

#include "family_rows.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KUtil.h"
#include "tflogic/uma.h"

void KCalcTheory::jockeysearch(int months) {
    std::string to = std::to_string(date);
    std::string from = std::to_string(KUtil::beforemonth(date, months));
    jockeycount = 0;
    for (int i = 0; i < tosu; ++i) familyrows::add_distinct(jockeycds, jockeycount, runners[i].kisyucd);
    for (int i = 0; i < tosu; ++i) {
        CalcRunner& r = runners[i];
        r.rides.clear();
        // A runner without a jockey has no rides to ask for.
        if (familyrows::named(r.kisyucd))
            familyrows::take_rows(r.rides,
                                  get_jockey_racey2code(std::string(r.kisyucd, 5).c_str(), from.c_str(), to.c_str()));
    }
    jockeyloaded = true;
}

namespace theoryfactor {

// Item 66: parameter 1 is the period in months and the most rides taken.
int calc_jockeychaku(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly) {
    if (!c.jockeyloaded) c.jockeysearch(count);
    int from = KUtil::beforemonth(c.date, count);
    return ratio_item(c, pos, count, ranks, rankonly, "着順/頭数平均", [&c, from](int i, const RatioTake& take) {
        const auto& rides = c.runners[i].rides;
        for (auto it = rides.rbegin(); it != rides.rend(); ++it) {
            if (it->date >= c.date) continue;
            if (it->date < from || !take(it->chaku, it->tosu)) break;
        }
    });
}

}  // namespace theoryfactor
