// The sample made with --user: its user folder read back through the query
// library and the object model with the counts its manifest names, the
// ticket book settled against the results, and the betting service's cache
// files read by the client's and the query library's readers and compared
// with what the client writes when the loopback betting service serves the
// same day.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "net/inet.h"
#include "odds_math.h"
#include "peer_process.h"
#include "sqlite_rows.h"
#include "tfbase/records.h"
#include "tfcore/KBet.h"
#include "tfcore/KBlood.h"
#include "tfcore/KMoney.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KTheories.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/aix.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/patodds.h"
#include "tflogic/spdenma.h"
#include "tflogic/theory.h"
#include "tflogic/ticket.h"
#include "tflogic/userfile.h"
#include "tflogic/weight.h"
#include "tflogic/yfilter.h"
#include "tfwager.h"
#include "tfworld/userdata.h"
#include "tfworld/wagercache.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace {

// ---- the sample and its manifest -----------------------------------------

struct Manifest {
    // Must hold the options the sample was made with, because world() generates the expected data
    // again from them.
    tfworld::Options options;
    // The user folder's name, which is also the middle of the user database's name,
    // zqb_<user>.mdb.
    std::string user;
    std::map<std::string, long long> counts;  // "user" lines
    std::map<std::string, long long> wager;   // "wager" lines
};

// Splits each line into words and picks the target by the first one or two. Lines with other first
// words are passed over, and an option the file does not name keeps its default. The folder line
// has to be matched before the general "user" line, since its third word is a name and std::stoll
// would throw on it.
Manifest read_manifest(const fs::path& file) {
    Manifest m;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // A fresh stream for each line keeps a short line from taking words of the next one; the
        // words it lacks stay empty, and a number read from an empty word throws.
        std::istringstream w(line);
        std::string a, b, c;
        w >> a >> b >> c;
        if (a == "seed") m.options.seed = std::stoull(b);
        else if (a == "seasons") m.options.seasons = std::stoi(b);
        else if (a == "first_year") m.options.first_year = std::stoi(b);
        else if (a == "weekends") m.options.weekends = std::stoi(b);
        else if (a == "places") m.options.places = std::stoi(b);
        else if (a == "user" && b == "folder") m.user = c;
        else if (a == "user") m.counts[b] = std::stoll(c);
        else if (a == "wager" && b == "files") {
            // These lines have four words: the file kind is the third and the count the fourth, so
            // the count is stored under the kind and not under "files".
            std::string d;
            w >> d;
            m.wager[c] = std::stoll(d);
        } else if (a == "wager") m.wager[b] = std::stoll(c);
    }
    return m;
}

// Read once per process and kept, so world() and all tests work from the same manifest.
const Manifest& manifest() {
    static const Manifest m = read_manifest(fs::path(SAMPLE_USER_WORLD) / "manifest.txt");
    return m;
}

// Generated again from the manifest's options instead of being read from the sample, so it is an
// independent source of expected values. It lives as long as the process, which is why the tests
// can keep plain pointers to its races and runners.
const tfworld::World& world() {
    static const tfworld::World w = tfworld::generate(manifest().options);
    return w;
}

// Horse numbers start at 1 while r.runners is a zero-based list of indexes into the world's
// runners: number 1 is r.runners[0]. A number of 0 or one above the field would read outside the
// list.
const tfworld::Runner& runner(const tfworld::Race& r, int number) {
    return world().runners[static_cast<size_t>(r.runners[static_cast<size_t>(number - 1)])];
}

int last_day() { return tfworld::last_race_day(world()); }

// Points into the static world and keeps its order of races, so the result needs no release and
// stays valid after the call.
std::vector<const tfworld::Race*> day_races() {
    std::vector<const tfworld::Race*> out;
    for (const tfworld::Race& r : world().races)
        if (r.date == last_day()) out.push_back(&r);
    return out;
}

// Pads to two digits but does not cut: 7 gives "07", 12 gives "12", and 123 would give "123".
std::string d2(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Record fields have a fixed width and are read by length, not up to a terminator; blanks used as
// padding stay in the result.
std::string text(const char* p, size_t n) { return std::string(p, n); }

// A copy of the sample for one test: databases, data folder with the user
// folder, the betting service's cache, a program folder.
fs::path copy_sample(const std::string& name) {
    fs::path from = SAMPLE_USER_WORLD;
    // Stops with an exception when the sample's "done" marker is absent, so a test does not go on
    // to copy a missing or half-made sample.
    if (!fs::exists(from / "done")) throw std::runtime_error("the sample is missing: " + from.string());
    fs::path root = testsupport::scratch_dir(name);
    for (const char* f : {"dbf", "data", "patdata"}) fs::copy(from / f, root / f, fs::copy_options::recursive);
    // The program folder has to sit beside patdata in the copy, because the betting client's
    // default cache folder is found from it.
    fs::create_directories(root / "bin");
    // Static because the fixture points the program folder at the test's own bin right after this
    // call. The first call keeps the folder of the built binaries; asking again in a later test of
    // the same process would give the earlier test's copy.
    static const fs::path built = win::program_dir();
    if (fs::exists(built / "accessext.so")) fs::copy_file(built / "accessext.so", root / "bin" / "accessext.so");
    return root;
}

// Each test works on its own copy of the sample, in a folder named after the test, so what one
// test writes does not reach another. The object model is opened on the copy's data folder and
// closed again in TearDown.
class Registered : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = copy_sample(::testing::UnitTest::GetInstance()->current_test_info()->name());
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
    void TearDown() override { di_.term(); }
    // A name the manifest lacks gives -1, which no tally can equal, so a missing line fails the
    // comparison instead of passing as zero.
    long long count(const std::string& name) const {
        auto it = manifest().counts.find(name);
        return it == manifest().counts.end() ? -1 : it->second;
    }
    fs::path user() const { return win::to_fs_path(get_user_folder()); }

    fs::path root_;
    // The readers in the tests (KBet, KMoney, KTheories and others) are given its address, so it
    // must outlive them; they are locals of the test body and are gone before TearDown closes it.
    ZOrivuDI di_;
};

// The numbers of a payout's combination (bracket pairs one digit each).
std::vector<int> combo_numbers(const std::string& combo, int kind) {
    // "0512" as a quinella gives 5, 12, 0, and "38" as a bracket pair gives 3, 8, 0. Filling up to
    // three numbers with zeros lets the caller compare three positions for any kind of bet.
    std::vector<int> n;
    size_t step = kind == tfworld::kBracket ? 1 : 2;
    for (size_t i = 0; i + step <= combo.size(); i += step) n.push_back(std::stoi(combo.substr(i, step)));
    n.resize(3, 0);
    return n;
}

}  // namespace

// ---- the user folder ------------------------------------------------------

