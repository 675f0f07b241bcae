// Categories and the search: the editor's category choice (made and
// deleted there), the category list with counts and its search, and the
// search dialog's conditions over the filter set, as one table.
#include <QComboBox>
#include <QTest>

#include "theory_env.h"
#include "tfbase/system.h"

using namespace theorytest;

namespace {

using TheoryCategories = TheoryTest;
using TheorySearch = TheoryTest;

// Does the whole round for a modal dialog opened from the main one. The handler is queued before
// the click, because the click runs the dialog's own loop and comes back only when the dialog has
// closed. The closing cancel also covers an ASSERT that left fn early, which would otherwise leave
// that loop running.
template <class D>
void with_modal(CTheoryListDlg& d, int button, const std::function<void(D&)>& fn) {
    when_open<D>([fn](D& x) {
        fn(x);
        if (x.is_created() && x.visible()) x.end_dialog(ui::id::cancel);
    });
    d.button(button)->click();
}

// Names in the order the store gives them; the tests compare this order directly with the
// chooser's rows and the search combo. records() releases the store's array, so nothing is left to
// free here.
std::vector<std::string> category_names() {
    std::vector<std::string> out;
    for (const auto& c : records<_tagTHNAMEREC>(get_category_all())) out.push_back(c.TEXT);
    return out;
}

// Sorted by code, so that a check does not depend on how the list is sorted at that moment. The
// expected vectors must therefore be in ascending order, which creation order gives.
std::vector<int> listed_codes(const CTheoryListDlg& d) {
    std::vector<int> out;
    for (int i = 0; i < d.list().item_count(); ++i) out.push_back(std::atoi(d.list().item_text(i, COL_CODE).c_str()));
    std::sort(out.begin(), out.end());
    return out;
}

// Three dialogs run inside one another here: main list, editor, category choice. Each handler is
// queued before the click that opens its dialog, and the lines after that click run once the
// dialog has closed. An ASSERT leaves only its own lambda; the outer ones go on.
TEST_F(TheoryCategories, TheChoiceMakesDeletesAndHandsBackTheTicked) {
    ASSERT_TRUE(start());
    int code = make_theory("分類する理論", 2, "C1", {"最適理論"});
    with_main([&](CTheoryListDlg& d) {
        when_shown<CTheoryEditDlg>([&](CTheoryEditDlg& e) {
            when_shown<CCategorySelectDlg>([&](CCategorySelectDlg& c) {
                CSortListCtrl& l = c.list();
                EXPECT_EQ(c.text(), "ｶﾃｺﾞﾘ選択");
                // Every category, the theory's own ticked.
                const std::vector<std::string> all = category_names();
                ASSERT_EQ(column(l, 0), all);
                // The row is looked up, not fixed, because the store may hold other categories
                // before this one.
                const int best = l.FindText("最適理論");
                ASSERT_GE(best, 0);
                for (int i = 0; i < l.item_count(); ++i) EXPECT_EQ(l.check(i), i == best) << i;
                // Half-width blanks, a full-width blank and quotes are all dropped from the typed
                // name, which leaves the five characters expected below.
                c.set_item_text(IDC_CAT_NAME, " 新 しい　'分類'");
                c.button(IDC_CAT_ADD)->click();
                EXPECT_EQ(c.item_text(IDC_CAT_NAME), "");
                // The count before the add is also the index of the row the add appends: with 4
                // categories the new one is row 4.
                const int n = static_cast<int>(all.size());
                ASSERT_EQ(l.item_count(), n + 1);
                EXPECT_EQ(l.item_text(n, 0), "新しい分類");
                EXPECT_FALSE(l.check(n));
                auto with_new = all;
                with_new.push_back("新しい分類");
                EXPECT_EQ(category_names(), with_new);
                // A name there already only selects its row.
                c.set_item_text(IDC_CAT_NAME, "最適理論");
                c.button(IDC_CAT_ADD)->click();
                EXPECT_EQ(l.item_count(), n + 1);
                EXPECT_EQ(l.selected_items(), std::vector<int>{best});
                // Deleted at once, with its row.
                l.ClearSelection();
                // The repeated name left row best selected. With the selection cleared first, the
                // delete has the new row alone to work on.
                l.SelectRow(n);
                c.button(IDC_CAT_DELETE)->click();
                EXPECT_EQ(column(l, 0), all);
                EXPECT_EQ(category_names(), all);
                c.set_item_text(IDC_CAT_NAME, "残す");
                c.button(IDC_CAT_ADD)->click();
                // The delete brought the list back to n rows, so this add lands on row n again. A
                // new row starts unticked and has to be ticked to be handed back.
                l.set_check(n, true);
                shot(c, "category-select.png");
                c.button(ui::id::ok)->click();
            });
            e.button(IDC_EDIT_CATEGORY)->click();
            // The chooser has closed with OK by now, so its ticked rows are in the editor, in row
            // order. The size is asserted because the next lines index the vector.
            ASSERT_EQ(e.m_categories.size(), 2u);
            EXPECT_STREQ(e.m_categories[0].TEXT, "最適理論");
            EXPECT_STREQ(e.m_categories[1].TEXT, "残す");
            e.button(ui::id::ok)->click();
        });
        d.button(IDC_EDIT)->click();
        EXPECT_EQ(d.list().item_text(0, COL_CATEGORY), "[最適理論][残す]");
    });
    // Read from the store after the main dialog has ended, so this checks what was saved and not
    // just what the list showed. The caller owns the string; the check is an EXPECT so that the
    // release is still reached when it fails.
    char* cats = get_zqthcategories_str(code);
    EXPECT_STREQ(cats, "[最適理論][残す]");
    release_data(cats);
    // Neither the repeated name nor the delete asked or said anything in a box.
    EXPECT_TRUE(boxes_.seen.empty());
}

// The links made here give 分類A two live theories (a1, a2), 分類B two (a2, b) and 分類C none. The
// searches then run one after another in the same open dialog.
TEST_F(TheoryCategories, TheListCountsAndItsSearchFiltersTheMainList) {
    ASSERT_TRUE(start());
    int a1 = make_theory("A一", 1, "1", {"分類A"});
    int a2 = make_theory("A二", 1, "2", {"分類A", "分類B"});
    int b = make_theory("B一", 1, "3", {"分類B"});
    make_theory("C一", 1, "4", {"分類C"}, {}, true);  // its only theory is gone
    // Has no category, so it shows only while the filter is empty; that tells an empty filter from
    // one that lists every categorised theory.
    int none = make_theory("無し", 1, "5");
    const std::vector<int> all = {a1, a2, b, none};
    with_main([&](CTheoryListDlg& d) {
        with_modal<CCategoryListDlg>(d, IDC_CATEGORY, [&](CCategoryListDlg& c) {
            CSortListCtrl& l = c.list();
            // The row of a category name.
            auto row = [&l](const char* name) {
                for (int i = 0; i < l.item_count(); ++i)
                    if (l.item_text(i, 1) == name) return i;
                return -1;
            };
            // Searches by exactly one row: the old selection is cleared first, and OK leaves the
            // dialog open for the next search. The name must be in the list, since row() gives -1
            // otherwise.
            auto search = [&](const char* name) {
                l.ClearSelection();
                l.SelectRow(row(name));
                c.button(ui::id::ok)->click();
            };
            EXPECT_EQ(c.text(), "ｶﾃｺﾞﾘ一覧");
            EXPECT_EQ(c.item_text(ui::id::ok), "検索");
            EXPECT_EQ(c.item_text(ui::id::cancel), "閉じる");
            for (int id : {IDC_CAT_NAME, IDC_CAT_ADD, IDC_CAT_DELETE}) EXPECT_FALSE(c.item(id)->visible());
            // Every category by name, with the live theories linked to it
            // (a deleted theory's link is not counted).
            auto names = category_names();
            // The store's order is not the list's. The expected names are sorted with the same
            // text comparison as the cells, since plain byte order could differ.
            std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
                return compare_cells(x, y, Compare::text) < 0;
            });
            EXPECT_EQ(column(l, 1), names);
            ASSERT_GE(row("分類C"), 0);
            EXPECT_EQ(l.item_text(row("分類A"), 2), "2");
            EXPECT_EQ(l.item_text(row("分類B"), 2), "2");
            EXPECT_EQ(l.item_text(row("分類C"), 2), "0");
            // Column 0 is there but has no width; name and count are in columns 1 and 2, unlike
            // the chooser, which has the name in column 0.
            EXPECT_EQ(l.column_width(0), 0);
            EXPECT_EQ(l.selected_items(), std::vector<int>{0});
            shot(c, "category-list.png");
            search("分類A");
            EXPECT_TRUE(c.visible());
            EXPECT_EQ(listed_codes(d), (std::vector<int>{a1, a2}));
            search("分類B");
            EXPECT_EQ(listed_codes(d), (std::vector<int>{a2, b}));
            // No live theory of the category left: the filter is empty,
            // every theory shows.
            search("分類C");
            EXPECT_EQ(listed_codes(d), all);
            // The counts must be ordered as numbers, where 10 follows 9. The check on the last
            // value makes sure that real counts were sorted, as a column of zeros would pass too.
            click_header(l, 2);
            auto counts = column(l, 2);
            EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end(), [](const std::string& x, const std::string& y) {
                return std::atoi(x.c_str()) < std::atoi(y.c_str());
            }));
            EXPECT_EQ(counts.back(), "2");
            c.button(ui::id::cancel)->click();
            EXPECT_FALSE(c.visible());
        });
    });
}

