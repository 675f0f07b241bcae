// Deleted theories and their restoration, the clean-up that renumbers the
// store, its refusal while other programs or the builder run, UID
// numbering, and the About box.
#include <QTest>

#include "peer_process.h"
#include "theory_env.h"

using namespace theorytest;

namespace {

using TheoryCleanup = TheoryTest;

// A right double-click on no row (-1) with Ctrl and Shift held. The clean-up gesture below differs
// by Alt alone, so the two helpers must keep their modifier sets apart.
void deleted_list_gesture(CTheoryListDlg& d) {
    list_mouse(d, d.list(), ui::nm::rdbl_clk, -1, ui::lvkf::control | ui::lvkf::shift);
}
void cleanup_gesture(CTheoryListDlg& d) {
    list_mouse(d, d.list(), ui::nm::rdbl_clk, -1, ui::lvkf::control | ui::lvkf::shift | ui::lvkf::alt);
}

// The checks on the dialog sit in a callback that runs when it appears. seen is tested afterwards
// because a dialog that never opened would otherwise let the test pass with nothing checked.
TEST_F(TheoryCleanup, NothingDeletedLeavesTheListEmptyAndRestoreOff) {
    ASSERT_TRUE(start());
    make_theory("生きている", 1, "L");
    bool seen = false;
    with_main([&](CTheoryListDlg& d) {
        when_shown<CDeletedTheoryDlg>([&](CDeletedTheoryDlg& x) {
            seen = true;
            EXPECT_EQ(x.text(), "削除済み理論一覧");
            EXPECT_EQ(x.list().item_count(), 0);
            EXPECT_FALSE(x.button(ui::id::ok)->enabled());
        });
        deleted_list_gesture(d);
    });
    EXPECT_TRUE(seen);
}

// Four deleted theories, D0 to D3, of which the first three rows are restored in one go. They must
// be restored from the last selected row to the first, an order in which a row leaving the list
// does not shift those still to be handled.
TEST_F(TheoryCleanup, ThreeRestoredFromTheBottomUp) {
    ASSERT_TRUE(start());
    std::vector<int> gone;
    // The closing true makes each theory a deleted one from the start, which is why the main list
    // opens with no rows. gone keeps the codes in order of making, to compare with the order of
    // restoring.
    for (int i = 0; i < 4; ++i) gone.push_back(make_theory("消" + std::to_string(i), 2, "D" + std::to_string(i), {}, {}, true));
    UserConnection db;
    db.exec("create table restored (CODE integer)");
    // The trigger notes a code when its DELFLG is set to 0, so the rowid order of restored is the
    // order in which the store was updated, something the lists on screen cannot show.
    db.exec("create trigger note after update of DELFLG on ZQTHEORY when new.DELFLG = '0' begin insert into restored values (new.CODE); end");
    with_main([&](CTheoryListDlg& d) {
        EXPECT_EQ(d.list().item_count(), 0);
        when_shown<CDeletedTheoryDlg>([&](CDeletedTheoryDlg& x) {
            CSortListCtrl& l = x.list();
            ASSERT_EQ(l.item_count(), 4);
            EXPECT_TRUE(x.button(ui::id::ok)->enabled());
            EXPECT_EQ(x.item_text(IDC_DEL_SELTEXT).empty(), false);
            for (int i = 0; i < 3; ++i) l.select_item(i, true);
            EXPECT_EQ(x.item_text(IDC_DEL_SELTEXT), "3個の理論が選択されています。");
            shot(x, "deleted.png");
            // OK restores and leaves the dialog open with what remains: D0 to D2 go, D3 stays.
            x.button(ui::id::ok)->click();
            EXPECT_TRUE(x.visible());
            EXPECT_EQ(column(l, COL_UID), std::vector<std::string>{"D3"});
            // The main list shows them again.
            EXPECT_EQ(d.list().item_count(), 3);
        });
        deleted_list_gesture(d);
    });
    EXPECT_EQ(db.rows("select CODE from restored order by rowid"),
              (std::vector<std::string>{std::to_string(gone[2]), std::to_string(gone[1]), std::to_string(gone[0])}));
}

// Each case starts from codes 1 to 8, deletes the theories not in kept and runs the clean-up. The
// survivors must take codes 1, 2, 3 in their old order, with their names and number of items
// unchanged.
TEST_F(TheoryCleanup, CodesAreRenumberedAndTheSequenceFollows) {
    ASSERT_TRUE(start());
    struct Case {
        const char* what;
        std::vector<int> kept;  // of eight theories, coded 1..8
        // The old codes that change, ascending; the one at index i is expected to become i + 1.
        // Empty when the kept codes have no gap before them.
        std::vector<int> moved;
        // The code a theory made after the clean-up must get: one past the highest survivor, so 4
        // rather than 9.
        int next;
    };
    const Case cases[] = {
        {"3, 7, 8 become 1, 2, 3", {3, 7, 8}, {3, 7, 8}, 4},
        {"1, 2, 3 stay", {1, 2, 3}, {}, 4},
    };
    for (const Case& c : cases) {
        UserConnection db;
        // A fresh store: everything before erased, the sequence at 0.
        for (int code : live_codes()) delete_theory(code);
        erase_deleted_data();
        // The number set here is the last code given out: 0 makes the next theory code 1, which
        // the assertion on codes below depends on.
        set_nextcode(0);
        std::vector<int> codes;
        for (int i = 1; i <= 8; ++i) codes.push_back(make_theory("番号" + std::to_string(i), i % 5 + 1, "N"));
        ASSERT_EQ(codes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << c.what;
        // The items are read under the old codes, before anything moves; items[i] belongs to the
        // theory that ends up with code i + 1.
        std::vector<std::vector<_tagTHITEMROWREC>> items;
        for (int k : c.kept) items.push_back(items_of(k));
        for (int code : codes)
            if (std::find(c.kept.begin(), c.kept.end(), code) == c.kept.end()) delete_theory(code);
        // The table and its trigger stay in the database for the second case, hence the "if not
        // exists" and the emptying.
        db.exec("create table if not exists moves (OLD integer, NEW integer)");
        db.exec("delete from moves");
        // SQLite fires this trigger whenever CODE is assigned, even to the same value, so the
        // empty list expected of the second case also shows that no code was rewritten in place.
        db.exec("create trigger if not exists note_move after update of CODE on ZQTHEORY begin insert into moves values (old.CODE, new.CODE); end");
        boxes_.seen.clear();
        boxes_.answers = {win::id_yes};
        with_main([&](CTheoryListDlg& d) {
            // With a row selected the gesture does nothing, so the selection has to go first. The
            // list gets the focus so that its return after the clean-up can be checked.
            d.list().ClearSelection();
            d.list().set_focus();
            cleanup_gesture(d);
            EXPECT_EQ(d.text(), "ユーザ理論設定") << c.what;
            EXPECT_TRUE(d.enabled()) << c.what;
            // Disabled while it renumbered, the dialog gives the keyboard
            // back to its list once active again, not to its first control.
            QApplication::setActiveWindow(d.widget());
            guitest::app().process_events();
            EXPECT_EQ(ui::Window::focus(), &d.list()) << c.what;
            EXPECT_EQ(column(d.list(), COL_CODE), (std::vector<std::string>{"1", "2", "3"})) << c.what;
        });
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"予想理論ＤＢの整理を行います。"}) << c.what;
        std::vector<std::string> moves;
        // For 3, 7, 8 this gives 3|1, 7|2, 8|3. The order matters: 8 can take code 3 only once the
        // old 3 has become 1.
        for (std::size_t i = 0; i < c.moved.size(); ++i)
            moves.push_back(std::to_string(c.moved[i]) + "|" + std::to_string(i + 1));
        EXPECT_EQ(db.rows("select OLD, NEW from moves order by rowid"), moves) << c.what;
        for (int i = 0; i < 3; ++i) {
            auto now = items_of(i + 1);
            ASSERT_EQ(now.size(), items[static_cast<std::size_t>(i)].size()) << c.what;
            EXPECT_STREQ(master(i + 1)->NAME, ("番号" + std::to_string(c.kept[static_cast<std::size_t>(i)])).c_str());
        }
        EXPECT_EQ(make_theory("次", 1, "X"), c.next) << c.what;
        EXPECT_EQ(get_theory_count(), 4) << c.what;  // the deleted ones are gone for good
    }
}

