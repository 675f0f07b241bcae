#pragma once
// The race card of one race: header texts, the three reference-time blocks,
// the development prediction, one runner per slot with its training record,
// short texts, watch checks and user mark, and, on demand, each runner's
// latest past runs, its previous race's comments and the race's odds.
// Sources (`mode`): 0 a card of the main database, 1 a user-made special
// card, 2 a special-registration list. The statistics over the runners'
// histories come from KDenmaTotal (Kaisyu.h).
#include <iosfwd>
#include <string>
#include <vector>

#include "tfcore/KMainObject.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceList.h"
#include "tfcore/Kaisyu.h"
#include "tflogic/aix.h"

class KOdds;
struct _tagRACEDREC;
struct _tagSPDENMA;
struct _tagRACERHYREC;

// One runner's training data, blank-filled: RACECD, UMACD, KBAMEI, "1", the
// three training blocks, TKAF, TKA and the 8 characters after RATING.
struct _tagCHOKYOREC {
    char RACECD[12], UMACD[7], KBAMEI[30], ONE[1], TK[351], TKAF[1], TKA[86], FIXED[8];
};
static_assert(sizeof(_tagCHOKYOREC) == 496);

class KDenma : public KMainObject, public KDenmaTotal {
public:
    // Per-runner tables: checks, training, past runs, comments and marks for
    // 128 runners, the short texts for 28.
    static constexpr int kMaxRunners = 128;
    static constexpr int kMaxTexts = 28;

    KDenma(ZOrivuDI* db, KRaceList race, bool usepat);
    KDenma(ZOrivuDI* db, std::string racecode, bool usepat);
    KDenma(ZOrivuDI* db, _tagSPDENMA* card, bool usepat);
    // mode 2: a special-registration race record; otherwise a card record.
    KDenma(ZOrivuDI* db, _tagRACEDREC* record, int mode, bool usepat);
    ~KDenma() override;
    // The card owns its runners, odds and past-run blocks: never copied.
    KDenma(const KDenma&) = delete;
    KDenma& operator=(const KDenma&) = delete;

    virtual int getchecksubtype(int n, int kind);
    virtual int getcheck(int n, int kind);
    virtual int gethorsecount();
    virtual KRaceHorse* horse(int i);
    virtual int zen5(int i, void** rows);
    virtual std::string get_rcomment(int i);
    virtual std::string get_rmemo(int i);
    virtual std::string get_danwa(int i);
    virtual KOdds* odds();
    virtual void reloadrh();
    virtual void print(std::ostream& out);
    virtual void set_codes();
    virtual _tagRACERHYREC* get_shdrec(int kind);
    virtual int search_shdrec(int kind, int periodmode, int n);
    virtual void calctotalhorse(int i);
    virtual void calctotalsire(int i);
    virtual void calctotaljockey(int i);
    virtual void calctotalstable(int i);
    // Stores the runners' user marks: the number stored, or -1 when any
    // could not be (the others may have been).
    virtual int save_userexmark();

protected:
    virtual void setmember(_tagRACEDREC* r);
    virtual void setmember(std::string code);
    virtual void setmember2(_tagSPDENMA* card);
    virtual void setmember3(_tagRACEDREC* r);
    virtual void deletevector();
    virtual void set_rcomment(int i);
    virtual void clear();
    virtual int calc_win(int* row);
    virtual int calc_ren(int* row);
    virtual int calc_3chak(int* row);
    virtual int calc_2chakt(int* row);
    virtual int calc_3chakt(int* row);
    virtual int make_classcode(char grade, char* jyoken1);
    virtual int make_classcode(_tagRACERHYREC* row);
    virtual void calctotal(KRaceHorse* runner, _tagRACERHYREC* rows);

private:
    void reset(int mode, bool usepat);
    void after_fill();
    void setheader(_tagRACEDREC* r);
    void setrecords(_tagRACEDREC* r);
    void slots(int n);
    bool ok_runner(int i);
    KRaceHorse* make_runner(_tagRACEDREC* r, _tagRACEDHREC* h, _tagPATWEIGHTREC* w);
    void default_mark(int i, _tagRACEDHREC* h);
    void apply_user_marks();
    KDenmaTotal::Card card() const;

public:
    int mode;
    bool usepat;
    std::string racecode;
    std::string skaisai;
    std::string racename;
    std::string date;
    std::string kaisai;
    std::string jouken;
    std::string course;
    std::string rectime;
    std::string stime[2];
    std::string pace;
    std::string shokin[5];
    std::string hasou;
    std::string yosou2;
    std::string tanpyo;
    std::string tenkainame[4];
    std::string tenkai[4][4];
    std::string datenum;
    int ymd;
    int kyori;
    int surface;
    int classcode;
    char ipntok;
    // The weight-allowance flag: '0' when apprentices' allowances count in
    // the carried weight (an ordinary race, IPNTOK '0'), else the race
    // record's character; ' ' for a card without a race record.
    char genryo;
    bool chokyoexist;
    _tagCHOKYOREC chokyo[kMaxRunners];
    std::string htanpyo[kMaxTexts];
    unsigned char honsu[kMaxTexts][3];
    std::string rote[kMaxTexts][8];
    std::string kyuyo[kMaxTexts];
    bool crexist;
    std::string crkind, crtime, crname, crkinryo, crkisyu, crdate;
    bool krexist;
    std::string krtime, krname, krkinryo, krkisyu, krplace, krdate;
    bool rrexist;
    std::string rrtime, rrname, rrkinryo, rrkisyu, rrplace, rrdate;
    bool maeuri;
    int tosu;
    unsigned char check[kMaxRunners][4];
    std::vector<KRaceHorse*> horses;
    KOdds* oddsobj;
    bool oddsflag;
    int zencount[kMaxRunners];
    char* zenrec[kMaxRunners];
    bool commentflag[kMaxRunners];
    std::string comment[3][kMaxRunners];
    char grade;
    std::string racename2;
    short kai;
    short nichi;
    _tagUEMARKREC uemark[kMaxRunners];
};
