#include "tfcore/KSearchDenma.h"

#include <string>

#include "tfcore/KUtil.h"
#include "tflogic/denma.h"

KSearchDenma::KSearchDenma(ZOrivuDI* context) : KSearchRace(context) {}

KSearchDenma::~KSearchDenma() = default;

_tagRACELISTREC* KSearchDenma::searchrace(int year) {
    if (year < 1) return static_cast<_tagRACELISTREC*>(get_denmalist2date_ov(0));
    // The year query leaves out 1 January and 31 December (its bounds are
    // exclusive), so the bounds are given one day further out.
    std::string text = KUtil::getnumstr(year);
    int y = std::stoi(text.substr(0, 4));
    return static_cast<_tagRACELISTREC*>(get_denmalist2date_exa(y * 10000 + 100, y * 10000 + 1232));
}
