// The world model: calendar, pedigrees, people, horses, and races whose
// results, odds and payouts are drawn from one market per race.
#include "tfworld/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <filesystem>
#include <map>
#include <set>

#include <unistd.h>

#include "odds_math.h"
#include "rng.h"

namespace tfworld {
namespace {

// --- texts (CP932) -----------------------------------------------------------

const char* const kPlaceNames[10] = {"京都", "阪神", "中京", "小倉", "東京",
                                     "中山", "福島", "新潟", "札幌", "函館"};

// A kana and its reading, added together in horse_name. Each entry must be one kana character
// long, because the name's length goes up by one for each syllable drawn.
struct Syllable {
    const char* kana;
    const char* roman;
};
// Entries are drawn by position, so inserting or reordering them gives an existing seed different
// horse names.
const Syllable kSyllables[] = {
    {"ア", "A"},   {"イ", "I"},   {"ウ", "U"},   {"エ", "E"},   {"オ", "O"},   {"カ", "KA"},
    {"キ", "KI"},  {"ク", "KU"},  {"ケ", "KE"},  {"コ", "KO"},  {"サ", "SA"},  {"シ", "SHI"},
    {"ス", "SU"},  {"セ", "SE"},  {"ソ", "SO"},  {"タ", "TA"},  {"チ", "CHI"}, {"ツ", "TSU"},
    {"テ", "TE"},  {"ト", "TO"},  {"ナ", "NA"},  {"ニ", "NI"},  {"ネ", "NE"},  {"ノ", "NO"},
    {"ハ", "HA"},  {"ヒ", "HI"},  {"フ", "FU"},  {"ホ", "HO"},  {"マ", "MA"},  {"ミ", "MI"},
    {"ム", "MU"},  {"メ", "ME"},  {"モ", "MO"},  {"ヤ", "YA"},  {"ユ", "YU"},  {"ヨ", "YO"},
    {"ラ", "RA"},  {"リ", "RI"},  {"ル", "RU"},  {"レ", "RE"},  {"ロ", "RO"},  {"ワ", "WA"},
    {"ガ", "GA"},  {"ギ", "GI"},  {"グ", "GU"},  {"ゴ", "GO"},  {"ザ", "ZA"},  {"ジ", "JI"},
    {"ズ", "ZU"},  {"ダ", "DA"},  {"デ", "DE"},  {"ド", "DO"},  {"バ", "BA"},  {"ビ", "BI"},
    {"ブ", "BU"},  {"ベ", "BE"},  {"ボ", "BO"},  {"パ", "PA"},  {"ピ", "PI"},  {"ポ", "PO"},
};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];
// The long vowel mark has no reading, so two different kana names can share one roman name.
const Syllable kTails[] = {{"ン", "N"}, {"ー", ""}};

// A prefix of a horse name. chars is the kana's length in characters and not in bytes, so it has
// to be kept in step by hand when a word is added. The roman text ends in a space that sets it
// apart from the syllables that follow.
struct Word {
    const char* kana;
    const char* roman;
    int chars;
};
const Word kPrefixes[] = {
    {"サクラ", "SAKURA ", 3},   {"メイショウ", "MEISHO ", 5}, {"トウカイ", "TOKAI ", 4},
    {"マチカネ", "MACHIKANE ", 4}, {"シルク", "SILK ", 3},   {"ダイワ", "DAIWA ", 3},
    {"エイシン", "EISHIN ", 4},  {"ゴールド", "GOLD ", 4},   {"スター", "STAR ", 3},
    {"キング", "KING ", 3},      {"ミラクル", "MIRACLE ", 4}, {"ブルー", "BLUE ", 3},
};

// Runs parallel to kFamilyKana: make_person takes a name and its kana by the same index, so both
// lists need the same order and length.
const char* const kFamilies[] = {"佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤", "山本", "中村",
                                 "小林", "加藤", "吉田", "山田", "佐々木", "山口", "松本", "井上",
                                 "木村", "林", "清水", "山崎", "森", "池田", "橋本", "阿部",
                                 "石川", "前田", "藤田", "岡田", "後藤", "長谷川"};
const char* const kFamilyKana[] = {"サトウ", "スズキ", "タカハシ", "タナカ", "ワタナベ", "イトウ",
                                   "ヤマモト", "ナカムラ", "コバヤシ", "カトウ", "ヨシダ", "ヤマダ",
                                   "ササキ", "ヤマグチ", "マツモト", "イノウエ", "キムラ", "ハヤシ",
                                   "シミズ", "ヤマザキ", "モリ", "イケダ", "ハシモト", "アベ",
                                   "イシカワ", "マエダ", "フジタ", "オカダ", "ゴトウ", "ハセガワ"};
// Runs parallel to kGivenKana in the same way as the family names.
const char* const kGivens[] = {"一郎", "健太", "大輔", "翔", "誠", "隆", "浩二", "裕樹",
                               "拓也", "勇気", "直樹", "亮", "和也", "雄一", "剛", "哲也",
                               "修", "学", "光", "博"};
const char* const kGivenKana[] = {"イチロウ", "ケンタ", "ダイスケ", "ショウ", "マコト", "タカシ",
                                  "コウジ", "ヒロキ", "タクヤ", "ユウキ", "ナオキ", "リョウ",
                                  "カズヤ", "ユウイチ", "ツヨシ", "テツヤ", "オサム", "マナブ",
                                  "ヒカル", "ヒロシ"};
// Counted from the written names alone; a kana list shorter than this would be read past its end.
constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];
constexpr int kGivenCount = sizeof kGivens / sizeof kGivens[0];

// The order fixes the birthplace codes, the first town being "001". make_crop finds the town again
// as the beginning of the breeder's name, so no town may begin with another town's name.
const char* const kFarmPlaces[] = {"北星", "日高", "静内", "浦河", "新冠",
                                   "門別", "三石", "早来", "鵡川", "様似"};
const char* const kFarmKinds[] = {"牧場", "ファーム", "スタッド"};
const char* const kCompanies[] = {"（有）", "（株）"};

// Seasonal words of race names, by month.
const char* const kMonthWords[12][2] = {
    {"睦月", "初春"}, {"如月", "早春"}, {"弥生", "春風"}, {"卯月", "若葉"},
    {"皐月", "新緑"}, {"水無月", "青嵐"}, {"文月", "夏空"}, {"葉月", "白浜"},
    {"長月", "白秋"}, {"神無月", "紅葉"}, {"霜月", "初霜"}, {"師走", "冬枯"}};

// The racecourses of each four-weekend period of the year.
const int kSchedule[13][3] = {
    {0, 5, 2}, {4, 0, 3}, {5, 1, 3}, {5, 1, 2}, {4, 0, 6}, {4, 0, 7}, {1, 6, 9},
    {7, 3, 9}, {7, 3, 8}, {5, 1, 8}, {4, 0, 7}, {4, 0, 6}, {5, 1, 2}};

