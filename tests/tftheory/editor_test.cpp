// The item editor on the sample world's catalogue and theory store: rows
// stored without gaps, weights, category defaults, what is stored of the
// edits, "新規保存", theories of more than ten items, a failing store and
// the graph.
#include <QComboBox>
#include <QImage>

#include "theory_env.h"

using namespace theorytest;

namespace {

using TheoryEditor = TheoryTest;

// Works the editor the button opens: fn gets it while it runs; it is
// cancelled afterwards if fn left it open.
void with_editor(CTheoryListDlg& d, int button, const std::function<void(CTheoryEditDlg&)>& fn) {
    // The hook is set before the click, since the click is what opens the editor and fn has to act
    // while it is up. The reference is good only inside the callback, so tests copy out values
    // such as m_code there.
    when_open<CTheoryEditDlg>([fn](CTheoryEditDlg& e) {
        fn(e);
        // An fn that pressed OK has usually closed the dialog already, and cancelling it again
        // would be wrong. One still open after a refused OK is ended here.
        if (e.is_created() && e.visible()) e.end_dialog(ui::id::cancel);
    });
    d.button(button)->click();
}

// A choice in a combo as the user makes it.
void choose(ui::ComboBox* c, int index) {
    // Qt emits activated only for a choice made by the user, not for one set from code. The signal
    // is therefore raised by hand after the selection is in place, so the dialog's handlers see
    // the new index.
    c->set_cur_sel(index);
    emit static_cast<QComboBox*>(c->widget())->activated(index);
}
// Clicks only when the state differs, so asking twice for the same state does not toggle the row
// back. Clicking, rather than setting the check, lets the dialog react as it does to a user.
void check_row(CTheoryEditDlg& e, int row, bool on) {
    if ((e.button(editor_row_ids[row].check)->check() != 0) != on) e.button(editor_row_ids[row].check)->click();
}
// The item number is the data of the selected entry, not its index in the combo. With nothing
// selected the result is 0.
int row_item(CTheoryEditDlg& e, int row) {
    ui::ComboBox* c = e.combo(editor_row_ids[row].item);
    return c->cur_sel() < 0 ? 0 : static_cast<int>(c->item_data(c->cur_sel()));
}

// One stored row in a form that compares as a whole. A p1 or p2 of -1 means that no parameter
// record was found, which keeps it apart from a stored value of 0.
struct StoredItem {
    int item, weight, p1, p2;
    bool operator==(const StoredItem&) const = default;
};
// Reads the items of a theory and, for each, its parameter records by ITEMNO. The first two
// records become p1 and p2, and the order is the one items_of gives, so comparing two results also
// compares row order.
std::vector<StoredItem> stored_items(int code) {
    std::vector<StoredItem> out;
    for (const auto& r : items_of(code)) {
        auto params = records<_tagTHPARAMROWREC>(get_zqitemparam(code, r.ITEMNO));
        out.push_back({r.ITEM, r.IVALUE, params.size() > 0 ? params[0].PVALUE : -1, params.size() > 1 ? params[1].PVALUE : -1});
    }
    return out;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredItem. Without it a failed comparison would print raw bytes.
void PrintTo(const StoredItem& s, std::ostream* os) { *os << "{" << s.item << "," << s.weight << "," << s.p1 << "," << s.p2 << "}"; }

// The defaults of an item's two parameters as the editor stores them (0
// for a parameter the item does not have).
std::pair<int, int> default_params(int item) {
    // getparams and getdefault take the item's position, not its number, so the number is
    // converted first. A k0 or k1 left at zero marks a missing parameter, and its default is then
    // ignored.
    int pos = KTheories::getitemofst(item), k0 = 0, k1 = 0, d0 = 0, d1 = 0;
    KTheories::getparams(pos, k0, k1);
    KTheories::getdefault(pos, d0, d1);
    return {k0 ? d0 : 0, k1 ? d1 : 0};
}

// Fills eight of the ten rows, stores them, reopens the theory and adds the last two. Skipped rows
// close up: editor row 3, with weight 13, is stored third and comes back in row 2.
TEST_F(TheoryEditor, TenRowsRoundTripAndUncheckedRowsLeaveNoGap) {
    ASSERT_TRUE(start());
    std::vector<StoredItem> want;
    int code = -1;
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_NEW, [&](CTheoryEditDlg& e) {
            EXPECT_EQ(e.item_text(IDC_EDIT_NAME), "新規理論1");
            EXPECT_FALSE(e.item(IDC_EDIT_SAVENEW)->visible());
            for (int row = 0; row < editor_rows; ++row) {
                const EditorRowIds& r = editor_row_ids[row];
                EXPECT_FALSE(e.button(r.check)->check());
                EXPECT_FALSE(e.item(r.item)->enabled());
                // Rows 2 and 5 stay unchecked to make the gaps. The skip comes after the two
                // checks above, so their initial state is tested as well.
                if (row == 2 || row == 5) continue;
                check_row(e, row, true);
                EXPECT_TRUE(e.item(r.item)->enabled());
                // The category has to be chosen before the item, because choosing it refills the
                // item combo and selects that category's default.
                choose(e.combo(r.category), row % editor_category_count);
                choose(e.combo(r.item), row % 2);
                e.set_item_text(r.weight, std::to_string(10 + row));
                int item = row_item(e, row);
                auto [p1, p2] = default_params(item);
                want.push_back({item, 10 + row, p1, p2});
            }
            e.set_item_text(IDC_EDIT_NAME, "十行の理論");
            shot(e, "editor.png");
            e.button(ui::id::ok)->click();
            EXPECT_FALSE(e.visible());
            code = e.m_code;
            EXPECT_EQ(e.m_new, 1);
        });
        // An ASSERT inside a lambda leaves only the lambda, so the test body after with_main still
        // runs when this one fails.
        ASSERT_GT(code, 0);
        EXPECT_EQ(stored_items(code), want);
        // The row is appended and selected; the editor opens it again as it was.
        auto sel = d.list().selected_items();
        ASSERT_EQ(sel.size(), 1u);
        EXPECT_EQ(d.list().item_text(sel[0], COL_NAME), "十行の理論");
        with_editor(d, IDC_EDIT, [&](CTheoryEditDlg& e) {
            EXPECT_TRUE(e.item(IDC_EDIT_SAVENEW)->visible());
            for (int row = 0; row < editor_rows; ++row) {
                const EditorRowIds& r = editor_row_ids[row];
                // Ten rows less the two skipped ones give eight, which now fill rows 0 to 7
                // without a break.
                bool loaded = row < 8;
                EXPECT_EQ(e.button(r.check)->check() != 0, loaded) << row;
                if (!loaded) continue;
                EXPECT_EQ(row_item(e, row), want[static_cast<std::size_t>(row)].item) << row;
                EXPECT_EQ(e.item_text(r.weight), std::to_string(want[static_cast<std::size_t>(row)].weight)) << row;
                EXPECT_EQ(e.track_bar(r.slider)->pos(), want[static_cast<std::size_t>(row)].weight) << row;
            }
            // All ten now.
            for (int row : {8, 9}) {
                // No category or item is chosen for these rows, so the expected item is whatever
                // the editor selects itself once the row is checked.
                check_row(e, row, true);
                e.set_item_text(editor_row_ids[row].weight, "77");
                auto [p1, p2] = default_params(row_item(e, row));
                want.push_back({row_item(e, row), 77, p1, p2});
            }
            e.button(ui::id::ok)->click();
            // OK on an existing theory is an update: m_new is 0 and the code stays the same, where
            // the first OK gave 1 and a new code.
            EXPECT_EQ(e.m_new, 0);
            EXPECT_EQ(e.m_code, code);
        });
    });
    EXPECT_EQ(stored_items(code), want);
    EXPECT_EQ(live_codes(), std::vector<int>{code});
}

