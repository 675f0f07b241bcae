#pragma once
// A jockey: one row of a jockey search's result, and the jockey's profile
// with the rides of a period, their totals and the watch mark.
#include <string>

#include "tfcore/KPerson.h"
#include "tflogic/master.h"

class KJockeyList : public KPersonRow<_tagJOCKEYREC> {
public:
    KJockeyList() = default;
    KJockeyList(ZOrivuDI* db, const _tagJOCKEYREC* record) : KPersonRow(db, record) {}
    KJockeyList(const KJockeyList& other) : KPersonRow(other) {}
    ~KJockeyList() override;
    virtual KJockeyList& operator=(const KJockeyList& other);

    virtual std::string getname();
    virtual int getshozoku();
    virtual std::string getshozokustring();
    virtual std::string getminarai();
    virtual std::string getcode();
    virtual std::string getstable_s();
    virtual std::string getstable_l();
    virtual std::string getqualify();
};

class KJockey : public KEntity {
public:
    KJockey(ZOrivuDI* db, KJockeyList& row);
    KJockey(ZOrivuDI* db, std::string& code);
    ~KJockey() override;

    // The rides of a period (mode 2: the year n; otherwise the last n
    // months); -1 with 1002 on a database failure.
    virtual int searchrace(int mode, int n);

protected:
    virtual void setmember(const _tagJOCKEYREC* record);
    std::string checkcode() override;
    void tally() override;

public:
    // 0 qualification, 1 reading, 2 code, 3 name, 4 age, 5 affiliation,
    // 6 stable code, 7 stable, 8 birth date, 9 apprentice allowance, 10-13
    // this year's prize money (flat main, flat added, jump main, jump added),
    // 14-15 this year's and 16-17 the career's place counts (flat, jump),
    // 18-20 this year's and 21-23 the career's win, top-two and top-three
    // ratios, 24 first licence year, 25 stable location.
    std::string text[26];
};
