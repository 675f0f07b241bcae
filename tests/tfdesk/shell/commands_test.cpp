// The main frame's commands, offscreen on copies of the sample world: the
// command table and the menus and keys made from it, bet-list files, index
// files, previous-day comments, the suite's programs, the web pages, memo
// editing, the INET-ID and the commands without an action.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "desk_fixture.h"
#include "media_peer.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/watch/pcom.h"
#include "tfdesk/shell/requests.h"
#include "tfdesk/card_dialogs/spdenma_dlg.h"
#include "tfdesk/prediction/yosou.h"
#include "tflogic/prevcomment.h"
#include "tfwire/zwerror.h"
#include "ui/bars.h"
#include "ui/menu.h"
#include "ui/propsheet.h"
#include "ui/shell.h"
#include "when_open.h"

namespace tfdesk {
// Declared by hand, outside the unnamed namespace below, so that EachResultHasItsText can call it
// directly. Moved inside that namespace the same line would name another function, local to this
// file, and the test would not link.
std::string prev_comment_text(int result);
}

namespace {

using namespace desktest;
using tfdesk::CommandRow;

// --- the table ------------------------------------------------------------------

TEST(DeskCommandTable, EveryCommandIsInAMenuOnAKeyOrMarkedHidden) {
    // The tests of the command table have no fixture, so they start the application and register
    // the resources for themselves before they load a menu or an accelerator table.
    guitest::app();
    tfdesk::register_resources();
    std::set<int> in_menus;
    // A std::function rather than auto, because the lambda calls itself for a popup inside a
    // popup. An entry with a popup is descended into and its own id is not looked at; an entry
    // with neither popup nor id adds nothing.
    std::function<void(const ui::Menu&)> walk = [&](const ui::Menu& m) {
        for (int i = 0; i < m.count(); ++i) {
            if (m.at(i).popup) walk(*m.at(i).popup);
            else if (m.at(i).id) in_menus.insert(m.at(i).id);
        }
    };
    walk(*ui::res::load_menu(tfdesk::IDR_MAINFRAME));
    for (int id : tfdesk::child_menus()) walk(*ui::res::load_menu(id));
    // Only the frame's own table is collected here. The child windows' table is compared with it
    // key by key further down.
    std::set<int> on_keys;
    for (const ui::Accel& a : ui::res::accelerators(tfdesk::IDR_MAINFRAME)->entries()) on_keys.insert(a.cmd);
    for (const CommandRow& r : tfdesk::frame_commands()) {
        if (!r.id) continue;
        // A row that names neither a popup nor a key counts as hidden on purpose. So the
        // expectation fails for a row that claims a popup or a key and whose id still turns up in
        // no menu and on no key of the frame.
        bool hidden = r.popup == tfdesk::P_NONE && !r.key;
        EXPECT_TRUE(in_menus.count(r.id) || on_keys.count(r.id) || hidden) << r.id;
        // A menu text shows the key the table binds.
        if (r.popup != tfdesk::P_NONE && r.key) {
            // The text is looked up by the command's id and must contain a tab followed by the
            // key's text, as in "競走馬(&H)...\tCtrl+H" for the horse search. A key changed in the
            // table without its menu text fails here.
            std::string shown = ui::res::load_menu(tfdesk::IDR_MAINFRAME)->item_text(r.id);
            EXPECT_NE(shown.find("\t" + tfdesk::key_text(r.mods, r.key)), std::string::npos) << r.id;
        }
    }
    // The system's keys, in both tables.
    struct Key {
        unsigned mods, key;
        int id;
    };
    // These 21 letter keys are asked of both tables below with Ctrl held, so a binding changed in
    // only one of the two is caught.
    const unsigned c = ui::fvirt::virtkey | ui::fvirt::control;
    const Key keys[] = {{c, 'A', 32786}, {c, 'B', 32787}, {c, 'C', 32788}, {c, 'D', 32776}, {c, 'E', 32792},
                        {c, 'F', 32855}, {c, 'G', 32778}, {c, 'H', 32772}, {c, 'I', 32789}, {c, 'J', 32774},
                        {c, 'K', 32780}, {c, 'M', 32791}, {c, 'N', 32779}, {c, 'O', 33058}, {c, 'P', 57607},
                        {c, 'S', 32773}, {c, 'T', 32775}, {c, 'U', 32784}, {c, 'V', 32790}, {c, 'W', 32777},
                        {c, 'Y', 32783}};
    for (int table : {tfdesk::IDR_MAINFRAME, tfdesk::IDR_CHILD_ACCEL}) {
        const ui::AcceleratorTable* t = ui::res::accelerators(table);
        for (const Key& k : keys) EXPECT_EQ(t->translate(k.key, ui::fvirt::control), k.id) << char(k.key);
        EXPECT_EQ(t->translate(ui::vk::f1, 0), tfdesk::ID_ONLINE_HELP);
        // Virtual key codes of the function keys follow one another, so f1 + 4 is F5 and f1 + 5 is
        // F6. F5 alone refreshes and with Shift goes to the odds; F6 moves to the next pane and
        // with Shift to the previous one.
        EXPECT_EQ(t->translate(ui::vk::f1 + 4, 0), tfdesk::ID_REFRESH);
        EXPECT_EQ(t->translate(ui::vk::f1 + 4, ui::fvirt::shift), tfdesk::ID_TFWAGER_ODDS);
        EXPECT_EQ(t->translate(ui::vk::f1 + 5, 0), ui::cmd::next_pane);
        EXPECT_EQ(t->translate(ui::vk::f1 + 5, ui::fvirt::shift), ui::cmd::prev_pane);
    }
    // Escape and Ctrl+F5 act on the race-day commands from the frame's table only. In the child
    // table translate gives 0 for them, which is its answer for a key without a command.
    const ui::AcceleratorTable* frame_keys = ui::res::accelerators(tfdesk::IDR_MAINFRAME);
    const ui::AcceleratorTable* child_keys = ui::res::accelerators(tfdesk::IDR_CHILD_ACCEL);
    EXPECT_EQ(frame_keys->translate(ui::vk::escape, 0), tfdesk::ID_TODAY_SKIP);
    EXPECT_EQ(frame_keys->translate(ui::vk::f1 + 4, ui::fvirt::control), tfdesk::ID_TODAY_CLEAR);
    EXPECT_EQ(child_keys->translate(ui::vk::escape, 0), 0);
    EXPECT_EQ(child_keys->translate(ui::vk::f1 + 4, ui::fvirt::control), 0);
}

TEST(DeskCommandTable, TheMenusArrangeThePopupsAndEveryChildMenuHasItsExtensionPopupEighth) {
    guitest::app();
    tfdesk::register_resources();
    auto frame_menu = ui::res::load_menu(tfdesk::IDR_MAINFRAME);
    std::vector<std::string> titles;
    for (int i = 0; i < frame_menu->count(); ++i) titles.push_back(frame_menu->at(i).text);
    // The order matters as well as the texts: the submenu at index 2 of this list is taken below
    // as 検索.
    EXPECT_EQ(titles, (std::vector<std::string>{"ﾌｧｲﾙ(&F)", "表示(&V)", "検索(&S)", "出馬表(&D)", "集計(&T)", "予想(&Y)",
                                                "TFWAGER(&B)", "ﾂｰﾙ(&O)", "ｳｨﾝﾄﾞｳ(&W)", "ﾍﾙﾌﾟ(&H)"}));
    // The three result searches in 検索's submenu 成績.
    ui::Menu* search = frame_menu->sub_menu(2);
    // Stays null unless an entry with exactly this text is found, so the submenu may move within
    // 検索 but not be renamed. The assertion after the loop ends the test before a null pointer is
    // used.
    ui::Menu* results = nullptr;
    for (int i = 0; i < search->count(); ++i)
        if (search->at(i).text == "成績(&R)") results = search->sub_menu(i);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->item_id(0), tfdesk::ID_SEARCH_DATE);
    EXPECT_EQ(results->item_id(1), tfdesk::ID_SEARCH_MEETING);
    EXPECT_EQ(results->item_id(2), tfdesk::ID_SEARCH_GRADE);
    EXPECT_EQ(frame_menu->item_text(tfdesk::ID_SEARCH_HORSE), "競走馬(&H)...\tCtrl+H");
    EXPECT_EQ(frame_menu->item_text(tfdesk::ID_TODAY), "当日レース(&T)...\tCtrl+O");
    EXPECT_EQ(frame_menu->item_text(tfdesk::ID_PREV_COMMENT), "前日コメント(&P)...");
    EXPECT_EQ(frame_menu->item_text(tfdesk::ID_WEB_WINDOW), "Webウィンドウ(&W)...");
    // Neither command may appear in the frame's menu, but for different reasons: the first has no
    // program to start, the second belongs to the child menus, where the loop below expects it.
    EXPECT_FALSE(frame_menu->find(tfdesk::ID_NEWSPAPER)) << "no newspaper program here";
    EXPECT_FALSE(frame_menu->find(tfdesk::ID_CLOSE_ALL)) << "a child menu's item";
    for (int id : tfdesk::child_menus()) {
        auto m = ui::res::load_menu(id);
        // Eleven popups against the frame's ten. The extension popup is the eighth, index 7, and
        // extension_sub relies on that place, so a popup put in before it breaks the lookups of
        // the later tests too.
        ASSERT_EQ(m->count(), 11) << id;
        EXPECT_EQ(m->at(7).text, "拡張コマンド(&E)") << id;
        EXPECT_TRUE(m->find(tfdesk::ID_CLOSE_ALL)) << id;
    }
    EXPECT_EQ(ui::res::load_menu(tfdesk::IDM_CHILD_COMMON)->sub_menu(7)->item_id(0), tfdesk::ID_INDEX);
    EXPECT_EQ(ui::res::load_menu(tfdesk::IDM_FIND_CAREER)->sub_menu(7)->item_text(tfdesk::ID_NARROW_SEARCH),
              "絞込み検索(&S)...");
    // The toolbar: the system's buttons less the newspaper printer's.
    std::vector<int> buttons(tfdesk::toolbar_buttons().begin(), tfdesk::toolbar_buttons().end());
    // Counted rather than looked up in the table, because the newspaper command still has an id;
    // what must be missing is its button. The same 42 is expected of the real bar in
    // TheFrameCarriesTheTitleBarsAndPanes.
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), tfdesk::ID_NEWSPAPER), 0);
    EXPECT_EQ(buttons.size(), 42u);
    EXPECT_EQ(buttons.front(), tfdesk::ID_DATA_REGISTER);
    EXPECT_EQ(buttons.back(), tfdesk::ID_ONLINE_HELP);
}

