/*
 * Turns one runner's fixed-width byte record into typed fields, either from a race card or from a
 * row of a race result. Both readers share setcommon, which takes its positions from a column
 * table, and then read what their own record adds. The winner or second, the comments, the
 * pedigree and the user's mark can need further queries, which the getters run on demand and
 * remember with loaded flags. Those queries use the codes, number and place the readers stored, so
 * an object that read no record answers with empty or zero values.
 */
#include "tfcore/KRaceHorse.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/aix.h"
#include "tflogic/comment.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "tflogic/race.h"
#include "tflogic/weight.h"
#include "runner_comment.h"
#include "title.h"
#include "win/text.h"

namespace {

using uchar = unsigned char;

// Stride between result rows, which are read as raw bytes: row 2 of an array starts at byte 1318.
// It has to equal the record's real size, or the rows after the first are read shifted.
constexpr int kRunnerSize = 659;   // _tagRACERHREC

uchar* bytes(void* rec) { return static_cast<uchar*>(rec); }

// A mark: 0 for a blank, else the digit plus one ('0' is 1, '9' is 10).
std::uint8_t mark(uchar c) { return c == ' ' ? 0 : static_cast<std::uint8_t>(KUtil::getnum(c) + 1); }

std::string field(const uchar* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Position of `what` in `s` starting on a character boundary; npos if none.
std::size_t find_chars(const std::string& s, const std::string& what) {
    // Stepping by whole characters keeps the second byte of a two-byte character from being taken
    // for the start of a match. Adding in the condition, rather than subtracting the unsigned
    // sizes, ends the loop at once when `s` is the shorter string.
    for (std::size_t i = 0; i + what.size() <= s.size();) {
        if (s.compare(i, what.size(), what) == 0) return i;
        i += win::char_len(s.data() + i, s.data() + s.size());
    }
    return std::string::npos;
}

// "(" place ")" or nothing when the place has no text.
std::string stable_place(uchar code, uchar* place) {
    std::string p = KUtil::getstableplace(code, place, false);
    return p.empty() ? p : "(" + p + ")";
}

// Where a runner record and its race record hold what both kinds of runner
// read alike: the card's runner (H) and race (R) records, or the result
// record (S) for both.
struct Columns {
    int code, name, waku, umaban, kawari, jockeycode, jockeyname, yosoumark, blinker, seibetu, age, kinryo,
        stablecode, stablename, rtmkmm, kysyozok, yosoumark2, shtype;
    int shibada, nseigen, usa, utisoto, kyori, tosu, grade, jyoken1;
};
// Values are matched to members by order alone, across both member lines, so a new member needs
// its value at the same place in both tables.
constexpr Columns kCard{25, 32, 22, 23, 185, 131, 168, 234, 127, 64, 65, 128, 186, 223, 233, 231, 688, 62,
                        105, 98, 106, 107, 109, 337, 72, 100};
// The last eight positions lie in the same row as the others, which is why setseisekimember passes
// one pointer for both records.
constexpr Columns kResult{158, 165, 153, 154, 327, 273, 310, 376, 260, 197, 198, 261, 328, 365, 375, 373, 377, 195,
                          115, 98, 116, 117, 119, 123, 73, 100};

}  // namespace

void KRaceHorse::setcommon(unsigned char* h, unsigned char* r, const void* columns) {
    const Columns& c = *static_cast<const Columns*>(columns);
    // field copies blanks too, so the code has 7 characters after any read. The size tests before
    // later lookups thus tell a read record from an empty object, not a blank code from a real
    // one.
    code = field(h + c.code, 7);
    name = KUtil::delendspc(h + c.name, 30);
    tosu = static_cast<std::uint8_t>(KUtil::getnum(r + c.tosu, 2));
    waku = static_cast<std::uint8_t>(KUtil::getnum(h[c.waku]));
    umaban = static_cast<std::uint8_t>(KUtil::getnum(h + c.umaban, 2));
    kawari = static_cast<std::uint8_t>(KUtil::getnum(h[c.kawari]));
    jockeycode = field(h + c.jockeycode, 5);
    jockeyname = KUtil::delendspc(h + c.jockeyname, 8);
    yosoumark = mark(h[c.yosoumark]);
    blinker = static_cast<std::uint8_t>(KUtil::getnum(h[c.blinker]));
    sexage = KUtil::getseibetu(h[c.seibetu]) + KUtil::getage(h + c.age);
    kinryo = static_cast<std::uint16_t>(KUtil::getnum(h + c.kinryo, 3));
    sibada = KUtil::getsibada(r[c.shibada], r[c.nseigen]);
    lr = KUtil::getlr(r[c.usa]);
    uchi = KUtil::getuchi(r[c.utisoto]);
    distance = static_cast<std::int16_t>(KUtil::getnum(r + c.kyori, 4));
    stablecode = field(h + c.stablecode, 5);
    stablename = KUtil::delendspc(h + c.stablename, 8);
    stableplace = stable_place(h[c.rtmkmm], h + c.kysyozok);
    stableplacecode = static_cast<std::int16_t>(KUtil::getnum(h[c.rtmkmm]));
    yosoumark2 = mark(h[c.yosoumark2]);
    classnum = KUtil::getclassnum(r[c.grade], r + c.jyoken1, 5);
    shtypecode = static_cast<std::uint8_t>(KUtil::getnum(h + c.shtype, 2));
    shtype = KUtil::getshtype(shtypecode);
}

KRaceHorse::KRaceHorse(ZOrivuDI* context) : KSubObject(context) { clear(); }

// The weight record is optional; without it batai and zougen keep the 0 from clear.
KRaceHorse::KRaceHorse(ZOrivuDI* context, _tagRACEDREC* race, _tagRACEDHREC* runner, _tagPATWEIGHTREC* weight)
    : KSubObject(context) {
    clear();
    if (race && runner) setdenmamember(race, runner, weight);
}

KRaceHorse::KRaceHorse(ZOrivuDI* context, _tagRACERMREC* race, _tagRACERHREC* runners, int index)
    : KSubObject(context) {
    clear();
    // An index outside the array leaves the runner empty.
    if (context && runners && index >= 0 && index < get_rec_size(runners)) setseisekimember(race, runners, index);
}

// Index -1 makes setseisekimember take the pointer as the row itself and skip the search for an
// opponent. It does not read the race record, so null will do.
KRaceHorse::KRaceHorse(ZOrivuDI* context, _tagRACERHREC* runner) : KSubObject(context) {
    clear();
    if (context && runner) setseisekimember(nullptr, runner, -1);
}

KRaceHorse::~KRaceHorse() = default;

ZOrivuDI* KRaceHorse::getdb() { return db; }

void KRaceHorse::print(std::ostream&) {}

// The six getters from here to gets1name share one lookup, and the first call fills all six
// strings. An object built from a whole result array has them already.
std::string KRaceHorse::geth1code() {
    if (!h1loaded) set1();
    return h1code;
}
std::string KRaceHorse::geth1name() {
    if (!h1loaded) set1();
    return h1name;
}
std::string KRaceHorse::getj1code() {
    if (!h1loaded) set1();
    return j1code;
}
std::string KRaceHorse::getj1name() {
    if (!h1loaded) set1();
    return j1name;
}
std::string KRaceHorse::gets1code() {
    if (!h1loaded) set1();
    return s1code;
}
std::string KRaceHorse::gets1name() {
    if (!h1loaded) set1();
    return s1name;
}

std::string KRaceHorse::get_rcomment() {
    if (!commentloaded) set_comment();
    return rcomment;
}
std::string KRaceHorse::get_rmemo() {
    if (!commentloaded) set_comment();
    return rmemo;
}

std::string KRaceHorse::get_dim() {
    if (!pedigreeloaded) set_pedigree();
    return dim;
}
std::string KRaceHorse::get_dimsire() {
    if (!pedigreeloaded) set_pedigree();
    return dimsire;
}
std::string KRaceHorse::get_dimdim() {
    if (!pedigreeloaded) set_pedigree();
    return dimdim;
}

int KRaceHorse::get_userexmark() {
    if (userexmarkloaded) return userexmark;
    // Set before the lookup, so a race without a mark is asked for once and then stays 0.
    userexmarkloaded = true;
    if (racecode.size() != 12 || umaban == 0) return userexmark;
    // Horse number 7 is asked for as 17. Only the first row counts, and a blank mark there gives
    // 0, the same as no row.
    void* rows = ::get_userexmark(racecode.c_str(), 10 + umaban);
    if (rows && get_rec_size(rows) > 0) userexmark = mark(bytes(rows)[offsetof(_tagUEMARKREC, MARK)]);
    release_data(rows);
    return userexmark;
}

// The state both readers build on: what a record does not supply, such as the odds and corners of
// a card runner, keeps the value given here.
void KRaceHorse::clear() {
    code.clear();
    name.clear();
    racecode.clear();
    date = kai = hi = 0;
    kaisai.clear();
    raceno = 0;
    racename.clear();
    raceclass.clear();
    classrank = 0;
    baba.clear();
    babacode = tosu = waku = umaban = ninki = 0;
    odds = 0;
    chakujun = 0;
    chakutext.clear();
    kawari = 0;
    jockeycode.clear();
    jockeyname.clear();
    jockeyfullname.clear();
    touzai = 0;
    jockeyplace.clear();
    jockeystable.clear();
    minarai = 0;
    yosoumark = blinker = 0;
    sexage.clear();
    kinryo = 0;
    sibada.clear();
    lr.clear();
    uchi.clear();
    distance = time = 0;
    chakusa.clear();
    timesa = 0;
    spsisu = 0;
    std::memset(corner, 0, sizeof corner);
    p4text.clear();
    p4 = 0;
    pace.clear();
    bf3 = ls3 = batai = zougen = 0;
    yajirushi = 0;
    stablecode.clear();
    stablename.clear();
    note.clear();
    stableplace.clear();
    stableplacecode = 0;
    std::memset(training, ' ', sizeof training);
    yosoumark2 = 0;
    classnum = 0;
    rating.clear();
    std::memset(spindex, 0, sizeof spindex);
    spindexavg = 0;
    sirecode.clear();
    sirename.clear();
    shortracename.clear();
    shtypecode = 0;
    shtype.clear();
    // The flags must fall together with the cached values below. A flag left up would make its
    // getters return the emptied values without a new lookup.
    h1loaded = commentloaded = pedigreeloaded = userexmarkloaded = false;
    for (std::string* t : {&h1code, &h1name, &j1code, &j1name, &s1code, &s1name}) t->clear();
    rcomment.clear();
    rmemo.clear();
    dim.clear();
    dimsire.clear();
    dimdim.clear();
    userexmark = 0;
}

// Builds the long name and class, the short name and the meeting text. racecode, kai and hi must
// be set before the call, since the meeting key is put together from them.
void KRaceHorse::setnames(uchar* year, uchar* nseigen, uchar* toku15, uchar* toku7, uchar grade, uchar jpnflg,
                          uchar* jyoken1, uchar* shortdate) {
    bool named = false;
    racename = KUtil::getracename(year, *nseigen, toku15, 30, false, &named);
    raceclass.clear();
    KUtil::setclass(racename, raceclass, grade, jpnflg, jyoken1, 5, true);
    // A class of "500万下" is cut to "500". A race without its own name first takes the full text,
    // so the append has to come before the erase.
    std::size_t man = find_chars(raceclass, "万下");
    if (man != std::string::npos) {
        if (!named) racename += raceclass;
        raceclass.erase(man);
    }
    if (raceclass == "OPEN" && !named) racename += "オープン";

    bool named2 = false;
    std::string s = KUtil::getracename(shortdate, *nseigen, toku7, 14, true, &named2);
    // The name part is 10 bytes, never ending in half a character.
    if (named2) s = tfcore_detail::ten_bytes(s);
    std::string c;
    KUtil::setclass(s, c, grade, jpnflg, jyoken1, 5, !named2);
    shortracename = s + c;

    // The meeting key: place and year of the race code, meeting and day.
    std::string key = racecode.substr(0, 6);
    // Pads a short race code so that the meeting and day still land at positions 6 to 9. Meeting 3
    // and day 12 add "0312".
    key.resize(6, ' ');
    for (int v : {kai, hi}) {
        key += static_cast<char>('0' + v / 10 % 10);
        key += static_cast<char>('0' + v % 10);
    }
    kaisai = KUtil::getkaisai(reinterpret_cast<uchar*>(key.data()), false);
}

void KRaceHorse::setdenmamember(_tagRACEDREC* race, _tagRACEDHREC* runner, _tagPATWEIGHTREC* weight) {
    uchar* r = bytes(race);
    uchar* h = bytes(runner);
    setcommon(h, r, &kCard);
    racecode = field(r, 12);
    uchar ymd[8];
    // The date is joined from two places: "2006" in the year field at 12 and "0528" inside the
    // race code at 6 give 20060528.
    std::memcpy(ymd, r + 12, 4);
    std::memcpy(ymd + 4, r + 6, 4);
    date = KUtil::getnum(ymd, 8);
    kai = KUtil::getnum(r + 16, 2);
    hi = KUtil::getnum(r + 18, 2);
    raceno = static_cast<std::uint8_t>(KUtil::getnum(r + 10, 2));
    setnames(r + 12, r + 98, r + 28, r + 58, r[72], r[73], r + 100, r + 2);
    // 255 means not known for both. 0 cannot serve, as a result record can yield 0 for either.
    classrank = 255;
    babacode = 255;
    jockeyfullname = KUtil::delendspc(h + 136, 32);
    touzai = static_cast<char>(h[176]);
    jockeyplace = field(h + 177, 2);
    jockeystable = field(h + 179, 5);
    minarai = static_cast<char>(h[184]);
    if (weight) {
        uchar* w = bytes(weight);
        batai = static_cast<std::int16_t>(KUtil::getnum(w + 22, 3));
        // A blank first byte means no figure and becomes 999, to keep it apart from a change of 0.
        zougen = w[25] == ' ' ? 999 : static_cast<std::int16_t>(KUtil::getnumpm(w + 25, 3));
    }
    // Held in tenths: 585 becomes "58.5". A value of 0 leaves the text empty.
    int rate = KUtil::getnum(h + 677, 3);
    if (rate > 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", rate / 10.0);
        rating = buf;
    }
    int sum = 0, count = 0;
    // Zero entries do not count in the average: 80, 0, 70, 0, 0 gives 150 / 2 = 75, not 30. With
    // no entry at all the average is 0.
    for (int k = 0; k < 5; ++k) {
        spindex[k] = KUtil::getnum(h + 722 + 5 * k, 5);
        if (spindex[k]) sum += spindex[k], ++count;
    }
    spindexavg = count ? sum / count : 0;
}

void KRaceHorse::setseisekimember(_tagRACERMREC*, _tagRACERHREC* runners, int index) {
    if (!runners) return;
    uchar* s = bytes(runners) + (index < 0 ? 0 : index * kRunnerSize);
    setcommon(s, s, &kResult);
    // The race code starts at byte 1 here, so the date at 3 and the race number at 11 are parts of
    // it, one byte further on than in a card.
    racecode = field(s + 1, 12);
    date = KUtil::getnum(s + 3, 8);
    kai = KUtil::getnum(s + 17, 2);
    hi = KUtil::getnum(s + 19, 2);
    raceno = static_cast<std::uint8_t>(KUtil::getnum(s + 11, 2));
    setnames(s + 3, s + 98, s + 29, s + 59, s[73], ' ', s + 100, s + 3);

    // The condition number gives a first rank, which the grade below may replace: 8000 gives 2,
    // but with grade '1' the rank ends as 6. The switch therefore has to stay after the ranges.
    int p = KUtil::getnum(s + 100, 5);
    classrank = 255;
    if (p >= 1 && p <= 3) classrank = 0;
    else if (p == 4) classrank = 4;
    else if (p >= 1000 && p <= 5000) classrank = 1;
    else if (p >= 5001 && p <= 10000) classrank = 2;
    else if (p >= 10001 && p <= 16000) classrank = 3;
    switch (s[73]) {
    case '0': case '3': classrank = 7; break;
    case '1': case '4': classrank = 6; break;
    case '2': case '5': classrank = 5; break;
    default: break;
    }

    baba = KUtil::getbaba(s[131]);
    babacode = s[131] == ' ' ? 255 : static_cast<std::uint8_t>(KUtil::getnum(s[131]));
    ninki = static_cast<std::uint8_t>(KUtil::getnum(s + 378, 2));
    odds = KUtil::getodds(s + 380, 5);
    chakujun = static_cast<std::uint8_t>(KUtil::getnum(s + 385, 2));
    time = static_cast<std::int16_t>(KUtil::getnum(s + 393, 4));
    chakusa = KUtil::getchakusa(s + 397, s[399]);
    int sa = KUtil::getnum(s + 400, 3);
    if (sa == 998) sa = 0;
    // The sign follows the order of finish at 389, not the place at 385: a horse that came in
    // first with 003 gets -3 even if it was put down afterwards. The others get 3 for the same
    // digits.
    int nyucyak = KUtil::getnum(s + 389, 2);
    timesa = static_cast<std::int16_t>(nyucyak == 1 ? -sa : sa);
    spsisu = static_cast<std::uint8_t>(KUtil::getnum(s + 270, 3));
    for (int k = 0; k < 4; ++k) {
        // With 16 runners 18 becomes 0, while 16 and 41 are kept. tosu must be known by now;
        // setcommon has read it.
        int c = KUtil::getnum(s + 409 + 2 * k, 2);
        // A position beyond the field (and below the 40s of a horse that
        // lost its place) is not a position.
        corner[k] = static_cast<std::uint8_t>(c > tosu && c < 40 ? 0 : c);
    }
    p4text = KUtil::getp4(s[417]);
    p4 = s[417] == ' ' ? 999 : static_cast<std::int16_t>(KUtil::getnum(s[417]));
    pace = KUtil::getpace(s[129]);
    bf3 = static_cast<std::int16_t>(KUtil::getnum(s + 403, 3));
    ls3 = static_cast<std::int16_t>(KUtil::getnum(s + 406, 3));
    batai = static_cast<std::int16_t>(KUtil::getnum(s + 264, 3));
    zougen = s[267] == ' ' ? 999 : static_cast<std::int16_t>(KUtil::getnumpm(s + 267, 3));
    yajirushi = static_cast<std::uint8_t>(KUtil::getnum(s[494]));
    std::memcpy(training, s + 418, sizeof training);

    note.clear();
    // A gate of 0 (not given) is no start from another gate.
    int gate = KUtil::getnum(s + 156, 2);
    if (gate != 0 && gate != umaban && umaban != 0) note = KUtil::getzennum(s + 156) + "枠発走 ";
    // Each part of the note ends in a space, so it can follow the gate text above directly. Codes
    // 31 to 35 replace the place by a sign; code 36 shows the final place and notes the one at
    // which the horse crossed the line.
    switch (KUtil::getnum(s + 387, 2)) {
    case 31: chakutext = "落"; note += "落馬 "; break;
    case 32: chakutext = "失"; note += "失格 "; break;
    case 33: chakutext = "止"; note += "中止 "; break;
    case 34: chakutext = "消"; note += "取消 "; break;
    case 35: chakutext = "外"; note += "除外 "; break;
    case 36:
        chakutext = KUtil::getmarunum(chakujun);
        note += KUtil::getzennum(s + 389) + "位入線降着 ";
        break;
    default: chakutext = KUtil::getzennum(chakujun); break;
    }

    // A lone row comes without its rivals, so only the name it holds is filled in. h1loaded stays
    // false, and the getters still run set1.
    if (index < 0) h1name = KUtil::delendspc(s + 535, 30);
    else set1_sub(racecode, code, runners, chakujun);
}

void KRaceHorse::set1() { set1_sub(racecode, code, nullptr, chakujun); }

// Finds the horse to name beside this one: for a first place the second, for any other place, 0
// included, the winner.
void KRaceHorse::set1_sub(const std::string& race, const std::string& horse, _tagRACERHREC* runners, int position) {
    for (std::string* t : {&h1code, &h1name, &j1code, &j1name, &s1code, &s1name}) t->clear();
    // Without a month, a day or a real race number there is no race to ask.
    auto* rc = reinterpret_cast<const uchar*>(race.data());
    // The size test must come first, since the others read up to byte 11. The refusal is
    // remembered, as the same code would be refused again.
    if (race.size() < 12 || std::memcmp(rc + 6, "00", 2) == 0 || std::memcmp(rc + 8, "00", 2) == 0 ||
        KUtil::getnum(const_cast<uchar*>(rc) + 10, 2) > 29) {
        h1loaded = true;
        return;
    }
    void* rows = runners;
    if (!rows) {
        rows = get_race2code_2(race.c_str(), 1);
        // A failed query leaves h1loaded false, so the next getter asks again.
        if (!rows) return;
    }
    int n = get_rec_size(rows);
    if (n <= 0) {
        // Only rows fetched here are released; an array passed in belongs to the caller.
        if (rows != runners) release_data(rows);
        return;
    }
    auto row = [&](int i) { return bytes(rows) + static_cast<std::size_t>(i) * kRunnerSize; };
    uchar* found = nullptr;
    if (position == 1) {
        for (int i = 0; i < n && !found; ++i)
            if (std::memcmp(row(i) + 385, "02", 2) == 0) found = row(i);
        // No second: a dead heat for first gives the other winner.
        for (int i = 0; i < n && !found; ++i)
            if (std::memcmp(row(i) + 385, "01", 2) == 0 && field(row(i) + 158, 7) != horse) found = row(i);
    } else {
        for (int i = 0; i < n && !found; ++i)
            if (std::memcmp(row(i) + 385, "01", 2) == 0) found = row(i);
    }
    if (found) {
        // These positions repeat kResult's code, name, jockey and stable columns and have to
        // change with them.
        h1code = field(found + 158, 7);
        h1name = KUtil::delendspc(found + 165, 30);
        j1code = field(found + 273, 5);
        j1name = KUtil::delendspc(found + 310, 8);
        s1code = field(found + 328, 5);
        s1name = stable_place(found[375], found + 373) + KUtil::delendspc(found + 365, 8);
    }
    // Also set when no row matched, in which case the six strings stay empty without another
    // query.
    h1loaded = true;
    if (rows != runners) release_data(rows);
}

void KRaceHorse::set_comment() {
    rcomment.clear();
    rmemo.clear();
    if (racecode.size() == 12 && code.size() == 7) {
        rcomment = tfcore_detail::runner_comment(racecode.c_str(), code.c_str(), 0);
        rmemo = tfcore_detail::runner_comment(racecode.c_str(), code.c_str(), 1);
    }
    commentloaded = true;
}

// Fetches one text, kind 0 for the comment and 1 for the memo. Any row count other than one gives
// an empty string.
std::string tfcore_detail::runner_comment(const char* racecode, const char* umacode, int kind) {
    std::string text;
    void* rows = get_comment2code(racecode, umacode, kind);
    if (rows && get_rec_size(rows) == 1) {
        const auto* c = static_cast<_tagCOMMENTREC*>(rows);
        text = KUtil::delendspc(reinterpret_cast<uchar*>(const_cast<char*>(c->COMMENT)), sizeof c->COMMENT);
    }
    release_data(rows);
    return text;
}

void KRaceHorse::set_pedigree() {
    // Loaded before asking, so a failed lookup is not repeated.
    dim.clear();
    dimsire.clear();
    dimdim.clear();
    pedigreeloaded = true;
    if (code.size() != 7) return;
    void* rows = get_uma2code(code.c_str());
    if (rows && get_rec_size(rows) == 1) {
        uchar* u = bytes(rows);
        // The three names are 34 bytes wide and start 41 bytes apart.
        dim = KUtil::delendspc(u + 145, 34);
        dimsire = KUtil::delendspc(u + 186, 34);
        dimdim = KUtil::delendspc(u + 227, 34);
    }
    release_data(rows);
}
