// Programs voting on a copy of the desk world's race day (tfvote_vote_child)
// against tfwager's loopback betting service.
// A vote killed at each of its moments: killed while it waits to keep its
// lines before the send, while the request is out, and after the answer
// while it waits to write the book; then as it ends by itself. Every bet the
// service may have taken is in the book or among the lines whose outcome is
// unknown that the next vote dialog lists.
// Two programs voting one list: the service gets the bets once, and the
// program that comes second asks first (its No sends nothing), whether it
// meets the other's kept lines as it adds them or as it sends.
// A power cut as a vote's result shows (the shared harness, power_cut.h):
// the user's folder on an ext4 file system of its own on a loop device,
// where only what was synced is kept, the program stopped as the result
// shows and the disk copied as it was: the book holds the bets, nothing is
// kept as unknown and the next dialog lists none.
#include "tfcore/ZOrivuDI.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "betting_service.h"
#include "gui_support.h"
#include "lock_holder.h"
#include "power_cut.h"
#include "schema.h"
#include "tfbets/betcode.h"
#include "tflogic/userfile.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "tfvote/vote_dialogs.h"
#include "win/clock.h"
#include "win/lock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "world_copy.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;

// The day's 京都 1回2日 race 11, 単勝 of horses 1 to 3 and a 馬連.
std::vector<std::string> codes() {
    const std::string race = "002008010611";
    return {tfbets::make_betcode(race, 0, 1), tfbets::make_betcode(race, 0, 2), tfbets::make_betcode(race, 0, 3),
            tfbets::make_betcode(race, 3, 1, 2)};
}

// A bet as "race kind a b c units", from the request, the kept file or the
// book.
using Bet = std::string;
Bet bet(const std::string& race, int kind, int a, int b, int c, int units) {
    char s[64];
    std::snprintf(s, sizeof s, "%s %d %d %d %d %d", race.c_str(), kind, a, b, c, units);
    return s;
}

// Whether the process has a descriptor open on the file.
bool has_open(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code lec;
        if (fs::read_symlink(e.path(), lec) == file) return true;
    }
    return false;
}

