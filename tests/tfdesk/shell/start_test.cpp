// The main program's start-up and shut-down, offscreen on copies of the
// sample world: a second copy, the data folder (under an oddly named folder
// too), the update checks against loopback servers (the start-up's off the
// window's thread, the version dialog's under its server wait; on a real X
// server with openbox the pings answered meanwhile), the betting client's
// cache, the period submenu, the print-line helper, the window's place and
// bars, and leaving while the photo index is still loading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>

#include "database_fault.h"
#include "desk_fixture.h"
#include "peer_process.h"
#include "tfcore/ZOrivuDI.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/textline.h"
#include "tfdesk/shell/update.h"
#include "tflogic/db.h"
#include "tflogic/media.h"
#include "tflogic/server_wait.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "held_server.h"
#include "media_peer.h"
#include "web_peer.h"
#include "message_boxes.h"
#include "server_wait_window.h"
#include "wm_close.h"
#include "x_pinger.h"
#include "ui/program.h"
#include "unusable_data_folder.h"

namespace {

using namespace desktest;
using tfdesk::CUpdateCheck;

class DeskStart : public DeskTest {
protected:
    // Starts on a world whose databases lie in `name` beside it, with PATH
    // naming its data folder (the folder beside the program has none).
    fs::path start_with_data_in(const char* test, const std::string& name) {
        fs::path other;
        start(test, [&](const fs::path& root) {
            other = root / name;
            fs::create_directories(other / "data");
            fs::rename(root / "dbf", other / "dbf");
            win::RegKey k;
            k.create("Software\\turfora\\ZQB\\OPTION");
            k.set_string("PATH", win::from_fs_path(other / "data") + "/");
        });
        return other;
    }
};

TEST_F(DeskStart, ASecondCopyBringsTheFirstForwardAndEndsWithoutAWindow) {
    folder = std::make_unique<DeskFolder>("start-second");
    auto peer = desk_peer();
    ASSERT_EQ(ask(*peer, "first"), "0");
    ASSERT_EQ(ask(*peer, "state"), "minimized");
    program = std::make_unique<tfdesk::DeskProgram>();
    EXPECT_FALSE(program->start(guitest::app()));
    EXPECT_EQ(program->frame(), nullptr);
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_TRUE(loop_until([&] { return ask(*peer, "state") == "normal"; }, 5000));
}

TEST_F(DeskStart, WithoutPathTheDataFolderIsBesideTheProgramFolder) {
    start("start-nopath");
    EXPECT_EQ(program->data_folder, "..\\data\\");
    ASSERT_NE(program->frame(), nullptr);
    EXPECT_TRUE(program->frame()->visible());
}

TEST_F(DeskStart, PathNamesTheDataFolder) {
    const fs::path other = start_with_data_in("start-path", "elsewhere");
    EXPECT_EQ(program->data_folder, win::from_fs_path(other / "data") + "/");
    EXPECT_NE(program->frame(), nullptr);
}

// The data folder under a folder whose name holds what a connection string
// or an installer attribute takes for its own syntax: the main program
// opens its databases there, the user's database is made beside them.
TEST_F(DeskStart, ADataFolderUnderAnOddlyNamedFolderOpens) {
    const fs::path other = start_with_data_in("start-oddpath", "a;b \"c\" {d}=e's");
    EXPECT_EQ(program->data_folder, win::from_fs_path(other / "data") + "/");
    ASSERT_NE(program->frame(), nullptr);
    EXPECT_TRUE(program->frame()->visible());
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
    EXPECT_EQ(win::to_fs_path(get_usermdb_path()).parent_path(), other / "dbf");
    EXPECT_TRUE(fs::is_regular_file(win::to_fs_path(get_usermdb_path())));
}

// The first start of a user who has registered nothing: one question that
// names the folder without databases and where the archives go, and offers
// the download program; no window either way.
void first_start(std::unique_ptr<DeskFolder>& folder, std::unique_ptr<tfdesk::DeskProgram>& program, int answer) {
    folder = std::make_unique<DeskFolder>(answer == win::id_yes ? "start-first-yes" : "start-first-no", false);
    fs::remove_all(folder->root / "dbf");
    // The download program's stand-in leaves a mark where it was started.
    const fs::path started = folder->root / "tffetch-started";
    fs::remove(folder->root / "bin" / "tffetch");
    {
        std::ofstream s(folder->root / "bin" / "tffetch");
        s << "#!/bin/sh\ntouch '" << started.string() << "'\n";
    }
    fs::permissions(folder->root / "bin" / "tffetch", fs::perms::owner_all);
    std::vector<Box> asked;
    win::set_message_box_hook([&](void*, std::string_view text, std::string_view caption, unsigned flags) {
        asked.push_back({std::string(text), std::string(caption), flags});
        return answer;
    });
    struct Unhook {
        ~Unhook() { win::set_message_box_hook({}); }
    } unhook;
    program = std::make_unique<tfdesk::DeskProgram>();
    EXPECT_FALSE(program->start(guitest::app()));
    EXPECT_EQ(program->frame(), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    const std::string dbf = win::from_fs_path(folder->root / "dbf");
    const std::string lzh = win::from_fs_path(folder->root / "lzh");
    EXPECT_EQ(asked[0].text, "データがまだ登録されていません。\n"
                             "データベースのフォルダ " + dbf + " にデータベースがありません。\n\n"
                             "データサービスのアーカイブ(*.lzh)をフォルダ " + lzh +
                             " に置き、ﾃﾞｰﾀ登録(tffetch)で登録してください。\n\n"
                             "ﾃﾞｰﾀ登録を起動しますか？");
    EXPECT_EQ(asked[0].flags & win::mb_typemask, win::mb_yesno);
    EXPECT_EQ(asked[0].flags & win::mb_iconmask, win::mb_iconinformation);
    if (answer == win::id_yes)
        EXPECT_TRUE(loop_until([&] { return fs::exists(started); }, 10000)) << "tffetch was not started";
    else
        EXPECT_FALSE(fs::exists(started));
}

TEST_F(DeskStart, WithoutDatabasesTheFirstStartSaysWhereAndOffersTheDownloadProgram) {
    first_start(folder, program, win::id_no);
}

TEST_F(DeskStart, TheFirstStartsOfferTakenStartsTheDownloadProgram) { first_start(folder, program, win::id_yes); }

// A database that is there but cannot be opened is an error, named.
TEST_F(DeskStart, AMainDatabaseThatCannotOpenShowsTheContextsTextWithTheFile) {
    folder = std::make_unique<DeskFolder>("start-broken", false);
    fs::create_directory(folder->root / "dbf" / "zq3db.mdb");
    program = std::make_unique<tfdesk::DeskProgram>();
    EXPECT_FALSE(program->start(guitest::app()));
    EXPECT_EQ(program->frame(), nullptr);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.back().text,
              std::string(ZOrivuDI::msg[1]) + "\n" + win::from_fs_path(folder->root / "dbf" / "zq3db.mdb"));
    EXPECT_EQ(folder->boxes.back().flags & win::mb_iconmask, win::mb_iconerror);
}

// A read-only data folder: the database cannot be opened for writing. The
// first box says so in the user's words, naming the file, under the
// program's name (where SQLite's English stood under the caption "-1");
// the context's own text follows.
TEST_F(DeskStart, AReadOnlyDatabaseFolderIsToldInTheUsersWords) {
    folder = std::make_unique<DeskFolder>("start-readonly");
    testsupport::DatabaseFault fault(folder->root / "dbf", testsupport::DatabaseFault::read_only);
    ASSERT_TRUE(fault.ok());
    fault.arm();
    program = std::make_unique<tfdesk::DeskProgram>();
    EXPECT_FALSE(program->start(guitest::app()));
    EXPECT_EQ(program->frame(), nullptr);
    const std::string file = win::from_fs_path(folder->root / "dbf" / "zq3db.mdb");
    ASSERT_EQ(folder->boxes.size(), 2u);
    EXPECT_EQ(folder->boxes[0].text, file + " に書き込めません。\n"
                                            "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                                            "書き込めるようにしてから、もう一度実行してください。")
        << win::cp932_to_utf8(folder->boxes[0].text);
    EXPECT_EQ(folder->boxes[0].caption, "tfdesk");
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(folder->boxes[1].text, std::string(ZOrivuDI::msg[1]) + "\n" + file);
}

// An installed suite whose user's data folder cannot be used (a file in its
// place): the start says which folder and why in one box with the
// program's name, opens nothing and ends the program with its code.
TEST(DeskDataFolder, AnUnusableDataFolderIsSaidAndTheStartStops) {
    testsupport::UnusableDataFolder unusable;
    testsupport::Boxes boxes;
    tfdesk::DeskProgram program;
    EXPECT_FALSE(program.start(guitest::app()));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, "tfdesk");
    EXPECT_EQ(boxes.seen[0].text, unusable.said());
    EXPECT_EQ(boxes.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(guitest::app().start_code(), ui::exit_data_folder);
    EXPECT_FALSE(std::filesystem::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
    EXPECT_EQ(program.frame(), nullptr);
}

// --- the update list ---------------------------------------------------------------

struct ListCase {
    const char* name;
    std::string list;
    int newer;
};

TEST(DeskUpdateList, VersionsAreComparedNumberByNumberAndTheListIsUntrusted) {
    std::string long_line(2000, 'a');
    long_line += "&tfdesk.exe&99,00,0,0000";
    std::string binary("\x00\xff\x10tfdesk.exe&\x01\x02", 16);
    const ListCase cases[] = {
        {"newer", "tfdesk.exe&10,05,13,0001\n", 1},
        {"equal with LF", "tfdesk.exe&10,05,12,0001\n", 0},
        {"equal with CR LF", "tfdesk.exe&10,05,12,0001\r\n", 0},
        {"equal with &", "tfdesk.exe&10,05,12,0001&\n", 0},
        {"equal at the end", "tfdesk.exe&10,05,12,0001", 0},
        {"9 against 10", "tfdesk.exe&9,99,99,9999\n", 0},
        {"10 against 9", "tffetch.exe&10,00,0,0000\n", 1},
        {"case of the name", "TFDESK.EXE&11,00,0,0000\n", 1},
        {"leading &", "&&tfdesk.exe&&11,00,0,0000\n", 1},
        {"not numbers", "tfdesk.exe&10,05,13,000x\n", 0},
        {"empty version", "tfdesk.exe&\n", 0},
        {"a name twice", "tfdesk.exe&10,05,13,0000\ntfdesk.exe&10,05,12,0009\ntfdesk.exe&10,05,14,0000\n", 2},
        {"names that never count", "zqatup.exe&99,0,0,0\ntfpress.exe&99,0,0,0\npixlib.dll&99\ndirpick.dll&99\n", 0},
        {"a file not installed", "tftheory.exe&99,0,0,0\n", 0},
        {"a 2000-character line", long_line + "\n", 0},
        {"binary", binary, 0},
    };
    for (const ListCase& c : cases) {
        CUpdateCheck check;
        check.entries = {{"tfdesk.exe", "10,05,12,0001", false},
                         {"tffetch.exe", "9,00,0,0000", false},
                         {"tftheory.exe", "-", false},
                         {"zqatup.exe", "1,00,0,0000", false},
                         {"tfpress.exe", "1,00,0,0000", false},
                         {"pixlib.dll", "1,00,0,0000", false},
                         {"dirpick.dll", "1,00,0,0000", false}};
        EXPECT_EQ(check.compare(c.list), c.newer) << c.name;
    }
    CUpdateCheck big;
    big.entries = {{"tfdesk.exe", "1,00,0,0000", false}};
    std::string huge = "tfdesk.exe&99,0,0,0\n" + std::string(tfdesk::update_list_max, '\n');
    EXPECT_EQ(big.compare(huge), 0) << "a list over the limit is no list";
}

TEST(DeskUpdateList, ListedNamesStandForTheFilesOfTheProgramFolder) {
    EXPECT_EQ(tfdesk::local_file_for("tfdesk.exe"), "tfdesk");
    EXPECT_EQ(tfdesk::local_file_for("TFWIRE.DLL"), "libtfwire.so");
    EXPECT_EQ(tfdesk::local_file_for("zqatup.exe"), "");
    EXPECT_EQ(tfdesk::local_file_for("..\\x.exe"), "");
    EXPECT_EQ(tfdesk::local_file_for("readme.txt"), "");
    EXPECT_EQ(CUpdateCheck::suite_file_list().size(), 21u);
}

TEST_F(DeskStart, TheUpdateCheckFetchesTheListAndOnlyTells) {
    // The start-up check's answer comes through the application's loop.
    guitest::app();
    WebPeer web;
    folder = std::make_unique<DeskFolder>("start-update");
    DeskFolder::set_option("HELPSERVER", web.url());
    CUpdateCheck installed;
    installed.read_local_versions();
    ASSERT_FALSE(tfdesk::parse_version(installed.entries[0].version) == std::nullopt)
        << installed.entries[0].version;
    web.set(tfdesk::update_list_path, 200, "tfdesk.exe&99,00,0,0000\r\n");
    EXPECT_EQ(installed.fetch_and_compare(tfdesk::update_list_url()), 1);
    EXPECT_TRUE(installed.listed);
    EXPECT_EQ(installed.failure, "");
    web.set(tfdesk::update_list_path, 404, "tfdesk.exe&99,00,0,0000\r\n");
    EXPECT_EQ(installed.fetch_and_compare(tfdesk::update_list_url()), 0);
    EXPECT_FALSE(installed.listed);
    EXPECT_EQ(installed.failure, "HTTP 404");
    web.big(tfdesk::update_list_path, 1024 * 1024);
    EXPECT_EQ(installed.fetch_and_compare(tfdesk::update_list_url()), 0);
    EXPECT_FALSE(installed.listed);

    // By the option: 0 and 1 tell and go on (nothing is run), once the list
    // has come, at rest; 2 asks nothing.
    web.set(tfdesk::update_list_path, 200, "tfdesk.exe&99,00,0,0000\r\n");
    for (int update : {0, 1}) {
        folder->boxes.clear();
        auto job = tfdesk::update_check_at_start(update);
        ASSERT_NE(job, nullptr) << update;
        EXPECT_TRUE(loop_until([&] { return !job->running(); }));
        ASSERT_EQ(folder->boxes.size(), 1u) << update;
        EXPECT_EQ(folder->boxes[0].text, tfdesk::update_text);
        EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconinformation);
    }
    std::size_t asked = web.requests().size();
    folder->boxes.clear();
    EXPECT_EQ(tfdesk::update_check_at_start(2), nullptr);
    // With the updater's window up nothing is asked either.
    auto peer = desk_peer();
    ASSERT_EQ(ask(*peer, "mark 6"), "1");
    EXPECT_EQ(tfdesk::update_check_at_start(0), nullptr);
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(web.requests().size(), asked);
    // Nothing was renamed or started in the program folder.
    EXPECT_FALSE(fs::exists(folder->root / "bin" / "zqatup"));
}

TEST_F(DeskStart, StartUpTellsOfANewerFileAndGoesOn) {
    WebPeer web;
    // A file of the suite other than the main program that every build of
    // it has: the base library it links.
    web.set(tfdesk::update_list_path, 200, "tfbase.dll&99,00,0,0000\r\n");
    start("start-told", [&](const fs::path&) {
        DeskFolder::set_option("HELPSERVER", web.url());
        DeskFolder::set_option("UPDATE", 0);
    });
    // The window first; the box once the list has come.
    EXPECT_TRUE(frame().visible());
    EXPECT_TRUE(loop_until([&] { return !program->update_check_running(); }));
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, tfdesk::update_text);
    EXPECT_TRUE(frame().visible());
    EXPECT_EQ(web.requests(), std::vector<std::string>{tfdesk::update_list_path});
}

// --- the version dialog ------------------------------------------------------------

TEST_F(DeskStart, TheVersionDialogListsTheFilesAndItsUpdateButtonOnlyTells) {
    WebPeer web;
    web.set(tfdesk::update_list_path, 200, "tfdesk.exe&99,00,0,0000\n");
    start("start-about", [&](const fs::path&) { DeskFolder::set_option("HELPSERVER", web.url()); });
    when_open<tfdesk::CAboutDlg>([&](tfdesk::CAboutDlg& d) {
        EXPECT_EQ(d.text(), "tfdeskのﾊﾞｰｼﾞｮﾝ情報");
        EXPECT_EQ(d.item_text(tfdesk::CAboutDlg::IDC_TITLE), "ターフォラＺＢ５<<新データ対応版>>");
        EXPECT_EQ(d.item_text(tfdesk::CAboutDlg::IDC_VERSION), "version 10.5.12");
        EXPECT_NE(d.item_text(tfdesk::CAboutDlg::IDC_FILES).find("tfdesk"), std::string::npos);
        EXPECT_TRUE(save_shot(d, "about.png"));
        d.button(tfdesk::CAboutDlg::IDC_UPDATE)->click();
    });
    // The button ended the dialog: the command returns.
    frame().run_command(tfdesk::ID_APP_ABOUT);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, tfdesk::update_text);
    EXPECT_EQ(web.requests(), std::vector<std::string>{tfdesk::update_list_path});
    // Nothing newer: it says so.
    web.set(tfdesk::update_list_path, 200, "tfdesk.exe&0,00,0,0000\n");
    folder->boxes.clear();
    when_open<tfdesk::CAboutDlg>([&](tfdesk::CAboutDlg& d) { d.button(tfdesk::CAboutDlg::IDC_UPDATE)->click(); });
    frame().run_command(tfdesk::ID_APP_ABOUT);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "新しいファイルはありません。");
}

