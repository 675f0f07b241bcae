// The race-group dialog: the condition each page builds, the races found
// against the database, appending without duplicates, the group's limits,
// sorting, deleting and cancelling.
#include <QHeaderView>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "build_env.h"
#include "tfbuild/CRaceGroupDlg.h"
#include "tfbuild/rules.h"
#include "tfcore/KRaceList.h"

using namespace buildtest;
using namespace tfbuild;

namespace {

using BuildRaceGroup = BuildTest;

// Runs the group dialog with fn working it; answers DoModal's result.
int run_group(CRaceGroupDlg& dlg, std::function<void(CRaceGroupDlg&)> fn) {
    // Registered first, since DoModal() does not return until the dialog is closed. The callback
    // therefore has to end with a click on OK or cancel; the result is 1 for OK and 0 for cancel.
    when_open<CRaceGroupDlg>(std::move(fn));
    return dlg.DoModal();
}

// The user's click on a tab.
void show_page(CRaceGroupDlg& d, int index) { static_cast<QTabBar*>(d.tab(IDC_GROUP_TAB)->widget())->setCurrentIndex(index); }

// The codes in the order of the rows on screen, read from the race that each row's item data
// points to. Tests use it to compare content and order at once.
std::vector<std::string> codes_of(CRaceGroupDlg& d) {
    std::vector<std::string> out;
    ui::ListView* list = d.list_view(IDC_GROUP_LIST);
    for (int i = 0; i < list->item_count(); ++i)
        out.push_back(reinterpret_cast<KRaceList*>(list->item_data(i))->getcode());
    return out;
}

// The pages take their starting values from these sections, so a value left by one case would slip
// into the condition of the next. A null key removes a whole section, as in the Windows profile
// calls.
void clear_profile() {
    for (const char* s : {"Search\\Detail\\Date", "Search\\Detail\\Kaisai", "Search\\Detail\\Grade",
                          "Search\\Detail\\DistEtc", "Search\\Detail\\AgeEtc", "Search\\Detail\\BetEtc",
                          "Search\\Detail\\PaceEtc"})
        win::write_profile_string(s, nullptr, nullptr);
}

// Has to come before the dialog is run, because the values are picked up from the profile and not
// from this call.
void put(const char* section, const char* key, int v) { win::write_profile_int(section, key, v); }

constexpr const char* date = "Search\\Detail\\Date";
constexpr const char* kaisai = "Search\\Detail\\Kaisai";
constexpr const char* grade = "Search\\Detail\\Grade";

// The whole of 2008 at every racecourse on the date page.
void year_2008() {
    // Dates are stored as yyyymmdd in one integer.
    put(date, "datefrom", 20080101);
    put(date, "dateto", 20081231);
    // 1024 is bit 10, the box for all racecourses; bits 0 to 9 are the ten single ones. A bit's
    // number is not the racecourse's code: bit 7 gives P=00 and bit 0 gives P=08, as the table
    // below shows.
    put(date, "place", 1024);
}

// Sets the profile as a user would have left it, searches, and compares the condition string.
// Reversed ranges come out in ascending order, and groups with everything ticked mostly drop out
// of the string.
TEST_F(BuildRaceGroup, TheConditionEachPageBuildsAsATable) {
    // The part that the date page's cases share; what a case adds to it follows after "&".
    const std::string y2008 = "TF=20080101&TT=20081231";
    // Under "dist" and its like, the date page stores whether a detail box is ticked; the "check"
    // value in the detail section is a bit mask of the groups that apply within it. A term is
    // written only if both agree, which the cases with one of them at 0 show.
    struct Case {
        const char* what;
        int page;
        std::function<void()> set;
        std::string condition;
    } cases[] = {
        {"すべて alone", 0, [] { year_2008(); }, y2008},
        {"the twelfth race", 0, [] { year_2008(), put(date, "race", 12); }, y2008 + "&R=12"},
        {"the first race", 0, [] { year_2008(), put(date, "race", 1); }, y2008 + "&R=01"},
        {"a race name", 0, [] { year_2008(), win::write_profile_string(date, "racename", "京都金杯"); },
         y2008 + "&RNM=京都金杯"},
        {"月は指定範囲", 0, [] { year_2008(), put(date, "montype", 1); }, y2008 + "&MO=1"},
        {"dates reversed", 0,
         [] { put(date, "datefrom", 20091231), put(date, "dateto", 20080101), put(date, "place", 1024); },
         "TF=20080101&TT=20091231"},
        {"京都 and 札幌", 0, [] { year_2008(), put(date, "place", (1 << 7) | 1); }, y2008 + "&P=00&P=08"},
        {"中山 alone", 0, [] { year_2008(), put(date, "place", 1 << 5); }, y2008 + "&P=05"},
        {"a reversed meeting", 1,
         [] {
             // Meeting and day are stored from 0 and written from 1. Meeting 2, day 1 becomes
             // 0302, and meeting 0, day 4 becomes 0105. Racecourse 7 has the code 00, so the ends
             // are 0020080302 and 0020080105, and they are swapped to run upwards.
             put(kaisai, "year", 2008), put(kaisai, "place", 7), put(kaisai, "kaifrom", 2), put(kaisai, "nichifrom", 1);
             put(kaisai, "kaito", 0), put(kaisai, "nichito", 4);
         },
         "KF=0020080105&KT=0020080302"},
        {"days reversed in one meeting", 1,
         [] {
             // Within one meeting the days decide: 5 and 1 become 06 and 02 and are swapped. The
             // race number is not shifted, since there 0 is free to mean no choice: 11 stays R=11.
             put(kaisai, "year", 2009), put(kaisai, "place", 5), put(kaisai, "kaifrom", 0), put(kaisai, "nichifrom", 5);
             put(kaisai, "kaito", 0), put(kaisai, "nichito", 1), put(kaisai, "race", 11);
         },
         "KF=0520090102&KT=0520090106&R=11"},
        {"a ＧⅡ name", 2, [] { put(grade, "grade", 1); }, "N=日経新春杯&G=1"},
        {"a ＧⅢ name", 2, [] { put(grade, "grade", 2); }, "N=京都金杯&G=2"},
        {"a distance range reversed", 0,
         [] {
             // Bit 0 of "check" applies the distance range. 2400 to 1200 is turned round, so DF
             // carries the smaller value.
             year_2008(), put(date, "dist", 1);
             put("Search\\Detail\\DistEtc", "check", 1), put("Search\\Detail\\DistEtc", "distfrom", 2400);
             put("Search\\Detail\\DistEtc", "distto", 1200);
         },
         y2008 + "&DF=1200&DT=2400"},
        {"turf and jump", 0,
         [] { year_2008(), put(date, "dist", 1), put("Search\\Detail\\DistEtc", "check", 2), put("Search\\Detail\\DistEtc", "baba", 5); },
         y2008 + "&B=1&B=2"},
        {"every track is all", 0,
         [] { year_2008(), put(date, "dist", 1), put("Search\\Detail\\DistEtc", "check", 2), put("Search\\Detail\\DistEtc", "baba", 7); },
         y2008},
        {"a ticked track without a value", 0,
         [] { year_2008(), put(date, "dist", 1), put("Search\\Detail\\DistEtc", "check", 2), put("Search\\Detail\\DistEtc", "baba", 0); },
         y2008},
        {"a box whose dialog applies nothing", 0,
         [] { year_2008(), put(date, "dist", 1), put("Search\\Detail\\DistEtc", "check", 0), put("Search\\Detail\\DistEtc", "baba", 1); },
         y2008},
        {"a dialog that applies under an unticked box", 0,
         [] { year_2008(), put(date, "dist", 0), put("Search\\Detail\\DistEtc", "check", 2), put("Search\\Detail\\DistEtc", "baba", 1); },
         y2008},
        {"a payout range reversed", 0,
         [] {
             // 1 | 128 applies the first and the eighth payout row, the win and the trifecta. The
             // win range 5000 to 100 is turned round; the trifecta range is in order already and
             // stays as it is.
             year_2008(), put(date, "bet", 1);
             put("Search\\Detail\\BetEtc", "check", 1 | 128), put("Search\\Detail\\BetEtc", "tanfrom", 5000);
             put("Search\\Detail\\BetEtc", "tanto", 100), put("Search\\Detail\\BetEtc", "trifectafrom", 100000);
             put("Search\\Detail\\BetEtc", "trifectato", 999999999);
         },
         y2008 + "&WF=100&WT=5000&TFF=100000&TFT=999999999"},
        {"age, class and terms", 0,
         [] {
             // Ages and classes count from 1: age 2 is bit 1 and gives A=2, classes 256 | 1 are
             // bits 8 and 0 and give L=9 and L=1. The terms count from 0: bit 2 gives BBH=2, while
             // bit 4 has a key of its own, MLG=1.
             year_2008(), put(date, "age", 1);
             put("Search\\Detail\\AgeEtc", "check", 7), put("Search\\Detail\\AgeEtc", "age", 2);
             put("Search\\Detail\\AgeEtc", "classes", 256 | 1), put("Search\\Detail\\AgeEtc", "bbh", 16 | 4);
         },
         y2008 + "&A=2&L=1&L=9&BBH=2&MLG=1"},
        {"every pace and the fine days", 0,
         [] {
             // 7 ticks all three paces, which restricts nothing, so no pace term is written.
             // Weather counts from 0, so bit 0 gives Z=0.
             year_2008(), put(date, "pace", 1);
             put("Search\\Detail\\PaceEtc", "check", 3), put("Search\\Detail\\PaceEtc", "pace", 7);
             put("Search\\Detail\\PaceEtc", "weather", 1);
         },
         y2008 + "&Z=0"},
        {"every age and class is all; every term ticked is not", 0,
         [] {
             // 15 fills the four age bits and 511 the nine class bits, and both groups drop out.
             // 31 fills the five term bits, yet each is written, so for this group everything
             // ticked is still a condition.
             year_2008(), put(date, "age", 1);
             put("Search\\Detail\\AgeEtc", "check", 7), put("Search\\Detail\\AgeEtc", "age", 15);
             put("Search\\Detail\\AgeEtc", "classes", 511), put("Search\\Detail\\AgeEtc", "bbh", 31);
         },
         y2008 + "&BBH=0&BBH=1&BBH=2&BBH=3&MLG=1"},
        {"every weather is all", 0,
         [] { year_2008(), put(date, "pace", 1), put("Search\\Detail\\PaceEtc", "check", 2), put("Search\\Detail\\PaceEtc", "weather", 127); },
         y2008},
        {"a going", 0,
         [] { year_2008(), put(date, "pace", 1), put("Search\\Detail\\PaceEtc", "check", 4), put("Search\\Detail\\PaceEtc", "cond", 8); },
         y2008 + "&J=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before the case sets its own values, and both before the dialog exists.
        clear_profile();
        c.set();
        CRaceGroupDlg dlg(&host_);
        dlg.m_pDB = &di_;
        std::string condition;
        // -1 marks a callback that did not get as far as counting; the check for 0 or more after
        // the dialog catches that, while a condition that finds no race is accepted.
        int rows = -1;
        run_group(dlg, [&](CRaceGroupDlg& d) {
            show_page(d, c.page);
            EXPECT_TRUE(d.page(c.page)->Search());
            // Copied out while the dialog is open; the comparison comes after it has closed.
            condition = d.search()->condition;
            rows = d.list_view(IDC_GROUP_LIST)->item_count();
            d.button(ui::id::cancel)->click();
        });
        EXPECT_EQ(condition, c.condition);
        EXPECT_GE(rows, 0);
    }
}

// Compares the rows found with a count taken from the database file by a query of the test's own,
// so the dialog's search is not measured against itself.
TEST_F(BuildRaceGroup, FoundRacesAgainstTheDatabase) {
    const fs::path db = root_ / "dbf" / "zq3db.mdb";
    // The queries cut the 12-character race code apart: characters 1 and 2 the racecourse, 3 to 6
    // the year, 7 to 10 meeting and day, 11 and 12 the race number. at(0) throws if the query gave
    // no row.
    auto count = [&](const std::string& where) {
        return std::stoi(file_rows(db, "select count(*) from ZQSEI1 where " + where).at(0));
    };
    struct Case {
        const char* what;
        int page;
        std::function<void()> set;
        std::string where;
    } cases[] = {
        {"the whole of 2008", 0, [] { year_2008(); }, "substr(RACECD,3,4)='2008'"},
        {"京都 in 2009, eleventh races", 0,
         [] { put(date, "datefrom", 20090101), put(date, "dateto", 20091231), put(date, "place", 1 << 7), put(date, "race", 11); },
         "substr(RACECD,1,6)='002009' and substr(RACECD,11,2)='11'"},
        {"中山's meetings of 2010", 1,
         [] { put(kaisai, "year", 2010), put(kaisai, "place", 5), put(kaisai, "kaito", 8), put(kaisai, "nichito", 9); },
         "substr(RACECD,1,6)='052010'"},
        {"京都金杯 every year", 2, [] { put(grade, "grade", 2); }, "RACECD in (select RACECD from ZQSEI1 where "
                                                                    "trim(BEBAHN) <> '' and RACECD like '00%' and "
                                                                    "substr(RACECD,7,4)='0105' and substr(RACECD,11,2)='11')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_profile();
        c.set();
        CRaceGroupDlg dlg(&host_);
        dlg.m_pDB = &di_;
        int rows = -1;
        std::string text;
        run_group(dlg, [&](CRaceGroupDlg& d) {
            // The page has to be on show first, as it would be for a user who presses its search
            // button.
            show_page(d, c.page);
            d.page(c.page)->Search();
            rows = d.list_view(IDC_GROUP_LIST)->item_count();
            text = d.item_text(IDC_GROUP_COUNT);
            d.button(ui::id::cancel)->click();
        });
        if (c.page == 2) {
            EXPECT_EQ(rows, 3) << "one running a season";
        } else {
            int expected = count(c.where);
            // Guards against an empty sample: without it, 0 rows found and 0 rows counted would
            // pass as agreement.
            EXPECT_GT(expected, 0);
            EXPECT_EQ(rows, expected);
        }
        // With no rows the text is empty rather than a zero, and otherwise it ends in a blank that
        // belongs to the expected text.
        EXPECT_EQ(text, rows > 0 ? format("%d件 ", rows) : "");
    }
}

// Searches 2008, then 2008 and 2009 together. The overlap must not be added again, and rows
// already in the list must keep their places.
TEST_F(BuildRaceGroup, ASecondSearchAddsOnlyTheNewRaces) {
    clear_profile();
    year_2008();
    CRaceGroupDlg dlg(&host_);
    dlg.m_pDB = &di_;
    std::vector<std::string> first, second;
    int code = run_group(dlg, [&](CRaceGroupDlg& d) {
        // An empty group cannot be confirmed, so OK is off until the first search has brought
        // rows.
        EXPECT_FALSE(d.item(ui::id::ok)->enabled());
        ASSERT_TRUE(d.page(0)->Search());
        first = codes_of(d);
        EXPECT_EQ(d.list_view(IDC_GROUP_LIST)->selected_item(), 0) << "the first row added is selected";
        EXPECT_TRUE(d.item(ui::id::ok)->enabled());
        // The same year and the next.
        d.page(0)->set_item_text(IDC_RACENAME, "");
        // Moves the end of the range one year on, to 2009, while its start stays; the second
        // search therefore finds the first year's races once more.
        d.page(0)->combo(IDC_TO_YEAR)->set_cur_sel(1);
        ASSERT_TRUE(d.page(0)->Search());
        second = codes_of(d);
        EXPECT_EQ(d.item_text(IDC_GROUP_COUNT), format("%d件 ", static_cast<int>(second.size())));
        d.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "group.png").string()));
        d.button(ui::id::ok)->click();
    });
    ASSERT_EQ(code, 1);
    const fs::path db = root_ / "dbf" / "zq3db.mdb";
    // The expected counts come from the database file, independent of the dialog.
    EXPECT_EQ(first.size(), std::stoul(file_rows(db, "select count(*) from ZQSEI1 where substr(RACECD,3,4)='2008'")[0]));
    EXPECT_EQ(second.size(),
              std::stoul(file_rows(db, "select count(*) from ZQSEI1 where substr(RACECD,3,4) in ('2008','2009')")[0]));
    // Makes sure that the second year did add races, since the comparison of the first rows would
    // also hold for two equal lists.
    ASSERT_GT(second.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin())) << "the first rows stay as they were";
    // unique() finds equal neighbours only, so a copy is sorted first. The list itself keeps its
    // order for the comparison with the block below.
    std::vector<std::string> sorted = second;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "no race twice";
    // The block handed over: the rows' codes in list order.
    ASSERT_EQ(dlg.m_count, static_cast<int>(second.size()));
    // 12 bytes a race, without separators or terminators: row 2 starts at byte 24. Reading with an
    // explicit length is therefore needed.
    ASSERT_EQ(dlg.m_codes.size(), second.size() * 12);
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_EQ(std::string(dlg.m_codes.data() + 12 * i, 12), second[i]);
}

