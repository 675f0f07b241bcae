/*
 * Loads one race card with its runners and serves the data derived from it. Each constructor runs
 * reset, one of the setmember loaders and then after_fill; the loaders first fill the race fields,
 * which give the runner count, then size the runner list and fill it by index. Past runs, comments
 * and odds are read on first request and kept, with sentinel values and flags telling what was
 * already asked for. The card owns its runners, odds and past-run blocks, and load failures go to
 * the database object as error codes.
 */
#include "tfcore/KDenma.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KOdds.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/horse_search.h"
#include "tflogic/race.h"
#include "tflogic/spdenma.h"
#include "tflogic/tok.h"
#include "tflogic/uma.h"
#include "tflogic/weight.h"
#include "tflogic/zq3.h"
#include "runner_comment.h"

namespace {

using uchar = unsigned char;

// Size in bytes of one past-run record. zen5 copies rows as raw blocks of this size, so it must
// equal the size of the struct.
constexpr int kPastRunSize = 659;  // _tagRACERHREC

uchar* u(void* p) { return static_cast<uchar*>(p); }
uchar* u(char* p) { return reinterpret_cast<uchar*>(p); }
std::string trim(char* field, int n) { return KUtil::delendspc(u(field), n); }
std::string text(const char* field, int n) { return std::string(field, static_cast<std::size_t>(n)); }
bool seven_digits(const std::string& code) {
    return code.size() == 7 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "1.34.5" from the four characters 1345; nothing for a blank or zero time.
std::string time_text(const char* t) {
    if (std::all_of(t, t + 4, [](char c) { return c == ' ' || c == '0' || c == '\0'; })) return {};
    std::string s;
    s += t[0];
    s += '.';
    s.append(t + 1, 2);
    s += '.';
    s += t[3];
    return s;
}

// "57.5" from 575, "57" from 570.
std::string weight_text(char* w) {
    std::string s = trim(w, 2);
    if (w[2] >= '1' && w[2] <= '9') s += std::string(".") + w[2];
    return s;
}

// One reference-time block: date (8), time (4), horse (30), weight (3),
// jockey (8), laid out alike for the course, JRA and race records.
void read_block(char* b, std::string& time, std::string& name, std::string& kinryo, std::string& kisyu,
                std::string& date) {
    // The offsets run on from the date: time at 8, horse at 12, weight at 42, jockey at 45, 53
    // bytes in all. So b must be the date field of a record whose following fields lie directly
    // behind it.
    time = time_text(b + 8);
    name = trim(b + 12, 30);
    kinryo = weight_text(b + 42);
    kisyu = trim(b + 45, 8);
    date = KUtil::getdate(u(b));
}

// "%d" of a decimal field.
std::string decimal(char* field, int n) { return std::to_string(KUtil::getnum(u(field), n)); }

// Fills with spaces, not zero bytes, because the records are made of character fields in which a
// space means no value.
void blank(void* p, std::size_t n) { std::memset(p, ' ', n); }

bool blank_field(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

// No workout and no remark: every field blank, the dates blank or zero
// (the database gives a missing date as zeros).
bool no_training(const _tagRACEDHREC& h) {
    for (const DenmaTraining& b : h.TK) {
        const char* p = reinterpret_cast<const char*>(&b);
        // A '0' passes only within the date bytes, from TKNEGAHI up to TKBASYO; anywhere else in
        // the block it counts as data.
        for (std::size_t i = 0; i < sizeof b; ++i) {
            bool date = i >= offsetof(DenmaTraining, TKNEGAHI) && i < offsetof(DenmaTraining, TKBASYO);
            if (p[i] != ' ' && p[i] != '\0' && !(date && p[i] == '0')) return false;
        }
    }
    return blank_field(h.TKA, sizeof h.TKA) && (h.TKAF[0] == ' ' || h.TKAF[0] == '\0' || h.TKAF[0] == '0');
}

}  // namespace

// Only the code of the race is used; the card itself is read from the database.
KDenma::KDenma(ZOrivuDI* context, KRaceList race, bool pat) : KMainObject(context) {
    reset(0, pat);
    setmember(race.getcode());
    after_fill();
}

KDenma::KDenma(ZOrivuDI* context, std::string code, bool pat) : KMainObject(context) {
    reset(0, pat);
    setmember(code);
    after_fill();
}

KDenma::KDenma(ZOrivuDI* context, _tagSPDENMA* spcard, bool pat) : KMainObject(context) {
    reset(1, pat);
    setmember2(spcard);
    after_fill();
}

// Mode 2 takes the nominations path; another mode loads an ordinary card from the record. The
// record stays the caller's and is not released here.
KDenma::KDenma(ZOrivuDI* context, _tagRACEDREC* record, int m, bool pat) : KMainObject(context) {
    reset(m, pat);
    if (m == 2) setmember3(record);
    else setmember(record);
    after_fill();
}

// The past-run blocks were allocated as char arrays in zen5, hence delete[].
KDenma::~KDenma() {
    deletevector();
    delete oddsobj;
    for (char*& block : zenrec) {
        delete[] block;
        block = nullptr;
    }
}

// The empty card every constructor starts from.
void KDenma::reset(int m, bool pat) {
    mode = m;
    usepat = pat;
    ymd = kyori = surface = classcode = 0;
    ipntok = 0;
    genryo = ' ';
    chokyoexist = false;
    blank(chokyo, sizeof chokyo);
    std::memset(honsu, 0, sizeof honsu);
    crexist = krexist = rrexist = false;
    maeuri = false;
    tosu = 0;
    std::memset(check, 0, sizeof check);
    KDenmaTotal::clear();
    std::memset(codes, 0, sizeof codes);
    oddsobj = nullptr;
    oddsflag = true;
    grade = 0;
    kai = nichi = 0;
    blank(uemark, sizeof uemark);
    for (int i = 0; i < kMaxRunners; ++i) {
        // -1 means the past runs were not read yet, while 0 means they were read and there are
        // none. zen5 depends on the difference.
        zencount[i] = -1;
        zenrec[i] = nullptr;
        commentflag[i] = false;
    }
}

// Sets the on-demand state to not loaded after a fill. It overwrites the pointers without freeing
// them, so it may run only while no odds object or past-run block is held, as in the constructors.
void KDenma::after_fill() {
    oddsobj = nullptr;
    oddsflag = true;
    for (int i = 0; i < kMaxRunners; ++i) {
        zencount[i] = -1;
        zenrec[i] = nullptr;
        commentflag[i] = false;
    }
}

// Each check byte packs two values, the subtype in the upper four bits and the check in the lower
// four: 0x23 gives 2 here and 3 from getcheck. Both n and kind count from 1, and a value out of
// range gives 0.
int KDenma::getchecksubtype(int n, int kind) {
    if (n < 1 || n > kMaxRunners || kind < 1 || kind > 4) return 0;
    return check[n - 1][kind - 1] >> 4;
}

int KDenma::getcheck(int n, int kind) {
    if (n < 1 || n > kMaxRunners || kind < 1 || kind > 4) return 0;
    return check[n - 1][kind - 1] & 0x0F;
}

// Counts slots, not loaded runners. The list is sized from the header before runners are made, so
// horse() can return null for an index within this count.
int KDenma::gethorsecount() { return static_cast<int>(horses.size()); }

KRaceHorse* KDenma::horse(int i) { return i >= 0 && i < gethorsecount() ? horses[static_cast<std::size_t>(i)] : nullptr; }

// A runner position of the per-runner tables that holds a runner.
bool KDenma::ok_runner(int i) { return i >= 0 && i < kMaxRunners && horse(i) != nullptr; }

// Returns the number of past runs, 0 when there are none, or -1 when the position holds no runner
// or the read failed. The rows stay owned by the card and last as long as it does, so the caller
// must not free them. A failed read is not remembered, and the next call asks again.
int KDenma::zen5(int i, void** rows) {
    if (rows) *rows = nullptr;
    if (!ok_runner(i)) return -1;
    if (zencount[i] == -1) {
        // The runners not read yet come in one statement with this one, so a
        // card shown whole costs one query; each still gets only its own
        // rows, read once. A code of other than seven digits goes alone.
        std::vector<int> slots;
        std::vector<std::string> codes;
        for (int j = 0; j < kMaxRunners; ++j) {
            if (!ok_runner(j) || zencount[j] != -1 || !seven_digits(horses[static_cast<std::size_t>(j)]->code))
                continue;
            slots.push_back(j);
            codes.push_back(horses[static_cast<std::size_t>(j)]->code);
        }
        // Runner i is missing from the slots only when its own code is not seven digits, since it
        // exists and is still unread at this point.
        const bool together = std::find(slots.begin(), slots.end(), i) != slots.end();
        void* found = together ? get_uma_race5_each(codes, datenum.c_str(), 6)
                               : get_uma_race5(horses[static_cast<std::size_t>(i)]->code.c_str(), datenum.c_str(), 6);
        if (!found) {
            db->seterror(1002, "", 0);
            return -1;
        }
        // A reply to a single query says nothing about the other runners, so only slot i may be
        // filled from it.
        if (!together) slots.assign(1, i);
        const auto* recs = static_cast<const _tagRACERHREC*>(found);
        const int total = get_rec_size(found);
        for (int j : slots) {
            // Grouped by horse code: this runner's run of records.
            int from = 0, n = total;
            if (together) {
                // With three rows for one horse followed by two for this one, from stops at 3 and
                // n becomes 2. A code without rows drives from up to total and gives n = 0, which
                // is stored as well, so that runner is not asked for again.
                const std::string& code = horses[static_cast<std::size_t>(j)]->code;
                while (from < total && std::memcmp(recs[from].UMACD, code.data(), 7) != 0) ++from;
                n = 0;
                while (from + n < total && std::memcmp(recs[from + n].UMACD, code.data(), 7) == 0) ++n;
            }
            if (n > 0) {
                char* block = new (std::nothrow) char[static_cast<std::size_t>(n) * kPastRunSize];
                if (!block) {
                    db->seterror(1003, "", 0);
                    // The wanted runner stays at -1, which the test after the loop turns into a
                    // failed result. Runners handled before it keep their rows.
                    if (j == i) break;
                    continue;  // asked again when wanted
                }
                std::memcpy(block, &recs[from], static_cast<std::size_t>(n) * kPastRunSize);
                zenrec[j] = block;
            }
            // Set only once the block is in place, so a count above 0 has rows behind it.
            zencount[j] = n;
        }
        release_data(found);
        if (zencount[i] == -1) return -1;
    }
    if (rows) *rows = zenrec[i];
    return zencount[i];
}

// Fills all three texts of a runner in one go, keyed by the race and horse codes of its first
// past-run record. Whichever getter is called first does the work, and the others then find the
// texts ready.
void KDenma::set_rcomment(int i) {
    if (!ok_runner(i) || commentflag[i]) return;
    if (zencount[i] == -1) zen5(i, nullptr);
    // Set before the early return, so a runner without past-run rows keeps empty texts and is not
    // looked up at each call.
    commentflag[i] = true;
    for (auto& kind : comment) kind[i].clear();
    if (zencount[i] <= 0 || !zenrec[i]) return;
    const auto* latest = reinterpret_cast<const _tagRACERHREC*>(zenrec[i]);
    std::string race = text(latest->RACECD, 12), uma = text(latest->UMACD, 7);
    for (int kind = 0; kind < 2; ++kind)
        comment[kind][i] = tfcore_detail::runner_comment(race.c_str(), uma.c_str(), kind);
    char buffer[1024] = {};
    int n = get_zq3danwa(race.c_str(), uma.c_str(), buffer);
    // The length is bounded by the buffer, as the text may fill it without a terminator.
    if (n > 0) comment[2][i] = KUtil::delendspc(u(buffer), static_cast<int>(strnlen(buffer, sizeof buffer)));
}

std::string KDenma::get_rcomment(int i) {
    if (!ok_runner(i)) return {};
    set_rcomment(i);
    return comment[0][i];
}

std::string KDenma::get_rmemo(int i) {
    if (!ok_runner(i)) return {};
    set_rcomment(i);
    return comment[1][i];
}

std::string KDenma::get_danwa(int i) {
    if (!ok_runner(i)) return {};
    set_rcomment(i);
    return comment[2][i];
}

// There are three states: flag set without an object means not tried yet, an object means loaded,
// and a cleared flag means there were no odds. The last answers null without another query until
// reloadrh. The card owns the returned object.
KOdds* KDenma::odds() {
    if (!oddsflag) return nullptr;
    if (oddsobj) return oddsobj;
    auto* o = new KOdds(db, racecode, gethorsecount(), false, usepat);
    if (o->isexist()) return oddsobj = o;
    delete o;
    oddsflag = false;
    return nullptr;
}

// Reads the card again by its race code and rebuilds runners, marks and odds. The runners are
// freed before the query, so pointers taken from horse() earlier are dead after this call even if
// the read fails, and a failed read leaves only null slots.
void KDenma::reloadrh() {
    slots(tosu);
    void* recs = get_denma2code(racecode.c_str());
    if (!recs || get_rec_size(recs) == 0) {
        release_data(recs);
        return;
    }
    setmember(static_cast<_tagRACEDREC*>(recs));
    release_data(recs);
    delete oddsobj;
    oddsobj = nullptr;
    // Built after the runners, because the odds object is given the new runner count.
    auto* o = new KOdds(db, racecode, gethorsecount(), false, usepat);
    if (o->isexist()) {
        oddsobj = o;
        oddsflag = true;
    } else {
        delete o;
        oddsflag = false;
    }
}

void KDenma::print(std::ostream&) {}

// Returns how many marks were stored, or -1 if one could not be. A failure does not end the loop,
// so the remaining marks are still tried.
int KDenma::save_userexmark() {
    int stored = 0;
    bool failed = false;
    for (int i = 0; i < tosu && i < kMaxRunners; ++i) {
        const _tagUEMARKREC& m = uemark[i];
        // An entry without race or horse number belongs to no runner.
        auto empty = [](const char* f, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k)
                if (f[k] != ' ' && f[k] != 0) return false;
            return true;
        };
        if (empty(m.RACECD, sizeof m.RACECD) || empty(m.UMABAN, sizeof m.UMABAN)) continue;
        if (set_userexmark(&m)) ++stored;
        else failed = true;
    }
    // A mark that could not be stored (no user database, data locked)
    // fails the whole save, so the caller can say so.
    return failed ? -1 : stored;
}

void KDenma::setmember(std::string code) {
    // Cleared first, so that a failed read does not leave the code of an earlier race behind.
    racecode.clear();
    void* recs = get_denma2code(code.c_str());
    // A card that is not there is as much a failure as one that cannot be read.
    if (!recs || get_rec_size(recs) == 0) db->seterror(1002, "", 0);
    else setmember(static_cast<_tagRACEDREC*>(recs));
    release_data(recs);
}

// Must run before slots(), since it sets tosu through setrecords, and before the runner marks,
// which copy racecode.
void KDenma::setheader(_tagRACEDREC* r) {
    racecode = text(r->RACECD, 12);
    kai = static_cast<short>(KUtil::getnum(u(r->KAI), 2));
    nichi = static_cast<short>(KUtil::getnum(u(r->KAISAI), 2));
    ipntok = r->IPNTOK[0];
    genryo = r->IPNTOK[0];
    racename2 = trim(r->TOKU15, 30);
    int jukais = KUtil::getnum(u(r->JUKAIS), 3);
    racename = racename2;
    // A count of 12 puts "第12回 " before the name, while racename2 keeps the name alone. A zero
    // count or an empty name adds nothing.
    if (!racename2.empty() && jukais != 0) racename = "第" + std::to_string(jukais) + "回 " + racename2;
    // The year comes from NE, the month and day from characters 6 to 9 of the race code: "1998"
    // and "0531" give 19980531, kept both as a number and as text.
    char ymd8[8];
    std::memcpy(ymd8, r->NE, 4);
    std::memcpy(ymd8 + 4, r->RACECD + 6, 4);
    date = KUtil::getdate(u(ymd8));
    ymd = KUtil::getnum(u(ymd8), 8);
    datenum = text(ymd8, 8);
    int raceno = KUtil::getnum(u(r->RACECD + 10), 2);
    // Puts KAI and KAISAI where the race code has month and day. The code 051998053111 with KAI 03
    // and KAISAI 04 becomes 051998030411.
    char meeting[12];
    std::memcpy(meeting, r->RACECD, 6);
    std::memcpy(meeting + 6, r->KAI, 2);
    std::memcpy(meeting + 8, r->KAISAI, 2);
    std::memcpy(meeting + 10, r->RACECD + 10, 2);
    kaisai = KUtil::getkaisai(u(meeting), true) + KUtil::getzennum(raceno) + "R";
    skaisai = text(r->RACECD + 2, 4) + " " + std::to_string(kai) + KUtil::getplace(u(r->RACECD), true) +
              std::to_string(nichi) + " " + std::to_string(raceno) + "R";
    jouken = KUtil::getjouken(static_cast<uchar>(r->NSEIGEN[0]), KUtil::getnum(u(r->NE), 4)) +
             KUtil::getclass(u(r->JYOKEN1), 5, true, nullptr);
    std::string g = KUtil::getgrade(static_cast<uchar>(r->GRADE[0]), static_cast<uchar>(r->JPNFLG[0]));
    if (!g.empty()) jouken += "(" + g + ")";
    std::string f1 = KUtil::getjkfuka1(u(r->JYOHUK1)), f2 = KUtil::getjkfuka2(u(r->JYOHUK2));
    if (!f1.empty() || !f2.empty()) jouken += " " + f1 + f2;
    std::string bebahn = trim(r->BEBAHN, 18);
    if (!bebahn.empty()) jouken += " " + bebahn;
    hasou = text(r->HASOU, 5);
    setrecords(r);
    // HIRSYO is tested first and wins: '1' there gives 2 whatever SHIBADA holds. Otherwise SHIBADA
    // '0' gives 1, and the rest gives 0.
    surface = r->HIRSYO[0] == '1' ? 2 : r->SHIBADA[0] == '0' ? 1 : 0;
    classcode = make_classcode(r->GRADE[0], r->JYOKEN1);
    grade = r->GRADE[0];
}

// What every source fills alike: course, times, prizes, records, runners.
void KDenma::setrecords(_tagRACEDREC* r) {
    course = KUtil::getsibada(static_cast<uchar>(r->SHIBADA[0]), static_cast<uchar>(r->NSEIGEN[0])) +
             KUtil::getlr(static_cast<uchar>(r->USA[0])) + KUtil::getuchi(static_cast<uchar>(r->UTISOTO[0])) +
             KUtil::getcourse(static_cast<uchar>(r->COURSE[0])) + " " + text(r->KYORI, 4) + "m";
    kyori = KUtil::getnum(u(r->KYORI), 4);
    pace = KUtil::getpace(static_cast<uchar>(r->PACE[0]));
    stime[0] = time_text(r->STIMER);
    stime[1] = time_text(r->STIMEO);
    // A place without prize money has no text (as a result's prizes).
    for (int k = 0; k < 5; ++k)
        shokin[k] = KUtil::getnum(u(r->SHOKIN[k]), 9) ? KUtil::getyen(u(r->SHOKIN[k]), 9, 1) : std::string();
    maeuri = r->MAEURIF[0] != ' ';
    tosu = KUtil::getnum(u(r->TOSU), 2);
    // A block without a date has no holder (the database gives zeros): a
    // standard time shows its time alone, and a block without a time too is
    // no row, as the other two rows read theirs.
    const bool crdated = r->CRNEGAHI[0] != ' ' && r->CRNEGAHI[0] != '0';
    if (r->CRECFLG[0] != ' ' && (crdated || !time_text(r->CRTIME).empty())) {
        crexist = true;
        switch (r->CRECFLG[0]) {
        case '0': crkind = "基準タイム"; break;
        case '1': crkind = "レコード"; break;
        case '2': crkind = "参考タイム"; break;
        default: break;
        }
        read_block(r->CRNEGAHI, crtime, crname, crkinryo, crkisyu, crdate);
        // The filler zeros of an undated block would show as a weight and a date, so both texts
        // are emptied again.
        if (!crdated) {
            crkinryo.clear();
            crdate.clear();
        }
    }
    if (r->KRNEGAHI[0] != ' ' && r->KRNEGAHI[0] != '0') {
        krexist = true;
        read_block(r->KRNEGAHI, krtime, krname, krkinryo, krkisyu, krdate);
        krplace = KUtil::getplace(u(r->KRBASYOCD), false);
    }
    if (r->RRNEGAHI[0] != ' ' && r->RRNEGAHI[0] != '0') {
        rrexist = true;
        read_block(r->RRNEGAHI, rrtime, rrname, rrkinryo, rrkisyu, rrdate);
        rrplace = KUtil::getplace(u(r->RRBASYOCD), false);
    }
    rectime = crtime;
}

// Frees the old runners and makes n null slots, none for a negative n. The loaders store by index,
// so a runner keeps its position even when the list ends early.
void KDenma::slots(int n) {
    deletevector();
    horses.assign(static_cast<std::size_t>(n > 0 ? n : 0), nullptr);
}

// A runner with its sire; null (with 1003 reported and every runner gone)
// when it cannot be had.
KRaceHorse* KDenma::make_runner(_tagRACEDREC* r, _tagRACEDHREC* h, _tagPATWEIGHTREC* w) {
    KRaceHorse* runner = nullptr;
    try {
        runner = new KRaceHorse(db, r, h, w);
        // The sire is taken only when exactly one record comes back. Its code is the seven
        // characters at offset 97 and its name the 34 that follow at 104.
        void* sire = get_sirecode_uma2code(runner->code.c_str());
        if (sire && get_rec_size(sire) == 1) {
            runner->sirecode = text(static_cast<char*>(sire) + 97, 7);
            runner->sirename = KUtil::delendspc(u(sire) + 104, 34);
        }
        release_data(sire);
    } catch (const std::bad_alloc&) {
        delete runner;
        // This empties the list the caller is filling. The caller must leave its loop on null,
        // because storing at the next index would then be out of range.
        deletevector();
        db->seterror(1003, "", 0);
        return nullptr;
    }
    return runner;
}

// Gives runner i an entry with a blank mark, ready to be set and saved. racecode must already hold
// its twelve characters.
void KDenma::default_mark(int i, _tagRACEDHREC* h) {
    _tagUEMARKREC& m = uemark[i];
    std::memcpy(m.RACECD, racecode.data(), 12);
    // Positions from 100 on (nominations) have no two-digit number: left
    // blank, so they are never stored.
    if (i + 1 < 100) {
        // The index counts from 0 and the horse number from 1, so i = 8 is written as "09".
        m.UMABAN[0] = static_cast<char>('0' + (i + 1) / 10);
        m.UMABAN[1] = static_cast<char>('0' + (i + 1) % 10);
    } else {
        blank(m.UMABAN, 2);
    }
    std::memcpy(m.UMACD, h->UMACD, 7);
    m.MARK[0] = ' ';
    // The eight characters after the two-character place code are year, month and day.
    std::memcpy(m.NEGAHI, racecode.data() + 2, 8);
}

// Must run after default_mark, as a stored mark replaces the whole default entry. Runners without
// a stored mark keep the default.
void KDenma::apply_user_marks() {
    void* recs = ::get_userexmark(racecode.c_str(), 0);
    auto* marks = static_cast<_tagUEMARKREC*>(recs);
    for (int k = 0, n = get_rec_size(recs); k < n; ++k) {
        int h = KUtil::getnum(u(marks[k].UMABAN), 2);
        // The number comes from stored data and is used as an index, so a number outside the table
        // is skipped.
        if (h >= 1 && h <= kMaxRunners) uemark[h - 1] = marks[k];
    }
    release_data(recs);
}

// Loads in a fixed order: the header first, as it gives the race code and the runner count, then
// the runners, then the stored marks over the default ones, and last the added race texts.
void KDenma::setmember(_tagRACEDREC* r) {
    if (!r) {
        db->seterror(1002, "", 0);
        return;
    }
    setheader(r);
    slots(tosu);
    chokyoexist = false;

    auto* runners = static_cast<_tagRACEDHREC*>(get_denmah2code(r->RACECD));
    get_zq3den2add(runners);
    std::string kaitext(r->KAI, 2), daytext(r->KAISAI, 2);
    auto* weights =
        static_cast<_tagPATWEIGHTREC*>(get_patweight2code(racecode.c_str(), kaitext.c_str(), daytext.c_str()));
    int nweights = get_rec_size(weights);
    int nrunners = get_rec_size(runners);

    for (int i = 0; i < tosu && i < nrunners; ++i) {
        _tagRACEDHREC* h = &runners[i];
        // Weights are matched to runners by position, not by horse code. A runner beyond the end
        // of the weight list gets none.
        _tagPATWEIGHTREC* w = i < nweights ? &weights[i] : nullptr;
        KRaceHorse* runner = make_runner(r, h, w);
        if (!runner) break;
        horses[static_cast<std::size_t>(i)] = runner;
        // Runners beyond the size of the per-runner tables still join the list, but get no checks,
        // training data or mark.
        if (i >= kMaxRunners) continue;
        for (int k = 1; k <= 4; ++k) check[i][k - 1] = static_cast<unsigned char>(is_checkdh(k, r, h, w));
        _tagCHOKYOREC& c = chokyo[i];
        blank(&c, sizeof c);
        std::memcpy(c.RACECD, h->RACECD, 12);
        std::memcpy(c.UMACD, h->UMACD, 7);
        std::memcpy(c.KBAMEI, h->KBAMEI, 30);
        std::memcpy(c.TK, h->TK, sizeof c.TK);
        std::memcpy(c.TKAF, h->TKAF, 1);
        std::memcpy(c.TKA, h->TKA, 86);
        std::memcpy(c.FIXED, h->FIXED, 8);
        // A runner has training data when a workout block or the remark
        // holds anything; the card has it when any runner has.
        if (!no_training(*h)) {
            c.ONE[0] = '1';
            chokyoexist = true;
        } else {
            c.ONE[0] = ' ';
        }
        if (i < kMaxTexts) {
            // The parts read are a text at 1 (24 characters), three counts of three digits from
            // 25, eight items of two characters from 59 and a text at 75 (60 characters).
            char* x = h->EXTRA;
            htanpyo[i] = trim(x + 1, 24);
            for (int j = 0; j < 3; ++j) honsu[i][j] = static_cast<unsigned char>(KUtil::getnum(u(x + 25 + 3 * j), 3));
            for (int j = 0; j < 8; ++j) {
                char* item = x + 59 + 2 * j;
                // "03" is shown as 3, an item starting with a space as a dot, and another item as
                // its own text.
                if (item[0] >= '0' && item[0] <= '9') rote[i][j] = decimal(item, 2);
                else if (item[0] == ' ') rote[i][j] = "・";
                else rote[i][j] = trim(item, 2);
            }
            kyuyo[i] = trim(x + 75, 60);
        }
        default_mark(i, h);
    }
    apply_user_marks();

    void* add = get_zq3den1add(racecode.c_str());
    auto* a = static_cast<_tagRACEDADDREC*>(add);
    // A record whose race code starts with a zero byte counts as empty.
    if (a && get_rec_size(add) > 0 && a->RACECD[0] != 0) {
        yosou2 = trim(a->YOSOU2, 12);
        tanpyo = trim(a->TANPYO, 8);
        for (int k = 0; k < 4; ++k) {
            // Each entry is a name of four characters followed by four numbers of two digits, at
            // offsets 4, 6, 8 and 10.
            char* t = a->TENKAI[k];
            tenkainame[k] = trim(t, 4);
            for (int j = 0; j < 4; ++j) {
                int c = KUtil::getnum(u(t + 4 + 2 * j), 2);
                if (c == 30) {
                    // The whole field runs together.
                    tenkai[k][0] = "30";
                    tenkai[k][1] = "一団";
                    break;
                }
                // Only numbers from 1 to 28 are shown; another value, such as 0 from an empty
                // field, gives an empty text.
                tenkai[k][j] = c >= 1 && c <= 28 ? std::to_string(c) : std::string();
            }
        }
    }
    release_data(add);
    release_data(runners);
    release_data(weights);
}

// Converts the special card into the same record types an ordinary card uses, so that setrecords,
// make_runner and the checks work on it unchanged. The records are locals, and no weights are
// passed.
void KDenma::setmember2(_tagSPDENMA* spcard) {
    if (!spcard) {
        db->seterror(1002, "", 0);
        return;
    }
    _tagRACEDREC r;
    // Blanked before the conversion, so that a field it does not write reads as empty.
    blank(&r, sizeof r);
    conv_tn2rd(&r, spcard);
    // The date comes from the system functions, not from the card: 2004, 5 and 9 give 20040509.
    ymd = get_year() * 10000 + get_month() * 100 + get_day();
    datenum = std::to_string(ymd);
    date = KUtil::getdate(ymd);
    racecode = text(r.RACECD, 12);
    racename = trim(r.TOKU15, 30);
    ipntok = ' ';
    skaisai = "TKD" + text(reinterpret_cast<const char*>(spcard), 4);
    setrecords(&r);
    slots(tosu);
    for (int i = 0; i < tosu; ++i) {
        _tagRACEDHREC h;
        blank(&h, sizeof h);
        // A negative result ends the list, and the slots from here on stay null.
        if (conv_tn2rdh(&h, spcard, i) < 0) break;
        KRaceHorse* runner = make_runner(&r, &h, nullptr);
        if (!runner) break;
        horses[static_cast<std::size_t>(i)] = runner;
        if (i < kMaxRunners)
            for (int k = 1; k <= 4; ++k) check[i][k - 1] = static_cast<unsigned char>(is_checkdh(k, &r, &h, nullptr));
    }
    // Blank entries have no race or horse number, so save_userexmark skips them and stores nothing
    // for such a card.
    blank(uemark, sizeof uemark);
}

void KDenma::setmember3(_tagRACEDREC* r) {
    if (!r) {
        db->seterror(1002, "", 0);
        return;
    }
    // setheader overwrites both values, but this path keeps what they held before, which is 0
    // after reset.
    int keepsurface = surface, keepclass = classcode;
    setheader(r);
    surface = keepsurface;
    classcode = keepclass;
    // Replaces the two-digit count read by setrecords, because nominations can number 100 or more.
    tosu = KUtil::getnum(u(r->TOSU3), 3);
    slots(tosu);
    auto* runners = static_cast<_tagRACEDHREC*>(get_tokh2code(r->RACECD));
    int nrunners = get_rec_size(runners);
    for (int i = 0; i < tosu && i < nrunners; ++i) {
        _tagRACEDHREC* h = &runners[i];
        KRaceHorse* runner = make_runner(r, h, nullptr);
        if (!runner) break;
        horses[static_cast<std::size_t>(i)] = runner;
        if (i >= kMaxRunners) continue;
        for (int k = 1; k <= 4; ++k) check[i][k - 1] = static_cast<unsigned char>(is_checkdh(k, r, h, nullptr));
        default_mark(i, h);
    }
    release_data(runners);
    apply_user_marks();
}

// Slots that were never filled are null, and deleting null does nothing. Clearing the list keeps a
// later call from freeing the runners twice.
void KDenma::deletevector() {
    for (KRaceHorse* h : horses) delete h;
    horses.clear();
}

// The race code is passed as a pointer into this object's string, so the result must be used
// before racecode changes. The wrappers below therefore build a new one for each call.
KDenmaTotal::Card KDenma::card() const {
    KDenmaTotal::Card c;
    c.racecode = racecode.c_str();
    c.kyori = kyori;
    c.surface = surface;
    c.classcode = classcode;
    c.ymd = ymd;
    c.tosu = tosu;
    return c;
}

// From here on the methods only forward to KDenmaTotal, adding the runners, the database or a
// fresh card() where the base method needs them.
void KDenma::set_codes() { KDenmaTotal::set_codes(horses, tosu); }
_tagRACERHYREC* KDenma::get_shdrec(int kind) { return KDenmaTotal::get_shdrec(kind); }
int KDenma::search_shdrec(int kind, int periodmode, int n) {
    return KDenmaTotal::search_shdrec(db, kind, periodmode, n, card());
}
void KDenma::calctotalhorse(int i) { KDenmaTotal::calctotalhorse(horses, i, card()); }
void KDenma::calctotalsire(int i) { KDenmaTotal::calctotalsire(horses, i, card()); }
void KDenma::calctotaljockey(int i) { KDenmaTotal::calctotaljockey(horses, i, card()); }
void KDenma::calctotalstable(int i) { KDenmaTotal::calctotalstable(horses, i, card()); }
void KDenma::clear() { KDenmaTotal::clear(); }
int KDenma::calc_win(int* row) { return KDenmaTotal::calc_win(row); }
int KDenma::calc_ren(int* row) { return KDenmaTotal::calc_ren(row); }
int KDenma::calc_3chak(int* row) { return KDenmaTotal::calc_3chak(row); }
int KDenma::calc_2chakt(int* row) { return KDenmaTotal::calc_2chakt(row); }
int KDenma::calc_3chakt(int* row) { return KDenmaTotal::calc_3chakt(row); }
int KDenma::make_classcode(char g, char* jyoken1) { return KDenmaTotal::make_classcode(g, jyoken1); }
int KDenma::make_classcode(_tagRACERHYREC* row) { return KDenmaTotal::make_classcode(row); }
void KDenma::calctotal(KRaceHorse* runner, _tagRACERHYREC* rows) { KDenmaTotal::calctotal(runner, rows, card()); }
