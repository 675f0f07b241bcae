#pragma once
// The supplementary tables of the newer data: the whole odds lists, the
// development-and-penalty text of a result, the race-card and runner
// additions, the stables' comments and the register of downloaded files.
#include <cstddef>
#include <map>
#include <string>

struct _tagRACEDADDREC {
    char RACECD[12], TANPYO[8], TENKAI[4][12], YOSOU2[12];
};
static_assert(sizeof(_tagRACEDADDREC) == 80 && offsetof(_tagRACEDADDREC, YOSOU2) == 68);

// One _tagPATODDS of the race from the database (final: the final tables);
// null only when memory runs out.
void* get_zq3odds(const char* racecode, int final);
// out (1024 bytes) holds the text, empty without a row; null on failure.
char* get_zq3seisai(const char* racecode, char* out);
// One _tagRACEDADDREC (zero bytes without a row); null on failure.
void* get_zq3den1add(const char* racecode);
// Fills the runner additions of race-card runner records by horse number;
// null for an empty array or a failed statement.
void* get_zq3den2add(void* runners);
// SPINDEX into out (25 bytes); the average of its non-zero values.
int get_zq3spindex(const char* racecode, const char* umaban, char* out);
// The speed indexes of one race's runners in one select, by horse number as
// stored: for each what get_zq3spindex answers. False, with out empty, for a
// code that is not 12 characters or a failed read.
bool get_zq3spindexes(const char* racecode, std::map<std::string, int>& out);
// The stable's comment into out (1024 bytes); its length.
int get_zq3danwa(const char* racecode, const char* umacd, char* out);
// 1 when the file is registered with a date below date (YYYYMMDD).
int is_check_downloaded(const char* name, const char* date);
// Replaces the file's row in one transaction: 1 stored, 0 failed (the old
// row kept).
int set_downloadfile(const char* name, const char* typecd, const char* date);