TEST_F(Registered, UserFolderHoldsWhatTheManifestNames) {
    ASSERT_FALSE(manifest().user.empty());
    // A path that ends in a separator has an empty filename, so the name is then taken from its
    // parent path.
    EXPECT_EQ(user().filename().empty() ? user().parent_path().filename().string() : user().filename().string(),
              manifest().user);

    // The watch list: every entry with its condition file and its memo.
    auto* list = static_cast<_tagCHECKHJREC*>(get_checkhj_all());
    ASSERT_NE(list, nullptr);
    std::map<char, long long> kinds;
    for (int i = 0; i < get_rec_size(list); ++i) {
        const _tagCHECKHJREC& e = list[i];
        ++kinds[e.KIND];
        int kind = e.KIND - '0';
        // CODE is read by length, and the length depends on the kind: seven characters for horses
        // (1) and sires (3), five for jockeys (2) and stables (4).
        std::string code(e.CODE, kind == 1 || kind == 3 ? 7 : 5);
        EXPECT_EQ(is_code2checkhj(code.c_str(), kind), 1) << code;
        auto* jk = static_cast<_tagCHECKJKREC*>(get_checkjk2code(code.c_str(), e.KIND));
        ASSERT_NE(jk, nullptr);
        ASSERT_EQ(get_rec_size(jk), 1) << code;
        EXPECT_TRUE(jk->LEVEL >= '1' && jk->LEVEL <= '5');
        EXPECT_EQ(jk->COND1[0], '1');
        EXPECT_EQ(jk->COND2[0], '1');
        release_data(jk);
        // Memo kinds are numbered differently from watch kinds, and the string maps one to the
        // other: watch kinds 1, 2, 3, 4 are memo kinds '0', '2', '1', '3'. A sire, watch kind 3,
        // therefore has its memo under '1'.
        EXPECT_EQ(is_memo(code.c_str(), "0213"[kind - 1]), 1) << code;
    }
    release_data(list);
    EXPECT_EQ(kinds['1'], count("watch_horses"));
    EXPECT_EQ(kinds['2'], count("watch_jockeys"));
    EXPECT_EQ(kinds['3'], count("watch_sires"));
    EXPECT_EQ(kinds['4'], count("watch_stables"));
    // The loop found exactly one condition record for each entry, so the number of conditions is
    // the sum over the four kinds.
    EXPECT_EQ(kinds['1'] + kinds['2'] + kinds['3'] + kinds['4'], count("conditions"));

    // Memos: the watched entities', the graded races' results, the marked card.
    auto* memos = get_memo_all(win::from_fs_path(user() / "memox").c_str());
    ASSERT_NE(memos, nullptr);
    std::map<char, long long> memo_kinds;
    // The memo heads lie one after another at a stride of memo_head_size bytes, and the first byte
    // of each is its kind.
    for (int i = 0; i < get_rec_size(memos); ++i) ++memo_kinds[static_cast<const char*>(memos)[i * memo_head_size]];
    release_data(memos);
    EXPECT_EQ(memo_kinds['0'] + memo_kinds['1'] + memo_kinds['2'] + memo_kinds['3'], count("memos_watch"));
    EXPECT_EQ(memo_kinds['4'], count("memos_result"));
    EXPECT_EQ(memo_kinds['5'], count("memos_card"));
    // A blank grade means an ungraded race. The comparison adds 0 or 1, so this counts the graded
    // races, and each of them must have one result memo.
    long long graded = 0;
    for (const tfworld::Race& r : world().races) graded += r.grade != ' ';
    EXPECT_EQ(memo_kinds['4'], graded);

    // Theories: the bred one and the hand-made one, with their items.
    KTheories store(&di_);
    // The search has to come before gettheorycount() and gettheory(), which are read from the
    // store afterwards.
    ASSERT_EQ(store.search(), count("theories"));
    // A multiset leaves the order of the two theories open yet still needs both of them, even if
    // they had the same number of items.
    std::multiset<int> items;
    for (int i = 0; i < store.gettheorycount(); ++i) items.insert(store.gettheory(i)->getitemcount());
    EXPECT_EQ(items, (std::multiset<int>{static_cast<int>(count("theory_bred_items")), static_cast<int>(count("theory_hand_items"))}));
    EXPECT_GE(count("theory_bred_items"), 1);
    EXPECT_EQ(get_zqthcategory2theory_count(get_categoryno("最適理論")), 1);
    EXPECT_EQ(get_zqthcategory2theory_count(get_categoryno("お気に入り")), 1);

    // Filters: the values set, the jockey list the library laid.
    EXPECT_EQ(get_ydhcd()[0], 5);
    EXPECT_EQ(get_ydhcd()[6], 60);
    EXPECT_EQ(get_yfilter()[0], 70);
    EXPECT_EQ(get_yfilter()[16], 300);
    EXPECT_TRUE(fs::exists(user() / "yfjcode.dat"));
    EXPECT_EQ(count("filters"), 3);

    // The user index: one index, a value per runner of the last day.
    ASSERT_EQ(get_aixname_count(), count("index_names"));
    // The values come from the index and the runners from the generated world, so the total is
    // checked against two sources, the manifest and the day's fields.
    long long values = 0, runners = 0;
    for (const tfworld::Race* r : day_races()) {
        auto* v = get_aixdata("001", r->race_code().c_str(), nullptr);
        ASSERT_NE(v, nullptr);
        values += get_rec_size(v);
        runners += static_cast<long long>(r->runners.size());
        release_data(v);
    }
    EXPECT_EQ(values, count("index_values"));
    EXPECT_EQ(values, runners);

    // The marks of one card, the hypothetical card, the runner changes.
    long long marks = 0;
    for (const tfworld::Race* r : day_races()) {
        // Asked for every race of the day. A race without marks must still answer with a record
        // set, which then adds nothing to the total, and not with null.
        auto* m = static_cast<_tagUEMARKREC*>(get_userexmark(r->race_code().c_str(), 0));
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < get_rec_size(m); ++i) {
            // The number finds the runner in the world. MARK counts from '0', so popularity 1 must
            // carry '0' and popularity 3 must carry '2'.
            int h = std::stoi(text(m[i].UMABAN, 2));
            // ◎ on the favourite, then down the popularity.
            EXPECT_EQ(m[i].MARK[0] - '0' + 1, runner(*r, h).popularity);
            EXPECT_EQ(text(m[i].NEGAHI, 8), std::to_string(r->date));
        }
        marks += get_rec_size(m);
        release_data(m);
    }
    EXPECT_EQ(marks, count("marks"));
    auto* cards = get_spdenma_name_all();
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(get_rec_size(cards), count("special_cards"));
    release_data(cards);
    auto* card = static_cast<_tagSPDENMA*>(get_spdenma("0001"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(get_rec_size(card), 1);
    EXPECT_EQ(spdenma_runners(card), count("special_card_runners"));
    release_data(card);

    long long changed = 0;
    for (const tfworld::Race* r : day_races()) {
        auto* rows = static_cast<_tagRACEDHREC*>(get_denmah2code(r->race_code().c_str()));
        ASSERT_NE(rows, nullptr);
        for (int i = 0; i < get_rec_size(rows); ++i) {
            // Null here means that this runner has no change on record. It is the usual case, so
            // it is skipped and not counted as a failure.
            auto* c = static_cast<_tagDENMATNREC*>(get_denmatn2code(rows[i].RACECD, nullptr, rows[i].UMABAN));
            if (!c) continue;
            ++changed;
            // The card shows the change.
            const DenmatnValues& a = c->after;
            // A change record carries one sort of change or another, so each field is compared
            // only when its own flag or value says that it is set.
            if (a.SCRATCHED[0] == '9') {
                EXPECT_EQ(rows[i].BYOSO[0], '9');
            }
            if (a.JCHANGED[0] == '1') {
                EXPECT_EQ(rows[i].KAWARIF[0], '1');
                EXPECT_EQ(text(rows[i].BKISYCD, 5), text(a.BKISYCD, 5));
                EXPECT_NE(text(c->before.BKISYCD, 5), text(a.BKISYCD, 5));
                // The new jockey rides at this racecourse that day: a jockey
                // rides at one racecourse a day.
                bool here = false;
                // The racecourse test is part of the loop condition, so a race elsewhere gives no
                // turn of the inner loop. The new jockey's code is thus searched among the riders
                // of this racecourse alone.
                for (const tfworld::Race* o : day_races())
                    for (int n = 1; o->place == r->place && n <= static_cast<int>(o->runners.size()); ++n)
                        here = here || world().jockeys[static_cast<size_t>(runner(*o, n).jockey)].code == text(a.BKISYCD, 5);
                EXPECT_TRUE(here) << text(a.BKISYCD, 5);
            }
            // A blank first character means that the carried weight was not changed. Otherwise the
            // card must show the old three-digit value plus 10, for example 550 becoming 560.
            if (a.KINRYO[0] != ' ') {
                EXPECT_EQ(std::stoi(text(rows[i].KINRYO, 3)), std::stoi(text(c->before.KINRYO, 3)) + 10);
            }
            release_data(c);
        }
        release_data(rows);
    }
    EXPECT_EQ(changed, count("runner_changes"));
    // The fixed number is checked besides the manifest, so a manifest and a database that agree on
    // too few changes still fail.
    EXPECT_EQ(changed, 3);
}

// ---- the ticket book ------------------------------------------------------

TEST_F(Registered, TicketsHitExactlyWhereTheResultsPayAndTheIncomeIsTheirSum) {
    std::map<std::string, const tfworld::Race*> races;
    for (const tfworld::Race& r : world().races) races[r.race_code()] = &r;
    KBet book(&di_);
    ASSERT_EQ(book.rollback(), 0);
    const int year = world().races.back().year;
    auto* all = static_cast<_tagBUYTICKETREC*>(get_buy_ticket2year(std::to_string(year).c_str()));
    ASSERT_NE(all, nullptr);
    std::set<std::string> codes;
    // The set leaves one code per race. The loop below fetches all tickets of a race at once, so a
    // race listed twice would have its tickets counted twice.
    for (int i = 0; i < get_rec_size(all); ++i) codes.insert(text(all[i].RACECD, 12));
    release_data(all);
    ASSERT_FALSE(codes.empty());

    // Every ticket against the world's results: (race, type) -> stake, return.
    std::map<std::pair<std::string, int>, std::pair<long long, long long>> want;
    std::map<int, long long> per_kind;
    long long tickets = 0, hits = 0, stake = 0, ret = 0;
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        // Checked first because races[code] would insert a null pointer for an unknown code, and
        // the next line dereferences it.
        ASSERT_TRUE(races.count(code));
        const tfworld::Race& r = *races[code];
        std::string c = code;
        KRaceList row(&di_, c, false);
        ASSERT_GT(book.search_record(&row), 0);
        for (int i = 0; i < book.getrecordcount(); ++i) {
            const KBetRec& t = *book.getrecord(i);
            // Ticket types run from 1 to 8, the world's bet kinds from 0 to 7.
            int kind = t.type - 1;
            long long yen = 0;
            // All payouts of the kind are looked at, since a place or wide bet, or a dead heat,
            // pays on several combinations. Payouts are per 100 yen and amounts are in units of
            // 100 yen: 3 units on a payout of 450 are a stake of 300 and a return of 1350.
            for (const tfworld::Payout& p : r.payouts[kind]) {
                std::vector<int> n = combo_numbers(p.combo, kind);
                if (n[0] == t.first && n[1] == t.second && n[2] == t.third) yen += p.yen * t.amount;
            }
            ++tickets, ++per_kind[kind];
            hits += yen > 0;
            stake += 100LL * t.amount;
            ret += yen;
            // Sums by race and type, because the income book checked below has one row for such a
            // pair, however many tickets it holds.
            auto& w = want[{code, t.type}];
            w.first += 100LL * t.amount;
            w.second += yen;
        }
    }
    EXPECT_EQ(tickets, count("tickets"));
    EXPECT_EQ(hits, count("tickets_hit"));
    // Together with the next check this makes sure the book has both winning and losing tickets;
    // otherwise the settlement would be tested on one outcome only.
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, tickets);
    EXPECT_EQ(stake, count("tickets_stake_yen"));
    EXPECT_EQ(ret, count("tickets_return_yen"));
    for (int k = 0; k < tfworld::kBetKinds; ++k) {
        EXPECT_GT(per_kind[k], 0) << "kind " << k;
        EXPECT_EQ(per_kind[k], count("tickets_kind" + std::to_string(k))) << "kind " << k;
    }

    // The income book settles each race and kind on the payouts registered:
    // a return exactly where the world's results pay, and its sum.
    KMoney money(&di_);
    ASSERT_EQ(money.exec(year), 0);
    long long rows_stake = 0, rows_return = 0;
    int rows = 0;
    // Walks the income rows of the eight bet types, numbered as on the tickets. Type 0 is left for
    // the total at the end, because its rows add up to the same returns.
    for (int type = 1; type <= 8; ++type)
        for (int i = 0; i < money.getrecordcount(0, type); ++i) {
            const KMoneyRecord& m = *money.getrecord(0, type, i);
            SCOPED_TRACE(m.racecode + " type " + std::to_string(type));
            auto it = want.find({m.racecode, type});
            // Must stop the test when nothing is found, since the lines after it read through the
            // iterator.
            ASSERT_NE(it, want.end());
            EXPECT_EQ(m.stakeyen, it->second.first);
            EXPECT_EQ(m.returnyen, it->second.second);
            EXPECT_EQ(m.hits > 0, it->second.second > 0);
            rows_stake += m.stakeyen, rows_return += m.returnyen;
            ++rows;
        }
    // The loop proves that each income row belongs to a known race and type. Equal numbers, with
    // the equal sums below, cover the other direction: no ticketed pair was left out.
    EXPECT_EQ(rows, static_cast<int>(want.size()));
    EXPECT_EQ(rows_stake, stake);
    EXPECT_EQ(rows_return, ret);
    long long total_return = 0;
    for (int i = 0; i < money.getrecordcount(0, 0); ++i) total_return += money.getrecord(0, 0, i)->returnyen;
    EXPECT_EQ(total_return, ret);
}

