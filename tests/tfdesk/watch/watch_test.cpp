// The watch list dialog (CheckDataDlg) and the check-condition sheet
// (CheckJoken), offscreen on copies of the world with a user folder: the
// entries, their marks and icons, removals committed in one write under the
// list's lock, a master gone, an unwritable list, a peer writing at once;
// each page's fields at their offsets, levels, memos and their failures.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include <cstring>
#include <map>

// clang-format off
#include "user_world.h"
// clang-format on
#include "lock_holder.h"
#include "peer_process.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/search/name_lists.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/checklist.h"
#include "tflogic/coord.h"
#include "tflogic/master.h"
#include "tflogic/people.h"
#include "ui/controls.h"
#include "ui/propsheet.h"
#include "zq_odbc.h"

namespace {

using namespace desktest;
using tfdesk::CCheckDataDlg;
using tfdesk::CCheckJoken;
using tfdesk::CCheckJkPg;

// A list record as the file holds it.
std::string list_rec(char kind, const std::string& code) {
    // Byte 0 is a space, byte 1 the kind digit, byte 2 a '1', and the code starts at 3. Padding to
    // 23 before CR LF makes 25 bytes a record whatever the code's length, so a 7-character horse
    // code is followed by 13 spaces and a 5-character jockey code by 15.
    std::string r = std::string(" ") + kind + "1" + code;
    r.resize(23, ' ');
    return r + "\r\n";
}

// A condition file: kind, level, code and the two blocks, a line each.
std::string cjk_file(char kind, char level, const std::string& code, const std::string& b1, const std::string& b2) {
    // The first part is made a std::string so that the literals and the single char level after it
    // append as text. The file ends in CR LF as well, and cjk_lines() relies on that to give five
    // lines and no empty sixth.
    return std::string(1, kind) + "\r\n" + level + "\r\n" + code + "\r\n" + b1 + "\r\n" + b2 + "\r\n";
}
// A block of '0' with texts put at their offsets.
std::string block(std::initializer_list<std::pair<int, std::string>> at) {
    // '0' is the filler for an unticked flag and for an unset number alike, so a test names just
    // the fields it expects to be set.
    std::string b(128, '0');
    // Each text overwrites as many bytes as it has, so the block stays 128 long as long as offset
    // plus length does not pass the end. {14, "1200"} covers 14 to 17 and leaves the flag at 18
    // alone; a number must therefore be given at its full width, as "05" at 47.
    for (const auto& [offset, text] : at) b.replace(static_cast<size_t>(offset), text.size(), text);
    return b;
}

// An entry of the watch list: the kind digit and the code without its padding, 7 characters for
// kinds '1' and '3' and 5 for '2' and '4'.
struct Entity {
    char kind;
    std::string code;
};

// The entity's name as the master holds it, read through the query library so that a test can
// compare it with what a dialog shows. An entity with no master record gives an empty string, and
// tests use that to prove that a master is gone.
std::string master_of(char kind, const std::string& code) {
    // Kinds '1' to '3' are picked by name and anything else goes to the stables, so callers must
    // pass one of the four digits.
    void* r = kind == '1'   ? get_uma2code(code.c_str())
              : kind == '2' ? get_jockey2code(code.c_str())
              : kind == '3' ? get_sire2code(code.c_str())
                            : get_stable2code(code.c_str());
    std::string name;
    if (get_rec_size(r) == 1) {
        // The name follows the code at the start of the record, so it begins at 7 or 5, the code's
        // length. Its width differs by kind: 30 bytes for a horse, 34 for a sire, 32 for a jockey
        // or a stable. The field is padded with spaces, which are trimmed below.
        int at = kind == '1' || kind == '3' ? 7 : 5, width = kind == '1' ? 30 : kind == '3' ? 34 : 32;
        name.assign(static_cast<const char*>(r) + at, static_cast<size_t>(width));
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    // Released on the empty result too; the name has been copied out by now.
    release_data(r);
    return name;
}

// A request to open a profile window, as record_open() received it. The kind here is the window's
// number, not the watch list's digit.
struct Opened {
    int kind;
    std::string code;
};
// Shared by the whole program because record_open() is a plain function with no test object to
// write to. A test clears it before it starts to record.
std::vector<Opened> opened;
// Stands in the frame's kind table for the function that makes a window. It notes the request and
// returns null, so no profile window is made and the dialog under test stays in front.
tfdesk::FramePtr record_open(const tfdesk::OpenRequest& r) {
    opened.push_back({r.kind, r.code});
    return nullptr;
}

// The fixture for both the list dialog and the sheet. SetUp is left empty so that each test names
// its own folder through start_watch(), or builds a folder by hand when the order of starting
// matters.
class WatchTest : public UserWorldTest {
protected:
    // The first entity of each kind the world's list holds.
    void SetUp() override {}
    // Starts the program on a copy of the world and picks one entity of each kind from the list
    // that came with it. It must run before set_list(), which replaces that list.
    void start_watch(const std::string& name) {
        start_user(name);
        void* all = get_checkhj_all();
        ASSERT_GT(get_rec_size(all), 0);
        const auto* recs = static_cast<const _tagCHECKHJREC*>(all);
        for (int i = 0; i < get_rec_size(all); ++i) {
            char k = recs[i].KIND;
            if (first_.count(k)) continue;
            // The length is given because the code field is padded; taking 7 or 5 characters
            // leaves the padding out, so the code can be used in file names and queries as it is.
            first_[k] = {k, std::string(recs[i].CODE, k == '1' || k == '3' ? 7 : 5)};
        }
        // The codes are copied into first_ by now, so the records may go.
        release_data(all);
        // All four kinds have to be there because of() looks them up with at(), which throws for a
        // kind that is missing.
        ASSERT_EQ(first_.size(), 4u) << "the world's list holds every kind";
    }
    Entity of(char kind) { return first_.at(kind); }
    // Replaces the whole list file, with the records in the order given; an empty vector leaves a
    // file of no bytes. The dialog reads the file when it opens, so this is called before
    // run_list().
    void set_list(const std::vector<Entity>& list) {
        std::string bytes;
        for (const Entity& e : list) bytes += list_rec(e.kind, e.code);
        put_file(user() / "kcheckdt.dat", bytes);
    }
    // The kind digit is part of the name, so two entities of different kinds that share a code
    // have files of their own.
    static fs::path cjk(const Entity& e) { return user() / "cjk" / (std::string(1, e.kind) + e.code + ".cjk"); }
    // Memos number the kinds differently from the watch list: '1' becomes ".0", '2' ".2", '3' ".1"
    // and '4' ".3". The digit is the extension here, where a condition file has it in front of the
    // code.
    static fs::path memo(const Entity& e) {
        char m = e.kind == '1' ? '0' : e.kind == '2' ? '2' : e.kind == '3' ? '1' : '3';
        return user() / "memox" / (e.code + "." + m);
    }
    std::string list_bytes() { return file_text(user() / "kcheckdt.dat"); }
    // The rows' cells (name, 条件, メモ) as the list shows them.
    static std::vector<std::vector<std::string>> rows(CCheckDataDlg& d) {
        // Column 0 is left out, so index 0 of a row here is the list's column 1, the name.
        std::vector<std::vector<std::string>> out;
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i)
            out.push_back({l->item_text(i, 1), l->item_text(i, 2), l->item_text(i, 3)});
        return out;
    }
    // The row whose name column shows this text, or -1. Tests use it where the position of a row
    // is not what they are about.
    static int row_of(CCheckDataDlg& d, const std::string& name) {
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i)
            if (l->item_text(i, 1) == name) return i;
        return -1;
    }
    static bool on(CCheckDataDlg& d, int id) { return d.item(id)->enabled(); }
    // Runs the list dialog with fn while it is open.
    void run_list(const std::function<void(CCheckDataDlg&)>& fn) {
        // Tells afterwards whether the dialog opened. Without it a dialog that closed at once
        // would skip all the checks in fn and the test would pass.
        bool ran = false;
        // Registered before do_modal(), which does not return until the dialog is closed.
        when_open<CCheckDataDlg>([&](CCheckDataDlg& d) {
            ran = true;
            fn(d);
            // Closes the dialog when fn has not, which includes fn returning early from a failed
            // ASSERT; otherwise do_modal() would go on waiting. After an OK that closed the dialog
            // there is nothing left to click.
            if (d.is_created()) d.button(ui::id::cancel)->click();
        });
        // The dialog object lives here, outside the handler, so fn may still ask d.visible() after
        // OK has closed the window.
        CCheckDataDlg dlg(&frame());
        dlg.do_modal(&frame());
        EXPECT_TRUE(ran);
    }
    // The entities start_watch() found, by their kind digit.
    std::map<char, Entity> first_;
};

