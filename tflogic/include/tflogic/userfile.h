#pragma once
// The user's own files: the shared file helpers (name join, copy without
// replacing, folder making), the user's folder inside the data folder, the
// memos (one file per memo under memox/) and the user's index file
// zqidx.dat. Texts and paths are CP932.
#include <cstdio>
#include <string>

// Folder + name with one separator between them, in a static buffer that
// the next call overwrites.
char* make_dataname(const char* folder, const char* name);
// 1 copied, or the target exists already (never replaced); 0 failed. The
// copy is finished beside the target and only then put in place.
int copy_file(const char* source, const char* target);
// Makes the folder of a file's path: 0 it exists or was made, -1 otherwise.
int make_parent_folder(const char* path);
// Makes the file's folder, then opens it with the C mode; null on failure.
FILE* fopen_with_folder(const char* path, const char* mode);

// The user's folder: the data folder + the user's name made safe as one
// folder name, with a trailing separator; empty before the data folder is
// known or without a user name.
std::string get_user_folder();

// One memo, the file's bytes as they stand.
struct _tagMEMOREC {
    char KIND;
    char CODE[20];
    char TITLE[128];
    char BODY[1024];
};
static_assert(sizeof(_tagMEMOREC) == 1173);
inline constexpr int memo_head_size = 149;
inline constexpr int memo_search_max = 1000;

void* get_memo2code(const char* code, char kind);
int set_memo(const _tagMEMOREC* memo);
int del_memo(const void* memo);
int is_memo(const char* code, char kind);
// flags: 1 code, 2 title, 4 body.
void* get_memo(const char* text, int flags);
void* get_memo_all(const char* folder);
void* get_memo_old_all(const char* folder);
void* get_memo2code_new(const char* folder, const char* code, char kind);
void* get_memo2code_old(const char* folder, const char* code, char kind);

inline constexpr int zqidx_record_size = 96;
// 0 the whole file read into buffer; -1 no file, too big or a short read.
int get_zqidx(void* buffer, int capacity);
// 0 written (n records, replacing the file whole); -1 failed.
int write_zqidx(const void* records, int n);
