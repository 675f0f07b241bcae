// desk_card_world: the race-card suites' world, made once per build: a copy
// of the two-season sample world with the cases the sample does not make
// registered from record-writer files (card_world.h names them):
//  - 1 February 2009, four racecourses: 京都 races 1 and 2, 東京 1, 中山 1,
//    札幌 1 to 12;
//      京都 1R: workouts with zero dates, extra texts after the second and
//      the third workout, a remark, a runner without workouts and one
//      without a horse record; no odds;
//      京都 2R: no workouts, no odds, a 準重賞 without a grade;
//      東京 1R: odds with a scratched runner ('/'), '*' and '-';
//  - 8 February 2009, one racecourse; 14 February 2009, two;
//  - 28 February 2009, 阪神 11R: thirteen runners with win odds; 阪神 8R:
//    a runner without a horse number, weights of 57.0 and 57.5;
//  - the special registrations: 100 horses for one race, 3 for another, 25
//    for a third.
//
//   desk_card_world <sample world> <out>
//
// A world newer than the sample and this program is kept.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "card_world.h"
#include "recwriter.h"
#include "world_writer.h"
#include "tfbase/bracket.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace fs = std::filesystem;
using recwriter::Record;
using namespace cardworld;
using namespace deskworld;

namespace {

long long serial = 20090300;

std::string u8(const char* cp932) { return win::cp932_to_utf8(cp932); }

// Horse codes of the sample world, so the runners have masters and runs.
std::vector<std::string> sample_horses(const fs::path& db, int n) {
    return horse_codes(db, "select UMACD from ZQHORSE where UMACD in (select UMACD from ZQSEI2) order by UMACD limit ?1",
                       n);
}

struct Runner {
    std::string umacd;
    std::string name;  // UTF-8
    void (*fields)(Record&) = nullptr;
};

void head(Record& r, const std::string& code, bool upper) {
    r.set(upper ? "BASYOCD" : "place", code.substr(0, 2)).set("year", code.substr(2, 4));
    r.set(upper ? "KAI" : "kai", "01").set(upper ? "KAISAI" : "nichi", "02");
    r.set(upper ? "RACE" : "race", code.substr(10, 2)).set("date", code.substr(2, 8));
}

void card(const std::string& code, const std::string& name, const std::vector<Runner>& runners,
          void (*fields)(Record&) = nullptr) {
    Record race("racecard1");
    head(race, code, true);
    race.set("NSEIGEN", "3").set("JYONS", "5").set("JYOKEN1", "00004").set("SHIBADA", "1").set("USA", "0");
    race.set("KYORI", 1600).set("TOSU", static_cast<long long>(runners.size())).set("HASOU", "15:25");
    race.set("TOKU15", name).set("MKDATE", ++serial);
    if (fields) fields(race);
    reg(5, {race});
    std::vector<Record> recs;
    int n = 0;
    for (const Runner& x : runners) {
        Record r("racecard2");
        head(r, code, false);
        ++n;
        r.set("WAKBAN", frame_of(static_cast<int>(runners.size()), n)).set("UMABAN", n).set("UMACD", x.umacd);
        r.set("KBAMEI", x.name).set("SEIBET", "0").set("NENREI", 4).set("KINRYO", 560);
        r.set("BKISYCD", "01001").set("BKISYU", u8("騎手")).set("BKYUSCD", "01001").set("BKYUSYA", u8("厩舎"));
        r.set("KYSYOZOK", "00").set("MKDATE", serial);
        if (x.fields) x.fields(r);
        recs.push_back(r);
    }
    if (!recs.empty()) reg(12, recs);
}

// One workout block of a runner.
void workout(Record& r, int i, const char* rider, long long date, const char* remark = "") {
    r.set("training", i, "TKKFLG", "1").set("training", i, "TKKSKYCD", u8(rider));
    r.set("training", i, "TKNEGAHI", date).set("training", i, "TKBASYO", u8("美浦"));
    r.set("training", i, "TKCOURSE", u8("Ｗ")).set("training", i, "TKBABA", u8("良"));
    r.set("training", i, "TK5F", " 68.2").set("training", i, "TK4F", " 53.0").set("training", i, "TK3F", " 39.1");
    r.set("training", i, "TK1F", " 12.8").set("training", i, "TKNANBU", "3");
    r.set("training", i, "TKASIRO", u8("馬なり")).set("training", i, "TKYAJIR", "4");
    if (*remark) r.set("training", i, "TKZF", u8(remark));
}

std::vector<Runner> plain_runners(const std::vector<std::string>& horses, std::size_t from, int n) {
    static const char* const names[] = {"ハヤテ", "ミドリ",   "ユキ", "ホシ",     "カゼ",   "アサギリ",
                                        "ソラ",   "ハルカゼ", "ツキ", "トオヤマ", "ヨゾラ", "ナミ"};
    std::vector<Runner> out;
    for (int i = 0; i < n; ++i)
        out.push_back({horses[(from + static_cast<std::size_t>(i)) % horses.size()], u8(names[i % 12])});
    return out;
}

void odds_record(int kind, const std::string& code, const char* const* tan, int runners) {
    Record o("odds");
    o.set("place", code.substr(0, 2)).set("year", code.substr(2, 4)).set("kai", "01").set("nichi", "02");
    o.set("race", code.substr(10, 2)).set("date", code.substr(2, 8)).set("TOSU", runners);
    o.set("MKDATE", ++serial).set("YMFLG", "1").set("MTIME", "1500");
    std::string t;
    for (int h = 0; h < 18; ++h) {
        std::string v = h < runners ? tan[h] : "";
        v.resize(5, ' ');
        t += v;
    }
    o.bytes(161, t);
    reg(kind, {o});
}

void special(const std::string& code, const char* name, const std::vector<std::string>& horses, int n,
             std::vector<Record>& races, std::vector<Record>& entries) {
    Record r("special1");
    r.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
    r.set("kai", "01")
        .set("nichi", "03")
        .set("NE", std::stoll(code.substr(2, 4)))
        .set("GA", std::stoll(code.substr(6, 2)));
    r.set("HI", std::stoll(code.substr(8, 2))).set("TOKU15", u8(name)).set("GRADE", "2").set("JYOKEN1", "00004");
    r.set("SHIBADA", "1").set("KYORI", 2000).set("TOSU", n).set("MKDATE", ++serial);
    races.push_back(r);
    for (int i = 0; i < n; ++i) {
        Record e("special2");
        e.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
        e.set("kai", "01").set("nichi", "03");
        // Special registrations have no numbers yet: every nomination its
        // own bracket-and-number pair, so 100 of them stay apart.
        char wakuma[16];
        std::snprintf(wakuma, sizeof wakuma, "%d%02d", i / 99, i % 99 + 1);
        e.bytes(22, wakuma);
        e.set("UMACD", horses[static_cast<std::size_t>(i) % horses.size()]);
        char kana[32];
        std::snprintf(kana, sizeof kana, "トクベツ%03d", i + 1);
        e.set("KBAMEI", u8(kana)).set("SEIBET", "0").set("NENREI", 4).set("KINRYO", 560);
        e.set("BKISYCD", "01001").set("BKISYU", u8("騎手")).set("MKDATE", serial);
        entries.push_back(e);
    }
}

void complete(const std::vector<std::string>& horses) {
    // 京都 1R: the training cases.
    std::vector<Runner> t = plain_runners(horses, 0, 6);
    t[0].fields = [](Record& r) {
        workout(r, 0, "助手", 0);
        workout(r, 1, "騎手", 20090128);
        workout(r, 2, "助手", 20090121);
        r.set("tanpyo", u8("動き良好")).set("honsu", "005003002");
    };
    t[1].fields = [](Record& r) {
        workout(r, 0, "助手", 20090129);
        workout(r, 1, "助手", 20090122);
        workout(r, 2, "助手", 20090115);
        r.set("TKAF", "2").set("TKA", u8("二本目の後の一言"));
    };
    t[2].fields = [](Record& r) {
        workout(r, 0, "助手", 20090129);
        workout(r, 1, "助手", 20090122);
        workout(r, 2, "助手", 20090115);
        r.set("TKAF", "3").set("TKA", u8("三本目の後の一言"));
    };
    t[3].fields = [](Record& r) {
        workout(r, 0, "助手", 20090129, "馬なり余力あり");
        workout(r, 1, "助手", 20090122);
    };
    t[5].umacd = "9999901";  // no horse record
    card(training_race, u8("調教テスト"), t);
    // 京都 2R: nothing but the runners; a 準重賞 without a grade.
    card(plain_race, u8("平凡テスト"), plain_runners(horses, 6, 5), [](Record& r) { r.set("IPNTOK", "2"); });
    // 東京 1R: odds with a scratch.
    card(odds_race, u8("オッズテスト"), plain_runners(horses, 11, odds_runners));
    static const char* const tan[odds_runners] = {"00055", "*", "/", "00123", "01500", "-", "00034", ""};
    odds_record(7, odds_race, tan, odds_runners);
    odds_record(10, odds_race, tan, odds_runners);
    // 阪神 11R: thirteen runners with win odds.
    // A graded international race under its weight rule: the long condition
    // of the trifecta window's race line.
    card(thirteen_race, u8("十三頭テスト"), plain_runners(horses, 30, thirteen_runners), [](Record& r) {
        r.set("GRADE", "1").set("JYOHUK1", "03").set("JYOHUK2", " 2").set("BEBAHNCD", "00").set("BEBAHN", u8("別定"));
    });
    static const char* const tan13[thirteen_runners] = {"00200", "00065", "00210", "00164", "00220", "00230", "00240",
                                                        "00250", "00260", "00270", "00280", "00290", "00300"};
    odds_record(7, thirteen_race, tan13, thirteen_runners);
    odds_record(10, thirteen_race, tan13, thirteen_runners);
    static const char* const tan11[thirteen_runners] = {"00015", "00060", "00070", "00080", "00090", "00100", "00110",
                                                        "00120", "00130", "00140", "00150", "00160", "00170"};
    card(eleven_race, u8("十点テスト"), plain_runners(horses, 30, thirteen_runners));
    odds_record(7, eleven_race, tan11, thirteen_runners);
    // Odds for eight runners only: no ninth favourite.
    card(missing_race, u8("欠番テスト"), plain_runners(horses, 30, thirteen_runners));
    odds_record(7, missing_race, tan11, 8);
    // 阪神 8R: a runner without a horse number, weights of 57.0 and 57.5.
    std::vector<Runner> unnumbered = plain_runners(horses, 30, 3);
    unnumbered[0].fields = [](Record& r) { r.set("KINRYO", 570); };
    unnumbered[1].fields = [](Record& r) { r.set("UMABAN", 0); };
    unnumbered[2].fields = [](Record& r) { r.set("KINRYO", 575); };
    card(unnumbered_race, u8("馬番なしテスト"), unnumbered);
    card(four_places_day_code("05", 1), u8("中山テスト"), plain_runners(horses, 20, 4));
    for (int r = 1; r <= 12; ++r)
        card(four_places_day_code("08", r), u8("札幌テスト"), plain_runners(horses, 24 + r, 2));
    // One racecourse, then two.
    card(one_place_race, u8("一場テスト"), plain_runners(horses, 40, 2));
    card(two_places_race[0], u8("二場テスト"), plain_runners(horses, 42, 2));
    card(two_places_race[1], u8("二場テスト"), plain_runners(horses, 44, 2));
    // The special registrations.
    std::vector<Record> races, entries;
    special(special_100, "特別登録百頭", horses, 100, races, entries);
    special(special_3, "特別登録少頭", horses, 3, races, entries);
    special(special_25, "特別登録二十五頭", horses, 25, races, entries);
    reg(14, races);
    reg(15, entries);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desk_card_world <sample world> <out>\n");
        return 2;
    }
    program = "desk_card_world";
    fs::path in = argv[1];
    out_dir = argv[2];
    fs::path self = fs::canonical("/proc/self/exe");
    if (!fs::exists(in / "done")) fail("the sample world is missing: " + in.string());
    if (fs::exists(out_dir / "done") && fs::last_write_time(out_dir / "done") > fs::last_write_time(in / "done") &&
        fs::last_write_time(out_dir / "done") > fs::last_write_time(self))
        return 0;
    fs::remove_all(out_dir);
    fs::create_directories(out_dir / "data");
    fs::copy(in / "dbf", out_dir / "dbf", fs::copy_options::recursive);
    if (fs::exists(in / "patdata")) fs::copy(in / "patdata", out_dir / "patdata", fs::copy_options::recursive);
    std::vector<std::string> horses = sample_horses(out_dir / "dbf" / "zq3db.mdb", 60);
    std::string db = win::from_fs_path(out_dir / "dbf" / "zq3db.mdb");
    if (ZQB_start(db.c_str()) != 1) fail("cannot open " + db);
    complete(horses);
    ZQB_end();
    std::FILE* f = std::fopen((out_dir / "done").c_str(), "w");
    if (!f || std::fclose(f) != 0) fail("cannot mark the world done");
    return 0;
}
