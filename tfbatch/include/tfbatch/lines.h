#pragma once
// The texts of the main dialog's lists and the making of selection lines,
// shared by the dialog, the saved batches and the unattended run.
#include <string>
#include <vector>

#include "tfbatch/run.h"

class KTheories;
struct _tagRACEDREC;
struct _tagRACELISTREC;

namespace tfbatch {

// "１月３日", "12月23日": a month or day below 10 as one full-width digit.
std::string day_text(int yyyymmdd);
// The race list's "レース名": the short race name, then the long class text
// for a race without a name of its own, or the short class text for a
// named race that is not an open race.
std::string race_name_text(const _tagRACEDREC& race);
// Column "レース": "%02d/%2d/%2d %d%s%d %2dR %s".
std::string line_race_text(const _tagRACEDREC& race, const std::string& name_text);
// The race's runner count (TOSU) and year.
int runners_of(const _tagRACEDREC& race);
int year_of(const _tagRACEDREC& race);

// A line for a race and a theory (at its position in theories) with the
// kind as chosen; the field-size rule gives the line's kind.
RunLine make_line(const _tagRACEDREC& race, int slot, KTheories& theories, int position, int chosen_kind);

// The racecourses of a day's race-list record, in slot order, stopping at
// an empty slot or one whose place the code table cannot name: each its
// 10-character code (place and date), meeting and day.
struct DayCourse {
    std::string code;  // place (2) + date (8)
    int kai = 0, nichi = 0;
    std::string name;  // the racecourse's name
};
std::vector<DayCourse> day_courses(const _tagRACELISTREC& day);

// The one race-card record of a race code, false when there is not exactly
// one.
bool race_record(const std::string& racecode, _tagRACEDREC& out);

}  // namespace tfbatch
