// The trainer family: one history query per distinct trainer of the race,
// and the trainer factor no item number reaches.
#include "family_rows.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tflogic/uma.h"

void KCalcTheory::stablesearch(int months) {
    stablecount = 0;
    for (int i = 0; i < tosu; ++i) familyrows::add_distinct(stablecds, stablecount, runners[i].kyusyacd);
    familyrows::load_each(stablecds, stablecount, stablerows, date, months, get_stable_racey2code);
    stableloaded = true;
}

namespace theoryfactor {

int calc_stablejisseki2(KCalcTheory& c, int pos, int months, int* ranks, bool rankonly) {
    // The trainer's mean finish over every run of the period.
    static constexpr Row all = {Source::trainer, 0,       Form::meanfinish, 0, false, 1, -1, false, HasRule::counted,
                                false,           "%2d.%1d", {"着順平均", nullptr, nullptr, nullptr}, Lead::trainer,
                                "厩舎名"};
    return run_row(c, all, pos, 0, months, ranks, rankonly);
}

}  // namespace theoryfactor
