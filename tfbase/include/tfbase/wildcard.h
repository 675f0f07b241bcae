#pragma once
// Wildcard matching for keyword searches in CP932 texts.

// 1 when text matches the whole pattern, else 0. "*" stands for any run of
// characters and "?" for any one character (a two-byte character counts as
// one); a backslash makes the next character literal ("\*", "\?", "\\"), and
// "\n" / "\t" stand for a line feed (never matched) and a tab. The pattern is
// compared with the first line of the text only. Matching works on whole
// characters: a one-byte character never matches the second byte of a
// two-byte one. Case-sensitive. The last pattern is kept compiled, so one
// keyword against many texts compiles once (not thread-safe).
int strcmpw(const char* pattern, const char* text);