// The letter after "&" in a menu text (upper case), 0 for none.
char mnemonic_of(const std::string& text) {
    // The bound is written i + 1 < size so that an empty text does not wrap below zero and a lone
    // "&" at the end, which has no letter after it, gives 0. Scanning by bytes is enough: "&" is
    // 0x26, and no second byte of a CP932 character is that low.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // Two ampersands stand for one printed "&" and mark no letter, so both are stepped over.
        // In "A&&B(&H)" the pair at 1 and 2 is skipped and the "&" at 5 gives H.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // toupper is undefined for negative values other than EOF, and a byte of a Japanese
        // character is negative where char is signed. The cast keeps it in 0 to 255.
        unsigned char c = static_cast<unsigned char>(text[i + 1]);
        return static_cast<char>(std::toupper(c));
    }
    return 0;
}

// The help popup's items each have a letter of their own: two items on one
// letter take two presses and never run on the first.
TEST(DeskCommandTable, TheHelpPopupsItemsHaveLettersOfTheirOwn) {
    guitest::app();
    tfdesk::register_resources();
    // The help popup appears in the frame's menu and again in the child menus, so a clash brought
    // in through any one of them is found.
    std::vector<int> menus = {tfdesk::IDR_MAINFRAME};
    for (int id : tfdesk::child_menus()) menus.push_back(id);
    for (int id : menus) {
        auto m = ui::res::load_menu(id);
        ui::Menu* help = nullptr;
        // Found by its text and not by an index, since the child menus have one popup more than
        // the frame's and the place need not be the same.
        for (int i = 0; i < m->count(); ++i)
            if (m->at(i).text == "ﾍﾙﾌﾟ(&H)") help = m->sub_menu(i);
        ASSERT_NE(help, nullptr) << id;
        std::map<char, std::string> seen;
        for (int i = 0; i < help->count(); ++i) {
            const std::string& text = help->at(i).text;
            char k = mnemonic_of(text);
            if (!k) continue;
            // emplace leaves the first owner of a letter in the map. For a second one fresh is
            // false and at->second is the text that had the letter before, so the message names
            // both items.
            auto [at, fresh] = seen.emplace(k, text);
            EXPECT_TRUE(fresh) << id << ": " << text << " and " << at->second << " on " << k;
        }
        // The size also catches an item that lost its letter: it was skipped above without a
        // failure, and only three letters would be left here.
        EXPECT_EQ(seen.size(), 4u) << id << ": four items, four letters";
        EXPECT_EQ(help->item_text(tfdesk::ID_ONLINE_HELP), "OnLineヘルプ(&H)\tF1") << id;
    }
}

// A submenu of a child menu's extension popup, by its text.
ui::Menu* extension_sub(ui::Menu& menu, const std::string& text) {
    // Index 7 is the extension popup, which child menus have and the frame's menu does not. The
    // result is null both when there is no such popup and when no item has the text. It is a plain
    // pointer, so the callers keep the loaded menu in a variable while they use it.
    ui::Menu* ext = menu.sub_menu(7);
    if (!ext) return nullptr;
    for (int i = 0; i < ext->count(); ++i)
        if (ext->at(i).text == text) return ext->sub_menu(i);
    return nullptr;
}