// The update list's time-out for one test, its own given back after.
class UpdateListTimeout {
public:
    explicit UpdateListTimeout(int ms) : before_(tfdesk::update_list_timeout()) { tfdesk::set_update_list_timeout(ms); }
    ~UpdateListTimeout() { tfdesk::set_update_list_timeout(before_); }
    UpdateListTimeout(const UpdateListTimeout&) = delete;
    UpdateListTimeout& operator=(const UpdateListTimeout&) = delete;

private:
    int before_;
};

// The version dialog's check waits for the list off the window's thread
// under the progress window: 中止 or Esc while the server holds the list
// ends it with nothing said and the dialog still open; a server that never
// answers ends with the time-out's words.
TEST_F(DeskStart, TheVersionDialogsCheckWaitsStopsAndSaysTheTimeOut) {
    testsupport::HeldServer held;
    start("start-about-wait", [&](const fs::path&) { DeskFolder::set_option("HELPSERVER", held.url("http", "")); });
    const UpdateListTimeout timeout(60000);
    enum class Stop { button, esc };
    for (Stop how : {Stop::button, Stop::esc}) {
        SCOPED_TRACE(how == Stop::button ? "中止" : "Esc");
        folder->boxes.clear();
        const int asked = held.accepted();
        bool looked = false, open_after = false;
        when_open<tfdesk::CAboutDlg>([&](tfdesk::CAboutDlg& d) {
            testsupport::when_waiting([&] { return held.accepted() > asked; }, [&](ui::Dialog& w) {
                looked = true;
                QPushButton* stop = testsupport::stop_button(w);
                ASSERT_NE(stop, nullptr);
                EXPECT_EQ(w.item(ui::id::cancel)->text(), "中止");
                if (how == Stop::button) {
                    EXPECT_TRUE(save_shot(w, "about_update_wait.png"));
                    stop->click();
                } else {
                    testsupport::press_key(w, Qt::Key_Escape);
                }
            });
            d.button(tfdesk::CAboutDlg::IDC_UPDATE)->click();
            open_after = d.is_created() && d.visible();
            d.end_dialog(ui::id::cancel);
        });
        frame().run_command(tfdesk::ID_APP_ABOUT);
        EXPECT_TRUE(looked);
        EXPECT_TRUE(open_after) << "a stop leaves the dialog open";
        EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
        EXPECT_EQ(held.accepted(), asked + 1);
    }
    tfdesk::set_update_list_timeout(400);
    folder->boxes.clear();
    when_open<tfdesk::CAboutDlg>([&](tfdesk::CAboutDlg& d) { d.button(tfdesk::CAboutDlg::IDC_UPDATE)->click(); });
    frame().run_command(tfdesk::ID_APP_ABOUT);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "最新のファイルを確認できませんでした。\n操作がタイムアウトしました。 [CODE=12002]")
        << win::cp932_to_utf8(folder->boxes[0].text);
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconwarning);
}