// A fixed yearly race. plan_races puts it in place of the 11th race on the Sunday of the given
// period and weekend, provided kSchedule lists its place for that period within the racecourses in
// use. For example 高松宮記念 at place 2 in period 3 stands in the third column, so it is run only when
// the options ask for three racecourses.
struct Graded {
    const char* name;
    const char* short_name;
    char grade;
    int place;
    int period;
    int weekend;  // within the period, 0 to 3
    char surface;
    int distance;
    int age;
};
// No two rows should share place, period and weekend, because plan_races goes through the whole
// table and the later row would overwrite the earlier. The name also serves as the key of the
// race's record in extras(), so it must stay the same from season to season.
const Graded kGraded[] = {
    {"京都金杯", "京都金杯", '2', 0, 0, 0, '1', 1600, 14},
    {"中山金杯", "中山金杯", '2', 5, 0, 0, '1', 2000, 14},
    {"日経新春杯", "日経新春杯", '1', 0, 0, 1, '1', 2400, 14},
    {"アメリカＪＣＣ", "ＡＪＣＣ", '1', 5, 0, 3, '1', 2200, 14},
    {"京都記念", "京都記念", '1', 0, 1, 1, '1', 2200, 14},
    {"フェブラリーステークス", "フェブラリー", '0', 4, 1, 3, '0', 1600, 14},
    {"弥生賞", "弥生賞", '1', 5, 2, 0, '1', 2000, 3},
    {"阪神大賞典", "阪神大賞典", '1', 1, 2, 2, '1', 3000, 14},
    {"高松宮記念", "高松宮記念", '0', 2, 3, 0, '1', 1200, 14},
    {"桜花賞", "桜花賞", '0', 1, 3, 2, '1', 1600, 3},
    {"皐月賞", "皐月賞", '0', 5, 3, 3, '1', 2000, 3},
    {"天皇賞春", "天皇賞春", '0', 0, 4, 0, '1', 3200, 14},
    {"東都優駿", "東都ダービー", '0', 4, 5, 1, '1', 2400, 3},
    {"安田記念", "安田記念", '0', 4, 5, 2, '1', 1600, 13},
    {"宝塚記念", "宝塚記念", '0', 1, 6, 1, '1', 2200, 13},
    {"北星記念", "北星記念", '2', 9, 7, 2, '1', 2000, 13},
    {"白浜ステークス", "白浜Ｓ", '2', 3, 8, 1, '1', 1200, 13},
    {"スプリンターズステークス", "スプリンター", '0', 5, 9, 3, '1', 1200, 13},
    {"菊花賞", "菊花賞", '0', 0, 10, 1, '1', 3000, 3},
    {"天皇賞秋", "天皇賞秋", '0', 4, 10, 2, '1', 2000, 13},
    {"ジャパンカップ", "ジャパンＣ", '0', 4, 11, 1, '1', 2400, 13},
    {"紅葉ステークス", "紅葉Ｓ", '2', 6, 11, 0, '0', 1700, 13},
    {"有馬記念", "有馬記念", '0', 5, 12, 3, '1', 2500, 13},
};

