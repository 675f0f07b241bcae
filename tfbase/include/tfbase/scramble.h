#pragma once
// Reversible scramblers for texts kept where anyone can read them (passwords
// in the settings store, fixed texts of the download program). This is
// obfuscation against a casual look, not encryption: the constants are in
// this library for anyone to read. Nothing in the suite stores a secret with
// them that would need real protection.
//
// Every function returns the destination, or null (destination emptied) on
// failure. The sized forms also fail when the result and its terminator do
// not fit in size bytes.
#include <cstddef>

// Each byte as three decimal digits: the destination needs 3 * strlen + 1.
char* escapepw(char* dst, const char* password);
char* escapepw(char* dst, const char* password, std::size_t size);
// Back from the digit form; null when its length is not a multiple of 3 or a
// group is not one that escapepw writes.
char* unescapepw(char* dst, const char* digits);
char* unescapepw(char* dst, const char* digits, std::size_t size);

// Substitutes every character of text (ASCII letters and digits except 0, O,
// I and l) through an alphabet permuted by the first two characters of seed.
// The result excludes the seed: the seeded form is those two characters
// followed by the result. Null when a character cannot be scrambled or the
// seed has fewer than two characters.
char* encstring(char* dst, const char* text, const char* seed);
char* encstring(char* dst, const char* text, const char* seed, std::size_t size);
// Back from the seeded form; null when it is shorter than its seed or holds a
// character outside the alphabet.
char* decstring(char* dst, const char* seeded);
char* decstring(char* dst, const char* seeded, std::size_t size);
