// The name pickers (198) and the name searches (202) offscreen on the desk's
// world with odd names: every list against its table, the choice handed
// back, the search pages' buttons, the searches' counts, memory and
// refusals, and pictures of both.
#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <set>

#include "search_world.h"
#include "tfdesk/search/name_lists.h"
#include "ui/controls.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using namespace searchtest;
using namespace tfdesk;
using desktest::when_open;

// Pending events run first, so a dialog that has just opened is laid out and painted before the
// grab. The result is false when the picture could not be written, which the callers turn into a
// test failure.
bool save(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk-search") / name).string()));
}

// Cuts blanks at the end only. Text made of blanks alone comes back empty, which names() relies on
// to drop such rows.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The list's rows as "code|name" (code empty where the table has none).
template <class D>
std::set<std::string> shown(D& d) {
    // Holds column 0 alone, and the set merges equal texts. A list with the same name twice would
    // look right here, so check_picker also compares the row count with the size of the set.
    std::set<std::string> out;
    ui::ListView* list = d.list_view(2950);
    for (int i = 0; i < list->item_count(); ++i) out.insert(list->item_text(i, 0));
    return out;
}

// Fixture for both the pickers and the name searches: run() works a modal dialog from inside its
// own loop, and names() reads from the database what a list should hold.
class NamePicker : public SearchDesk {
public:
    // Runs the picker with fn inside its loop; answers its end code.
    template <class D>
    int run(D& d, const std::function<void(D&)>& fn) {
        // Set up before do_modal, which does not return until the dialog ends: fn can only work
        // from inside that loop.
        when_open<D>([&](D& open) {
            fn(open);
            // If fn left the dialog open, Cancel ends it, because otherwise do_modal would not
            // return and the test would hang. This also covers an ASSERT that leaves fn early.
            if (open.visible()) open.button(ui::id::cancel)->click();
        });
        return d.do_modal(&frame());
    }
    // Takes the first column of each row. A NULL counts as empty, empty or blank names are left
    // out, and equal names become one.
    std::set<std::string> names(const std::string& query) {
        std::set<std::string> out;
        for (const auto& r : sql(query)) {
            std::string n = rtrim(r.at(0).value_or(""));
            if (!n.empty()) out.insert(n);
        }
        return out;
    }
};

// D stands in no field. It ties a set of expectations to one dialog class, so check_picker<D> can
// take them as a braced list.
template <class D>
struct Expect {
    const char* title;
    // A printf format with one %d and a blank at the end: "%d頭 " with 12 rows must read "12頭 ".
    const char* count_format;
    const char* header;
    // What follows "select " in the statement. names() reads its first column, so the name has to
    // come first.
    const char* query;  // name, code
    // Whether a choice also gives a code. Where this is false, the code must stay empty after OK.
    bool codes;
};

// Opens one picker, compares its title, count and rows with the table, then chooses the last row
// and checks what the dialog hands back after it has closed.
template <class D>
void check_picker(NamePicker& t, const Expect<D>& e, int& checked) {
    SCOPED_TRACE(e.title);
    std::set<std::string> want = t.names(std::string("select ") + e.query);
    D d;
    std::string chosen_name, chosen_code, first_code;
    int answer = t.run<D>(d, [&](D& open) {
        EXPECT_EQ(open.text(), e.title);
        char count[32];
        std::snprintf(count, sizeof count, e.count_format, open.row_count());
        EXPECT_EQ(open.item_text(CNameListDlg::IDC_COUNT), count);
        EXPECT_EQ(shown(open), want);
        // The set comparison above can't see a repeated row. If the list held one name twice,
        // row_count() would be one more than want.size() and fail here.
        EXPECT_EQ(open.row_count(), static_cast<int>(want.size()));
        ui::ListView* list = open.list_view(CNameListDlg::IDC_LIST);
        EXPECT_EQ(list->column_count() >= 1, true);
        // The last row, not the first, so that a picker which handed back row 0 whatever was
        // selected would fail in a list of several names.
        int row = open.row_count() - 1;
        list->select_item(row);
        chosen_name = list->item_text(row, 0);
        open.button(ui::id::ok)->click();
    });
    EXPECT_EQ(answer, ui::id::ok);
    // name and code are read after the loop has ended: the dialog object outlives its window and
    // carries the choice to the caller.
    EXPECT_EQ(d.name, chosen_name);
    EXPECT_FALSE(d.name.empty());
    if (e.codes) {
        EXPECT_FALSE(d.code.empty());
    } else {
        EXPECT_TRUE(d.code.empty()) << "a row without a code gives none";
    }
    // Counts the pickers worked through. The checks above are EXPECTs, so a failed one still
    // reaches this line, and the test can compare the total with 8.
    ++checked;
}

