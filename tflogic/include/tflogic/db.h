#pragma once
// The data context of a process: the data folder, the paths of the three
// databases, the library's modules with their initialisers and terminators,
// and the small services the rest of the library uses (file versions, work
// files, a timed wait that keeps windows painted, the user's name, a walk
// over the files of a folder). Texts and paths are CP932; every path the
// library keeps is absolute and normalised, with slashes.
#include <functional>
#include <string>

// Opens a session: flag 0 works out the paths only, 1 also starts the
// modules. 0, or -1 when the data folder does not exist, a registration
// holds the database, or a module failed.
int init_db(const char* folder, int full);
// Opens the database for data registration. starter: a text beginning with
// '1' when the caller was started from a program that holds one session.
// 0; -1 failed; -10 a registration holds the database; -20 sessions of other
// programs are open; -30 a result total runs in some program.
int init_reg_db(const char* folder, const char* starter);
void term_db();
void term_reg_db();
// The workers of the opens: paths on the first call, the modules with full.
int init_db_ex(const char* folder, int full);
int init_reg_db_ex(const char* folder);
// Ends every module in table order and logs the record-array byte counters.
void term_db_ex();

// The data folder a program of the suite starts on: PATH of
// Software\turfora\ZQB\OPTION in the registry store, else "..\data\" (beside
// the program folder).
std::string start_data_folder();

// Paths (empty before the first open).
const char* get_data_path();
const char* get_mdb_path();
const char* get_newmdb_path();
const char* get_usermdb_path();
int set_mdb_filename(const char* path);
int is_old_mdb();
int is_exist_zq3db(const char* folder);
// out holds 1024 bytes.
int get_olddb_filename(const char* folder, char* out);
int get_newdb_filename(const char* folder, char* out);

// The modules of the library, in the order they start; the table ends with
// an empty row. An initialiser takes the data folder and answers a negative
// number on failure.
struct DbModule {
    const char* name;
    int (*init)(const char* folder);
    void (*term)();
};
inline constexpr int db_module_count = 4;
extern DbModule db_module_table[db_module_count + 1];

// Progress texts of the modules while they start.
using InitCallback = int (*)(const char* text);
InitCallback register_init_callback(InitCallback callback);
int notify_init_progress(const char* text);

// The version stamped into a file of the suite as "%d,%02d,%d,%04d"; 0, or
// -1 with an error text ("-" for a file without a stamp). out holds at
// least 64 bytes.
int get_file_version(const char* file, char* out);
// One line "file [version]\r\n" per file of the suite, then the platform
// libraries (Qt, libstdc++, SQLite). Rebuilt at each call.
const char* get_use_file_version();

// Deletes the files "wrk*.*" of the data folder: -1 when none matched.
int del_work_files();
// Waits ms milliseconds of win::tick_count, keeping windows painted and
// answering the other programs meanwhile; all input is dropped. Answers the
// last tick reading.
int wait_sleep(int ms);
// The user's login name, asked once and kept (empty when unknown).
const char* get_windows_user();
// Calls fn with folder part + name for each file matching the wildcard
// pattern (Windows rules: ASCII case ignored, "*.*" also matches names
// without a dot); stops at the first call answering 0. Answers the number of
// calls that answered non-zero.
int for_each_file(const char* pattern, const std::function<int(const char* path)>& fn);
// The Windows wildcard match of one file name.
bool match_file_name(const char* pattern, const char* name);