// The submenus whose items take ids one after another: each item in order,
// with its id and text, as the system's menus have them.
TEST(DeskCommandTable, SubmenuRunsTakeTheirIdsInTurnWithTheirOwnTexts) {
    guitest::app();
    tfdesk::register_resources();
    // One submenu: the menu that holds it, its text in the extension popup, the id of its first
    // item and the texts in order. Item i must have the id first + i, so the ids are never listed
    // singly.
    struct Case {
        int menu;
        const char* sub;
        int first;
        std::vector<std::string> texts;
    };
    // The first nine numbers are full-width characters and the later ones two half-width digits,
    // which gives them the same width. The comparison is by bytes, so the two forms must not be
    // mixed.
    const std::vector<std::string> axes = {"１", "２", "３", "４", "５", "６", "７", "８", "９",
                                           "10", "11", "12", "13", "14", "15", "16", "17", "18"};
    const std::vector<std::string> odds_kinds = {"単複＋馬連", "単複＋枠連", "単複＋ワイド",
                                                 "単複＋馬単", "単複＋３連複", "単複＋３連単"};
    const Case cases[] = {
        {tfdesk::IDM_DENMA, "軸(&A)", tfdesk::ID_DENMA_AXIS_FIRST, axes},
        {tfdesk::IDM_RESULT, "軸(&A)", tfdesk::ID_DENMA_AXIS_FIRST, axes},
        {tfdesk::IDM_DENMA, "オッズ種別(&O)", tfdesk::ID_DENMA_ODDSKIND_FIRST, odds_kinds},
        {tfdesk::IDM_RESULT, "オッズ種別(&O)", tfdesk::ID_DENMA_ODDSKIND_FIRST, odds_kinds},
        {tfdesk::IDM_RESULT, "軸着順(&K)", tfdesk::ID_DENMA_AXISFINISH_FIRST, {"１着", "２着", "３着"}},
        {tfdesk::IDM_DENMA, "馬場状態(&G)", tfdesk::ID_DENMA_GOING_FIRST, {"良", "稍重", "重", "不良"}},
        {tfdesk::IDM_YOSOU, "馬場状態(&G)", tfdesk::ID_YOSOU_GOING_FIRST, {"良", "稍重", "重", "不良"}},
        {tfdesk::IDM_DENMA_TOTAL, "距離(&K)", 32897, {"同距離", "±200ｍ", "±400ｍ"}},
        {tfdesk::IDM_DENMA_TOTAL, "クラス(&L)", 32920,
         {"同クラス", "新馬・未勝利・未出走", "500万下", "1000万下", "1600万下", "オープン", "重賞", "Ｇ３", "Ｇ２",
          "Ｇ１"}},
    };
    for (const Case& c : cases) {
        auto menu = ui::res::load_menu(c.menu);
        ui::Menu* sub = extension_sub(*menu, c.sub);
        ASSERT_NE(sub, nullptr) << c.menu << " " << c.sub;
        // An assertion, since the loop below uses the submenu's count to index the expected texts
        // and a longer submenu would read past their end.
        ASSERT_EQ(sub->count(), static_cast<int>(c.texts.size())) << c.menu << " " << c.sub;
        for (int i = 0; i < sub->count(); ++i) {
            // For the class submenu, first is 32920 and there are ten texts, so "同クラス" must be
            // 32920 and "Ｇ１", at index 9, must be 32929. An item inserted in the middle shifts the
            // ones after it and fails.
            EXPECT_EQ(sub->item_id(i), c.first + i) << c.menu << " " << c.sub << " " << i;
            EXPECT_EQ(sub->at(i).text, c.texts[static_cast<std::size_t>(i)]) << c.menu << " " << c.sub << " " << i;
        }
    }
    // 対戦表表示レース: the run, a separator, then an item of its own.
    auto card = ui::res::load_menu(tfdesk::IDM_DENMA);
    ui::Menu* vs = extension_sub(*card, "対戦表表示レース(&V)");
    ASSERT_NE(vs, nullptr);
    // Indexes 0 to 3 are the run, 4 is the separator and 5 is the single item. The separator uses
    // up a place but no id, so the last item is checked against its own constant and not against
    // first + 5.
    ASSERT_EQ(vs->count(), 6);
    EXPECT_EQ(vs->item_id(3), tfdesk::ID_DENMA_VSCOURSE_FIRST + 3);
    EXPECT_EQ(vs->at(3).text, "障害レース");
    EXPECT_EQ(vs->item_id(5), tfdesk::ID_DENMA_VSALONE);
    // Every item of every extension popup, submenus' items one each.
    EXPECT_EQ(tfdesk::extension_items().size(), 194u);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class DeskCommands : public DeskTest {};

TEST_F(DeskCommands, TheFrameCarriesTheTitleBarsAndPanes) {
    start("commands-frame");
    EXPECT_TRUE(save_shot(frame(), "frame.png"));
    EXPECT_EQ(frame().title(), "ターフォラZB５<<新データ対応版>>");
    EXPECT_EQ(frame().m_wndToolBar.text(), "ﾂｰﾙ");
    EXPECT_EQ(frame().m_wndToolBar.button_count(), 42);
    EXPECT_EQ(frame().m_wndToolBar.tip(tfdesk::ID_SEARCH_HORSE), "競走馬検索");
    EXPECT_EQ(frame().m_wndStatusBar.pane_count(), 5);
    // Panes 1 and 4 are the first and the last of the indicators, so the two checks with the count
    // of five fix where the indicators begin and end.
    EXPECT_EQ(frame().m_wndStatusBar.pane_id(1), ui::cmd::indicator_kana);
    EXPECT_EQ(frame().m_wndStatusBar.pane_id(4), ui::cmd::indicator_scrl);
    EXPECT_EQ(frame().m_wndExtBar.id(), tfdesk::ID_VIEW_EXTBAR);
    EXPECT_NE(dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox()), nullptr) << "the extension box is in the bar";
    // The command is a toggle: run once it hides the bar, run again below it shows it, and the
    // mark in the menu is read in between, while the bar is hidden.
    frame().run_command(tfdesk::ID_EXTBOX);
    EXPECT_FALSE(frame().m_wndExtBar.visible());
    // The check state is optional and stays empty when no handler sets it. value_or(1) turns that
    // case into a failure, so the expectation proves that the mark was really set to off.
    ui::CmdUI check(tfdesk::ID_EXTBOX);
    ui::route_update(frame(), check);
    EXPECT_EQ(check.check().value_or(1), 0);
    frame().run_command(tfdesk::ID_EXTBOX);
    EXPECT_TRUE(frame().m_wndExtBar.visible());
}

TEST_F(DeskCommands, CommandsWithoutAnActionStayEnabledBut32817AndTheDialogsOpen) {
    start("commands-noaction");
    // These commands do nothing, yet they are not greyed. Only 32817 is disabled, and running one
    // of the enabled ones must not even bring up a message box.
    for (int id : {32795, 32797, 32853, 32935}) EXPECT_TRUE(enabled(frame(), id)) << id;
    EXPECT_FALSE(enabled(frame(), 32817));
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_RACE_TOTAL)) << "a search-result window's command";
    frame().run_command(32795);
    EXPECT_TRUE(folder->boxes.empty());
    struct Case {
        int id;
        const char* text;
    };
    // 予想 is built: the world stores no theory, so its dialog says so.
    const Case cases[] = {{tfdesk::ID_YOSOU, tfdesk::CTheorySelDlg::no_theory_text}};
    for (const Case& c : cases) {
        // The recorded boxes pile up until they are cleared, so they are emptied before the
        // command for the count of one to speak of this command alone.
        folder->boxes.clear();
        EXPECT_TRUE(enabled(frame(), c.id)) << c.id;
        frame().run_command(c.id);
        ASSERT_EQ(folder->boxes.size(), 1u) << c.id;
        EXPECT_EQ(folder->boxes[0].text, c.text);
    }
    // 想定出馬表: its list opens, and nothing is said.
    folder->boxes.clear();
    // Set inside the dialog's callback. The callback has to be registered before the command runs,
    // because the dialog opens and is ended again before run_command returns; the flag then proves
    // that it did open.
    bool listed = false;
    guitest::when_open<tfdesk::CSpDenmaListDlg>([&](tfdesk::CSpDenmaListDlg& d) {
        listed = true;
        d.end_dialog(ui::id::cancel);
    });
    EXPECT_TRUE(enabled(frame(), tfdesk::ID_SPDENMA_LIST));
    frame().run_command(tfdesk::ID_SPDENMA_LIST);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(folder->boxes.empty());
}

// --- bet-list files ---------------------------------------------------------------