class VoteKill : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        clock_ = std::make_unique<win::FixedClock>(2008, 1, 6, 10, 0, 0);
        const fs::path world = TFVOTE_WORLD;
        ASSERT_TRUE(fs::exists(world / "done")) << "the sample world is missing: " << world;
        root_ = testsupport::world_copy(world, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        service_ = std::make_unique<wagertest::Service>();
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("Tfdesk");
        ASSERT_EQ(ZQB_mk_DBfile(win::from_fs_path(root_ / "dbf" / "khsdb3.mdb").c_str()), 1);
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        COptionProperty o;
        o.m_inetIdList[0] = "QXWZ3141";
        o.m_patUserList[0] = "40718253";
        o.m_patPassList[0] = "q7Zx";
        o.m_parsList[0] = "Jw4k";
        o.m_usePatInfoNo = 0;
        ASSERT_TRUE(o.RegOptionValue());
        tfvote::write_hide_terms(1);
        service_->cmd("ACCOUNT 40718253 q7Zx Jw4k");
        service_->cmd("MEETING 8 1 2");
        service_->cmd("MENURACE 0 11 1530 16 0 ff -");
        user_ = win::to_fs_path(get_user_folder());
        fs::create_directories(user_);
        previous_ = win::set_message_box_hook(
            [](void*, std::string_view, std::string_view, unsigned f) { return win::default_answer(f); });
    }
    void TearDown() override {
        win::set_message_box_hook(previous_);
        di_.term();
        service_.reset();
        clock_.reset();
    }

    // The voting program's command line with its options.
    std::vector<std::string> child_args(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {(fs::path(TURFORA_BINARY_DIR) / "bin" / "tfvote_vote_child").string()};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& a :
             {root_.string(), (service_->dir() / "config").string(), ca(), service_->cache().string()})
            args.push_back(a);
        for (const std::string& c : codes()) args.push_back(c);
        return args;
    }
    std::unique_ptr<testsupport::ChildProcess> start_child(const std::vector<std::string>& options = {}) {
        const std::vector<std::string> args = child_args(options);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        return std::make_unique<testsupport::ChildProcess>(args, env, service_->dir() / "child.err", true);
    }
    std::string ca() const { return (service_->dir() / "peer" / "ca.pem").string(); }

    // The bets of the vote requests the service received.
    std::multiset<Bet> sent() {
        std::multiset<Bet> out;
        for (const auto& r : service_->requests_to("/pw_070_i.cgi"))
            for (int m = 1; m <= 50; ++m) {
                char k[4];
                std::snprintf(k, sizeof k, "%02d", m);
                const std::string v = r.term(k);
                if (v == "0" || v == "<absent>") continue;
                // 1 ppp P R w kk bits(14 hex) units(4 hex), as the service reads it
                const int kind = std::stoi(v.substr(7, 2), nullptr, 16) - 1;
                const std::string bits = v.substr(9, 14);
                std::vector<int> n;
                for (int p = 0; p < 3; ++p)
                    for (int h = 1; h <= 18; ++h) {
                        const int bit = 18 * p + h - 1;
                        if (std::stoi(bits.substr(static_cast<std::size_t>(bit / 8 * 2), 2), nullptr, 16) &
                            (0x80 >> (bit % 8)))
                            n.push_back(h);
                    }
                n.resize(3, 0);
                out.insert(bet("002008010611", kind, n[0], n[1], n[2], std::stoi(v.substr(23, 4), nullptr, 16)));
            }
        return out;
    }
    std::multiset<Bet> kept() {
        std::multiset<Bet> out;
        for (const tfvote::VoteLine& l : tfvote::read_kept_lines(win::from_fs_path(user_ / "kvoteunk.dat")))
            out.insert(bet(std::string(l.racecode, 12), l.entry.kind, l.entry.first, l.entry.second, l.entry.third,
                           l.entry.units));
        return out;
    }
    std::multiset<Bet> book() {
        std::multiset<Bet> out;
        std::ifstream in(user_ / "kbet.dat");
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l.size() < 31) continue;
            // receipt(8) racecode(12) kind numbers(3x2) units(4)
            out.insert(bet(l.substr(8, 12), l[20] - '0', std::stoi(l.substr(21, 2)), std::stoi(l.substr(23, 2)),
                           std::stoi(l.substr(25, 2)), std::stoi(l.substr(27, 4))));
        }
        return out;
    }
    // What the next vote dialog lists, whose outcome is unknown.
    std::multiset<Bet> listed_next() {
        tfvote::CTfwagerVoteDlg next(&di_);
        std::multiset<Bet> out;
        for (const tfvote::VoteLine& l : next.lines()) {
            EXPECT_EQ(l.state, tfvote::LineState::unknown);
            out.insert(bet(std::string(l.racecode, 12), l.entry.kind, l.entry.first, l.entry.second, l.entry.third,
                           l.entry.units));
        }
        return out;
    }
    // Waits until the child's condition holds (or it ended).
    static bool until(testsupport::ChildProcess& child, const std::function<bool()>& ready) {
        while (child.running())
            if (ready()) return true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    }

    fs::path root_, user_;
    ZOrivuDI di_;
    std::unique_ptr<wagertest::Service> service_;
    std::unique_ptr<win::FixedClock> clock_;
    win::MessageBoxHook previous_;
};

const std::multiset<Bet> the_four = {bet("002008010611", 0, 1, 0, 0, 1), bet("002008010611", 0, 2, 0, 0, 1),
                                     bet("002008010611", 0, 3, 0, 0, 1), bet("002008010611", 3, 1, 2, 0, 1)};

