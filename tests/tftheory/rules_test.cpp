// The rules without the program: the sortable list's edge cases, the
// message box's text, the texts and tables of the lists and the editor, the
// graph's widths, file names and lines of the download list, UID numbering.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tftheory/CSortListCtrl.h"
#include "tftheory/rules.h"
#include "tftheory/util.h"
#include "ui/dialog.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace {

using namespace tftheory;

// ---- the sortable list ---------------------------------------------------------------------

class ListOwner : public ui::Dialog {
public:
    // Puts a CSortListCtrl in the place of the template's list. list() casts without a check, so
    // the id here, in list() and in tpl() has to stay the same.
    ListOwner() : ui::Dialog(tpl()) { use_control<CSortListCtrl>(1006); }
    // Takes the window down while this class is still whole. In the base destructor its overrides
    // would no longer be reached.
    ~ListOwner() override { destroy(); }
    CSortListCtrl& list() { return *static_cast<CSortListCtrl*>(list_view(1006)); }
    static ui::DialogTemplate tpl() {
        ui::DialogTemplate t;
        t.id = 9130;
        t.caption = "理論一覧";
        t.cx = 200;
        t.cy = 120;
        t.controls = {ui::control(1006, ui::ControlKind::list_view, "",
                                  ui::ws::child_visible | ui::lvs::report | ui::ws::tab_stop, 4, 4, 190, 110)};
        return t;
    }
};

class SortList : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before the first widget is created.
        guitest::app();
        owner = std::make_unique<ListOwner>();
        ASSERT_TRUE(owner->create_modeless(nullptr));
        list().SetColumns({{"名前", 0, 100}, {"数", 1, 40}});
        // An index of -1 appends. Both columns get the same text, so column 0 can be sorted as
        // text and column 1 as integers over the same values. The insertion indexes run from 0 for
        // "9" to 5 for the last row.
        for (const char* row : {"9", "10", "b", "A", "ｱ", "あ"}) list().InsertRow(-1, {row, row});
    }
    CSortListCtrl& list() { return owner->list(); }
    // The first column from top to bottom as shown, which is what the sorts are judged by.
    std::vector<std::string> col0() {
        std::vector<std::string> out;
        for (int i = 0; i < list().item_count(); ++i) out.push_back(list().Text(i, 0));
        return out;
    }
    std::unique_ptr<ListOwner> owner;
};

TEST_F(SortList, CompareKindsDirectionsAndInsertionOrder) {
    struct Case {
        const char* what;
        int column;
        bool descending;
        Compare kind;
        std::vector<std::string> rows;
    };
    // Text compares bytes: digits, capitals, small letters, half-width kana
    // (0xB1) and then double-byte characters (lead bytes 0x81 on).
    const Case cases[] = {
        {"text: 10 before 9", 0, false, Compare::text, {"10", "9", "A", "b", "ｱ", "あ"}},
        {"text descending", 0, true, Compare::text, {"あ", "ｱ", "b", "A", "9", "10"}},
        {"integer: 9 before 10, words count 0 and keep the order they had", 1, false, Compare::integer,
         {"あ", "ｱ", "b", "A", "9", "10"}},
        {"no sort column: insertion order", -1, false, Compare::text, {"9", "10", "b", "A", "ｱ", "あ"}},
        {"no sort column descending: reversed insertion order", -1, true, Compare::text,
         {"あ", "ｱ", "A", "b", "10", "9"}},
    };
    // The cases work on one list and build on each other. The integer case expects the words in
    // the order the descending text sort left them, so the table must not be reordered.
    for (const Case& c : cases) {
        list().Sort(c.column, c.descending, c.kind);
        EXPECT_EQ(col0(), c.rows) << c.what;
        EXPECT_EQ(list().SortColumn(), c.column) << c.what;
    }
}