struct FakeVote : tfdesk::VoteDialogLink {
    // One entry for each call of add_betcodes, in the order of the calls, so the tests see how the
    // bets were divided as well as what was sent.
    std::vector<std::vector<std::string>> batches;
    // Starts true and is combined with "and", so a single slot without its terminator leaves it
    // false for the rest of the test.
    bool slots_terminated = true;
    void select_race(const WagerBetRace&) override {}
    // The codes arrive as one block of slots of 30 bytes: code i starts at i * 30 and byte 29 of
    // the slot must be zero. The third code, for example, is read from byte 60 and its terminator
    // looked for at byte 89. A code itself takes 23 bytes.
    void add_betcodes(const char* codes, int count) override {
        std::vector<std::string> b;
        for (int i = 0; i < count; ++i) {
            b.emplace_back(codes + i * 30);
            slots_terminated = slots_terminated && codes[i * 30 + 29] == '\0';
        }
        batches.push_back(b);
    }
    void show_normal() override {}
    void destroy_dialog() override {}
};
// Points to a FakeVote that is local to the running test. It has to be set before a command can
// call the maker, and the maker is taken out again before that object goes away.
FakeVote* fake_vote = nullptr;
// Ignores the race and the opening data and hands out the test's one fake, so the bets of a test
// end up in the same object however often the maker is called.
tfdesk::VoteDialogMade make_fake_vote(tfdesk::CMainFrame&, const WagerBetRace*, const tfdesk::VoteOpening&) {
    return {3, fake_vote, {}};
}

// Runs the command with the file dialog answering the path.
void run_with_file(tfdesk::CMainFrame& f, int id, const fs::path& file) {
    // The driver works on Qt's own dialog widget: it goes to the file's folder first and then
    // types only the name. The line edit is found by the object name Qt gives it, and accept is
    // called through the meta object because QFileDialog keeps it protected.
    ui::FileDialog::set_driver([file](QWidget* w) {
        auto* fd = static_cast<QFileDialog*>(w);
        fd->setDirectory(QString::fromStdString(file.parent_path().string()));
        fd->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file.filename().string()));
        QMetaObject::invokeMethod(fd, "accept");
    });
    f.run_command(id);
    // Taken away again so that a file dialog opened later is not answered with this path.
    ui::FileDialog::set_driver(nullptr);
}

// Codes of two races of the sample world's day: ３連単 1>2>3 for 10 units,
// 3>1>2 for 20, 馬単 1>2 for 30.
const std::string kA1 = "05200801051170102030010", kA2 = "05200801051170301020020",
                  kB = "05200801051250102000030";

TEST_F(DeskCommands, ABetListGoesToTheVotingDialogInRunsOfOneRaceAsTheReaderTookThem) {
    start("commands-kmi");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    // A code has 23 characters: for kA1 the course 05, the year 2008, month and day 0105, race 11,
    // kind 7, the horses 01 02 03 and the stake 0010. The first twelve name the race. kA1 and kA2
    // share 052008010511 and go out together, while kB has race 12 and does not.
    fs::path kmi = folder->root / "bets.kmi";
    // A long line keeps its code and stake; what follows never arrives.
    std::string forty = "05200801051130312000040" + std::string(17, '9');
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // the command reads it. Three lines end in CR LF and the last in LF alone; both ends must be
    // taken.
    std::ofstream(kmi, std::ios::binary) << kA1 << "\r\n" << kA2 << "\r\n" << kB << "\r\n" << forty << "\n";
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, kmi);
    // Done before the assertions: one of them may leave the test early, and the maker must not
    // then stay behind for the next test.
    tfdesk::set_vote_dialog_maker(nullptr);
    // Four lines make three batches. The last line is of race 11 like the first two, but kB stands
    // between them, so it is not joined to their batch.
    ASSERT_EQ(vote.batches.size(), 3u);
    EXPECT_EQ(vote.batches[0], (std::vector<std::string>{kA1, kA2}));
    EXPECT_EQ(vote.batches[1], (std::vector<std::string>{kB}));
    // The line was 40 characters long, the code and 17 nines. The first 23 are what must arrive.
    EXPECT_EQ(vote.batches[2], (std::vector<std::string>{forty.substr(0, 23)}));
    EXPECT_TRUE(vote.slots_terminated);
    EXPECT_TRUE(folder->boxes.empty());
}

// Lists named on the command line (the desktop hands several in one start)
// are opened one after another from the event loop, in their order; one
// that cannot be read says so and the next still comes.
TEST_F(DeskCommands, BetListsNamedOnTheCommandLineGoToTheVotingDialogInTheirOrder) {
    start("commands-kmi-args");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    fs::path kmi = folder->root / fs::path(u8"買い目.KMI");
    std::ofstream(kmi, std::ios::binary) << kA1 << "\r\n";
    fs::path bad = folder->root / "bad.kmi";
    // The zero byte after the code is what makes the list unreadable; the code before it would be
    // a good one.
    std::ofstream(bad, std::ios::binary) << kA2 << std::string(1, '\0') << "\r\n";
    fs::path second = folder->root / "second.kmi";
    std::ofstream(second, std::ios::binary) << kB << "\r\n";
    // The flag and notes.txt must be passed over without a word. notes.txt was never written, so
    // an attempt to open it as a list would add a second box to the one expected for bad.kmi.
    program->open_files({"--flag", win::from_fs_path(folder->root / "notes.txt"), win::from_fs_path(kmi),
                         win::from_fs_path(bad), win::from_fs_path(second)});
    // open_files only queues the lists, so the event loop has to run before anything arrives. The
    // unreadable list stands between the two good ones, so its box is already there once the
    // second batch has come.
    EXPECT_TRUE(loop_until([&] { return vote.batches.size() >= 2; }));
    tfdesk::set_vote_dialog_maker(nullptr);
    ASSERT_EQ(vote.batches.size(), 2u);
    EXPECT_EQ(vote.batches[0], std::vector<std::string>{kA1});
    EXPECT_EQ(vote.batches[1], std::vector<std::string>{kB});
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "ファイルのオープンに失敗しました。");
    EXPECT_EQ(folder->boxes[0].caption, "bad.kmi");
}