TEST_F(NamePicker, EveryListAgainstItsTable) {
    start_search("pickers");
    int checked = 0;
    check_picker<CSireListDlg>(*this, {"種牡馬一覧", "%d頭 ", "馬名", "TBAMEI from ZQSIRE", true}, checked);
    check_picker<CStableListDlg>(*this, {"厩舎一覧", "%d人 ", "調教師名", "KYUSYA from ZQSTABLE", true}, checked);
    check_picker<CHorseDamListDlg>(*this, {"母馬一覧", "%d頭 ", "馬名", "BAMEI from ZQHMLIST", true}, checked);
    check_picker<CSireSireListDlg>(*this, {"父馬一覧", "%d頭 ", "馬名", "BAMEI from ZQSFLIST", true}, checked);
    check_picker<CSireDamListDlg>(*this, {"母馬一覧", "%d頭 ", "馬名", "BAMEI from ZQSMLIST", true}, checked);
    check_picker<COwnerListDlg>(*this, {"馬主一覧", "%d件 ", "馬主名", "BANUSI from ZQBANUSILIST", false}, checked);
    check_picker<CBreederListDlg>(*this, {"生産者一覧", "%d件 ", "生産者名", "SEISAN from ZQSEISANLIST", false},
                                  checked);
    // The picker is expected to hold the areas whose code is at most 255 as a number. The cast is
    // needed because a comparison of texts would put "30" after "255".
    check_picker<CAreaListDlg>(
        *this, {"生産地一覧", "%d件 ", "生産地名", "NAIYO from ZQSANTI where cast(SANTICD as integer) <= 255", true},
        checked);
    EXPECT_EQ(checked, 8);
}

TEST_F(NamePicker, AnAreaGivesItsThreeDigitCodeAndTheTwoDamListsDiffer) {
    start_search("picker-area");
    CAreaListDlg area;
    std::string name;
    ASSERT_EQ(run<CAreaListDlg>(area,
                                [&](CAreaListDlg& d) {
                                    d.list_view(2950)->select_item(0);
                                    name = d.list_view(2950)->item_text(0, 0);
                                    d.button(ui::id::ok)->click();
                                }),
              ui::id::ok);
    // The code must keep its full three characters, since the next statement compares it with
    // SANTICD as text: "7" would not find "007".
    ASSERT_EQ(area.code.size(), 3u);
    EXPECT_EQ(rtrim(column("select NAIYO from ZQSANTI where SANTICD='" + area.code + "'").at(0)), area.name);
    CHorseDamListDlg horses;
    CSireDamListDlg sires;
    int h = 0, s = 0;
    run<CHorseDamListDlg>(horses, [&](CHorseDamListDlg& d) { h = d.row_count(); });
    run<CSireDamListDlg>(sires, [&](CSireDamListDlg& d) { s = d.row_count(); });
    // Equal counts could mean that both dialogs read the same table. In this world the two lists
    // differ in length, so the count alone tells them apart.
    EXPECT_NE(h, s) << "dams of the horses and dams of the sires";
}

TEST_F(NamePicker, OkWithoutAChoiceAndCancelGiveNothing) {
    start_search("picker-none");
    COwnerListDlg owners;
    // OK is allowed with nothing selected and still answers ok. A caller must therefore look at
    // the name, not at the end code, to know whether anything was chosen.
    EXPECT_EQ(run<COwnerListDlg>(owners, [](COwnerListDlg& d) { d.button(ui::id::ok)->click(); }), ui::id::ok);
    EXPECT_TRUE(owners.name.empty());
    EXPECT_TRUE(owners.code.empty());
    CSireListDlg sires;
    EXPECT_EQ(run<CSireListDlg>(sires,
                                [](CSireListDlg& d) {
                                    // A row is selected before Cancel on purpose: the selection
                                    // alone must not reach name.
                                    d.list_view(2950)->select_item(1);
                                    d.button(ui::id::cancel)->click();
                                }),
              ui::id::cancel);
    EXPECT_TRUE(sires.name.empty());
    // A double click on a row chooses it.
    CStableListDlg stables;
    std::string name;
    EXPECT_EQ(run<CStableListDlg>(stables,
                                  [&](CStableListDlg& d) {
                                      // Read before the notification is sent, because the double
                                      // click ends the dialog.
                                      name = d.list_view(2950)->item_text(2, 0);
                                      // The notification a list sends on a double click, made by
                                      // hand. item carries the row, 2 for the third one, and
                                      // nothing else selects it here.
                                      ui::ListNotify n;
                                      n.hdr.id = 2950;
                                      n.hdr.code = ui::nm::dbl_clk;
                                      n.item = 2;
                                      d.dispatch(ui::msg::notify, 2950, reinterpret_cast<ui::LParam>(&n));
                                  }),
              ui::id::ok);
    EXPECT_EQ(stables.name, name);
    EXPECT_EQ(stables.code.size(), 5u);
}

