// The race-day program's suites: the program started in the test's process
// on a copy of the desk world on its race day (京都 1回2日, 2008-01-06) under
// a fixed clock, its program folder bin/ beside data/, dbf/ and patdata/
// (the world's cached vote menu and refunds), tfwager's loopback betting
// service, a loopback HTTPS race-flash server with its own certificate
// authority, and the account's secrets in the case's own keyring. Message
// boxes are answered by the test and recorded.
#pragma once
#include "tfcore/KDenma.h"
#include "tfcore/ZOrivuDI.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "betting_service.h"
#include "file_bytes.h"
#include "gui_support.h"
#include "page_impl.h"
#include "peer_process.h"
#include "sql_rows.h"
#include "tflogic/ticket.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/vote_dialogs.h"
#include "today/CTodayDoc.h"
#include "today/CTodayView.h"
#include "today/app.h"
#include "ui/app.h"
#include "ui/dialog.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "world_copy.h"
#include "world_refunds.h"
#include "zq_odbc.h"

namespace todaytest {

namespace fs = std::filesystem;

inline constexpr const char* inet_id = "QXWZ3141";
inline constexpr const char* subscriber = "40718253";
inline constexpr const char* pin = "q7Zx";
inline constexpr const char* pars = "Jw4k";

inline std::string racecode(int race) {
    char b[16];
    std::snprintf(b, sizeof b, "0020080106%02d", race);
    return b;
}

// The loopback race-flash server (flash_peer.py).
class FlashPeer {
public:
    explicit FlashPeer(const fs::path& folder)
        : peer_({"/usr/bin/python3", "-B", std::string(TURFORA_TEST_DIR) + "/flash_peer.py", folder.string()}) {
        url_ = "https://127.0.0.1:" + peer_.value("port");
        ca_ = peer_.value("ca");
    }
    const std::string& url() const { return url_; }
    const std::string& ca() const { return ca_; }
    // day: yyyymmdd of Last-Modified, or "-".
    void set(const std::string& path, const std::string& day, const std::string& body) {
        static const char* digits = "0123456789abcdef";
        std::string h;
        for (unsigned char c : body) h += digits[c >> 4], h += digits[c & 15];
        cmd("SET " + path + " " + day + " " + h);
    }
    // A GET of the path answers the status instead, or "hold": never.
    void get(const std::string& path, const std::string& status) { cmd("GET " + path + " " + status); }
    std::vector<std::string> requests() {
        int n = std::stoi(cmd("REQS"));
        std::vector<std::string> r;
        for (int i = 0; i < n; ++i) r.push_back(peer_.read_line());
        return r;
    }

private:
    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    testsupport::PeerProcess peer_;
    std::string url_, ca_;
};

struct Box {
    std::string text, caption;
    unsigned flags;
    void* owner = nullptr;  // the window's handle it stands over, or null
};

// A race of the service's menu.
struct MenuRace {
    int race, runners;
    std::string state = "0";
    std::string kinds = "ff";
    std::string scratched = "-";
};

class TodayWorld : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        clock_ = std::make_unique<win::FixedClock>(2008, 1, 6, 10, 0, 0);
        fs::path world = world_;
        ASSERT_TRUE(fs::exists(world / "done")) << "the sample world is missing: " << world;
        root = testsupport::world_copy(world, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::copy(world / "patdata", root / "patdata", fs::copy_options::recursive);
        testsupport::share_program_folders(root);
        service = std::make_unique<wagertest::Service>();
        flash = std::make_unique<FlashPeer>(root / "flash");
        // Both authorities are trusted.
        testsupport::put_file(root / "ca.pem",
                              testsupport::read_file(service->dir() / "peer" / "ca.pem") + testsupport::read_file(flash->ca()));
        net::set_ca_file((root / "ca.pem").string());
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name(today::profile_name);
        win::write_profile_string("OPTION", "FLASHSERVER", flash->url().c_str());
        previous_ = win::set_message_box_hook([this](void* o, std::string_view t, std::string_view c, unsigned f) {
            boxes.push_back({std::string(t), std::string(c), f, o});
            if (answer)
                if (int a = answer(std::string(t), f)) return a;
            if ((f & win::mb_typemask) == win::mb_yesno) return win::id_yes;
            return win::default_answer(f);
        });
        service->cmd(std::string("ACCOUNT ") + subscriber + " " + pin + " " + pars);
    }
    void TearDown() override {
        program.reset();
        win::set_message_box_hook(previous_);
        flash.reset();
        service.reset();
        net::set_ca_file("");
        clock_.reset();
    }

