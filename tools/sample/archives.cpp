// The world as record files in LHA archives. Every field is placed through
// the importers' own record layouts (looked up by name), never by offsets
// kept here.
#include "tfworld/archives.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <unordered_map>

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
// for 12.3), or '*' and blanks when it does not fit the width.
std::string tenths(long long odds10, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, odds10);
    if (static_cast<int>(std::strlen(b)) > width) return "*" + std::string(static_cast<size_t>(width - 1), ' ');
    return b;
}
// Place and wide lists give a low and a high value for each combination;
// the odds a combination pays lie between them.
std::string low_high(int odds10, int width) {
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
    for (int& o : v) o = std::min(o * 11 / 10, cap);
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
        opt_t("YOUBI", race.weekday == 6 ? "土" : "日");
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

std::string margin_text(const Runner& ru) { return ru.margin ? d(ru.margin, 2) : "  "; }
std::string ktime(int t10) { return d(t10 / 600, 1) + d(t10 / 10 % 60, 2) + d(t10 % 10, 1); }
std::string zougen(const Runner& ru) {
    if (ru.first_run) return "   ";
    if (ru.change == 0) return "  0";
    return std::string(ru.change > 0 ? "+" : "-") + fmt("%2lld", std::abs(ru.change));
}
std::string grade_cond(const Race& r) { return r.condition; }
long long prize(const Race& r) {
    if (r.grade == '0') return 15000;
    if (r.grade == '1') return 6000;
    if (r.grade == '2') return 4000;
    if (r.condition == "00999") return 2200;
    if (r.condition == "00016") return 1500;
    if (r.condition == "00010") return 1000;
    if (r.condition == "00005") return 740;
    return 510;
}

class Writer {
public:
    Writer(const World& w, std::filesystem::path folder) : w_(w), folder_(std::move(folder)) {}
    Manifest run();

private:
    void masters(int season);
    void weekly(size_t week);
    void horse_record(Member& m, int h, int mkdate, int before_week, int before_day);
    void race_card(Member& d1, Member& d2, const Race& race, int mkdate);
    void results(Member& s1, Member& s2, const Race& race);
    void odds(Member& m, const Race& race, bool final_odds, int mkdate);
    void comments(Member& m, const Race& race);
    void specials(Member& t1, Member& t2, const Week& week, int mkdate);
    void remarks(Member& m, const Race& race);
    void odds_lists(Member& ods2, Member& kod2, Member& kod3, const Race& race, int forecast_date);
    void chart(Member& m, int horse, int mkdate);
    void runner_fields(Rec& r, const Race& race, const Runner& ru);
    void race_fields(Rec& r, const Race& race);
    void pack(const std::string& archive, std::vector<Member>& members);
    // A member is written only when the layouts of its records exist.
    bool writable(const char* member, std::initializer_list<const char*> layouts);

    const World& w_;
    std::filesystem::path folder_;
    Manifest m_;
    std::set<std::string> horses_, dams_, owners_, breeders_, ancestors_;
    std::set<std::pair<int, int>> past_runs_;  // (race, horse) written as past runs
    std::set<std::string> left_;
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
    r.opt_t("JYOKEN1", grade_cond(race));
    r.opt_t("SHIBADA", std::string(1, race.surface));
    r.opt_t("COURSE", "A");
    r.opt_n("KYORI", race.distance);
    r.opt_n("TOSU", static_cast<long long>(race.runners.size()));
    r.opt_n("TRITOS", static_cast<long long>(race.runners.size()));
    r.opt_t("STIMER", d(race.start_time, 4));
    long long first = prize(race);
    static const int kShares[5] = {100, 40, 25, 15, 10};
    for (int i = 0; i < 5; ++i) r.opt_n(("SHOKIN" + std::to_string(i + 1)).c_str(), first * kShares[i] / 100);
}

void Writer::runner_fields(Rec& r, const Race& race, const Runner& ru) {
    const Horse& h = w_.horses[static_cast<size_t>(ru.horse)];
    const Node& n = w_.nodes[static_cast<size_t>(h.node)];
    const Person& j = w_.jockeys[static_cast<size_t>(ru.jockey)];
    const Person& s = w_.stables[static_cast<size_t>(h.stable)];
    r.opt_n("WAKBAN", ru.frame);
    r.opt_n("UMABAN", ru.number);
    r.opt_n("GATE", ru.number);
    r.opt_t("UMACD", n.code);
    r.opt_t("KBAMEI", n.name);
    r.opt_t("UMAKICD", "01");
    r.opt_t("SEIBET", std::string(1, h.sex));
    r.opt_n("NENREI", ru.age);
    r.opt_t("BANUSI", h.owner);
    r.opt_n("KINRYO", ru.carried);
    r.opt_t("BKISYCD", j.code);
    r.opt_t("KISYU", j.name);
    r.opt_t("BKISYU", j.short_name);
    r.opt_t("TOUZAI", std::string(1, j.touzai));
    r.opt_t("BKKYUSCD", w_.stables[static_cast<size_t>(j.stable)].code);
    r.opt_t("BKYUSCD", s.code);
    r.opt_t("KYUSYA", s.name);
    r.opt_t("BKYUSYA", s.short_name);
    r.opt_t("KYSYOZOK", s.touzai == '1' ? "01" : "02");
    if (race.order.empty()) return;  // a race card: no result yet
    r.opt_n("BATAI", ru.body);
    r.opt_t("ZOUGEN", zougen(ru));
    r.opt_n("NINKI", ru.popularity);
    r.opt_t("ODDS", odds_text(ru.odds10, 5));
    r.opt_t("CYAKJUN", d(ru.place, 2));
    r.opt_t("NYUCYAK", d(ru.place, 2));
    r.opt_t("KTIME", ktime(ru.time10));
    r.opt_t("CYAKUS1", margin_text(ru));
    r.opt_t("TIMESA", d(ru.diff10, 3));
    r.opt_t("UKOUH3", d(ru.last3f10, 3));
    for (int c = 0; c < 4; ++c) r.opt_n(("TUKA" + std::to_string(c + 1)).c_str(), ru.corners[c]);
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
    r.t("UMACD", n.code).t("KBAMEI", n.name).n("SEINEN", h.birth).t("KEIROCD", n.color).t("SANTICD", "001");
    r.t("UMAKICD", "01").t("SEIBET", std::string(1, h.sex)).n("NENREI", w_.races.empty() ? 0 : mkdate / 10000 - h.birth / 10000);
    r.t("SYUBOCD", sire.code).t("FNAME", sire.name).t("MCODE", dam.code).t("MNAME", dam.name);
    r.t("MFCODE", mf.code).t("MFNAME", mf.name).t("MMCODE", mm.code).t("MMNAME", mm.name);
    r.t("BANUSI", h.owner).t("SEISAN", h.breeder).t("BKYUSCD", s.code).t("KYUSYA", s.name);
    r.t("BKYUSYA", s.short_name).t("KYSYOZOK", s.touzai == '1' ? "01" : "02").n("MKDATE", mkdate);
    // Results so far, and the latest five runs before the cut.
    std::vector<int> runs;
    for (int ri : h.runs) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        const Race& race = w_.races[static_cast<size_t>(ru.race)];
        if (race.week < before_week && race.day < before_day) runs.push_back(ri);
    }
    long long total = 0;
    int placed[4] = {0, 0, 0, 0};
    for (int ri : runs) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        const Race& race = w_.races[static_cast<size_t>(ru.race)];
        static const int kShares[5] = {100, 40, 25, 15, 10};
        if (ru.place <= 5) total += prize(race) * kShares[ru.place - 1] / 100;
        ++placed[std::min(ru.place, 4) - 1];
    }
    r.n("SYOKIN", std::min(total, 9999999LL));
    r.n("STOTAL1", placed[0]).n("STOTAL2", placed[1]).n("STOTAL3", placed[2]).n("STOTAL4", placed[3]);
    int block = 0;
    for (auto it = runs.rbegin(); it != runs.rend() && block < 5; ++it, ++block) {
        const Runner& ru = w_.runners[static_cast<size_t>(*it)];
        const Race& race = w_.races[static_cast<size_t>(ru.race)];
        r.in("pastrun", block);
        race_fields(r, race);
        r.t("TENKI", std::string(1, race.weather)).t("BABA", std::string(1, race.going));
        r.t("PACE", std::string(1, race.pace)).t("KBASYO", place_name(race.place));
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

void Writer::masters(int season) {
    int year = w_.options.first_year + season;
    int mkdate = year * 10000 + 101;
    std::vector<Member> members;
    if (writable("zol_kis.zq3", {"jockey"})) {
        Member m{"zol_kis.zq3", {}, 0};
        for (const Person& j : w_.jockeys) {
            Rec r("jockey");
            r.t("BKISYCD", j.code).t("KISYU", j.name).t("BKISYU", j.short_name).t("KANA", j.kana);
            r.n("SENEGAHI", j.birth).n("HATUMEN", j.debut).t("TOUZAI", std::string(1, j.touzai));
            r.t("KISYOZOK", j.touzai == '1' ? "01" : "02").t("SHIKAKU", "1").t("MINARAI", " ");
            const Person& s = w_.stables[static_cast<size_t>(j.stable)];
            r.t("BKKYUSCD", s.code).t("KYUSYA", s.name).t("BKYUSYA", s.short_name);
            r.t("KYSYOZOK", s.touzai == '1' ? "01" : "02").t("DELFLG", "0").n("MKDATE", mkdate);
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
            r.t("KYSYOZOK", s.touzai == '1' ? "01" : "02").t("DELFLG", "0").n("MKDATE", mkdate);
            m.add(r);
        }
        m_.tables["ZQSTABLE"] = static_cast<long long>(w_.stables.size());
        members.push_back(std::move(m));
    }
    if (writable("zol_syu.zq3", {"sire"})) {
        Member m{"zol_syu.zq3", {}, 0};
        std::set<std::string> ff, fm;
        for (int si : w_.sires) {
            const Node& s = w_.nodes[static_cast<size_t>(si)];
            const Node& f = w_.nodes[static_cast<size_t>(s.sire)];
            const Node& mo = w_.nodes[static_cast<size_t>(s.dam)];
            Rec r("sire");
            r.t("SYUBOCD", s.code).t("TBAMEI", s.name).n("SEINEN", s.birth_year).t("KEIROCD", s.color);
            r.t("SANTICD", s.imported ? "002" : "001").t("YUNYUF", s.imported ? "1" : " ");
            r.t("TTUMACD", f.code).t("TTBAMEI", f.name).t("THUMACD", mo.code).t("THBAMEI", mo.name);
            r.n("MKDATE", mkdate);
            m.add(r);
            ff.insert(f.code);
            fm.insert(mo.code);
        }
        m_.tables["ZQSIRE"] = static_cast<long long>(w_.sires.size());
        m_.tables["ZQSFLIST"] = static_cast<long long>(ff.size());
        m_.tables["ZQSMLIST"] = static_cast<long long>(fm.size());
        members.push_back(std::move(m));
    }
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
                    r.t("YUNYUF", a.imported ? "1" : " ").t("UMACD", a.code).t("KBAMEI", a.name);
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
    r.n("MKDATE", mkdate);
    d1.add(r);
    Race card = race;
    card.order.clear();
    for (int ri : race.runners) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        Rec c("racecard2");
        c.head(race);
        runner_fields(c, card, ru);
        c.t("RATING", d(ru.rating, 3)).n("MKDATE", mkdate);
        d2.add(c);
    }
}

