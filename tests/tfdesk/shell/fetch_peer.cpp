// The download program's registration in a process of its own, for the main
// program's tests (the test program itself, started with "--peer", so the
// registration it runs is always the one built with the test): "open <data folder>" opens the session as the download
// program does (init_db, the histories), "register <archive>" runs the
// registration command on that one archive (the database paths of the
// session; the run tells the folder's other programs when it ends) and
// answers the number of archives registered; "tell" only tells the other
// programs that data were registered (the number told). Each command answers a line
// "= <result>"; the event loop runs meanwhile, so the peer answers the
// other programs' requests.
#include <string>
#include <vector>

#include "peer_commands.h"
#include "tffetch/register.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/reghistory.h"
#include "ui/app.h"

extern "C" int turfora_test_peer(int argc, char** argv) {
    ui::Application app(argc, argv);
    std::vector<std::string> paths;
    std::vector<unsigned> states, moves;
    int added = 0, count = 0, index = 0, busy = 0, marker = 0;
    std::string last;
    std::string folder;
    testsupport::PeerCommands commands(app, [&](const std::string& line) {
        if (line.rfind("open ", 0) == 0) {
            folder = line.substr(5);
            int r = init_db(folder.c_str(), 0);
            if (r == 0) {
                init_history_data(folder.c_str());
                set_history_write();
            }
            testsupport::answer(std::to_string(r));
        } else if (line.rfind("register ", 0) == 0) {
            paths = {line.substr(9)};
            states = {tffetch::arc_waiting};
            moves = {0};
            added = count = 1;
            tffetch::ArchiveListRef doc{paths, states, moves, added, count, index, busy, marker, last};
            tffetch::RegisterPaths where;
            where.data_folder = folder;
            testsupport::answer(std::to_string(tffetch::run_registration(doc, where, {})));
        } else if (line == "tell") {
            testsupport::answer(std::to_string(tell_data_registered()));
        } else {
            testsupport::answer("?");
        }
    });
    testsupport::PeerCommands::ready();
    int rc = app.run();
    term_db();
    return rc;
}