// Pads with zeros to at least width characters and never cuts a longer number: digits(7, 3) gives
// "007", digits(1234, 3) gives "1234".
std::string digits(int v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// A number from a text, for choices that must not take from the world's
// random stream (FNV-1a).
std::uint64_t hash_of(const std::string& s) {
    // The bytes are taken as unsigned because a signed char of 0x80 or more would be sign-extended
    // and change the high bits. Overflow of the product wraps, as the method needs. Birthplaces,
    // marks, scratches and the jockeys' racecourses hang on this value, so another hash would
    // change them for every seed.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Birthplaces: the breeding towns "001" to "010" in the order of
// kFarmPlaces, the countries of imported horses from "501".
std::string home_birthplace(std::uint64_t h) { return digits(static_cast<int>(h % 10) + 1, 3); }
// Six codes, "501" to "506": a hash of 8 leaves 2 and gives "503".
std::string foreign_birthplace(std::uint64_t h) { return digits(501 + static_cast<int>(h % 6), 3); }

// Turn, inner or outer course and rail of a race's course.
void course_of(Race& race) {
    // Place, surface, distance and nichi must be set before the call. The places are indexes into
    // kPlaceNames, here 中京, 東京 and 新潟.
    race.usa = race.place == 2 || race.place == 4 || race.place == 7 ? '1' : '0';
    bool turf = race.surface == '1';
    race.utisoto = '0';
    if (turf && (race.place == 0 || race.place == 1 || race.place == 7) &&
        (race.distance == 1600 || race.distance == 1800 || race.distance == 2400))
        race.utisoto = '1';
    // 3200 is not among the distances tested above, so this does not compete with the '1' set
    // there.
    if (turf && race.place == 0 && race.distance == 3200) race.utisoto = '2';
    // nichi runs from 1 to 8 over a period's four weekends, so the rail moves after the second
    // weekend. Dirt races keep a blank.
    race.rail = turf ? (race.nichi <= 4 ? '0' : '1') : ' ';
}

// Comments: the stable's talk before a race, in two parts, and the
// jockey's words after it by how the horse finished.
const char* const kStable1[] = {"状態は良好です。", "調整は順調です。", "前走より良くなっています。", "使われつつ上向きです。"};
// The sizes of these comment lists are written as plain numbers in the draws of both run_race and
// extras(): 4 and 4 for the stable, then 2, 2 and 3 for the jockey. A sentence added here is never
// chosen until both places are changed.
const char* const kStable2[] = {"自分の競馬ができれば。", "相手は強いが楽しみです。", "距離は合うはずです。", "馬場は問いません。"};
const char* const kJockeyWin[] = {"手応え十分で押し切ってくれました。", "最後までよく伸びてくれました。"};
const char* const kJockeyNear[] = {"よく頑張っています。", "勝ち馬には離されましたが力は見せました。"};
const char* const kJockeyLost[] = {"位置取りが後ろになりすぎました。", "直線で伸びを欠きました。", "スタートで後手を踏みました。"};

// Holds the world while it grows. People, bloodlines, calendar, crops and races take their draws
// from the one stream rng_, so a draw added or dropped in any of them shifts what comes later for
// the same seed. Details that must not do so come from hash_of or from the separate streams of
// derive() and extras(). Nodes, horses, runners and races refer to each other by index, since
// their vectors reallocate as they grow.
class Builder {
public:
    // The world keeps the options because jockey_slots reads the seed and the number of
    // racecourses from them.
    Builder(const Options& o) : rng_(o.seed), o_(o) { w_.options = o; }
    World run();

private:
    int add_node(int birth_year, bool male, int sire, int dam, bool imported);
    std::string horse_name(std::string* roman);
    Person make_person(std::set<std::string>& used, char touzai, int birth_year, int debut);
    void make_people();
    void make_lines();
    void make_crop(int year, int count);
    void make_calendar();
    void plan_races(Week& week, int week_index, int weekend_of_year, int weekends_of_year);
    void run_race(Race& race);
    std::vector<int> choose_horses(const Race& race, int n);
    void derive();
    void extras();
    // The racecourse slot of every jockey on a race day (jockey_slots).
    const std::vector<int>& day_slots(int date);

    Rng rng_;
    Options o_;
    World w_;
    // Kana names already given, shared by ancestors and racehorses so that no two horses have the
    // same one.
    std::set<std::string> names_;
    // Counts the calls of add_node, racehorses included, although make_crop then replaces a
    // racehorse's code.
    int serial_ = 0;
    // Indexes into w_.nodes of the layers from which later sires and dams are picked.
    std::vector<int> grandsires_, old_mares_, found_sires_, found_mares_;
    int crop_size_ = 0;
    int last_date_ = 0;  // the last race day of the calendar
    // A map, because run_race and derive() hold references to its lists and adding another date to
    // a map leaves those in place.
    std::map<int, std::vector<int>> day_slots_;
};

// Works out a day's slots at the first request and keeps them. The jockeys must exist by then and
// must not change afterwards, or the kept lists would no longer fit.
const std::vector<int>& Builder::day_slots(int date) {
    auto it = day_slots_.find(date);
    if (it == day_slots_.end()) it = day_slots_.emplace(date, jockey_slots(w_, date)).first;
    return it->second;
}

// Adds one horse to the pedigree and returns its index; sire and dam are indexes of earlier nodes,
// or -1 when unknown. The push may move the nodes, so a reference into w_.nodes must not be kept
// across a call.
int Builder::add_node(int birth_year, bool male, int sire, int dam, bool imported) {
    Node n;
    n.code = "9" + digits(++serial_, 6);
    n.name = horse_name(&n.ename);
    n.sire = sire;
    n.dam = dam;
    n.birth_year = birth_year;
    n.male = male;
    n.imported = imported;
    n.color = digits(rng_.range(1, 8), 2);
    if (dam >= 0) {
        // The family passes down the female line unchanged: a foal has its dam's, whatever the
        // sire's is.
        n.family = w_.nodes[static_cast<size_t>(dam)].family;
    } else {
        // A line's first mare starts a family: "1-a" to "9-f", or 10 to 30.
        int f = rng_.range(1, 30);
        // A family below 10 takes one more draw for its letter: 7 with a draw of 2 becomes "7-c",
        // while 14 stays "14".
        n.family = f < 10 ? std::to_string(f) + "-" + static_cast<char>('a' + rng_.below(6)) : std::to_string(f);
    }
    // Taken from the code's hash, so it costs no draw. make_crop overwrites it for racehorses with
    // the town of the breeder.
    n.birthplace = imported ? foreign_birthplace(hash_of(n.code)) : home_birthplace(hash_of(n.code));
    w_.nodes.push_back(std::move(n));
    return static_cast<int>(w_.nodes.size()) - 1;
}

// Builds names until one is new, so a clash costs further draws. The roman reading is written to
// *roman, which must not be null, once the kana is accepted.
std::string Builder::horse_name(std::string* roman) {
    for (;;) {
        std::string kana, rom;
        int chars = 0;
        if (rng_.chance(0.4)) {
            const Word& p = kPrefixes[rng_.below(sizeof kPrefixes / sizeof kPrefixes[0])];
            kana = p.kana;
            rom = p.roman;
            chars = p.chars;
        }
        int syllables = rng_.range(2, 5);
        // Stops at eight characters whatever was drawn: a five-character prefix leaves room for
        // three syllables even if five were wanted.
        for (int i = 0; i < syllables && chars < 8; ++i, ++chars) {
            const Syllable& s = kSyllables[rng_.below(kSyllableCount)];
            kana += s.kana;
            rom += s.roman;
        }
        // The loop above leaves at most eight characters, so the length test holds and a tail
        // makes nine at the longest.
        if (chars < 9 && rng_.chance(0.3)) {
            const Syllable& t = kTails[rng_.below(2)];
            kana += t.kana;
            rom += t.roman;
        }
        // insert reports false for a name already in the set, which sends the loop round again.
        if (names_.insert(kana).second) {
            *roman = rom;
            return kana;
        }
    }
}

// Draws a family and a given name until the pair is not in used. The lists allow 30 x 20 = 600
// full names; with all of them used the loop would not end. make_people asks for 100.
Person Builder::make_person(std::set<std::string>& used, char touzai, int birth_year, int debut) {
    for (;;) {
        int f = rng_.below(kFamilyCount), g = rng_.below(kGivenCount);
        Person p;
        p.name = std::string(kFamilies[f]) + "　" + kGivens[g];
        if (!used.insert(p.name).second) continue;
        // The family name alone, so several people can have the same short name.
        p.short_name = kFamilies[f];
        p.kana = std::string(kFamilyKana[f]) + "　" + kGivenKana[g];
        p.touzai = touzai;
        // Written as yyyymmdd; days stop at 28 so that every month has them.
        p.birth = birth_year * 10000 + rng_.range(1, 12) * 100 + rng_.range(1, 28);
        p.debut = debut;
        return p;
    }
}

void Builder::make_people() {
    // One set for both groups, so a jockey never has the full name of a stable's person.
    std::set<std::string> used;
    int stables = 40, jockeys = 60;
    for (int i = 0; i < stables; ++i) {
        Person p = make_person(used, i % 2 ? '2' : '1', rng_.range(1945, 1970), rng_.range(1985, 2005));
        p.code = digits(1001 + i, 5);
        w_.stables.push_back(std::move(p));
    }
    for (int i = 0; i < jockeys; ++i) {
        Person p = make_person(used, i % 2 ? '2' : '1', rng_.range(1965, 1990), rng_.range(1985, 2007));
        p.code = digits(101 + i, 5);
        // Keeps the jockey on the same side as the stable. Stables and jockeys alternate between
        // '1' and '2' by index, so an odd jockey gets 1 + 2 * (0 to 19), an odd stable from 1 to
        // 39, and both have '2'.
        p.stable = (i % 2) + 2 * rng_.below(stables / 2);
        w_.jockeys.push_back(std::move(p));
    }
}

// Five generations behind every racehorse: two older layers, founders,
// their sons and daughters, the stallions of the world and the dams. The
// shortest line reaches the founders in the third generation, so the two
// layers behind them fill a five-generation chart.
void Builder::make_lines() {
    // Each layer picks its parents from the layers made before it, so the loops cannot change
    // places. The counts given to pick repeat the loop limits and have to be changed together with
    // them.
    std::vector<int> old_sires, old_mares, elder_sires, elder_mares;
    for (int i = 0; i < 16; ++i) old_sires.push_back(add_node(rng_.range(1940, 1950), true, -1, -1, true));
    for (int i = 0; i < 32; ++i) old_mares.push_back(add_node(rng_.range(1940, 1952), false, -1, -1, rng_.chance(0.5)));
    for (int i = 0; i < 24; ++i)
        elder_sires.push_back(add_node(rng_.range(1955, 1962), true, rng_.pick(old_sires.data(), 16),
                                       rng_.pick(old_mares.data(), 32), true));
    for (int i = 0; i < 48; ++i)
        elder_mares.push_back(add_node(rng_.range(1955, 1964), false, rng_.pick(old_sires.data(), 16),
                                       rng_.pick(old_mares.data(), 32), rng_.chance(0.5)));
    for (int i = 0; i < 40; ++i)
        found_sires_.push_back(add_node(rng_.range(1970, 1982), true, rng_.pick(elder_sires.data(), 24),
                                        rng_.pick(elder_mares.data(), 48), true));
    for (int i = 0; i < 80; ++i)
        found_mares_.push_back(add_node(rng_.range(1970, 1984), false, rng_.pick(elder_sires.data(), 24),
                                        rng_.pick(elder_mares.data(), 48), rng_.chance(0.5)));
    for (int i = 0; i < 16; ++i)
        grandsires_.push_back(add_node(rng_.range(1984, 1990), true, rng_.pick(found_sires_.data(), 40),
                                       rng_.pick(found_mares_.data(), 80), rng_.chance(0.5)));
    for (int i = 0; i < 120; ++i)
        old_mares_.push_back(add_node(rng_.range(1985, 1992), false, rng_.pick(found_sires_.data(), 40),
                                      rng_.pick(found_mares_.data(), 80), false));
    // Unlike the other layers these go into the world itself. A Horse's sire is a position in this
    // list of 30 and not a node index.
    for (int i = 0; i < 30; ++i)
        w_.sires.push_back(add_node(rng_.range(1993, 2001), true, rng_.pick(grandsires_.data(), 16),
                                    rng_.pick(old_mares_.data(), 120), rng_.chance(0.3)));
}

void Builder::make_crop(int year, int count) {
    // Dams of this crop: daughters of the world's stallions and of the
    // older line, out of the older mares.
    std::vector<int> dams;
    // Two dams for every three foals, at least four: a crop of 30 has 20 dams. Foals draw their
    // dam freely, so some dams have several in the year and others none.
    int n_dams = std::max(4, count * 2 / 3);
    for (int i = 0; i < n_dams; ++i) {
        int sire = rng_.chance(0.5) ? rng_.pick(grandsires_.data(), 16)
                                    : w_.sires[static_cast<size_t>(rng_.below(static_cast<int>(w_.sires.size())))];
        if (w_.nodes[static_cast<size_t>(sire)].birth_year > year - 8) sire = rng_.pick(grandsires_.data(), 16);
        dams.push_back(add_node(year - rng_.range(5, 12), false, sire, rng_.pick(old_mares_.data(), 120), false));
    }
    for (int i = 0; i < count; ++i) {
        Horse h;
        int sire_i = rng_.below(static_cast<int>(w_.sires.size()));
        int dam = dams[static_cast<size_t>(rng_.below(n_dams))];
        bool male = rng_.chance(0.5);
        h.node = add_node(year, male, w_.sires[static_cast<size_t>(sire_i)], dam, false);
        // Valid because no node is added in the rest of this pass; the next add_node may move the
        // nodes.
        Node& n = w_.nodes[static_cast<size_t>(h.node)];
        // Replaces the running code from add_node by birth year and number in the crop: the 12th
        // foal of 2004 is "0400012".
        n.code = digits(year % 100, 2) + digits(i + 1, 5);
        // '1' is a female, which run_race lets carry less; one male in ten is drawn as '2'.
        h.sex = male ? (rng_.chance(0.1) ? '2' : '0') : '1';
        h.sire = sire_i;
        h.stable = rng_.below(static_cast<int>(w_.stables.size()));
        h.owner = std::string(kFamilies[rng_.below(kFamilyCount)]) + kGivens[rng_.below(kGivenCount)];
        // A person's name has been drawn in either case and gives way here to a company in three
        // cases of ten.
        if (rng_.chance(0.3)) h.owner = std::string(kCompanies[rng_.below(2)]) + kFarmPlaces[rng_.below(10)] + "レーシング";
        h.breeder = std::string(kFarmPlaces[rng_.below(10)]) + kFarmKinds[rng_.below(3)];
        // Born where it was bred; marks from its code, apart from the draws.
        for (int k = 0; k < 10; ++k)
            if (h.breeder.rfind(kFarmPlaces[k], 0) == 0) n.birthplace = digits(k + 1, 3);
        // Splits 0 to 99 into ranges: 0 to 7 give "04", 8 to 11 "01" and 12 to 19 "03", the last
        // only if the sire was not imported. So 15 with an imported sire falls through to "00".
        std::uint64_t mh = hash_of(n.code) % 100;
        h.mark = mh < 8 ? "04" : mh < 12 ? "01" : mh < 20 && !w_.nodes[static_cast<size_t>(w_.sires[static_cast<size_t>(sire_i)])].imported ? "03" : "00";
        h.ability = rng_.normal();
        h.style = rng_.below(4);
        // The starting weight. run_race replaces it with the weight shown at each race, from which
        // the next change is counted.
        h.weight = rng_.range(420, 520);
        h.birth = year * 10000 + rng_.range(2, 5) * 100 + rng_.range(1, 28);
        w_.horses.push_back(std::move(h));
    }
}

// Lays out each season's weekends and has plan_races fill them with races that have no runners
// yet. Weeks and races come out in date order, on which run_race and the records in extras() rely.
void Builder::make_calendar() {
    for (int season = 0; season < o_.seasons; ++season) {
        int year = o_.first_year + season;
        int day = date_to_day(year * 10000 + 105);
        while ((day + 4) % 7 != 6) ++day;  // the first Saturday from 5 January (day 0 was a Thursday)
        int last = date_to_day(year * 10000 + 1228);
        // Counts the weekends whose Sunday is no later than 28 December. In 2005 the first
        // Saturday is 8 January, 354 days before that date, so 353 / 7 + 1 = 51. The count ignores
        // the weekends option, so a shortened season still places its races as in a full year.
        int weekends = (last - 1 - day) / 7 + 1;
        for (int we = 0; day + 1 <= last; ++we, day += 7) {
            // 0 stands for the whole year.
            if (o_.weekends > 0 && we >= o_.weekends) break;
            Week week;
            week.year = year;
            week.saturday = day_to_date(day);
            week.sat_day = day;
            w_.weeks.push_back(week);
            plan_races(w_.weeks.back(), static_cast<int>(w_.weeks.size()) - 1, we, weekends);
        }
    }
}

// Adds 12 races a day for each racecourse on both days of the weekend, 72 with three racecourses.
// Race number, period and place decide most of a race; distance, weather and going are drawn,
// except that a graded race brings its own distance.
void Builder::plan_races(Week& week, int week_index, int we, int weekends) {
    // Four weekends to a period; what remains after the 48th belongs to the 13th.
    int period = std::min(we / 4, 12);
    // The graded races' weekend within the period; the year's last period
    // counts from the year's end, so that a year of 51 weekends still ends
    // with its last weekend's race.
    int slot = period == 12 ? 3 - (weekends - 1 - we) : we % 4;
    // kSchedule has three columns, so a larger number must not reach the loops below.
    int places = std::clamp(o_.places, 1, 3);
    for (int d = 0; d < 2; ++d) {
        for (int p = 0; p < places; ++p) {
            int place = kSchedule[period][p];
            // Meeting number: the periods of this year that ran here before.
            int kai = 1;
            // Only the columns in use count as meetings held. With three racecourses 京都 appears in
            // periods 0 and 1, so its meeting in period 4 is the third.
            for (int q = 0; q < period; ++q)
                for (int k = 0; k < places; ++k)
                    if (kSchedule[q][k] == place) ++kai;
            for (int r = 1; r <= 12; ++r) {
                Race race;
                race.place = place;
                race.year = week.year;
                race.kai = kai;
                // The day within the meeting: the Sunday of the third weekend is 2 * 2 + 1 + 1 =
                // 6.
                race.nichi = (we % 4) * 2 + d + 1;
                race.number = r;
                race.day = week.sat_day + d;
                race.date = day_to_date(race.day);
                race.weekday = d == 0 ? 6 : 0;
                race.week = week_index;
                // The racecourse's position in the weekend's schedule, which run_race matches with
                // the jockeys' slots.
                race.slot = p;
                // Hours and minutes as one number, a race every half hour: race 1 at 1000, race 2
                // at 1030, race 12 at 1530.
                race.start_time = 1000 + (r - 1) / 2 * 100 + (r - 1) % 2 * 30;
                for (const Graded& g : kGraded) {
                    if (r == 11 && g.place == place && g.period == period && g.weekend == slot && d == 1) {
                        race.name = g.name;
                        race.short_name = g.short_name;
                        race.grade = g.grade;
                        race.surface = g.surface;
                        race.distance = g.distance;
                        race.age = g.age;
                        race.condition = "00004";
                    }
                }
                // A blank grade means no row of kGraded matched. The race then gets its class from
                // its number and takes a distance draw that a graded race does not.
                if (race.grade == ' ') {
                    bool summer = period >= 6;
                    if (r <= 2) race.age = summer ? 2 : 3;
                    else if (r <= 4) race.age = summer && period >= 8 ? 2 : 3;
                    else if (r <= 6) race.age = summer ? 13 : 3;
                    else race.age = summer ? 13 : 14;
                    static const char* const kConds[] = {"00001", "00003", "00003", "00003", "05000", "05000",
                                                         "05000", "10000", "10000", "16000", "00004", "10000"};
                    race.condition = kConds[r - 1];
                    // Dirt for races 1, 3, 6, 9 and 12, turf for the others.
                    race.surface = (r % 3 == 0 || r == 1) ? '0' : '1';
                    static const int kTurf[] = {1200, 1400, 1600, 1800, 2000, 2200, 2400};
                    static const int kDirt[] = {1000, 1150, 1200, 1400, 1700, 1800, 2100};
                    race.distance = race.surface == '1' ? kTurf[rng_.below(7)] : kDirt[rng_.below(7)];
                    if (r >= 9 && r <= 11) {
                        int month = race.date / 100 % 100;
                        // place + r alternates between the month's two words, so races 9 and 11
                        // share one and race 10 has the other. Races 9 and 11 still differ by
                        // their ending.
                        std::string word = kMonthWords[month - 1][(place + r) % 2];
                        race.name = word + (r == 11 ? "ステークス" : "特別");
                        race.short_name = word + (r == 11 ? "Ｓ" : "特別");
                    }
                }
                // The repeated digits are the weights: '0' and '1' three chances in seven each,
                // '2' one.
                race.weather = "0001112"[rng_.below(7)];
                // Weather '2' rules out going '0'; otherwise '0' comes three times in four. Both
                // strings use the same idea of weights, so a digit added changes the odds.
                race.going = race.weather == '2' ? "123"[rng_.below(3)] : "0001"[rng_.below(4)];
                course_of(race);
                // The week keeps the race's index. run() renumbers these after dropping races that
                // were not run.
                w_.races.push_back(std::move(race));
                week.races.push_back(static_cast<int>(w_.races.size()) - 1);
            }
        }
    }
}

// Tries random horses that fit the race's age and have rested, and returns their indexes. After
// 4000 tries it gives what it has, so the caller must be ready for fewer than n or none.
std::vector<int> Builder::choose_horses(const Race& race, int n) {
    auto ok_age = [&](int age) {
        switch (race.age) {
            case 2: return age == 2;
            case 3: return age == 3;
            case 13: return age >= 3;
            default: return age >= 4;
        }
    };
    std::vector<int> chosen;
    int pool = static_cast<int>(w_.horses.size());
    // A graded race gathers three times its field and then keeps the most able n, so a field of 16
    // is chosen from up to 48.
    int want = race.grade != ' ' ? n * 3 : n;
    for (int tries = 0; tries < 4000 && static_cast<int>(chosen.size()) < want; ++tries) {
        int h = rng_.below(pool);
        const Horse& horse = w_.horses[static_cast<size_t>(h)];
        // Age goes by calendar year, so every horse turns a year older on 1 January.
        int age = race.year - horse.birth / 10000;
        if (age < 2 || age > 7 || !ok_age(age)) continue;
        // At least 14 days between runs, which also keeps a horse to one race a weekend. It works
        // because races are run in date order and run_race sets last_run_day.
        if (horse.last_run_day > race.day - 14) continue;
        if (std::find(chosen.begin(), chosen.end(), h) != chosen.end()) continue;
        chosen.push_back(h);
    }
    if (race.grade != ' ') {
        // Graded races draw the best of the eligible horses.
        std::sort(chosen.begin(), chosen.end(), [&](int a, int b) {
            return w_.horses[static_cast<size_t>(a)].ability > w_.horses[static_cast<size_t>(b)].ability;
        });
        if (static_cast<int>(chosen.size()) > n) chosen.resize(static_cast<size_t>(n));
    }
    return chosen;
}

// Draws field, jockeys, odds, finish, times, corners and payouts of one race and carries the
// effects over to its horses. The race must be an element of w_.races, since its index is found
// from its address, and races must come in date order because rest, weight and earlier runs pass
// from one to the next.
void Builder::run_race(Race& race) {
    int n = race.grade != ' ' ? rng_.range(14, 18) : rng_.range(8, 16);
    std::vector<int> horses = choose_horses(race, n);
    n = static_cast<int>(horses.size());
    // An empty runner list marks the race as not run, and run() removes it. No runner has been
    // added yet, so nothing is left pointing to it.
    if (n < 5) {
        race.runners.clear();
        return;
    }
    // Horse numbers are drawn; brackets follow from the field size.
    for (int i = n - 1; i > 0; --i) std::swap(horses[static_cast<size_t>(i)], horses[static_cast<size_t>(rng_.below(i + 1))]);
    std::vector<int> frames = frame_numbers(n);
    std::vector<int> shuffled(w_.jockeys.size());
    std::iota(shuffled.begin(), shuffled.end(), 0);
    for (int i = static_cast<int>(shuffled.size()) - 1; i > 0; --i)
        std::swap(shuffled[static_cast<size_t>(i)], shuffled[static_cast<size_t>(rng_.below(i + 1))]);
    // A jockey rides at one racecourse a day: the race takes the jockeys of
    // its own course, in the order drawn.
    const std::vector<int>& slots = day_slots(race.date);
    // With 60 jockeys and three racecourses each has 20, enough for the largest field of 18, so
    // the lookup by runner further down stays in range.
    std::vector<int> jockeys;
    for (int j : shuffled)
        if (slots[static_cast<size_t>(j)] == race.slot) jockeys.push_back(j);
    // About one race in forty of six or more loses a runner the day before,
    // and the 7th races of the world's last day always (that day's windows
    // show one): chosen from the race's code, and every draw below is made
    // for it as well, so that the other races are drawn exactly as without
    // scratches.
    int scratched = -1;
    {
        // The remainder by 40 decides whether and the quotient which. Using h % n instead would
        // tie the two: with eight runners, a hash leaving 7 by 40 also leaves 7 by 8, and the last
        // horse would be scratched each time.
        std::uint64_t h = hash_of(race.race_code() + "scratch");
        if (n >= 6 && (h % 40 == 7 || (race.date == last_date_ && race.number == 7)))
            scratched = static_cast<int>(h / 40 % static_cast<std::uint64_t>(n));
    }
    // A position in the field counted from 0, one less than the horse number; -1 means that all
    // run.
    race.scratched = scratched;

    // truth decides the finish and market the odds. The market sees the same form with extra
    // noise, so favourites can be wrong.
    std::vector<double> market(static_cast<size_t>(n)), truth(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Horse& h = w_.horses[static_cast<size_t>(horses[static_cast<size_t>(i)])];
        Runner ru;
        ru.race = static_cast<int>(&race - w_.races.data());
        ru.horse = horses[static_cast<size_t>(i)];
        ru.jockey = jockeys[static_cast<size_t>(i)];
        ru.number = i + 1;
        ru.frame = frames[static_cast<size_t>(i)];
        ru.age = race.year - h.birth / 10000;
        int base = ru.age == 2 ? 550 : ru.age == 3 ? 560 : 570;
        // A three-year-old meeting older horses carries less: a filly gets 540 - 20 = 520 before
        // any handicap.
        if (race.age == 13 && ru.age == 3) base = 540;
        // Grade '2' races alone take this extra draw, which moves the load by -30 to +20 in steps
        // of 10.
        ru.carried = base - (h.sex == '1' ? 20 : 0) + (race.grade == '2' ? rng_.range(-3, 2) * 10 : 0);
        ru.body = h.weight + rng_.range(-4, 4) * 2;
        // A debut shows no change; a horse that ran before the world began
        // changes from the weight it had then.
        bool born_in = h.birth / 10000 >= o_.first_year - 2;
        // A horse aged two or less in the first year cannot have run before the world began. An
        // older one without runs counts as a debut only in a race of condition "00001"; elsewhere
        // it shows a change from its starting weight.
        ru.first_run = h.runs.empty() && (born_in || race.condition == "00001");
        ru.change = ru.first_run ? 0 : ru.body - h.weight;
        // Stored after the change was taken, so that the next race compares with this one.
        h.weight = ru.body;
        double form = h.ability + 0.15 * std::min(ru.age, 5) + rng_.normal() * 0.3;
        market[static_cast<size_t>(i)] = 1.4 * (form + rng_.normal() * 0.35);
        truth[static_cast<size_t>(i)] = 1.4 * form;
        // Ability 0 rates 60 and each unit adds 15: an ability of 1.2 gives 78.
        ru.rating = std::clamp(static_cast<int>(60 + h.ability * 15), 1, 120);
        w_.runners.push_back(ru);
        race.runners.push_back(static_cast<int>(w_.runners.size()) - 1);
    }
    // The runner at position i of this race. The references are good from here on because no
    // runner is added after the loop above.
    auto R = [&](int i) -> Runner& { return w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])]; };

    // The market: win probabilities, from which every odds and payout follows.
    std::vector<double> p = softmax(market);
    if (scratched >= 0) {
        // The market forms without it.
        double rest = 1 - p[static_cast<size_t>(scratched)];
        // Sharing out its chance keeps the sum at 1: if the scratched horse had 0.2, a chance of
        // 0.4 becomes 0.4 / 0.8 = 0.5.
        p[static_cast<size_t>(scratched)] = 0;
        for (double& x : p) x /= rest;
    }
    race.chances = p;
    Market m(p, frames);
    for (int i = 0; i < n; ++i) {
        R(i).odds10 = m.win_odds10(i);
        // The forecast lies within about a fifth of the final odds either way. Its draw is made
        // for a scratched horse too and is set to zero below.
        R(i).forecast10 = std::clamp(static_cast<int>(R(i).odds10 * (0.8 + 0.4 * rng_.real())), 11, 9999);
    }
    if (scratched >= 0) {
        Runner& sr = R(scratched);
        sr.scratched = true;
        sr.odds10 = sr.forecast10 = 0;
    }
    std::vector<int> by_odds(static_cast<size_t>(n));
    std::iota(by_odds.begin(), by_odds.end(), 0);
    // Odds are rounded and often equal, so the unrounded chance settles ties and the ranks come
    // without gaps. A scratched horse has odds 0 and sorts first, which is why the ranking below
    // passes over it by position.
    std::stable_sort(by_odds.begin(), by_odds.end(), [&](int a, int b) {
        return R(a).odds10 != R(b).odds10 ? R(a).odds10 < R(b).odds10 : p[static_cast<size_t>(a)] > p[static_cast<size_t>(b)];
    });
    int rank = 0;
    for (int k = 0; k < n; ++k)
        if (by_odds[static_cast<size_t>(k)] != scratched) R(by_odds[static_cast<size_t>(k)]).popularity = ++rank;
    if (scratched >= 0) R(scratched).popularity = 0;

    // The race itself: a draw from the horses' true chances.
    std::vector<std::pair<double, int>> keys;
    // Adding Gumbel noise to each strength and sorting makes every horse win with its softmax
    // probability, and orders the places behind by the same rule among those left.
    for (int i = 0; i < n; ++i) keys.push_back({truth[static_cast<size_t>(i)] + rng_.gumbel(), i});
    std::sort(keys.begin(), keys.end(), std::greater<>());
    // Holds field positions from 0 and not horse numbers, and leaves out the scratched runner.
    race.order.clear();
    for (int k = 0; k < n; ++k)
        if (keys[static_cast<size_t>(k)].second != scratched) race.order.push_back(keys[static_cast<size_t>(k)].second);
    int starters = static_cast<int>(race.order.size());

    // Seconds per metre: 2000 m on turf take about 2000 * 0.0595 = 119 s, held as 1190 tenths.
    // Each step of going adds half a percent, and the draw moves it by up to half a percent either
    // way.
    double rate = race.surface == '1' ? 0.0595 : 0.0625;
    rate *= 1.0 + (race.going - '0') * 0.005 + (rng_.real() - 0.5) * 0.01;
    int win_time = static_cast<int>(std::lround(race.distance * rate * 10));
    int time = win_time;
    // The gap to the horse in front in tenths of a second, 0 in three cases of ten. The two
    // longest classes take a second draw for the exact value.
    auto draw_gap = [&] {
        double u = rng_.real();
        return u < 0.3 ? 0 : u < 0.55 ? 1 : u < 0.73 ? 2 : u < 0.83 ? 3 : u < 0.9 ? 4 : u < 0.98 ? rng_.range(5, 9) : rng_.range(10, 25);
    };
    for (int k = 0; k < starters; ++k) {
        Runner& ru = R(race.order[static_cast<size_t>(k)]);
        int gap = k > 0 ? draw_gap() : 0;
        // Gaps add up, so times never fall from one place to the next.
        time += gap;
        ru.place = k + 1;
        ru.time10 = time;
        ru.diff10 = time - win_time;
        ru.margin = k == 0 ? 0 : margin_code(gap, rng_.below(3));
    }
    if (scratched >= 0) {
        // The draws of the place it would have taken.
        draw_gap();
        // A full field of n takes n - 1 gaps and margins, the winner none. The loop above ran over
        // n - 1 starters and took n - 2, so this pair makes up the number.
        rng_.below(3);
        Runner& sr = R(scratched);
        sr.place = sr.time10 = sr.diff10 = sr.margin = 0;
    }
    // Corner positions drift from the running style towards the finish.
    int corners = race.distance >= 1600 ? 4 : 2;
    // How much the running style counts against the finish at each corner. A race of two corners
    // uses the last two weights and fills corner slots 2 and 3.
    static const double kStyleWeight[4] = {0.85, 0.7, 0.55, 0.35};
    for (int c = 0; c < corners; ++c) {
        double w = kStyleWeight[4 - corners + c];
        std::vector<std::pair<double, int>> pos;
        for (int i = 0; i < n; ++i) {
            const Horse& h = w_.horses[static_cast<size_t>(R(i).horse)];
            double jitter = rng_.real() * 0.15;
            // The lowest value leads. Without jitter, a front runner (style 0) finishing last of
            // ten has 0.15 * 0.9 = 0.135 at the first of four corners, against 0.85 for a style 3
            // winner; at the last corner it is 0.585 against 0.35, so the winner has gone past.
            if (i != scratched) pos.push_back({w * h.style / 3.0 + (1 - w) * (R(i).place - 1) / double(starters) + jitter, i});
        }
        std::sort(pos.begin(), pos.end());
        std::string passing;
        for (int k = 0; k < starters; ++k) {
            R(pos[static_cast<size_t>(k)].second).corners[4 - corners + c] = k + 1;
            if (k) passing += ",";
            passing += std::to_string(R(pos[static_cast<size_t>(k)].second).number);
        }
        race.passing[4 - corners + c] = passing;
    }
    // Closing sections: the winner's is the sum of the last three laps.
    int base3f = (race.surface == '1' ? 345 : 370) + (race.distance > 2000 ? 10 : 0) + rng_.range(-8, 8);
    race.laps = lap_times(win_time, race.distance, base3f, rng_);
    for (int i = 0; i < n; ++i) {
        Runner& ru = R(i);
        // Places made up after the last corner. Each one shortens the closing section by 0.2 s,
        // while time lost to the winner lengthens it by four tenths of the loss.
        int gained = ru.corners[3] - ru.place;
        ru.last3f10 = ru.place == 1 ? base3f : std::clamp(base3f + ru.diff10 * 4 / 10 - gained * 2 + rng_.range(0, 3), 320, 450);
        if (ru.scratched) ru.last3f10 = 0;
    }
    race.pace = "012"[rng_.below(3)];
    // Needs the finished order; the popularity of the winning ticket is filled in afterwards from
    // the ranking above.
    m.payouts(race.order, race.payouts);
    race.payouts[kWin][0].popularity = R(race.order[0]).popularity;
    // Kept with the race so that what is shown later agrees with this market. The odds files take
    // these lists when they are filled and otherwise work them out from chances.
    race.bracket_odds10 = m.bracket_odds10();
    race.quinella_odds10 = m.quinella_odds10();

    for (int i = 0; i < n; ++i) {
        Runner& ru = R(i);
        // Races 1 to 8 take no draws here; extras() gives them comments from its own stream.
        if (race.number < 9) continue;
        ru.comment1 = std::string(kStable1[rng_.below(4)]) + kStable2[rng_.below(4)];
        ru.comment2 = ru.place == 1 ? kJockeyWin[rng_.below(2)] : ru.place <= 3 ? kJockeyNear[rng_.below(2)] : kJockeyLost[rng_.below(3)];
        if (ru.scratched) ru.comment2.clear();  // no ride, no words
    }
    for (int i = 0; i < n; ++i) {
        Horse& h = w_.horses[static_cast<size_t>(R(i).horse)];
        // Done for a scratched horse as well, so its rest, runs and ability develop as if it had
        // started and later fields do not shift.
        h.last_run_day = race.day;
        h.runs.push_back(race.runners[static_cast<size_t>(i)]);
        h.ability += 0.02;
    }
}

