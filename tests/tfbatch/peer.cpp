// Another copy of the batch predictor for the tests: takes the program's
// single-copy place (find_prev_wnd(4)), prints READY and holds it until its
// standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "tflogic/coord.h"

int main() {
    if (find_prev_wnd(4) != 0) {
        std::printf("BUSY\n");
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