// ---- the search ----------------------------------------------------------------------------

void set_mdate(const UserConnection& db, int code, const std::string& when14) {
    // Sets the time directly in the table, so a theory can be given any age. when14 is date and
    // time as 14 digits, as stamp() builds them.
    db.exec("update ZQTHEORY set MDATE='" + when14 + "' where CODE=" + std::to_string(code));
}
// 20240105 and "235959" give "20240105235959". The time is text so that leading zeros stay.
std::string stamp(int yyyymmdd, const char* hhmmss) { return std::to_string(yyyymmdd) + hhmmss; }

TEST_F(TheorySearch, ConditionsNarrowTheFilterSet) {
    ASSERT_TRUE(start());
    const int today = local_date(std::time(nullptr));
    // Goes through a day number so that the step crosses months and years: seven days before
    // 20240103 is 20231227.
    const int week_ago = jd2ut(ut2jd(today) - 7);
    UserConnection db;
    int t1 = make_theory("逃げ 先行 型", 3, "1", {"分類A"}, {"速い"});
    int t2 = make_theory("逃げ切り", 2, "2", {}, {"遅い"});
    // t3 and t4 differ in the characters % and _. If the search took these as wildcards, a search
    // for % would find more than t3.
    int t3 = make_theory("100%_本命", 1, "3");
    int t4 = make_theory("100X本命", 1, "4");
    int t5 = make_theory("七日前の朝", 1, "5");
    int t6 = make_theory("八日前の夜", 1, "6");
    int t7 = make_theory("今日の終わり", 1, "7");
    // t5 and t6 lie one second apart on either side of the week's lower edge: 00:00:00 seven days
    // ago is in, 23:59:59 the day before is out. t7 is the last second of today and still in.
    set_mdate(db, t5, stamp(week_ago, "000000"));
    set_mdate(db, t6, stamp(jd2ut(ut2jd(today) - 8), "235959"));
    set_mdate(db, t7, stamp(today, "235959"));
    // Far older than a week, so the date condition alone drops these four.
    for (int c : {t1, t2, t3, t4}) set_mdate(db, c, stamp(jd2ut(ut2jd(today) - 400), "120000"));
    const std::vector<int> all = {t1, t2, t3, t4, t5, t6, t7};
    const std::string none = "理論は見つかりませんでした。全ての理論を検索結果とします。";
    auto found = [](int n) { return std::to_string(n) + "個の理論が検索されました。"; };
    struct Case {
        const char* what;
        std::string name, keyword, item;
        int date_radio;  // control id
        // -1 stands for the row of 分類A, which is known only once the dialog has filled its combo.
        int category;    // combo index
        std::vector<int> listed;
        std::string message;
    };
    // Words and conditions must all hold: 逃げ alone finds t1 and t2, with 先行 only t1. Where nothing
    // is found, or nothing was asked, the full list comes back with the "none" message.
    const std::vector<Case> cases = {
        {"all empty", "", "", "", IDC_SRCH_NONE, 0, all, none},
        {"two words", "逃げ 先行", "", "", IDC_SRCH_NONE, 0, {t1}, found(1)},
        {"an extra blank", "逃げ  先行", "", "", IDC_SRCH_NONE, 0, {t1}, found(1)},
        {"a full-width blank", "逃げ　先行", "", "", IDC_SRCH_NONE, 0, {t1}, found(1)},
        {"an unknown item word after a finding name", "逃げ", "", "存在しない項目語", IDC_SRCH_NONE, 0, all, none},
        {"a keyword", "", "速い", "", IDC_SRCH_NONE, 0, {t1}, found(1)},
        {"one week", "", "", "", IDC_SRCH_WEEK, 0, {t5, t7}, found(2)},
        {"a category", "", "", "", IDC_SRCH_NONE, -1, {t1}, found(1)},
        {"no category restricts nothing", "逃げ", "", "", IDC_SRCH_NONE, 0, {t1, t2}, found(2)},
        {"% found exactly", "%", "", "", IDC_SRCH_NONE, 0, {t3}, found(1)},
        {"_ found exactly", "%_", "", "", IDC_SRCH_NONE, 0, {t3}, found(1)},
        {"nothing found", "見つからない名前", "", "", IDC_SRCH_NONE, 0, all, none},
    };
    with_main([&](CTheoryListDlg& d) {
        with_modal<CTheorySearchDlg>(d, IDC_SEARCH, [&](CTheorySearchDlg& s) {
            EXPECT_EQ(s.text(), "検索");
            ui::ComboBox* combo = s.combo(IDC_SRCH_CATEGORY);
            // "（指定なし）", then every category in the store's order.
            auto names = category_names();
            ASSERT_EQ(combo->count(), static_cast<int>(names.size()) + 1);
            EXPECT_EQ(combo->text_at(0), "（指定なし）");
            for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(combo->text_at(static_cast<int>(i) + 1), names[i]);
            const int category_a = combo->find_exact("分類A");
            ASSERT_GT(category_a, 0);
            shot(s, "search.png");
            for (const Case& c : cases) {
                // The dialog stays open through the table, so each case clears the recorded boxes
                // and sets every condition again; otherwise the previous case would leak into it.
                boxes_.seen.clear();
                s.set_item_text(IDC_SRCH_NAME, c.name);
                s.set_item_text(IDC_SRCH_KEYWORD, c.keyword);
                s.set_item_text(IDC_SRCH_ITEM, c.item);
                s.button(c.date_radio)->click();
                combo->set_cur_sel(c.category < 0 ? category_a : c.category);
                s.button(ui::id::ok)->click();
                EXPECT_TRUE(s.visible()) << c.what;
                EXPECT_EQ(listed_codes(d), c.listed) << c.what;
                EXPECT_EQ(boxes_.texts(), std::vector<std::string>{c.message}) << c.what;
            }
            // 全検索 empties the filter.
            s.set_item_text(IDC_SRCH_NAME, "逃げ");
            s.button(ui::id::ok)->click();
            s.button(IDC_SRCH_ALL)->click();
            EXPECT_EQ(listed_codes(d), all);
        });
    });
    // The settings are kept.
    EXPECT_EQ(win::get_profile_string("SEARCH", "VNAME", ""), "逃げ");
    EXPECT_EQ(win::get_profile_int("SEARCH", "VDATE", -1), 0);
}