// The start-up check asks for the list off the window's thread, with no
// window of its own: the main window is up and takes its turns while a
// server holds the list, and the program's end stops the ask at once. A
// list that could not be read says nothing at start (a user without the
// help server would hear it at every start).
TEST_F(DeskStart, TheStartUpCheckAsksWhileTheWindowAnswersAndSaysNothingOfAFailure) {
    testsupport::HeldServer held;
    const UpdateListTimeout timeout(60000);
    start("start-update-held", [&](const fs::path&) {
        DeskFolder::set_option("HELPSERVER", held.url("http", ""));
        DeskFolder::set_option("UPDATE", 0);
    });
    EXPECT_TRUE(frame().visible());
    EXPECT_TRUE(program->update_check_running());
    EXPECT_EQ(server_wait_window(), 0u) << "no progress window";
    int turns = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { turns += program->update_check_running() ? 1 : 0; });
    timer.start();
    EXPECT_TRUE(loop_until([&] { return turns >= 10 && held.accepted() >= 1; }));
    EXPECT_TRUE(program->update_check_running());
    const auto at = std::chrono::steady_clock::now();
    program.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::seconds(20)) << "the held ask ended with the program";
    EXPECT_TRUE(folder->boxes.empty());

    // A server that refuses the connection: nothing said.
    folder.reset();
    const int nobody = [] {
        testsupport::HeldServer gone;
        return gone.port();
    }();
    start("start-update-refused", [&](const fs::path&) {
        DeskFolder::set_option("HELPSERVER", "http://127.0.0.1:" + std::to_string(nobody));
        DeskFolder::set_option("UPDATE", 0);
    });
    EXPECT_TRUE(loop_until([&] { return !program->update_check_running(); }));
    guitest::app().process_events();
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// On a real X server with openbox: the main window answers every ping of
// the window manager within a second while the start-up check and then the
// version dialog's wait for a server that never answers, to their
// time-outs; the dialog's ends with the time-out's words.
TEST_F(DeskStart, OnX11EveryPingIsAnsweredWhileTheUpdateChecksWait) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    if (!fs::exists(testsupport::xping_program())) GTEST_SKIP() << "xping was not built";
    testsupport::HeldServer held;
    const UpdateListTimeout timeout(5000);
    start("start-update-ping", [&](const fs::path&) {
        DeskFolder::set_option("HELPSERVER", held.url("http", ""));
        DeskFolder::set_option("UPDATE", 0);
    });
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget* top = frame().widget();
    ASSERT_TRUE(loop_until([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }, 30000));
    testsupport::Pinger pinger({"--threshold", "1000", "--each", std::to_string(top->winId())});
    ASSERT_TRUE(loop_until([&] { return pinger.answers() >= 5; }, 30000));
    EXPECT_TRUE(loop_until([&] { return !program->update_check_running(); }, 30000));
    EXPECT_TRUE(folder->boxes.empty());

    tfdesk::set_update_list_timeout(3000);
    const int before = pinger.answers();
    when_open<tfdesk::CAboutDlg>([&](tfdesk::CAboutDlg& d) { d.button(tfdesk::CAboutDlg::IDC_UPDATE)->click(); });
    frame().run_command(tfdesk::ID_APP_ABOUT);
    EXPECT_GE(pinger.answers() - before, 10) << "the pings of three seconds were answered meanwhile";
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_NE(folder->boxes[0].text.find("[CODE=12002]"), std::string::npos) << win::cp932_to_utf8(folder->boxes[0].text);
    const int after = pinger.answers();
    ASSERT_TRUE(loop_until([&] { return pinger.answers() >= after + 3; }, 30000));
    pinger.expect_answered_within_a_second();
}