void Writer::results(Member& s1, Member& s2, const Race& race) {
    Rec r("results1");
    race_fields(r, race);
    r.t("TENKI", std::string(1, race.weather)).t("BABA", std::string(1, race.going));
    r.t("PACE", std::string(1, race.pace)).t("RTIME", race.laps);
    const Runner& win = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(race.order[0])])];
    int last3 = win.last3f10, last4 = last3 + std::stoi(race.laps.substr(race.laps.size() - 12, 3));
    r.t("AGA8", odds_text(last4, 4) + "-" + odds_text(last3, 4));
    for (int c = 0; c < 4; ++c)
        if (!race.passing[c].empty()) r.t("KEIKA" + std::to_string(c + 1), race.passing[c]);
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
    r.t("YMFLG", final_odds ? "0" : "1").t("MTIME", final_odds ? d(race.start_time, 4) : "1800");
    r.n("TOSU", n).n("MKDATE", mkdate);
    std::string tan;
    for (int i = 0; i < 18; ++i) {
        if (i >= n) {
            tan += "     ";
            continue;
        }
        const Runner& ru = w_.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])];
        tan += tenths(final_odds ? ru.odds10 : ru.forecast10, 5);
    }
    r.t("TAN", tan);
    std::string waku;
    for (int o : race.bracket_odds10) waku += o ? tenths(final_odds ? o : o * 11 / 10, 5) : "     ";
    r.t("WAKU", waku);
    size_t idx = 0;
    for (int i = 0; i < 17; ++i) {
        std::string row;
        for (int j = i + 1; j < 18; ++j) {
            if (i < n && j < n) {
                int o = race.quinella_odds10[idx++];
                row += tenths(final_odds ? o : o * 11 / 10, 7);
            } else {
                row += "       ";
            }
        }
        r.t("UMA" + d(i + 1, 2), row);
    }
    m.add(r);
}