using CheckDataDlg = WatchTest;

// The four rows cover the four combinations of the two marks. The files are arranged before the
// dialog opens, and then 表示 is pressed on each row with the frame's window table replaced by
// recorders.
TEST_F(CheckDataDlg, ListsEveryKindByNameWithItsConditionAndMemoMarks) {
    start_watch("watch-list");
    Entity h = of('1'), j = of('2'), s = of('3'), t = of('4');
    set_list({h, j, s, t});
    // The horse: a memo, no conditions. The jockey: a level alone, no memo.
    // The sire: both as the world made them. The stable: neither.
    fs::remove(cjk(h));
    // The horse's memo comes from the world and is not written here, so the expected ○ rests on
    // its being there.
    ASSERT_TRUE(fs::exists(memo(h)));
    // Both blocks are blank, so the level '2' by itself must be enough for the 条件 mark. The sire
    // below is the reverse case: level '0' with the first flag of the first block set.
    put_file(cjk(j), cjk_file('2', '2', j.code, block({}), block({})));
    fs::remove(memo(j));
    put_file(cjk(s), cjk_file('3', '0', s.code, block({{0, "1"}}), block({})));
    fs::remove(cjk(t));
    fs::remove(memo(t));
    // A copy, because just the openers of window kinds 1 to 4 are replaced; the other rows keep
    // theirs.
    std::vector<tfdesk::WindowKindRow> kinds(tfdesk::window_kinds().begin(), tfdesk::window_kinds().end());
    for (auto& k : kinds)
        if (k.kind >= 1 && k.kind <= 4) k.by_code = record_open;
    frame().set_kind_table(kinds);
    opened.clear();
    // This test opens the dialog through the menu command and not through run_list(), so the
    // command's route to the dialog is covered too.
    when_open<CCheckDataDlg>([&](CCheckDataDlg& d) {
        EXPECT_EQ(d.text(), "チェックデータ");
        EXPECT_EQ(rows(d), (std::vector<std::vector<std::string>>{{master_of('1', h.code), "", "○"},
                                                                   {master_of('2', j.code), "○", ""},
                                                                   {master_of('3', s.code), "○", "○"},
                                                                   {master_of('4', t.code), "", ""}}));
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        EXPECT_EQ(l->column_count(), 4);
        EXPECT_TRUE(shot(d, "check_data_list.png"));
        // 表示 sends each kind's message with its code.
        for (int row = 0; row < 4; ++row) {
            l->select_item(row);
            EXPECT_TRUE(on(d, CCheckDataDlg::IDC_SHOW));
            // 表示 leaves the dialog open, which is why four rows can be shown in one run.
            d.button(CCheckDataDlg::IDC_SHOW)->click();
        }
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_CHECK_DATA);
    // Handing over the requests in row order gives window kinds 1, 3, 2, 4: the watch list counts
    // jockeys '2' and sires '3', while the windows have them the other way round.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0].kind, 1);
    EXPECT_EQ(opened[0].code, h.code);
    EXPECT_EQ(opened[1].kind, 3);  // the jockey's window
    EXPECT_EQ(opened[1].code, j.code);
    EXPECT_EQ(opened[2].kind, 2);  // the sire's
    EXPECT_EQ(opened[2].code, s.code);
    EXPECT_EQ(opened[3].kind, 4);
    EXPECT_EQ(opened[3].code, t.code);
    // Puts the real openers back before the frame is torn down.
    frame().set_kind_table(tfdesk::window_kinds());
}

// The keyboard starts on the list with its first row selected: Down goes
// to the next row at once (not the tab "一覧", which has nothing to move to).
TEST_F(CheckDataDlg, TheKeyboardStartsOnTheListSoDownMovesDown) {
    start_watch("watch-keys");
    set_list({of('1'), of('2'), of('3'), of('4')});
    run_list([&](CCheckDataDlg& d) {
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        ASSERT_EQ(l->item_count(), 4);
        // Asked of the dialog's own widget, which remembers its focus child even if the window is
        // not the active one, as may be the case offscreen.
        EXPECT_EQ(d.widget()->focusWidget(), l->widget()) << "the list has the keyboard";
        EXPECT_EQ(l->selected_item(), 0);
        EXPECT_EQ(l->focused_item(), 0);
        // Selection and focus are checked both before and after the key, since the arrow moves
        // from the focused row: a selected row without the focus would not be the starting point.
        QTest::keyClick(l->widget(), Qt::Key_Down);
        EXPECT_EQ(l->selected_item(), 1);
        EXPECT_EQ(l->focused_item(), 1);
        EXPECT_TRUE(shot(d, "check_data_keys.png"));
    });
}

TEST_F(CheckDataDlg, TheKindTableNumbersEachStoreItsOwnWay) {
    // What the table must say of a kind: its memo digit, the message that opens its window, the
    // length of its code and its icon. The memo digits are the ones memo() builds its paths from.
    struct Row {
        char watch, memo;
        unsigned open;
        int code, icon;
    };
    const Row want[] = {{'1', '0', WM_OPEN_HORSE, 7, 150},
                        {'2', '2', WM_OPEN_JOCKEY, 5, 152},
                        {'3', '1', WM_OPEN_SIRE, 7, 151},
                        {'4', '3', WM_OPEN_STABLE, 5, 153}};
    ASSERT_EQ(tfdesk::watch_kinds().size(), 4u);
    for (const Row& r : want) {
        const tfdesk::WatchKind* k = tfdesk::watch_kind(r.watch);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->memo, r.memo);
        EXPECT_EQ(k->open, r.open);
        EXPECT_EQ(k->code_length, r.code);
        EXPECT_EQ(k->icon, r.icon);
    }
    // The digits just below and just above the four kinds must find nothing.
    EXPECT_EQ(tfdesk::watch_kind('0'), nullptr);
    EXPECT_EQ(tfdesk::watch_kind('5'), nullptr);
}

