// The automatic-run settings, the item choice, the theory name, the
// templates' table and the whole-theory store.
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "build_env.h"
#include "templates.h"
#include "tfbuild/dialogs.h"
#include "tfcore/KTheories.h"
#include "tflogic/theory.h"
#include "ui/ddx.h"

using namespace buildtest;
using namespace tfbuild;

namespace {

using BuildSmallDialogs = BuildTest;

// The automatic-run dialog filled as the builder fills it.
void fill(CAutoRunDlg& d) {
    // These values all pass the dialog's checks, so a case that changes one edit can be refused
    // only because of that edit.
    d.m_loop = 20;
    d.m_sthc = 5;
    d.m_tht = 100;
    d.m_thk = 2000;
    d.m_name = "自動作成";
    d.m_selend = 0;
    d.m_selparam = 0;
    d.m_save = 0;
    d.m_sleep = 0;
    d.m_tht2 = 100;
    d.m_thk2 = 2000;
}

// Each case changes one edit of a valid dialog and presses OK. An accepted value closes the dialog
// without a message box. A refused one leaves it open with exactly one message, and the callback
// then cancels it so that DoModal can return.
TEST_F(BuildSmallDialogs, AutoRunLimitsAreCheckedWhetherTheirEditsAreEnabledOrNot) {
    struct Case {
        const char* what;
        // selend 0 enables IDC_AUTO_LOOP and 1 enables IDC_AUTO_STHC; save 4 enables IDC_AUTO_THK
        // and 5 enables IDC_AUTO_THT2. The callback checks these four pairs in every case.
        int selend, save;  // which edits are enabled
        int id;
        // Lengths count bytes, not characters: 14 letters and 8 wide characters of 2 bytes each
        // make 14 + 16 = 30, which is the longest name accepted.
        std::string text;
        std::string message;  // empty: accepted
    } cases[] = {
        {"loop 0 while disabled", 1, 0, IDC_AUTO_LOOP, "0", "1 から 99 までの整数を入力してください。"},
        {"loop 100 while disabled", 1, 0, IDC_AUTO_LOOP, "100", "1 から 99 までの整数を入力してください。"},
        {"loop 99 while disabled", 1, 0, IDC_AUTO_LOOP, "99", ""},
        {"theories 100", 0, 0, IDC_AUTO_STHC, "100", "0 から 99 までの整数を入力してください。"},
        {"hit rate 101 while disabled", 0, 0, IDC_AUTO_THT, "101", "0 から 100 までの整数を入力してください。"},
        {"return rate 100000", 0, 4, IDC_AUTO_THK, "100000", "0 から 99999 までの整数を入力してください。"},
        {"sleep 2001", 0, 0, IDC_AUTO_SLEEP, "2001", "0 から 2000 までの整数を入力してください。"},
        {"sleep 2000", 0, 0, IDC_AUTO_SLEEP, "2000", ""},
        {"rule 5 return rate -1", 0, 5, IDC_AUTO_THK2, "-1", "0 から 99999 までの整数を入力してください。"},
        {"a name of 31 bytes", 0, 0, IDC_AUTO_NAME, std::string(31, 'a'), "30 文字以内で入力してください。"},
        {"a name of 30 bytes", 0, 0, IDC_AUTO_NAME, std::string(14, 'a') + "自動作成理論ＸＹ", ""},
        {"not a number", 0, 0, IDC_AUTO_LOOP, "x", "整数を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the messages of earlier cases would still be in the list, and the
        // comparison with a single text below would fail.
        boxes_.seen.clear();
        CAutoRunDlg d(&host_);
        fill(d);
        // The two radio values must be set after fill(), which resets both to 0.
        d.m_selend = c.selend;
        d.m_save = c.save;
        int result = -1;
        bool stayed = false;
        // The callback has to be registered before DoModal, which returns only once the dialog is
        // closed. It writes to stayed by reference, and the checks after DoModal read it.
        when_open<CAutoRunDlg>([&](CAutoRunDlg& dlg) {
            EXPECT_EQ(dlg.item(IDC_AUTO_LOOP)->enabled(), c.selend == 0);
            EXPECT_EQ(dlg.item(IDC_AUTO_STHC)->enabled(), c.selend == 1);
            EXPECT_EQ(dlg.item(IDC_AUTO_THK)->enabled(), c.save == 4);
            EXPECT_EQ(dlg.item(IDC_AUTO_THT2)->enabled(), c.save == 5);
            // The text goes in even when the edit is disabled, which is how the cases named "while
            // disabled" reach the range check.
            dlg.set_item_text(c.id, c.text);
            dlg.button(ui::id::ok)->click();
            stayed = dlg.visible();
            if (stayed) dlg.button(ui::id::cancel)->click();
        });
        result = d.DoModal();
        if (c.message.empty()) {
            EXPECT_FALSE(stayed);
            EXPECT_EQ(result, ui::id::ok);
            EXPECT_TRUE(boxes_.seen.empty());
        } else {
            EXPECT_TRUE(stayed) << "refused: the dialog stays";
            EXPECT_EQ(result, ui::id::cancel);
            ASSERT_EQ(boxes_.texts(), std::vector<std::string>{c.message});
        }
    }
}

// A fresh dialog has -1 in its three radio members, meaning that no button is chosen. The second
// half opens a filled dialog, clicks through the groups and checks both the enabled edits and the
// values that come back.
TEST_F(BuildSmallDialogs, AutoRunRadiosStartUnchosenAndEnableTheirEdits) {
    CAutoRunDlg fresh(&host_);
    EXPECT_EQ(fresh.m_selend, -1);
    EXPECT_EQ(fresh.m_selparam, -1);
    EXPECT_EQ(fresh.m_save, -1);
    EXPECT_EQ(fresh.m_loop, 0);
    EXPECT_TRUE(fresh.m_name.empty());

    CAutoRunDlg d(&host_);
    fill(d);
    d.m_save = 3;
    when_open<CAutoRunDlg>([&](CAutoRunDlg& dlg) {
        EXPECT_TRUE(dlg.item(IDC_AUTO_THT)->enabled());
        // Going from save 3 to rule 5 moves the enabled state from IDC_AUTO_THT to the second
        // pair, IDC_AUTO_THT2 and IDC_AUTO_THK2.
        EXPECT_FALSE(dlg.item(IDC_AUTO_THK)->enabled());
        // Each click in the groups sets what is enabled.
        dlg.button(IDC_SAVE_RULE5)->click();
        EXPECT_FALSE(dlg.item(IDC_AUTO_THT)->enabled());
        EXPECT_TRUE(dlg.item(IDC_AUTO_THT2)->enabled());
        EXPECT_TRUE(dlg.item(IDC_AUTO_THK2)->enabled());
        dlg.button(IDC_END_SAVES)->click();
        EXPECT_FALSE(dlg.item(IDC_AUTO_LOOP)->enabled());
        EXPECT_TRUE(dlg.item(IDC_AUTO_STHC)->enabled());
        dlg.button(IDC_PARAM_LINEAR)->click();
        dlg.set_item_text(IDC_AUTO_SLEEP, "7");
        // The picture has to be taken while the dialog is still open, so it comes before the click
        // on OK.
        dlg.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "autorun.png").string()));
        dlg.button(ui::id::ok)->click();
    });
    ASSERT_EQ(d.DoModal(), ui::id::ok);
    // OK writes the clicked positions back, counted from 0 in each group: m_save goes from 3 to 5,
    // while m_selend and m_selparam go from 0 to 1.
    EXPECT_EQ(d.m_save, 5);
    EXPECT_EQ(d.m_selend, 1);
    EXPECT_EQ(d.m_selparam, 1);
    EXPECT_EQ(d.m_sleep, 7);
}

