#pragma once
// The racing authority's standard bracket assignment: which of the eight
// brackets (枠) a horse number falls in for a field size.

// The bracket (1 to 8) of horse number `horse` in a field of `runners`:
// up to 8 runners each horse has its own bracket; with 9 to 16 the last
// runners - 8 brackets hold two horses each; with 17 bracket 8 holds three;
// with 18 brackets 7 and 8 hold three each. 0 for a horse outside 1 to
// runners or a field outside 1 to 18.
int frame_of(int runners, int horse);
