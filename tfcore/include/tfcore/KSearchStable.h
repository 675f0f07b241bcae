#pragma once
// Stables found in the stable master by a condition, held as rows; the
// same two ways as the horse search. Not copyable.
#include <string>

#include "tfcore/KSearchEntity.h"
#include "tfcore/KStable.h"

class KSearchStable {
public:
    explicit KSearchStable(ZOrivuDI* db);
    KSearchStable(const KSearchStable&) = delete;
    KSearchStable& operator=(const KSearchStable&) = delete;
    virtual ~KSearchStable();

    // P region and A age bit sets (-1 none); AN birth date YYYYMMDD (0 none).
    virtual int exec(std::string name, int T, int P, int A, int wins, int winsperiod, int winscode, int AN, int HH,
                     int HHcode, int SH, int SHcode, int H, int Hcode, int rate1, int rate1period, int rate1code,
                     int rate2, int rate2period, int rate2code, int rate3, int rate3period, int rate3code);
    virtual int setparam(std::string name, int T, int P, int A, int wins, int winsperiod, int winscode, int AN,
                         int HH, int HHcode, int SH, int SHcode, int H, int Hcode, int rate1, int rate1period,
                         int rate1code, int rate2, int rate2period, int rate2code, int rate3, int rate3period,
                         int rate3code);
    virtual int remake_param(int flag);
    virtual void addparam(_tagSCMD* block, int replace);
    virtual _tagSCMD* getparam();
    virtual int search();
    virtual KStableList* result(int i);
    virtual int execcd(void* joins);
    virtual void* getothercode();
    virtual _tagSTABLEREC* getorgdata();
    virtual _tagSTABLEREC* getzoldata();
    virtual int get_list_cnt();
    // -1 with 1002 for a null array.
    virtual int setzoldata(_tagSTABLEREC* records);

    const std::string& getcondition() const { return core.condition; }
    _tagSCMD* raceparam() const { return core.raceparam(); }

protected:
    virtual void deletevector();

    KEntitySearch<entitysearch::StableKind> core;
};
