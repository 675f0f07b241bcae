#pragma once
// Files, dates, profiles and system services. Paths are the system's CP932
// Windows-style paths; dates are yyyymmdd integers and Julian day numbers.
#include <cstdio>

// File and folder tests.
long get_filename_size(const char* path);  // 0 when it cannot be examined
int is_fileexist(const char* path);        // 1 for an existing regular file
int is_direxist(const char* path);         // 1 for an existing folder
int make_directory(const char* path);      // 0, or -1 with errno set

// Parts of the current local time.
int get_year();
int get_month();      // 1-12
int get_day();
int get_dayofweek();  // 0 Sunday .. 6 Saturday
int get_hour();
int get_minute();
int get_sec();

// Full years of age today for a birth date.
int get_current_age(int year, int month, int day);

// yyyymmdd <-> Julian day number (20000101 is 2451545). Neither checks its
// input: 20080230 is two days after 20080228.
int ut2jd(int date);
int jd2ut(int jdn);
// Weeks spanned by two dates, in either order: ceil(days / 7).
int calc_week(int date1, int date2);

// Private-profile (ini) access.
int get_profile_string(const char* section, const char* key, const char* def, char* buf, int size,
                       const char* ini);
int get_profile_int(const char* section, const char* key, int def, const char* ini);
int write_profile_string(const char* section, const char* key, const char* value, const char* ini);
int write_profile_int(const char* section, const char* key, int value, const char* ini);

// Debug prints, switched off. dprintf overloads the C library's
// dprintf(int, const char*, ...), which stays usable.
void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends "<ctime text> <message>" to "tfxmsg.log" of the program folder
// (win::program_data_file: the user's data folder in an installed suite),
// only when that file exists (the user switches the log on by creating it).
// One entry is one line: it ends with a line end, and a line break inside
// the message (a name holding one) is written as "\n" or "\r", other
// control characters as "\xHH". Only a regular file is written, never
// through a link, never waiting; under a lock, as several programs log.
void logprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The running program's file name without folder and extension. The buffer
// holds at least 260 bytes.
void get_modulename(char* buffer);
// The user's login name, empty when unknown. The buffer holds at least 257
// bytes.
void get_current_user(char* buffer);

// Windows version flags: 1 95 family, 2 98 or later, 4 Me, 8 NT family,
// 16 2000 or later, 32 XP or later; 0 when unknown.
int check_win_version();

// 0 nothing, 1 standby, 2 hibernate, 3 shut down, 4 restart, 5 log off.
int win_shutdown(int action);