TEST_F(BuildSmallDialogs, ItemChoiceRowsTicksAndTheRightDoubleClick) {
    CItemSelectDlg d(&host_);
    d.m_pDB = &di_;
    // The flag of item number n lies at index n - 1, and a set flag shows as a tick in the list.
    d.m_itemOff[0] = 1;     // item 1
    d.m_itemOff[124] = 1;   // item 125
    d.m_itemOff[200] = 1;   // not in the catalogue: kept as it is
    when_open<CItemSelectDlg>([&](CItemSelectDlg& dlg) {
        ui::ListView* list = dlg.list_view(IDC_ITEM_LIST);
        ASSERT_EQ(list->item_count(), 134);
        int ticked = 0;
        for (int i = 0; i < 134; ++i) {
            EXPECT_EQ(list->item_text(i, 0), KTheories::getitemname(i));
            // A row's position is not its item number, so the number has to be looked up before it
            // is compared with the flags.
            int no = KTheories::getitemno(i);
            EXPECT_EQ(list->check(i), no == 1 || no == 125) << no;
            ticked += list->check(i);
        }
        EXPECT_EQ(ticked, 2);
        dlg.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "items.png").string()));
        auto* view = static_cast<QTreeView*>(list->widget());
        // visualRect answers in viewport coordinates, so the clicks go to the viewport and not to
        // the view itself.
        QPoint at = view->visualRect(view->model()->index(3, 0)).center();
        // Two rows are ticked already and stay so: the right double click brings all rows to one
        // state and does not invert each of them.
        QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, at);
        for (int i = 0; i < 134; ++i) ASSERT_TRUE(list->check(i)) << "the first ticks every row";
        QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, at);
        for (int i = 0; i < 134; ++i) ASSERT_FALSE(list->check(i)) << "the next unticks every row";
        // A left double click is no toggle.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        int now = 0;
        for (int i = 0; i < 134; ++i) now += list->check(i);
        EXPECT_EQ(now, 0);
        // Row 3 is the row that was double-clicked. Clearing it explicitly leaves row 10 as the
        // only tick when OK is pressed.
        list->set_check(3, false);
        list->set_check(10, true);
        dlg.button(ui::id::ok)->click();
    });
    ASSERT_EQ(d.DoModal(), ui::id::ok);
    int no = KTheories::getitemno(10);
    // OK rewrites the flags of all 134 catalogue items, so items 1 and 125, which were set at the
    // start, must be back at 0.
    for (int i = 1; i <= 134; ++i) EXPECT_EQ(d.m_itemOff[i - 1], i == no ? 1 : 0) << i;
    EXPECT_EQ(d.m_itemOff[200], 1);
}

