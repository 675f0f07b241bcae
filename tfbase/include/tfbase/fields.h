#pragma once
// Fixed-width text fields and small text helpers. Records hold space-padded
// CP932 text fields and "0"-padded numbers, never NUL-terminated; these read
// them into C texts and numbers and write texts back into fields.

// Copies n bytes of a field and terminates: dest needs n + 1 bytes.
char* buf2str(char* dest, const char* src, int n);

// The field's first n bytes (at most 1023; the field may end earlier at a
// NUL) read as atoi / atof read a text: leading white space, one sign, digits.
// A number beyond the int range saturates at INT_MIN / INT_MAX.
int mui(const char* field, int n);
double muf(const char* field, int n);

// Fills width bytes of dest with pad, then puts the first min(width, length)
// bytes of text at the left edge (right == 0) or ending at the right edge.
// Writes no NUL. Returns dest.
char* str2buf_ex(char* dest, const char* text, char pad, int right, int width);

// In place: drops every ASCII and full-width space (two-byte characters are
// kept whole).
char* del_space(char* text);
// In place: drops trailing ASCII spaces.
char* del_tspace(char* text);
// In place: drops one trailing LF, then one trailing CR.
char* chop(char* text);

// Cuts text (in place, as strtok does) at any byte of delims and copies token
// i into items + i * width when it is shorter than width (a longer token
// leaves its item as it was). Stops after max tokens. A delimiter is only
// recognised at a character start, never as the second byte of a character.
void split(const char* delims, int max, char* text, void* items, int width);

// Takes the first word (up to delim, leading spaces skipped) out of text into
// word, and moves the rest (after delim and the spaces behind it) to where the
// word began. A delimiter is only recognised at a character start.
// Unsized form: word must hold the whole word; strlen(text) + 1 bytes always
// do. Sized form: at most size - 1 bytes of the word are kept (cut at a
// character boundary) and word is always terminated; the whole word still
// leaves text.
void splitword(char* word, char* text, char delim);
void splitword(char* word, int size, char* text, char delim);

// Copies the next line at pos (at most n bytes, the LF kept) into buf, which
// needs n + 1 bytes, and returns the position after it; null at the end of
// the text. Overloads the C library's getline.
char* getline(char* buf, int n, char* pos);

// 0 to 9 as the full-width digit (two bytes and a NUL), anything else as
// "%d". dest needs 12 bytes.
void n2zn(char* dest, int number);

// Every ASCII digit of the text in order, as one decimal number (all other
// bytes skipped); saturates at INT_MAX.
int __atoi(const char* text);