// Fake races of distinct codes.
std::vector<KRaceList> fake_races(int n) {
    // Created at full size at once, so the elements do not move and the callers can take their
    // addresses.
    std::vector<KRaceList> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        KRaceList& r = out[static_cast<std::size_t>(i)];
        // "99" and ten digits make the 12 characters of a race code; 7 gives 990000000007. The
        // codes have to differ, because the group drops duplicates by them.
        r.code = format("99%010d", i);
        // Runs through 5 to 24 January and starts over, so the dates stay valid however many races
        // are asked for.
        r.date = 20080105 + i % 20;
        r.no = static_cast<unsigned char>(i % 12 + 1);
        r.name = format("レース%d", i);
    }
    return out;
}

// Tests both limits on each side: 4000 passes silently, 4001 and 10000 ask, 10001 is refused
// outright.
TEST_F(BuildRaceGroup, GroupsAbove4000AskAndAbove10000AreRefused) {
    const std::string question = "レース数が多いため、集計に時間がかかります。\nよろしいですか？";
    const std::string refusal = "レース数が多すぎます。\n検索条件を変更してレース数を減らしてください。";
    // A result of 1 means that OK closed the dialog. -2 is the table's own mark for a dialog that
    // stayed open after OK; DoModal() itself does not return it here.
    struct Case {
        int rows;
        int answer;  // to the question
        std::vector<std::string> boxes;
        int result;
    } cases[] = {
        {4000, win::id_yes, {}, 1},
        {4001, win::id_no, {question}, -2},  // stays
        {4001, win::id_yes, {question}, 1},
        {10000, win::id_yes, {question}, 1},
        {10001, win::id_yes, {refusal}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows");
        boxes_.seen.clear();
        // An answer is queued in each case, even where no question is due; the list of boxes seen
        // shows whether it was asked for.
        boxes_.answers = {c.answer};
        std::vector<KRaceList> races = fake_races(c.rows);
        std::vector<KRaceList*> ptrs;
        for (KRaceList& r : races) ptrs.push_back(&r);
        CRaceGroupDlg dlg(&host_);
        dlg.m_pDB = &di_;
        bool stayed = false;
        int result = run_group(dlg, [&](CRaceGroupDlg& d) {
            d.AppendRaces(ptrs);
            // The same races a second time: the row count must not change, which also keeps the
            // case at its exact size beside the limit.
            d.AppendRaces(ptrs);  // nothing twice
            EXPECT_EQ(d.list_view(IDC_GROUP_LIST)->item_count(), c.rows);
            d.button(ui::id::ok)->click();
            stayed = d.visible();
            // A dialog that stayed has to be cancelled, or DoModal() would not return. That is why
            // the refused cases end with 0 below.
            if (stayed) d.button(ui::id::cancel)->click();
        });
        EXPECT_EQ(boxes_.texts(), c.boxes);
        if (c.result == 1) {
            EXPECT_FALSE(stayed);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(dlg.m_count, c.rows);
            // The last code in the block shows that it was filled to its end; for 4000 rows it
            // starts at byte 47988.
            EXPECT_EQ(std::string(dlg.m_codes.data() + 12 * (c.rows - 1), 12), races.back().code);
        } else {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(result, 0);
            // Neither the answer No nor the refusal may leave a block behind for the caller.
            EXPECT_EQ(dlg.m_count, 0);
        }
        if (!c.boxes.empty()) {
            EXPECT_EQ(boxes_.seen[0].caption, "レース群の選択");
        }
    }
}

// A first click on a sorting column orders upwards and the next one downwards. The clicks run on
// one list, so each result depends on those before it.
TEST_F(BuildRaceGroup, HeaderClicksSortByDateOrNameAndTurnTheDirection) {
    std::vector<KRaceList> races = fake_races(6);
    // 20080105 occurs twice, for the second and the fourth race, so that the sort can be checked
    // for keeping equal dates in order.
    const int dates[] = {20080301, 20080105, 20080220, 20080105, 20081231, 20080610};
    const char* names[] = {"有馬記念", "ＡＪＣＣ", "京都金杯", "中山金杯", "日経新春杯", "弥生賞"};
    std::vector<KRaceList*> ptrs;
    // Overrides the generated dates and names; the codes stay distinct, so none of the six is
    // dropped as a duplicate.
    for (int i = 0; i < 6; ++i) {
        races[static_cast<std::size_t>(i)].date = dates[i];
        races[static_cast<std::size_t>(i)].name = names[i];
        ptrs.push_back(&races[static_cast<std::size_t>(i)]);
    }
    CRaceGroupDlg dlg(&host_);
    dlg.m_pDB = &di_;
    // Dates and names after each click.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> orders;
    run_group(dlg, [&](CRaceGroupDlg& d) {
        d.AppendRaces(ptrs);
        // The header's signal is sent directly, which spares the test from working out mouse
        // positions for the columns.
        auto* header = static_cast<QTreeView*>(d.list_view(IDC_GROUP_LIST)->widget())->header();
        auto column = [&](int c) {
            std::vector<std::string> col;
            for (int i = 0; i < 6; ++i) col.push_back(d.list_view(IDC_GROUP_LIST)->item_text(i, c));
            return col;
        };
        // Date up, date down, name up, name down, two columns that must do nothing, then date
        // again. The name order is set off by column 1 and read from column 3.
        for (int click : {0, 0, 1, 1, 2, 4, 0}) {
            emit header->sectionClicked(click);
            // Both columns are kept after each click, so a click without effect can be recognised
            // by an unchanged pair.
            orders.emplace_back(column(0), column(3));
        }
        d.button(ui::id::cancel)->click();
    });
    ASSERT_EQ(orders.size(), 7u);
    const std::vector<std::string> by_date = {"2008/01/05", "2008/01/05", "2008/02/20",
                                              "2008/03/01", "2008/06/10", "2008/12/31"};
    EXPECT_EQ(orders[0].first, by_date);
    // Of the two races of 5 January, this one was appended first and must still stand first after
    // sorting.
    EXPECT_EQ(orders[0].second[0], "ＡＪＣＣ") << "equal dates keep their order";
    EXPECT_EQ(orders[1].first, std::vector<std::string>(by_date.rbegin(), by_date.rend()));
    std::vector<std::string> by_name(names, names + 6);
    std::sort(by_name.begin(), by_name.end());  // bytes
    EXPECT_EQ(orders[2].second, by_name);
    EXPECT_EQ(orders[3].second, std::vector<std::string>(by_name.rbegin(), by_name.rend()));
    EXPECT_EQ(orders[4], orders[3]) << "the race number's column does not sort";
    EXPECT_EQ(orders[5], orders[3]) << "nor the distance's";
    // The direction belongs to the column: date was last sorted downwards, so its next click sorts
    // upwards, although the name was sorted in between.
    EXPECT_EQ(orders[6].first, by_date) << "column 0's own direction turned again";
}

// Deletes from the end, from the start and down to nothing, watching the selection, the count
// text, the buttons and the search's own results, which have to shrink along with the list.
TEST_F(BuildRaceGroup, DeletingRowsAndTheWholeGroup) {
    clear_profile();
    put(grade, "grade", 2);  // 京都金杯: one a season
    CRaceGroupDlg dlg(&host_);
    dlg.m_pDB = &di_;
    run_group(dlg, [&](CRaceGroupDlg& d) {
        show_page(d, 2);
        ASSERT_TRUE(d.page(2)->Search());
        ui::ListView* list = d.list_view(IDC_GROUP_LIST);
        ASSERT_EQ(list->item_count(), 3);
        std::vector<std::string> codes = codes_of(d);
        // The search holds its results beside the list. If the two drifted apart, the group shown
        // and the results kept would no longer be the same races.
        EXPECT_EQ(d.search()->getracecount(), 3);
        // The last row: the row before it is selected then.
        list->select_item(2);
        // Deletes the selected row. There is no row left at index 2 afterwards, so the selection
        // moves back to 1.
        d.button(IDC_GROUP_DELETE)->click();
        EXPECT_EQ(codes_of(d), (std::vector<std::string>{codes[0], codes[1]}));
        EXPECT_EQ(list->selected_item(), 1);
        EXPECT_EQ(d.item_text(IDC_GROUP_COUNT), "2件 ");
        EXPECT_EQ(d.search()->getracecount(), 2) << "gone from the search's results too";
        EXPECT_TRUE(d.item(ui::id::ok)->enabled());
        // The first row: the row now at its place is selected.
        list->select_item(0);
        d.button(IDC_GROUP_DELETE)->click();
        // The first of the two remaining races went, so the row that was second now stands at
        // index 0 and is the one selected.
        EXPECT_EQ(codes_of(d), std::vector<std::string>{codes[1]});
        EXPECT_EQ(list->selected_item(), 0);
        // Works without selecting again, because the last deletion left row 0 selected; this
        // empties the group.
        d.button(IDC_GROUP_DELETE)->click();
        EXPECT_EQ(list->item_count(), 0);
        EXPECT_EQ(d.item_text(IDC_GROUP_COUNT), "");
        // The ids are converted to int so that the braced list has a single type. An empty group
        // can be neither confirmed nor deleted from.
        for (int id : {int(ui::id::ok), int(IDC_GROUP_DELETE), int(IDC_GROUP_DELETE_ALL)})
            EXPECT_FALSE(d.item(id)->enabled()) << id;
        // A search again, and every row at once.
        ASSERT_TRUE(d.page(2)->Search());
        EXPECT_EQ(list->item_count(), 3) << "deleted races come back with a new search";
        d.button(IDC_GROUP_DELETE_ALL)->click();
        EXPECT_EQ(list->item_count(), 0);
        // Deleting the whole group must clear the search's results as well as the rows.
        EXPECT_EQ(d.search()->getracecount(), 0);
        EXPECT_EQ(d.item_text(IDC_GROUP_COUNT), "");
        EXPECT_FALSE(d.item(ui::id::ok)->enabled());
        d.button(ui::id::cancel)->click();
    });
}

// A group that was found and then cancelled must not reach the caller, who reads m_count and
// m_codes after the dialog has closed.
TEST_F(BuildRaceGroup, CancelAnswersZeroWithoutABlock) {
    clear_profile();
    year_2008();
    CRaceGroupDlg dlg(&host_);
    dlg.m_pDB = &di_;
    int result = run_group(dlg, [&](CRaceGroupDlg& d) {
        ASSERT_TRUE(d.page(0)->Search());
        // Shows that there was something to hand over; otherwise the empty block below would prove
        // nothing.
        EXPECT_GT(d.list_view(IDC_GROUP_LIST)->item_count(), 0);
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dlg.m_count, 0);
    EXPECT_TRUE(dlg.m_codes.empty());
}

// The condition is a string of key=value pairs joined by "&", so a name containing either
// character would be read as further terms. Such a name has to be stopped before a search is set
// up.
TEST_F(BuildRaceGroup, ARaceNameTheConditionCannotCarryIsRefusedAtTheEdit) {
    const std::string refused =
        "このレース名では検索できません。\n"
        "レース名は30バイト以内で、「&」「=」を含まず、空白で始まらないようにしてください。";
    // Each name breaks one rule: a separator, an equals sign, a leading blank.
    for (const char* name : {"A&B", "有馬=記念", " 有馬記念"}) {
        SCOPED_TRACE(name);
        clear_profile();
        year_2008();
        boxes_.seen.clear();
        CRaceGroupDlg dlg(&host_);
        dlg.m_pDB = &di_;
        // Both start with the opposite of what is expected, so a callback that did not run cannot
        // pass the checks.
        bool searched = true;
        bool focused = false;
        std::string stored;
        run_group(dlg, [&](CRaceGroupDlg& d) {
            d.page(0)->set_item_text(IDC_RACENAME, name);
            searched = d.page(0)->Search();
            // Read while the dialog is still open, since the focus does not stay there after it
            // closes.
            focused = ui::Window::focus() == d.page(0)->item(IDC_RACENAME);
            EXPECT_EQ(d.search()->condition, "") << "no search was set up";
            EXPECT_EQ(d.list_view(IDC_GROUP_LIST)->item_count(), 0);
            d.button(ui::id::cancel)->click();
        });
        EXPECT_FALSE(searched);
        EXPECT_TRUE(focused) << "the race name's edit has the focus";
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{refused});
        // "-" is the fallback for a missing key, so getting it back shows that nothing was stored,
        // not even an empty name.
        EXPECT_EQ(win::get_profile_string(date, "racename", "-"), "-") << "the page kept nothing";
    }
}

// Tab from the tab row goes into the page on show, on each of the three
// pages turned by Right on the row: its first control; Shift+Tab back to the
// row. From the race list under the pages Shift+Tab goes back into the page
// (its 検索, the page's last control) and Tab from there on to the list.
TEST_F(BuildRaceGroup, TabFromTheTabRowGoesIntoThePageOnShow) {
    clear_profile();
    year_2008();
    CRaceGroupDlg dlg(&host_);
    dlg.m_pDB = &di_;
    struct Page {
        // The page's place in the tab row, and the id of the control that the first Tab has to
        // reach.
        int index, first;
    };
    const Page pages[] = {{0, IDC_FROM_YEAR}, {1, IDC_YEAR}, {2, IDC_GRADE1}};
    run_group(dlg, [&](CRaceGroupDlg& d) {
        // Keyboard focus belongs to the active window; without this, focusWidget() could answer
        // null and there would be nothing to send the keys to.
        QApplication::setActiveWindow(d.widget());
        ui::Window* row = d.item(IDC_GROUP_TAB);
        // Read by where() through its reference, so it has to be updated whenever the page
        // changes.
        int shown = 0;
        // Where the keyboard is, as a person reads it.
        auto where = [&]() -> std::string {
            ui::Window* w = ui::Window::from_widget(QApplication::focusWidget());
            if (!w) return "nothing";
            if (w == row) return "row";
            // The parent is compared as well as the id, so that a control elsewhere with the same
            // id is not mistaken for the list.
            if (w->id() == IDC_GROUP_LIST && w->parent() == &d) return "list";
            // Tied to the page on show: focus that landed in a hidden page reads as "elsewhere"
            // and fails the comparison.
            if (w->parent() == d.page(shown)) return "page " + std::to_string(w->id());
            return "elsewhere " + std::to_string(w->id());
        };
        auto press = [&](Qt::KeyboardModifiers mods = Qt::NoModifier) {
            // The key goes to whichever widget has the focus now, as from a real keyboard, and
            // pending events are handled before the new place is read.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
            guitest::app().process_events();
            return where();
        };
        auto page = [](int id) { return "page " + std::to_string(id); };
        for (const Page& p : pages) {
            // The first page is on show from the start. The others are reached by Right from the
            // page before, so the pages have to be taken in ascending order.
            if (p.index > 0) {
                row->set_focus();
                QTest::keyClick(row->widget(), Qt::Key_Right);
                guitest::app().process_events();
            }
            ASSERT_EQ(d.tab(IDC_GROUP_TAB)->cur_sel(), p.index);
            shown = p.index;
            // Back to the row, so that the Tab that follows starts there whatever the page change
            // did to the focus.
            row->set_focus();
            guitest::app().process_events();
            EXPECT_EQ(press(), page(p.first)) << "page " << p.index << ": the first Tab from the row";
            EXPECT_EQ(press(Qt::ShiftModifier), "row") << p.index;
            // Enters the page from below: the focus must land on its last control, not its first,
            // and one Tab must lead out again.
            d.item(IDC_GROUP_LIST)->set_focus();
            EXPECT_EQ(press(Qt::ShiftModifier), page(IDC_SEARCH)) << p.index;
            EXPECT_EQ(press(), "list") << p.index;
        }
        d.button(ui::id::cancel)->click();
    });
}

// Takes pictures of the pages and condition dialogs and, along the way, checks how the racecourse
// boxes depend on one another, the refusal of an empty group and what is stored at the end.
TEST_F(BuildRaceGroup, PagesAndConditionDialogsOnScreen) {
    clear_profile();
    year_2008();
    put(date, "dist", 1);
    CRaceGroupDlg dlg(&host_);
    dlg.m_pDB = &di_;
    const fs::path shots = guitest::artefact_dir("build");
    run_group(dlg, [&](CRaceGroupDlg& d) {
        // year_2008() stored 1024 for the place, which comes up as this box ticked.
        EXPECT_TRUE(d.page(0)->button(IDC_PLACE_ALL)->check());
        for (int i = 0; i < place_count; ++i)
            EXPECT_FALSE(d.page(0)->item(IDC_PLACE_FIRST + i)->enabled()) << "すべて disables the ten";
        d.page(0)->button(IDC_PLACE_ALL)->click();
        for (int i = 0; i < place_count; ++i) EXPECT_TRUE(d.page(0)->item(IDC_PLACE_FIRST + i)->enabled());
        // The eighth racecourse box stands for bit 7, which is the 1 << 7 read back from the
        // profile at the end.
        d.page(0)->button(IDC_PLACE_FIRST + 7)->click();
        ASSERT_TRUE(d.page(0)->Search());
        const char* page_shots[] = {"group-date.png", "group-meeting.png", "group-grade.png"};
        for (int p = 0; p < 3; ++p) {
            show_page(d, p);
            // Lets the page just turned to be laid out and painted before the picture is taken.
            guitest::app().process_events();
            d.widget()->grab().save(QString::fromStdString((shots / page_shots[p]).string()));
        }
        show_page(d, 0);
        // Each condition dialog from its page's button, confirmed unchanged.
        const char* cond_shots[] = {"cond-dist.png", "cond-age.png", "cond-bet.png", "cond-pace.png"};
        for (int i = 0; i < 4; ++i) {
            // Registered anew for each dialog, before the click that opens it. The index is
            // captured by value, the rest by reference.
            when_open<CConditionDlg>([&, i](CConditionDlg& c) {
                c.widget()->grab().save(QString::fromStdString((shots / cond_shots[i]).string()));
                if (i == 0) {
                    // A ticked group without a value is refused with its message.
                    c.button(IDC_GROUP_FIRST + 1)->click();
                    // The group is ticked but has no value yet, so this OK brings the message and
                    // leaves the dialog open. The value chosen next lets the OK at the end of the
                    // callback go through.
                    c.button(ui::id::ok)->click();
                    EXPECT_TRUE(c.visible());
                    c.button(IDC_VALUE_FIRST + 10)->click();  // 芝
                }
                if (i == 2) {
                    // The payout rows, one a bet kind, in the condition record's order.
                    const char* kinds[] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
                    for (int g = 0; g < 8; ++g) EXPECT_EQ(c.item_text(IDC_GROUP_FIRST + g), kinds[g]) << g;
                }
                c.button(ui::id::ok)->click();
            });
            // The four buttons have consecutive ids, in the same order as the picture names.
            d.page(0)->button(IDC_DETAIL_DIST + i)->click();
        }
        d.button(ui::id::cancel)->click();
    });
    // One message over four dialogs: the other three, and the second OK of the first, were
    // accepted without one.
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"馬場を設定してください"});
    // The first track value is bit 0, so 1 is stored. The ticked group is the second, bit 1, so
    // "check" holds 2: the same encoding that the condition table above feeds in.
    EXPECT_EQ(win::get_profile_int("Search\\Detail\\DistEtc", "baba", -1), 1);
    EXPECT_EQ(win::get_profile_int("Search\\Detail\\DistEtc", "check", -1), 2);
    EXPECT_EQ(win::get_profile_int(date, "place", -1), 1 << 7);
}

}  // namespace
