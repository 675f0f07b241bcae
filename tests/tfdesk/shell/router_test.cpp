// The main frame's router, offscreen on copies of the sample world, with a
// kinds table whose open functions are the test's own (a test kind): open or
// activate, keys, find_child, the open messages and what they carry,
// replacing a window in place, the style of new children, the child
// pattern, and what the frame leaves alone when it closes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tfbase/suite_names.h"
#include "desk_fixture.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KSearchHorse.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/requests.h"
#include "tflogic/spdenma.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "zq_odbc.h"

namespace {

using namespace desktest;
using tfdesk::CZqFrame;
using tfdesk::OpenRequest;
using tfdesk::WindowKindRow;

// One call of a test open function, with what its request carried. Text and record bytes are
// copied, so they can be checked after the sender's data is gone; entry is kept only as an address
// to compare and is not read through.
struct Opened {
    int kind;
    std::string code;
    std::string source;  // "code", "list", "record", "block"
    const void* entry;
    // Holds the raw bytes of a passed record, or, for a dam's offspring, one line of the block's
    // text. Stays empty for a request with neither.
    std::string record;
    tfdesk::YosouRequest yosou;
    int hits;
};
// Filled by make in call order. Its size shows whether the router reached an open function at all,
// which the answer of a message alone does not tell.
std::vector<Opened> opened;
// Counts constructed minus destroyed TestFrame objects. It is not reset between tests, so a test
// compares it with a value it took itself.
int frames_alive = 0;
int objects_released = 0;

// A child of a test kind: a summary page over a small form.
class TestFrame : public CZqFrame {
public:
    TestFrame() {
        ++frames_alive;
        // A command of the window itself that asks for its own replacement.
        map_command(tfdesk::ID_REFRESH, [this] {
            // The message carries only a pointer to the text. A local copy keeps that pointer
            // valid for the whole send, whatever happens to m_key meanwhile.
            std::string key = m_key;
            ui::send_message(mdi_frame()->handle(), WM_REOPEN_DENMA, reinterpret_cast<ui::WParam>(key.c_str()), 0);
            // Still here after the send: the old window closes later.
            after_send = m_key;
        });
    }
    ~TestFrame() override {
        // The window is destroyed while the object is still a TestFrame. In the base class
        // destructor virtual calls no longer reach this class, so a release_object call made there
        // would go uncounted.
        destroy();
        --frames_alive;
    }
    // Collects the flags instead of keeping the last one: a window that received a broadcast meant
    // for another kind would show both bits and not compare equal to its own.
    void apply_column_options(unsigned which) override { columns |= which; }
    unsigned columns = 0;
    std::string after_send;

protected:
    // A small form with a single tab control over its whole area, enough to be the view below the
    // summary page.
    std::unique_ptr<ui::ViewBase> make_form_view() override {
        ui::DialogTemplate t;
        t.id = 101;
        t.cx = 200;
        t.cy = 100;
        t.controls = {ui::control(4992, ui::ControlKind::tab, "", ui::ws::child_visible, 0, 0, 200, 100)};
        return std::make_unique<ui::FormView>(t);
    }
    // Writes two lines of text, so that page 0 has a height above zero that the child pattern test
    // can compare with the height of the view.
    void fill_summary(CPageView& view) override {
        view.new_page(ui::rgb(255, 255, 255), ui::rgb(255, 255, 255), ui::rgb(128, 128, 128));
        view.new_line();
        view.set_string(nullptr, ("要約 " + m_key).c_str(), ui::rgb(0, 0, 0));
        view.new_line();
        view.set_string(nullptr, "二行目", ui::rgb(0, 0, 0));
        view.new_line();
    }
    void release_object() override { ++objects_released; }
};

// Shared body of the four open functions: it records the request first, then builds the window.
// Two codes steer the result: "FAIL" gives no object at all, "EMPTYKEY" gives a frame whose key is
// empty, and the router has to refuse both.
tfdesk::FramePtr make(const OpenRequest& r, const char* source) {
    Opened o{r.kind, r.code, source, r.entry, {}, r.yosou ? *r.yosou : tfdesk::YosouRequest{}, 0};
    // The request gives no length, so the kind decides it: a whole _tagSPDENMA for kind 5, 12
    // bytes for other kinds. A record sent to another kind must therefore have at least 12
    // readable bytes.
    if (r.record) o.record.assign(static_cast<const char*>(r.record), r.kind == 5 ? sizeof(_tagSPDENMA) : 12);
    if (r.block_type == tfdesk::BlockType::dam_offspring) {
        auto* b = static_cast<tfdesk::DamOffspring*>(r.block);
        o.hits = b->hits;
        // Takes the fifteenth line, so the block must have been filled that far. The dam test
        // expects a blank and the dam's name there.
        o.record = b->lines.at(14);
    }
    // Recorded before the "FAIL" check, so an open that yields no window still counts as a call.
    opened.push_back(o);
    if (r.code == "FAIL") return nullptr;
    auto f = std::make_unique<TestFrame>();
    f->m_kind = r.kind;
    f->m_key = r.code == "EMPTYKEY" ? "" : r.code;
    // A hypothetical card is known by its number.
    if (r.kind == 5 && r.record) f->m_key.assign(static_cast<const char*>(r.record), 4);
    f->m_title = "<試験>" + r.code;
    return f;
}
// The four functions differ only in the label they record. Each sits in its own column of the
// kinds table, so the label tells a test which column the router chose.
tfdesk::FramePtr by_code(const OpenRequest& r) { return make(r, "code"); }
tfdesk::FramePtr by_list(const OpenRequest& r) { return make(r, "list"); }
tfdesk::FramePtr by_record(const OpenRequest& r) { return make(r, "record"); }
tfdesk::FramePtr by_block(const OpenRequest& r) {
    auto f = make(r, "block");
    // The search changes hands only when a window was made; after a null result it stays with the
    // block. Setting the pointer to null after the delete tells the block's owner that nothing is
    // left to free.
    if (f && r.block_type == tfdesk::BlockType::dam_offspring) {
        // The window adopts the search.
        auto* b = static_cast<tfdesk::DamOffspring*>(r.block);
        delete b->search;
        b->search = nullptr;
    }
    return f;
}

class DeskRouter : public DeskTest {
protected:
    // The recorded calls and the release count are globals that outlive a test, so both start
    // empty here. Without this, checks such as opened.size() == 1 would depend on the tests run
    // before.
    void SetUp() override {
        opened.clear();
        objects_released = 0;
    }
    // The program with the test kinds: every kind opens by the test's
    // functions but those named in `absent`.
    void start_with_test_kinds(const std::string& name, std::vector<int> absent = {}) {
        start(name);
        // Each row is copied first and only its four function pointers are replaced, so its other
        // columns stay as the program defines them. A kind listed in absent keeps the program's
        // own functions; it does not lose them.
        for (const WindowKindRow& r : tfdesk::window_kinds()) {
            WindowKindRow t = r;
            if (std::find(absent.begin(), absent.end(), r.kind) == absent.end()) {
                t.by_code = by_code;
                t.by_list = by_list;
                t.by_record = by_record;
                t.by_block = by_block;
            }
            kinds.push_back(t);
        }
        frame().set_kind_table(kinds);
    }
    // Passes the address of the text, not a copy. The send returns only when the frame has handled
    // the message, so a literal or the c_str() of a living string is enough.
    ui::LResult send(ui::Message m, const char* w, ui::LParam l = 0) {
        return frame().send(m, reinterpret_cast<ui::WParam>(w), l);
    }
    std::vector<WindowKindRow> kinds;
};

TEST_F(DeskRouter, ASecondOpenActivatesTheWindowOfThatKindAndKeyAndAnswers0) {
    start_with_test_kinds("router-activate");
    // The answer tells the two outcomes apart: 1 when a new window was made, 0 when an open one
    // was activated or nothing opened. That is why the window count and the active key are checked
    // as well.
    EXPECT_EQ(send(WM_OPEN_HORSE, "2001001"), 1);
    EXPECT_EQ(send(WM_OPEN_HORSE, "2001002"), 1);
    ASSERT_EQ(frame().zq_children().size(), 2u);
    EXPECT_EQ(frame().active_zq()->m_key, "2001002");
    EXPECT_EQ(send(WM_OPEN_HORSE, "2001001"), 0);
    EXPECT_EQ(frame().zq_children().size(), 2u);
    EXPECT_EQ(frame().active_zq()->m_key, "2001001");
    // The same code as another kind is another window.
    EXPECT_EQ(send(WM_OPEN_SIRE, "2001001"), 1);
    EXPECT_EQ(frame().zq_children().size(), 3u);
    // A list entry opens from the entry.
    int entry = 0;
    EXPECT_EQ(send(WM_OPEN_JOCKEY, "01234", reinterpret_cast<ui::LParam>(&entry)), 1);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().source, "list");
    // The entry's address must arrive unchanged, since the open function reads its data from
    // there.
    EXPECT_EQ(opened.back().entry, &entry);
    // A null code opens nothing.
    EXPECT_EQ(frame().send(WM_OPEN_HORSE, 0, 0), 0);
    EXPECT_EQ(frame().send(WM_OPEN_DENMA_REC, 0, 0), 0);
    EXPECT_EQ(frame().send(WM_OPEN_PCOM, 0, 0), 0);
    EXPECT_EQ(frame().send(WM_OPEN_FINDRESULT, 0, 0), 0);
    EXPECT_EQ(frame().send(1042, 0, 0), 1);
    EXPECT_EQ(frame().send(1052, 0, 0), 0);
}