// The graph counts the text of the weight edits, while the stored weight agrees with the slider.
// Typing 40 and then 250 leaves the slider at 40, so the graph shows 250 and 40 is stored. An
// empty edit counts 0 in the graph, puts the slider at 1 and stores 1.
TEST_F(TheoryEditor, WeightsOverAHundredAndEmpty) {
    ASSERT_TRUE(start());
    int code = -1;
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_NEW, [&](CTheoryEditDlg& e) {
            const EditorRowIds& a = editor_row_ids[0];
            const EditorRowIds& b = editor_row_ids[1];
            check_row(e, 0, true);
            check_row(e, 1, true);
            // The graph's array is indexed by category. Moving row 1 to category 4 gives it a slot
            // of its own, apart from row 0 in slot 0.
            choose(e.combo(b.category), 4);
            e.set_item_text(a.weight, "40");
            EXPECT_EQ(e.track_bar(a.slider)->pos(), 40);
            e.set_item_text(a.weight, "250");
            EXPECT_EQ(e.track_bar(a.slider)->pos(), 40);  // left where it was
            e.set_item_text(b.weight, "");
            EXPECT_EQ(e.track_bar(b.slider)->pos(), 1);
            // The graph counts what the edits say: 250 and 0.
            EXPECT_EQ(e.graph().weights(), (std::array<int, 7>{250, 0, 0, 0, 0, 0, 0}));
            e.set_item_text(b.weight, "5");
            EXPECT_EQ(e.graph().weights(), (std::array<int, 7>{250, 0, 0, 0, 5, 0, 0}));
            // Emptied again so that OK meets an empty edit. The 1 expected below then cannot be
            // the 5 typed before.
            e.set_item_text(b.weight, "");
            e.button(ui::id::ok)->click();
            code = e.m_code;
        });
    });
    auto items = stored_items(code);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].weight, 40);
    EXPECT_EQ(items[1].weight, 1);
}

