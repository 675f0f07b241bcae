#pragma once
// A synthetic racing world, made from a seed: racecourses and a calendar of
// meeting days, sires with their lines, dams, racehorses with five
// generations of pedigree, jockeys and stables, race cards, results, odds,
// payouts, comments and special registrations that agree with each other.
// Every text is CP932, as the records hold it. The same seed and options
// always give the same world, byte for byte.
#include <cstdint>
#include <string>
#include <vector>

namespace tfworld {

struct Options {
    std::uint64_t seed = 1;
    int seasons = 1;
    int first_year = 2008;
    int weekends = 0;  // race weekends per season; 0 = the whole year
    int places = 3;    // racecourses running each weekend (1 to 3)
};

// A horse in some pedigree: racehorse, sire, dam or older ancestor.
struct Node {
    std::string code;   // 7 characters
    std::string name;   // katakana
    std::string ename;  // Roman letters
    int sire = -1;      // node indices; -1 unknown
    int dam = -1;
    int birth_year = 0;
    bool male = true;
    bool imported = false;
    std::string color;  // 2-digit coat code
    std::string family;  // female family number, from the dam (up to 3 characters)
    std::string birthplace;  // 3-digit birthplace code (code_files(): ZQSANTI)
};

struct Person {
    std::string code;   // 5 characters
    std::string name;   // family and given name with a full-width space
    std::string short_name;
    std::string kana;
    char touzai = '1';  // '1' west (Ritto), '2' east (Miho), as the TOUZAI codes
    int birth = 0;      // yyyymmdd
    int debut = 0;      // year
    int stable = -1;    // jockeys: their stable
};

struct Horse {
    int node = -1;
    char sex = '0';         // '0' colt, '1' filly, '2' gelding (the SEIBET codes)
    int sire = -1;          // index into World::sires
    int stable = -1;
    std::string owner, breeder;
    double ability = 0;
    int style = 0;          // 0 front runner .. 3 closer
    int weight = 470;       // body weight, kg
    int birth = 0;          // yyyymmdd
    int last_run_day = -1000;  // day number of its last run
    std::vector<int> runs;  // runner indices, oldest first
    std::string mark = "00";  // horse mark code (UMAKICD, code_files(): ZQUMAKI)
    bool blinkers = false;    // races in blinkers (BLINK '1')
};

struct Payout {
    std::string combo;  // horse or bracket numbers, 2 digits each
    long long yen = 0;  // per 100 yen
    int popularity = 0;
};

// Bet kinds in the order of the results record's payout block.
enum BetKind { kWin, kPlace, kBracket, kQuinella, kWide, kExacta, kTrio, kTrifecta, kBetKinds };

struct Race {
    int place = 0;     // racecourse code 0 to 9
    int year = 0;      // meeting year
    int kai = 0;       // meeting number of the place in the year
    int nichi = 0;     // day of the meeting
    int number = 0;    // race number 1 to 12
    int date = 0;      // yyyymmdd
    int day = 0;       // day number (days since 1970-01-01)
    int weekday = 6;   // 6 Saturday, 0 Sunday
    int week = 0;      // index into World::weeks
    int slot = 0;      // which of the day's racecourses it is run at, 0 to places-1
    std::string name;  // TOKU15; empty for a race known by its conditions only
    std::string short_name;
    char grade = ' ';  // '0' G1, '1' G2, '2' G3, ' ' none
    char surface = '1';  // '1' turf, '0' dirt (the SHIBADA codes)
    int distance = 1600;
    int age = 3;       // 2: two-year-olds, 3: three-year-olds, 13: 3 and up, 14: 4 and up
    std::string condition;  // JYOKEN1: "00001" newcomers, "00003" maidens, "05000", "10000",
                            // "16000" (prize-money classes), "00004" open
    char weather = '0';     // TENKI: '0' fine, '1' cloudy, '2' rain
    char going = '0';       // BABA: '0' good to '3' heavy
    char pace = '1';        // PACE: '0' fast, '1' middle, '2' slow
    int start_time = 1000;  // hhmm
    std::vector<int> runners;  // indices into World::runners, by horse number
    std::vector<int> order;    // runner indices by finishing place
    std::vector<Payout> payouts[kBetKinds];
    std::vector<int> bracket_odds10;  // 36 bracket pairs, 0 when not sold
    std::vector<int> quinella_odds10;  // i<j pairs by horse number, row by row
    std::vector<double> chances;  // the market's win probabilities by horse number
    std::string laps;          // lap times, tenths
    std::string passing[4];    // corner passing orders

    std::string race_code() const;  // RaceCode: place, date, race number

    char usa = '0';      // USA: '0' right-handed, '1' left-handed
    char utisoto = '0';  // UTISOTO: '0' inner course, '1' outer, '2' outer to inner
    char rail = ' ';     // COURSE: turf rail '0' A, '1' B; blank on dirt
    int front3f10 = 0;   // the leader's first three furlongs, tenths

