#pragma once
// One race day: its date and up to three meetings, each with the place
// name, the day code, the meeting code and, when asked for, a short title.
// Built from a race-day record of the query layer or looked up by date.
#include <iosfwd>
#include <string>

#include "tfcore/KList.h"

struct _tagRACELISTREC;

class KMainraceList : public KList {
public:
    // The record is read during construction only and stays the caller's.
    KMainraceList(ZOrivuDI* db, _tagRACELISTREC* rec, bool withoutnames);
    // kind non-zero: days with results; 0: days with race cards. Without a
    // race day on that date the list has no meeting and reports the date asked.
    KMainraceList(ZOrivuDI* db, int date, int kind);
    ~KMainraceList() override;

    virtual int getdate();
    virtual int getplacecount();
    virtual std::string getplace(int index);
    virtual std::string getname(int index);
    virtual std::string getcode(int index);
    virtual std::string getoldcode(int index);
    virtual void print(std::ostream& out);

protected:
    virtual void setmember(_tagRACELISTREC* rec, bool withoutnames);
    virtual void setmember2(int date, int kind);

public:
    int date;
    int placecount;
    std::string place[3];
    std::string name[3];
    std::string code[3];
    std::string oldcode[3];

private:
    std::string at(const std::string (&texts)[3], int index);
};
