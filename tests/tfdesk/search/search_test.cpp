// The search dialog offscreen with the real main frame on the desk's world
// with odd names: the condition texts each page's controls give, the
// refusals, the dialog's flows (own kind, across kinds, narrowing, the
// runners' question), results against SQL, the profile, a trace of every
// statement, and pictures of every page.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "odbc/odbc.h"
#include "search_world.h"
#include "tfcore/KSearchEntity.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/search/name_lists.h"
#include "tflogic/code_table.h"
#include "ui/controls.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using namespace searchtest;
using namespace tfdesk;
using desktest::when_open;

// Events run first so that a page just created is painted before the grab. False means that the
// picture was not written.
bool save(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk-search") / name).string()));
}

// In the order of the ck_ kinds, horse first and grade last, because the refusal test finds a
// page's section with kSections[kind]. A new kind must go in at the same place here.
const char* const kSections[] = {"Search\\Horse",        "Search\\Sire",         "Search\\Jockey",
                                 "Search\\Stable",       "Search\\Detail\\Date", "Search\\Detail\\Kaisai",
                                 "Search\\Detail\\Grade"};

// Pages fill themselves from these sections when a dialog is made. A test that expects the
// defaults has to call this before it makes the dialog, or it starts from an earlier search.
void forget_profile() {
    for (const char* s : kSections) win::reg_delete_key(win::profile_section_path(s));
}

// A tab chosen as the user chooses it (setting the selection alone tells
// nobody, as on the system).
void select_tab(CSearchDlg& d, int kind) {
    d.tab(CSearchDlg::IDC_TAB)->set_cur_sel(kind);
    ui::NotifyHeader h;
    h.from = d.tab(CSearchDlg::IDC_TAB)->handle();
    h.id = CSearchDlg::IDC_TAB;
    h.code = ui::tcn::sel_change;
    // The notification carries no tab index, so the selection must already be set when it is sent.
    d.dispatch(ui::msg::notify, CSearchDlg::IDC_TAB, reinterpret_cast<ui::LParam>(&h));
}

// The dialog made modeless over the frame, so a test can work its pages
// without a modal loop.
struct OpenDialog {
    // A result_kind below 0 asks for the usual one: the first four kinds use their own number, so
    // ck_stable lists stables, and the three race kinds from ck_date on give rk_race. A narrowing
    // of 0 means an ordinary search.
    OpenDialog(CMainFrame& f, int kind, int result_kind = -1, int narrowing = 0)
        : d(&f, kind, result_kind < 0 ? (kind < ck_date ? kind : rk_race) : result_kind, narrowing) {
        ok = d.create_modeless(&f);
        d.show();
        guitest::app().process_events();
    }
    // No modal loop ends this dialog, so its window is destroyed here, also when an ASSERT leaves
    // the test early.
    ~OpenDialog() { d.destroy(); }
    CSearchDlg d;
    bool ok = false;
    // Asked afresh on each use, because another tab means another page.
    CSearchPage& page() { return d.shown_page(); }
    // Clicks instead of setting the mark, so the page reacts as it does to a user, for example by
    // enabling the controls that depend on the box. A box already in the wanted state is left
    // alone, since a click would turn it the other way.
    void tick(int id, bool on = true) {
        ui::Button* b = page().button(id);
        ASSERT_NE(b, nullptr) << id;
        if ((b->check() != 0) != on) b->click();
    }
    void text(int id, const std::string& t) { page().set_item_text(id, t); }
    void select(int id, int index) {
        ui::ComboBox* c = page().combo(id);
        ASSERT_NE(c, nullptr) << id;
        c->set_cur_sel(index);
    }
    // The date is one number, year, month and day: 20080105 is 5 January 2008.
    void date(int id, int yyyymmdd) { page().date_time(id)->set_date(yyyymmdd); }
    // The condition text the page's search object holds after it passed
    // its conditions.
    std::string condition() {
        CSearchPage& p = page();
        // The check comes first because it takes the controls into the page's members, and
        // prepare_search builds the search from those. A refusal has already shown its message
        // box, which the callers look for.
        if (!p.check_and_store()) return "<refused>";
        if (p.prepare_search(1) != 1) return "<not passed>";
        SearchSet& s = p.searches();
        // The page's result kind tells which object of the set was filled. The three race pages
        // share the last branch, where the text is a plain member.
        switch (p.own_result_kind()) {
        case rk_horse: return s.horse->getcondition();
        case rk_sire: return s.sire->getcondition();
        case rk_jockey: return s.jockey->getcondition();
        case rk_stable: return s.stable->getcondition();
        default: return s.race->condition;
        }
    }
};

using SetupFn = std::function<void(OpenDialog&)>;
// One case: what names it in a failure, set works the controls of a freshly opened page, and want
// is the whole condition text, so a term too many fails as well as a missing one.
struct TextCase {
    const char* what;
    SetupFn set;
    std::string want;
};

// Base of the condition text tests. Each page's test hands run() its cases, and a case must give
// its text without any message box.
class SearchConditionText : public SearchDesk {
protected:
    void run(int kind, const std::vector<TextCase>& cases) {
        for (const TextCase& c : cases) {
            // A check that passes stores the page, so without this the boxes of one case would
            // still be on in the next.
            forget_profile();
            OpenDialog o(frame(), kind);
            ASSERT_TRUE(o.ok);
            c.set(o);
            EXPECT_EQ(o.condition(), c.want) << c.what;
            // The text after << is built only when the check fails, that is when there is a box,
            // so at(0) is not reached on an empty list.
            EXPECT_TRUE(folder->boxes.empty()) << c.what << ": " << win::cp932_to_utf8(folder->boxes.at(0).text);
            folder->boxes.clear();
        }
    }
};

using P = CSearchHorsePg;

// Every text has a T term for the match method: index 0 of the method list gives T=1 and index 2
// gives T=3. The other terms appear only for what was set.
TEST_F(SearchConditionText, HorsePage) {
    start_search("text-horse");
    run(ck_horse,
        {
            {"牝 and 勝率 30 以上",
             [](OpenDialog& o) {
                 // 1314 is the header box of the sexes and 1316 the second box under it. The sexes
                 // count from 0, so this one gives S=1.
                 o.tick(1314);
                 o.tick(1316);
                 o.tick(1350);
                 o.text(2332, "30");
                 // The comparison lists run in one order on these pages: index 0 以上 gives "+", 1
                 // 以下 gives "-", 2 超える gives ">" and 3 未満 gives "<". So 30 with index 0 becomes
                 // 30+.
                 o.select(1515, 0);
             },
             "T=1&S=1&1=30+"},
            {"２歳 and ９歳以上",
             [](OpenDialog& o) {
                 // The A terms are one above the ages on the boxes: ２歳 gives A=3 and ９歳以上 gives
                 // A=10+.
                 o.tick(1323);
                 o.tick(1324);
                 o.tick(1331);
             },
             "T=1&A=3&A=10+"},
            {"every age: no term",
             [](OpenDialog& o) {
                 o.tick(1323);
                 // All eight age boxes on excludes nobody, so the term is dropped and the text is
                 // the same as with the header off.
                 for (int id = 1324; id <= 1331; ++id) o.tick(id);
             },
             "T=1"},
            {"regions in box order come 栗東, 美浦南, 美浦北",
             [](OpenDialog& o) {
                 // The terms follow their own numbers, not the boxes: 1319 is 美浦北 with P=3, and
                 // 1321 is 栗東 with P=1, yet P=1 comes first.
                 o.tick(1318);
                 o.tick(1319);
                 o.tick(1320);
                 o.tick(1321);
             },
             "T=1&P=1&P=2&P=3"},
            {"その他 and 美浦北",
             [](OpenDialog& o) {
                 // Ticked with その他 first, but the text still has P=3 before P=4: the order of the
                 // clicks leaves no trace.
                 o.tick(1318);
                 o.tick(1322);
                 o.tick(1319);
             },
             "T=1&P=3&P=4"},
            {"every region: no term",
             [](OpenDialog& o) {
                 o.tick(1318);
                 for (int id = 1319; id <= 1322; ++id) o.tick(id);
             },
             "T=1"},
            {"every sex: no term",
             [](OpenDialog& o) {
                 o.tick(1314);
                 for (int id = 1315; id <= 1317; ++id) o.tick(id);
             },
             "T=1"},
            {"栗 and その他",
             [](OpenDialog& o) {
                 // Coat codes have two digits: the first box, 1333, gives 01 and the eighth, 1340,
                 // gives 08.
                 o.tick(1332);
                 o.tick(1333);
                 o.tick(1340);
             },
             "T=1&C=01&C=08"},
            {"なし and ○外",
             [](OpenDialog& o) {
                 // The symbols count from 00 at box 1342, so 1347, five boxes on, gives 06 and not
                 // 05: the codes are not simply the distance from the first box.
                 o.tick(1341);
                 o.tick(1347);
                 o.tick(1342);
             },
             "T=1&K=00&K=06"},
            {"本賞金 500 以下",
             [](OpenDialog& o) {
                 // On the horse page the amount goes into the text as typed, 500 as 500. The
                 // jockey and stable pages multiply theirs by ten.
                 o.tick(1353);
                 o.text(2335, "500");
                 o.select(1518, 1);
             },
             "T=1&HH=500-"},
            {"障害獲得賞金 12 超える, 複勝率 0 未満",
             [](OpenDialog& o) {
                 // The prize is ticked before the rate and also comes first in the text. The rate
                 // 0 with 未満 must still give its term: a zero counts as a value here, not as "not
                 // set".
                 o.tick(1356);
                 o.text(2338, "12");
                 o.select(1521, 2);
                 o.tick(1352);
                 o.text(2334, "0");
                 o.select(1517, 3);
             },
             "T=1&SR=12>&3=0<"},
            {"完全一致 without a name", [](OpenDialog& o) { o.select(1514, 2); }, "T=3"},
            {"a sire's name, blanks cut", [](OpenDialog& o) { o.text(2339, "  Qf'1 "); }, "T=1&FN=Qf'1"},
            {"the six names in their order",
             [](OpenDialog& o) {
                 // The six edits from 2339 on get a to f. The last two change places in the text:
                 // the sixth edit's f goes out as SSN before the fifth edit's e as SNT.
                 const char* n[] = {"a", "b", "c", "d", "e", "f"};
                 for (int i = 0; i < 6; ++i) o.text(2339 + i, n[i]);
             },
             "T=1&FN=a&MN=b&STN=c&BNS=d&SSN=f&SNT=e"},
            {"an own name, normalised", [](OpenDialog& o) { o.text(2331, "Qz'1"); }, "N=" + wide("Qz'1") + "&T=1"},
        });
}

