// The graded-race name search and the keyword race searches on a hand-made
// database of record files: horses with their runs in 2030 and 2031, races
// of 2031 whose favourite met trouble, an 18-runner race of 2032 whose
// fourth-corner positions run 1 to 18 (the first stored as 41), and graded
// races with two runnings, one running and none.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "recwriter.h"
#include "sql_rows.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchGradeRace.h"
#include "tfcore/KSearchKeywordRace.h"
#include "tfcore/ZOrivuDI.h"
#include "theory_race.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"

static_assert(!std::is_copy_constructible_v<KSearchGradeRace> && !std::is_copy_assignable_v<KSearchGradeRace>);
static_assert(!std::is_copy_constructible_v<KSearchKeywordRace> && !std::is_copy_assignable_v<KSearchKeywordRace>);

namespace {

namespace fs = std::filesystem;

std::string u8s(std::u8string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }
std::string cp(std::u8string_view s) { return win::utf8_to_cp932(u8s(s)); }

struct Runner {
    std::string umacd;
    int umaban;
    int ninki;                  // 0 blank
    std::string chaku;          // the finish field as written
    std::string fuk = "  ";     // finish remark
    int gate = -1;              // -1 the horse number, 0 blank
    std::array<int, 4> tuka{};  // corner positions, 0 blank
    int time = 0;               // tenths of a second, 0 blank
    int timesa = 0;
    std::string zougen = "+00";
    std::string jockey = "01001";
};

std::string digits(int v, int width) {
    std::string s = std::to_string(v);
    return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

// Result races and their runners as record files, registered after the
// fixture's horses. A code is racecourse, date and race number.
class Builder {
public:
    void race(const std::string& code, const std::vector<Runner>& runners, std::u8string_view name = u8"ヘイジツ",
              char grade = ' ') {
        const std::string date = code.substr(2, 8);
        recwriter::Record r("results1");
        r.set("BASYOCD", code.substr(0, 2)).set("year", date.substr(0, 4)).set("KAI", "01").set("KAISAI", "02");
        r.set("RACE", code.substr(10, 2)).set("date", date).set("TOKU15", name).set("GRADE", std::string(1, grade));
        r.set("JYOKEN1", "00016").set("NSEIGEN", "3").set("SHIBADA", "1").set("KYORI", 1600);
        r.set("TOSU", static_cast<long long>(runners.size())).set("MKDATE", std::stoll(date));
        races.push_back(r);
        for (const Runner& h : runners) {
            recwriter::Record c("results2");
            c.set("place", code.substr(0, 2)).set("year", date.substr(0, 4)).set("kai", "01").set("nichi", "02");
            c.set("race", code.substr(10, 2)).set("date", date).set("MKDATE", std::stoll(date));
            c.set("UMACD", h.umacd).set("KBAMEI", "H" + h.umacd).set("UMABAN", h.umaban);
            c.set("WAKBAN", (h.umaban + 1) / 2).set("BKISYCD", h.jockey);
            if (h.gate != 0) c.set("GATE", h.gate < 0 ? h.umaban : h.gate);
            if (h.ninki) c.set("NINKI", h.ninki);
            c.set("CYAKJUN", h.chaku).set("NYUCYAK", h.chaku).set("CYAKFUK", h.fuk).set("ZOUGEN", h.zougen);
            for (size_t k = 0; k < 4; ++k)
                if (h.tuka[k]) c.set("TUKA" + std::to_string(k + 1), h.tuka[k]);
            if (h.time) c.set("KTIME", digits(h.time / 600, 1) + digits(h.time / 10 % 60, 2) + digits(h.time % 10, 1));
            c.set("TIMESA", digits(h.timesa, 3));
            runners_.push_back(c);
        }
    }
    void reg(const theoryrace::Fixture& f) {
        reg(f, 4, races);
        reg(f, 8, runners_);
    }
    std::vector<recwriter::Record> races;

private:
    static void reg(const theoryrace::Fixture& f, int kind, const std::vector<recwriter::Record>& records) {
        std::string path = win::from_fs_path(f.root / ("keyword" + std::to_string(kind) + ".dat"));
        recwriter::write_file(win::to_fs_path(path), recwriter::join(records));
        std::string db = win::from_fs_path(f.root / "dbf" / "zq3db.mdb");
        if (ZQB_start_c(db.c_str()) != 1) throw std::runtime_error("cannot open the database");
        int rc = ZQB_register(kind, path.c_str(), nullptr, nullptr);
        ZQB_end();
        if (rc != 0) throw std::runtime_error("kind " + std::to_string(kind) + ": " + std::to_string(rc));
    }
    std::vector<recwriter::Record> runners_;
};

// The races of the fixture.
constexpr const char* S0 = "052030123101";  // both sire 1 horses
constexpr const char* S1 = "052031050101";  // both sire 1 horses
constexpr const char* S2 = "052031050102";  // sire 1's first horse without a finish
constexpr const char* S3 = "052031123101";  // sire 1's second horse
constexpr const char* L1 = "302031050101";  // both, at a local racecourse
constexpr const char* P1 = "052031060101";  // ポポ
constexpr const char* F[8] = {nullptr,        "062031040601", "062031040602", "062031040603",
                              "062031040604", "062031040605", "062031040606", "062031040607"};
constexpr const char* B = "052032060111";   // 18 runners
constexpr const char* B2 = "052032050111";  // two of them earlier
constexpr const char* G1a = "052031052511";  // テスト記念 (grade 0), 2031
constexpr const char* G1b = "052032052511";  // and 2032
constexpr const char* G2 = "022031070511";   // テスト杯 (grade 1)

std::string big(int k) { return "32000" + digits(k, 2); }
std::string big_jockey(int k) { return "320" + digits(k, 2); }

void build(theoryrace::Fixture& f) {
    f.horse("3100001", u8s(u8"アルファ"), "3900001");
    f.horse("3100002", u8s(u8"アルファベータ"), "3900001");
    f.horse("3100003", u8s(u8"ポポ"), "3900002");
    for (int k = 1; k <= 18; ++k) f.horse(big(k), u8s(u8"ランナー") + digits(k, 2), "3900003");
    f.commit();

    Builder b;
    auto run = [](const std::string& umacd, int umaban, int ninki, const std::string& chaku, int tuka4 = 0) {
        Runner r{umacd, umaban, ninki, chaku};
        r.tuka[3] = tuka4;
        return r;
    };
    b.race(S0, {run("3100001", 1, 1, "01", 2), run("3100002", 2, 2, "02", 1)});
    b.race(S1, {run("3100001", 1, 1, "01", 1), run("3100002", 2, 5, "03", 2)});
    Runner out = run("3100001", 1, 3, "00");
    out.fuk = "33";
    b.race(S2, {out});
    b.race(S3, {run("3100002", 1, 2, "02")});
    b.race(L1, {run("3100001", 1, 1, "01", 1), run("3100002", 2, 2, "02", 1)});
    b.race(P1, {run("3100003", 1, 1, "01", 1)});

    // Trouble of the favourite (popularity 1); the runner finishing second
    // sets the winner's margin.
    auto t = [](int race, int umaban, int ninki, const std::string& chaku, int time) {
        Runner r{"31" + digits(race, 2) + "00" + std::to_string(umaban), umaban, ninki, chaku};
        r.time = time;
        return r;
    };
    {  // 1: a corner of 43 after a 3, second 0.5 s behind; +12 kg.
        Runner a = t(1, 1, 2, "01", 834), c = t(1, 2, 1, "02", 839);
        a.zougen = "-08";
        c.tuka = {3, 43, 2, 2};
        c.timesa = 5;
        c.zougen = "+12";
        b.race(F[1], {a, c, t(1, 3, 3, "03", 845)});
    }
    {  // 2: the first corner given is 41, won by 0.4 s; the weight unknown.
        Runner a = t(2, 1, 1, "01", 834), c = t(2, 2, 2, "02", 838);
        a.tuka = {0, 41, 1, 1};
        a.zougen = "999";
        c.zougen = "+02";
        b.race(F[2], {a, c, t(2, 3, 3, "03", 840)});
    }
    {  // 3: started from gate 5 as number 2, won by 0.2 s; the second
       // favourite's gate is blank.
        Runner a = t(3, 2, 1, "01", 834), c = t(3, 1, 2, "02", 836);
        a.gate = 5;
        c.gate = 0;
        b.race(F[3], {c, a, t(3, 3, 3, "03", 840)});
    }
    // 4 disqualified, 5 placed down, 6 fell, 7 pulled up.
    const char* fuk[8] = {"", "", "", "", "32", "36", "31", "33"};
    for (int race = 4; race <= 7; ++race) {
        Runner a = t(race, 1, 1, race == 5 ? "03" : "00", 0);
        a.fuk = fuk[race];
        b.race(F[race], {a, t(race, 2, 2, "01", 834), t(race, 3, 3, "02", 836)});
    }

    // Runner k of the big race: popularity, finish and fourth corner k (the
    // first stored as 41), jockey 320kk.
    std::vector<Runner> field;
    for (int k = 1; k <= 18; ++k) {
        Runner r = run(big(k), k, k, digits(k, 2), k == 1 ? 41 : k);
        r.jockey = big_jockey(k);
        field.push_back(r);
    }
    b.race(B, field);
    b.race(B2, {run(big(1), 1, 1, "01", 1), run(big(2), 2, 2, "02", 2)});

    b.race(G1a, {}, u8"テスト記念", '0');
    b.race(G1b, {}, u8"テスト記念", '0');
    b.race(G2, {}, u8"テスト杯", '1');
    b.reg(f);
}

class Keyword : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::unique_ptr<theoryrace::Fixture> world = [] {
            auto f = std::make_unique<theoryrace::Fixture>("core-search-keyword");
            build(*f);
            // The connection loads the Access functions from the program folder.
            fs::path ext = win::program_dir() / "accessext.so";
            if (fs::exists(ext)) fs::copy_file(ext, f->bin() / "accessext.so");
            win::set_program_dir(f->bin());
            return f;
        }();
        if (!di_.isinit()) {
            ASSERT_TRUE(di_.init(world->data()));
        }
    }
    void SetUp() override { di_.clearerror(); }