TEST_F(NamePicker, ThePagesButtonsPutTheChoiceInTheirEdits) {
    start_search("picker-buttons");
    CSearchDlg dlg(&frame(), ck_horse, rk_horse, 0);
    ASSERT_TRUE(dlg.create_modeless(&frame()));
    // One case for each button: the tab it is on, the button's id, and the edit that must receive
    // the chosen name.
    struct Button {
        int kind, button, edit;
    } buttons[] = {{ck_horse, 1204, 2343}, {ck_horse, 1203, 2342}, {ck_sire, 1202, 2337}, {ck_jockey, 1200, 2339}};
    for (const Button& b : buttons) {
        // Setting the selection does not change the page by itself. The sel_change notification
        // below does, so shown_page() may only be asked after it.
        dlg.tab(CSearchDlg::IDC_TAB)->set_cur_sel(b.kind);
        ui::NotifyHeader h;
        h.id = CSearchDlg::IDC_TAB;
        h.code = ui::tcn::sel_change;
        dlg.dispatch(ui::msg::notify, CSearchDlg::IDC_TAB, reinterpret_cast<ui::LParam>(&h));
        CSearchPage& p = dlg.shown_page();
        std::string picked;
        // Waits for the base class, so the same hook serves whichever list the button opens.
        when_open<CNameListDlg>([&](CNameListDlg& d) {
            d.list_view(2950)->select_item(0);
            picked = d.list_view(2950)->item_text(0, 0);
            d.button(ui::id::ok)->click();
        });
        // The click opens the picker and comes back when it has closed, so the hook has to be in
        // place before it and the edit can be read right after it.
        p.button(b.button)->click();
        // Without this, an empty first row and an untouched edit would compare equal below and
        // prove nothing.
        EXPECT_FALSE(picked.empty()) << b.button;
        EXPECT_EQ(p.item_text(b.edit), picked) << b.button;
        // OK without a row empties the field.
        when_open<CNameListDlg>([](CNameListDlg& d) { d.button(ui::id::ok)->click(); });
        p.button(b.button)->click();
        EXPECT_EQ(p.item_text(b.edit), "") << b.button;
        // Cancel leaves it.
        p.set_item_text(b.edit, "x");
        // The step before left the field empty, so "x" was put in first: a Cancel that emptied the
        // field would otherwise go unseen.
        when_open<CNameListDlg>([](CNameListDlg& d) { d.button(ui::id::cancel)->click(); });
        p.button(b.button)->click();
        EXPECT_EQ(p.item_text(b.edit), "x") << b.button;
    }
    dlg.destroy();
}

TEST_F(NamePicker, PicturesOfAPickerAndANameSearch) {
    start_search("picker-shots");
    CSireListDlg sires;
    run<CSireListDlg>(sires, [](CSireListDlg& d) {
        d.list_view(2950)->select_item(3);
        EXPECT_TRUE(save(d, "picker-sire.png"));
    });
    CStableListDlg stables;
    run<CStableListDlg>(stables, [](CStableListDlg& d) { EXPECT_TRUE(save(d, "picker-stable.png")); });
    CHorseNameDlg horses;
    run<CHorseNameDlg>(horses, [](CHorseNameDlg& d) {
        d.set_item_text(CNameSearchDlg::IDC_NAME, "Qz");
        d.button(CNameSearchDlg::IDC_SEARCH)->click();
        EXPECT_TRUE(save(d, "namesearch-horse.png"));
    });
    CJockeyNameDlg jockeys;
    run<CJockeyNameDlg>(jockeys, [](CJockeyNameDlg& d) {
        d.set_item_text(CNameSearchDlg::IDC_NAME, "");
        d.button(CNameSearchDlg::IDC_SEARCH)->click();
        EXPECT_TRUE(save(d, "namesearch-jockey.png"));
    });
}

