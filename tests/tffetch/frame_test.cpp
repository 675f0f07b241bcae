// The download program's window, offscreen, on folders of the test's own:
// dropped files, the archives waiting at start, the message window's limit,
// the options and overwrite dialogs, the tabs, closing while busy and the
// window's place, the open dialog, a second copy and the start-up
// refusals (real peer programs through the coordination of the suite); the
// menu titles of a new window clicked, a waiting name without a CP932 form
// and the toolbar after a run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QDropEvent>
#include <QKeyEvent>
#include <QToolBar>
#include <QUrl>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

#include "frame_fixture.h"
#include "lha/archive.h"
#include "recwriter.h"
#include "tffetch/dialogs.h"
#include "tflogic/coord.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/message.h"
#include "ui/shell.h"
#include "win/text.h"
#include "message_boxes.h"
#include "ui/program.h"
#include "unusable_data_folder.h"

namespace {

using namespace fetchtest;
using tffetch::CMainFrame;
using tffetch::CTffetchDoc;
using tffetch::FetchProgram;

// A file with its last change set to a day (yyyymmdd, local noon).
void touch(const fs::path& p, int day) {
    std::ofstream(p) << "x";
    std::tm tm{};
    tm.tm_year = day / 10000 - 1900;
    tm.tm_mon = day / 100 % 100 - 1;
    tm.tm_mday = day % 100;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    struct utimbuf t {};
    t.actime = t.modtime = std::mktime(&tm);
    ASSERT_EQ(utime(p.c_str(), &t), 0);
}

// The rows of the file page: state and path. Texts here are CP932, as the
// test's own literals are.
std::vector<std::pair<std::string, std::string>> rows(CMainFrame& f) {
    std::vector<std::pair<std::string, std::string>> r;
    ui::ListView* l = f.view().m_filePage.list();
    for (int i = 0; i < l->item_count(); ++i) r.emplace_back(l->item_text(i, 0), l->item_text(i, 1));
    return r;
}

// Runs the event loop as the program does (it waits, and the bars are
// brought up to date when it has nothing to do) until pred holds, at most ms.
bool loop_until(const std::function<bool()>& pred, int ms) {
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pred()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(10);
    limit.setSingleShot(true);
    limit.start(ms);
    if (!pred()) loop.exec();
    return pred();
}

bool enabled(CMainFrame& f, int id) {
    ui::CmdUI ui(id);
    ui::route_update(f, ui);
    return ui.enabled().value_or(false);
}

class FetchFrame : public ::testing::Test {
protected:
    // prepare runs on the folder before the program starts.
    void start(const std::string& name, const std::function<void(const fs::path& root)>& prepare = {}) {
        folder = std::make_unique<FetchFolder>(name);
        if (prepare) prepare(folder->root);
        program = std::make_unique<FetchProgram>();
        ASSERT_TRUE(program->start(guitest::app()));
        guitest::app().process_events();
    }
    void TearDown() override {
        program.reset();
        folder.reset();
    }
    CMainFrame& frame() { return *program->frame(); }
    CTffetchDoc& doc() { return *program->doc(); }
    std::string path(const fs::path& p) const { return win::from_fs_path(p); }

    std::unique_ptr<FetchFolder> folder;
    std::unique_ptr<FetchProgram> program;
};

TEST_F(FetchFrame, DropsListOnlyLzhFilesAndCtrlAppends) {
    start("frame-drop");
    fs::path d = folder->root / "drop";
    fs::create_directories(d);
    // b.LZH is a day older than a.lzh: the day decides before the name.
    touch(d / "a.lzh", 20080112);
    touch(d / "b.LZH", 20080105);
    touch(d / "c.Lzh", 20080105);
    touch(d / "d.txt", 20080105);
    touch(d / "e.lzh", 20080112);
    touch(d / "F.lzh", 20080112);
    auto drop = [&](std::vector<std::string> names, bool ctrl) {
        std::vector<std::string> full;
        for (auto& n : names) full.push_back((d / n).string());
        ui::drop_files(frame(), full, {10, 10}, ctrl);
    };

    drop({"a.lzh", "b.LZH", "c.Lzh", "d.txt"}, false);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(d / "b.LZH")}, {"未登録", path(d / "a.lzh")}}));
    EXPECT_EQ(doc().m_arcMove, (std::vector<unsigned>{0, 0}));
    EXPECT_TRUE(enabled(frame(), tffetch::ID_REGISTER));
    EXPECT_TRUE(enabled(frame(), tffetch::ID_CLEAR));

    // With Ctrl the drop is added to the list, in order: day, then the
    // path in lower case.
    drop({"F.lzh", "e.lzh"}, true);
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(d / "b.LZH")},
                                   {"未登録", path(d / "a.lzh")},
                                   {"未登録", path(d / "e.lzh")},
                                   {"未登録", path(d / "F.lzh")}}));
    EXPECT_EQ(doc().m_arcCount, 4);
    // The entry being registered is the one selected row.
    for (int at : {2, 0}) {
        doc().m_regIndex = at;
        doc().refresh(tffetch::update_one_file);
        EXPECT_EQ(frame().view().m_filePage.list()->selected_items(), std::vector<int>{at});
    }
    doc().m_arcStates[0] = tffetch::arc_registered;
    doc().m_arcStates[2] = 7;
    EXPECT_EQ(rows(frame())[0].first, "登録済");
    EXPECT_EQ(rows(frame())[2].first, "状態不明");
    doc().m_arcStates[0] = doc().m_arcStates[2] = tffetch::arc_waiting;

    // Without Ctrl it replaces the list, which only counts the new batch.
    drop({"e.lzh"}, false);
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(d / "e.lzh")}}));
    EXPECT_EQ(doc().m_arcCount, 1);

    // A drop from the desktop reaches the window the same way.
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((d / "a.lzh").string())),
                      QUrl::fromLocalFile(QString::fromStdString((d / "d.txt").string()))});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(frame().widget(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(frame().widget(), &drop);
    }
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(d / "a.lzh")}, {"未登録", path(d / "e.lzh")}}));

    // Nothing is taken while a job runs.
    doc().m_busy = 1;
    drop({"a.lzh"}, false);
    EXPECT_EQ(doc().m_arcCount, 2);
    EXPECT_FALSE(enabled(frame(), tffetch::ID_REGISTER));
    EXPECT_FALSE(enabled(frame(), tffetch::ID_FILE_OPEN));
    doc().m_busy = 0;

    // A name CP932 cannot hold is listed whole (F9 and each byte of the
    // emoji); one the window system could not read (it shows bytes that are
    // no UTF-8 as U+FFFD) names no file: skipped with a message line.
    std::string horse = "\xF0\x9F\x90\x8E.lzh", unread = "x\xFF.lzh";
    touch(d / horse, 20080105);
    touch(d / unread, 20080105);
    drop({horse, unread, "a.lzh"}, false);
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(d) + "/\xF9\xF0\xF9\x9F\xF9\x90\xF9\x8E.lzh"},
                                   {"未登録", path(d / "a.lzh")}}));
    ui::ListBox* lines = frame().view().m_messagePage.lines();
    ASSERT_EQ(lines->count(), 1);
    // Shown as the window system shows it: U+FFFD for the byte.
    EXPECT_NE(win::cp932_to_utf8(lines->text_at(0)).find("/x\xEF\xBF\xBD.lzh " +
                                                         win::cp932_to_utf8("は名前に扱えない文字があるため登録しません。")),
              std::string::npos)
        << win::cp932_to_utf8(lines->text_at(0));
}

