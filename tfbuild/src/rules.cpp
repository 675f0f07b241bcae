// The builder's rules: settings, slider, progress, the automatic series,
// item counts and the racecourse bits.
#include "tfbuild/rules.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tfcore/KTheories.h"
#include "tfcore/KTheoryMaker.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfbuild {

namespace {

// Turns stored settings, slider positions and run results into the decisions of a build: what to
// weigh, when a series stops, what is saved and which items and names are accepted. Settings live
// under the two profile sections named here, and a number outside its limits is read as the
// default. Slider positions run from 0 to 200, and both the linear and the random choice yield
// such positions. Apart from the profile, the state that changes belongs to the caller: the linear
// position and the random generator.
constexpr const char* mth = "mth";
constexpr const char* mthauto = "mthauto";

// A stored number within lo..hi, else the default.
int ranged(const char* section, const char* key, int def, int lo, int hi) {
    int v = win::get_profile_int(section, key, def);
    return v < lo || v > hi ? def : v;
}

}  // namespace

const char* const place_names[place_count] = {"札幌", "函館", "福島", "新潟", "東京",
                                              "中山", "中京", "京都", "阪神", "小倉"};
const char* const place_codes[place_count] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};

BuilderSettings read_builder_settings() {
    BuilderSettings s;
    // An untouched instance supplies the fallback values, so a default is written down only in the
    // struct's own initialisers.
    const BuilderSettings d;
    s.loopcnt = ranged(mth, "loopcnt", d.loopcnt, 0, loopcnt_max);
    s.kaimax = ranged(mth, "kaimax", d.kaimax, 0, kaimax_max);
    s.tekimax = ranged(mth, "tekimax", d.tekimax, 0, tekimax_max);
    std::string items;
    // Bytes of another length are not the item table this dialog writes.
    if (win::get_profile_binary(mth, "items", items) && items.size() == item_bytes)
        std::memcpy(s.items, items.data(), item_bytes);
    s.sinu = ranged(mth, "sinu", d.sinu, 0, 1);
    s.loop = ranged(mthauto, "loop", d.loop, loop_min, loop_max);
    s.sthc = ranged(mthauto, "sthc", d.sthc, 0, sthc_max);
    s.tht = ranged(mthauto, "tht", d.tht, 0, rate_max);
    s.thk = ranged(mthauto, "thk", d.thk, 0, return_max);
    s.tht2 = ranged(mthauto, "tht2", d.tht2, 0, rate_max);
    s.thk2 = ranged(mthauto, "thk2", d.thk2, 0, return_max);
    std::string name = win::get_profile_string(mthauto, "name", d.name);
    // An overlong name is dropped whole, not cut, and s.name keeps its default.
    if (name.size() <= static_cast<std::size_t>(name_bytes)) s.name = name;
    s.selend = ranged(mthauto, "selend", d.selend, 0, 1);
    s.selparam = ranged(mthauto, "selparam", d.selparam, 0, 2);
    s.save = ranged(mthauto, "save", d.save, 0, 5);
    s.sleep = ranged(mthauto, "sleep", d.sleep, 0, sleep_max);
    return s;
}

void write_builder_settings(const BuilderSettings& s, bool with_items) {
    win::write_profile_int(mth, "loopcnt", s.loopcnt);
    win::write_profile_int(mth, "kaimax", s.kaimax);
    win::write_profile_int(mth, "tekimax", s.tekimax);
    if (with_items) win::write_profile_binary(mth, "items", s.items, item_bytes);
    win::write_profile_int(mth, "sinu", s.sinu);
    win::write_profile_int(mthauto, "loop", s.loop);
    win::write_profile_int(mthauto, "sthc", s.sthc);
    win::write_profile_int(mthauto, "tht", s.tht);
    win::write_profile_int(mthauto, "thk", s.thk);
    win::write_profile_int(mthauto, "tht2", s.tht2);
    win::write_profile_int(mthauto, "thk2", s.thk2);
    win::write_profile_string(mthauto, "name", s.name.c_str());
    win::write_profile_int(mthauto, "selend", s.selend);
    win::write_profile_int(mthauto, "selparam", s.selparam);
    win::write_profile_int(mthauto, "save", s.save);
    win::write_profile_int(mthauto, "sleep", s.sleep);
}