TEST_F(TheoryEditor, ACategorySelectsItsDefaultItem) {
    ASSERT_TRUE(start());
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_NEW, [&](CTheoryEditDlg& e) {
            const EditorRowIds& r = editor_row_ids[0];
            check_row(e, 0, true);
            struct Case {
                // selected is an index into the item combo, not an item number: category 3 starts
                // on its second entry and category 0 on its third.
                int category;
                int selected;
            };
            for (Case c : {Case{3, 1}, Case{4, 0}, Case{0, 2}, Case{6, 0}}) {
                choose(e.combo(r.category), c.category);
                auto positions = category_positions(c.category);
                ASSERT_EQ(e.combo(r.item)->count(), static_cast<int>(positions.size()));
                EXPECT_EQ(e.combo(r.item)->cur_sel(), c.selected) << u8(editor_categories[c.category].combo);
                // getitemname takes the position less one, unlike the position lists from
                // category_positions.
                EXPECT_EQ(e.combo(r.item)->text_at(0), KTheories::getitemname(positions[0] - 1));
                // The description follows the item.
                std::string desc = KTheories::getdescex(row_item(e, 0));
                std::erase(desc, '\r');  // the edit keeps lines by LF
                // Two empty texts would compare equal and prove nothing, so an empty description
                // stops the case here.
                ASSERT_FALSE(desc.empty());
                EXPECT_EQ(e.item_text(IDC_EDIT_DESC), desc);
            }
            EXPECT_EQ(e.combo(r.category)->text_at(3), "種牡馬");
            EXPECT_EQ(e.combo(r.category)->text_at(4), "タイム");
        });
    });
}

// An apostrophe becomes ’ in the name but is dropped from the UID and the keywords. A full-width
// space in the keywords turns into a plain one.
TEST_F(TheoryEditor, WhatIsStoredOfNameUidAndKeywords) {
    ASSERT_TRUE(start());
    int code = make_theory("元の名前", 2, "OLD");
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_EDIT, [&](CTheoryEditDlg& e) {
            e.set_item_text(IDC_EDIT_NAME, "O'Brienの理論");
            e.set_item_text(IDC_EDIT_UID, "A'B'C");
            e.set_item_text(IDC_EDIT_KEYWORD, "逃げ  先行　差し'");
            e.button(ui::id::ok)->click();
        });
        EXPECT_EQ(column(d.list(), COL_NAME), std::vector<std::string>{"O’Brienの理論"});
        with_editor(d, IDC_EDIT, [&](CTheoryEditDlg& e) {
            EXPECT_EQ(e.item_text(IDC_EDIT_KEYWORD), "逃げ  先行 差し");
            EXPECT_EQ(e.item_text(IDC_EDIT_UID), "ABC");
        });
    });
    auto m = master(code);
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->NAME, "O’Brienの理論");
    EXPECT_STREQ(m->UID, "ABC");
    // Keywords are split at every single space, so the two spaces after 逃げ leave an empty tag
    // between them. It is kept, which is why the reopened editor shows both spaces again.
    EXPECT_EQ(tags_of(code), (std::vector<std::string>{"逃げ", "", "先行", "差し"}));
}