TEST_F(FetchFrame, ArchivesWaitingAtStartAreListedWithoutAClick) {
    start("frame-waiting", [](const fs::path& root) {
        touch(root / "lzh" / "zq_20080112.lzh", 20080112);
        touch(root / "lzh" / "ZQ_20080105.LZH", 20080105);  // matched without regard to case
        touch(root / "lzh" / "zq_note.txt", 20080105);
        fs::create_directories(root / "lzh" / "x.lzh");
    });
    ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_arcCount == 2; }, 10000));
    using Rows = std::vector<std::pair<std::string, std::string>>;
    fs::path lzh = folder->root / "lzh";
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(lzh / "ZQ_20080105.LZH")}, {"未登録", path(lzh / "zq_20080112.lzh")}}));
    // Taken from the download folder: moved to the save folder after registration.
    EXPECT_EQ(doc().m_arcMove, (std::vector<unsigned>{1, 1}));
    EXPECT_TRUE(enabled(frame(), tffetch::ID_IMPORT));
    // The command lists them again after the list was changed.
    doc().RestartList(0);
    doc().AddArchive({}, 0);
    EXPECT_EQ(doc().m_arcCount, 0);
    frame().run_command(tffetch::ID_IMPORT);
    EXPECT_EQ(doc().m_arcCount, 2);
}

TEST_F(FetchFrame, AFolderOrAFifoNamedLikeAnArchiveIsNoWaitingArchive) {
    start("frame-folder", [](const fs::path& root) {
        for (const auto& name : {"x.lzh", "y.LZH"}) fs::create_directories(root / "lzh" / name);
        // Opening a FIFO waits for a writer: it is never taken for an archive.
        ASSERT_EQ(::mkfifo((root / "lzh" / "f.lzh").c_str(), 0600), 0);
    });
    EXPECT_FALSE(CMainFrame::archive_waiting());
    EXPECT_FALSE(enabled(frame(), tffetch::ID_IMPORT));
    frame().run_command(tffetch::ID_IMPORT);
    EXPECT_EQ(doc().m_arcCount, 0);
    EXPECT_EQ(frame().view().m_filePage.list()->item_count(), 0);
    // A file arriving later makes the command available.
    touch(folder->root / "lzh" / "z.lzh", 20080105);
    EXPECT_TRUE(enabled(frame(), tffetch::ID_IMPORT));
}

TEST_F(FetchFrame, EveryMenuTitleOfTheNewWindowOpensItsMenuWhenClicked) {
    start("frame-menu");
    QWidget* top = frame().widget();
    QMenuBar* bar = frame().menu_bar();
    ASSERT_NE(bar, nullptr);
    // ﾌｧｲﾙ, 登録, 表示, ﾃﾞｰﾀﾍﾞｰｽ･ﾂｰﾙ, その他, ﾍﾙﾌﾟ: backup, restore and the
    // options are reached only here.
    ASSERT_EQ(bar->actions().size(), 6);
    for (QAction* title : bar->actions()) {
        SCOPED_TRACE(title->text().toStdString());
        QPoint at = bar->mapTo(top, bar->actionGeometry(title).center());
        // What lies over it would take the click (a toolbar button runs its
        // command, the open dialog waits): covered is failed without clicking.
        QWidget* hit = top->childAt(at);
        if (hit != bar) {
            ADD_FAILURE() << "covered by " << (hit ? hit->metaObject()->className() : "nothing");
            continue;
        }
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(guitest::app().run_until([&] { return QApplication::activePopupWidget() == title->menu(); }, 5000));
        if (QWidget* open = QApplication::activePopupWidget()) open->close();
        guitest::app().process_events();
    }
}

