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

    // The sire's name as the horse master repeats it (blank when empty).
    void horse(const std::string& umacd, const std::string& utf8name, const std::string& sire,
               const std::string& utf8sirename = "");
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

// One past run as a row of a test's table, its fields named as in Race and
// Run; what a row leaves out keeps the default.
template <class Row>
Race race_of(const Row& p) {
    Race r;
    r.code = p.code;
    r.kai = p.kai;
    r.surface = p.surface;
    r.distance = p.distance;
    r.jyoken1 = p.jyoken1;
    r.grade = p.grade;
    r.baba = p.baba;
    r.hirsyo = p.hirsyo;
    if constexpr (requires { p.tosu; }) r.tosu = p.tosu;
    return r;
}
template <class Row>
Run run_of(const Row& p, const std::string& umacd) {
    Run x;
    x.umacd = umacd;
    x.chaku = p.chaku;
    x.cyakjun = p.cyakjun;
    x.cyakfuk = p.cyakfuk;
    if constexpr (requires { p.gate; }) x.gate = p.gate;
    if constexpr (requires { p.ninki; }) x.ninki = p.ninki;
    if constexpr (requires { p.odds; }) x.odds = p.odds;
    if constexpr (requires { p.spindex; }) x.spindex = p.spindex;
    if constexpr (requires { p.jockey; }) x.jockey = p.jockey;
    if constexpr (requires { p.stable; }) x.stable = p.stable;
    return x;
}

// The factor tests' target: Kyoto, 2008-05-04, race 11, turf 1600 m, 3rd
// meeting, going 1, class "1600万下" (level 5), six runners; and race 11
// of 2008-03-31 there with one runner, for the windows of a month back.
inline constexpr const char* kyoto = "082008050411";
inline constexpr const char* kyoto_window = "082008033111";

// The six runners in the order of `umacd`, numbered and placed 1 to 6, the
// third withdrawn.
inline std::vector<Run> kyoto_field(const char* const (&umacd)[6]) {
    std::vector<Run> field;
    for (int i = 0; i < 6; ++i) {
        Run r;
        r.umacd = umacd[i];
        r.umaban = i + 1;
        r.chaku = i + 1;
        r.byoso = i == 2 ? '9' : ' ';
        field.push_back(r);
    }
    return field;
}

// Both races as results: `kyoto` with `field`, `kyoto_window` with `alone`
// as its runner number 1, running.
inline void kyoto_results(Fixture& f, const std::vector<Run>& field, Run alone) {
    Race t;
    t.code = kyoto;
    t.surface = '1';
    t.distance = 1600;
    t.jyoken1 = "16000";
    t.kai = 3;
    t.baba = '1';
    f.result(t, field);
    t.code = kyoto_window;
    alone.umaban = 1;
    alone.byoso = ' ';
    f.result(t, {alone});
}

}  // namespace theoryrace
