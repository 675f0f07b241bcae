// The memo handle and its dialogs on a copy of the sample world's data
// folder: input, deletion, the search and what it sends the main frame, and
// a memo that cannot be saved while another copy of the program holds the
// data.
#include <QApplication>
#include <QKeyEvent>

#include <cstring>
#include <string>
#include <vector>

#include "page_ids.h"
#include "prefs_env.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "tfprefs/KsMemo.h"
#include "storage_fault.h"
#include "win/path.h"
#include "win/text.h"

using namespace prefstest;
using namespace tfprefs;

namespace {

// A main frame that records what it is asked to open.
class RecordingFrame : public ui::Window {
public:
    ~RecordingFrame() override { destroy(); }
    std::vector<std::pair<int, std::string>> opened;

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == WM_OPEN_BYKIND) {
            opened.emplace_back(static_cast<int>(w), reinterpret_cast<const char*>(l));
            return 1;
        }
        return Window::window_proc(m, w, l);
    }
};

void put_memo(char kind, const std::string& code, const std::string& title, const std::string& body) {
    _tagMEMOREC m;
    std::memset(&m, ' ', sizeof m);
    m.KIND = kind;
    std::memcpy(m.CODE, code.data(), code.size());
    std::memcpy(m.TITLE, title.data(), title.size());
    std::memset(m.BODY, 0, sizeof m.BODY);
    std::memcpy(m.BODY, body.data(), body.size());
    ASSERT_EQ(set_memo(&m), 0);
}

// The stored memo of an entity, or nothing.
std::optional<_tagMEMOREC> memo_of(const std::string& code, char kind) {
    void* got = get_memo2code(code.c_str(), kind);
    std::optional<_tagMEMOREC> out;
    if (got && get_rec_size(got) == 1) {
        _tagMEMOREC m;
        std::memcpy(&m, got, sizeof m);
        out = m;
    }
    release_data(got);
    return out;
}

}  // namespace

class PrefsMemo : public Prefs {
protected:
    void SetUp() override {
        Prefs::SetUp();
        data_ = world_copy(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        term_db();
        Prefs::TearDown();
    }
    void open() { ASSERT_EQ(init_db(data_.c_str(), 0), 0); }
    std::string data_;
};

TEST_F(PrefsMemo, AHandleWithoutTitleCodeOrKindShowsNothing) {
    open();
    for (KsMemo m : {KsMemo('0', "1234567", ""), KsMemo('0', "", "タイトル"), KsMemo(0, "1234567", "タイトル"),
                     KsMemo('9', "1234567", "タイトル")}) {
        bool shown = false;
        QPointer<QTimer> watch = prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
            shown = true;
            d.button(ui::id::cancel)->click();
        });
        EXPECT_EQ(m.ViewInput(nullptr), 2);
        guitest::app().process_events();
        EXPECT_FALSE(shown);
        delete watch.data();
        EXPECT_EQ(m.IsMemoExist(), 0);
    }
    KsMemo copy;
    copy = KsMemo('2', "01234", "騎手");
    EXPECT_EQ(copy.m_kind, '2');
    EXPECT_EQ(copy.m_code, "01234");
}

TEST_F(PrefsMemo, InputSavesTheBodyAndAnEmptyBodyDeletes) {
    open();
    const std::string title = std::string(127, 't') + "◎";  // cut at 128 bytes: the ◎ goes whole
    KsMemo m('0', "1234567", title);
    int r = 0;
    prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
        EXPECT_EQ(d.dialog_template().caption, "メモ入力");
        EXPECT_EQ(d.item_text(IDC_MEMO_TITLE), std::string(127, 't'));
        EXPECT_FALSE(d.item(ui::id::ok)->enabled());
        d.set_item_text(IDC_MEMO_TEXT, std::string(999, 'a') + "☆");
        // The edit takes 1000 bytes: the double-byte character is dropped whole.
        EXPECT_EQ(d.item_text(IDC_MEMO_TEXT), std::string(999, 'a'));
        d.set_item_text(IDC_MEMO_TEXT, "一行目\n二行目");
        EXPECT_TRUE(d.item(ui::id::ok)->enabled());
        screenshot(d, "memo_input");
        d.button(ui::id::ok)->click();
    });
    r = m.ViewInput(nullptr);
    EXPECT_EQ(r, ui::id::ok);
    auto saved = memo_of("1234567", '0');
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::string(saved->BODY), "一行目\r\n二行目");
    EXPECT_EQ(std::string(saved->TITLE, 128), std::string(127, 't') + " ");
    EXPECT_EQ(m.IsMemoExist(), 1);

    // Opened again it shows the body; emptied, the memo goes.
    prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
        EXPECT_EQ(d.item_text(IDC_MEMO_TEXT), "一行目\n二行目");
        d.set_item_text(IDC_MEMO_TEXT, "");
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(m.ViewInput(nullptr), ui::id::ok);
    EXPECT_FALSE(memo_of("1234567", '0'));
    EXPECT_EQ(m.IsMemoExist(), 0);

    // An empty body where there is no memo: nothing to delete, no message.
    prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
        d.set_item_text(IDC_MEMO_TEXT, "x");
        d.set_item_text(IDC_MEMO_TEXT, "");
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(m.ViewInput(nullptr), ui::id::ok);
    EXPECT_TRUE(boxes.boxes.empty());
}

