#pragma once
// The theory builder's rules as plain functions, so that each is tested
// without a window: its settings in the host's profile, the weight slider's
// labels and weights, the progress bars, the automatic series (weight
// changes, end, save rules, titles), the item counts, and the racecourse
// bits of the race-group pages.
#include <cstdint>
#include <string>
#include <string_view>

class KMakerRandom;

namespace tfbuild {

// ---- settings in the host's profile ("mth", "mthauto") ----------------------

inline constexpr int item_bytes = 256;

struct BuilderSettings {
    int loopcnt = 1000;  // generation limit, 0 to 100000 (0: none)
    int kaimax = 0;      // return-rate target in percent, 0 to 100000
    int tekimax = 0;     // hit-rate target in percent, 0 to 100
    unsigned char items[item_bytes] = {};  // byte i - 1 non-zero: item i left out
    int sinu = 0;        // one item number once only, 0 or 1
    int loop = 20;       // runs of a series, 1 to 99
    int sthc = 5;        // saved theories of a series, 0 to 99
    int tht = 100;       // save rule 3: hit rate, 0 to 100
    int thk = 2000;      // save rule 4: return rate, 0 to 99999
    int tht2 = 100;      // save rule 5: hit rate, 0 to 100
    int thk2 = 2000;     // save rule 5: return rate, 0 to 99999
    std::string name = "自動作成";  // title stem, at most 30 bytes
    int selend = 0;      // 0 after `loop` runs, 1 after `sthc` saves
    int selparam = 0;    // 0 random weights, 1 linear, 2 unchanged
    int save = 0;        // save rule 0 to 5
    int sleep = 0;       // seconds between runs, 0 to 2000
};

// The limits of the edits and of the values read back.
inline constexpr int loopcnt_max = 100000, kaimax_max = 100000, tekimax_max = 100;
inline constexpr int loop_min = 1, loop_max = 99, sthc_max = 99, rate_max = 100, return_max = 99999;
inline constexpr int sleep_max = 2000, name_bytes = 30;

// Reads the settings; a value outside its range (or "items" of another
// length than 256 bytes) reads as its default.
BuilderSettings read_builder_settings();
// Writes the settings; the item bytes only when with_items (not remaking).
void write_builder_settings(const BuilderSettings& s, bool with_items);

// ---- the weight slider ---------------------------------------------------------

inline constexpr int ratio_max = 200;
// The labels beside the slider: b = p x 0.005 x 100 truncated goes to the
// return-rate label, 100 - b to the hit-rate label.
struct RatioLabels {
    int hit;
    int ret;
};
RatioLabels ratio_labels(int pos);
// The builder's weights: 1 - r for the hit rate and r for the return rate,
// r = p x 0.005.
struct Weights {
    double hit;
    double ret;
};
Weights ratio_weights(int pos);

// ---- progress -------------------------------------------------------------------

// A bar's position in percent: pos x 100 / total, 0 when pos is 0; a total
// of 0 or less counts as the largest int.
int progress_percent(int pos, int total);

// ---- the automatic series ---------------------------------------------------------

// The next slider position of the linear mode: answers linear_pos, then
// moves it on by 200 / (c - 1) (c: `loop` when selend is 0, else `sthc`;
// c below 2 sets it to 200); past 200 it goes back to 0.
int next_linear_position(int& linear_pos, int loop, int sthc, int selend);
// A random slider position 0 to 200 from the builder's 15-bit generator.
int random_position(KMakerRandom& random);
// Whether a series ends: selend 0 after `loop` runs, 1 after `sthc` saves,
// any other value never.
bool series_ends(int selend, int runs, int saved, int loop, int sthc);
// Save rule 0 always; 1 hit >= tekimax; 2 return >= kaimax; 3 hit >= tht;
// 4 return >= thk; 5 hit >= tht2 and return >= thk2; any other never.
struct SaveThresholds {
    int tekimax = 0, kaimax = 0, tht = 0, thk = 0, tht2 = 0, thk2 = 0;
};
bool save_rule_holds(int rule, double hit, double ret, const SaveThresholds& t);
// "%s%d(%d-%d)": stem, number, the two rates truncated.
std::string auto_title(std::string_view stem, int number, double hit, double ret);

// ---- items ------------------------------------------------------------------------

inline constexpr int min_items = 10;
// The usable items among item numbers 1 to 134.
int usable_item_count(const unsigned char* item_off);
// The run's first item check: true when the items leave a theory possible.
bool enough_items(int remake, int remake_item_count, int sinu, int usable);

// ---- racecourses of the race-group pages ---------------------------------------------

// The ten racecourses in the betting service's order, bit i of a page's
// racecourse set and index i of the meeting page's combo; bit 10 of the
// date page stands for every racecourse.
inline constexpr int place_count = 10;
inline constexpr int place_all_bit = 10;
inline constexpr int place_all = 1023;
extern const char* const place_names[place_count];
// The racecourse code ("00" to "09") of bit i.
extern const char* const place_codes[place_count];

// ---- texts --------------------------------------------------------------------------

// printf into a string (the line texts, counts and titles).
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
// A race-name text the search condition can carry: at most 30 bytes, no
// ASCII "&", not starting with a blank.
bool race_name_acceptable(std::string_view name);
// Cuts a CP932 text to at most n bytes at a character boundary.
std::string cut_cp932(std::string_view text, std::size_t n);

}  // namespace tfbuild