    static sqltest::Rows sql(const std::string& text) { return sqltest::rows(get_current_hdbc(), text); }
    static int count(const std::string& text) { return std::stoi(*sql(text).at(0).at(0)); }

    // The 12-character codes of the rows, in row order.
    template <class Search>
    static std::vector<std::string> codes(Search& s) {
        std::vector<std::string> out;
        for (int i = 0; i < s.getracecount(); ++i) out.push_back(code_of(s.result(i)));
        return out;
    }
    // The row's code begins with the RaceCode.
    static std::string code_of(KRaceList* r) { return r->getcode().substr(0, 12); }

    static inline ZOrivuDI di_;
};

using V = std::vector<std::string>;
using CoreSearchKeywordRace = Keyword;
using CoreSearchGradeRace = Keyword;

TEST_F(CoreSearchKeywordRace, TwoHorsesListTheirCommonCentralRacesOnce) {
    KSearchKeywordRace s(&di_);
    EXPECT_EQ(s.result(0), nullptr);
    ASSERT_EQ(s.exec_2horse("3100001", "3100002"), 2);
    // The local race they also ran together is not listed.
    EXPECT_EQ(codes(s), (V{S0, S1}));
    EXPECT_EQ(s.result(2), nullptr);
    EXPECT_EQ(s.result(-1), nullptr);
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(s.exec_2horse("3100001", "3100003"), 0);
    EXPECT_EQ(s.getracecount(), 0);
    EXPECT_EQ(s.exec_2horse("3100001", "3999999"), 0);
}