// The second label is truncated and the first is its complement, so the pair adds up to 100:
// position 101 gives 50.5, shown as 50 and 50.
RatioLabels ratio_labels(int pos) {
    int b = static_cast<int>(pos * 0.005 * 100);
    return {100 - b, b};
}

// Unlike the labels, the weights are not rounded to whole percents: position 150 gives 0.25 and
// 0.75.
Weights ratio_weights(int pos) {
    double r = pos * 0.005;
    return {1 - r, r};
}

// With no usable total the divisor is INT_MAX, so early progress shows as 0 and nothing divides by
// zero. The product is 64-bit because pos * 100 can exceed an int. A pos beyond total gives more
// than 100.
int progress_percent(int pos, int total) {
    if (pos == 0) return 0;
    if (total <= 0) total = INT_MAX;
    return static_cast<int>(static_cast<std::int64_t>(pos) * 100 / total);
}

// Returns the present position and then advances the caller's. Five runs step by 200 / 4 = 50 and
// give 0, 50, 100, 150, 200, after which 250 wraps to 0. The division truncates, so four runs step
// by 66 and end at 198. A count below 2 has no step, and the next position is simply the far end.
int next_linear_position(int& linear_pos, int loop, int sthc, int selend) {
    int p = linear_pos;
    int c = selend == 0 ? loop : sthc;
    if (c < 2)
        linear_pos = ratio_max;
    else
        linear_pos += ratio_max / (c - 1);
    if (linear_pos > ratio_max) linear_pos = 0;
    return p;
}

int random_position(KMakerRandom& random) {
    // r / 32767 x 200 with r of 15 bits: 0 to 200 inclusive.
    return static_cast<int>(static_cast<std::int64_t>(random.next()) * ratio_max / 32767);
}

// Mode 0 counts runs and mode 1 counts saved theories, so a mode 1 series goes on while its
// results fail the save rule. Another mode does not end here.
bool series_ends(int selend, int runs, int saved, int loop, int sthc) {
    if (selend == 0) return runs >= loop;
    if (selend == 1) return saved >= sthc;
    return false;
}

// The limits are inclusive. Rules 1 and 2 use tekimax and kaimax, rules 3 to 5 the separate
// thresholds, and an unknown rule saves nothing.
bool save_rule_holds(int rule, double hit, double ret, const SaveThresholds& t) {
    switch (rule) {
        case 0: return true;
        case 1: return hit >= t.tekimax;
        case 2: return ret >= t.kaimax;
        case 3: return hit >= t.tht;
        case 4: return ret >= t.thk;
        case 5: return hit >= t.tht2 && ret >= t.thk2;
        default: return false;
    }
}

std::string format(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    int n = std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    if (n < 0) return {};
    // vsnprintf returns the length it wanted, not what it wrote, so a longer result is limited to
    // the 511 bytes in the buffer.
    return std::string(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

std::string auto_title(std::string_view stem, int number, double hit, double ret) {
    // A string_view need not end in a NUL, which %s needs, hence the copy. Stem "A", number 3 and
    // rates 45.7 and 102.9 give "A3(45-102)".
    std::string s(stem);
    return format("%s%d(%d-%d)", s.c_str(), number, static_cast<int>(hit), static_cast<int>(ret));
}

// A zero byte means the item is in use. The array must hold theorynomax entries.
int usable_item_count(const unsigned char* item_off) {
    int n = 0;
    for (int i = 0; i < KTheories::theorynomax; ++i) n += item_off[i] == 0;
    return n;
}

// A remake passes the first test with enough items of its own or enough usable ones; sinu asks for
// enough usable ones in either case.
bool enough_items(int remake, int remake_item_count, int sinu, int usable) {
    if (remake && remake_item_count < min_items && usable < min_items) return false;
    return !(sinu && usable < min_items);
}

bool race_name_acceptable(std::string_view name) {
    if (name.size() > static_cast<std::size_t>(name_bytes)) return false;
    if (!name.empty() && (name[0] == ' ' || name[0] == '\t')) return false;
    // "&" and "=" are the condition's own separators; a CP932 trail byte is
    // never one of them, so a byte search is exact.
    return name.find('&') == std::string_view::npos && name.find('=') == std::string_view::npos;
}

std::string cut_cp932(std::string_view text, std::size_t n) { return std::string(text.substr(0, win::whole_chars(text, n))); }

}  // namespace tfbuild