// ---------------------------------------------------------------------------

using NameSearchDlg = NamePicker;

// Follows one dialog through three states: not searched, searched without a hit, and searched with
// seven hits. OK may be enabled in the last one only, since there it has a row to hand back.
TEST_F(NameSearchDlg, NoHitKeepsOkDisabledAndHitsSelectTheFirstRow) {
    start_search("name-search");
    CHorseNameDlg d;
    int answer = run<CHorseNameDlg>(d, [&](CHorseNameDlg& o) {
        EXPECT_EQ(o.text(), "競走馬名検索");
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "0頭 ");
        EXPECT_FALSE(o.button(ui::id::ok)->enabled());
        o.set_item_text(CNameSearchDlg::IDC_NAME, "ない馬");
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "0頭 ");
        EXPECT_FALSE(o.button(ui::id::ok)->enabled());
        o.set_item_text(CNameSearchDlg::IDC_NAME, "Qz");
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "7頭 ");
        EXPECT_TRUE(o.button(ui::id::ok)->enabled());
        ui::ListView* list = o.list_view(CNameSearchDlg::IDC_LIST);
        EXPECT_EQ(list->item_count(), 7);
        // The search selects row 0 itself, so OK gives a result here without a click in the list.
        EXPECT_EQ(list->selected_item(), 0);
        EXPECT_EQ(ui::Window::focus(), list) << "the list has the keyboard focus";
        auto* search = qobject_cast<QPushButton*>(o.button(CNameSearchDlg::IDC_SEARCH)->widget());
        // An ASSERT leaves only this lambda. run() then cancels the dialog, so the loop still
        // ends.
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(search->isDefault()) << "検索 stays the default button";
        EXPECT_EQ(list->item_text(0, 1), "牝3");
        o.button(ui::id::ok)->click();
    });
    EXPECT_EQ(answer, ui::id::ok);
    EXPECT_EQ(d.m_resultCode.size(), 7u);
    // "Qz" was typed in narrow letters, but the names are held in the wide form, so the start of
    // the result is compared with wide("Qz"), over as many bytes as that form has.
    EXPECT_EQ(d.m_resultName.substr(0, wide("Qz").size()), wide("Qz"));
}

TEST_F(NameSearchDlg, TextAndMethodAreRememberedAndAnOddSexIsBlank) {
    start_search("name-memory");
    // Changed before the dialog opens, so the search reads a sex that has no text. The other horse
    // that matches "Qz%" keeps its own, which makes the two cells differ.
    exec("update ZQHORSE set SEIBET='3' where UMACD='" + horse_code(1) + "'");
    CHorseNameDlg first;
    run<CHorseNameDlg>(first, [&](CHorseNameDlg& o) {
        o.set_item_text(CNameSearchDlg::IDC_NAME, "Qz%");
        o.combo(CNameSearchDlg::IDC_METHOD)->set_cur_sel(0);
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
        ui::ListView* list = o.list_view(CNameSearchDlg::IDC_LIST);
        // Two rows, where "Qz" alone finds seven: the "%" is matched as a character of the name
        // and not as a wildcard.
        ASSERT_EQ(list->item_count(), 2);
        std::set<std::string> sexes = {list->item_text(0, 1), list->item_text(1, 1)};
        EXPECT_EQ(sexes, (std::set<std::string>{"", "牝3"})) << "sex 3 has no text";
        o.set_item_text(CNameSearchDlg::IDC_NAME, "Qz_3");
        o.combo(CNameSearchDlg::IDC_METHOD)->set_cur_sel(2);
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
    });
    // The memory holds the last search, "Qz_3" with method 2, not the first one. The fallbacks "?"
    // and -1 differ from both, so a value that was not stored fails too.
    EXPECT_EQ(win::get_profile_string("Search\\Name\\Horse", "name", "?"), "Qz_3");
    EXPECT_EQ(win::get_profile_int("Search\\Name\\Horse", "method", -1), 2);
    CHorseNameDlg again;
    run<CHorseNameDlg>(again, [&](CHorseNameDlg& o) {
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_NAME), "Qz_3");
        EXPECT_EQ(o.combo(CNameSearchDlg::IDC_METHOD)->cur_sel(), 2);
    });
    // The jockeys' and stables' own sections.
    CJockeyNameDlg jockeys;
    run<CJockeyNameDlg>(jockeys, [&](CJockeyNameDlg& o) {
        EXPECT_EQ(o.text(), "騎手名検索");
        // Empty although the horse dialog has just stored "Qz_3": each kind of name search
        // remembers under its own section.
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_NAME), "");
        o.set_item_text(CNameSearchDlg::IDC_NAME, "Qj");
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "3人 ");
        EXPECT_EQ(o.list_view(CNameSearchDlg::IDC_LIST)->column_count(), 3);
        // The third row instead of the one the search selected, which shows that the result
        // follows the user's selection.
        o.list_view(CNameSearchDlg::IDC_LIST)->select_item(2);
        o.button(ui::id::ok)->click();
    });
    EXPECT_EQ(jockeys.m_resultCode,
              column("select BKISYCD from ZQJOCKEY where KISYU='" + jockeys.m_resultName + "'").at(0));
    EXPECT_EQ(jockeys.m_resultCode.substr(0, 4), "0990");
    EXPECT_EQ(win::get_profile_string("Search\\Name\\Jockey", "name", "?"), "Qj");
    CStableNameDlg stables;
    run<CStableNameDlg>(stables, [&](CStableNameDlg& o) {
        EXPECT_EQ(o.text(), "厩舎名検索");
        o.set_item_text(CNameSearchDlg::IDC_NAME, "Qs%");
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
        EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "1人 ");
        o.button(ui::id::ok)->click();
    });
    EXPECT_EQ(stables.m_resultCode, "09901");
}

