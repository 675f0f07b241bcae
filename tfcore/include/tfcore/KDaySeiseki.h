#pragma once
// The results of one race day, grouped by meeting. Callers test the data
// context's error after construction (1002: a query failed, no rows).
#include "tfcore/KDayRace.h"

class KDaySeiseki : public KDayRace {
public:
    // min: the day's races with the race columns only (the ticket book's day).
    KDaySeiseki(ZOrivuDI* db, KMainraceList* list, bool min);
    ~KDaySeiseki() override;

    virtual void setracelist();
    virtual void setracelist_min();
};