TEST_F(DeskRouter, AWindowWithoutAKeyOrObjectIsNeverShown) {
    start_with_test_kinds("router-empty");
    // A rejected frame does not appear among the children, so the list cannot show whether it was
    // deleted. The count of living objects can.
    int before = frames_alive;
    EXPECT_EQ(send(WM_OPEN_HORSE, "EMPTYKEY"), 0);
    EXPECT_EQ(send(WM_OPEN_HORSE, "FAIL"), 0);
    EXPECT_EQ(send(WM_OPEN_HORSE, ""), 0);
    EXPECT_TRUE(frame().zq_children().empty());
    EXPECT_EQ(frames_alive, before) << "a frame that was not shown was not deleted";
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(DeskRouter, FindChildActivatesOrDestroysTheFirstOfKindAndKey) {
    start_with_test_kinds("router-find");
    // Three windows that overlap in one part each: two share the kind and differ in key, two share
    // the key and differ in kind. A search that ignored either part could find the wrong one.
    send(WM_OPEN_RESULT, "052008010511");
    send(WM_OPEN_DENMA, "052008010511");
    send(WM_OPEN_RESULT, "052008010512");
    // This key is the first 11 of the 12 characters of two open windows. A comparison by prefix
    // would find one of them.
    EXPECT_EQ(frame().find_child(6, "05200801051", false), 0u) << "keys are compared whole";
    ui::Handle h = frame().find_child(6, "052008010511", false);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(frame().active_zq()->handle(), h);
    // With true the window is destroyed before the call returns. The answer is still its handle,
    // good only for comparing, as the next check shows.
    EXPECT_EQ(frame().find_child(6, "052008010511", true), h);
    EXPECT_EQ(ui::Window::from_handle(h), nullptr);
    EXPECT_EQ(frame().find_child(6, "052008010511", false), 0u);
    EXPECT_EQ(frame().zq_children().size(), 2u);
    EXPECT_GE(objects_released, 1);
}

TEST_F(DeskRouter, OpenByKindDigitsReachTheirKinds) {
    start_with_test_kinds("router-bykind");
    struct Case {
        char digit;
        int kind;
    };
    // The digit travels as a character, not as its value. The first four follow digit plus one,
    // but the last two do not: '4' opens kind 6 and '5' opens kind 5, so the mapping cannot be
    // replaced by arithmetic.
    const Case cases[] = {{'0', 1}, {'1', 2}, {'2', 3}, {'3', 4}, {'4', 6}, {'5', 5}};
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(frame().send(WM_OPEN_BYKIND, static_cast<ui::WParam>(c.digit), reinterpret_cast<ui::LParam>("K1")), 1)
            << c.digit;
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].kind, c.kind);
        EXPECT_EQ(opened[0].code, "K1");
    }
    opened.clear();
    // The three refusals: a character past the last digit, no character, and a valid digit without
    // a key. None of them may reach an open function.
    EXPECT_EQ(frame().send(WM_OPEN_BYKIND, '6', reinterpret_cast<ui::LParam>("K1")), 0);
    EXPECT_EQ(frame().send(WM_OPEN_BYKIND, 0, reinterpret_cast<ui::LParam>("K1")), 0);
    EXPECT_EQ(frame().send(WM_OPEN_BYKIND, '0', 0), 0);
    EXPECT_TRUE(opened.empty());
}