TEST_F(FetchFrame, ANameCp932CannotHoldInTheDownloadFolderIsListedAndRegisters) {
    const std::string horse = "\xF0\x9F\x90\x8E.lzh";
    start("frame-badname", [&](const fs::path& root) {
        // Two whole archives, each with a jockey of its own; the horse's
        // name has no CP932 form.
        for (const auto& [file, code] : {std::pair<std::string, const char*>{"a.lzh", "J0001"}, {horse, "J0002"}}) {
            std::string rider = recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", "A").set("MKDATE", 20240105).str();
            std::vector<lha::Entry> e{{"zol_kis.zq3", rider, 0}};
            ASSERT_TRUE(lha::pack_entries(win::from_fs_path(root / "lzh" / file), e));
        }
    });
    ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_arcCount >= 2; }, 10000));
    fs::path lzh = folder->root / "lzh";
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The name carried whole: F9 and each byte of the emoji.
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(lzh) + "/a.lzh"},
                                   {"未登録", path(lzh) + "/\xF9\xF0\xF9\x9F\xF9\x90\xF9\x8E.lzh"}}));
    ui::ListBox* lines = frame().view().m_messagePage.lines();
    for (int i = 0; i < lines->count(); ++i)
        EXPECT_EQ(lines->text_at(i).find("扱えない"), std::string::npos) << win::cp932_to_utf8(lines->text_at(i));

    // The toolbar at rest, then its registration button clicked: both
    // register and move to the save folder under their own names.
    auto& tools = frame().m_wndToolBar;
    auto at_rest = [&] { return tools.button_enabled(tffetch::ID_FILE_OPEN) && !tools.button_enabled(tffetch::ID_STOP); };
    ASSERT_TRUE(loop_until(at_rest, 5000));
    ASSERT_TRUE(tools.button_enabled(tffetch::ID_REGISTER));
    auto* bar = static_cast<QToolBar*>(tools.widget());
    QAction* reg = nullptr;
    for (QAction* a : bar->actions())
        if (a->data().toInt() == tffetch::ID_REGISTER) reg = a;
    ASSERT_NE(reg, nullptr);
    QTest::mouseClick(bar->widgetForAction(reg), Qt::LeftButton);
    EXPECT_EQ(doc().m_busy, 0);
    EXPECT_TRUE(fs::exists(folder->root / "lzhback" / "a.lzh"));
    EXPECT_TRUE(fs::exists(folder->root / "lzhback" / horse));
    EXPECT_FALSE(fs::exists(lzh / horse));
    EXPECT_EQ(doc().m_arcCount, 0);
    EXPECT_TRUE(folder->boxes.empty());
    // Both jockeys are in the database (plain SQL).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder->root / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from ZQJOCKEY where BKISYCD in ('J0001', 'J0002')", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // With nothing more happening, the toolbar leaves the busy state the run
    // showed it in.
    EXPECT_TRUE(loop_until(at_rest, 5000));
}

// The program folder below a folder whose name CP932 holds (テスト) or
// cannot hold (é, an emoji, bytes that are no UTF-8, a backslash): the
// waiting archive is listed, the code files beside the programs fill the
// new database's code tables, and the databases are made in the real dbf/
// beside the program folder.
TEST_F(FetchFrame, AProgramFolderUnderAFolderCp932CannotHoldFindsItsFiles) {
    auto utf8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
    const std::string names[] = {utf8(u8"テスト"), utf8(u8"jos\u00e9"), "\xF0\x9F\x98\x80", "bad\xFF\xFE", "back\\slash"};
    // The racecourses' shipped file: one code and name a line.
    std::ifstream codes(fs::path(TURFORA_BINARY_DIR) / "bin" / "codes" / "basyo.txt", std::ios::binary);
    const std::string basyo((std::istreambuf_iterator<char>(codes)), {});
    const auto racecourses = std::count(basyo.begin(), basyo.end(), '\n');
    ASSERT_GT(racecourses, 0);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        start("frame-odd-" + name, [](const fs::path& root) {
            std::string rider = recwriter::Record("jockey").set("BKISYCD", "J0001").set("KISYU", "A").set("MKDATE", 20240105).str();
            std::vector<lha::Entry> e{{"zol_kis.zq3", rider, 0}};
            ASSERT_TRUE(lha::pack_entries(win::from_fs_path(root / "lzh" / "a.lzh"), e));
        });
        const fs::path root = folder->root;
        ASSERT_NE(root.filename().string().find(name), std::string::npos);
        ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_arcCount == 1; }, 10000)) << "the archive is listed";
        frame().run_command(tffetch::ID_REGISTER);
        EXPECT_EQ(doc().m_arcCount, 0);
        ui::ListBox* lines = frame().view().m_messagePage.lines();
        for (int i = 0; i < lines->count(); ++i)
            EXPECT_EQ(lines->text_at(i).find("読み込めませんでした"), std::string::npos) << win::cp932_to_utf8(lines->text_at(i));
        EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.empty() ? "" : folder->boxes[0].text);
        EXPECT_TRUE(fs::exists(root / "lzhback" / "a.lzh"));
        program.reset();
        // Plain SQL on the database made beside the program folder.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((root / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        for (const auto& [sql, want] : {std::pair<const char*, long>{"select count(*) from ZQBASYO", racecourses},
                                        {"select count(*) from ZQJOCKEY where BKISYCD = 'J0001'", 1}}) {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sql;
            EXPECT_EQ(sqlite3_column_int64(st, 0), want) << sql;
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        EXPECT_TRUE(fs::exists(root / "dbf" / "khsdb3.mdb"));
        folder.reset();
    }
}