// Deletes the middle row, then the last, then the only one left, and follows the selection each
// time. Files are compared before and after OK to show that the button 削除 by itself writes
// nothing.
TEST_F(CheckDataDlg, DeletingMarksOnlyAndTheLastRowLeavesOKToCommit) {
    start_watch("watch-delete");
    Entity h = of('1'), j = of('2'), s = of('3');
    set_list({h, j, s});
    const std::string before = list_bytes();
    run_list([&](CCheckDataDlg& d) {
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        l->select_item(1);
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        // The row now at the deleted one's index.
        EXPECT_EQ(l->item_count(), 2);
        // Rows were horse, jockey, sire; with the jockey gone from index 1 the sire has moved up
        // to it and is selected, so the next click deletes the sire.
        EXPECT_EQ(l->selected_item(), 1);
        EXPECT_EQ(l->item_text(1, 1), master_of('3', s.code));
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        // The last row deleted: the last one left.
        EXPECT_EQ(l->selected_item(), 0);
        EXPECT_EQ(list_bytes(), before) << "nothing is written before OK";
        // The horse, the last row. With no row left the three buttons that act on a row go grey,
        // but OK must stay enabled or the three deletions could not be committed.
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        EXPECT_EQ(l->item_count(), 0);
        EXPECT_FALSE(on(d, CCheckDataDlg::IDC_SHOW));
        EXPECT_FALSE(on(d, CCheckDataDlg::IDC_DELETE));
        EXPECT_FALSE(on(d, CCheckDataDlg::IDC_EDIT));
        EXPECT_TRUE(on(d, ui::id::ok));
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(d.visible());
    });
    // All three records are gone, so the file is empty. The condition files go with the entries.
    EXPECT_EQ(list_bytes(), "");
    for (const Entity& e : {h, j, s}) EXPECT_FALSE(fs::exists(cjk(e))) << e.code;
    EXPECT_TRUE(fs::exists(memo(h))) << "memos stay";
}

