#pragma once
// Race days as race-day list rows: the base runs the fetch a subclass
// supplies and holds the rows it answered.
#include <vector>

class ZOrivuDI;
class KMainraceList;
struct _tagRACELISTREC;

class KSearchRace {
public:
    explicit KSearchRace(ZOrivuDI* db);
    virtual ~KSearchRace();
    // It owns its rows and day objects: a copy would share them.
    KSearchRace(const KSearchRace&) = delete;
    KSearchRace& operator=(const KSearchRace&) = delete;

    // The number of days, 0 when none, -1 on failure (1001, 1002, 1003).
    virtual int exec(int year);
    virtual KMainraceList* result(int i) const;

protected:
    // A new RecordArray of day rows that exec takes over, or null.
    virtual _tagRACELISTREC* searchrace(int year) = 0;
    virtual void deletevector();

public:
    ZOrivuDI* db;
    _tagRACELISTREC* recs;
    std::vector<KMainraceList*> days;
};
