/*
 * Loads the full result of one race: header texts, times, records, payouts and one KRaceHorse per
 * runner. setmember does the work from the constructors: it fetches the race record and the runner
 * rows, lets the set functions copy them into members, and releases both before it returns. The
 * horses must exist before the extra prize shares and the win popularity are worked out, since
 * both are taken from them. A failed load leaves no horses. The object owns its horses and its
 * odds, which are loaded at the first request.
 */
#include "tfcore/KSeiseki.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tfbase/records.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race.h"
#include "tflogic/zq3.h"

namespace {

unsigned char* u(char* p) { return reinterpret_cast<unsigned char*>(p); }

bool digit(char c) { return c >= '0' && c <= '9'; }

// A right-aligned number field: blanks, then digits up to the first other
// character, never past the field.
int number(const char* p, int n) {
    // "  350" gives 350, "12 4" gives 12 and a blank field gives 0, so callers cannot tell blank
    // from zero.
    int i = 0, v = 0;
    while (i < n && p[i] == ' ') ++i;
    for (; i < n && digit(p[i]); ++i) v = v * 10 + (p[i] - '0');
    return v;
}

std::string cut(char* p, int n) { return KUtil::delendspc(u(p), n); }

// The record holds 13 laps; a longer race's laps beyond them are not kept.
constexpr int kLapsHeld = 13;

// Tenths of a second as "35.2".
std::string seconds(int t) { return KUtil::getnumstr(t / 10) + "." + KUtil::getnumstr(t % 10); }

// One payout slot: combination, amount and popularity (width 0: none);
// an amount of 0 clears the slot.
void payout(const char* slot, int nw, int aw, int pw, std::int32_t& no, std::int32_t& amount, std::int32_t* pop) {
    // The amount is read first because it decides whether the combination counts. With nw 2 and aw
    // 6, "07000350" gives number 7 and amount 350.
    amount = number(slot + nw, aw);
    no = amount ? number(slot, nw) : 0;
    if (pop) *pop = amount && pw ? number(slot + nw + aw, pw) : 0;
}

template <int N, int W>
void payouts(char (&slots)[N][W], int nw, int aw, int pw, std::int32_t (&no)[N], std::int32_t (&amount)[N],
             std::int32_t* pop) {
    // The record's array sets N, and the number and amount arrays must have the same length to
    // compile. `pop` is a bare pointer without that check, so it must have room for N values or be
    // null.
    for (int k = 0; k < N; ++k) payout(slots[k], nw, aw, pw, no[k], amount[k], pop ? pop + k : nullptr);
}

// A reference-time block: time m.ss.t, name, weight carried, jockey.
void reference(char* time, char* name, char* kinryo, char* kisyu, std::string& t, std::string& n, std::string& w,
               std::string& j) {
    // Four digits without separators: "1345" becomes "1.34.5".
    t = std::string(1, time[0]) + "." + std::string(time + 1, 2) + "." + time[3];
    n = cut(name, 30);
    w = cut(kinryo, 2);
    // The third digit is the tenth and is shown only when it is not zero: "575" gives "57.5",
    // "560" gives "56".
    if (kinryo[2] != '0') w += std::string(".") + kinryo[2];
    j = cut(kisyu, 8);
}

// Shares that are not whole thousands are raised to the next thousand.
int thousands(int v) { return v % 1000 ? (v / 1000 + 1) * 1000 : v; }

}  // namespace

KSeiseki::KSeiseki(ZOrivuDI* context, const std::string& code) : KMainObject(context) {
    setmember(code);
    oddsobj = nullptr;
    oddsflag = true;
}

KSeiseki::KSeiseki(ZOrivuDI* context, KRaceList& race) : KMainObject(context) {
    setmember(race.getcode());
    oddsobj = nullptr;
    oddsflag = true;
}

KSeiseki::~KSeiseki() {
    deletevector();
    delete oddsobj;
}

ZOrivuDI* KSeiseki::getdb() { return db; }