// Before the send: the child waits for the kept file's lock, which the
// test holds; nothing has left, nothing is kept or booked.
TEST_F(VoteKill, BeforeTheSendNothingLeftAndNothingIsRecorded) {
    testsupport::LockHolder other(win::lock_file_of(user_ / "kvoteunk.dat"));
    ASSERT_TRUE(other.held());
    auto child = start_child();
    ASSERT_TRUE(until(*child, [&] { return has_open(child->pid(), win::lock_file_of(user_ / "kvoteunk.dat")); }))
        << child->output();
    ::kill(child->pid(), SIGKILL);
    child->wait(std::chrono::minutes(1));
    other.release();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(kept().empty());
    EXPECT_TRUE(book().empty());
    EXPECT_TRUE(listed_next().empty());
}

// In flight: the service holds the answer; the four are kept, synced, and
// the next dialog lists them.
TEST_F(VoteKill, InFlightEverySentBetIsKeptAndListedNext) {
    service_->cmd("ANSWER /pw_070_i.cgi stall");
    auto child = start_child();
    ASSERT_TRUE(until(*child, [&] { return !service_->requests_to("/pw_070_i.cgi").empty(); })) << child->output();
    ::kill(child->pid(), SIGKILL);
    child->wait(std::chrono::minutes(1));
    EXPECT_EQ(sent(), the_four);
    EXPECT_EQ(kept(), the_four);
    EXPECT_TRUE(book().empty());
    EXPECT_EQ(listed_next(), the_four);
}

// After the answer, before the book is written: the test holds the book's
// lock; the four are still kept.
TEST_F(VoteKill, AfterTheAnswerBeforeTheBookTheTakenBetsAreKept) {
    testsupport::LockHolder other(user_ / "kbet.lck");
    ASSERT_TRUE(other.held());
    auto child = start_child();
    ASSERT_TRUE(until(*child, [&] { return has_open(child->pid(), user_ / "kbet.lck"); })) << child->output();
    ::kill(child->pid(), SIGKILL);
    child->wait(std::chrono::minutes(1));
    other.release();
    EXPECT_EQ(sent(), the_four);
    EXPECT_EQ(kept(), the_four);
    EXPECT_TRUE(book().empty());
    EXPECT_EQ(listed_next(), the_four);
}

// Not killed: the book holds the four, and nothing is kept.
TEST_F(VoteKill, AVoteToItsEndBooksEveryBetAndKeepsNone) {
    auto child = start_child();
    ASSERT_EQ(child->wait(std::chrono::minutes(2)), 0) << child->output();
    EXPECT_EQ(sent(), the_four);
    EXPECT_EQ(book(), the_four);
    EXPECT_TRUE(kept().empty());
    EXPECT_TRUE(listed_next().empty());
}

// Two programs voting the same list at once: each waits for the kept
// file's lock to keep its lines before the send (the test holds it until
// both wait). The first keeps and sends (the service holds its answer); the
// second, reading under the lock what the first kept, asks first and its No
// sends nothing. The service had each bet once.
TEST_F(VoteKill, TwoProgramsVotingOneListAtOnceSendItOnce) {
    service_->cmd("ANSWER /pw_070_i.cgi stall");
    testsupport::LockHolder other(win::lock_file_of(user_ / "kvoteunk.dat"));
    ASSERT_TRUE(other.held());
    auto a = start_child({"--no-to-twins"});
    auto b = start_child({"--no-to-twins"});
    const fs::path lock = win::lock_file_of(user_ / "kvoteunk.dat");
    ASSERT_TRUE(until(*a, [&] { return has_open(a->pid(), lock); })) << a->output();
    ASSERT_TRUE(until(*b, [&] { return has_open(b->pid(), lock); })) << b->output();
    other.release();
    // The second ends once it said No; the first waits on the service.
    until(*a, [&] { return !b->running(); });
    testsupport::ChildProcess* second = a->running() ? b.get() : a.get();
    testsupport::ChildProcess* first = second == a.get() ? b.get() : a.get();
    const std::optional<int> status = second->wait(std::chrono::seconds(0));
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->output();
    const std::string said = second->output();
    EXPECT_NE(said.find("box: 結果不明の投票と同じ買い目があります。"), std::string::npos) << said;
    EXPECT_NE(said.find("投票しますか？"), std::string::npos) << said;
    EXPECT_NE(said.find("voted"), std::string::npos) << said;
    ASSERT_EQ(service_->cmd("WAIT /pw_070_i.cgi 1"), "OK");
    EXPECT_TRUE(first->running()) << "the first waits for the service's answer";
    ::kill(first->pid(), SIGKILL);
    first->wait(std::chrono::minutes(1));
    EXPECT_EQ(service_->requests_to("/pw_070_i.cgi").size(), 1u);
    EXPECT_EQ(sent(), the_four) << "each bet once";
    EXPECT_EQ(kept(), the_four) << "the first's, kept; nothing of the second's";
    EXPECT_TRUE(book().empty());
}