// The desktop opens a bet list with a new tfdesk while one runs: the new
// one, a process of its own started in another folder with the list's
// name relative to it, hands the list to the running copy and ends with 0;
// the running copy opens it as its own start opens one.
// The built tfdesk started as a process of its own in the folder with the
// arguments, offscreen; its exit status once it has ended (this copy's
// event loop runs meanwhile: it answers from there), else none after it was
// ended after a minute.
std::optional<int> run_second_copy(const fs::path& program, const fs::path& folder,
                                   const std::vector<std::string>& args) {
    // Kept in a variable for the whole call, since argv holds a pointer into it.
    const std::string program_path = program.string();
    std::vector<std::string> env;
    // The two variables are left out of the copy and added again with the wanted values. Adding
    // them alone would leave two entries of one name, and a lookup commonly takes the first. The
    // lengths 13 and 16 include the "=", so a longer name with the same beginning is not dropped.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // A leak report at exit would make the exit status nonzero, and the callers expect 0.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // The pointers are collected only after env is complete: a vector that grows moves its
    // strings, and pointers taken earlier would dangle. Both arrays must end with a null pointer.
    std::vector<char*> envp, argv{const_cast<char*>(program_path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The folder is changed in the new process alone, so this one stays where it is. The program
    // is started after the change, so its path must be absolute.
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return std::nullopt;
    int status = -1;
    // WNOHANG makes waitpid return 0 at once while the process runs and its pid when it has ended.
    // Waiting without it would stop this copy's event loop, and the new process would wait for an
    // answer that cannot come. The limit is in milliseconds.
    if (loop_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000)) return status;
    // The second waitpid may block: after SIGKILL the process is sure to end, and it has to be
    // collected or it would remain as a zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

TEST_F(DeskCommands, ABetListOpenedWhileTheProgramRunsGoesToTheRunningCopy) {
    start("commands-kmi-second");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    fs::create_directories(folder->root / "home");
    std::ofstream(folder->root / "home" / "second.kmi", std::ios::binary) << kA1 << "\r\n";
    auto status = run_second_copy(folder->root / "bin" / "tfdesk", folder->root / "home", {"second.kmi"});
    ASSERT_TRUE(status) << "the second tfdesk did not end";
    // The exit code has a meaning only when the process ended by itself, so WIFEXITED is asked
    // first. A process ended by a signal fails here with its raw status shown.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // It ended after this copy took the list; opening it comes from the loop.
    EXPECT_TRUE(loop_until([&] { return !vote.batches.empty(); }, 10000));
    tfdesk::set_vote_dialog_maker(nullptr);
    ASSERT_EQ(vote.batches.size(), 1u);
    EXPECT_EQ(vote.batches[0], std::vector<std::string>{kA1});
    EXPECT_TRUE(folder->boxes.empty());
}

// The desktop hands a start every file chosen (%F): more names than one
// request holds (200 lists of long names, over 64 KiB in all) are all taken
// by the running copy and opened in their order.
TEST_F(DeskCommands, ManyBetListsOfOneStartAreAllHandedToTheRunningCopy) {
    start("commands-kmi-many");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    fs::path dir = folder->root / "home";
    // Three nested folders of 100 letters make the paths long while each part stays below the 255
    // bytes a file name may have. With the file's own 107 characters a path has at least 411, so
    // 200 of them pass 82,000 bytes.
    for (int i = 0; i < 3; ++i) dir /= std::string(100, static_cast<char>('a' + i));
    fs::create_directories(dir);
    constexpr int lists = 200;
    std::vector<std::string> names;
    std::size_t bytes = 0;
    for (int i = 0; i < lists; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "%03d", i);
        const fs::path p = dir / (std::string(n) + std::string(100, 'x') + ".kmi");
        // Each list's stake is its number from 1.
        char stake[16];
        // The first 19 characters of kA1 are everything but the stake, so the four digits complete
        // a valid code. List 0 bets 0001 and list 199 bets 0200, which lets the stake tell later
        // which file a batch came from.
        std::snprintf(stake, sizeof stake, "%04d", i + 1);
        std::ofstream(p, std::ios::binary) << kA1.substr(0, 19) << stake << "\r\n";
        names.push_back(p.string());
        // One more for each name, for the end that separates it from the next. The assertion below
        // makes sure that the names really are too many for 64 KiB, whatever the test's folder is
        // called.
        bytes += names.back().size() + 1;
    }
    ASSERT_GT(bytes, 65536u);
    auto status = run_second_copy(folder->root / "bin" / "tfdesk", folder->root, names);
    ASSERT_TRUE(status) << "the second tfdesk did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(loop_until([&] { return vote.batches.size() >= lists; }, 60000)) << vote.batches.size();
    tfdesk::set_vote_dialog_maker(nullptr);
    // The lists are all for the same race and still come as 200 batches of one code: bets are
    // gathered within a file, not across files.
    ASSERT_EQ(vote.batches.size(), static_cast<std::size_t>(lists));
    for (int i = 0; i < lists; ++i) {
        const auto u = static_cast<std::size_t>(i);
        ASSERT_EQ(vote.batches[u].size(), 1u);
        char stake[16];
        std::snprintf(stake, sizeof stake, "%04d", i + 1);
        EXPECT_EQ(vote.batches[u][0], kA1.substr(0, 19) + stake) << i;
    }
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(DeskCommands, RunsOfTheSameRaceAreBatchedInFileOrder) {
    start("commands-kmi-runs");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    fs::path kmi = folder->root / "runs.kmi";
    // kA1 stands at the start and again after kB. Sorting or grouping by race would give the sizes
    // 3 and 1; keeping the order of the file gives 2, 1 and 1.
    std::ofstream(kmi, std::ios::binary) << kA1 << "\n" << kA2 << "\n" << kB << "\n" << kA1 << "\n";
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, kmi);
    tfdesk::set_vote_dialog_maker(nullptr);
    std::vector<std::size_t> sizes;
    for (const auto& b : vote.batches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 1, 1}));
}

TEST_F(DeskCommands, LinesThatAreNoBetNeverReachTheVotingDialogAndAreCountedOnce) {
    start("commands-kmi-refused");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    fs::path kmi = folder->root / "mixed.kmi";
    // A short line (its missing characters are no zeros), kind 8, a
    // trifecta with one horse, then a good code.
    std::ofstream(kmi, std::ios::binary) << "052008010511\r\n"
                                         << "0520080105118010000\r\n"
                                         << "0520080105117010000\r\n"
                                         << kB << "\r\n";
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, kmi);
    tfdesk::set_vote_dialog_maker(nullptr);
    // The good code comes last, after three refused lines, so this also shows that a refused line
    // does not end the reading.
    ASSERT_EQ(vote.batches.size(), 1u);
    EXPECT_EQ(vote.batches[0], std::vector<std::string>{kB});
    ASSERT_EQ(folder->boxes.size(), 1u);
    // The text gives the number of refused lines, 3, and the number of the first of them counted
    // from 1. It is one box for the whole file and not one for each line.
    EXPECT_EQ(folder->boxes[0].text, "読み込めない行が3行ありました（1行目ほか）。");
    EXPECT_EQ(folder->boxes[0].caption, "mixed.kmi");
    // The flags carry other bits besides the icon, so the mask takes out the icon before it is
    // compared.
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconwarning);
}

TEST_F(DeskCommands, AnEmptyBetListSendsNothingAndAnUnreadableOneSaysSo) {
    start("commands-kmi-bad");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    fs::path empty = folder->root / "empty.kmi";
    // An empty file can be read, so it is no failure: there is no line to send and no line to
    // complain of.
    std::ofstream(empty).close();
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, empty);
    EXPECT_TRUE(vote.batches.empty());
    EXPECT_TRUE(folder->boxes.empty());
    // A folder, a missing file, a binary one: the open failure, captioned
    // with the name.
    fs::path binary = folder->root / "binary.kmi";
    std::ofstream(binary, std::ios::binary) << kA1 << std::string(1, '\0') << "\r\n";
    // The binary file begins with a good code, so the check after the loop that no batch came also
    // shows that a file is refused as a whole and not sent up to its bad byte.
    for (const fs::path& p : {folder->root, folder->root / "missing.kmi", binary}) {
        SCOPED_TRACE(p.string());
        folder->boxes.clear();
        // Called directly, so that a folder and a missing file reach the reader without a file
        // dialog in between.
        frame().import_bet_list(win::from_fs_path(p));
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, "ファイルのオープンに失敗しました。");
        EXPECT_EQ(folder->boxes[0].caption, win::from_fs_path(p.filename()));
    }
    EXPECT_TRUE(vote.batches.empty());
    // Through the command: a name that is no file to read (a pipe).
    folder->boxes.clear();
    fs::path pipe = folder->root / "pipe.kmi";
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does here. The command must refuse it by its type, or the test would hang instead of
    // failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, pipe);
    tfdesk::set_vote_dialog_maker(nullptr);
    EXPECT_TRUE(vote.batches.empty());
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "ファイルのオープンに失敗しました。");
    EXPECT_EQ(folder->boxes[0].caption, "pipe.kmi");
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconwarning);
}

// Names CP932 cannot hold, in the file's name and in its folder's: the file
// chosen is the file read.
TEST_F(DeskCommands, ABetListWhoseNameCp932CannotHoldIsRead) {
    start("commands-kmi-name");
    FakeVote vote;
    fake_vote = &vote;
    tfdesk::set_vote_dialog_maker(make_fake_vote);
    const fs::path horse = folder->root / fs::path(u8"\U0001F40E.kmi");
    const fs::path jose = folder->root / fs::path(u8"jos\u00e9") / "bets.kmi";
    fs::create_directories(jose.parent_path());
    std::ofstream(horse) << kA1 << "\n";
    std::ofstream(jose) << kB << "\n";
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, horse);
    run_with_file(frame(), tfdesk::ID_BETLIST_IMPORT, jose);
    tfdesk::set_vote_dialog_maker(nullptr);
    // Each choice gives one batch with the code of its own file, so a name changed on the way,
    // which would lead to another file or to none, is noticed.
    EXPECT_EQ(vote.batches, (std::vector<std::vector<std::string>>{{kA1}, {kB}}));
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.empty() ? "" : folder->boxes[0].text);
}