TEST_F(SearchConditionText, JockeyPage) {
    start_search("text-jockey");
    run(ck_jockey, {
                       {"生年月日: AN and no age band",
                        [](OpenDialog& o) {
                            // An age band is ticked first and then button 3973 switches the group
                            // to the birthday. Only AN may remain: a band left over from before
                            // must not narrow the search as well.
                            o.tick(1314);
                            o.tick(1315);
                            o.page().button(3973)->click();
                            o.date(1830, 19800101);
                        },
                        "T=1&AN=19800101"},
                       {"美浦",
                        [](OpenDialog& o) {
                            o.tick(1321);
                            o.tick(1322);
                        },
                        "T=1&P=2"},
                       {"栗東 and 招待",
                        [](OpenDialog& o) {
                            // On this page 1323 is 栗東 with P=1 and 1324 is 招待 with P=3. Ticking
                            // 1324 first does not change the order of the terms.
                            o.tick(1321);
                            o.tick(1324);
                            o.tick(1323);
                        },
                        "T=1&P=1&P=3"},
                       {"every region",
                        [](OpenDialog& o) {
                            // Unlike the horse page, this one keeps its terms when every region is
                            // on.
                            o.tick(1321);
                            for (int id = 1322; id <= 1324; ++id) o.tick(id);
                        },
                        "T=1&P=1&P=2&P=3"},
                       {"平地本賞金 500 万円 以上",
                        [](OpenDialog& o) {
                            // The amount is typed in 万円 and searched in a unit a tenth of that, so
                            // 500 becomes 5000. The comparison list is left alone, and its first
                            // entry gives the "+".
                            o.tick(1337);
                            o.text(2336, "500");
                        },
                        "T=1&HH=5000+"},
                       {"本賞金 12 未満",
                        [](OpenDialog& o) {
                            // The same factor of ten with another comparison: 12 becomes 120, and
                            // index 3 gives "<".
                            o.tick(1339);
                            o.text(2338, "12");
                            o.select(1525, 3);
                        },
                        "T=1&H=120<"},
                       {"～２０歳 and ４１歳以上",
                        [](OpenDialog& o) {
                            // The bands at the two ends: the first box gives the closed range
                            // 0-20, and the last one is open upwards, 41+.
                            o.tick(1314);
                            o.tick(1315);
                            o.tick(1320);
                        },
                        "T=1&A=0-20&A=41+"},
                       {"本年度 12 勝以上",
                        [](OpenDialog& o) {
                            // Index 1 of list 1515 is 本年度, which gives the term WNH. The next case
                            // leaves the list of its own row at 累計 and gets 1R instead.
                            o.tick(1333);
                            o.select(1515, 1);
                            o.text(2332, "12");
                        },
                        "T=1&WNH=12+"},
                       {"累計 勝率 10 以下",
                        [](OpenDialog& o) {
                            o.tick(1334);
                            o.text(2333, "10");
                            o.select(1518, 1);
                        },
                        "T=1&1R=10-"},
                       {"２キロ減 and 障害",
                        [](OpenDialog& o) {
                            // The apprentice group is ticked before the riding licence, and M also
                            // comes before SK in the text. Each number is the box's place under
                            // its header: 1331 is the second under 1329, 1328 the third under
                            // 1325.
                            o.tick(1329);
                            o.tick(1331);
                            o.tick(1325);
                            o.tick(1328);
                        },
                        "T=1&M=2&SK=3"},
                       {"a stable", [](OpenDialog& o) { o.text(2339, "Qs%2"); }, "T=1&STN=Qs%2"},
                       {"a kanji name", [](OpenDialog& o) { o.text(2331, "霞"); }, "NK=霞&T=1"},
                       {"a kana name", [](OpenDialog& o) { o.text(2331, "ホロミ"); }, "NY=ホロミ&T=1"},
                   });
}

TEST_F(SearchConditionText, SirePage) {
    start_search("text-sire");
    std::string area;
    // Looks for the first area the world knows, so the test depends on no particular one. The code
    // stays -1 while nothing is found, which also ends the loop at the first hit.
    int area_code = -1;
    for (int code = 0; code <= 255 && area_code < 0; ++code) {
        char t[64] = "";
        // The buffer starts empty for each code, and an entry counts only when the call answers 0
        // and the name is not empty: an empty name typed into the edit would give no term.
        if (get_ncode2val(6, code, t, sizeof t) == 0 && t[0]) {
            area = t;
            area_code = code;
        }
    }
    ASSERT_GE(area_code, 0) << "the world has no breeding area";
    char area_term[32];
    // The code has three digits in the text: area 7 would give S=007.
    std::snprintf(area_term, sizeof area_term, "T=1&S=%03d", area_code);
    run(ck_sire, {
                     {"14歳以上 alone",
                      [](OpenDialog& o) {
                          // As on the horse page, the term is one above the label: 14歳以上 gives
                          // 15+.
                          o.tick(1314);
                          o.tick(1323);
                      },
                      "T=1&A=15+"},
                     {"all nine",
                      [](OpenDialog& o) {
                          o.tick(1314);
                          // All nine boxes on gives nine terms, while the horse page drops its age
                          // term when every box is on.
                          for (int id = 1315; id <= 1323; ++id) o.tick(id);
                      },
                      "T=1&A=7&A=8&A=9&A=10&A=11&A=12&A=13&A=14&A=15+"},
                     {"生年 2000",
                      [](OpenDialog& o) {
                          // A sire's birth is searched by year, so of 20000101 only 2000 goes into
                          // the text. The band ticked before the switch to the year must
                          // disappear.
                          o.tick(1314);
                          o.tick(1316);
                          o.page().button(3973)->click();
                          o.date(1830, 20000101);
                      },
                      "T=1&AN=2000"},
                     {"a listed area", [&](OpenDialog& o) { o.text(2337, area); }, area_term},
                     {"その他 coat",
                      [](OpenDialog& o) {
                          // The last coat box is open upwards: 08+ and not the plain 08 of the
                          // horse page.
                          o.tick(1324);
                          o.tick(1332);
                      },
                      "T=1&C=08+"},
                     {"短 and 長, ◎ on dirt, △ on heavy going",
                      [](OpenDialog& o) {
                          // Three groups at once, each numbered from the box after its header:
                          // 1334 and 1336 give K=1 and K=3, 1338 gives D=1 and 1344 gives O=3.
                          o.tick(1333);
                          o.tick(1334);
                          o.tick(1336);
                          o.tick(1337);
                          o.tick(1338);
                          o.tick(1341);
                          o.tick(1344);
                      },
                      "T=1&K=1&K=3&D=1&O=3"},
                     {"連対率 30 以上",
                      [](OpenDialog& o) {
                          o.tick(1346);
                          o.text(2333, "30");
                      },
                      "T=1&2=30+"},
                     {"sire and dam as typed",
                      [](OpenDialog& o) {
                          // These names go in as typed, quote and "%" included, while the horse
                          // page turns an own name into its wide form.
                          o.text(2335, "Qf'1");
                          o.text(2336, "Qf%2");
                      },
                      "T=1&FN=Qf'1&MN=Qf%2"},
                 });
}

// Each stable case is checked twice: as the condition text, and as one number of the parameter
// block that the page gives to its search. The two must change together.
TEST_F(SearchConditionText, StablePage) {
    start_search("text-stable");
    struct StableCase {
        const char* what;
        SetupFn set;
        std::string want;
        // The one entry of the block that this case is about, and the value it must have after the
        // page was prepared.
        int index;  // of StableSearchParams
        int value;
    } cases[] = {
        {"６６歳以上",
         [](OpenDialog& o) {
             // The expected number has bits 22 to 31 set and the others clear. Held in a signed
             // int it is negative, -4194304, hence the cast from the unsigned form.
             o.tick(1314);
             o.tick(1323);
         },
         "T=1&A=66+", 2, static_cast<int>(0xFFC00000u)},
        {"美浦 and 栗東",
         [](OpenDialog& o) {
             // Two boxes give five terms, with P=2 and P=3 twice: each box adds its own terms, and
             // repeats are not taken out. The number beside it holds the lowest three bits, 7.
             o.tick(1324);
             o.tick(1325);
             o.tick(1326);
         },
         "T=1&P=3&P=2&P=2&P=3&P=1", 1, 7},
        {"その他 alone",
         [](OpenDialog& o) {
             // その他 gives P=0 and the number 8, a bit of its own outside the 7 of the case before.
             o.tick(1324);
             o.tick(1327);
         },
         "T=1&P=0", 1, 8},
        {"本賞金 5000 万円",
         [](OpenDialog& o) {
             // 万円 times ten again, and the number in the block is the multiplied one, 50000, as in
             // the text.
             o.tick(1339);
             o.text(2338, "5000");
         },
         "T=1&H=50000+", 11, 50000},
        {"by birthday",
         [](OpenDialog& o) {
             // A trainer's birthday is searched as the whole date, where the sire page takes the
             // year alone.
             o.tick(1314);
             o.page().button(3973)->click();
             o.date(1830, 19750315);
         },
         "T=1&AN=19750315", 6, 19750315},
        {"勝利数 off keeps 10000 as typed", [](OpenDialog& o) { o.text(2332, "10000"); }, "T=1", 3, 0},
    };
    for (const StableCase& c : cases) {
        forget_profile();
        OpenDialog o(frame(), ck_stable);
        ASSERT_TRUE(o.ok);
        c.set(o);
        EXPECT_EQ(o.condition(), c.want) << c.what;
        // The cast holds because the dialog was opened on ck_stable. The block is read after
        // condition(), which has by then checked and prepared the page.
        auto& page = static_cast<CStableSearchPage&>(o.page());
        EXPECT_EQ(page.search_params()[static_cast<size_t>(c.index)], c.value) << c.what;
    }
}

