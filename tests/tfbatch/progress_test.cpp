// The progress window, the result dialog with its text rules and its save,
// and the theory editor's watches against a stand-in editor in the test's
// program folder.
#include <signal.h>

#include <chrono>
#include <thread>

#include "batch_env.h"
#include "tfbatch/output.h"
#include "tfbatch/progress.h"

namespace batchtest {
namespace {

class BatchProgress : public BatchTest {
protected:
    // The stand-in editor as the program folder's tftheory.
    fs::path install_stub() {
        const fs::path dir = root_ / "stub";
        fs::create_directories(dir);
        fs::copy_file(TFBATCH_STUB, root_ / "bin" / "tftheory", fs::copy_options::overwrite_existing);
        setenv("TFBATCH_STUB_DIR", dir.c_str(), 1);
        return dir;
    }
    // The pids of the stand-ins that have started, in no order.
    static std::vector<int> started(const fs::path& dir) {
        std::vector<int> pids;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.rfind("started-", 0) == 0 && n.find(".tmp") == std::string::npos) pids.push_back(std::stoi(n.substr(8)));
        }
        return pids;
    }
    static void stop_stub(const fs::path& dir, int pid) { std::ofstream(dir / ("stop-" + std::to_string(pid))) << "x"; }
    static bool alive(int pid) { return ::kill(pid, 0) == 0; }
    // Still this test's stand-in, not a process that took its number since.
    static bool is_stub(int pid) {
        std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
        std::string first;
        std::getline(cmd, first, '\0');
        return alive(pid) && fs::path(first).filename() == "tftheory";
    }
    void TearDown() override {
        // A stand-in left running by a failed test would hold the test
        // runner's output open and keep it waiting.
        if (const char* dir = std::getenv("TFBATCH_STUB_DIR"))
            for (int pid : started(dir))
                if (is_stub(pid)) ::kill(pid, SIGKILL);
        unsetenv("TFBATCH_STUB_DIR");
        BatchTest::TearDown();
    }
};

TEST(BatchResultText, TheRulesOfTheResultDialog) {
    Products p;
    p.rank_list = "RANKS\r\n";
    p.report = "DETAIL";
    p.tipster = "TIPSTER";
    p.summary = "SUMMARY";
    struct Row {
        bool rank_first, detailed, tipster;
        const char* want;
    } rows[] = {
        {false, false, false, "SUMMARY"},
        {false, true, false, "DETAIL"},
        {false, true, true, "TIPSTER"},
        {false, false, true, "SUMMARY"},
        {true, false, false, "RANKS\r\n\r\n---\r\n\r\nSUMMARY"},
        {true, true, true, "RANKS\r\n\r\n---\r\n\r\nTIPSTER"},
    };
    for (const Row& r : rows) EXPECT_EQ(result_text(p, {r.rank_first, r.detailed, r.tipster}), r.want) << r.want;
}

TEST(BatchResultText, NamesWithoutExtensionGetTxt) {
    EXPECT_EQ(with_txt_extension("/tmp/result"), "/tmp/result.txt");
    EXPECT_EQ(with_txt_extension("/tmp/result.log"), "/tmp/result.log");
    EXPECT_EQ(with_txt_extension("/tmp/a.b/result"), "/tmp/a.b/result.txt") << "a dot in a folder is no extension";
    // A trail byte 0x5C is no separator: "表" ends the name, and the name
    // has no dot.
    EXPECT_EQ(with_txt_extension("c:\\x.y\\結果表"), "c:\\x.y\\結果表.txt");
}

TEST_F(BatchProgress, TheResultDialogShowsRankListAndSummaryAndSavesExactBytes) {
    profile("option", "tipster", 1);
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_}, umaren);
    dlg().button(ui::id::ok)->click();
    ASSERT_TRUE(dlg().has_results());
    const std::string want = dlg().products().rank_list + "\r\n---\r\n\r\n" + dlg().products().summary;
    const fs::path file = root_ / "result";
    when_open<CBatchResultDlg>([&](CBatchResultDlg& r) {
        EXPECT_EQ(r.text(), want);
        EXPECT_EQ(r.text().find(dlg().products().summary), dlg().products().rank_list.size() + 9);
        EXPECT_NE(r.text().find("買目=馬連"), std::string::npos);
        EXPECT_TRUE(r.button(IDC_RESULT_SAVE)->enabled());
        shot(r, "result.png");
        EXPECT_TRUE(r.save_to(win::from_fs_path(file)));
        r.button(ui::id::cancel)->click();
    });
    click(IDC_SHOW_RESULT);
    EXPECT_EQ(read_bytes(root_ / "result.txt"), want) << "CP932 with CR LF, no terminator";
}

