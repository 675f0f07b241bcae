/*
 * Gathers payout statistics per bet kind, and finishing results per bracket, horse number and
 * popularity, over a set of races. One exec takes loaded races plus a condition that fetches the
 * runners; the other takes race codes and fetches both itself. Both clear the tables, feed payouts
 * through infoset and runners through resultset, and finish with infoend and resultend. Records
 * are read as raw bytes at fixed offsets. Only the code-list form fills racecodes, and only the
 * other keeps a copy of the races for getdata.
 */
#include "tfcore/KRaceTotalEx.h"

#include <cmath>

#include "tfbase/records.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race.h"
#include "tflogic/race_scmd.h"

namespace {

using uchar = unsigned char;

// Where each bet kind's payout slots sit in the race record.
struct PayoutSlots {
    // Offset of the first slot, distance between slots, number of slots, then the digits of the
    // combination and of the amount that follows it.
    int offset, step, slots, combo, amount;
};
// A step may exceed the two fields read: in the third row slot 1 starts at 460, with the
// combination in 460-461 and the amount in 462-467, and the last two bytes are skipped.
constexpr PayoutSlots kSlots[KRaceTotalEx::kinds] = {
    {386, 8, 3, 2, 6},  {410, 8, 5, 2, 6},   {450, 10, 3, 2, 6},  {480, 14, 3, 4, 7},
    {522, 14, 7, 4, 7}, {620, 14, 6, 4, 7}, {704, 16, 3, 6, 7}, {752, 19, 6, 6, 9},
};

// Record lengths in bytes. The loops advance by these numbers and not by the size of the struct
// types, so they must match the records delivered.
constexpr int kRaceWidth = 2505;
constexpr int kRunnerWidth = 659;
const char* const kSource = "tfcore\\KRaceTotalEx";

}  // namespace

KRaceTotalEx::KRaceTotalEx(ZOrivuDI* d) : db(d), data(nullptr) {}

KRaceTotalEx::~KRaceTotalEx() { release(); }

void KRaceTotalEx::release() {
    release_data(data);
    data = nullptr;
}

_tagRACERMREC* KRaceTotalEx::getdata() { return data; }

void KRaceTotalEx::clear_tables() {
    for (auto& p : payout) p = KRaceTotalExPayout{};
    for (auto& r : wakuban) r.clear();
    for (auto& r : umaban) r.clear();
    for (auto& r : ninki) r.clear();
    racecodes.clear();
}

// The position tells which fetch failed: 66 for the runners by condition, 90 for a race by code,
// 100 for its runners.
void KRaceTotalEx::fail(int position) {
    if (db) db->seterror(1002, kSource, position);
}

// The caller keeps ownership of races. On -1 the tables are not finished: if the runners cannot be
// fetched, payout still holds plain sums instead of averages.
int KRaceTotalEx::exec(_tagRACERMREC* races, _tagSCMD* cond) {
    clear_tables();
    int n = get_rec_size(races);
    if (n <= 0) return -1;
    auto* bytes = reinterpret_cast<uchar*>(races);
    for (int i = 0; i < n; ++i) infoset(reinterpret_cast<_tagRACERMREC*>(bytes + static_cast<size_t>(i) * kRaceWidth));
    auto* runners = static_cast<_tagRACERHREC*>(cond ? get_race2cmd_sp2(cond, 1) : nullptr);
    if (!runners) {
        fail(66);
        return -1;
    }
    resultset(get_rec_size(runners), runners);
    infoend();
    resultend();
    release_data(runners);
    // The copy is made before the old data is released, so races may be the very table that
    // getdata returned.
    void* copy = dup_data(races);
    release();
    data = static_cast<_tagRACERMREC*>(copy);
    return 0;
}

