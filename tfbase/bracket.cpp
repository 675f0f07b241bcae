/*
 * Finds a horse's bracket, 1 to 8, by filling brackets in order; impossible numbers give 0.
 */
#include "tfbase/bracket.h"

int frame_of(int runners, int horse) {
    if (runners < 1 || runners > 18 || horse < 1 || horse > runners) return 0;
    if (runners <= 8) return horse;
    int last = 0;
    for (int b = 1; b <= 8; ++b) {
        // With 10 runners, brackets 1 to 6 hold one horse, 7 and 8 two.
        int held = b <= 16 - runners ? 1 : 2;
        if ((runners == 17 && b == 8) || (runners == 18 && b >= 7)) held = 3;
        last += held;
        if (horse <= last) return b;
    }
    return 0;
}
