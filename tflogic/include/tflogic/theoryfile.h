#pragma once
// Theory files: the ini form (.utv) of one theory, and the older
// fixed-record file utheoryg.dat of many.

// The new theory's code; -1 for no file, a file without items, more than 20
// items or more than 3 parameters to an item, or a failed store (nothing is
// then stored).
int read_theory(const char* path);
// 1 written (the file replaced whole by a fresh one); 0 for no live theory
// of the code or a failed write (the old file then kept).
int write_theory(const char* path, int code);
// The number of theories stored from the older file (null: the user's
// folder's, else the data folder's); -1 when no file could be opened.
int theoryfile2zqtheory(const char* path);