void Writer::comments(Member& m, const Race& race) {
    for (int ri : race.runners) {
        const Runner& ru = w_.runners[static_cast<size_t>(ri)];
        if (ru.comment1.empty() && ru.comment2.empty()) continue;
        const Node& n = w_.nodes[static_cast<size_t>(w_.horses[static_cast<size_t>(ru.horse)].node)];
        Rec r("comments");
        r.head(race).t("UMACD", n.code).t("name", n.name).t("KKCOM", ru.comment1).t("JCOM", ru.comment2);
        r.opt_t("danwa", ru.comment2);
        r.n("MKDATE", race.date);
        m.add(r);
        if (!ru.comment1.empty()) ++m_.tables["ZQKKCOM"];
        if (!ru.comment2.empty()) ++m_.tables["ZQJCOM"];
        // The second pass over the file keeps the jockey's words whole.
        if (!ru.comment2.empty() && tfstore::find_layout("comments_zq3")) ++m_.tables["ZQ3DANWA"];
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
        r.t("UMACD", a.code).t("KBAMEI", a.name).t("SANCHI", a.imported ? "002" : "001");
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
}

void Writer::pack(const std::string& archive, std::vector<Member>& members) {
    if (members.empty()) return;
    std::vector<lha::Entry> entries;
    ArchiveStat st;
    st.file = archive;
    for (Member& m : members) {
        entries.push_back({m.name, m.bytes, 0});
        st.members.push_back({m.name, m.records, fnv1a(m.bytes)});
        m_.records[m.name] += m.records;
    }
    std::filesystem::path path = folder_ / archive;
    lha::Result r = lha::pack_entries(win::from_fs_path(path), entries);
    if (!r) throw std::runtime_error("cannot pack " + path.string() + ": " + r.message);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    st.fnv = fnv1a(bytes);
    m_.fnv = fnv1a(bytes, m_.fnv);
    m_.archives.push_back(std::move(st));
}

Manifest Writer::run() {
    std::filesystem::create_directories(folder_);
    m_.options = w_.options;
    m_.fnv = fnv1a("");
    size_t wi = 0;
    for (int s = 0; s < w_.options.seasons; ++s) {
        masters(s);
        int year = w_.options.first_year + s;
        for (; wi < w_.weeks.size() && w_.weeks[wi].year == year; ++wi) weekly(wi);
    }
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

std::string register_archives(const std::filesystem::path& archives, const std::filesystem::path& work,
                              RegisterProgress progress, std::map<int, long long>* records,
                              std::map<int, double>* seconds, UnpackTimes* times, bool overlap) {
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
    for (const auto& file : files) {
        ahead.next(u);
        if (times) times->unpacking += u.seconds;
        std::filesystem::path dir = win::to_fs_path(u.folder);
        if (!u.listed) return "cannot list " + file.string() + ": " + u.listed.message;
        if (!u.unpacked) return "cannot unpack " + file.string() + ": " + u.unpacked.message;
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
        for (const MemberKind* k : order) {
            std::string name = std::string(k->name) == "zol_uma2.zq3" ? "zol_uma.zq3" : k->name;
            std::filesystem::path path = dir / name;
            std::uintmax_t size = std::filesystem::file_size(path);
            for (int kind : k->kinds) {
                auto start = std::chrono::steady_clock::now();
                if (ZQB_register(kind, win::from_fs_path(path).c_str(), progress, nullptr) != 0)
                    return "registering " + name + " of " + file.filename().string() + " as kind " +
                           std::to_string(kind) + " failed: code " + std::to_string(ZQB_GetLastError());
                if (seconds)
                    (*seconds)[kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const tfstore::KindEntry* e = tfstore::find_kind(kind);
                if (records && e && e->record_length > 0) (*records)[kind] += static_cast<long long>(size) / e->record_length;
            }
        }
        std::filesystem::remove_all(dir);
    }
    if (times) times->waited = overlap ? ahead.waited() : times->unpacking;
    return {};
}

}  // namespace tfworld
