#pragma once
// The odds of one race for all eight bet kinds (0 win .. 7 trifecta), as
// numbers in tenths, as display texts (CP932) and in popularity order. The
// record comes from the race database, from the betting service's odds
// files, or from both: the service's record wins and takes the kinds it
// lacks from the database record.
#include <iosfwd>
#include <string>

#include "tfcore/KSubObject.h"

struct _tagPATODDS;
struct _tagSORTODDSREC;

class KOdds : public KSubObject {
public:
    // final: the database's final odds instead of the latest pre-race odds;
    // usepat: the betting service's files may complete them (not with final).
    KOdds(ZOrivuDI* db, const std::string& racecode, int tosu, bool final, bool usepat);
    // For the windows that work from bet codes: database pre-race odds, then
    // the betting client's cache; tosu is 28.
    KOdds(ZOrivuDI* db, const char* racecode, const char* kai, const char* day);
    ~KOdds() override;
    // Owns its record and lists; nothing copies one.
    KOdds(const KOdds&) = delete;
    KOdds& operator=(const KOdds&) = delete;

    ZOrivuDI* getdb() override;
    virtual int gettosu();

    // INT_MAX (and an empty text) for numbers out of range, a missing kind
    // or an entry that holds no odds.
    virtual void tansho(int n, std::string& text);
    virtual void tansho(int n, int& odds);
    virtual void wakuren(int a, int b, std::string& text);
    virtual void wakuren(int a, int b, int& odds);
    virtual void umaren(int a, int b, std::string& text);
    virtual void umaren(int a, int b, int& odds);
    virtual void fukusho(int n, std::string& text);
    virtual void fukusho(int n, int& lower, int& upper);
    virtual void wide(int a, int b, std::string& text);
    virtual void wide(int a, int b, int& lower, int& upper);
    virtual void umatan(int a, int b, std::string& text);
    virtual void umatan(int a, int b, int& odds);
    virtual void sanren(int a, int b, int c, std::string& text);
    virtual void sanren(int a, int b, int c, int& odds);
    virtual void sanrentan(int a, int b, int c, std::string& text);
    virtual void sanrentan(int a, int b, int c, int& odds);

    virtual bool is_umaren();
    virtual bool is_wide();
    virtual bool is_wakuren();

    virtual int ninki_tancnt();
    virtual int ninki_wakcnt();
    virtual int ninki_umacnt();
    virtual int ninki_utncnt();
    virtual int ninki_srfcnt();
    virtual int ninki_trtcnt();

    // Rank i is 0-based. When the rank or the kind is missing the odds are
    // INT_MAX, the texts empty and the numbers left as they were.
    virtual void ninki_tansho(int i, int& n, std::string& text);
    virtual void ninki_tansho(int i, int& n, int& odds);
    virtual void ninki_wakuren(int i, int& a, int& b, std::string& text);
    virtual void ninki_wakuren(int i, int& a, int& b, int& odds);
    virtual void ninki_umaren(int i, int& a, int& b, std::string& text);
    virtual void ninki_umaren(int i, int& a, int& b, int& odds);
    virtual void ninki_fukusho(int i, int& n, std::string& text);
    virtual void ninki_fukusho(int i, int& n, int& lower, int& upper);
    virtual void ninki_wide(int i, int& a, int& b, std::string& text);
    virtual void ninki_wide(int i, int& a, int& b, int& lower, int& upper);
    virtual void ninki_umatan(int i, int& a, int& b, std::string& text);
    virtual void ninki_umatan(int i, int& a, int& b, int& odds);
    virtual void ninki_sanren(int i, int& a, int& b, int& c, std::string& text);
    virtual void ninki_sanren(int i, int& a, int& b, int& c, int& odds);
    virtual void ninki_sanrentan(int i, int& a, int& b, int& c, std::string& text);
    virtual void ninki_sanrentan(int i, int& a, int& b, int& c, int& odds);

    virtual bool isexist();
    virtual bool ispatexist();
    // Kind k (0-7) is present in the held record.
    virtual bool ispattype(int k);
    // The odds' kind and time ("確定オッズ", "JRA PATオッズ 10:05現在", ...).
    virtual std::string desc();
    virtual void print(std::ostream& out);

protected:
    virtual void setmember(const std::string& racecode, bool final, bool usepat);
    virtual void setmember2(const char* racecode, const char* kai, const char* day);
    // Makes the popularity lists of rec's kinds; returns how many were made.
    virtual int setmember_pat(_tagPATODDS* rec);

public:
    _tagPATODDS* oddsrec;
    // win (and place), bracket quinella, quinella (and wide), exacta, trio,
    // trifecta
    _tagSORTODDSREC* ninkilist[6];
    int tosu;
    int year;
    bool frompat;

private:
    void clear_all();
    bool has(int kind);
    bool take_db(_tagPATODDS* r);
    void take_pat(_tagPATODDS* p);
    const char* line(int list, int i, int kindflag, int* a, int* b = nullptr, int* c = nullptr);
};