// --- index files ------------------------------------------------------------------

TEST_F(DeskCommands, IndexFilesAreRegisteredWithTheTextOfTheResult) {
    start("commands-index");
    struct Case {
        const char* name;
        const char* text;
        const char* box;
        const char* caption;
        unsigned icon;
    };
    // The second file differs from the first in its third field, 0105110 with seven digits against
    // 010511, and is refused. The third has a title and no rows; that is reported as information
    // and not as an error.
    const Case cases[] = {
        {"good.idx", "指数A\n05,2008,010511,3,ウマ,12.5\n", "指数ﾌｧｲﾙを登録しました。", "成功", win::mb_iconinformation},
        {"bad.idx", "指数B\n05,2008,0105110,3,ウマ,1\n", "指数ﾌｧｲﾙの登録に失敗しました。[121]", "エラー",
         win::mb_iconerror},
        {"none.idx", "指数C\n", "登録された指数データはありません。", "確認", win::mb_iconinformation},
    };
    for (const Case& c : cases) {
        folder->boxes.clear();
        fs::path f = folder->root / c.name;
        std::ofstream(f, std::ios::binary) << c.text;
        run_with_file(frame(), tfdesk::ID_INDEX_REGISTER, f);
        ASSERT_EQ(folder->boxes.size(), 1u) << c.name;
        EXPECT_EQ(folder->boxes[0].text, c.box) << c.name;
        EXPECT_EQ(folder->boxes[0].caption, c.caption) << c.name;
        EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, c.icon) << c.name;
    }
}

// --- previous-day comments ----------------------------------------------------------

TEST(DeskPrevComments, EachResultHasItsText) {
    struct Case {
        int result;
        const char* text;
    };
    const Case cases[] = {{0, "コメントデータはありません。"},
                          {-2, "配布時間外のため取得できませんでした。"},
                          {-3, "コメントデータではないデータを取得しました。"},
                          {-4, "メモリ不足で処理が継続できませんでした。"},
                          {-5, "ファイルが存在しません。"},
                          {-10, "前日コメント配布サービスは終了いたしました。"},
                          {-6, "処理に失敗しました。"}};
    // Called directly because some of the results, such as -4 for lack of memory, could hardly be
    // brought about through the command.
    for (const Case& c : cases) EXPECT_EQ(tfdesk::prev_comment_text(c.result), c.text) << c.result;
}

TEST_F(DeskCommands, PreviousDayCommentsWithoutTheServiceShowTheNetworksError) {
    start("commands-pcom", [](const fs::path&) {
        // A server nobody listens on.
        win::RegKey key;
        // Written in the callback given to start, so the setting is already there when the program
        // comes up.
        key.create("Software\\turfora\\TFLOGIC");
        key.set_string("CommentServer", "https://127.0.0.1:9");
    });
    frame().run_command(tfdesk::ID_PREV_COMMENT);
    ASSERT_EQ(folder->boxes.size(), 1u);
    // Only that something is said is checked here; the next test looks at the wording. The count
    // of 0 shows that a failed fetch leaves no comments behind.
    EXPECT_FALSE(folder->boxes[0].text.empty());
    EXPECT_EQ(get_prevcomment_count(), 0);
}

// One box that says what happened to this fetch, whatever an earlier one
// left in the network library (a stopped odds fetch's 12017): a comment
// server named by an http:// address is asked nothing and the box says so;
// one that cannot be reached says its own failure.
TEST_F(DeskCommands, PreviousDayCommentsSayWhatHappenedToThisFetchOnly) {
    // Folder and program are made here one by one instead of with start, because the peer needs
    // the folder and has to be running before the program starts.
    folder = std::make_unique<DeskFolder>("commands-pcom-words");
    MediaPeer media(folder->root / "media");
    program = std::make_unique<tfdesk::DeskProgram>();
    ASSERT_TRUE(program->start(guitest::app()));
    // The photo index is asked of the same server by a loader of the
    // start's own, off the window's thread: it is over before the requests
    // are counted.
    ASSERT_TRUE(loop_until([&] { return !program->photo_loader_running(); }));
    const struct Case {
        // starts is only the beginning of the expected text: what follows it, such as the number
        // after "CODE=", is not compared.
        const char* how;
        std::string server, starts;
    } cases[] = {
        {"http://", media.plain_address(),
         "不正なプロトコルが指定されています\n【前日コメントのサーバのアドレス(CommentServer)がhttps://で始まっていません】\n"},
        {"https:// that nobody answers", "https://127.0.0.1:9", "サーバとの通信でエラーが発生しました [CODE="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        {
            // The key lives in a block of its own, so it is closed before the command reads the
            // setting. The server is changed while the program runs, and the next fetch has to use
            // the new one.
            win::RegKey key;
            key.create("Software\\turfora\\TFLOGIC");
            key.set_string("CommentServer", c.server);
        }
        // Plants an error from an earlier fetch. Both its number and its words are looked for in
        // the box below, and finding either would mean that the old error was reported again.
        ZW_SetError(100000 + 12017, __FILE__, __LINE__, "%s", "操作は取り消されました。");
        const int asked = media.requests();
        folder->boxes.clear();
        frame().run_command(tfdesk::ID_PREV_COMMENT);
        ASSERT_EQ(folder->boxes.size(), 1u);
        const std::string& said = folder->boxes[0].text;
        EXPECT_EQ(said.substr(0, c.starts.size()), c.starts) << win::cp932_to_utf8(said);
        EXPECT_EQ(said.find("12017"), std::string::npos) << win::cp932_to_utf8(said);
        EXPECT_EQ(said.find("操作は取り消されました"), std::string::npos) << win::cp932_to_utf8(said);
        // In the first case the address belongs to a peer that is running and would answer, so an
        // unchanged count proves that the refusal came before any connection was tried.
        EXPECT_EQ(media.requests(), asked) << "nothing asked of the server";
        EXPECT_EQ(get_prevcomment_count(), 0);
    }
}

TEST_F(DeskCommands, PreviousDayCommentsAreFetchedOnceThenListed) {
    folder = std::make_unique<DeskFolder>("commands-pcom-list");
    MediaPeer media(folder->root / "media");
    // The body is passed as hex, which keeps its line breaks out of the command. This first body
    // has no "##" heading and is meant to be refused.
    ASSERT_EQ(media.cmd("COMMENT " + MediaPeer::hex("not comments at all\n")), "OK");
    program = std::make_unique<tfdesk::DeskProgram>();
    ASSERT_TRUE(program->start(guitest::app()));
    // The photo index is asked of the same server by a loader of the
    // start's own, off the window's thread: it is over before the requests
    // are counted.
    ASSERT_TRUE(loop_until([&] { return !program->photo_loader_running(); }));
    frame().run_command(tfdesk::ID_PREV_COMMENT);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "コメントデータではないデータを取得しました。");
    // Refused data is not kept. That is why the same command, run again below with a good body,
    // fetches once more.
    EXPECT_EQ(get_prevcomment_count(), 0);
    ASSERT_EQ(media.cmd("COMMENT " + MediaPeer::hex("## 20080105 中山 11R 新春特別\n5 ウマ 見出し\n本文\n\n")), "OK");
    folder->boxes.clear();
    int lists = 0;
    // Used for both openings of the list. It counts them and closes the dialog with its cancel
    // button, without which the command would not return.
    auto close_list = [&lists](tfdesk::CPcomListDlg& d) {
        ++lists;
        d.button(ui::id::cancel)->click();
    };
    // Registered anew before each run of the command, as one registration stands for one opening.
    when_open<tfdesk::CPcomListDlg>(close_list);
    frame().run_command(tfdesk::ID_PREV_COMMENT);
    EXPECT_GT(get_prevcomment_count(), 0);
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(lists, 1) << "the list dialog runs once the comments are held";
    // Held comments are not fetched again.
    int asked = media.requests();
    when_open<tfdesk::CPcomListDlg>(close_list);
    frame().run_command(tfdesk::ID_PREV_COMMENT);
    // The count of requests is unchanged while the list has opened a second time, so the second
    // list came from the comments already held.
    EXPECT_EQ(media.requests(), asked);
    EXPECT_EQ(lists, 2);
}

