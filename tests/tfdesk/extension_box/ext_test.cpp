// The extension box (ExtBox) and the race-card totals window
// (DenmaTotalWindow) on copies of the race-card world, with the real main
// frame; their rules as plain functions (ExtBoxRules, DenmaTotalRules).
// Some windows are test frames holding the fields their panels read. Pictures and the PDF in artefacts/desk-totals/.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <map>

// clang-format off
#include "card_fixture.h"
#include "grid_shift.h"
#include "sql_rows.h"
#include "zq_odbc.h"
// clang-format on
#include "tfcore/KDenma.h"
#include "tflogic/scp.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/totals/denma_total.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/textline.h"
#include "tflogic/join.h"
#include "tfmatrix.h"
#include "ui/controls.h"
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

using namespace cardtest;
using namespace tfdesk;

fs::path artefacts() { return guitest::artefact_dir("desk-totals"); }

// Pending events are handled first, so queued layout and painting are done before the widget is
// grabbed. The result is false when the picture can't be written, which the callers check with
// EXPECT_TRUE.
bool save(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((artefacts() / name).string()));
}

// --- plain ---------------------------------------------------------------------------

TEST(DenmaTotalRules, TheThirtyEightSlotsAreTheNamedMembersInTheirOrder) {
    KDenmaTotal t;
    // Every member gets the number of its slot.
    int n = 0;
    // The slot number goes into both the return-rate counter and the totals row, so either
    // accessor picking a neighbouring member shows up as a wrong number. The order of the calls
    // below is the slot order: 0 the total, 1-10 the places, 11-16 the courses, 17-19 the
    // distances, 20-23 the goings, 24-33 the classes, and 34-37 the four single members.
    auto mark = [&n](Kaisyu& k, KTotalRow& r) {
        k.count[0] = n;
        r[0] = n;
        ++n;
    };
    mark(t.kaisyu, t.total);
    for (int i = 0; i < 10; ++i) mark(t.placekaisyu[i], t.placetotal[i]);
    for (int i = 0; i < 6; ++i) mark(t.coursekaisyu[i], t.coursetotal[i]);
    for (int i = 0; i < 3; ++i) mark(t.kyorikaisyu[i], t.kyoritotal[i]);
    for (int i = 0; i < 4; ++i) mark(t.babakaisyu[i], t.babatotal[i]);
    for (int i = 0; i < 10; ++i) mark(t.classkaisyu[i], t.classtotal[i]);
    mark(t.horsekaisyu, t.horsetotal);
    mark(t.jockeykaisyu, t.jockeytotal);
    mark(t.stablekaisyu, t.stabletotal);
    mark(t.kinryokaisyu, t.kinryototal);
    ASSERT_EQ(n, dt_slots);
    for (int s = 0; s < dt_slots; ++s) {
        EXPECT_EQ(denma_kaisyu(t, s).count[0], s) << s;
        EXPECT_EQ(denma_total(t, s)[0], s) << s;
    }
}

