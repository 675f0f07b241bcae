#pragma once
// A stable (a trainer's yard): one row of a stable search's result, and the
// trainer's profile with the runners of a period, their totals (with the
// runs after a layoff) and the watch mark.
#include <string>

#include "tfcore/KPerson.h"
#include "tflogic/people.h"

class KStableList : public KPersonRow<_tagSTABLEREC> {
public:
    KStableList() = default;
    KStableList(ZOrivuDI* db, const _tagSTABLEREC* record) : KPersonRow(db, record) {}
    KStableList(const KStableList& other) : KPersonRow(other) {}
    KStableList& operator=(const KStableList& other) = default;
    ~KStableList() override;

    virtual std::string getname();
    virtual int getshozoku();
    virtual std::string getshozokustring();
    virtual std::string getcode();
};

class KStable : public KEntity {
public:
    KStable(ZOrivuDI* db, KStableList& row);
    KStable(ZOrivuDI* db, std::string& code);
    ~KStable() override;

    // The stable's runners of a period (mode 2: the year n; otherwise the
    // last n months); -1 with 1002 on a database failure.
    virtual int searchrace(int mode, int n);

protected:
    virtual void setmember(const _tagSTABLEREC* record);
    std::string checkcode() override;
    void tally() override;

public:
    // 0 reading, 1 code, 2 trainer, 3 age, 4 location, 5 birth date, 6-9
    // this year's prize money (flat main, flat added, jump main, jump added),
    // 10-11 this year's and 12-13 the career's place counts (flat, jump),
    // 14-16 this year's and 17-19 the career's win, top-two and top-three
    // ratios, 20 first licence year.
    std::string text[21];
    // Days of rest that make the next run one after a layoff.
    int rote = 60;
};