TEST_F(SearchConditionText, RacePages) {
    start_search("text-race");
    // Used by most of the date cases below, so that their texts begin with fixed dates and not
    // with the page's defaults, which come from the seasons in the world.
    auto dates = [](OpenDialog& o) {
        o.date(1830, 20080105);
        o.date(1831, 20080106);
    };
    run(ck_date, {
                     {"the dates", dates, "TF=20080105&TT=20080106"},
                     {"dates in reverse: TF the earlier",
                      [](OpenDialog& o) {
                          // The user may give the dates in either order. The earlier one must go
                          // out as TF, or the range would hold no day at all.
                          o.date(1830, 20080106);
                          o.date(1831, 20071229);
                      },
                      "TF=20071229&TT=20080106"},
                     {"every racecourse: no P",
                      [&](OpenDialog& o) {
                          dates(o);
                          o.tick(1314);
                          // All ten racecourse boxes on restricts nothing, so no P term is
                          // written.
                          for (int id = 1315; id <= 1324; ++id) o.tick(id);
                      },
                      "TF=20080105&TT=20080106"},
                     {"京都 and 東京",
                      [&](OpenDialog& o) {
                          // The racecourse codes do not follow the boxes: 1322 is 京都 with 00 and
                          // 1319 is 東京 with 04. The terms are in the order of the codes.
                          dates(o);
                          o.tick(1314);
                          o.tick(1319);
                          o.tick(1322);
                      },
                      "TF=20080105&TT=20080106&P=00&P=04"},
                     {"races 12R to 3R, ordered",
                      [&](OpenDialog& o) {
                          // The race lists start at 1R, so index 11 is 12R and index 2 is 3R. They
                          // were chosen in reverse, and the text has the smaller one first.
                          dates(o);
                          o.tick(1362);
                          o.select(1519, 11);
                          o.select(1521, 2);
                      },
                      "TF=20080105&TT=20080106&NBF=3&NBT=12"},
                     {"ダート and 芝: B in its order",
                      [&](OpenDialog& o) {
                          dates(o);
                          o.tick(1340);
                          o.tick(1341);
                          o.tick(1342);
                      },
                      "TF=20080105&TT=20080106&B=0&B=1"},
                     {"18頭 to 5頭, ordered",
                      [&](OpenDialog& o) {
                          // The runner lists start at 2, so index 16 is 18 runners and index 3 is
                          // 5.
                          dates(o);
                          o.tick(1363);
                          o.select(1520, 16);
                          o.select(1522, 3);
                      },
                      "TF=20080105&TT=20080106&TSF=5&TST=18"},
                     {"不利 and 除外",
                      [&](OpenDialog& o) {
                          // 1376 is the first box of its group with TK=1 and 1383 the eighth with
                          // TK=8. They are ticked from the back and still come out in rising
                          // order.
                          dates(o);
                          o.tick(1375);
                          o.tick(1383);
                          o.tick(1376);
                      },
                      "TF=20080105&TT=20080106&TK=1&TK=8"},
                     {"単勝 2000 to 300 and 3連単",
                      [&](OpenDialog& o) {
                          // Both ends of the win payout are typed in reverse and change places,
                          // WF=300 and WT=2000. The second pair is already in order and must stay
                          // as it is.
                          dates(o);
                          o.tick(1365);
                          o.text(2333, "2000");
                          o.text(2334, "300");
                          o.tick(1413);
                          o.text(2347, "100");
                          o.text(2348, "99999999");
                      },
                      "TF=20080105&TT=20080106&WF=300&WT=2000&TFF=100&TFT=99999999"},
                     {"distance 2400 to 1200",
                      [&](OpenDialog& o) {
                          // The same ordering for distances: 2400 to 1200 goes out as DF=1200 and
                          // DT=2400.
                          dates(o);
                          o.tick(1364);
                          o.text(2331, "2400");
                          o.text(2332, "1200");
                      },
                      "TF=20080105&TT=20080106&DF=1200&DT=2400"},
                     {"the race name less its blanks, months only",
                      [&](OpenDialog& o) {
                          // Blanks at both ends are cut. The signs ' % _ ! * stay as they are,
                          // since no character is escaped in this text. The months box adds MO=1
                          // at the end.
                          dates(o);
                          o.text(2349, " Qr'%_!* ");
                          o.tick(1414);
                      },
                      "TF=20080105&TT=20080106&RNM=Qr'%_!*&MO=1"},
                     {"ペース and 重",
                      [&](OpenDialog& o) {
                          // These two groups count from 0: the first box under 1344 gives H=0, and
                          // 1373, the third under 1370, gives J=2.
                          dates(o);
                          o.tick(1344);
                          o.tick(1345);
                          o.tick(1370);
                          o.tick(1373);
                      },
                      "TF=20080105&TT=20080106&H=0&J=2"},
                 });
    run(ck_kaisai, {
                       {"a 'to' meeting before the 'from': both swapped",
                        [](OpenDialog& o) {
                            // A meeting is written as racecourse, year, meeting and day: 00 2008
                            // 01 05 is the fifth day of the first meeting at 京都. From was set to
                            // 3回2日 and to to 1回5日, so meeting and day move together. Swapping the
                            // meetings alone would pair them with the wrong days.
                            o.date(1830, 20080101);
                            o.select(1514, 7);
                            o.select(1515, 2);
                            o.select(1516, 1);
                            o.select(1517, 0);
                            o.select(1518, 4);
                        },
                        "KF=0020080105&KT=0020080302"},
                       {"equal meetings, an earlier 'to' day: the days swapped",
                        [](OpenDialog& o) {
                            // Both ends are the second meeting, so the days decide: 6 and 3 go out
                            // as 0203 to 0206.
                            o.date(1830, 20080101);
                            o.select(1514, 7);
                            o.select(1515, 1);
                            o.select(1516, 5);
                            o.select(1517, 1);
                            o.select(1518, 2);
                        },
                        "KF=0020080203&KT=0020080206"},
                   });
    // The graded page depends on the names in the world, so its texts are built from what the list
    // holds and not from a fixed table.
    forget_profile();
    OpenDialog g(frame(), ck_grade);
    ASSERT_TRUE(g.ok);
    ui::ComboBox* names = g.page().combo(1514);
    ASSERT_GT(names->count(), 0) << "the world's graded names";
    std::string first = names->text_at(0);
    EXPECT_EQ(g.condition(), "N=" + first + "&G=0");
    // The grade button fills the same list with the names of another grade, so the pointer stays
    // good but the earlier selection means nothing any more. A name has to be chosen again.
    g.page().button(3974)->click();
    ASSERT_GT(names->count(), 0);
    int kyoto = names->find_exact("京都金杯");
    ASSERT_GE(kyoto, 0);
    names->set_cur_sel(kyoto);
    EXPECT_EQ(g.condition(), "N=京都金杯&G=2");
}

// ---------------------------------------------------------------------------

struct Refusal {
    // One refused input: the page, the controls to set, the message, and the control that must
    // have the keyboard focus afterwards, so the user lands on what has to be put right.
    int kind;
    const char* what;
    SetupFn set;
    std::string message;
    int focus;
};