    // A runner scratched on the day before the race (index into runners,
    // -1 none): on the card with its number, no odds ('/'), no result.
    int scratched = -1;
    // Filled after the races are run, from the world's state.
    int standard10[2] = {0, 0};  // STIMER, STIMEO: standard times on good and on heavy going
    // Reference times: the course record ('1', a runner index) or, when the
    // course has none yet, its standard time ('0', no runner); the fastest
    // winner of the surface and distance anywhere (KR) and of this race's
    // earlier editions (RR); each the holder before this race, -1 none.
    char record_kind = '0';  // CRECFLG
    int course_record = -1, jra_record = -1, race_record = -1;
    std::vector<std::string> notes;  // HSOU1 to HSOU6: what happened at the start (CP932)
    int starters() const { return static_cast<int>(runners.size()) - (scratched >= 0 ? 1 : 0); }
};

// A workout before a race, as the race card's training blocks show it.
struct Workout {
    int date = 0;         // yyyymmdd
    int rider = -1;       // jockey index; -1 a stable hand
    int course = 0;       // 0 hill, 1 woodchip, 2 turf, 3 dirt
    char going = '0';     // BABA code
    int times10[7] = {};  // 8F, 7F, 6F, 5F, 4F, 3F, 1F, tenths; 0 untimed
    char lane = '1';      // ITID4 code of the lane
    int effort = 0;       // 0 easy ("馬なり"), 1 pushed ("強め"), 2 all out ("一杯")
    std::string note;     // CP932, up to 40 bytes
};

struct Runner {
    int race = 0;
    int horse = 0;
    int jockey = 0;
    int frame = 1;
    int number = 1;
    int carried = 550;  // weight carried, 0.1 kg
    int body = 470;     // body weight, kg
    int change = 0;     // body weight change; first_run has none
    // The horse's debut: its first run in the world, in a newcomers' race or
    // by a horse no older than two when the world's first season began (an
    // older horse ran before; its change is from its weight then).
    bool first_run = true;
    int age = 3;
    int odds10 = 10;    // final win odds x 10
    int forecast10 = 10;  // predicted win odds x 10
    int popularity = 1;
    int place = 1;      // finishing place
    int time10 = 0;     // finishing time, tenths of a second
    int diff10 = 0;     // behind the winner, tenths
    int margin = 0;     // margin code to the horse ahead (0 for the winner)
    int corners[4] = {0, 0, 0, 0};
    int last3f10 = 350;
    int rating = 50;
    std::string comment1, comment2;  // stable's and jockey's comments

    // Filled after the races are run, from the world's state and a random
    // stream of their own (the races themselves are drawn as before).
    int card_jockey = -1;  // the jockey the card named, when another rode (KAWARIF)
    int speed = 0;         // speed index of the run (SPSISU)
    int first3f10 = 0;     // its first three furlongs (UZENH3), tenths
    char lane = '2';       // lane at the fourth corner (ITID4 code)
    char mark = ' ';       // the card's prediction mark (BYOSO code), blank for none
    char trend = '2';      // training arrow (TKYAJIR code)
    char grade = 'B';      // training grade, 'A' best to 'D' (the review's verdict)
    std::string review;    // training review (TKA), CP932
    std::vector<Workout> workouts;  // the three latest, newest first

    // comment1 is the stable's talk before the race (DANWA), comment2 the
    // jockey's comment after it (KKCOM), memo the note for the next race
    // (JCOM); a scratched runner has the talk alone.
    std::string memo;
    bool scratched = false;  // scratched on the day before the race: place 0, no time
    bool ran() const { return !scratched; }
};

// A weekend of racing, delivered as one archive.
struct Week {
    int year = 0;
    int saturday = 0;   // yyyymmdd
    int sat_day = 0;    // day number
    std::vector<int> races;
    std::vector<int> specials;  // graded races of the coming weeks nominated now
};

struct World {
    Options options;
    std::vector<Node> nodes;
    std::vector<int> sires;     // node indices of the stallions with runners
    std::vector<Person> jockeys, stables;
    std::vector<Horse> horses;
    std::vector<Race> races;
    std::vector<Runner> runners;
    std::vector<Week> weeks;
    // Horses active in each season (index: season), for the season's masters.
    std::vector<std::vector<int>> season_horses;
};

World generate(const Options& options);

// What the generator cannot make of these options, in one sentence (empty
// when it can make them): seasons 1 to 30, years 1986 to 2099, weekends 0
// to 53, places 1 to 3.
std::string check_options(const Options& options);
// What stops the generator writing into folder (empty when it can): the
// folder, or the nearest folder above it that exists, must be a writable
// folder.
std::string check_output(const std::string& folder);

// The four-furlong hill time, in tenths, that a horse of that ability is
// worked in before that race (slower on a softer going, faster in higher
// classes): a workout's four furlongs are this, less 0.4 s per step of
// effort, within 0.5 s, and 1.0 s more on the woodchip.
int workout_base4f10(const Race& race, double ability);

// The racecourse (slot of Race, 0 to places-1) each jockey rides at on a
// race day, by jockey index: a jockey rides at one racecourse a day.
std::vector<int> jockey_slots(const World& world, int date);

// Racecourse name of a code 0 to 9 (CP932).
const char* place_name(int place);
// yyyymmdd of a day number and back.
int day_to_date(int day);
int date_to_day(int date);

}  // namespace tfworld