// A program open since before another program's vote went unknown: the
// same list loaded into it now asks before it is added (No adds nothing,
// and nothing is sent). The service had each bet once.
TEST_F(VoteKill, ABetKeptUnknownByAnotherProgramIsAskedAboutAsItIsAdded) {
    auto later = start_child({"--no-to-twins", "--wait-go"});
    std::string line;
    while (later->running() && (line = later->read_line()) != "ready" && !line.empty()) {
    }
    ASSERT_EQ(line, "ready") << later->output();
    service_->cmd("ANSWER /pw_070_i.cgi stall");
    auto first = start_child();
    ASSERT_TRUE(until(*first, [&] { return !service_->requests_to("/pw_070_i.cgi").empty(); })) << first->output();
    ASSERT_EQ(kept(), the_four);
    ASSERT_TRUE(later->write_line("go"));
    ASSERT_TRUE(later->wait(std::chrono::minutes(2)).has_value()) << "the later program ends";
    const std::string said = later->output();
    EXPECT_NE(said.find("box: 結果不明の投票と同じ買い目があります。"), std::string::npos) << said;
    EXPECT_NE(said.find("追加しますか？"), std::string::npos) << said;
    EXPECT_NE(said.find("lines 0"), std::string::npos) << said;
    EXPECT_TRUE(first->running());
    ::kill(first->pid(), SIGKILL);
    first->wait(std::chrono::minutes(1));
    EXPECT_EQ(service_->requests_to("/pw_070_i.cgi").size(), 1u);
    EXPECT_EQ(sent(), the_four);
    EXPECT_EQ(kept(), the_four);
}