TEST_F(CoreSearchKeywordRace, SireOffspringByPopularityAndFinish) {
    KSearchKeywordRace s(&di_);
    struct Case {
        int year, pop, popdir, fin, findir;
        V want;
    };
    const Case cases[] = {
        {2031, 1, 0, 1, 0, {S1}},
        {2031, 2, 1, 2, 1, {S1, S3}},      // the last day of the year counts
        {2031, 9, 0, 9, 0, {S1, S3}},      // a blank finish never meets a bound
        {2031, 3, 1, 0, 1, {S1}},          // popularity 3 without a finish does not count
        {2030, 1, 0, 1, 0, {S0}},
        {2032, 9, 0, 9, 0, {}},
    };
    for (const Case& c : cases) {
        int n = s.exec_sire(c.year, "3900001", c.pop, c.popdir, c.fin, c.findir);
        EXPECT_EQ(n, static_cast<int>(c.want.size())) << c.year << " " << c.pop << " " << c.fin;
        EXPECT_EQ(codes(s), c.want) << c.year << " " << c.pop << " " << c.fin;
    }
    for (auto [popdir, findir] : {std::pair{2, 0}, {0, -1}, {-1, 1}}) {
        ASSERT_EQ(s.exec_sire(2031, "3900001", 1, 0, 1, 0), 1);
        EXPECT_EQ(s.exec_sire(2031, "3900001", 1, popdir, 1, findir), 0);
        EXPECT_EQ(s.getracecount(), 0);
    }
}