// --- programs and pages -----------------------------------------------------------

TEST_F(DeskCommands, TheSuitesProgramsStartFromTheProgramFolderOnlyInTheUsersWorkingFolder) {
    start("commands-programs", [](const fs::path&) {});
    // These two log the folder they run in and their arguments, which are read back below with
    // program_log. tfbatch gets no such program.
    folder->recording_program("tffetch");
    folder->recording_program("tftheory");
    // The program runs where the desktop started it, the user's folder: the
    // programs it starts work there too, never in the program folder.
    const fs::path home = folder->root / "home";
    fs::create_directories(home);
    // Remembers the working folder when it is made and returns to it when the test ends, also when
    // an assertion leaves early. It has to be made before the change of folder below, or it would
    // remember the wrong one.
    struct Cwd {
        fs::path was = fs::current_path();
        ~Cwd() { fs::current_path(was); }
    } cwd;
    fs::current_path(home);
    // With the copy in the program folder gone, the only tfbatch left is the one put on PATH
    // below, which leaves a file behind if it is ever run.
    fs::remove(folder->root / "bin" / "tfbatch");
    // A tfbatch on PATH is never taken.
    fs::path elsewhere = folder->root / "path";
    fs::create_directories(elsewhere);
    {
        std::ofstream s(elsewhere / "tfbatch");
        s << "#!/bin/sh\ntouch '" << (folder->root / "ran-from-path").string() << "'\n";
    }
    fs::permissions(elsewhere / "tfbatch", fs::perms::owner_all);
    // Copied into a string at once, because the setenv on the next line may make the pointer from
    // getenv invalid.
    std::string old_path = getenv("PATH");
    setenv("PATH", (elsewhere.string() + ":" + old_path).c_str(), 1);
    frame().run_command(tfdesk::ID_DATA_REGISTER);
    frame().run_command(tfdesk::ID_THEORY_EDITOR);
    frame().run_command(tfdesk::ID_BATCH);
    // PATH is put back as soon as the commands have run, before the first assertion that could end
    // the test.
    setenv("PATH", old_path.c_str(), 1);
    auto fetch = folder->program_log("tffetch", 2);
    ASSERT_EQ(fetch.size(), 2u);
    // The first logged line is the working folder. It is compared with the canonical path, since a
    // process reports its folder with symbolic links resolved and the test's own path may contain
    // some.
    EXPECT_EQ(fs::path(fetch[0]), fs::canonical(home));
    EXPECT_EQ(fetch[1], "");
    auto theory = folder->program_log("tftheory", 2);
    ASSERT_EQ(theory.size(), 2u);
    EXPECT_EQ(fs::path(theory[0]), fs::canonical(home));
    // One box for three commands: it is the one for tfbatch, so the other two started without a
    // message.
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "tfbatchを起動できませんでした。");
    EXPECT_FALSE(fs::exists(folder->root / "ran-from-path"));
}

TEST_F(DeskCommands, TheRaceDayProgramStartsWithAnEmptyArgumentWhenTheOptionAsks) {
    start("commands-today", [](const fs::path&) { DeskFolder::set_option("EXECTODAY", 1); });
    folder->recording_program("today");
    frame().run_command(tfdesk::ID_TODAY);
    auto log = folder->program_log("today", 2);
    ASSERT_EQ(log.size(), 2u);
    // An argument is logged in brackets, so "[]" is one argument that is empty. The programs
    // started without arguments in the test above log an empty line instead.
    EXPECT_EQ(log[1], "[]");
}

TEST_F(DeskCommands, WebPagesOpenOnTheServersOfTheSettings) {
    // Made before the program starts, so that the pages asked for below are recorded and no
    // browser is opened.
    guitest::Opener opener("desk");
    start("commands-pages", [](const fs::path&) {
        DeskFolder::set_option("HELPSERVER", std::string("http://help.example:8080/"));
        DeskFolder::set_option("WAGERSITE", std::string("https://bet.example/top"));
    });
    frame().run_command(tfdesk::ID_HOMEPAGE);
    frame().run_command(tfdesk::ID_SUPPORT);
    frame().run_command(tfdesk::ID_ONLINE_HELP);
    frame().run_command(tfdesk::ID_TFWAGER_SITE);
    // The help server's setting ends in a slash and the paths are joined to it without doubling
    // it. The wager site's setting is a whole address and is used as it stands.
    EXPECT_EQ(opener.lines(4), (std::vector<std::string>{"1|http://help.example:8080/",
                                                         "1|http://help.example:8080/cd-rom/support.html",
                                                         "1|http://help.example:8080/cd-rom/zb6/help/index.html",
                                                         "1|https://bet.example/top"}));
    EXPECT_EQ(tfdesk::default_help_server, std::string("https://www.turfora.invalid"));
}

// --- memo editing and the INET-ID ---------------------------------------------------

class MemoFrame : public tfdesk::CZqFrame {
public:
    // destroy is called here, while the object is still a MemoFrame. In the base class's
    // destructor an override made in this class would no longer be reached.
    ~MemoFrame() override { destroy(); }
};

// Takes the place of the real windows: kind and key come from the request, and a request that
// carries a record sets the flag against memos. The command's state can then be tested without
// building any real window.
tfdesk::FramePtr memo_frame(const tfdesk::OpenRequest& r) {
    auto f = std::make_unique<MemoFrame>();
    f->m_kind = r.kind;
    f->m_key = r.code;
    f->m_title = "<試験>";
    if (r.record) f->m_bNoMemo = 1;
    return f;
}

TEST_F(DeskCommands, MemoEditingFollowsTheActiveWindowsKindAndMemoFlag) {
    start("commands-memo");
    // The rows are copied and only their two makers replaced, so that the frame opens its windows
    // by the real table's kinds while what it creates is a MemoFrame.
    std::vector<tfdesk::WindowKindRow> kinds;
    for (const auto& r : tfdesk::window_kinds()) {
        auto t = r;
        t.by_code = memo_frame;
        t.by_record = memo_frame;
        kinds.push_back(t);
    }
    frame().set_kind_table(kinds);
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_MEMO_EDIT)) << "no window";
    // The windows stay open, and each new one becomes the active one the command looks at. The
    // same code is used for the horse and the race kinds, as memo_frame only stores it.
    for (ui::Message m : {WM_OPEN_HORSE, WM_OPEN_SIRE, WM_OPEN_JOCKEY, WM_OPEN_STABLE, WM_OPEN_DENMA, WM_OPEN_RESULT}) {
        ASSERT_EQ(frame().send(m, reinterpret_cast<ui::WParam>("052008010511"), 0), 1) << m;
        EXPECT_TRUE(enabled(frame(), tfdesk::ID_MEMO_EDIT)) << m;
    }
    ASSERT_EQ(frame().send(WM_OPEN_DENMATOTAL, reinterpret_cast<ui::WParam>("052008010511"), 0), 1);
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_MEMO_EDIT)) << "totals have no memo";
    // Blanks throughout, without a terminating zero, and the race's code in the first 12 bytes.
    // The kind is the same card as above, where the command was enabled, so the record alone makes
    // the difference.
    char record[361];
    std::memset(record, ' ', sizeof record);
    std::memcpy(record, "052008010511", 12);
    ASSERT_EQ(frame().send(WM_OPEN_DENMA_REC, reinterpret_cast<ui::WParam>(record), 0), 1);
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_MEMO_EDIT)) << "a card from a record";
    // すべて閉じる closes every child.
    frame().run_command(tfdesk::ID_CLOSE_ALL);
    EXPECT_TRUE(frame().zq_children().empty());
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_MEMO_EDIT));
}

