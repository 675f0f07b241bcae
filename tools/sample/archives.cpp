// The world as record files in LHA archives. Every field is placed through
// the importers' own record layouts (looked up by name), never by offsets
// kept here.
#include "tfworld/archives.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "codes.h"
#include "lha/ahead.h"
#include "lha/archive.h"
#include "odds_math.h"
#include "recwriter.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_layout.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace tfworld {


namespace {

std::string fmt(const char* f, long long v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string d(long long v, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, v);
    return b;
}
std::string odds_text(int odds10, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%*d.%d", width - 2, odds10 / 10, odds10 % 10);
    return b;
}
// An odds value as the odds columns keep it: zero-padded tenths ("00123"
// for 12.3), '*' and blanks when it does not fit the width, '/' and blanks
// for a cancelled one (-1: a combination with a scratched runner).
std::string tenths(long long odds10, int width) {
    if (odds10 < 0) return "/" + std::string(static_cast<size_t>(width - 1), ' ');
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, odds10);
    if (static_cast<int>(std::strlen(b)) > width) return "*" + std::string(static_cast<size_t>(width - 1), ' ');
    return b;
}
// Place and wide lists give a low and a high value for each combination;
// the odds a combination pays lie between them.
std::string low_high(int odds10, int width) {
    if (odds10 < 0) return tenths(-1, width / 2) + tenths(-1, width / 2);
    int low = std::max(10, odds10 - odds10 / 5), high = odds10 + odds10 / 5;
    return tenths(low, width / 2) + tenths(high, width / 2);
}

// A list over the 18 horse numbers: every combination of r numbers (i<j<k,
// or every ordered one) in ascending order, one entry of width each; the
// combinations of horses in the field take the next of values (which list
// them in the same order), the others stay blank.
std::string list_text(const std::vector<int>& values, int n, int r, bool ordered, int width, bool pairs = false) {
    std::string s;
    size_t next = 0;
    auto emit = [&](bool in_field) {
        if (!in_field) {
            s.append(static_cast<size_t>(width), ' ');
            return;
        }
        if (next >= values.size()) throw std::logic_error("odds list shorter than its field");
        int v = values[next++];
        s += pairs ? low_high(v, width) : tenths(v, width);
    };
    for (int i = 0; i < 18; ++i) {
        if (r == 1) {
            emit(i < n);
            continue;
        }
        for (int j = ordered ? 0 : i + 1; j < 18; ++j) {
            if (j == i) continue;
            if (r == 2) {
                emit(i < n && j < n);
                continue;
            }
            for (int k = ordered ? 0 : j + 1; k < 18; ++k)
                if (k != i && k != j) emit(i < n && j < n && k < n);
        }
    }
    if (next != values.size()) throw std::logic_error("odds list longer than its field");
    return s;
}

// The forecast of a list: the final odds a tenth higher, within the cap.
std::vector<int> forecast(std::vector<int> v, int cap) {
    for (int& o : v)
        if (o > 0) o = std::min(o * 11 / 10, cap);
    return v;
}

// Margin codes 01 to 21 in words.
const char* const kMarginWords[] = {"",         "ハナ",         "アタマ",       "クビ",     "１／２馬身", "３／４馬身",
                                    "１馬身",   "１馬身１／４", "１馬身１／２", "１馬身３／４", "２馬身",     "２馬身１／２",
                                    "３馬身",   "３馬身１／２", "４馬身",       "５馬身",   "６馬身",     "７馬身",
                                    "８馬身",   "９馬身",       "１０馬身",     "大差"};

const tfstore::RecordLayout& layout(const char* name) {
    const tfstore::RecordLayout* l = tfstore::find_layout(name);
    if (!l) throw std::runtime_error(std::string("no record layout ") + name);
    return *l;
}

// The fields of a layout by name, indexed once: every record names the same
// fields again. The first field of a name wins, as with tfstore::find_field.
const tfstore::Field* named_field(const tfstore::RecordLayout& l, std::string_view name) {
    static std::unordered_map<const tfstore::RecordLayout*,
                              std::unordered_map<std::string_view, const tfstore::Field*>>
        index;
    auto [fields, fresh] = index.try_emplace(&l);
    if (fresh)
        for (const tfstore::Field& f : l.fields) fields->second.try_emplace(f.name, &f);
    auto it = fields->second.find(name);
    return it == fields->second.end() ? nullptr : it->second;
}

// A record filled by field names of its layout, with CP932 texts.
class Rec {
public:
    explicit Rec(const char* layout_name) : l_(&layout(layout_name)), r_(*l_) {}

    // Later names refer to the fields of this block copy; top() goes back.
    Rec& in(const char* block, int index) {
        const tfstore::Block* b = tfstore::find_block(*l_, block);
        if (!b || index < 0 || index >= b->count) throw std::runtime_error(std::string("no block ") + block);
        scope_ = b->layout;
        base_ = b->offset + b->stride * index;
        return *this;
    }
    Rec& top() {
        scope_ = nullptr;
        base_ = 0;
        return *this;
    }
    bool has(std::string_view name) const { return named_field(cur(), name) != nullptr; }
    bool has_block(const char* block) const { return tfstore::find_block(*l_, block) != nullptr; }

    Rec& t(std::string_view name, std::string_view cp932) { return text(field(name), cp932); }
    Rec& n(std::string_view name, long long v) { return number(field(name), v); }
    // As t and n, for a field that only some layouts have.
    Rec& opt_t(std::string_view name, std::string_view cp932) {
        if (const tfstore::Field* f = named_field(cur(), name)) text(*f, cp932);
        return *this;
    }
    Rec& opt_n(std::string_view name, long long v) {
        if (const tfstore::Field* f = named_field(cur(), name)) number(*f, v);
        return *this;
    }
    // The race head every race record begins with, under whichever names
    // the layout gives its parts.
    Rec& head(const Race& race) {
        put_any({"place", "BASYOCD"}, d(race.place, 2));
        opt_n("year", race.year);
        put_any({"kai", "KAI"}, d(race.kai, 2));
        put_any({"nichi", "KAISAI"}, d(race.nichi, 2));
        put_any({"race", "RACE"}, d(race.number, 2));
        if (has("date")) t("date", d(race.date, 8));
        else if (has("NEGAHI")) n("NEGAHI", race.date);
        else n("NE", race.date / 10000).n("GA", race.date / 100 % 100).n("HI", race.date % 100);
        // No holiday code, then the weekday code: "1" Saturday, "2" Sunday.
        opt_t("YOUBI", race.weekday == 6 ? " 1" : " 2");
        return *this;
    }
    const std::string& str() const { return r_.str(); }

private:
    const tfstore::RecordLayout& cur() const { return scope_ ? *scope_ : *l_; }
    Rec& text(const tfstore::Field& f, std::string_view cp932) {
        std::string v(cp932.substr(0, win::whole_chars(cp932, static_cast<size_t>(f.width))));
        v.resize(static_cast<size_t>(f.width), ' ');
        r_.bytes(base_ + f.offset, v);
        return *this;
    }
    Rec& number(const tfstore::Field& f, long long v) {
        r_.number(base_ + f.offset, f.width, v);
        return *this;
    }
    const tfstore::Field& field(std::string_view name) const {
        const tfstore::Field* f = named_field(cur(), name);
        if (!f) throw std::runtime_error(std::string(cur().name) + " has no field " + std::string(name));
        return *f;
    }
    void put_any(std::initializer_list<const char*> names, const std::string& v) {
        for (const char* nm : names)
            if (has(nm)) {
                t(nm, v);
                return;
            }
        throw std::runtime_error(std::string(cur().name) + " has no race head field " + *names.begin());
    }
    const tfstore::RecordLayout* l_;
    recwriter::Record r_;
    const tfstore::RecordLayout* scope_ = nullptr;
    int base_ = 0;
};

// A member file being built.
struct Member {
    std::string name;
    std::string bytes;
    int records = 0;
    void add(const Rec& r) {
        bytes += r.str();
        ++records;
    }
};

const char* const kBetColumns[kBetKinds] = {"THAI", "HHAI", "WHAI", "UHAI", "WDUHAI", "UTANHAI", "TRENHAI", "TTR"};

// A margin code (01 nose to 21 a distance) as the results record keeps it:
// whole lengths (CYAKUS1, blank for none) and the part of a length
// (CYAKUS2: '0' nose, '1' head, '2' neck, '3' 1/2, '4' 1/4, '5' 3/4, '7' a
// distance, blank for none).
struct Margin {
    const char* lengths;
    char part;
};
Margin margin_of(int code) {
    static const Margin kMargins[22] = {
        {"  ", ' '}, {"  ", '0'}, {"  ", '1'}, {"  ", '2'}, {"  ", '3'}, {"  ", '5'}, {"01", ' '}, {"01", '4'},
        {"01", '3'}, {"01", '5'}, {"02", ' '}, {"02", '3'}, {"03", ' '}, {"03", '3'}, {"04", ' '}, {"05", ' '},
        {"06", ' '}, {"07", ' '}, {"08", ' '}, {"09", ' '}, {"10", ' '}, {"  ", '7'}};
    return kMargins[code >= 0 && code <= 21 ? code : 0];
}
std::string ktime(int t10) { return d(t10 / 600, 1) + d(t10 / 10 % 60, 2) + d(t10 % 10, 1); }
std::string zougen(const Runner& ru) {
    if (ru.first_run) return "   ";
    if (ru.change == 0) return "  0";
    return std::string(ru.change > 0 ? "+" : "-") + fmt("%2lld", std::abs(ru.change));
}
std::string grade_cond(const Race& r) { return r.condition; }
// The first prize in yen.
long long prize(const Race& r) {
    long long man = r.grade == '0' ? 15000 : r.grade == '1' ? 6000 : r.grade == '2' ? 4000 : r.condition == "00004" ? 2200
                  : r.condition == "16000" ? 1500 : r.condition == "10000" ? 1000 : r.condition == "05000" ? 740 : 510;
    return man * 10000;
}
// The prize of a place (1 to 5; 0 for any other), yen.
long long place_prize(const Race& r, int place) {
    static const int kShares[5] = {100, 40, 25, 15, 10};
    return place >= 1 && place <= 5 ? prize(r) * kShares[place - 1] / 100 : 0;
}
// The added prize of graded races (a tenth of the first prize, the
// winner's) and the shares of the first three as the result sheet makes
// them: 7, 2 and 1, raised to whole thousands.
long long added_prize(const Race& r) { return r.grade != ' ' ? prize(r) / 10 : 0; }
long long added_share(const Race& r, int place) {
    long long a = added_prize(r);
    long long v = place == 1 ? a : place == 2 ? 2 * (a / 7) : place == 3 ? a / 7 : 0;
    return (v + 999) / 1000 * 1000;
}

