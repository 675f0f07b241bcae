// The bet options: the trifecta tickets and the rules of a stored slot as
// plain functions, then the six bet pages driven in the real sheet.
#include <cstring>

#include "page_ids.h"
#include "prefs_env.h"
#include "tfprefs/bet_options.h"

using namespace prefstest;
using namespace tfprefs;

namespace {

// The lists name ranks counted from 1, while the columns count from 0, so a rank must lie in 1 to
// 8 or the write leaves its row. Rows({1}, {1, 2}, {3}) sets r[0][0], r[1][0], r[1][1] and
// r[2][2]; an empty list leaves its row all false.
struct Rows {
    bool r[3][8] = {};
    Rows(std::initializer_list<int> a, std::initializer_list<int> b, std::initializer_list<int> c) {
        int row = 0;
        for (auto list : {a, b, c}) {
            for (int rank : list) r[row][rank - 1] = true;
            ++row;
        }
    }
};

}  // namespace

class PrefsBetPages : public Prefs {};

// The tickets are compared as ordered vectors, so the order they are made in is part of the
// result. A formation takes one rank from each row and drops repeats: rows {1}, {1, 2}, {1, 2, 3}
// leave only 1-2-3, since 1-1-x, 1-2-1 and 1-2-2 use a rank twice. Axis multi takes every order of
// the three ranks, and an empty row 2 borrows row 3, so {1}, {}, {2, 3} gives six tickets.
TEST_F(PrefsBetPages, TrifectaTicketsByFormationAndByAxisMulti) {
    struct Case {
        const char* name;
        int method;
        Rows rows;
        std::vector<Ticket> want;
    } cases[] = {
        {"formation, one ticket", 0, Rows({1}, {1, 2}, {1, 2, 3}), {{1, 2, 3}}},
        {"formation, two", 0, Rows({1, 2}, {1, 2}, {3}), {{1, 2, 3}, {2, 1, 3}}},
        {"formation, row 1 empty", 0, Rows({}, {1, 2}, {3}), {}},
        {"axis multi, row 2 takes row 3", 1, Rows({1}, {}, {2, 3}),
         {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}}},
        {"axis multi, row 1 empty", 1, Rows({}, {1}, {2, 3}), {}},
        {"axis multi, row 3 empty", 1, Rows({1}, {2}, {}), {}},
        {"axis multi, each once", 1, Rows({1}, {2}, {3}),
         {{1, 2, 3}, {2, 1, 3}, {2, 3, 1}, {1, 3, 2}, {3, 1, 2}, {3, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trifecta_tickets(c.method, c.rows.r), c.want);
    }
}

TEST_F(PrefsBetPages, AStoredSlotKeepsToWhatItsPageOffers) {
    // Each default has to pass for its own slot, or the refusals below would prove nothing.
    for (int s = 0; s < 6; ++s) EXPECT_TRUE(bet_option_valid(s, default_bet_option(s))) << s;
    // Each case changes one field of a valid default, so a refusal can only come from that field.
    // The gaps 0 and 100 lie just outside the range at either end.
    struct Case {
        const char* name;
        int slot;
        std::function<void(KTheoryOption&)> spoil;
    } cases[] = {
        {"layout", 0, [](KTheoryOption& o) { o.size = 175; }},
        {"axis rank 40", 3, [](KTheoryOption& o) { o.axisrank = 40; }},
        {"bracket box from 8", 1, [](KTheoryOption& o) { o.boxfirst = 8; }},
        {"trio box of 2", 4, [](KTheoryOption& o) { o.boxsize = 2; }},
        {"gap 0", 0, [](KTheoryOption& o) { o.flowgapa = 0; }},
        {"gap 100", 4, [](KTheoryOption& o) { o.singlegapb = 100; }},
        {"unused trio points", 0, [](KTheoryOption& o) { o.trio_partnercount = 3; }},
        {"exacta method 3", 3, [](KTheoryOption& o) { o.method = 3; }},
        {"win rank 9", 2, [](KTheoryOption& o) { o.winflags[8] = 1; }},
        {"win flag 2", 2, [](KTheoryOption& o) { o.winflags[0] = 2; }},
        {"trifecta rank 9", 5, [](KTheoryOption& o) { o.thirdflags[8] = 1; }},
        {"a reserved word", 5, [](KTheoryOption& o) { o.reserved6 = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh default for every case keeps one case's change out of the next.
        KTheoryOption o = default_bet_option(c.slot);
        c.spoil(o);
        EXPECT_FALSE(bet_option_valid(c.slot, o));
    }
}

// One table over the pages: what the user does on a page, and what the
// options hold after OK.
TEST_F(PrefsBetPages, PagesWriteTheirSlotsAndTheOlderRecords) {
    // The steps run in this order: lay prepares the store before the options are built, work
    // drives the open page, and check reads the options after the sheet has closed with OK.
    struct Case {
        const char* name;
        std::function<void()> lay;
        const char* page;
        std::function<void(ui::Dialog&)> work;
        std::function<void(const COptionProperty&)> check;
    };
    // The count list of these pages starts at 1, so a box of 3 is entry 2. The inner lambda copies
    // count because it is called after box has returned.
    auto box = [](int count) {
        return [count](ui::Dialog& p) {
            click(p, IDC_BOX);
            select(p, IDC_BOX_SIDE, 0);
            select(p, IDC_BOX_FROM, 0);
            select(p, IDC_BOX_COUNT, count - 1);
        };
    };
    // What row 0 of the older records must still hold when the page's choice is an axis from the
    // bottom. Its first word stays 0, where an axis from the top gives 2.
    const std::int32_t kaime0[7] = {0, 3, 0, 20, 5, 0, 30};
    Case cases[] = {
        {"box of 3", [] {}, "馬/ﾜｲﾄﾞ", box(3),
         [](const COptionProperty& o) {
             EXPECT_EQ(o.m_kaimeNewt[0].method, 0);
             EXPECT_EQ(o.m_kaimeNewt[0].boxsize, 3);
             // The first word of the older record is a code that depends on the box size: 1 for
             // three, 0 for four and 16 for five.
             EXPECT_EQ(o.m_kaime[0][0], 1);
             EXPECT_EQ(o.m_kaime[0][1], 3);
         }},
        {"box of 4", [] {}, "馬/ﾜｲﾄﾞ", box(4), [](const COptionProperty& o) { EXPECT_EQ(o.m_kaime[0][0], 0); }},
        {"box of 5", [] {}, "馬/ﾜｲﾄﾞ", box(5), [](const COptionProperty& o) { EXPECT_EQ(o.m_kaime[0][0], 16); }},
        {"bracket box of 5", [] {}, "枠", box(5),
         [](const COptionProperty& o) {
             EXPECT_EQ(o.m_kaime[1][0], 16);
             // The kind matches the slot's index; a slot 0 with kind 3 is turned down in a case
             // below.
             EXPECT_EQ(o.m_kaimeNewt[1].kind, 1);
         }},
        {"axis", [] {}, "馬/ﾜｲﾄﾞ",
         [](ui::Dialog& p) {
             click(p, IDC_AXIS);
             select(p, IDC_AXIS_SIDE, 0);
             select(p, IDC_AXIS_RANK, 0);
             select(p, IDC_PARTNER_SIDE, 0);
             // The points list also starts at 1, so entry 5 means six partners.
             select(p, IDC_POINTS, 5);
         },
         [](const COptionProperty& o) {
             EXPECT_EQ(o.m_kaimeNewt[0].method, 1);
             EXPECT_EQ(o.m_kaimeNewt[0].partnercount, 6);
             EXPECT_EQ(o.m_kaime[0][0], 2);
             EXPECT_EQ(o.m_kaime[0][1], 6);
         }},
        {"axis from the bottom", [] {}, "馬/ﾜｲﾄﾞ",
         [](ui::Dialog& p) {
             click(p, IDC_AXIS);
             select(p, IDC_AXIS_SIDE, 1);
         },
         [kaime0](const COptionProperty& o) {
             // The newer record keeps the side of the axis, while the older row is left as it was.
             EXPECT_EQ(o.m_kaimeNewt[0].axisranking, 1);
             EXPECT_EQ(std::memcmp(o.m_kaime[0], kaime0, sizeof kaime0), 0);
         }},
        {"a slot of another kind",
         [] {
             // All six slots are filled with defaults first, so only slot 0 is out of order in the
             // stored block.
             KTheoryOption o[6];
             default_bet_options(o);
             // The wrong kind rejects the whole slot. The box size 7 and the gap 55 are legible
             // marks that would show up on the page if any of it were used.
             o[0].kind = 3;
             o[0].boxsize = 7;
             o[0].flowgapa = 55;
             put_binary(profile_key, "KAIMENEWT", o, sizeof o);
         },
         "馬/ﾜｲﾄﾞ",
         [](ui::Dialog& p) {
             // The page starts from its own values, not the stored slot's.
             EXPECT_EQ(p.combo(IDC_BOX_COUNT)->cur_sel(), 3);
             EXPECT_EQ(p.item_text(IDC_FLOW_GAP), "20");
         },
         [](const COptionProperty& o) {
             // The whole record is compared, so OK must have replaced every field of the rejected
             // slot, the kind included.
             KTheoryOption d = default_bet_option(0);
             EXPECT_EQ(std::memcmp(&o.m_kaimeNewt[0], &d, sizeof d), 0);
         }},
        {"exacta axis as second", [] {}, "馬単",
         [](ui::Dialog& p) {
             click(p, IDC_AXIS);
             select(p, IDC_AXIS_SECOND, 1);
             click(p, IDC_SINGLE);
             // The same edit id fills a different field on each page: singlegapb here, flowgapb on
             // the trio page below.
             p.set_item_text(IDC_GAP_B, "45");
             click(p, IDC_REVERSE);
         },
         [](const COptionProperty& o) {
             // The axis button together with entry 1 of the second list makes method 2.
             EXPECT_EQ(o.m_kaimeNewt[3].method, 2);
             EXPECT_EQ(o.m_kaimeNewt[3].singleexception, 1);
             EXPECT_EQ(o.m_kaimeNewt[3].singlegapb, 45);
             EXPECT_EQ(o.m_kaimeNewt[3].reverse, 1);
         }},
        {"trio counts from three", [] {}, "3連複",
         [](ui::Dialog& p) {
             // A trio needs three horses, so these lists start at 3 and entry 0 is already a box
             // of three.
             EXPECT_EQ(p.combo(IDC_BOX_COUNT)->text_at(0), "3");
             EXPECT_EQ(p.combo(IDC_FLOW_LAST)->text_at(0), "3");
             select(p, IDC_BOX_COUNT, 0);
             click(p, IDC_FLOW);
             p.set_item_text(IDC_GAP_B, "7");
             // On this page the list sets the first partner, counted from 1: entry 2 is stored as
             // partnerfirst 3.
             select(p, IDC_AXIS_SECOND, 2);
         },
         [](const COptionProperty& o) {
             EXPECT_EQ(o.m_kaimeNewt[4].boxsize, 3);
             EXPECT_EQ(o.m_kaimeNewt[4].flowexception, 1);
             EXPECT_EQ(o.m_kaimeNewt[4].flowgapb, 7);
             EXPECT_EQ(o.m_kaimeNewt[4].partnerfirst, 3);
         }},
        {"win and place", [] {}, "単/複",
         [](ui::Dialog& p) {
             // The rank buttons have consecutive ids, so rank n is IDC_RANK_FIRST + n - 1. A click
             // toggles, which makes the result depend on the defaults.
             click(p, IDC_RANK_FIRST);      // rank 1 off
             click(p, IDC_RANK_FIRST + 7);  // rank 8 on
         },
         [](const COptionProperty& o) {
             // Rank 2 was not touched and is on by default, so it stays set beside the new rank 8.
             const std::uint8_t want[8] = {0, 1, 0, 0, 0, 0, 0, 1};
             EXPECT_EQ(std::memcmp(o.m_kaimeNewt[2].winflags, want, 8), 0);
         }},
        {"trifecta axis multi", [] {}, "3連単",
         [](ui::Dialog& p) {
             // Choosing the method relabels the rows at once, before OK.
             click(p, IDC_AXIS_MULTI);
             EXPECT_EQ(p.item_text(IDC_ROW_LABEL), "軸１");
             EXPECT_EQ(p.item_text(IDC_ROW_LABEL + 2), "相手");
         },
         [](const COptionProperty& o) { EXPECT_EQ(o.m_kaimeNewt[5].method, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the key comes before lay, so that nothing saved by the previous case remains
        // and what lay stores survives.
        win::reg_delete_key(profile_key);
        c.lay();
        COptionProperty o;
        // The first function opens the modal sheet and the second works it while it is open, so o
        // may be checked only after run_sheet returns.
        int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
            c.work(show(s, c.page));
            s.press_button(ui::psbtn::ok);
        });
        ASSERT_EQ(r, ui::id::ok);
        c.check(o);
        // What the options hold is what the store holds.
        COptionProperty again;
        // A second set of options, built after OK, has only the store to take its values from.
        // Both the newer and the older records must come back byte for byte.
        EXPECT_EQ(std::memcmp(again.m_kaimeNewt, o.m_kaimeNewt, sizeof o.m_kaimeNewt), 0);
        EXPECT_EQ(std::memcmp(again.m_kaime, o.m_kaime, sizeof o.m_kaime), 0);
    }
}

// The ticket check lists the tickets of the boxes as they are now.
TEST_F(PrefsBetPages, TheTicketCheckListsTheCheckedRows) {
    struct Case {
        const char* name;
        int method;
        Rows rows;
        std::vector<std::string> lines;
    } cases[] = {
        {"formation", 0, Rows({1}, {1, 2}, {1, 2, 3}), {" 1→ 2→ 3"}},
        {"axis multi", 1, Rows({1}, {}, {2, 3}),
         {" 1→ 2→ 3", " 1→ 3→ 2", " 2→ 1→ 3", " 3→ 1→ 2", " 2→ 3→ 1", " 3→ 2→ 1"}},
        {"row 1 empty", 1, Rows({}, {1}, {2}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COptionProperty o;
        std::vector<std::string> lines;
        std::string total;
        run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
            ui::Dialog& p = show(s, "3連単");
            click(p, c.method ? IDC_AXIS_MULTI : IDC_FORMATION);
            // Every box of the three rows is set on or off, so no default check is left to add
            // tickets. Row r starts at IDC_RANK_FIRST + r * 8.
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 8; ++i) p.button(IDC_RANK_FIRST + r * 8 + i)->set_check(c.rows.r[r][i] ? 1 : 0);
            // The handler has to be in place before the click below, because the ticket dialog
            // opens during that click.
            prefstest::when_dialog(IDD_TRIFECTA_TICKETS, [&](ui::Dialog& d) {
                EXPECT_EQ(d.dialog_template().caption, "３連単買目確認");
                ui::ListBox* l = d.list_box(IDC_TICKET_LIST);
                for (int i = 0; i < l->count(); ++i) lines.push_back(l->text_at(i));
                total = d.item_text(IDC_TICKET_TOTAL);
                if (c.lines.size() == 6) screenshot(d, "trifecta_tickets");
                // Closing the dialog lets the click that opened it return.
                d.button(ui::id::cancel)->click();
            });
            click(p, IDC_CHECK_TICKETS);
            // The sheet is cancelled, so the listed tickets came from the boxes on the page and
            // not from saved options.
            s.press_button(ui::psbtn::cancel);
        });
        EXPECT_EQ(lines, c.lines);
        // The total also shows that the dialog opened at all: with no tickets the list is empty
        // either way, but the total must read 0 and not stay blank.
        EXPECT_EQ(total, "合計" + std::to_string(c.lines.size()) + "件");
    }
}

// A gap outside 1-99 gets the layer's range message and the sheet stays on
// the page; a gap of a switched-off exception is not read.
TEST_F(PrefsBetPages, AGapOutsideItsRangeKeepsTheSheetOnThePage) {
    COptionProperty o;
    int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "馬単");
        // Kept so that the check after the refused OK can tell that the sheet did not move to
        // another page.
        int index = s.active_index();
        click(p, IDC_FLOW);
        p.set_item_text(IDC_FLOW_GAP, "0");
        s.press_button(ui::psbtn::ok);
        EXPECT_TRUE(s.is_created());
        EXPECT_EQ(s.active_index(), index);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "1 から 99 までの整数を入力してください。");
        // The edit still holds 0 here, so changing the page is refused just as OK was.
        EXPECT_FALSE(s.set_active_page(0)) << "nor can it leave the page";
        p.set_item_text(IDC_FLOW_GAP, "99");
        click(p, IDC_FLOW);  // off: its edit is not read
        p.set_item_text(IDC_FLOW_GAP, "abc");
        // The edit now holds text that is no number, and OK still goes through because the
        // exception is off.
        s.press_button(ui::psbtn::ok);
    });
    EXPECT_EQ(r, ui::id::ok);
    EXPECT_EQ(o.m_kaimeNewt[3].flowexception, 0);
    // The default 20 is left: 0 was refused, and 99 was typed but the exception was switched off
    // before anything read it.
    EXPECT_EQ(o.m_kaimeNewt[3].flowgapa, 20) << "never read while switched off";
}
