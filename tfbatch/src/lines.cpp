// The texts of the main dialog's lists and the making of selection lines.
#include "tfbatch/lines.h"

#include <cstdio>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbatch/kinds.h"
#include "tfcore/KTheories.h"
#include "tfcore/KUtil.h"
#include "tflogic/code_table.h"
#include "tflogic/denma.h"

namespace tfbatch {

namespace {

using uchar = unsigned char;
// Drops const and changes the sign so that record fields can be handed to KUtil. The records are
// const here, so nothing may write through the result.
uchar* u(const char* p) { return reinterpret_cast<uchar*>(const_cast<char*>(p)); }

std::string day_part(int n) {
    static const char* const zen[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return n >= 0 && n < 10 ? zen[n] : std::to_string(n);
}

}  // namespace

// Takes the date as a YYYYMMDD number and leaves the year out: 20240105 gives "１月５日", 20241225
// gives "12月25日", as only single digits are written full-width.
std::string day_text(int date) {
    return day_part(date / 100 % 100) + "月" + day_part(date % 100) + "日";
}

// The flag set by getracename decides the class text: a race without a name always gets the class
// appended, a named one only when its condition number is not 4, and then with the other getclass
// mode.
std::string race_name_text(const _tagRACEDREC& r) {
    bool named = false;
    std::string s = KUtil::getracename(u(r.NE), static_cast<uchar>(r.NSEIGEN[0]), u(r.TOKU15), 30, true, &named);
    if (!named) s += KUtil::getclass(u(r.JYOKEN1), 5, true, nullptr);
    else if (mui(r.JYOKEN1, 5) != 4) s += KUtil::getclass(u(r.JYOKEN1), 5, false, nullptr);
    return s;
}

// Reads the race code by position: place 0-1, year 2-5, month 6-7, day 8-9, race number 10-11.
// Code 052024010511 with KAI 1 and KAISAI 3 gives "24/ 1/ 5 1中3 11R " and then the name. A longer
// text is cut at the buffer's end.
std::string line_race_text(const _tagRACEDREC& r, const std::string& name_text) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%02d/%2d/%2d %d%s%d %2dR %s", mui(r.RACECD + 2, 4) % 100, mui(r.RACECD + 6, 2),
                  mui(r.RACECD + 8, 2), mui(r.KAI, 2), place_char(mui(r.RACECD, 2)).c_str(), mui(r.KAISAI, 2),
                  mui(r.RACECD + 10, 2), name_text.c_str());
    return buf;
}

int runners_of(const _tagRACEDREC& r) { return mui(r.TOSU, 2); }
int year_of(const _tagRACEDREC& r) { return mui(r.RACECD + 2, 4); }

RunLine make_line(const _tagRACEDREC& race, int slot, KTheories& theories, int position, int chosen_kind) {
    RunLine line;
    std::memcpy(line.entry.racecode, race.RACECD, 12);
    line.entry.position = position;
    // Both kinds are kept: the one the user chose and the one adjusted to the race's year and
    // field size, which may differ.
    line.entry.chosen_kind = chosen_kind;
    line.entry.kind = adjust_kind(chosen_kind, year_of(race), runners_of(race));
    line.entry.slot = slot;
    // Without a theory at this position the code and name keep their defaults, and the line is
    // still returned.
    if (KTheory* t = theories.gettheory(position)) {
        line.entry.theory_code = t->getcode();
        line.theory_name = t->getname();
    }
    line.race_text = line_race_text(race, race_name_text(race));
    return line;
}

std::vector<DayCourse> day_courses(const _tagRACELISTREC& day) {
    std::vector<DayCourse> out;
    for (const RaceListCourse& c : day.COURSE) {
        // The first blank or unknown course ends the list, so entries behind it are not looked at.
        if (c.CODE[0] == '\0' || c.CODE[0] == ' ') break;
        char name[64] = {};
        if (get_ccode2val(code_place, c.CODE, name, sizeof name) != 0 || !name[0]) break;
        DayCourse d;
        d.code.assign(c.CODE, 10);
        d.kai = mui(c.KAI, 2);
        d.nichi = mui(c.NICHI, 2);
        d.name = name;
        out.push_back(d);
    }
    return out;
}

// Succeeds only for a 12-character code that finds exactly one record; otherwise out is left
// untouched. The size is read and the record copied before the data is released, which happens on
// both outcomes.
bool race_record(const std::string& racecode, _tagRACEDREC& out) {
    if (racecode.size() != 12) return false;
    void* r = get_denma2code(racecode.c_str());
    bool one = get_rec_size(r) == 1;
    if (one) std::memcpy(&out, r, sizeof out);
    release_data(r);
    return one;
}

}  // namespace tfbatch