TEST_F(Registered, BetListHoldsTheLastWeekendsTicketsAsBetCodes) {
    std::string file = testsupport::read_file(user() / "kaime.kmi");
    std::vector<std::string> lines;
    // Split by hand rather than with getline, so a last line without its CR LF fails the test
    // instead of being accepted. Adding 2 steps over the line end.
    for (size_t b = 0; b < file.size();) {
        size_t e = file.find("\r\n", b);
        ASSERT_NE(e, std::string::npos) << "every line ends in CR LF";
        lines.push_back(file.substr(b, e - b));
        b = e + 2;
    }
    ASSERT_EQ(static_cast<long long>(lines.size()), count("bet_list_lines"));
    ASSERT_FALSE(lines.empty());
    KBet book(&di_);
    ASSERT_EQ(book.rollback(), 0);
    int kind_before = 0;
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        // 23 is 12 characters of race code, 1 of kind, three numbers of 2 and 4 of stake. The
        // fixed positions used below rely on it.
        ASSERT_EQ(l.size(), 23u);
        std::string code = l.substr(0, 12);
        KRaceList row(&di_, code, false);
        ASSERT_GT(book.search_record(&row), 0);
        // The line is a ticket of the book, stake and all: the race code,
        // the kind digit, three two-digit numbers (ascending for 枠連, 馬連,
        // ワイド and ３連複), the stake in four digits.
        bool found = false;
        for (int i = 0; i < book.getrecordcount(); ++i) {
            const KBetRec& t = *book.getrecord(i);
            int kind = t.type - 1, n[3] = {t.first, t.second, t.third};
            auto order = [](int& a, int& b) {
                if (b < a) std::swap(a, b);
            };
            // Kinds whose order does not matter are written in ascending order, while exacta and
            // trifecta keep the order of finish. For a trio this is the first of the three swaps.
            if (kind == 2 || kind == 3 || kind == 4 || kind == 6) order(n[0], n[1]);
            // Finishes sorting the trio: 9, 5, 2 became 5, 9, 2 on the line before, and is now 5,
            // 2, 9 and then 2, 5, 9.
            if (kind == 6) order(n[1], n[2]), order(n[0], n[1]);
            char want[32];
            std::snprintf(want, sizeof want, "%s%d%02d%02d%02d%04d", code.c_str(), kind, n[0], n[1], n[2], t.amount);
            // The whole line is compared, so a ticket with the right horses but another stake does
            // not count. Three units on trio 2-5-9 end the line with 60205090003.
            found = found || l == want;
        }
        EXPECT_TRUE(found);
        // The race code holds its date as yyyymmdd from the third character on. With a last day of
        // 20081228 the earliest date accepted is 20081227.
        EXPECT_GE(std::stoi(code.substr(2, 8)), last_day() - 1);
        // Kind by kind, as the vote dialog writes its list.
        int kind = l[12] - '0';
        EXPECT_GE(kind, kind_before);
        kind_before = kind;
    }
}

