// The main dialog on the sample world: the list's order and texts, sorts,
// deletes, saves, reads and drops of theory files, the first-run import,
// the placement, a second copy, and the builder window it hosts.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QTest>
#include <QWindow>


#include "templates.h"
#include "theory_env.h"
#include "tflogic/coord.h"
#include "tflogic/theoryfile.h"
#include "win/power.h"

// Runs the main dialog on a test store and checks the list rows and the store behind them. Most
// tests call start(), fill the store with make_theory and then do their clicks in the callback of
// with_main. The store and the settings outlast a with_main call, so several tests run the dialog
// more than once to see what a later start finds. boxes_ records the message boxes and supplies
// their answers, and FileAnswers does the same for the file dialogs. The second-copy test starts
// the built program as real processes instead and finds and closes it by its program number.
extern char** environ;

using namespace theorytest;

namespace {

using TheoryList = TheoryTest;

// The header model holds Unicode, while this file's literals are compared as CP932, so the text is
// converted back first. The cast is unchecked and relies on the list's widget being a QTreeView.
std::string header_text(ui::ListView& l, int c) {
    return win::utf8_to_cp932(
        static_cast<QTreeView*>(l.widget())->model()->headerData(c, Qt::Horizontal).toString().toStdString());
}

// Builds the expected selection text from the stored items, as name, value in brackets and a
// space. Items X with 3 and Y with 10 give "X(3) Y(10) ". The space after the last item is part of
// the text, so the comparison fails without it.
std::string items_text(int code) {
    std::string out;
    for (const auto& r : items_of(code)) out += KTheories::getitemname_no(r.ITEM) + "(" + std::to_string(r.IVALUE) + ") ";
    return out;
}

TEST_F(TheoryList, OrderColumnsAndTexts) {
    ASSERT_TRUE(start());
    // The codes are made in the order a, b, c but the UIDs are B, A, A. The expected order b, c, a
    // therefore cannot come from the order of creation.
    int a = make_theory("逃げ馬狙い", 3, "B", {"最適理論", "お気に入り"});
    int b = make_theory("差し馬", 2, "A");
    int c = make_theory("先行", 1, "A", {}, {}, false);
    // The UID "0" sorts before "A", so if this theory were listed it would take the first row and
    // push the others down.
    make_theory("消えた理論", 1, "0", {}, {}, true);
    for (int i = 0; i < 3; ++i) update_theory_master_used(a);
    with_main([&](CTheoryListDlg& d) {
        CSortListCtrl& l = d.list();
        EXPECT_EQ(d.text(), "ユーザ理論設定");
        const std::vector<std::string> headers = {"CODE", "UID", "カテゴリ", "理論名", "更新日時", "使用回数", "使用日時"};
        ASSERT_EQ(l.column_count(), 7);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(header_text(l, k), headers[k]) << k;
        EXPECT_EQ(l.column_width(0), 0);  // the code is hidden
        // Live theories by UID, then code; the deleted one is not listed.
        EXPECT_EQ(column(l, COL_CODE), (std::vector<std::string>{std::to_string(b), std::to_string(c), std::to_string(a)}));
        // Read after the three uses above, so that UDATE and the count are those the dialog shows.
        auto m = master(a);
        ASSERT_TRUE(m);
        // The text is copied into a std::string before release_data gives the buffer back. A null
        // result counts as no categories.
        char* cats = get_zqthcategories_str(a);
        const std::string categories = cats ? cats : "";
        release_data(cats);
        EXPECT_NE(categories.find("[最適理論]"), std::string::npos);
        EXPECT_NE(categories.find("[お気に入り]"), std::string::npos);
        std::vector<std::string> row;
        for (int k = 0; k < 7; ++k) row.push_back(l.item_text(2, k));
        const std::string mdate = m->MDATE, udate = m->UDATE;
        // Spells out a stamp of 14 digits: "20240105093007" becomes "2024/01/05 09:30:07". An
        // empty stamp would make substr throw, so the theory has to have been used before its
        // UDATE goes through here.
        auto when = [](const std::string& s) {
            return s.substr(0, 4) + "/" + s.substr(4, 2) + "/" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" +
                   s.substr(10, 2) + ":" + s.substr(12, 2);
        };
        EXPECT_EQ(row, (std::vector<std::string>{std::to_string(a), "B", categories, "逃げ馬狙い", when(mdate), "3", when(udate)}));
        // The first row is selected; one selected row shows its items.
        EXPECT_EQ(l.selected_items(), std::vector<int>{0});
        EXPECT_EQ(d.item_text(IDC_SELTEXT), items_text(b));
        l.select_item(2, true);
        EXPECT_EQ(d.item_text(IDC_SELTEXT), "2個の理論が選択されています。");
        // Both selected rows are taken out one after the other, which must end in an empty text
        // and not in the text of the last row left.
        l.select_item(0, false);
        l.select_item(2, false);
        EXPECT_EQ(d.item_text(IDC_SELTEXT), "");
        EXPECT_FALSE(d.item(ui::id::ok)->visible());
        l.select_item(0, true);
        shot(d, "main.png");
    });
}

TEST_F(TheoryList, HeaderClicksSortAndReverse) {
    ASSERT_TRUE(start());
    // The number in each name is the theory's use count. Creation order is 9, 10, 0, by name it is
    // 10, 9, 0 and by count 0, 9, 10, so each expected order can only come from its own sort.
    int nine = make_theory("b 9", 1, "X");
    int ten = make_theory("a 10", 1, "X");
    int none = make_theory("c 0", 1, "X");
    for (int i = 0; i < 9; ++i) update_theory_master_used(nine);
    for (int i = 0; i < 10; ++i) update_theory_master_used(ten);
    with_main([&](CTheoryListDlg& d) {
        CSortListCtrl& l = d.list();
        const std::vector<std::string> names{"a 10", "b 9", "c 0"};
        const std::vector<std::string> reversed{"c 0", "b 9", "a 10"};
        click_header(l, COL_NAME);
        EXPECT_EQ(column(l, COL_NAME), names);
        click_header(l, COL_NAME);
        EXPECT_EQ(column(l, COL_NAME), reversed);
        click_header(l, COL_NAME);
        EXPECT_EQ(column(l, COL_NAME), names);
        // The use count compares as an integer: 9 before 10.
        click_header(l, COL_UCOUNT);
        EXPECT_EQ(column(l, COL_UCOUNT), (std::vector<std::string>{"0", "9", "10"}));
        // A refill keeps the sort.
        d.OnRefresh();
        // Without the kept sort the refill would fall back to UID and then code. The UIDs are
        // equal here, so that would give nine, ten, none.
        EXPECT_EQ(column(l, COL_CODE), (std::vector<std::string>{std::to_string(none), std::to_string(nine), std::to_string(ten)}));
    });
}

TEST_F(TheoryList, TheContextMenuSortsAscendingAndChecksItsColumn) {
    ASSERT_TRUE(start());
    make_theory("b", 1, "1");
    make_theory("a", 1, "2");
    make_theory("c", 1, "3");
    with_main([&](CTheoryListDlg& d) {
        CSortListCtrl& l = d.list();
        // Two clicks leave the names descending, so the ascending order expected at the end has to
        // come from the menu command.
        click_header(l, COL_NAME);
        click_header(l, COL_NAME);
        ASSERT_EQ(column(l, COL_NAME), (std::vector<std::string>{"c", "b", "a"}));
        list_mouse(d, l, ui::nm::rclick, 0, 0);
        QMenu* top = open_popup();
        ASSERT_NE(top, nullptr);
        for (const char* t : {"新規作成(&N)...", "編集(&E)...", "削除(&D)", "保存(&S)...", "検索(&F)...", "全表示(&A)",
                              "最新の情報に更新(&V)", "UIDに連番を設定(&U)...", "旧理論ファイルからのインポート(&R)..."})
            EXPECT_NE(menu_action(top, t), nullptr) << u8(t);
        QAction* sort = menu_action(top, "項目の整列(&I)");
        ASSERT_TRUE(sort && sort->menu());
        // The submenu is never opened here, so Qt does not send this signal itself. It is emitted
        // by hand so that what the menu updates before showing is done when the check marks are
        // read.
        emit sort->menu()->aboutToShow();
        QAction* by_name = menu_action(sort->menu(), "理論名で整列(&N)");
        ASSERT_NE(by_name, nullptr);
        EXPECT_TRUE(by_name->isChecked());
        EXPECT_FALSE(menu_action(sort->menu(), "UIDで整列((&U)")->isChecked());
        top->grab().save(QString::fromStdString((guitest::artefact_dir("theory") / "main-menu.png").string()));
        by_name->trigger();
        top->close();
        EXPECT_TRUE(until([&] { return column(l, COL_NAME) == std::vector<std::string>{"a", "b", "c"}; }));
        // Ctrl and Shift held: no menu (the hidden gestures).
        list_mouse(d, l, ui::nm::rclick, 0, ui::lvkf::control | ui::lvkf::shift);
        // Gives a menu the time to appear. Without the wait the next check could pass before a
        // wrongly opened menu is up.
        settle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });
}

// Deleting asks first, by the theory's name for one (No the default
// button), by the count for several; Shift skips the question.
TEST_F(TheoryList, DeletesAskFirstUnlessShiftIsHeld) {
    ASSERT_TRUE(start());
    struct Case {
        const char* what;
        // Indexes 0 to 2 into the theories made for the case, not rows of the list. Survivors of
        // earlier cases stay listed, so row_of translates them.
        std::vector<int> rows;  // of three fresh theories
        bool shift;
        int answer;  // to the question, if asked; 0: its default button
        // Whether the question is expected, and whether the chosen theories are gone afterwards.
        bool asked, deleted;
    };
    const Case cases[] = {
        {"one", {0}, false, win::id_yes, true, true},
        {"one, No", {1}, false, win::id_no, true, false},
        {"one, Enter", {2}, false, 0, true, false},
        {"one with Shift", {0}, true, win::id_yes, false, true},
        {"two", {0, 2}, false, win::id_yes, true, true},
        {"two, No", {0, 1}, false, win::id_no, true, false},
        {"two with Shift", {1, 2}, true, win::id_yes, false, true},
    };
    // Runs on through all the cases so that no name comes twice. The first case uses del0 to del2
    // and the second del3 to del5, so "one, No" asks about del4.
    int n = 0;
    with_main([&](CTheoryListDlg& d) {
        CSortListCtrl& l = d.list();
        for (const Case& c : cases) {
            std::vector<int> codes;
            std::vector<std::string> names;
            for (int k = 0; k < 3; ++k) {
                names.push_back("del" + std::to_string(n++));
                codes.push_back(make_theory(names.back(), 1, "D"));
            }
            // The theories were put straight into the store, so the list shows them only after a
            // refill.
            d.OnRefresh();
            // A selection left from the case before would change the number of rows deleted and
            // the wording of the question.
            l.ClearSelection();
            for (int r : c.rows) l.select_item(row_of(l, codes[static_cast<std::size_t>(r)]), true);
            boxes_.seen.clear();
            boxes_.answers.clear();
            // Nothing is queued for an answer of 0, so the box ends with its default button. In
            // "one, Enter" that is No, and the theory stays.
            if (c.answer) boxes_.answers = {c.answer};
            if (c.shift) hold(Qt::ShiftModifier, l.widget());
            d.button(IDC_DELETE)->click();
            // Called for each case, held or not, so that Shift cannot reach the next one and skip
            // its question.
            release_keys(l.widget());
            const std::string question =
                c.rows.size() == 1
                    ? "理論「" + names[static_cast<std::size_t>(c.rows[0])] + "」を削除しますか？"
                    : std::to_string(c.rows.size()) + "個の理論が選択されています。削除してもよろしいですか？";
            // Compares the whole series of boxes, so an error box after the question would fail
            // here too.
            EXPECT_EQ(boxes_.texts(), c.asked ? std::vector<std::string>{question} : std::vector<std::string>{})
                << c.what;
            if (c.asked && c.rows.size() == 1 && !boxes_.seen.empty()) {
                // The mask picks the default-button bits out of the flags, which also hold the
                // icon and the kind of buttons.
                EXPECT_EQ(boxes_.seen[0].flags & win::mb_defmask, win::mb_defbutton2) << "No first";
            }
            for (int k = 0; k < 3; ++k) {
                bool chosen = std::find(c.rows.begin(), c.rows.end(), k) != c.rows.end();
                bool gone = chosen && c.deleted;
                // The store and the list are checked for all three theories, so deleting one that
                // was not chosen is noticed as well.
                EXPECT_EQ(master(codes[static_cast<std::size_t>(k)]).has_value(), !gone) << c.what << " " << k;
                EXPECT_EQ(row_of(l, codes[static_cast<std::size_t>(k)]) >= 0, !gone) << c.what << " " << k;
            }
        }
        // The Delete key in the list deletes too, after the question.
        int last = make_theory("by key", 1, "E");
        d.OnRefresh();
        l.ClearSelection();
        l.select_item(row_of(l, last), true);
        boxes_.seen.clear();
        boxes_.answers = {win::id_yes};
        list_key(l, Qt::Key_Delete);
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"理論「by key」を削除しますか？"});
        EXPECT_FALSE(master(last));
    });
}