// The counterpart of the OK case: with ｷｬﾝｾﾙ neither the list nor the condition file of the
// deleted row changes.
TEST_F(CheckDataDlg, ADeletionCancelledLeavesTheEntityListed) {
    start_watch("watch-cancel");
    Entity h = of('1'), t = of('4');
    set_list({h, t});
    const std::string before = list_bytes();
    run_list([&](CCheckDataDlg& d) {
        d.list_view(CCheckDataDlg::IDC_LIST)->select_item(0);
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(list_bytes(), before);
    EXPECT_TRUE(fs::exists(cjk(h)));
}

TEST_F(CheckDataDlg, HeaderClicksSortUpFirstThenDown) {
    start_watch("watch-sort");
    // An order that is sorted neither by kind nor reversed, so that a click that does nothing
    // cannot pass for a sort.
    std::vector<Entity> list = {of('4'), of('1'), of('3'), of('2')};
    set_list(list);
    std::vector<std::string> names;
    for (const Entity& e : list) names.push_back(master_of(e.kind, e.code));
    std::vector<std::string> up = names, down = names;
    // Bytes are compared as unsigned. Where char is signed, the lead bytes of Japanese text would
    // be negative and sort before ASCII, and the expected order would depend on the platform.
    std::sort(up.begin(), up.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    down.assign(up.rbegin(), up.rend());
    run_list([&](CCheckDataDlg& d) {
        auto shown = [&] {
            std::vector<std::string> n;
            for (const auto& r : rows(d)) n.push_back(r[0]);
            return n;
        };
        // The click is emitted as the header's own signal, so the test needs no mouse position or
        // column width.
        auto* header = d.list_view(CCheckDataDlg::IDC_LIST)->widget()->findChild<QHeaderView*>();
        ASSERT_NE(header, nullptr);
        emit header->sectionClicked(1);
        EXPECT_EQ(shown(), up);
        emit header->sectionClicked(1);
        EXPECT_EQ(shown(), down);
        // 種別: by the kind digit, ascending first.
        emit header->sectionClicked(0);
        // names is in the order 4, 1, 3, 2, so ascending by digit takes indices 1, 3, 2, 0. The
        // column sorts upwards on its first click even though the name column was last left
        // descending.
        EXPECT_EQ(shown(), (std::vector<std::string>{names[1], names[3], names[2], names[0]}));
        emit header->sectionClicked(0);
        EXPECT_EQ(shown(), (std::vector<std::string>{names[0], names[2], names[3], names[1]}));
        // The other columns do not sort.
        emit header->sectionClicked(2);
        EXPECT_EQ(shown(), (std::vector<std::string>{names[0], names[2], names[3], names[1]}));
    });
}

TEST_F(CheckDataDlg, AnEntityWhoseMasterIsGoneIsListedByItsCodeAndCanBeRemoved) {
    start_watch("watch-gone");
    Entity h = of('1'), j = of('2');
    set_list({h, j});
    // Only the master's row is deleted; the watch list and the condition file still name the
    // horse, which is the state under test.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), ("delete from ZQHORSE where UMACD='" + h.code + "'").c_str()), 0);
    ASSERT_EQ(master_of('1', h.code), "");
    run_list([&](CCheckDataDlg& d) {
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        ASSERT_EQ(l->item_count(), 2);
        // Found by text: the list shows the code where the name would be, so the two rows are told
        // apart without relying on their order.
        int gone = row_of(d, h.code), kept = row_of(d, master_of('2', j.code));
        ASSERT_GE(gone, 0) << "listed by its code";
        ASSERT_GE(kept, 0);
        // The row with a master is selected first to show that 表示 follows the selection and is not
        // simply off for the whole list.
        l->select_item(kept);
        EXPECT_TRUE(on(d, CCheckDataDlg::IDC_SHOW));
        l->select_item(gone);
        EXPECT_FALSE(on(d, CCheckDataDlg::IDC_SHOW)) << "nothing to open";
        EXPECT_TRUE(on(d, CCheckDataDlg::IDC_DELETE));
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        d.button(ui::id::ok)->click();
    });
    // The exact bytes of one record: the removal neither touches the jockey's record nor leaves a
    // gap.
    EXPECT_EQ(list_bytes(), list_rec('2', j.code));
    EXPECT_FALSE(fs::exists(cjk(h)));
}

TEST_F(CheckDataDlg, AnUnreadableOrEmptyListLeavesOnlyCancel) {
    start_watch("watch-empty");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {{"empty", [&] { put_file(user() / "kcheckdt.dat", ""); }},
                          {"unreadable", [&] {
                               fs::remove(user() / "kcheckdt.dat");
                               // A folder in the list's place exists but cannot be read as a file.
                               fs::create_directories(user() / "kcheckdt.dat" / "x");
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // The dialog must still open in both cases, with no rows and not even the columns set up,
        // rather than refuse or fail.
        run_list([&](CCheckDataDlg& d) {
            EXPECT_EQ(d.list_view(CCheckDataDlg::IDC_LIST)->item_count(), 0);
            EXPECT_EQ(d.list_view(CCheckDataDlg::IDC_LIST)->column_count(), 0);
            // The ids are cast to int because a braced list in a range-for needs one type
            // throughout.
            for (int id : {int(CCheckDataDlg::IDC_SHOW), int(CCheckDataDlg::IDC_EDIT), int(CCheckDataDlg::IDC_DELETE),
                           int(ui::id::ok)})
                EXPECT_FALSE(on(d, id)) << id;
            EXPECT_TRUE(on(d, ui::id::cancel));
        });
    }
}

// The write fails while three removals are waiting. The test checks that nothing on disk has
// changed, that the marks survive, and that a second OK commits them without marking again.
TEST_F(CheckDataDlg, RemovalsIntoAnUnwritableListLeaveItByteForByte) {
    start_watch("watch-unwritable");
    Entity h = of('1'), j = of('2'), s = of('3'), t = of('4');
    set_list({h, j, s, t});
    const std::string before = list_bytes();
    run_list([&](CCheckDataDlg& d) {
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        // Row 0 is deleted three times; the next row moves up each time, so the horse, the jockey
        // and the sire go and the stable stays.
        for (int i = 0; i < 3; ++i) {
            l->select_item(0);
            d.button(CCheckDataDlg::IDC_DELETE)->click();
        }
        {
            // One record takes 25 bytes, so a limit of 8 cannot hold even the single record that
            // should remain. The braces end the limit before the second OK.
            FileSizeLimit full(8);
            d.button(ui::id::ok)->click();
        }
        // A failed ASSERT leaves just this lambda; run_list() then closes the dialog.
        ASSERT_TRUE(d.visible()) << "the dialog stays with its marks";
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, "チェックデータの削除に失敗しました。");
        EXPECT_EQ(list_bytes(), before);
        // The condition files are still there as well: a list that could not be written must not
        // leave entries whose conditions are gone.
        for (const Entity& e : {h, j, s}) EXPECT_TRUE(fs::exists(cjk(e))) << e.code;
        EXPECT_EQ(l->item_count(), 1);
        // Written once the disk takes it again.
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(d.visible());
    });
    EXPECT_EQ(list_bytes(), list_rec('4', t.code));
    for (const Entity& e : {h, j, s}) EXPECT_FALSE(fs::exists(cjk(e))) << e.code;
}

// A list the user made read-only is no list to write: the entries marked
// 削除 stay, the dialog says so and stays open (and writes once it may).
TEST_F(CheckDataDlg, AListMadeReadOnlyKeepsItsEntriesAndSaysSo) {
    start_watch("watch-readonly");
    Entity h = of('1'), j = of('2');
    set_list({h, j});
    const std::string before = list_bytes();
    const fs::path list = user() / "kcheckdt.dat";
    // No write bit is left for anyone, while the file can still be read, so the dialog opens with
    // its rows as usual and the trouble starts at OK.
    fs::permissions(list, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run_list([&](CCheckDataDlg& d) {
        d.list_view(CCheckDataDlg::IDC_LIST)->select_item(0);
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        d.button(ui::id::ok)->click();
        ASSERT_TRUE(d.visible()) << "the dialog stays with its marks";
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, "チェックデータの削除に失敗しました。");
        EXPECT_EQ(list_bytes(), before);
        EXPECT_TRUE(fs::exists(cjk(h)) && fs::exists(cjk(j)));
        // Writable again: OK removes.
        fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(d.visible());
    });
    // Checks that exactly one whole record is left, without asking which, so the test does not
    // depend on which entity was in row 0.
    const std::string after = list_bytes();
    EXPECT_TRUE(after == list_rec('1', h.code) || after == list_rec('2', j.code)) << after.size();
}

// Another program holding the list's lock past the wait: OK returns, the
// dialog names the list another program uses and stays with its marks;
// once the other program lets go, OK removes.
TEST_F(CheckDataDlg, AListAnotherProgramHoldsKeepsItsEntriesAndSaysWhichFile) {
    start_watch("watch-held");
    Entity h = of('1'), j = of('2');
    set_list({h, j});
    const std::string before = list_bytes();
    // Lives to the end of the test, so both presses of OK run under the shortened waits.
    const testsupport::ShortLockWaits short_waits;
    // The lock is a file of its own beside the list, kcheckdt.lck for kcheckdt.dat; the message
    // checked below names the list and not the lock.
    testsupport::LockHolder other(user() / "kcheckdt.lck");
    ASSERT_TRUE(other.held());
    run_list([&](CCheckDataDlg& d) {
        d.list_view(CCheckDataDlg::IDC_LIST)->select_item(0);
        d.button(CCheckDataDlg::IDC_DELETE)->click();
        d.button(ui::id::ok)->click();
        ASSERT_TRUE(d.visible()) << "the dialog stays with its marks";
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, win::from_fs_path(user() / "kcheckdt.dat") +
                                             " は他のプログラムが使用中のため、書き込めません。\n"
                                             "他のプログラムの処理が終わってから、もう一度実行してください。");
        // The mask picks the icon out of the flags, so the box's buttons play no part in the
        // comparison.
        EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconwarning);
        EXPECT_EQ(list_bytes(), before);
        // Released while the dialog is still open: the same dialog with the same marks must
        // succeed at the next OK.
        other.release();
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(d.visible());
    });
    const std::string after = list_bytes();
    EXPECT_TRUE(after == list_rec('1', h.code) || after == list_rec('2', j.code)) << after.size();
}

TEST_F(CheckDataDlg, AConditionFileThatCannotBeDeletedIsNamed) {
    start_watch("watch-cjk-kept");
    Entity h = of('1'), j = of('2');
    set_list({h, j});
    // A folder in the file's place, with something in it.
    fs::remove(cjk(h));
    // The entry "x" keeps the folder from being empty, and a folder that is not empty cannot be
    // removed with a plain file delete.
    fs::create_directories(cjk(h) / "x");
    run_list([&](CCheckDataDlg& d) {
        for (int i = 0; i < 2; ++i) {
            d.list_view(CCheckDataDlg::IDC_LIST)->select_item(0);
            d.button(CCheckDataDlg::IDC_DELETE)->click();
        }
        d.button(ui::id::ok)->click();
        // Unlike a list that cannot be written, a condition file that stays behind does not hold
        // the dialog open: the entries are off the list, and the one box comes on top of that.
        EXPECT_FALSE(d.visible());
    });
    EXPECT_EQ(list_bytes(), "");
    ASSERT_EQ(folder->boxes.size(), 1u);
    const std::string& text = folder->boxes[0].text;
    // rfind with position 0 finds the text only at the very start, so this reads as "begins with".
    // The file name follows somewhere after it.
    EXPECT_EQ(text.rfind("次の条件ファイルを削除できませんでした。", 0), 0u) << win::cp932_to_utf8(text);
    EXPECT_NE(text.find("1" + h.code + ".cjk"), std::string::npos) << win::cp932_to_utf8(text);
    // The jockey's file was deleted, so it must not be named among those that were not.
    EXPECT_EQ(text.find("2" + j.code + ".cjk"), std::string::npos);
}

// OK must read the list again once it has the lock. If it wrote back the rows it read on opening,
// less the marked ones, the peer's record would be lost.
TEST_F(CheckDataDlg, APeerAddingAnEntryUnderTheListsLockWhileOKWaitsLosesNothing) {
    start_watch("watch-peer");
    Entity h = of('1'), j = of('2'), s = of('3'), t = of('4');
    set_list({h, j, s});
    const std::string added = list_rec('4', t.code);
    static const char* hex = "0123456789abcdef";
    std::string added_hex;
    // The record goes to the peer as an argument in hex, high digit first, since it holds spaces
    // and CR LF: the leading space becomes "20" and the ending "0d0a".
    for (unsigned char c : added) added_hex += hex[c >> 4], added_hex += hex[c & 15];
    // Declared outside the lambda so that the process object outlives the dialog and its answer
    // can be read afterwards.
    std::unique_ptr<testsupport::PeerProcess> peer;
    run_list([&](CCheckDataDlg& d) {
        for (int i = 0; i < 2; ++i) {
            d.list_view(CCheckDataDlg::IDC_LIST)->select_item(0);
            d.button(CCheckDataDlg::IDC_DELETE)->click();
        }
        // The peer holds the lock and has read the list; OK waits for it.
        peer = std::make_unique<testsupport::PeerProcess>(std::vector<std::string>{
            TFDESK_PYTHON, "-B", std::string(TURFORA_TEST_DIR) + "/watch_lock_peer.py", user().string(), added_hex});
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(d.visible());
    });
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->read_line(), "DONE");
    // The two removals and the peer's addition.
    EXPECT_EQ(list_bytes(), list_rec('3', s.code) + added);
}

// --- the sheet -------------------------------------------------------------------------

using CheckJoken = WatchTest;

// Runs the sheet of an entity of the list with fn while it is open.
int run_sheet(tfdesk::CMainFrame& frame, const Entity& e, const std::string& name,
              const std::function<void(CCheckJoken&)>& fn, int* condition_flag = nullptr, int* memo_flag = nullptr) {
    // The record is built from the same text the list file holds. The copy takes sizeof rec bytes
    // from a 25-byte string, so the structure must not be larger than that.
    _tagCHECKHJREC rec;
    std::string r = list_rec(e.kind, e.code);
    std::memcpy(&rec, r.data(), sizeof rec);
    CCheckJoken sheet("チェック", &frame);
    // The sheet is given a pointer to the local record, which therefore has to last until
    // do_modal() has returned.
    sheet.m_record = &rec;
    sheet.m_name = name;
    bool ran = false;
    // fn has to end the sheet itself with OK or cancel; unlike run_list(), nothing here closes it
    // afterwards.
    when_open<CCheckJoken>([&](CCheckJoken& s) {
        ran = true;
        fn(s);
    });
    int answer = sheet.do_modal(&frame);
    EXPECT_TRUE(ran);
    // Read after do_modal(), because saving happens once the sheet has ended. A caller that has no
    // use for a flag passes null.
    if (condition_flag) *condition_flag = sheet.m_conditionFlag;
    if (memo_flag) *memo_flag = sheet.m_memoFlag;
    return answer;
}

// The page's control of an id (the page made first).
ui::Dialog& page(CCheckJoken& s, int index) {
    // Turning to the page is what creates its controls, so each use of page() also changes which
    // page is on show.
    s.set_active_page(index);
    return *s.page(index);
}
void tick(CCheckJoken& s, int index, int id) {
    ui::Button* b = page(s, index).button(id);
    // An ASSERT needs a function returning void and leaves this function alone; the calling test
    // goes on.
    ASSERT_NE(b, nullptr) << id;
    b->set_check(1);
}
void type(CCheckJoken& s, int index, int id, const std::string& text) { page(s, index).set_item_text(id, text); }

// The condition file's lines.
std::vector<std::string> cjk_lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::string t = file_text(p);
    // Steps from one CR LF to the next: "1\r\n4\r\n" gives "1" from 0 and "4" from 3, then at is
    // 6, the size, and the loop ends with no empty last line. Text after the last CR LF would
    // still count as a line.
    for (size_t at = 0; at < t.size();) {
        size_t e = t.find("\r\n", at);
        if (e == std::string::npos) e = t.size();
        lines.push_back(t.substr(at, e - at));
        at = e + 2;
    }
    return lines;
}