// The pedigree reader marks a parent whose import kind is not "1" 日本馬
// with '*': the sample's parents carry the kinds of the code table, so the
// marked parents are the world's imported horses.
TEST_F(Registered, ThePedigreeReaderMarksTheImportedParents) {
    const std::vector<int>& horses = world().season_horses.back();
    // Also keeps the loop's step from being zero: with fewer than 40 horses size / 40 is 0 and the
    // loop would not end.
    ASSERT_GT(horses.size(), 40u);
    int marked = 0, plain = 0;
    // Takes a sample spread over the whole season's list to limit the number of reads. With 100
    // horses the step is 2 and 50 pedigrees are checked.
    for (size_t i = 0; i < horses.size(); i += horses.size() / 40) {
        const tfworld::Horse& h = world().horses[static_cast<size_t>(horses[i])];
        const tfworld::Node& n = world().nodes[static_cast<size_t>(h.node)];
        std::string code = n.code;
        KBlood blood(&di_, code);
        ASSERT_TRUE(blood.exist()) << code;
        // The order has to match the reader's: parent[0] is the sire and parent[1] the dam.
        const int parents[2] = {n.sire, n.dam};
        for (int k = 0; k < 2; ++k) {
            const tfworld::Node& p = world().nodes[static_cast<size_t>(parents[k])];
            EXPECT_EQ(blood.parent[k].name, p.imported ? p.name + "*" : p.name) << code << " parent " << k;
            (p.imported ? marked : plain) += 1;
        }
    }
    // Both sorts of parents must have come up in the sample, or one branch of the name check would
    // have gone untested.
    EXPECT_GT(marked, 0);
    EXPECT_GT(plain, 0);
}

// ---- the same seed, the same user folder -----------------------------------

namespace {

// Every row of every table of a database file, by table.
std::map<std::string, std::vector<std::string>> all_rows(const fs::path& db) {
    // Rows are kept in rowid order, so two databases are equal here only if the rows were also
    // stored in the same order.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& t : testsupport::file_rows(db, "select name from sqlite_master where type='table' order by name"))
        out[t] = testsupport::file_rows(db, "select * from \"" + t + "\" order by rowid");
    return out;
}

// Every file below a folder, by its path from there.
std::map<std::string, std::string> all_files(const fs::path& dir) {
    // Holds the full contents in memory. Directories themselves are not recorded, so an empty
    // folder makes no difference to a comparison.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = testsupport::read_file(e.path());
    return out;
}

}  // namespace