TEST_F(TheoryList, AFailingDeleteKeepsItsRowAndTheRowsBeforeIt) {
    ASSERT_TRUE(start());
    int first = make_theory("first", 1, "F1");
    int middle = make_theory("middle", 1, "F2");
    int last = make_theory("last", 1, "F3");
    UserConnection db;
    // Lets the store itself refuse a single delete. Deleting a theory updates its DELFLG, so
    // aborting that update for the middle code fails this one and leaves the others free to
    // succeed.
    db.exec("create trigger refuse before update of DELFLG on ZQTHEORY when new.CODE = " + std::to_string(middle) +
            " begin select raise(abort, 'refused'); end");
    with_main([&](CTheoryListDlg& d) {
        CSortListCtrl& l = d.list();
        for (int i = 0; i < 3; ++i) l.select_item(i, true);
        boxes_.answers = {win::id_yes};
        d.button(IDC_DELETE)->click();
        // The first box is the question about three theories, the second the error. A third would
        // mean that the deletes went on after the failure.
        ASSERT_EQ(boxes_.seen.size(), 2u);
        // The error names the theory by its UID, while the question for a single theory uses its
        // name.
        EXPECT_EQ(boxes_.seen[1].text, "F2の削除に失敗しました。");
        EXPECT_EQ(boxes_.seen[1].caption, "ユーザ理論設定");
        EXPECT_EQ(boxes_.seen[1].flags & win::mb_iconmask, win::mb_iconerror);
        // F3 is gone, F2 failed and F1 was not touched: the rows are deleted from the bottom up
        // and the first failure ends the run. Going from the bottom also keeps the numbers of the
        // rows still to come valid.
        EXPECT_EQ(column(l, COL_UID), (std::vector<std::string>{"F1", "F2"}));
        // The row last handled is selected; the one before stays selected.
        EXPECT_EQ(l.selected_items(), (std::vector<int>{0, 1}));
    });
    // The store has to agree with the list: just the theory deleted before the failure is gone.
    EXPECT_TRUE(master(first));
    EXPECT_TRUE(master(middle));
    EXPECT_FALSE(master(last));
}

