#pragma once
// The income book of one year: the user's bought tickets settled against
// their races' payouts, as nine lists of statistics rows (by race, day,
// month, meeting, ticket kind, races hit, class, course and racecourse),
// each for all kinds together (type index 0) and per ticket type (1 to 8),
// a daily and a monthly profit series with their ranges, and the year's
// totals. Money is counted in units of 10 yen; sums are kept as exact
// integer yen and the double members are set from them.
#include <map>
#include <string>
#include <vector>

class ZOrivuDI;
struct _tagBUYTICKETREC;

// The payout record of one race, kept while a year is settled.
class KHaito {
public:
    KHaito();
    bool operator<(const KHaito& other) const;
    bool operator==(const KHaito& other) const;

    char racecode[12];
    char kaisaicode[12];  // racecourse, year, meeting, day, race number
    int date;
    std::string kaisai;
    int raceno;
    int classindex;  // -1 when none applies
    int coursekey;   // distance + surface x 10000 + racecourse x 100000
    int placecode;
    std::string classname;
    std::string coursename;
    std::string placename;
    std::string racename;
    // By kind the combination numbers, then their payouts (yen per 100 yen);
    // an empty slot has combination 0.
    int tan[3], tanhai[3];
    int fuku[5], fukuhai[5];
    int waku[3], wakuhai[3];
    int uma[3], umahai[3];
    int wide[7], widehai[7];
    int umatan[6], umatanhai[6];
    int sanren[3], sanrenhai[3];
    int sanrentan[6], sanrentanhai[6];
};

// One statistics row.
class KMoneyRecord {
public:
    bool operator<(const KMoneyRecord& other) const;
    bool operator==(const KMoneyRecord& other) const;

    std::string racecode;
    std::string kaisaicode;
    int date = 0;  // YYYYMMDD, YYYYMM00 in month rows, 0 where none
    std::string kaisai;
    int raceno = 0;
    int classindex = 0;
    int coursekey = 0;
    int placecode = 0;
    std::string classname;
    std::string coursename;
    std::string placename;
    std::string racename;
    int type = 0;
    int stake = 0;        // 10 yen
    double ret = 0;       // 10 yen
    double profit = 0;    // 10 yen
    int count = 0;
    int hits = 0;
    int returnrate = 0;   // per mille of the stake
    int hitrate = 0;      // per mille of the count
    // The exact sums in yen that stake, ret and profit are set from.
    long long stakeyen = 0;
    long long returnyen = 0;
};

// One point of a series.
class KMoneyGraph {
public:
    bool operator<(const KMoneyGraph& other) const;
    bool operator==(const KMoneyGraph& other) const;

    int x = 0;
    double value = 0;
    double cumulative = 0;
};

class KMoney {
public:
    explicit KMoney(ZOrivuDI* db);
    virtual ~KMoney();
    KMoney(const KMoney&) = default;
    KMoney& operator=(const KMoney&) = default;

    virtual int exec(int year);
    // series 0 daily, 1 monthly; type 0 to 8.
    virtual int getgraphcount(int series, int type);
    virtual KMoneyGraph* getgraphdata(int series, int type, int index);
    virtual double getgraphmax(int series, int type);
    virtual double getgraphmin(int series, int type);
    // list and type 0 to 8.
    virtual int getrecordcount(int list, int type);
    virtual KMoneyRecord* getrecord(int list, int type, int index);

    using HaitoCache = std::map<std::string, KHaito>;

protected:
    virtual void setgraph(_tagBUYTICKETREC* tickets, int count, HaitoCache& cache);
    virtual bool getshushi(_tagBUYTICKETREC* ticket, int& stake, double& ret, double& profit, KMoneyRecord* row,
                           HaitoCache& cache);
    virtual void setrec(_tagBUYTICKETREC* tickets, int count, HaitoCache& cache);

public:
    std::string totalstake;
    std::string totalreturn;
    int returnrate;
    int hitcount;
    int losscount;
    int hitrate;

protected:
    std::vector<KMoneyGraph> daily[9];
    std::vector<KMoneyGraph> monthly[9];
    double dailymin[9], dailymax[9], monthlymin[9], monthlymax[9];
    std::vector<KMoneyRecord> lists[81];

private:
    void reset();
    std::vector<KMoneyGraph>* series(int series, int type);
};