// The sample made again from the same options, later in the day and on a
// clock that has moved on, holds the same user folder: the same user
// database row by row (theories and their dates among them) and the same
// files in the data folder, byte by byte.
TEST(SampleUser, TheSameSeedMakesTheSameUserFolder) {
    fs::path from = SAMPLE_USER_WORLD;
    ASSERT_TRUE(fs::exists(from / "done"));
    fs::path again = testsupport::scratch_dir("user-again") / "sample";
    // The second run gets exactly the options read from the first sample's manifest, so the seed
    // and the sizes cannot drift apart.
    const tfworld::Options& o = manifest().options;
    std::string cmd = std::string(TFSAMPLE) + " --seed " + std::to_string(o.seed) + " --first-year " +
                      std::to_string(o.first_year) + " --seasons " + std::to_string(o.seasons) + " --weekends " +
                      std::to_string(o.weekends) + " --places " + std::to_string(o.places) + " --user --out '" +
                      again.string() + "' > /dev/null 2>&1";
    // Zero means that the generator ran and exited with success. Its output is discarded, so the
    // command line is shown on failure for running it by hand.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string db = "zqb_" + manifest().user + ".mdb";
    ASSERT_TRUE(fs::exists(from / "dbf" / db)) << db;
    auto a = all_rows(from / "dbf" / db), b = all_rows(again / "dbf" / db);
    ASSERT_FALSE(a.empty());
    // Two databases with an empty theory table would also be equal, so the table must have rows
    // for the comparison to mean something.
    EXPECT_GT(a["ZQTHEORY"].size(), 0u);
    // Walks the tables of the first database only; a table that exists just in the second one
    // shows in the size comparison that follows.
    for (const auto& [table, rows] : a) EXPECT_EQ(rows, b[table]) << table;
    EXPECT_EQ(a.size(), b.size());
    auto fa = all_files(from / "data"), fb = all_files(again / "data");
    EXPECT_GT(fa.size(), 5u);
    // Compared as a truth value so that a failure prints the file's name and not its binary
    // contents.
    for (const auto& [name, bytes] : fa) EXPECT_TRUE(bytes == fb[name]) << name;
    EXPECT_EQ(fa.size(), fb.size());
}

// ---- the betting service's cache ------------------------------------------