TEST(DenmaTotalRules, KindsByTabAndTheirSlots) {
    // The chosen item of each of the five lists. Kinds 1 to 5 add it to the first slot of their
    // group: kind 1 gives 17 + 2 = 19, kind 2 gives 1 + 9 = 10, kind 3 gives 11 + 5 = 16, kind 4
    // gives 20 + 3 = 23 and kind 5 gives 24 + 7 = 31.
    const int sel[dt_lists] = {2, 9, 5, 3, 7};
    struct Case {
        int tab, kind, slot;
    };
    // Kinds 6 to 9 have no list and lead to the single slots 34 to 37, but just on the tabs that
    // offer them: kind 9 is slot 37 on tab 0 and falls back to slot 0 on tabs 1 to 3. Numbers
    // outside the kinds, such as 11 and -1, also give slot 0.
    const Case cases[] = {
        {0, 0, 0},  {0, 1, 19}, {0, 2, 10}, {0, 3, 16}, {0, 4, 23}, {0, 5, 31}, {0, 6, 0},  {0, 7, 35}, {0, 8, 0},
        {0, 9, 37}, {1, 6, 0},  {1, 7, 0},  {1, 9, 0},  {2, 6, 34}, {2, 7, 0},  {2, 8, 36}, {2, 9, 0},  {3, 7, 35},
        {3, 8, 0},  {3, 9, 0},  {3, 1, 19}, {1, 11, 0}, {1, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(denma_slot(c.tab, c.kind, sel), c.slot) << c.tab << "/" << c.kind;
    // Selection 7 is past the three distance items, so kind 1 gives 17 + 0, and 99 is past the six
    // course items, so kind 3 gives 11 + 0.
    const int wild[dt_lists] = {7, -1, 99, 4, 10};
    EXPECT_EQ(denma_slot(0, 1, wild), 17) << "a selection past its list counts as its first";
    EXPECT_EQ(denma_slot(0, 3, wild), 11);
    // Character k of string t tells whether tab t offers kind k. Tab 0 offers kinds 0 to 5, 7 and
    // 9, which are the eight items its kind combo must hold in the panel test further down.
    const char* masks[dt_tabs] = {"1111110101", "1111110000", "1111111010", "1111110100"};
    for (int t = 0; t < dt_tabs; ++t)
        for (int k = 0; k < dt_kinds; ++k) EXPECT_EQ(dt_kind_offered(t, k), masks[t][k] == '1') << t << k;
}

TEST(DenmaTotalRules, ProfileValuesOutOfRangeGetTheirDefaults) {
    DeskFolder folder("denma-total-profile", false);
    const char* s = "OPTION\\DenmaTotal";
    win::write_profile_int(s, "condsel0", 9);
    win::write_profile_int(s, "condsel1", 9);   // not offered on the sire tab
    win::write_profile_int(s, "condsel2", 12);  // no such kind
    win::write_profile_int(s, "cond_0_1", 10);  // past the ten racecourse items
    win::write_profile_int(s, "cond_0_4", 9);
    win::write_profile_int(s, "BeginNinki0", 3);
    win::write_profile_int(s, "EndNinki0", 2);  // crossed
    win::write_profile_int(s, "BeginNinki1", -1);
    win::write_profile_int(s, "EndNinki2", 18);
    win::write_profile_int(s, "BeginNinki3", 4);
    win::write_profile_int(s, "EndNinki3", 9);
    DenmaTotalConditions c = read_denma_total_profile();
    EXPECT_EQ(c.condKind[0], 9);
    EXPECT_EQ(c.condKind[1], 0);
    EXPECT_EQ(c.condKind[2], 0);
    EXPECT_EQ(c.cond[0][1], 0);
    EXPECT_EQ(c.cond[0][4], 9);
    // A bad end resets the pair, not just itself: tab 0 stored 3 and 2, which are each in range
    // but crossed, and gets 0 and 17 back. Tabs 1 and 2 each have one end outside 0 to 17. Tab 3,
    // with 4 and 9, keeps its values.
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(c.ninkiBegin[t], 0) << t;
        EXPECT_EQ(c.ninkiEnd[t], 17) << t;
    }
    EXPECT_EQ(c.ninkiBegin[3], 4);
    EXPECT_EQ(c.ninkiEnd[3], 9);
    // Periods are never stored: every window starts at one month.
    EXPECT_EQ(c.periodKind[1], 1);
    EXPECT_EQ(c.periodValue[1], 1);
}

TEST(DenmaTotalRules, ConditionLinesAsPrinted) {
    DenmaTotalConditions c;
    c.periodKind[1] = 1, c.periodValue[1] = 12;
    // The list for kind k is cond[tab][k - 1], so kind 2 reads cond[1][1]. Away from the horse tab
    // the lines name the period, the kind and the item chosen in that kind's list, and leave out
    // the other lists.
    c.condKind[1] = 2, c.cond[1][1] = 4;
    std::vector<std::string> l;
    denma_total_condition_lines(c, 1, l);
    EXPECT_EQ(l, (std::vector<std::string>{"  期間      :過去１年", "  条件種別  :競馬場", "  競馬場    :同競馬場芝同距離",
                                          ""}));
    // Period kind 1 counts months, with the number padded to two places, except that 12 is worded
    // as one year above. Kind 2 takes its value as a calendar year.
    EXPECT_EQ(denma_period_line(1, 3), "  期間      :過去 3ヶ月");
    EXPECT_EQ(denma_period_line(2, 2008), "  期間      :2008年");
    l.clear();
    // Kind 9 has no list of its own, yet the horse tab prints its lists whatever the kind is. No
    // period line comes first, as this tab has no period.
    c.condKind[0] = 9;
    denma_total_condition_lines(c, 0, l);
    ASSERT_EQ(l.size(), 6u) << "the horse tab: the five lists";
    EXPECT_EQ(l[0], "  距離      :同距離");
    EXPECT_EQ(l[3], "  重馬場巧拙:稍重～不良");
}

TEST(ExtBoxRules, RaceItemsPeriodItemsAndTheAxis) {
    // Bit n stands for item n, counted from zero: 0x803 is 0x800 + 2 + 1, so bits 11, 1 and 0 are
    // set and come out in rising order.
    EXPECT_EQ(race_items(0x803u), (std::vector<int>{0, 1, 11}));
    EXPECT_TRUE(race_items(0).empty());
    // Six month items come first, then the years from the latest back to the earliest: 2008 to
    // 2010 gives 6 + 3 = 9 items, with 2010 at index 6 and 2008 at index 8. The tests below rely
    // on this when they choose index 3 for twelve months or index 6 for the last year. Years 0 and
    // 0 add no year items.
    std::vector<PeriodItem> p = period_items(2008, 2010);
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[3].text, "過去１年");
    EXPECT_EQ(p[6].text, "2010年");
    EXPECT_EQ(p[8].value, 2008);
    EXPECT_EQ(period_items(0, 0).size(), 6u);
    struct Axis {
        int kind, order;
        bool axis, finish;
    };
    // The axis needs order 0 together with kind 4 or 5, and its finishing position needs kind 5 as
    // well. Order 1 switches both off, even for kind 5.
    for (const Axis& a : {Axis{5, 1, false, false}, Axis{5, 0, true, true}, Axis{4, 0, true, false},
                          Axis{3, 0, false, false}, Axis{4, 1, false, false}}) {
        EXPECT_EQ(axis_enabled(a.kind, a.order), a.axis) << a.kind << a.order;
        EXPECT_EQ(axis_finish_enabled(a.kind, a.order), a.finish) << a.kind << a.order;
    }
}

// --- the box -------------------------------------------------------------------------

