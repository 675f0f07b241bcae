#pragma once
// A horse's pedigree: the three-generation chart (one query over the fixed
// join) and the five-generation tree read ancestor by ancestor.
#include <cstddef>

struct PedParent {
    char YUNYUF[1], UMACD[7], KBAMEI[34], EBAMEI[34], SEINEN[4], KEIROCD[2], BKESYCD[2];
};
struct PedAncestor {
    char YUNYUF[1], UMACD[7], KBAMEI[34];
};
struct _tagPEDREC {
    char UMACD[7], KBAMEI[30];
    PedParent SIRE, DAM;
    PedAncestor ANC[12];  // sire's sire, sire's dam, dam's sire, dam's dam, then their parents
    char FIXED[8];        // "00000000"
};
static_assert(sizeof(_tagPEDREC) == 717);
static_assert(offsetof(_tagPEDREC, DAM) == 121 && offsetof(_tagPEDREC, ANC) == 205 &&
              offsetof(_tagPEDREC, FIXED) == 709);

// One ancestor box of the five-generation tree.
struct Ped5Box {
    char UMACD[7], KBAMEI[34], EBAMEI[34], SEINEN[4], KEIROCD[2], SANCHI[3], FAMILYNO[3];
};
static_assert(sizeof(Ped5Box) == 87);
struct _tagPED5REC {
    char UMACD[7], FAMILYNO[3];
    Ped5Box BOX[62];  // node n (sire of n is 2n, dam 2n + 1) in BOX[n - 2]
    char MKDATE[8];
};
static_assert(sizeof(_tagPED5REC) == 5412 && offsetof(_tagPED5REC, MKDATE) == 5404);

void* get_ped2code(const char* umacd);
// One record; an empty array without a ZQPHORSE row; null on failure.
void* get_ped5r2code(const char* umacd);