TEST_F(TheoryList, ThreeSavesTheSecondCancelled) {
    ASSERT_TRUE(start());
    std::vector<int> codes = {make_theory("一", 2, "S1"), make_theory("二", 3, "S2"), make_theory("三", 4, "S3")};
    FileAnswers files;
    // One entry for each dialog in turn. The nullopt is a cancelled dialog.
    files.queue = {root_ / "one.utv", std::nullopt, root_ / "three.utv"};
    with_main([&](CTheoryListDlg& d) {
        for (int i = 0; i < 3; ++i) d.list().select_item(i, true);
        d.button(IDC_SAVE)->click();
    });
    // Three dialogs were asked for, so cancelling the second skips that theory only and the third
    // is still saved.
    ASSERT_EQ(files.asked.size(), 3u);
    // Each dialog proposes the theory's name.
    EXPECT_NE(files.asked[0].find(u8("一.utv")), std::string::npos) << files.asked[0];
    EXPECT_NE(files.asked[2].find(u8("三.utv")), std::string::npos) << files.asked[2];
    EXPECT_TRUE(fs::exists(root_ / "one.utv"));
    EXPECT_TRUE(fs::exists(root_ / "three.utv"));
    // Counting the entries also catches a file written for the cancelled theory under some other
    // name.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 6);  // dbf data bin run + 2
    EXPECT_TRUE(boxes_.seen.empty());
    // Nothing selected: the warning.
    with_main([&](CTheoryListDlg& d) {
        // The dialog starts with its first row selected, so the selection has to be cleared to
        // reach the warning.
        d.list().ClearSelection();
        d.button(IDC_SAVE)->click();
    });
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"保存する理論を選択してください。"});
}

