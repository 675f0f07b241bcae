// A program that votes as the user does, for the tests that kill it, run
// two at once or cut its power: the vote dialog on a copy of the world
// under the test's settings loads the service's races, takes bet codes and
// sends them, every result dialog closed, then prints "voted".
//   tfvote_vote_child [options] <world copy> <settings folder> <CA file> <cache folder> <bet code>...
// Options:
//   --no-to-twins  answers No to the question about a bet whose outcome is
//                  unknown (every other question Yes); the codes the dialog
//                  then lists are voted, whatever their number
//   --wait-go      makes the dialog, then reads "go" on its standard input
//                  before it takes the codes (a program open since before)
//   --stop-at-result
//                  stops itself (SIGSTOP) as the first result dialog shows,
//                  for the test to read the disk as it is then
//   --delete-kept  takes no codes and votes nothing: deletes every line the
//                  dialog lists (the kept ones of earlier votes) as the user
//                  does, then prints "deleted"
// After the vote it prints "after <n>": the lines the dialog lists once
// the program is at rest.
// Every box is printed ("box: " and its text). Its lock waits are long: a
// test holding a lock it waits for kills it there, whatever the machine's
// speed.
#include "tfcore/ZOrivuDI.h"
// clang-format off
#include <QApplication>
#include <QTimer>
#include <QWidget>
// clang-format on

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "net/inet.h"
#include "tfbets/betcode.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/vote_dialogs.h"
#include "tfwager.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/clock.h"
#include "win/lock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"

int main(int argc, char** argv) {
    bool no_to_twins = false, wait_go = false, stop_at_result = false, delete_kept = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-to-twins") == 0) no_to_twins = true;
        else if (std::strcmp(argv[i], "--wait-go") == 0) wait_go = true;
        else if (std::strcmp(argv[i], "--stop-at-result") == 0) stop_at_result = true;
        else if (std::strcmp(argv[i], "--delete-kept") == 0) delete_kept = true;
        else args.emplace_back(argv[i]);
    }
    if (args.size() < 5) return 2;
    ui::Application app(argc, argv);
    const std::filesystem::path root = args[0];
    win::FixedClock clock(2008, 1, 6, 10, 0, 0);
    win::set_config_dir(args[1]);
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("Tfdesk");
    net::set_ca_file(args[2]);
    TFWAGER_SetDataSavePath(args[3].c_str());
    win::set_lock_wait(win::LockUse::save, std::chrono::minutes(10));
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(root / "data"))) return 3;
    win::set_message_box_hook([no_to_twins](void*, std::string_view t, std::string_view, unsigned f) {
        std::printf("box: %.*s\n", static_cast<int>(t.size()), t.data());
        std::fflush(stdout);
        if (no_to_twins && t.find("結果不明の投票と同じ買い目があります。") != std::string_view::npos) return win::id_no;
        return (f & win::mb_typemask) == win::mb_yesno ? win::id_yes : win::default_answer(f);
    });
    QTimer results;
    results.setInterval(5);
    bool stopped = false;
    QObject::connect(&results, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<tfvote::CTfwagerVoteResultDlg*>(ui::Window::from_widget(w)); d && w->isVisible()) {
                if (stop_at_result && !stopped) {
                    stopped = true;
                    std::printf("result\n");
                    std::fflush(stdout);
                    ::raise(SIGSTOP);
                }
                d->button(ui::id::ok)->click();
            }
    });
    results.start();
    auto* d = new tfvote::CTfwagerVoteDlg(&di);
    if (d->load_fetched_races() <= 0 || !d->create_window()) return 4;
    if (wait_go) {
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        if (!std::getline(std::cin, go) || go != "go") return 2;
    }
    if (delete_kept) {
        ui::ListView* list = d->list_view(tfvote::CTfwagerVoteDlg::IDC_LIST);
        for (int i = 0; i < list->item_count(); ++i) list->select_item(i);
        d->delete_selected();
        std::printf("deleted %zu\n", d->lines().size());
        std::fflush(stdout);
        delete d;
        di.term();
        return 0;
    }
    const int codes = static_cast<int>(args.size()) - 4;
    const std::size_t before = d->lines().size();
    tfbets::BetSlots block(codes);
    for (std::size_t i = 4; i < args.size(); ++i) block.push(args[i]);
    d->add_betcodes(block.data(), block.size());
    std::printf("lines %zu\n", d->lines().size() - before);
    std::fflush(stdout);
    if (!no_to_twins && static_cast<int>(d->lines().size() - before) != codes) return 5;
    d->vote();
    std::printf("voted\n");
    // The loop's turns at rest (each turn offers the next).
    for (int turn = 0; turn < 5; ++turn) app.process_events();
    std::printf("after %zu\n", d->lines().size());
    std::fflush(stdout);
    delete d;
    di.term();
    return 0;
}
