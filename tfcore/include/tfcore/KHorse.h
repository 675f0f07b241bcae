#pragma once
// A horse: one row of a horse search's result, and the horse's profile with
// its runs, totals, pedigree and watch mark.
#include <iosfwd>
#include <string>

#include "tfcore/KEntity.h"
#include "tflogic/master.h"

class KBlood;

class KHorseList : public KRecordRow<_tagZQBUMAREC> {
public:
    KHorseList() = default;
    KHorseList(ZOrivuDI* db, const _tagZQBUMAREC* record) : KRecordRow(db, record) {}
    // The ratios are not copied: the copy computes its own on request.
    KHorseList(const KHorseList& other) : KRecordRow(other) {}
    ~KHorseList() override;
    virtual KHorseList& operator=(const KHorseList& other);

    virtual std::string getname();
    virtual int getseibetu();
    virtual std::string getseibetustring();
    virtual int getage();
    virtual std::string getcode();
    virtual std::string getcolor();
    virtual std::string getumakigou();
    virtual std::string getfather();
    virtual std::string getmother();
    virtual std::string getmothers_father();
    virtual std::string getmothers_mother();
    virtual std::string getstable();
    virtual std::string getowner();
    virtual std::string getseisansya();
    virtual std::string getsanchi();
    virtual std::string getaplize();
    virtual int getaplizenum();
    virtual std::string getaddplize();
    virtual std::string getbirthday();
    virtual std::string getrplize();
    virtual int getrplizenum();
    virtual std::string getsrplize();
    virtual int getsrplizenum();
    virtual std::string getsaplize();
    virtual int getsaplizenum();
    virtual int getaddplizenum();
    virtual std::string getskill_ho();
    virtual std::string getskill_hd();
    virtual std::string getskill_so();
    virtual std::string getskill_sd();
    virtual std::string getwin2p();
    virtual int getwin2pnum();
    virtual std::string getwin3p();
    virtual int getwin3pnum();
    virtual std::string getchakudosu();
    virtual void print(std::ostream& out);
    virtual int getupdate();

private:
    bool ready_ = false;
    std::string win2text_, win3text_, countstext_;
    int win2_ = 0, win3_ = 0;
};

class KHorse : public KEntity {
public:
    KHorse(ZOrivuDI* db, KHorseList& row);
    KHorse(ZOrivuDI* db, std::string& code);
    ~KHorse() override;

    // The horse's runs, oldest first; -1 with 1002 on a database failure.
    virtual int searchrace();
    // True when the profile holds a horse.
    virtual bool notfound();
    virtual KBlood* pedigree();
    // Reads the horse's jockey comments and next-run memos in one query of
    // each kind and hands them to its runs, so a run's get_rcomment and
    // get_rmemo ask nothing more. Call after searchrace; a run without a
    // text gets an empty one. Answers the runs with a comment or a memo.
    virtual int loadcomments();

protected:
    virtual void setmember(const _tagZQBUMAREC* record);
    std::string checkcode() override;

public:
    // 0 code, 1 name, 2 sex, 3 age, 4 stable code, 5 trainer, 6 birth date,
    // 7 owner, 8 coat, 9 breed, 10 sign, 11 breeder, 12 birthplace, 13 sire
    // code, 14 sire, 15 dam, 16 dam's sire, 17 dam's dam, 18-22 prize money
    // (main, earned, added, jump main, jump earned), 23-25 win, top-two and
    // top-three ratios, 26 place counts, 27 owner and 28 breeder (short),
    // 29 stable location, 30 distance aptitude, 31-34 heavy-going and dirt
    // aptitudes (flat, jump), 35 dam code.
    std::string text[36];
    KBlood* blood = nullptr;
};
