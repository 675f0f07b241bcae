#pragma once
// The key names of the SearchConditions the searches read, for the search
// objects that write them ("key=value" terms joined by "&"; a repeated key
// is a ":"-separated list).
namespace search_key {

// Shared.
constexpr const char* match_mode = "T";   // 1 starts with, 2 ends with, 3 equals, 4 * and ? pattern
constexpr const char* with_races = "UDS";  // 1: the block is joined with race conditions

// Horses (get_uma2cmd, conv_umacmd).
constexpr const char* horse_name = "N";
constexpr const char* horse_sex = "S";
constexpr const char* horse_age = "A";
constexpr const char* horse_coat = "C";
constexpr const char* horse_mark = "K";
constexpr const char* horse_region = "P";
constexpr const char* horse_prize = "HH";
constexpr const char* horse_prize2 = "HR";
constexpr const char* horse_jump_prize = "SH";
constexpr const char* horse_jump_prize2 = "SR";
constexpr const char* horse_sire = "FN";
constexpr const char* horse_dam = "MN";
constexpr const char* horse_stable = "STN";
constexpr const char* horse_owner = "BNS";
constexpr const char* horse_breeder = "SSN";
constexpr const char* horse_birthplace = "SNT";

// Jockeys and stables (get_jockey2cmd, conv_jockeycmd, and the stable's).
constexpr const char* person_name = "NK";
constexpr const char* person_kana = "NY";
constexpr const char* person_age = "A";
constexpr const char* person_birth = "AN";
constexpr const char* person_place = "P";
constexpr const char* jockey_allowance = "M";
constexpr const char* jockey_licence = "SK";
constexpr const char* jockey_stable = "STN";
constexpr const char* person_year_wins = "WNH";
constexpr const char* person_career_wins = "WNR";

// Sires (get_sire2cmd, conv_sirecmd).
constexpr const char* sire_name = "N";
constexpr const char* sire_age = "A";
constexpr const char* sire_distance = "K";
constexpr const char* sire_dirt = "D";
constexpr const char* sire_heavy = "O";
constexpr const char* sire_coat = "C";
constexpr const char* sire_birth_year = "AN";
constexpr const char* sire_birthplace = "S";
constexpr const char* sire_sire = "FN";
constexpr const char* sire_dam = "MN";

// Races (get_race2cmd, conv_racecmd).
constexpr const char* race_from_date = "TF";
constexpr const char* race_to_date = "TT";
constexpr const char* race_from_meeting = "KF";
constexpr const char* race_to_meeting = "KT";
constexpr const char* race_graded_name = "N";
constexpr const char* race_grade = "G";
constexpr const char* race_months = "MO";
constexpr const char* race_place = "P";
constexpr const char* race_number = "R";  // 1-12, 13 main race, 14 last race
constexpr const char* race_from_distance = "DF";
constexpr const char* race_to_distance = "DT";
constexpr const char* race_course = "C";
constexpr const char* race_surface = "B";
constexpr const char* race_age = "A";
constexpr const char* race_pace = "H";
constexpr const char* race_weather = "Z";
constexpr const char* race_going = "J";
constexpr const char* race_runners = "TS";
constexpr const char* race_turn = "MW";
constexpr const char* race_inner_outer = "US";
constexpr const char* race_class = "L";
constexpr const char* race_incident = "TK";
constexpr const char* race_name = "RNM";  // a trailing "/" asks for the exact name
constexpr const char* race_from_number = "NBF";
constexpr const char* race_to_number = "NBT";
constexpr const char* race_from_runners = "TSF";
constexpr const char* race_to_runners = "TST";
constexpr const char* race_fillies = "MLG";
constexpr const char* race_weight_rule = "BBH";
// Payout ranges: from and to.
constexpr const char* win_from = "WF";
constexpr const char* win_to = "WT";
constexpr const char* bracket_from = "BF";
constexpr const char* bracket_to = "BT";
constexpr const char* quinella_from = "QF";
constexpr const char* quinella_to = "QT";
constexpr const char* place_from = "PF";
constexpr const char* place_to = "PT";
constexpr const char* wide_from = "IF";
constexpr const char* wide_to = "IT";
constexpr const char* exacta_from = "UF";
constexpr const char* exacta_to = "UT";
constexpr const char* trio_from = "SF";
constexpr const char* trio_to = "ST";
constexpr const char* trifecta_from = "TFF";
constexpr const char* trifecta_to = "TFT";

}  // namespace search_key
