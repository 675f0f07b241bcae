/*
 * Collects the past runs of racehorses as fixed-width records and tallies their finishes into rows
 * for one chosen category, such as jockey, odds band or course. A setcondition() call fetches or
 * takes over the records, unpacks them into runs sorted by horse and day, and derives the list of
 * horses from that order. setfilter() may then mark runs to be skipped, and exec() builds the rows
 * and their rates, which getresult() hands out. The progress callback can stop the gathering,
 * which empties everything, or a tally, which leaves the runs in place.
 */
#include "tfcore/KResultTotal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/horse_search.h"
#include "tflogic/master.h"
#include "tflogic/people.h"
#include "tflogic/race.h"
#include "tflogic/uma.h"

namespace {

using uchar = unsigned char;

const char* const kGathering = "戦歴を検索中です";
const char* const kHorses = "競走馬を検索中です";
const char* const kTallying = "集計中です";
const char* const kUnknown = "不明";
const char* const kNoName = "不明？";

std::string trimmed(const uchar* field, int n) { return KUtil::delendspc(const_cast<uchar*>(field), n); }

int num(const uchar* field, int n) { return KUtil::getnum(const_cast<uchar*>(field), n); }

// A code as the tallies and filters take it: a first character that is
// neither NUL nor a blank, and (for the person codes) a second that is not NUL.
bool valid_code(const char* code, bool second) {
    if (code[0] == 0 || code[0] == ' ') return false;
    return !second || code[1] != 0;
}

const char* surface_word(int surface) {
    static const char* const w[] = {"芝", "ダ", "障"};
    // The surface doubles as a row offset elsewhere, so the order turf, dirt, jump must match the
    // 0, 1, 2 that KResultTotalRaceHorse::set() gives.
    return w[surface <= 2 ? surface : 0];
}

// Indexed by the two-digit racecourse code, so the order is part of the data format: code 4 has to
// stay 東京.
const char* const kPlaces[10] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};

// The run's racecourse: 0..9, or 10 for any other code.
int place_of(const KResultTotalRaceHorse& r) {
    int code = KUtil::getnum(reinterpret_cast<uchar*>(const_cast<char*>(r.racecode)), 2);
    return code <= 9 ? code : 10;
}

// Gives the row of the class category, 0 for G1 down to 8 for newcomers, or 255 when nothing
// matches. The grade byte is looked at first, so a graded race never falls through to the
// condition number. Without a grade, a condition of 9000 lies in 5001..10000 and gives 5, the
// 1000万下 row.
int race_class(const uchar* rec) {
    switch (rec[73]) {
    case '0': case '3': return 0;
    case '1': case '4': return 1;
    case '2': case '5': return 2;
    default: break;
    }
    int c = KUtil::getnumpm(const_cast<uchar*>(rec + 100), 5);
    if (c == 1 || c == 2) return 8;
    if (c == 3) return 7;
    if (c == 4) return 3;
    if (c >= 1000 && c <= 5000) return 6;
    if (c >= 5001 && c <= 10000) return 5;
    if (c >= 10001 && c <= 16000) return 4;
    return 255;
}

