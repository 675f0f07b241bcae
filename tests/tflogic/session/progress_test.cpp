// The progress window offscreen: placement over its owner, the texts in its
// band (compared with the band drawn independently from the shipped
// picture), the drawing gates on fixed ticks, Esc, the text callback, and
// the sink reached by name through dlopen as the betting-service client
// reaches it, the callback without a window layer and on other threads, and
// the window's drawing message refused from other processes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "scp_band.h"
#include "peer_process.h"
#include "tflogic/pixlib.h"
#include "tflogic/scp.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/remote.h"
#include "ui/window.h"
#include "win/clock.h"
#include "win/ipc.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace {

using scptest::band;

// The texts a relay received, with the thread each came on.
std::mutex relayed_mutex;
std::vector<std::pair<std::string, std::thread::id>> relayed;
int relay(int, int, const char* text, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    std::lock_guard lock(relayed_mutex);
    relayed.emplace_back(text, std::this_thread::get_id());
    return 0;
}

// A tool without a window layer (the theory builder's relay) still gets
// its texts. Declared first, so it runs before any test makes the
// application object.
TEST(LogicProgressAlone, TheCallbackGetsTextsWithoutAWindowLayer) {
    ASSERT_EQ(ui::Application::instance(), nullptr);
    relayed.clear();
    set_SCP_callback(relay);
    EXPECT_EQ(cb_SCP_wnd("理論作成中", 7, 0), 0);
    EXPECT_EQ(cb_SCP_wnd("理論作成中", 3, 40), 0);
    EXPECT_EQ(cb_SCP_wnd("理論作成中", 0, 0), 0);
    set_SCP_callback(nullptr);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].first, "理論作成中 (7)");
    EXPECT_EQ(relayed[0].second, std::this_thread::get_id());
}

class Owner : public ui::Window {
public:
    ~Owner() override { destroy(); }
};

class LogicProgress : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        win::set_program_dir(fs::path(TURFORA_BINARY_DIR) / "bin");
        ASSERT_TRUE(owner_.create(nullptr, ui::ws::popup | ui::ws::visible, {100, 100, 700, 500}));
    }
    void TearDown() override {
        destroy_SCP_wnd();
        set_SCP_callback(nullptr);
        win::set_fixed_ticks(std::nullopt);
    }

    static ui::Window* scp() { return ui::Window::from_handle(scp_window()); }

    static QImage expected_band(const std::string& text) { return scptest::expected_band(text); }
    static QImage shown_band() {
        return scptest::band_of(*scp()->surface());
    }

    // 320 x 80, centred over the 600 x 400 owner at (100, 100), captioned.
    static void expect_centred_with_caption() {
        ui::Rect r = scp()->window_rect();
        EXPECT_EQ(r.width(), 320);
        EXPECT_EQ(r.height(), 80);
        EXPECT_EQ(r.left, 100 + (600 - 320) / 2);
        EXPECT_EQ(r.top, 100 + (400 - 80) / 2);
        EXPECT_EQ(scp()->text(), "処理実行中");
    }

    Owner owner_;
};

TEST_F(LogicProgress, OpensCentredOverItsOwnerWithItsCaptionAndAlpha) {
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    ASSERT_NE(scp(), nullptr);
    expect_centred_with_caption();
    EXPECT_EQ(scp()->opacity(), 178);
    EXPECT_TRUE(scp()->enabled());
    // A second open only raises the window it has.
    ui::Handle h = scp_window();
    EXPECT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    EXPECT_EQ(scp_window(), h);
    destroy_SCP_wnd();
    EXPECT_EQ(scp_window(), 0u);
}

