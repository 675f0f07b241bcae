#pragma once
// Special registrations: the big races announced before their cards, and
// the horses nominated for them, in the race-card records.
#include "tflogic/denma.h"

// The special-registration race of a race code (usually one record).
void* get_tok2code(const char* racecode);
// Every special-registration race, by race code.
void* get_tok2all();
// The nominated horses of a race, by horse number.
void* get_tokh2code(const char* racecode);