// Two programs on one kept file, as the race-day program and the main
// program are: a line an earlier vote left unknown is listed by both; the
// user deletes it in one (a program of its own, which ends), then votes
// other bets in the other, open since before, whose list still held the
// line. Whatever the vote's answer, the deleted line stays gone: the file
// holds only what the vote itself left unknown, the voting program's list
// lets it go too, and the next dialog never lists it.
TEST_F(VoteKill, ALineDeletedInOneProgramStaysGoneAfterAVoteInTheOther) {
    const struct {
        const char* answer;  // the service's answer to the vote ("": it takes them)
        std::multiset<Bet> kept, booked;
        const char* after;  // the voting program's list once at rest
    } cases[] = {
        {"", {}, the_four, "after 0"},
        {"ANSWER /pw_070_i.cgi stall", the_four, {}, "after 4"},
    };
    wagertest::Service::setting("TimeoutLadder", "200,400");
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.answer ? c.answer : "taken");
        service_->cmd("CLEAR");
        for (const char* f : {"kvoteunk.dat", "kbet.dat"}) fs::remove(user_ / f);
        // The earlier vote's line: 単勝 9, none of the four.
        tfvote::VoteLine earlier;
        earlier.entry.date = 20080106;
        earlier.entry.kai = 1;
        earlier.entry.nichi = 2;
        earlier.entry.race = 11;
        earlier.entry.first = 9;
        earlier.entry.units = 1;
        earlier.entry.set_odds(INT_MAX, 0);
        std::memcpy(earlier.racecode, "002008010611", 12);
        std::snprintf(earlier.key, sizeof earlier.key, "earlier-1");
        earlier.state = tfvote::LineState::unknown;
        {
            std::ofstream f(user_ / "kvoteunk.dat", std::ios::binary);
            f << tfvote::kept_line_text(earlier) << "\r\n";
        }
        auto voting = start_child({"--wait-go"});
        std::string line;
        while (voting->running() && (line = voting->read_line()) != "ready" && !line.empty()) {
        }
        ASSERT_EQ(line, "ready") << voting->output();
        auto deleting = start_child({"--delete-kept"});
        const std::optional<int> deleted = deleting->wait(std::chrono::minutes(2));
        ASSERT_TRUE(deleted && WIFEXITED(*deleted) && WEXITSTATUS(*deleted) == 0) << deleting->output();
        EXPECT_NE(deleting->output().find("deleted 0"), std::string::npos);
        ASSERT_TRUE(kept().empty()) << "the deletion emptied the file";
        if (*c.answer) service_->cmd(c.answer);
        ASSERT_TRUE(voting->write_line("go"));
        const std::optional<int> voted = voting->wait(std::chrono::minutes(2));
        const std::string said = voting->output();
        ASSERT_TRUE(voted && WIFEXITED(*voted) && WEXITSTATUS(*voted) == 0) << said;
        EXPECT_NE(said.find("lines 4"), std::string::npos) << said;
        EXPECT_NE(said.find(c.after), std::string::npos) << said;
        EXPECT_EQ(sent(), the_four);
        EXPECT_EQ(kept(), c.kept);
        EXPECT_EQ(book(), c.booked);
        EXPECT_EQ(listed_next(), c.kept);
    }
}

// The vote's result shows; the power goes (tests/support/power_cut.h: the
// user's folder on an ext4 of its own on a loop device, the program stopped
// as the result shows, the disk copied as it held it then, checked and
// mounted again in the folder's place). What had reached the disk: the four
// bets in the book and no kept file, so the next dialog lists none of them
// as unknown.
TEST_F(VoteKill, APowerCutAsTheResultShowsFindsTheBetsBookedAndNoneUnknown) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path scratch = testsupport::scratch_dir("vote-cut");
    // The user's folder on the disk of its own, with what it held, on the
    // disk long before the vote, as a user's files are.
    const fs::path held = scratch / "held";
    fs::create_directories(held);
    for (const auto& e : fs::directory_iterator(user_)) fs::rename(e.path(), held / e.path().filename());
    testsupport::PowerCutDisk disk(user_, 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    for (const auto& e : fs::directory_iterator(held))
        fs::copy(e.path(), user_ / e.path().filename(), fs::copy_options::recursive);
    ASSERT_TRUE(disk.sync_all());
    testsupport::FrozenProgram child(child_args({"--stop-at-result"}), {}, scratch / "child.txt");
    ASSERT_TRUE(child.stopped()) << child.output();
    ASSERT_NE(child.output().find("result\n"), std::string::npos) << child.output();
    EXPECT_EQ(book(), the_four) << "the program says so";
    const std::string fsck = disk.cut([&] { child.kill(); });
    ASSERT_TRUE(disk.ok()) << disk.error() << "\n" << fsck;
    EXPECT_EQ(sent(), the_four);
    EXPECT_EQ(book(), the_four) << "the book reached the disk";
    EXPECT_FALSE(fs::exists(user_ / "kvoteunk.dat")) << "booked bets kept as unknown again";
    EXPECT_TRUE(listed_next().empty());
}

}  // namespace