TEST_F(SearchDesk, SearchPageRefusals) {
    start_search("refusals");
    std::vector<Refusal> cases;
    // A group whose header is on without any box under it would select nothing. The page must
    // refuse it and put the focus on the group's first box.
    auto header = [&](int kind, int id, int first, const char* message) {
        cases.push_back({kind, message, [id](OpenDialog& o) { o.tick(id); }, message, first});
    };
    header(ck_horse, 1314, 1315, "性別を設定してください。");
    header(ck_horse, 1318, 1319, "所属を設定してください。");
    header(ck_horse, 1323, 1324, "年齢を設定してください。");
    header(ck_horse, 1332, 1333, "毛色を設定してください。");
    header(ck_horse, 1341, 1342, "馬記号を設定してください。");
    header(ck_jockey, 1314, 1315, "年齢を設定してください。");
    header(ck_jockey, 1321, 1322, "所属を設定してください。");
    header(ck_jockey, 1325, 1326, "騎乗資格を設定してください。");
    header(ck_jockey, 1329, 1330, "見習区分を設定してください。");
    header(ck_sire, 1314, 1315, "年齢を設定してください。");
    header(ck_sire, 1324, 1325, "毛色を設定してください。");
    header(ck_sire, 1333, 1334, "距離適性を設定してください。");
    header(ck_sire, 1337, 1338, "ダート巧拙を設定してください。");
    header(ck_sire, 1341, 1342, "重馬場巧拙を設定してください。");
    header(ck_stable, 1314, 1315, "年齢を設定してください。");
    header(ck_stable, 1324, 1325, "所属を設定してください。");
    const std::pair<int, const char*> race_groups[] = {
        {1314, "競馬場を設定してください。"}, {1325, "クラスを設定してください。"},
        {1335, "年齢を設定してください。"},   {1352, "別定馬齢ハンデを設定してください。"},
        {1340, "馬場を設定してください。"},   {1344, "ペースを設定してください。"},
        {1348, "周回を設定してください。"},   {1393, "天気を設定してください。"},
        {1359, "内外を設定してください。"},   {1370, "馬場状態を設定してください。"},
        {1375, "展開を設定してください。"},   {1384, "コースを設定してください。"}};
    // Under each of these headers the first box has the next id, so id + 1 is the expected focus.
    for (auto [id, message] : race_groups) header(ck_date, id, id + 1, message);
    // The race groups also stand on the meeting and graded pages. One sample of each shows that
    // the check runs there too.
    header(ck_kaisai, 1352, 1353, "別定馬齢ハンデを設定してください。");
    header(ck_grade, 1384, 1385, "コースを設定してください。");
    // Adds a value that lies outside its row's range, with the row's box ticked first. The inner
    // lambda copies its captures, because it runs long after this call has returned.
    auto value = [&](int kind, int box, int edit, const char* typed, const char* message) {
        cases.push_back({kind, typed,
                         [=](OpenDialog& o) {
                             o.tick(box);
                             o.text(edit, typed);
                         },
                         message, edit});
    };
    // The values lie just past the limit, 101 where 100 is allowed, so a limit that is off by one
    // shows.
    value(ck_horse, 1350, 2332, "101", "0 ～ 100 までの整数を入力してください");
    value(ck_horse, 1352, 2334, "101", "0 ～ 100 までの整数を入力してください");
    value(ck_jockey, 1333, 2332, "10000", "0 ～ 9999 までの整数を入力してください");
    value(ck_jockey, 1335, 2334, "101", "0 ～ 100 までの整数を入力してください");
    value(ck_sire, 1347, 2334, "101", "0 ～ 100 までの整数を入力してください");
    value(ck_stable, 1333, 2332, "10000", "0 ～ 9999 までの整数を入力してください");
    value(ck_stable, 1336, 2335, "101", "0 ～ 100 までの整数を入力してください");
    value(ck_date, 1364, 2331, "999", "1000 ～ 5000 までの整数を入力してください");
    value(ck_date, 1364, 2332, "5001", "1000 ～ 5000 までの整数を入力してください");
    // One row for each kind of payout: its box, its two edits, a value just under the lowest
    // amount and one just over the highest. The highest amount differs between the kinds.
    const struct {
        int box, from, to;
        const char* low;
        const char* high;
        const char* message;
    } payouts[] = {
        {1365, 2333, 2334, "99", "1000000", "100 ～ 999999 までの整数を入力してください"},
        {1366, 2335, 2336, "99", "1000000", "100 ～ 999999 までの整数を入力してください"},
        {1367, 2337, 2338, "99", "1000000", "100 ～ 999999 までの整数を入力してください"},
        {1368, 2339, 2340, "99", "10000000", "100 ～ 9999999 までの整数を入力してください"},
        {1369, 2341, 2342, "99", "10000000", "100 ～ 9999999 までの整数を入力してください"},
        {1401, 2343, 2344, "99", "10000000", "100 ～ 9999999 までの整数を入力してください"},
        {1402, 2345, 2346, "99", "10000000", "100 ～ 9999999 までの整数を入力してください"},
        {1413, 2347, 2348, "99", "1000000000", "100 ～ 999999999 までの整数を入力してください"},
    };
    for (const auto& p : payouts) {
        // The low value goes into the first edit on the date page and the high one into the second
        // edit on the graded page. Both edits, both limits and two pages are covered with two
        // cases a row.
        value(ck_date, p.box, p.from, p.low, p.message);
        value(ck_grade, p.box, p.to, p.high, p.message);
    }
    // For names, which have no box to tick: the text alone must bring the refusal.
    auto named = [&](int kind, int edit, const char* typed, const char* message) {
        cases.push_back({kind, typed, [=](OpenDialog& o) { o.text(edit, typed); }, message, edit});
    };
    named(ck_horse, 2331, "A&B", "馬名には「&」「:」「|」を使えません。");
    named(ck_horse, 2341, "a:b", "厩舎には「&」「:」「|」を使えません。");
    named(ck_horse, 2344, " x|y ", "生産者には「&」「:」「|」を使えません。");
    named(ck_jockey, 2339, "A&B", "厩舎には「&」「:」「|」を使えません。");
    named(ck_stable, 2331, "a|b", "調教師名には「&」「:」「|」を使えません。");
    named(ck_sire, 2335, "a&b", "父馬には「&」「:」「|」を使えません。");
    // A race name is refused for "&" alone, and the message says so. The other names also exclude
    // ":" and "|".
    named(ck_date, 2349, "a&b", "レース名には「&」を使えません。");
    named(ck_kaisai, 2349, " & ", "レース名には「&」を使えません。");
    // The characters are fine here, but the area is not in the table. The search needs an area's
    // code, so a name without one can't be searched.
    named(ck_sire, 2337, "どこにもない産地", "生産地が見つかりません。一覧から選んでください。");
    for (const Refusal& c : cases) {
        // The last check of the loop asks that the page's section does not exist. It would fail on
        // a section left over from an earlier search.
        forget_profile();
        OpenDialog o(frame(), c.kind);
        ASSERT_TRUE(o.ok);
        c.set(o);
        // Emptied after the controls were set, so that the one box expected below is the refusal's
        // own.
        folder->boxes.clear();
        EXPECT_FALSE(o.page().check_and_store()) << c.what;
        // An ASSERT, since the next line reads boxes[0].
        ASSERT_EQ(folder->boxes.size(), 1u) << c.what;
        EXPECT_EQ(win::cp932_to_utf8(folder->boxes[0].text), win::cp932_to_utf8(c.message)) << c.what;
        EXPECT_EQ(ui::Window::focus(), o.page().item(c.focus)) << c.what;
        // Nothing of the page went to the profile.
        EXPECT_FALSE(win::reg_key_exists(win::profile_section_path(kSections[c.kind]))) << c.what;
    }
    // A value row that is off passes whatever it holds.
    forget_profile();
    OpenDialog o(frame(), ck_jockey);
    // The same 10000 is refused in the cases above. Here box 1333 is off, so the value takes no
    // part in the search and must not stop it.
    o.text(2332, "10000");
    folder->boxes.clear();
    EXPECT_TRUE(o.page().check_and_store());
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(SearchDesk, AGradedPageWithoutANameIsRefused) {
    // No graded name of that grade in the world: nothing to search by.
    start_search("grade-none", [](const fs::path& root) {
        // The world's database is opened directly and changed before the program works with it, so
        // the page finds no name for this grade from the start.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root / "dbf" / "zq3db.mdb").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "delete from ZQSEI1GCODE where GRADE='1'", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    OpenDialog o(frame(), ck_grade);
    // The button of the middle grade, whose names were deleted. Its list must become empty and not
    // keep the names of the grade shown before.
    o.page().button(3973)->click();
    EXPECT_EQ(o.page().combo(1514)->count(), 0);
    folder->boxes.clear();
    EXPECT_FALSE(o.page().check_and_store());
    ASSERT_EQ(folder->texts().size(), 1u);
    EXPECT_EQ(folder->texts()[0], "重賞名を選んでください。");
    EXPECT_EQ(ui::Window::focus(), o.page().item(1514));
}

TEST_F(SearchDesk, ANumberTheExchangeCannotReadStoresAndSearchesNothing) {
    start_search("bad-number");
    OpenDialog o(frame(), ck_horse);
    o.tick(1350);
    // An empty edit is no number at all. This gives another message than a number outside the
    // range, and it comes while the controls are being read.
    o.text(2332, "");
    folder->boxes.clear();
    EXPECT_FALSE(o.page().check_and_store());
    ASSERT_EQ(folder->texts().size(), 1u);
    EXPECT_EQ(folder->texts()[0], "整数を入力してください。");
    EXPECT_FALSE(win::reg_key_exists(win::profile_section_path("Search\\Horse")));
    // No search object was made: the page stopped before prepare_search could have anything to
    // work on.
    EXPECT_EQ(o.page().searches().horse, nullptr);
}

// Stored values may come from anywhere, so the pages must bring them into what their controls can
// show. Some go to the default and others to the nearest end.
TEST_F(SearchDesk, ProfileValuesOutsideTheControlsComeIntoRange) {
    start_search("profile-range");
    auto set = [](const char* section, const char* key, int v) { win::write_profile_int(section, key, v); };
    set("Search\\Horse", "method", 9);
    set("Search\\Horse", "ratemethod1", -3);
    set("Search\\Horse", "sex", 0x7FFFFFFF);
    set("Search\\Jockey", "birthday", 30001231);
    set("Search\\Jockey", "wintype", 5);
    set("Search\\Detail\\Date", "datefrom", 19000101);
    set("Search\\Detail\\Date", "race2", 40);
    set("Search\\Detail\\Kaisai", "place", 12);
    set("Search\\Detail\\Grade", "grade", 7);
    // No window exists yet. The pages have read and corrected their values by the time the dialog
    // object is made, so the members can be checked directly.
    CSearchDlg d(&frame(), ck_horse, rk_horse, 0);
    auto& horse = static_cast<CSearchHorsePg&>(d.page(ck_horse));
    // A list index outside the list goes back to the first entry, 9 as well as the -3 below. It
    // does not go to the nearest one.
    EXPECT_EQ(horse.m_method, 0);
    EXPECT_EQ(horse.m_rateMethod[0], 0);
    // The bits with a control behind them are kept and the rest cleared: 1 for the header and 2, 4
    // and 8 for the boxes make 15.
    EXPECT_EQ(horse.m_sex, 15) << "the header and the three boxes";
    auto& jockey = static_cast<CSearchJockeyPg&>(d.page(ck_jockey));
    win::LocalTime t = win::local_time();
    // The date is built as the pickers hold it: 1 June 2008 would be 2008 * 10000 + 6 * 100 + 1 =
    // 20080601. The stored year 3000 must come down to this day.
    EXPECT_EQ(jockey.m_birthday, t.year * 10000 + t.month * 100 + t.day) << "the picker ends today";
    EXPECT_EQ(jockey.m_winType, 0);
    auto& date = static_cast<CSearchDatePg&>(d.page(ck_date));
    // A date before the data is raised to 1 January of the first season: with 2007 that is
    // 20070000 + 101 = 20070101.
    EXPECT_EQ(date.m_dateFrom, date.m_first * 10000 + 101);
    // The upper race index goes to the last entry, 11 for 12R, so the range stays as wide as it
    // can. The racecourse index 12 below goes back to 0.
    EXPECT_EQ(date.m_race2, 11);
    EXPECT_EQ(static_cast<CSearchKaisaiPg&>(d.page(ck_kaisai)).m_placeIndex, 0);
    EXPECT_EQ(static_cast<CSearchGradePg&>(d.page(ck_grade)).m_grade, 0);
    // A birth date of a younger jockey is there to pick.
    ASSERT_TRUE(d.create_modeless(&frame()));
    // The date control exists only once its page is on show, so the tab has to be changed before
    // it can be asked for.
    select_tab(d, ck_jockey);
    ui::DateTimePicker* birth = d.shown_page().date_time(1830);
    birth->set_date(20050610);
    EXPECT_EQ(birth->date(), 20050610);
    d.destroy();
}

TEST_F(SearchDesk, RecordsArePassedOnlyWhenOneOfTheirGroupsIsOn) {
    start_search("records");
    struct Case {
        int kind;
        const char* what;
        SetupFn set;
        // The four marks that the race search must carry. Track, inside or outside course and
        // distance set dist. Class and weight rule set age. The payouts set bet. Weather and going
        // set pace. The way a race was run and the number of runners set none of them.
        bool dist, age, bet, pace;
    } cases[] = {
        {ck_date, "nothing on", [](OpenDialog&) {}, false, false, false, false},
        {ck_date, "馬場", [](OpenDialog& o) { o.tick(1340), o.tick(1341); }, true, false, false, false},
        {ck_date, "内外", [](OpenDialog& o) { o.tick(1359), o.tick(1360); }, true, false, false, false},
        {ck_date, "距離", [](OpenDialog& o) { o.tick(1364); }, true, false, false, false},
        {ck_date, "クラス", [](OpenDialog& o) { o.tick(1325), o.tick(1326); }, false, true, false, false},
        {ck_kaisai, "別定馬齢ハンデ", [](OpenDialog& o) { o.tick(1352), o.tick(1357); }, false, true, false, false},
        {ck_date, "単勝", [](OpenDialog& o) { o.tick(1365); }, false, false, true, false},
        {ck_grade, "３連単", [](OpenDialog& o) { o.tick(1413); }, false, false, true, false},
        {ck_date, "天気", [](OpenDialog& o) { o.tick(1393), o.tick(1394); }, false, false, false, true},
        {ck_grade, "馬場状態", [](OpenDialog& o) { o.tick(1370), o.tick(1371); }, false, false, false, true},
        {ck_date, "展開 and 出走頭数 alone", [](OpenDialog& o) { o.tick(1375), o.tick(1376), o.tick(1363); }, false,
         false, false, false},
    };
    for (const Case& c : cases) {
        forget_profile();
        OpenDialog o(frame(), c.kind);
        c.set(o);
        // An ASSERT, because the race object read below exists only after the check and
        // prepare_search have both passed.
        ASSERT_TRUE(o.page().check_and_store()) << c.what;
        ASSERT_EQ(o.page().prepare_search(1), 1) << c.what;
        KSearchDetailRace& r = *o.page().searches().race;
        EXPECT_EQ(r.hasdist, c.dist) << c.what;
        EXPECT_EQ(r.hasage, c.age) << c.what;
        EXPECT_EQ(r.hasbet, c.bet) << c.what;
        EXPECT_EQ(r.haspace, c.pace) << c.what;
    }
}

TEST_F(SearchDesk, DefaultsLimitsAndTheRunnerBoxAsGiven) {
    start_search("defaults");
    // Needed before the dialog is made: with stored values the pages would show those and not
    // their defaults.
    forget_profile();
    CSearchDlg d(&frame(), ck_horse, rk_horse, 0);
    auto& date = static_cast<CSearchDatePg&>(d.page(ck_date));
    // The seasons of the test world. They give the default dates below, 1 January of the first to
    // 31 December of the last.
    EXPECT_EQ(date.m_first, 2007);
    EXPECT_EQ(date.m_last, 2008);
    EXPECT_EQ(date.m_dateFrom, 20070101);
    EXPECT_EQ(date.m_dateTo, 20081231);
    // List indexes, not numbers: 11 stands for 12R and 16 for 18 runners, so the defaults reach to
    // the end of both lists.
    EXPECT_EQ(date.m_race2, 11);
    EXPECT_EQ(date.m_tosu2, 16);
    EXPECT_EQ(date.m_distFrom, 1000);
    EXPECT_EQ(date.m_distTo, 5000);
    // The highest default for each payout row on the date page. The meeting page starts from other
    // values: rows 3 and 4 have 999999 there instead of 9999999, and the last row 999999999
    // instead of 99999999. The tables must not be merged.
    const int date_to[] = {999999, 999999, 999999, 9999999, 9999999, 9999999, 9999999, 99999999};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(date.m_payFrom[i], 100) << i;
        EXPECT_EQ(date.m_payTo[i], date_to[i]) << i;
    }
    auto& kaisai = static_cast<CSearchKaisaiPg&>(d.page(ck_kaisai));
    EXPECT_EQ(kaisai.m_year, 2008);
    EXPECT_EQ(kaisai.m_kaiTo, 8);
    EXPECT_EQ(kaisai.m_dayTo, 7);
    EXPECT_EQ(kaisai.m_payTo[3], 999999);
    EXPECT_EQ(kaisai.m_payTo[4], 999999);
    EXPECT_EQ(kaisai.m_payTo[7], 999999999);
    EXPECT_EQ(static_cast<CSearchGradePg&>(d.page(ck_grade)).m_payTo[7], 999999999);
    EXPECT_EQ(static_cast<CSearchJockeyPg&>(d.page(ck_jockey)).m_birthday, 20080601);
    EXPECT_EQ(static_cast<CStableSearchPage&>(d.page(ck_stable)).m_birthday, 20080601);
    EXPECT_EQ(static_cast<CSearchSirePg&>(d.page(ck_sire)).m_year, 2008);
    // Edit limits count CP932 bytes.
    ASSERT_TRUE(d.create_modeless(&frame()));
    // 34 bytes hold 17 characters of two bytes each, or 34 narrow ones.
    EXPECT_EQ(d.shown_page().edit(2331)->limit(), 34);
    EXPECT_EQ(d.shown_page().edit(2335)->limit(), 6);
    // 出走頭数 switches both runner lists on every race page.
    for (int k : {ck_date, ck_kaisai, ck_grade}) {
        select_tab(d, k);
        CSearchPage& p = d.shown_page();
        if (k == ck_date) {
            EXPECT_EQ(p.edit(2349)->limit(), 30);
        }
        // The runner box is off in the defaults, so one click turns it on. Both lists must follow
        // it, as either one alone would leave half a range.
        EXPECT_FALSE(p.item(1520)->enabled()) << k;
        EXPECT_FALSE(p.item(1522)->enabled()) << k;
        p.button(1363)->click();
        EXPECT_TRUE(p.item(1520)->enabled()) << k;
        EXPECT_TRUE(p.item(1522)->enabled()) << k;
    }
    d.destroy();
}

// Every race page's payout rows: each box names its bet kind.
TEST_F(SearchDesk, ThePayoutBoxesNameTheirKinds) {
    start_search("payout-boxes");
    const std::pair<int, const char*> boxes[] = {{1365, "単勝"}, {1366, "複勝"}, {1367, "枠連"},
                                                 {1368, "馬連"}, {1369, "ワイド"}, {1401, "馬単"},
                                                 {1402, "３連複"}, {1413, "３連単"}};
    // The three race pages have the same ids for these boxes, so one table serves them all and a
    // label exchanged on one page shows.
    for (int k : {ck_date, ck_kaisai, ck_grade}) {
        OpenDialog o(frame(), k);
        ASSERT_TRUE(o.ok) << k;
        for (const auto& [id, name] : boxes) EXPECT_EQ(o.page().item_text(id), name) << k << " " << id;
    }
}

// ---------------------------------------------------------------------------
// The dialog's flows, through the menu commands and the modal loop.

class SearchDialog : public SearchDesk {
protected:
    // Runs the command with the dialog worked by fn.
    void run(int command, const std::function<void(CSearchDlg&)>& fn) {
        // Tells whether the dialog came up at all. Without it a command that did nothing would
        // pass, since none of the checks in fn would run.
        bool ran = false;
        when_open<CSearchDlg>([&](CSearchDlg& d) {
            ran = true;
            fn(d);
            // Ends the modal loop if fn left the dialog open, or run_command would not come back.
            // A test that wants to know whether a search closed the dialog must read visible()
            // inside fn.
            if (d.visible()) d.button(ui::id::cancel)->click();
        });
        frame().run_command(command);
        EXPECT_TRUE(ran);
    }
    static void type(CSearchDlg& d, int id, const std::string& text) { d.shown_page().set_item_text(id, text); }
    static void click(CSearchDlg& d, int id) { d.shown_page().button(id)->click(); }
    // Presses 検索. The dialog may be closed when this returns, depending on the hits and on
    // CLOSEDLG.
    static void search(CSearchDlg& d) { d.button(ui::id::ok)->click(); }
    std::vector<std::string> texts() const { return folder->texts(); }
};

TEST_F(SearchDialog, CtrlHToCtrlGOpenTheDialogOnTheirTabs) {
    start_search("keys");
    frame().show();
    const std::pair<char, int> keys[] = {{'H', ck_horse}, {'S', ck_sire},   {'J', ck_jockey}, {'T', ck_stable},
                                         {'N', ck_date},  {'K', ck_kaisai}, {'G', ck_grade}};
    for (auto [key, kind] : keys) {
        // -1 is no kind, so the wait below can tell that the dialog has been seen.
        int shown = -1, listed = -1;
        when_open<CSearchDlg>([&](CSearchDlg& d) {
            shown = d.m_nConditionKind;
            listed = d.combo(CSearchDlg::IDC_RESULT_KIND)->cur_sel();
            d.button(ui::id::cancel)->click();
        });
        // Qt's key codes for the letters are the capital letters' own ASCII values, which is why a
        // char can be cast.
        QTest::keyClick(frame().widget(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        // The wait runs the event loop until the hook has noted the kind, for at most five
        // seconds. A shortcut that opens nothing fails here and does not hang.
        ASSERT_TRUE(desktest::loop_until([&] { return shown >= 0; }, 5000)) << key;
        EXPECT_EQ(shown, kind) << key;
        // The first four tabs list their own kind. The three race tabs all start with races as the
        // result.
        EXPECT_EQ(listed, kind < ck_date ? kind : rk_race) << key;
    }
}

// The 日付 page by keyboard: from the tabs, Tab goes into the page: the
// first date, the second and the check box "月は指定範囲内のみ検索", one press
// each (a date is one Tab stop, not one for each of its three parts).
TEST_F(SearchDialog, EachDateIsOneTabStop) {
    start_search("date-tabs");
    frame().show();
    std::vector<int> reached;
    run(tfdesk::ID_SEARCH_DATE, [&](CSearchDlg& d) {
        ASSERT_EQ(d.m_nConditionKind, ck_date);
        d.item(CSearchDlg::IDC_TAB)->widget()->setFocus(Qt::OtherFocusReason);
        guitest::app().process_events();
        // The control a focused widget belongs to (a date's inner editor
        // counts as the date).
        auto id_of = [](QWidget* w) {
            // A date has an inner editor that takes the focus. The lookup finds the control around
            // it, so the inner editor is noted under the date's id; 0 means that no control was
            // found.
            ui::Window* at = ui::Window::from_widget(w);
            return at ? at->id() : 0;
        };
        // Stops at the months box, or after 12 presses if that is never reached. reached is tested
        // for empty first, since back() needs an element.
        for (int i = 0; i < 12 && (reached.empty() || reached.back() != CSearchDatePg::IDC_MONTHS); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            guitest::app().process_events();
            reached.push_back(id_of(QApplication::focusWidget()));
        }
    });
    // Exactly three stops. If the parts of a date each took a press, the same id would stand here
    // several times in a row.
    EXPECT_EQ(reached, (std::vector<int>{CSearchDatePg::IDC_FROM, CSearchDatePg::IDC_TO, CSearchDatePg::IDC_MONTHS}));
}

// Tab from the tab row goes into the page on show, on every tab: its first
// control, the next; Shift+Tab back to the row. From the dialog's close box
// Shift+Tab goes back into the page, and Tab from there on through the
// dialog's own controls (the result kind, 検索, ｷｬﾝｾﾙ) round to the row. Each
// tab is turned by Right on the row, as a person does.
TEST_F(SearchDialog, TabFromTheTabRowGoesIntoThePageOnShowOnEveryTab) {
    start_search("tab-road");
    frame().show();
    struct Page {
        int kind;
        const char* tab;
        int first, second;  // the page's first two controls that take Tab
    };
    // In the order of the tabs, since the test moves from one to the next with a single Right. A
    // page in the wrong place would fail the check of the kind.
    const Page pages[] = {
        {ck_horse, "horse", CSearchHorsePg::IDC_NAME, CSearchHorsePg::IDC_MATCH},
        {ck_sire, "sire", CSearchSirePg::IDC_NAME, CSearchSirePg::IDC_MATCH},
        {ck_jockey, "jockey", CSearchJockeyPg::IDC_NAME, CSearchJockeyPg::IDC_MATCH},
        {ck_stable, "stable", CStableSearchPage::IDC_NAME, CStableSearchPage::IDC_MATCH},
        {ck_date, "date", CSearchDatePg::IDC_FROM, CSearchDatePg::IDC_TO},
        {ck_kaisai, "meeting", CSearchKaisaiPg::IDC_YEAR, CSearchKaisaiPg::IDC_PLACE_LIST},
        // ＧⅠ to ＧⅢ are one group and one Tab stop; then the race's name.
        {ck_grade, "graded", CSearchGradePg::IDC_G1, CSearchGradePg::IDC_NAMES},
    };
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        // The focus checks ask the application for its focus widget, and it has one only in an
        // active window.
        QApplication::setActiveWindow(d.widget());
        ui::Window* row = d.item(CSearchDlg::IDC_TAB);
        // Where the keyboard is, as a person reads it.
        auto where = [&]() -> std::string {
            ui::Window* w = ui::Window::from_widget(QApplication::focusWidget());
            if (!w) return "nothing";
            // Counts as the page only when the control belongs to the page on show. Focus that
            // went to another window is reported as elsewhere or as part of the dialog, so a
            // failure tells where it landed.
            if (w->parent() == &d.shown_page()) return "page " + std::to_string(w->id());
            if (w->parent() != &d) return "elsewhere " + std::to_string(w->id());
            switch (w->id()) {
                case CSearchDlg::IDC_TAB: return "row";
                case CSearchDlg::IDC_CLOSE: return "close";
                case CSearchDlg::IDC_RESULT_KIND: return "kind";
                case ui::id::ok: return "検索";
                case ui::id::cancel: return "ｷｬﾝｾﾙ";
                default: return "dialog " + std::to_string(w->id());
            }
        };
        // Sends Tab to whatever has the focus now, lets the move take effect and answers the new
        // place. Each call therefore goes on from the last one.
        auto press = [&](Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
            guitest::app().process_events();
            return where();
        };
        auto page = [](int id) { return "page " + std::to_string(id); };
        for (const Page& p : pages) {
            const std::string tab = p.tab;
            // The dialog was opened on the horse tab, so the first page needs no move.
            if (p.kind != ck_horse) {
                row->set_focus();
                QTest::keyClick(row->widget(), Qt::Key_Right);
                guitest::app().process_events();
            }
            ASSERT_EQ(d.m_nConditionKind, p.kind) << tab;
            row->set_focus();
            guitest::app().process_events();
            ASSERT_EQ(where(), "row") << tab;
            EXPECT_EQ(press(), page(p.first)) << tab << ": the first Tab from the row";
            save(d, std::string("tab_into_") + p.tab + ".png");
            EXPECT_EQ(press(), page(p.second)) << tab;
            EXPECT_EQ(press(Qt::ShiftModifier), page(p.first)) << tab;
            EXPECT_EQ(press(Qt::ShiftModifier), "row") << tab;
            d.item(CSearchDlg::IDC_CLOSE)->set_focus();
            const std::string last = press(Qt::ShiftModifier);
            // Which control comes last differs from page to page, so only the start of the text is
            // compared: rfind with position 0 finds "page " at the front or not at all.
            EXPECT_EQ(last.rfind("page ", 0), 0u) << tab << ": Shift+Tab from the close box went to " << last;
            // A braced list is evaluated from left to right, so these are five presses one after
            // the other.
            const std::vector<std::string> on = {press(), press(), press(), press(), press()};
            EXPECT_EQ(on, (std::vector<std::string>{"close", "kind", "検索", "ｷｬﾝｾﾙ", "row"})) << tab;
        }
    });
}

TEST_F(SearchDialog, AnOwnKindSingleHitOpensTheEntryAndNoResultWindow) {
    start_search("single-own");
    // Set before the dialog opens, because its check box shows the stored option.
    desktest::DeskFolder::set_option("CLOSEDLG", 1);
    bool still_open = true;
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        EXPECT_EQ(d.button(CSearchDlg::IDC_CLOSE)->check(), 1);
        type(d, 2331, "Qz'1");
        // Index 2 is the exact match, so that one horse alone is found.
        d.shown_page().combo(1514)->set_cur_sel(2);
        search(d);
        // Read inside the lambda, straight after the search. Later it would say nothing, since
        // run() closes a dialog that is still open.
        still_open = d.visible();
    });
    // One window and not two: when the result kind is the page's own kind, a single hit opens the
    // horse directly and no list of one row.
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0].kind, 1);
    EXPECT_EQ(opened()[0].code, horse_code(0));
    EXPECT_FALSE(still_open) << "CLOSEDLG closes it";
    EXPECT_TRUE(texts().empty());
}