TEST(DeskYosouRequest, TheTextCarriesTheRaceTheTheoryAndTheFlags) {
    struct Case {
        const char* text;
        std::intptr_t l;
        bool parsed, ask;
        int theory;
        bool flag1, flag2;
        int v1, v2;
    };
    // The text is a 12-character race code, one flag digit and an optional theory number.
    // "05200801051110012" splits into 052008010511, 1 and 0012, which gives theory 12. Digit 0
    // sets flag1 only, 1 sets neither flag and 2 sets both. Without a number the theory is 0 and
    // ask_theory is set; without the flag digit nothing is parsed.
    const Case cases[] = {
        {"05200801051110012", 0, true, false, 12, false, false, 0, 0},
        {"0520080105112", 0, true, true, 0, true, true, 0, 0},
        {"0520080105110", 0, true, true, 0, true, false, 0, 0},
        {"05200801051100007", static_cast<std::intptr_t>(0x0003FFFE), true, false, 7, true, false, 3, -2},
        {"052008010511", 0, false, false, 0, false, false, 0, 0},
        {"", 0, false, false, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto r = tfdesk::parse_yosou_request(c.text, c.l);
        ASSERT_EQ(r.has_value(), c.parsed) << c.text;
        // A refused text has no fields to compare. That it had to be refused was already asserted
        // above.
        if (!r) continue;
        EXPECT_EQ(r->racecode, "052008010511");
        EXPECT_EQ(r->ask_theory, c.ask) << c.text;
        EXPECT_EQ(r->theory, c.theory) << c.text;
        EXPECT_EQ(r->flag1, c.flag1) << c.text;
        EXPECT_EQ(r->flag2, c.flag2) << c.text;
        // The two values are the signed 16-bit halves of the long parameter, high half first:
        // 0x0003FFFE gives 0x0003 = 3 and 0xFFFE = -2.
        EXPECT_EQ(r->value1, c.v1) << c.text;
        EXPECT_EQ(r->value2, c.v2) << c.text;
    }
    EXPECT_FALSE(tfdesk::parse_yosou_request(nullptr, 0));
}

TEST_F(DeskRouter, APredictionRequestReachesThePredictionKindParsed) {
    start_with_test_kinds("router-yosou");
    EXPECT_EQ(send(WM_OPEN_YOSOU, "05200801051110012"), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, 7);
    EXPECT_EQ(opened[0].yosou.theory, 12);
    EXPECT_FALSE(opened[0].yosou.flag1);
    EXPECT_FALSE(opened[0].yosou.flag2);
    // The same race with a different tail makes another window, although the first one is still
    // open.
    EXPECT_EQ(send(WM_OPEN_YOSOU, "0520080105112"), 1);
    EXPECT_TRUE(opened[1].yosou.ask_theory);
    EXPECT_TRUE(opened[1].yosou.flag1);
    EXPECT_TRUE(opened[1].yosou.flag2);
    // A bare race code lacks the flag digit and is refused before the open function, so the number
    // of recorded calls stays at 2.
    EXPECT_EQ(send(WM_OPEN_YOSOU, "052008010511"), 0);
    EXPECT_EQ(opened.size(), 2u);
}

// A RecordArray holding one hypothetical card named `name`.
void* spdenma_array(const char* name) {
    // One element as wide as a card. Whoever sends the array gives it up: the frame releases it
    // while handling the message, so the caller must not use or free it afterwards.
    void* a = alloc_data(sizeof(_tagSPDENMA), 1);
    auto* card = static_cast<char*>(a);
    std::memset(card, ' ', sizeof(_tagSPDENMA));
    // The first four bytes are the card's number, which make takes as the window's key. The name
    // follows at offset 4 without a terminator; the blanks written before fill the rest, so the
    // name must fit in what remains of the record.
    std::memcpy(card, "0001", 4);
    std::memcpy(card + 4, name, std::strlen(name));
    return a;
}

TEST_F(DeskRouter, AHypotheticalCardIsCopiedAndItsArrayReleasedWhetherOrNotItOpens) {
    start("router-spdenma");
    // The photo-index loader's reply is a record array too: counted before.
    ASSERT_TRUE(loop_until([&] { return !program->photo_loader_running(); }));
    // The count of allocated memory covers the whole program. Taken now, any later difference
    // comes from the arrays of this test.
    int before = get_alloc_memory_size();
    // Without the race card's record function: nothing opens, nothing is said.
    for (const WindowKindRow& r : tfdesk::window_kinds()) {
        WindowKindRow t = r;
        if (t.kind == 5) t.by_record = nullptr;
        kinds.push_back(t);
    }
    frame().set_kind_table(kinds);
    void* a = spdenma_array("想定の一枚");
    EXPECT_EQ(frame().send(WM_OPEN_SPDENMA, reinterpret_cast<ui::WParam>(a), 0), 0);
    EXPECT_EQ(get_alloc_memory_size(), before) << "the array was not released";
    EXPECT_TRUE(folder->boxes.empty());
    // With the race card's open function: a copy of the card, memo editing off.
    kinds.clear();
    for (const WindowKindRow& r : tfdesk::window_kinds()) {
        WindowKindRow t = r;
        t.by_record = by_record;
        kinds.push_back(t);
    }
    frame().set_kind_table(kinds);
    a = spdenma_array("想定の一枚");
    // Copied before the send, because the array no longer exists once the message is answered.
    std::string bytes(static_cast<const char*>(a), sizeof(_tagSPDENMA));
    EXPECT_EQ(frame().send(WM_OPEN_SPDENMA, reinterpret_cast<ui::WParam>(a), 0), 1);
    // The window is open at this point and the array is already gone, so the window cannot be
    // relying on the sender's memory.
    EXPECT_EQ(get_alloc_memory_size(), before);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].record, bytes);
    EXPECT_EQ(frame().active_zq()->m_bNoMemo, 1);
    // An array of another width is released and opens nothing.
    void* wrong = alloc_data(100, 1);
    EXPECT_EQ(frame().send(WM_OPEN_SPDENMA, reinterpret_cast<ui::WParam>(wrong), 0), 0);
    EXPECT_EQ(get_alloc_memory_size(), before);
    EXPECT_EQ(frame().send(WM_OPEN_SPDENMA, 0, 0), 0);
}