TEST_F(SortList, HeaderClicksAscendReverseAndAscendAgain) {
    std::vector<bool> seen;
    for (int i = 0; i < 3; ++i) {
        list().HeaderClick(0, Compare::text);
        seen.push_back(list().Descending());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
    // The third click left column 0 ascending. If the direction were simply turned over for the
    // new column, it would be descending here.
    list().HeaderClick(1, Compare::integer);
    EXPECT_FALSE(list().Descending());  // another column starts ascending
    EXPECT_EQ(list().SortColumn(), 1);
}

TEST_F(SortList, RowsKeepTheirInsertionIndexThroughSorts) {
    list().Sort(0, true, Compare::text);
    list().Sort(-1, false, Compare::text);
    EXPECT_EQ(col0(), (std::vector<std::string>{"9", "10", "b", "A", "ｱ", "あ"}));
    // item_data keeps a row's insertion index while the rows move, and sorting by column -1 goes
    // by it. Back in the first order, row and index are equal again.
    for (int i = 0; i < list().item_count(); ++i) EXPECT_EQ(list().item_data(i), i);
}

TEST_F(SortList, SelectRowClampsFindTextIsWholeAndCaseBlind) {
    struct Case {
        int index;
        int selected;
    };
    // The rows are 0 to 5. An index outside them goes to the last row, and that includes -1, which
    // does not mean "none" here.
    for (Case c : {Case{-1, 5}, Case{6, 5}, Case{99, 5}, Case{2, 2}}) {
        // SelectRow adds to the selection, so without clearing, the rows of earlier cases would
        // still be selected.
        list().ClearSelection();
        list().SelectRow(c.index);
        EXPECT_EQ(list().selected_items(), std::vector<int>{c.selected}) << c.index;
        EXPECT_EQ(list().focused_item(), c.selected) << c.index;
    }
    // Other selected rows stay selected.
    list().SelectRow(0);
    // Row 2 is still selected from the last case of the loop.
    EXPECT_EQ(list().selected_items(), (std::vector<int>{0, 2}));
    // Capital and small letters are equal, so "a" finds "A" in row 3 and "B" finds "b" in row 2.
    // No match gives -1.
    EXPECT_EQ(list().FindText("a"), 3);
    EXPECT_EQ(list().FindText("B"), 2);
    EXPECT_EQ(list().FindText("1"), -1);  // whole texts only
    EXPECT_EQ(list().FindText("10"), 1);
    EXPECT_EQ(list().FindText("あ"), 5);
}

TEST_F(SortList, ReadRowReadSelectedAndNextSelected) {
    list().SelectRow(1);
    list().SelectRow(4);
    // Gives the next selected row after the one passed in. Starting at -1 and passing each result
    // back visits rows 1 and 4 and ends with -1.
    EXPECT_EQ(list().NextSelected(-1), 1);
    EXPECT_EQ(list().NextSelected(1), 4);
    EXPECT_EQ(list().NextSelected(4), -1);
    // Returns the number of the row read and leaves its texts for RowTexts. The next read replaces
    // them, as the ReadRow below shows.
    EXPECT_EQ(list().ReadSelected(1), 4);
    EXPECT_EQ(list().RowTexts(), (std::vector<std::string>{"ｱ", "ｱ"}));
    EXPECT_EQ(list().ReadRow(0), 0);
    EXPECT_EQ(list().RowTexts(), (std::vector<std::string>{"9", "9"}));
    EXPECT_EQ(list().ColumnCount(), 2);
    EXPECT_EQ(list().ColumnWidth(0), 100);
}

TEST(SortListEmpty, SelectingInAnEmptyListDoesNothing) {
    guitest::app();
    ListOwner owner;
    ASSERT_TRUE(owner.create_modeless(nullptr));
    // An index out of range goes to the last row, but with no rows that would be -1 again, so
    // nothing may be selected.
    owner.list().SelectRow(-1);
    owner.list().SelectRow(0);
    EXPECT_TRUE(owner.list().selected_items().empty());
}

TEST(SortListMessages, NamesAreArgumentsAndTheTextIsCutOnACharacter) {
    guitest::app();
    std::vector<std::pair<std::string, std::string>> shown;
    // Stands in for the message box and answers OK at once. Text and caption arrive as views and
    // are copied, as they are read only after the calls.
    auto previous = win::set_message_box_hook([&](void*, std::string_view text, std::string_view caption, unsigned) {
        shown.emplace_back(std::string(text), std::string(caption));
        return win::id_ok;
    });
    ListOwner owner;
    ASSERT_TRUE(owner.create_modeless(nullptr));
    // The name looks like a format itself. If it were made part of the format string, its %s and
    // %d would be taken for arguments that were never passed.
    const std::string name = "100%s達成%d";
    show_message(&owner, win::mb_ok, "%sの削除に失敗しました。", name.c_str());
    // 1023 bytes and a double-byte character across the end.
    std::string long_text(1022, 'x');
    // 1022 bytes and a character of two make 1024, one more than fits. Cutting at 1023 would leave
    // half a character, so it is dropped whole and the 1022 bytes remain.
    show_message(&owner, win::mb_ok, "%s表", long_text.c_str());
    // The hook writes into shown, a local of this test, so it has to be taken out before the test
    // returns.
    win::set_message_box_hook(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "100%s達成%dの削除に失敗しました。");
    // The caption is that of the owner window.
    EXPECT_EQ(shown[0].second, "理論一覧");
    EXPECT_EQ(shown[1].first, long_text);
}

// ---- texts and tables -------------------------------------------------------------------

TEST(TheoryRules, SplitTextCutsOnCharacters) {
    struct Case {
        const char* text;
        char sep;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"", ',', {""}},
        {"abc", ',', {"abc"}},
        {"a,", ',', {"a", ""}},
        {"表 示", ' ', {"表", "示"}},
        // 0x5C and 0x7C as trail bytes are no separators.
        {"表|ソ|", '|', {"表", "ソ", ""}},
    };
    for (const Case& c : cases) {
        // Starts with an entry so that pieces added to the old content, and not put in its place,
        // would show. The number of pieces is one more than that of the separators, so an empty
        // text gives one empty piece.
        std::vector<std::string> p{"stale"};
        EXPECT_EQ(split_text(p, c.text, c.sep), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(p, c.pieces) << c.text;
    }
}

TEST(TheoryRules, RowTextsFromAStoredMaster) {
    // Zeroed first, because the copies of the dates below bring no closing null of their own.
    _tagTHEORYMREC m{};
    m.CODE = 42;
    std::snprintf(m.UID, sizeof m.UID, "AB000001");
    std::snprintf(m.NAME, sizeof m.NAME, "逃げ馬狙い");
    m.UCOUNT = 7;
    std::memcpy(m.MDATE, "20240105093007", 14);
    std::memcpy(m.UDATE, "2024010", 7);  // not 14 digits: no text
    auto t = theory_row_texts(m, "[最適理論][旧理論]");
    EXPECT_EQ(t[0], "42");
    EXPECT_EQ(t[1], "AB000001");
    EXPECT_EQ(t[2], "[最適理論][旧理論]");
    EXPECT_EQ(t[3], "逃げ馬狙い");
    EXPECT_EQ(t[4], "2024/01/05 09:30:07");
    EXPECT_EQ(t[5], "7");
    EXPECT_EQ(t[6], "");
    // No categories at all, passed as null, give an empty text.
    EXPECT_EQ(theory_row_texts(m, nullptr)[2], "");
}

TEST(TheoryRules, GraphWidths) {
    using W = std::array<int, editor_category_count>;
    struct Case {
        const char* what;
        W weights;
        int width;
        W widths;
    };
    // Each share is weight * width / total, rounded down. The pixels left over go one at a time to
    // the segments that already have some, from the first on and round again. For {1, 300, 300}
    // and 100 the shares are 0, 49 and 49, and the two left over make 50 and 50. If no segment got
    // a pixel, as with 3 for seven weights, the leftovers go to the weighted ones in order.
    const Case cases[] = {
        {"all zero: black", {0, 0, 0, 0, 0, 0, 0}, 300, {0, 0, 0, 0, 0, 0, 0}},
        {"exact shares", {50, 50, 0, 0, 0, 0, 0}, 300, {150, 150, 0, 0, 0, 0, 0}},
        {"leftovers to the segments with pixels, in order", {1, 1, 1, 0, 0, 0, 0}, 100, {34, 33, 33, 0, 0, 0, 0}},
        {"a tiny weight gets nothing, leftovers go round", {1, 300, 300, 0, 0, 0, 0}, 100, {0, 50, 50, 0, 0, 0, 0}},
        {"leftovers past the last segment start again", {10, 0, 0, 0, 0, 0, 10}, 7, {4, 0, 0, 0, 0, 0, 3}},
        {"3 pixels for seven weights: to the weighted ones", {1, 1, 1, 1, 1, 1, 1}, 3, {1, 1, 1, 0, 0, 0, 0}},
        {"1 pixel for two weights", {0, 0, 5, 0, 0, 7, 0}, 1, {0, 0, 1, 0, 0, 0, 0}},
        {"no width", {10, 10, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0}},
        {"250 counts as 250", {250, 100, 0, 0, 0, 0, 0}, 350, {250, 100, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        W w = segment_widths(c.weights, c.width);
        EXPECT_EQ(w, c.widths) << c.what;
        int sum = 0;
        for (int x : w) sum += x;
        int weight = 0;
        for (int x : c.weights) weight += x;
        // The segments always fill the width exactly, unless all weights are zero and there is
        // nothing to draw.
        EXPECT_EQ(sum, weight > 0 ? c.width : 0) << c.what;
    }
}

TEST(TheoryRules, WhatIsStoredOfTheEdits) {
    // In a name the apostrophe becomes a double-byte one. In UIDs, tags and category names it is
    // dropped.
    EXPECT_EQ(stored_name("O'Brien's"), "O’Brien’s");
    // A name keeps at most 127 bytes.
    EXPECT_EQ(stored_name(std::string(130, 'a')), std::string(127, 'a'));
    // 127 bytes never end inside a character.
    EXPECT_EQ(stored_name(std::string(126, 'a') + "表"), std::string(126, 'a'));
    EXPECT_EQ(stored_uid("A'B'C"), "ABC");
    // A UID keeps at most 8 bytes.
    EXPECT_EQ(stored_uid("ABCDEFGHIJ"), "ABCDEFGH");
    // No text means no tag, where split_text would give one empty piece.
    EXPECT_EQ(stored_tags(""), std::vector<std::string>{});
    // Each space separates, so two in a row leave an empty tag between them. The double-byte space
    // in the next check separates as well.
    EXPECT_EQ(stored_tags("逃げ  先行"), (std::vector<std::string>{"逃げ", "", "先行"}));
    EXPECT_EQ(stored_tags("逃げ　先行'"), (std::vector<std::string>{"逃げ", "先行"}));
    EXPECT_EQ(stored_tags(std::string(300, 'k')), std::vector<std::string>{std::string(255, 'k')});
    // A category name loses its spaces of both widths, where the tags are split at them.
    EXPECT_EQ(category_name(" お 気に　入り'"), "お気に入り");
    EXPECT_EQ(weight_value(""), 0);
    // A weight is not held to 100. The graph only uses its share of the total.
    EXPECT_EQ(weight_value("250"), 250);
    EXPECT_EQ(weight_value("07"), 7);
}

TEST(TheoryRules, ParameterListsAndCategories) {
    // Only the lists 1 to 4 exist. Numbers on either side of them give an empty list.
    EXPECT_TRUE(param_choices(0).empty());
    EXPECT_EQ(param_choices(1).size(), 11u);
    EXPECT_EQ(param_choices(1).back().value, 999);
    EXPECT_EQ(std::string(param_choices(1)[4].text), "＋200m");
    // The value counts in tens of metres: 20 for 200m.
    EXPECT_EQ(param_choices(1)[4].value, 20);
    EXPECT_EQ(param_choices(2).size(), 11u);
    EXPECT_EQ(std::string(param_choices(2)[9].text), "前１０走");
    EXPECT_EQ(param_choices(3).size(), 5u);
    EXPECT_EQ(param_choices(3)[4].value, 24);
    EXPECT_EQ(param_choices(4).size(), 12u);
    EXPECT_EQ(std::string(param_choices(4)[0].text), "今走");
    EXPECT_TRUE(param_choices(5).empty());
    EXPECT_EQ(std::string(editor_categories[6].combo), "人気・オッズ");
    EXPECT_EQ(editor_categories[3].default_index, 1);
    EXPECT_EQ(editor_categories[2].colour, ui::rgb(1, 190, 228));
}

// ---- the download list and the export -----------------------------------------------------

TEST(TheoryRules, FileNamesAServerMayList) {
    struct Case {
        const char* name;
        bool ok;
    };
    // A name may hold ASCII letters, digits, "_", "-" and ".", must not start with a dot and has
    // to end in .utv in any case. One character outside these, such as a slash, a backslash, "%"
    // or a space, refuses the whole name.
    const Case cases[] = {
        {"12.utv", true},      {"A.UTV", true},        {"a_b-c.1.Utv", true},  {"../x.utv", false},
        {"/tmp/x.utv", false}, {"a/b.utv", false},     {"..\\x.utv", false},  {"x.utv?y", false},
        {"%2e%2e.utv", false}, {"run.sh", false},      {".utv", false},        {".hidden.utv", false},
        {"x.utv ", false},     {"理論.utv", false},    {"", false},            {"x.utvx", false},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_theory_file_name(c.name), c.ok) << c.name;
    // The limit is 64 bytes with the extension: 60 + 4 fit, 61 + 4 do not.
    EXPECT_TRUE(safe_theory_file_name(std::string(60, 'a') + ".utv"));
    EXPECT_FALSE(safe_theory_file_name(std::string(61, 'a') + ".utv"));
}

TEST(TheoryRules, ListLinesFieldsDatesAndLimits) {
    const std::string text = "一,1.utv,2024/01/05 09:30:07\r\n"
                             "二つだけ,2.utv\r\n"
                             "四つ,4.utv,2023/12/01 00:00:00,余り\n"
                             "日付に空白なし,5.utv,2023/12/02\r\n"
                             "悪い,../x.utv,2023/12/03 00:00:00\r\n" +
                             std::string("長い,6.utv,2023/12/04 00:00:00 ") + std::string(1000, 'z') + "\r\n" +
                             "最後,7.utv,2023/12/05 10:00:00";
    ParsedList p = parse_theory_list(text);
    // Counts only the line refused for its file name. The line with two fields and the overlong
    // one are dropped without being counted.
    EXPECT_EQ(p.unsafe, 1);
    // A row holds name, date and file, while a line has name, file and date. The date is what
    // stands before the space, so a stamp without one gives an empty date. Fields after the third
    // are ignored, and the last line needs no line end.
    std::vector<ListRow> want = {{"一", "2024/01/05", "1.utv"},
                                 {"四つ", "2023/12/01", "4.utv"},
                                 {"日付に空白なし", "", "5.utv"},
                                 {"最後", "2023/12/05", "7.utv"}};
    EXPECT_EQ(p.rows, want);
    // A line of 1023 bytes is taken, one of 1024 passed over whole.
    std::string fits = "n,8.utv,d " + std::string(1023 - 10, 'q');
    std::string over = "n,9.utv,d " + std::string(1024 - 10, 'q');
    // A single row also shows that the rest of the overlong line is not read as a line of its own.
    EXPECT_EQ(parse_theory_list(fits + "\n" + over + "\n").rows.size(), 1u);
    EXPECT_EQ(parse_theory_list(fits).rows.at(0).file, "8.utv");
}

TEST(TheoryRules, ExportLinesKeepTheirFields) {
    // Commas separate the fields, so those in the name become double-byte ones. Otherwise the name
    // would spill into the field of the file.
    EXPECT_EQ(theory_list_line("逃げ,先行", "12.utv", "2024/01/05 09:30:07"), "逃げ，先行,12.utv,2024/01/05 09:30:07\r\n");
    ParsedList p = parse_theory_list(theory_list_line("a,b,c", "3.utv", "2024/02/01 10:00:00"));
    ASSERT_EQ(p.rows.size(), 1u);
    // Reading the line back gives the name with its changed commas and the date without the time.
    EXPECT_EQ(p.rows[0], (ListRow{"a，b，c", "2024/02/01", "3.utv"}));
}

TEST(TheoryRules, OnlyHttpsServers) {
    EXPECT_TRUE(is_https("https://127.0.0.1:4443"));
    EXPECT_TRUE(is_https("HTTPS://www.example.invalid"));
    EXPECT_FALSE(is_https("http://127.0.0.1:8080"));
    EXPECT_FALSE(is_https("https://"));
    EXPECT_FALSE(is_https("ftp://x"));
    EXPECT_FALSE(is_https("file:///etc"));
}

// ---- UIDs -------------------------------------------------------------------------------

TEST(TheoryRules, SerialUids) {
    // The number fills the UID up to 8 characters with leading zeros, so "AB" leaves six digits.
    EXPECT_EQ(serial_uids("AB", 3), (std::vector<std::string>{"AB000001", "AB000002", "AB000003"}));
    EXPECT_EQ(serial_uids("", 2), (std::vector<std::string>{"00000001", "00000002"}));
    // Seven letters leave one digit, so 9 is the highest number that fits.
    EXPECT_EQ(serial_uids("ABCDEFG", 9)->back(), "ABCDEFG9");
    // Ten theories need two digits, one is left: refused, nothing numbered.
    EXPECT_FALSE(serial_uids("ABCDEFG", 10).has_value());
    // A prefix of eight letters leaves no digit, so even one theory is refused.
    EXPECT_FALSE(serial_uids("ABCDEFGH", 1).has_value());
    EXPECT_EQ(serial_uids("ABCDEF", 99)->back(), "ABCDEF99");
    // Six letters leave two digits. 99 theories fit, and the hundredth would need a third.
    EXPECT_FALSE(serial_uids("ABCDEF", 100).has_value());
}

}  // namespace