// The catalogue has 134 items. With the flag set, 125 excluded leave 9 and are refused, while 124
// leave 10 and pass. With the flag clear there is no minimum, and even 134 excluded are accepted.
TEST_F(BuildSmallDialogs, TheFlagNeedsTenItemsLeft) {
    struct Case {
        int excluded;  // items 125, 124, ... counted down
        int flag;
        bool accepted;
    } cases[] = {{125, 1, false}, {124, 1, true}, {125, 0, true}, {134, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.excluded << " out, flag " << c.flag);
        boxes_.seen.clear();
        CItemSelectDlg d(&host_);
        d.m_pDB = &di_;
        // Index i stands for item i + 1, so this excludes the items numbered 1 up to the count.
        for (int i = 0; i < c.excluded; ++i) d.m_itemOff[i] = 1;
        d.m_sinu = c.flag;
        bool stayed = false;
        when_open<CItemSelectDlg>([&](CItemSelectDlg& dlg) {
            // m_sinu must already show in the check box when the dialog opens; the case would
            // otherwise test the wrong flag.
            EXPECT_EQ(dlg.button(IDC_ONE_PER_ITEM)->check(), c.flag);
            dlg.button(ui::id::ok)->click();
            stayed = dlg.visible();
            if (stayed) dlg.button(ui::id::cancel)->click();
        });
        int r = d.DoModal();
        EXPECT_EQ(r == ui::id::ok, c.accepted);
        EXPECT_EQ(stayed, !c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(boxes_.texts(), std::vector<std::string>{
                                          "理論構築には最低１０個の理論項目が必要です。\n使わない理論項目を減らしてください。"});
        }
    }
}

// There are three outcomes: a name is accepted, a text that is too long keeps the dialog open, and
// an empty text closes it without a message while ask_theory_name answers false.
TEST_F(BuildSmallDialogs, TheoryNameOf126BytesAndAnEmptyName) {
    const std::string wide126 = [] {
        std::string s;
        for (int i = 0; i < 63; ++i) s += "理";
        return s;
    }();
    // This holds only if the literals are compiled in a two-byte encoding: 63 characters times 2
    // are 126 bytes, whereas UTF-8 would give 189.
    ASSERT_EQ(wide126.size(), 126u);
    struct Case {
        std::string text;
        bool named;
        bool refused;
    } cases[] = {{wide126, true, false}, {wide126 + "a", false, true}, {"", false, false}, {"新理論", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        boxes_.seen.clear();
        bool stayed = false;
        when_open<CTheoryNameDlg>([&](CTheoryNameDlg& dlg) {
            // The initial text passed to ask_theory_name must stand in the edit before the case
            // replaces it.
            EXPECT_EQ(dlg.item_text(IDC_THEORY_NAME), "初期名");
            if (c.text.size() == 126)
                dlg.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "name.png").string()));
            dlg.set_item_text(IDC_THEORY_NAME, c.text);
            dlg.button(ui::id::ok)->click();
            stayed = dlg.visible();
            if (stayed) dlg.button(ui::id::cancel)->click();
        });
        std::string name;
        bool named = ask_theory_name(&host_, "初期名", name);
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(stayed, c.refused);
        // The output string is checked only when the function answered true; the test asks nothing
        // of it otherwise.
        if (named) {
            EXPECT_EQ(name, c.text);
        }
        if (c.refused) {
            EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"126 文字以内で入力してください。"});
        }
    }
}