// The race's conditions as codes: age condition (NSEIGEN), age limits
// (JYONS), ordinary or special race (IPNTOK), weights (BEBAHNCD, BEBAHN) and
// the condition symbols (JYOHUK1 from ZQJYOHUKA, JYOHUK2 of ZQJYOHUKA2 in its
// second character).
char nseigen(const Race& r) { return r.age == 2 ? '1' : r.age == 3 ? '2' : r.age == 13 ? '3' : '4'; }
char jyons(const Race& r) { return r.age == 2 ? '0' : r.age == 3 ? '1' : r.age == 13 ? '5' : '6'; }
char ipntok(const Race& r) { return r.grade != ' ' ? '3' : r.name.empty() ? '0' : '1'; }
const char* bebahncd(const Race& r) {
    if (r.grade == '0') return "03";
    if (r.grade != ' ') return r.number % 2 ? "02" : "00";
    return r.age == 2 || r.age == 3 ? "01" : "03";
}
const char* bebahn(const char* code) {
    static const char* const kNames[] = {"別定", "馬齢", "ハンデ", "定量"};
    return kNames[code[1] - '0'];
}
const char* jyohuk1(const Race& r) { return r.age == 2 || r.age == 3 ? "01" : r.grade != ' ' ? "03" : "02"; }
const char* jyohuk2(const Race& r) { return r.grade != ' ' || r.condition == "00004" ? " 2" : " 1"; }
// An apprentice's allowance code ('1' to '3') in the first three years.
char apprentice(const Person& j, int year) {
    int y = year - j.debut;
    return y < 1 ? '3' : y < 2 ? '2' : y < 3 ? '1' : ' ';
}
// Seconds of a time in tenths, right-aligned in width ("  52.3").
std::string secs(int t10, int width) {
    if (t10 <= 0) return std::string(static_cast<size_t>(width), ' ');
    char b[32];
    std::snprintf(b, sizeof b, "%*d.%d", width - 2, t10 / 10, t10 % 10);
    return b;
}
// Full-width digits of a number.
std::string wide(int v) {
    static const char* const kDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    std::string s;
    for (char c : std::to_string(v)) s += kDigits[c - '0'];
    return s;
}
const char* const kGoing[] = {"良", "稍", "重", "不"};

// The lap field: the first 13 laps (3 digits each; the record holds no
// more), then the first 600, 800 and 1000 m and the last 800 and 600 m,
// which a longer race is read from.
std::string lap_field(const Race& race) {
    int laps = static_cast<int>(race.laps.size() / 3);
    auto lap = [&](int i) { return std::stoi(race.laps.substr(static_cast<size_t>(3 * i), 3)); };
    std::string s = race.laps.substr(0, 3 * static_cast<size_t>(std::min(laps, 13)));
    s.resize(39, ' ');
    int t[3] = {lap(0) + lap(1) + lap(2), 0, 0};
    t[1] = t[0] + lap(3);
    t[2] = t[1] + (laps > 4 ? lap(4) : 0);
    if (race.distance % 200) {
        // A 100 m first lap: half of the next lap to make the distance up.
        t[0] += (lap(3) + 1) / 2;
        t[1] += laps > 4 ? (lap(4) + 1) / 2 : 0;
        t[2] += laps > 5 ? (lap(5) + 1) / 2 : 0;
    }
    int last3 = lap(laps - 3) + lap(laps - 2) + lap(laps - 1);
    for (int v : {t[0], t[1], t[2], last3 + lap(laps - 4), last3}) s += d(std::min(v, 999), 3);
    return s;
}
const char* const kEffort[] = {"馬なり", "強め", "一杯"};

// Placings of a set of runs: wins, seconds, thirds and the rest.
struct Placings {
    int n[4] = {0, 0, 0, 0};
    void add(int place) { ++n[std::min(place, 4) - 1]; }
    int runs() const { return n[0] + n[1] + n[2] + n[3]; }
    // Four counts of width digits each, a count too large kept at the most
    // the width holds.
    std::string text(int width) const {
        long long most = 1;
        for (int i = 0; i < width; ++i) most *= 10;
        std::string t;
        for (int k = 0; k < 4; ++k) t += d(std::min<long long>(n[k], most - 1), width);
        return t;
    }
    Placings& operator+=(const Placings& o) {
        for (int k = 0; k < 4; ++k) n[k] += o.n[k];
        return *this;
    }
};
// An aptitude code of a set of runs by how often they placed in the first
// three: '1' ◎ half or more, '2' ○ a quarter or more, '3' △ less; blank
// without runs.
char aptitude(const Placings& p) {
    if (!p.runs()) return ' ';
    int top = p.n[0] + p.n[1] + p.n[2];
    return top * 2 >= p.runs() ? '1' : top * 4 >= p.runs() ? '2' : '3';
}
// The distance aptitude ('1' short, '2' middle, '3' long) of the mean
// distance of the runs that placed in the first three, or of all runs when
// none did; blank without runs.
struct Distances {
    long long placed = 0, all = 0;
    int placed_n = 0, all_n = 0;
    void add(int distance, int place) {
        all += distance, ++all_n;
        if (place >= 1 && place <= 3) placed += distance, ++placed_n;
    }
    Distances& operator+=(const Distances& o) {
        placed += o.placed, all += o.all, placed_n += o.placed_n, all_n += o.all_n;
        return *this;
    }
    char code() const {
        if (!all_n) return ' ';
        long long mean = placed_n ? placed / placed_n : all / all_n;
        return mean < 1400 ? '1' : mean <= 2000 ? '2' : '3';
    }
};
// The running style of a run from its place at the first corner called:
// 0 front-runner (first), 1 stalker (the first third of the starters), 2
// closer (the second third), 3 late closer.
// A jockey's or stable's placings and prize money (yen) over some runs.
struct Figures {
    Placings places;
    long long main = 0, added = 0;
};
// A sire's offspring: this year's placings by age (2, 3, 4 and up), and
// over the career by surface (turf, dirt), on heavy going and by distance.
struct SireYear {
    Placings age[3];
};
struct SireCareer {
    Placings surface[2], heavy;
    Distances dist;
};

int style_of(const Race& race, const Runner& ru) {
    int first = ru.corners[0] ? ru.corners[0] : ru.corners[2];
    int st = race.starters();
    return first <= 1 ? 0 : first * 3 <= st ? 1 : first * 3 <= 2 * st ? 2 : 3;
}
// The region's home racecourse, the location code's fallback.
const char* home_place(char touzai) { return touzai == '1' ? "01" : "05"; }
// Stable location: Ritto for the west, Miho south or north for the east.
char location(const Person& s) { return s.touzai == '1' ? '1' : s.code.back() % 2 ? '2' : '3'; }

class Writer {
public:
    Writer(const World& w, std::filesystem::path folder)
        : w_(w), folder_(std::move(folder)), jockey_career_(w.jockeys.size()), jockey_year_(w.jockeys.size()),
          stable_career_(w.stables.size()), stable_year_(w.stables.size()), sire_year_(w.sires.size()),
          sire_career_(w.sires.size()) {}
    Manifest run();

private:
    void masters(int season);
    void weekly(size_t week);
    void horse_record(Member& m, int h, int mkdate, int before_week, int before_day);
    void race_card(Member& d1, Member& d2, const Race& race, int mkdate);
    void results(Member& s1, Member& s2, const Race& race);
    void odds(Member& m, const Race& race, bool final_odds, int mkdate);
    void comments(Member& m, const Race& race);
    std::string jockey_comment(const Runner& ru) const;
    std::string next_memo(const Runner& ru) const;
    void specials(Member& t1, Member& t2, const Week& week, int mkdate);
    void remarks(Member& m, const Race& race);
    void odds_lists(Member& ods2, Member& kod2, Member& kod3, const Race& race, int forecast_date);
    void chart(Member& m, int horse, int mkdate);
    void runner_fields(Rec& r, const Race& race, const Runner& ru);
    void workout(Rec& r, const Runner& ru, int k, const std::string& suffix);
    void card_race_extras(Rec& r, const Race& race);
    void card_runner_extras(Rec& r, const Race& race, const Runner& ru);
    std::string review(const Runner& ru) const;
    void race_fields(Rec& r, const Race& race);
    void holders(Rec& r, const Race& race);
    void pack(const std::string& archive, std::vector<Member>& members);
    void finish_oldest_pack();
    void people(std::vector<Member>& members, int mkdate);
    void figures(Rec& r, const Figures& career, const Figures& year);
    void tally(const Week& week);
    // A member is written only when the layouts of its records exist.
    bool writable(const char* member, std::initializer_list<const char*> layouts);