// Fills the first condition page and the second with different values, saves with OK, and compares
// every byte of both blocks. A field written to a wrong offset or into the other block shows up as
// a difference.
TEST_F(CheckJoken, AHorsesFieldsLandAtTheirOffsetsInBothBlocks) {
    start_watch("sheet-horse");
    Entity h = of('1');
    // Without the two files the sheet must start from its defaults, which the first checks inside
    // the lambda read.
    fs::remove(cjk(h));
    fs::remove(memo(h));
    std::string name = master_of('1', h.code);
    // A jockey the name search finds.
    auto jockeys = sqltest::rows(get_current_hdbc(), "select BKISYCD,KISYU from ZQJOCKEY order by BKISYCD");
    ASSERT_FALSE(jockeys.empty());
    // The code is what the file must hold and the name is what the page must show, so both are
    // kept.
    std::string jockey = *jockeys[0][0], jockey_name = master_of('2', jockey);
    int cflag = -1, mflag = -1;
    int answer = run_sheet(frame(), h, name, [&](CCheckJoken& s) {
        // A first-time entity: なし, nothing ticked, numbers 0, the memo
        // titled with its name.
        EXPECT_EQ(s.page_count(), 4);
        ui::ComboBox* level = page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->count(), 5);
        EXPECT_EQ(level->text_at(4), "ＰＯＧ");
        EXPECT_EQ(level->cur_sel(), 0);
        EXPECT_EQ(page(s, 0).item_text(tfdesk::CCheckBasicPg::IDC_KIND), "競走馬");
        EXPECT_EQ(page(s, 0).item_text(tfdesk::CCheckBasicPg::IDC_NAME), name);
        EXPECT_EQ(page(s, 1).button(1314)->check(), 0);
        EXPECT_EQ(page(s, 1).item_text(2332), "0");
        EXPECT_EQ(s.page(1)->title(), "得意条件");
        EXPECT_EQ(s.page(2)->title(), "消し条件");
        EXPECT_EQ(page(s, 3).item_text(tfdesk::CCheckMemoPg::IDC_TITLE), name);
        EXPECT_EQ(page(s, 3).item_text(tfdesk::CCheckMemoPg::IDC_BODY), "");
        EXPECT_FALSE(s.button(ui::id::apply_now) && s.button(ui::id::apply_now)->visible()) << "no Apply";

        page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->set_cur_sel(4);
        EXPECT_TRUE(shot(s, "check_sheet_basic.png"));
        tick(s, 1, 1314);
        tick(s, 1, 1315);  // 京都
        tick(s, 1, 1325);  // 芝
        tick(s, 1, 1328);  // 右
        type(s, 1, 2331, "1200");
        type(s, 1, 2338, "2000");
        type(s, 1, 2332, "575");
        type(s, 1, 2333, "600");
        tick(s, 1, 1333);  // gate 3
        type(s, 1, 2335, "480");
        type(s, 1, 2336, "500");
        type(s, 1, 2337, "5");
        // The jockey through the name search.
        when_open<tfdesk::CJockeyNameDlg>([&](tfdesk::CJockeyNameDlg& n) {
            n.set_item_text(tfdesk::CNameSearchDlg::IDC_NAME, jockey_name);
            n.combo(tfdesk::CNameSearchDlg::IDC_METHOD)->set_cur_sel(2);
            n.button(tfdesk::CNameSearchDlg::IDC_SEARCH)->click();
            n.list_view(tfdesk::CNameSearchDlg::IDC_LIST)->select_item(0);
            n.button(ui::id::ok)->click();
        });
        // The click runs the name search as a modal dialog and returns when it closes; its handler
        // therefore had to be registered first.
        page(s, 1).button(CCheckJkPg::IDC_SEARCH)->click();
        EXPECT_EQ(page(s, 1).item_text(CCheckJkPg::IDC_CODE_NAME), jockey_name);
        EXPECT_TRUE(shot(s, "check_sheet_horse_conditions.png"));
        // 消し条件 keeps its own copy.
        tick(s, 2, 1314);
        tick(s, 2, 1324);  // 函館
        tick(s, 2, 1338);  // gate 8
        type(s, 2, 2337, "12");
        EXPECT_TRUE(shot(s, "check_sheet_horse_kesi.png"));
        type(s, 3, tfdesk::CCheckMemoPg::IDC_BODY, "本文\n二行目");
        EXPECT_TRUE(shot(s, "check_sheet_horse.png"));
        s.press_button(ui::psbtn::ok);
    }, &cflag, &mflag);
    ASSERT_EQ(answer, ui::id::ok);
    EXPECT_EQ(cflag, 1);
    EXPECT_EQ(mflag, 1);
    auto lines = cjk_lines(cjk(h));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "4") << "ＰＯＧ";
    EXPECT_EQ(lines[2], h.code);
    // Numbers are zero-filled to the width of their field: the "5" typed in 2337 is stored as "05"
    // at 47 and 48. Flags follow their ids in runs: 1315 lands at 1 and 1325 at 11. The jockey is
    // stored as its 5-character code at 36, not as the name shown.
    EXPECT_EQ(lines[3], block({{0, "1"}, {1, "1"}, {11, "1"}, {14, "1200"}, {18, "1"}, {22, "575"}, {25, "600"},
                               {30, "1"}, {36, jockey}, {41, "480"}, {44, "500"}, {47, "05"}, {65, "2000"}}));
    // No jockey was chosen on this page, so its field holds five zeros, the same as the filler.
    // None of the first page's other values may appear here.
    EXPECT_EQ(lines[4], block({{0, "1"}, {10, "1"}, {35, "1"}, {36, "00000"}, {47, "12"}}));
    // The record the query library reads: the second block 128 bytes after
    // the first.
    void* rec = get_checkjk2code(h.code.c_str(), '1');
    ASSERT_EQ(get_rec_size(rec), 1);
    // With the second block at 150 and 128 bytes to a block, the first starts at 22; in the record
    // the two stand next to each other, without the line break the file has between them.
    EXPECT_EQ(std::string(static_cast<const char*>(rec) + 150, 128), lines[4]);
    release_data(rec);
    // The memo: kind, the code, the title and the body with CR LF, NUL-ended.
    std::string m = file_text(memo(h));
    // Kind 1 byte, code 20, title 128 and body 1024 add up to 1173. The title thus starts at 21
    // and the body at 149.
    ASSERT_EQ(m.size(), 1173u);
    EXPECT_EQ(m[0], '0');
    EXPECT_EQ(m.substr(1, 7), h.code);
    EXPECT_EQ(m.substr(8, 13), std::string(13, ' '));
    EXPECT_EQ(m.substr(21, name.size() + 1), name + std::string(1, '\0'));
    // The line break set as "\n" is stored as CR LF. The 12 bytes of text are followed by a NUL,
    // and then by the spaces that fill the field.
    EXPECT_EQ(m.substr(149, 14), std::string("本文\r\n二行目") + '\0' + ' ');
}

