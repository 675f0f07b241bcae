#pragma once
// The base utility library: every family's header. Exports keep the system's
// names with C++ linkage, so getline and dprintf overload the C library's
// functions of the same names instead of clashing with them.
#include "tfbase/records.h"
#include "tfbase/fields.h"
#include "tfbase/command.h"
#include "tfbase/wildcard.h"
#include "tfbase/kanji.h"
#include "tfbase/html.h"
#include "tfbase/scramble.h"
#include "tfbase/system.h"
#include "tfbase/bracket.h"