std::string fmt(const char* format, int a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

std::string fmt2(const char* format, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// A keyed category finds its rows in the runs themselves (total_hash), the others have a fixed
// list of rows (total_nohash). The kind is numbered separately for each of the two, which is why 馬
// and 人気 can both be 0.
struct Category {
    const char* name;
    const char* title;
    bool keyed;
    int kind;
    bool countfilter;
};

// The position in this table is the category number that exec(), getcategoryname() and
// iscountfilter() take, so moving an entry changes what a caller's number means.
const Category kCategories[KResultTotal::categories] = {
    {"馬", "競走馬名", true, 0, true},       {"父馬", "父馬名", true, 1, true},
    {"母父馬", "母父馬名", true, 2, true},   {"騎手", "騎手名", true, 3, true},
    {"厩舎", "厩舎名", true, 4, true},       {"人気", "人気", false, 0, false},
    {"オッズ", "オッズ", false, 1, false},   {"脚質", "脚質", false, 2, false},
    {"枠番", "枠番", false, 3, false},       {"馬番", "馬番", false, 4, false},
    {"性齢", "性齢", false, 5, false},       {"月", "月", false, 6, false},
    {"場所", "場所", false, 7, false},       {"距離", "距離", true, 5, true},
    {"コース", "コース", true, 6, true},     {"クラス", "クラス", false, 8, false},
    {"ペース", "ペース", false, 10, false},  {"馬場状態", "馬場状態", false, 11, false},
    {"馬体重", "馬体重", false, 12, false},  {"増減", "増減", false, 13, false},
    {"斤量", "斤量", false, 14, false},
};

// The labels of a fixed category, in row order.
std::vector<std::string> fixed_labels(int kind) {
    // fixed_index() returns positions in this list, so the two switches must change together. The
    // length of the list is also the limit beyond which total_nohash() drops a run.
    std::vector<std::string> v;
    switch (kind) {
    case 0:
        for (int i = 1; i <= 18; ++i) v.push_back(fmt("%d番人気", i));
        break;
    case 1:
        v = {"1.0～1.4",   "1.5～1.9",   "2.0～2.9",   "3.0～3.9",   "4.0～4.9",   "5.0～6.9", "7.0～9.9",
             "10.0～14.9", "15.0～19.9", "20.0～29.9", "30.0～49.9", "50.0～99.9", "100.0～"};
        break;
    case 2: v = {"逃げ", "先行", "差し", "追込"}; break;
    case 3:
        for (int i = 1; i <= 8; ++i) v.push_back(fmt("%d枠", i));
        v.push_back(kUnknown);
        break;
    case 4:
        for (int i = 1; i <= 18; ++i) v.push_back(fmt("%d番", i));
        v.push_back(kUnknown);
        break;
    case 5:
        for (int a = 2; a <= 7; ++a) {
            v.push_back(fmt("%d歳・牡ｾﾝ", a));
            v.push_back(fmt("%d歳・牝", a));
        }
        break;
    case 6:
        for (int i = 1; i <= 12; ++i) v.push_back(fmt("%d月", i));
        break;
    case 7:
        for (int p = 0; p <= 10; ++p)
            for (int s = 0; s < 3; ++s) v.push_back(std::string(p < 10 ? kPlaces[p] : "その他") + surface_word(s));
        break;
    case 8:
        v = {"G1(JG1)", "G2(JG2)", "G3(JG3)", "OPEN", "1600万下", "1000万下", "500万下", "未勝利", "新馬・未出走"};
        break;
    case 10: v = {"Ｈ", "Ｍ", "Ｓ"}; break;
    case 11:
        for (int s = 0; s < 3; ++s)
            for (const char* g : {"良", "稍重", "重", "不良"}) v.push_back(std::string(surface_word(s)) + "・" + g);
        break;
    case 12:
        v.push_back("400kg未満");
        for (int w = 400; w < 600; w += 10) v.push_back(fmt2("%dkg～%dkg", w, w + 9));
        v.push_back("600kg以上");
        break;
    case 13:
        v = {"+20kg以上",   "+15kg～+19kg",  "+10kg～+14kg",  "+4kg～+9kg", "-3kg～+3kg",
             "-9kg～-4kg", "-14kg～-10kg", "-19kg～-15kg", "-20kg以下", "増減不明"};
        break;
    case 14:
        for (int i = 48; i <= 59; ++i) v.push_back(fmt("%dkg台", i));
        v.push_back("60kg以上");
        break;
    default: break;
    }
    return v;
}

// The row of a run in a fixed category; -1 (or past the rows) is not counted.
int fixed_index(int kind, const KResultTotalRaceHorse& r) {
    switch (kind) {
    case 0: return r.ninki >= 1 && r.ninki <= 18 ? r.ninki - 1 : -1;
    case 1: {
        // Odds are in tenths and each bound is exclusive. Odds of 5.5 are 55, which passes 15, 20,
        // 30, 40 and 50 but not 70, so i stops at 5, the 5.0～6.9 row; 1000 and above pass all
        // twelve and reach row 12.
        static const int upper[] = {15, 20, 30, 40, 50, 70, 100, 150, 200, 300, 500, 1000};
        int i = 0;
        while (i < 12 && r.odds >= upper[i]) ++i;
        return i;
    }
    // A run without a style has kyaku 0, which becomes -1 and is left out of the tally.
    case 2: return r.kyaku - 1;
    // An unset number goes to the 不明 row that follows the real ones: row 8 after eight brackets
    // here, row 18 after eighteen horse numbers below.
    case 3: return r.wakuban == 0 ? 8 : r.wakuban - 1;
    case 4: return r.umaban == 0 ? 18 : r.umaban - 1;
    case 5: {
        // The stored age is one more than the age in the label, so 3 gives row 0, the 2歳 pair. A
        // stored 4 with sex 1 gives 2 + 1 = 3, which is 3歳・牝. The cap at 10 puts everything older
        // into the 7歳 pair.
        int i = std::min(2 * r.age - 6, 10);
        if (i < 0) return -1;
        return i + (r.sex == 1 ? 1 : 0);
    }
    case 6: return mui(r.racecode + 6, 2) - 1;
    // Each racecourse owns three consecutive rows, one per surface: 東京 (4) on dirt (1) is row 13.
    // Unknown courses use place 10, whose rows are labelled その他.
    case 7: return place_of(r) * 3 + r.surface;
    case 8: return r.raceclass == 255 ? -1 : r.raceclass;
    case 10: return r.pace;
    // Four going rows per surface: going 1 on dirt gives 1 + 4 = 5, labelled ダ・稍重.
    case 11: return r.going == 255 ? -1 : r.going + 4 * r.surface;
    case 12:
        if (r.bataiju < 400) return 0;
        // Row 0 is taken by the weights under 400, so the ten-kilo bands start at 1: 468 / 10 - 39
        // = 7, the 460kg～469kg row.
        if (r.bataiju < 600) return r.bataiju / 10 - 39;
        return 21;
    case 13: {
        int z = r.zougen;
        // 999 marks an unknown change and has to be tested before the ranges, or it would count as
        // a gain of 20kg or more.
        if (z == 999) return 9;
        if (z >= 20) return 0;
        if (z >= 15) return 1;
        if (z >= 10) return 2;
        if (z >= 4) return 3;
        if (z >= -3) return 4;
        if (z >= -9) return 5;
        if (z >= -14) return 6;
        if (z >= -19) return 7;
        return 8;
    }
    // The carried weight is in tenths of a kilo: 575 gives 57 - 48 = 9, the 57kg台 row. Below 48.0
    // there is no row, and from 60.0 up all share row 12.
    case 14: return r.kinryo < 480 ? -1 : std::min(r.kinryo / 10 - 48, 12);
    default: return -1;
    }
}

// The master name of one code: 1 with the name, 0 for another number of
// records, -1 for a failed fetch.
int master_name(void* (*fetch)(const char*), const char* code, int at, int width, std::string& out) {
    // The name is read only when exactly one record came back, and out keeps its old value
    // otherwise. Fetched records are released here on both outcomes, so the caller has nothing to
    // free.
    void* recs = fetch(code);
    if (!recs) return -1;
    int n = get_rec_size(recs);
    if (n == 1) out = trimmed(static_cast<const uchar*>(recs) + at, width);
    release_data(recs);
    return n == 1 ? 1 : 0;
}

}  // namespace

// --- one run ------------------------------------------------------------------

void KResultTotalRaceHorse::set(_tagRACERHREC* rec) {
    if (!rec) return;
    // The run keeps its own copy of the whole record, from which all fields below are cut. That
    // lets callers release the fetched block right after addrun(), and lets race() build a full
    // race entry later. The source must hold at least width bytes.
    std::memcpy(record.data(), rec, width);
    const uchar* r = record.data();
    name = trimmed(r + 165, 30);
    jockeyname = trimmed(r + 310, 8);
    stablename = trimmed(r + 365, 8);
    std::string place = KUtil::getstableplace(r[375], const_cast<uchar*>(r + 373), false);
    stableplace = place.empty() ? std::string() : "(" + place + ")";
    // Stored as "  5.5" or "00055": either reads in tenths, blank as 0.
    odds = KUtil::getodds(const_cast<uchar*>(r + 380), 5);
    meetday = num(r + 13, 8);
    bataiju = static_cast<std::uint16_t>(num(r + 264, 3));
    // A blank where the sign belongs means no known change and is stored as 999, since 0 is a real
    // value here.
    zougen = static_cast<std::int16_t>(r[267] == ' ' ? 999 : KUtil::getnumpm(const_cast<uchar*>(r + 267), 3));
    kinryo = static_cast<std::uint16_t>(num(r + 261, 3));
    distance = static_cast<std::uint16_t>(num(r + 119, 4));
    ninki = static_cast<std::uint8_t>(num(r + 378, 2));
    chakujun = static_cast<std::uint8_t>(num(r + 385, 2));
    ijou = static_cast<std::uint8_t>(num(r + 387, 2));
    raceclass = static_cast<std::uint8_t>(race_class(r));
    // The jump test comes first, so a jump race is surface 2 whatever the turf or dirt byte says.
    surface = r[98] == '0' ? 2 : r[115] == '0' ? 1 : 0;
    utisoto = static_cast<char>(r[117]);
    tosu = static_cast<std::uint8_t>(num(r + 123, 2));
    uchar corners[4];
    bool passed = false;
    for (int i = 0; i < 4; ++i) {
        corners[i] = static_cast<uchar>(num(r + 409 + 2 * i, 2));
        passed = passed || corners[i] != 0;
    }
    // Blank passing orders (a scratch, a race without corners) give no style.
    kyaku = static_cast<std::uint8_t>(passed ? KUtil::getkyakushitsu(tosu, corners) : 0);
    wakuban = static_cast<std::uint8_t>(KUtil::getnum(r[153]));
    umaban = static_cast<std::uint8_t>(num(r + 154, 2));
    sex = static_cast<std::uint8_t>(KUtil::getnum(r[197]));
    // From 2001 Japan counts a horse's age one lower than before. Adding 1 for those years puts
    // all runs on the older count: "02" in 2003 and "03" in 1999 both become 3. The labels in
    // fixed_labels() use the newer count, one lower.
    age = static_cast<std::uint8_t>(num(r + 198, 2) + (num(r + 13, 4) > 2000 ? 1 : 0));
    pace = static_cast<std::uint8_t>(KUtil::getnum(r[129]));
    going = static_cast<std::uint8_t>(r[131] == ' ' ? 255 : KUtil::getnum(r[131]));
    filtered = false;
    // The codes are copied at their fixed widths and compared with memcmp or cut to an explicit
    // length, so no terminating NUL may be assumed when using them.
    std::memcpy(racecode, r + 1, 12);
    std::memcpy(horsecode, r + 158, 7);
    std::memcpy(jockeycode, r + 273, 5);
    std::memcpy(stablecode, r + 328, 5);
    std::memcpy(sirecode, r + 577, 7);
    std::memcpy(bmsirecode, r + 618, 7);
    sirename = trimmed(r + 584, 34);
    bmsirename = trimmed(r + 625, 34);
}

bool KResultTotalRaceHorse::operator<(const KResultTotalRaceHorse& o) const {
    // Horse first, then day: sethorse() and total_hash() count on all runs of a horse standing
    // together, and findhorse() on the codes rising.
    int c = std::memcmp(horsecode, o.horsecode, 7);
    return c != 0 ? c < 0 : meetday < o.meetday;
}

bool KResultTotalRaceHorse::operator==(const KResultTotalRaceHorse& o) const {
    return std::memcmp(horsecode, o.horsecode, 7) == 0 && meetday == o.meetday;
}

// --- one horse ----------------------------------------------------------------

void KResultTotalHorse::set(KResultTotalRaceHorse* run) {
    if (!run) return;
    std::memcpy(horsecode, run->horsecode, 7);
    std::memcpy(sirecode, run->sirecode, 7);
    std::memcpy(bmsirecode, run->bmsirecode, 7);
    name = run->name;
    sirename = run->sirename;
    bmsirename = run->bmsirename;
}

// Fills the same fields as the overload above, but from a horse master record, where the sire and
// the dam's sire are each a 7-byte code followed directly by a 34-byte name.
void KResultTotalHorse::set(_tagZQBUMAREC* rec) {
    if (!rec) return;
    auto* r = reinterpret_cast<const uchar*>(rec);
    std::memcpy(horsecode, r, 7);
    std::memcpy(sirecode, r + 97, 7);
    std::memcpy(bmsirecode, r + 179, 7);
    name = trimmed(r + 7, 30);
    sirename = trimmed(r + 104, 34);
    bmsirename = trimmed(r + 186, 34);
}

bool KResultTotalHorse::operator<(const KResultTotalHorse& o) const { return std::memcmp(horsecode, o.horsecode, 7) < 0; }
bool KResultTotalHorse::operator==(const KResultTotalHorse& o) const {
    return std::memcmp(horsecode, o.horsecode, 7) == 0;
}

// --- the totals ---------------------------------------------------------------

KResultTotal::KResultTotal(ZOrivuDI* d)
    : racecodecount(0), horsefilter{}, sirefilter{}, bmsirefilter{}, jockeyfilter{}, stablefilter{}, db(d),
      searchmode(0), searchinfo{}, cachedrace(d), cachedindex(-1), racebuilds(0) {}

KResultTotal::~KResultTotal() = default;

// The filters and search settings survive this, only the gathered data goes. The cached race is
// dropped too because its index refers to a position in runners.
void KResultTotal::clearall() {
    racecodes.clear();
    racecodecount = 0;
    runners.clear();
    horses.clear();
    results.clear();
    cachedindex = -1;
}

// Answers whether to go on: a callback that returns 0 asks to stop, and with no callback set the
// work always continues.
bool KResultTotal::progress(int position, int total, const char* text) {
    return !callback || callback(position, total, text) != 0;
}

void KResultTotal::setcallback(ProgressCallback fn) { callback = std::move(fn); }

int KResultTotal::getcategorycount() { return categories; }

void KResultTotal::getcategoryname(int i, std::string& name, std::string& title) {
    if (i < 0 || i >= categories) {
        name.clear();
        title.clear();
        return;
    }
    name = kCategories[i].name;
    title = kCategories[i].title;
}

bool KResultTotal::iscountfilter(int i) { return i >= 0 && i < categories && kCategories[i].countfilter; }

int KResultTotal::getresultcount() { return static_cast<int>(results.size()); }

// The pointer leads into the results vector, so it is good only until the next exec() or
// clearall().
KResultTotalRec* KResultTotal::getresult(int i) {
    return i >= 0 && i < getresultcount() ? &results[static_cast<size_t>(i)] : nullptr;
}

int KResultTotal::getracecount() { return static_cast<int>(runners.size()); }

// The rest of the field is zeroed because passes() compares the full width. A code that fills all
// n bytes leaves no room for a NUL, so readers must bound the length, as setracehorse_ex2() does
// with strnlen. A null or empty source turns the filter off.
static void copy_filter(char* dst, const char* src, size_t n) {
    std::memset(dst, 0, n);
    if (src && src[0]) std::memcpy(dst, src, strnlen(src, n));
}

// Takes the selected races as count codes of 12 bytes each, laid end to end without separators.
// Returns -1 for missing codes, leaving the old state untouched, 1 when the user stopped the
// gathering and 0 when the runs are ready for exec().
int KResultTotal::setcondition(KSearchDetailRace* search, int count, char* codes, char* horse, char* sire,
                               char* jockey, char* stable, char* bmsire) {
    if (count < 1 || !codes) return -1;
    racecodes.assign(codes, codes + 12 * static_cast<size_t>(count));
    racecodecount = count;
    copy_filter(horsefilter, horse, 7);
    copy_filter(sirefilter, sire, 7);
    copy_filter(jockeyfilter, jockey, 5);
    copy_filter(stablefilter, stable, 5);
    copy_filter(bmsirefilter, bmsire, 7);
    searchmode = search ? search->mode : 0;
    if (search) searchinfo = search->info;
    else searchinfo = tagKDetailRaceInfo{};
    // The horses are derived from the sorted runs, so the runs have to be complete before
    // sethorse() is called.
    if (setracehorse() != 0) return 1;
    return sethorse() != 0 ? 1 : 0;
}

// Takes runs that a horse search has already fetched, so no race codes are needed and the code
// filters are not applied. With no records it returns 0 and leaves earlier runs and horses as they
// were.
int KResultTotal::setcondition(KSearchRaceHorse* search) {
    auto* recs = static_cast<const uchar*>(search ? search->getorgdata() : nullptr);
    int n = get_rec_size(recs);
    if (n <= 0) return 0;
    racecodes.clear();
    racecodecount = 0;
    runners.clear();
    cachedindex = -1;
    for (int i = 0; i < n; ++i) addrun(recs + static_cast<size_t>(i) * KResultTotalRaceHorse::width);
    std::stable_sort(runners.begin(), runners.end());
    return sethorse() != 0 ? 1 : 0;
}

void KResultTotal::addrun(const unsigned char* rec) {
    runners.emplace_back();
    runners.back().set(reinterpret_cast<_tagRACERHREC*>(const_cast<unsigned char*>(rec)));
}

int KResultTotal::setracehorse() {
    bool any = horsefilter[0] || sirefilter[0] || jockeyfilter[0] || stablefilter[0] || bmsirefilter[0];
    // With a code to filter by, one fetch of that horse's or person's runs replaces a fetch for
    // every selected race. Mode 2 goes race by race even then.
    return searchmode != 2 && any ? setracehorse_ex2() : setracehorse_ex1();
}

bool KResultTotal::passes(const unsigned char* rec) {
    if (horsefilter[0] && std::memcmp(horsefilter, rec + 158, 7) != 0) return false;
    if (sirefilter[0] && std::memcmp(sirefilter, rec + 577, 7) != 0) return false;
    if (jockeyfilter[0] && std::memcmp(jockeyfilter, rec + 273, 5) != 0) return false;
    if (stablefilter[0] && std::memcmp(stablefilter, rec + 328, 5) != 0) return false;
    // This test needs a fetch of the horse's master record, so it stands last and runs only for
    // records that passed the others. Anything but exactly one master record counts as no match,
    // and the size check also guards the read at horse + 179.
    if (bmsirefilter[0]) {
        std::string code(reinterpret_cast<const char*>(rec + 158), 7);
        auto* horse = static_cast<const uchar*>(get_uma2code(code.c_str()));
        bool ok = get_rec_size(horse) == 1 && std::memcmp(bmsirefilter, horse + 179, 7) == 0;
        release_data(const_cast<uchar*>(horse));
        if (!ok) return false;
    }
    return true;
}

int KResultTotal::setracehorse_ex1() {
    runners.clear();
    cachedindex = -1;
    if (!progress(0, racecodecount, kGathering)) {
        clearall();
        return 1;
    }
    for (int i = 1; i <= racecodecount; ++i) {
        // The callback is asked only at every fifth race, so a request to stop can wait for up to
        // five fetches.
        if (i % 5 == 0 && !progress(i, racecodecount, kGathering)) {
            clearall();
            return 1;
        }
        std::string code(racecodes.data() + 12 * static_cast<size_t>(i - 1), 12);
        auto* recs = static_cast<const uchar*>(get_race2code_2(code.c_str(), 1));
        int n = get_rec_size(recs);
        for (int k = 0; k < n; ++k) {
            const uchar* rec = recs + static_cast<size_t>(k) * KResultTotalRaceHorse::width;
            if (passes(rec)) addrun(rec);
        }
        release_data(const_cast<uchar*>(recs));
    }
    if (!progress(racecodecount, racecodecount, kGathering)) {
        clearall();
        return 1;
    }
    // A stable sort keeps the order of fetching for runs of one horse on the same day, which
    // operator< treats as equal.
    std::stable_sort(runners.begin(), runners.end());
    return 0;
}

int KResultTotal::setracehorse_ex2() {
    runners.clear();
    cachedindex = -1;
    if (!progress(0, 1, kGathering)) {
        clearall();
        return 1;
    }
    int from, to;
    // The bounds are dates written as yyyymmdd numbers: a year of 2003 becomes 20030101 to
    // 20031231.
    if (searchmode == 1) {
        from = searchinfo.meetings.year * 10000 + 101;
        to = searchinfo.meetings.year * 10000 + 1231;
    } else {
        from = searchinfo.dates.datefrom;
        to = searchinfo.dates.dateto;
    }
    std::string f = std::to_string(from), t = std::to_string(to);
    void* recs = nullptr;
    // Only the first filter set, in the order horse, stable, jockey, sire, dam's sire, chooses the
    // fetch; the others are applied by passes() below. The horse fetch takes no dates, so there
    // the race codes alone limit the period.
    if (horsefilter[0]) recs = get_uma_race2code(std::string(horsefilter, strnlen(horsefilter, 7)).c_str());
    else if (stablefilter[0])
        recs = get_stable_race2code(std::string(stablefilter, strnlen(stablefilter, 5)).c_str(), f.c_str(), t.c_str());
    else if (jockeyfilter[0])
        recs = get_jockey_race2code(std::string(jockeyfilter, strnlen(jockeyfilter, 5)).c_str(), f.c_str(), t.c_str());
    else if (sirefilter[0])
        recs = get_sire_race2code(std::string(sirefilter, strnlen(sirefilter, 7)).c_str(), f.c_str(), t.c_str());
    else
        recs = get_dimsire_race2code(std::string(bmsirefilter, strnlen(bmsirefilter, 7)).c_str(), f.c_str(),
                                     t.c_str());
    int n = get_rec_size(recs);
    if (n > 0) {
        if (!progress(1, 1, kGathering)) {
            release_data(recs);
            clearall();
            return 1;
        }
        // The fetch returns runs from any race in the period, while only the selected races may
        // count. A sorted copy of their codes allows a binary search per run and leaves racecodes
        // in the caller's order.
        std::vector<std::string> sorted;
        sorted.reserve(static_cast<size_t>(racecodecount));
        for (int i = 0; i < racecodecount; ++i) sorted.emplace_back(racecodes.data() + 12 * static_cast<size_t>(i), 12);
        std::sort(sorted.begin(), sorted.end());
        auto* bytes = static_cast<const uchar*>(recs);
        for (int k = 0; k < n; ++k) {
            const uchar* rec = bytes + static_cast<size_t>(k) * KResultTotalRaceHorse::width;
            std::string code(reinterpret_cast<const char*>(rec + 1), 12);
            if (passes(rec) && std::binary_search(sorted.begin(), sorted.end(), code)) addrun(rec);
        }
        std::stable_sort(runners.begin(), runners.end());
    }
    release_data(recs);
    return 0;
}

int KResultTotal::sethorse() {
    horses.clear();
    int n = getracecount();
    if (!progress(0, n, kGathering)) {
        clearall();
        return 1;
    }
    for (int b = 1; b <= n; ++b) {
        if (b % 5 == 0 && !progress(b, n, kHorses)) {
            clearall();
            return 1;
        }
        KResultTotalRaceHorse& run = runners[static_cast<size_t>(b - 1)];
        // One comparison with the previous run is enough because the runs are sorted by horse;
        // unsorted runs would give the same horse several entries. b counts from 1, so the
        // previous run is at b - 2. The names come from the horse's earliest run.
        if (b == 1 || std::memcmp(run.horsecode, runners[static_cast<size_t>(b - 2)].horsecode, 7) != 0) {
            horses.emplace_back();
            horses.back().set(&run);
        }
    }
    if (!progress(n, n, kHorses)) {
        clearall();
        return 1;
    }
    return 0;
}

// A short code is padded with NULs to the 7 bytes that are compared. The search relies on horses
// being in code order, which sethorse() inherits from the sorted runs. The pointer is valid until
// horses is rebuilt.
KResultTotalHorse* KResultTotal::findhorse(const std::string& code) {
    char key[7] = {};
    std::memcpy(key, code.data(), std::min<size_t>(code.size(), 7));
    auto it = std::lower_bound(horses.begin(), horses.end(), key, [](const KResultTotalHorse& h, const char* c) {
        return std::memcmp(h.horsecode, c, 7) < 0;
    });
    return it != horses.end() && std::memcmp(it->horsecode, key, 7) == 0 ? &*it : nullptr;
}

// Runs are only marked, not removed, so a new filter replaces the old one without fetching again.
// The tallies read the mark, so rows already built change only at the next exec().
void KResultTotal::setfilter(int ninkifrom, int ninkito, int ages, int oddsfrom, int oddsto, int classes,
                             int surfaces) {
    // The values that mean no limit are 0 for the ranges, -1 for the ages, and all nine class bits
    // and three surface bits set.
    bool none = ninkifrom == 0 && ninkito == 0 && oddsfrom == 0 && oddsto == 0 && ages == -1 &&
                (classes & 511) == 511 && (surfaces & 7) == 7;
    for (KResultTotalRaceHorse& r : runners) {
        r.filtered = false;
        if (none) continue;
        bool out = false;
        // As soon as one bound is set both are compared, so a lower bound needs a real upper bound
        // with it: 1 and 0 would drop every run.
        if ((ninkifrom || ninkito) && (r.ninki < ninkifrom || r.ninki > ninkito)) out = true;
        // Bit 0 stands for a stored age of 3, so 5 tests bit 2. Ages of 10 and more pass if any
        // bit from 7 upwards is set, and ages under 3 are not limited.
        if (!out && ages != -1 && r.age >= 3) {
            if (r.age <= 9) out = !(ages & (1 << (r.age - 3)));
            else out = (ages >> 7) == 0;
        }
        if (!out && (oddsfrom || oddsto) && (r.odds < oddsfrom || r.odds > oddsto)) out = true;
        // The class bits run backwards: class 0 (G1) is bit 8 and class 8 is bit 0. Runs without a
        // class pass whatever the mask.
        if (!out && (classes & 511) != 511 && r.raceclass != 255) out = !(classes & (1 << (8 - r.raceclass)));
        if (!out && (surfaces & 7) != 7) out = !(surfaces & (1 << std::min<int>(r.surface, 2)));
        r.filtered = out;
    }
}

// The -1 tells total_hash() that the run was not counted, so that it opens no row for it. A
// finishing position of 0 with any other ijou counts under other.
int KResultTotal::addresult(KResultTotalRec& row, KResultTotalRaceHorse& run) {
    if (run.ijou == 34 || run.ijou == 35) return -1;
    switch (run.chakujun) {
    case 1: ++row.first; break;
    case 2: ++row.second; break;
    case 3: ++row.third; break;
    default: ++row.other; break;
    }
    return 0;
}

void KResultTotal::setratio() {
    for (KResultTotalRec& r : results) {
        r.total = r.first + r.second + r.third + r.other;
        if (r.total == 0) continue;
        // Rates are in tenths of a percent, rounded in whole numbers: 2 of 3 gives 20000 / 3 =
        // 6666, plus 5 is 6671, divided by 10 is 667, or 66.7%. Rows without runs are skipped
        // above, as they would divide by zero.
        auto rate = [&](int n) { return (n * 10000 / r.total + 5) / 10; };
        r.winrate = rate(r.first);
        r.renrate = rate(r.first + r.second);
        r.fukurate = rate(r.first + r.second + r.third);
        r.secondrate = rate(r.second);
        r.thirdrate = rate(r.third);
    }
}

// Returns -1 for an unknown category, 1 when the user stopped the tally and 0 when it is complete.
// After a stop a keyed category has no rows, while a fixed one keeps the counts reached so far.
int KResultTotal::exec(int i) {
    if (i < 0 || i >= categories) return -1;
    results.clear();
    cachedindex = -1;
    const Category& c = kCategories[i];
    int answer = c.keyed ? total_hash(c.kind) : total_nohash(c.kind);
    setratio();
    return answer;
}

// The fields a keyed row of a run follows from, packed into one number, so
// a run like one already placed goes to that row without its key and label
// being built. The sire rows follow the horse's sire (`h`).
static std::uint64_t run_key(int kind, const KResultTotalRaceHorse& run, const KResultTotalHorse* h) {
    std::uint64_t k = 0;
    switch (kind) {
    case 1:
        std::memcpy(&k, h->sirecode, 7);
        // The row also depends on whether the sire has a name, so that goes into bit 56, just
        // above the 7 code bytes.
        return k | std::uint64_t(h->sirename.empty()) << 56;
    case 2: std::memcpy(&k, h->bmsirecode, 7); return k;
    case 3: std::memcpy(&k, run.jockeycode, 5); return k;
    case 4: std::memcpy(&k, run.stablecode, 5); return k;
    case 5: return std::uint64_t(run.surface) << 16 | run.distance;
    default:
        // Each field has its own bits: place from 32, surface from 24, distance from 8 to 23, and
        // the inner or outer course byte in the lowest eight. Overlapping fields would send runs
        // to a wrong row.
        return std::uint64_t(place_of(run)) << 32 | std::uint64_t(run.surface) << 24 | std::uint64_t(run.distance) << 8 |
               static_cast<uchar>(run.utisoto);
    }
}

int KResultTotal::total_hash(int kind) {
    if (kind < 0 || kind > 6) return 0;
    // Rows by their key (a code, or the label), and the packed run keys
    // already placed (not for the horse rows, whose key is the code itself).
    std::unordered_map<std::string, size_t> bykey;
    std::unordered_map<std::uint64_t, size_t> seen;
    std::vector<KResultTotalRec> rows;
    const KResultTotalHorse* h = nullptr;  // the run's horse (sire rows)
    int n = getracecount();
    int b = 1;
    for (KResultTotalRaceHorse& run : runners) {
        if (!progress(b++, n, kTallying)) return 1;
        if (run.filtered) continue;
        if (kind == 1 || kind == 2) {
            // The runs come in horse order: most keep the last run's horse.
            if (!h || std::memcmp(h->horsecode, run.horsecode, 7) != 0) h = findhorse(std::string(run.horsecode, 7));
        }
        // run_key() reads the sire through h, so sire rows can use the short cut only when the
        // horse was found.
        const bool packed = kind != 0 && (h || (kind != 1 && kind != 2));
        const std::uint64_t fast = packed ? run_key(kind, run, h) : 0;
        if (packed) {
            if (auto at = seen.find(fast); at != seen.end()) {
                addresult(rows[at->second], run);
                continue;
            }
        }
        std::string key, label, code;
        int rowkind = 0;
        switch (kind) {
        case 0:
            key = std::string(run.horsecode, 7);
            label = run.name;
            rowkind = 1;
            break;
        case 1:
        case 2: {
            const char* sc = h ? (kind == 1 ? h->sirecode : h->bmsirecode) : (kind == 1 ? run.sirecode : run.bmsirecode);
            const std::string& sn = h ? (kind == 1 ? h->sirename : h->bmsirename) : (kind == 1 ? run.sirename : run.bmsirename);
            // A sire needs two usable characters and a name, whereas a dam's sire is accepted on
            // its first character alone, even with an empty name.
            bool ok = kind == 1 ? valid_code(sc, true) && !sn.empty() : valid_code(sc, false);
            if (ok) {
                key = std::string(sc, 7);
                label = sn;
                rowkind = 3;
            } else {
                label = kind == 1 && !sn.empty() ? sn : kUnknown;
            }
            break;
        }
        case 3:
        case 4: {
            const char* pc = kind == 3 ? run.jockeycode : run.stablecode;
            const std::string& pn = kind == 3 ? run.jockeyname : run.stablename;
            if (valid_code(pc, true)) {
                key = std::string(pc, 5);
                if (pn.empty()) {
                    label = kNoName;
                } else {
                    label = kind == 3 ? pn : run.stableplace + pn;
                    rowkind = kind == 3 ? 2 : 10;
                }
            } else {
                // The key stays empty, so all runs without a usable code gather in a single 不明
                // row.
                label = kUnknown;
            }
            break;
        }
        case 5: {
            char buf[8];
            // The remainder keeps the number at four digits, which fits buf and makes the codes
            // equally long. 1200m on turf gives the label 芝1200m and the code 01200.
            std::snprintf(buf, sizeof buf, "%04d", run.distance % 10000);
            label = std::string(surface_word(run.surface)) + buf + "m";
            code = std::to_string(std::min<int>(run.surface, 2)) + buf;
            key = label;
            break;
        }
        default: {
            int p = place_of(run);
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04d", run.distance % 10000);
            label = std::string(p < 10 ? kPlaces[p] : "その他") + surface_word(run.surface) + buf + "m" +
                    KUtil::getuchi(static_cast<uchar>(run.utisoto));
            // The course byte is written as its decimal value: 東京, dirt, 1600m with the byte '0'
            // (48) gives 04, 1, 1600 and 48, so 041160048.
            code = (p < 10 ? fmt("%02d", p) : std::string("99")) + std::to_string(std::min<int>(run.surface, 2)) + buf +
                   std::to_string(static_cast<uchar>(run.utisoto));
            key = label;
            break;
        }
        }
        if (kind <= 4) code = key;
        auto it = bykey.find(key);
        if (it != bykey.end()) {
            // Different packed keys can lead to one row, as with several unusable codes, so each
            // is remembered for the next run like it.
            if (packed) seen.emplace(fast, it->second);
            addresult(rows[it->second], run);
            continue;
        }
        KResultTotalRec row;
        row.label = std::move(label);
        row.kind = rowkind;
        row.code = std::move(code);
        // A run counted nowhere makes no row: the next run of the key does.
        if (addresult(row, run) != 0) continue;
        // Rows are remembered by position, since push_back may move them in memory. The position
        // is taken before the push, when the size equals the new row's index.
        bykey.emplace(std::move(key), rows.size());
        if (packed) seen.emplace(fast, rows.size());
        rows.push_back(std::move(row));
    }
    // The rows are handed over only after the last run, so a stopped tally leaves results empty.
    // Sorting ends the use of the stored positions, so no run may be added after this.
    results = std::move(rows);
    // Equal counts and labels keep the key's order (for the keyed rows of
    // codes the key is the code; for the others it is the label).
    std::sort(results.begin(), results.end(), [](const KResultTotalRec& a, const KResultTotalRec& b) {
        if (a.first != b.first) return a.first > b.first;
        if (a.second != b.second) return a.second > b.second;
        if (a.third != b.third) return a.third > b.third;
        if (a.other != b.other) return a.other > b.other;
        if (a.label != b.label) return a.label < b.label;
        return a.code < b.code;
    });
    return 0;
}

int KResultTotal::total_nohash(int kind) {
    std::vector<std::string> labels = fixed_labels(kind);
    // exec() has emptied results beforehand, so every row starts fresh. Rows without runs stay in
    // the list, in label order and unsorted, and their code is the row number, such as 007.
    results.resize(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        results[i].label = labels[i];
        results[i].code = fmt("%03d", static_cast<int>(i));
    }
    int n = getracecount();
    int c = 1;
    for (KResultTotalRaceHorse& run : runners) {
        if (!progress(c++, n, kTallying)) return 1;
        if (run.filtered) continue;
        int i = fixed_index(kind, run);
        // Both -1 and numbers past the last label end here, for example a horse number above 18 or
        // more, which has no row.
        if (i < 0 || i >= static_cast<int>(results.size())) continue;
        addresult(results[static_cast<size_t>(i)], run);
    }
    return 0;
}

void KResultTotal::race(int i, KRaceHorse& out) {
    if (i < 0 || i >= getracecount()) return;
    // Only the last race built is kept, so repeated calls for one run build it once. The index
    // follows the sorted runs, hence the reset wherever runners changes. racebuilds counts the
    // actual builds.
    if (i != cachedindex) {
        auto* rec = reinterpret_cast<_tagRACERHREC*>(runners[static_cast<size_t>(i)].record.data());
        cachedrace = KRaceHorse(db, rec);
        cachedindex = i;
        ++racebuilds;
    }
    out = cachedrace;
}

void KResultTotal::setcondstring(KSearchDetailRace* search, char* horse, char* sire, char* jockey, char* stable,
                                 char* bmsire) {
    if (search) search->getsearchstring(condstr);
    struct Entity {
        char* code;
        void* (*fetch)(const char*);
        int at, width;
    };
    // The order decides the slot: horse, sire, jockey, stable and dam's sire go to condstr 12 to
    // 16. The two numbers are the offset and width of the name, which follows a 7-byte or a 5-byte
    // code.
    const Entity list[5] = {{horse, get_uma2code, 7, 30},
                            {sire, get_sire2code, 7, 34},
                            {jockey, get_jockey2code, 5, 32},
                            {stable, get_stable2code, 5, 32},
                            {bmsire, get_umadimsire2code, 7, 34}};
    for (int k = 0; k < 5; ++k) {
        std::string& text = condstr[12 + k];
        if (!list[k].code || !list[k].code[0]) {
            text.clear();
            continue;
        }
        std::string name;
        int got = master_name(list[k].fetch, list[k].code, list[k].at, list[k].width, name);
        // A failed fetch is reported and the slot keeps its earlier text, whereas a code that does
        // not lead to exactly one record blanks it.
        if (got < 0) {
            if (db) db->seterror(1002, "", 0);
            continue;
        }
        text = got == 1 ? name : std::string();
    }
}