TEST_F(TheoryEditor, SaveAsNewMakesASecondTheoryAndLeavesTheFirst) {
    ASSERT_TRUE(start());
    int code = make_theory("元の理論", 3, "U1", {"お気に入り"}, {"タグ"});
    // Taken before the editor opens, so the check at the end shows that the weight of 99 went to
    // the copy alone.
    auto before = stored_items(code);
    int second = -1;
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_EDIT, [&](CTheoryEditDlg& e) {
            e.set_item_text(IDC_EDIT_NAME, "写しの理論");
            e.set_item_text(editor_row_ids[0].weight, "99");
            e.button(IDC_EDIT_SAVENEW)->click();
            EXPECT_FALSE(e.visible());
            EXPECT_EQ(e.m_new, 1);
            second = e.m_code;
        });
        EXPECT_EQ(d.list().item_count(), 2);
    });
    ASSERT_GT(second, code);
    EXPECT_STREQ(master(code)->NAME, "元の理論");
    EXPECT_EQ(stored_items(code), before);
    EXPECT_STREQ(master(second)->NAME, "写しの理論");
    EXPECT_EQ(stored_items(second)[0].weight, 99);
    // Tags and categories were not touched in the editor, yet the copy has to carry them along
    // with the edited name and weight.
    EXPECT_EQ(tags_of(second), std::vector<std::string>{"タグ"});
    char* cats = get_zqthcategories_str(second);
    EXPECT_STREQ(cats, "[お気に入り]");
    // The string from get_zqthcategories_str belongs to the caller and is given back through
    // release_data.
    release_data(cats);
}

// Opening a theory of twenty items brings a notice, and OK asks before items 11 to 20 are deleted.
// No leaves the dialog open and the store as it was, while Yes stores the ten rows shown.
TEST_F(TheoryEditor, ATwentyItemTheoryShowsTenAndAsksBeforeTheRestGoes) {
    ASSERT_TRUE(start());
    int code = make_theory("二十項目", 20, "T20");
    UserConnection db;
    const auto before = db.store();
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_EDIT, [&](CTheoryEditDlg& e) {
            EXPECT_EQ(e.dropped_items(), 10);
            for (int row = 0; row < editor_rows; ++row) {
                EXPECT_TRUE(e.button(editor_row_ids[row].check)->check()) << row;
                // make_theory numbers its items from 1, so row 0 shows item 1 and row 9 item 10.
                EXPECT_EQ(row_item(e, row), row + 1) << row;
            }
            shot(e, "editor-20.png");
            boxes_.answers = {win::id_no};
            e.button(ui::id::ok)->click();
            EXPECT_TRUE(e.visible());
            EXPECT_EQ(db.store(), before);
            boxes_.answers = {win::id_yes};
            e.button(ui::id::ok)->click();
            EXPECT_FALSE(e.visible());
        });
    });
    // Three boxes: the notice on opening, then the question once for No and once for Yes.
    ASSERT_EQ(boxes_.seen.size(), 3u);
    EXPECT_EQ(boxes_.seen[0].text, "この理論には20個の理論項目があります。\n編集できるのは先頭の10個です。");
    EXPECT_EQ(boxes_.seen[1].text, "11番目以降の理論項目（10個）は保存されずに削除されます。\nよろしいですか？");
    EXPECT_EQ(stored_items(code).size(), 10u);
    EXPECT_EQ(stored_items(code)[9].item, 10);
}

