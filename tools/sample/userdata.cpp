// The user folder of a season's use. Everything the user keeps is written
// the way the suite's windows write it: through the query library's, the
// object model's and the bet library's own functions on the registered
// sample, never as bytes laid by hand. The one file written here directly
// is the user index file that the user imports (an outside file by nature).
// The suite's clock stands at the evening of the world's last race day
// while the folder is written, so that one seed gives the same folder on
// every day.
#include "tfworld/userdata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

#include "tfbase/records.h"
#include "tfbets/betcode.h"
#include "tfbets/kmi.h"
#include "tfcore/KBet.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheoryMaker.h"
#include "tfcore/KTheoryOption.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/aix.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/spdenma.h"
#include "tflogic/theory.h"
#include "tflogic/ticket.h"
#include "tflogic/userfile.h"
#include "tflogic/yfilter.h"
#include "win/clock.h"
#include "win/file.h"
#include "win/path.h"
#include "zq_userdb.h"

namespace tfworld {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("user folder: " + what); }

std::string d2(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// A text into a fixed field, the rest blank.
void field(char* f, std::size_t width, const std::string& text) {
    std::memset(f, ' ', width);
    std::memcpy(f, text.data(), std::min(width, text.size()));
}

// The season the user folder covers: the world's last.
struct Season {
    const World& w;
    int year = 0;
    std::vector<const Race*> races;  // by date, racecourse, race number
    int last_day = 0;

    explicit Season(const World& world) : w(world) {
        for (const Race& r : w.races) year = std::max(year, r.year);
        for (const Race& r : w.races)
            if (r.year == year) races.push_back(&r);
        std::sort(races.begin(), races.end(), [](const Race* a, const Race* b) {
            if (a->date != b->date) return a->date < b->date;
            return a->place != b->place ? a->place < b->place : a->number < b->number;
        });
        if (races.empty()) fail("the world has no races");
        last_day = races.back()->date;
    }
    const Runner& runner(const Race& r, int number) const {
        return w.runners[static_cast<std::size_t>(r.runners[static_cast<std::size_t>(number - 1)])];
    }
    const Node& horse_node(int horse) const {
        return w.nodes[static_cast<std::size_t>(w.horses[static_cast<std::size_t>(horse)].node)];
    }
    // Horse numbers of the starters by popularity, the favourite first.
    std::vector<int> by_popularity(const Race& r) const {
        std::vector<int> n;
        for (int h = 1; h <= static_cast<int>(r.runners.size()); ++h)
            if (!runner(r, h).scratched) n.push_back(h);
        std::sort(n.begin(), n.end(), [&](int a, int b) { return runner(r, a).popularity < runner(r, b).popularity; });
        return n;
    }
    std::vector<const Race*> day(int date) const {
        std::vector<const Race*> out;
        for (const Race* r : races)
            if (r->date == date) out.push_back(r);
        return out;
    }
    // The main race of a day: its graded race, else the 11th of its first racecourse.
    const Race* main_race(const std::vector<const Race*>& day) const {
        for (const Race* r : day)
            if (r->grade != ' ') return r;
        for (const Race* r : day)
            if (r->number == 11) return r;
        return day.back();
    }
};

// Indexes of a list ordered by a count, the highest first (ties by index).
std::vector<int> top(const std::map<int, int>& counts, std::size_t n) {
    std::vector<std::pair<int, int>> v(counts.begin(), counts.end());
    std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::vector<int> out;
    for (std::size_t i = 0; i < v.size() && i < n; ++i) out.push_back(v[i].first);
    return out;
}

// ---- the watch list, its condition files and memos ------------------------

struct Watched {
    int kind;  // 1 horse, 2 jockey, 3 sire, 4 stable
    std::string code, name;
};

// A condition of the watch list: 128 flags and numbers, '0' where unset.
struct Condition {
    char c[128];
    Condition() {
        std::memset(c, '0', sizeof c);
        c[0] = '1';
    }
    Condition& at(int pos, const std::string& s) {
        std::memcpy(c + pos, s.data(), s.size());
        return *this;
    }
};

char memo_kind(int watch_kind) { return "0213"[watch_kind - 1]; }

void memo(char kind, const std::string& code, const std::string& title, const std::string& body) {
    _tagMEMOREC m;
    m.KIND = kind;
    field(m.CODE, sizeof m.CODE, code);
    field(m.TITLE, sizeof m.TITLE, title);
    field(m.BODY, sizeof m.BODY, body);
    if (set_memo(&m) != 0) fail("memo " + code);
}

std::vector<Watched> watch_list(const Season& s, UserFolder& out) {
    std::map<int, int> ability_rank, jockey_wins, sire_runners, stable_wins;
    std::set<int> seen;
    for (const Race* r : s.races)
        for (int rr : r->runners) {
            const Runner& ru = s.w.runners[static_cast<std::size_t>(rr)];
            const Horse& h = s.w.horses[static_cast<std::size_t>(ru.horse)];
            if (seen.insert(ru.horse).second) ability_rank[ru.horse] = static_cast<int>(h.ability * 1000);
            if (ru.place == 1) ++jockey_wins[ru.jockey], ++stable_wins[h.stable];
            ++sire_runners[h.sire];
        }
    std::vector<Watched> list;
    for (int h : top(ability_rank, 12)) list.push_back({1, s.horse_node(h).code, s.horse_node(h).name});
    for (int j : top(jockey_wins, 5)) list.push_back({2, s.w.jockeys[static_cast<std::size_t>(j)].code, s.w.jockeys[static_cast<std::size_t>(j)].name});
    for (int x : top(sire_runners, 4)) {
        const Node& n = s.w.nodes[static_cast<std::size_t>(s.w.sires[static_cast<std::size_t>(x)])];
        list.push_back({3, n.code, n.name});
    }
    for (int t : top(stable_wins, 4)) list.push_back({4, s.w.stables[static_cast<std::size_t>(t)].code, s.w.stables[static_cast<std::size_t>(t)].name});

    static const char* const kKinds[] = {"", "watch_horses", "watch_jockeys", "watch_sires", "watch_stables"};
    int level = 0;
    for (const Watched& e : list) {
        if (set_checkhj(e.code.c_str(), e.kind) != 0) fail("watch list entry " + e.code);
        ++out.counts[kKinds[e.kind]];
        // Two alerts per entity, each a different kind of condition.
        Condition one, two;
        switch (e.kind) {
        case 1:  // turf at 1600 to 2400 m; or the first bracket
            one.at(11, "1").at(14, "1600").at(65, "2400");
            two.at(28, "1");
            break;
        case 2:  // graded races; or carrying 55 to 58 kg
            one.at(54, "111");
            two.at(22, "550").at(25, "580");
            break;
        case 3:  // dirt races; or newcomer and maiden races
            one.at(12, "1");
            two.at(49, "1");
            break;
        default:  // the first four racecourses; or fillies
            one.at(1, "1111");
            two.at(63, "1");
            break;
        }
        _tagCHECKJKREC jk;
        std::memset(&jk, '0', sizeof jk);
        jk.KIND = static_cast<char>('0' + e.kind);
        jk.LEVEL = static_cast<char>('1' + level++ % 5);
        field(jk.CODE, sizeof jk.CODE, e.code);
        std::memcpy(jk.COND1, one.c, sizeof one.c);
        std::memcpy(jk.COND2, two.c, sizeof two.c);
        if (write_checkjk(&jk) != 1) fail("condition file of " + e.code);
        ++out.counts["conditions"];
        memo(memo_kind(e.kind), e.code, e.name, e.name + "：今季の注目。条件に合えば狙う。");
        ++out.counts["memos_watch"];
    }
    return list;
}

// ---- the ticket book ------------------------------------------------------

struct Ticket {
    const Race* race;
    KBetRec rec;
};

// The numbers of a payout's combination: bracket pairs one digit each,
// horse numbers two.
std::vector<int> combo_numbers(const std::string& combo, int kind) {
    std::vector<int> n;
    std::size_t step = kind == kBracket ? 1 : 2;
    for (std::size_t i = 0; i + step <= combo.size(); i += step) n.push_back(std::atoi(combo.substr(i, step).c_str()));
    n.resize(3, 0);
    return n;
}

// What a ticket returns in yen: the payout of its combination times its
// units, when the results pay it.
long long ticket_return(const Race& r, int kind, const KBetRec& t) {
    long long yen = 0;
    for (const Payout& p : r.payouts[kind]) {
        std::vector<int> n = combo_numbers(p.combo, kind);
        if (n[0] == t.first && n[1] == t.second && n[2] == t.third) yen += p.yen * t.amount;
    }
    return yen;
}

std::vector<Ticket> ticket_book(ZOrivuDI& di, const Season& s, UserFolder& out) {
    // Two races a race weekend, on its second day: the main race and the
    // last; kinds in turn so that every kind is bought, every seventh ticket
    // of the simpler kinds on the combination that paid, the others on the
    // favourites.
    std::vector<int> days;
    for (const Race* r : s.races)
        if (days.empty() || days.back() != r->date) days.push_back(r->date);
    std::vector<const Race*> picked;
    for (std::size_t i = 0; i < days.size(); ++i) {
        bool second_day = i + 1 == days.size() || date_to_day(days[i + 1]) - date_to_day(days[i]) > 1;
        if (!second_day) continue;
        std::vector<const Race*> d = s.day(days[i]);
        const Race* main = s.main_race(d);
        picked.push_back(main);
        for (const Race* r : d)
            if (r->place == main->place && r->number == 12 && r != main) picked.push_back(r);
    }
    KBet book(&di);
    std::vector<Ticket> bought;
    int counter = 0;
    for (const Race* r : picked) {
        std::string code = r->race_code();
        KRaceList row(&di, code, false);
        if (row.getcode() != code) fail("no race row of " + code);
        std::vector<int> fav = s.by_popularity(*r);
        for (int k = 0; k < 3; ++k, ++counter) {
            int kind = counter % kBetKinds;
            if (kind == kBracket && r->payouts[kBracket].empty()) kind = kQuinella;  // not sold
            KBetRec t;
            t.type = kind + 1;
            t.amount = 1 + counter * 7 % 10;
            if (counter % 7 == 0 && kind <= kWide && !r->payouts[kind].empty()) {
                std::vector<int> n = combo_numbers(r->payouts[kind][0].combo, kind);
                t.first = n[0], t.second = n[1], t.third = n[2];
            } else {
                int a = fav[0], b = fav[1], c = fav[2];
                switch (kind) {
                case kWin:
                case kPlace: t.first = a; break;
                case kBracket: {
                    int fa = s.runner(*r, a).frame, fb = s.runner(*r, b).frame;
                    t.first = std::min(fa, fb), t.second = std::max(fa, fb);
                    break;
                }
                case kQuinella:
                case kWide: t.first = std::min(a, b), t.second = std::max(a, b); break;
                case kExacta: t.first = a, t.second = b; break;
                case kTrio: {
                    int v[3] = {a, b, c};
                    std::sort(v, v + 3);
                    t.first = v[0], t.second = v[1], t.third = v[2];
                    break;
                }
                default: t.first = a, t.second = b, t.third = c; break;
                }
            }
            // A pair of one bracket that holds a single horse is not sold.
            if (book.check_record(&row, &t) != 0) continue;
            if (book.add_record(&row, &t) != 0) fail("ticket on " + code);
            bought.push_back({r, t});
            long long ret = ticket_return(*r, kind, t);
            ++out.counts["tickets"];
            ++out.counts["tickets_kind" + std::to_string(kind)];
            out.counts["tickets_stake_yen"] += 100LL * t.amount;
            out.counts["tickets_return_yen"] += ret;
            if (ret > 0) ++out.counts["tickets_hit"];
        }
    }
    if (book.commit() != 0) fail("the ticket book was not written");
    out.counts["tickets_races"] = static_cast<long long>(picked.size());
    return bought;
}

// ---- theories ------------------------------------------------------------

int g_generations = 0;
int maker_progress(int, int, const char*, int generation, double, double) {
    g_generations = generation;
    return generation < 3 ? 1 : 0;  // a short search: three generations
}

}  // namespace

