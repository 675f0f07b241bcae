/*
 * Prepares one race for a list, as display texts and sortable numbers, from a card record, a
 * result record or a race code that is looked up first. Each of these constructors starts from the
 * zeroed default object and passes the race's columns to setmember, which builds names, meeting
 * texts and class and, for a result, the payouts. setmember2 adds the pace and the winner, and
 * runs only when a result record is handed in. The getters mostly return what was stored; those
 * for advance sale and start time depend on whether a card was read.
 */
#include "tfcore/KRaceList.h"

#include <cstdio>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "title.h"
#include "win/text.h"

namespace {

using uchar = unsigned char;

uchar* u(char* p) { return reinterpret_cast<uchar*>(p); }

// The pattern must take exactly one int. The widths used here pad on the left, so "%6d" turns 350
// into three blanks and "350", and the columns line up.
std::string fmt(const char* pattern, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// Byte offset of needle in text at a character boundary; npos when absent.
size_t find_chars(const std::string& text, const std::string& needle) {
    // Compares only at character starts, as a trail byte may equal the first byte of the needle. A
    // text shorter than the needle ends the loop at once.
    for (size_t i = 0; i + needle.size() <= text.size();) {
        if (text.compare(i, needle.size(), needle) == 0) return i;
        i += static_cast<size_t>(win::char_len(text.data() + i, text.data() + text.size()));
    }
    return std::string::npos;
}

// A payout with its popularity: both empty unless the slot's combination
// begins with something other than a space.
void paid(const char* slot, int combo, int width, int popwidth, const char* pattern, const char* poppattern,
          std::string& payout, std::string& popularity) {
    payout.clear();
    popularity.clear();
    if (slot[0] == ' ') return;
    // A slot holds the combination, the amount and the popularity in a row. With combo 4, width 7
    // and popwidth 3 the amount is at bytes 4 to 10 and the popularity at 11 to 13.
    payout = fmt(pattern, mui(slot + combo, width));
    popularity = fmt(poppattern, mui(slot + combo + width, popwidth));
}

// The RaceCode followed by the meeting number and the day number.
void extended_code(char (&out)[16], const char* racecode, const char* kai, const char* kaisai) {
    // Fills all 16 bytes and adds no terminator, so setmember has to read the code by position and
    // length.
    std::memcpy(out, racecode, 12);
    std::memcpy(out + 12, kai, 2);
    std::memcpy(out + 14, kaisai, 2);
}

}  // namespace

KRaceList::KRaceList()
    : KList(),
      no(0),
      date(0),
      horsecount(0),
      denma(false),
      classnum(0),
      maeuri(0),
      htime(0),
      kai(0),
      hi(0),
      weight(0),
      ninki(0),
      time(0),
      bf3(0),
      ls3(0),
      tj{0, 0, 0, 0} {}

KRaceList::KRaceList(ZOrivuDI* context, _tagRACEDREC* rec) : KRaceList() {
    db = context;
    // A null record leaves the default values, with only the context set.
    if (!rec) return;
    // Has to be set before setmember, which tests it to leave out the payouts.
    denma = true;
    maeuri = rec->MAEURIF[0] == '1' ? 1 : 0;
    // Minutes since midnight; the separator at byte 2 is skipped. "15:40" gives 15 * 60 + 40 =
    // 940.
    htime = mui(rec->HASOU, 2) * 60 + mui(rec->HASOU + 3, 2);
    char code16[16];
    extended_code(code16, rec->RACECD, rec->KAI, rec->KAISAI);
    setmember(u(code16), u(rec->RACECD + 2), u(rec->TOKU15), u(rec->SHIBADA), u(rec->KYORI),
              static_cast<uchar>(rec->GRADE[0]), static_cast<uchar>(rec->JPNFLG[0]),
              static_cast<uchar>(rec->NSEIGEN[0]), u(rec->JYOKEN1), u(rec->TOSU), nullptr, false);
}

KRaceList::KRaceList(ZOrivuDI* context, _tagRACERMREC* rec, bool longtexts) : KRaceList() {
    db = context;
    if (!rec) return;
    setresult(rec, longtexts);
    setmember2(rec);
}

KRaceList::KRaceList(ZOrivuDI* context, std::string& racecode, bool longtexts) : KRaceList() {
    db = context;
    // Only a single matching row is used; otherwise the object keeps its defaults. The texts are
    // copied into strings before the rows are released.
    void* rows = get_race2code_1_ex(racecode.c_str(), 1);
    // The race columns only: no pace and no winner.
    if (rows && get_rec_size(rows) == 1) setresult(static_cast<_tagRACERMREC*>(rows), longtexts);
    release_data(rows);
}

void KRaceList::setresult(_tagRACERMREC* rec, bool longtexts) {
    char code16[16];
    extended_code(code16, rec->RACECD, rec->KAI, rec->KAISAI);
    setmember(u(code16), u(rec->NE), u(rec->TOKU15), u(rec->SHIBADA), u(rec->KYORI), static_cast<uchar>(rec->GRADE[0]),
              static_cast<uchar>(rec->JPNFLG[0]), static_cast<uchar>(rec->NSEIGEN[0]), u(rec->JYOKEN1), u(rec->TOSU),
              rec, longtexts);
}

KRaceList::~KRaceList() = default;

// The date must be compared first because the code begins with the racecourse, ahead of the year.
// Within a day the code then orders by racecourse and race number.
bool KRaceList::operator<(const KRaceList& other) const {
    if (date != other.date) return date < other.date;
    return code < other.code;
}

int KRaceList::getno() { return no; }
std::string KRaceList::getname() { return name; }
int KRaceList::getdate() { return date; }
std::string KRaceList::getdistance() { return distance; }
std::string KRaceList::getcode() { return code; }
int KRaceList::gethorsecount() { return horsecount; }
std::string KRaceList::getkaisai() { return kaisai; }
std::string KRaceList::getkaisail() { return kaisail; }
std::string KRaceList::getskaisai() { return skaisai; }
std::string KRaceList::getraceno() { return raceno; }
std::string KRaceList::getwinnername() { return {}; }
void KRaceList::print(std::ostream&) {}
std::string KRaceList::getlongkaisai() { return longkaisai; }
std::string KRaceList::getlongracename() { return longracename; }
std::string KRaceList::getlongraceclass() { return longraceclass; }
unsigned short KRaceList::getclassnum() { return classnum; }
std::string KRaceList::getw1uno() { return wuno[0]; }
std::string KRaceList::getw2uno() { return wuno[1]; }
std::string KRaceList::getw3uno() { return wuno[2]; }
std::string KRaceList::gettan() { return tan; }
std::string KRaceList::getfuku1() { return fuku[0]; }
std::string KRaceList::getfuku2() { return fuku[1]; }
std::string KRaceList::getfuku3() { return fuku[2]; }
std::string KRaceList::getwakuren() { return wakuren; }
std::string KRaceList::getumaren() { return umaren; }
std::string KRaceList::getumanin() { return umanin; }
std::string KRaceList::getwide1h() { return wideh[0]; }
std::string KRaceList::getwide2h() { return wideh[1]; }
std::string KRaceList::getwide3h() { return wideh[2]; }
std::string KRaceList::getwide1n() { return widen[0]; }
std::string KRaceList::getwide2n() { return widen[1]; }
std::string KRaceList::getwide3n() { return widen[2]; }
std::string KRaceList::getumatan() { return umatan; }
std::string KRaceList::getutnnin() { return utnnin; }
std::string KRaceList::getsanren() { return sanren; }
std::string KRaceList::getsrnnin() { return srnnin; }
std::string KRaceList::getttrhai() { return ttrhai; }
std::string KRaceList::getttrnin() { return ttrnin; }
std::string KRaceList::getcourse() { return course; }
int KRaceList::getmaeuri() { return denma && maeuri ? 1 : 0; }
// 2000 lies beyond the last minute of a day, 1439, so a result cannot be mistaken for a race with
// a start time and sorts after the cards.
int KRaceList::gethtime() { return denma ? htime : 2000; }
int KRaceList::getkai() { return kai; }
int KRaceList::gethi() { return hi; }
std::string KRaceList::getpace() { return pace; }
std::string KRaceList::getucode() { return ucode; }
std::string KRaceList::getuname() { return uname; }
int KRaceList::getweight() { return weight; }
int KRaceList::getninki() { return ninki; }
int KRaceList::gettime() { return time; }
int KRaceList::getbf3() { return bf3; }
int KRaceList::getls3() { return ls3; }
// A corner outside 0 to 3 gives 0 instead of reading past the array.
int KRaceList::gettj(int corner) { return corner >= 0 && corner < 4 ? tj[corner] : 0; }

void KRaceList::setmember(uchar* code16, uchar* datefield, uchar* racename, uchar* surface, uchar* distancefield,
                          uchar grade, uchar jpnflag, uchar agecondition, uchar* condition, uchar* runners,
                          _tagRACERMREC* result, bool longtexts) {
    auto* c = reinterpret_cast<char*>(code16);
    // Racecourse and year, meeting number, day number, race number.
    char mcode[12];
    // Replaces the month and day of the race code by the meeting and day numbers:
    // "0520060528110304" becomes "052006030411". The year stays at position 2, where getracename
    // is pointed.
    std::memcpy(mcode, c, 6);
    std::memcpy(mcode + 6, c + 12, 4);
    std::memcpy(mcode + 10, c + 10, 2);
    auto* meeting = u(mcode);

    kai = mui(c + 12, 2);
    hi = mui(c + 14, 2);
    no = static_cast<uchar>(KUtil::getnum(code16 + 10, 2));
    date = KUtil::getnum(datefield, 8);

    bool named = false;
    name = KUtil::getracename(meeting + 2, agecondition, racename, 30, true, &named);
    // Only a race's own name is cut to ten bytes; the class is then added behind it in full.
    if (named) name = tfcore_detail::ten_bytes(name);
    std::string cls;
    KUtil::setclass(name, cls, grade, jpnflag, condition, 5, !named);
    name += cls;

    distance = KUtil::getsibada(surface[0], agecondition) + std::string(reinterpret_cast<char*>(distancefield), 4);
    code.assign(c, 12);

    raceno = KUtil::getnumstr(no);
    std::string kaitext = KUtil::getnumstr(kai), hitext = KUtil::getnumstr(hi);
    std::string placename = KUtil::getplace(code16, false);
    // A second blank stands in for the missing tens digit, so that "5R" and "11R" end in the same
    // column.
    kaisai = kaitext + KUtil::getplace(code16, true) + hitext + " " + (c[10] == '0' ? " " : "") + raceno + "R";
    kaisail = KUtil::getzennum(kai) + placename + KUtil::getzennum(hi) + " " + KUtil::getzennum(no) + "Ｒ";
    skaisai = kaitext + "回" + placename + hitext + "日";
    horsecount = static_cast<uchar>(KUtil::getnum(runners, 2));

    // Without longtexts these strings stay empty. `named` is overwritten here for the long name,
    // so the short name above must be finished first.
    if (longtexts) {
        longracename = KUtil::getracename(meeting + 2, agecondition, racename, 30, false, &named);
        longraceclass.clear();
        KUtil::setclass(longracename, longraceclass, grade, jpnflag, condition, 5, true);
        size_t cut = find_chars(longraceclass, "万下");
        if (cut != std::string::npos) {
            // The append needs the whole class text and so comes before the cut: an unnamed race
            // takes "500万下" while the class becomes "500".
            if (!named) longracename += longraceclass;
            longraceclass.erase(cut);
        }
        if (longraceclass == "OPEN" && !named) longracename += "オープン";
        longkaisai = KUtil::getkaisai(meeting, false);
    }

    classnum = KUtil::getclassnum(grade, condition, 5);

    // Cards end here with names and class complete; what follows reads the result record.
    if (denma || !result) return;
    for (int k = 0; k < 3; ++k) {
        const char* slot = result->HHAI[k];
        wuno[k] = slot[0] == ' ' ? "" : fmt("%2d", mui(slot, 2));
        // The amount follows the two-digit horse number. Number and amount are tested separately,
        // so a slot can show a horse without a payout.
        int v = mui(slot + 2, 6);
        fuku[k] = slot[2] != ' ' && v >= 1 ? fmt("%6d", v) : "";
    }
    tan = fmt("%6d", mui(result->THAI[0] + 2, 6));
    wakuren = fmt("%6d", mui(result->WHAI[0] + 2, 6));
    paid(result->UHAI[0], 4, 7, 3, "%7d", "%3d", umaren, umanin);
    paid(result->UTANHAI[0], 4, 7, 3, "%7d", "%3d", umatan, utnnin);
    paid(result->TRENHAI[0], 6, 7, 3, "%7d", "%3d", sanren, srnnin);
    for (int k = 0; k < 3; ++k) paid(result->WDUHAI[k], 4, 7, 3, "%7d", "%3d", wideh[k], widen[k]);
    ttrhai.clear();
    ttrnin.clear();
    // The six-digit combination decides whether there is a payout; the amount is at bytes 6 to 14
    // and the popularity at 15 to 18.
    if (mui(result->TTR[0], 6) > 0) {
        ttrhai = fmt("%9d", mui(result->TTR[0] + 6, 9));
        ttrnin = fmt("%4d", mui(result->TTR[0] + 15, 4));
    }
    static const char* const courses[] = {"Ａ", "Ｂ", "Ｃ", "Ｄ", "A1", "A2", "Ｅ"};
    uchar cb = static_cast<uchar>(result->COURSE[0]);
    // The range test guards the table: '4' gives "A1", and a blank or a character beyond '6' gives
    // an empty text.
    course = cb >= '0' && cb <= '6' ? courses[cb - '0'] : "";
}

void KRaceList::setmember2(_tagRACERMREC* rec) {
    pace = KUtil::getpace(static_cast<uchar>(rec->PACE[0]));
    // A record without the winner block holds no code (blank or zero bytes).
    ucode.assign(rec->W_UMACD, strnlen(rec->W_UMACD, sizeof rec->W_UMACD));
    // strnlen stops at a zero byte but never goes beyond the field, which may fill its full width
    // without a terminator.
    uname = KUtil::delendspc(u(rec->W_KBAMEI), static_cast<int>(strnlen(rec->W_KBAMEI, sizeof rec->W_KBAMEI)));
    weight = static_cast<unsigned short>(mui(rec->W_KINRYO, 3));
    ninki = static_cast<uchar>(mui(rec->W_NINKI, 2));
    time = static_cast<unsigned short>(mui(rec->W_KTIME, 4));
    bf3 = static_cast<unsigned short>(mui(rec->W_UZENH3, 3));
    ls3 = static_cast<unsigned short>(mui(rec->W_UKOUH3, 3));
    for (int i = 0; i < 4; ++i) tj[i] = static_cast<uchar>(mui(rec->W_TUKA[i], 2));
}