// Class steps of a race for its workouts: 0 newcomers and maidens to 5 G1.
int class_step(const Race& race) {
    // Any grade outranks the conditions. The codes not named below, such as "00001" and "00003",
    // end at 0.
    if (race.grade != ' ') return race.grade == '0' ? 5 : 4;
    if (race.condition == "00004") return 3;
    if (race.condition == "16000") return 2;
    if (race.condition == "10000" || race.condition == "05000") return 1;
    return 0;
}

}  // namespace

// The expected time for four furlongs in tenths of a second, shorter for better class and ability
// and longer on softer going. A G1 horse of ability 1.5 on going '0' gives 540 - 20 - 9 = 511.
int workout_base4f10(const Race& race, double ability) {
    return static_cast<int>(std::lround(540 - 4 * class_step(race) - 6 * ability + 3 * (race.going - '0')));
}

namespace {

// What the cards and results show beside the race itself: speed figures,
// first furlongs, lanes, marks, jockey changes and workouts. A stream of its
// own, so the races are drawn exactly as without it.
void Builder::derive() {
    // Runs after every race is settled, since it reads times, corners and laps. The stream starts
    // from the seed alone, so draws added here alter what this method makes but no race.
    Rng rng(o_.seed * 0x2545F4914F6CDD1Dull + 0x51ED);
    static const char* const kNotes[] = {"単走", "併せ馬で先着", "併せ馬で同入", "併せ馬で遅れ", "単走で軽め"};
    for (Race& race : w_.races) {
        // The leader's first 600 m from the laps, a 100 m first lap counting half.
        auto lap = [&](int i) { return std::stoi(race.laps.substr(static_cast<size_t>(3 * i), 3)); };
        // Laps are stored as three digits each, in tenths of a second, without separators.
        int laps = static_cast<int>(race.laps.size() / 3);
        if (laps >= 4) {
            race.front3f10 = lap(0) + lap(1) + lap(2);
            // At 1700 m the first lap covers 100 m, so three laps make 500 m and half of the
            // fourth supplies the rest, rounded up.
            if (race.distance % 200) race.front3f10 += (lap(3) + 1) / 2;
        }
        int n = static_cast<int>(race.runners.size());
        std::vector<int> by_forecast(static_cast<size_t>(n));
        std::iota(by_forecast.begin(), by_forecast.end(), 0);
        auto R = [&](int i) -> Runner& { return w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])]; };
        // A scratched runner (no forecast) has no mark.
        std::stable_sort(by_forecast.begin(), by_forecast.end(), [&](int a, int b) {
            return R(a).scratched != R(b).scratched ? R(b).scratched : R(a).forecast10 < R(b).forecast10;
        });
        // Marks go to the five shortest forecasts, the fourth and fifth sharing '3'.
        for (int k = 0; k < n && k < 5; ++k)
            if (!R(by_forecast[static_cast<size_t>(k)]).scratched) R(by_forecast[static_cast<size_t>(k)]).mark = "01233"[k];
        double standard = race.distance * (race.surface == '1' ? 0.0600 : 0.0630) * 10 * (1 + (race.going - '0') * 0.005);
        for (int i = 0; i < n; ++i) {
            Runner& ru = R(i);
            const Horse& h = w_.horses[static_cast<size_t>(ru.horse)];
            // Running the standard time gives 80. One second is worth 10 points at 2000 m and 20
            // at 1000 m, so a given gap counts for more in a short race.
            ru.speed = std::clamp(static_cast<int>(std::lround(80 + (standard - ru.time10) * 2000.0 / race.distance)), 1, 150);
            // Slot 0 is empty in a race of two corners, where slot 2 is the first one passed.
            int first = ru.corners[0] ? ru.corners[0] : ru.corners[2];
            // The leader has the race's own figure and each place behind adds 0.2 s: fifth at the
            // first corner is 0.8 s slower.
            ru.first3f10 = race.front3f10 + 2 * std::max(first - 1, 0);
            ru.lane = static_cast<char>('0' + std::clamp(h.style + rng.range(-1, 1), 0, 4));
            if (ru.scratched) {
                // It did not run: no figure, no furlongs, no lane.
                ru.speed = ru.first3f10 = 0;
                ru.lane = ' ';
            }
            if (rng.chance(0.02)) {
                // The card named another jockey of that racecourse's day, one
                // without a ride in the race.
                std::vector<int> course;
                const std::vector<int>& slots = day_slots(race.date);
                for (int j = 0; j < static_cast<int>(slots.size()); ++j)
                    if (slots[static_cast<size_t>(j)] == race.slot) course.push_back(j);
                // Gives up after 20 tries, and the runner then simply has no change. The list is
                // not empty, since this race's own riders come from the same slot.
                for (int tries = 0; tries < 20 && ru.card_jockey < 0; ++tries) {
                    int j = course[static_cast<size_t>(rng.below(static_cast<int>(course.size())))];
                    bool rides = false;
                    for (int rr : race.runners) rides = rides || w_.runners[static_cast<size_t>(rr)].jockey == j;
                    if (!rides) ru.card_jockey = j;
                }
            }
            // Cleared after the draws rather than skipping them, so the stream goes on as for any
            // other runner.
            if (ru.scratched) ru.card_jockey = -1;
            // Three workouts, on the Wednesdays before the race.
            const Week& week = w_.weeks[static_cast<size_t>(race.week)];
            int base = workout_base4f10(race, h.ability);
            for (int k = 0; k < 3; ++k) {
                Workout wo;
                // Three days before the Saturday is a Wednesday, for Sunday races too. k = 0 is
                // the latest workout.
                wo.date = day_to_date(week.sat_day - 3 - 7 * k);
                wo.rider = k == 0 && rng.chance(0.3) ? ru.jockey : -1;
                wo.course = rng.chance(0.6) ? 0 : 1;
                wo.going = "0001"[rng.below(4)];
                wo.effort = k == 0 ? rng.below(3) : rng.below(2);
                // Harder work is faster by 0.4 s for each step of effort.
                int t4 = base - 4 * wo.effort + rng.range(-5, 5);
                if (wo.course == 0) {
                    wo.times10[4] = t4;
                } else {
                    // The woodchip runs from six furlongs.
                    t4 += 10;
                    // The woodchip time is a second slower, which the comparison of workouts below
                    // takes off again.
                    wo.times10[4] = t4;
                    wo.times10[3] = t4 + 125 + rng.range(-4, 4);
                    wo.times10[2] = wo.times10[3] + 135 + rng.range(-4, 4);
                }
                // The shorter sections are shares of the four furlongs: 520 gives 384 and 119
                // before the drawn tenths.
                wo.times10[5] = t4 * 74 / 100 + rng.range(-3, 3);
                wo.times10[6] = t4 * 23 / 100 + rng.range(-2, 2);
                wo.lane = static_cast<char>('0' + rng.below(4));
                wo.note = kNotes[rng.below(5)];
                ru.workouts.push_back(std::move(wo));
            }
            int latest = ru.workouts[0].times10[4] - (ru.workouts[0].course ? 10 : 0);
            int before = ru.workouts[1].times10[4] - (ru.workouts[1].course ? 10 : 0);
            // Compares the last two workouts: '4' when more than half a second faster than the one
            // before, '3' when more than that slower, else '2'.
            ru.trend = latest < before - 5 ? '4' : latest > before + 5 ? '3' : '2';
            int edge = latest - base;
            // Measured against the expected time: -8 gives A, -6 to -1 B, 0 to 5 C, and 6 or more
            // D.
            ru.grade = edge < -6 ? 'A' : edge < 0 ? 'B' : edge < 6 ? 'C' : 'D';
        }
    }
}