namespace {

// Builds the number byte by byte, lowest first, so it depends on neither the alignment of p nor
// the byte order of the machine. The bytes 4C 6A 32 01 give 20081228. The cast to unsigned char
// keeps bytes above 7F from being extended with their sign.
std::int32_t get32(const char* p) {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    return static_cast<std::int32_t>(u);
}

// The service numbers racecourses in its own way, and the number stands in characters 8 and 9 of
// the race key: "200812280805081116" gives 8.
int jra(const tfworld::Race& r) { return std::stoi(tfworld::wager_key(r).substr(8, 2)); }

// A lookup key for the client with the racecourse in the service's numbering. All fields not set
// here stay zero through the value initialization.
WagerBetRace bet_race(const tfworld::Race& r) {
    WagerBetRace w{};
    w.place = static_cast<std::uint8_t>(jra(r));
    w.kai = static_cast<std::uint8_t>(r.kai);
    w.nichi = static_cast<std::uint8_t>(r.nichi);
    w.race = static_cast<std::uint8_t>(r.number);
    w.date = r.date;
    return w;
}

// The odds value of a field as tenths ("-" or blanks: -1).
long long tenths(const char* p, int n) {
    // Any character that is not a digit makes the whole field -1, slashes of a cancelled horse
    // included. "00125" gives 125, that is odds of 12.5.
    std::string s(p, static_cast<size_t>(n));
    if (s.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(s);
}

}  // namespace

TEST_F(Registered, WagerCacheIsReadByTheClientAndTheQueryLibrary) {
    // at() throws for a name the manifest lacks, so a missing line fails the test.
    EXPECT_EQ(manifest().wager.at("date"), last_day());
    EXPECT_EQ(manifest().wager.at("races"), static_cast<long long>(day_races().size()));
    EXPECT_EQ(manifest().wager.at("odds"), 5 * manifest().wager.at("races"));
    // The client's default folder: ..\patdata beside the program folder.
    TFWAGER_SetDataSavePath(nullptr);

    // The vote menu, read back from the cache.
    WagerBetRace menu[128] = {};
    int n = TFWAGER_GetBetRaces(0, last_day() / 10000, "", "", "", "", menu, 128);
    ASSERT_EQ(n, static_cast<int>(day_races().size()));
    // Looked up by racecourse and race number, so the order in which the client lists the races
    // does not matter. The racecourse is the service's number, hence jra() in the search below.
    std::map<std::pair<int, int>, const WagerBetRace*> listed;
    for (int i = 0; i < n; ++i) listed[{menu[i].place, menu[i].race}] = &menu[i];
    for (const tfworld::Race* r : day_races()) {
        SCOPED_TRACE(r->race_code());
        auto it = listed.find({jra(*r), r->number});
        ASSERT_NE(it, listed.end());
        const WagerBetRace& m = *it->second;
        EXPECT_EQ(m.kai, r->kai);
        EXPECT_EQ(m.nichi, r->nichi);
        // The world keeps the start time as one number, hours times 100 plus minutes: 15:40 is
        // 1540.
        EXPECT_EQ(m.hour * 100 + m.minute, r->start_time);
        EXPECT_EQ(m.runners, r->runners.size());
        EXPECT_EQ(m.state, 1);  // the day is over
        // 0xdf is 0xff without the bit 0x20, which a field of fewer than nine runners lacks. The
        // bracket odds further down are checked from nine runners on as well.
        EXPECT_EQ(m.kinds, r->runners.size() >= 9 ? 0xff : 0xdf);
        // A scratched horse does not run.
        for (int h = 1; h <= 18; ++h)
            EXPECT_EQ(m.horses[h - 1], h <= static_cast<int>(r->runners.size()) && !runner(*r, h).scratched ? 1 : 0) << h;
        // The meeting's weather is its first race's (wind has no code of the service's).
        const tfworld::Race* first = r;
        for (const tfworld::Race* x : day_races())
            if (x->place == r->place && x->number < first->number) first = x;
        // The world's codes '0' to '4' become 1 to 5, and any other code becomes 0. A '2' is
        // therefore expected as 3.
        int weather = first->weather - '0';
        EXPECT_EQ(m.weather, weather >= 0 && weather <= 4 ? weather + 1 : 0);
    }

    for (const tfworld::Race* r : day_races()) {
        SCOPED_TRACE(r->race_code());
        const int runners = static_cast<int>(r->runners.size());
        // The first payout of a kind; at() throws if the race has none.
        auto pay = [&](int kind) { return r->payouts[kind].at(0); };
        // r->order holds zero-based positions in the race's list of runners. They are turned into
        // horse numbers here, so order[0] is the winner's number.
        std::vector<int> order;
        for (int k = 0; k < 3; ++k)
            order.push_back(world().runners[static_cast<size_t>(r->runners[static_cast<size_t>(r->order[static_cast<size_t>(k)])])].number);

        // Refunds: the race's record as the client hands it out.
        WagerBetRace key = bet_race(*r);
        // The record is read as raw bytes at fixed offsets. The pointer comes from the client and
        // is not released here.
        const char* rec = TFWAGER_GetRefundData(&key);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(get32(rec), r->date);
        EXPECT_EQ(rec[578], order[0]);
        EXPECT_EQ(rec[585], order[1]);
        EXPECT_EQ(rec[592], order[2]);
        // The record numbers its blocks from 1 in nearly the world's order of kinds; only kinds 4
        // and 5 change places.
        const int block_of[tfworld::kBetKinds] = {1, 2, 3, 4, 6, 5, 7, 8};
        for (int k = 0; k < tfworld::kBetKinds; ++k) {
            const auto& p = r->payouts[k];
            // One byte per block, from offset 568 on, tells how many payouts the block holds.
            ASSERT_EQ(rec[568 + block_of[k] - 1], static_cast<char>(p.size())) << k;
            for (size_t i = 0; i < p.size(); ++i) {
                // Blocks of 56 bytes start at offset 8, with 8 bytes per payout: the combination,
                // then the yen. The second payout of block 3 is at 8 + 112 + 8 = 128.
                const char* e = rec + 8 + 56 * (block_of[k] - 1) + 8 * i;
                // The combination is stored as a number, so leading zeros are gone: "0512" is 512.
                EXPECT_EQ(get32(e), std::stoi(p[i].combo)) << k;
                EXPECT_EQ(get32(e + 4), p[i].yen) << k;
            }
        }

        // Odds: the all-odds record of the race from the five files; each
        // winning combination's odds are what it paid.
        auto* rec_odds = static_cast<_tagPATODDS*>(get_patodds2code(r->race_code().c_str()));
        ASSERT_NE(rec_odds, nullptr);
        ASSERT_EQ(get_rec_size(rec_odds), 1);
        const _tagPATODDS& o = *rec_odds;
        EXPECT_EQ(text(o.FLAGS, 8), "11111111");
        EXPECT_EQ(o.STATE[0], '9');
        EXPECT_EQ(std::stoi(text(o.TOSU, 2)), runners);
        for (int h = 1; h <= runners; ++h) {
            if (runner(*r, h).scratched) {
                // The 15 characters are three fields of five: the win odds, then the low and the
                // high place odds, which are read below at offsets 5 and 10.
                EXPECT_EQ(text(o.TANFUKU[h - 1], 15), "/    /    /    ") << h;  // cancelled
                // Exacta odds lie in rows of 18, one row per first horse. A horse cannot be paired
                // with itself, so horse 1 is checked with horse 2 (index 1) and any other horse
                // with horse 1 (index 0 of its row).
                EXPECT_EQ(o.UMATAN[(h - 1) * 18 + (h == 1 ? 1 : 0)][0], '/') << h;
            } else {
                EXPECT_EQ(tenths(o.TANFUKU[h - 1], 5), runner(*r, h).odds10) << h;
            }
        }
        // Odds are in tenths and payouts in yen per 100 yen, so the factor is 10: odds of 3.4 are
        // stored as 34 and pay 340.
        EXPECT_EQ(tenths(o.TANFUKU[order[0] - 1], 5) * 10, pay(tfworld::kWin).yen);
        for (const tfworld::Payout& p : r->payouts[tfworld::kPlace]) {
            int h = std::stoi(p.combo);
            EXPECT_LE(tenths(o.TANFUKU[h - 1] + 5, 5) * 10, p.yen) << "place " << h;
            // The paid amount must lie between the low and the high odds. The high one cannot be
            // shown above 9999 tenths, so a larger payout is compared as 99990 yen.
            EXPECT_GE(tenths(o.TANFUKU[h - 1] + 10, 5) * 10, std::min(p.yen, 99990LL)) << "place " << h;
        }
        int a = std::min(order[0], order[1]), b = std::max(order[0], order[1]);
        long long q = tenths(o.UMAWIDE[calc_umapos(a, b)], 7);
        // Quinella, exacta and trio odds are shown up to 99999 tenths, so a payout above 999990
        // yen is compared with that limit.
        EXPECT_EQ(q * 10, std::min(pay(tfworld::kQuinella).yen, 999990LL));
        EXPECT_EQ(tenths(o.UMATAN[(order[0] - 1) * 18 + order[1] - 1], 7) * 10, std::min(pay(tfworld::kExacta).yen, 999990LL));
        int t[3] = {order[0], order[1], order[2]};
        // A trio's position is computed from ascending numbers, while the finishing order may be
        // anything.
        std::sort(t, t + 3);
        EXPECT_EQ(tenths(o.SANFUKU[calc_3rfpos(t[0], t[1], t[2])], 7) * 10, std::min(pay(tfworld::kTrio).yen, 999990LL));
        // Keeps the order of finish, since each order is a bet of its own. When the winner is
        // number 15 or higher, a payout of 12340 yen is expected as 12300, with the tenths of the
        // odds dropped.
        long long tri = tenths(o.SANTAN[calc_3rtpos(order[0], order[1], order[2])], 9);
        // From first horse 15 the service shows whole odds.
        EXPECT_EQ(tri * 10, order[0] >= 15 ? pay(tfworld::kTrifecta).yen / 100 * 100 : pay(tfworld::kTrifecta).yen);
        if (runners >= 9) {
            // Gives the bracket of each horse, indexed by horse number minus 1. The pair is then
            // put in ascending order; both horses may be in the same bracket.
            std::vector<int> f = tfworld::frame_numbers(runners);
            int fa = std::min(f[order[0] - 1], f[order[1] - 1]), fb = std::max(f[order[0] - 1], f[order[1] - 1]);
            EXPECT_EQ(tenths(o.WAKU[calc_wakupos(fa, fb)], 5) * 10, pay(tfworld::kBracket).yen);
        }
        release_data(rec_odds);

        // Weights: each runner's body weight and change as the card shows them.
        auto* w = static_cast<_tagPATWEIGHTREC*>(get_patweight2code(r->race_code().c_str(), d2(r->kai).c_str(), d2(r->nichi).c_str()));
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(get_rec_size(w), runners);
        for (int h = 1; h <= runners; ++h) {
            const tfworld::Runner& ru = runner(*r, h);
            // A scratched horse has blanks for its weight, on which the number conversion below
            // would throw, so the loop goes on to the next horse.
            if (ru.scratched) {
                EXPECT_EQ(text(w[h - 1].WEIGHT, 3), "   ") << h;
                continue;
            }
            EXPECT_EQ(std::stoi(text(w[h - 1].WEIGHT, 3)), ru.body) << h;
            // Three characters: blanks for a first run, "000" for no change, otherwise a sign and
            // two digits, so 4 gives "+04" and -12 gives "-12".
            std::string change = ru.first_run ? "   " : ru.change == 0 ? "000" : (ru.change > 0 ? "+" : "-") + d2(std::abs(ru.change));
            EXPECT_EQ(text(w[h - 1].CHANGE, 3), change) << h;
        }
        release_data(w);
    }
}

namespace {

// The loopback betting service (tests/tfwager/peer), started for one test,
// with the client pointed at it and its cache folder in the test's folder.
class BettingService {
public:
    // The peer is started in the initializer list, because its port and certificate file are asked
    // for in the body. After the constructor the client's servers, trusted certificate and cache
    // folder all point at this test's service.
    explicit BettingService(const fs::path& dir)
        : dir_(dir),
          peer_({"/usr/bin/python3", std::string(TURFORA_SOURCE_DIR) + "/tests/tfwager/peer/betting_service.py",
                 (dir / "peer").string()}) {
        // Set before the registry key is created, so that the server addresses are written below
        // the test's folder and not into the user's own settings.
        win::set_config_dir(dir_ / "config");
        std::string base = "https://127.0.0.1:" + peer_.value("port");
        win::RegKey key;
        key.create("Software\\turfora\\TFWAGER");
        key.set_string("InfoServer", base);
        key.set_string("VoteServer", base);
        net::set_ca_file(peer_.value("ca"));
        fs::create_directories(dir_ / "cache");
        TFWAGER_SetDataSavePath(win::from_fs_path(dir_ / "cache").c_str());
    }
    // Stops the peer and resets the configuration folder. The client's save path is not reset
    // here; the test that reads the sample's cache sets it for itself.
    ~BettingService() {
        peer_.stop();
        win::set_config_dir({});
    }
    // The object owns a running process and process-wide settings; a copy would stop and reset
    // them a second time.
    BettingService(const BettingService&) = delete;
    BettingService& operator=(const BettingService&) = delete;
    // One line out, one line back. The reply is waited for, so the service has taken the command
    // before the client asks it for anything.
    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    fs::path cache() const { return dir_ / "cache"; }

private:
    fs::path dir_;
    testsupport::PeerProcess peer_;
};

std::string yen_text(long long v) {
    // Inserts from the right, so the positions still to come are not shifted: 1234567 becomes
    // 1234,567 and then 1,234,567. Three digits or fewer stay as they are.
    std::string s = std::to_string(v);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
    return s;
}

// The service's values of a race, from the world: what its pages show.
std::string race_values(const tfworld::Race& r) {
    int n = static_cast<int>(r.runners.size());
    // The race keeps its win, quinella and bracket odds; the place, wide, exacta, trio and
    // trifecta odds are worked out again from the chances and the brackets.
    tfworld::Market m(r.chances, tfworld::frame_numbers(n));
    auto shown = [](long long v, int width) { return std::to_string(tfworld::wager_shown_odds10(v, width)); };
    // The low end of a range is a fifth less, but at least 10, which is odds of 1.0; the high end
    // is a fifth more. 35 gives 28 and 42, while 11 would give 9 and is raised to 10.
    auto low = [](int v) { return std::max(10, v - v / 5); };
    auto high = [](int v) { return v + v / 5; };
    std::ostringstream s;
    std::vector<int> place = m.place_odds10(), wide = m.wide_odds10(), ex = m.exacta_odds10(), trio = m.trio_odds10(),
                     tri = m.trifecta_odds10(), quinella = r.quinella_odds10, bracket = r.bracket_odds10;
    for (int h = 1; h <= n; ++h) {
        const tfworld::Runner& ru = runner(r, h);
        s << "win " << h << " " << shown(ru.odds10, 5) << "\n";
        s << "place " << h << " " << shown(low(place[static_cast<size_t>(h - 1)]), 5) << " "
          << shown(high(place[static_cast<size_t>(h - 1)]), 5) << "\n";
        // "-" stands for a first run. A gain needs its plus sign added, a loss already has its
        // minus, and no change is "0".
        std::string change = ru.first_run ? "-" : ru.change > 0 ? "+" + std::to_string(ru.change) : std::to_string(ru.change);
        s << "weight " << h << " " << ru.body << " " << change << "\n";
    }
    // i and k follow the order in which the odds lists are laid out, so the loops must run in
    // exactly that order. k counts bracket pairs, pairs within one bracket included.
    size_t i = 0, k = 0;
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b, ++k)
            if (n >= 9) s << "bracket " << a << " " << b << " " << bracket[k] << "\n";
    // Quinella and wide have the same pairs in the same order and can share one index.
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b, ++i) {
            s << "quinella " << a << " " << b << " " << shown(quinella[i], 6) << "\n";
            s << "wide " << a << " " << b << " " << shown(low(wide[i]), 6) << " " << shown(high(wide[i]), 6) << "\n";
        }
    // Starts again for the next list. The index moves only when a combination is written, so
    // combinations that repeat a horse use up no entry.
    i = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            if (a != b) s << "exacta " << a << " " << b << " " << shown(ex[i++], 6) << "\n";
    i = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
            for (int c = b + 1; c <= n; ++c) s << "trio " << a << " " << b << " " << c << " " << shown(trio[i++], 6) << "\n";
    i = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            for (int c = 1; c <= n; ++c)
                if (a != b && b != c && a != c) s << "trifecta " << a << " " << b << " " << c << " " << shown(tri[i++], 10) << "\n";
    return s.str();
}