TEST_F(CoreSearchKeywordRace, TheFourthCornerThirdsOfAnEighteenRunnerField) {
    KSearchKeywordRace s(&di_);
    // Runner k's position is k (41 reads as 1): corner 0 the leader, 1 the
    // front third (up to 6), 2 the middle (7 to 11), 3 the back (12 on).
    auto third = [](int corner, int k) {
        switch (corner) {
        case 0: return k == 1;
        case 1: return k <= 6;
        case 2: return k >= 7 && k <= 11;
        default: return k >= 12;
        }
    };
    for (int corner = 0; corner <= 3; ++corner)
        for (int k = 1; k <= 18; ++k) {
            int n = s.exec_horsejockey(cp(u8"ランナー"), 1, big_jockey(k), 18, 0, corner, 18, 0);
            EXPECT_EQ(n, third(corner, k) ? 1 : 0) << "corner " << corner << " runner " << k;
            if (n == 1) {
                EXPECT_EQ(codes(s), V{B});
            }
        }
}

TEST_F(CoreSearchKeywordRace, HorseAndJockeyBoundsAndARaceFoundTwice) {
    KSearchKeywordRace s(&di_);
    const std::string runner = cp(u8"ランナー");
    // Runners 1 to 6 of the big race are in its front third: one row. The
    // earlier race of two runners has no front third (2 / 3 is 0).
    EXPECT_EQ(s.exec_horsejockey(runner, 1, "", 18, 0, 1, 18, 0), 1);
    EXPECT_EQ(codes(s), V{B});
    // Leaders: runner 1 in both races, by date.
    EXPECT_EQ(s.exec_horsejockey(runner, 1, "", 18, 0, 0, 18, 0), 2);
    EXPECT_EQ(codes(s), (V{B2, B}));
    // Runner 4: popularity and finish 4.
    struct Case {
        int pop, popdir, fin, findir, want;
    };
    for (const Case& c : {Case{3, 0, 18, 0, 0}, {4, 0, 18, 0, 1}, {5, 1, 18, 0, 0}, {4, 1, 4, 0, 1},
                          {1, 1, 5, 1, 0}, {1, 1, 4, 1, 1}, {18, 0, 3, 0, 0}})
        EXPECT_EQ(s.exec_horsejockey(runner, 1, big_jockey(4), c.pop, c.popdir, 1, c.fin, c.findir), c.want)
            << c.pop << "/" << c.popdir << " " << c.fin << "/" << c.findir;
    // The jockey code is matched whole.
    EXPECT_EQ(s.exec_horsejockey(runner, 1, "3200", 18, 0, 1, 18, 0), 0);
}