// What the world shows beside its races, drawn from their state and from a
// random stream of its own (the races and the fields of derive() stay as
// they were): blinkers, the standard times and record holders of every
// race, the notes of its start, comments of every race and the memos for
// the next race.
void Builder::extras() {
    // Must follow derive(), whose changes of jockey become notes here.
    Rng rng(o_.seed * 0x9E3779B97F4A7C15ull + 0xC0FFEEull);
    for (Horse& h : w_.horses) h.blinkers = rng.chance(0.08);
    static const char* const kScratch[] = {"疾病", "右前肢跛行", "感冒", "左前肢挫創"};
    static const char* const kChange[] = {"負傷", "体調不良"};
    static const char* const kMemo[] = {"距離短縮で。", "叩いて上積み。", "広いコース向き。", "重い馬場は不向き。"};
    // The fastest winners so far: by course (place, surface, distance), by
    // surface and distance anywhere, and by graded race.
    std::map<int, int> course_best, jra_best;
    std::map<std::string, int> race_best;
    // Looks up the runner holding a record, -1 when there is none yet.
    auto held = [](const auto& m, const auto& key) {
        auto it = m.find(key);
        return it == m.end() ? -1 : it->second;
    };
    for (Race& race : w_.races) {
        double rate = race.surface == '1' ? 0.0600 : 0.0630;
        race.standard10[0] = static_cast<int>(std::lround(race.distance * rate * 10));
        // The second standard is 1.5 percent slower than the first.
        race.standard10[1] = static_cast<int>(std::lround(race.distance * rate * 10 * 1.015));
        // Packs the parts into one number, which works as distances stay below 10000: turf 1600 m
        // is 11600, and at place 4 it is 411600.
        int jk = (race.surface - '0') * 10000 + race.distance, ck = race.place * 100000 + jk;
        // The holders are read before this race's own result is entered below, so a race shows the
        // records it was run against.
        race.course_record = held(course_best, ck);
        race.record_kind = race.course_record >= 0 ? '1' : '0';
        race.jra_record = held(jra_best, jk);
        race.race_record = race.grade != ' ' ? held(race_best, race.name) : -1;
        auto R = [&](int i) -> Runner& { return w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])]; };
        auto name = [&](const Runner& ru) { return w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)].name; };
        int n = static_cast<int>(race.runners.size());
        for (int i = 0; i < n; ++i) {
            Runner& ru = R(i);
            std::string number = std::to_string(ru.number);
            if (ru.scratched) race.notes.push_back(number + "番" + name(ru) + "は出走取消（" + kScratch[rng.below(4)] + "）");
            if (ru.card_jockey >= 0)
                race.notes.push_back("騎手変更　" + number + "番" + name(ru) + "　" +
                                     w_.jockeys[static_cast<size_t>(ru.card_jockey)].short_name + "→" +
                                     w_.jockeys[static_cast<size_t>(ru.jockey)].short_name + "（" + kChange[rng.below(2)] + "）");
            if (race.number < 9) {
                // Races 9 to 12 drew their comments with the race.
                ru.comment1 = std::string(kStable1[rng.below(4)]) + kStable2[rng.below(4)];
                ru.comment2 = ru.place == 1 ? kJockeyWin[rng.below(2)] : ru.place <= 3 ? kJockeyNear[rng.below(2)] : kJockeyLost[rng.below(3)];
                if (ru.scratched) ru.comment2.clear();
            }
            if (ru.scratched) continue;
            // The memo for its next race, from how it ran.
            if (ru.place == 1) ru.memo = race.grade != ' ' ? "重賞でも通用。次も上位争い。" : "昇級しても通用の内容。";
            else if (ru.corners[3] - ru.place >= 4) ru.memo = "末脚は確か。展開ひとつで。";
            else if (ru.corners[3] > 0 && ru.corners[3] <= 2 && ru.place >= 6) ru.memo = "先手を取れれば粘れる。";
            else if (ru.place <= 3) ru.memo = "好走続く。次も勝ち負け。";
            else ru.memo = kMemo[rng.below(4)];
        }
        int win = race.runners[static_cast<size_t>(race.order[0])];
        auto faster = [&](int holder) {
            // An equal time does not count, so the earlier holder keeps the record.
            return holder < 0 || w_.runners[static_cast<size_t>(win)].time10 < w_.runners[static_cast<size_t>(holder)].time10;
        };
        if (faster(race.course_record)) course_best[ck] = win;
        if (faster(race.jra_record)) jra_best[jk] = win;
        if (race.grade != ' ' && faster(held(race_best, race.name))) race_best[race.name] = win;
    }
}