TEST_F(DeskRouter, ARowWithoutItsOpenFunctionOpensNothingAndSaysNothing) {
    start("router-nofunction");
    // The profiles are built: a code naming no horse or sire opens nothing
    // and says nothing.
    for (ui::Message m : {WM_OPEN_HORSE, WM_OPEN_SIRE}) {
        EXPECT_EQ(send(m, "2001001"), 0);
        EXPECT_TRUE(folder->boxes.empty());
    }
    // Rows without their functions (kinds 8, 11 and 12 have none: their
    // commands make them): the message opens nothing and says nothing.
    std::vector<WindowKindRow> bare(tfdesk::window_kinds().begin(), tfdesk::window_kinds().end());
    // Both functions are removed, so the router cannot fall back from one to the other.
    for (WindowKindRow& k : bare)
        if (k.kind == 1 || k.kind == 2) k.by_code = k.by_list = nullptr;
    frame().set_kind_table(bare);
    for (ui::Message m : {WM_OPEN_HORSE, WM_OPEN_SIRE}) {
        // Emptied for each message, so that a box shown for the first one is not also counted
        // against the second.
        folder->boxes.clear();
        EXPECT_EQ(send(m, "2001001"), 0);
        EXPECT_TRUE(folder->boxes.empty()) << m;
    }
    EXPECT_TRUE(frame().zq_children().empty());
    // The checks below need the program's own open functions again: they are about real windows
    // that find no data, not about rows without a function.
    frame().set_kind_table(tfdesk::window_kinds());
    // The prediction is built: a theory that is not stored opens nothing and
    // says nothing.
    folder->boxes.clear();
    EXPECT_EQ(send(WM_OPEN_YOSOU, "05200801051110012"), 0);
    EXPECT_TRUE(folder->boxes.empty());
    // So is the odds simulator: a race without a card or odds opens nothing
    // and says nothing.
    EXPECT_EQ(send(WM_OPEN_ODDSSIM, "052008010511"), 0);
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_TRUE(frame().zq_children().empty());
}

