// Saves unknown vote lines as a vote dialog does, once it reads "go" on its
// standard input (so that a test can start two at once, or prepare the
// folder knowing this process's id first): tfvote_kept_saver <file> <tag>
// <count> saves <count> lines keyed "<tag>-<n>", one save each, and ends with
// 0 when every save said it succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tfvote/kept_lines.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string path = argv[1];
    const std::string tag = argv[2];
    const int count = std::atoi(argv[3]);
    std::string go;
    if (!std::getline(std::cin, go) || go != "go") return 2;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        tfvote::VoteLine l;
        VoteEntry& e = l.entry;
        e.date = 20080106;
        e.kai = 1;
        e.nichi = 2;
        e.race = 11;
        e.kind = 0;
        e.first = static_cast<std::uint8_t>(i % 18 + 1);
        e.units = i + 1;
        e.set_odds(INT_MAX, 0);
        std::memcpy(l.racecode, "002008010611", 12);
        std::snprintf(l.key, sizeof l.key, "%s-%d", tag.c_str(), i);
        l.state = tfvote::LineState::unknown;
        if (tfvote::update_kept_lines(path, {l}, {}) != tfvote::KeptSave::saved) ++failed;
    }
    std::printf("%d failed\n", failed);
    return failed == 0 ? 0 : 1;
}