// The order matters: the calendar must stand before the crops, whose size depends on it, and the
// last date must be known before the first race is run, as run_race looks at it. derive() and
// extras() come after the empty races are gone.
World Builder::run() {
    make_people();
    make_lines();
    make_calendar();
    // Crops sized so that a weekend finds enough rested horses and a horse
    // runs about six times a season.
    size_t per_weekend = w_.weeks.empty() ? 0 : w_.weeks.front().races.size() * 12;
    size_t per_season = w_.weeks.size() / static_cast<size_t>(std::max(o_.seasons, 1)) * per_weekend;
    // The larger of two needs: three quarters of a weekend's starts, or a season's starts shared
    // over the crops. Three racecourses make 72 * 12 = 864 starts a weekend; over 51 weekends
    // 44064 / 24 = 1836, so 1844 foals. A season of one weekend takes the other branch, 648 + 8 =
    // 656.
    crop_size_ = static_cast<int>(std::max(per_weekend * 3 / 4, per_season / 24)) + 8;
    // The first crop is six years old in the first season, the last turns two in the final one.
    int first_crop = o_.first_year - 6, last_crop = o_.first_year + o_.seasons - 3;
    for (int y = first_crop; y <= last_crop; ++y) make_crop(y, crop_size_);
    // Each season's masters: the horses of racing age that year.
    for (int s = 0; s < o_.seasons; ++s) {
        std::vector<int> active;
        for (int h = 0; h < static_cast<int>(w_.horses.size()); ++h) {
            int age = o_.first_year + s - w_.horses[static_cast<size_t>(h)].birth / 10000;
            if (age >= 2 && age <= 7) active.push_back(h);
        }
        w_.season_horses.push_back(std::move(active));
    }
    for (const Race& race : w_.races) last_date_ = std::max(last_date_, race.date);
    for (Race& race : w_.races) run_race(race);
    // Races that found too few horses are not run.
    std::vector<int> remap(w_.races.size(), -1);
    std::vector<Race> kept;
    for (size_t i = 0; i < w_.races.size(); ++i) {
        // Tested before the race is moved from, when its runner list is still its own.
        if (w_.races[i].runners.empty()) continue;
        remap[i] = static_cast<int>(kept.size());
        kept.push_back(std::move(w_.races[i]));
    }
    w_.races = std::move(kept);
    // Every runner belongs to a kept race, because run_race adds none to a race it gives up, so no
    // -1 is stored here.
    for (Runner& ru : w_.runners) ru.race = remap[static_cast<size_t>(ru.race)];
    for (Week& wk : w_.weeks) {
        std::vector<int> races;
        for (int r : wk.races)
            if (remap[static_cast<size_t>(r)] >= 0) races.push_back(remap[static_cast<size_t>(r)]);
        wk.races = std::move(races);
    }
    derive();
    extras();
    // Special registrations: graded races two weeks ahead.
    for (size_t wi = 0; wi < w_.weeks.size(); ++wi) {
        // Looks one and two weeks ahead, stopping at the end of the calendar. The indexes are the
        // renumbered ones, so this has to come after the remapping.
        for (size_t ahead = wi + 1; ahead <= wi + 2 && ahead < w_.weeks.size(); ++ahead)
            for (int r : w_.weeks[ahead].races)
                if (w_.races[static_cast<size_t>(r)].grade != ' ') w_.weeks[wi].specials.push_back(r);
    }
    // w_ is a member, so without the move the whole world would be copied. The builder is spent
    // afterwards.
    return std::move(w_);
}

}  // namespace

