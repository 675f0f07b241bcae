#pragma once
// Graded races by name: the names of one grade at a time, and every running
// of a chosen name across the years as race rows.
#include <iosfwd>
#include <string>
#include <vector>

class ZOrivuDI;
class KRaceList;
struct _tagRACENAMEREC;

class KSearchGradeRace {
public:
    explicit KSearchGradeRace(ZOrivuDI* db);
    virtual ~KSearchGradeRace();
    // It owns its name records and rows, and the lists point into them.
    KSearchGradeRace(const KSearchGradeRace&) = delete;
    KSearchGradeRace& operator=(const KSearchGradeRace&) = delete;

    // grade 1, 2 or 3 makes the names of grade character '0', '1' or '2'
    // current: their number, 0 when the data holds no names, -1 on failure
    // (null context; 1001 not open, 1002 database, 1004 another grade).
    virtual int execname(int grade);
    // -1 before the first successful execname.
    virtual int getnamecount();
    // Trailing blanks cut; empty outside the current list.
    virtual std::string getname(int i);
    // "東", "西" or empty.
    virtual std::string getew(int i);
    // Every running of name i: the number of races, 0 when it has none (no
    // rows then), -1 (no list or i outside it; 1002, 1003).
    virtual int execrace(int i);
    // -1 before the first successful execname.
    virtual int getracecount();
    // Null outside the rows or before the first successful execname.
    virtual KRaceList* result(int i);
    // Writes nothing.
    virtual void print(std::ostream& out);

protected:
    virtual void deleteracevector();
    // Empties the name lists; the records stay.
    virtual void deletevector();

    ZOrivuDI* db;
    _tagRACENAMEREC* namerecs;
    std::vector<_tagRACENAMEREC*> names[3];
    std::vector<KRaceList*> races;
    int current;
};
