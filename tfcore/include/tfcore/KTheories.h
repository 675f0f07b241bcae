#pragma once
// The user's theories as the theory store (tflogic/theory.h) keeps them,
// and the item catalogue: the 134 built-in items and the user's auxiliary
// indexes, numbered 135 onwards in the order of their registration.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tfcore/KTheory.h"

class ZOrivuDI;

struct _tagTHITEMNAME {
    std::int32_t no;
    char name[64];
    std::int32_t defparam[3];
};
static_assert(sizeof(_tagTHITEMNAME) == 80);

class KTheories {
public:
    static constexpr int theorynomax = 134;
    // Entries of the name table: the built-in items and at most 378
    // auxiliary indexes.
    static constexpr int itemname_size = 512;

    explicit KTheories(ZOrivuDI* db);
    KTheories(const KTheories&) = default;
    KTheories& operator=(const KTheories&) = default;
    virtual ~KTheories();

    // Reloads the list; the number held, -1 when the store answers nothing.
    virtual int search();
    virtual int gettheorycount();
    // Valid until the next reload.
    virtual KTheory* gettheory(int i);
    virtual KTheory* gettheorybycode(int code);
    virtual int savetheory(const char* path, int code);
    virtual int loadtheory(const char* path);
    virtual int store(KTheory* theory);
    virtual void print(std::ostream& out);
    virtual int deletetheory(int* codes, int count);
    virtual int deletetheory(int code);

    // The catalogue. "entry" is 0-based over the built-in then auxiliary
    // names, "pos" the 1-based catalogue position, "no" an item number.
    static int getitemcount();
    static int getitemcountex();
    static int getitemcountall();
    static std::string getitemname(int entry);
    static std::string getitemname_no(int no);
    static int getitemno(int entry);
    static int getitemofst(int no);
    static int get_defparamval(int entry, int k);
    static int getcategory_no(int pos);
    static int getcategory2_no(int pos);
    static int getlabel_no(int pos);
    static void getparams(int pos, int& kind0, int& kind1);
    static void getdefault(int pos, int& def0, int& def1);
    static int getcategory(int entry);
    static char* getdesc(int no);
    static char* getdescex(int no);
    // Validates a record and normalises its parameters.
    static bool check(_tagTHEORYREC* record);
    // Forgets the item table, which holds the auxiliary indexes of the user
    // database it was read from: the next use reads it from the user
    // database open then. The data context does this when it closes.
    static void unload_names();

    // Columns: category, kind 0, kind 1, default 0, default 1, item number,
    // group; row 0 is the sentinel.
    static const std::int32_t param_table[theorynomax + 1][7];
    static const char* const desc[theorynomax + 1];
    static _tagTHITEMNAME itemname[itemname_size];
    static int itemnamecount;
    static int itemnamecountex;
    static int itemnamecountall;

    ZOrivuDI* db;
    std::vector<KTheory> theories;

private:
    static void load_names();
};
