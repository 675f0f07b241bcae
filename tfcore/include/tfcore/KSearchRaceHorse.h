#pragma once
// The runner search: runner results found by a condition block, copied out of
// join rows or handed in, each held as a runner row.
#include <vector>

class ZOrivuDI;
class KRaceHorse;
struct _tagSCMD;
struct _tagRACERHREC;

class KSearchRaceHorse {
public:
    explicit KSearchRaceHorse(ZOrivuDI* db);
    virtual ~KSearchRaceHorse();
    // It owns its rows, records and block: a copy would share them.
    KSearchRaceHorse(const KSearchRaceHorse&) = delete;
    KSearchRaceHorse& operator=(const KSearchRaceHorse&) = delete;

    // The runner results of join rows (the rows stay the caller's).
    virtual int execcd(void* joinrows);
    virtual KRaceHorse* result(int i) const;
    // The held runner records; null when none. Owned by the search.
    virtual void* getorgdata();
    virtual void* getzoldata();
    virtual int get_list_cnt();
    // Takes over the record array.
    virtual int setzoldata(_tagRACERHREC* records);
    virtual void addparam(_tagSCMD* extra, int replace);
    virtual _tagSCMD* getparam();
    // fetch 0: only the number of matching runner results.
    virtual int search(int fetch);

protected:
    virtual void deletevector();

public:
    ZOrivuDI* db;
    std::vector<KRaceHorse*> rows;
    _tagRACERHREC* recs;
    _tagSCMD* scmd;

private:
    // A fetched array: null reports 1002; otherwise loaded.
    int take(_tagRACERHREC* fresh);
    int load(_tagRACERHREC* records);
};
