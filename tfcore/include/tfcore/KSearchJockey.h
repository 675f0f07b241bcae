#pragma once
// Jockeys found in the jockey master by a condition, held as rows; the
// same two ways as the horse search. exec and setparam drop the rows
// before anything else, so even a failed call leaves none. Not copyable.
#include <string>

#include "tfcore/KJockey.h"
#include "tfcore/KSearchEntity.h"

class KSearchJockey {
public:
    explicit KSearchJockey(ZOrivuDI* db);
    KSearchJockey(const KSearchJockey&) = delete;
    KSearchJockey& operator=(const KSearchJockey&) = delete;
    virtual ~KSearchJockey();

    // P region, A age, SK qualification, M apprentice bit sets (-1 none);
    // AN birth date YYYYMMDD (0 none); the figures a value, a period (1 this
    // year) where they have one, and a comparison code (0 none).
    virtual int exec(std::string name, int T, int P, int A, int wins, int winsperiod, int winscode, int AN, int SK,
                     int M, int HH, int HHcode, int SH, int SHcode, int H, int Hcode, int rate1, int rate1period,
                     int rate1code, int rate2, int rate2period, int rate2code, int rate3, int rate3period,
                     int rate3code, std::string STN);
    virtual int setparam(std::string name, int T, int P, int A, int wins, int winsperiod, int winscode, int AN,
                         int SK, int M, int HH, int HHcode, int SH, int SHcode, int H, int Hcode, int rate1,
                         int rate1period, int rate1code, int rate2, int rate2period, int rate2code, int rate3,
                         int rate3period, int rate3code, std::string STN);
    virtual int remake_param(int flag);
    virtual void addparam(_tagSCMD* block, int replace);
    virtual _tagSCMD* getparam();
    virtual int search();
    virtual KJockeyList* result(int i);
    virtual int execcd(void* joins);
    virtual void* getothercode();
    virtual _tagJOCKEYREC* getorgdata();
    virtual _tagJOCKEYREC* getzoldata();
    virtual int get_list_cnt();
    // -1 with 1002 for a null array.
    virtual int setzoldata(_tagJOCKEYREC* records);

    const std::string& getcondition() const { return core.condition; }
    _tagSCMD* raceparam() const { return core.raceparam(); }

protected:
    virtual void deletevector();

    KEntitySearch<entitysearch::JockeyKind> core;
};
