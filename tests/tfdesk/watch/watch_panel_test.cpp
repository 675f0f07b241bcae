// The extension box's watch panels (WatchPanel) follow what the profile
// windows show, whatever changed it: the window's チェック command (a
// horse, a jockey, a sire, a stable), the panel's own box (and the menu's
// mark with it), the period items, チェックの編集's OK, and a removal in
// チェックデータ committed by OK. Offscreen on copies of the user's world,
// whose watch list holds an entity of every kind; pictures in
// artefacts/watch-comments/.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// clang-format off
#include "user_world.h"
// clang-format on
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/checklist.h"
#include "ui/command.h"
#include "ui/controls.h"
#include "ui/propsheet.h"
#include "when_open.h"

namespace {

using namespace desktest;
using guitest::when_open;
using tfdesk::CCheckDataDlg;
using tfdesk::CExtPanel;

struct Entity {
    char kind;  // the watch list's digit
    std::string code;
};

// What a kind's window is: its window kind, the message that opens it, its
// チェック command, its panel, the panel's caption.
struct KindRow {
    char watch;
    int window;
    unsigned open;
    int check;
    int panel;
    const char* caption;
};
const KindRow kinds[] = {{'1', 1, WM_OPEN_HORSE, tfdesk::ID_HORSE_CHECK, 183, "チェック馬"},
                         {'2', 3, WM_OPEN_JOCKEY, tfdesk::ID_JOCKEY_CHECK, 184, "チェック騎手"},
                         {'3', 2, WM_OPEN_SIRE, tfdesk::ID_SIRE_CHECK, 184, "チェック種牡馬"},
                         {'4', 4, WM_OPEN_STABLE, tfdesk::ID_STABLE_CHECK, 184, "チェック厩舎"}};

std::string list_rec(const Entity& e) {
    std::string r = std::string(" ") + e.kind + "1" + e.code;
    r.resize(23, ' ');
    return r + "\r\n";
}

class WatchPanel : public UserWorldTest {
protected:
    void SetUp() override {}
    void start_panel(const std::string& name) {
        start_user(name);
        if (HasFatalFailure()) return;
        frame().show();
        void* all = get_checkhj_all();
        const auto* recs = static_cast<const _tagCHECKHJREC*>(all);
        for (int i = 0; i < get_rec_size(all); ++i) {
            const char k = recs[i].KIND;
            if (!first_.count(k)) first_[k] = {k, std::string(recs[i].CODE, k == '1' || k == '3' ? 7 : 5)};
        }
        release_data(all);
        ASSERT_EQ(first_.size(), 4u) << "the world's list holds every kind";
    }
    Entity of(char kind) { return first_.at(kind); }
    static void set_list(const std::vector<Entity>& list) {
        std::string bytes;
        for (const Entity& e : list) bytes += list_rec(e);
        put_file(user() / "kcheckdt.dat", bytes);
    }
    static bool listed(const Entity& e) {
        std::string code = e.code + (e.kind == '3' ? "0" : "");
        return is_code2checkhj(code.c_str(), e.kind - '0') != 0;
    }
    tfdesk::CZqFrame* open(const KindRow& k, const Entity& e) {
        frame().send(k.open, reinterpret_cast<ui::WParam>(e.code.c_str()), 0);
        guitest::app().process_events();
        tfdesk::CZqFrame* f = frame().child_of(k.window, e.code);
        if (f) activate(f);
        return f;
    }
    void activate(tfdesk::CZqFrame* f) {
        frame().mdi_activate(f);
        guitest::app().process_events();
    }
    void command(int id) {
        frame().run_command(id);
        guitest::app().process_events();
    }
    tfdesk::CExtBox* box() { return dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox()); }
    CExtPanel* panel(int id) { return box() ? box()->panel(id) : nullptr; }
    // The panel's box and its チェックの編集, as a person reads them.
    std::string shows(int id) {
        CExtPanel* p = panel(id);
        if (!p || !p->visible()) return "hidden";
        return std::string(p->button(1314)->check() ? "ticked" : "clear") + (p->item(1201)->enabled() ? "+edit" : "");
    }
    // The window's own menu item, as its update handler marks it.
    int menu_mark(int id) {
        tfdesk::CZqFrame* f = frame().active_zq();
        if (!f) return -1;
        ui::CmdUI ui(id);
        ui::route_update(*f, ui);
        return ui.check().value_or(0);
    }
    void click(CExtPanel* p, int id) {
        p->send(ui::msg::command, ui::make_wparam(id, ui::bn::clicked), static_cast<ui::LParam>(p->item(id)->handle()));
        guitest::app().process_events();
    }
    std::map<char, Entity> first_;
};