// Ctrl+Break as an X keyboard sends it (Break, a key Qt has no name for,
// with Ctrl) stops the run after the archive in hand, as 中断 does.
TEST_F(FetchFrame, CtrlBreakStopsTheRunAfterTheArchiveInHand) {
    start("frame-break", [&](const fs::path& root) {
        for (const char* name : {"a.lzh", "b.lzh"}) {
            std::string rider =
                recwriter::Record("jockey").set("BKISYCD", "J0001").set("KISYU", "A").set("MKDATE", 20240105).str();
            std::vector<lha::Entry> e{{"zol_kis.zq3", rider, 0}};
            ASSERT_TRUE(lha::pack_entries(win::from_fs_path(root / "lzh" / name), e));
        }
    });
    ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_arcCount >= 2; }, 10000));
    fs::path lzh = folder->root / "lzh";
    using Rows = std::vector<std::pair<std::string, std::string>>;
    ASSERT_EQ(rows(frame()), (Rows{{"未登録", path(lzh / "a.lzh")}, {"未登録", path(lzh / "b.lzh")}}));
    auto& tools = frame().m_wndToolBar;
    ASSERT_TRUE(loop_until([&] { return tools.button_enabled(tffetch::ID_REGISTER); }, 5000));
    // The key waits in the queue for the run's first pass of the pump.
    QWidget* focus = QApplication::focusWidget();
    QCoreApplication::postEvent(focus && focus->window() == frame().widget() ? focus : frame().widget(),
                                new QKeyEvent(QEvent::KeyPress, 0, Qt::ControlModifier, 127, 0xFF6B, 4));
    auto* bar = static_cast<QToolBar*>(tools.widget());
    QAction* reg = nullptr;
    for (QAction* a : bar->actions())
        if (a->data().toInt() == tffetch::ID_REGISTER) reg = a;
    ASSERT_NE(reg, nullptr);
    QTest::mouseClick(bar->widgetForAction(reg), Qt::LeftButton);
    EXPECT_EQ(doc().m_busy, 0);
    std::vector<std::string> said;
    ui::ListBox* lines = frame().view().m_messagePage.lines();
    for (int i = 0; i < lines->count(); ++i) said.push_back(lines->text_at(i).substr(12));
    EXPECT_NE(std::find(said.begin(), said.end(), "中断が指示されました。"), said.end());
    EXPECT_TRUE(fs::exists(folder->root / "lzhback" / "a.lzh"));
    EXPECT_TRUE(fs::exists(lzh / "b.lzh")) << "b was registered after the stop";
    EXPECT_EQ(rows(frame()), (Rows{{"未登録", path(lzh / "b.lzh")}}));
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(FetchFrame, WithLine100TheNewestHundredLinesStayAndTheLastIsSelected) {
    start("frame-lines", [](const fs::path&) { FetchFolder::set_option("LINE", 100); });
    tffetch::CTffetchView& v = frame().view();
    EXPECT_EQ(v.m_lineLimit, 100);
    ui::ListBox* lb = v.m_messagePage.lines();
    for (int i = 1; i <= 101; ++i) v.add_message("行" + std::to_string(i));
    ASSERT_EQ(lb->count(), 100);
    std::string first = lb->text_at(0);
    std::string last = lb->text_at(99);
    // "[hh:mm:ss]: " before each text.
    ASSERT_EQ(first.size(), 12 + std::string("行2").size());
    EXPECT_EQ(first[0], '[');
    EXPECT_EQ(first.substr(9, 3), "]: ");
    EXPECT_EQ(first.substr(12), "行2");
    EXPECT_EQ(last.substr(12), "行101");
    EXPECT_EQ(lb->cur_sel(), 99);
    EXPECT_EQ(frame().m_wndStatusBar.pane_text(0), "行101");
}

// During a run the view takes its lines together; the list then holds
// what one line at a time leaves: the newest hundred, the last selected,
// its text in the status bar.
TEST_F(FetchFrame, LinesOfARunAreTakenTogetherAndLeaveTheSameList) {
    start("frame-run-lines", [](const fs::path&) { FetchFolder::set_option("LINE", 100); });
    tffetch::CTffetchView& v = frame().view();
    doc().m_busy = 1;
    for (int i = 1; i <= 250; ++i) v.add_message("行" + std::to_string(i));
    ui::ListBox* lb = v.m_messagePage.lines();
    ASSERT_EQ(lb->count(), 100);
    EXPECT_EQ(lb->text_at(0).substr(12), "行151");
    EXPECT_EQ(lb->text_at(99).substr(12), "行250");
    EXPECT_EQ(lb->cur_sel(), 99);
    v.flush_messages();
    EXPECT_EQ(frame().m_wndStatusBar.pane_text(0), "行250");
    // More lines after a first showing join the hundred.
    for (int i = 251; i <= 260; ++i) v.add_message("行" + std::to_string(i));
    lb = v.m_messagePage.lines();
    ASSERT_EQ(lb->count(), 100);
    EXPECT_EQ(lb->text_at(0).substr(12), "行161");
    EXPECT_EQ(lb->text_at(99).substr(12), "行260");
    doc().m_busy = 0;
}

