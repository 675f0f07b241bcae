// What another program registers shows in the running main program
// (DeskRegistered), on copies of a world whose last weekend waits in lzh/
// unregistered: the download program's registration run in a process of
// its own (fetch_peer.cpp, this program started again as the peer), another program's writes through a connection
// of their own, and what the main program lists and opens afterwards while
// it stays open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/ids.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "win/text.h"

namespace {

using namespace desktest;
using tfdesk::CDenmaSearchDlg;

// A connection of another program to the test's database: plain SQLite, its
// own writes committed at once.
class OtherProgram {
public:
    explicit OtherProgram(const fs::path& db) {
        sqlite3_open(db.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~OtherProgram() { sqlite3_close(db_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                                           : "");
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// A day of the date dialog's list, written by hand: a month or day below 10
// as one full-width digit.
std::string day_text(const std::string& yyyymmdd) {
    static const char* const wide[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    auto part = [](int n) { return n < 10 ? std::string(wide[n]) : std::to_string(n); };
    return part(std::stoi(yyyymmdd.substr(4, 2))) + "月" + part(std::stoi(yyyymmdd.substr(6, 2))) + "日";
}

class DeskRegistered : public DeskTest {
protected:
    fs::path db() const { return folder->root / "dbf" / "zq3db.mdb"; }
    std::uintmax_t log_size() const {
        std::error_code ec;
        auto n = fs::file_size(fs::path(db().string() + "-wal"), ec);
        return ec ? 0 : n;
    }
    // The world's archives in name order: the season's masters, then a
    // weekend each; the last one is not registered.
    static std::vector<fs::path> archives() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(fs::path(TFDESK_WORLD) / "lzh"))
            if (e.path().extension() == ".lzh") out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The download program in a process of its own, on the test's folder:
    // this program as the peer, so the registration is the one this build
    // linked (a peer built apart could be left from an earlier build).
    std::unique_ptr<testsupport::PeerProcess> fetch() {
        auto p = std::make_unique<testsupport::PeerProcess>(
            std::vector<std::string>{fs::read_symlink("/proc/self/exe").string(), "--peer"});
        EXPECT_EQ(ask_while_serving(*p, "open " + (folder->root / "data").string() + "/"), "0");
        return p;
    }
    // A command of the peer, while this program goes on answering the
    // others (the peer's run asks it).
    static std::string ask_while_serving(testsupport::PeerProcess& p, const std::string& command) {
        p.write_line(command);
        if (!loop_until([&] { return p.answer_waiting(); }, 120000)) return "<no answer>";
        std::string l = p.read_line();
        // What the answer's request posted runs now.
        guitest::app().process_events();
        return l.rfind("= ", 0) == 0 ? l.substr(2) : "<" + l + ">";
    }
    tfdesk::CZqFrame* card(const std::string& code) { return frame().child_of(5, code); }
};

TEST_F(DeskRegistered, AWeekRegisteredInAnotherProcessListsAndOpensWhileTheProgramRuns) {
    start("registered-week");
    const std::vector<fs::path> lzh = archives();
    ASSERT_GE(lzh.size(), 3u);
    const std::string waiting_saturday = lzh.back().stem().string().substr(3, 8);
    OtherProgram other(db());
    const std::vector<std::string> before =
        other.column("select distinct substr(RACECD,3,8) from ZQDEN1 order by 1 desc");
    ASSERT_FALSE(before.empty());
    ASSERT_LT(before.front(), waiting_saturday) << "the last weekend waits unregistered";
    // The program shows a card of the registered weekend.
    const std::string shown = other.column("select min(RACECD) from ZQDEN1").front();
    ASSERT_EQ(frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(shown.c_str()), 0), 1);
    ASSERT_NE(card(shown), nullptr);

    auto peer = fetch();
    EXPECT_EQ(ask_while_serving(*peer, "register " + lzh.back().string()), "1");
    // The new days as the database holds them now, newest first.
    const std::vector<std::string> after =
        other.column("select distinct substr(RACECD,3,8) from ZQDEN1 order by 1 desc");
    ASSERT_GT(after.size(), before.size());
    ASSERT_GE(after.front(), waiting_saturday);
    // The log was emptied behind the registration: no snapshot of the
    // program held it.
    EXPECT_EQ(log_size(), 0u);

    std::vector<std::string> listed;
    when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
        ui::ListBox* days = d.list_box(CDenmaSearchDlg::IDC_DAYS);
        for (int i = 0; i < days->count(); ++i) listed.push_back(days->text_at(i));
        EXPECT_TRUE(save_shot(d, "registered_days.png"));
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_DENMA_SEARCH);
    std::vector<std::string> want;
    for (const std::string& day : after) want.push_back(day_text(day));
    EXPECT_EQ(listed, want);

    const std::string fresh =
        other.column("select min(RACECD) from ZQDEN1 where substr(RACECD,3,8)='" + after.front() + "'").front();
    EXPECT_EQ(frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(fresh.c_str()), 0), 1);
    EXPECT_NE(card(fresh), nullptr) << "a card of the new week opens";
    EXPECT_TRUE(save_shot(frame(), "registered_card.png"));
    EXPECT_TRUE(frame().is_created());
}

// The program's one command: two reads of the year range with another
// program's commit between them.
class TwoReads : public ui::Window {
public:
    static inline const ui::Message WM_TWO_READS = ui::register_message("TEST_TWO_READS");
    TwoReads(tfdesk::DeskProgram& p, OtherProgram& o) : program_(p), other_(o) {
        create(nullptr, ui::ws::popup, {0, 0, 0, 0});
    }
    ~TwoReads() override { destroy(); }
    int first = 0, second = 0;

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m != WM_TWO_READS) return Window::window_proc(m, w, l);
        int a = 0;
        program_.m_db.getyear(a, first);
        EXPECT_TRUE(other_.exec("update ZQYEAR set MAXYEARSEI=MAXYEARSEI+1"));
        program_.m_db.getyear(a, second);
        return 0;
    }

private:
    tfdesk::DeskProgram& program_;
    OtherProgram& other_;
};