TEST_F(CheckJoken, EachKindsPageHasItsOwnFieldsAndLevels) {
    start_watch("sheet-kinds");
    // For one kind: the number of levels offered, the boxes to tick, the texts to type, and the
    // first block that must result.
    struct Case {
        char kind;
        int levels;
        std::vector<int> ticks;
        std::vector<std::pair<int, std::string>> typed;
        std::string block;
    };
    // The ids are shared with the horse's page but the offsets are not: 1338 is stored at 35 for a
    // horse and at 56 here. On these pages 1331 to 1338 run from 49 to 56, and 1339 to 1341 from
    // 62 to 64.
    std::vector<Case> cases = {
        {'2', 4, {1331, 1338, 1339, 1341}, {{2332, "520"}, {2333, "580"}},
         block({{49, "1"}, {56, "1"}, {62, "1"}, {64, "1"}, {22, "520"}, {25, "580"}, {57, "00000"}})},
        {'3', 4, {1332, 1336}, {{2331, "1600"}}, block({{50, "1"}, {54, "1"}, {14, "1600"}})},
        {'4', 4, {1335, 1340}, {{2338, "2400"}}, block({{53, "1"}, {63, "1"}, {65, "2400"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Entity e = of(c.kind);
        fs::remove(cjk(e));
        int answer = run_sheet(frame(), e, master_of(c.kind, e.code), [&](CCheckJoken& s) {
            EXPECT_EQ(page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->count(), c.levels) << "no ＰＯＧ";
            page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->set_cur_sel(3);
            for (int id : c.ticks) tick(s, 1, id);
            for (const auto& [id, text] : c.typed) type(s, 1, id, text);
            // Indexed by the kind digit; the first two places are empty because '0' is no kind and
            // the horse has its own test.
            const char* names[] = {"", "", "check_sheet_jockey.png", "check_sheet_sire.png", "check_sheet_stable.png"};
            EXPECT_TRUE(shot(s, names[c.kind - '0']));
            s.press_button(ui::psbtn::ok);
        });
        ASSERT_EQ(answer, ui::id::ok);
        auto lines = cjk_lines(cjk(e));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], "3");
        EXPECT_EQ(lines[3], c.block);
        // The second page was left alone. Both texts equal the filler, so for each kind this is a
        // block of 128 zeros.
        EXPECT_EQ(lines[4], block({{57, c.kind == '2' ? "00000" : "0"}}));
    }
}

// Tab from the sheet's tab row goes into the page on show, on each page
// turned by Ctrl+Tab (each made when first shown): its first control;
// Shift+Tab back to the row. From OK Shift+Tab goes back into the page; the
// memo's body, a multi-line edit, lets Tab go on to OK.
TEST_F(CheckJoken, TabFromTheTabRowGoesIntoThePageOnShow) {
    start_watch("sheet-tab-road");
    Entity h = of('1');
    // 基本: the name; 得意条件 and 苦手条件: "条件を設定する"; メモ: the title.
    const int firsts[] = {tfdesk::CCheckBasicPg::IDC_NAME, 1314, 1314, tfdesk::CCheckMemoPg::IDC_TITLE};
    run_sheet(frame(), h, master_of('1', h.code), [&](CCheckJoken& s) {
        // QApplication::focusWidget() reports a widget in the active window only, so the sheet has
        // to be made active before where() can tell anything.
        QApplication::setActiveWindow(s.widget());
        ui::Window* row = s.item(ui::id::sheet_tab);
        // Turns the focus into a word a failed check can print. Controls are told apart by their
        // parent as well as their id, so an id on the page cannot be mistaken for the sheet's own
        // OK.
        auto where = [&]() -> std::string {
            ui::Window* w = ui::Window::from_widget(QApplication::focusWidget());
            if (!w) return "nothing";
            if (w == row) return "row";
            if (w->id() == ui::id::ok && w->parent() == &s) return "OK";
            if (w->parent() == s.active_page()) return "page " + std::to_string(w->id());
            return "elsewhere " + std::to_string(w->id());
        };
        auto press = [&](Qt::KeyboardModifiers mods = Qt::NoModifier) {
            // The key goes to the window and not to a chosen widget, so Qt hands it to whatever
            // has the focus, as it does with a real key press.
            QTest::keyClick(s.widget()->windowHandle(), Qt::Key_Tab, mods);
            guitest::app().process_events();
            return where();
        };
        for (int i = 0; i < 4; ++i) {
            // The first page is on show already; each later one is reached from where the previous
            // round left the focus.
            if (i > 0) press(Qt::ControlModifier);
            ASSERT_EQ(s.active_index(), i);
            row->set_focus();
            guitest::app().process_events();
            EXPECT_EQ(press(), "page " + std::to_string(firsts[i])) << "page " << i << ": the first Tab from the row";
            EXPECT_EQ(press(Qt::ShiftModifier), "row") << i;
            s.item(ui::id::ok)->set_focus();
            const std::string last = press(Qt::ShiftModifier);
            EXPECT_EQ(last.rfind("page ", 0), 0u) << i << ": Shift+Tab from OK went to " << last;
        }
        // Left over from the last round, where Shift+Tab from OK entered the memo page from its
        // end.
        EXPECT_EQ(where(), "page " + std::to_string(tfdesk::CCheckMemoPg::IDC_BODY));
        const std::string body = s.memo_page()->item_text(tfdesk::CCheckMemoPg::IDC_BODY);
        EXPECT_EQ(press(), "OK") << "Tab from the memo's body";
        // Compared with the text before the key: an edit that took the Tab as input would have
        // changed it.
        EXPECT_EQ(s.memo_page()->item_text(tfdesk::CCheckMemoPg::IDC_BODY), body) << "a tab typed";
        s.press_button(ui::psbtn::cancel);
    });
}

TEST_F(CheckJoken, ALevelTheKindDoesNotOfferAndBadBytesReadAsNothing) {
    // Each case stores a damaged condition file, opens the sheet and presses OK without changing
    // anything, so what is written back is what the sheet made of the bytes.
    start_watch("sheet-bad");
    struct Case {
        char kind;
        char level;
        int shown;
        char written;
    };
    // Shown is the combo's index and written the character saved. '4' is valid for a horse, which
    // has five levels, but falls back to 0 for a jockey, which has four; '3' is the highest level
    // a stable keeps.
    const Case cases[] = {{'1', '4', 4, '4'}, {'1', '5', 0, '0'}, {'2', '4', 0, '0'},
                          {'3', ' ', 0, '0'}, {'4', '3', 3, '3'}, {'4', 'x', 0, '0'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + c.level);
        Entity e = of(c.kind);
        // A number with a letter, a set flag that is not '1'.
        put_file(cjk(e), cjk_file(c.kind, c.level, e.code, block({{0, "x"}, {14, "12a0"}, {65, "2000"}}),
                                  block({{0, "1"}, {1, "1"}})));
        int cflag = -1;
        int answer = run_sheet(frame(), e, "x", [&](CCheckJoken& s) {
            EXPECT_EQ(page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->cur_sel(), c.shown);
            EXPECT_EQ(page(s, 1).button(1314)->check(), 0);
            EXPECT_EQ(page(s, 1).item_text(2331), "0");
            EXPECT_EQ(page(s, 1).item_text(2338), "2000");
            EXPECT_EQ(page(s, 2).button(1314)->check(), 1);
            s.press_button(ui::psbtn::ok);
        }, &cflag);
        ASSERT_EQ(answer, ui::id::ok);
        auto lines = cjk_lines(cjk(e));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], std::string(1, c.written));
        // The 'x' flag and the "12a0" are dropped whole, not read up to the bad character: "12a0"
        // does not become 12. The valid "2000" at 65 in the same block comes through unchanged.
        EXPECT_EQ(lines[3].substr(0, 1), "0");
        EXPECT_EQ(lines[3].substr(14, 4), "0000");
        EXPECT_EQ(lines[3].substr(65, 4), "2000");
        EXPECT_EQ(cflag, 1) << "the second block is set";
    }
}