TEST_F(DeskCommands, TheVotingCommandsFollowTheInetIdReadAtStartAndAfterAnOptionChange) {
    start("commands-inetid");
    for (int id : {tfdesk::ID_VOTE, tfdesk::ID_TFWAGER_DATA, tfdesk::ID_TFWAGER_REFUND})
        EXPECT_FALSE(enabled(frame(), id)) << id;
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\VORUV\\option");
        k.set_string("INETID1", "AB123456");
        k.set_dword("USEPATINFONO", 0);
    }
    // The value is already stored here and the command is still off: the frame works from what it
    // last read and does not look at the registry when a menu is updated.
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_VOTE)) << "read only at start and after an option change";
    frame().read_inet_id();
    for (int id : {tfdesk::ID_VOTE, tfdesk::ID_TFWAGER_DATA, tfdesk::ID_TFWAGER_REFUND})
        EXPECT_TRUE(enabled(frame(), id)) << id;
    EXPECT_TRUE(enabled(frame(), tfdesk::ID_TFWAGER_SITE));
}

TEST_F(DeskCommands, AnInetIdSetBeforeStartEnablesTheVotingCommands) {
    start("commands-inetid-start", [](const fs::path&) {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\VORUV\\option");
        // The test above uses INETID1 with the number 0 and this one INETID2 with 1, so the number
        // is one less than the one in the name.
        k.set_string("INETID2", "CD654321");
        k.set_dword("USEPATINFONO", 1);
    });
    EXPECT_TRUE(enabled(frame(), tfdesk::ID_VOTE));
}

class ColumnsFrame : public tfdesk::CZqFrame {
public:
    ~ColumnsFrame() override { destroy(); }
    // Adds to the bits already there, so two broadcasts reaching one window would both show. A
    // window that none reaches keeps 0.
    void apply_column_options(unsigned which) override { columns |= which; }
    unsigned columns = 0;
};

tfdesk::FramePtr columns_frame(const tfdesk::OpenRequest& r) {
    auto f = std::make_unique<ColumnsFrame>();
    f->m_kind = r.kind;
    f->m_key = r.code;
    f->m_title = "<試験>";
    return f;
}

TEST_F(DeskCommands, OkOnTheOptionSheetRunsBothBroadcastsAndReadsTheInetIdAgain) {
    start("commands-options");
    // Only by_code is replaced, because the three windows of this test are opened by their codes
    // and none from a record.
    std::vector<tfdesk::WindowKindRow> kinds;
    for (const auto& r : tfdesk::window_kinds()) {
        auto t = r;
        t.by_code = columns_frame;
        kinds.push_back(t);
    }
    frame().set_kind_table(kinds);
    // The order of these three calls is the order in which zq_children gives the windows below:
    // the horse at 0, the result at 1 and the card at 2.
    frame().send(WM_OPEN_HORSE, reinterpret_cast<ui::WParam>("2001001"), 0);
    frame().send(WM_OPEN_RESULT, reinterpret_cast<ui::WParam>("052008010511"), 0);
    frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>("052008010511"), 0);
    ASSERT_EQ(frame().zq_children().size(), 3u);
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\VORUV\\option");
        k.set_string("INETID1", "AB123456");
    }
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_VOTE));
    // Registered before the command, since the sheet has to be answered while run_command is still
    // inside it. OK is pressed by a message to the sheet, as a user's click would end it.
    when_open<ui::PropertySheet>([](ui::PropertySheet& sheet) {
        EXPECT_EQ(sheet.text(), "オプション設定");
        sheet.send(ui::psm::press_button, ui::psbtn::ok);
    });
    frame().run_command(tfdesk::ID_OPTIONS);
    auto kids = frame().zq_children();
    // The comparison is for equality, so the horse window must have received the career broadcast
    // and not the result one, the result window the reverse, and the card neither.
    EXPECT_EQ(dynamic_cast<ColumnsFrame*>(kids[0])->columns, tfdesk::broadcast::career);
    EXPECT_EQ(dynamic_cast<ColumnsFrame*>(kids[1])->columns, tfdesk::broadcast::result);
    EXPECT_EQ(dynamic_cast<ColumnsFrame*>(kids[2])->columns, 0u);
    // The command was off just before the sheet, with the ID already stored, so OK on the sheet is
    // what made the frame read it.
    EXPECT_TRUE(enabled(frame(), tfdesk::ID_VOTE));
}

// --- the voting preselection --------------------------------------------------------

TEST(DeskBetRace, TheRaceOfACardIsTheFirstOnSaleOfItsCourseMeetingDayAndNumber) {
    // The betting service has its own numbering of the courses, which does not follow the
    // two-digit codes: its 1 is 08 and its 8 is 00. A number past the last, such as 11, gives an
    // empty text.
    EXPECT_EQ(tfdesk::racecourse_of_bet_place(1), "08");
    EXPECT_EQ(tfdesk::racecourse_of_bet_place(8), "00");
    EXPECT_EQ(tfdesk::racecourse_of_bet_place(10), "03");
    EXPECT_EQ(tfdesk::racecourse_of_bet_place(11), "");
    // Builds an entry with the fields the search looks at. The braces set the other fields to
    // zero, and the casts are needed because the fields are only a byte wide.
    auto race = [](int place, int kai, int nichi, int no, int runners, int state) {
        WagerBetRace r{};
        r.place = static_cast<std::uint8_t>(place);
        r.kai = static_cast<std::uint8_t>(kai);
        r.nichi = static_cast<std::uint8_t>(nichi);
        r.race = static_cast<std::uint8_t>(no);
        r.runners = static_cast<std::uint8_t>(runners);
        r.state = static_cast<std::uint8_t>(state);
        return r;
    };
    // 中山 (05) is the service's 6.
    std::vector<WagerBetRace> list = {race(6, 1, 2, 11, 0, 0), race(6, 1, 2, 11, 16, 2), race(5, 1, 2, 11, 16, 0),
                                      race(6, 1, 3, 11, 16, 0), race(6, 1, 2, 11, 14, 1), race(6, 1, 2, 11, 12, 0)};
    const WagerBetRace* m = tfdesk::match_bet_race(list, "052008010511", 1, 2);
    // Entry 0 has no runners, entry 1 has state 2, entry 2 is at course 5 and entry 3 on day 3.
    // Entry 4 is the first that fits, and entry 5 behind it is not reached. The result points into
    // the list, so the list must outlive it.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m - list.data(), 4) << "not on sale and cancelled ones are passed over";
    // The last two digits of the code are the race number. Race 12 is not in the list, and the
    // next code is cut off before its race number; both give null and not the nearest entry.
    EXPECT_EQ(tfdesk::match_bet_race(list, "052008010512", 1, 2), nullptr);
    EXPECT_EQ(tfdesk::match_bet_race(list, "0520080105", 1, 2), nullptr);
}

}  // namespace