    const World& w_;
    std::filesystem::path folder_;
    Manifest m_;
    std::set<std::string> horses_, dams_, owners_, breeders_, ancestors_;
    std::set<std::pair<int, int>> past_runs_;  // (race, horse) written as past runs
    // The figures of the masters so far (career, and the current year).
    std::vector<Figures> jockey_career_, jockey_year_, stable_career_, stable_year_;
    std::vector<SireYear> sire_year_;
    std::vector<SireCareer> sire_career_;
    std::set<std::string> left_;
    // Archives being packed on other threads, oldest first: compression is
    // most of the generator's time, and each archive is packed alone, so the
    // next weeks are made while earlier ones pack. Each yields its file's
    // bytes for the manifest, taken in the order the archives were made.
    struct Packing {
        ArchiveStat stat;
        std::future<std::string> bytes;
    };
    std::deque<Packing> packing_;
};

bool Writer::writable(const char* member, std::initializer_list<const char*> layouts) {
    for (const char* l : layouts)
        if (!tfstore::find_layout(l)) {
            if (left_.insert(member).second)
                m_.left_out.push_back(std::string(member) + ": no record layout " + l);
            return false;
        }
    return true;
}

void Writer::race_fields(Rec& r, const Race& race) {
    r.head(race);
    r.opt_n("JUKAIS", race.grade != ' ' ? race.year - 1950 : 0);
    r.opt_t("TOKU15", race.name);
    r.opt_t("TOKU7", race.short_name.substr(0, win::whole_chars(race.short_name, 14)));
    r.opt_t("GRADE", std::string(1, race.grade));
    // Graded as G1 to G3, not as Jpn grades (which '1' marks).
    r.opt_t("JPNFLG", "0");
    r.opt_t("CYUTI", "0").opt_t("IPNTOK", std::string(1, ipntok(race))).opt_t("HIRSYO", "0");
    r.opt_t("BEBAHNCD", bebahncd(race)).opt_t("BEBAHN", bebahn(bebahncd(race)));
    r.opt_t("JYOHUK1", jyohuk1(race)).opt_t("JYOHUK2", jyohuk2(race));
    r.opt_t("NSEIGEN", std::string(1, nseigen(race))).opt_t("JYONS", std::string(1, jyons(race)));
    r.opt_t("JYOKEN1", grade_cond(race));
    r.opt_t("SHIBADA", std::string(1, race.surface));
    r.opt_t("USA", std::string(1, race.usa)).opt_t("UTISOTO", std::string(1, race.utisoto));
    r.opt_t("COURSE", std::string(1, race.rail));
    r.opt_n("KYORI", race.distance);
    r.opt_n("TOSU", static_cast<long long>(race.runners.size()));
    r.opt_n("TRITOS", race.starters());
    r.opt_t("MAEURIF", race.grade == '0' ? "1" : " ");
    r.opt_t("HASOU", d(race.start_time / 100, 2) + ":" + d(race.start_time % 100, 2));
    r.opt_t("STIMER", ktime(race.standard10[0]));
    r.opt_t("STIMEO", ktime(race.standard10[1]));
    for (int i = 0; i < 7; ++i) r.opt_n(("SHOKIN" + std::to_string(i + 1)).c_str(), place_prize(race, i + 1));
    r.opt_n("HUKASYO", added_prize(race));
    holders(r, race);
}

// The reference times: the course record (or its standard time), the JRA
// record and the race record, under the names each layout gives them.
void Writer::holders(Rec& r, const Race& race) {
    struct Holder {
        const char* prefix;
        int runner;
        bool place;
    };
    const Holder hs[3] = {{"CR", race.course_record, false}, {"KR", race.jra_record, true}, {"RR", race.race_record, true}};
    bool blocks = r.has_block("CR"), grouped = r.has_block("holders");
    if (!blocks && !grouped && !r.has("CRECFLG")) return;
    if (grouped) r.in("holders", 0);
    r.t("CRECFLG", std::string(1, race.record_kind));
    for (const Holder& h : hs) {
        std::string p = blocks ? "" : h.prefix;
        if (blocks) r.in(h.prefix, 0);
        if (h.runner >= 0) {
            const Runner& ru = w_.runners[static_cast<size_t>(h.runner)];
            const Race& at = w_.races[static_cast<size_t>(ru.race)];
            r.n(p + "NEGAHI", at.date).t(p + "TIME", ktime(ru.time10));
            r.t(p + "KBAMEI", w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)].name);
            r.t(p + "KINRYO", d(ru.carried, 3)).t(p + "KISYU", w_.jockeys[static_cast<size_t>(ru.jockey)].short_name);
            if (h.place) r.t(p + "BASYOCD", d(at.place, 2));
        } else if (h.prefix[0] == 'C') {
            // No record yet: the course's standard time.
            r.t(p + "TIME", ktime(race.standard10[0]));
        }
        if (blocks) r.top();
        else if (grouped) r.in("holders", 0);
    }
    r.top();
}

void Writer::runner_fields(Rec& r, const Race& race, const Runner& ru) {
    const Horse& h = w_.horses[static_cast<size_t>(ru.horse)];
    const Node& n = w_.nodes[static_cast<size_t>(h.node)];
    // A card names the jockey that was announced; a changed ride shows in
    // the result (KAWARIF).
    int jockey = race.order.empty() && ru.card_jockey >= 0 ? ru.card_jockey : ru.jockey;
    const Person& j = w_.jockeys[static_cast<size_t>(jockey)];
    const Person& s = w_.stables[static_cast<size_t>(h.stable)];
    r.opt_n("WAKBAN", ru.frame);
    r.opt_n("UMABAN", ru.number);
    r.opt_n("GATE", ru.number);
    r.opt_t("UMACD", n.code);
    r.opt_t("KBAMEI", n.name);
    r.opt_t("UMAKICD", h.mark);
    r.opt_t("SEIBET", std::string(1, h.sex));
    r.opt_n("NENREI", ru.age);
    r.opt_t("BANUSI", h.owner);
    r.opt_t("BBANUSI", h.owner.substr(0, win::whole_chars(h.owner, 20)));
    r.opt_t("BLINK", h.blinkers ? "1" : " ");
    r.opt_n("KINRYO", ru.carried);
    r.opt_t("BKISYCD", j.code);
    r.opt_t("KISYU", j.name);
    r.opt_t("BKISYU", j.short_name);
    r.opt_t("TOUZAI", std::string(1, j.touzai));
    r.opt_t("KISYOZOK", home_place(j.touzai));
    r.opt_t("BKKYUSCD", w_.stables[static_cast<size_t>(j.stable)].code);
    r.opt_t("MINARAI", std::string(1, apprentice(j, race.year)));
    r.opt_t("BKYUSCD", s.code);
    r.opt_t("KYUSYA", s.name);
    r.opt_t("BKYUSYA", s.short_name);
    r.opt_t("KYSYOZOK", home_place(s.touzai));
    r.opt_t("RTMKMM", std::string(1, location(s)));
    r.opt_t("BYOSO", std::string(1, ru.mark));
    if (race.order.empty()) return;  // a race card: no result yet
    // The card's second mark goes with the result.
    r.opt_t("YOSO", std::string(1, ru.mark));
    r.opt_t("KAWARIF", ru.card_jockey >= 0 ? "1" : " ");
    if (r.has("TKKFLG")) workout(r, ru, 0, "");
    if (ru.scratched) {
        // Scratched: no place ("00"), the note 取消 and the reason 出走取消.
        r.opt_t("CYAKJUN", "00").opt_t("NYUCYAK", "00").opt_t("CYAKFUK", "34").opt_t("TKESIF", "1");
        return;
    }
    r.opt_n("SPSISU", ru.speed);
    r.opt_t("UZENH3", d(ru.first3f10, 3));
    r.opt_t("ITID4", std::string(1, ru.lane));
    if (r.has("BM1OR2")) {
        // The other placed horse: the winner, or the second for the winner.
        const Runner& other = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(race.order[ru.place == 1 ? 1 : 0])])];
        r.t("BM1OR2", w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(other.horse)].node)].name);
        r.t("BM1OR2TIME", ktime(other.time10));
    }
    r.opt_n("BATAI", ru.body);
    r.opt_t("ZOUGEN", zougen(ru));
    r.opt_n("NINKI", ru.popularity);
    r.opt_t("ODDS", odds_text(ru.odds10, 5));
    r.opt_t("CYAKJUN", d(ru.place, 2));
    r.opt_t("NYUCYAK", d(ru.place, 2));
    r.opt_t("KTIME", ktime(ru.time10));
    r.opt_t("CYAKUS1", margin_of(ru.margin).lengths);
    r.opt_t("CYAKUS2", std::string(1, margin_of(ru.margin).part));
    r.opt_t("TIMESA", d(ru.diff10, 3));
    r.opt_t("UKOUH3", d(ru.last3f10, 3));
    for (int c = 0; c < 4; ++c) r.opt_n(("TUKA" + std::to_string(c + 1)).c_str(), ru.corners[c]);
}

