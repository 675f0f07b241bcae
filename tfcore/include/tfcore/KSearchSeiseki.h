#pragma once
// The race days that have results, of one year.
#include "tfcore/KSearchRace.h"

class KSearchSeiseki : public KSearchRace {
public:
    explicit KSearchSeiseki(ZOrivuDI* db);
    ~KSearchSeiseki() override;

protected:
    // 1 January to 31 December of the year; only the first four digits of
    // its decimal text count.
    _tagRACELISTREC* searchrace(int year) override;
};
