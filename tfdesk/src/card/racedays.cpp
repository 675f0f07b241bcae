// The items of the races of a card's day, and the day's race list.
#include <cstdio>
#include <cstring>

#include "tfbase/records.h"
#include "tfdesk/card/denma_ids.h"
#include "tflogic/code_table.h"
#include "tflogic/join.h"
#include "ui/menu.h"
#include "win/text.h"

namespace tfdesk {

namespace {
constexpr int places = 10, races = 12;
}

// Commands run race by race within a place: place 2, race 5 gives ID_RACEDAY_FIRST + 24 + 4. A
// place or race out of range gives 0, which stands for no command.
int raceday_command(int place, int race) {
    if (place < 0 || place >= places || race < 1 || race > races) return 0;
    return ID_RACEDAY_FIRST + races * place + race - 1;
}

// The inverse of raceday_command: an offset of 28 gives place 28 / 12 = 2 and race 28 % 12 + 1 =
// 5. On false, place and race are left untouched.
bool raceday_of_command(int id, int& place, int& race) {
    if (id < ID_RACEDAY_FIRST || id > ID_RACEDAY_LAST) return false;
    place = (id - ID_RACEDAY_FIRST) / races;
    race = (id - ID_RACEDAY_FIRST) % races + 1;
    return true;
}

std::vector<RaceDayPlace> racedays_of(const void* array) {
    std::vector<RaceDayPlace> out;
    if (!array || get_rec_size(array) < 1) return out;
    const auto* rec = static_cast<const _tagRACEDATELISTREC*>(array);
    int n = datelist_count(*rec);
    // The entry count is capped at ten, since raceday_command has no ids for further places.
    for (int i = 0; i < n && i < places; ++i) {
        const auto& e = rec->ENTRY[i];
        out.push_back({std::string(e.RACECD, 10), datelist_mask(e)});
    }
    return out;
}

std::string raceday_code(const RaceDayPlace& place, const std::string& date8, int race) {
    char code[16];
    // Only the first two characters of the prefix count: prefix "05" and race 3 give "05", the
    // eight date characters and "03", twelve in all.
    std::snprintf(code, sizeof code, "%.2s%.8s%02d", place.prefix.c_str(), date8.c_str(), race);
    return code;
}

std::string cut_place_name(const std::string& name) {
    // Cut between characters: half of a double-byte name never shows.
    return name.substr(0, win::whole_chars(name, 10));
}

std::string raceday_place_name(const std::string& prefix) {
    char name[64] = "";
    get_placec(prefix.c_str(), name, sizeof name);
    return cut_place_name(name);
}

void append_day_menu(ui::Menu& menu, const std::vector<RaceDayPlace>& list) {
    if (list.empty()) return;
    auto day = std::make_shared<ui::Menu>();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto items = std::make_shared<ui::Menu>();
        for (int r = 1; r <= races; ++r) {
            // Race r is bit r - 1 of the mask, so a mask of 5 lists 1R and 3R.
            if (!(list[i].mask & (1u << (r - 1)))) continue;
            char text[16];
            std::snprintf(text, sizeof text, "%dR", r);
            // The command carries the place's index in this list, so it must be resolved against
            // the same list.
            items->append(ui::mf::string, raceday_command(static_cast<int>(i), r), text);
        }
        day->append_popup(raceday_place_name(list[i].prefix), items);
    }
    menu.append_popup("この日のレース", day);
}

void replace_day_menu(ui::Menu& menu, const std::vector<RaceDayPlace>& list) {
    // Walking from the end keeps the positions still to be checked valid after a removal.
    for (int i = menu.count() - 1; i >= 0; --i)
        if (menu.item_id(i) == -1 && menu.at(i).text == "この日のレース") menu.remove(i, ui::mf::by_position);
    append_day_menu(menu, list);
}

void* read_race_days(const std::string& racecode) {
    if (racecode.size() < 10) return nullptr;
    // The eight characters after the place prefix are the date. A returned array is the caller's
    // to release; one with no usable entry is released here.
    void* days = get_racedatelist(racecode.substr(2, 8).c_str(), 1);
    if (days && get_rec_size(days) > 0 && !racedays_of(days).empty()) return days;
    release_data(days);
    return nullptr;
}

}  // namespace tfdesk