// Tab from the body goes on to OK and types nothing; Shift+Tab comes back;
// Ctrl+Tab types the tab, which is saved with the memo.
TEST_F(PrefsMemo, TabLeavesTheBodyForOKAndCtrlTabTypesATab) {
    open();
    KsMemo m('0', "1234567", "馬");
    std::vector<std::string> seen;
    prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
        QApplication::setActiveWindow(d.widget());
        d.set_item_text(IDC_MEMO_TEXT, "逃げ");
        d.item(IDC_MEMO_TEXT)->set_focus();
        // A key to the control with the focus, through the application as
        // the window system gives it (Shift+Tab as Backtab).
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods) {
            const int code = k == Qt::Key_Tab && (mods & Qt::ShiftModifier) ? Qt::Key_Backtab : k;
            for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent e(t, code, mods, code == Qt::Key_Tab && mods == Qt::NoModifier ? QStringLiteral("\t") : QString());
                QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : d.widget(), &e);
            }
            guitest::app().process_events();
            ui::Window* w = ui::Window::focus();
            seen.push_back((w == d.item(ui::id::ok) ? "OK " : w == d.item(IDC_MEMO_TEXT) ? "body " : "other ") +
                           d.item_text(IDC_MEMO_TEXT));
        };
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Tab, Qt::NoModifier);
        key(Qt::Key_Tab, Qt::ShiftModifier);
        key(Qt::Key_Tab, Qt::ControlModifier);
        screenshot(d, "memo_input_tab");
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(m.ViewInput(nullptr), ui::id::ok);
    EXPECT_EQ(seen, (std::vector<std::string>{"body 逃げ", "OK 逃げ", "body 逃げ", "body 逃げ\t"}));
    auto saved = memo_of("1234567", '0');
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::string(saved->BODY), "逃げ\t");
}

// While another copy of the program holds the data, a memo cannot be saved:
// the message says so and the dialog stays open with the text.
TEST_F(PrefsMemo, AMemoThatCannotBeSavedKeepsTheDialogAndItsText) {
    testsupport::PeerProcess first({TFPREFS_PEER});
    first.write_line("init_db " + data_);
    ASSERT_EQ(first.read_line(), "= 0");
    open();
    KsMemo m('4', "052008010101", "東京1R");
    bool stayed = false;
    prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
        d.set_item_text(IDC_MEMO_TEXT, "大事な覚え書き");
        d.button(ui::id::ok)->click();
        stayed = d.is_created() && d.item_text(IDC_MEMO_TEXT) == "大事な覚え書き";
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(m.ViewInput(nullptr), ui::id::cancel);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "メモを保存できませんでした。\nデータが他のプログラムで使用中か、ファイルに書き込めません。");
    EXPECT_FALSE(memo_of("052008010101", '4'));
}

// A memo whose file cannot be written, in a read-only folder and on a full
// disk: the box says in the user's words which file and what to do, under
// the program's name (the main program's, which opens the dialog); the
// dialog stays with its text.
TEST_F(PrefsMemo, AMemoThatCannotBeWrittenSaysWhyInTheUsersWords) {
    open();
    struct Name {
        std::string was = guitest::app().name();
        ~Name() { guitest::app().set_name(was); }
    } name;
    guitest::app().set_name("tfdesk");
    put_memo('4', "052008010102", "東京2R", "another");  // the folder exists
    const fs::path memox = win::to_fs_path(get_user_folder()) / "memox";
    ASSERT_TRUE(fs::is_directory(memox));
    const std::string file = win::from_fs_path(memox / "052008010101.4");
    const std::string cannot_write = file + " に書き込めません。\n"
                                            "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                                            "書き込めるようにしてから、もう一度実行してください。";
    const std::string full = "ディスクの空き容量が不足しているため、" + file +
                             " に書き込めません。\n"
                             "不要なファイルを削除するなどして空き容量を増やしてから、もう一度実行してください。";
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only folder" : "full disk");
        boxes.boxes.clear();
        KsMemo m('4', "052008010101", "東京1R");
        bool stayed = false;
        prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& d) {
            d.set_item_text(IDC_MEMO_TEXT, "大事な覚え書き");
            if (read_only) {
                testsupport::ReadOnlyFolder folder(memox);
                ASSERT_TRUE(folder.ok()) << folder.why();
                d.button(ui::id::ok)->click();
            } else {
                testsupport::FileSizeLimit limit(0);
                ASSERT_TRUE(limit.ok());
                d.button(ui::id::ok)->click();
            }
            stayed = d.is_created() && d.item_text(IDC_MEMO_TEXT) == "大事な覚え書き";
            d.button(ui::id::cancel)->click();
        });
        EXPECT_EQ(m.ViewInput(nullptr), ui::id::cancel);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, read_only ? cannot_write : full) << win::cp932_to_utf8(boxes.boxes[0].text);
        EXPECT_EQ(boxes.boxes[0].caption, "tfdesk");
        EXPECT_EQ(boxes.boxes[0].flags & win::mb_iconmask, win::mb_iconerror);
        EXPECT_FALSE(memo_of("052008010101", '4'));
    }
}

