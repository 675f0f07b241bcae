// The window answers while a run does its long steps off the window's
// thread: a batch's checkpoint is held at its first write into the main
// database (through SQLite's own road to the system's write calls) until a
// timer of the window has fired and the stop command, typed as Ctrl+Break,
// has been taken; the close box meanwhile is refused, as at any moment of a
// run. Offscreen, the program's own window and run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

#include "maint_fixture.h"
#include "lha/archive.h"
#include "odbc/odbc.h"
#include "recwriter.h"
#include "tffetch/doc.h"
#include "tffetch/frame.h"
#include "tffetch/register.h"
#include "tflogic/reghistory.h"
#include "ui/window.h"
#include "win/text.h"

namespace {

using namespace fetchtest;

// The first write into one file after it is armed waits at the gate until
// the test opens it (or, should nothing open it, for at most a minute, so a
// fault fails the test instead of hanging it). A write on the window's
// thread would wait for the window itself: it is only noted.
struct Gate {
    std::atomic<bool> armed{false};
    dev_t dev = 0;
    ino_t ino = 0;
    std::thread::id window;
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, opened = false, on_window_thread = false, waited = false;

    ssize_t (*write)(int, const void*, size_t) = nullptr;
    ssize_t (*pwrite)(int, const void*, size_t, off_t) = nullptr;
    ssize_t (*pwrite64)(int, const void*, size_t, off64_t) = nullptr;

    void arm(const fs::path& file) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        dev = st.st_dev;
        ino = st.st_ino;
        armed = true;
    }
    void at_write(int fd) {
        if (!armed) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) return;
        armed = false;
        std::unique_lock hold(m);
        if (std::this_thread::get_id() == window) {
            on_window_thread = true;
            return;
        }
        inside = waited = true;
        cv.wait_for(hold, std::chrono::minutes(1), [this] { return opened; });
        inside = false;
    }
    bool is_inside() {
        std::lock_guard hold(m);
        return inside;
    }
    void open() {
        std::lock_guard hold(m);
        opened = true;
        cv.notify_all();
    }
};
Gate g_gate;

ssize_t gate_write(int fd, const void* b, size_t n) {
    g_gate.at_write(fd);
    return g_gate.write(fd, b, n);
}
ssize_t gate_pwrite(int fd, const void* b, size_t n, off_t at) {
    g_gate.at_write(fd);
    return g_gate.pwrite(fd, b, n, at);
}
ssize_t gate_pwrite64(int fd, const void* b, size_t n, off64_t at) {
    g_gate.at_write(fd);
    return g_gate.pwrite64(fd, b, n, at);
}

// SQLite's unix layer writes through these calls; they are put back at the end.
struct GatedWrites {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    GatedWrites() {
        g_gate.write = reinterpret_cast<decltype(g_gate.write)>(vfs->xGetSystemCall(vfs, "write"));
        g_gate.pwrite = reinterpret_cast<decltype(g_gate.pwrite)>(vfs->xGetSystemCall(vfs, "pwrite"));
        g_gate.pwrite64 = reinterpret_cast<decltype(g_gate.pwrite64)>(vfs->xGetSystemCall(vfs, "pwrite64"));
        set("write", g_gate.write, &gate_write);
        set("pwrite", g_gate.pwrite, &gate_pwrite);
        set("pwrite64", g_gate.pwrite64, &gate_pwrite64);
    }
    ~GatedWrites() {
        set("write", g_gate.write, g_gate.write);
        set("pwrite", g_gate.pwrite, g_gate.pwrite);
        set("pwrite64", g_gate.pwrite64, g_gate.pwrite64);
    }
    template <typename F>
    void set(const char* name, F original, F ours) {
        if (original) vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(ours));
    }
};

// A window of the frame's own whose timer ticks through the run.
class Ticker : public ui::Window {
public:
    std::function<void()> on_tick;
    ~Ticker() override { destroy(); }

protected:
    void on_timer(std::uintptr_t) override {
        if (on_tick) on_tick();
    }
};

std::string jockey(const char* code) {
    return recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", "Jockey").set("MKDATE", 20240105).str();
}