TEST_F(SearchDialog, ACrossKindSingleHitOpensTheEntryAndAResultWindowOfOneRow) {
    start_search("single-cross");
    desktest::DeskFolder::set_option("CLOSEDLG", 0);
    // A horse of the world with one run, and that race.
    auto one =
        sql("select UMACD, max(RACECD) from ZQSEI2 where UMACD in (select UMACD from ZQHORSE) group by UMACD "
            "having count(*) = 1 order by UMACD limit 1");
    // The statement picks a horse with exactly one run, so max(RACECD) is simply that run's race.
    // Without such a horse the test has nothing to work on.
    ASSERT_EQ(one.size(), 1u);
    std::string code = *one[0][0], race = *one[0][1];
    std::string name = column("select KBAMEI from ZQHORSE where UMACD='" + code + "'").at(0);
    // The search goes by name, so the name must belong to one horse alone. With a namesake there
    // could be more hits than the one race.
    ASSERT_EQ(column("select count(*) from ZQHORSE where KBAMEI='" + name + "'").at(0), "1");
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        type(d, 2331, name);
        d.shown_page().combo(1514)->set_cur_sel(2);
        d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(rk_race);
        search(d);
        EXPECT_TRUE(d.visible()) << "CLOSEDLG off";
    });
    ASSERT_EQ(opened().size(), 2u);
    // The race itself comes first and then the list window with the race as its one row. A search
    // for the page's own kind opens the entry only.
    EXPECT_EQ(opened()[0].kind, 6);
    EXPECT_EQ(opened()[0].code, race);
    EXPECT_EQ(opened()[1].kind, 17);
    EXPECT_EQ(opened()[1].hits, 1);
    EXPECT_EQ(opened()[1].rows, std::vector<std::string>{race});
}

