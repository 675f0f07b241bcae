// The batch predictor's tests: a copy of the test world (the sample world of
// 2004 to 2006 with the race cards tfbatch_world_maker adds, made once per
// build), a program folder of its own, the data folder in the suite's
// PATH, theories stored through KTheories, message boxes recorded and
// answered, and the main dialog driven through its controls offscreen.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support.h"
#include "message_boxes.h"
#include "sqlite_rows.h"
#include "tfbase/CRegistryKey.h"
#include "tfbase/records.h"
#include "tfbatch/dialogs.h"
#include "tfbatch/ids.h"
#include "tfbatch/kinds.h"
#include "tfbatch/lines.h"
#include "tfbatch/products.h"
#include "tfbatch/run.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/denma.h"
#include "tfprefs/COptionProperty.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "when_open.h"
#include "win/file.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/power.h"
#include "win/registry.h"
#include "win/text.h"
#include "world_copy.h"
#include "zq_odbc.h"

namespace batchtest {

namespace fs = std::filesystem;
using namespace tfbatch;
using guitest::when_open;

// The added races of the test world.
inline const std::string one_course_day = "20040103";
inline const std::string race_2004_8 = "002004010301";   // 8 runners
inline const std::string race_2004_9 = "002004010302";   // 9 runners
inline const std::string race_2004_12 = "002004010303";  // 12 runners, 新春ステークス
inline const std::string race_2006_8 = "052006122301";   // 8 runners
inline const std::string race_2006_9 = "052006122302";   // 9 runners

inline std::string u8(std::string_view cp932) { return win::cp932_to_utf8(cp932); }

// <scratch>/<name>/ with dbf/ (the test world's databases), data/, bin/
// (the program folder, which it becomes) and run/ (the runtime folder);
// PATH names the data folder.
inline fs::path world_copy(const std::string& name) {
    fs::path root = testsupport::world_copy(BATCH_WORLD, name);
    testsupport::share_program_folders(root);
    CRegistryKey key;
    if (key.create(RegRoot::current_user, "Software\\turfora\\ZQB\\OPTION") == 0) {
        key.write_string("PATH", win::from_fs_path(root / "data") + "/");
        key.write_dword("THCONV", 1);
        key.close();
    }
    return root;
}

using testsupport::file_rows;

inline std::string read_bytes(const fs::path& p) {
    std::string s;
    win::read_file(p, s);
    return s;
}

using testsupport::Boxes;

// A theory of the given items (item number, weight) with the catalogue's
// default parameters, stored as a new theory; its code.
inline int store_theory(ZOrivuDI& db, const std::string& name, const std::vector<std::pair<int, int>>& items) {
    KTheory t;
    t.setcode(-1);
    std::string title = name;
    t.settitle(title.data());
    for (auto [no, value] : items) {
        int d0 = 0, d1 = 0;
        KTheories::getdefault(KTheories::getitemofst(no), d0, d1);
        t.additem(no, value, d0, d1);
    }
    KTheories store(&db);
    return store.store(&t);
}

// The one race-card record of a race.
inline _tagRACEDREC race_of(const std::string& code) {
    _tagRACEDREC r{};
    if (!race_record(code, r)) throw std::runtime_error("no race card " + code);
    return r;
}

// What the engine answers when called directly: exec on the card and
// setkaime of the engine kind with the options' blocks (every bet it made).
struct Direct {
    std::vector<int> bets;
    std::vector<int> ranks;
};
inline Direct direct(ZOrivuDI& db, int theory_code, const std::string& race, int kind) {
    KTheories store(&db);
    store.search();
    KTheory* t = store.gettheorybycode(theory_code);
    if (!t) throw std::runtime_error("no theory " + std::to_string(theory_code));
    COptionProperty o;
    KCalcTheory calc(&db);
    if (calc.exec(t, race, o.m_noUseChiho != 0, o.m_applyFilter != 0, 1, 0, nullptr, false) != 0)
        throw std::runtime_error("exec failed on " + race);
    calc.setkaime(kind_row(kind).engine, o.m_kaimeNewt);
    KTheoryResult* r = calc.getresult();
    Direct d;
    for (int i = 0; i < r->kaime.count; ++i) d.bets.push_back(r->kaime.code[i]);
    for (int i = 0; i < 128; ++i) d.ranks.push_back(r->rank[i]);
    return d;
}

// The world, a data context on it, three theories and recorded boxes.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        ui::Application::instance()->set_name("tfbatch");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = world_copy(std::string("batch-") + info->test_suite_name() + "-" + info->name());
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tfbatch");
        ASSERT_TRUE(db_.init(win::from_fs_path(root_ / "data") + "/")) << db_.geterrmessage();
        theory_a_ = store_theory(db_, "時計理論Ａ", {{1, 60}, {2, 40}});
        theory_b_ = store_theory(db_, "時計理論Ｂ", {{3, 50}, {4, 50}});
        theory_c_ = store_theory(db_, "時計理論Ｃ", {{5, 70}, {6, 30}});
        ASSERT_GT(theory_a_, 0);
        ASSERT_GT(theory_b_, 0);
        ASSERT_GT(theory_c_, 0);
        power_ = std::make_unique<win::ScopedPowerControl>(&recorder_);
    }
    void TearDown() override {
        ui::FileDialog::set_driver(nullptr);
        close_dialog();
        power_.reset();
        db_.term();
    }

    // ---- the main dialog ----

    CBatchDlg& open_dialog() {
        dlg_ = std::make_unique<CBatchDlg>(db_);
        EXPECT_TRUE(dlg_->create_modeless(nullptr));
        dlg_->show();
        guitest::app().process_events();
        return *dlg_;
    }
    void close_dialog() {
        if (dlg_ && dlg_->is_created()) dlg_->destroy();
        dlg_.reset();
    }
    CBatchDlg& dlg() { return *dlg_; }

    // Chooses a year, a day (by its text), a racecourse (list index) as the
    // user does, each change notified.
    void choose_year(int year) {
        ui::ComboBox* c = dlg().combo(IDC_YEAR);
        for (int i = 0; i < c->count(); ++i)
            if (c->item_data(i) == year) {
                c->set_cur_sel(i);
                notify_command(IDC_YEAR, ui::cbn::sel_change);
                return;
            }
        ADD_FAILURE() << "no year " << year;
    }
    void choose_day(const std::string& text) {
        ui::ListBox* l = dlg().list_box(IDC_DAYS);
        for (int i = 0; i < l->count(); ++i)
            if (l->text_at(i) == text) {
                l->set_cur_sel(i);
                notify_command(IDC_DAYS, ui::lbn::sel_change);
                return;
            }
        ADD_FAILURE() << "no day " << u8(text);
    }
    void choose_day_of(const std::string& date) { choose_day(day_text(std::stoi(date))); }
    void choose_place(int index) {
        dlg().list_box(IDC_PLACES)->set_cur_sel(index);
        notify_command(IDC_PLACES, ui::lbn::sel_change);
    }
    void choose_kind(int kind) { dlg().list_box(IDC_KINDS)->set_cur_sel(kind); }
    // Selects the races of these race numbers only.
    void select_races(const std::vector<int>& numbers) {
        ui::ListView* r = dlg().list_view(IDC_RACES);
        for (int i = 0; i < r->item_count(); ++i) {
            int n = std::stoi(r->item_text(i, 0));
            r->select_item(i, std::find(numbers.begin(), numbers.end(), n) != numbers.end());
        }
    }
    // Ticks the theories of these codes only.
    void tick(const std::vector<int>& codes) {
        ui::ListView* t = dlg().list_view(IDC_THEORIES);
        for (int i = 0; i < t->item_count(); ++i) {
            int code = dlg().theories()->gettheory(i)->getcode();
            t->set_check(i, std::find(codes.begin(), codes.end(), code) != codes.end());
        }
    }
    void click(int id) { dlg().button(id)->click(); }
    bool on(int id) { return dlg().item(id) && dlg().item(id)->enabled(); }
    void notify_command(int id, int code) {
        dlg().send(ui::msg::command, ui::make_wparam(id, code), static_cast<ui::LParam>(dlg().item(id)->handle()));
    }
    // Adds lines for races (by number) of a day with theories and a kind.
    void add_lines(const std::string& date, int place, const std::vector<int>& races, const std::vector<int>& codes,
                   int kind) {
        choose_year(std::stoi(date.substr(0, 4)));
        choose_day_of(date);
        if (place != 0) choose_place(place);
        select_races(races);
        tick(codes);
        choose_kind(kind);
        click(IDC_APPLY);
    }
    std::vector<std::string> line_texts(int column) {
        std::vector<std::string> out;
        ui::ListView* l = dlg().list_view(IDC_LINES);
        for (int i = 0; i < l->item_count(); ++i) out.push_back(l->item_text(i, column));
        return out;
    }
    // Waits (pumping) until done holds; false after a generous bound.
    static bool settle_until(const std::function<bool()>& done, int ms = 20000) {
        return guitest::app().run_until(done, ms);
    }
    // The window as a picture in artefacts/batch/.
    static void shot(ui::Window& w, const std::string& name) {
        guitest::app().process_events();
        w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("batch") / name).string()));
    }
    // Writes the profile values of the program (section, name, value).
    static void profile(const char* section, const char* name, int value) {
        win::write_profile_int(section, name, value);
    }
    static void profile(const char* section, const char* name, const std::string& value) {
        win::write_profile_string(section, name, value.c_str());
    }

    fs::path root_;
    ZOrivuDI db_;
    int theory_a_ = 0, theory_b_ = 0, theory_c_ = 0;
    Boxes boxes_;
    win::RecordingPower recorder_;
    std::unique_ptr<win::ScopedPowerControl> power_;
    std::unique_ptr<CBatchDlg> dlg_;
};

}  // namespace batchtest
