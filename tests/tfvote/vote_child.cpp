// A program that votes as the user does, for the tests that kill it: the
// vote dialog on a copy of the world under the test's settings loads the
// service's races, takes bet codes and sends them, every question answered
// Yes and every result dialog closed, then prints "voted".
//   tfvote_vote_child <world copy> <settings folder> <CA file> <cache folder> <bet code>...
// Its lock waits are long: a test holding a lock it waits for kills it
// there, whatever the machine's speed.
#include "tfcore/ZOrivuDI.h"
// clang-format off
#include <QApplication>
#include <QTimer>
#include <QWidget>
// clang-format on

#include <chrono>
#include <cstdio>
#include <filesystem>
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
    if (argc < 6) return 2;
    ui::Application app(argc, argv);
    const std::filesystem::path root = argv[1];
    win::FixedClock clock(2008, 1, 6, 10, 0, 0);
    win::set_config_dir(argv[2]);
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("Tfdesk");
    net::set_ca_file(argv[3]);
    TFWAGER_SetDataSavePath(argv[4]);
    win::set_lock_wait(win::LockUse::save, std::chrono::minutes(10));
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(root / "data"))) return 3;
    win::set_message_box_hook([](void*, std::string_view t, std::string_view, unsigned f) {
        std::printf("box: %.*s\n", static_cast<int>(t.size()), t.data());
        std::fflush(stdout);
        return (f & win::mb_typemask) == win::mb_yesno ? win::id_yes : win::default_answer(f);
    });
    QTimer results;
    results.setInterval(5);
    QObject::connect(&results, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<tfvote::CTfwagerVoteResultDlg*>(ui::Window::from_widget(w)); d && w->isVisible())
                d->button(ui::id::ok)->click();
    });
    results.start();
    auto* d = new tfvote::CTfwagerVoteDlg(&di);
    if (d->load_fetched_races() <= 0 || !d->create_window()) return 4;
    tfbets::BetSlots block(argc - 5);
    for (int i = 5; i < argc; ++i) block.push(argv[i]);
    d->add_betcodes(block.data(), block.size());
    if (static_cast<int>(d->lines().size()) != argc - 5) return 5;
    d->vote();
    std::printf("voted\n");
    std::fflush(stdout);
    delete d;
    di.term();
    return 0;
}