    // The result dialogs of a vote closed with OK as they show, each
    // counted in *shown when given; the watch lasts while the timer lives.
    static std::unique_ptr<QTimer> close_vote_results(int* shown = nullptr) {
        auto look = std::make_unique<QTimer>();
        look->setInterval(5);
        QObject::connect(look.get(), &QTimer::timeout, [shown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* r = dynamic_cast<tfvote::CTfwagerVoteResultDlg*>(ui::Window::from_widget(w));
                    r && w->isVisible()) {
                    if (shown) ++*shown;
                    r->button(ui::id::ok)->click();
                }
        });
        look->start();
        return look;
    }
    void set_account() {
        COptionProperty o;
        o.m_inetIdList[0] = inet_id;
        o.m_patUserList[0] = subscriber;
        o.m_patPassList[0] = pin;
        o.m_parsList[0] = pars;
        o.m_usePatInfoNo = 0;
        ASSERT_TRUE(o.RegOptionValue());
    }
    // Starts the program; waits for its first load (the page made).
    bool start() {
        program = std::make_unique<today::TodayProgram>();
        if (!program->start(guitest::app())) return false;
        return guitest::app().run_until([this] { return view() && view()->page(0); }, 20000);
    }
    today::CTodayView* view() const { return program && program->frame() ? program->frame()->view() : nullptr; }
    today::CTodayDoc& doc() const { return *program->document(); }

    // The world's races of the day: number and runners.
    std::vector<MenuRace> day() const {
        std::vector<MenuRace> out;
        for (const auto& r : sqltest::rows(get_current_hdbc(),
                                           "select RACECD, TOSU from ZQDEN1 where RACECD like '0020080106%' "
                                           "order by RACECD"))
            if (r[0] && r[1]) out.push_back({std::stoi(r[0]->substr(10, 2)), std::stoi(*r[1])});
        return out;
    }
    // The service sells the races: meetings of (place, kai, nichi, races).
    // The world's day (京都 1回2日) is over: the service publishes its
    // refunds as the world's results pay them.
    struct Meeting {
        int place, kai, nichi;
        std::vector<MenuRace> races;
    };
    void sell(const std::vector<Meeting>& meetings) {
        service->cmd("MENUCLEAR");
        for (const Meeting& g : meetings) {
            if (g.place == 8 && g.kai == 1 && g.nichi == 2) {
                ASSERT_EQ(wagertest::publish_refunds(*service, root / "world_refunds.txt",
                                                     wagertest::world_refund_lines(get_current_hdbc(), "0020080106",
                                                                                   "80812")),
                          "OK");
            }
        }
        for (std::size_t m = 0; m < meetings.size(); ++m) {
            const Meeting& g = meetings[m];
            service->cmd("MEETING " + std::to_string(g.place) + " " + std::to_string(g.kai) + " " +
                         std::to_string(g.nichi));
            for (const MenuRace& r : g.races)
                service->cmd("MENURACE " + std::to_string(m) + " " + std::to_string(r.race) + " 1530 " +
                             std::to_string(r.runners) + " " + r.state + " " + r.kinds + " " + r.scratched);
        }
    }
    void buy(const std::string& code, int kind, int a, int b, int c, int units) {
        char line[40];
        std::snprintf(line, sizeof line, "%s%s%d%02d%02d%02d%04d", code.substr(2, 8).c_str(), code.c_str(), kind, a,
                      b, c, units);
        _tagBUYTICKETREC r{};
        std::memcpy(r.NEGAHI, line, 31);
        ASSERT_EQ(add_buy_ticket(&r), 0);
        ASSERT_EQ(wf_buy_ticket(), 0);
    }

    // Texts of the tables of a page, each table its used cells' texts.
    static std::vector<std::vector<std::string>> tables(PageObject* p) {
        std::vector<std::vector<std::string>> out;
        if (!p) return out;
        for (const PageLine& line : p->lines)
            for (const auto& item : line.items) {
                if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                    std::vector<std::string> cells;
                    for (const auto& c : t->cells)
                        if (c.used && !c.text.empty()) cells.push_back(c.text);
                    out.push_back(cells);
                } else if (auto* d = dynamic_cast<const DTTable*>(item.get())) {
                    for (const auto& l : d->lines)
                        if (l)
                            for (const auto& col : l->cols)
                                if (col && col->page) {
                                    auto inner = tables(col->page.get());
                                    out.insert(out.end(), inner.begin(), inner.end());
                                }
                }
            }
        return out;
    }
    // The column pages of the day's page (empty without the three-column table).
    std::vector<PageObject*> columns() const {
        std::vector<PageObject*> out;
        PageObject* p = view() ? view()->page(0) : nullptr;
        if (!p) return out;
        for (const PageLine& line : p->lines)
            for (const auto& item : line.items)
                if (auto* d = dynamic_cast<const DTTable*>(item.get()))
                    for (const auto& l : d->lines)
                        if (l)
                            for (const auto& col : l->cols)
                                if (col && col->page) out.push_back(col->page.get());
        return out;
    }
    static bool has_text(const std::vector<std::vector<std::string>>& t, const std::string& text) {
        for (const auto& table : t)
            for (const auto& c : table)
                if (c == text) return true;
        return false;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes) out.push_back(b.text);
        return out;
    }
    static void shot(ui::Window& w, const std::string& name) {
        guitest::app().process_events();
        EXPECT_TRUE(w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("today") / name).string())));
    }

    // The world the case copies: the desk suites' one, or the same with a
    // season's user folder (TODAY_USER_WORLD).
    const char* world_ = TODAY_WORLD;
    fs::path root;
    std::unique_ptr<wagertest::Service> service;
    std::unique_ptr<FlashPeer> flash;
    std::unique_ptr<today::TodayProgram> program;
    std::vector<Box> boxes;
    std::function<int(const std::string& text, unsigned flags)> answer;

private:
    std::unique_ptr<win::FixedClock> clock_;
    win::MessageBoxHook previous_;
};

}  // namespace todaytest