TEST_F(TheoryList, DropsReadUtvFilesInAnyCaseAndNothingElse) {
    ASSERT_TRUE(start());
    int code = make_theory("落とす理論", 5, "DR");
    ASSERT_EQ(write_theory(win::from_fs_path(root_ / "A.UTV").c_str(), code), 1);
    // The content is that of the readable file, so the extension is the only reason left for
    // passing it over.
    fs::copy_file(root_ / "A.UTV", root_ / "b.txt");
    { std::ofstream(root_ / "bad.utv") << "[THEORY]\nNAME=壊れた\n"; }
    fs::copy_file(root_ / "A.UTV", root_ / "\xF0\x9F\x98\x80.utv");  // CP932 cannot hold the name: read all the same
    with_main([&](CTheoryListDlg& d) {
        const int before = d.list().item_count();
        ui::drop_files(d, {(root_ / "A.UTV").string(), (root_ / "b.txt").string(), (root_ / "bad.utv").string(),
                           (root_ / "\xF0\x9F\x98\x80.utv").string()},
                       {5, 5}, false);
        // Four files are dropped and two become theories: A.UTV and the one whose name CP932
        // cannot hold. b.txt is passed over and bad.utv refused.
        EXPECT_EQ(d.list().item_count(), before + 2);
        EXPECT_EQ(column(d.list(), COL_NAME), (std::vector<std::string>{"落とす理論", "落とす理論", "落とす理論"}));
        // A new one is selected.
        auto sel = d.list().selected_items();
        ASSERT_EQ(sel.size(), 1u);
        // All three theories have the same name, so the code is what tells a new one from the
        // original.
        EXPECT_NE(d.list().item_text(sel[0], COL_CODE), std::to_string(code));
    });
    // The file the store refused is named, once the others are read.
    ASSERT_EQ(boxes_.seen.size(), 1u);
    // Only bad.utv is named. b.txt is left out without a word, as it was never tried.
    EXPECT_EQ(boxes_.seen[0].text,
              "次の理論ファイルは読み込めませんでした。\n" + win::utf8_to_cp932((root_ / "bad.utv").string()));
    // The original and the two read from files. The refused file left nothing behind in the store.
    EXPECT_EQ(live_codes().size(), 3u);
}

