#pragma once
// Sires found in the sire master by a condition, held as rows; the same
// two ways as the horse search. A sire condition is always over the sire
// table: remake_param leaves it as it is. Not copyable.
#include <string>

#include "tfcore/KSearchEntity.h"
#include "tfcore/KSire.h"

class KSearchSire {
public:
    explicit KSearchSire(ZOrivuDI* db);
    KSearchSire(const KSearchSire&) = delete;
    KSearchSire& operator=(const KSearchSire&) = delete;
    virtual ~KSearchSire();

    // A age, K distance, D dirt, O heavy going, C coat bit sets (-1 none);
    // AN birth year (0 none); S the birthplace's name.
    virtual int exec(std::string name, int T, int A, int K, int D, int O, int C, int AN, int rate1, int rate1code,
                     int rate2, int rate2code, int rate3, int rate3code, std::string FN, std::string MN,
                     std::string S);
    virtual int setparam(std::string name, int T, int A, int K, int D, int O, int C, int AN, int rate1,
                         int rate1code, int rate2, int rate2code, int rate3, int rate3code, std::string FN,
                         std::string MN, std::string S);
    // Does nothing: 0.
    virtual int remake_param(int flag);
    virtual void addparam(_tagSCMD* block, int replace);
    virtual _tagSCMD* getparam();
    virtual int search();
    virtual KSireList* result(int i);
    virtual int execcd(void* joins);
    virtual void* getothercode();
    virtual _tagSIREREC* getorgdata();
    virtual _tagSIREREC* getzoldata();
    virtual int get_list_cnt();
    virtual int setzoldata(_tagSIREREC* records);

    const std::string& getcondition() const { return core.condition; }
    _tagSCMD* raceparam() const { return core.raceparam(); }

protected:
    virtual void deletevector();

    KEntitySearch<entitysearch::SireKind> core;
};