TEST_F(SearchDialog, NoHitsKeepTheDialogWithItsMessage) {
    start_search("no-hits");
    run(ID_SEARCH_JOCKEY, [&](CSearchDlg& d) {
        type(d, 2331, "存在しない騎手");
        search(d);
        EXPECT_TRUE(d.visible());
    });
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "検索件数は 0件でした") << "the jockey page's text has no 。";
    // Emptied between the two searches, so that each finds exactly its own message.
    folder->boxes.clear();
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        type(d, 2331, "存在しない馬");
        search(d);
        EXPECT_TRUE(d.visible());
    });
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "検索件数は 0件でした。");
    EXPECT_TRUE(opened().empty());
}

TEST_F(SearchDialog, CloseBoxOffKeepsTheDialogAndASecondSearchMakesNewObjects) {
    start_search("second-search");
    desktest::DeskFolder::set_option("CLOSEDLG", 1);
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        // The box is turned off in the open dialog although the option was stored as 1. The dialog
        // must go by the box, and the option reads 0 afterwards.
        d.button(CSearchDlg::IDC_CLOSE)->set_check(0);
        type(d, 2331, "Qz");
        search(d);
        ASSERT_TRUE(d.visible());
        // The result window now owns the search object. If the page kept it too, the second search
        // would change what the first window shows, so the page has to make a new one.
        EXPECT_EQ(d.shown_page().searches().horse, nullptr) << "the window took the page's object";
        type(d, 2331, "Qz%");
        search(d);
        EXPECT_TRUE(d.visible());
    });
    EXPECT_EQ(desktest::DeskFolder::option("CLOSEDLG", -1), 0);
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0].hits, 7);
    // The typed "%" is part of the name and finds two horses. As a wildcard it would find the
    // seven of the first search again.
    EXPECT_EQ(opened()[1].hits, 2) << "ｑｚ％ as text, not a wildcard";
    EXPECT_EQ(opened()[0].lines.at(0), " 'Qz' 前方一致");
}

TEST_F(SearchDialog, TabChangesFollowTheResultKindUnlessNarrowing) {
    start_search("tabs");
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        ui::ComboBox* kinds = d.combo(CSearchDlg::IDC_RESULT_KIND);
        // Jumps back and forth between the kinds, so the result list has to change from races to a
        // kind of its own and back again.
        for (int k : {ck_sire, ck_kaisai, ck_grade, ck_stable, ck_date}) {
            select_tab(d, k);
            EXPECT_EQ(d.m_nConditionKind, k);
            EXPECT_EQ(kinds->cur_sel(), k < ck_date ? k : rk_race);
            EXPECT_EQ(&d.shown_page(), &d.page(k));
            EXPECT_TRUE(d.page(k).is_created());
            // The other pages keep their values in their members, but their windows must be gone:
            // the pages use the same control ids.
            for (int other = 0; other < ck_count; ++other) {
                if (other != k) {
                    EXPECT_FALSE(d.page(other).is_created()) << "one page window at a time";
                }
            }
        }
    });
    // With a narrowing the result kind is fixed by the list that is being narrowed, so its combo
    // is disabled and the close box hidden. A change of tab must leave the kind alone.
    OpenDialog o(frame(), ck_horse, rk_runners, 18);
    EXPECT_EQ(o.d.text(), "絞込み検索");
    EXPECT_FALSE(o.d.combo(CSearchDlg::IDC_RESULT_KIND)->enabled());
    EXPECT_FALSE(o.d.item(CSearchDlg::IDC_CLOSE)->visible());
    select_tab(o.d, ck_date);
    EXPECT_EQ(o.d.combo(CSearchDlg::IDC_RESULT_KIND)->cur_sel(), rk_runners);
    EXPECT_EQ(o.d.m_nResultKind, rk_runners);
}

TEST_F(SearchDialog, NarrowingToManyOneAndNone) {
    start_search("narrowing");
    desktest::DeskFolder::set_option("CLOSEDLG", 0);
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        type(d, 2331, "Qz");
        search(d);
    });
    // The narrowing needs a result window to start from, and this one with its seven horses is it.
    ASSERT_EQ(opened().size(), 1u);
    ASSERT_EQ(opened()[0].hits, 7);
    EXPECT_TRUE(desktest::enabled(frame(), ID_NARROW_SEARCH));
    // Kept for the last check: the narrowings below close or stay open by their own rule and must
    // leave the option as it is.
    const int closed = desktest::DeskFolder::option("CLOSEDLG", -1);
    // Many: 牡 of every sex is all seven.
    bool open_after = true;
    run(ID_NARROW_SEARCH, [&](CSearchDlg& d) {
        // The dialog takes the kind of the window it narrows, 13 for the list of horses.
        EXPECT_EQ(d.m_nNarrow, 13);
        EXPECT_EQ(d.text(), "絞込み検索");
        // The box ticked is the sex that gives S=1, which all seven have, so the narrowing finds
        // the same number again.
        click(d, 1314);
        click(d, 1316);
        search(d);
        open_after = d.visible();
    });
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[1].kind, 13);
    EXPECT_EQ(opened()[1].hits, 7);
    // CLOSEDLG is 0 here, which keeps an ordinary search open. A narrowing with hits closes
    // without regard to it.
    EXPECT_FALSE(open_after) << "a narrowing with hits closes";
    // One: the exact name opens the horse and closes.
    run(ID_NARROW_SEARCH, [&](CSearchDlg& d) {
        // Searched as an exact match, so the one horse left is opened itself, kind 1, and no
        // further list. Its code is horse_code(2) because the codes count from 0.
        type(d, 2331, "Qz_3");
        d.shown_page().combo(1514)->set_cur_sel(2);
        search(d);
        open_after = d.visible();
    });
    ASSERT_EQ(opened().size(), 3u);
    EXPECT_EQ(opened()[2].kind, 1);
    EXPECT_EQ(opened()[2].code, horse_code(2));
    EXPECT_FALSE(open_after);
    // None: the message, and the dialog stays. The list window again active.
    for (CZqFrame* c : frame().zq_children())
        if (c->m_kind == 13) frame().mdi_activate(c);
    // The horse opened in the step before had become the active window. The command goes by the
    // active window, so a list must be in front again before it can run.
    ASSERT_TRUE(desktest::enabled(frame(), ID_NARROW_SEARCH));
    folder->boxes.clear();
    run(ID_NARROW_SEARCH, [&](CSearchDlg& d) {
        type(d, 2331, "Qy");
        search(d);
        open_after = d.visible();
    });
    EXPECT_TRUE(open_after);
    // Still the three from before: a narrowing without hits opens nothing.
    EXPECT_EQ(opened().size(), 3u);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "検索件数は 0件でした。");
    EXPECT_EQ(desktest::DeskFolder::option("CLOSEDLG", -1), closed) << "narrowing never writes CLOSEDLG";
}