TEST_F(TheoryList, ReadingAFileTheStoreRefusesSaysSoNamingIt) {
    ASSERT_TRUE(start());
    // No items; and item 99 with a count of months no item offers.
    { std::ofstream(root_ / "bad.utv") << "[THEORY]\nNAME=壊れた\n"; }
    {
        // The stream has no name and closes at the end of the statement, so the text is on disk
        // before the dialog reads it.
        std::ofstream(root_ / "months.utv")
            << "[MAIN]\r\nNAME=月数\r\nITEMS=1\r\n[ITEM1]\r\nNO=99\r\nVALUE=50\r\nPARAM1=0\r\nPARAM2=9999997\r\n";
    }
    for (const char* name : {"bad.utv", "months.utv"}) {
        // Each file is judged by its own box, so the one from the file before must not be counted
        // again.
        boxes_.seen.clear();
        FileAnswers files;
        files.queue = {root_ / name};
        with_main([&](CTheoryListDlg& d) { d.button(IDC_LOAD)->click(); });
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{win::utf8_to_cp932((root_ / name).string()) +
                                                           "の読み込みでエラーが発生しました。"});
        // A refused file must not leave a theory in the store, not even a partial one.
        EXPECT_TRUE(live_codes().empty()) << name;
    }
}

TEST_F(TheoryList, TheOldFileIsImportedOnceIntoAnEmptyStore) {
    ASSERT_TRUE(start());
    // The old fixed-record file of two theories in the user's folder.
    auto old_line = [](const std::string& name, int count) {
        // A record has 375 bytes: the name from 9, the item count in two digits at 71, twenty
        // slots of 15 bytes from 73 and the line end at 373. The slots fill the gap exactly, as 73
        // + 15 * 20 = 373. Each replace puts in as many bytes as it takes out, since any other
        // length would shift the fields behind it.
        std::string l(375, ' ');
        l.replace(9, name.size(), name);
        char n[3];
        std::snprintf(n, sizeof n, "%02d", count);
        l.replace(71, 2, n);
        for (int i = 0; i < 20; ++i) {
            char slot[16];
            // Five fields of three digits, so the first slot is "001010000000000". With the
            // closing null this fills the 16 bytes of the buffer. All twenty slots are written
            // whatever the count says.
            std::snprintf(slot, sizeof slot, "%03d%03d%03d%03d%03d", i + 1, 10, 0, 0, 0);
            l.replace(static_cast<std::size_t>(73 + 15 * i), 15, slot);
        }
        l.replace(373, 2, "\r\n");
        return l;
    };
    fs::create_directories(user_folder());
    { std::ofstream(user_folder() / "utheoryg.dat", std::ios::binary) << old_line("旧一", 2) + old_line("旧二", 3); }
    // Gives the stored value, or -1 when the key or the value is missing, so "never written" can
    // be told from a stored 0.
    auto thconv = [] {
        win::RegKey k;
        std::uint32_t v = 0;
        if (k.open("Software\\turfora\\ZQB\\OPTION") != win::reg_ok || k.query_dword("THCONV", v) != win::reg_ok) return -1;
        return static_cast<int>(v);
    };
    // The import depends on THCONV not being there yet, so this is checked before the first start.
    ASSERT_EQ(thconv(), -1);
    // The import is done during the start: both theories are already listed when the callback
    // begins.
    with_main([&](CTheoryListDlg& d) { EXPECT_EQ(column(d.list(), COL_NAME), (std::vector<std::string>{"旧一", "旧二"})); });
    EXPECT_EQ(thconv(), 1);
    // The next start does not look again, though the store is empty now.
    for (int code : live_codes()) delete_theory(code);
    // Deleting only marks the theories. The marked ones are taken out here so that the store is as
    // empty as it was before the import.
    erase_deleted_data();
    ASSERT_EQ(get_theory_count(), 0);
    // utheoryg.dat is still in the user's folder, so THCONV is all that keeps the two theories
    // from coming back.
    with_main([&](CTheoryListDlg& d) { EXPECT_EQ(d.list().item_count(), 0); });
    EXPECT_EQ(get_theory_count(), 0);
    // With theories stored, the first start only writes THCONV.
    win::RegKey k;
    ASSERT_EQ(k.create("Software\\turfora\\ZQB\\OPTION"), win::reg_ok);
    // Takes the mark away again, so that only the theory made below can hold the import back.
    k.delete_value("THCONV");
    ASSERT_EQ(thconv(), -1);
    make_theory("既存", 1, "K");
    with_main([&](CTheoryListDlg& d) { EXPECT_EQ(column(d.list(), COL_NAME), std::vector<std::string>{"既存"}); });
    EXPECT_EQ(thconv(), 1);
    // A count of 3 would mean that the old file had been read in beside the stored theory.
    EXPECT_EQ(get_theory_count(), 1);
}