int KSeiseki::gethorsecount() { return static_cast<int>(horses.size()); }

// The pointer stays owned by this object and ends with it. An index outside the list gives null.
KRaceHorse* KSeiseki::horse(int i) { return i >= 0 && i < gethorsecount() ? horses[static_cast<size_t>(i)] : nullptr; }

// Built at the first call and kept. If the odds do not exist or memory runs out, oddsflag goes
// false and later calls return null without trying again.
KOdds* KSeiseki::odds() {
    if (!oddsflag) return nullptr;
    if (oddsobj) return oddsobj;
    auto* o = new (std::nothrow) KOdds(db, racecode, gethorsecount(), true, true);
    if (o && o->isexist()) return oddsobj = o;
    delete o;
    oddsflag = false;
    return nullptr;
}

void KSeiseki::print(std::ostream&) {}

void KSeiseki::deletevector() {
    for (KRaceHorse* h : horses) delete h;
    horses.clear();
}

void KSeiseki::setmember(const std::string& code) {
    // The arrays decay to pointers in these lists, so sizeof cannot give their lengths. The counts
    // 3, 6 and 7 have to follow the array sizes in the class.
    for (auto* a : {tanno, tanhai, tannin, wakno, wakhai, waknin, umano, umahai, umanin, srnno, srnhai, srnnin})
        std::memset(a, 0, sizeof(std::int32_t) * 3);
    for (auto* a : {utnno, utnhai, utnnin, ttrno, ttrhai, ttrnin}) std::memset(a, 0, sizeof(std::int32_t) * 6);
    std::memset(fukuno, 0, sizeof fukuno);
    std::memset(fukuhai, 0, sizeof fukuhai);
    for (auto* a : {wideno, widehai, widenin}) std::memset(a, 0, sizeof(std::int32_t) * 7);
    ymd = 0;
    maeuri = crexist = krexist = rrexist = false;
    tukacount = hsoucount = 0;
    if (!db) return;

    // A null answer is reported as error 1002, while an answer without rows returns quietly; that
    // one still has to be released.
    auto* m = static_cast<_tagRACERMREC*>(get_race2code_1_ex(code.c_str(), 0));
    if (!m) {
        db->seterror(1002, "", 0);
        return;
    }
    if (get_rec_size(m) < 1) {
        release_data(m);
        return;
    }
    auto* r = static_cast<_tagRACERHREC*>(get_race2code_2(code.c_str(), 1));
    if (!r) {
        db->seterror(1002, "", 0);
        release_data(m);
        return;
    }
    if (get_rec_size(r) < 1) {
        release_data(r);
        release_data(m);
        return;
    }
    // Comes first among the steps that matter later: it stores racecode, which the memo lookup at
    // the end uses.
    setheader(m);
    settimes(m);
    setrecords(m);
    setpayouts(m);

    deletevector();
    int n = get_rec_size(r);
    // Filled with nulls first, so that deletevector can clear a half-built list when an allocation
    // fails: deleting null does nothing.
    horses.assign(static_cast<size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        // Each horse gets the whole runner array and so finds its winner or second there without a
        // query of its own.
        horses[static_cast<size_t>(i)] = new (std::nothrow) KRaceHorse(db, m, r, i);
        if (!horses[static_cast<size_t>(i)]) {
            deletevector();
            release_data(r);
            release_data(m);
            db->seterror(1003, "", 0);
            return;
        }
    }
    // Needs the finished horses for their places and the race record for the amount, so it stands
    // between the loop and the release.
    setfukasho(m);
    release_data(r);
    release_data(m);

    // Every first place of a dead heat gets its popularity.
    for (int k = 0; k < 3; ++k) {
        // The win slots carry no popularity, so it is looked up by horse number. A zero number
        // ends the loop, as slots are taken to be filled from the front.
        tannin[k] = 0;
        if (!tanno[k]) break;
        for (KRaceHorse* h : horses)
            if (h->umaban == tanno[k]) {
                tannin[k] = h->ninki;
                break;
            }
    }

    char memo[1024] = {};
    seisai.clear();
    if (get_zq3seisai(racecode.c_str(), memo)) seisai = memo;
}