// Without scp00.bmp in the program folder the window still opens, plain
// (black, its caption above the band, the shipped picture's size), shows
// the texts in its band and hears Esc.
TEST_F(LogicProgress, WithoutThePictureAPlainWindowShowsTheTextsAndHearsEsc) {
    win::set_program_dir(testsupport::scratch_dir("scp-empty"));
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    ASSERT_NE(scp(), nullptr);
    expect_centred_with_caption();
    EXPECT_TRUE(scp()->visible());
    EXPECT_EQ(cb_SCP_wnd("データ取得中", 0, 0), 0);
    // The band: the text in the sink's font and colour on black.
    ui::Bitmap want(320, band, ui::rgb(0, 0, 0));
    {
        ui::ImageDC dc(want);
        ui::FontSpec spec;
        spec.height = -12;
        spec.face = "ＭＳ Ｐゴシック";
        ui::Font font(spec);
        dc.select_font(&font);
        dc.set_text_color(ui::rgb(244, 200, 14));
        dc.set_bk_mode(ui::bk::transparent);
        ui::Rect r{0, 0, 320, band};
        dc.draw_text("データ取得中", r, ui::dt::center | ui::dt::vcenter | ui::dt::single_line | ui::dt::no_prefix);
    }
    EXPECT_EQ(shown_band(), want.image().convertToFormat(QImage::Format_RGB32));
    // Above the band: black with some ink of the caption.
    QImage* s = scp()->surface();
    int lit = 0;
    for (int y = 0; y < 80 - band; ++y)
        for (int x = 0; x < 320; ++x) lit += (s->pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 0) << "the caption is drawn";
    EXPECT_EQ(s->pixel(2, 2) & 0xFFFFFF, 0u) << "black around it";
    EXPECT_TRUE(s->save(QString::fromStdString((guitest::artefact_dir("logic") / "scp_plain.png").string())));
    ui::send_message(scp_window(), ui::msg::key_down, ui::vk::escape, 1);
    EXPECT_EQ(cb_SCP_wnd("データ取得中", 1, 5), 1);
    destroy_SCP_wnd();
    EXPECT_EQ(scp_window(), 0u);
}

TEST_F(LogicProgress, TextsAndTheDrawingGates) {
    win::set_fixed_ticks(10000);
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    struct Step {
        std::uint32_t ticks;
        const char* text;
        int position, total;
        const char* shown;  // the band afterwards
    } steps[] = {
        // Uncounted texts are drawn at once: the text alone, or with (p).
        {10000, "データ取得中", 0, 0, "データ取得中"},
        {10000, "競走馬", 12, 0, "競走馬 (12)"},
        // A count within 2.5 s of the label is not drawn; after it, it is.
        {12000, "データ取得中", 3, 40, "競走馬 (12)"},
        {13000, "データ取得中", 3, 40, "データ取得中 (3/40)"},
        // 100 ms after the last drawing: nothing; 150 ms: drawn.
        {13100, "データ取得中", 4, 40, "データ取得中 (3/40)"},
        {13150, "データ取得中", 5, 40, "データ取得中 (5/40)"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.ticks);
        win::set_fixed_ticks(st.ticks);
        EXPECT_EQ(cb_SCP_wnd(st.text, st.position, st.total), 0);
        EXPECT_EQ(shown_band(), expected_band(st.shown));
    }
    EXPECT_NE(expected_band("データ取得中 (5/40)"), expected_band("データ取得中 (3/40)"));
}

TEST_F(LogicProgress, EscStaysSetUntilTheWindowOpensAgain) {
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    EXPECT_EQ(cb_SCP_wnd("a", 0, 0), 0);
    ui::send_message(scp_window(), ui::msg::key_down, ui::vk::escape, 1);
    EXPECT_EQ(cb_SCP_wnd("a", 1, 5), 1);
    EXPECT_EQ(cb_SCP_wnd("b", 0, 0), 1);
    // Other keys change nothing; raising the open window keeps the flag.
    ui::send_message(scp_window(), ui::msg::key_down, 'A', 1);
    create_SCP_wnd(owner_.handle(), 0);
    EXPECT_EQ(cb_SCP_wnd("b", 0, 0), 1);
    destroy_SCP_wnd();
    EXPECT_EQ(cb_SCP_wnd("b", 0, 0), 0);
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    EXPECT_EQ(cb_SCP_wnd("b", 0, 0), 0);
}

std::vector<std::string> forwarded;
int record(int a, int b, const char* text, std::intptr_t c, std::intptr_t d, std::intptr_t e, std::intptr_t f,
           std::intptr_t g) {
    EXPECT_EQ(a | b | c | d | e | f | g, 0);
    forwarded.emplace_back(text);
    return 9;
}