TEST_F(DeskRouter, TheOffspringOfADamAreFoundByHerName) {
    start_with_test_kinds("router-dam");
    // The dams of the world's horses and how many offspring each has.
    sqltest::Rows rows = sqltest::rows(get_current_hdbc(), "SELECT MNAME, COUNT(*) FROM ZQHORSE GROUP BY MNAME");
    std::string one, several;
    int several_count = 0;
    for (const auto& r : rows) {
        if (!r[0] || !r[1]) continue;
        std::string name = *r[0];
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // A name made only of blanks is empty after the trimming above and cannot be searched for.
        if (name.empty()) continue;
        int n = std::stoi(*r[1]);
        if (n == 1 && one.empty()) one = name;
        // The comma keeps both assignments under the one condition, so the count belongs to the
        // name that was chosen. As two statements, the second would run for every row.
        if (n > 1 && several.empty()) several = name, several_count = n;
    }
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(several.empty()) << "the world has no dam with two offspring";

    EXPECT_EQ(send(WM_FIND_HORSENAME, "ナイナイウマ"), 0);
    EXPECT_TRUE(opened.empty());
    // A single hit skips the list of offspring: the horse's own window opens from its list entry,
    // under its 7-character code.
    EXPECT_EQ(send(WM_FIND_HORSENAME, one.c_str()), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, 1);
    EXPECT_EQ(opened[0].source, "list");
    EXPECT_EQ(opened[0].code.size(), 7u);
    // Several hits open one window of kind 13, which receives the whole search as a block. Its hit
    // count must equal the one the database gave.
    EXPECT_EQ(send(WM_FIND_HORSENAME, several.c_str()), 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].kind, 13);
    EXPECT_EQ(opened[1].hits, several_count);
    EXPECT_EQ(opened[1].record, " " + several);
    // Names the search refuses.
    EXPECT_EQ(send(WM_FIND_HORSENAME, "ウマ&ウマ"), -1);
    EXPECT_EQ(send(WM_FIND_HORSENAME, "ウマ|ウマ"), -1);
}