// A window of a kind built later, holding what its panel reads.
class LaterFrame : public CZqFrame, public WatchPanelLink, public PeriodPanelLink {
public:
    // The kind has to be set before the frame is created, because the box picks its panel by the
    // kind of the child that becomes active.
    explicit LaterFrame(int kind) {
        m_kind = kind;
        m_key = "k" + std::to_string(kind);
        m_title = "kind " + std::to_string(kind);
    }
    // The window is destroyed while the object is still a LaterFrame. Once this destructor has
    // ended, virtual calls made during the teardown would no longer reach the overrides below.
    ~LaterFrame() override { destroy(); }
    bool panel_checked() override {
        // Reads are counted because a refill leaves no other trace when the values stay the same;
        // a test compares the count before and after an activation.
        ++reads;
        return checked;
    }
    void panel_check(bool on) override { checked = on, ++checks; }
    int panel_period_type() const override { return type; }
    int panel_period_value() const override { return value; }
    void panel_set_period(int t, int v) override { type = t, value = v, ++periods; }
    bool checked = false;
    int reads = 0, checks = 0, periods = 0, type = 1, value = 12;
};

class ExtBox : public CardTest {
protected:
    // A fatal assertion in start_card leaves that function alone, so the failure is tested here
    // before the frame is shown. For the same reason a test that calls start_box must test
    // HasFatalFailure itself before it goes on.
    void start_box(const std::string& name) {
        start_card(name);
        if (HasFatalFailure()) return;
        frame().show();
    }
    CExtBox* box() { return dynamic_cast<CExtBox*>(frame().get_extbox()); }
    // Zero stands for no visible panel and also for no box, so a test that expects 0 should make
    // sure of the box first.
    int shown() {
        CExtPanel* p = box() ? box()->visible_panel() : nullptr;
        return p ? p->panel_id() : 0;
    }
    // A frame that can't be created is deleted here and null is returned. Otherwise the events are
    // run before returning, so work queued by the creation is done when the caller activates the
    // frame or reads a panel.
    LaterFrame* later(int kind) {
        auto* f = new LaterFrame(kind);
        if (!f->create_child(frame(), frame().child_style(), frame().default_child_rect())) {
            delete f;
            return nullptr;
        }
        guitest::app().process_events();
        return f;
    }
    // Setting the selection from code is followed by the notification a user's choice would send,
    // so the panel's own command handling runs. The assertion ends this helper alone: with a
    // missing combo the calling test goes on.
    static void choose(CExtPanel* p, int id, int index) {
        ui::ComboBox* c = p->combo(id);
        ASSERT_NE(c, nullptr);
        c->set_cur_sel(index);
        p->send(ui::msg::command, ui::make_wparam(id, ui::cbn::sel_change), static_cast<ui::LParam>(c->handle()));
        guitest::app().process_events();
    }
    // This sends the notification and leaves the check mark as it is, so a test of a check box
    // must call set_check first. The control must exist, as its handle is read without a test.
    static void click(CExtPanel* p, int id) {
        p->send(ui::msg::command, ui::make_wparam(id, ui::bn::clicked), static_cast<ui::LParam>(p->item(id)->handle()));
        guitest::app().process_events();
    }
    // A control missing from the panel counts as disabled, so EXPECT_FALSE(on(...)) doesn't prove
    // that it is there.
    static bool on(CExtPanel* p, int id) { return p->item(id) && p->item(id)->enabled(); }
    static std::vector<std::string> items(CExtPanel* p, int id) {
        std::vector<std::string> out;
        ui::ComboBox* c = p->combo(id);
        for (int i = 0; c && i < c->count(); ++i) out.push_back(c->text_at(i));
        return out;
    }
};

TEST_F(ExtBox, ThePanelFollowsTheActiveChildByKind) {
    start_box("ext-kinds");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(shown(), 0) << "no child, no panel";
    struct Row {
        int kind, panel;
    };
    // Several kinds share a panel (2, 3 and 4 use 184; 13 to 16 use 189), and 0 means that no
    // panel is shown. Neighbouring rows with the same panel also test a change of child that needs
    // no change of panel.
    const Row rows[] = {{1, 183},  {2, 184},  {3, 184},  {4, 184},  {6, 187}, {7, 188},  {8, 0},    {9, 0},
                        {11, 0},   {12, 192}, {13, 189}, {14, 189}, {15, 189}, {16, 189}, {17, 190}, {18, 191},
                        {21, 223}, {24, 0},   {25, 277}, {26, 283}, {27, 286}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        LaterFrame* f = later(r.kind);
        ASSERT_NE(f, nullptr);
        frame().mdi_activate(f);
        guitest::app().process_events();
        EXPECT_EQ(shown(), r.panel);
        // The frames of earlier rows stay open, so the panel of the previous kind has to be hidden
        // by the switch itself. Looking through the whole list of ids catches one that was left
        // visible.
        for (int id : extbox_panel_ids)
            if (id != r.panel) {
                EXPECT_FALSE(box()->panel(id)->visible()) << id;
            }
    }
    // The real race card.
    CDenmaFrame* card = open(cardworld::odds_race);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shown(), 186);
    EXPECT_EQ(box()->shown_child(), card);
}

