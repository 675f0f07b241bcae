#pragma once
// What the bet pages share with the sheet: the word a box or axis choice
// leaves in an older KAIME record.
#include <cstdint>

#include "tfcore/KTheoryOption.h"

namespace tfprefs {

// A box from the top at rank 1 sets word 0 (1 three horses, 0 four, else
// count + 11); an axis from the top at rank 1 with partners from the top
// sets word 0 to 2 and word 1 to the partner tickets; any other choice
// leaves the record.
void update_kaime_record(const KTheoryOption& o, std::int32_t (&rec)[7]);

}  // namespace tfprefs
