// The option sheet's radio groups by the keys, opened again after a save:
// 予想's 回収率計算の買い方 saved as 枠連 (Tab into the group, Down, Enter),
// then in the sheet opened again Tab from the tabs enters the group on 枠連,
// the saved choice, Space there keeps it, Shift+Tab from the check box after
// the group comes back to it, and Enter stores it unchanged. Offscreen
// through the sheet's window, and on a real X server with openbox by keys
// that xdotool types.
#include <QApplication>
#include <QGuiApplication>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include "page_ids.h"
#include "prefs_env.h"
#include "wm_close.h"
#include "x_steps.h"

using namespace prefstest;
using namespace tfprefs;

namespace {

constexpr int buy_umaren = IDC_BUY_FIRST, buy_wakuren = IDC_BUY_FIRST + 1;

int page_index(const ui::PropertySheet& s, const std::string& title) {
    for (int i = 0; i < s.page_count(); ++i)
        if (s.page(i)->title() == title) return i;
    return -1;
}

// The keyboard's control on the sheet's page 予想, by id; 0 for the tabs,
// -1 elsewhere.
int focused_on(ui::PropertySheet& s) {
    QWidget* f = QApplication::focusWidget();
    if (f && qobject_cast<QTabBar*>(f)) return 0;
    const int at = page_index(s, "予想");
    ui::PropertyPage* p = at >= 0 ? s.page(at) : nullptr;
    for (int id : {buy_umaren, buy_wakuren, int(IDC_NO_CHIHO)})
        if (p && p->item(id) && f == p->item(id)->widget()) return id;
    return -1;
}

// The sheet's tab row.
QWidget* tabs_of(ui::PropertySheet& s) { return s.widget()->findChild<QTabBar*>(); }

class PrefsRadioKeys : public Prefs {};

// Offscreen: the keys through the sheet's window, as the window system
// hands them over.
TEST_F(PrefsRadioKeys, TheSheetOpenedAgainEntersTheBuyGroupOnTheSavedChoice) {
    auto key = [](ui::PropertySheet& s, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(s.widget()->windowHandle(), k, m);
        guitest::app().process_events();
    };
    // The page turned to by its tabs' keys, the keyboard on the tabs.
    auto to_page = [&](ui::PropertySheet& s) {
        QApplication::setActiveWindow(s.widget());
        const int want = page_index(s, "予想");
        ASSERT_GE(want, 0);
        tabs_of(s)->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < s.page_count() && s.active_index() != want; ++i)
            key(s, Qt::Key_PageDown, Qt::ControlModifier);
        ASSERT_EQ(s.active_index(), want);
        ASSERT_EQ(focused_on(s), 0) << "the tabs keep the keyboard";
    };
    COptionProperty first;
    std::vector<int> road;
    run_sheet([&] { return first.DoModal(); },
              [&](ui::PropertySheet& s) {
                  to_page(s);
                  key(s, Qt::Key_Tab);
                  road.push_back(focused_on(s));
                  key(s, Qt::Key_Down);
                  road.push_back(focused_on(s));
                  key(s, Qt::Key_Return);
              });
    EXPECT_EQ(road, (std::vector<int>{buy_umaren, buy_wakuren}));
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), 1u) << "saved as 枠連";

    COptionProperty again;
    road.clear();
    int checked_after_space = 0;
    run_sheet([&] { return again.DoModal(); },
              [&](ui::PropertySheet& s) {
                  to_page(s);
                  key(s, Qt::Key_Tab);
                  road.push_back(focused_on(s));
                  key(s, Qt::Key_Space);
                  ui::PropertyPage& p = *s.page(page_index(s, "予想"));
                  checked_after_space = p.checked_radio_button(IDC_BUY_FIRST, IDC_BUY_FIRST + 8);
                  key(s, Qt::Key_Tab);
                  road.push_back(focused_on(s));
                  key(s, Qt::Key_Tab, Qt::ShiftModifier);
                  road.push_back(focused_on(s));
                  screenshot(s, "prediction_group_entered_again");
                  key(s, Qt::Key_Return);
              });
    EXPECT_EQ(road, (std::vector<int>{buy_wakuren, IDC_NO_CHIHO, buy_wakuren}));
    EXPECT_EQ(checked_after_space, buy_wakuren) << "Space kept the saved choice";
    EXPECT_EQ(again.m_buyB, 1);
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), 1u);
}

// On a real X server with openbox, the keys typed by xdotool.
TEST_F(PrefsRadioKeys, OnXTheSheetOpenedAgainEntersTheBuyGroupOnTheSavedChoice) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Each round: the sheet activated, its tabs turned to 予想 by
    // Ctrl+Page Down, then the round's keys, each step waiting for where
    // the keyboard must go (and which button is checked then); Enter (OK)
    // ends it.
    struct Key {
        std::string key;
        int focus, checked;
    };
    auto round = [&](const std::vector<Key>& keys) {
        COptionProperty o;
        std::string failed;
        run_sheet([&] { return o.DoModal(); },
                  [&](ui::PropertySheet& s) {
                      const int want = page_index(s, "予想");
                      testsupport::Steps steps;
                      steps.give_up = [&] { s.press_button(ui::psbtn::cancel); };
                      auto checked = [&] {
                          ui::PropertyPage* p = s.page(want);
                          return p && p->is_created() ? p->checked_radio_button(IDC_BUY_FIRST, IDC_BUY_FIRST + 8) : -1;
                      };
                      auto where = [&] {
                          return "page " + std::to_string(s.active_index()) + ", the keyboard on " +
                                 std::to_string(focused_on(s)) + ", checked " + std::to_string(checked());
                      };
                      steps.add(
                          [&] {
                              steps.xdotool({"windowactivate", "--sync", std::to_string(s.widget()->winId())});
                          },
                          [&] { return steps.typed() && QApplication::activeWindow() == s.widget(); }, where);
                      steps.add([&] { tabs_of(s)->setFocus(Qt::OtherFocusReason); }, [&] { return focused_on(s) == 0; },
                                where);
                      int before = -1;
                      for (int i = 0; i < s.page_count(); ++i)
                          steps.add(
                              [&] {
                                  before = s.active_index();
                                  if (before != want) steps.type({"ctrl+Page_Down"});
                              },
                              [&] { return steps.typed() && (s.active_index() == want || s.active_index() != before); },
                              where);
                      steps.add([] {}, [&] { return s.active_index() == want && focused_on(s) == 0; }, where);
                      for (const Key& k : keys)
                          steps.add(
                              [&, k] { steps.type({k.key}); },
                              [&, k] { return steps.typed() && focused_on(s) == k.focus && checked() == k.checked; },
                              [&, k] { return "after " + k.key + ": " + where(); }, 10000);
                      steps.add([&] { steps.type({"Return"}); }, [&] { return steps.typed() && !s.visible(); }, where);
                      failed = steps.run();
                  });
        return failed;
    };
    EXPECT_EQ(round({{"Tab", buy_umaren, buy_umaren}, {"Down", buy_wakuren, buy_wakuren}}), "");
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), 1u) << "saved as 枠連";
    // Opened again: Tab lands on 枠連; Space keeps it; Tab leaves the group
    // and Shift+Tab comes back on it.
    EXPECT_EQ(round({{"Tab", buy_wakuren, buy_wakuren},
                     {"space", buy_wakuren, buy_wakuren},
                     {"Tab", IDC_NO_CHIHO, buy_wakuren},
                     {"shift+Tab", buy_wakuren, buy_wakuren}}),
              "");
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), 1u);
}

}  // namespace
