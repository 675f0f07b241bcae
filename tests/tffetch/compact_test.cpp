// Compaction of the three database files through the real dbpack, offscreen,
// on databases of the test's own: the chain of passes, a missing prediction
// database, a peer's connection and a marked peer program, a missing or
// misbehaving dbpack, and the deleted theories purged before the user
// database is compacted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "maint_fixture.h"
#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "tflogic/theory.h"
#include "ui/controls.h"
#include "ui/remote.h"
#include "ui/window.h"
#include "schema.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_userdb.h"

namespace {

using namespace fetchtest;

class FetchCompact : public MaintTest {};

const char* const ok_line = "最適化が終了しました。";
const char* const failed_line = "最適化に失敗しました。";

TEST_F(FetchCompact, ThreePassesCompactEachFileInTurn) {
    start("compact-three");
    ino_t m = inode(main_db), p = inode(pred_db), u = inode(user_db);
    program->frame()->run_command(tffetch::ID_COMPACT);
    // While dbpack works the program takes no other job and cannot be left.
    EXPECT_EQ(doc().m_busy, 1);
    EXPECT_EQ(doc().m_compactPasses, 3);
    ui::CmdUI exit_ui(tffetch::ID_APP_EXIT);
    ui::route_update(*program->frame(), exit_ui);
    EXPECT_FALSE(exit_ui.enabled().value_or(true));
    ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_compacting == 0; }, 120000));

    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].caption, "確認");
    EXPECT_EQ(folder->boxes[0].flags & win::mb_typemask, win::mb_yesno);
    EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", ok_line, "最適化を行います。[2]", ok_line,
                              "最適化を行います。[3]", ok_line}));
    // Each file was replaced by its compacted copy, and is a database still.
    EXPECT_NE(inode(main_db), m);
    EXPECT_NE(inode(pred_db), p);
    EXPECT_NE(inode(user_db), u);
    ASSERT_EQ(ZQB_start_cc(main_db.c_str()), 1);
    EXPECT_GT(ZQB_reccnt_direct("select count(*) from ZQSEI1"), -1);
    ZQB_end();
    EXPECT_EQ(doc().m_busy, 0);
    EXPECT_EQ(doc().m_compactPasses, 0);
}

TEST_F(FetchCompact, WithoutPredictionDatabasePassTwoIsSkipped) {
    start("compact-nopred", false);
    ino_t u = inode(user_db);
    compact_and_wait();
    EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", ok_line, "最適化を行います。[2]", ok_line,
                              "最適化を行います。[3]", ok_line}));
    EXPECT_FALSE(fs::exists(win::to_fs_path(pred_db)));
    EXPECT_NE(inode(user_db), u);
}

TEST_F(FetchCompact, PeerConnectionEndsTheChain) {
    start("compact-peer");
    auto holder = peer("tffetch_db_peer");
    holder.write_line("open " + pred_db);
    ASSERT_EQ(holder.read_line(), "= 1");
    ino_t m = inode(main_db), p = inode(pred_db), u = inode(user_db);
    program->frame()->run_command(tffetch::ID_COMPACT);
    // dbpack waits for the held file a while with its window up, under the
    // title the watch looks for.
    bool seen = false;
    ASSERT_TRUE(guitest::app().run_until(
        [&] {
            seen = seen || !ui::remote::find_by_title(tffetch::compact_window_title).empty();
            return doc().m_compacting == 0;
        },
        120000));
    EXPECT_TRUE(seen);
    EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", ok_line, "最適化を行います。[2]", failed_line}));
    EXPECT_NE(inode(main_db), m);
    EXPECT_EQ(inode(pred_db), p);
    EXPECT_EQ(inode(user_db), u);
    EXPECT_EQ(doc().m_busy, 0);
}