// Twelve digits that identify a race: place 4, 29 May 2005, race 11 gives "042005052911". run_race
// derives scratches from it, so a change of its form would scratch other horses.
std::string Race::race_code() const { return digits(place, 2) + digits(date, 8) + digits(number, 2); }

// Returns for each jockey a slot from 0 to places - 1, the same numbering as Race::slot. It uses a
// hash and no random stream, so a finished world gives the same answer as during its making.
std::vector<int> jockey_slots(const World& world, int date) {
    // The jockeys in an order of the day's own, then dealt out to the
    // racecourses in turn, so each course has a third (a half, all) of them.
    int places = std::clamp(world.options.places, 1, 3);
    std::vector<std::pair<std::uint64_t, int>> order;
    for (int j = 0; j < static_cast<int>(world.jockeys.size()); ++j)
        order.push_back({hash_of(std::to_string(world.options.seed) + " " + std::to_string(date) + " " +
                                 world.jockeys[static_cast<size_t>(j)].code),
                         j});
    std::sort(order.begin(), order.end());
    std::vector<int> slots(world.jockeys.size());
    // Dealing by position in the hashed order keeps the groups within one of each other in size:
    // 60 jockeys over three racecourses are 20 each.
    for (size_t k = 0; k < order.size(); ++k) slots[static_cast<size_t>(order[k].second)] = static_cast<int>(k) % places;
    return slots;
}

