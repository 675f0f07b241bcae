#pragma once
// Every race of one race day, grouped by meeting: for each of the up to
// three racecourses of the day a vector of race rows. Built from a race-day
// list; the day object owns its rows. Not copyable: a copy would share them.
#include <iosfwd>
#include <string>
#include <vector>

class ZOrivuDI;
class KMainraceList;
class KRaceList;

class KDayRace {
public:
    // Holds the list's meetings but no rows; the list stays the caller's.
    KDayRace(ZOrivuDI* db, KMainraceList* list);
    virtual ~KDayRace();
    KDayRace(const KDayRace&) = delete;
    KDayRace& operator=(const KDayRace&) = delete;

    virtual std::string getdate();
    virtual int getdaten();
    virtual int getplacecount();
    virtual std::string getplace(int meeting);
    virtual std::string getkaisai(int meeting);
    virtual int getracecount(int meeting);
    // Owned by the day object; null when either index is out of range.
    virtual KRaceList* list(int meeting, int race);
    virtual void print(std::ostream& out);

protected:
    virtual void deletevector();
    // Fills the rows of every meeting: fetch gets the meeting's day code +
    // "00" and answers a RecordArray or null; make builds one row. A failed
    // query leaves no row at all and 1002 in the data context.
    void fill(void* (*fetch)(const char* code), KRaceList* (*make)(ZOrivuDI* db, void* rec));

public:
    ZOrivuDI* db;
    std::vector<KRaceList*> racelist[3];
    int placecount;
    int date;
    std::string code[3];
    std::string oldcode[3];
};