TEST_F(DeskRouter, AWindowAskingForItsOwnReplacementOutlivesItsCommand) {
    start_with_test_kinds("router-replace");
    ASSERT_EQ(send(WM_OPEN_DENMA, "052008010511"), 1);
    auto* old = dynamic_cast<TestFrame*>(frame().active_zq());
    ASSERT_NE(old, nullptr);
    // An unusual place, so that the equal rectangle at the end can only come from the old window
    // and not from a default position.
    old->set_frame_rect({10, 20, 410, 320});
    ui::Handle old_handle = old->handle();
    frame().run_command(tfdesk::ID_REFRESH);
    // The command finished in the old window; it closes once its close
    // message arrives.
    EXPECT_EQ(old->after_send, "052008010511");
    // The replacement only posts the close of the old window, so the pointer old may still be used
    // here. Once the loop below has run, only the handle may be used.
    EXPECT_NE(ui::Window::from_handle(old_handle), nullptr);
    ASSERT_TRUE(loop_until([&] { return ui::Window::from_handle(old_handle) == nullptr; }));
    ASSERT_EQ(frame().zq_children().size(), 1u);
    CZqFrame* made = frame().zq_children()[0];
    EXPECT_EQ(made->m_key, "052008010511");
    EXPECT_EQ(made->frame_rect(), (ui::Rect{10, 20, 410, 320}));
    EXPECT_EQ(send(WM_REOPEN_DENMA, "052008010599"), 1) << "without an open window a new one";
    EXPECT_EQ(frame().zq_children().size(), 2u);
}

// What a window is before its replacement, and what the replacement is.
struct Shown {
    bool maximized, minimized;
    ui::Rect normal;
    bool operator==(const Shown&) const = default;
};
// googletest finds this function by its name and argument type and prints readable states when a
// comparison fails, instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << (s.maximized ? "maximised " : "") << (s.minimized ? "minimised " : "") << s.normal.left << ","
        << s.normal.top << "," << s.normal.right << "," << s.normal.bottom;
}

TEST_F(DeskRouter, AReplacedWindowKeepsItsStateAndPlaceWhateverIsActive) {
    start_with_test_kinds("router-state");
    const ui::Rect place{10, 20, 410, 320};
    struct Case {
        const char* name;
        int command;  // sc::maximize, sc::minimize or 0
        bool refresh_itself;  // the window's own command, else the race-day window's send
    };
    const Case cases[] = {
        {"normal", 0, true},
        {"maximised", ui::sc::maximize, true},
        {"minimised", ui::sc::minimize, false},
        {"normal, another window active", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(send(WM_OPEN_DENMA, "052008010511"), 1);
        auto* old = dynamic_cast<TestFrame*>(frame().child_of(5, "052008010511"));
        ASSERT_NE(old, nullptr);
        // Opened in the style the case before left.
        if (old->maximized()) old->send(ui::msg::sys_command, ui::sc::restore);
        old->set_frame_rect(place);
        if (c.command) old->send(ui::msg::sys_command, c.command);
        guitest::app().process_events();
        // Taken after the pending events have run, so that the state is the settled one and not a
        // step on the way to it.
        const Shown before{old->maximized(), old->minimized_child(), old->normal_rect()};
        EXPECT_EQ(before.normal, place);
        // The old object is gone by the time its end is checked, so the wait below goes by handle.
        ui::Handle h = old->handle();
        if (c.refresh_itself) {
            // A command goes to the active child, so the card must be active for its own refresh
            // to run.
            frame().mdi_activate(old);
            frame().run_command(tfdesk::ID_REFRESH);
        } else {
            // Another child is active, the style of new children its own.
            send(WM_OPEN_HORSE, "2001001");
            EXPECT_EQ(send(WM_REOPEN_DENMA, "052008010511"), 1);
        }
        // Until the old window is gone, two children share this kind and key, and child_of could
        // return the old one.
        ASSERT_TRUE(loop_until([&] { return ui::Window::from_handle(h) == nullptr; }));
        guitest::app().process_events();
        CZqFrame* made = frame().child_of(5, "052008010511");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ((Shown{made->maximized(), made->minimized_child(), made->normal_rect()}), before);
        // The next case opens the same card and expects the answer 1. A window left open would
        // only be activated and answer 0.
        for (CZqFrame* z : frame().zq_children()) z->send(ui::msg::close);
        guitest::app().process_events();
    }
}

TEST_F(DeskRouter, TheMaximisedModeOutlivesTheMaximisedWindowThatClosesOverIt) {
    start_with_test_kinds("router-maximised");
    send(WM_OPEN_DENMA, "052008010511");
    CZqFrame* card = frame().active_zq();
    // Maximising the active child also sets the style in which the next children open; the horse
    // opened next shows it.
    card->send(ui::msg::sys_command, ui::sc::maximize);
    send(WM_OPEN_HORSE, "2001001");
    CZqFrame* horse = frame().active_zq();
    ASSERT_NE(horse, card);
    EXPECT_TRUE(horse->maximized()) << "opened in the style of the maximised card";
    horse->send(ui::msg::close);
    guitest::app().process_events();
    EXPECT_EQ(frame().active_zq(), card);
    EXPECT_TRUE(card->maximized()) << "the card comes back maximised";
    EXPECT_EQ(frame().child_style(), tfdesk::child_style_maximized);
}

TEST_F(DeskRouter, TheOddsSimulatorIsActivatedOrReplacedByTheFlag) {
    start_with_test_kinds("router-oddssim");
    // Only the first 12 characters count as the race code. The window is thus known by
    // "052008010511", and the next request without the tail finds it.
    ASSERT_EQ(send(WM_OPEN_ODDSSIM, "052008010511XYZ"), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].code, "052008010511");
    ui::Handle first = frame().active_zq()->handle();
    EXPECT_EQ(send(WM_OPEN_ODDSSIM, "052008010511", 0), 0);
    EXPECT_EQ(opened.size(), 1u);
    // With the flag set, the open window is replaced instead of activated: the open function runs
    // a second time and the answer is 1.
    EXPECT_EQ(send(WM_OPEN_ODDSSIM, "052008010511", 1), 1);
    EXPECT_EQ(opened.size(), 2u);
    // The old window closes later than its replacement opens, so the number of children is one
    // only after this wait.
    ASSERT_TRUE(loop_until([&] { return ui::Window::from_handle(first) == nullptr; }));
    EXPECT_EQ(frame().zq_children().size(), 1u);
}