// The refund pages' lines of the day's races.
std::string refund_lines() {
    // World kinds in the page's order: 単勝 複勝 枠連 ワイド 枠単 馬連 馬単 ３連複 ３連単.
    const int page_kind[tfworld::kBetKinds] = {0, 1, 2, 5, 3, 6, 7, 8};
    std::string out;
    for (const tfworld::Race* r : day_races()) {
        // Characters 1 to 5 of the cache name identify the meeting and day without the race:
        // "a80858b.pat" gives "80858".
        std::string meeting = tfworld::wager_file_name(*r, 'x').substr(1, 5);
        for (int k = 0; k < tfworld::kBetKinds; ++k)
            for (const tfworld::Payout& p : r->payouts[k]) {
                std::vector<int> n = combo_numbers(p.combo, k);
                // A win or place is a plain number such as "5", a bracket pair is "3-8", other
                // pairs have two digits each as in "05-12", and three-horse bets add a third
                // number, "02-05-09".
                std::string combo = k <= tfworld::kPlace ? std::to_string(n[0])
                                    : k == tfworld::kBracket ? std::to_string(n[0]) + "-" + std::to_string(n[1])
                                    : d2(n[0]) + "-" + d2(n[1]) + (k >= tfworld::kTrio ? "-" + d2(n[2]) : "");
                out += meeting + " " + std::to_string(r->number) + " " + std::to_string(page_kind[k]) + " " + combo + " " +
                       yen_text(p.yen) + "\n";
            }
    }
    return out;
}

}  // namespace