TEST(FetchAnswers, WhileABatchIsCheckpointedTheWindowsTimerFiresAndTheStopIsTaken) {
    FetchFolder folder("fetch-answers");
    for (const auto& [file, code] : {std::pair<const char*, const char*>{"a.lzh", "J0001"}, {"b.lzh", "J0002"}}) {
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey(code), 1704067200}};
        ASSERT_TRUE(lha::pack_entries(win::from_fs_path(folder.root / "lzh" / file), e));
    }
    // A commit after each archive, and a log of one page: every commit is
    // followed by a checkpoint.
    const double seconds_before = zol_batch_seconds();
    const int pages_before = odbc::checkpoint_pages();
    set_zol_batch_seconds(0);
    odbc::set_checkpoint_pages(1);

    tffetch::FetchProgram program;
    ASSERT_TRUE(program.start(guitest::app()));
    tffetch::CTffetchDoc& doc = *program.doc();
    tffetch::CMainFrame& frame = *program.frame();
    ASSERT_TRUE(guitest::app().run_until([&] { return doc.m_arcCount == 2; }, 10000));
    frame.widget()->resize(900, 600);
    frame.view().select_tab(1);
    guitest::app().pump_waiting();

    GatedWrites gated;
    g_gate.window = std::this_thread::get_id();
    const fs::path main_db = folder.root / "dbf" / "zq3db.mdb";
    // In a database with its log only a checkpoint writes into the file:
    // the first write after a.lzh's end is its batch's checkpoint.
    auto view_line = doc.sinks.message;
    doc.sinks.message = [&](const std::string& s) {
        if (s == "ファイル a.lzh の登録が終了しました。") g_gate.arm(main_db);
        view_line(s);
    };
    const fs::path shot = guitest::artefact_dir("fetch") / "checkpoint-stop.png";
    int ticks_inside = 0;
    bool stop_inside = false, shown = false, closed = false;
    Ticker ticker;
    ASSERT_TRUE(ticker.create(&frame, ui::ws::child, {0, 0, 1, 1}, "", 4242));
    ticker.on_tick = [&] {
        if (!g_gate.is_inside()) return;
        ++ticks_inside;
        if (!tffetch::stop_requested()) {
            // Ctrl+Break, as the window system hands it over, and the close
            // box, which a run refuses at every moment.
            QWidget* focus = QApplication::focusWidget();
            QCoreApplication::postEvent(focus && focus->window() == frame.widget() ? focus : frame.widget(),
                                        new QKeyEvent(QEvent::KeyPress, 0, Qt::ControlModifier, 127, 0xFF6B, 4));
            if (!closed) QCoreApplication::postEvent(frame.widget(), new QCloseEvent);
            closed = true;
            return;
        }
        stop_inside = true;
        // Some ticks more: the view shows its lines at most every 100 ms.
        if (ticks_inside < 12) return;
        shown = frame.widget()->grab().save(QString::fromStdString(shot.string()));
        g_gate.open();
    };
    ASSERT_TRUE(ticker.set_timer(1, 20));

    frame.run_command(tffetch::ID_REGISTER);
    ticker.kill_timer(1);
    set_zol_batch_seconds(seconds_before);
    odbc::set_checkpoint_pages(pages_before);
    doc.sinks.message = view_line;

    EXPECT_EQ(doc.m_busy, 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(frame.is_created()) << "the close box was taken during the run";
    EXPECT_FALSE(g_gate.on_window_thread) << "the checkpoint ran on the window's thread";
    EXPECT_TRUE(g_gate.waited) << "no checkpoint after a.lzh's commit";
    EXPECT_GT(ticks_inside, 0) << "the window's timer never fired during the checkpoint";
    EXPECT_TRUE(stop_inside) << "the stop command was not taken during the checkpoint";
    EXPECT_TRUE(shown);
    const Lines l = message_lines(frame);
    auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    const auto size = static_cast<std::ptrdiff_t>(l.size());
    EXPECT_LT(at("ファイル a.lzh の登録が終了しました。"), at("中断が指示されました。"));
    EXPECT_LT(at("中断が指示されました。"), size);
    // The stop ends the run once the batch is settled: b waits.
    EXPECT_EQ(at("ファイル b.lzh の登録を開始します。"), size);
    EXPECT_LT(at("登録は終了しました。"), size);
    EXPECT_TRUE(fs::exists(folder.root / "lzhback" / "a.lzh"));
    EXPECT_TRUE(fs::exists(folder.root / "lzh" / "b.lzh"));
    program.stop();
}

}  // namespace