TEST_F(CoreSearchKeywordRace, HorseNamesByMatchModeAndRefusedNames) {
    KSearchKeywordRace s(&di_);
    // Prefix: both horses, each a leader once; whole name: the first only.
    EXPECT_EQ(s.exec_horsejockey(cp(u8"アルファ"), 1, "", 9, 0, 0, 9, 0), 2);
    EXPECT_EQ(codes(s), (V{S0, S1}));
    EXPECT_EQ(s.exec_horsejockey(cp(u8"アルファ"), 3, "", 9, 0, 0, 9, 0), 1);
    EXPECT_EQ(codes(s), V{S1});
    EXPECT_EQ(s.exec_horsejockey(cp(u8"ベータ"), 2, "", 9, 0, 0, 9, 0), 1);
    EXPECT_EQ(codes(s), V{S0});
    // "ポ" ends in the byte '|' and is a name like any other; hiragana is
    // searched as katakana.
    for (std::u8string_view name : {u8"ポ", u8"ぽぽ"}) {
        EXPECT_EQ(s.exec_horsejockey(cp(name), name.size() == 3 ? 1 : 3, "", 1, 0, 0, 1, 0), 1) << u8s(name);
        EXPECT_EQ(codes(s), V{P1});
    }
    EXPECT_EQ(s.exec_horsejockey(cp(u8"ゼロ"), 1, "", 9, 0, 0, 9, 0), 0);
    // The second horse's runs: a field of 2 has no front third (2 / 3 is 0),
    // and its run of one without a corner position is in none either.
    EXPECT_EQ(s.exec_horsejockey(cp(u8"アルファベータ"), 3, "", 9, 0, 1, 9, 0), 0);
    EXPECT_EQ(s.exec_horsejockey(cp(u8"アルファベータ"), 3, "", 9, 0, 3, 9, 0), 2);
    EXPECT_EQ(codes(s), (V{S0, S1}));
    // A name that would add or change terms of the condition is refused,
    // and the races found before stay.
    for (std::u8string_view name : {u8"ア&T=4", u8"ア:イ", u8"ア|イ", u8"&"}) {
        ASSERT_EQ(s.exec_horsejockey(cp(u8"ポ"), 1, "", 1, 0, 0, 1, 0), 1);
        EXPECT_EQ(s.exec_horsejockey(cp(name), 1, "", 9, 0, 0, 9, 0), -1) << u8s(name);
        EXPECT_EQ(di_.geterrstatus(), 1004);
        EXPECT_EQ(codes(s), V{P1});
    }
    // Values out of range find nothing.
    struct Case {
        int mode, popdir, corner, findir;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, {5, 0, 0, 0}, {1, 2, 0, 0}, {1, 0, -1, 0}, {1, 0, 4, 0}, {1, 0, 0, -1}}) {
        ASSERT_EQ(s.exec_horsejockey(cp(u8"ポ"), 1, "", 1, 0, 0, 1, 0), 1);
        EXPECT_EQ(s.exec_horsejockey(cp(u8"ポ"), c.mode, "", 1, c.popdir, c.corner, 1, c.findir), 0)
            << c.mode << " " << c.popdir << " " << c.corner << " " << c.findir;
        EXPECT_EQ(s.getracecount(), 0);
        EXPECT_EQ(di_.geterrstatus(), 0);
    }
}

TEST_F(CoreSearchKeywordRace, TroubleKindsWithBothMarginModes) {
    KSearchKeywordRace s(&di_);
    struct Case {
        int pop, kind, threshold, margin;
        V want;
    };
    const Case cases[] = {
        // 0: a corner above 40, beaten by at least the threshold (margin 1).
        {1, 0, 5, 1, {F[1]}},
        {1, 0, 6, 1, {}},
        // ... or winning by at least it (margin 0): 0.4 s in race 2.
        {1, 0, 4, 0, {F[2]}},
        {1, 0, 5, 0, {}},
        // Another margin value: a winner as under 0, a beaten runner by the
        // second's time less its own (0 for the second itself).
        {1, 0, 4, 2, {F[2]}},
        {1, 0, 0, 2, {F[1], F[2]}},
        // 1: the first corner given above 40 (race 1's first is 3).
        {1, 1, 0, 0, {F[2]}},
        {1, 1, 0, 1, {}},
        // 2: another gate than the number; a blank gate is no other gate.
        {1, 2, 2, 0, {F[3]}},
        {1, 2, 3, 0, {}},
        {2, 2, 0, 1, {}},
        {2, 2, -999, 2, {}},
        // 3 disqualified, 4 placed down, 5 fell or pulled up.
        {1, 3, 999, 0, {F[4]}},
        {1, 4, 999, 1, {F[5]}},
        {1, 5, 999, 0, {F[6], F[7]}},
        {2, 5, 0, 0, {}},
    };
    for (const Case& c : cases) {
        int n = s.exec_furi(2031, c.pop, c.kind, c.threshold, c.margin);
        const std::string what = std::to_string(c.pop) + " " + std::to_string(c.kind) + " " +
                                 std::to_string(c.threshold) + " " + std::to_string(c.margin);
        EXPECT_EQ(n, static_cast<int>(c.want.size())) << what;
        EXPECT_EQ(codes(s), c.want) << what;
    }
    EXPECT_EQ(s.exec_furi(2030, 1, 5, 0, 0), 0);
    for (auto [pop, kind] : {std::pair{0, 3}, {1, -1}, {1, 6}}) {
        ASSERT_EQ(s.exec_furi(2031, 1, 3, 0, 0), 1);
        EXPECT_EQ(s.exec_furi(2031, pop, kind, 0, 0), 0) << pop << " " << kind;
        EXPECT_EQ(s.getracecount(), 0);
    }
}

