#pragma once
// The result sheet of one race as the result window shows it: header texts,
// front and last times, laps, passing orders, notes, prizes, every payout
// with its combination and popularity, the reference-time blocks, the memo,
// the runners in finishing order and, on first use, the final odds. Filled
// once at construction; programs read the fields in place.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tfcore/KMainObject.h"

class KRaceHorse;
class KOdds;
class KRaceList;
struct _tagRACERMREC;

class KSeiseki : public KMainObject {
public:
    KSeiseki(ZOrivuDI* db, const std::string& racecode);
    KSeiseki(ZOrivuDI* db, KRaceList& race);
    ~KSeiseki() override;
    // Owns its runners and odds; nothing copies a sheet.
    KSeiseki(const KSeiseki&) = delete;
    KSeiseki& operator=(const KSeiseki&) = delete;

    ZOrivuDI* getdb() override;
    virtual int gethorsecount();
    // Runner i in finishing order; null outside the runners held.
    virtual KRaceHorse* horse(int i);
    // The final odds, made on first use; null when the race has none (and
    // asked only once then).
    virtual KOdds* odds();
    virtual void print(std::ostream& out);

protected:
    virtual void setmember(const std::string& racecode);
    virtual void deletevector();

private:
    void setheader(_tagRACERMREC* m);
    void settimes(_tagRACERMREC* m);
    void setpayouts(_tagRACERMREC* m);
    void setrecords(_tagRACERMREC* m);
    void setfukasho(_tagRACERMREC* m);

public:
    std::string racecode;
    std::string skaisai;
    std::string racename;
    std::string date;
    std::string kaisai;
    std::string jouken;
    std::string course;
    std::string baba;
    std::string pace;
    std::string weather;
    std::string fronttime[3];
    std::string lasttime;
    std::string lap;
    std::string shokin[6];
    std::string fukasho[4];
    std::int32_t tanno[3], tanhai[3], tannin[3];
    std::int32_t fukuno[5], fukuhai[5];
    std::int32_t wakno[3], wakhai[3], waknin[3];
    std::int32_t umano[3], umahai[3], umanin[3];
    std::int32_t wideno[7], widehai[7], widenin[7];
    std::int32_t utnno[6], utnhai[6], utnnin[6];
    std::int32_t srnno[3], srnhai[3], srnnin[3];
    std::int32_t ttrno[6], ttrhai[6], ttrnin[6];
    std::int32_t ymd;
    bool maeuri;
    std::string hasou;
    std::string laplabel;
    std::int32_t tukacount;
    std::string tukamidashi[9];
    std::string tuka[9];
    std::int32_t hsoucount;
    std::string hsou[6];
    bool crexist;
    std::string crkind, crtime, crname, crkinryo, crkisyu, crdate;
    bool krexist;
    std::string krtime, krname, krkinryo, krkisyu, krplace, krdate;
    bool rrexist;
    std::string rrtime, rrname, rrkinryo, rrkisyu, rrplace, rrdate;
    std::string seisai;
    std::vector<KRaceHorse*> horses;
    KOdds* oddsobj;
    bool oddsflag;
};
