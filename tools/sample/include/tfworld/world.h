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
};

struct Person {
    std::string code;   // 5 characters
    std::string name;   // family and given name with a full-width space
    std::string short_name;
    std::string kana;
    char touzai = '1';  // '1' east (Miho), '2' west (Ritto)
    int birth = 0;      // yyyymmdd
    int debut = 0;      // year
    int stable = -1;    // jockeys: their stable
};

struct Horse {
    int node = -1;
    char sex = '1';         // '1' colt, '2' filly, '3' gelding
    int sire = -1;          // index into World::sires
    int stable = -1;
    std::string owner, breeder;
    double ability = 0;
    int style = 0;          // 0 front runner .. 3 closer
    int weight = 470;       // body weight, kg
    int birth = 0;          // yyyymmdd
    int last_run_day = -1000;  // day number of its last run
    std::vector<int> runs;  // runner indices, oldest first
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
    std::string name;  // TOKU15; empty for a race known by its conditions only
    std::string short_name;
    char grade = ' ';  // '0' G1, '1' G2, '2' G3, ' ' none
    char surface = '1';  // '1' turf, '2' dirt
    int distance = 1600;
    int age = 3;       // 2: two-year-olds, 3: three-year-olds, 13: 3 and up, 14: 4 and up
    std::string condition;  // 5-character condition code
    char weather = '1';
    char going = '1';
    char pace = 'M';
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

// Racecourse name of a code 0 to 9 (CP932).
const char* place_name(int place);
// yyyymmdd of a day number and back.
int day_to_date(int day);
int date_to_day(int date);

}  // namespace tfworld