// A run's lines as a person reaches them on the message page: the newest
// LINE of 12,000 lines, the oldest at the top of the list, scrolled to and
// moved to by the keys, and each copied with Ctrl+C as it stands.
TEST_F(FetchFrame, EveryLineKeptIsReachedByScrollingAndKeysAndCopied) {
    start("frame-long-run");
    tffetch::CTffetchView& v = frame().view();
    ASSERT_EQ(v.m_lineLimit, 5000);
    doc().m_busy = 1;
    for (int i = 1; i <= 12000; ++i) v.add_message("行" + std::to_string(i));
    doc().m_busy = 0;
    v.flush_messages();
    frame().widget()->resize(900, 600);
    v.select_tab(1);
    guitest::app().pump_waiting();

    ui::ListBox* lb = v.m_messagePage.lines();
    ASSERT_EQ(lb->count(), 5000);
    EXPECT_EQ(lb->text_at(0).substr(12), "行7001");
    EXPECT_EQ(lb->text_at(4999).substr(12), "行12000");
    auto* list = static_cast<QAbstractItemView*>(lb->widget());
    auto in_view = [&](int row) {
        QCoreApplication::processEvents();
        return list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 0)));
    };
    EXPECT_EQ(lb->cur_sel(), 4999);
    EXPECT_TRUE(in_view(4999)) << "the newest line is in view";
    EXPECT_FALSE(in_view(0));
    // The scroll bar reaches the oldest line.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->minimum());
    EXPECT_TRUE(in_view(0));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_TRUE(in_view(4999));

    // Home, End and Ctrl+C on the list, as a person presses them.
    auto copied = [&] {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };
    auto text = [](const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); };
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(lb->cur_sel(), 0);
    EXPECT_TRUE(in_view(0));
    QString first = copied();
    EXPECT_TRUE(first.startsWith("[") && first.endsWith(text(u8"]: 行7001"))) << first.toStdString();
    EXPECT_EQ(first.size(), 12 + 5);
    fs::path shots = guitest::artefact_dir("fetch");
    EXPECT_TRUE(frame().widget()->grab().save(QString::fromStdString((shots / "messages-oldest.png").string())));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(lb->cur_sel(), 4999);
    EXPECT_TRUE(in_view(4999));
    EXPECT_TRUE(copied().endsWith(text(u8"]: 行12000")));
    QTest::keyClick(list, Qt::Key_PageUp);
    const int up = lb->cur_sel();
    EXPECT_LT(up, 4999);
    EXPECT_TRUE(in_view(up));
    EXPECT_TRUE(copied().endsWith(text(u8"]: 行") + QString::number(7001 + up)));
}

// The status bar's progress control: during a run its position shows and
// it hides with the lines, at a showing (each change of the bar between two
// showings would draw it, and on X ask the server for the pointer); a job
// that ends leaves it hidden; with no job running every change shows at
// once.
TEST_F(FetchFrame, TheBarShowsAndHidesWithTheLinesDuringARun) {
    start("frame-bar");
    tffetch::CTffetchView& v = frame().view();
    ui::ProgressBar& bar = *frame().m_progress;
    EXPECT_FALSE(bar.visible());
    doc().m_busy = 1;
    v.show_progress(40);
    v.flush_messages();
    EXPECT_TRUE(bar.visible());
    EXPECT_EQ(bar.pos(), 40);
    // Just after a showing the bar waits for the next one (unless the
    // machine took the whole interval between these lines).
    const auto shown = std::chrono::steady_clock::now();
    v.show_progress(-1);
    v.show_progress(55);
    v.show_progress(-1);
    if (std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(100)) {
        EXPECT_TRUE(bar.visible());
        EXPECT_EQ(bar.pos(), 40);
    }
    v.flush_messages();
    EXPECT_FALSE(bar.visible());
    EXPECT_EQ(bar.pos(), 0);
    v.show_progress(70);
    v.flush_messages();
    EXPECT_TRUE(bar.visible());
    EXPECT_EQ(bar.pos(), 70);
    // The job's last word hides it and the job ends: the view's timer
    // shows what was held.
    v.show_progress(-1);
    doc().m_busy = 0;
    EXPECT_TRUE(loop_until([&] { return !bar.visible(); }, 5000));
    EXPECT_EQ(bar.pos(), 0);
    v.show_progress(30);
    EXPECT_TRUE(bar.visible());
    EXPECT_EQ(bar.pos(), 30);
    v.show_progress(-1);
    EXPECT_FALSE(bar.visible());
}

