#pragma once
// The graded-race names the race searches offer one grade at a time: the
// records are fetched once per object and filed into one list per grade
// character '0', '1' and '2'.
#include <cstring>
#include <string>
#include <vector>

#include "search_rows.h"
#include "tfbase/records.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race_search.h"

namespace searchrows {

using NameLists = std::vector<_tagRACENAMEREC*>[3];

// Makes the list of grade 1, 2 or 3 current and answers its size; 0 when the
// data holds no names (none are held, so the next call fetches again); -1
// for a null context, with 1001 not open, 1002 the fetch failed, 1004 another
// grade. Filed again on every call, so lists emptied on the way never stay
// empty behind records that are still held.
inline int file_grade_names(ZOrivuDI* db, int grade, _tagRACENAMEREC*& recs, NameLists& lists, int& current) {
    if (!opened(db)) return -1;
    if (grade < 1 || grade > 3) {
        db->seterror(1004, "", 0);
        return -1;
    }
    if (!recs) {
        auto* fresh = static_cast<_tagRACENAMEREC*>(get_racename());
        if (!fresh) {
            db->seterror(1002, "", 0);
            return -1;
        }
        if (get_rec_size(fresh) == 0) {
            release_data(fresh);
            return 0;
        }
        recs = fresh;
    }
    for (auto& list : lists) list.clear();
    for (int i = 0, n = get_rec_size(recs); i < n; ++i) {
        char g = recs[i].GRADE[0];
        if (g >= '0' && g <= '2') lists[g - '0'].push_back(&recs[i]);
    }
    current = grade - 1;
    return static_cast<int>(lists[current].size());
}

// The size of the current list; -1 when there is none.
inline int grade_name_count(const NameLists& lists, int current) {
    if (current < 0 || current > 2) return -1;
    return static_cast<int>(lists[current].size());
}

// Record i of the current list; null outside it or without a current list.
inline const _tagRACENAMEREC* grade_name_at(const NameLists& lists, int current, int i) {
    if (i < 0 || i >= grade_name_count(lists, current)) return nullptr;
    return lists[current][static_cast<std::size_t>(i)];
}

// The name with trailing blanks cut; empty for null.
inline std::string grade_name(const _tagRACENAMEREC* r) {
    if (!r) return "";
    std::string s(r->NAME, strnlen(r->NAME, sizeof r->NAME));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace searchrows