TEST_F(NameSearchDlg, ANameTheSearchRefusesIsToldNotCountedAsNone) {
    start_search("name-refused");
    for (const char* bad : {"A&B", "a:b", "x|y"}) {
        folder->boxes.clear();
        CHorseNameDlg d;
        run<CHorseNameDlg>(d, [&](CHorseNameDlg& o) {
            // A good search comes first, so that there are seven rows and a stored "Qz" which the
            // refused name could wrongly replace.
            o.set_item_text(CNameSearchDlg::IDC_NAME, "Qz");
            o.button(CNameSearchDlg::IDC_SEARCH)->click();
            ASSERT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "7頭 ");
            o.set_item_text(CNameSearchDlg::IDC_NAME, bad);
            o.button(CNameSearchDlg::IDC_SEARCH)->click();
            EXPECT_EQ(o.item_text(CNameSearchDlg::IDC_COUNT), "7頭 ") << "the last search's rows stay";
            EXPECT_EQ(ui::Window::focus(), o.item(CNameSearchDlg::IDC_NAME));
        });
        // Exactly one box in the whole run: closing the dialog afterwards must not complain a
        // second time.
        ASSERT_EQ(folder->texts().size(), 1u) << bad;
        EXPECT_EQ(folder->texts()[0], "馬名には「&」「:」「|」を使えません。");
        EXPECT_EQ(win::get_profile_string("Search\\Name\\Horse", "name", "?"), "Qz") << "nothing stored";
    }
    // "ポ" ends in the byte of "|": a name like any other.
    folder->boxes.clear();
    // In CP932 "ポ" is the two bytes 83 7C, and 7C alone is "|". A check that went byte by byte
    // would refuse this name.
    CHorseNameDlg d;
    run<CHorseNameDlg>(d, [&](CHorseNameDlg& o) {
        o.set_item_text(CNameSearchDlg::IDC_NAME, "ポ");
        o.button(CNameSearchDlg::IDC_SEARCH)->click();
    });
    EXPECT_TRUE(folder->boxes.empty());
}

}  // namespace

namespace {

// Without the program's data context no search object can be made: the
// dialogs end at once with -1, which callers take as a cancel.
TEST(NameListsWithoutTheProgram, EndWithMinusOneAsACancel) {
    guitest::app();
    // The precondition of this test: with a desk present the dialogs could open, and do_modal
    // would then wait for a user.
    ASSERT_EQ(tfdesk::desk(), nullptr);
    tfdesk::CSireListDlg sires;
    EXPECT_EQ(sires.do_modal(nullptr), -1);
    tfdesk::CAreaListDlg areas;
    EXPECT_EQ(areas.do_modal(nullptr), -1);
    tfdesk::CHorseNameDlg horses;
    EXPECT_EQ(horses.do_modal(nullptr), -1);
    EXPECT_TRUE(horses.m_resultName.empty());
}

}  // namespace