TEST_F(FetchCompact, MarkedPeerRefusesAndOthersDoNot) {
    start("compact-marked");
    struct Case {
        int index;
        bool blocks;
    };
    for (Case c : {Case{0, true}, Case{2, true}, Case{3, true}, Case{4, true}, Case{5, false}, Case{6, false}}) {
        SCOPED_TRACE(c.index);
        auto marked = peer("tflogic_peer");
        marked.write_line("window " + std::to_string(c.index));
        ASSERT_EQ(marked.read_line(), "= 1");
        EXPECT_EQ(tffetch::compaction_blocked(), c.blocks ? 1 : 0);
    }
    auto marked = peer("tflogic_peer");
    marked.write_line("window 0");
    ASSERT_EQ(marked.read_line(), "= 1");
    ino_t m = inode(main_db);
    program->frame()->run_command(tffetch::ID_COMPACT);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_NE(folder->boxes[0].text.find("データ登録以外のターフォラアプリケーション起動中は実行できません"),
              std::string::npos);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(doc().m_busy, 0);
    EXPECT_EQ(doc().m_compacting, 0);
    EXPECT_EQ(inode(main_db), m);
}

TEST_F(FetchCompact, MissingDbpackFailsThePassAtOnceAndNoneOnThePathIsStarted) {
    start("compact-nodbpack");
    const fs::path ours = folder->root / "bin" / "dbpack";
    fs::remove(ours);
    // A program of the name on PATH, which would be handed the database.
    const fs::path elsewhere = folder->root / "path";
    fs::create_directories(elsewhere);
    const fs::path started = folder->root / "started-from-path";
    std::ofstream(elsewhere / "dbpack") << "#!/bin/sh\ntouch '" << started.string() << "'\n";
    fs::permissions(elsewhere / "dbpack", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (elsewhere.string() + ":" + old_path).c_str(), 1);
    ino_t m = inode(main_db);
    // Not a turn of the loop is needed: the pass fails as it starts.
    program->frame()->run_command(tffetch::ID_COMPACT);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(doc().m_compacting, 0);
    EXPECT_EQ(doc().m_busy, 0);
    EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", "dbpackが見つかりません。[" + win::from_fs_path(ours) + "]",
                              failed_line}));
    EXPECT_EQ(inode(main_db), m);
    guitest::app().process_events();
    EXPECT_FALSE(fs::exists(started));
}

TEST_F(FetchCompact, DbpackEndingWithoutItsMessageFailsThePassAtOnce) {
    start("compact-silent");
    fake_dbpack("exit 0");
    // The watch would need two periods; the end of the process is enough.
    compact_and_wait(20000);
    EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", "dbpackが完了を通知せずに終了しました。", failed_line}));
}

TEST_F(FetchCompact, DbpackThatNeverOpensItsWindowFailsOnTheSecondWatch) {
    start("compact-nowindow");
    // The script hands its pid through a pipe, read before the event loop
    // runs again: the watch cannot end the pass (and kill the script) before
    // the pid is known, however slowly the script starts.
    fs::path pid_pipe = folder->root / "dbpack.pid";
    ASSERT_EQ(::mkfifo(pid_pipe.c_str(), 0600), 0);
    int reader = ::open(pid_pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fake_dbpack("echo $$ > '" + pid_pipe.string() + "'\nexec sleep 600");
    tffetch::set_compaction_watch_ms(50);
    program->frame()->run_command(tffetch::ID_COMPACT);
    std::string pid_text;
    pollfd pf{reader, POLLIN, 0};
    char buf[32];
    ssize_t got = 0;
    if (::poll(&pf, 1, 20000) == 1) got = ::read(reader, buf, sizeof buf - 1);
    ::close(reader);
    if (got > 0) pid_text.assign(buf, static_cast<std::size_t>(got));
    ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_compacting == 0; }, 20000));
    Lines s = steps(true);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], "最適化を行います。[1]");
    EXPECT_EQ(s[1], "まだ最適化を続行中です。");
    EXPECT_EQ(s[2], failed_line);
    // The program it started does not outlive the failed pass.
    ASSERT_FALSE(pid_text.empty());
    pid_t pid = std::stoi(pid_text);
    EXPECT_TRUE(guitest::app().run_until([&] { return ::kill(pid, 0) != 0; }, 10000));
}