TEST_F(CheckJoken, AJockeyNoLongerInTheMasterKeepsItsCode) {
    start_watch("sheet-vanished");
    Entity h = of('1');
    // The test needs a code that no jockey has.
    ASSERT_EQ(master_of('2', "98765"), "");
    put_file(cjk(h), cjk_file('1', '1', h.code, block({{0, "1"}, {36, "98765"}}), block({})));
    int answer = run_sheet(frame(), h, "x", [&](CCheckJoken& s) {
        // With no name to show, the field shows the code itself, and OK must write that code back.
        EXPECT_EQ(page(s, 1).item_text(CCheckJkPg::IDC_CODE_NAME), "98765");
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(answer, ui::id::ok);
    auto lines = cjk_lines(cjk(h));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].substr(36, 5), "98765") << "never written as none";
    // 消去 makes it none.
    answer = run_sheet(frame(), h, "x", [&](CCheckJoken& s) {
        page(s, 1).button(CCheckJkPg::IDC_CLEAR)->click();
        EXPECT_EQ(page(s, 1).item_text(CCheckJkPg::IDC_CODE_NAME), "");
        s.press_button(ui::psbtn::ok);
    });
    // The second run read the file the first one saved, so this zero code comes from the button
    // and not from a code lost earlier.
    EXPECT_EQ(cjk_lines(cjk(h))[3].substr(36, 5), "00000");
}

TEST_F(CheckJoken, AnEmptyBodyDeletesTheMemo) {
    start_watch("sheet-memo-delete");
    Entity s = of('3');
    ASSERT_TRUE(fs::exists(memo(s)));
    int mflag = -1;
    int answer = run_sheet(frame(), s, "x", [&](CCheckJoken& sheet) {
        EXPECT_NE(page(sheet, 3).item_text(tfdesk::CCheckMemoPg::IDC_BODY), "");
        // An empty body is how a memo is deleted; there is no separate command for it. The flag
        // then reads 0 and no error is shown.
        page(sheet, 3).set_item_text(tfdesk::CCheckMemoPg::IDC_BODY, "");
        sheet.press_button(ui::psbtn::ok);
    }, nullptr, &mflag);
    ASSERT_EQ(answer, ui::id::ok);
    EXPECT_EQ(mflag, 0);
    EXPECT_FALSE(fs::exists(memo(s)));
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(CheckJoken, WriteFailuresAreToldAndTheFlagsSayWhatIsStored) {
    start_watch("sheet-failures");
    Entity h = of('1');
    put_file(cjk(h), cjk_file('1', '0', h.code, block({}), block({})));
    // The condition file cannot be written: a folder in its place.
    int cflag = -1, mflag = -1;
    int answer = run_sheet(frame(), h, "x", [&](CCheckJoken& s) {
        page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->set_cur_sel(2);
        // The folder takes the file's place while the sheet is open, so it is the save that runs
        // into it.
        fs::remove(cjk(h));
        fs::create_directories(cjk(h) / "x");
        page(s, 3).set_item_text(tfdesk::CCheckMemoPg::IDC_BODY, "保存される");
        s.press_button(ui::psbtn::ok);
    }, &cflag, &mflag);
    // The answer is still OK although a write failed; what was stored is told by the flags and not
    // by the answer.
    ASSERT_EQ(answer, ui::id::ok);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "条件の保存に失敗しました。");
    EXPECT_EQ(cflag, 0);
    EXPECT_EQ(mflag, 1) << "the memo is still saved";
    EXPECT_NE(file_text(memo(h)).find("保存される"), std::string::npos);
    // Clears the way for the second part, in which the condition file has to be written.
    fs::remove_all(cjk(h));

    // The memo cannot be written (the disk full at its size); the memo
    // stored before is still there and still marked.
    folder->boxes.clear();
    {
        // The sheet saves once it has ended.
        FileSizeLimit full(600);
        // The limit lies between the two files: a horse's condition file takes 3 + 3 + 9 + 130 +
        // 130 = 275 bytes and fits in 600, while a memo of 1173 does not.
        answer = run_sheet(frame(), h, "x", [&](CCheckJoken& s) {
            page(s, 3).set_item_text(tfdesk::CCheckMemoPg::IDC_BODY, "新しい本文");
            s.press_button(ui::psbtn::ok);
        }, &cflag, &mflag);
    }
    ASSERT_EQ(answer, ui::id::ok);
    ASSERT_EQ(folder->boxes.size(), 1u);
    // A full disk is said as such, naming the file and what to do.
    EXPECT_EQ(folder->boxes[0].text, "ディスクの空き容量が不足しているため、" + memo(h).string() +
                                         " に書き込めません。\n"
                                         "不要なファイルを削除するなどして空き容量を増やしてから、もう一度実行してください。");
    // The flag says that a memo is stored, not that this save succeeded: the body saved in the
    // first part is still in the file.
    EXPECT_EQ(mflag, 1);
    EXPECT_NE(file_text(memo(h)).find("保存される"), std::string::npos);
    EXPECT_TRUE(fs::exists(cjk(h))) << "the condition file fits";
}