TEST_F(Registered, WagerCacheIsWhatTheClientWritesFromTheService) {
    BettingService service(root_ / "service");
    // Races of the day that between them have the fewest and the most
    // runners, first horses past 14 (whole trifecta odds) and a scratch.
    std::vector<const tfworld::Race*> races = day_races();
    std::sort(races.begin(), races.end(), [](auto* a, auto* b) { return a->runners.size() < b->runners.size(); });
    std::vector<const tfworld::Race*> chosen = {races.front(), races[races.size() / 2], races.back()};
    // Makes sure the largest field has first horses from 15 on, or the trifecta files with whole
    // odds would not be compared.
    ASSERT_GE(races.back()->runners.size(), 15u);
    const tfworld::Race* scratch = nullptr;
    for (const tfworld::Race* r : races)
        if (r->scratched >= 0 && !scratch) scratch = r;
    ASSERT_NE(scratch, nullptr) << "the sample's last day has a scratch";
    // Added only if it is not among the three already, so no race is fetched twice.
    if (std::find(chosen.begin(), chosen.end(), scratch) == chosen.end()) chosen.push_back(scratch);
    for (const tfworld::Race* r : chosen) {
        SCOPED_TRACE(r->race_code());
        std::string key = tfworld::wager_key(*r);
        std::string sc = tfworld::wager_file_name(*r, 'a').substr(1, 6);
        // r->scratched is a zero-based position, negative when nobody is scratched; the service
        // wants the horse number or "-".
        std::string out = r->scratched >= 0 ? std::to_string(r->scratched + 1) : "-";
        ASSERT_EQ(service.cmd("RACE " + sc + " " + std::to_string(r->runners.size()) + " " + out + " 9 0000"), "OK");
        fs::path values = root_ / ("values-" + sc + ".txt");
        testsupport::put_file(values, race_values(*r));
        ASSERT_EQ(service.cmd("VALUES " + sc + " " + values.string()), "OK");
        // The message calls the lambda only when the assertion fails, so the client's last error
        // is asked for right after the call that caused it. The mask has five bits set, and five
        // odds files are compared below.
        ASSERT_EQ(TFWAGER_GetOdds("SAMPLE01", key.c_str(), 0x3b), 5 + 0x10000) << [] {
            char t[1024];
            TFWAGER_GetLastError(t);
            return std::string(t);
        }();
        ASSERT_EQ(TFWAGER_GetWeightInfo("SAMPLE01", key.c_str()), 1);
        // The five odds files of a race and, under 'w', its weights.
        for (char kind : {'a', 'b', 'd', 'e', 'f', 'w'}) {
            std::string name = tfworld::wager_file_name(*r, kind);
            std::string theirs = testsupport::read_file(service.cache() / name);
            std::string ours = testsupport::read_file(root_ / "patdata" / name);
            // Two empty strings would compare equal, so the sample's file must have contents
            // before it is compared.
            ASSERT_FALSE(ours.empty()) << name;
            EXPECT_EQ(ours.size(), theirs.size()) << name;
            if (ours != theirs) {
                // Ends at the first difference, or at the end of the shorter file if one is the
                // beginning of the other. substr is still valid there, because a start equal to
                // the size gives an empty string.
                size_t at = 0;
                while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
                ADD_FAILURE() << name << " differs from byte " << at << ": ours \"" << ours.substr(at, 40) << "\" the client's \""
                              << theirs.substr(at, 40) << "\"";
            }
        }
    }

    // The day's refunds, read by the client from the service's refund pages.
    fs::path lines = root_ / "refunds.txt";
    testsupport::put_file(lines, refund_lines());
    ASSERT_EQ(service.cmd("REFUNDS " + lines.string()), "OK");
    std::vector<WagerBetRace> bets;
    for (const tfworld::Race* r : day_races()) bets.push_back(bet_race(*r));
    // Brings the races of one racecourse together, in order of race number.
    std::sort(bets.begin(), bets.end(), [](const WagerBetRace& a, const WagerBetRace& b) {
        return a.place != b.place ? a.place < b.place : a.race < b.race;
    });
    // The answer expected from the client is the number of racecourses and not of races: 36 races
    // at three racecourses give 3.
    std::set<int> meetings;
    for (const WagerBetRace& b : bets) meetings.insert(b.place);
    ASSERT_EQ(TFWAGER_GetRefund("SAMPLE01", bets.data(), static_cast<int>(bets.size())), static_cast<int>(meetings.size()));
    EXPECT_EQ(testsupport::read_file(service.cache() / "tfwagerrf.pat"), testsupport::read_file(root_ / "patdata" / "tfwagerrf.pat"));
}

// ---- without a database ---------------------------------------------------

TEST(SampleWorld, RaceKeysAndCacheNamesFollowTheService) {
    // Only the fields that a key or a name is built from are filled in, so this runs without the
    // sample.
    tfworld::Race r;
    r.date = 20081228;
    r.number = 11;
    r.kai = 5;
    r.nichi = 8;
    // Just the number of runners counts here; it is the 16 at the end of the expected keys.
    r.runners.assign(16, 0);
    struct Case {
        int place;
        // Made up of the date, the service's racecourse number, kai, nichi, race number and number
        // of runners: 20081228 08 05 08 11 16.
        const char* key;
        // Made up of the kind, the racecourse, two digits of the year, kai, nichi and race, single
        // characters being hexadecimal: a 8 08 5 8 b. Racecourse 10 is written as a.
        const char* name;
    };
    // World racecourses 00 京都 .. 09 函館 are the service's 08, 09, 07,
    // 10, 05, 06, 03, 04, 01, 02.
    const Case cases[] = {{0, "200812280805081116", "a80858b.pat"}, {3, "200812281005081116", "aa0858b.pat"},
                          {4, "200812280505081116", "a50858b.pat"}, {9, "200812280205081116", "a20858b.pat"}};
    for (const Case& c : cases) {
        r.place = c.place;
        EXPECT_EQ(tfworld::wager_key(r), c.key) << c.place;
        EXPECT_EQ(tfworld::wager_file_name(r, 'a'), c.name) << c.place;
    }
    r.place = 4;
    r.kai = 12;
    r.nichi = 10;
    // Values above 9 in all three places: kai 12 is c, nichi 10 is a and race 11 is b, after
    // racecourse 5 and year 08.
    EXPECT_EQ(tfworld::wager_file_name(r, 'w'), "w508cab.pat");
    // The limit is one nine fewer than the width, so width 6 stops at 99999 and width 5 at 9999. A
    // value at the limit or below it is unchanged.
    EXPECT_EQ(tfworld::wager_shown_odds10(123456, 6), 99999);
    EXPECT_EQ(tfworld::wager_shown_odds10(99999, 6), 99999);
    EXPECT_EQ(tfworld::wager_shown_odds10(12345, 5), 9999);
    EXPECT_EQ(tfworld::wager_shown_odds10(17, 5), 17);
}