// Workout k of a runner into the training fields of the current scope.
void Writer::workout(Rec& r, const Runner& ru, int k, const std::string& sfx) {
    const Workout& wo = ru.workouts[static_cast<size_t>(k)];
    const Person& s = w_.stables[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].stable)];
    auto name = [&](const char* f) { return std::string(f) + sfx; };
    r.t(name("TKKFLG"), "1");
    // The rider by name, as the training lines print it: the jockey's short
    // name, or the stable hand.
    r.t(name("TKKSKYCD"), wo.rider >= 0 ? w_.jockeys[static_cast<size_t>(wo.rider)].short_name : std::string("助手"));
    r.n(name("TKNEGAHI"), wo.date);
    r.t(name("TKBASYO"), location(s) == '1' ? "栗東" : "美浦");
    r.t(name("TKCOURSE"), wo.course == 0 ? "坂" : "Ｗ");
    r.t(name("TKBABA"), kGoing[wo.going - '0']);
    static const char* const kTimes[7] = {"TK8F", "TK7F", "TK6F", "TK5F", "TK4F", "TK3F", "TK1F"};
    for (int i = 0; i < 7; ++i) r.t(name(kTimes[i]), secs(wo.times10[i], 6));
    r.t(name("TKNANBU"), std::string(1, wo.lane));
    r.t(name("TKASIRO"), kEffort[wo.effort]);
    r.t(name("TKYAJIR"), std::string(1, ru.trend));
    r.t(name("TKZF"), wo.note);
}

// The training review: the last workout in words and the grade's verdict.
std::string Writer::review(const Runner& ru) const {
    const Workout& wo = ru.workouts[0];
    static const char* const kVerdict[] = {"仕上がり万全。", "好調子。", "平行線。", "もう一息。"};
    std::string s = std::string("最終追い切りは") + (wo.course == 0 ? "坂路" : "ウッド") + "で" + kEffort[wo.effort] +
                    "、４Ｆ" + secs(wo.times10[4], 4) + "、終い" + secs(wo.times10[6], 4) + "。" +
                    kVerdict[ru.grade - 'A'];
    return s;
}

// The race card's additions of the newer files: the short verdict, the
// development by running style and the predicted order.
void Writer::card_race_extras(Rec& r, const Race& race) {
    int n = static_cast<int>(race.runners.size());
    auto R = [&](int i) -> const Runner& { return w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])]; };
    // The runners that will start: a scratched one has no forecast.
    std::vector<int> fav;
    for (int i = 0; i < n; ++i)
        if (!R(i).scratched) fav.push_back(i);
    std::stable_sort(fav.begin(), fav.end(), [&](int a, int b) { return R(a).forecast10 < R(b).forecast10; });
    int top = R(fav[0]).forecast10;
    r.t("tanpyo", top < 25 ? "本命有力" : top < 45 ? "混戦模様" : "波乱含み");
    static const char* const kStyles[4] = {"逃げ", "先行", "差し", "追込"};
    std::string tenkai;
    for (int st = 0; st < 4; ++st) {
        std::string part = kStyles[st];
        int k = 0;
        for (int i = 0; i < n && k < 4; ++i)
            if (!R(i).scratched && w_.horses[static_cast<size_t>(R(i).horse)].style == st) part += d(R(i).number, 2), ++k;
        part.resize(12, ' ');
        tenkai += part;
    }
    r.t("tenkai", tenkai);
    std::string order;
    for (size_t k = 0; k < 4 && k < fav.size(); ++k) order += d(R(fav[k]).number, 2);
    r.t("yosou2", order);
}

// A runner's additions: its mark, a short verdict, workout counts, the
// speed figures of its last five runs, the interval since the last run, a
// note after a long rest, and its record on the race's surface.
void Writer::card_runner_extras(Rec& r, const Race& race, const Runner& ru) {
    const Horse& h = w_.horses[static_cast<size_t>(ru.horse)];
    static const char* const kShort[] = {"仕上がり良好", "好気配", "平行線", "もう一息"};
    r.t("yosou2", std::string(1, ru.mark)).t("tanpyo", kShort[ru.grade - 'A']);
    int hill = 0;
    for (const Workout& wo : ru.workouts) hill += wo.course == 0;
    r.t("honsu", d(static_cast<long long>(ru.workouts.size()), 3) + d(hill, 3) + d(static_cast<long long>(ru.workouts.size()) - hill, 3));
    std::vector<const Runner*> before;
    for (int ri : h.runs) {
        const Runner& p = w_.runners[static_cast<size_t>(ri)];
        if (p.ran() && w_.races[static_cast<size_t>(p.race)].day < race.day) before.push_back(&p);
    }
    std::string speeds;
    for (size_t k = 0; k < 5; ++k) speeds += k < before.size() ? d(before[before.size() - 1 - k]->speed, 5) : "00000";
    r.t("spindex", speeds);
    int gap = before.empty() ? -1 : race.day - w_.races[static_cast<size_t>(before.back()->race)].day;
    std::string rote = gap < 0 ? "初出走" : gap < 14 ? "連闘" : "中" + wide(gap / 7 - 1) + "週";
    r.t("rote", rote);
    r.t("kyuyo", gap >= 84 ? "放牧明け、" + wide(gap / 7) + "週ぶりの実戦。" : "");
    int rec[4] = {0, 0, 0, 0};
    for (const Runner* p : before)
        if (w_.races[static_cast<size_t>(p->race)].surface == race.surface) ++rec[std::min(p->place, 4) - 1];
    r.t("bbsei", d(rec[0], 3) + d(rec[1], 3) + d(rec[2], 3) + d(rec[3], 3));
}

void Writer::horse_record(Member& m, int hi, int mkdate, int before_week, int before_day) {
    const Horse& h = w_.horses[static_cast<size_t>(hi)];
    const Node& n = w_.nodes[static_cast<size_t>(h.node)];
    const Node& sire = w_.nodes[static_cast<size_t>(n.sire)];
    const Node& dam = w_.nodes[static_cast<size_t>(n.dam)];
    const Node& mf = w_.nodes[static_cast<size_t>(dam.sire)];
    const Node& mm = w_.nodes[static_cast<size_t>(dam.dam)];
    const Person& s = w_.stables[static_cast<size_t>(h.stable)];
    Rec r("horse");
    r.t("UMACD", n.code).t("KBAMEI", n.name).n("SEINEN", h.birth).t("KEIROCD", n.color).t("SANTICD", n.birthplace);
    r.t("BKESYCD", "01").t("UMAKICD", h.mark).t("SEIBET", std::string(1, h.sex)).n("NENREI", w_.races.empty() ? 0 : mkdate / 10000 - h.birth / 10000);
    r.t("SYUBOCD", sire.code).t("FNAME", sire.name).t("MCODE", dam.code).t("MNAME", dam.name);
    r.t("MFCODE", mf.code).t("MFNAME", mf.name).t("MMCODE", mm.code).t("MMNAME", mm.name);
    r.t("BANUSI", h.owner).t("SEISAN", h.breeder).t("BKYUSCD", s.code).t("KYUSYA", s.name);
    r.t("BKYUSYA", s.short_name).t("KYSYOZOK", home_place(s.touzai)).t("RTMKMM", std::string(1, location(s)));
    r.t("BBANUSI", h.owner.substr(0, win::whole_chars(h.owner, 20)));
    r.t("BSEISAN", h.breeder.substr(0, win::whole_chars(h.breeder, 20))).n("MKDATE", mkdate);
    // Results so far, and the latest five runs before the cut.
    std::vector<int> runs;
    for (int ri : h.runs) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        const Race& race = w_.races[static_cast<size_t>(ru.race)];
        if (ru.ran() && race.week < before_week && race.day < before_day) runs.push_back(ri);
    }
    // Its record: prize money in yen (main, added), placings by surface and
    // turn, on heavy going and on dirt, running styles, distances.
    long long main = 0, added = 0;
    Placings all, groups[4], heavy, dirt;
    Distances dist;
    int styles[4] = {0, 0, 0, 0};
    for (int ri : runs) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        const Race& race = w_.races[static_cast<size_t>(ru.race)];
        main += place_prize(race, ru.place);
        added += added_share(race, ru.place);
        all.add(ru.place);
        groups[(race.surface == '1' ? 0 : 2) + (race.usa == '1' ? 1 : 0)].add(ru.place);
        if (race.going >= '2') heavy.add(ru.place);
        if (race.surface == '0') dirt.add(ru.place);
        ++styles[style_of(race, ru)];
        dist.add(race.distance, ru.place);
    }
    auto money = [&](const char* f, long long yen) { r.n(f, yen / 1000).n(std::string(f) + "3", yen % 1000); };
    money("SYOKIN", main);
    money("SSYOKIN", main + added);
    money("HSYOKIN", 0);
    money("HSSYOKIN", 0);
    money("HUKASYO", added);
    r.n("STOTAL1", all.n[0]).n("STOTAL2", all.n[1]).n("STOTAL3", all.n[2]).n("STOTAL4", all.n[3]);
    r.n("TNIGE", styles[0]).n("TSENKO", styles[1]).n("TSASI", styles[2]).n("TOIKOM", styles[3]);
    r.t("SRTOTAL", groups[0].text(2)).t("SLTOTAL", groups[1].text(2)).t("DRTOTAL", groups[2].text(2));
    r.t("DLTOTAL", groups[3].text(2)).t("TTOTAL", Placings().text(2)).t("HTOTAL", Placings().text(2));
    r.t("TKYO", std::string(1, dist.code())).t("OMOKOU", std::string(1, aptitude(heavy)));
    r.t("DAKOU", std::string(1, aptitude(dirt)));
    int block = 0;
    for (auto it = runs.rbegin(); it != runs.rend() && block < 5; ++it, ++block) {
        const Runner& ru = w_.runners[static_cast<size_t>(*it)];
        const Race& race = w_.races[static_cast<size_t>(ru.race)];
        r.in("pastrun", block);
        race_fields(r, race);
        r.t("TENKI", std::string(1, race.weather)).t("BABA", std::string(1, race.going));
        r.t("PACE", std::string(1, race.pace)).t("KBASYO", place_name(race.place));
        r.t("CYUTI", "0");
        runner_fields(r, race, ru);
        r.top();
        past_runs_.insert({ru.race, ru.horse});
    }
    m.add(r);
    horses_.insert(n.code);
    dams_.insert(dam.code);
    owners_.insert(h.owner);
    breeders_.insert(h.breeder);
}

