// The main dialog "レース一括予想": its lists, the lines it adds, the keys,
// the layout, the saved batches and what a close and a run's end do.
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include "batch_env.h"
#include "tfbatch/app.h"
#include "tfbatch/batchfile.h"
#include "tflogic/coord.h"
#include "tflogic/theory.h"
#include "ui/program.h"
#include "ui/propsheet.h"
#include "unusable_data_folder.h"

namespace batchtest {
namespace {

// An empty subclass that gives these tests a suite name of their own. SetUp builds the name of the
// scratch world from the suite and test names, so each test here works on a separate copy.
class BatchDialog : public BatchTest {};

// An installed suite whose user's data folder cannot be used (a file in its
// place): the dialog's start says which folder and why in one box with the
// program's name, opens nothing and ends the program with its code. (Here,
// before any unattended run of this process holds the program's place.)
TEST(BatchDataFolder, AnUnusableDataFolderIsSaidAndTheStartStops) {
    // The unusable folder and the box recorder both have to be in place before start() is called,
    // because the start itself looks at the folder and reports it.
    testsupport::UnusableDataFolder unusable;
    testsupport::Boxes boxes;
    BatchProgram program;
    EXPECT_FALSE(program.start(guitest::app()));
    // An ASSERT, since the lines below index seen[0] and an empty list must end the test here.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, "tfbatch");
    EXPECT_EQ(boxes.seen[0].text, unusable.said());
    // The mask leaves only the icon bits, so the kind of buttons in the box is not part of this
    // check.
    EXPECT_EQ(boxes.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(guitest::app().start_code(), ui::exit_data_folder);
    EXPECT_FALSE(fs::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
}

TEST(BatchDayText, FullWidthBelowTenHalfWidthFromTen) {
    // Month and day are judged separately: 20040910 has a full-width 9 for the month and a
    // half-width 10 for the day, and 20041105 the reverse.
    struct Row {
        int date;
        const char* text;
    } rows[] = {{20040103, "１月３日"}, {20061223, "12月23日"}, {20040910, "９月10日"}, {20041105, "11月５日"}};
    for (const Row& r : rows) EXPECT_EQ(day_text(r.date), r.text) << r.date;
}

// With 8 runners, wide and umaren become wakuren in 2004, while from 2005 wakuren becomes umaren
// and wide stays. With 9 runners the chosen kind stands in both periods, and sanrentan is left
// alone even with 8.
TEST(BatchKindRule, EightRunnersBeforeAndFrom2005) {
    struct Row {
        int kind, year, runners, want;
    } rows[] = {
        {wide, 2004, 8, wakuren},    {umaren, 2004, 8, wakuren}, {wakuren, 2004, 8, wakuren},
        {wakuren, 2006, 8, umaren},  {wide, 2006, 8, wide},      {umaren, 2005, 7, umaren},
        {wakuren, 2005, 8, umaren},  {wakuren, 2006, 9, wakuren}, {wide, 2004, 9, wide},
        {sanrentan, 2004, 8, sanrentan},
    };
    for (const Row& r : rows) EXPECT_EQ(adjust_kind(r.kind, r.year, r.runners), r.want) << r.kind << " " << r.year;
}

TEST(BatchKindTable, ThreeNumberingsAndTexts) {
    // The arrays run in parallel, indexed by the kind's position in the list. The other two
    // numberings differ from it and from each other: position 0 is engine 0 but bet code 3, and
    // position 7 is engine 8 but bet code 7. Passing one number where another is meant therefore
    // picks a different bet.
    const char* abbr[] = {"馬", "枠", "ワ", "単", "複", "Ｔ", "３", "TF"};
    const int engine[] = {0, 1, 2, 3, 4, 5, 6, 8};
    const int digit[] = {3, 2, 4, 0, 1, 5, 6, 7};
    const int detail[] = {5, 5, 3, 6, 6, 5, 4, 4}, tipster[] = {8, 8, 8, 12, 12, 8, 5, 5};
    for (int k = 0; k < kind_count; ++k) {
        const BatchKind& row = kind_row(k);
        EXPECT_EQ(std::string(row.abbr), abbr[k]);
        EXPECT_EQ(row.engine, engine[k]);
        EXPECT_EQ(row.betcode, digit[k]);
        // strlen counts bytes, and a full-width character takes two, so labels of mixed widths
        // still fill the same 8 columns.
        EXPECT_EQ(std::strlen(row.label), 8u) << k;
        EXPECT_EQ(row.per_line_detail, detail[k]);
        EXPECT_EQ(row.per_line_tipster, tipster[k]);
        EXPECT_EQ(std::string(row.placeholder), k == wide || k == fukusho ? "---------" : "----");
    }
    EXPECT_EQ(place_char(0), "京");
    EXPECT_EQ(place_char(9), "函");
    // An index past the last racecourse gives two spaces, as wide as one full-width character, so
    // columns built from it keep their place.
    EXPECT_EQ(place_char(10), "  ");
}

TEST_F(BatchDialog, OpensWithTheNewestYearItsDaysAndTheSecondToLastRace) {
    {
        // The old theory file's one-time import: with theories in the store
        // nothing is imported, and the mark is set.
        CRegistryKey key;
        ASSERT_EQ(key.create(RegRoot::current_user, "Software\\turfora\\ZQB\\OPTION"), 0);
        // world_copy() has set this mark to 1. It goes back to 0 before the dialog opens, or the 1
        // read afterwards would prove nothing.
        key.write_dword("THCONV", 0);
    }
    open_dialog();
    {
        CRegistryKey key;
        ASSERT_EQ(key.create(RegRoot::current_user, "Software\\turfora\\ZQB\\OPTION"), 0);
        int done = 0;
        key.read_dword("THCONV", done);
        EXPECT_EQ(done, 1);
    }
    EXPECT_EQ(find_hwnd(4), dlg().handle()) << "marked as the batch predictor";
    EXPECT_EQ(dlg().text(), "レース一括予想");
    ui::ComboBox* years = dlg().combo(IDC_YEAR);
    ASSERT_EQ(years->count(), 3);
    EXPECT_EQ(years->text_at(0), "2006年");
    EXPECT_EQ(years->text_at(2), "2004年");
    // The newest day first: the added 23 December.
    EXPECT_EQ(dlg().list_box(IDC_DAYS)->text_at(0), "12月23日");
    EXPECT_EQ(dlg().list_box(IDC_KINDS)->count(), 8);
    EXPECT_EQ(dlg().list_box(IDC_KINDS)->text_at(6), "３連複");
    EXPECT_FALSE(on(ui::id::ok));
    EXPECT_EQ(dlg().item_text(IDC_COUNT), "");
    EXPECT_EQ(dlg().list_view(IDC_THEORIES)->item_count(), 3);
    EXPECT_EQ(dlg().list_view(IDC_THEORIES)->item_text(0, 0), "時計理論Ａ");
    choose_year(2004);
    // The days run from newest to oldest, so 3 January, the first race day of the year, is the
    // last entry.
    EXPECT_EQ(dlg().list_box(IDC_DAYS)->text_at(dlg().list_box(IDC_DAYS)->count() - 1), "１月３日");
    // A sample weekend day: 12 races, the 11th chosen; the meeting text.
    choose_day_of("20040110");
    ui::ListView* races = dlg().list_view(IDC_RACES);
    ASSERT_EQ(races->item_count(), 12);
    // List positions start at 0: of 12 races the second to last is position 10, which shows race
    // number 11.
    EXPECT_EQ(races->selected_items(), std::vector<int>{10});
    EXPECT_EQ(races->item_text(10, 0), "11");
    EXPECT_EQ(dlg().item_text(IDC_MEETING).substr(0, 1), " ");
    EXPECT_NE(dlg().item_text(IDC_MEETING).find("回"), std::string::npos) << u8(dlg().item_text(IDC_MEETING));
    shot(dlg(), "dialog.png");
}

TEST_F(BatchDialog, KindsFollowTheFieldSizeRule) {
    open_dialog();
    add_lines(one_course_day, 0, {1}, {theory_a_}, wide);  // 2004, 8 runners
    add_lines(one_course_day, 0, {2}, {theory_a_}, wide);  // 2004, 9 runners
    add_lines("20061223", 0, {1}, {theory_a_}, wakuren);   // 2006, 8 runners
    add_lines("20061223", 0, {2}, {theory_a_}, wakuren);   // 2006, 9 runners
    // The first column shows the kind after the field size rule. The two 8-runner races changed,
    // wide to 枠 in 2004 and wakuren to 馬 in 2006; the two 9-runner races kept what was chosen.
    EXPECT_EQ(line_texts(0), (std::vector<std::string>{"枠", "ワ", "馬", "枠"}));
    // A line keeps both kinds, the one the user picked and the one the rule made of it.
    EXPECT_EQ(dlg().line_entry(0)->chosen_kind, wide);
    EXPECT_EQ(dlg().line_entry(0)->kind, wakuren);
    // "%02d/%2d/%2d %d%s%d %2dR %s"
    EXPECT_EQ(line_texts(1)[0].substr(0, 17), "04/ 1/ 3 1京1  1R");
    // 17 bytes reach exactly to the "R": 8 for the date, a space, 1 digit, 2 bytes for the
    // racecourse, 1 digit, a space, 2 for the race number and the R. The rest of the text is left
    // out of the comparison.
    EXPECT_EQ(line_texts(1)[2].substr(0, 17), "06/12/23 5中7  1R");
    EXPECT_EQ(dlg().item_text(IDC_COUNT), "4件");
}

TEST_F(BatchDialog, ThreeRacesTwoTheoriesAddSixLinesRaceByRace) {
    open_dialog();
    add_lines(one_course_day, 0, {1, 2, 3}, {theory_a_, theory_b_}, umaren);
    ASSERT_EQ(dlg().line_count(), 6);
    const std::vector<std::string> races = line_texts(1), names = line_texts(2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::string(dlg().line_entry(i)->racecode, 12), "0020040103" + std::string("0") + std::to_string(1 + i / 2))
            << i;
        EXPECT_EQ(names[static_cast<std::size_t>(i)], i % 2 ? "時計理論Ｂ" : "時計理論Ａ");
        EXPECT_EQ(dlg().line_entry(i)->theory_code, i % 2 ? theory_b_ : theory_a_);
        EXPECT_EQ(dlg().line_entry(i)->slot, 1);
    }
    EXPECT_NE(races[4].find("新春Ｓ"), std::string::npos) << u8(races[4]);
    EXPECT_TRUE(on(ui::id::ok));
    EXPECT_TRUE(on(IDC_DELETE));
    EXPECT_TRUE(on(IDC_DELETE_ALL));
    EXPECT_EQ(dlg().item_text(IDC_COUNT), "6件");
}

TEST_F(BatchDialog, ApplyAsksForARaceAndATheory) {
    open_dialog();
    choose_year(2004);
    choose_day_of(one_course_day);
    // Asked in this order: the kind, the races, the theories.
    dlg().list_box(IDC_KINDS)->set_cur_sel(-1);
    // Choosing a day selects a race by itself, so the selection has to be cleared before the
    // missing race can be asked for.
    select_races({});
    tick({});
    // Kind, race and theory are all missing here, yet one click asks only for the first of them.
    // Each later click comes after one more thing was supplied, which gives three boxes for three
    // clicks.
    click(IDC_APPLY);
    choose_kind(umaren);
    click(IDC_APPLY);
    select_races({1});
    click(IDC_APPLY);
    EXPECT_EQ(boxes_.texts(), (std::vector<std::string>{"馬券種別を選択してください。", "出馬表を選択してください。",
                                                        "予想理論を選択してください。"}));
    EXPECT_EQ(dlg().line_count(), 0);
}

TEST_F(BatchDialog, PlaceKeysOnlyChooseRacecoursesThatExist) {
    open_dialog();
    choose_year(2004);
    choose_day_of(one_course_day);
    ASSERT_EQ(dlg().list_box(IDC_PLACES)->count(), 1);
    const std::string before = dlg().item_text(IDC_MEETING);
    // This day has a single racecourse, so the buttons for the second and third must change
    // neither the selection nor the meeting text.
    click(IDC_PLACE2);
    click(IDC_PLACE3);
    EXPECT_EQ(dlg().list_box(IDC_PLACES)->cur_sel(), 0);
    EXPECT_EQ(dlg().item_text(IDC_MEETING), before);
    // A day of two racecourses: "&2" takes the second, Alt+1 the first.
    choose_day_of("20040110");
    ASSERT_EQ(dlg().list_box(IDC_PLACES)->count(), 2);
    click(IDC_PLACE2);
    EXPECT_EQ(dlg().list_box(IDC_PLACES)->cur_sel(), 1);
    EXPECT_NE(dlg().item_text(IDC_MEETING), before);
    // The key goes to the race list, not to the dialog, to show that the shortcut also works from
    // inside a list.
    QTest::keyClick(dlg().list_view(IDC_RACES)->widget(), Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(dlg().list_box(IDC_PLACES)->cur_sel(), 0);
}

TEST_F(BatchDialog, KeysOfTheThreeLists) {
    open_dialog();
    add_lines(one_course_day, 0, {1, 2}, {theory_a_}, umaren);
    ui::ListView* races = dlg().list_view(IDC_RACES);
    QWidget* rw = races->widget();
    QTest::keyClick(rw, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(races->selected_items().size(), 3u);
    QTest::keyClick(rw, Qt::Key_D, Qt::ControlModifier);
    // In the race list Ctrl+D falls back to the first race instead of clearing the selection. In
    // the theory list below, the same key leaves no theory ticked.
    EXPECT_EQ(races->selected_items(), std::vector<int>{0});
    ui::ListView* theories = dlg().list_view(IDC_THEORIES);
    QTest::keyClick(theories->widget(), Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(theories->check(i));
    QTest::keyClick(theories->widget(), Qt::Key_D, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(theories->check(i));
    // Delete removes the selected lines; with none left the run and the
    // count go.
    ui::ListView* lines = dlg().list_view(IDC_LINES);
    QTest::keyClick(lines->widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(lines->widget(), Qt::Key_Delete);
    EXPECT_EQ(dlg().line_count(), 0);
    EXPECT_FALSE(on(ui::id::ok));
    EXPECT_FALSE(on(IDC_DELETE));
    EXPECT_EQ(dlg().item_text(IDC_COUNT), "");
}

TEST_F(BatchDialog, DeletingSelectsTheLineBeforeTheLowestDeleted) {
    open_dialog();
    add_lines(one_course_day, 0, {1, 2, 3}, {theory_a_}, umaren);
    ui::ListView* lines = dlg().list_view(IDC_LINES);
    for (int i = 0; i < 3; ++i) lines->select_item(i, i == 2);
    click(IDC_DELETE);
    EXPECT_EQ(dlg().line_count(), 2);
    EXPECT_EQ(lines->selected_items(), std::vector<int>{1});
    click(IDC_DELETE_ALL);
    EXPECT_EQ(dlg().line_count(), 0);
    EXPECT_FALSE(on(IDC_DELETE_ALL));
}

// The lines name their theories by code: after the editor reordered the
// theories (here one is deleted and a new one takes its place), each line
// still runs the theory it was made with.
TEST_F(BatchDialog, AfterTheTheoriesChangeEachLineRunsItsOwn) {
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_, theory_b_, theory_c_}, umaren);
    ASSERT_EQ(dlg().line_count(), 3);
    // Another theory comes first now (its UID sorts before the others).
    KTheories store(&db_);
    store.search();
    ASSERT_EQ(store.deletetheory(theory_a_), 0);
    const int d = store_theory(db_, "新しい理論", {{2, 100}});
    // The theories were changed through another KTheories object, so the dialog has to be told to
    // fill its own list again.
    dlg().send(WM_REFILL_THEORIES);
    // Theory A is gone: its line fails; without it the others run their own.
    dlg().list_view(IDC_LINES)->select_item(0, true);
    dlg().list_view(IDC_LINES)->select_item(1, false);
    dlg().list_view(IDC_LINES)->select_item(2, false);
    click(IDC_DELETE);
    ASSERT_EQ(dlg().line_count(), 2);
    // The click returns only when the run is over, although the run pumps messages meanwhile, so
    // the products can be read at once.
    dlg().button(ui::id::ok)->click();
    ASSERT_TRUE(dlg().has_results()) << ::testing::PrintToString(boxes_.texts());
    const Products& p = dlg().products();
    ASSERT_EQ(p.results.size(), 2);
    for (const PredictionResult& r : p.results.span()) {
        const std::string name = field_text(r.theory_name, sizeof r.theory_name);
        const int code = name == "時計理論Ｂ" ? theory_b_ : theory_c_;
        // The expected answer comes from calling the engine directly with the theory found by its
        // code. A line that ran whatever theory now stands at its old position would be compared
        // with the wrong bets and show up here.
        Direct want = direct(db_, code, race_2006_8, umaren);
        // The engine's list is cut to 128 bets before the comparison, so a longer one is checked
        // only on its first 128.
        EXPECT_EQ(std::vector<int>(r.bets, r.bets + r.count), std::vector<int>(want.bets.begin(), want.bets.begin() + std::min<std::size_t>(want.bets.size(), 128))) << u8(name);
        EXPECT_EQ(std::vector<int>(r.ranks, r.ranks + 18), std::vector<int>(want.ranks.begin(), want.ranks.begin() + 18));
        EXPECT_EQ(dlg().theories()->gettheory(r.position)->getcode(), code) << "the position is the current one";
    }
    // If the new theory had been given B's code, a look-up by code could not tell the two apart
    // and the checks above would mean little.
    EXPECT_NE(d, theory_b_);
}

TEST_F(BatchDialog, ResizingWidensTheListsAndKeepsTheMinimum) {
    open_dialog();
    const ui::Size min = dlg().min_size();
    ui::MinMaxInfo info;
    // The message carries the address of info, and the dialog writes its minimum size there.
    dlg().send(ui::msg::get_min_max_info, 0, reinterpret_cast<ui::LParam>(&info));
    EXPECT_EQ(info.min_track_size.x, min.cx);
    EXPECT_EQ(info.min_track_size.y, min.cy);
    ui::Rect w = dlg().window_rect();
    // The year box's distance from the left edge serves as the margin for the right and bottom
    // edges too. With a margin of 10 and a client area 800 wide, the lists must end at 790.
    const int year_left = dlg().screen_to_client({dlg().item(IDC_YEAR)->window_rect().left, 0}).x;
    dlg().move({w.left, w.top, w.left + w.width() + 200, w.top + w.height() + 150});
    guitest::app().process_events();
    const ui::Rect client = dlg().client_rect();
    for (int id : {IDC_THEORIES, IDC_LINES, IDC_SEPARATOR}) {
        ui::Rect r = dlg().item(id)->window_rect();
        EXPECT_EQ(dlg().screen_to_client({r.right, 0}).x, client.right - year_left) << id;
    }
    ui::Rect lines = dlg().item(IDC_LINES)->window_rect();
    EXPECT_EQ(dlg().screen_to_client({0, lines.bottom}).y, client.bottom - year_left);
    ui::Rect count = dlg().item(IDC_COUNT)->window_rect();
    EXPECT_EQ(dlg().screen_to_client({count.right, 0}).x, client.right - year_left);
    shot(dlg(), "dialog-wide.png");
}

TEST_F(BatchDialog, ThePlacementIsKeptUnderWindowPos) {
    open_dialog();
    // The window has to be closed before the placement is read, since this test is about what
    // remains after it has gone.
    close_dialog();
    ui::WindowPlacement p;
    EXPECT_TRUE(ui::read_window_placement(p, "WindowPos"));
    EXPECT_GT(p.normal.width(), 0);
    EXPECT_EQ(find_hwnd(4), 0u) << "the marker went with the window";
}

TEST_F(BatchDialog, TheSystemMenuHasTheAboutBox) {
    open_dialog();
    ASSERT_GE(dlg().system_menu().count(), 2);
    EXPECT_EQ(dlg().system_menu().item_text(IDM_ABOUTBOX), "ﾊﾞｰｼﾞｮﾝ情報...");
    // The handler is registered before the command is sent, because it is also what presses OK and
    // ends the box.
    when_open<CAboutDlg>([](CAboutDlg& a) {
        EXPECT_EQ(a.text(), "tfbatchのﾊﾞｰｼﾞｮﾝ情報");
        // rfind with start position 0 can only find the text at the very beginning, so this tests
        // the prefix and leaves the number open.
        EXPECT_EQ(a.item_text(IDC_ABOUT_VERSION).rfind("Version ", 0), 0u);
        shot(a, "about.png");
        a.button(ui::id::ok)->click();
    });
    dlg().send(ui::msg::sys_command, IDM_ABOUTBOX, 0);
}

TEST_F(BatchDialog, SavedBatchesRoundTripAndDamagedFilesAddNothing) {
    open_dialog();
    add_lines(one_course_day, 0, {1, 2}, {theory_a_, theory_b_}, wide);
    const fs::path file = root_ / "day.tfb";
    ASSERT_TRUE(dlg().save_batch(win::from_fs_path(file)));
    const std::string bytes = read_bytes(file);
    EXPECT_EQ(bytes.rfind("TFBATCH 1\r\n002004010301 1 01 ", 0), 0u) << bytes;
    // One heading line and four batch lines, two races times two theories, each ended by a
    // newline.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
    std::vector<std::string> before = line_texts(1);
    click(IDC_DELETE_ALL);
    ASSERT_TRUE(dlg().load_batch(win::from_fs_path(file)));
    EXPECT_EQ(line_texts(1), before);
    // The kinds come back as the rule had adjusted them: 枠 twice for the race with 8 runners and ワ
    // twice for the one with 9.
    EXPECT_EQ(line_texts(0), (std::vector<std::string>{"枠", "枠", "ワ", "ワ"}));
    EXPECT_TRUE(boxes_.texts().empty());

    // Damaged: a line of five fields; nothing is added.
    std::string damaged = bytes;
    // Cuts the last field, a space and a 2, from the first line that ends this way and leaves its
    // line end alone. Were there no such line, find would return npos and replace would throw, so
    // the test cannot go on with an undamaged file.
    damaged.replace(damaged.find(" 2\r\n"), 2, "");
    const fs::path bad = root_ / "bad.tfb";
    { std::ofstream(bad, std::ios::binary) << damaged; }
    // The list is emptied first, so a count of 0 after the load shows that not even the intact
    // lines were added.
    click(IDC_DELETE_ALL);
    EXPECT_FALSE(dlg().load_batch(win::from_fs_path(bad)));
    EXPECT_EQ(dlg().line_count(), 0);
    EXPECT_EQ(boxes_.texts().back(), "一括予想ファイル[bad.tfb]を読み込めませんでした。");

    // A theory gone is counted and its lines left out.
    KTheories store(&db_);
    store.search();
    ASSERT_EQ(store.deletetheory(theory_b_), 0);
    dlg().send(WM_REFILL_THEORIES);
    // Lines that cannot be resolved do not make the load fail: of the four lines the two of theory
    // B are dropped, the other two are added, and the answer is still true.
    EXPECT_TRUE(dlg().load_batch(win::from_fs_path(file)));
    EXPECT_EQ(dlg().line_count(), 2);
    EXPECT_EQ(boxes_.texts().back(), "2行は予想理論またはレースが見つからないため読み込みませんでした。");
}

TEST_F(BatchDialog, TheListsContextMenuOffersSaveAndLoad) {
    open_dialog();
    add_lines(one_course_day, 0, {1}, {theory_a_}, umaren);
    const fs::path file = root_ / "menu.tfb";
    // The driver serves both the save and the load below. It takes file by value because it stays
    // set until TearDown, when this test's local variables are already gone. The accept is queued,
    // so it runs from the event loop after the driver has returned.
    ui::FileDialog::set_driver([file](QWidget* w) {
        auto* fd = static_cast<QFileDialog*>(w);
        fd->selectFile(QString::fromStdString(file.string()));
        if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(file.string()));
        QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
    });
    dlg().send(ui::msg::command, ID_BATCH_SAVE, 0);
    EXPECT_TRUE(fs::exists(file));
    dlg().send(ui::msg::command, ID_BATCH_LOAD, 0);
    // Loading adds to the lines already there: one from before and one from the file.
    EXPECT_EQ(dlg().line_count(), 2);
}

// A close (or Esc) while a run pumps messages is refused: the run goes on
// with its lines and ends with its products.
TEST_F(BatchDialog, ACloseDuringARunIsRefused) {
    open_dialog();
    add_lines("20061223", 0, {1, 2}, {theory_a_}, umaren);
    int closes = 0;
    auto* timer = new QTimer;
    // An interval of 0 makes the timer fire whenever the run pumps messages, which is the only
    // chance to act in the middle of it.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (!dlg().busy() || closes > 0) return;
        // Counted before the messages are sent, so that a tick arriving while they are handled
        // does not send them a second time.
        ++closes;
        dlg().send(ui::msg::close);
        dlg().send(ui::msg::command, ui::id::cancel, 0);
        dlg().send(ui::msg::command, IDC_DELETE_ALL, 0);
    });
    timer->start();
    dlg().button(ui::id::ok)->click();
    timer->stop();
    delete timer;
    // Shows that the timer really met a busy dialog. Without this, a run that never pumped
    // messages would pass the checks below untested.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dlg().is_created());
    EXPECT_EQ(dlg().line_count(), 2);
    EXPECT_TRUE(dlg().has_results());
    EXPECT_TRUE(on(IDC_SHOW_RESULT));
}

// The close box (the window system's close of the dialog's window, as
// the window manager asks it) is the dialog's close, not Esc: the lines are
// deleted and the dialog ends with 1; Esc ends it with ｷｬﾝｾﾙ and keeps
// them until the window goes.
TEST_F(BatchDialog, TheCloseBoxDeletesTheLinesAndEndsWithOne) {
    open_dialog();
    add_lines("20061223", 0, {1, 2}, {theory_a_}, umaren);
    ASSERT_EQ(dlg().line_count(), 2);
    // Esc hides the dialog but leaves the window in existence, which is why it can simply be shown
    // again for the second half.
    dlg().send(ui::msg::command, ui::id::cancel, 0);
    EXPECT_FALSE(dlg().visible());
    EXPECT_EQ(dlg().line_count(), 2) << "Esc keeps the lines";
    dlg().show();
    guitest::app().process_events();
    // The handle is dereferenced next, and Qt returns null for a widget that has no native window.
    ASSERT_TRUE(dlg().widget()->windowHandle());
    dlg().widget()->windowHandle()->close();
    guitest::app().process_events();
    EXPECT_FALSE(dlg().visible());
    EXPECT_EQ(dlg().line_count(), 0) << "the close deletes them";
    close_dialog();

    // Run as the program runs it: the close box's end code.
    CBatchDlg modal(db_);
    // Set up before do_modal, which does not return until the dialog ends. The handler is what
    // closes it.
    when_open<CBatchDlg>([](CBatchDlg& d) { d.widget()->windowHandle()->close(); });
    EXPECT_EQ(modal.do_modal(nullptr), 1);
}

TEST_F(BatchDialog, TheEndOptionsCloseAndActAndARefusalIsSaid) {
    // Both options are set before the dialog opens. Together they ask for standby after the run
    // and for the dialog to close.
    profile("OPTION", "APPEND", 1);
    profile("OPTION", "WINEND", 1);
    // SetUp has already installed a recorder that accepts; this one refuses, and the single call
    // it records shows that the run reached it.
    win::RecordingPower refusing(false);
    win::ScopedPowerControl scoped(&refusing);
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_}, umaren);
    dlg().button(ui::id::ok)->click();
    ASSERT_EQ(refusing.calls().size(), 1u);
    EXPECT_EQ(refusing.calls()[0], win::PowerAction::standby);
    ASSERT_FALSE(boxes_.texts().empty());
    EXPECT_EQ(boxes_.texts().back(), "終了後の処理（スタンバイ・休止・シャットダウンなど）を実行できませんでした。");
    // The close was posted: it comes with the next messages, and a close
    // deletes every line.
    EXPECT_TRUE(dlg().visible());
    // is_created() is asked first, so visible() is not called on a window that is already
    // destroyed.
    EXPECT_TRUE(settle_until([&] { return !dlg().is_created() || !dlg().visible(); }));
    EXPECT_EQ(dlg().line_count(), 0);
}

TEST_F(BatchDialog, OptionsEnableSendOnlyWithTheThreeAddresses) {
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_}, umaren);
    dlg().button(ui::id::ok)->click();
    // Results exist by now, so the missing mail settings are what keeps the button off.
    EXPECT_FALSE(on(IDC_SEND));
    profile("OPTION", "MAILADDRFROM", std::string("a@example.com"));
    profile("OPTION", "MAILADDRTO", std::string("b@example.com"));
    // The sheet is cancelled, not accepted: the values were written straight to the profile, and
    // closing the sheet is enough for the dialog to read them again. Two of the three settings
    // still leave the button off.
    when_open<ui::PropertySheet>([](ui::PropertySheet& s) { s.press_button(ui::psbtn::cancel); });
    click(IDC_OPTIONS);
    EXPECT_FALSE(on(IDC_SEND));
    profile("OPTION", "SMTPSERVER", std::string("127.0.0.1"));
    when_open<ui::PropertySheet>([](ui::PropertySheet& s) {
        EXPECT_EQ(s.active_page()->text(), "ﾒｰﾙ送信");
        s.press_button(ui::psbtn::cancel);
    });
    click(IDC_OPTIONS);
    EXPECT_TRUE(on(IDC_SEND));
}

}  // namespace
}  // namespace batchtest