TEST_F(DeskRegistered, AReadInsideOneCommandSeesOneSnapshotAndTheNextCommandTheNewCommit) {
    start("registered-snapshot");
    OtherProgram other(db());
    const int stored = std::stoi(other.column("select MAXYEARSEI from ZQYEAR").front());
    TwoReads w(*program, other);
    ui::post_message(w.handle(), TwoReads::WM_TWO_READS);
    ASSERT_TRUE(loop_until([&] { return w.first != 0; }));
    EXPECT_EQ(w.first, stored);
    EXPECT_EQ(w.second, stored) << "one command, one snapshot";
    // The command is done: the next read is another action's.
    int first = 0, last = 0;
    program->m_db.getyear(first, last);
    EXPECT_EQ(last, stored + 1);
}

TEST_F(DeskRegistered, TheNewsOfARegistrationRefreshesTheYearsTheDateDialogAndTheDaysRaces) {
    start("registered-news");
    OtherProgram other(db());
    const int last_year = std::stoi(other.column("select MAXYEARDEN from ZQYEAR").front());
    const std::string next_year = std::to_string(last_year + 1) + "年";
    // A card whose day has a 12th race.
    const std::string code = other.column("select min(RACECD) from ZQDEN1 where RACECD like '%12'").front();
    ASSERT_EQ(frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(code.c_str()), 0), 1);
    auto* box = dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox());
    ASSERT_NE(box, nullptr);
    auto races = [&] {
        std::vector<std::string> out;
        ui::ComboBox* c = box->panel(186)->combo(1522);
        for (int i = 0; c && i < c->count(); ++i) out.push_back(c->text_at(i));
        return out;
    };
    ASSERT_FALSE(races().empty());
    ASSERT_EQ(races().back(), "12R");
    auto period_items = [&](const std::string& text) {
        ui::Menu* periods = program->menu(tfdesk::IDM_JOCKEY)->sub_menu(7)->sub_menu(0);
        int n = 0;
        for (int i = 0; i < periods->count(); ++i) n += periods->at(i).text == text;
        return n;
    };
    ASSERT_EQ(period_items(next_year), 0);

    auto peer = fetch();
    // Another program commits a year more of data and a day without its
    // 12th race, and tells the others, while the date dialog is open.
    std::vector<std::string> years_before, years_after;
    when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
        ui::ComboBox* y = d.combo(CDenmaSearchDlg::IDC_YEAR);
        for (int i = 0; i < y->count(); ++i) years_before.push_back(y->text_at(i));
        EXPECT_TRUE(other.exec("update ZQYEAR set MAXYEARSEI=MAXYEARSEI+1, MAXYEARDEN=MAXYEARDEN+1"));
        EXPECT_TRUE(other.exec("delete from ZQDEN1 where RACECD='" + code.substr(0, 10) + "12'"));
        EXPECT_EQ(ask_while_serving(*peer, "tell"), "1");
        for (int i = 0; i < y->count(); ++i) years_after.push_back(y->text_at(i));
        EXPECT_TRUE(save_shot(d, "registered_years.png"));
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_DENMA_SEARCH);
    ASSERT_FALSE(years_before.empty());
    EXPECT_EQ(years_before.front(), std::to_string(last_year) + "年");
    ASSERT_EQ(years_after.size(), years_before.size() + 1);
    EXPECT_EQ(years_after.front(), next_year);
    EXPECT_EQ(period_items(next_year), 1);
    ASSERT_FALSE(races().empty());
    EXPECT_NE(races().back(), "12R") << "the panel lists the day's races as they are now";
}

}  // namespace