// The jockey, stable and sire masters with their figures so far: career
// placings, this year's placings and prize money (thousands of yen) of the
// jockeys' rides and the stables' runners, and the sires' offspring: this
// year's placings by age (2, 3, 4 and up), the career's by surface, and the
// aptitudes their runs show.
void Writer::people(std::vector<Member>& members, int mkdate) {
    int year = mkdate / 10000;
    if (writable("zol_kis.zq3", {"jockey"})) {
        Member m{"zol_kis.zq3", {}, 0};
        for (const Person& j : w_.jockeys) {
            Rec r("jockey");
            r.t("BKISYCD", j.code).t("KISYU", j.name).t("BKISYU", j.short_name).t("KANA", j.kana);
            r.n("SENEGAHI", j.birth).n("HATUMEN", j.debut).t("TOUZAI", std::string(1, j.touzai));
            r.t("KISYOZOK", home_place(j.touzai)).t("SHIKAKU", "2").t("MINARAI", std::string(1, apprentice(j, year)));
            const Person& s = w_.stables[static_cast<size_t>(j.stable)];
            r.t("BKKYUSCD", s.code).t("KYUSYA", s.name).t("BKYUSYA", s.short_name);
            r.t("KYSYOZOK", home_place(s.touzai)).t("RTMKMM", std::string(1, location(s)));
            r.t("DELFLG", "0").n("MKDATE", mkdate);
            figures(r, jockey_career_[static_cast<size_t>(&j - w_.jockeys.data())],
                    jockey_year_[static_cast<size_t>(&j - w_.jockeys.data())]);
            m.add(r);
        }
        m_.tables["ZQJOCKEY"] = static_cast<long long>(w_.jockeys.size());
        members.push_back(std::move(m));
    }
    if (writable("zol_kyu.zq3", {"stable"})) {
        Member m{"zol_kyu.zq3", {}, 0};
        for (const Person& s : w_.stables) {
            Rec r("stable");
            r.t("BKYUSCD", s.code).t("KYUSYA", s.name).t("BKYUSYA", s.short_name).t("KANA", s.kana);
            r.n("SENEGAHI", s.birth).n("HATUMEN", s.debut).t("TOUZAI", std::string(1, s.touzai));
            r.t("KYSYOZOK", home_place(s.touzai)).t("RTMKMM", std::string(1, location(s)));
            r.t("DELFLG", "0").n("MKDATE", mkdate);
            figures(r, stable_career_[static_cast<size_t>(&s - w_.stables.data())],
                    stable_year_[static_cast<size_t>(&s - w_.stables.data())]);
            m.add(r);
        }
        m_.tables["ZQSTABLE"] = static_cast<long long>(w_.stables.size());
        members.push_back(std::move(m));
    }
    if (writable("zol_syu.zq3", {"sire"})) {
        Member m{"zol_syu.zq3", {}, 0};
        std::set<std::string> ff, fm;
        for (size_t k = 0; k < w_.sires.size(); ++k) {
            const Node& s = w_.nodes[static_cast<size_t>(w_.sires[k])];
            const Node& f = w_.nodes[static_cast<size_t>(s.sire)];
            const Node& mo = w_.nodes[static_cast<size_t>(s.dam)];
            Rec r("sire");
            r.t("SYUBOCD", s.code).t("TBAMEI", s.name).n("SEINEN", s.birth_year).t("KEIROCD", s.color);
            r.t("SANTICD", s.birthplace).t("YUNYUF", s.imported ? "3" : "1");
            r.t("TTUMACD", f.code).t("TTBAMEI", f.name).t("THUMACD", mo.code).t("THBAMEI", mo.name);
            r.n("MKDATE", mkdate);
            const SireYear& y = sire_year_[k];
            const SireCareer& c = sire_career_[k];
            r.t("SNEN2", y.age[0].text(4)).t("SNEN3", y.age[1].text(4)).t("SNEN4", y.age[2].text(4));
            r.t("SSIBA", c.surface[0].text(4)).t("SDEAT", c.surface[1].text(4)).t("SSYOU", Placings().text(4));
            r.t("TKYO", std::string(1, c.dist.code())).t("TOMO", std::string(1, aptitude(c.heavy)));
            r.t("TDAT", std::string(1, aptitude(c.surface[1])));
            m.add(r);
            ff.insert(f.code);
            fm.insert(mo.code);
        }
        m_.tables["ZQSIRE"] = static_cast<long long>(w_.sires.size());
        m_.tables["ZQSFLIST"] = static_cast<long long>(ff.size());
        m_.tables["ZQSMLIST"] = static_cast<long long>(fm.size());
        members.push_back(std::move(m));
    }
}

// A jockey's or stable's figures: career placings (flat; none over jumps),
// this year's placings and its main and added prize money in thousands of
// yen.
void Writer::figures(Rec& r, const Figures& career, const Figures& year) {
    r.t("RTOTAL", career.places.text(5)).t("HRTOTAL", Placings().text(5));
    r.t("TOTAL", year.places.text(3)).t("HTOTAL", Placings().text(3));
    r.n("HONSHOU", std::min(year.main / 1000, 9999999LL)).n("FUKASHO", std::min(year.added / 1000, 999999LL));
    r.n("HHONSHOU", 0).n("HFUKASHO", 0);
}

// Adds the runs of a weekend to the figures of the masters.
void Writer::tally(const Week& week) {
    for (int ri : week.races) {
        const Race& race = w_.races[static_cast<size_t>(ri)];
        for (int rr : race.runners) {
            const Runner& ru = w_.runners[static_cast<size_t>(rr)];
            if (!ru.ran()) continue;
            const Horse& h = w_.horses[static_cast<size_t>(ru.horse)];
            long long main = place_prize(race, ru.place), added = added_share(race, ru.place);
            for (Figures* f : {&jockey_career_[static_cast<size_t>(ru.jockey)], &jockey_year_[static_cast<size_t>(ru.jockey)],
                               &stable_career_[static_cast<size_t>(h.stable)], &stable_year_[static_cast<size_t>(h.stable)]}) {
                f->places.add(ru.place);
                f->main += main;
                f->added += added;
            }
            SireYear& y = sire_year_[static_cast<size_t>(h.sire)];
            SireCareer& c = sire_career_[static_cast<size_t>(h.sire)];
            y.age[std::min(ru.age, 4) - 2].add(ru.place);
            c.surface[race.surface == '1' ? 0 : 1].add(ru.place);
            if (race.going >= '2') c.heavy.add(ru.place);
            c.dist.add(race.distance, ru.place);
        }
    }
}

void Writer::masters(int season) {
    int year = w_.options.first_year + season;
    int mkdate = year * 10000 + 101;
    std::vector<Member> members;
    // A new year: its figures start again.
    jockey_year_.assign(w_.jockeys.size(), Figures());
    stable_year_.assign(w_.stables.size(), Figures());
    sire_year_.assign(w_.sires.size(), SireYear());
    people(members, mkdate);
    const std::vector<int>& active = w_.season_horses[static_cast<size_t>(season)];
    if (writable("zol_ket.zq3", {"pedigree"})) {
        Member m{"zol_ket.zq3", {}, 0};
        for (int hi : active) {
            const Horse& h = w_.horses[static_cast<size_t>(hi)];
            const Node& n = w_.nodes[static_cast<size_t>(h.node)];
            Rec r("pedigree");
            r.t("UMACD", n.code).t("name", n.name).n("MKDATE", mkdate);
            // Generations by line: F M, FF FM MF MM, FFF ... MMM.
            std::vector<int> gen = {n.sire, n.dam};
            const char* blocks[3] = {"parent", "grandparent", "great"};
            for (int g = 0; g < 3; ++g) {
                for (size_t k = 0; k < gen.size(); ++k) {
                    const Node& a = w_.nodes[static_cast<size_t>(gen[k])];
                    r.in(blocks[g], static_cast<int>(k));
                    // The import kind of the code table: "3" imported, "1" bred here.
                    r.t("YUNYUF", a.imported ? "3" : "1").t("UMACD", a.code).t("KBAMEI", a.name);
                    if (g == 0)
                        r.t("EBAMEI", a.ename).n("SEINEN", a.birth_year).t("KEIROCD", a.color).t("BKESYCD", "01");
                    ancestors_.insert(a.code);
                }
                r.top();
                std::vector<int> next;
                for (int a : gen) {
                    next.push_back(w_.nodes[static_cast<size_t>(a)].sire);
                    next.push_back(w_.nodes[static_cast<size_t>(a)].dam);
                }
                gen = std::move(next);
            }
            m.add(r);
        }
        members.push_back(std::move(m));
    }
    if (writable("zol_uma.zq3", {"horse", "pastrun"})) {
        Member m{"zol_uma.zq3", {}, 0};
        int first_week = 0;
        while (first_week < static_cast<int>(w_.weeks.size()) && w_.weeks[static_cast<size_t>(first_week)].year < year) ++first_week;
        for (int hi : active) horse_record(m, hi, mkdate, first_week, date_to_day(mkdate));
        members.push_back(std::move(m));
    }
    if (writable("zol_ket5.zq3", {"pedigree_chart"})) {
        Member m{"zol_ket5.zq3", {}, 0};
        for (int hi : active) chart(m, hi, mkdate);
        members.push_back(std::move(m));
    }
    pack("zq_" + d(mkdate, 8) + ".lzh", members);
}

