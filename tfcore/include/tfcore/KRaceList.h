#pragma once
// One race as a row of a list: date, code, number, titles, distance,
// meeting texts and, for a finished race, the payouts of every bet kind and
// a few figures of the winner. Every text is prepared when the row is built;
// the row never reads the database afterwards.
#include <iosfwd>
#include <string>

#include "tfcore/KList.h"

struct _tagRACEDREC;
struct _tagRACERMREC;

class KRaceList : public KList {
public:
    KRaceList();
    // A race-card row. The record is read during construction only.
    KRaceList(ZOrivuDI* db, _tagRACEDREC* rec);
    // A result row, with the winner's figures when the record carries them.
    KRaceList(ZOrivuDI* db, _tagRACERMREC* rec, bool longtexts);
    // The race of a RaceCode, race columns only (no pace, no winner). A code
    // that finds no race or several gives an empty row with race number 0.
    KRaceList(ZOrivuDI* db, std::string& racecode, bool longtexts);
    ~KRaceList() override;
    KRaceList(const KRaceList&) = default;
    KRaceList& operator=(const KRaceList&) = default;

    // By date, then by code as byte strings.
    bool operator<(const KRaceList& other) const;

    virtual int getno();
    virtual std::string getname();
    virtual int getdate();
    virtual std::string getdistance();
    virtual std::string getcode();
    virtual int gethorsecount();
    virtual std::string getkaisai();
    virtual std::string getkaisail();
    virtual std::string getskaisai();
    virtual std::string getraceno();
    virtual std::string getwinnername();
    virtual void print(std::ostream& out);
    virtual std::string getlongkaisai();
    virtual std::string getlongracename();
    virtual std::string getlongraceclass();
    virtual unsigned short getclassnum();
    virtual std::string getw1uno();
    virtual std::string getw2uno();
    virtual std::string getw3uno();
    virtual std::string gettan();
    virtual std::string getfuku1();
    virtual std::string getfuku2();
    virtual std::string getfuku3();
    virtual std::string getwakuren();
    virtual std::string getumaren();
    virtual std::string getumanin();
    virtual std::string getwide1h();
    virtual std::string getwide2h();
    virtual std::string getwide3h();
    virtual std::string getwide1n();
    virtual std::string getwide2n();
    virtual std::string getwide3n();
    virtual std::string getumatan();
    virtual std::string getutnnin();
    virtual std::string getsanren();
    virtual std::string getsrnnin();
    virtual std::string getttrhai();
    virtual std::string getttrnin();
    virtual std::string getcourse();
    virtual int getmaeuri();
    virtual int gethtime();
    virtual int getkai();
    virtual int gethi();
    virtual std::string getpace();
    virtual std::string getucode();
    virtual std::string getuname();
    virtual int getweight();
    virtual int getninki();
    virtual int gettime();
    virtual int getbf3();
    virtual int getls3();
    // Corner 0 to 3; 0 for any other index.
    virtual int gettj(int corner);

protected:
    // code: the 12-character RaceCode followed by KAI and KAISAI.
    virtual void setmember(unsigned char* code, unsigned char* datefield, unsigned char* racename,
                           unsigned char* surface, unsigned char* distancefield, unsigned char grade,
                           unsigned char jpnflag, unsigned char agecondition, unsigned char* condition,
                           unsigned char* runners, _tagRACERMREC* result, bool longtexts);
    virtual void setmember2(_tagRACERMREC* rec);

public:
    unsigned char no;
    int date;
    unsigned char horsecount;
    std::string name;
    std::string distance;
    std::string code;
    std::string kaisai;
    std::string kaisail;
    std::string skaisai;
    std::string raceno;
    bool denma;
    std::string longkaisai;
    std::string longracename;
    std::string longraceclass;
    unsigned short classnum;
    int maeuri;
    int htime;
    int kai;
    int hi;
    std::string wuno[3];
    std::string tan;
    std::string fuku[3];
    std::string wakuren;
    std::string umaren;
    std::string umanin;
    std::string wideh[3];
    std::string widen[3];
    std::string umatan;
    std::string utnnin;
    std::string sanren;
    std::string srnnin;
    std::string ttrhai;
    std::string ttrnin;
    std::string course;
    std::string pace;
    std::string ucode;
    std::string uname;
    unsigned short weight;
    unsigned char ninki;
    unsigned short time;
    unsigned short bf3;
    unsigned short ls3;
    unsigned char tj[4];

private:
    void setresult(_tagRACERMREC* rec, bool longtexts);
};