TEST_F(DeskRouter, NewChildrenFollowTheActiveChildsStateAndTheFrameStoresIt) {
    start_with_test_kinds("router-style");
    EXPECT_EQ(frame().child_style(), tfdesk::child_style_normal);
    send(WM_OPEN_HORSE, "2001001");
    EXPECT_FALSE(frame().active_zq()->maximized());
    frame().active_zq()->send(ui::msg::sys_command, ui::sc::maximize);
    EXPECT_EQ(frame().child_style(), tfdesk::child_style_maximized);
    send(WM_OPEN_HORSE, "2001002");
    EXPECT_TRUE(frame().active_zq()->maximized());
    // Closing the frame is what writes the style to the stored options, so the option can only be
    // checked afterwards.
    frame().send(ui::msg::close);
    EXPECT_EQ(DeskFolder::option("CHILDSTYLE", 0), static_cast<int>(tfdesk::child_style_maximized));
}

TEST_F(DeskRouter, ClosingWithNoChildLeavesTheStoredChildStyle) {
    // The option is written before the program starts, because the frame takes its first child
    // style from it.
    start("router-nochild", [](const fs::path&) {
        DeskFolder::set_option("CHILDSTYLE", static_cast<int>(tfdesk::child_style_maximized));
    });
    EXPECT_EQ(frame().child_style(), tfdesk::child_style_maximized);
    // With no child there is no state to take the style from. Closing must not overwrite the
    // stored value with the normal style.
    frame().send(ui::msg::close);
    EXPECT_EQ(DeskFolder::option("CHILDSTYLE", 0), static_cast<int>(tfdesk::child_style_maximized));
}

TEST_F(DeskRouter, AChildHasTheSummaryPageAboveItsFormAndTheBroadcastsReachItsKind) {
    start_with_test_kinds("router-pattern");
    send(WM_OPEN_HORSE, "2001001");
    send(WM_OPEN_RESULT, "052008010511");
    send(WM_OPEN_DENMA, "052008010511");
    std::vector<TestFrame*> kids;
    for (CZqFrame* c : frame().zq_children()) kids.push_back(dynamic_cast<TestFrame*>(c));
    ASSERT_EQ(kids.size(), 3u);
    CPageView* summary = kids[0]->summary_view();
    ASSERT_NE(summary, nullptr);
    EXPECT_GT(summary->get_page_height(0), 0);
    // The upper view is exactly as tall as its page, so the summary shows whole and the form gets
    // the rest.
    EXPECT_EQ(summary->client_rect().height(), summary->get_page_height(0));
    EXPECT_NE(kids[0]->active_view(), summary);
    frame().broadcast_column_options(tfdesk::broadcast::career);
    frame().broadcast_column_options(tfdesk::broadcast::result);
    // Equality, not a bit test: each broadcast must reach its own kind and no other. The race card
    // belongs to neither and stays at 0.
    EXPECT_EQ(kids[0]->columns, tfdesk::broadcast::career);  // horse
    EXPECT_EQ(kids[1]->columns, tfdesk::broadcast::result);  // race result
    EXPECT_EQ(kids[2]->columns, 0u);                         // race card
    // The window's menu is its kind's, with the shared keys.
    EXPECT_EQ(kids[0]->menu(), program->menu(tfdesk::IDM_HORSE));
    EXPECT_EQ(kids[1]->menu()->at(7).text, "拡張コマンド(&E)");
}

