#pragma once
// The library shows only what its users call: the options object, the memo
// handle and the bet-option helpers. Its pages stay inside (the main program
// has window classes of the same names).
#define TFPREFS_API __attribute__((visibility("default")))
