#pragma once
// One runner of one race: as a race card lists it (race, runner and weight
// records) or as a result lists it (a result runner record). Programs read
// the fields in place. Four groups (the other placed horse, the comment and
// memo, the dam's line, the user's mark) are fetched on first use and kept.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "tfcore/KSubObject.h"

struct _tagRACEDREC;
struct _tagRACEDHREC;
struct _tagPATWEIGHTREC;
struct _tagRACERMREC;
struct _tagRACERHREC;

class KRaceHorse : public KSubObject {
public:
    explicit KRaceHorse(ZOrivuDI* db);
    // A race-card runner; the weight record may be null.
    KRaceHorse(ZOrivuDI* db, _tagRACEDREC* race, _tagRACEDHREC* runner, _tagPATWEIGHTREC* weight);
    // A result runner: record `index` of the runner array `runners` (the
    // race record is not read); the other placed horse comes from the array.
    KRaceHorse(ZOrivuDI* db, _tagRACERMREC* race, _tagRACERHREC* runners, int index);
    // A result runner from one past-run record.
    KRaceHorse(ZOrivuDI* db, _tagRACERHREC* runner);
    KRaceHorse(const KRaceHorse&) = default;
    KRaceHorse& operator=(const KRaceHorse&) = default;
    ~KRaceHorse() override;

    // Every runner equals every other and none is less: kept for the
    // containers of the programs, not for ordering.
    bool operator==(const KRaceHorse&) const { return true; }
    bool operator<(const KRaceHorse&) const { return false; }

    ZOrivuDI* getdb() override;
    virtual int get_userexmark();
    virtual void print(std::ostream& out);

    std::string geth1code();
    std::string geth1name();
    std::string getj1code();
    std::string getj1name();
    std::string gets1code();
    std::string gets1name();
    std::string get_rcomment();
    std::string get_rmemo();
    std::string get_dim();
    std::string get_dimsire();
    std::string get_dimdim();

protected:
    // index -1: `runners` is one record; otherwise record `index` of the
    // array, and the other placed horse is filled from the array too.
    void setseisekimember(_tagRACERMREC* race, _tagRACERHREC* runners, int index);
    void set1();
    void set1_sub(const std::string& racecode, const std::string& horsecode, _tagRACERHREC* runners, int chakujun);
    void set_comment();
    void set_pedigree();

private:
    void clear();
    void setdenmamember(_tagRACEDREC* race, _tagRACEDHREC* runner, _tagPATWEIGHTREC* weight);
    // The fields both kinds of runner read alike, by the column map given.
    void setcommon(unsigned char* runner, unsigned char* race, const void* columns);
    void setnames(unsigned char* date, unsigned char* nseigen, unsigned char* toku15, unsigned char* toku7,
                  unsigned char grade, unsigned char jpnflg, unsigned char* jyoken1, unsigned char* shortdate);

public:
    std::string code;
    std::string name;
    std::string racecode;
    std::int32_t date;
    std::int32_t kai;
    std::int32_t hi;
    std::string kaisai;
    std::uint8_t raceno;
    std::string racename;
    std::string raceclass;
    std::uint8_t classrank;
    std::string baba;
    std::uint8_t babacode;
    std::uint8_t tosu;
    std::uint8_t waku;
    std::uint8_t umaban;
    std::uint8_t ninki;
    std::int32_t odds;
    std::uint8_t chakujun;
    std::string chakutext;
    std::uint8_t kawari;
    std::string jockeycode;
    std::string jockeyname;
    std::string jockeyfullname;
    char touzai;
    std::string jockeyplace;
    std::string jockeystable;
    char minarai;
    std::uint8_t yosoumark;
    std::uint8_t blinker;
    std::string sexage;
    std::uint16_t kinryo;
    std::string sibada;
    std::string lr;
    std::string uchi;
    std::int16_t distance;
    std::int16_t time;
    std::string chakusa;
    std::int16_t timesa;
    std::uint8_t spsisu;
    std::uint8_t corner[4];
    std::string p4text;
    std::int16_t p4;
    std::string pace;
    std::int16_t bf3;
    std::int16_t ls3;
    std::int16_t batai;
    std::int16_t zougen;
    std::uint8_t yajirushi;
    std::string stablecode;
    std::string stablename;
    std::string note;
    std::string stableplace;
    std::int16_t stableplacecode;
    char training[117];
    std::uint8_t yosoumark2;
    std::uint16_t classnum;
    std::string rating;
    std::int32_t spindex[5];
    std::int32_t spindexavg;
    std::string sirecode;
    std::string sirename;
    std::string shortracename;
    std::uint8_t shtypecode;
    std::string shtype;

    // The groups loaded on first use, each with its loaded flag.
    bool h1loaded;
    std::string h1code;
    std::string h1name;
    std::string j1code;
    std::string j1name;
    std::string s1code;
    std::string s1name;
    bool commentloaded;
    std::string rcomment;
    std::string rmemo;
    bool pedigreeloaded;
    std::string dim;
    std::string dimsire;
    std::string dimdim;
    bool userexmarkloaded;
    std::int32_t userexmark;
};
