#pragma once
// The seven code tables (racecourses, race conditions, condition symbols,
// horse marks, coat colours, blood kinds, breeding places) held in memory,
// sorted by code, for code-to-text lookups.

// Classes.
enum CodeClass : int {
    code_blood = 0,
    code_common6 = 1,  // race condition symbol
    code_hcolor = 2,
    code_uma_mark = 3,
    code_race_cond = 4,
    code_place = 5,
    code_breed = 6,
    code_class_count = 7,
};

// One entry: the code as a number and its text (at most 31 bytes, NUL
// terminated).
struct CodeEntry {
    int code;
    char text[32];
};
static_assert(sizeof(CodeEntry) == 36);

// The module's initialiser: all seven classes (0) or none (-1).
int init_code_table();
// Releases every class; always 7.
int term_code_table();
// The text of a code, trailing blanks removed: 0; -1 with out empty when the
// class lacks the code or the text does not fit size bytes; -1 with out
// untouched for an unknown class.
int get_ncode2val(int cls, int code, char* out, int size);
// The same from a code field of a record (the class's code width): a field
// of blanks gives an empty text and 0.
int get_ccode2val(int cls, const char* field, char* out, int size);
// The width of a class's code fields; 0 for an unknown class.
int code_width(int cls);
// Entries of a class (null and 0 when empty or unknown).
const CodeEntry* code_entries(int cls, int* count);

int get_bloodc(const char* field, char* out, int size);
int get_bloodn(int code, char* out, int size);
int get_common6c(const char* field, char* out, int size);
int get_common6n(int code, char* out, int size);
int get_hcolorc(const char* field, char* out, int size);
int get_hcolorn(int code, char* out, int size);
int get_uma_markc(const char* field, char* out, int size);
int get_uma_markn(int code, char* out, int size);
int get_race_condc(const char* field, char* out, int size);
int get_race_condn(int code, char* out, int size);
int get_placec(const char* field, char* out, int size);
int get_placen(int code, char* out, int size);
int get_breedc(const char* field, char* out, int size);
int get_breedn(int code, char* out, int size);

// The code of the first breeding place whose text is exactly name; -1.
int find_breed_code(const char* name);
// Does nothing; 0.
int vc_code_table();