TEST_F(LogicProgress, TheTextCallbackGetsOnlyUncountedPositions) {
    forwarded.clear();
    EXPECT_EQ(set_SCP_callback(record), record);
    // No window: uncounted texts with a position are forwarded.
    EXPECT_EQ(cb_SCP_wnd("競走馬", 12, 0), 0);
    EXPECT_EQ(cb_SCP_wnd("競走馬", 3, 40), 0);
    EXPECT_EQ(cb_SCP_wnd("競走馬", 0, 0), 0);
    EXPECT_EQ(cb_SCP_wnd("競走馬", 0, 40), 0);
    ASSERT_EQ(forwarded, std::vector<std::string>{"競走馬 (12)"});
    // With a window: a counted text is neither forwarded nor drawn; an
    // uncounted one without position is drawn, not forwarded.
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    cb_SCP_wnd("start", 0, 0);
    EXPECT_EQ(shown_band(), expected_band("start"));
    win::set_fixed_ticks(win::tick_count() + 5000);
    cb_SCP_wnd("count", 3, 40);
    EXPECT_EQ(shown_band(), expected_band("start"));
    EXPECT_EQ(forwarded.size(), 1u);
    set_SCP_callback(nullptr);
    cb_SCP_wnd("count", 3, 40);
    EXPECT_EQ(shown_band(), expected_band("count (3/40)"));
}

// A worker thread's texts reach the callback on that thread; the window
// is left to the user-interface thread.
TEST_F(LogicProgress, TheCallbackRunsOnTheCallersThread) {
    relayed.clear();
    set_SCP_callback(relay);
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    cb_SCP_wnd("start", 0, 0);
    std::thread::id worker_id;
    int answer = -1;
    std::thread worker([&] {
        worker_id = std::this_thread::get_id();
        answer = cb_SCP_wnd("worker", 5, 0);
    });
    worker.join();
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].first, "worker (5)");
    EXPECT_EQ(relayed[0].second, worker_id);
    EXPECT_EQ(shown_band(), expected_band("start")) << "the worker does not draw";
}

// The drawing message carries a text's address: from another process it is
// dropped, and the window draws on.
TEST_F(LogicProgress, TheDrawingMessageDoesNotCrossProcesses) {
    fs::path run = testsupport::scratch_dir("scp-run");
    win::ipc::set_runtime_dir(run);
    ASSERT_TRUE(ui::remote::serve());
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    cb_SCP_wnd("start", 0, 0);
    // As another program writes it on the wire: send user + 101 with an
    // address that means nothing here.
    std::string req = "S " + std::to_string(scp_window()) + " " + std::to_string(ui::msg::user + 101) + " 0 " +
                      std::to_string(0x10);
    EXPECT_EQ(win::ipc::request(run / win::ipc::endpoint_name("ui-", getpid()), req, 5000), "-");
    EXPECT_EQ(ui::remote::send(ui::remote::window_number(*scp()), ui::msg::user + 101, 0, 0x10), std::nullopt);
    EXPECT_EQ(shown_band(), expected_band("start"));
    cb_SCP_wnd("next", 0, 0);
    EXPECT_EQ(shown_band(), expected_band("next"));
    ui::remote::stop_serving();
    win::ipc::set_runtime_dir({});
}

TEST_F(LogicProgress, TheSinkByNameThroughDlopen) {
    void* lib = dlopen((fs::path(TURFORA_BINARY_DIR) / "bin" / "libtflogic.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Sink = int (*)(const char*, int, int);
    auto sink = reinterpret_cast<Sink>(dlsym(lib, "cb_SCP_wnd"));
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink("none", 0, 0), 0);
    ASSERT_EQ(create_SCP_wnd(owner_.handle(), 0), 1);
    EXPECT_EQ(sink("オッズ取得中", 0, 0), 0);
    EXPECT_EQ(shown_band(), expected_band("オッズ取得中"));
    ui::send_message(scp_window(), ui::msg::key_down, ui::vk::escape, 1);
    EXPECT_EQ(sink("オッズ取得中", 0, 0), 1);
    dlclose(lib);
}

TEST_F(LogicProgress, LayeredAttributesOnAnyWindow) {
    EXPECT_EQ(set_layered_attr(owner_.handle(), 128), 1);
    EXPECT_EQ(owner_.opacity(), 128);
    EXPECT_TRUE(owner_.ex_style() & ui::ws::ex_layered);
    EXPECT_EQ(set_layered_attr(0xFFFFFF, 128), 0);
    owner_.set_topmost(true);
    EXPECT_TRUE(owner_.topmost());
    EXPECT_TRUE(owner_.visible());
}

}  // namespace