const char* place_name(int place) { return place >= 0 && place < 10 ? kPlaceNames[place] : "????"; }

// Civil dates from day numbers (days since 1970-01-01).
int day_to_date(int z) {
    // Moves day 0 to 1 March of year 0. Years counted from March have the leap day at their end,
    // so month lengths follow one formula. Day 0 leads to year 1969, day 306 of it, and comes out
    // as 19700101.
    z += 719468;
    // Division cuts towards zero, so earlier days are shifted first to land in the right span of
    // 400 years.
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int y = yoe + era * 400;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    int d = doy - (153 * mp + 2) / 5 + 1;
    int m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year that began before, so the calendar year is one
    // more.
    return (y + (m <= 2)) * 10000 + m * 100 + d;
}

// The inverse of day_to_date. It does not test whether the date exists; the parts are simply put
// through the same March-based count, 19700101 giving 0.
int date_to_day(int date) {
    int y = date / 10000, m = date / 100 % 100, d = date % 100;
    y -= m <= 2;
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Does not look at the limits itself; the caller passes the options through check_options first.
World generate(const Options& options) { return Builder(options).run(); }

// Returns an empty text when the options can be used, otherwise the first problem found as a
// message.
std::string check_options(const Options& o) {
    if (o.seasons < 1 || o.seasons > 30)
        return "the number of seasons must be 1 to 30, not " + std::to_string(o.seasons);
    if (o.first_year < 1986 || o.first_year > 2099)
        return "the first year must be 1986 to 2099, not " + std::to_string(o.first_year);
    // Both numbers have been limited above, so the sum cannot overflow. A start in 2090 allows ten
    // seasons, the last in 2099.
    if (o.first_year + o.seasons - 1 > 2099)
        return "the last season would be " + std::to_string(o.first_year + o.seasons - 1) + ", after 2099";
    if (o.weekends < 0 || o.weekends > 53)
        return "the weekends of a season must be 0 (all) to 53, not " + std::to_string(o.weekends);
    if (o.places < 1 || o.places > 3)
        return "the racecourses of a weekend must be 1 to 3, not " + std::to_string(o.places);
    return {};
}

// Returns an empty text when the output can be written, else the reason. It creates nothing, so
// the folder may still be missing afterwards.
std::string check_output(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(folder), ec);
    if (folder.empty() || ec) return "no output folder given";
    // The folder itself when it exists, else the nearest folder above it.
    fs::path probe = p;
    while (!fs::exists(probe, ec) && probe.has_parent_path() && probe.parent_path() != probe) probe = probe.parent_path();
    // Catches a path that leads through an existing plain file.
    if (!fs::is_directory(probe, ec)) return probe.string() + " is not a folder";
    // Making an entry in a folder takes both write and search permission, so both are asked for.
    if (::access(probe.c_str(), W_OK | X_OK) != 0) return "cannot write into " + probe.string();
    return {};
}

}  // namespace tfworld