// A window of this process under dbpack's title stands for dbpack's own.
class TitledWindow : public ui::Window {
public:
    ~TitledWindow() override { destroy(); }
};

TEST_F(FetchCompact, WatchReportsWhileTheWindowIsUpAndFailsOnTheSecondMiss) {
    start("compact-watch");
    fake_dbpack("exec sleep 600");
    auto shown = std::make_unique<TitledWindow>();
    ASSERT_TRUE(shown->create(nullptr, ui::ws::overlapped | ui::ws::caption, {0, 0, 200, 80},
                              tffetch::compact_window_title));
    shown->show();
    tffetch::set_compaction_watch_ms(20);
    program->frame()->run_command(tffetch::ID_COMPACT);
    auto watch_lines = [&] {
        Lines s = steps(true);
        return std::count(s.begin(), s.end(), "まだ最適化を続行中です。");
    };
    // While the window is up every tick reports and nothing fails.
    ASSERT_TRUE(guitest::app().run_until([&] { return watch_lines() >= 3; }, 20000));
    EXPECT_EQ(doc().m_compacting, 1);
    EXPECT_EQ(doc().m_compactMissing, 0);
    shown.reset();
    ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_compacting == 0; }, 20000));
    // The first miss still reports; the second ends the pass.
    Lines s = steps(true);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[s.size() - 2], "まだ最適化を続行中です。");
    EXPECT_EQ(s.back(), failed_line);
}

TEST_F(FetchCompact, DeletedTheoriesArePurgedBeforeTheUserDatabase) {
    start("compact-theories");
    ASSERT_EQ(ZQB_OpenUserDB(user_db.c_str()), 1);
    _tagTHEORYMREC kept{}, gone{};
    kept.CODE = gone.CODE = -1;
    std::strcpy(kept.NAME, "kept");
    std::strcpy(gone.NAME, "gone");
    ASSERT_EQ(add_theory_master(&kept), 1);
    ASSERT_EQ(add_theory_master(&gone), 1);
    ASSERT_EQ(delete_theory(gone.CODE), 1);
    ASSERT_EQ(get_theory_count(), 2);
    ZQB_CloseUserDB();

    // dbpack then fails on the user database: the purge happened anyway.
    auto holder = peer("tffetch_db_peer");
    holder.write_line("open " + user_db);
    ASSERT_EQ(holder.read_line(), "= 1");
    compact_and_wait();
    Lines s = steps();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), failed_line);
    EXPECT_NE(std::find(s.begin(), s.end(), "最適化を行います。[3]"), s.end());
    ASSERT_EQ(ZQB_OpenUserDB(user_db.c_str()), 1);
    EXPECT_EQ(get_theory_count(), 1);
    ZQB_CloseUserDB();
}

}  // namespace

namespace {

using namespace fetchtest;

TEST_F(FetchCompact, RepairOfResultsTwoReportsInTheMessageLines) {
    start("repair");
    program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2);
    // The start, a line per month the repair passes, the end.
    Lines s = steps();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s.front(), "ZQSEI2テーブルのメンテナンスを実行します。");
    EXPECT_EQ(s.back(), "処理が終了しました。");
    EXPECT_FALSE(program->frame()->m_progress->visible());
    EXPECT_EQ(doc().m_busy, 0);
    std::size_t done = s.size();

    // Without its database the repair reports the failed open and ends.
    fs::rename(win::to_fs_path(main_db), folder->root / "away.mdb");
    program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2);
    s = steps();
    ASSERT_EQ(s.size(), done + 2);
    EXPECT_EQ(s[done], "ZQSEI2テーブルのメンテナンスを実行します。");
    EXPECT_EQ(s[done + 1], "db<" + main_db + ">のオープンに失敗しました。(code = 1002)");
    EXPECT_EQ(doc().m_busy, 0);

    // While another job runs the command does nothing.
    doc().m_busy = 1;
    program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2);
    EXPECT_EQ(steps().size(), done + 2);
    doc().m_busy = 0;
}

}  // namespace