TEST_F(TheoryEditor, AFailingItemStoreChangesNothingAndKeepsTheDialog) {
    ASSERT_TRUE(start());
    int code = make_theory("五項目", 5, "F5", {"最適理論"}, {"残る"});
    UserConnection db;
    // The trigger refuses one row in the middle of the five. In SQLite, raise(abort) undoes only
    // the failing statement, so the store can match the earlier snapshot only if the writes before
    // it are rolled back too.
    db.exec("create trigger refuse before insert on ZQTHITEMS when new.ITEMNO = 3 begin select raise(abort, 'refused'); end");
    const auto before = db.store();
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_EDIT, [&](CTheoryEditDlg& e) {
            e.set_item_text(IDC_EDIT_NAME, "変えた名前");
            e.set_item_text(IDC_EDIT_KEYWORD, "新しい");
            e.button(ui::id::ok)->click();
            EXPECT_TRUE(e.visible());
            EXPECT_EQ(e.m_code, code);
            // The whole store is compared, so the new name and keyword must not remain either,
            // although the trigger concerns only items.
            EXPECT_EQ(db.store(), before);
            // As a new theory: nothing stored, still open, the code still -1.
            e.button(IDC_EDIT_SAVENEW)->click();
            EXPECT_TRUE(e.visible());
            // A failed save as new leaves m_code at the code of the theory that was opened.
            EXPECT_EQ(e.m_code, code);
            EXPECT_EQ(db.store(), before);
        });
        EXPECT_EQ(column(d.list(), COL_NAME), std::vector<std::string>{"五項目"});
    });
    ASSERT_EQ(boxes_.seen.size(), 2u);
    EXPECT_EQ(boxes_.seen[0].text, "変えた名前の更新に失敗しました。");
    // The flags also carry other bits, so the mask picks out the icon before comparing.
    EXPECT_EQ(boxes_.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(boxes_.seen[1].text, "変えた名前の登録に失敗しました。");
    EXPECT_EQ(db.store(), before);
}

// Two refusals in a fixed order, first for no checked row and then for an empty name, with the
// graph looked at before and after. The editor is cancelled at the end, so no theory may exist.
TEST_F(TheoryEditor, NothingCheckedOrNoNameIsRefusedAndTheGraphIsBlack) {
    ASSERT_TRUE(start());
    with_main([&](CTheoryListDlg& d) {
        with_editor(d, IDC_NEW, [&](CTheoryEditDlg& e) {
            EXPECT_EQ(e.graph().weights(), (std::array<int, 7>{}));
            QImage img = e.graph().widget()->grab().toImage();
            EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), QColor(0, 0, 0));
            e.button(ui::id::ok)->click();
            EXPECT_TRUE(e.visible());
            // With a row checked the first refusal no longer applies, and the next OK can only
            // fail on the name.
            check_row(e, 0, true);
            e.set_item_text(IDC_EDIT_NAME, "");
            e.button(ui::id::ok)->click();
            EXPECT_TRUE(e.visible());
            // Two categories share the graph by weight.
            check_row(e, 1, true);
            choose(e.combo(editor_row_ids[1].category), 6);
            e.set_item_text(editor_row_ids[0].weight, "30");
            e.set_item_text(editor_row_ids[1].weight, "10");
            settle();
            QImage two = e.graph().widget()->grab().toImage();
            const int w = two.width();
            // Weights 30 and 10 split the width at 30 / 40, three quarters across. The pixel at w
            // / 4 lies in the first category's part and the one at w - 4 in the second's.
            EXPECT_EQ(two.pixelColor(w / 4, two.height() / 2), QColor(117, 247, 117));
            EXPECT_EQ(two.pixelColor(w - 4, two.height() / 2), QColor(0, 255, 255));
            shot(e, "editor-graph.png");
        });
    });
    EXPECT_EQ(boxes_.texts(), (std::vector<std::string>{"１つ以上の理論項目を指定してください。", "理論名を設定してください。"}));
    EXPECT_TRUE(live_codes().empty());
}

}  // namespace
