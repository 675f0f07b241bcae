#pragma once
// The result table of one theory on one race: the race heading and the
// runners, one rank row and text column per theory item, the scores and
// final ranks, the bets built from them and the check of those bets
// against the race's payouts. The prediction windows read the members
// directly. The table is large (item texts for 128 runners): keep it on
// the heap.
#include <cstdint>
#include <string>

#include "tfcore/KHaitoInfo.h"
#include "tfcore/KTheoryOption.h"

class ZOrivuDI;
class KTheory;
struct tagKCalcInfo;
struct _tagTHITEM;
struct _tagRACERMREC;
struct _tagRACEDREC;

// One list of bets: bet codes and the matching codes of final ranks.
struct KKaimeList {
    static constexpr int max = 5000;
    std::int32_t count = 0;
    std::int32_t code[max]{};
    std::int32_t rankcode[max]{};
};

class KTheoryResult {
public:
    static constexpr int maxhorse = 128;
    static constexpr int maxitem = 20;
    static constexpr int maxline = 5;
    static constexpr int maxhit = 10;
    // Bet kinds of setkaime and settekichu (not the BetCode digits).
    enum Kind { umaren = 0, wakuren = 1, wide = 2, tansho = 3, fukusho = 4, umatan = 5, sanrenpuku = 6,
                wide23 = 7, sanrentan = 8 };

    explicit KTheoryResult(ZOrivuDI* di);
    KTheoryResult(const KTheoryResult&) = default;
    KTheoryResult& operator=(const KTheoryResult&) = default;
    virtual ~KTheoryResult();

    virtual void setkaime(int kind, KTheoryOption* const options);
    virtual void setkaimeall(KTheoryOption* const options);
    virtual bool settekichu(int kind);
    virtual void setth_ex(std::string& racecode, _tagTHITEM* items, int count, int runners,
                          unsigned char** const ranks, int* marks, int* brackets, int* tievalues,
                          KHaitoInfo& payouts, bool addbonus);
    virtual void set(_tagRACERMREC* race, tagKCalcInfo* cond);
    // The same on the race's runner rows as get_race2code_2 (order 0) gave
    // them to the caller, who keeps them.
    virtual void setwithrunners(_tagRACERMREC* race, tagKCalcInfo* cond, void* runners);
    virtual void set(_tagRACEDREC* race, tagKCalcInfo* cond, int special);
    virtual void setresult(_tagRACERMREC* race, tagKCalcInfo* cond);
    virtual void setth(KTheory* theory, int* tievalues, bool addbonus);
    virtual void addkaime(int h1, int h2, int slot, int r1, int r2, int spare, int h0, int r0);
    virtual bool scorecheck(int* const ranks, int n, int* const counts);
    virtual void setkaime_nagashi(int* a, int* b, int axisranking, int axisrank, int partnerranking, int first,
                                  int count, int slot);
    virtual void setkaime_box(int* a, int* b, int ranking, int first, int size, int slot);
    virtual void setkaime_tansho(int* a, int* b, int ranking, int lastrank);
    virtual void setkaime_nagashi_ut(int* a, int* b, int axisranking, int axisrank, int partnerranking, int first,
                                     int count, int reverse, int place);
    virtual void setkaime_box_ut(int* a, int* b, int ranking, int first, int size);
    virtual void setkaime_nagashi_sr(int* a, int* b, int ranking1, int rank1, int ranking2, int rank2,
                                     int partnerranking, int first, int count);
    virtual void setkaime_nagashi_sr2(int* a, int* b, int axisranking, int axisrank, int partnerranking, int first,
                                      int count);
    virtual void setkaime_box_sr(int* a, int* b, int ranking, int first, int size);
    virtual void setkaime_trf_form(int* a, unsigned char* flags1, unsigned char* flags2, unsigned char* flags3);
    virtual void setkaime_trf_multi(int* a, unsigned char* flags1, unsigned char* flags2, unsigned char* flags3);
    virtual void setkaime_win(int* a, unsigned char* flags);
    virtual int get3rfboxcnt(int m);

    // Scores again from the base scores, with or without the filter bonus.
    void applyfilter(bool addbonus);

    bool special = false;
    std::string theoryname;
    std::string datetext;
    std::string kaisaitext;
    std::string racelabel;
    std::string racename;
    std::string joukentext;
    std::string sibadatext;
    std::string lrtext;
    std::int32_t kyori = 0;
    std::string babatext;
    std::string recordtime;
    std::string pacetext;
    std::string stdtime[2];

    // The current bets; adjusted when a list was built again with fewer
    // bets, truncated when a generator reached KKaimeList::max.
    KKaimeList kaime;
    std::int32_t adjusted = 0;
    std::int32_t truncated = 0;
    // setkaimeall's lists, one per option slot.
    KKaimeList kaimeall[6];

    KHaitoInfo haito;

    std::int32_t tosu = 0;
    std::int32_t wakuban[maxhorse]{};
    std::int32_t umaban[maxhorse]{};
    std::int32_t mark[maxhorse]{};  // prediction mark digit + 1, 0 blank
    std::string bamei[maxhorse];
    std::string umacd[maxhorse];
    std::string kisyu[maxhorse];
    std::string kisyucd[maxhorse];
    std::int32_t kinryo[maxhorse]{};
    std::int32_t rating[maxhorse]{};
    std::int32_t itemcount = 0;
    std::string itemtitle[maxitem];
    std::int32_t itemrank[maxitem][maxhorse]{};  // 0 = no rank
    double score[maxhorse]{};
    std::int32_t rank[maxhorse]{};
    std::int32_t revrank[maxhorse]{};  // the reverse order of the bets
    std::int32_t colcount[maxitem]{};
    std::string itemtext[maxitem][maxhorse][maxline];
    std::string itemhead[maxitem][maxline];

    // The last hit check. The lists hold at most maxhit hits.
    std::int32_t hitcount = 0;
    std::int32_t hitpay[maxhit]{};
    std::int32_t hitmax = 0;
    std::int32_t hitmaxrank = 0;
    std::int32_t hitmin = 0;
    std::int32_t hitminrank = 0;
    std::int32_t hitkind = 0;
    std::int32_t hitlistsize = 0;

    std::int32_t placeindex = 0;
    std::int32_t agecat = 0;
    std::int32_t classcat = -1;
    std::int32_t babacat = 0;
    std::int32_t sibacat = 0;
    char racecode[12]{};

    std::int32_t hitpay2[maxhit]{};
    std::int32_t hitrank[maxhit]{};

    ZOrivuDI* di = nullptr;
    std::int32_t torikeshi[maxhorse]{};  // withdrawn: left out of every bet
    std::int32_t year = 0;
    double basescore[maxhorse]{};
    double bonus[maxhorse]{};

protected:
    // The scoring of setth over plain item numbers and values.
    void score_items(const std::string& name, int count, const int* itemno, const int* itemvalue, int* tievalues,
                     bool addbonus);
    // Final ranks from the scores (1 + the number of strictly higher).
    void rankscores();
    // The odds and mark tie steps; counts from the last check.
    void break_ties_late(int* tievalues, int* counts);
    void sortlists(int* a, int* b);

private:
    // The item number whose title itemtitle[i] holds: a search judges the
    // same items on race after race, and the titles are a lookup each.
    std::int32_t titleno_[maxitem] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