// --- the betting client's cache ---------------------------------------------------

void age_file(const fs::path& p, int days) {
    std::ofstream(p) << "cached";
    struct utimbuf t {};
    t.actime = t.modtime = std::time(nullptr) - days * 24 * 3600;
    ASSERT_EQ(utime(p.c_str(), &t), 0);
}

TEST_F(DeskStart, CacheDaysRemoveOlderCacheFilesOfTheDefaultFolder) {
    start("start-cache", [](const fs::path& root) {
        fs::create_directories(root / "patdata");
        age_file(root / "patdata" / "old.dat", 3);
        age_file(root / "patdata" / "new.dat", 0);
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\VORUV\\option");
        k.set_dword("CACHEDAY", 2);
    });
    EXPECT_FALSE(fs::exists(folder->root / "patdata" / "old.dat"));
    EXPECT_TRUE(fs::exists(folder->root / "patdata" / "new.dat"));
}

// --- the period submenu -----------------------------------------------------------

std::shared_ptr<ui::Menu> sire_menu_with_years(int first, int last) {
    guitest::app();
    tfdesk::register_resources();
    auto m = ui::res::load_menu(tfdesk::IDM_SIRE);
    tfdesk::add_period_menu(*m, first, last);
    return m;
}

TEST(DeskPeriods, YearsHaveCommandsOfTheirOwnThatTurnBackIntoPeriods) {
    for (auto [first, last] : {std::pair{2001, 2008}, std::pair{1984, 2008}}) {
        auto m = sire_menu_with_years(first, last);
        ui::Menu* periods = m->sub_menu(7)->sub_menu(0);
        ASSERT_NE(periods, nullptr);
        int years = last - first + 1;
        ASSERT_EQ(periods->count(), 6 + years);
        EXPECT_EQ(periods->at(0).text, "過去１ヶ月");
        EXPECT_EQ(periods->at(5).text, "過去３年");
        EXPECT_EQ(periods->at(6).text, std::to_string(last) + "年");
        EXPECT_EQ(periods->at(5 + years).text, std::to_string(first) + "年");
        for (int i = 0; i < periods->count(); ++i) {
            int id = periods->item_id(i);
            EXPECT_FALSE(id >= 32884 && id <= 32929) << id << " is another command's";
            auto p = tfdesk::period_of_command(id);
            ASSERT_TRUE(p) << id;
            EXPECT_EQ(tfdesk::period_command(*p), id);
            if (i >= 6) {
                EXPECT_EQ(*p, (tfdesk::Period{2, last - (i - 6)}));
            }
        }
    }
    EXPECT_EQ(tfdesk::period_of_command(tfdesk::ID_PERIOD_1M + 2), (tfdesk::Period{1, 6}));
    EXPECT_FALSE(tfdesk::period_of_command(tfdesk::ID_TFWAGER_DATA));
    // Unknown years add no year items.
    auto none = sire_menu_with_years(-1, -1);
    EXPECT_EQ(none->sub_menu(7)->sub_menu(0)->count(), 6);
}

