#pragma once
// Races found by a keyword condition on their runners, as race rows sorted
// by date: two horses together, a sire's offspring, a horse (and jockey) by
// popularity, finish and last-corner position, a popular runner's trouble,
// weight changes.
#include <set>
#include <string>
#include <vector>

class ZOrivuDI;
class KRaceList;

class KSearchKeywordRace {
public:
    explicit KSearchKeywordRace(ZOrivuDI* db);
    virtual ~KSearchKeywordRace();
    // It owns its rows.
    KSearchKeywordRace(const KSearchKeywordRace&) = delete;
    KSearchKeywordRace& operator=(const KSearchKeywordRace&) = delete;

    // Every operation empties the rows first and answers the number of races
    // found, 0 (none, or a value out of range) or -1 (null context; 1001 not
    // open, 1002 database, 1003 memory, 1004 a refused name). A direction of
    // 0 means at most the value, 1 at least; a runner whose popularity or
    // finish is blank or 0 never meets one.

    // The races both horses ran in.
    virtual int exec_2horse(std::string horse1, std::string horse2);
    // Races of the year in which an offspring of the sire met both bounds.
    virtual int exec_sire(int year, std::string sire, int pop, int popdir, int fin, int findir);
    // Runs of the horses the name finds (match mode 1 to 4), under the jockey
    // when one is given, meeting both bounds and the corner mode: 0 first at
    // the fourth corner, 1 to 3 the front, middle or back third of the field.
    // A name holding "&", ":" or a single-byte "|" is refused.
    virtual int exec_horsejockey(std::string name, int mode, std::string jockey, int pop, int popdir, int corner,
                                 int fin, int findir);
    // Races of the year whose first runner of popularity pop met trouble of
    // the kind (0 any corner of 41 or more, 1 the first corner given, 2 another
    // gate, 3 disqualified, 4 placed down, 5 fell or pulled up); kinds 0 to 2
    // also need a margin of at least threshold tenths: margin 1 behind the
    // winner, 0 ahead of the second.
    virtual int exec_furi(int year, int pop, int kind, int threshold, int margin);
    // Races of the year with a runner whose weight change is at least
    // (wcdir 1) or at most wc, meeting the popularity bound and a finish at
    // most (finmode 0), at least (1) or exactly (2) fin.
    virtual int exec_weight(int year, int wc, int wcdir, int pop, int popdir, int fin, int finmode);
    // Null outside the rows.
    virtual KRaceList* result(int i);
    virtual int getracecount();

protected:
    virtual void deletevector();
    // Rows of the codes that begin with the digit 0, by date then code.
    virtual int setrace(std::set<std::string>& codes);

    ZOrivuDI* db;
    std::vector<KRaceList*> races;
};