// Stands in for the extension box and keeps the order of activations. The pointers are only
// compared, as a child may be closed by then; a null entry means that no child is active.
struct RecordingBox : tfdesk::ExtBoxLink {
    std::vector<CZqFrame*> told;
    void on_child_activate(CZqFrame* child) override { told.push_back(child); }
};

TEST_F(DeskRouter, TheExtensionBoxHearsWhichChildIsActiveAndWhenNoneIs) {
    start_with_test_kinds("router-extbox");
    RecordingBox box;
    frame().set_extbox(&box);
    send(WM_OPEN_HORSE, "2001001");
    CZqFrame* a = frame().active_zq();
    send(WM_OPEN_SIRE, "2001002");
    CZqFrame* b = frame().active_zq();
    ASSERT_FALSE(box.told.empty());
    EXPECT_EQ(box.told.back(), b);
    // Cleared so that the next comparison sees only the switch between the two children: exactly
    // one call, without a null in between.
    box.told.clear();
    frame().mdi_activate(a);
    EXPECT_EQ(box.told, std::vector<CZqFrame*>{a}) << "no 'none' between two children";
    // The inactive child closes first, then the active one. After the second no child is left, and
    // the last call must be null.
    b->send(ui::msg::close);
    a->send(ui::msg::close);
    ASSERT_FALSE(box.told.empty());
    EXPECT_EQ(box.told.back(), nullptr);
    // The frame outlives this local box, so the link is taken back before the box goes out of
    // scope.
    frame().set_extbox(nullptr);
}

TEST_F(DeskRouter, AMinimisedActiveChildHandsTheActivationOnAndTheExtensionBoxFollows) {
    start_with_test_kinds("router-minimised");
    RecordingBox box;
    frame().set_extbox(&box);
    send(WM_OPEN_DENMA, "052008010511");
    CZqFrame* card = frame().active_zq();
    send(WM_OPEN_HORSE, "2001001");
    CZqFrame* horse = frame().active_zq();
    ASSERT_EQ(box.told.back(), horse);
    horse->send(ui::msg::sys_command, ui::sc::minimize);
    // The activation is not handed on within the minimise command itself, so the test runs the
    // message loop until the card is active.
    ASSERT_TRUE(loop_until([&] { return frame().active_zq() == card; }, 2000)) << "the card is active";
    EXPECT_TRUE(horse->minimized_child());
    EXPECT_EQ(box.told.back(), card) << "the box shows the card's panel";
    // Every child minimised: the last one stays active.
    card->send(ui::msg::sys_command, ui::sc::minimize);
    guitest::app().process_events();
    // The condition is never true, so this only lets the message loop run for a while. A late
    // hand-over of the activation would show up here, before the check that nothing changed.
    loop_until([] { return false; }, 50);
    EXPECT_EQ(frame().active_zq(), card);
    frame().set_extbox(nullptr);
}

// A window of another program titled as the web window is not taken for
// the frame's own.
TEST_F(DeskRouter, AnotherProgramsWindowTitledAsTheWebWindowIsLeftAlone) {
    auto peer = desk_peer();
    start("router-webtitle");
    // The other program's window must carry the title before the command runs; only then could a
    // search by title mistake it for the web window.
    ASSERT_EQ(ask(*peer, "title " + std::string(web_window_name)), "1");
    frame().run_command(tfdesk::ID_WEB_WINDOW);
    ASSERT_NE(frame().web_dialog(), nullptr) << "the frame opened its own window";
    // Kept as a handle, because the dialog object cannot be asked once the frame has closed.
    ui::Handle web = frame().web_dialog()->handle();
    frame().send(ui::msg::close);
    EXPECT_EQ(ui::Window::from_handle(web), nullptr) << "the frame closes its own";
    // The peer must still answer after the frame has closed its own window of the same title.
    EXPECT_EQ(ask(*peer, "alive"), "yes");
}

}  // namespace

