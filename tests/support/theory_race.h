#pragma once
// A hand-made race world for the theory engine's tests: record files made
// with the record writer (horses, sires, jockeys, stables, past races, the
// target race as a result and as a race card) and registered into a new
// database, laid out as a data folder the data context opens. `hand_made`
// fills the standard world; tests of other factors add their own runs and
// races through the same builder before `commit`.
#include <filesystem>
#include <string>
#include <vector>

#include "recwriter.h"

namespace theoryrace {

struct Race {
    std::string code;  // 12 digits: racecourse, YYYYMMDD, race number
    char surface = '1';
    int distance = 1200;
    char grade = ' ';
    std::string jyoken1 = "00016";
    char nseigen = '3';
    char baba = '1';
    int kai = 3;
    int nichi = 4;
    int tosu = -1;  // the runner count written; -1 the runners given
    char hirsyo = ' ';  // '1' a jump race, whatever the surface character
};

struct Run {
    std::string umacd;
    int umaban = 1;
    int time = 0;  // tenths of a second; 0 none
    int first3f = 0, last3f = 0;
    int timesa = 0;  // margin, tenths
    int chaku = 1;
    int kinryo = 550;  // tenths of a kilogram
    std::string jockey = "01001";
    std::string stable = "01001";
    char byoso = ' ';  // prediction mark digit; '9' withdrawn
    int ninki = 1;
    int odds = 25;  // tenths
    int spindex = 0;
    int gate = -1;        // -1 the horse number
    std::string cyakjun;  // the finish field as written; empty: chaku
    std::string cyakfuk;  // the finish note (34, 35 scratched); empty: none
};

class Fixture {
public:
    // <scratch>/<name>.<pid>/ with dbf/ (a new main database), data/, bin/.
    explicit Fixture(const std::string& name);

    void horse(const std::string& umacd, const std::string& utf8name, const std::string& sire);
    void sire(const std::string& code, const std::string& utf8name, char tdat = ' ');
    void jockey(const std::string& code, const std::string& utf8name);
    void stable(const std::string& code, const std::string& utf8name);
    // A finished race with its runners (results 1 and 2).
    void result(const Race& race, const std::vector<Run>& runs);
    // A race card with its runners.
    void card(const Race& race, const std::vector<Run>& runs);
    // A special registration with its nominated horses (numbered in order).
    void special(const Race& race, const std::vector<Run>& runs);
    // One past run of a horse: a finished race of that one runner.
    void past(const Race& race, const Run& run) { result(race, {run}); }

    // Registers everything added, masters first; throws on a failure.
    void commit();

    // The data folder (CP932 path) and the program folder.
    std::string data() const;
    std::filesystem::path bin() const { return root / "bin"; }

    std::filesystem::path root;

private:
    void reg(int kind, const std::vector<recwriter::Record>& records);
    std::vector<recwriter::Record> horses_, sires_, jockeys_, stables_, races_, runners_, cards_, cardrunners_,
        specials_, nominated_;
    int files_ = 0;
};

// The standard world: race `target` (Tokyo, 2003-06-01, race 11, turf
// 1200 m) as a result and a card, `cardonly` a card without a result (dirt
// 1400 m, its count 6 over four runner records), and
// the past runs of its four runners.
inline constexpr const char* target = "052003060111";
inline constexpr const char* cardonly = "052003060112";
inline constexpr const char* horses[4] = {"1000001", "1000002", "1000003", "1000004"};
// A special registration of the four runners and 96 more horses.
inline constexpr const char* special = "052003061511";
// The jockey of the third runner (the one a jockey filter list names).
inline constexpr const char* jockey3 = "01003";
void hand_made(Fixture& f);

}  // namespace theoryrace