void KSeiseki::setheader(_tagRACERMREC* m) {
    racecode.assign(m->RACECD, 12);
    unsigned char* rc = u(m->RACECD);
    int raceno = KUtil::getnum(rc + 10, 2);
    int year = KUtil::getnum(rc + 2, 4);
    skaisai = racecode.substr(2, 4) + " " + KUtil::getnumstr(KUtil::getnum(u(m->KAI), 2)) +
              KUtil::getplace(rc, true) + KUtil::getnumstr(KUtil::getnum(u(m->KAISAI), 2)) + " " +
              KUtil::getnumstr(raceno) + "R";
    racename = cut(m->TOKU15, 30);
    int edition = KUtil::getnum(u(m->JUKAIS), 3);
    // The edition is put in front only when there is both a name and a number: edition 72 gives
    // "第72回 " before the name.
    if (!racename.empty() && edition) racename = "第" + KUtil::getnumstr(edition) + "回 " + racename;
    date = KUtil::getdate(rc + 2);
    ymd = KUtil::getnum(rc + 2, 8);
    // getkaisai wants the meeting and day numbers where the race code has month and day, so the
    // key is rebuilt: "052006", "03", "04" and "11" for the third meeting, fourth day, race 11.
    std::string key = racecode.substr(0, 6) + std::string(m->KAI, 2) + std::string(m->KAISAI, 2) + racecode.substr(10, 2);
    kaisai = KUtil::getkaisai(u(key.data()), true) + KUtil::getzennum(raceno) + "R";

    jouken = KUtil::getjouken(static_cast<unsigned char>(m->NSEIGEN[0]), year) +
             KUtil::getclass(u(m->JYOKEN1), 5, true, nullptr);
    std::string grade = KUtil::getgrade(static_cast<unsigned char>(m->GRADE[0]), static_cast<unsigned char>(m->JPNFLG[0]));
    if (!grade.empty()) jouken += "(" + grade + ")";
    std::string f1 = KUtil::getjkfuka1(u(m->JYOHUK1)), f2 = KUtil::getjkfuka2(u(m->JYOHUK2));
    if (!f1.empty() || !f2.empty()) jouken += " " + f1 + f2;
    std::string place = cut(m->BEBAHN, 18);
    if (!place.empty()) jouken += " " + place;

    course = KUtil::getsibada(static_cast<unsigned char>(m->SHIBADA[0]), static_cast<unsigned char>(m->NSEIGEN[0])) +
             KUtil::getlr(static_cast<unsigned char>(m->USA[0])) +
             KUtil::getuchi(static_cast<unsigned char>(m->UTISOTO[0])) +
             KUtil::getcourse(static_cast<unsigned char>(m->COURSE[0])) + " " + std::string(m->KYORI, 4) + "m";
    baba = KUtil::getbaba(static_cast<unsigned char>(m->BABA[0]));
    pace = KUtil::getpace(static_cast<unsigned char>(m->PACE[0]));
    weather = KUtil::getweather(static_cast<unsigned char>(m->TENKI[0]));
    for (int k = 0; k < 6; ++k) {
        shokin[k].clear();
        // A prize of zero or blank leaves the text empty instead of showing a zero amount.
        if (number(m->SHOKIN[k], 9)) shokin[k] = KUtil::getyen(u(m->SHOKIN[k]), 9, 1);
    }
    maeuri = m->MAEURIF[0] != ' ';
    hasou.assign(m->HASOU, 5);
}

