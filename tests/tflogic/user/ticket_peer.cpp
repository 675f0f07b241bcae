// A second program on the same ticket book: ticket_peer <data folder>
// <race code> <count> adds count tickets of the race and writes the book
// after each one; exit status 0 when every write succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tflogic/db.h"
#include "tflogic/ticket.h"

int main(int argc, char** argv) {
    if (argc != 4 || std::strlen(argv[2]) != 12) return 2;
    if (init_db_ex(argv[1], 0) != 0 || init_buy_ticket(argv[1]) != 0) return 3;
    int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%.8s%s3010200%04d", argv[2] + 2, argv[2], i);
        _tagBUYTICKETREC rec{};
        std::memcpy(rec.NEGAHI, line, 31);
        if (add_buy_ticket(&rec) != 0 || wf_buy_ticket() != 0) return 1;
    }
    term_buy_ticket();
    return 0;
}