TEST_F(ExtBox, TheSameChildAgainRefillsNothingAndTheSirePanelFollowsItsWindow) {
    start_box("ext-same");
    ASSERT_FALSE(HasFatalFailure());
    LaterFrame* sire = later(2);
    ASSERT_NE(sire, nullptr);
    frame().mdi_activate(sire);
    guitest::app().process_events();
    CExtPanel* p = box()->panel(184);
    ASSERT_EQ(shown(), 184);
    EXPECT_EQ(p->item_text(1314), "チェック種牡馬");
    EXPECT_EQ(p->combo(1514)->cur_sel(), 3) << "過去１年 for 12 months";
    EXPECT_FALSE(on(p, 1201));
    // The count is taken after the first fill, so an unchanged number means the second activation
    // returned before asking the window for its check mark.
    const int reads = sire->reads;
    box()->on_child_activate(sire);
    EXPECT_EQ(sire->reads, reads) << "the same child with the same kind and key refills nothing";
    // Ticking puts it on the list; 1201 follows.
    p->button(1314)->set_check(1);
    click(p, 1314);
    EXPECT_EQ(sire->checks, 1);
    EXPECT_TRUE(sire->checked);
    EXPECT_TRUE(on(p, 1201));
    // A year.
    int first = 0, last = 0;
    program->m_db.getyear(first, last);
    // Index 6 is the first item after the six month items, which is the latest year in the
    // database. The window is therefore told period kind 2 with that year as its value.
    choose(p, 1514, 6);
    EXPECT_EQ(sire->periods, 1);
    EXPECT_EQ(sire->type, 2);
    EXPECT_EQ(sire->value, last);
    LaterFrame* jockey = later(3);
    frame().mdi_activate(jockey);
    guitest::app().process_events();
    EXPECT_EQ(p->item_text(1314), "チェック騎手");
    // The list panel is still visible from the jockey frame at this point, so the expected 0 shows
    // that it was taken away, not that it had never been there.
    LaterFrame* back_test = later(8);
    frame().mdi_activate(back_test);
    guitest::app().process_events();
    EXPECT_EQ(shown(), 0) << "kind 8 hides every panel";
}

TEST_F(ExtBox, ASpecialRegistrationCardAndACardWithoutOdds) {
    start_box("ext-card-kinds");
    ASSERT_FALSE(HasFatalFailure());
    CDenmaFrame* sp = open_special(cardworld::special_3);
    ASSERT_NE(sp, nullptr);
    activate(sp);
    CExtPanel* p = box()->panel(186);
    ASSERT_EQ(shown(), 186);
    EXPECT_EQ(p->item_text(1209), "想定出馬表");
    for (int id : {1516, 1517, 1518, 1519, 1520, 1523, 1200, 1211}) EXPECT_FALSE(on(p, id)) << id;
    EXPECT_TRUE(save(*p, "extbox_special.png"));

    CDenmaFrame* plain = open(cardworld::training_race);
    ASSERT_NE(plain, nullptr);
    activate(plain);
    EXPECT_EQ(p->item_text(1209), "出馬表集計");
    EXPECT_TRUE(on(p, 1200));
    CDenmaView* v = plain->view();
    // The odds controls could depend on the tab as well as on the card, so every tab is tried. The
    // panel is refreshed by hand after each change so that the states read below belong to the tab
    // just selected.
    for (int t = 0; t < v->tab_count(); ++t) {
        v->select_tab(t);
        box()->refresh_panel();
        for (int id : {1518, 1519, 1520, 1523}) EXPECT_FALSE(on(p, id)) << "tab " << t << " control " << id;
    }
}

TEST_F(ExtBox, TrifectaByPopularityThenByNumberEnablesTheAxis) {
    start_box("ext-axis");
    ASSERT_FALSE(HasFatalFailure());
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->m_denma->odds(), nullptr);
    activate(f);
    CDenmaView* v = f->view();
    // The position of the odds tab is looked up in this card's view instead of being assumed; a
    // negative index ends the test.
    int odds_tab = v->tab_index(DenmaTab::odds);
    ASSERT_GE(odds_tab, 0);
    v->select_tab(odds_tab);
    CExtPanel* p = box()->panel(186);
    // 3連単 where the card offers it; the kind stored otherwise.
    std::vector<std::string> kinds = items(p, 1518);
    auto tri = std::find(kinds.begin(), kinds.end(), "3連単");
    if (tri != kinds.end()) {
        choose(p, 1518, static_cast<int>(tri - kinds.begin()));
    } else {
        // Writing the field directly doesn't go through the panel. The order chosen next does, and
        // that is when the axis controls take the new kind into account.
        f->m_oddsKind = 5;
    }
    EXPECT_EQ(f->m_oddsKind, 5);
    // Order 1 comes first so that the axis controls are seen disabled with the trifecta already
    // set. The change back to order 0 is then the one thing that enables them.
    choose(p, 1519, 1);
    EXPECT_EQ(f->m_oddsOrder, 1);
    EXPECT_FALSE(on(p, 1520));
    EXPECT_FALSE(on(p, 1523));
    choose(p, 1519, 0);
    EXPECT_TRUE(on(p, 1520));
    EXPECT_TRUE(on(p, 1523));
    EXPECT_EQ(items(p, 1520).size(), static_cast<std::size_t>(f->m_denma->gethorsecount()));
    choose(p, 1520, 2);
    EXPECT_EQ(f->m_axis, 2);
    // The going is only stored.
    choose(p, 1514, 3);
    EXPECT_EQ(f->m_going, 3);
    EXPECT_TRUE(save(*p, "extbox_card.png"));
}