void breed_win_theory(ZOrivuDI& di, std::string codes, std::uint64_t seed, KTheory& bred) {
    KTheoryMaker maker(&di);
    maker.setrace(static_cast<int>(codes.size() / 12), codes.data());
    maker.setyosouparam(0, 0);
    maker.setmakeparam(0);
    maker.setcallback(maker_progress);
    maker.calc();
    if (!maker.calculated) fail("the theory builder did not rank its races");
    KTheoryOption o[6];
    std::memset(o, 0, sizeof o);
    for (KTheoryOption& x : o) x.size = sizeof x;
    for (int p = 0; p < 5; ++p) o[2].winflags[p] = 1;
    maker.setparam(KTheoryResult::tansho, o, 1.0, 0.0);
    maker.setseed(static_cast<std::uint32_t>(seed));
    g_generations = 0;
    maker.exec();
    if (!maker.gettheory(&bred)) fail("the theory builder found no theory");
}

namespace {

void theories(ZOrivuDI& di, const Season& s, UserFolder& out) {
    // Bred by the genetic builder over the first races of the last day.
    std::vector<const Race*> day = s.day(s.last_day);
    std::string codes;
    for (std::size_t i = 0; i < day.size() && i < 2; ++i) codes += day[i]->race_code();
    KTheory bred;
    breed_win_theory(di, codes, s.w.options.seed, bred);
    char title[] = "単勝最適化（自動作成）";
    bred.settitle(title);
    KTheories store(&di);
    int code = store.store(&bred);
    if (code <= 0) fail("the bred theory was not stored");
    int best = get_categoryno("最適理論");
    if (best <= 0 || add_theory_category(code, best, 0) != 1) fail("the bred theory's category");
    ++out.counts["theories"];
    out.counts["theory_bred_items"] = bred.getitemcount();

    // Made by hand: the first five items of the catalogue at their
    // defaults, weighted 50 down to 10.
    _tagTHEORYMREC m{};
    m.CODE = -1;
    std::memcpy(m.UID, "sample", 6);
    std::string name = "手作り理論（人気と近走）";
    std::memcpy(m.NAME, name.data(), name.size());
    if (add_theory_master(&m) != 1 || m.CODE <= 0) fail("the hand-made theory");
    std::vector<_tagTHITEMROWREC> items;
    std::vector<_tagTHPARAMROWREC> params;
    for (int i = 0; i < 5; ++i) {
        items.push_back({m.CODE, i, KTheories::getitemno(i), 50 - 10 * i});
        for (int p = 0; p < 3; ++p) params.push_back({m.CODE, i, p, KTheories::get_defparamval(i, p)});
    }
    if (add_theory_item(items.data(), 5) != 5 ||
        add_theory_itemparam(params.data(), static_cast<int>(params.size())) != static_cast<int>(params.size()))
        fail("the hand-made theory's items");
    int favourite = get_categoryno("お気に入り");
    if (favourite <= 0 || add_theory_category(m.CODE, favourite, 0) != 1 || add_theory_tag(m.CODE, "サンプル") != 1)
        fail("the hand-made theory's category and tag");
    ++out.counts["theories"];
    out.counts["theory_hand_items"] = 5;
}

// ---- filters, user index, marks, cards -----------------------------------

void filters(const std::vector<Watched>& watched, UserFolder& out) {
    std::int32_t* dh = get_ydhcd();
    dh[0] = 5, dh[1] = 12, dh[6] = 60;  // within what the settings dialog offers
    if (write_ydhcd() != 0) fail("ydhcd.dat");
    std::int32_t* f = get_yfilter();
    f[0] = 70, f[3] = 5, f[16] = 300;
    if (write_yfilter() != 0) fail("yfilter.dat");
    // The jockey list: the library lays its own list on first use.
    check_yfilter_jockey(nullptr);
    for (const Watched& e : watched)
        if (e.kind == 2) {
            check_yfilter_jockey(e.code.c_str());
            break;
        }
    out.counts["filters"] = 3;
}

void user_index(const Season& s, const std::string& folder, UserFolder& out) {
    // Values per runner of the last day, imported from a file of the user's.
    std::string text = "サンプル指数\r\n";
    for (const Race* r : s.day(s.last_day)) {
        std::string code = r->race_code();
        for (int h = 1; h <= static_cast<int>(r->runners.size()); ++h) {
            const Runner& ru = s.runner(*r, h);
            int value = 40 + static_cast<int>(s.w.horses[static_cast<std::size_t>(ru.horse)].ability * 10) + ru.rating % 10;
            text += code.substr(0, 2) + "," + code.substr(2, 8) + "," + code.substr(10, 2) + "," + std::to_string(h) + "," +
                    s.horse_node(ru.horse).name + "," + std::to_string(value) + "\r\n";
        }
    }
    std::string path = folder + "sampleidx.txt";
    {
        std::ofstream f(win::to_fs_path(path), std::ios::binary);
        f << text;
        if (!f) fail(path);
    }
    int stored = register_aixfile(path.c_str());
    if (stored <= 0) fail("the user index (" + std::to_string(get_aixregerr()) + ")");
    out.counts["index_names"] = 1;
    out.counts["index_values"] = stored;
}

const Race* marked_race(const Season& s) { return s.main_race(s.day(s.last_day)); }

void marks(const Season& s, UserFolder& out) {
    const Race& r = *marked_race(s);
    std::vector<int> fav = s.by_popularity(r);
    std::string code = r.race_code();
    // ◎ ○ ▲ △ × on the five favourites.
    for (int i = 0; i < 5 && i < static_cast<int>(fav.size()); ++i) {
        _tagUEMARKREC m;
        std::memcpy(m.RACECD, code.data(), 12);
        std::memcpy(m.UMABAN, d2(fav[static_cast<std::size_t>(i)]).data(), 2);
        std::memcpy(m.UMACD, s.horse_node(s.runner(r, fav[static_cast<std::size_t>(i)]).horse).code.data(), 7);
        m.MARK[0] = static_cast<char>('0' + i);
        std::memcpy(m.NEGAHI, code.data() + 2, 8);
        if (set_userexmark(&m) != 1) fail("user mark");
        ++out.counts["marks"];
    }
}

struct CardRows {
    _tagRACEDREC* race = nullptr;
    _tagRACEDHREC* runners = nullptr;
    int count = 0;
    explicit CardRows(const std::string& code) {
        race = static_cast<_tagRACEDREC*>(get_denma2code(code.c_str()));
        runners = static_cast<_tagRACEDHREC*>(get_denmah2code(code.c_str()));
        if (!race || get_rec_size(race) != 1 || !runners) fail("no race card of " + code);
        count = get_rec_size(runners);
    }
    ~CardRows() {
        release_data(race);
        release_data(runners);
    }
    CardRows(const CardRows&) = delete;
    CardRows& operator=(const CardRows&) = delete;
};

void hypothetical_card(const Season& s, UserFolder& out) {
    // The field of the last day's main race again, 400 m further, as a card
    // of a race that has none yet.
    const Race& r = *marked_race(s);
    CardRows card(r.race_code());
    _tagSPDENMA sp;
    std::memset(&sp, ' ', sizeof sp);
    SpdenmaHead& h = sp.head;
    std::memcpy(h.NO, "0000", 4);
    std::memcpy(h.BASYOCD, card.race->RACECD, 2);
    std::memcpy(h.KAI, card.race->KAI, 2);
    std::memcpy(h.KAISAI, d2(r.nichi + 1).data(), 2);
    h.HIRSYO[0] = card.race->HIRSYO[0];
    field(h.TOKU15, sizeof h.TOKU15, "夢の再戦");
    h.SHIBADA[0] = card.race->SHIBADA[0];
    h.USA[0] = card.race->USA[0];
    h.UTISOTO[0] = card.race->UTISOTO[0];
    h.COURSE[0] = card.race->COURSE[0];
    char dist[16];
    std::snprintf(dist, sizeof dist, "%04d", std::min(r.distance + 400, 3600));
    std::memcpy(h.KYORI, dist, 4);
    int n = std::min(card.count, spdenma_max_runners);
    std::memcpy(h.TOSU, d2(n).data(), 2);
    for (int i = 0; i < n; ++i) {
        const _tagRACEDHREC& c = card.runners[i];
        SpdenmaRunner& e = sp.runner[i];
        std::memcpy(e.UMACD, c.UMACD, 7);
        std::memcpy(e.KBAMEI, c.KBAMEI, 30);
        std::memcpy(e.UMAKICD, c.UMAKICD, 2);
        e.SEIBET[0] = c.SEIBET[0];
        std::memcpy(e.NENREI, c.NENREI, 2);
        std::memcpy(e.KINRYO, c.KINRYO, 3);
        std::memcpy(e.BKISYCD, c.BKISYCD, 5);
        std::memcpy(e.KISYU, c.KISYU, 32);
        std::memcpy(e.BKISYU, c.BKISYU, 8);
        std::memcpy(e.BKYUSCD, c.BKYUSCD, 5);
        std::memcpy(e.KYUSYA, c.KYUSYA, 32);
        std::memcpy(e.BKYUSYA, c.BKYUSYA, 8);
        std::memcpy(e.KYSYOZOK, c.KYSYOZOK, 2);
        e.RTMKMM[0] = c.RTMKMM[0];
        e.BYOSO[0] = c.BYOSO[0];
    }
    if (set_spdenma(&sp) != 0) fail("the hypothetical card");
    out.counts["special_cards"] = 1;
    out.counts["special_card_runners"] = n;
}

void values_of(DenmatnValues& v, const _tagRACEDHREC& c) {
    std::memcpy(v.KINRYO, c.KINRYO, 3);
    std::memcpy(v.BKISYCD, c.BKISYCD, 5);
    std::memcpy(v.KISYU, c.KISYU, 32);
    std::memcpy(v.BKISYU, c.BKISYU, 8);
    v.TOUZAI[0] = c.TOUZAI[0];
    std::memcpy(v.KISYOZOK, c.KISYOZOK, 2);
    std::memcpy(v.BKKYUSCD, c.BKKYUSCD, 5);
    v.MINARAI[0] = c.MINARAI[0];
    v.JCHANGED[0] = '0';
    v.SCRATCHED[0] = '0';
}

void runner_changes(const Season& s, UserFolder& out) {
    // On the last day's first race besides the marked one at its racecourse
    // (a jockey rides at one racecourse a day): a new jockey (one of the
    // marked race's), more weight, a scratch.
    const Race* marked = marked_race(s);
    const Race* target = nullptr;
    for (const Race* r : s.day(s.last_day))
        if (r != marked && r->place == marked->place && r->runners.size() >= 3) {
            target = r;
            break;
        }
    if (!target) return;
    CardRows card(target->race_code()), other(marked->race_code());
    std::set<std::string> riding;
    for (int i = 0; i < card.count; ++i) riding.insert(std::string(card.runners[i].BKISYCD, 5));
    const _tagRACEDHREC* substitute = nullptr;
    for (int i = 0; i < other.count && !substitute; ++i)
        if (!riding.count(std::string(other.runners[i].BKISYCD, 5))) substitute = &other.runners[i];
    for (int i = 0; i < 3 && i < card.count; ++i) {
        const _tagRACEDHREC& c = card.runners[i];
        _tagDENMATNREC rec;
        std::memset(&rec, ' ', sizeof rec);
        std::memcpy(rec.RACECD, c.RACECD, 12);
        std::memcpy(rec.UMABAN, c.UMABAN, 2);
        rec.WAKBAN[0] = c.WAKBAN[0];
        rec.CHANGED[0] = '1';
        values_of(rec.before, c);
        DenmatnValues& a = rec.after;
        std::memset(&a, ' ', sizeof a);
        a.JCHANGED[0] = '0';
        a.SCRATCHED[0] = '0';
        if (i == 0 && substitute) {
            values_of(a, *substitute);
            std::memset(a.KINRYO, ' ', 3);
            a.JCHANGED[0] = '1';
        } else if (i == 1) {
            char w[16];
            std::snprintf(w, sizeof w, "%03d", std::min(999, std::atoi(std::string(c.KINRYO, 3).c_str()) + 10));
            std::memcpy(a.KINRYO, w, 3);
        } else {
            a.SCRATCHED[0] = '9';
        }
        if (set_denmatn_ex(&rec, 0) != 0) fail("runner change");
        ++out.counts["runner_changes"];
    }
    if (write_denmatn2disk() != 0) fail("dtrnr.dat");
}

void race_memos(const Season& s, UserFolder& out) {
    // A result memo on every graded race of the season, a card memo on the
    // marked race.
    for (const Race* r : s.races) {
        if (r->grade == ' ') continue;
        const Runner& win = s.w.runners[static_cast<std::size_t>(r->runners[static_cast<std::size_t>(r->order[0])])];
        memo('4', r->race_code(), r->name, "勝ち馬" + s.horse_node(win.horse).name + "（" + std::to_string(win.popularity) + "番人気）。来年も注目。");
        ++out.counts["memos_result"];
    }
    const Race* m = marked_race(s);
    memo('5', m->race_code(), m->name.empty() ? "本日のメイン" : m->name, "印は人気順。馬場を見て最終判断。");
    ++out.counts["memos_card"];
}

void bet_list(const Season& s, const std::vector<Ticket>& bought, UserFolder& out) {
    // The last weekend's tickets as bet codes, written as the vote dialog
    // writes its list (kind by kind).
    std::vector<std::string> codes;
    int last_weekend = s.last_day - 1;
    for (const Ticket& t : bought) {
        if (t.race->date < last_weekend) continue;
        std::string code = tfbets::make_betcode(t.race->race_code(), t.rec.type - 1, t.rec.first, t.rec.second,
                                                t.rec.third, t.rec.amount);
        if (code.empty()) fail("a ticket that is no bet code");
        codes.push_back(std::move(code));
    }
    // A relative name: the bet library puts it in the user's folder.
    if (!tfbets::write_kmi("kaime.kmi", codes)) fail("kaime.kmi");
    out.counts["bet_list_lines"] = static_cast<long long>(codes.size());
}

}  // namespace

