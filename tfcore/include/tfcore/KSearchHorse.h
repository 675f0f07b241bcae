#pragma once
// Horses found in the horse master by a condition, held as rows. exec
// searches at once; setparam holds the condition as a block that search
// runs and the drill-down searches join with others. Not copyable: it owns
// its rows, arrays and block.
#include <string>

#include "tfcore/KHorse.h"
#include "tfcore/KSearchEntity.h"

class KSearchHorse {
public:
    explicit KSearchHorse(ZOrivuDI* db);
    KSearchHorse(const KSearchHorse&) = delete;
    KSearchHorse& operator=(const KSearchHorse&) = delete;
    virtual ~KSearchHorse();

    // T match mode 1-4; S, A, C, P, K bit sets (-1 none); each figure a
    // value and a comparison code (0 none). The count, 0, or -1.
    virtual int exec(std::string name, int T, int S, int A, int C, int P, int K, int HH, int HHcode, int HR,
                     int HRcode, int SH, int SHcode, int SR, int SRcode, int H, int Hcode, int R, int Rcode,
                     int rate1, int rate1code, int rate2, int rate2code, int rate3, int rate3code, std::string FN,
                     std::string MN, std::string STN, std::string BNS, std::string SNT, std::string SSN);
    // The same arguments, held as a block: 0, or -1 (the held block stays).
    virtual int setparam(std::string name, int T, int S, int A, int C, int P, int K, int HH, int HHcode, int HR,
                         int HRcode, int SH, int SHcode, int SR, int SRcode, int H, int Hcode, int R, int Rcode,
                         int rate1, int rate1code, int rate2, int rate2code, int rate3, int rate3code,
                         std::string FN, std::string MN, std::string STN, std::string BNS, std::string SNT,
                         std::string SSN);
    // flag not 0: the held block re-expressed over runner results.
    virtual int remake_param(int flag);
    virtual void addparam(_tagSCMD* block, int replace);
    virtual _tagSCMD* getparam();
    virtual int search();
    // The distinct horses of cross-search join rows (the caller's array).
    virtual int execcd(void* joins);
    // The horses out of the dam of a 7-digit code.
    virtual int exec2mothercode(std::string damcode);
    // Null outside the rows.
    virtual KHorseList* result(int i) const;
    virtual void* getothercode();
    virtual _tagZQBUMAREC* getorgdata();
    virtual _tagZQBUMAREC* getzoldata();
    virtual int get_list_cnt();
    // Takes over the array (a null one changes nothing and gives 0).
    virtual int setzoldata(_tagZQBUMAREC* records);

    // The SearchCondition the held block was last converted from.
    const std::string& getcondition() const { return core.condition; }
    // See KEntitySearch::raceparam.
    _tagSCMD* raceparam() const { return core.raceparam(); }

protected:
    virtual void deletevector();

    KEntitySearch<entitysearch::HorseKind> core;
};
