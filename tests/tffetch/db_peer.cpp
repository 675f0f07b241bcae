// Another program of the user holding a connection to a database file, for
// the maintenance tests: "open <path>" connects through the database
// library and reads once (answers "= 1" connected, "= 0" not), "close"
// disconnects. "READY pid=<pid>" when it starts; it ends with its stdin.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zq_odbc.h"
#include "zq_query.h"

int main() {
    std::printf("READY pid=%d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, stdin)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        int result = 0;
        if (line.rfind("open ", 0) == 0) {
            result = ZQB_start_cc(line.substr(5).c_str()) && ZQB_reccnt_direct("select count(*) from sqlite_master") >= 0;
        } else if (line == "close") {
            ZQB_end();
            result = 1;
        }
        std::printf("= %d\n", result);
        std::fflush(stdout);
    }
    ZQB_end();
    return 0;
}
