#pragma once
// The detail search over past races: four condition records and a few
// numbers written as a SearchCondition, turned into a condition block by the
// query layer and run; the found races are held as rows. Also the graded-race
// names of the name mode, the races of given race codes, the condition as
// twelve display texts and the found races' codes and join rows for the
// totals and the drill-down searches. Everything handed out stays owned by
// the search and lives until the next call that replaces it.
#include <string>
#include <vector>

class ZOrivuDI;
class KRaceList;
struct _tagSCMD;
struct _tagRACERMREC;
struct _tagRACECODEREC;
struct _tagRACENAMEREC;

// The main condition: one layout per search mode.
union tagKDetailRaceInfo {
    // Mode 0: race dates.
    struct {
        int datefrom, dateto;
        int places;  // bit 0 札幌 .. bit 9 小倉; 0 or 1023 every racecourse
        int raceno;  // 0 every race, 1-12, 100 main race, 101 last race
        int racenofrom, racenoto;
        const char* racename;  // null: no name condition
        int monthonly;         // 1: only the months from datefrom's to dateto's
    } dates;
    // Mode 1: meetings of one racecourse in one year.
    struct {
        int year;
        int place;  // exactly one bit of the places set
        int kaifrom, dayfrom, kaito, dayto;
        int raceno, racenofrom, racenoto;
        const char* racename;
    } meetings;
    // Mode 2: every running of a graded race.
    struct {
        const char* name;
        int grade;  // 64 Ｇ３, 128 Ｇ２, 256 Ｇ１
    } graded;
};

struct tagKDetailRaceDistEtc {
    int distfrom, distto;
    int surface;  // bits: 0 turf, 1 dirt, 2 jump; 7 all
    int course;   // bits 0-6: A, B, C, D, A1, A2, E; 127 all
    int inout;    // bits: 0 inner, 1 outer; -1 all
    int turn;     // bits: 0 right, 1 left, 2 straight; -1 all
};

struct tagKDetailRaceAgeEtc {
    int age;      // bits 0-3: ２歳, ３歳, ３歳以上, ４歳以上; 15 all
    int classes;  // bits 0-8: 新馬・未出走 .. Ｇ１; 511 all
    int weight;   // bits 0-3: 別定, 馬齢, ハンデ, 定量, bit 4 fillies and mares; 255 all
};

// Payout ranges in yen; a pair with a zero bound is not used.
struct tagKDetailRaceBetEtc {
    int winfrom, winto;
    int placefrom, placeto;
    int bracketfrom, bracketto;
    int quinellafrom, quinellato;
    int widefrom, wideto;
    int exactafrom, exactato;
    int triofrom, trioto;
    int trifectafrom, trifectato;
};

struct tagKDetailRacePaceEtc {
    int pace;     // bits 0-2: Ｈ, Ｍ, Ｓ; 7 all
    int weather;  // bits 0-6: 晴, 曇, 雨, 小雨, 雪, 風, 小雪; 127 all
    int going;    // bits 0-3: 良, 稍重, 重, 不良; 15 all
};

class KSearchDetailRace {
public:
    explicit KSearchDetailRace(ZOrivuDI* db);
    virtual ~KSearchDetailRace();
    // It owns its races, arrays and block: a copy would share them.
    KSearchDetailRace(const KSearchDetailRace&) = delete;
    KSearchDetailRace& operator=(const KSearchDetailRace&) = delete;

    // Graded-race names of kind 1 (Ｇ１), 2 (Ｇ２) or 3 (Ｇ３): their number.
    virtual int execname(int kind);
    virtual std::string getname(int i);
    // Builds the condition and searches at once with the race reader.
    virtual int execrace(int mode, tagKDetailRaceInfo* info, tagKDetailRaceDistEtc* dist, tagKDetailRaceAgeEtc* age,
                         tagKDetailRaceBetEtc* bet, tagKDetailRacePaceEtc* pace, int runners, int runnerconds);
    // Builds the SearchCondition and keeps its block: 0, or -1 (the previous
    // block stays). A name that would change the condition gives 1004.
    virtual int setparam(int mode, tagKDetailRaceInfo* info, tagKDetailRaceDistEtc* dist, tagKDetailRaceAgeEtc* age,
                         tagKDetailRaceBetEtc* bet, tagKDetailRacePaceEtc* pace, int runners, int runnerconds);
    virtual _tagSCMD* getparam();
    virtual void addparam(_tagSCMD* extra, int replace);
    virtual int search();
    virtual void* getothercode();
    virtual _tagRACERMREC* getorgdata(int unused);
    virtual void* getorgdata();
    virtual int getnamecount();
    virtual int execracecds(void* rows);
    virtual int getracecount();
    virtual KRaceList* result(int i);
    virtual void delete_result(int i);
    virtual void* getcodelistptr();
    virtual void getsearchstring(std::string* texts);
    virtual int get_list_cnt();
    // Takes over the code array and releases it.
    virtual int setzoldata(_tagRACECODEREC* codes);
    virtual void deletevector();
    virtual void deleteracevector();
    virtual std::string setplace(int places);
    virtual std::string getplacenum(int place);

    ZOrivuDI* db;
    _tagRACENAMEREC* namerecs;
    std::vector<_tagRACENAMEREC*> names[3];
    std::vector<KRaceList*> races;
    int namekind;
    std::vector<char> codelist;
    void* joinrecs;
    void* coderecs;
    int mode;
    tagKDetailRaceInfo info;
    tagKDetailRaceDistEtc dist;
    bool hasdist;
    tagKDetailRaceAgeEtc age;
    bool hasage;
    tagKDetailRaceBetEtc bet;
    bool hasbet;
    tagKDetailRacePaceEtc pace;
    bool haspace;
    std::string name;
    _tagSCMD* scmd;
    std::string condition;
    _tagRACERMREC* orgrecs;

private:
    enum class Writer { full, reduced };
    // The condition text, or false for an argument the condition cannot carry.
    bool build(Writer w, int mode, const tagKDetailRaceInfo* info, const tagKDetailRaceDistEtc* dist,
               const tagKDetailRaceAgeEtc* age, const tagKDetailRaceBetEtc* bet, const tagKDetailRacePaceEtc* pace,
               int runners, int runnerconds, std::string& out);
    // The common start of setparam and execrace: 0 for a mode outside 0 to
    // 2 (races dropped), -1 with 1004 for a refused argument, 1 with the text.
    int start(Writer w, int mode, const tagKDetailRaceInfo* info, const tagKDetailRaceDistEtc* dist,
              const tagKDetailRaceAgeEtc* age, const tagKDetailRaceBetEtc* bet, const tagKDetailRacePaceEtc* pace,
              int runners, int runnerconds, std::string& text);
    void keep(int mode, const tagKDetailRaceInfo* info, const tagKDetailRaceDistEtc* dist,
              const tagKDetailRaceAgeEtc* age, const tagKDetailRaceBetEtc* bet, const tagKDetailRacePaceEtc* pace);
    // Rows for the race records (those marked in kept, when given), sorted
    // when asked; -1 with 1003, the records then released and no race held.
    int fill(_tagRACERMREC* recs, bool sorted, const std::vector<char>* kept = nullptr);
    // The 12-byte codes of the found races as a new RecordArray; null for none.
    void* codearray();
    std::string racename;  // the copied name text of modes 0 and 1
};