void Writer::race_card(Member& d1, Member& d2, const Race& race, int mkdate) {
    Rec r("racecard1");
    race_fields(r, race);
    card_race_extras(r, race);
    r.n("MKDATE", mkdate);
    d1.add(r);
    Race card = race;
    card.order.clear();
    for (int ri : race.runners) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        Rec c("racecard2");
        c.head(race);
        runner_fields(c, card, ru);
        for (int k = 0; k < 3; ++k) {
            c.in("training", k);
            workout(c, ru, k, "");
        }
        c.top();
        // The review goes after the third workout.
        c.t("TKAF", "3").t("TKA", review(ru));
        c.t("RATING", d(ru.rating, 3)).n("MKDATE", mkdate);
        card_runner_extras(c, race, ru);
        d2.add(c);
    }
}

void Writer::results(Member& s1, Member& s2, const Race& race) {
    Rec r("results1");
    race_fields(r, race);
    r.t("TENKI", std::string(1, race.weather)).t("BABA", std::string(1, race.going));
    r.t("PACE", std::string(1, race.pace)).t("RTIME", lap_field(race));
    const Runner& win = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(race.order[0])])];
    int last3 = win.last3f10, last4 = last3 + std::stoi(race.laps.substr(race.laps.size() - 12, 3));
    r.t("AGA8", odds_text(last4, 4) + "-" + odds_text(last3, 4));
    // Passing orders, each after its heading: no prefix, then the corner
    // (12 the first, 02 to 04 the others).
    static const char* const kCorner[4] = {" 12", " 02", " 03", " 04"};
    int keika = 0;
    for (int c = 0; c < 4; ++c)
        if (!race.passing[c].empty()) r.t("KEIKA" + std::to_string(++keika), kCorner[c] + race.passing[c]);
    // Notes of the start: scratches and changed riders.
    for (size_t k = 0; k < race.notes.size() && k < 6; ++k) r.t("HSOU" + std::to_string(k + 1), race.notes[k]);
    for (int k = 0; k < kBetKinds; ++k) {
        int i = 0;
        for (const Payout& p : race.payouts[k]) {
            std::string v = p.combo;
            switch (k) {
                case kWin:
                case kPlace: v += d(p.yen, 6); break;
                case kBracket: v += d(p.yen, 6) + d(p.popularity, 2); break;
                case kTrifecta: v += d(p.yen, 9) + d(p.popularity, 4); break;
                default: v += d(p.yen, 7) + d(p.popularity, 3); break;
            }
            r.t(kBetColumns[k] + std::to_string(++i), v);
            ++m_.payouts[kBetColumns[k]];
            m_.payout_yen[kBetColumns[k]] += p.yen;
        }
    }
    r.n("MKDATE", race.date);
    s1.add(r);
    for (int ri : race.runners) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        Rec c("results2");
        c.head(race);
        runner_fields(c, race, ru);
        c.n("MKDATE", race.date);
        s2.add(c);
    }
}

void Writer::odds(Member& m, const Race& race, bool final_odds, int mkdate) {
    Rec r("odds");
    r.head(race);
    int n = static_cast<int>(race.runners.size());
    r.t("YMFLG", final_odds ? "0" : "1").t("MTIME", final_odds ? d(race.start_time, 4) : "1800").t("JPNFLG", "0");
    r.n("TOSU", n).n("MKDATE", mkdate);
    std::string tan;
    for (int i = 0; i < 18; ++i) {
        if (i >= n) {
            tan += "     ";
            continue;
        }
        const Runner& ru = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])];
        tan += ru.scratched ? tenths(-1, 5) : tenths(final_odds ? ru.odds10 : ru.forecast10, 5);
    }
    r.t("TAN", tan);
    std::string waku;
    for (int o : race.bracket_odds10) waku += o ? tenths(final_odds || o < 0 ? o : o * 11 / 10, 5) : "     ";
    r.t("WAKU", waku);
    size_t idx = 0;
    for (int i = 0; i < 17; ++i) {
        std::string row;
        for (int j = i + 1; j < 18; ++j) {
            if (i < n && j < n) {
                int o = race.quinella_odds10[idx++];
                row += tenths(final_odds || o < 0 ? o : o * 11 / 10, 7);
            } else {
                row += "       ";
            }
        }
        r.t("UMA" + d(i + 1, 2), row);
    }
    m.add(r);
}

// Per runner the jockey's comment (KKCOM, headed by the horse and the
// rider up to a full-width blank), the memo for its next race (JCOM,
// headed by the horse and "……") and the stable's talk before the race
// (DANWA); a scratched runner has the talk alone.
std::string Writer::jockey_comment(const Runner& ru) const {
    if (ru.comment2.empty()) return {};
    return w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)].name + "（" +
           w_.jockeys[static_cast<size_t>(ru.jockey)].short_name + "騎手）　" + ru.comment2;
}
std::string Writer::next_memo(const Runner& ru) const {
    if (ru.memo.empty()) return {};
    return w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)].name + "……" + ru.memo;
}

void Writer::comments(Member& m, const Race& race) {
    for (int ri : race.runners) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        std::string kk = jockey_comment(ru), memo = next_memo(ru);
        if (kk.empty() && memo.empty() && ru.comment1.empty()) continue;
        const Node& n = w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)];
        Rec r("comments");
        r.head(race).t("UMACD", n.code).t("name", n.name).t("KKCOM", kk).t("JCOM", memo);
        r.opt_t("danwa", ru.comment1);
        r.n("MKDATE", race.date);
        m.add(r);
        if (!kk.empty()) ++m_.tables["ZQKKCOM"];
        if (!memo.empty()) ++m_.tables["ZQJCOM"];
        if (!ru.comment1.empty() && tfstore::find_layout("comments_zq3")) ++m_.tables["ZQ3DANWA"];
    }
}

void Writer::specials(Member& t1, Member& t2, const Week& week, int mkdate) {
    for (int ri : week.specials) {
        const Race& race = w_.races[static_cast<size_t>(ri)];
        Rec r("special1");
        race_fields(r, race);
        r.n("MKDATE", mkdate);
        t1.add(r);
        // Nominated: the horses that will run, numbered in nomination order.
        int serial = 0;
        for (int rr : race.runners) {
            const Runner& ru = w_.runners[static_cast<size_t>(rr)];
            Race card = race;
            card.order.clear();
            Rec c("special2");
            c.head(race);
            runner_fields(c, card, ru);
            // The workouts done by the time of the nomination, newest first.
            int slot = 0;
            for (int k = 0; k < 3; ++k)
                if (ru.workouts[static_cast<size_t>(k)].date < mkdate) workout(c, ru, k, std::to_string(++slot));
            c.t("wakuma", d(++serial, 3)).n("MKDATE", mkdate);
            t2.add(c);
        }
    }
}

// The result in words: the winner, how it won, the margin to the second,
// the time and the closing three furlongs, as the results record has them.
void Writer::remarks(Member& m, const Race& race) {
    const Runner& win = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(race.order[0])])];
    const Runner& second = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(race.order[1])])];
    auto name = [&](const Runner& ru) { return w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)].name; };
    const char* how = win.corners[3] == 1 ? "逃げ切り" : win.corners[3] <= 4 ? "好位から抜け出し" : "後方から差し切り";
    std::string text = "１着" + name(win) + "（" + std::to_string(win.popularity) + "番人気）は" + how + "、２着" +
                       name(second) + "との差は" + kMarginWords[second.margin] + "。勝ちタイム" +
                       d(win.time10 / 600, 1) + ":" + d(win.time10 / 10 % 60, 2) + "." + d(win.time10 % 10, 1) +
                       "、上がり３ハロン" + std::to_string(win.last3f10 / 10) + "." + d(win.last3f10 % 10, 1) + "。";
    Rec r("results3");
    r.head(race).t("SEISAI", text).n("MKDATE", race.date);
    m.add(r);
}

// The whole odds lists of a race from its market: exacta and trio forecast
// on Friday; place, wide, exacta and trio, and the trifecta, final on the
// race day. A winning combination's final odds x 100 is its payout.
void Writer::odds_lists(Member& ods2, Member& kod2, Member& kod3, const Race& race, int forecast_date) {
    int n = static_cast<int>(race.runners.size());
    Market market(race.chances, frame_numbers(n));
    std::vector<int> exacta = market.exacta_odds10(), trio = market.trio_odds10();
    Rec y("odds2");
    y.head(race).t("TOSU", d(n, 2)).n("MKDATE", forecast_date);
    // The forecast's show and wide lists, which its table does not keep.
    y.t("SHOW", list_text(forecast(market.place_odds10(), 999), n, 1, false, 6, true));
    y.t("WIDE", list_text(forecast(market.wide_odds10(), 99999), n, 2, false, 10, true));
    y.t("EXACTA", list_text(forecast(exacta, 999999), n, 2, true, 5));
    y.t("TRIO", list_text(forecast(trio, 999999), n, 3, false, 7));
    ods2.add(y);
    Rec k("final_odds2");
    k.head(race).t("TOSU", d(n, 2)).n("MKDATE", race.date);
    k.t("SHOW", list_text(market.place_odds10(), n, 1, false, 6, true));
    k.t("WIDE", list_text(market.wide_odds10(), n, 2, false, 10, true));
    k.t("EXACTA", list_text(exacta, n, 2, true, 5)).t("TRIO", list_text(trio, n, 3, false, 7));
    kod2.add(k);
    Rec t("final_odds3");
    t.head(race).t("TOSU", d(n, 2)).n("MKDATE", race.date);
    t.t("TRIFECTA", list_text(market.trifecta_odds10(), n, 3, true, 10));
    kod3.add(t);
}

