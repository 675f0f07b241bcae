#pragma once
// Pick lists of names: the other names searches are made by (dams, the
// parents of stallions, owners, breeders, breeding places) and dam sires
// found by name. Each object owns its rows until the next exec or its end.
#include <string>
#include <vector>

#include "tfcore/KEtcNamesList.h"
#include "tfcore/KSire.h"
#include "tfcore/ZOrivuDI.h"

class KSearchEtcNames {
public:
    explicit KSearchEtcNames(ZOrivuDI* db);
    KSearchEtcNames(const KSearchEtcNames&) = delete;
    KSearchEtcNames& operator=(const KSearchEtcNames&) = delete;
    virtual ~KSearchEtcNames();

    // kind 2 dams, 3 stallions' sires, 4 stallions' dams, 5 owners,
    // 6 breeders, 7 breeding places; filter (may be null) keeps the names
    // that begin with it. The row count; 0 for another kind or an empty
    // list; -1 with 1002 when the list cannot be read, 1003 out of memory.
    virtual int exec(int kind, const char* filter);
    // Null outside the rows.
    virtual KEtcNamesList* result(int i);
    int count() const { return static_cast<int>(rows.size()); }

protected:
    virtual void deletevector();

    ZOrivuDI* db;
    std::vector<KEtcNamesList*> rows;
};

class KSearchDimSire {
public:
    explicit KSearchDimSire(ZOrivuDI* db);
    KSearchDimSire(const KSearchDimSire&) = delete;
    KSearchDimSire& operator=(const KSearchDimSire&) = delete;
    virtual ~KSearchDimSire();

    // mode 1 prefix, 2 suffix, 3 whole name, 4 wildcard pattern; an empty
    // name lists every dam sire. The row count, 0, or -1 (null context;
    // 1001 not open, 1002 database, 1003 memory, 1004 bad mode or a name
    // holding "&", ":" or "|"). After 1001, 1002 and 1004 the rows stay.
    virtual int exec(std::string name, int mode);
    // Null outside the rows.
    virtual KDimSireList* result(int i);
    int count() const { return static_cast<int>(rows.size()); }

protected:
    virtual void deletevector();

    ZOrivuDI* db;
    std::vector<KDimSireList*> rows;
    _tagUMADIMSIRE* records;
};