TEST_F(TheorySearch, StoredSettingsOutOfRangeAndTextsPastTheLimit) {
    ASSERT_TRUE(start());
    make_theory("ひとつ", 1, "1", {"分類A"});
    // Written before the dialog opens, which reads them: two numbers that are no dates, a category
    // past the end of the combo, a valid date choice and a name of 300 bytes.
    win::write_profile_int("SEARCH", "FDATE", 5);
    win::write_profile_int("SEARCH", "TDATE", 2147483647);
    win::write_profile_int("SEARCH", "CATEGORY", 99);
    win::write_profile_int("SEARCH", "VDATE", 4);
    win::write_profile_string("SEARCH", "VNAME", std::string(300, 'n').c_str());
    guitest::Opener opener("theory");
    win::write_profile_string("OPTION", "HELPSERVER", "https://help.example.invalid/");
    with_main([&](CTheoryListDlg& d) {
        with_modal<CTheorySearchDlg>(d, IDC_SEARCH, [&](CTheorySearchDlg& s) {
            const int today = local_date(std::time(nullptr));
            // An unusable date falls back to today, and an unusable category leaves the combo with
            // no selection; the valid choice 4 still ticks the range button.
            EXPECT_EQ(local_date(s.date_time(IDC_SRCH_FROM)->time()), today);
            EXPECT_EQ(local_date(s.date_time(IDC_SRCH_TO)->time()), today);
            EXPECT_EQ(s.combo(IDC_SRCH_CATEGORY)->cur_sel(), -1);
            EXPECT_TRUE(s.button(IDC_SRCH_RANGE)->check());
            // Past 255 bytes: the layer's message, and no search.
            s.button(ui::id::ok)->click();
            EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"255 文字以内で入力してください。"});
            // The refused OK also stored nothing: the 99 written above is still there.
            EXPECT_EQ(win::get_profile_int("SEARCH", "CATEGORY", -1), 99);
            // The link opens the item list on the maker's server.
            QTest::mouseClick(s.item(IDC_SRCH_LINK)->widget(), Qt::LeftButton);
        });
    });
    // The address is the HELPSERVER setting with the page's path joined to it, without doubling
    // the slash that ends the setting.
    EXPECT_EQ(opener.lines(1), std::vector<std::string>{"1|https://help.example.invalid/cd-rom/zb5/riron/index.html"});
}

}  // namespace
