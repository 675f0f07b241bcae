#include "tfcore/KSearchSeiseki.h"

#include <string>

#include "tflogic/calendar.h"

KSearchSeiseki::KSearchSeiseki(ZOrivuDI* context) : KSearchRace(context) {}

KSearchSeiseki::~KSearchSeiseki() = default;

_tagRACELISTREC* KSearchSeiseki::searchrace(int year) {
    // The year query takes the days strictly between its bounds, which
    // would leave out 1 January and 31 December: the bounds are given one
    // day further out.
    int y = std::stoi(std::to_string(year).substr(0, 4));
    return static_cast<_tagRACELISTREC*>(get_racelist2date_exa(y * 10000 + 100, y * 10000 + 1232));
}
