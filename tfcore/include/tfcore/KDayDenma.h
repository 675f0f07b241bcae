#pragma once
// The race cards of one race day, grouped by meeting. Callers test the data
// context's error after construction (1002: a query failed, no rows).
#include "tfcore/KDayRace.h"

class KDayDenma : public KDayRace {
public:
    KDayDenma(ZOrivuDI* db, KMainraceList* list);
    ~KDayDenma() override;

protected:
    virtual void setracelist();
};