// A five-generation chart, ancestors numbered as in a heap (the horse 1,
// the sire of k 2k, the dam 2k + 1): 2 to 15 in full entries, 16 to 63 in
// short ones. Its first three generations are those of the pedigree record.
void Writer::chart(Member& m, int hi, int mkdate) {
    const Node& horse = w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(hi)].node)];
    int heap[64] = {};
    heap[1] = w_.horses[static_cast<size_t>(hi)].node;
    for (int k = 2; k < 64; ++k) {
        const Node& child = w_.nodes[static_cast<size_t>(heap[k / 2])];
        heap[k] = k % 2 ? child.dam : child.sire;
        if (heap[k] < 0) throw std::logic_error("a pedigree shorter than five generations: " + horse.code);
    }
    Rec r("pedigree_chart");
    r.t("UMACD", horse.code).t("kbamei", horse.name).t("FAMILYNO", horse.family).n("MKDATE", mkdate);
    for (int k = 2; k < 64; ++k) {
        const Node& a = w_.nodes[static_cast<size_t>(heap[k])];
        r.in(k <= 15 ? "full" : "short", k <= 15 ? k - 2 : k - 16);
        r.t("UMACD", a.code).t("KBAMEI", a.name).t("SANCHI", a.birthplace);
        if (k <= 15) r.t("EBAMEI", a.ename).n("SEINEN", a.birth_year).t("KEIROCD", a.color).t("BKESYCD", "01");
        ancestors_.insert(a.code);
    }
    r.top();
    m.add(r);
}

void Writer::weekly(size_t wi) {
    const Week& week = w_.weeks[wi];
    if (week.races.empty()) return;
    int friday = day_to_date(week.sat_day - 1), thursday = day_to_date(week.sat_day - 2);
    std::vector<Member> members;
    // The masters with their figures up to this weekend.
    people(members, friday);
    if (writable("zol_uma.zq3", {"horse", "pastrun"})) {
        Member m{"zol_uma.zq3", {}, 0};
        std::set<int> running;
        for (int ri : week.races)
            for (int rr : w_.races[static_cast<size_t>(ri)].runners) running.insert(w_.runners[static_cast<size_t>(rr)].horse);
        for (int h : running) horse_record(m, h, friday, static_cast<int>(wi), week.sat_day);
        members.push_back(std::move(m));
    }
    bool cards = writable("zol_den1.zq3", {"racecard1"}) && writable("zol_den2.zq3", {"racecard2"});
    bool sei = writable("zol_sei1.zq3", {"results1"}) && writable("zol_sei2.zq3", {"results2"});
    bool odds_ok = writable("zol_ods.zq3", {"odds"});
    bool com = writable("zol_com1.zq3", {"comments"});
    bool sei3 = writable("zol_sei3.zq3", {"results3"});
    bool lists = writable("zol_ods2.zq3", {"odds2"}) && writable("zol_kod2.zq3", {"final_odds2"}) &&
                 writable("zol_kod3.zq3", {"final_odds3"});
    Member d1{"zol_den1.zq3", {}, 0}, d2{"zol_den2.zq3", {}, 0}, s1{"zol_sei1.zq3", {}, 0},
        s2{"zol_sei2.zq3", {}, 0}, ods{"zol_ods.zq3", {}, 0}, kod{"zol_kod.zq3", {}, 0}, c{"zol_com1.zq3", {}, 0},
        s3{"zol_sei3.zq3", {}, 0}, ods2{"zol_ods2.zq3", {}, 0}, kod2{"zol_kod2.zq3", {}, 0}, kod3{"zol_kod3.zq3", {}, 0};
    for (int ri : week.races) {
        const Race& race = w_.races[static_cast<size_t>(ri)];
        if (cards) race_card(d1, d2, race, thursday);
        if (sei) results(s1, s2, race);
        if (odds_ok) {
            odds(ods, race, false, friday);
            odds(kod, race, true, race.date);
        }
        if (com) comments(c, race);
        if (sei3) remarks(s3, race);
        if (lists) odds_lists(ods2, kod2, kod3, race, friday);
    }
    for (Member* m : {&d1, &d2, &s1, &s2, &ods, &kod, &c, &s3, &ods2, &kod2, &kod3})
        if (m->records) members.push_back(std::move(*m));
    if (!week.specials.empty() && writable("zol_tok1.zq3", {"special1"}) && writable("zol_tok2.zq3", {"special2"})) {
        Member t1{"zol_tok1.zq3", {}, 0}, t2{"zol_tok2.zq3", {}, 0};
        specials(t1, t2, week, friday);
        // The special tables hold the last file registered.
        m_.tables["ZQTOK1"] = t1.records;
        m_.tables["ZQTOK2"] = t2.records;
        members.push_back(std::move(t1));
        members.push_back(std::move(t2));
    }
    pack("zq_" + d(week.saturday, 8) + ".lzh", members);
    tally(week);
}

void Writer::pack(const std::string& archive, std::vector<Member>& members) {
    if (members.empty()) return;
    std::vector<lha::Entry> entries;
    ArchiveStat st;
    st.file = archive;
    for (Member& m : members) {
        st.members.push_back({m.name, m.records, fnv1a(m.bytes)});
        m_.records[m.name] += m.records;
        entries.push_back({m.name, std::move(m.bytes), 0});
    }
    static const size_t at_once = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    while (packing_.size() >= at_once) finish_oldest_pack();
    std::filesystem::path path = folder_ / archive;
    auto job = [path, entries = std::move(entries)] {
        lha::Result r = lha::pack_entries(win::from_fs_path(path), entries);
        if (!r) throw std::runtime_error("cannot pack " + path.string() + ": " + r.message);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read back " + path.string());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    packing_.push_back({std::move(st), std::async(std::launch::async, std::move(job))});
}

void Writer::finish_oldest_pack() {
    Packing p = std::move(packing_.front());
    packing_.pop_front();
    std::string bytes = p.bytes.get();
    p.stat.fnv = fnv1a(bytes);
    m_.fnv = fnv1a(bytes, m_.fnv);
    m_.archives.push_back(std::move(p.stat));
}

Manifest Writer::run() {
    std::filesystem::create_directories(folder_);
    m_.options = w_.options;
    m_.fnv = fnv1a("");
    // The code tables come with every new database, from the files the suite
    // ships; the world's codes are theirs.
    for (const CodeFile& f : code_files()) m_.tables[f.table] = static_cast<long long>(f.rows.size());
    size_t wi = 0;
    for (int s = 0; s < w_.options.seasons; ++s) {
        masters(s);
        int year = w_.options.first_year + s;
        for (; wi < w_.weeks.size() && w_.weeks[wi].year == year; ++wi) weekly(wi);
    }
    while (!packing_.empty()) finish_oldest_pack();
    auto& t = m_.tables;
    long long races = static_cast<long long>(w_.races.size()), runners = static_cast<long long>(w_.runners.size());
    t["ZQHORSE"] = t["ZQHORSEFM"] = static_cast<long long>(horses_.size());
    t["ZQHMLIST"] = static_cast<long long>(dams_.size());
    t["ZQBANUSILIST"] = static_cast<long long>(owners_.size());
    t["ZQSEISANLIST"] = static_cast<long long>(breeders_.size());
    if (m_.records.count("zol_ket.zq3") || m_.records.count("zol_ket5.zq3")) {
        t["ZQPHORSE"] = static_cast<long long>(horses_.size());
        t["ZQPED"] = static_cast<long long>(ancestors_.size());
    }
    if (m_.records.count("zol_den1.zq3")) t["ZQDEN1"] = races, t["ZQDEN2"] = runners;
    // The second passes over the race cards: a row per race and per runner.
    if (m_.records.count("zol_den1.zq3") && tfstore::find_layout("racecard1_zq3")) t["ZQ3DEN1"] = races;
    if (m_.records.count("zol_den2.zq3") && tfstore::find_layout("racecard2_zq3")) t["ZQ3DEN2"] = runners;
    if (m_.records.count("zol_sei3.zq3")) t["ZQ3SEI3"] = races;
    if (m_.records.count("zol_ods2.zq3")) t["ZQ3YODDS2"] = races;
    if (m_.records.count("zol_kod2.zq3")) t["ZQ3KODDS2"] = races;
    if (m_.records.count("zol_kod3.zq3")) t["ZQ3KODDS3"] = races;
    if (m_.records.count("zol_sei1.zq3")) {
        t["ZQSEI1"] = t["ZQSEI1KEIKA"] = races;
        t["ZQSEI2"] = runners;
        t["ZQSEI2 DATAFLG 0"] = static_cast<long long>(past_runs_.size());
    }
    if (m_.records.count("zol_ods.zq3")) t["ZQYODDS"] = t["ZQKODDS"] = races;
    std::set<int> dates;
    std::set<std::pair<int, int>> meeting_days;
    for (const Race& r : w_.races) {
        dates.insert(r.date);
        meeting_days.insert({r.date, r.place});
        if (r.grade != ' ') {
            m_.graded[r.name] = std::string(1, r.grade);
            ++m_.graded_races;
        }
        m_.min_year = m_.min_year ? std::min(m_.min_year, r.year) : r.year;
        m_.max_year = std::max(m_.max_year, r.year);
    }
    t["ZQCALENDER"] = static_cast<long long>(dates.size());
    t["ZQCALENDER slots"] = static_cast<long long>(meeting_days.size());
    for (const MemberKind& k : member_table())
        if (!m_.records.count(k.name) && !left_.count(k.name) && std::string(k.name) != "zol_uma2.zq3")
            m_.left_out.push_back(std::string(k.name) + ": not generated");
    std::ofstream out(folder_ / "manifest.txt", std::ios::binary | std::ios::trunc);
    out << m_.text();
    return m_;
}

}  // namespace