// Three gestures but two boxes: a selected row stops the clean-up silently, a running program and
// an open builder each with their own words.
TEST_F(TheoryCleanup, NothingHappensWithARowSelectedOrWhileOthersRun) {
    ASSERT_TRUE(start());
    int live = make_theory("生", 1, "L");
    int gone = make_theory("死", 1, "G", {}, {}, true);
    auto peer = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tftheory_test_peer").string()});
    with_main([&](CTheoryListDlg& d) {
        // A selected row: the gesture does nothing at all.
        d.list().SelectRow(0);
        cleanup_gesture(d);
        EXPECT_TRUE(boxes_.seen.empty());
        d.list().ClearSelection();
        // The batch predictor runs (another process marked as program 4).
        peer->write_line("mark 4");
        // The reply is awaited so that the mark stands before the gesture is made; otherwise the
        // two processes would race.
        ASSERT_EQ(peer->read_line(), "= 1");
        cleanup_gesture(d);
        // The builder is open.
        d.button(IDC_OPTIMUM)->click();
        // The peer's mark has not been taken back, yet the box expected here is the builder's, so
        // that check answers before the one for other programs.
        cleanup_gesture(d);
        d.builder()->button(ui::id::cancel)->click();
        until([&] { return d.builder() == nullptr; });
    });
    ASSERT_EQ(boxes_.seen.size(), 2u);
    EXPECT_EQ(boxes_.seen[0].text,
              "ターフォラ本体または一括予想が起動しているため、予想理論ＤＢの整理はできません。\n終了してから行ってください。");
    EXPECT_EQ(boxes_.seen[1].text, "理論構築の画面を閉じてから予想理論ＤＢの整理を行ってください。");
    // Nothing erased.
    EXPECT_EQ(records<_tagTHEORYMREC>(get_zqtheory_m(gone, 1)).size(), 1u);
    EXPECT_TRUE(master(live));
}

