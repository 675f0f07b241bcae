#pragma once
// A sire: one row of a sire search's result and the sire's profile with its
// offspring's runs over a period, their totals and the watch mark; a dam's
// sire: its row and its code and name.
#include <iosfwd>
#include <string>

#include "tfcore/KEntity.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"

class KSireList : public KRecordRow<_tagSIREREC> {
public:
    KSireList() = default;
    KSireList(ZOrivuDI* db, const _tagSIREREC* record) : KRecordRow(db, record) {}
    // The rates are not copied: the copy computes its own on request.
    KSireList(const KSireList& other) : KRecordRow(other) {}
    KSireList& operator=(const KSireList& other);
    ~KSireList() override;

    virtual std::string getname();
    virtual int getage();
    virtual int getbirthyear();
    virtual std::string getcode();
    virtual std::string getcolor();
    virtual std::string getfather();
    virtual std::string getmother();
    virtual std::string getsanchi();
    virtual std::string getskill_omo();
    virtual std::string getskill_dirt();
    virtual std::string getwin1p();
    virtual int getwin1pnum();
    virtual std::string getwin2p();
    virtual int getwin2pnum();
    virtual std::string getwin3p();
    virtual int getwin3pnum();
    virtual void print(std::ostream& out);
    virtual int getupdate();

private:
    void compute();
    bool ready_ = false;
    std::string text_[3];
    int tenths_[3] = {0, 0, 0};
};

class KSire : public KEntity {
public:
    // A row without a record gives an empty profile.
    KSire(ZOrivuDI* db, KSireList& row);
    KSire(ZOrivuDI* db, std::string& code);
    ~KSire() override;

    // The offspring's runs of a period (kind 2: the year `value`; otherwise
    // the last `value` months); -1 with 1002 on a database failure.
    virtual int searchrace(int kind, int value);

protected:
    virtual void setmember(const _tagSIREREC* record);
    std::string checkcode() override;

public:
    std::string code;
    std::string name;
    std::string birthyear;
    std::string age;
    std::string distance;
    std::string omo;
    std::string dirt;
    std::string color;
    std::string sanchi;
    std::string father;
    std::string mother;
    std::string death;
};

class KDimSireList : public KRecordRow<_tagUMADIMSIRE> {
public:
    KDimSireList() = default;
    KDimSireList(ZOrivuDI* db, const _tagUMADIMSIRE* record) : KRecordRow(db, record) {}
    KDimSireList(const KDimSireList& other) = default;
    KDimSireList& operator=(const KDimSireList& other) = default;
    ~KDimSireList() override;

    virtual std::string getname();
    virtual std::string getcode();
    virtual void print(std::ostream& out);
};

class KDimSire : public KMainObject {
public:
    KDimSire(ZOrivuDI* db, KDimSireList& row);
    KDimSire(ZOrivuDI* db, std::string& code);
    KDimSire(const KDimSire&) = default;
    KDimSire& operator=(const KDimSire&) = default;
    ~KDimSire() override;

    virtual void print(std::ostream& out);

protected:
    virtual void setmember(const _tagUMADIMSIRE* record);

public:
    std::string code;
    std::string name;
};