TEST_F(BuildSmallDialogs, TemplatesKeepToTheBuildersRange) {
    register_builder_templates();
    std::vector<int> ours;
    for (const ui::DialogTemplate* t : ui::registered_templates()) {
        // The registry may also hold templates of other parts of the program, so those outside the
        // builder's range are passed over.
        if (t->id < first_template || t->id > last_template) continue;
        ours.push_back(t->id);
        // Comparing with an empty list, rather than only testing for emptiness, makes a failure
        // print the faults themselves.
        EXPECT_EQ(ui::template_faults(*t), std::vector<std::string>{}) << t->id;
    }
    std::sort(ours.begin(), ours.end());
    // The list is exact, so a template added to or removed from the range must be changed here
    // too. Sorting first makes the order of registration irrelevant.
    EXPECT_EQ(ours, (std::vector<int>{3000, 3001, 3003, 3004, 3007, 3008, 3009, 3010, 3011, 3013, 3014, 3015}));
}

// ---- the whole-theory store -----------------------------------------------------------------------

_tagTHEORYMREC master(const char* name, const char* uid) {
    _tagTHEORYMREC m{};
    // -1 asks store_theory_whole for a new theory. On success the code it was given replaces the
    // -1; on failure the -1 stays.
    m.CODE = -1;
    // The record is zeroed: a text cut to its field keeps a NUL after it.
    auto put = [](char* field, std::size_t size, const char* text) {
        std::memcpy(field, text, std::min(std::strlen(text), size - 1));
    };
    put(m.NAME, sizeof m.NAME, name);
    put(m.UID, sizeof m.UID, uid);
    return m;
}

