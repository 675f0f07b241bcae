// A program committing tickets to the user's book in a loop, for the crash
// test: bet_peer <data folder> <race code> <first amount>. Prints
// "READY pid=<pid>", then "COMMITTED <amount>" after each finished commit
// of one more win ticket (amounts counting up from the first).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tfcore/KBet.h"
#include "tfcore/KRaceList.h"
#include "tflogic/db.h"
#include "tflogic/ticket.h"

int main(int argc, char** argv) {
    if (argc != 4 || std::strlen(argv[2]) != 12) return 2;
    if (init_db_ex(argv[1], 0) != 0 || init_buy_ticket(argv[1]) != 0) return 3;
    KRaceList race;
    race.code = argv[2];
    race.date = std::atoi(std::string(argv[2] + 2, 8).c_str());
    race.horsecount = 18;
    KBet book(nullptr);
    std::printf("READY pid=%d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    for (int amount = std::atoi(argv[3]); amount <= 9999; ++amount) {
        KBetRec t;
        t.type = 1;
        t.first = 1 + amount % 18;
        t.amount = amount;
        if (book.add_record(&race, &t) != 0 || book.commit() != 0) return 1;
        std::printf("COMMITTED %d\n", amount);
        std::fflush(stdout);
    }
    return 0;
}