TEST_F(ExtBox, RacesOfAMaskOfBitsZeroOneAndElevenAndTheRaceCommand) {
    start_box("ext-races");
    ASSERT_FALSE(HasFatalFailure());
    const std::string sapporo1 = cardworld::four_places_day_code("08", 1);
    CDenmaFrame* f = open(sapporo1);
    ASSERT_NE(f, nullptr);
    // The day as a list of two racecourses: 京都 1R 2R, 札幌 1R 2R 12R.
    void* days = alloc_data(sizeof(_tagRACEDATELISTREC), 1);
    // The block is zeroed, so the races and racecourses not filled in below count as absent. Both
    // code fields take ten characters, the two of the racecourse followed by the day, copied
    // without a terminator.
    auto* rec = static_cast<_tagRACEDATELISTREC*>(days);
    std::memset(rec, 0, sizeof *rec);
    rec->COUNT[0] = 2;
    std::memcpy(rec->ENTRY[0].RACECD, ("00" + cardworld::four_places_day).c_str(), 10);
    rec->ENTRY[0].MASK[0] = 0x03;
    std::memcpy(rec->ENTRY[1].RACECD, ("08" + cardworld::four_places_day).c_str(), 10);
    rec->ENTRY[1].MASK[0] = 0x03;
    // The mask is spread over bytes, eight races to a byte: bit 3 of byte 1 is bit 8 + 3 = 11, the
    // twelfth race. Together with 0x03 in byte 0 this is the mask 0x803 of the rules test.
    rec->ENTRY[1].MASK[1] = 0x08;
    // The frame's own list is released before the pointer is replaced. From here on the frame
    // holds the new block, and the test doesn't release it.
    release_data(f->m_raceDays);
    f->m_raceDays = days;
    // The same child with the same kind and key refills nothing, so the panel would keep the old
    // list. Activating no child in between makes the next call a real change.
    box()->on_child_activate(nullptr);
    box()->on_child_activate(f);
    CExtPanel* p = box()->panel(186);
    EXPECT_TRUE(on(p, 1521));
    EXPECT_EQ(p->combo(1521)->cur_sel(), 1);
    EXPECT_EQ(items(p, 1522), (std::vector<std::string>{"1R", "2R", "12R"}));
    // Each racecourse takes twelve command numbers, so the second one starts at 12 and its twelfth
    // race adds 11.
    EXPECT_EQ(raceday_command(1, 12), ID_RACEDAY_FIRST + 12 + 11);
    choose(p, 1522, 2);
    EXPECT_NE(card(5, cardworld::four_places_day_code("08", 12)), nullptr) << "12R of 札幌 opened";
}

TEST_F(ExtBox, APeriodChoiceDuringAPeersRegistrationIsRefused) {
    start_box("ext-lock");
    ASSERT_FALSE(HasFatalFailure());
    send(WM_OPEN_DENMATOTAL, "052009011111");
    // The totals window above is opened before the registration begins, so it already has its data
    // when the refusal is tested. The jockey frame is then made active because its panel is tried
    // first.
    LaterFrame* jockey = later(3);
    frame().mdi_activate(jockey);
    guitest::app().process_events();
    CExtPanel* p = box()->panel(184);
    testsupport::PeerProcess reg({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tfdesk_test_peer").string()});
    reg.write_line("init_reg_db " + (folder->root / "data").string());
    // The lock comes from another process, so the event loop has to run until the program has
    // noticed it. The peer's answer is read just for the failure message, which is evaluated when
    // the wait fails.
    ASSERT_TRUE(loop_until([&] { return program->m_db.islocked(); })) << program->data_folder << " " << reg.read_line();
    choose(p, 1514, 0);
    EXPECT_EQ(jockey->periods, 0);
    EXPECT_EQ(p->combo(1514)->cur_sel(), 3) << "the combo shows the window's period again";
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.back().text, extbox_locked_text);
    // The totals window's period items are refused as well.
    auto* totals = dynamic_cast<CDenmaTotalFrame*>(frame().child_of(23, "052009011111"));
    ASSERT_NE(totals, nullptr);
    frame().mdi_activate(totals);
    guitest::app().process_events();
    // The horse tab takes no period, so a refusal there would prove nothing about the lock. On
    // this tab the command would change the period from 1 month to 12. Clearing the boxes first
    // makes the count of one belong to this command.
    totals->view()->select_tab(2);
    folder->boxes.clear();
    frame().run_command(ID_PERIOD_1M + 3);
    guitest::app().process_events();
    EXPECT_EQ(totals->c.periodValue[2], 1) << "no search while the data is released";
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, extbox_locked_text);
    frame().mdi_activate(jockey);
    guitest::app().process_events();
    reg.write_line("term_reg_db");
    ASSERT_TRUE(loop_until([&] { return !program->m_db.islocked(); }));
    // The choice refused above is repeated after the release. It now reaches the window once, with
    // the value 1 of the one-month item, so the lock was what stopped it.
    choose(p, 1514, 0);
    EXPECT_EQ(jockey->periods, 1);
    EXPECT_EQ(jockey->value, 1);
}

// --- the race-card totals window -----------------------------------------------------