void KSeiseki::settimes(_tagRACERMREC* m) {
    const int d = KUtil::getnum(u(m->KYORI), 4);
    // Number of 200 m laps, with an odd 100 m counted as a lap of its own: 1600 m gives 8 and 1700
    // m gives 9.
    const int laps = (d + 100) / 200;
    const bool jump = m->NSEIGEN[0] == '0';
    auto lapat = [&](int i) { return KUtil::getnum(u(m->RTIME + 3 * i), 3); };
    const bool haslaps = digit(m->RTIME[0]);
    // After the laps: the first 600, 800 and 1000 m, the last 800 and 600 m.
    const char* block = m->RTIME + 3 * kLapsHeld;
    // Tested apart from the laps, because a record may hold these sums without any laps.
    const bool hasblock = block[0] != ' ' && block[0] != '\0';

    int t[3] = {0, 0, 0};
    if (haslaps) {
        t[0] = lapat(0) + lapat(1) + lapat(2);
        t[1] = t[0] + lapat(3);
        t[2] = t[1] + lapat(4);
        // At 1700 m the first lap covers only 100 m, so three laps reach 500 m and half of the
        // fourth is added to reach 600. Laps of 70, 110, 115 and 121 give 295 + 61 = 356, or
        // "35.6". The sums above must be complete first, since each builds on the one before
        // without its half lap.
        if ((d / 100) % 2) {
            t[0] += (lapat(3) + 1) / 2;
            t[1] += (lapat(4) + 1) / 2;
            t[2] += (lapat(5) + 1) / 2;
        }
    } else if (hasblock) {
        for (int k = 0; k < 3; ++k) t[k] = number(block + 3 * k, 3);
    }
    static const int dist[3] = {600, 800, 1000};
    for (int k = 0; k < 3; ++k)
        fronttime[k] = t[k] ? KUtil::getnumstr(dist[k]) + "m " + seconds(t[k]) : std::string();

    // Last times from the laps while the record holds them all, else from
    // the record's own last-800/600 fields.
    int t4 = 0, t3 = 0;
    // Fewer than 4 laps would index before the first one, and beyond 13 the closing laps are not
    // in the record: 2600 m still fits, 3200 m would need 16 and uses the fields instead.
    if (haslaps && laps >= 4 && laps <= kLapsHeld) {
        t3 = lapat(laps - 3) + lapat(laps - 2) + lapat(laps - 1);
        t4 = lapat(laps - 4) + t3;
    } else if (haslaps || hasblock) {
        t4 = number(block + 9, 3);
        t3 = number(block + 12, 3);
    }
    lasttime = t4 && t3 ? seconds(t4) + "-" + seconds(t3) : std::string();

    laplabel = jump ? "上り１哩" : "ラップ";
    lap.clear();
    if (jump) {
        lap = cut(m->AGA8, 20);
    } else if (haslaps) {
        for (int i = 0; i < laps && i < kLapsHeld; ++i) {
            const char* c = m->RTIME + 3 * i;
            if (i) lap += "-";
            // Swaps a leading zero for a blank to keep the width: "121" gives "12.1" and "098"
            // gives " 9.8".
            lap += c[0] == '0' ? ' ' : c[0];
            lap += std::string(1, c[1]) + "." + c[2];
        }
    }

    // Stops at the first entry without text, so the counter ends as the number of entries filled
    // and those from there on must not be read. The heading comes from bytes 0 to 2, the text from
    // byte 3.
    for (tukacount = 0; tukacount < 9; ++tukacount) {
        char* k = m->KEIKA[tukacount];
        if (k[3] == ' ' || k[3] == '\0') break;
        tukamidashi[tukacount] = KUtil::gettukamidashi(static_cast<unsigned char>(k[0]), u(k + 1));
        tuka[tukacount] = cut(k + 3, 110);
    }
    for (hsoucount = 0; hsoucount < 6; ++hsoucount) {
        char* h = m->HSOU[hsoucount];
        if (h[0] == ' ' || h[0] == '\0') break;
        hsou[hsoucount] = cut(h, 80);
    }
}