// --- a text in a print line -------------------------------------------------------

TEST(DeskPrintLine, TextsAreAlignedInTheirFieldAndNeverPastIt) {
    struct Case {
        int align;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {0, "abc", "..abc........"}, {1, "abc", ".....abc....."}, {2, "abc", ".........abc."},
        {3, "abc", "............."}, {1, "漢字", ".....漢字...."},  {0, "abcdefghijkl", "..abcdefghij."},
        {2, "abcdefghijkl", "..abcdefghij."}, {0, "abcdefghi漢", "..abcdefghi.."},
    };
    for (const Case& c : cases) {
        char line[14];
        std::memset(line, '.', 13);
        line[13] = '\0';
        tfdesk::put_text_aligned(line, 2, 10, c.align, c.text);
        EXPECT_STREQ(line, c.line) << c.align << " " << c.text;
    }
}

// --- the window's place and bars --------------------------------------------------

TEST_F(DeskStart, DamagedPlacementAndBarStateLeaveTheDefaults) {
    start("start-garbage", [](const fs::path&) {
        DeskFolder::set_setting("Settings", "WindowPos", "2:3:x:0:0:0:0:0:99999999:1");
        DeskFolder::set_setting("ControlBars\\State", "Bar59392", "Visible=\x01garbage");
    });
    EXPECT_TRUE(frame().visible());
    EXPECT_FALSE(frame().minimized());
    EXPECT_TRUE(frame().m_wndToolBar.visible());
    EXPECT_TRUE(frame().m_wndStatusBar.visible());
    EXPECT_TRUE(frame().m_wndExtBar.visible());
}

