#pragma once
// The race calendar: race days with results, the race-day list shared with
// the race cards, and the meeting texts of the calendar.
#include <string>

void* get_racelist2date_exa(int from, int to);
void* get_racelist2date_ex(const char* year, const char* unused = nullptr);
int racecalender_update();

// The race-day list over ZQCALENDER rows matching where (a condition with
// numbers only), counting the courses by SEIRCNT (results) or DENRCNT (race
// cards). _tagRACELISTREC array or null.
void* race_day_list(const std::string& where, const char* count_column, const std::string& label);