// Fills up to three reference times. The texts of a block are set only when its exist flag is
// true, so readers have to test the flag first.
void KSeiseki::setrecords(_tagRACERMREC* m) {
    char flag = m->CRECFLG[0];
    crexist = flag != ' ' && flag != '\0';
    if (crexist) {
        crkind = flag == '0' ? "基準タイム" : flag == '1' ? "レコード" : flag == '2' ? "参考タイム" : "";
        reference(m->CRTIME, m->CRKBAMEI, m->CRKINRYO, m->CRKISYU, crtime, crname, crkinryo, crkisyu);
        crdate = KUtil::getdate(u(m->CRNEGAHI));
    }
    // The block counts as present when its date begins with something other than a blank or '0';
    // the third block below follows the same rule.
    krexist = m->KRNEGAHI[0] != ' ' && m->KRNEGAHI[0] != '0';
    if (krexist) {
        reference(m->KRTIME, m->KRKBAMEI, m->KRKINRYO, m->KRKISYU, krtime, krname, krkinryo, krkisyu);
        krplace = KUtil::getplace(u(m->KRBASYOCD), false);
        krdate = KUtil::getdate(u(m->KRNEGAHI));
    }
    rrexist = m->RRNEGAHI[0] != ' ' && m->RRNEGAHI[0] != '0';
    if (rrexist) {
        reference(m->RRTIME, m->RRKBAMEI, m->RRKINRYO, m->RRKISYU, rrtime, rrname, rrkinryo, rrkisyu);
        rrplace = KUtil::getplace(u(m->RRBASYOCD), false);
        rrdate = KUtil::getdate(u(m->RRNEGAHI));
    }
}

void KSeiseki::setpayouts(_tagRACERMREC* m) {
    // The figures are the widths of combination, amount and popularity in a slot. The first two
    // kinds have no popularity, hence 0 and null; setmember fills tannin later from the horses.
    payouts(m->THAI, 2, 6, 0, tanno, tanhai, nullptr);
    payouts(m->HHAI, 2, 6, 0, fukuno, fukuhai, nullptr);
    payouts(m->WHAI, 2, 6, 2, wakno, wakhai, waknin);
    payouts(m->UHAI, 4, 7, 3, umano, umahai, umanin);
    payouts(m->WDUHAI, 4, 7, 3, wideno, widehai, widenin);
    payouts(m->UTANHAI, 4, 7, 3, utnno, utnhai, utnnin);
    payouts(m->TRENHAI, 6, 7, 3, srnno, srnhai, srnnin);
    payouts(m->TTR, 6, 9, 4, ttrno, ttrhai, ttrnin);
}

// The additional prize shares of places 1 to 4. Horses level at a place
// share equally the places they cover (two: that place and the next; three
// for first: the first three).
void KSeiseki::setfukasho(_tagRACERMREC* m) {
    int a = number(m->HUKASYO, 9);
    // First place gets the full amount, second two sevenths, third one seventh and fourth nothing:
    // 700000 gives 700000, 200000, 100000 and 0.
    int share[4] = {a, 2 * (a / 7), a / 7, 0};
    for (int place = 1; place <= 3; ++place) {
        int level = 0;
        for (KRaceHorse* h : horses) level += h->chakujun == place;
        if (level < 2) continue;
        // Two level for first share (700000 + 200000) / 2 = 450000 each. The limit of 4 keeps a
        // wide tie inside the array: three level for third divide the shares of places 3 and 4 by
        // three.
        int last = std::min(place - 1 + level, 4), sum = 0;
        for (int k = place - 1; k < last; ++k) sum += share[k];
        for (int k = place - 1; k < last; ++k) share[k] = sum / level;
    }
    for (int k = 0; k < 4; ++k) {
        // Rounded only after sharing, so the raised amounts do not enter the sums: 333333 becomes
        // 334000. A share of zero gives an empty text.
        int v = thousands(share[k]);
        std::string text = KUtil::getnumstr(v);
        fukasho[k] = v ? KUtil::getyen(u(text.data()), static_cast<int>(text.size()), 1) : std::string();
    }
}