TEST_F(TheoryList, APositionBelowTheScreenIsPulledBackAndOnlyThePositionRestores) {
    ASSERT_TRUE(start());
    const int max_h = ui::system_metric(ui::sm::cy_maximized);
    // The last four numbers are left, top, right and bottom. Top and bottom lie 50 and 60 below
    // the limit, so the stored window is wholly off the screen.
    win::write_profile_string("Settings", "WindowPos", ("0:1:-1:-1:-1:-1:40:" + std::to_string(max_h + 50) + ":90:" +
                                                        std::to_string(max_h + 60)).c_str());
    // Filled in the callback because the dialog is no longer there to be asked once with_main
    // returns.
    ui::Rect seen{};
    with_main([&](CTheoryListDlg& d) { seen = ui::get_window_placement(d).normal; });
    EXPECT_EQ(seen.left, 40);
    // The dialog is moved up until its bottom edge meets the limit. The left edge was within reach
    // and stays at 40.
    EXPECT_EQ(seen.bottom, max_h);
    // The size is the dialog's own, not the stored 50 x 10.
    EXPECT_GT(seen.width(), 400);
    // On closing the place is kept.
    auto stored = ui::parse_placement(win::get_profile_string("Settings", "WindowPos", ""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->normal.left, 40);
}

TEST_F(TheoryList, ColumnWidthsAreKeptOnClosing) {
    ASSERT_TRUE(start());
    // The entries count columns from 1 and the code counts from 0, so W4 belongs to COL_NAME and
    // W1 to COL_CODE. A stored width also overrides the 0 that otherwise hides the code column.
    win::write_profile_int("LTCLM", "W4", 300);
    win::write_profile_int("LTCLM", "W1", 25);
    with_main([&](CTheoryListDlg& d) {
        EXPECT_EQ(d.list().column_width(COL_NAME), 300);
        EXPECT_EQ(d.list().column_width(COL_CODE), 25);
        // The widths are written when the dialog closes, so it is closed here before the entries
        // are read back.
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(win::get_profile_int("LTCLM", "W4", 0), 300);
    EXPECT_EQ(win::get_profile_int("LTCLM", "W1", 0), 25);
    // The test never sets W7, so a width above 0 shows that closing writes the columns that had no
    // entry as well.
    EXPECT_GT(win::get_profile_int("LTCLM", "W7", 0), 0);
}

TEST_F(TheoryList, EveryCommandIsInTheMenuOnAButtonOrOnAKey) {
    ASSERT_TRUE(start());
    auto menu = ui::res::load_menu(IDR_MAINFRAME);
    ASSERT_TRUE(menu && menu->count() == 1 && menu->at(0).popup);
    EXPECT_EQ(menu->at(0).text, "理論(&R)");
    const ui::Menu& popup = *menu->at(0).popup;
    for (const CommandRow& r : main_commands()) {
        if (!r.run) continue;  // a separator
        // A row can be reached by a menu entry with an id, by a button or by a key in the list.
        // One with none of them is a command nobody can start.
        EXPECT_TRUE((r.popup && r.id) || r.button || r.list_key) << (r.text ? u8(r.text) : std::to_string(r.button));
        if (r.popup && r.id) {
            EXPECT_NE(popup.find(r.id), nullptr) << r.id;
            EXPECT_EQ(popup.item_text(r.id), r.text) << r.id;
        }
        if (r.button) {
            // Looks the button up in the dialog template, so a row of the table cannot name a
            // button the dialog lacks.
            bool in_template = false;
            for (const ui::ControlTemplate& c : theory_list_template().controls) in_template |= c.id == r.button;
            EXPECT_TRUE(in_template) << r.button;
        }
    }
    // The sort commands sit in their own popup.
    const ui::Menu* sort = nullptr;
    for (int i = 0; i < popup.count(); ++i)
        if (popup.at(i).text == "項目の整列(&I)") sort = popup.at(i).popup.get();
    ASSERT_NE(sort, nullptr);
    // As many sort commands as the list has columns.
    EXPECT_EQ(sort->count(), 7);
    EXPECT_EQ(sort->item_id(0), ID_SORT_FIRST);
}

// ---- a second copy --------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& args) {
    // argv wants writable char pointers, so they point into copy, which has to live until
    // posix_spawn returns. The array ends with a null pointer. args must not be empty, as its
    // first entry is also the path of the program, and PATH is not searched.
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number and not -1, so anything other than 0 is a failure.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}
// The exit status once the process ended within ms, else -1.
int wait_exit(pid_t pid, int ms) {
    int st = 0;
    bool ended = false;
    // Once waitpid has collected the process, a second call for the same pid fails and would look
    // like a process still running. ended remembers the first success, as reaped is called again
    // after the wait.
    auto reaped = [&] { return ended || (ended = waitpid(pid, &st, WNOHANG) == pid); };
    // Keeps the test's own event loop running while it waits. With ms at 0 the process is looked
    // at just once.
    if (ms > 0) guitest::app().run_until(reaped, ms);
    if (!reaped()) return -1;
    // A death by signal gives 128 plus its number, so SIGKILL, which is 9, gives 137 and cannot
    // pass for a normal 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST_F(TheoryList, ASecondCopyEndsAndLeavesTheFirst) {
    const std::string program = (fs::path(TURFORA_BINARY_DIR) / "bin" / "tftheory").string();
    pid_t first = spawn({program});
    ASSERT_GT(first, 0);
    // The first copy marks its main dialog as program 2.
    ASSERT_TRUE(guitest::app().run_until([] { return find_wnd(2) == 1; }, 60000));
    // Started only after the first copy's window can be found. Otherwise both might start side by
    // side and neither see the other.
    pid_t second = spawn({program});
    ASSERT_GT(second, 0);
    EXPECT_EQ(wait_exit(second, 20000), 0);
    EXPECT_EQ(find_wnd(2), 1);
    EXPECT_EQ(wait_exit(first, 0), -1);  // still running
    // Asked to close, as another program of the suite asks.
    EXPECT_EQ(exit_app(2), 1);
    int rc = wait_exit(first, 20000);
    // A first copy that did not close is killed and collected so that no process outlives the
    // test. rc stays -1, so the check below still fails.
    if (rc < 0) kill(first, SIGKILL), waitpid(first, nullptr, 0);
    EXPECT_EQ(rc, 0);
}

// ---- the builder --------------------------------------------------------------------------

TEST_F(TheoryList, WhileTheBuilderIsOpenTheDialogStaysAndOpensNoOther) {
    ASSERT_TRUE(start());
    int code = make_theory("再構築する理論", 12, "R");
    int rc = with_main([&](CTheoryListDlg& d) {
        d.list().SelectRow(0);
        d.button(IDC_REMAKE)->click();
        CMthDlg* b = d.builder();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_remake, 1);
        EXPECT_EQ(b->m_remakeCode, code);
        EXPECT_EQ(b->m_remakeName, "再構築する理論");
        EXPECT_EQ(b->m_remakeItemCount, 12);
        // An entry of 0 leaves the item in and 1 turns it off. The theory has 12 items, so 0 to 11
        // are in and the other 244 are off.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(b->m_itemOff[i], i < 12 ? 0 : 1) << i;
        // The builder works on the editor's own database connection and does not open another.
        EXPECT_EQ(b->m_pDB, &program_.db());
        EXPECT_TRUE(b->visible());
        EXPECT_NE(b->text().find("[再構築する理論]"), std::string::npos);
        shot(*b, "builder.png");
        // Ignored while it is open: 終了, the close box (the window manager's
        // close of the window, another program's close), 最適理論, 理論再構築.
        d.button(ui::id::cancel)->click();
        d.widget()->windowHandle()->close();
        d.send(ui::msg::close);
        d.button(IDC_OPTIMUM)->click();
        d.button(IDC_REMAKE)->click();
        // Lets closes that are still queued take effect, so the checks below cannot pass too
        // early.
        settle();
        EXPECT_TRUE(d.visible());
        // The same pointer as before, so neither of the two buttons replaced the builder.
        EXPECT_EQ(d.builder(), b);
        // The builder closes (nothing built): the editor forgets it.
        b->button(ui::id::cancel)->click();
        EXPECT_TRUE(until([&] { return d.builder() == nullptr; }));
        EXPECT_TRUE(d.visible());
        // The button ignored a moment ago works again once the builder is gone. A build started
        // here is no rebuild, so m_remake is 0.
        d.button(IDC_OPTIMUM)->click();
        ASSERT_NE(d.builder(), nullptr);
        EXPECT_EQ(d.builder()->m_remake, 0);
        d.builder()->button(ui::id::cancel)->click();
        EXPECT_TRUE(until([&] { return d.builder() == nullptr; }));
        // Without the builder the close box ends the editor as 終了 does.
        d.widget()->windowHandle()->close();
        EXPECT_FALSE(d.visible());
    });
    EXPECT_EQ(rc, ui::id::cancel);
}

TEST_F(TheoryList, AfterAnAutomaticRunTheEndOptionsApplyAfterAManualOneNot) {
    ASSERT_TRUE(start());
    win::write_profile_int("OPTION", "APPEND", 1);
    win::write_profile_int("OPTION", "WINEND", 1);
    struct Case {
        int last_run_auto;
        bool closed;
        std::vector<win::PowerAction> power;
    };
    // With the same options set, only the flag of the last run differs: 0 leaves the editor open
    // and the power alone, 1 closes it and asks for standby.
    for (Case c : {Case{0, false, {}}, Case{1, true, {win::PowerAction::standby}}}) {
        // Records the requests in place of the real power control, so the machine running the test
        // is not put on standby. A fresh one for each case keeps the calls apart.
        win::RecordingPower power;
        win::ScopedPowerControl scoped(&power);
        bool still_open = false;
        with_main([&](CTheoryListDlg& d) {
            d.button(IDC_OPTIMUM)->click();
            CMthDlg* b = d.builder();
            ASSERT_NE(b, nullptr);
            // Sets what an automatic run would leave behind, so no build has to run.
            b->m_lastRunAuto = c.last_run_auto;
            b->button(ui::id::cancel)->click();
            // Waits for the editor to close only in the case that expects it. Where it should stay
            // open, the settle below gives a wrong close the time to show.
            until([&] { return d.builder() == nullptr && (!c.closed || !d.visible()); });
            settle();
            still_open = d.visible();
        });
        EXPECT_EQ(still_open, !c.closed) << c.last_run_auto;
        EXPECT_EQ(power.calls(), c.power) << c.last_run_auto;
    }
}

}  // namespace