// A limit changed (the options dialog) with lines kept: the next line
// leaves the newest lines that fit, in order, as one line at a time would.
TEST_F(FetchFrame, ANewLineLimitKeepsTheNewestLinesThatFit) {
    start("frame-limit-change");
    tffetch::CTffetchView& v = frame().view();
    struct Step {
        int limit, from, to;     // lines from..to added under the limit
        int count;               // then the list holds count lines,
        const char *first, *last;  // these the oldest and the newest
    };
    for (const Step& s : {Step{200, 1, 150, 150, "行1", "行150"}, Step{100, 151, 151, 100, "行52", "行151"},
                          Step{300, 152, 400, 300, "行101", "行400"}, Step{300, 401, 401, 300, "行102", "行401"}}) {
        v.m_lineLimit = s.limit;
        for (int i = s.from; i <= s.to; ++i) v.add_message("行" + std::to_string(i));
        ui::ListBox* lb = v.m_messagePage.lines();
        ASSERT_EQ(lb->count(), s.count) << s.limit;
        EXPECT_EQ(lb->text_at(0).substr(12), s.first) << s.limit;
        EXPECT_EQ(lb->text_at(s.count - 1).substr(12), s.last) << s.limit;
        EXPECT_EQ(lb->cur_sel(), s.count - 1);
    }
}

TEST_F(FetchFrame, AStoredLineLimitOutsideItsRangeTakesTheNearestBound) {
    struct Case {
        int stored;  // -1: none stored
        int used;
    };
    for (Case c : {Case{-1, 5000}, Case{99, 100}, Case{0, 100}, Case{-5, 100}, Case{10001, 10000}, Case{250, 250}}) {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\tffetch\\OPTION");
        if (c.stored == -1) k.delete_value("LINE");
        else k.set_dword("LINE", static_cast<std::uint32_t>(c.stored));
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tffetch");
        EXPECT_EQ(tffetch::read_line_limit(), c.used) << c.stored;
    }
}

TEST_F(FetchFrame, TheOptionsDialogRefusesLinesOutOfRangeAndWritesBothValues) {
    start("frame-options");
    tffetch::CTffetchView& v = frame().view();
    int step = 0;
    std::function<void(tffetch::COptionDialog&)> work = [&](tffetch::COptionDialog& d) {
        EXPECT_EQ(d.item_text(1020), "5000");
        d.set_item_text(1020, "99");
        d.button(1080)->click();
        d.button(ui::id::ok)->click();  // refused: the dialog stays
        ++step;
        EXPECT_TRUE(d.is_created());
        d.set_item_text(1020, "100");
        d.button(ui::id::ok)->click();
    };
    when_open<tffetch::COptionDialog>(work);
    frame().run_command(tffetch::ID_OPTIONS);
    EXPECT_EQ(step, 1);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "100 から 10000 までの整数を入力してください。");
    EXPECT_EQ(v.m_lineLimit, 100);
    EXPECT_EQ(v.m_owrite, 1);
    EXPECT_EQ(FetchFolder::option("OPTION", "LINE", 0), 100);
    EXPECT_EQ(FetchFolder::option("OPTION", "OWRITE", 0), 1);

    // Cancel changes nothing.
    when_open<tffetch::COptionDialog>([](tffetch::COptionDialog& d) {
        d.set_item_text(1020, "7000");
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tffetch::ID_OPTIONS);
    EXPECT_EQ(v.m_lineLimit, 100);
    EXPECT_EQ(FetchFolder::option("OPTION", "LINE", 0), 100);
}

TEST_F(FetchFrame, HelpOpensThePageOfTheSetHostAndTheAboutBoxOpensWhenIdle) {
    start("frame-help");
    guitest::Opener opener("fetch");
    frame().run_command(tffetch::ID_HELP);
    win::write_profile_string("OPTION", "HELPSERVER", "http://127.0.0.1:8080/manual/");
    doc().m_busy = 1;  // help is there while a job runs
    EXPECT_TRUE(enabled(frame(), tffetch::ID_HELP));
    frame().run_command(tffetch::ID_HELP);
    EXPECT_FALSE(enabled(frame(), tffetch::ID_APP_ABOUT));
    doc().m_busy = 0;
    EXPECT_EQ(opener.lines(2), (std::vector<std::string>{"1|http://127.0.0.1:8080/manual/cd-rom/zb6/help/index.html",
                                                         "1|https://www.turfora.invalid/cd-rom/zb6/help/index.html"}));
    bool shown = false;
    when_open<tffetch::CAboutDlg>([&](tffetch::CAboutDlg& d) {
        shown = true;
        EXPECT_EQ(d.text(), "tffetchのﾊﾞｰｼﾞｮﾝ情報");
        d.button(ui::id::ok)->click();
    });
    frame().run_command(tffetch::ID_APP_ABOUT);
    EXPECT_TRUE(shown);
}

TEST_F(FetchFrame, TheOverwriteQuestionAnswersItsButtonsAndCancel) {
    start("frame-overwrite");
    for (int id : {1030, 1031, 1032, 1033, static_cast<int>(ui::id::cancel)}) {
        when_open<tffetch::COverwriteDialog>([id](tffetch::COverwriteDialog& d) {
            EXPECT_EQ(d.text(), "確認");
            d.button(id)->click();
        });
        int answer = doc().sinks.ask_overwrite();
        EXPECT_EQ(answer, id == ui::id::cancel ? -1 : id - 1030) << id;
    }
}