TEST_F(BuildSmallDialogs, WholeTheoryStoredAtOnceOrNotAtAll) {
    UserConnection user;
    // The snapshot is compared after the failed call, so a row left behind in the store shows up
    // even where no query below looks for it.
    const std::vector<std::string> before = user.store();
    _tagTHITEMROWREC items[2] = {{0, 0, 3, 40}, {0, 1, 17, 60}};
    // The second number ties a parameter to an item row, two for each item. A count of 2 therefore
    // takes just the first item's parameters, as the replacement further down does.
    _tagTHPARAMROWREC params[4] = {{0, 0, 0, 5}, {0, 0, 1, 0}, {0, 1, 0, 2}, {0, 1, 1, 9}};
    _tagTHNAMEREC cats[2] = {};
    std::strcpy(cats[0].TEXT, "最適理論");
    std::strcpy(cats[1].TEXT, "新しい分類");
    const char* tags[] = {"芝", "boom"};
    TheoryWhole w;
    w.master = master("全部か無し", "autocrat");
    // TheoryWhole only points at these arrays and carries their counts, so they must live until
    // the last call that uses it.
    w.items = items;
    w.item_count = 2;
    w.params = params;
    w.param_count = 4;
    w.categories = cats;
    w.category_count = 2;
    w.tags = tags;
    w.tag_count = 2;

    // Failing halfway: the last tag's insert fails after the master row,
    // items, parameters, a new category and its links went in.
    user.exec("create trigger refuse_boom before insert on ZQTHTAGS when NEW.TAG = 'boom' begin "
              "select raise(abort, 'refused'); end");
    EXPECT_EQ(store_theory_whole(&w), -1);
    EXPECT_EQ(w.master.CODE, -1);
    EXPECT_EQ(user.store(), before) << "nothing of it stays";

    user.exec("drop trigger refuse_boom");
    // The same structure can be stored again without being refilled, because the failed call left
    // its CODE at -1.
    int code = store_theory_whole(&w);
    ASSERT_GT(code, 0);
    EXPECT_EQ(w.master.CODE, code);
    EXPECT_EQ(user.rows("select UID, NAME, DELFLG from ZQTHEORY where CODE=" + std::to_string(code)),
              std::vector<std::string>{"autocrat|全部か無し|0"});
    EXPECT_EQ(user.rows("select ITEMNO, ITEM, IVALUE from ZQTHITEMS where CODE=" + std::to_string(code) + " order by 1"),
              (std::vector<std::string>{"0|3|40", "1|17|60"}));
    EXPECT_EQ(user.rows("select count(*) from ZQTHITEMPARAMS where CODE=" + std::to_string(code)),
              std::vector<std::string>{"4"});
    // The link rows hold only category numbers, so the names are fetched through a join.
    EXPECT_EQ(user.rows("select b.NAME from ZQTHCATEGORIES a, ZQTHCATEGORY b where a.CNO=b.CNO and a.CODE=" +
                        std::to_string(code) + " order by 1"),
              (std::vector<std::string>{"最適理論", "新しい分類"}));  // bytes
    EXPECT_EQ(user.rows("select TAG from ZQTHTAGS where CODE=" + std::to_string(code) + " order by 1"),
              (std::vector<std::string>{"boom", "芝"}));

    // Replacing: name, UID, items and parameters; links and tags kept or
    // dropped.
    const std::vector<std::string> stored = user.store();
    TheoryWhole r;
    r.master = master("置換", "abc");
    // A positive code makes the call replace that theory and answer the same code, instead of
    // adding a new one.
    r.master.CODE = code;
    r.items = items;
    r.item_count = 1;
    r.params = params;
    r.param_count = 2;
    // No categories or tags are given here. With keep_links set the old ones survive, so two
    // category links are still counted; with 0 further down both kinds are gone.
    r.keep_links = 1;
    user.exec("create trigger refuse_items before insert on ZQTHITEMPARAMS begin select raise(abort, 'no'); end");
    // A replacement that fails must bring back the old rows as well, not merely leave out the new
    // ones.
    EXPECT_EQ(store_theory_whole(&r), -1);
    EXPECT_EQ(user.store(), stored);
    user.exec("drop trigger refuse_items");
    EXPECT_EQ(store_theory_whole(&r), code);
    EXPECT_EQ(user.rows("select UID, NAME from ZQTHEORY where CODE=" + std::to_string(code)),
              std::vector<std::string>{"abc|置換"});
    EXPECT_EQ(user.rows("select count(*) from ZQTHITEMS where CODE=" + std::to_string(code)), std::vector<std::string>{"1"});
    EXPECT_EQ(user.rows("select count(*) from ZQTHCATEGORIES where CODE=" + std::to_string(code)),
              std::vector<std::string>{"2"});
    r.keep_links = 0;
    EXPECT_EQ(store_theory_whole(&r), code);
    EXPECT_EQ(user.rows("select count(*) from ZQTHCATEGORIES where CODE=" + std::to_string(code)),
              std::vector<std::string>{"0"});
    EXPECT_EQ(user.rows("select count(*) from ZQTHTAGS where CODE=" + std::to_string(code)), std::vector<std::string>{"0"});

    // A code that holds no live theory is not replaced.
    const std::vector<std::string> now = user.store();
    // No theory has this code. The call must answer -1 and may not fall back to adding a new row.
    r.master.CODE = code + 1000;
    EXPECT_EQ(store_theory_whole(&r), -1);
    EXPECT_EQ(user.store(), now);
}

TEST_F(BuildSmallDialogs, AnotherWriterOfTheStoreIsWaitedFor) {
    UserConnection user;
    // The second connection must open the very file that the store uses, or the two would never
    // compete for a lock.
    const char* file = sqlite3_db_filename(user.get(), "main");
    ASSERT_NE(file, nullptr);
    // Another program writes to the store and holds its write lock a while.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file, &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 30000);
    // BEGIN IMMEDIATE takes the write lock at once, and the row stays uncommitted until the thread
    // below commits it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; insert into ZQTHTAGS (CODE, TAG) values (999999, 'other')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::thread writer([other] {
        // The lock is held for 400 ms while the main thread is already in store_theory_whole,
        // which has to wait for longer than that.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    _tagTHITEMROWREC item{0, 0, 3, 40};
    TheoryWhole w;
    w.master = master("待つ理論", "autocrat");
    w.items = &item;
    w.item_count = 1;
    int code = store_theory_whole(&w);
    // The thread uses the other connection, so it must have ended before that connection is
    // closed.
    writer.join();
    sqlite3_close(other);
    EXPECT_GT(code, 0) << "the store waited for the other writer instead of failing";
    EXPECT_EQ(user.rows("select NAME from ZQTHEORY where CODE=" + std::to_string(code)),
              std::vector<std::string>{"待つ理論"});
    EXPECT_EQ(user.rows("select TAG from ZQTHTAGS where CODE=999999"), std::vector<std::string>{"other"});
}

}  // namespace