TEST_F(CoreSearchKeywordRace, WeightChangeBounds) {
    KSearchKeywordRace s(&di_);
    struct Case {
        int wc, wcdir, pop, popdir, fin, finmode;
        V want;
    };
    const Case cases[] = {
        {10, 1, 1, 0, 2, 0, {F[1]}},    // +12, favourite, second
        {12, 1, 1, 0, 2, 0, {F[1]}},    // the bound itself
        {13, 1, 1, 0, 2, 0, {}},
        {10, 1, 1, 0, 1, 0, {}},        // it did not win
        {900, 1, 1, 1, 1, 1, {}},       // 999 is no weight change
        {-8, 0, 2, 1, 1, 2, {F[1]}},    // -8, second favourite, exactly first
        {-8, 5, 2, 1, 1, 2, {F[1]}},    // any direction but 1 is at most
        {-9, 0, 2, 1, 1, 2, {}},
        {2, 1, 2, 1, 2, 1, {F[2]}},     // +2 of a second favourite finishing 2nd
        {2, 1, 2, 1, 3, 1, {}},
    };
    for (const Case& c : cases) {
        int n = s.exec_weight(2031, c.wc, c.wcdir, c.pop, c.popdir, c.fin, c.finmode);
        EXPECT_EQ(n, static_cast<int>(c.want.size())) << c.wc << " " << c.wcdir << " " << c.pop << " " << c.fin;
        EXPECT_EQ(codes(s), c.want) << c.wc << " " << c.wcdir << " " << c.pop << " " << c.fin;
    }
    struct Bad {
        int pop, popdir, fin, finmode;
    };
    for (const Bad& c : {Bad{0, 0, 1, 0}, {1, 2, 1, 0}, {1, -1, 1, 0}, {1, 0, 0, 0}, {1, 0, 1, 3}, {1, 0, 1, -1}}) {
        ASSERT_EQ(s.exec_weight(2031, 10, 1, 1, 0, 2, 0), 1);
        EXPECT_EQ(s.exec_weight(2031, -99, 1, c.pop, c.popdir, c.fin, c.finmode), 0)
            << c.pop << " " << c.popdir << " " << c.fin << " " << c.finmode;
        EXPECT_EQ(s.getracecount(), 0);
    }
}

