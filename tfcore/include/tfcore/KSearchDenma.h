#pragma once
// The race days that have race cards: of one year, or from today on.
#include "tfcore/KSearchRace.h"

class KSearchDenma : public KSearchRace {
public:
    explicit KSearchDenma(ZOrivuDI* db);
    ~KSearchDenma() override;

protected:
    // year 1 or more: that year (only the first four digits of its decimal
    // text count); below 1: from today on.
    _tagRACELISTREC* searchrace(int year) override;
};
