// Saved batches: their file, and lines made again from them.
#include "tfbatch/batchfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tfbase/records.h"
#include "tfbatch/lines.h"
#include "tfcore/KTheories.h"
#include "tflogic/denma.h"
#include "tflogic/theory.h"
#include "win/file.h"
#include "win/path.h"

namespace tfbatch {

namespace {

// Turns batch lines into a small text file and back, and rebuilds runnable lines from what was
// read. Writing goes from saved_line through batch_file_bytes to write_batch_file; reading goes
// through read_batch_file and parse_batch_file, and resolve_lines then matches the result against
// the present theories and races. A file is accepted whole or not at all, whereas resolving drops
// single lines and counts them by reason.
bool digits(std::string_view s, std::size_t n) {
    if (s.size() != n) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool small_number(std::string_view s, int lo, int hi, int& out) {
    // Nine digits at most keep stoi within int, so it cannot throw. Signs fail the digit test;
    // leading zeros pass, so "07" gives 7.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::stoi(std::string(s));
    return out >= lo && out <= hi;
}

std::string cdate_of(int code) {
    void* m = get_zqtheory_m(code, 0);
    std::string c;
    if (get_rec_size(m) == 1) {
        const auto* rec = static_cast<const _tagTHEORYMREC*>(m);
        // The field may be filled to its end with no terminator, hence the bounded length.
        c.assign(rec->CDATE, strnlen(rec->CDATE, sizeof rec->CDATE));
    }
    release_data(m);
    while (!c.empty() && c.back() == ' ') c.pop_back();
    // A dash stands for no date, because an empty field would vanish when the row is split at
    // blanks and leave five fields instead of six.
    return c.empty() ? "-" : c;
}

// The day's race-list record, from a year's list kept per year.
const _tagRACELISTREC* day_record(int date, std::map<int, void*>& years) {
    // 20240512 / 10000 gives 2024. Each year's list is fetched once and stays in the map; the
    // returned pointer points into it and is good only until resolve_lines releases the lists.
    const int year = date / 10000;
    auto it = years.find(year);
    if (it == years.end()) it = years.emplace(year, get_denmalist2date_ex(std::to_string(year).c_str(), nullptr)).first;
    auto* list = static_cast<const _tagRACELISTREC*>(it->second);
    char want[16];  // room for any int, though a date has eight digits
    std::snprintf(want, sizeof want, "%08d", date);
    for (int i = 0; i < get_rec_size(list); ++i)
        if (std::memcmp(list[i].RDATE, want, 8) == 0) return &list[i];
    return nullptr;
}

}  // namespace

std::string batch_file_bytes(const std::vector<SavedLine>& lines) {
    std::string s = std::string(batch_file_head) + "\r\n";
    char buf[128];
    for (const SavedLine& l : lines) {
        std::snprintf(buf, sizeof buf, "%s %d %02d %d %s %d\r\n", l.racecode.c_str(), l.slot, l.race, l.theory_code,
                      l.cdate.empty() ? "-" : l.cdate.c_str(), l.chosen_kind);
        s += buf;
    }
    return s;
}

std::optional<std::vector<SavedLine>> parse_batch_file(std::string_view bytes) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t eol = bytes.find('\n', at);
        std::string_view row = bytes.substr(at, eol == std::string_view::npos ? std::string_view::npos : eol - at);
        at = eol == std::string_view::npos ? bytes.size() : eol + 1;
        // Rows may end in CRLF or in LF alone, and the last one may have no line end.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        rows.emplace_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // Blank rows at the end are dropped by now, but one between lines has no fields and fails the
    // whole file. A file with just the head gives an empty list, not a failure.
    if (rows.empty() || rows.front() != batch_file_head) return std::nullopt;
    std::vector<SavedLine> out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::istringstream in(rows[i]);
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        SavedLine l;
        if (f.size() != 6 || !digits(f[0], 12) || !small_number(f[1], 1, 3, l.slot) ||
            !small_number(f[2], 1, 12, l.race) || !small_number(f[3], 0, 999999999, l.theory_code) ||
            !small_number(f[5], 0, 7, l.chosen_kind) || f[4].size() > 14)
            return std::nullopt;
        l.racecode = f[0];
        l.cdate = f[4];
        // The race number is stored twice and both must agree: a code ending in 07 needs race 7.
        if (std::stoi(l.racecode.substr(10, 2)) != l.race) return std::nullopt;
        out.push_back(l);
    }
    return out;
}

bool write_batch_file(const std::string& path, const std::vector<SavedLine>& lines) {
    std::error_code ec;
    return win::write_file_atomic(win::to_fs_path(path), batch_file_bytes(lines), ec);
}

std::optional<std::vector<SavedLine>> read_batch_file(const std::string& path) {
    // A file the user names may be a link; a FIFO, a device or a file past
    // the bound is never read.
    win::ReadRules rules;
    rules.max_bytes = 1u << 20;
    rules.link_allowed = true;
    std::string bytes;
    if (!win::read_guarded(win::to_fs_path(path), bytes, rules)) return std::nullopt;
    // A zero byte inside a field would cut it short when it is written again through c_str.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return parse_batch_file(bytes);
}

SavedLine saved_line(const BatchEntry& e) {
    SavedLine l;
    l.racecode.assign(e.racecode, 12);
    l.slot = e.slot >= 1 && e.slot <= 3 ? e.slot : 1;
    // Needs a code of 12 characters with digits in the last two places; stoi throws if it finds
    // none. "08" is read as decimal 8.
    l.race = std::stoi(l.racecode.substr(10, 2));
    l.theory_code = e.theory_code;
    l.cdate = cdate_of(e.theory_code);
    l.chosen_kind = e.chosen_kind;
    return l;
}

std::vector<RunLine> resolve_lines(KTheories& theories, const std::vector<SavedLine>& lines, int target_date,
                                   ResolveCount& count) {
    std::vector<RunLine> out;
    std::map<int, void*> years;
    for (const SavedLine& l : lines) {
        int position = -1;
        for (int i = 0; i < theories.gettheorycount(); ++i)
            if (theories.gettheory(i)->getcode() == l.theory_code) position = i;
        // The code alone is not enough: a theory now carrying another date under the same code
        // counts as gone. Both sides use the dash for a missing date, so two undated ones match.
        if (position < 0 || cdate_of(l.theory_code) != (l.cdate.empty() ? "-" : l.cdate)) {
            ++count.theory_gone;
            continue;
        }
        std::string code = l.racecode;
        int slot = l.slot;
        // With a target date the line moves to the same slot and race number on that day: slot 2,
        // race 7 takes the second course's code plus "07". With zero or less the saved race code
        // is used unchanged.
        if (target_date > 0) {
            const _tagRACELISTREC* day = day_record(target_date, years);
            std::vector<DayCourse> courses = day ? day_courses(*day) : std::vector<DayCourse>{};
            if (slot < 1 || slot > static_cast<int>(courses.size())) {
                ++count.race_missing;
                continue;
            }
            char race[3];
            std::snprintf(race, sizeof race, "%02d", l.race);
            code = courses[static_cast<std::size_t>(slot - 1)].code + race;
        }
        _tagRACEDREC race{};
        if (!race_record(code, race)) {
            ++count.race_missing;
            continue;
        }
        out.push_back(make_line(race, slot, theories, position, l.chosen_kind));
    }
    // Released only after the loop, since several lines may share one year's list.
    for (auto& [year, list] : years) release_data(list);
    return out;
}

}  // namespace tfbatch