class DenmaTotalWindow : public ExtBox {
protected:
    CDenmaTotalFrame* open_totals(const std::string& code) {
        send(WM_OPEN_DENMATOTAL, code);
        guitest::app().process_events();
        return dynamic_cast<CDenmaTotalFrame*>(frame().child_of(23, code));
    }
    // The horse totals of a card computed apart: runner i's row of a slot.
    struct Apart {
        std::unique_ptr<KDenma> card;
        // The card is built and searched without the window, so the expected values don't come
        // from the view under test. It holds the totals of one runner at a time: calctotalhorse(i)
        // must be called before the slots of runner i are read.
        explicit Apart(DeskProgram& p, const std::string& code) : card(new KDenma(&p.m_db, code, true)) {
            card->set_codes();
            card->search_shdrec(0, 0, 0);
        }
    };
};

// While the race-card totals read their records another program's
// registration is refused ("-30"); the window open and idle is no total,
// and a registration then goes ahead (its commands are refused while the
// data is released, above).
TEST_F(DenmaTotalWindow, ARegistrationElsewhereIsRefusedWhileItsRecordsAreGathered) {
    start_box("dt-gathered");
    ASSERT_FALSE(HasFatalFailure());
    testsupport::PeerProcess peer({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tfdesk_test_peer").string()});
    GatherProbe probe{&peer, folder->root / "data", {}};
    // The probe is a local that the callback reaches through this global pointer. The earlier
    // callback is put back before the pointer is cleared, and both happen before the first
    // assertion, as a fatal one would leave the test with the pointer still set.
    gather_probe = &probe;
    ScpTextCallback before = set_SCP_callback(ask_while_gathering);
    CDenmaTotalFrame* t = open_totals("052009011111");
    set_SCP_callback(before);
    gather_probe = nullptr;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(probe.answer, "-30") << "asked while the records were read";
    EXPECT_FALSE(program->m_db.islocked());
    EXPECT_NE(registration_answer(peer, folder->root / "data"), "-30");
    EXPECT_TRUE(loop_until([&] { return program->m_db.islocked(); }));
    peer.write_line("term_reg_db");
    EXPECT_TRUE(loop_until([&] { return !program->m_db.islocked(); }));
}

TEST_F(DenmaTotalWindow, SameWeightOnTheHorseTabMovesToColumnThreeAndDrivesTheRates) {
    start_box("dt-kind9");
    ASSERT_FALSE(HasFatalFailure());
    const std::string code = "052009011111";  // 18 runners with a season of runs behind them
    CDenmaTotalFrame* t = open_totals(code);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_title.rfind("<出馬表集計>", 0), 0u);
    EXPECT_EQ(shown(), 228);
    CTfmatrix* g = t->view()->grid(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetCaption(0, 3), "全着度数");
    frame().mdi_activate(t);
    frame().run_command(ID_DT_KIND_FIRST + 9);
    guitest::app().process_events();
    EXPECT_EQ(t->c.condKind[0], 9);
    EXPECT_EQ(g->GetCaption(0, 3), "同斤量着度数");
    // The chosen kind takes column 3, and the other seven of the tab's eight kinds follow from
    // column 10 in their usual order. The overall record, which stood in column 3 at the start, is
    // now the first of them.
    const char* others[7] = {"全着度数", "距離着度数", "競馬場着度数", "馬場着度数", "重馬場巧拙着度数", "クラス着度数",
                             "同騎手着度数"};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(g->GetCaption(0, 10 + j), others[j]) << j;
    Apart a(*program, code);
    const int n = a.card->gethorsecount();
    ASSERT_GT(n, 0);
    bool any_without_top_two = false;
    for (int i = 0; i < n; ++i) {
        // The totals are filled again for each runner, so the row's cells are compared before the
        // next call. Column 3 holds the record of slot 37, columns 4 to 8 its five rates, and
        // column 9 the return rate over favourites 1 to 18.
        a.card->calctotalhorse(i);
        const KTotalRow& w = denma_total(*a.card, 37);
        EXPECT_EQ(g->GetCaption(i + 1, 3), record_text(w, true)) << i;
        std::array<int, 5> rates = record_rates(w);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(g->GetDate(i + 1, 4 + r), std::to_string(rates[r])) << i << r;
        EXPECT_EQ(g->GetDate(i + 1, 9), std::to_string(denma_kaisyu(*a.card, 37).calc(1, 18)));
        EXPECT_EQ(g->GetCaption(i + 1, 10), record_text(denma_total(*a.card, 0), true)) << "全 keeps its place";
        if (a.card->total[0] + a.card->total[1] == 0) {
            any_without_top_two = true;
            EXPECT_EQ(g->GetCaption(i + 1, 17), "  0-  0");
        }
    }
    (void)any_without_top_two;
    // The profile now holds the kind: a second window reads it.
    t->send(ui::msg::close, 0, 0);
    guitest::app().process_events();
    CDenmaTotalFrame* second = open_totals(code);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->c.condKind[0], 9);
    EXPECT_EQ(second->view()->grid(0)->GetCaption(0, 3), "同斤量着度数");
}