// Tab from the tab row goes into the page on show: the archive list, or
// after Right on the row the message lines; Shift+Tab back to the row.
TEST_F(FetchFrame, TabFromTheTabRowGoesIntoThePageOnShow) {
    start("frame-tab-road");
    tffetch::CTffetchView& v = frame().view();
    QApplication::setActiveWindow(frame().widget());
    ui::Window* row = v.tab(1000);
    struct Page {
        int tab;
        ui::Window* control;
    };
    const Page pages[] = {{0, v.m_filePage.list()}, {1, v.m_messagePage.lines()}};
    auto focused = [] { return ui::Window::from_widget(QApplication::focusWidget()); };
    for (const Page& p : pages) {
        if (p.tab > 0) {
            row->set_focus();
            QTest::keyClick(row->widget(), Qt::Key_Right);
            guitest::app().process_events();
        }
        ASSERT_EQ(v.m_curTab, p.tab);
        row->set_focus();
        guitest::app().process_events();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        guitest::app().process_events();
        EXPECT_EQ(focused(), p.control) << "page " << p.tab << ": the first Tab from the row";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        guitest::app().process_events();
        EXPECT_EQ(focused(), row) << p.tab;
    }
}

TEST_F(FetchFrame, CtrlTabMovesBetweenThePagesAndWraps) {
    start("frame-tabs");
    tffetch::CTffetchView& v = frame().view();
    QWidget* list = v.m_filePage.list()->widget();
    ASSERT_EQ(v.m_curTab, 0);
    EXPECT_TRUE(v.m_filePage.visible());
    // Ctrl+Shift+Tab on the first tab stays there.
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(v.m_curTab, 0);
    QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(v.m_curTab, 1);
    EXPECT_EQ(v.tab(1000)->cur_sel(), 1);
    EXPECT_TRUE(v.m_messagePage.visible());
    EXPECT_FALSE(v.m_filePage.visible());
    // From the last tab Ctrl+Tab returns to the first.
    QTest::keyClick(v.m_messagePage.lines()->widget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(v.m_curTab, 0);
    EXPECT_TRUE(v.m_filePage.visible());
    EXPECT_FALSE(v.m_messagePage.visible());
    // The page fills the view below the tabs, also after the window grew.
    frame().widget()->resize(900, 600);
    guitest::app().pump_waiting();
    ui::Rect page = v.m_filePage.window_rect(), bar = v.tab(1000)->window_rect(), view = v.window_rect();
    EXPECT_GE(page.top, bar.bottom);
    EXPECT_LE(page.top, bar.bottom + 4);
    EXPECT_GE(page.left, view.left);
    EXPECT_LE(page.right, view.right);
    EXPECT_LE(page.bottom, view.bottom);
    EXPECT_GE(page.right - page.left, view.right - view.left - 8);
    EXPECT_GE(page.bottom - page.top, view.bottom - bar.bottom - 8);
    ui::Rect rows = v.m_filePage.list()->window_rect();
    EXPECT_EQ(rows.bottom - rows.top, page.bottom - page.top);
}

TEST_F(FetchFrame, CloseIsRefusedWhileBusyAndThePlaceIsKeptForTheNextStart) {
    start("frame-close");
    doc().m_busy = 1;
    frame().send(ui::msg::close);
    EXPECT_TRUE(frame().is_created());
    EXPECT_FALSE(enabled(frame(), tffetch::ID_APP_EXIT));
    doc().m_busy = 0;
    frame().move({100, 80, 100 + 700, 80 + 560});
    ui::Rect before = frame().window_rect();
    frame().run_command(tffetch::ID_APP_EXIT);
    EXPECT_FALSE(frame().is_created());
    auto stored = ui::parse_placement(win::get_profile_string("Settings", "WindowPos", ""));
    ASSERT_TRUE(stored.has_value());
    // The first start wrote the day of its start.
    EXPECT_GT(FetchFolder::option("OPTION", "LASTCOMPACT", 0), 2400000);

    // The window of the next start (a program runs once per process) opens
    // at the stored place and size.
    CTffetchDoc doc2;
    CMainFrame frame2(doc2);
    ASSERT_TRUE(frame2.open(27, ui::sw::show_normal));
    ui::Rect after = frame2.window_rect();
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(ui::get_window_placement(frame2).normal.left, stored->normal.left);
    EXPECT_EQ(ui::get_window_placement(frame2).normal.top, stored->normal.top);
    // A damaged place is passed over: the window opens at its own place.
    frame2.send(ui::msg::close);
    win::write_profile_string("Settings", "WindowPos", "1:2:3");
    CTffetchDoc doc3;
    CMainFrame frame3(doc3);
    ASSERT_TRUE(frame3.open(27, ui::sw::show_normal));
    EXPECT_NE(ui::get_window_placement(frame3).normal.left, stored->normal.left);
    frame3.send(ui::msg::close);
}

TEST_F(FetchFrame, TheOpenDialogBringsBackASelectionOfAnyLength) {
    start("frame-open");
    fs::path d = folder->root / "chosen";
    fs::create_directories(d);
    std::string typed;
    std::set<std::string> want;
    for (int i = 0; i < 60; ++i) {
        std::string n = win::cp932_to_utf8("第" + std::to_string(i) + "回北星大賞北星ダービー出馬表と成績の記録ファイル.lzh");
        touch(d / n, 20080105);
        typed += "\"" + n + "\" ";
        want.insert((d / n).string());
    }
    ASSERT_GT(typed.size(), 2048u);
    ui::FileDialog::set_driver([&](QWidget* w) {
        auto* fd = static_cast<QFileDialog*>(w);
        fd->setDirectory(QString::fromStdString(d.string()));
        fd->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(typed));
        QMetaObject::invokeMethod(fd, "accept");
    });
    frame().run_command(tffetch::ID_FILE_OPEN);
    ui::FileDialog::set_driver(nullptr);
    ASSERT_EQ(doc().m_arcCount, 60);
    std::set<std::string> got;
    for (const auto& p : doc().m_arcPaths) got.insert(win::cp932_to_utf8(p));
    EXPECT_EQ(got, want);
    EXPECT_EQ(doc().m_arcMove, std::vector<unsigned>(60, 0));
}