// codes holds count codes of 12 bytes each, back to back with no separators. A count of 0 succeeds
// with empty tables. A race with no record is skipped, while a failed fetch ends the whole call.
int KRaceTotalEx::exec(int count, char* codes) {
    clear_tables();
    if (count < 0 || (count > 0 && !codes)) return -1;
    for (int i = 0; i < count; ++i) {
        std::string code(codes + 12 * static_cast<size_t>(i), 12);
        auto* races = static_cast<_tagRACERMREC*>(get_race2code_1_ex(code.c_str(), 1));
        if (!races) {
            fail(90);
            return -1;
        }
        if (get_rec_size(races) <= 0) {
            release_data(races);
            continue;
        }
        auto* runners = static_cast<_tagRACERHREC*>(get_race2code_2(code.c_str(), 1));
        if (!runners) {
            fail(100);
            release_data(races);
            return -1;
        }
        int nrun = get_rec_size(runners);
        // The runner count is tested first, so a race without runners adds no payouts and is not
        // listed in racecodes.
        if (nrun > 0 && infoset(races) == 0) {
            resultset(nrun, runners);
            racecodes.push_back(code);
        }
        release_data(runners);
        release_data(races);
    }
    infoend();
    resultend();
    return 0;
}

void KRaceTotalEx::setcondstring(KSearchDetailRace* search) {
    if (search) search->getsearchstring(condstr);
}

int KRaceTotalEx::getracecnt() { return static_cast<int>(racecodes.size()); }

std::string KRaceTotalEx::getracecode(int i) {
    if (i < 0 || i >= getracecnt()) return {};
    return racecodes[static_cast<size_t>(i)];
}

// A slot counts only when both its combination and its amount are nonzero. A race with several
// filled slots for one kind adds several payouts, so count is the number of payouts, not of races.
int KRaceTotalEx::infoset(_tagRACERMREC* race) {
    auto* rec = reinterpret_cast<uchar*>(race);
    for (int kind = 0; kind < kinds; ++kind) {
        const PayoutSlots& s = kSlots[kind];
        for (int slot = 0; slot < s.slots; ++slot) {
            uchar* at = rec + s.offset + s.step * slot;
            int combo = KUtil::getnum(at, s.combo);
            int amount = KUtil::getnum(at + s.combo, s.amount);
            if (combo != 0 && amount != 0) infosetsub(kind, amount);
        }
    }
    return 0;
}

void KRaceTotalEx::infosetsub(int kind, int amount) {
    if (kind < 0 || kind >= kinds) return;
    KRaceTotalExPayout& p = payout[kind];
    // The first amount sets both ends; starting from the cleared zero, low would never rise to a
    // real payout.
    if (p.count == 0) {
        p.low = p.high = amount;
    } else {
        if (amount < p.low) p.low = amount;
        if (amount > p.high) p.high = amount;
    }
    p.sum += amount;
    ++p.count;
}

void KRaceTotalEx::infoend() {
    for (auto& p : payout)
        if (p.count) p.sum = static_cast<std::int64_t>(static_cast<double>(p.sum) / p.count + 0.5);
}

void KRaceTotalEx::resultset(int count, _tagRACERHREC* runners) {
    auto* bytes = reinterpret_cast<uchar*>(runners);
    for (int i = 0; i < count && bytes; ++i) {
        uchar* r = bytes + static_cast<size_t>(i) * kRunnerWidth;
        int ijou = KUtil::getnum(r + 387, 2);
        // Runners with these two values are left out of all three tables.
        if (ijou == 34 || ijou == 35) continue;
        int pos = KUtil::getnum(r + 385, 2);
        // Places 1 to 3 become columns 0 to 2. Anything else, including a place of 0, counts as
        // other, so the runner still adds to its rows.
        int c = pos >= 1 && pos <= 3 ? pos - 1 : KTotalRow::other;
        int waku = KUtil::getnum(r[153]);
        int uma = KUtil::getnum(r + 154, 2);
        int nin = KUtil::getnum(r + 378, 2);
        // Each number is checked on its own, so a runner with an unusable popularity still counts
        // under its bracket and horse number.
        if (waku >= 1 && waku <= brackets) wakuban[waku - 1].add(c);
        if (uma >= 1 && uma <= numbers) umaban[uma - 1].add(c);
        if (nin >= 1 && nin <= popularities) ninki[nin - 1].add(c);
    }
}

void KRaceTotalEx::resultend() {
    for (auto& r : wakuban) r.calc_ex();
    for (auto& r : umaban) r.calc_ex();
    for (auto& r : ninki) r.calc_ex();
}