TEST_F(DenmaTotalWindow, AConditionChangeRatesEveryFavouriteThenTheRangeApplies) {
    start_box("dt-ninki");
    ASSERT_FALSE(HasFatalFailure());
    const std::string code = "052009011111";  // 18 runners with a season of runs behind them
    CDenmaTotalFrame* t = open_totals(code);
    ASSERT_NE(t, nullptr);
    CExtPanel* p = box()->panel(228);
    ASSERT_EQ(shown(), 228);
    EXPECT_FALSE(on(p, 1514)) << "no period on the horse tab";
    EXPECT_EQ(items(p, 1515).size(), 8u) << "the horse tab offers eight kinds";
    // The combos count from zero and the rating from one: items 2 and 5 are the third and sixth
    // favourites, hence calc(3, 6). Kind 0 is still chosen here, so the rate comes from slot 0.
    choose(p, 1521, 2);
    choose(p, 1522, 5);
    EXPECT_EQ(t->c.ninkiBegin[0], 2);
    EXPECT_EQ(t->c.ninkiEnd[0], 5);
    CTfmatrix* g = t->view()->grid(0);
    const auto& acc = t->view()->accumulators(0);
    ASSERT_FALSE(acc.empty());
    for (std::size_t i = 0; i < acc.size(); ++i)
        EXPECT_EQ(g->GetDate(static_cast<int>(i) + 1, 9), std::to_string(acc[i][0].calc(3, 6))) << i;
    // The kind 距離: a fill rates favourites 1-18 again.
    choose(p, 1515, 1);
    EXPECT_EQ(t->c.condKind[0], 1);
    // The distance slots begin at 17, and the item chosen in the tab's first list is added to
    // that.
    const int slot = 17 + t->c.cond[0][0];
    const auto& acc2 = t->view()->accumulators(0);
    for (std::size_t i = 0; i < acc2.size(); ++i)
        EXPECT_EQ(g->GetDate(static_cast<int>(i) + 1, 9), std::to_string(acc2[i][slot].calc(1, 18))) << i;
    // Choosing the upper end alone is enough to get calc(3, 6) back: the kind change rated all
    // favourites but left the stored lower end at 2.
    choose(p, 1522, 5);
    for (std::size_t i = 0; i < acc2.size(); ++i)
        EXPECT_EQ(g->GetDate(static_cast<int>(i) + 1, 9), std::to_string(acc2[i][slot].calc(3, 6))) << i;
    EXPECT_TRUE(save(*p, "extbox_denma_total.png"));
    EXPECT_TRUE(save(*t, "denma_total.png"));
}

// A column put in the middle of a copy of the jockey tab's table (before
// 騎手): every later cell is its own one column on, the return rate is
// rated again in its own column, and the clicks follow their columns.
GridCell new_total_cell(const DenmaTotalRow& x) { return {"新" + std::to_string(x.horse->umaban), "", 0, 0xFFFFFF, 0, 0, 1}; }

TEST_F(DenmaTotalWindow, AColumnInsertedInTheMiddleOfATabLeavesEveryLaterCellItsOwnAndClicksFollow) {
    start_box("dt-insert");
    ASSERT_FALSE(HasFatalFailure());
    const std::string code = "052009011111";
    CDenmaTotalFrame* t = open_totals(code);
    ASSERT_NE(t, nullptr);
    CDenmaTotalView* v = t->view();
    v->select_tab(2);
    CTfmatrix& g = *v->grid(2);
    ASSERT_EQ(g.GetColCount(), 11);
    ASSERT_EQ(g.GetRowCount(), 19);
    // The cells are copied before the columns are replaced, since the comparison below needs the
    // old table to show that the later cells moved by exactly one.
    const desktest::GridCopy was = desktest::copy_grid(g);
    constexpr int at = 3;
    std::vector<DenmaTotalColumn> cols(denma_total_columns(2).begin(), denma_total_columns(2).end());
    cols.insert(cols.begin() + at, DenmaTotalColumn{"新", false, 40, 0, false, 0, DenmaTotalColumn::Fill::totals,
                                                    nullptr, new_total_cell});
    v->use_columns(2, cols);
    desktest::expect_shifted(g, was, at);
    EXPECT_EQ(g.GetCaption(0, 4), "騎手");
    EXPECT_EQ(g.GetCaption(0, 5), "全着度数");
    EXPECT_EQ(g.GetCaption(0, 11), "回収率");
    // By the card: each runner's number and its jockey's code.
    std::map<std::string, std::string> jockeys;
    // The expected jockeys come straight from the database. The runner number is cast to an
    // integer so that its text has no padding and matches the key made from the grid's cell
    // through stoi.
    for (const auto& row : sqltest::rows(get_current_hdbc(),
                                         "select cast(UMABAN as integer), BKISYCD from ZQDEN2 where RACECD='" + code + "'"))
        if (row[0] && row[1]) jockeys[*row[0]] = *row[1];
    ASSERT_EQ(jockeys.size(), 18u);
    for (int r = 1; r < g.GetRowCount(); ++r) {
        SCOPED_TRACE(r);
        const std::string number = std::to_string(std::stoi(g.GetCaption(r, 1)));
        EXPECT_EQ(g.GetCaption(r, at), "新" + number);
        EXPECT_EQ(g.GetDate(r, 4), jockeys[number]);
    }
    // A popularity range rates the return again in its column, now 11, and
    // leaves the new column as it was.
    t->c.ninkiBegin[2] = 2;
    t->c.ninkiEnd[2] = 5;
    v->update_return_rates();
    const auto& acc = v->accumulators(2);
    ASSERT_EQ(acc.size(), 18u);
    for (std::size_t i = 0; i < acc.size(); ++i) {
        EXPECT_EQ(g.GetDate(static_cast<int>(i) + 1, 11), std::to_string(acc[i][0].calc(3, 6))) << i;
        EXPECT_EQ(g.GetCaption(static_cast<int>(i) + 1, at).substr(0, 2), "新") << i;
    }
    EXPECT_TRUE(save(*t, "denma_total_inserted.png"));
    // 騎手, now column 4, opens the jockey; the bracket's header still sorts
    // by the number.
    const std::string jockey = g.GetDate(1, 4);
    // The click information keeps a pointer to the cell's data, so the text is held in a local
    // that lives until the handler has returned.
    auto click = [&](int row, int col) {
        const std::string data = g.GetDate(row, col);
        GridClickInfo info{col, row, "", data.c_str()};
        v->clicked(2, info);
        guitest::app().process_events();
    };
    // The jockey's window must be absent before the click, or finding it afterwards would not show
    // that the click opened it.
    EXPECT_EQ(frame().child_of(3, jockey), nullptr);
    click(1, 4);
    EXPECT_NE(frame().child_of(3, jockey), nullptr);
    click(0, 0);
    EXPECT_EQ(g.GetSortCol(), 1);
}