TEST_F(CoreSearchKeywordRace, ContextErrors) {
    KSearchKeywordRace none(nullptr);
    EXPECT_EQ(none.exec_2horse("3100001", "3100002"), -1);
    EXPECT_EQ(none.exec_furi(2031, 1, 3, 0, 0), -1);
    ZOrivuDI closed;
    KSearchKeywordRace c(&closed);
    EXPECT_EQ(c.exec_weight(2031, 10, 1, 1, 0, 2, 0), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    EXPECT_EQ(c.exec_horsejockey(cp(u8"ポ"), 1, "", 1, 0, 0, 1, 0), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    // A horse code the query layer refuses is a failed fetch.
    KSearchKeywordRace s(&di_);
    ASSERT_EQ(s.exec_2horse("3100001", "3100002"), 2);
    EXPECT_EQ(s.exec_2horse("31", "3100002"), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(s.getracecount(), 0);
    // A search clears the error.
    EXPECT_EQ(s.exec_2horse("3100001", "3100002"), 2);
    EXPECT_EQ(di_.geterrstatus(), 0);
}

int index_of(KSearchGradeRace& g, std::u8string_view name) {
    for (int i = 0; i < g.getnamecount(); ++i)
        if (g.getname(i) == cp(name)) return i;
    return -1;
}

TEST_F(CoreSearchGradeRace, NamesByGradeAndTheirRunnings) {
    KSearchGradeRace g(&di_);
    EXPECT_EQ(g.getnamecount(), -1);
    EXPECT_EQ(g.getracecount(), -1);
    EXPECT_EQ(g.getname(0), "");
    EXPECT_EQ(g.getew(0), "");
    EXPECT_EQ(g.result(0), nullptr);
    EXPECT_EQ(g.execrace(0), -1);
    const std::string names = "select count(*) from ZQSEI1GCODE where RACECD='000000000000' and GRADE=";
    for (int grade : {1, 2, 3}) {
        const int want = count(names + "'" + std::to_string(grade - 1) + "'");
        EXPECT_EQ(g.execname(grade), want) << grade;
        EXPECT_EQ(g.getnamecount(), want) << grade;
        EXPECT_EQ(g.getracecount(), 0) << grade;
    }
    const int first = g.execname(1);
    ASSERT_EQ(first, g.getnamecount());
    int i = index_of(g, u8"テスト記念");
    ASSERT_GE(i, 0);
    EXPECT_EQ(g.getew(i), cp(u8"東"));
    EXPECT_EQ(g.getname(g.getnamecount()), "");
    EXPECT_EQ(g.getname(-1), "");
    ASSERT_EQ(g.execrace(i), 2);
    EXPECT_EQ(codes(g), (V{G1a, G1b}));
    EXPECT_EQ(g.result(2), nullptr);
    EXPECT_EQ(g.result(-1), nullptr);
    EXPECT_EQ(g.execrace(g.getnamecount()), -1);
    EXPECT_EQ(g.execrace(-1), -1);
    EXPECT_EQ(g.getracecount(), 2);  // a refused index keeps the rows

    ASSERT_GE(g.execname(2), 1);
    i = index_of(g, u8"テスト杯");
    ASSERT_GE(i, 0);
    EXPECT_EQ(g.getew(i), cp(u8"西"));
    EXPECT_EQ(g.getracecount(), 2);  // switching lists keeps the rows
    ASSERT_EQ(g.execrace(i), 1);
    EXPECT_EQ(codes(g), V{G2});
    EXPECT_EQ(di_.geterrstatus(), 0);
}

TEST_F(CoreSearchGradeRace, ANameWithoutRunningsEmptiesTheRows) {
    // A grade-2 name of its own, without a race.
    sql("insert into ZQSEI1GCODE (RACECD, GRADE, GCODE, TOKU15, TOUZAI, KAI, KAISAI) values "
        "('000000000000', '2', '299990', '" + cp(u8"ナシ記念") + "', '2', '00', '00')");
    KSearchGradeRace g(&di_);
    ASSERT_GE(g.execname(1), 1);
    ASSERT_EQ(g.execrace(index_of(g, u8"テスト記念")), 2);
    ASSERT_GE(g.execname(3), 1);
    int i = index_of(g, u8"ナシ記念");
    ASSERT_GE(i, 0);
    EXPECT_EQ(g.getew(i), "");  // neither east nor west
    EXPECT_EQ(g.execrace(i), 0);
    EXPECT_EQ(g.getracecount(), 0);
    EXPECT_EQ(g.result(0), nullptr);
}

// Codes written into the graded-race table past registration that are no
// race codes (quotes, a query command's separator and OR item) name no
// race: the runnings of the name stay its two races.
TEST_F(CoreSearchGradeRace, ACodeThatIsNoRaceCodeNamesNoRace) {
    const std::string gcode = *sql(std::string("select GCODE from ZQSEI1GCODE where RACECD='") + G1a + "'").at(0).at(0);
    // The suite shares one database: the rows go again whatever happens.
    struct Drop {
        std::string gcode;
        ~Drop() {
            sql("delete from ZQSEI1GCODE where GCODE='" + gcode + "' and RACECD not in ('000000000000', '" + G1a +
                "', '" + G1b + "')");
        }
    } drop{gcode};
    for (const char* hostile : {"'')OR(1)OR('' ", "00&race+O=01"})
        sql(std::string("insert into ZQSEI1GCODE (RACECD, GRADE, GCODE, TOKU15, TOUZAI, KAI, KAISAI) values ('") +
            hostile + "', '0', '" + gcode + "', '" + cp(u8"テスト記念") + "', '1', '05', '11')");
    ASSERT_EQ(count("select count(*) from ZQSEI1GCODE where GCODE='" + gcode + "' and RACECD<>'000000000000'"), 4);
    KSearchGradeRace g(&di_);
    ASSERT_GE(g.execname(1), 1);
    const int i = index_of(g, u8"テスト記念");
    ASSERT_GE(i, 0);
    EXPECT_EQ(g.execrace(i), 2);
    EXPECT_EQ(codes(g), (V{G1a, G1b}));
    EXPECT_EQ(di_.geterrstatus(), 0);
}

TEST_F(CoreSearchGradeRace, TheNamesAreFetchedOnce) {
    KSearchGradeRace g(&di_);
    const int before = g.execname(3);
    ASSERT_GE(before, 0);
    sql("insert into ZQSEI1GCODE (RACECD, GRADE, GCODE, TOKU15, TOUZAI, KAI, KAISAI) values "
        "('000000000000', '2', '299991', '" + cp(u8"アトカラ記念") + "', '1', '00', '00')");
    EXPECT_EQ(g.execname(1), count("select count(*) from ZQSEI1GCODE where RACECD='000000000000' and GRADE='0'"));
    EXPECT_EQ(g.execname(3), before);
    EXPECT_EQ(index_of(g, u8"アトカラ記念"), -1);
    KSearchGradeRace fresh(&di_);
    EXPECT_EQ(fresh.execname(3), before + 1);
    EXPECT_GE(index_of(fresh, u8"アトカラ記念"), 0);
}

TEST_F(CoreSearchGradeRace, AFailedFetchKeepsRowsAndLists) {
    KSearchGradeRace g(&di_);
    ASSERT_GE(g.execname(1), 1);
    const int i = index_of(g, u8"テスト記念");
    ASSERT_EQ(g.execrace(i), 2);
    di_.term();
    EXPECT_EQ(g.execrace(i), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(codes(g), (V{G1a, G1b}));
    EXPECT_EQ(g.getname(i), cp(u8"テスト記念"));
    // Closed, the names held are still offered; a new object has none.
    EXPECT_EQ(g.execname(2), -1);
    EXPECT_EQ(di_.geterrstatus(), 1001);
    EXPECT_EQ(g.getname(i), cp(u8"テスト記念"));
    KSearchGradeRace fresh(&di_);
    EXPECT_EQ(fresh.execname(1), -1);
    SetUpTestSuite();
    EXPECT_EQ(fresh.execname(1), g.getnamecount());
}

TEST_F(CoreSearchGradeRace, BadGradeAndContexts) {
    KSearchGradeRace g(&di_);
    for (int grade : {0, 4, -1}) {
        EXPECT_EQ(g.execname(grade), -1) << grade;
        EXPECT_EQ(di_.geterrstatus(), 1004);
        EXPECT_EQ(g.getnamecount(), -1);
    }
    // A bad grade keeps the current list.
    const int n = g.execname(2);
    ASSERT_GE(n, 1);
    EXPECT_EQ(g.execname(9), -1);
    EXPECT_EQ(g.getnamecount(), n);
    KSearchGradeRace none(nullptr);
    EXPECT_EQ(none.execname(1), -1);
    ZOrivuDI closed;
    KSearchGradeRace c(&closed);
    EXPECT_EQ(c.execname(1), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    EXPECT_EQ(c.getnamecount(), -1);
}

}  // namespace