TEST_F(WatchPanel, TheWindowsCheckCommandTicksThePanelOfEveryKind) {
    start_panel("panel-commands");
    set_list({});
    for (const KindRow& k : kinds) {
        SCOPED_TRACE(k.caption);
        const Entity e = of(k.watch);
        tfdesk::CZqFrame* f = open(k, e);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(box()->shown_child(), f);
        EXPECT_EQ(panel(k.panel)->item_text(1314), k.caption);
        EXPECT_EQ(shows(k.panel), "clear");
        // チェック(C) as the menu gives it: the watch list, the menu's mark
        // and the panel agree.
        command(k.check);
        EXPECT_TRUE(listed(e));
        EXPECT_EQ(menu_mark(k.check), 1);
        EXPECT_EQ(shows(k.panel), "ticked+edit");
        if (k.watch == '1') {
            EXPECT_TRUE(shot(frame(), "panel_horse_checked.png"));
        }
        command(k.check);
        EXPECT_FALSE(listed(e));
        EXPECT_EQ(menu_mark(k.check), 0);
        EXPECT_EQ(shows(k.panel), "clear");
    }
    // The panel's own box: the list and the menu's mark follow it.
    tfdesk::CZqFrame* horse = open(kinds[0], of('1'));
    ASSERT_NE(horse, nullptr);
    CExtPanel* p = panel(183);
    p->button(1314)->set_check(1);
    click(p, 1314);
    EXPECT_TRUE(listed(of('1')));
    EXPECT_EQ(menu_mark(tfdesk::ID_HORSE_CHECK), 1);
    EXPECT_EQ(shows(183), "ticked+edit");
    p->button(1314)->set_check(0);
    click(p, 1314);
    EXPECT_FALSE(listed(of('1')));
    EXPECT_EQ(menu_mark(tfdesk::ID_HORSE_CHECK), 0);
    EXPECT_TRUE(folder->boxes.empty());
}

// A period chosen from the window's menu shows in the panel's combo.
TEST_F(WatchPanel, APeriodItemOfTheMenuShowsInThePanel) {
    start_panel("panel-period");
    tfdesk::CZqFrame* f = open(kinds[1], of('2'));
    ASSERT_NE(f, nullptr);
    ui::ComboBox* c = panel(184)->combo(1514);
    EXPECT_EQ(c->text_at(c->cur_sel()), "過去１ヶ月");
    command(tfdesk::ID_PERIOD_1M + 3);
    EXPECT_EQ(static_cast<tfdesk::CEntityFrame*>(f)->m_periodValue, 12);
    EXPECT_EQ(c->text_at(c->cur_sel()), "過去１年");
}

// チェックデータ's 削除 and OK take the horse off the list: its open window
// and the panel say so; ｷｬﾝｾﾙ leaves all as it was; チェック puts it back.
TEST_F(WatchPanel, ARemovalInTheListDialogReachesTheOpenWindowAndThePanel) {
    start_panel("panel-list");
    const Entity h = of('1'), j = of('2');
    set_list({h, j});
    tfdesk::CZqFrame* jockey = open(kinds[1], j);
    tfdesk::CZqFrame* horse = open(kinds[0], h);
    ASSERT_TRUE(horse && jockey);
    ASSERT_EQ(shows(183), "ticked+edit");
    auto remove_horse = [&](int button) {
        bool ran = false;
        when_open<CCheckDataDlg>([&](CCheckDataDlg& d) {
            ran = true;
            ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
            for (int row = 0; row < l->item_count(); ++row)
                if (d.row_entry(row) && d.row_entry(row)->rec.KIND == '1') l->select_item(row);
            d.button(CCheckDataDlg::IDC_DELETE)->click();
            d.button(button)->click();
        });
        command(tfdesk::ID_CHECK_DATA);
        EXPECT_TRUE(ran);
    };
    remove_horse(ui::id::cancel);
    EXPECT_TRUE(listed(h));
    EXPECT_EQ(shows(183), "ticked+edit") << "ｷｬﾝｾﾙ removes nothing";
    remove_horse(ui::id::ok);
    EXPECT_FALSE(listed(h));
    EXPECT_EQ(shows(183), "clear");
    EXPECT_EQ(menu_mark(tfdesk::ID_HORSE_CHECK), 0);
    EXPECT_TRUE(shot(frame(), "panel_after_list_removal.png"));
    // The jockey is still listed, and shows so when its window comes back.
    activate(jockey);
    EXPECT_EQ(shows(184), "ticked+edit");
    // The horse's チェック puts it back on the list (not off a list it is
    // no longer on).
    activate(horse);
    command(tfdesk::ID_HORSE_CHECK);
    EXPECT_TRUE(listed(h));
    EXPECT_EQ(shows(183), "ticked+edit");
    EXPECT_TRUE(folder->boxes.empty());
}

// チェックの編集 from the panel, closed with OK: the conditions are saved and
// the panel still shows the horse listed.
TEST_F(WatchPanel, TheConditionSheetsOKLeavesThePanelAsTheListIs) {
    start_panel("panel-sheet");
    const Entity h = of('1');
    set_list({h});
    tfdesk::CZqFrame* horse = open(kinds[0], h);
    ASSERT_NE(horse, nullptr);
    bool ran = false;
    when_open<tfdesk::CCheckJoken>([&](tfdesk::CCheckJoken& s) {
        ran = true;
        s.press_button(ui::psbtn::ok);
    });
    click(panel(183), 1201);
    EXPECT_TRUE(ran) << "チェックの編集 opened the sheet";
    EXPECT_TRUE(fs::exists(user() / "cjk" / ("1" + h.code + ".cjk"))) << "the sheet saved";
    EXPECT_EQ(frame().active_zq(), horse);
    EXPECT_EQ(shows(183), "ticked+edit");
    EXPECT_EQ(menu_mark(tfdesk::ID_HORSE_CHECK), 1);
}

}  // namespace
