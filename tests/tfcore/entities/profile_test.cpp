// Horse, jockey, stable and sire rows and profiles on a copy of the sample
// world: each profile against its master row, its runs against the runner
// table, the ratio texts, the this-year rule, copied rows and the watch list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "entity_env.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tfcore/KBlood.h"
#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfcore/KUtil.h"
#include "tflogic/checklist.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"
#include "win/clock.h"
#include "zq_odbc.h"

// While set, the next nothrow allocations fail: a row's record copy that
// cannot be had. Otherwise the ordinary allocator.
static bool g_refuse_nothrow_new = false;

// Replaces the program-wide nothrow form alone. Throwing allocations are not refused, so the
// strings and containers of a test still work while the flag is set. It forwards to the throwing
// form so that an ordinary delete can release the memory.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (g_refuse_nothrow_new) return nullptr;
    try {
        // The throwing form reports failure by an exception, and letting one leave a noexcept
        // function would end the program. The catch turns it into the null answer that nothrow
        // callers test for.
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

const tfworld::World& world() { return coretest::world_model(); }

// Nothrow allocations fail while one lives.
struct RefuseMemory {
    RefuseMemory() { g_refuse_nothrow_new = true; }
    // The flag is simply cleared, not set back to an earlier value, so two of these must not be
    // nested: the end of the inner one would end the refusal for the outer one too.
    ~RefuseMemory() { g_refuse_nothrow_new = false; }
    RefuseMemory(const RefuseMemory&) = delete;
    RefuseMemory& operator=(const RefuseMemory&) = delete;
};

// A fetched record array, released at the end of the scope.
template <class Rec>
struct Fetched {
    // Takes the untyped pointer that the searches answer. Rec must be the record type of that
    // search, since nothing checks the cast. Null is accepted and is not released.
    explicit Fetched(void* p) : recs(static_cast<Rec*>(p)) {}
    ~Fetched() {
        if (recs) release_data(recs);
    }
    // Two holders of one array would release it twice, so copying is ruled out.
    Fetched(const Fetched&) = delete;
    Fetched& operator=(const Fetched&) = delete;
    // A null array answers -1, which a test can tell from an array of zero records. A loop up to
    // size() runs zero times in both cases.
    int size() const { return recs ? get_rec_size(recs) : -1; }
    Rec* recs;
};

// Puts a field's text, padded with spaces.
template <size_t N>
void setfield(char (&field)[N], const std::string& text) {
    // The field gets no terminating null, and a text longer than the field is cut at N bytes. An
    // empty text leaves the field all blanks, which the tests use for a date that is not known.
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

class ProfileWorld : public entitytest::WorldTest {
protected:
    // Answers -1 when there is no row or the first column is null, so a count of 0 stays distinct
    // from no answer. A text that does not start with a number makes stoi throw.
    static int number(const std::string& sql) {
        auto rows = sqltest::rows(get_current_hdbc(), sql);
        return rows.empty() || !rows[0][0] ? -1 : std::stoi(*rows[0][0]);
    }
    static void exec(const std::string& sql) { sqltest::rows(get_current_hdbc(), sql); }

    // Copies of one of the entity's runs on other days, so that a period's
    // bounds have runs on and just outside them.
    static void add_runs(const std::string& column, const std::string& code, const std::vector<int>& dates) {
        // Each pass copies one existing row through the temporary table x. With the date 20080229
        // as the first entry, RACECD keeps its first two characters and goes on with "20080229"
        // and "20"; the second entry ends in "21". The entity needs at least one run, and the
        // dates must have eight digits to keep the code's length.
        for (size_t i = 0; i < dates.size(); ++i) {
            // The temporary table lives as long as the connection, so without this drop the create
            // of the second pass would fail.
            exec("drop table if exists x");
            exec("create temp table x as select * from ZQSEI2 where " + column + "='" + code + "' limit 1");
            // A fatal assertion in a helper leaves only the helper. The calling test runs on and
            // fails again at its own counts.
            ASSERT_EQ(number("select count(*) from x"), 1) << code;
            exec("update x set RACECD=substr(RACECD,1,2)||'" + std::to_string(dates[i]) + "'||'" +
                 std::to_string(20 + i) + "', NEGAHI=" + std::to_string(dates[i]));
            exec("insert into ZQSEI2 select * from x");
        }
        exec("drop table if exists x");
    }
    static int runs_between(const std::string& column, const std::string& code, int from, int to) {
        // Both bounds belong to the period, which is what the tests want of a search: runs on its
        // first and last day are counted.
        return number("select count(*) from ZQSEI2 where " + column + "='" + code + "' and NEGAHI between " +
                      std::to_string(from) + " and " + std::to_string(to));
    }
    // Runs of the tally: every run that started, summed over the months.
    static int tallied(KRaceTotal* t) {
        // Every starting run falls in exactly one month, so the sum over the months can be held
        // against started(), which counts the same runs by SQL.
        int n = 0;
        for (const KTotalRow& m : t->month) n += m.runs();
        return n;
    }
    // Leaves out the rows with finishing place '00' whose CYAKFUK is 34 or 35. A '00' row with
    // another CYAKFUK still counts as a start, so tallied() can be lower than the number of runs
    // found.
    static int started(const std::string& column, const std::string& code, int from, int to) {
        return number("select count(*) from ZQSEI2 where " + column + "='" + code + "' and NEGAHI between " +
                      std::to_string(from) + " and " + std::to_string(to) +
                      " and not (CYAKJUN='00' and CYAKFUK in ('34','35'))");
    }

    // Live entries of the watch list for a code of a kind.
    static int listed(const std::string& code, int kind) {
        Fetched<_tagCHECKHJREC> all(get_checkhj_all());
        int n = 0;
        for (int i = 0; i < all.size(); ++i) {
            const _tagCHECKHJREC& r = all.recs[i];
            // KIND is stored as a digit character, so kind 1 is compared as '1'. Only the first
            // code.size() bytes of CODE are compared, so an entry whose code carries something
            // after them still matches.
            if (r.STATE == ' ' && r.KIND == '0' + kind && std::memcmp(r.CODE, code.data(), code.size()) == 0) ++n;
        }
        return n;
    }
    // The list file made a folder: it can be neither read nor replaced.
    static void block_list() {
        std::filesystem::path p = user() / "kcheckdt.dat";
        std::filesystem::remove(p);
        // The folder inside keeps kcheckdt.dat from being empty, so a plain remove or a rename of
        // a new file over it fails as well. Profiles that must read the list have to be built
        // before this call.
        std::filesystem::create_directories(p / "blocked");
    }

    // Takes the first match in the world's fixed order, so repeated calls within a test mean the
    // same horse. Two runs are the least that give the date order something to compare.
    static const tfworld::Horse& racehorse() {
        for (const tfworld::Horse& h : world().horses)
            if (h.runs.size() >= 2) return h;
        throw std::runtime_error("no horse with runs");
    }
    static std::string horse_code() { return world().nodes[static_cast<size_t>(racehorse().node)].code; }
    // The first person with runs in the runner table's column.
    static const tfworld::Person& with_runs(const std::vector<tfworld::Person>& people, const std::string& column) {
        // Asks the runner table of the test's own copy, so the database connection must be open.
        // The first match is taken, which keeps repeated calls on the same person as long as the
        // test does not remove runs.
        for (const tfworld::Person& p : people)
            if (number("select count(*) from ZQSEI2 where " + column + "='" + p.code + "'") > 0) return p;
        throw std::runtime_error("nobody with runs in " + column);
    }
};

// ---------------------------------------------------------------- horses

class KHorseWorld : public ProfileWorld {};

// Builds the profile in both ways, from a fetched row and from the code alone, and holds both
// against the row's getters and the world model. A field filled on only one of the two paths would
// fail here.
TEST_F(KHorseWorld, TheProfileShowsItsMasterRow) {
    std::string code = horse_code();
    const tfworld::Horse& h = racehorse();
    const tfworld::Node& n = world().nodes[static_cast<size_t>(h.node)];
    Fetched<_tagZQBUMAREC> recs(get_uma2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    KHorseList row(&di_, recs.recs);
    // An error is planted first, so the 0 read after both constructions shows that they clear an
    // old error and set no new one.
    di_.seterror(1004, "", 0);
    KHorse byrow(&di_, row);
    KHorse bycode(&di_, code);
    EXPECT_EQ(di_.geterrstatus(), 0);
    for (KHorse* p : {&byrow, &bycode}) {
        // Despite its name, notfound() answers true when the horse was found; a profile from an
        // unknown code answers false.
        EXPECT_TRUE(p->notfound());
        EXPECT_EQ(p->text[0], code);
        EXPECT_EQ(p->text[0], row.getcode());
        EXPECT_EQ(p->text[1], n.name);
        EXPECT_EQ(p->text[1], row.getname());
        EXPECT_EQ(p->text[2], row.getseibetustring());
        EXPECT_EQ(p->text[6], row.getbirthday() + "生");
        EXPECT_EQ(p->text[8], row.getcolor());
        EXPECT_EQ(p->text[12], row.getsanchi());
        EXPECT_EQ(p->text[13], world().nodes[static_cast<size_t>(n.sire)].code);
        EXPECT_EQ(p->text[14], row.getfather());
        EXPECT_EQ(p->text[15], row.getmother());
        EXPECT_EQ(p->text[16], row.getmothers_father());
        EXPECT_EQ(p->text[17], row.getmothers_mother());
        EXPECT_EQ(p->text[18], row.getrplize());
        EXPECT_EQ(p->text[19], row.getaplize());
        EXPECT_EQ(p->text[27], row.getowner());
        EXPECT_EQ(p->text[35], world().nodes[static_cast<size_t>(n.dam)].code);
        // The row answers the age as a number, and the profile holds it as text with the suffix
        // already added.
        EXPECT_EQ(p->text[3], KUtil::getage(row.getage()) + "歳");
        EXPECT_EQ(p->text[5], world().stables[static_cast<size_t>(h.stable)].name);
        // The stable's location in brackets, then the short name.
        EXPECT_EQ(p->text[29] + world().stables[static_cast<size_t>(h.stable)].short_name, row.getstable());
        ASSERT_NE(p->pedigree(), nullptr);
        EXPECT_TRUE(p->pedigree()->exist());
        // Only the first two bytes are compared, because a chart name can carry a '*' for an
        // imported horse that the model's name does not have.
        EXPECT_EQ(p->pedigree()->parent[0].name.substr(0, n.sire >= 0 ? 2 : 0),
                  world().nodes[static_cast<size_t>(n.sire)].name.substr(0, 2));
        EXPECT_FALSE(p->is_check());
        int d = row.getupdate();
        char upd[64];
        // The month is padded to two places and the day is not. For 20080305 the divisions give
        // 2008, 3 and 5, and the text is "2008年 3月5日更新".
        std::snprintf(upd, sizeof upd, "%d年%2d月%d日更新", d / 10000, d / 100 % 100, d % 100);
        EXPECT_EQ(p->update, upd);
        // Building a profile loads no runs; they come with searchrace().
        EXPECT_EQ(p->getracecount(), 0);
    }
}

// The number of runs is checked against two independent sources, the runner table and the world
// model. The tally is then compared with the starts over bounds wide enough to take in every date.
TEST_F(KHorseWorld, TheRunsAreTheHorsesRowsOfTheRunnerTable) {
    std::string code = horse_code();
    KHorse h(&di_, code);
    ASSERT_TRUE(h.notfound());
    int n = h.searchrace();
    EXPECT_EQ(n, number("select count(*) from ZQSEI2 where UMACD='" + code + "'"));
    EXPECT_EQ(n, static_cast<int>(racehorse().runs.size()));
    ASSERT_EQ(h.getracecount(), n);
    for (int i = 0; i < n; ++i) {
        ASSERT_NE(h.race(i), nullptr);
        EXPECT_EQ(h.race(i)->code, code);
        if (i) {
            // Equal dates are allowed, so the check asks for ascending order and not for strictly
            // rising dates.
            EXPECT_LE(h.race(i - 1)->date, h.race(i)->date);
        }
    }
    // One place before the first run and one past the last both answer null, so a caller may probe
    // an index without checking the count first.
    EXPECT_EQ(h.race(-1), nullptr);
    EXPECT_EQ(h.race(n), nullptr);
    EXPECT_EQ(tallied(h.total()), started("UMACD", code, 0, 99999999));
    // Asked again, the runs are replaced, not added to.
    EXPECT_EQ(h.searchrace(), n);
    EXPECT_EQ(h.getracecount(), n);
}

TEST_F(KHorseWorld, BadCodesGiveEmptyProfilesWithoutError) {
    // Two codes of the wrong length, one of the right length that no horse has, and an empty one.
    // All must end in the same empty profile with the error state cleared.
    for (std::string code : {std::string("123456"), std::string("12345678"), std::string("9999999"), std::string()}) {
        SCOPED_TRACE(code);
        di_.seterror(1004, "", 0);
        KHorse h(&di_, code);
        EXPECT_EQ(di_.geterrstatus(), 0);
        EXPECT_FALSE(h.notfound());
        for (const std::string& t : h.text) EXPECT_EQ(t, "");
        EXPECT_EQ(h.pedigree(), nullptr);
        EXPECT_TRUE(h.update.empty());
        EXPECT_EQ(h.searchrace(), 0);
        EXPECT_EQ(h.race(0), nullptr);
    }
    std::string code = horse_code();
    // Without a data context even a valid code gives an empty profile.
    KHorse none(nullptr, code);
    EXPECT_FALSE(none.notfound());
    KHorseList empty;
    KHorse fromempty(&di_, empty);
    EXPECT_FALSE(fromempty.notfound());
}

TEST_F(KHorseWorld, ARowWithoutARecordAnswersItsDefaults) {
    KHorseList row;
    EXPECT_EQ(row.getname(), "");
    // Without a record, sex and age answer -1, since 0 is a value they can really have. Amounts,
    // rates and the update date answer 0, and texts are empty.
    EXPECT_EQ(row.getseibetu(), -1);
    EXPECT_EQ(row.getage(), -1);
    EXPECT_EQ(row.getcode(), "");
    EXPECT_EQ(row.getstable(), "");
    EXPECT_EQ(row.getaplizenum(), 0);
    EXPECT_EQ(row.getwin2p(), "");
    EXPECT_EQ(row.getwin2pnum(), 0);
    EXPECT_EQ(row.getwin3pnum(), 0);
    EXPECT_EQ(row.getchakudosu(), "");
    EXPECT_EQ(row.getupdate(), 0);
    KHorseList copy(row);
    EXPECT_EQ(copy.record, nullptr);
    EXPECT_FALSE(copy.owned);
}

// Career counts spread over the six groups (turf, dirt, jump), as the row
// and the profile show them.
struct RatioCase {
    // Each group holds firsts, seconds, thirds and the rest, in that order. The numeric rates are
    // in tenths of a percent: 429 stands for 42.9％. Groups left out of an initializer are zero.
    int groups[6][4];
    const char* row2;
    int row2num;
    const char* row3;
    int row3num;
    const char* rowcounts;
    const char* win, *top2, *top3, *counts;
};

TEST_F(KHorseWorld, RowsRoundHalfUpWhileProfilesRoundByTheFormat) {
    // In the first case 2-1-0-4 makes 7 runs, so wins are 2/7 = 28.6％ and top two 3/7 = 42.9％. In
    // the fourth, 30-10-0-10, 20-10-10-10 and 0-0-0-20 add up to 50-20-10-40 of 120, and top two
    // is 70/120 = 58.3％. The empty case shows that no runs give zero rates and no division by
    // zero.
    const RatioCase cases[] = {
        {{{2, 1, 0, 4}}, " 42.9％", 429, " 42.9％", 429, "  2-  1-  0-  4/   7", " 28.6％", " 42.9％", " 42.9％",
         " 2- 1- 0- 4/  7"},
        {{}, "  0.0％", 0, "  0.0％", 0, "  0-  0-  0-  0/   0", "  0.0％", "  0.0％", "  0.0％", " 0- 0- 0- 0/  0"},
        // 1 of 16: the row rounds 6.25 up, the format to even.
        {{{1, 0, 0, 5}, {0, 0, 0, 10}}, "  6.3％", 63, "  6.3％", 63, "  1-  0-  0- 15/  16", "  6.2％", "  6.2％",
         "  6.2％", " 1- 0- 0-15/ 16"},
        // Turf and dirt summed; three-digit totals in both layouts.
        {{{30, 10, 0, 10}, {0, 0, 0, 0}, {20, 10, 10, 10}, {}, {}, {0, 0, 0, 20}}, " 58.3％", 583, " 66.7％", 667,
         " 50- 20- 10- 40/ 120", " 41.7％", " 58.3％", " 66.7％", "50-20-10-40/120"},
        {{{1, 1, 0, 1}}, " 66.7％", 667, " 66.7％", 667, "  1-  1-  0-  1/   3", " 33.3％", " 66.7％", " 66.7％",
         " 1- 1- 0- 1/  3"},
    };
    std::string code = horse_code();
    Fetched<_tagZQBUMAREC> recs(get_uma2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.rowcounts);
        // Works on a copy of the fetched record, so each case starts from the same untouched data.
        _tagZQBUMAREC rec = recs.recs[0];
        char* groups[6] = {rec.SRTOTAL, rec.SLTOTAL, rec.DRTOTAL, rec.DLTOTAL, rec.TTOTAL, rec.HTOTAL};
        for (int g = 0; g < 6; ++g)
            for (int k = 0; k < 4; ++k) {
                // Two digits and the terminating null. Only the two digits are copied into the
                // record, so the counts must stay below 100 and the neighbouring count is not
                // overwritten.
                char t[3];
                std::snprintf(t, sizeof t, "%02d", c.groups[g][k]);
                std::memcpy(groups[g] + 2 * k, t, 2);
            }
        // The row keeps a pointer to rec and does not copy it, so rec must live as long as the row
        // uses it.
        KHorseList row(&di_, &rec);
        EXPECT_EQ(row.getwin2pnum(), c.row2num);
        EXPECT_EQ(row.getwin2p(), c.row2);
        EXPECT_EQ(row.getwin3p(), c.row3);
        EXPECT_EQ(row.getwin3pnum(), c.row3num);
        EXPECT_EQ(row.getchakudosu(), c.rowcounts);
        KHorse p(&di_, row);
        EXPECT_EQ(p.text[23], c.win);
        EXPECT_EQ(p.text[24], c.top2);
        EXPECT_EQ(p.text[25], c.top3);
        EXPECT_EQ(p.text[26], c.counts);
        // Computed once per record: the row keeps its texts while the
        // borrowed record changes under it ...
        std::memcpy(rec.SRTOTAL, "09090909", 8);
        EXPECT_EQ(row.getwin2p(), c.row2);
        // ... and an assignment takes a new record and computes again.
        KHorseList other(&di_, &rec);
        row = other;
        // After the assignment the row holds its own copy of the record and no longer depends on
        // rec.
        EXPECT_TRUE(row.owned);
        EXPECT_EQ(row.getwin2pnum(), other.getwin2pnum());
    }
}

// The rows are declared outside the block and filled inside it. When the block ends the fetched
// array is released, so whatever they still answer must come from records of their own.
TEST_F(KHorseWorld, ACopiedRowOutlivesItsSearch) {
    std::string code = horse_code();
    KHorseList copy, assigned;
    {
        Fetched<_tagZQBUMAREC> recs(get_uma2code(code.c_str()));
        ASSERT_EQ(recs.size(), 1);
        KHorseList row(&di_, recs.recs);
        EXPECT_FALSE(row.owned);
        di_.seterror(1004, "", 0);
        KHorseList c(row);
        EXPECT_EQ(di_.geterrstatus(), 0);
        EXPECT_TRUE(c.owned);
        EXPECT_NE(c.record, row.record);
        // One row is assigned from a copy that owns its record and the other from a row that only
        // borrows. Both must end up with their own record.
        copy = c;
        assigned = row;
    }
    for (KHorseList* r : {&copy, &assigned}) {
        EXPECT_EQ(r->getcode(), code);
        EXPECT_EQ(r->getname(), world().nodes[static_cast<size_t>(racehorse().node)].name);
        // Three counts of three places with a dash each, a fourth with a slash and a total of four
        // places: 12 + 4 + 4 = 20 bytes.
        EXPECT_EQ(r->getchakudosu().size(), 20u);
        KHorse p(&di_, *r);
        EXPECT_EQ(p.text[0], code);
    }
}

TEST_F(KHorseWorld, ACopyWithoutMemoryHasNoRecordAndReports1003) {
    std::string code = horse_code();
    Fetched<_tagZQBUMAREC> recs(get_uma2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    KHorseList row(&di_, recs.recs);
    KHorseList assigned(row);
    ASSERT_TRUE(assigned.owned);
    // Asks for the rates while the record is still there, so that the row has computed figures to
    // lose. The empty text after the failed assignment shows that they go together with the
    // record.
    EXPECT_EQ(assigned.getwin2pnum(), row.getwin2pnum());
    {
        RefuseMemory refuse;
        KHorseList copy(row);
        EXPECT_EQ(di_.geterrstatus(), 1003);
        EXPECT_EQ(copy.record, nullptr);
        EXPECT_EQ(copy.getname(), "");
        // Clears the 1003 of the failed copy; otherwise the check after the block could not tell
        // whether the assignment reported its own failure.
        di_.clearerror();
        assigned = row;  // the owned record goes, no new one comes
    }
    EXPECT_EQ(di_.geterrstatus(), 1003);
    EXPECT_EQ(assigned.record, nullptr);
    EXPECT_FALSE(assigned.owned);
    EXPECT_EQ(assigned.getwin2p(), "");
    EXPECT_EQ(assigned.getupdate(), 0);
    KHorse empty(&di_, assigned);
    EXPECT_FALSE(empty.notfound());
}

TEST_F(KHorseWorld, TheWatchMarkTouchesTheListOnlyOnChange) {
    std::string code = horse_code();
    {
        KHorse h(&di_, code);
        EXPECT_EQ(h.reset_check(), 0);  // clear already: the list is not read
        EXPECT_EQ(h.set_check(), 0);
        EXPECT_TRUE(h.is_check());
        // The second set finds the mark already there and adds no second entry, which the count of
        // one below confirms.
        EXPECT_EQ(h.set_check(), 0);
        EXPECT_EQ(listed(code, 1), 1);
    }
    // A new profile takes its mark from the list, so this shows that the entry was really stored
    // and not just remembered by the first object.
    KHorse again(&di_, code);
    EXPECT_TRUE(again.is_check());
    // Marked already: a second set does not reach the (now broken) list.
    block_list();
    EXPECT_EQ(again.set_check(), 0);
    // Taking the mark off is a change and must reach the list. That fails with -1, and the mark
    // stays set so that the profile keeps agreeing with what was stored.
    EXPECT_EQ(again.reset_check(), -1);
    EXPECT_TRUE(again.is_check());
}

TEST_F(KHorseWorld, AnUnwritableWatchListAnswersMinusOneAndKeepsTheMark) {
    std::string code = horse_code();
    KHorse h(&di_, code);
    block_list();
    EXPECT_EQ(h.set_check(), -1);
    EXPECT_FALSE(h.is_check());
}

// ---------------------------------------------------------------- jockeys

class KJockeyWorld : public ProfileWorld {
protected:
    static const tfworld::Person& jockey() { return with_runs(world().jockeys, "BKISYCD"); }
};

TEST_F(KJockeyWorld, TheProfileShowsItsMasterRow) {
    const tfworld::Person& j = jockey();
    std::string code = j.code;
    Fetched<_tagJOCKEYREC> recs(get_jockey2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    KJockeyList row(&di_, recs.recs);
    KJockey byrow(&di_, row);
    KJockey bycode(&di_, code);
    const tfworld::Person& s = world().stables[static_cast<size_t>(j.stable)];
    for (KJockey* p : {&byrow, &bycode}) {
        // The world's jockeys hold the flat licence (SHIKAKU '2').
        EXPECT_EQ(p->text[0], "平地");
        EXPECT_EQ(row.getqualify(), "平地");
        EXPECT_EQ(p->text[1], j.kana);
        EXPECT_EQ(p->text[2], code);
        EXPECT_EQ(p->text[3], j.name);
        EXPECT_EQ(p->text[3], row.getname());
        // An age of 0 stands for a birth date that is not known and is shown as an empty text
        // instead of "0歳".
        EXPECT_EQ(p->text[4], KUtil::getnumstr(row.getage()) == "0" ? "" : std::to_string(row.getage()) + "歳");
        EXPECT_EQ(p->text[6], s.code);
        EXPECT_EQ(p->text[7], s.name);
        EXPECT_EQ(row.getstable_l(), s.name);
        EXPECT_EQ(row.getstable_s(), s.short_name);
        EXPECT_EQ(p->text[8], row.getbirthday() + "生");
        EXPECT_EQ(p->text[9], "");
        EXPECT_EQ(row.getminarai(), "");
        EXPECT_EQ(p->text[24], std::to_string(j.debut) + "年");
        EXPECT_EQ(row.getfirstyear(), p->text[24]);
        EXPECT_FALSE(p->is_check());
    }
    EXPECT_EQ(row.getkana(), j.kana);
    EXPECT_EQ(row.getshozoku(), j.touzai - '0');
}

// Compares the searches by year and by the last months with SQL counts over the same dates. The
// runs added at the edges make a bound that is off by one day show up as a wrong count.
TEST_F(KJockeyWorld, TheRidesOfAYearAndOfTheLastThreeMonths) {
    const tfworld::Person& j = jockey();
    std::string code = j.code;
    const int year = world().options.first_year;
    // Runs on and just outside the three months before 31 May.
    add_runs("BKISYCD", code, {year * 10000 + 229, year * 10000 + 301, year * 10000 + 531, year * 10000 + 601});
    // Rides taken over from another jockey: the horse's run before was not his.
    const std::string others = " from ZQSEI2 where BKISYCD='" + code +
                               "' and exists (select 1 from ZQSEI2 b where b.UMACD=ZQSEI2.UMACD and "
                               "b.NEGAHI<ZQSEI2.NEGAHI and b.BKISYCD<>'" + code + "')";
    // The condition is used twice, here to mark the rides and below to count them. The count makes
    // sure that at least one ride qualified, so a previous-jockey table left empty cannot be put
    // down to the data.
    exec("update ZQSEI2 set KAWARIF='1' where rowid in (select rowid" + others + ")");
    const bool changed = number("select count(*)" + others + " and KAWARIF='1'") > 0;
    KJockey p(&di_, code);
    ASSERT_EQ(p.text[2], code);
    int n = p.searchrace(2, year);
    EXPECT_EQ(n, runs_between("BKISYCD", code, year * 10000 + 101, year * 10000 + 1231));
    // The four added runs all lie in this year, so five asks for at least one ride besides them.
    EXPECT_GE(n, 5);
    EXPECT_EQ(tallied(p.total()), started("BKISYCD", code, year * 10000 + 101, year * 10000 + 1231));
    // The jockey's totals fill the previous-jockey table too.
    EXPECT_TRUE(changed);
    EXPECT_GT(p.total()->prevjockeycnt, 0);
    EXPECT_EQ(p.searchrace(2, year - 1), runs_between("BKISYCD", code, (year - 1) * 10000 + 101, (year - 1) * 10000 + 1231));
    {
        // Holds today at 31 May while it lives. Three months back then means 1 March to 31 May,
        // both included: the added runs of 1 March and 31 May are in, those of 29 February and 1
        // June are out.
        win::FixedClock clock(year, 5, 31);
        int m = p.searchrace(0, 3);
        EXPECT_EQ(m, runs_between("BKISYCD", code, year * 10000 + 301, year * 10000 + 531));
        EXPECT_GE(m, 2);
        for (int i = 0; i < m; ++i) {
            EXPECT_GE(p.race(i)->date, year * 10000 + 301);
            EXPECT_LE(p.race(i)->date, year * 10000 + 531);
        }
    }
}

// This year's figures count only when the record was updated this year.
TEST_F(KJockeyWorld, ThisYearsFiguresNeedAnUpdateThisYear) {
    std::string code = jockey().code;
    Fetched<_tagJOCKEYREC> recs(get_jockey2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    _tagJOCKEYREC rec = recs.recs[0];
    // The year of the update is the first four characters of MKDATE. The clocks below are set from
    // it, so the test does not depend on when the world was made.
    const int year = KUtil::getnum(reinterpret_cast<unsigned char*>(rec.MKDATE), 4);
    // Career counts take five digits each: 00010, 00005, 00002 and 00012 are 10-5-2-12, 29 runs in
    // all. This year's counts take three digits each, so 003001000004 is 3-1-0-4.
    setfield(rec.RTOTAL, "00010000050000200012");
    setfield(rec.HRTOTAL, "00001000000000000001");
    setfield(rec.TOTAL, "003001000004");
    setfield(rec.HTOTAL, "001000000000");
    setfield(rec.HONSHOU, "0012345");
    setfield(rec.FUKASHO, "000678");
    setfield(rec.HHONSHOU, "0000100");
    setfield(rec.HFUKASHO, "000009");
    struct Year {
        int clock;
        bool valid;
    };
    for (Year y : {Year{year, true}, Year{year + 1, false}}) {
        SCOPED_TRACE(y.clock);
        // The clock must be set before the row and the profile are built, because whether this
        // year's figures count is decided against the current date. The record is the same in both
        // rounds.
        win::FixedClock clock(y.clock, 6, 15);
        KJockeyList row(&di_, &rec);
        KJockey p(&di_, row);
        EXPECT_EQ(p.text[16], "   10-    5-    2-   12/    29");
        EXPECT_EQ(p.text[17], "    1-    0-    0-    1/     2");
        // The row gives the total five places where the profile gives it six, so the two texts are
        // not interchangeable.
        EXPECT_EQ(row.getrnh(), "   10-    5-    2-   12/   29");
        // Career: 11 wins, 16 top-two, 18 top-three of 31.
        EXPECT_EQ(p.text[21], " 35.5％");
        EXPECT_EQ(p.text[22], " 51.6％");
        EXPECT_EQ(p.text[23], " 58.1％");
        EXPECT_EQ(row.getwin1prnum(), 355);
        EXPECT_EQ(row.getwin3pr(), " 58.1％");
        // The row's prize money is the stored one either way.
        EXPECT_EQ(row.gethhrplizenum(), 12345);
        EXPECT_EQ(row.gethhrplize(), KUtil::getyen(12345u, 1000));
        if (y.valid) {
            EXPECT_EQ(p.text[10], KUtil::getyen(12345u, 1000));
            EXPECT_EQ(p.text[11], KUtil::getyen(678u, 1000));
            EXPECT_EQ(p.text[12], KUtil::getyen(100u, 1000));
            EXPECT_EQ(p.text[13], KUtil::getyen(9u, 1000));
            EXPECT_EQ(p.text[14], "  3-  1-  0-  4/   8");
            EXPECT_EQ(p.text[15], "  1-  0-  0-  0/   1");
            // This year: 4 wins, 5 top-two of 9.
            EXPECT_EQ(p.text[18], " 44.4％");
            EXPECT_EQ(p.text[19], " 55.6％");
            EXPECT_EQ(row.gethnh(), "  3-  1-  0-  4/  8");
            EXPECT_EQ(row.getwin1phnum(), 444);
            EXPECT_EQ(row.getwin2ph(), " 55.6％");
        } else {
            for (int i = 10; i <= 13; ++i) EXPECT_EQ(p.text[i], "0円");
            // Figures that do not count are shown in another layout, without a total, and not as a
            // normal count text full of zeros. The row's text below keeps its total.
            EXPECT_EQ(p.text[14], "   0-   0-   0-   0");
            EXPECT_EQ(p.text[15], "   0-   0-   0-   0");
            for (int i = 18; i <= 20; ++i) EXPECT_EQ(p.text[i], "  0.0％");
            EXPECT_EQ(row.gethnh(), "  0-  0-  0-  0/  0");
            EXPECT_EQ(row.gethns(), "  0-  0-  0-  0/  0");
            EXPECT_EQ(row.getwin1phnum(), 0);
            EXPECT_EQ(row.getwin3ph(), "  0.0％");
        }
    }
}

TEST_F(KJockeyWorld, FreelanceQualificationsAndMissingBirthDates) {
    std::string code = jockey().code;
    Fetched<_tagJOCKEYREC> recs(get_jockey2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    _tagJOCKEYREC rec = recs.recs[0];
    // A stable code of all zeros means a rider without a stable; both stable names then read フリー
    // and no code is looked up in the profile's text.
    setfield(rec.BKKYUSCD, "00000");
    setfield(rec.SHIKAKU, "9");
    setfield(rec.SENEGAHI, "");
    setfield(rec.MINARAI, "2");
    setfield(rec.TOUZAI, "3");
    KJockeyList row(&di_, &rec);
    KJockey p(&di_, row);
    EXPECT_EQ(row.getstable_s(), "フリー");
    EXPECT_EQ(row.getstable_l(), "フリー");
    EXPECT_EQ(p.text[7], "フリー");
    EXPECT_EQ(p.text[25], "");
    // For a qualification it does not know, the row answers question marks while the profile
    // leaves the text empty.
    EXPECT_EQ(row.getqualify(), "????");
    EXPECT_EQ(p.text[0], "");
    // A blank birth date gives 0, while a row without any record gives -1.
    EXPECT_EQ(row.getage(), 0);
    EXPECT_EQ(p.text[4], "");
    EXPECT_EQ(p.text[9], "見習2kg減");
    EXPECT_EQ(row.getminarai(), "(見)");
    EXPECT_EQ(p.text[5], "招");
    EXPECT_EQ(row.getshozokustring(), "招待");
}

TEST_F(KJockeyWorld, CopiesBadCodesAndTheWatchList) {
    std::string code = jockey().code;
    KJockeyList copy;
    {
        Fetched<_tagJOCKEYREC> recs(get_jockey2code(code.c_str()));
        KJockeyList row(&di_, recs.recs);
        EXPECT_GE(row.getage(), 0);
        copy = row;
    }
    EXPECT_EQ(copy.getcode(), code);
    EXPECT_EQ(copy.getname(), jockey().name);
    KJockeyList empty, empty2(empty);
    EXPECT_EQ(empty2.getage(), -1);
    EXPECT_EQ(empty2.getrnh(), "");
    EXPECT_EQ(empty2.getwin2prnum(), 0);
    EXPECT_EQ(empty2.getqualify(), "");
    for (std::string bad : {std::string("1234"), std::string("123456"), std::string("99999")}) {
        di_.seterror(1004, "", 0);
        KJockey p(&di_, bad);
        EXPECT_EQ(di_.geterrstatus(), 0) << bad;
        EXPECT_EQ(p.text[2], "") << bad;
        EXPECT_EQ(p.searchrace(2, world().options.first_year), 0) << bad;
    }
    {
        KJockey p(&di_, code);
        EXPECT_EQ(p.set_check(), 0);
        EXPECT_EQ(p.set_check(), 0);
        // The list holds horses, jockeys, sires and stables together, told apart by kind: 1, 2, 3
        // and 4 in that order. Two sets must still leave one entry.
        EXPECT_EQ(listed(code, 2), 1);
    }
    KJockey again(&di_, code);
    EXPECT_TRUE(again.is_check());
    block_list();
    EXPECT_EQ(again.reset_check(), -1);
    EXPECT_TRUE(again.is_check());
}

// ---------------------------------------------------------------- stables

class KStableWorld : public ProfileWorld {
protected:
    static const tfworld::Person& stable() { return with_runs(world().stables, "BKYUSCD"); }
};

TEST_F(KStableWorld, TheProfileShowsItsMasterRow) {
    const tfworld::Person& s = stable();
    std::string code = s.code;
    // Its career placings as its master row was last written, with the
    // files of the world's last weekend: the runs of the weekends before.
    int placed[4] = {0, 0, 0, 0};
    // The master row was written before the results of the last weekend were known, so races of
    // that week are left out of the expected placings.
    const int last_week = world().races.back().week;
    for (const tfworld::Race& race : world().races) {
        if (race.week >= last_week) continue;
        for (int ri : race.runners) {
            const tfworld::Runner& ru = world().runners[static_cast<size_t>(ri)];
            const tfworld::Person& st = world().stables[static_cast<size_t>(world().horses[static_cast<size_t>(ru.horse)].stable)];
            // Places from the fourth down share the last slot: place 1 goes to index 0, and place
            // 7 is cut to 4 and goes to index 3. Horses that did not run are skipped first, as
            // they have no place to turn into an index.
            if (ru.ran() && st.code == code) ++placed[std::min(ru.place, 4) - 1];
        }
    }
    // Every format passed in must take exactly five integers: the four placings and their sum. It
    // lets the profile's and the row's widths be checked against the same counts.
    auto text = [&](const char* f) {
        char b[64];
        std::snprintf(b, sizeof b, f, placed[0], placed[1], placed[2], placed[3], placed[0] + placed[1] + placed[2] + placed[3]);
        return std::string(b);
    };
    // Guards the comparison: with no placings at all, a profile that read nothing could still
    // match.
    ASSERT_GT(placed[0] + placed[1] + placed[2] + placed[3], 0);
    Fetched<_tagSTABLEREC> recs(get_stable2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    KStableList row(&di_, recs.recs);
    KStable byrow(&di_, row);
    KStable bycode(&di_, code);
    for (KStable* p : {&byrow, &bycode}) {
        EXPECT_EQ(p->text[0], s.kana);
        EXPECT_EQ(p->text[1], code);
        EXPECT_EQ(p->text[2], s.name);
        EXPECT_EQ(p->text[2], row.getname());
        EXPECT_EQ(p->text[5], row.getbirthday() + "生");
        EXPECT_EQ(p->text[20], std::to_string(s.debut) + "年");
        EXPECT_EQ(p->text[12], text("%5d-%5d-%5d-%5d/%6d"));
        // The layoff in days that a new profile starts with; the search test changes it.
        EXPECT_EQ(p->rote, 60);
        EXPECT_FALSE(p->is_check());
    }
    EXPECT_EQ(row.getcode(), code);
    EXPECT_EQ(row.getrnh(), text("%5d-%5d-%5d-%5d/%5d"));
}

TEST_F(KStableWorld, TheRunnersOfAPeriodAndTheRunsAfterALayoff) {
    std::string code = stable().code;
    const int year = world().options.first_year;
    add_runs("BKYUSCD", code, {year * 10000 + 229, year * 10000 + 301, year * 10000 + 531, year * 10000 + 601});
    // Rides marked as taken over: only a jockey's totals name the jockey before.
    exec("update ZQSEI2 set KAWARIF='1' where BKYUSCD='" + code + "'");
    KStable p(&di_, code);
    int n = p.searchrace(2, year);
    EXPECT_EQ(n, runs_between("BKYUSCD", code, year * 10000 + 101, year * 10000 + 1231));
    EXPECT_EQ(tallied(p.total()), started("BKYUSCD", code, year * 10000 + 101, year * 10000 + 1231));
    EXPECT_EQ(p.total()->prevjockeycnt, 0);
    // With no layoff every run after a horse's first of the period counts
    // as a first run after a rest; a long layoff counts none.
    p.rote = 0;
    // The layoff is applied while the runs are tallied, so a changed value takes effect with the
    // next search and not before.
    p.searchrace(2, year);
    int first_after = p.total()->rote[0].runs();
    EXPECT_GT(first_after, 0);
    // Longer than any gap within one year, so no run can count as one after a rest.
    p.rote = 100000;
    p.searchrace(2, year);
    int none = 0;
    for (const KTotalRow& r : p.total()->rote) none += r.runs();
    EXPECT_EQ(none, 0);
    win::FixedClock clock(year, 5, 31);
    EXPECT_EQ(p.searchrace(0, 3), runs_between("BKYUSCD", code, year * 10000 + 301, year * 10000 + 531));
}

TEST_F(KStableWorld, LocationsAndTheThisYearRule) {
    std::string code = stable().code;
    Fetched<_tagSTABLEREC> recs(get_stable2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    _tagSTABLEREC rec = recs.recs[0];
    const int year = KUtil::getnum(reinterpret_cast<unsigned char*>(rec.MKDATE), 4);
    setfield(rec.RTMKMM, "2");
    // Career 2-1-1-6 is 10 runs: 20.0％ wins, 30.0％ top two and 40.0％ top three. This year's
    // 1-0-0-1 gives 50.0％ wins of 2.
    setfield(rec.RTOTAL, "00002000010000100006");
    setfield(rec.TOTAL, "001000000001");
    setfield(rec.HONSHOU, "0000500");
    setfield(rec.SENEGAHI, "");
    for (int clock : {year, year + 1}) {
        SCOPED_TRACE(clock);
        win::FixedClock c(clock, 1, 1);
        KStableList row(&di_, &rec);
        KStable p(&di_, row);
        EXPECT_EQ(row.getshozokustring(), "美浦南");
        EXPECT_EQ(p.text[4], "美浦南");
        EXPECT_EQ(row.getage(), 0);
        EXPECT_EQ(p.text[3], "");
        EXPECT_EQ(p.text[17], " 20.0％");
        EXPECT_EQ(p.text[19], " 40.0％");
        EXPECT_EQ(row.getwin2prnum(), 300);
        // The career rates above are the same in both rounds; prize money, counts and rates of
        // this year drop to zero once the clock has moved to the next year.
        EXPECT_EQ(p.text[6], clock == year ? KUtil::getyen(500u, 1000) : std::string("0円"));
        EXPECT_EQ(p.text[10], clock == year ? std::string("  1-  0-  0-  1/   2") : std::string("   0-   0-   0-   0"));
        EXPECT_EQ(p.text[14], clock == year ? std::string(" 50.0％") : std::string("  0.0％"));
    }
    setfield(rec.RTMKMM, "7");
    KStableList other(&di_, &rec);
    KStable q(&di_, other);
    EXPECT_EQ(other.getshozokustring(), "");
    // With an RTMKMM the location table does not have, the row's text is empty, but the profile
    // falls back to the place named by KYSYOZOK.
    EXPECT_EQ(q.text[4], KUtil::getplace(reinterpret_cast<unsigned char*>(rec.KYSYOZOK), false));
}

TEST_F(KStableWorld, BadCodesCopiesAndTheWatchList) {
    std::string code = stable().code;
    KStableList copy;
    {
        Fetched<_tagSTABLEREC> recs(get_stable2code(code.c_str()));
        KStableList row(&di_, recs.recs);
        KStableList c(row);
        copy = c;
    }
    EXPECT_EQ(copy.getname(), stable().name);
    di_.seterror(1004, "", 0);
    std::string bad = "123";
    KStable none(&di_, bad);
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(none.text[1], "");
    EXPECT_EQ(none.searchrace(2, 2008), 0);
    KStable p(&di_, code);
    EXPECT_EQ(p.set_check(), 0);
    EXPECT_EQ(p.set_check(), 0);
    EXPECT_EQ(listed(code, 4), 1);
    EXPECT_EQ(p.reset_check(), 0);
    // After the reset no live entry is left for the code. The broken list below then makes a new
    // set fail without leaving the mark on.
    EXPECT_EQ(listed(code, 4), 0);
    block_list();
    EXPECT_EQ(p.set_check(), -1);
    EXPECT_FALSE(p.is_check());
}

// ---------------------------------------------------------------- sires

class KSireWorld : public ProfileWorld {
protected:
    static const tfworld::Node& sire() { return world().nodes[static_cast<size_t>(world().sires.at(0))]; }
};

TEST_F(KSireWorld, TheProfileShowsItsMasterRow) {
    const tfworld::Node& s = sire();
    std::string code = s.code;
    Fetched<_tagSIREREC> recs(get_sire2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    KSireList row(&di_, recs.recs);
    KSire byrow(&di_, row);
    KSire bycode(&di_, code);
    for (KSire* p : {&byrow, &bycode}) {
        EXPECT_EQ(p->code, code);
        EXPECT_EQ(p->name, s.name);
        EXPECT_EQ(p->name, row.getname());
        char year[8];
        std::snprintf(year, sizeof year, "%04d", s.birth_year);
        EXPECT_EQ(p->birthyear, std::string(year) + "年生");
        EXPECT_EQ(p->father, world().nodes[static_cast<size_t>(s.sire)].name);
        EXPECT_EQ(p->mother, row.getmother());
        EXPECT_EQ(p->color, row.getcolor());
        EXPECT_EQ(p->sanchi, row.getsanchi());
        EXPECT_EQ(p->death, "");
        // The distance aptitude its offspring's runs give (TKYO).
        EXPECT_EQ(p->distance, KUtil::getdistprop(static_cast<unsigned char>(recs.recs->TKYO[0])) + "距離");
        // The aptitude must have a text of its own, because the suffix alone would also satisfy a
        // comparison of two empty answers.
        EXPECT_NE(p->distance, "距離");
        EXPECT_FALSE(p->is_check());
    }
    EXPECT_EQ(row.getbirthyear(), s.birth_year);
    // The age is the difference of the calendar years; month and day of birth play no part in it.
    EXPECT_EQ(row.getage(), KUtil::getcurrentyear() - s.birth_year);
    EXPECT_EQ(bycode.age, KUtil::getage(KUtil::getcurrentyear() - s.birth_year) + "歳");
    // The world's records have no offspring results: all rates zero.
    EXPECT_EQ(row.getwin1p(), "  0.0％");
    EXPECT_EQ(row.getwin3pnum(), 0);
}

TEST_F(KSireWorld, TheOffspringsRunsOfAPeriod) {
    std::string code = sire().code;
    const int year = world().options.first_year;
    add_runs("SYUBOCD", code, {year * 10000 + 229, year * 10000 + 301, year * 10000 + 531, year * 10000 + 601});
    KSire p(&di_, code);
    int n = p.searchrace(2, year);
    EXPECT_EQ(n, runs_between("SYUBOCD", code, year * 10000 + 101, year * 10000 + 1231));
    // The four added runs alone reach this bound, so the comparison above is never between two
    // zeros.
    EXPECT_GE(n, 4);
    EXPECT_EQ(tallied(p.total()), started("SYUBOCD", code, year * 10000 + 101, year * 10000 + 1231));
    win::FixedClock clock(year, 5, 31);
    int m = p.searchrace(1, 3);
    EXPECT_EQ(m, runs_between("SYUBOCD", code, year * 10000 + 301, year * 10000 + 531));
    // The second search replaces the runs of the first, so the count is that of the shorter
    // period.
    EXPECT_EQ(p.getracecount(), m);
}

TEST_F(KSireWorld, RatesDeathAndRowsWithoutARecord) {
    std::string code = sire().code;
    Fetched<_tagSIREREC> recs(get_sire2code(code.c_str()));
    ASSERT_EQ(recs.size(), 1);
    _tagSIREREC rec = recs.recs[0];
    // 2-1-0-4 over three blocks.
    setfield(rec.SNEN2, "0001000100000002");
    // Each count takes four digits. The blocks hold 1-1-0-2, 1-0-0-1 and 0-0-0-1, so wins are 2/7
    // = 28.6％ and top two and top three are both 3/7 = 42.9％.
    setfield(rec.SNEN3, "0001000000000001");
    setfield(rec.SNEN4, "0000000000000001");
    setfield(rec.TDEATHY, "1998");
    setfield(rec.TKYO, "2");
    KSireList row(&di_, &rec);
    EXPECT_EQ(row.getwin1pnum(), 286);
    EXPECT_EQ(row.getwin1p(), " 28.6％");
    EXPECT_EQ(row.getwin2p(), " 42.9％");
    EXPECT_EQ(row.getwin3pnum(), 429);
    setfield(rec.SNEN2, "0000000000000000");
    EXPECT_EQ(row.getwin1pnum(), 286);  // kept from the first request
    KSire p(&di_, row);
    EXPECT_EQ(p.death, "1998年死亡");
    EXPECT_EQ(p.distance, KUtil::getdistprop('2') + "距離");
    // A blank year and "0000" both mean that no death is recorded. The row borrows rec, so each
    // new profile sees the field as it was just set.
    for (const char* none : {"", "0000"}) {
        setfield(rec.TDEATHY, none);
        KSire living(&di_, row);
        EXPECT_EQ(living.death, "") << none;
    }
    KSireList copy(row);
    // A copy does not take over the computed rates but works them out from its own record. With
    // the first block zeroed, 1-0-0-1 and 0-0-0-1 are left.
    EXPECT_EQ(copy.getwin1pnum(), 333);  // the changed record: 1 win in 3
    // A row without a record is an empty profile.
    KSireList empty;
    KSire none(&di_, empty);
    EXPECT_EQ(none.code, "");
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.update, "");
    EXPECT_EQ(none.searchrace(2, 2008), 0);
    EXPECT_EQ(empty.getage(), -1);
    EXPECT_EQ(empty.getbirthyear(), -1);
    EXPECT_EQ(empty.getwin1p(), "");
    EXPECT_EQ(empty.getwin2pnum(), 0);
    EXPECT_EQ(empty.getupdate(), 0);
    for (std::string bad : {std::string("123456"), std::string("12345678"), std::string("0000001")}) {
        di_.seterror(1004, "", 0);
        KSire q(&di_, bad);
        EXPECT_EQ(di_.geterrstatus(), 0) << bad;
        EXPECT_EQ(q.code, "") << bad;
        EXPECT_EQ(q.searchrace(2, 2008), 0) << bad;
    }
}

TEST_F(KSireWorld, TheWatchCodeCarriesATrailingZero) {
    std::string code = sire().code;
    {
        KSire p(&di_, code);
        EXPECT_EQ(p.set_check(), 0);
        EXPECT_EQ(p.set_check(), 0);
        // The list is searched with the plain code, which matches because only as many bytes as
        // the code has are compared.
        EXPECT_EQ(listed(code, 3), 1);
    }
    // A lookup by code has to add the '0' itself, as the stored watch code of a sire is one
    // character longer than the sire's own code.
    EXPECT_EQ(is_code2checkhj((code + '0').c_str(), 3), 1);
    KSire again(&di_, code);
    EXPECT_TRUE(again.is_check());
    block_list();
    EXPECT_EQ(again.reset_check(), -1);
    EXPECT_TRUE(again.is_check());
}

// ---------------------------------------------------------------- dam sires

class KDimSireWorld : public ProfileWorld {};

TEST_F(KDimSireWorld, ARowAndACodeGiveTheDamsSire) {
    const tfworld::Horse& h = racehorse();
    // Follows the pedigree two steps, from the horse to its dam and from there to the dam's sire,
    // so the code is sure to belong to a real dam sire of the world.
    const tfworld::Node& dam = world().nodes[static_cast<size_t>(world().nodes[static_cast<size_t>(h.node)].dam)];
    const tfworld::Node& mf = world().nodes[static_cast<size_t>(dam.sire)];
    std::string code = mf.code;
    KDimSireList copy;
    {
        Fetched<_tagUMADIMSIRE> recs(get_umadimsire2code(code.c_str()));
        ASSERT_EQ(recs.size(), 1);
        KDimSireList row(&di_, recs.recs);
        EXPECT_EQ(row.getcode(), code);
        EXPECT_EQ(row.getname(), mf.name);
        KDimSire fromrow(&di_, row);
        EXPECT_EQ(fromrow.code, code);
        EXPECT_EQ(fromrow.name, mf.name);
        KDimSireList c(row);
        // Assigned from an owned copy inside the block and read after the fetched array is gone,
        // so the name must come from the row's own record.
        copy = c;
    }
    EXPECT_EQ(copy.getname(), mf.name);
    KDimSire bycode(&di_, code);
    EXPECT_EQ(bycode.code, code);
    EXPECT_EQ(bycode.name, mf.name);
    KDimSire copied(bycode);
    EXPECT_EQ(copied.name, mf.name);
    // One code of the wrong length and one of the right length that no dam sire has. Both give
    // empty texts and clear the planted error.
    for (std::string bad : {std::string("12345"), std::string("0000000")}) {
        di_.seterror(1004, "", 0);
        KDimSire d(&di_, bad);
        EXPECT_EQ(di_.geterrstatus(), 0);
        EXPECT_EQ(d.code, "");
        EXPECT_EQ(d.name, "");
    }
    KDimSireList empty;
    EXPECT_EQ(empty.getname(), "");
    EXPECT_EQ(empty.getcode(), "");
}

}  // namespace