TEST_F(DeskStart, AFrameClosedMaximisedOpensMaximisedAndKeepsItsBars) {
    start("start-maximised");
    frame().show_bar(&frame().m_wndToolBar, false);
    frame().show(ui::sw::show_maximized);
    guitest::app().process_events();
    frame().send(ui::msg::close);
    auto p = ui::parse_placement(DeskFolder::setting("Settings", "WindowPos"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->flags & ui::wpf::restore_to_maximized);
    // The next frame takes the stored state (a program starts once a
    // process, so the frame is made again here).
    program->m_nMainShowCmd = ui::sw::show_normal;
    tfdesk::CMainFrame again;
    ASSERT_TRUE(again.open());
    EXPECT_EQ(program->m_nMainShowCmd, ui::sw::show_maximized);
    again.show(program->m_nMainShowCmd);
    EXPECT_FALSE(again.m_wndToolBar.visible());
    EXPECT_TRUE(again.m_wndStatusBar.visible());
    again.destroy();
}

// --- leaving while the photo index loads ------------------------------------------

TEST_F(DeskStart, LeavingWhileThePhotoIndexLoadsWaitsForTheLoaderBeforeFreeingIt) {
    folder = std::make_unique<DeskFolder>("start-photo");
    MediaPeer media(folder->root / "media");
    ASSERT_EQ(media.cmd("INDEX 200 " + MediaPeer::hex("1234567200801051234568200801063")), "OK");
    ASSERT_EQ(media.cmd("HOLD"), "OK");
    program = std::make_unique<tfdesk::DeskProgram>();
    // The loader begins only once the program is leaving, and its request
    // hangs until it has arrived at the server.
    std::promise<void> leaving;
    std::shared_future<void> left = leaving.get_future().share();
    program->photo_loader = [left] {
        left.wait();
        read_photoindex();
    };
    ASSERT_TRUE(program->start(guitest::app()));
    std::thread server([&] {
        while (!program->stopping()) std::this_thread::yield();
        leaving.set_value();
        media.cmd("WAITHELD");
        media.cmd("GO");
    });
    program->stop();
    EXPECT_FALSE(program->photo_loader_running()) << "the loader outlived the program";
    server.join();
    // Whatever the loader did, it has done it now: nothing of its index is left.
    ASSERT_TRUE(loop_until([&] { return !program->photo_loader_running(); }));
    EXPECT_EQ(get_photoindex("1234567", "20080105"), nullptr) << "an index loaded after the release was kept";
}

}  // namespace