std::string user_folder_in_the_way(const std::filesystem::path& root) {
    // The user's database is named as the user's folder is.
    std::string db = zqb_user_db_path("");
    std::string name = db.substr(4, db.size() - 8);
    for (const std::filesystem::path& p : {root / "data" / name, root / "dbf" / db, root / "data" / "denmasp2.dat",
                                           root / "data" / "dtrnr.dat"}) {
        std::error_code ec;
        if (std::filesystem::exists(p, ec) || ec)
            return p.string() + " is there already: the user folder is made only in a sample without one";
    }
    return {};
}

std::string UserFolder::text() const {
    std::string s = "user folder " + user + "\n";
    for (const auto& [name, n] : counts) s += "user " + name + " " + std::to_string(n) + "\n";
    return s;
}

UserFolder write_user_folder(const World& world, const std::filesystem::path& root) {
    Season s(world);
    if (std::string bad = user_folder_in_the_way(root); !bad.empty()) fail(bad);
    win::FixedClock clock(s.last_day / 10000, s.last_day / 100 % 100, s.last_day % 100, 18, 0, 0);
    UserFolder out;
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(root / "data"))) fail("the data context did not open (" + std::to_string(di.geterrstatus()) + ")");
    std::string folder = get_user_folder();
    if (folder.empty()) fail("no user folder");
    out.user = win::to_fs_path(folder).parent_path().filename().string();
    if (out.user.empty()) out.user = win::to_fs_path(folder).filename().string();

    std::vector<Watched> watched = watch_list(s, out);
    std::vector<Ticket> bought = ticket_book(di, s, out);
    race_memos(s, out);
    theories(di, s, out);
    filters(watched, out);
    user_index(s, folder, out);
    marks(s, out);
    hypothetical_card(s, out);
    runner_changes(s, out);
    bet_list(s, bought, out);
    di.term();
    return out;
}

}  // namespace tfworld