TEST_F(BatchProgress, AnEmptyTextCannotBeSavedAndFailuresAreSaid) {
    CBatchResultDlg empty("");
    when_open<CBatchResultDlg>([](CBatchResultDlg& r) {
        EXPECT_FALSE(r.button(IDC_RESULT_SAVE)->enabled());
        r.button(ui::id::cancel)->click();
    });
    empty.do_modal(nullptr);

    CBatchResultDlg text("abc\r\n");
    when_open<CBatchResultDlg>([&](CBatchResultDlg& r) {
        EXPECT_FALSE(r.save_to(win::from_fs_path(root_ / "no-folder" / "x")));
        r.button(ui::id::cancel)->click();
    });
    text.do_modal(nullptr);
    ASSERT_EQ(boxes_.seen.size(), 1u);
    EXPECT_EQ(boxes_.seen[0].text, "ファイル[x.txt]の作成に失敗しました。");
    EXPECT_EQ(boxes_.seen[0].caption, "エラー");
    EXPECT_EQ(boxes_.seen[0].flags & 0xF0, static_cast<unsigned>(win::mb_iconwarning));
    EXPECT_FALSE(fs::exists(root_ / "no-folder"));
}

TEST_F(BatchProgress, TheWindowOverItsOwnerAndItsCancel) {
    open_dialog();
    ASSERT_TRUE(progress_open(&dlg()));
    ui::Dialog* w = progress_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), "実行中");
    EXPECT_EQ(w->opacity(), 229);
    EXPECT_FALSE(dlg().enabled()) << "the owner is disabled";
    EXPECT_EQ(progress_step(3, 4, "３件目を予想しています。"), 0);
    EXPECT_EQ(w->progress(IDC_PROGRESS_BAR)->pos(), 75);
    EXPECT_EQ(w->item_text(IDC_PROGRESS_TEXT), "３件目を予想しています。");
    EXPECT_EQ(progress_step(1, 3, "x"), 0);
    EXPECT_EQ(w->progress(IDC_PROGRESS_BAR)->pos(), 33) << "truncated";
    // Centred over the owner.
    ui::Rect o = dlg().window_rect(), me = w->window_rect();
    EXPECT_NEAR(me.left + me.width() / 2, o.left + o.width() / 2, 2);
    EXPECT_NEAR(me.top + me.height() / 2, o.top + o.height() / 2, 2);
    progress_step(2, 6, "06/12/23 5中7  1R ３歳上未勝利を時計理論Ａで予想しています。");
    shot(*w, "progress.png");
    // "中断": the flag is set, the owner enabled, the window gone.
    w->button(IDC_PROGRESS_CANCEL)->click();
    EXPECT_TRUE(progress_cancelled());
    EXPECT_EQ(progress_window(), nullptr);
    EXPECT_TRUE(dlg().enabled());
    EXPECT_EQ(progress_step(1, 1, "y"), 1);
    EXPECT_FALSE(pump_messages());
    // The next window starts uncancelled; with cancel disabled a click does
    // nothing.
    ASSERT_TRUE(progress_open(&dlg()));
    EXPECT_FALSE(progress_cancelled());
    progress_enable_cancel(false);
    progress_window()->button(IDC_PROGRESS_CANCEL)->click();
    EXPECT_FALSE(progress_cancelled());
    progress_close();
    EXPECT_TRUE(dlg().enabled());
}

TEST_F(BatchProgress, AnEditorStartAndEndRefillTheTheories) {
    const fs::path dir = install_stub();
    open_dialog();
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().running_watch() != 0 && started(dir).size() == 1; }));
    // The user adds a theory in the editor, then closes it.
    store_theory(db_, "編集で追加", {{1, 100}});
    EXPECT_EQ(dlg().list_view(IDC_THEORIES)->item_count(), 3);
    stop_stub(dir, started(dir)[0]);
    ASSERT_TRUE(settle_until([&] { return dlg().running_watch() == 0 && dlg().live_watches() == 0; }));
    EXPECT_EQ(dlg().list_view(IDC_THEORIES)->item_count(), 4);
}

