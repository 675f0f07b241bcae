#pragma once
// The user's ticket book: the race days of a year to pick a race from, the
// tickets bought on one race, their validation and expected payouts, and the
// changes to the process's bought-ticket table, written to the user's
// ticket file on commit or dropped on rollback. Owns its race-day lists, its
// day object and its odds, so it is not copyable.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class ZOrivuDI;
class KDayRace;
class KMainraceList;
class KOdds;
class KRaceList;
struct _tagBUYTICKETREC;

// One ticket. type is the bet kind + 1 (1 win .. 8 trifecta); amount is in
// units of 100 yen.
class KBetRec {
public:
    bool operator<(const KBetRec& other) const;
    bool operator==(const KBetRec& other) const;

    std::int32_t no = 0;
    std::int32_t type = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t third = 0;
    std::int32_t amount = 0;
};

// One race day of the book: kind 0 a day with results, 1 a day with race
// cards only. The list is owned by the book.
class KBetDate {
public:
    bool operator<(const KBetDate& other) const;

    char kind = 0;
    KMainraceList* list = nullptr;
};

class KBet {
public:
    explicit KBet(ZOrivuDI* db);
    virtual ~KBet();
    KBet(const KBet&) = delete;
    KBet& operator=(const KBet&) = delete;

    virtual int searchrace_year(int year);
    virtual int getdatecount();
    virtual KDayRace* getdayrace(int day);
    virtual KDayRace* getdayrace_min(int day);
    virtual int search_record(KRaceList* race);
    virtual int getrecordcount();
    virtual KBetRec* getrecord(int index);
    virtual int add_record(KRaceList* race, KBetRec* ticket);
    virtual int delete_record(KRaceList* race, KBetRec* ticket);
    virtual int check_record(KRaceList* race, KBetRec* ticket);
    virtual int calc_yosou(KRaceList* race, KBetRec* ticket, int* payout, int* upper);
    virtual int commit();
    virtual int rollback();
    virtual void print(std::ostream& out);

    std::string getdate(int day);
    int getdaten(int day);
    int getplacecnt(int day);
    std::string getplace(int day, int meeting);

protected:
    virtual void deletevector();
    virtual void setstruct(_tagBUYTICKETREC* rec, KRaceList* race, KBetRec* ticket);

public:
    ZOrivuDI* db;
    std::vector<KBetDate> dates;
    KDayRace* dayrace;
    std::vector<KBetRec> records;
    KOdds* odds;
    std::string oddscode;

private:
    KDayRace* makeday(int day, bool min);
    bool inrange(int day) const;
};