TEST_F(FetchFrame, ASecondCopyBringsTheFirstForwardAndEnds) {
    folder = std::make_unique<FetchFolder>("frame-second");
    auto first = suite_peer();
    // The peer is the running download program: it holds the program's
    // lock and its window carries the program's mark, minimised.
    ASSERT_EQ(ask(*first, "find_prev_wnd 1"), "0");
    ASSERT_EQ(ask(*first, "window 1"), "1");
    ASSERT_EQ(ask(*first, "window_state"), "minimized");
    program = std::make_unique<FetchProgram>();
    EXPECT_FALSE(program->start(guitest::app()));
    EXPECT_EQ(program->frame(), nullptr);
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(ask(*first, "window_state"), "normal");
}

// A program that has stopped lets go of its place: another copy (here the
// peer, then a new start in this process) is the first one, and a copy that
// was refused takes nothing from the one that runs.
TEST_F(FetchFrame, AStoppedProgramLeavesItsPlaceToTheNextCopy) {
    start("frame-again");
    ASSERT_NE(program->frame(), nullptr);
    program.reset();
    auto other = suite_peer();
    EXPECT_EQ(ask(*other, "find_prev_wnd 1"), "0");
    other.reset();
    program = std::make_unique<FetchProgram>();
    ASSERT_TRUE(program->start(guitest::app()));
    ASSERT_NE(program->frame(), nullptr);
    {
        FetchProgram refused;
        EXPECT_FALSE(refused.start(guitest::app()));
    }
    EXPECT_EQ(find_prev_wnd(1), 1) << "the running copy keeps its place";
}

// An installed suite whose user's data folder cannot be used (a file in its
// place): the start says which folder and why in one box with the
// program's name, opens nothing and ends the program with its code.
TEST(FetchDataFolder, AnUnusableDataFolderIsSaidAndTheStartStops) {
    testsupport::UnusableDataFolder unusable;
    testsupport::Boxes boxes;
    FetchProgram program;
    EXPECT_FALSE(program.start(guitest::app()));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, "tffetch");
    EXPECT_EQ(boxes.seen[0].text, unusable.said());
    EXPECT_EQ(boxes.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(guitest::app().start_code(), ui::exit_data_folder);
    EXPECT_FALSE(std::filesystem::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
    EXPECT_EQ(program.frame(), nullptr);
}

// The start ends with one box of this text and no window.
void expect_start_refused(FetchFolder& folder, const char* text) {
    FetchProgram program;
    EXPECT_FALSE(program.start(guitest::app()));
    EXPECT_EQ(program.frame(), nullptr);
    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.boxes[0].text, text);
}

TEST_F(FetchFrame, AMissingDataFolderEndsTheStartWithTheFailureText) {
    folder = std::make_unique<FetchFolder>("frame-nodata");
    fs::remove_all(folder->root / "data");
    // The text names the folder it looked for.
    expect_start_refused(*folder, ("DBの初期化に失敗しました。起動できません。\n" + (folder->root / "data").string()).c_str());
}

TEST_F(FetchFrame, AnotherProgramsRegistrationEndsTheStartWithItsText) {
    folder = std::make_unique<FetchFolder>("frame-regheld");
    auto reg = suite_peer();
    ASSERT_EQ(ask(*reg, "init_reg_db - " + folder->data()), "0");
    expect_start_refused(*folder, "ﾃﾞｰﾀ登録が既に起動されています。複数個起動することはできません。");
}

TEST_F(FetchFrame, AResultTotalRefusesEveryWritingCommand) {
    start("frame-total");
    auto totals = suite_peer();
    ASSERT_EQ(ask(*totals, "init_db 0 " + folder->data()), "0");
    ASSERT_EQ(ask(*totals, "begin_total"), "1");
    EXPECT_TRUE(tffetch::refuse_under_result_total(doc().data_folder, &frame()));
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text,
              "戦歴集計が実行されています。実行中はデータ登録を行うことはできません。\n終了後、再度実行してください。");
    // The registration command refuses with the same text and registers nothing.
    touch(folder->root / "a.lzh", 20080105);
    ui::drop_files(frame(), {(folder->root / "a.lzh").string()}, {0, 0}, false);
    frame().run_command(tffetch::ID_REGISTER);
    ASSERT_EQ(folder->boxes.size(), 2u);
    EXPECT_EQ(folder->boxes[1].text, folder->boxes[0].text);
    EXPECT_EQ(doc().m_arcStates, std::vector<unsigned>{1});
    EXPECT_EQ(doc().m_busy, 0);
    EXPECT_FALSE(fs::exists(folder->root / "dbf" / "zq3db.mdb"));
    ASSERT_EQ(ask(*totals, "end_total"), "0");
    EXPECT_FALSE(tffetch::refuse_under_result_total(doc().data_folder, &frame()));
}

}  // namespace
