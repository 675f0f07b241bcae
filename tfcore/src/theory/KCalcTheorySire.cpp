// The sire family: the runners' sires looked up, one history query per
// distinct sire, and the pedigree points, which no tally row expresses.
#include <cstring>
#include <string>

#include "family_rows.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tflogic/horse_search.h"
#include "tflogic/master.h"
#include "tflogic/uma.h"

// Looks up each runner's sire, then loads the history once per distinct sire, so runners by the
// same sire share one set of rows. With rankonly the names are left alone, since ranking does not
// need them.
void KCalcTheory::siresearch(int months, bool rankonly) {
    for (int i = 0; i < tosu; ++i) {
        CalcRunner& r = runners[i];
        if (!rankonly) r.sirename.clear();
        void* h = get_sirecode_uma2code(std::string(r.umacd, 7).c_str());
        // Just a single matching record is accepted; otherwise the code is emptied, so no code
        // from an earlier lookup remains.
        if (h && get_rec_size(h) == 1) {
            auto* rec = static_cast<_tagZQBUMAREC*>(get_recat(h, 0));
            // Copied because the record is released at the end of this pass.
            std::memcpy(r.syubocd, rec->SYUBOCD, sizeof r.syubocd);
            if (!rankonly)
                r.sirename = KUtil::delendspc(reinterpret_cast<unsigned char*>(rec->FNAME), sizeof rec->FNAME);
        } else {
            r.syubocd[0] = 0;
        }
        release_data(h);
    }
    sirecount = 0;
    for (int i = 0; i < tosu; ++i) familyrows::add_distinct(sirecds, sirecount, runners[i].syubocd);
    familyrows::load_each(sirecds, sirecount, sirerows, date, months, get_sire_racey2code);
    sireloaded = true;
}

namespace theoryfactor {

namespace {

// Points of a first, second and third place by class code 1 to 4.
constexpr int pedigree_points[5][3] = {{0, 0, 0}, {10, 4, 3}, {6, 3, 2}, {4, 2, 1}, {2, 1, 0}};

}  // namespace

// Adds up points per sire for places in classes 1 to 4 and gives the total to each runner by that
// sire. A class 1 win and a class 3 second make 10 + 2 = 12.
int calc_sirekettou(KCalcTheory& c, int pos, int months, int* ranks, bool rankonly) {
    if (!c.sireloaded) c.siresearch(months, rankonly);
    bool has[KCalcTheory::max_runners] = {};
    double value[KCalcTheory::max_runners] = {};
    // The rows are loaded once and may cover another item's period, so this item's own window is
    // applied again here.
    int from = KUtil::beforemonth(c.date, months);
    for (int k = 0; k < c.sirecount; ++k) {
        const auto& rows = c.sirerows[k];
        // A sire with any row loaded has a value, 0 when nothing scores.
        if (rows.empty()) continue;
        int points = 0;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (it->date >= c.date) continue;
            // Stopping here relies on the rows being ordered oldest first.
            if (it->date < from) break;
            int f = it->chaku;
            if (it->classlevel >= 1 && it->classlevel <= 4 && f >= 1 && f <= 3)
                points += pedigree_points[it->classlevel][f - 1];
        }
        for (int i = 0; i < c.tosu; ++i)
            if (std::memcmp(c.runners[i].syubocd, c.sirecds[k], 7) == 0 && familyrows::named(c.runners[i].syubocd))
                has[i] = true, value[i] = points;
    }
    c.setrank(c.tosu, true, has, value, ranks);
    if (rankonly || pos < 0 || pos >= KTheoryResult::maxitem) return 0;
    clear_columns(c, pos, 1);
    c.result->itemhead[pos][0] = "父馬";
    // The column shows the sire's name, not the points, and is filled for runners without a value
    // too.
    for (int i = 0; i < c.tosu; ++i) c.result->itemtext[pos][i][0] = c.runners[i].sirename;
    return 0;
}

}  // namespace theoryfactor
