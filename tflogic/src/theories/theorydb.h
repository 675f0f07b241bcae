#pragma once
// A whole theory as the theory files carry it, stored in one transaction.
#include <string>
#include <vector>

#include "tflogic/theory.h"

namespace tflogic_detail {

struct TheoryParts {
    _tagTHEORYMREC master{};
    std::vector<_tagTHITEMROWREC> items;    // CODE set when stored
    std::vector<_tagTHPARAMROWREC> params;  // CODE set when stored
    std::vector<std::string> categories, tags;
};
// Starts a transaction on the current connection that holds the write lock
// from its start (a second writer waits for it); false when the lock could
// not be had.
bool begin_write_transaction();

// Adds the theory under a new code with its items, parameters, categories
// and tags: the code, or -1 with nothing stored.
int store_new_theory(TheoryParts& t);

}  // namespace tflogic_detail