TEST_F(CheckJoken, AMemoTheLibraryWillNotDeleteStaysMarked) {
    // Another program is the first on the data folder: this one may not
    // write or delete memos.
    folder = std::make_unique<DeskFolder>("sheet-memo-locked");
    fs::copy(fs::path(TFDESK_WORLD) / "data", folder->root / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The peer has to open the data folder before this program starts, since being first is what
    // decides who may write memos. That is why this test builds its folder itself and does not
    // call start_watch().
    auto peer = desk_peer();
    EXPECT_EQ(ask(*peer, "init_db " + (folder->root / "data").string() + "/"), "0");
    program = std::make_unique<tfdesk::DeskProgram>();
    ASSERT_TRUE(program->start(guitest::app()));
    ASSERT_EQ(is_1stinstance(), 0);
    void* all = get_checkhj_all();
    ASSERT_GT(get_rec_size(all), 0);
    const auto* first = static_cast<const _tagCHECKHJREC*>(all);
    // first_ is not filled here, so the first record of the list serves, whatever its kind.
    Entity e{first->KIND, std::string(first->CODE, first->KIND == '1' || first->KIND == '3' ? 7 : 5)};
    release_data(all);
    ASSERT_TRUE(fs::exists(memo(e)));
    int mflag = -1;
    int answer = run_sheet(frame(), e, "x", [&](CCheckJoken& s) {
        // Asks for the memo's deletion, which the library refuses here; the failure must be told
        // and the flag must go on saying that the memo exists.
        page(s, 3).set_item_text(tfdesk::CCheckMemoPg::IDC_BODY, "");
        s.press_button(ui::psbtn::ok);
    }, nullptr, &mflag);
    ASSERT_EQ(answer, ui::id::ok);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "メモの保存に失敗しました。");
    EXPECT_EQ(mflag, 1);
    EXPECT_TRUE(fs::exists(memo(e)));
}

TEST_F(CheckJoken, EditFromTheListRedrawsBothMarksAndCancelSavesNothing) {
    start_watch("sheet-from-list");
    Entity t = of('4');
    set_list({t});
    fs::remove(cjk(t));
    fs::remove(memo(t));
    run_list([&](CCheckDataDlg& d) {
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        EXPECT_EQ(l->item_text(0, 2), "");
        EXPECT_EQ(l->item_text(0, 3), "");
        when_open<CCheckJoken>([&](CCheckJoken& s) {
            EXPECT_EQ(s.text(), "チェック");
            page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->set_cur_sel(1);
            page(s, 3).set_item_text(tfdesk::CCheckMemoPg::IDC_BODY, "厩舎のメモ");
            s.press_button(ui::psbtn::ok);
        });
        // Returns when the sheet has closed, so the cells are read while the list dialog is still
        // open and has redrawn the row.
        d.button(CCheckDataDlg::IDC_EDIT)->click();
        EXPECT_EQ(l->item_text(0, 2), "○");
        EXPECT_EQ(l->item_text(0, 3), "○");
        // ｷｬﾝｾﾙ of the sheet writes nothing.
        const std::string cond = file_text(cjk(t));
        // Registered anew for the second opening. Level 0 with blank blocks would take the mark
        // away if it were saved, so a cancel that wrote anything would show in both the file and
        // the cell.
        when_open<CCheckJoken>([&](CCheckJoken& s) {
            page(s, 0).combo(tfdesk::CCheckBasicPg::IDC_LEVEL)->set_cur_sel(0);
            s.press_button(ui::psbtn::cancel);
        });
        d.button(CCheckDataDlg::IDC_EDIT)->click();
        EXPECT_EQ(file_text(cjk(t)), cond);
        EXPECT_EQ(l->item_text(0, 2), "○");
    });
    // run_list() closed the list dialog with ｷｬﾝｾﾙ, and the level saved by the sheet's own OK is
    // still there: that dialog's cancel covers its deletions, not the edits made from it.
    EXPECT_EQ(cjk_lines(cjk(t))[1], "1");
}

TEST_F(CheckJoken, TheProfileWindowsCommandOpensOnlyAListedEntity) {
    start_watch("sheet-profile");
    Entity j = of('2');
    set_list({of('1')});
    int shown = 0;
    // Registered once for both calls. The first finds no such jockey in the list and must open
    // nothing, which leaves the handler for the second.
    when_open<CCheckJoken>([&](CCheckJoken& s) {
        ++shown;
        s.press_button(ui::psbtn::cancel);
    });
    EXPECT_EQ(tfdesk::edit_watch_entry(&frame(), j.code, '2', "x"), ui::id::cancel);
    guitest::app().process_events();
    set_list({j});
    EXPECT_EQ(tfdesk::edit_watch_entry(&frame(), j.code, '2', "x"), ui::id::cancel);
    // Both calls answer cancel, so their results cannot tell them apart; the count shows that a
    // sheet opened once.
    EXPECT_EQ(shown, 1);
    // No record, or a kind of none: cancelled before anything shows.
    CCheckJoken none(&frame());
    // m_record was never set. No handler is waiting for a sheet here, so do_modal() has to return
    // by itself.
    EXPECT_EQ(none.do_modal(&frame()), ui::id::cancel);
    _tagCHECKHJREC bad;
    // '7' is outside the four kinds, so the record is well formed but there is no row of the kind
    // table for it.
    std::string r = list_rec('7', j.code);
    std::memcpy(&bad, r.data(), sizeof bad);
    CCheckJoken badkind(&frame());
    badkind.m_record = &bad;
    EXPECT_EQ(badkind.do_modal(&frame()), ui::id::cancel);
}

}  // namespace