// A numbered UID is eight characters: the prefix, then the serial number filled up with zeros. AB
// leaves six digits, giving AB000001. Seven characters leave one digit, which ends at 9, so ten
// rows are refused as a whole.
TEST_F(TheoryCleanup, UidsBySerialNumberOrOneForAll) {
    ASSERT_TRUE(start());
    std::vector<int> codes;
    for (int i = 0; i < 10; ++i) codes.push_back(make_theory("U" + std::to_string(i), 1, "Z" + std::to_string(i)));
    struct Case {
        const char* what;
        int rows;  // the first rows selected
        bool replace;
        std::string text;
        std::vector<std::string> uids;  // of the selected rows, in list order; empty: refused
    };
    const Case cases[] = {
        {"AB", 3, false, "AB", {"AB000001", "AB000002", "AB000003"}},
        {"empty prefix", 2, false, "", {"00000001", "00000002"}},
        {"mode 1", 3, true, "SAME", {"SAME", "SAME", "SAME"}},
        {"seven characters over ten rows", 10, false, "ABCDEFG", {}},
    };
    with_main([&](CTheoryListDlg& d) {
        for (const Case& c : cases) {
            d.OnShowAll();
            CSortListCtrl& l = d.list();
            std::vector<int> chosen;
            l.ClearSelection();
            for (int i = 0; i < c.rows; ++i) {
                l.select_item(i, true);
                // The theories are followed by code, so the later comparison does not depend on
                // what the list does with its rows once the UIDs change.
                chosen.push_back(std::atoi(l.item_text(i, COL_CODE).c_str()));
            }
            std::vector<std::string> before;
            for (int code : chosen) before.push_back(master(code)->UID);
            boxes_.seen.clear();
            when_shown<CUidDlg>([&](CUidDlg& u) {
                EXPECT_EQ(u.text(), "UID値の設定");
                EXPECT_TRUE(u.item(IDC_UID_PREFIX)->enabled());
                EXPECT_FALSE(u.item(IDC_UID_NEW)->enabled());
                if (c.replace) {
                    u.button(IDC_UID_REPLACE)->click();
                    EXPECT_FALSE(u.item(IDC_UID_PREFIX)->enabled());
                    EXPECT_TRUE(u.item(IDC_UID_NEW)->enabled());
                    u.set_item_text(IDC_UID_NEW, c.text);
                } else {
                    u.set_item_text(IDC_UID_PREFIX, c.text);
                }
                if (std::string(c.what) == "AB") shot(u, "uid.png");
                u.button(ui::id::ok)->click();
            });
            d.OnSetUid();
            std::vector<std::string> after;
            for (int code : chosen) after.push_back(master(code)->UID);
            // A refusal must come before the first write: all ten UIDs are as they were, not nine
            // of them numbered.
            if (c.uids.empty()) {
                EXPECT_EQ(after, before) << c.what;
                ASSERT_EQ(boxes_.seen.size(), 1u) << c.what;
                EXPECT_NE(boxes_.seen[0].text.find("10個の理論に連番を付けられません"), std::string::npos) << u8(boxes_.seen[0].text);
            } else {
                EXPECT_EQ(after, c.uids) << c.what;
                EXPECT_TRUE(boxes_.seen.empty()) << c.what;
            }
        }
    });
}

TEST_F(TheoryCleanup, TheSystemMenuShowsTheAboutBox) {
    ASSERT_TRUE(start());
    with_main([&](CTheoryListDlg& d) {
        ASSERT_EQ(d.system_menu().count(), 2);
        EXPECT_EQ(d.system_menu().item_text(IDM_ABOUTBOX), "tftheoryのバージョン情報(&A)...");
        bool seen = false;
        when_shown<CAboutDlg>([&](CAboutDlg& a) {
            seen = true;
            EXPECT_EQ(a.text(), "tftheoryのﾊﾞｰｼﾞｮﾝ情報");
            // rfind from position 0 finds the text only at the very start, so this is a prefix
            // check and the version number after it is left open.
            EXPECT_EQ(a.item_text(1001).rfind("tftheory Version ", 0), 0u);
            shot(a, "about.png");
            a.button(ui::id::ok)->click();
        });
        d.send(ui::msg::sys_command, IDM_ABOUTBOX, 0);
        EXPECT_TRUE(seen);
    });
}

}  // namespace
