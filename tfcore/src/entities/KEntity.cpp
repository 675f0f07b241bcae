/*
 * Holds what the horse, jockey and sire profiles share: text and ratio helpers, the list of runs
 * with its totals, and the check mark kept in the stored check list. A search empties the list,
 * fetches race records, builds one KRaceHorse per record and then tallies them. The entity owns
 * those objects, so a pointer from race() dies with the next search or with the entity.
 */
#include "tfcore/KEntity.h"

#include <cstdio>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tflogic/checklist.h"
#include "tflogic/race.h"

namespace kentity {

std::string trimmed(const char* p, int n) { return KUtil::delendspc(field(p), n); }

int tenths(int count, int total) {
    if (total == 0) return 0;
    return static_cast<int>((static_cast<double>(count) / total * 100.0 + 0.05) * 10.0);
}

// The three ratios are cumulative: places 2-1-1-4 make tops of 2, 3 and 4 out of 8, so out becomes
// 250, 375, 500.
void row_ratios(const Places& p, int* out, std::string* texts) {
    const int top[3] = {p.n[0], p.n[0] + p.n[1], p.n[0] + p.n[1] + p.n[2]};
    for (int k = 0; k < 3; ++k) {
        out[k] = tenths(top[k], p.sum());
        texts[k] = tenths_text(out[k]);
    }
}

std::string tenths_text(int tenths) {
    char t[32];
    std::snprintf(t, sizeof t, "%5.1f％", tenths * 0.1);
    return t;
}

std::string percent_text(int count, int total) {
    if (total == 0) return "  0.0％";
    char t[32];
    std::snprintf(t, sizeof t, "%5.1f％", static_cast<double>(count) / total * 100.0);
    return t;
}

void profile_ratios(const Places& p, std::string* out) {
    out[0] = percent_text(p.n[0], p.sum());
    out[1] = percent_text(p.n[0] + p.n[1], p.sum());
    out[2] = percent_text(p.n[0] + p.n[1] + p.n[2], p.sum());
}

std::string places_text(const char* format, const Places& p) {
    char t[64];
    std::snprintf(t, sizeof t, format, p.n[0], p.n[1], p.n[2], p.n[3], p.sum());
    return t;
}

// The date is one yyyymmdd number: 20240305 splits into 2024, 3 and 5.
std::string update_text(int date) {
    char t[64];
    std::snprintf(t, sizeof t, "%d年%2d月%d日更新", date / 10000, (date / 100) % 100, date % 100);
    return t;
}

bool this_year(const char* mkdate) { return KUtil::getnum(field(mkdate), 4) == KUtil::gettoday() / 10000; }

std::string stable_place(char location, const char* place) {
    std::string s = "(" + KUtil::getstableplace(static_cast<unsigned char>(location), field(place), false) + ")";
    return s == "()" ? std::string() : s;
}

}  // namespace kentity

KEntity::KEntity(ZOrivuDI* context, int kind) : KMainObject(context), kind_(kind) {}

KEntity::~KEntity() { KEntity::deletevector(); }

int KEntity::getracecount() { return static_cast<int>(runs.size()); }

KRaceHorse* KEntity::race(int i) {
    if (i < 0 || i >= static_cast<int>(runs.size())) return nullptr;
    return runs[static_cast<size_t>(i)];
}

bool KEntity::is_check() { return check; }

// The flag follows the stored list: it changes only after the list accepted the entry, so -1
// leaves both as they were. An entry already set returns 0 without touching the list.
int KEntity::set_check() {
    if (check) return 0;
    if (set_checkhj(checkcode().c_str(), kind_) < 0) return -1;
    check = true;
    return 0;
}

int KEntity::reset_check() {
    if (!check) return 0;
    if (del_checkhj(checkcode().c_str(), kind_) < 0) return -1;
    check = false;
    return 0;
}

void KEntity::recheck() {
    std::string code = checkcode();
    // The '0' keeps the list from reading a sire's code as a horse's (the
    // sire's constructor asks so too).
    if (kind_ == 3) code += '0';
    check = is_code2checkhj(code.c_str(), kind_) != 0;
}

KRaceTotal* KEntity::total() { return &totals; }

void KEntity::print(std::ostream&) {}

void KEntity::deletevector() {
    for (KRaceHorse* r : runs) delete r;
    runs.clear();
}

void KEntity::tally() { totals.calctotal(runs, false); }

// Takes over the record set and releases it. Runs are appended, so callers empty the list first; a
// null set reports 1002 and returns -1, which differs from 0 for no runs.
int KEntity::loadruns(void* records) {
    if (!records) {
        if (ZOrivuDI* d = getdb()) d->seterror(1002, "", 0);
        return -1;
    }
    auto* recs = static_cast<_tagRACERHREC*>(records);
    for (int i = 0, n = get_rec_size(recs); i < n; ++i) {
        // A run that cannot be made is left out.
        if (auto* h = new (std::nothrow) KRaceHorse(getdb(), &recs[i])) runs.push_back(h);
    }
    release_data(records);
    tally();
    return static_cast<int>(runs.size());
}

// The old runs go even when the code has the wrong width and nothing is fetched.
int KEntity::loadperiod(PeriodFetch fetch, const std::string& code, size_t width, int mode, int value) {
    std::string from, to;
    period(mode, value, from, to);
    deletevector();
    if (code.size() != width) return 0;
    return loadruns(fetch(code.c_str(), from.c_str(), to.c_str()));
}

// Mode 2 takes value as a calendar year: 2023 gives 20230101 to 20231231. Any other mode takes it
// as a number of months back from today.
void KEntity::period(int mode, int value, std::string& from, std::string& to) {
    int first, last;
    if (mode == 2) {
        first = value * 10000 + 101;
        last = value * 10000 + 1231;
    } else {
        last = KUtil::gettoday();
        first = KUtil::beforemonth(last, value);
    }
    from = KUtil::getnumstr(first);
    to = KUtil::getnumstr(last);
}