TEST_F(PrefsMemo, SearchListsShowsTheFirstSelectedAndEditsOnlyOne) {
    open();
    put_memo('0', "1234567", "馬のメモ", "alpha beta");
    put_memo('2', "01234", "騎手のメモ", "alpha");
    put_memo('4', "052008010101", "成績のメモ", "gamma alpha");
    RecordingFrame frame;
    ASSERT_TRUE(frame.create(nullptr, ui::ws::overlapped, {0, 0, 300, 200}, "frame", 0));
    KsMemo m;
    int r = 0;
    prefstest::when_dialog(IDD_MEMO_SEARCH, [&](ui::Dialog& d) {
        EXPECT_EQ(d.dialog_template().caption, "メモ検索");
        ui::ListView* l = d.list_view(IDC_MEMO_LIST);
        EXPECT_FALSE(d.item(IDC_MEMO_SHOW)->enabled());
        EXPECT_FALSE(d.item(IDC_MEMO_EDIT)->enabled());
        // Every memo, in the store's order (by code), the first selected.
        click(d, IDC_MEMO_FIND_ALL);
        ASSERT_EQ(l->item_count(), 3);
        EXPECT_EQ(l->item_text(0, 0), "騎手");
        EXPECT_EQ(l->item_text(0, 1), "騎手のメモ");
        EXPECT_EQ(l->item_text(1, 0), "成績");
        EXPECT_EQ(l->item_text(2, 0), "競走馬");
        EXPECT_EQ(l->selected_items(), std::vector<int>{0});
        EXPECT_TRUE(d.item(IDC_MEMO_SHOW)->enabled());
        screenshot(d, "memo_search");
        // Three rows selected: "表示" opens the first only and stays.
        l->select_item(1);
        l->select_item(2);
        click(d, IDC_MEMO_SHOW);
        EXPECT_TRUE(d.is_created());
        ASSERT_EQ(frame.opened.size(), 1u);
        EXPECT_EQ(frame.opened[0].first, '2');
        EXPECT_EQ(frame.opened[0].second, "01234");
        // Two rows: editing asks for one.
        l->select_item(0, false);
        click(d, IDC_MEMO_EDIT);
        // A search of the bodies; a changed text switches "表示" off.
        d.set_item_text(IDC_MEMO_TEXT, "gamma");
        EXPECT_FALSE(d.item(IDC_MEMO_SHOW)->enabled());
        click(d, IDC_MEMO_FIND);
        EXPECT_EQ(l->item_count(), 1);
        EXPECT_EQ(l->item_text(0, 1), "成績のメモ");
        // Nothing found: an empty list, both buttons off.
        d.set_item_text(IDC_MEMO_TEXT, "delta");
        click(d, IDC_MEMO_FIND);
        EXPECT_EQ(l->item_count(), 0);
        EXPECT_FALSE(d.item(IDC_MEMO_EDIT)->enabled());
        // Enter in the list ("検索" is the default button) is "表示".
        click(d, IDC_MEMO_FIND_ALL);
        l->select_item(0, false);
        l->select_item(1);
        l->set_focus();
        click(d, IDC_MEMO_FIND);
        EXPECT_EQ(l->item_count(), 3);
        ASSERT_EQ(frame.opened.size(), 2u);
        EXPECT_EQ(frame.opened[1].first, '4');
        EXPECT_EQ(frame.opened[1].second, "052008010101");
        // From the text, an empty text clears the list.
        d.item(IDC_MEMO_TEXT)->set_focus();
        click(d, IDC_MEMO_FIND);
        EXPECT_EQ(l->item_count(), 0);
        EXPECT_FALSE(d.item(IDC_MEMO_SHOW)->enabled());
        click(d, IDC_MEMO_CLOSE);
    });
    r = m.Search(&frame);
    EXPECT_EQ(r, ui::id::cancel);
    EXPECT_EQ(frame.opened.size(), 2u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "メモの内容を編集する時は、選択項目は１つにしてください。");
}

TEST_F(PrefsMemo, SearchEditsTheOneSelectedMemo) {
    open();
    put_memo('3', "01234", "厩舎のメモ", "old");
    KsMemo m;
    prefstest::when_dialog(IDD_MEMO_SEARCH, [&](ui::Dialog& d) {
        click(d, IDC_MEMO_FIND_ALL);
        prefstest::when_dialog(IDD_MEMO_INPUT, [&](ui::Dialog& in) {
            EXPECT_EQ(in.item_text(IDC_MEMO_TITLE), "厩舎のメモ");
            EXPECT_EQ(in.item_text(IDC_MEMO_TEXT), "old");
            in.set_item_text(IDC_MEMO_TEXT, "new");
            in.button(ui::id::ok)->click();
        });
        click(d, IDC_MEMO_EDIT);
        click(d, IDC_MEMO_CLOSE);
    });
    m.Search(nullptr);
    auto saved = memo_of("01234", '3');
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::string(saved->BODY), "new");
}