// The editor works where the batch predictor was started (the user's
// folder), never in the program folder.
TEST_F(BatchProgress, TheEditorStartsInTheProgramsWorkingFolder) {
    const fs::path dir = install_stub();
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    struct Cwd {
        fs::path was = fs::current_path();
        ~Cwd() { fs::current_path(was); }
    } cwd;
    fs::current_path(home);
    open_dialog();
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().running_watch() != 0 && started(dir).size() == 1; }));
    const int pid = started(dir)[0];
    std::error_code ec;
    const fs::path where = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(where, fs::canonical(home));
    EXPECT_NE(where, fs::canonical(root_ / "bin"));
    stop_stub(dir, pid);
    ASSERT_TRUE(settle_until([&] { return dlg().live_watches() == 0; }));
}

TEST_F(BatchProgress, OfTwoStartsTheSecondsEndRefillsAndTheFirstsIsIgnored) {
    const fs::path dir = install_stub();
    open_dialog();
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().running_watch() == 1 && started(dir).size() == 1; }));
    const int first = started(dir)[0];
    store_theory(db_, "二つ目の前に", {{1, 100}});
    // The editor allows one copy: the second ends at once.
    std::ofstream(dir / "exit-now") << "x";
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().live_watches() == 1 && dlg().running_watch() == 0; }));
    EXPECT_EQ(dlg().list_view(IDC_THEORIES)->item_count(), 4) << "the second's end refilled";
    store_theory(db_, "一つ目の後に", {{1, 100}});
    stop_stub(dir, first);
    ASSERT_TRUE(settle_until([&] { return dlg().live_watches() == 0; }));
    guitest::app().process_events();
    EXPECT_EQ(dlg().list_view(IDC_THEORIES)->item_count(), 4) << "the first's end is ignored";
}

TEST_F(BatchProgress, ClosingWhileTheEditorRunsReturnsAtOnceAndLeavesItRunning) {
    const fs::path dir = install_stub();
    open_dialog();
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().running_watch() != 0 && started(dir).size() == 1; }));
    const int pid = started(dir)[0];
    const auto t0 = std::chrono::steady_clock::now();
    dlg().destroy();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the close does not wait for the editor";
    EXPECT_EQ(dlg().live_watches(), 0) << "every watch was joined";
    EXPECT_EQ(dlg().running_watch(), 0);
    EXPECT_TRUE(alive(pid)) << "the editor keeps running";
    guitest::app().process_events();
    stop_stub(dir, pid);
    EXPECT_TRUE(settle_until([&] { return !alive(pid); }));
}

// The editor has ended and its watch has reported it, but the dialog
// closes before it reads the report: the close must not wait on the watch
// (a report the watch waited to hand over would never be taken).
TEST_F(BatchProgress, ACloseBeforeTheEndReportIsReadDoesNotWait) {
    const fs::path dir = install_stub();
    open_dialog();
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().running_watch() != 0 && started(dir).size() == 1; }));
    const int pid = started(dir)[0];
    stop_stub(dir, pid);
    // The watch collects the editor's end; nothing of the loop runs meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (alive(pid) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_FALSE(alive(pid));
    const int before = dlg().list_view(IDC_THEORIES)->item_count();
    store_theory(db_, "閉じる前に", {{1, 100}});
    dlg().destroy();
    EXPECT_EQ(dlg().live_watches(), 0);
    guitest::app().process_events();
    EXPECT_EQ(before, 3) << "no refill reached the closed dialog";
}

TEST_F(BatchProgress, AnEditorThatIsNotThereShowsNothing) {
    open_dialog();
    dlg().start_editor();
    ASSERT_TRUE(settle_until([&] { return dlg().live_watches() == 0; }));
    guitest::app().process_events();
    EXPECT_EQ(dlg().running_watch(), 0);
    EXPECT_TRUE(boxes_.texts().empty());
}

TEST_F(BatchProgress, TheTheoryHeaderStartsTheEditor) {
    const fs::path dir = install_stub();
    open_dialog();
    ui::ListNotify n{};
    n.hdr = {dlg().item(IDC_THEORIES)->handle(), IDC_THEORIES, ui::lvn::column_click};
    n.column = 0;
    dlg().send(ui::msg::notify, IDC_THEORIES, reinterpret_cast<ui::LParam>(&n));
    ASSERT_TRUE(settle_until([&] { return started(dir).size() == 1; }));
    stop_stub(dir, started(dir)[0]);
    ASSERT_TRUE(settle_until([&] { return dlg().live_watches() == 0; }));
}

}  // namespace
}  // namespace batchtest