// Every item of the favourite-range combos shows whole in the combo's text
// field (the field left of the drop-down button, as the style lays it out).
TEST_F(DenmaTotalWindow, TheFavouriteRangeShowsEveryItemWhole) {
    start_box("dt-range-width");
    ASSERT_FALSE(HasFatalFailure());
    CDenmaTotalFrame* t = open_totals("052009011111");
    ASSERT_NE(t, nullptr);
    CExtPanel* p = box()->panel(228);
    for (int id : {1521, 1522}) {
        // The style is asked for the real text field, since the combo's full width also covers the
        // frame and the drop-down button and would let a cut-off item pass.
        auto* c = qobject_cast<QComboBox*>(p->combo(id)->widget());
        ASSERT_NE(c, nullptr);
        QStyleOptionComboBox o;
        o.initFrom(c);
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        const QFontMetrics fm(c->font());
        ASSERT_EQ(c->count(), 18);
        for (int i = 0; i < c->count(); ++i)
            EXPECT_LE(fm.horizontalAdvance(c->itemText(i)), field.width())
                << id << " " << c->itemText(i).toStdString() << " in " << field.width();
        // Inside the panel.
        EXPECT_LE(c->geometry().right(), p->widget()->width()) << id;
    }
    choose(p, 1522, 17);
    EXPECT_TRUE(save(*p, "extbox_denma_total_range.png"));
}

TEST_F(DenmaTotalWindow, PeriodsOnTheSireTabAYearTheCheckedItemAgainAndPrinting) {
    start_box("dt-period");
    ASSERT_FALSE(HasFatalFailure());
    const std::string code = "052009011111";  // 18 runners with a season of runs behind them
    CDenmaTotalFrame* t = open_totals(code);
    ASSERT_NE(t, nullptr);
    frame().mdi_activate(t);
    EXPECT_FALSE(enabled_on(*t, ID_PERIOD_1M + 3)) << "period items are disabled on the horse tab";
    t->view()->select_tab(1);
    EXPECT_EQ(t->m_tab, 1);
    EXPECT_TRUE(enabled_on(*t, ID_PERIOD_1M + 3));
    int first = 0, last = 0;
    program->m_db.getyear(first, last);
    const int year_item = period_command({2, last});
    ASSERT_GE(year_item, ID_PERIOD_YEAR_BASE);
    // A year 25 items down the submenu is still the window's.
    EXPECT_TRUE(enabled_on(*t, period_command({2, last - 25})));
    // The search count is compared, not the shown period, because choosing the checked year again
    // leaves the same period whether or not it searches.
    const int searches = t->view()->searches();
    frame().run_command(year_item);
    guitest::app().process_events();
    EXPECT_EQ(t->c.periodKind[1], 2);
    EXPECT_EQ(t->c.periodValue[1], last);
    EXPECT_EQ(checked_on(*t, year_item), 1);
    EXPECT_EQ(checked_on(*t, ID_PERIOD_1M), 0);
    EXPECT_EQ(t->view()->searches(), searches + 1);
    frame().run_command(year_item);
    guitest::app().process_events();
    EXPECT_EQ(t->view()->searches(), searches + 1) << "the checked item again searches nothing";
    // The panel shows the year.
    CExtPanel* p = box()->panel(228);
    EXPECT_TRUE(on(p, 1514));
    EXPECT_EQ(p->combo(1514)->text_at(p->combo(1514)->cur_sel()), std::to_string(last) + "年");

    std::vector<std::string> header;
    t->get_header_text(header);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0], "出馬表集計");
    char period[64];
    std::snprintf(period, sizeof period, "  期間      :%d年", last);
    EXPECT_NE(std::find(header.begin(), header.end(), period), header.end());
    fs::path pdf = artefacts() / "denma_total.pdf";
    // A PDF left by an earlier run would satisfy the test for existence below, so it is removed
    // first.
    fs::remove(pdf);
    // The variable is set for this one command and removed before the assertions, so a failure
    // here doesn't send the printing of later tests to the file.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    frame().run_command(ui::cmd::file_print);
    unsetenv("TURFORA_PRINT_PDF");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(t->view()->print_job().lines.back(), "  [種牡馬]");
    // The extracted text is turned from UTF-8 into code page 932 before the searches, because find
    // compares bytes and the texts must share one encoding.
    std::string text = win::utf8_to_cp932(guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"));
    EXPECT_NE(text.find("出馬表集計"), std::string::npos);
    EXPECT_NE(text.find("[種牡馬]"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(last) + "年"), std::string::npos);
    EXPECT_NE(text.find("種牡馬"), std::string::npos);
}

}  // namespace