TEST_F(SearchDialog, WithoutAResultWindowTheDialogKeepsItsObjects) {
    start_search("no-result-window");
    // The program's table with a result kind whose window is not there.
    std::vector<WindowKindRow> table(window_kinds().begin(), window_kinds().end());
    // Works on a copy of the program's table. Kind 18, the runners, loses the function that would
    // make its window.
    for (WindowKindRow& r : table)
        if (r.kind == 18) r.by_block = nullptr;
    frame().set_kind_table(table);
    desktest::DeskFolder::set_option("CLOSEDLG", 0);
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        type(d, 2331, "Qz");
        d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(rk_runners);
        search(d);
        // A window that opens takes over its search object. Here none did, so the dialog must
        // still hold both the runners' search and the page's own one, or they would belong to
        // nobody.
        EXPECT_NE(d.m_cross.runners, nullptr) << "nothing adopted it";
        EXPECT_NE(d.shown_page().searches().horse, nullptr);
    });
    EXPECT_TRUE(texts().empty()) << "nothing said";
}

TEST(SearchRunnerQuestion, AsksAboveTenThousand) {
    const struct {
        int runners;
        bool asks;
    } cases[] = {{0, false}, {9999, false}, {10000, false}, {10001, true}, {500000, true}};
    // The limit itself is still allowed: 10000 does not ask, 10001 does.
    for (auto c : cases) EXPECT_EQ(CSearchDlg::asks_before(c.runners), c.asks) << c.runners;
}

// The season's runners made exactly n: runner rows copied onto one race.
void runners_in_all(const fs::path& root, int n) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root / "dbf" / "zq3db.mdb").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Counts only runners whose race is in the table of races, as a search by date would find
    // them. The test checks its number with the same join.
    sqlite3_prepare_v2(db, "select count(*) from ZQSEI2 join ZQSEI1 on ZQSEI1.RACECD=ZQSEI2.RACECD", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    int have = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    // The two odd races add six runners once registered.
    int more = n - have - 6;
    ASSERT_GT(more, 0);
    // The recursive part counts from 1 to more, and each number gives one row. The horse code is 8
    // and six digits, 8000001 onwards, so no two added rows have the same code. They all hang on
    // one race, which must exist for the join to count them.
    std::string sql =
        "with recursive k(i) as (select 1 union all select i + 1 from k where i < " + std::to_string(more) +
        ") insert into ZQSEI2 (RACECD, UMACD, NE, NEGAHI, UMABAN, KBAMEI, BKISYCD, BKYUSCD, SYUBOCD) select "
        "'002008010601', printf('8%06d', i), 2008, 20080106, 99, 'pad', '99999', '99999', '9999999' from k";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_close(db);
}

class SearchDialogRunners : public SearchDialog, public ::testing::WithParamInterface<int> {};

// Runs once for each number of runners. Up to the limit the list must open without a question.
// Above it the first run answers No and the second Yes.
TEST_P(SearchDialogRunners, TheWholeSeasonAsRunnersAsksOnlyAboveTenThousand) {
    const int n = GetParam();
    start_search("runners-" + std::to_string(n), [n](const fs::path& root) { runners_in_all(root, n); });
    // The hook below holds this by reference, so the change to id_yes later on takes effect
    // without a new hook.
    int answer = win::id_no;
    std::vector<std::string> questions;
    // Checked first, since a total that missed n by one would test the wrong side of the limit.
    ASSERT_EQ(column("select count(*) from ZQSEI2 join ZQSEI1 on ZQSEI1.RACECD=ZQSEI2.RACECD").at(0),
              std::to_string(n));
    // Takes the place of the fixture's hook to answer the question itself. Every other box is
    // still noted in folder->boxes with its default answer, so the checks for unexpected messages
    // keep working.
    auto previous =
        win::set_message_box_hook([&](void*, std::string_view text, std::string_view caption, unsigned flags) {
            if (caption == "確認") {
                questions.emplace_back(text);
                EXPECT_EQ(flags & win::mb_defmask, win::mb_defbutton2) << "No is the default";
                return answer;
            }
            folder->boxes.push_back({std::string(text), std::string(caption), flags});
            return win::default_answer(flags);
        });
    // The whole span of both seasons, so every runner in the world is found.
    auto season = [&](CSearchDlg& d) {
        select_tab(d, ck_date);
        d.shown_page().date_time(1830)->set_date(20070101);
        d.shown_page().date_time(1831)->set_date(20081231);
        d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(rk_runners);
        search(d);
    };
    bool open_after = false;
    run(ID_SEARCH_DATE, [&](CSearchDlg& d) {
        season(d);
        open_after = d.visible();
    });
    if (n > 10000) {
        ASSERT_EQ(questions.size(), 1u);
        char want[512];
        std::snprintf(
            want, sizeof want,
            "検索件数が %d で10,000件を越えました。\n検索には時間がかかる可能性があります。\nまた、10,000件以上の結果を戦歴集計することはできません。\n続行しますか？",
            n);
        EXPECT_EQ(questions[0], want);
        // The question comes before any window is made, so No leaves nothing to clean up and the
        // user can change the conditions in the dialog.
        EXPECT_TRUE(opened().empty()) << "No: nothing opened";
        EXPECT_TRUE(open_after) << "No keeps the dialog";
        EXPECT_TRUE(folder->boxes.empty());
        answer = win::id_yes;
        run(ID_SEARCH_DATE, season);
        ASSERT_EQ(questions.size(), 2u);
    } else {
        EXPECT_TRUE(questions.empty());
    }
    // Both branches arrive here with one window: without a question from the first run, with one
    // from the second run after Yes.
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0].kind, 18);
    EXPECT_EQ(opened()[0].hits, n);
    // The hook refers to locals of this test, so it must be taken out before they go.
    win::set_message_box_hook(previous);
}

// The last number that passes without a question and the first that asks.
INSTANTIATE_TEST_SUITE_P(AtTheLimit, SearchDialogRunners, ::testing::Values(10000, 10001));

// ---------------------------------------------------------------------------

TEST_F(SearchDialog, ResultsAgainstSql) {
    start_search("against-sql");
    desktest::DeskFolder::set_option("CLOSEDLG", 0);
    // The order of the rows is not compared, only which ones there are. The argument is a copy, so
    // the window's own record stays as it was.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Two capital digits for each byte, as SQLite's hex() writes them. Comparing in this form
    // keeps a typed "%" or "_" from working as a wildcard in LIKE: the only wildcard is the one
    // added at the end.
    auto hex = [](const std::string& s) {
        std::string h;
        char b[3];
        for (unsigned char c : s) std::snprintf(b, sizeof b, "%02X", c), h += b;
        return h;
    };
    // Horses by prefix, and by a prefix holding "%".
    for (const char* typed : {"Qz", "Qz%", "Qz_"}) {
        // Each search is judged by what it alone opened.
        opened().clear();
        run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
            type(d, 2331, typed);
            search(d);
        });
        std::vector<std::string> want =
            column("select UMACD from ZQHORSE where hex(KBAMEI) like '" + hex(wide(typed)) + "%'");
        ASSERT_GE(want.size(), 1u) << typed;
        // One hit opens the horse itself, which has a code and no list of rows, so the two
        // outcomes are compared in different ways.
        if (want.size() == 1) {
            ASSERT_EQ(opened().size(), 1u);
            EXPECT_EQ(opened()[0].code, want[0]) << typed;
        } else {
            ASSERT_EQ(opened().size(), 1u) << typed;
            EXPECT_EQ(sorted(opened()[0].rows), sorted(want)) << typed;
        }
    }
    // Jockeys of a region: 美浦.
    opened().clear();
    run(ID_SEARCH_JOCKEY, [&](CSearchDlg& d) {
        click(d, 1321);
        click(d, 1322);
        search(d);
    });
    ASSERT_EQ(opened().size(), 1u);
    // Box 1322 gives P=2 on the jockey page, and 2 is also the value in the table's region column.
    EXPECT_EQ(sorted(opened()[0].rows), sorted(column("select BKISYCD from ZQJOCKEY where TOUZAI='2'")));
    // With one jockey the entry would open in place of the list, and the comparison above would
    // look at no rows.
    EXPECT_GT(opened()[0].rows.size(), 1u);
    // The races of a date range at one racecourse.
    opened().clear();
    run(ID_SEARCH_DATE, [&](CSearchDlg& d) {
        // The dates are typed in reverse. The statement below has them in order, so this also
        // shows that the search itself swaps them.
        d.shown_page().date_time(1830)->set_date(20080106);
        d.shown_page().date_time(1831)->set_date(20071229);
        click(d, 1314);
        // Box 1322 is 京都, and the first two characters of a race code are the racecourse, 00 for
        // this one.
        click(d, 1322);
        search(d);
    });
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(sorted(opened()[0].rows),
              sorted(column("select RACECD from ZQSEI1 where NEGAHI between 20071229 and 20080106 and "
                            "substr(RACECD,1,2)='00'")));
    // A graded race's runnings: 京都金杯 of 2007 and 2008.
    opened().clear();
    run(ID_SEARCH_GRADE, [&](CSearchDlg& d) {
        d.shown_page().button(3974)->click();
        ui::ComboBox* names = d.shown_page().combo(1514);
        // The position in the list depends on the world, so the name is looked up. This has to
        // come after the grade button, which fills the list.
        names->set_cur_sel(names->find_exact("京都金杯"));
        search(d);
    });
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(sorted(opened()[0].rows), sorted(column("select RACECD from ZQSEI1 where TOKU15='京都金杯'")));
    EXPECT_EQ(opened()[0].rows.size(), 2u);
    EXPECT_EQ(opened()[0].lines.at(0), " ＧⅢ");
    EXPECT_EQ(opened()[0].lines.at(1), " 京都金杯");
}

// Every statement the driver's SQLite starts while it lives.
class StatementTrace {
public:
    // Hooks into the connection the program itself uses, so it sees what really arrives at SQLite.
    // With a null handle it does nothing, and active() tells the test.
    explicit StatementTrace(void* db) : db_(static_cast<sqlite3*>(db)) {
        if (db_) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::seen, this);
    }
    ~StatementTrace() {
        // SQLite keeps the pointer to this object, so the hook must be removed before the object
        // goes. A later statement would otherwise write into freed memory.
        if (db_) sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    }
    bool active() const { return db_ != nullptr; }
    std::vector<std::string> texts;