std::uint64_t fnv1a(const std::string& bytes, std::uint64_t h) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Manifest::text() const {
    std::string s;
    char b[256];
    std::snprintf(b, sizeof b, "seed %llu\nseasons %d\nfirst_year %d\nweekends %d\nplaces %d\n",
                  static_cast<unsigned long long>(options.seed), options.seasons, options.first_year,
                  options.weekends, options.places);
    s += b;
    std::snprintf(b, sizeof b, "checksum %016llx\n", static_cast<unsigned long long>(fnv));
    s += b;
    for (const auto& [name, n] : records) s += "records " + name + " " + std::to_string(n) + "\n";
    for (const auto& [name, n] : tables) s += "table " + name + " " + std::to_string(n) + "\n";
    for (const auto& [name, n] : payouts)
        s += "payouts " + name + " " + std::to_string(n) + " yen " + std::to_string(payout_yen.at(name)) + "\n";
    s += "graded_races " + std::to_string(graded_races) + "\n";
    for (const auto& [name, grade] : graded) s += "graded " + grade + " " + win::cp932_to_utf8(name) + "\n";
    s += "years " + std::to_string(min_year) + " " + std::to_string(max_year) + "\n";
    for (const std::string& l : left_out) s += "left_out " + l + "\n";
    for (const ArchiveStat& a : archives) {
        std::snprintf(b, sizeof b, "archive %s %016llx\n", a.file.c_str(), static_cast<unsigned long long>(a.fnv));
        s += b;
        for (const MemberStat& m : a.members) {
            std::snprintf(b, sizeof b, "  member %s %d %016llx\n", m.name.c_str(), m.records,
                          static_cast<unsigned long long>(m.fnv));
            s += b;
        }
    }
    return s;
}

Manifest write_archives(const World& world, const std::filesystem::path& folder) {
    return Writer(world, folder).run();
}

const std::vector<CodeFile>& code_files() {
    static const std::vector<CodeFile> files = [] {
        std::vector<CodeFile> out;
        for (int kind = 16; kind <= 22; ++kind) {
            const tfstore::CodeTable* t = tfstore::code_file_table(kind);
            const std::filesystem::path path = tfstore::shipped_code_file(kind);
            std::FILE* in = std::fopen(path.c_str(), "rb");
            if (!in) throw std::runtime_error("cannot read the shipped code file " + path.string());
            CodeFile f{tfstore::shipped_code_file_name(kind), kind, t->table, {}};
            char code[128], text[128];
            int r;
            while ((r = tfstore::zqb_read_code_line(in, code, text, t->key_width)) == 1)
                if (code[0]) f.rows.push_back({code, text});
            std::fclose(in);
            if (r < 0 || f.rows.empty()) throw std::runtime_error("cannot read the shipped code file " + path.string());
            out.push_back(std::move(f));
        }
        return out;
    }();
    return files;
}

const std::vector<MemberKind>& member_table() {
    static const std::vector<MemberKind> table = {
        {"zol_kyu.zq3", 1, {3}},   {"zol_kis.zq3", 2, {2}},   {"zol_syu.zq3", 3, {1}},
        {"zol_ket.zq3", 4, {6}},   {"zol_uma.zq3", 5, {0}},   {"zol_uma2.zq3", 6, {9}},
        {"zol_den1.zq3", 7, {5}},  {"zol_den2.zq3", 8, {12}}, {"zol_sei1.zq3", 9, {4}},
        {"zol_sei2.zq3", 10, {8}}, {"zol_ods.zq3", 11, {7}},  {"zol_kod.zq3", 12, {10}},
        {"zol_com1.zq3", 13, {13}}, {"zol_tok1.zq3", 14, {14}}, {"zol_tok2.zq3", 15, {15}},
        {"zol_ket5.zq3", 16, {27}}, {"zol_sei3.zq3", 17, {23}}, {"zol_ods2.zq3", 18, {24}},
        {"zol_kod2.zq3", 19, {25}}, {"zol_kod3.zq3", 20, {26}},
    };
    return table;
}

namespace {
AfterFile g_after_file = nullptr;
}

void set_after_file(AfterFile hook) { g_after_file = hook; }

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string register_archives(const std::filesystem::path& archives, const std::filesystem::path& work,
                              RegisterProgress progress, std::map<int, long long>* records,
                              std::map<int, double>* seconds, UnpackTimes* times, bool overlap,
                              std::map<int, double>* cpu) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(archives))
        if (e.is_regular_file() && e.path().extension() == ".lzh") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> names, folders;
    for (const auto& file : files) {
        names.push_back(win::from_fs_path(file));
        folders.push_back(win::from_fs_path(work / file.stem()));
    }
    lha::UnpackAhead ahead(names, folders, overlap ? 1 : 0, true);
    lha::Unpacked u;
    // Archives share one transaction until it is due (ZQB_BatchDue); each
    // file in it is a savepoint of its own.
    bool batch = false;
    std::string batch_first, batch_last;  // its first and latest archive
    auto end_batch = [&](const std::string& last) -> std::string {
        if (!batch) return {};
        batch = false;
        if (ZQB_EndBatch(1) == 1) return {};
        std::string which = batch_first == last ? batch_first : batch_first + " to " + last;
        return "committing " + which + " failed: code " + std::to_string(ZQB_GetLastError());
    };
    for (const auto& file : files) {
        ahead.next(u);
        if (times) times->unpacking += u.seconds;
        std::filesystem::path dir = win::to_fs_path(u.folder);
        if (!u.listed || !u.unpacked) {
            // What came before stays registered.
            std::string committed = end_batch(batch_last);
            if (!committed.empty()) return committed;
            return (!u.listed ? "cannot list " : "cannot unpack ") + file.string() + ": " +
                   (!u.listed ? u.listed.message : u.unpacked.message);
        }
        // Members in the order of the member table; the horse master's
        // second pass follows its first.
        std::vector<const MemberKind*> order;
        for (const lha::Member& m : u.listed.members)
            for (const MemberKind& k : member_table())
                if (lha::match(k.name, m.name)) {
                    order.push_back(&k);
                    if (std::string(k.name) == "zol_uma.zq3") order.push_back(&member_table()[5]);
                }
        std::stable_sort(order.begin(), order.end(), [](const MemberKind* a, const MemberKind* b) { return a->order < b->order; });
        // A file that fails leaves nothing of its own, and the files before
        // it (of this archive and of the earlier ones) are kept.
        auto start = std::chrono::steady_clock::now();
        double cpu_start = thread_cpu_seconds();
        auto count_time = [&](int kind) {
            auto now = std::chrono::steady_clock::now();
            double cpu_now = thread_cpu_seconds();
            if (seconds) (*seconds)[kind] += std::chrono::duration<double>(now - start).count();
            if (cpu) (*cpu)[kind] += cpu_now - cpu_start;
            start = now;
            cpu_start = cpu_now;
        };
        if (!batch) {
            batch = ZQB_BeginBatch() == 1;
            batch_first = file.filename().string();
        }
        batch_last = file.filename().string();
        std::string failed;
        for (const MemberKind* k : order) {
            std::string name = std::string(k->name) == "zol_uma2.zq3" ? "zol_uma.zq3" : k->name;
            std::filesystem::path path = dir / name;
            std::uintmax_t size = std::filesystem::file_size(path);
            for (int kind : k->kinds) {
                if (failed.empty() && ZQB_register(kind, win::from_fs_path(path).c_str(), progress, nullptr) != 0)
                    failed = "registering " + name + " of " + file.filename().string() + " as kind " +
                             std::to_string(kind) + " failed: code " + std::to_string(ZQB_GetLastError());
                if (failed.empty() && g_after_file && g_after_file(kind, win::from_fs_path(path).c_str()) < 0)
                    failed = "after registering " + name + " of " + file.filename().string() + " as kind " +
                             std::to_string(kind) + ": code " + std::to_string(ZQB_GetLastError());
                count_time(kind);
                const tfstore::KindEntry* e = tfstore::find_kind(kind);
                if (failed.empty() && records && e && e->record_length > 0)
                    (*records)[kind] += static_cast<long long>(size) / e->record_length;
            }
        }
        const bool due = !failed.empty() || &file == &files.back() || ZQB_BatchDue() == 1;
        if (due) {
            std::string committed = end_batch(file.filename().string());
            if (failed.empty()) failed = committed;
        }
        count_time(kArchiveCommit);
        if (!failed.empty()) return failed;
        std::filesystem::remove_all(dir);
    }
    if (times) times->waited = overlap ? ahead.waited() : times->unpacking;
    return {};
}

}  // namespace tfworld