private:
    // The text given here is the statement as it was prepared, with its placeholders. Bound values
    // do not show, so a typed name found in it was put into the SQL text itself.
    static int seen(unsigned, void* self, void*, void* text) {
        if (text) static_cast<StatementTrace*>(self)->texts.emplace_back(static_cast<const char*>(text));
        return 0;
    }
    // Borrowed from the driver: the destructor takes the hook off and leaves the connection open.
    sqlite3* db_;
};

TEST_F(SearchDialog, NoTypedNameReachesAnyStatementText) {
    start_search("trace");
    desktest::DeskFolder::set_option("CLOSEDLG", 0);
    StatementTrace trace(odbc::sqlite_handle(get_current_hdbc()));
    // Without the hook no text would be noted, and the search for typed names would pass without
    // having looked at anything.
    ASSERT_TRUE(trace.active()) << "the driver does not run this program's SQLite";
    // A horse search with names of every kind.
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        // These conditions together match no horse, so this search opens no window, but its
        // statements run and are traced like the others.
        type(d, 2331, "Qz%");
        type(d, 2339, "Qf'1");
        type(d, 2341, "Qs%2");
        type(d, 2342, "Qz_3");
        search(d);
        // The other names are emptied, so "Qz%" alone remains and the search for runners has hits.
        type(d, 2339, "");
        type(d, 2341, "");
        type(d, 2342, "");
        d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(rk_runners);
        search(d);
    });
    // A stable search, a race-name search and a narrowing.
    run(ID_SEARCH_STABLE, [&](CSearchDlg& d) {
        type(d, 2331, "Qs'");
        search(d);
    });
    run(ID_SEARCH_DATE, [&](CSearchDlg& d) {
        d.shown_page().date_time(1830)->set_date(20070101);
        d.shown_page().date_time(1831)->set_date(20081231);
        type(d, 2349, "Qr'%_");
        search(d);
    });
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        type(d, 2331, "Qz");
        search(d);
    });
    run(ID_NARROW_SEARCH, [&](CSearchDlg& d) {
        type(d, 2341, "Qs'1");
        search(d);
    });
    std::string kinds;
    for (const Opened& o : opened()) kinds += std::to_string(o.kind) + " ";
    // Shows that the searches really ran to their end. The stable and the race were single hits
    // and opened as entries, 4 and 6. The horses and their narrowing are both lists, 13.
    EXPECT_EQ(kinds, "18 4 6 13 13 ") << "runners, a stable, a race, the horses and their narrowing";
    ASSERT_GT(trace.texts.size(), 10u);
    std::vector<std::string> typed = {"Qz", "Qf'1", "Qs%2", "Qz_3", "Qs'", "Qr'%_", "Qs'1"};
    // Adds the wide form of each name, since own names are searched in that form. The loop goes
    // over a copy, because push_back may move the vector's elements while it is being read.
    for (const std::string& t : std::vector<std::string>(typed)) typed.push_back(wide(t));
    // The escaped forms the older texts carried.
    typed.insert(typed.end(), {"Qs!%2", "Qz!_3", "Qr''", "Qs''"});
    for (const std::string& text : trace.texts)
        for (const std::string& t : typed) ASSERT_EQ(text.find(t), std::string::npos) << t << " in " << text;
}

TEST_F(SearchDialog, TheProfileIsWrittenOnlyAfterAPassingCheckAndANewDialogShowsIt) {
    start_search("profile");
    forget_profile();
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        type(d, 2331, "Qz");
        // The name before it is good, but one refused group must keep the whole page out of the
        // profile, and the section must not even be created.
        click(d, 1314);  // 性別 without a box: refused
        search(d);
        EXPECT_FALSE(win::reg_key_exists(win::profile_section_path("Search\\Horse")));
        click(d, 1316);
        d.shown_page().combo(1514)->set_cur_sel(1);
        click(d, 1353);
        type(d, 2335, "321");
        type(d, 2343, "Qs%2");
        search(d);
    });
    EXPECT_EQ(win::get_profile_string("Search\\Horse", "name", "?"), "Qz");
    EXPECT_EQ(win::get_profile_int("Search\\Horse", "method", -1), 1);
    // One number holds the whole group: 1 for the header box and 4 for box 1316, together 5. The
    // box between them, 1315, would be 2.
    EXPECT_EQ(win::get_profile_int("Search\\Horse", "sex", -1), 1 | 4);
    EXPECT_EQ(win::get_profile_int("Search\\Horse", "prize", -1), 1);
    EXPECT_EQ(win::get_profile_int("Search\\Horse", "prize1", -1), 321);
    EXPECT_EQ(win::get_profile_string("Search\\Horse", "breed", "?"), "Qs%2");
    EXPECT_FALSE(win::reg_key_exists(win::profile_section_path("Search\\Jockey"))) << "pages not searched keep theirs";
    // A second dialog, so the values can only come from the profile.
    run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
        CSearchPage& p = d.shown_page();
        EXPECT_EQ(p.item_text(2331), "Qz");
        EXPECT_EQ(p.combo(1514)->cur_sel(), 1);
        EXPECT_EQ(p.button(1314)->check(), 1);
        EXPECT_EQ(p.button(1316)->check(), 1);
        EXPECT_EQ(p.button(1315)->check(), 0);
        // The header is on, so its boxes can be used even when not ticked. The edit 2336 further
        // down belongs to a row that is off and must stay disabled.
        EXPECT_TRUE(p.item(1315)->enabled());
        EXPECT_EQ(p.button(1353)->check(), 1);
        EXPECT_EQ(p.item_text(2335), "321");
        EXPECT_TRUE(p.item(2335)->enabled());
        EXPECT_FALSE(p.item(2336)->enabled());
        EXPECT_EQ(p.item_text(2343), "Qs%2");
    });
}

TEST_F(SearchDialog, ConditionLinesComeFromTheMembersAfterTheTabChanged) {
    start_search("lines");
    OpenDialog o(frame(), ck_stable);
    o.tick(1314);
    o.tick(1323);
    o.tick(1324);
    o.tick(1325);
    o.tick(1334);
    o.text(2333, "25");
    // Index 1 of the list is 本年度, which the line must name in words together with the 25 and the
    // comparison.
    o.select(1517, 1);
    o.text(2331, "Qs");
    ASSERT_TRUE(o.page().check_and_store());
    // Leaving the tab destroys the stable page's window. The lines must then come from the members
    // that check_and_store filled, because a result window may ask for them after the controls are
    // gone.
    select_tab(o.d, ck_horse);
    ASSERT_FALSE(o.d.page(ck_stable).is_created());
    std::vector<std::string> lines;
    o.d.page(ck_stable).condition_lines(lines);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], " 'Qs' 前方一致");
    EXPECT_EQ(lines[1], " ６６歳以上");
    EXPECT_EQ(lines[2], " 美浦");
    EXPECT_EQ(lines[4], " 本年度 25％以上");
    // A condition that is not set keeps its place as an empty line, so each position means the
    // same condition in every search.
    for (int i : {3, 5, 6, 7, 8, 9, 10, 11, 12}) EXPECT_EQ(lines[static_cast<size_t>(i)], "") << i;
    // The other pages' line counts.
    const std::pair<int, size_t> counts[] = {{ck_horse, 19}, {ck_sire, 12},   {ck_jockey, 13},
                                             {ck_date, 25},  {ck_kaisai, 25}, {ck_grade, 23}};
    for (auto [kind, n] : counts) {
        // The same vector is handed in again and again. The size must be that of the page asked
        // last, so a page has to clear what it finds there.
        o.d.page(kind).condition_lines(lines);
        EXPECT_EQ(lines.size(), n) << kind;
    }
    o.d.page(ck_horse).condition_lines(lines);
    for (int i = 13; i < 19; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], " ") << "an empty name is one blank";
}

// Ranges typed in reverse read in the order they are searched, the smaller
// end first: dates, race numbers, distances, runners, payouts and meetings.
TEST_F(SearchDialog, ConditionLinesShowRangesInTheOrderSearched) {
    start_search("lines-ordered");
    std::vector<std::string> lines;
    {
        // In a block of its own, so the first dialog is destroyed before the second one opens over
        // the same frame.
        OpenDialog o(frame(), ck_date);
        ASSERT_TRUE(o.ok);
        o.date(1830, 20080106);
        o.date(1831, 20071229);
        o.tick(1362);
        // Indexes again: 11 and 2 are 12R and 3R, and 16 and 3 below are 18 and 5 runners. The
        // lines must show the numbers, smaller one first.
        o.select(1519, 11);
        o.select(1521, 2);
        o.tick(1363);
        o.select(1520, 16);
        o.select(1522, 3);
        o.tick(1364);
        o.text(2331, "2400");
        o.text(2332, "1200");
        o.tick(1365);
        o.text(2333, "2000");
        o.text(2334, "300");
        ASSERT_TRUE(o.page().check_and_store());
        o.page().condition_lines(lines);
        ASSERT_EQ(lines.size(), 25u);
        EXPECT_EQ(lines[0], " 2007年12月29日 ～ 2008年01月06日");
        EXPECT_EQ(lines[4], " ３Ｒ ～ １２Ｒ");
        EXPECT_EQ(lines[9], " 1200ｍ ～ 2400ｍ");
        // ５ has one more blank before it, which lines it up with the two-digit numbers.
        EXPECT_EQ(lines[10], "  ５頭 ～ 18頭");
        EXPECT_EQ(lines[15], " 300円 ～ 2000円");
    }
    // A "to" meeting before the "from": both swapped, as searched.
    OpenDialog k(frame(), ck_kaisai);
    ASSERT_TRUE(k.ok);
    // The same choice as in the test of the condition text, where it gives 0020080105 to
    // 0020080302. The line must tell the user that same range in words.
    k.date(1830, 20080101);
    k.select(1514, 7);
    k.select(1515, 2);
    k.select(1516, 1);
    k.select(1517, 0);
    k.select(1518, 4);
    ASSERT_TRUE(k.page().check_and_store());
    k.page().condition_lines(lines);
    EXPECT_EQ(lines[0], " 2008年 京都 １回５日目 ～ ３回２日目");
}

TEST_F(SearchDesk, EveryPageAsAPicture) {
    start_search("search-shots");
    const char* names[] = {"horse", "sire", "jockey", "stable", "date", "kaisai", "grade"};
    // The picture names follow the numbers of the kinds, so names[k] is the page that was opened.
    for (int k = 0; k < ck_count; ++k) {
        OpenDialog o(frame(), k);
        ASSERT_TRUE(o.ok) << k;
        EXPECT_TRUE(save(o.d, std::string("page-") + names[k] + ".png"));
    }
    // Opened as a narrowing of a list of kind 17, the races, to picture the other title, the fixed
    // result kind and the missing close box.
    OpenDialog narrowing(frame(), ck_date, rk_race, 17);
    EXPECT_TRUE(save(narrowing.d, "narrowing.png"));
}

}  // namespace
