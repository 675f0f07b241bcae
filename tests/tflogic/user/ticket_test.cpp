// The bought-ticket book on a data folder of the test's own: loading,
// numbering, queries and their orders, the failed book kept aside, the
// write that a file-size limit stops, and other programs writing the same
// book at the same time (tflogic_ticket_peer).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lock_holder.h"
#include "query_env.h"
#include "tflogic/coord.h"
#include "tflogic/ticket.h"
#include "user_env.h"
#include "win/text.h"
#include "zq_storage.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Tickets = logictest::Records<_tagBUYTICKETREC>;

std::string line(const std::string& race, char kind, const std::string& nums, int amount) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.8s%s%c%s%04d", race.substr(2, 8).c_str(), race.c_str(), kind, nums.c_str(),
                  amount);
    return buf;
}
std::string text(const _tagBUYTICKETREC& r) { return std::string(r.NEGAHI, 31); }

_tagBUYTICKETREC ticket(const std::string& l) {
    _tagBUYTICKETREC r{};
    std::memcpy(r.NEGAHI, l.data(), 31);
    return r;
}

const std::string race_a = "052026010111", race_b = "062026010203", race_c = "052025122801";

class LogicTickets : public logictest::UserDataTest {
protected:
    void start(const std::string& book) {
        open();
        if (!book.empty()) put(user() / "kbet.dat", book);
        ASSERT_EQ(init_buy_ticket(data().c_str()), 0);
    }
    // Runs peers adding count tickets each to their own race; true when
    // every one ended with status 0.
    bool run_peers(const std::vector<std::string>& races, int count) {
        std::string peer = (fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_ticket_peer").string();
        std::vector<pid_t> pids;
        for (const std::string& race : races) {
            std::vector<std::string> args{peer, data(), race, std::to_string(count)};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = -1;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
            pids.push_back(pid);
        }
        bool ok = true;
        for (pid_t pid : pids) {
            int st = 0;
            ok = waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0 && ok;
        }
        return ok;
    }
};

TEST_F(LogicTickets, CommentsEmptyLinesAndTheOlderLineLoad) {
    std::string older = line(race_a, '1', "0700", 3);  // no third number
    ASSERT_EQ(older.size(), 29u);
    start("# my tickets\r\n\r\n" + line(race_a, '3', "0102", 10).substr(0, 25) + "000010\r\n" + older + "\n");
    EXPECT_EQ(is_buy_data(), 1);
    Tickets t(get_buy_ticket2code(race_a.c_str()));
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(text(t[0]), line(race_a, '1', "070000", 3));
    EXPECT_EQ(text(t[1]), line(race_a, '3', "010200", 10));
    std::set<int> nos{t[0].NO, t[1].NO};
    EXPECT_EQ(nos, (std::set<int>{0, 1}));
}

TEST_F(LogicTickets, NumbersStayUniqueAndDuplicatesAreKept) {
    std::string same = line(race_a, '0', "050000", 5);
    start(same + "\r\n" + same + "\r\n" + line(race_b, '7', "010203", 1) + "\r\n");
    _tagBUYTICKETREC zero{};
    zero.NO = 0;
    ASSERT_EQ(del_buy_ticket(&zero), 0);
    _tagBUYTICKETREC added = ticket(line(race_c, '4', "020400", 2));
    ASSERT_EQ(add_buy_ticket(&added), 0);
    EXPECT_EQ(added.NO, 3);
    Tickets year(get_buy_ticket2year("2025"));
    ASSERT_EQ(year.size(), 1);
    EXPECT_EQ(year[0].NO, 3);
    std::int32_t three = 3;
    ASSERT_EQ(del_buy_ticket(&three), 0);
    Tickets none(get_buy_ticket2year("2025"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // The deleted ticket's number is not handed out again; the duplicate is
    // written; a ticket added and written appears.
    ASSERT_EQ(add_buy_ticket(&added), 0);
    EXPECT_EQ(added.NO, 4);
    ASSERT_EQ(wf_buy_ticket(), 0);
    EXPECT_EQ(slurp(user() / "kbet.dat"), text(added) + "\r\n" + same + "\r\n" + line(race_b, '7', "010203", 1) + "\r\n");
    EXPECT_EQ(reinit_buy_ticket(), 0);
    Tickets all(get_buy_ticket2code(race_a.c_str()));
    EXPECT_EQ(all.size(), 1);
}

TEST_F(LogicTickets, ABookMadeReadOnlyIsLeftAsItWasAndWrittenOnceItMayBe) {
    const std::string book = line(race_a, '0', "050000", 5) + "\r\n";
    start(book);
    const fs::path file = user() / "kbet.dat";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    _tagBUYTICKETREC added = ticket(line(race_b, '4', "020400", 2));
    ASSERT_EQ(add_buy_ticket(&added), 0);
    EXPECT_NE(wf_buy_ticket(), 0) << "a book the user made read-only is not replaced";
    EXPECT_EQ(slurp(file), book);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(wf_buy_ticket(), 0);
    EXPECT_EQ(slurp(file), book + text(added) + "\r\n");
}

// Another program holding the book's lock past the wait: the write returns
// and fails, the reason is that another program uses the book (the storage
// text names it), the book is as it was and the tickets stay with this
// program; once the hold ends the next write writes them.
TEST_F(LogicTickets, AWriteBehindAnotherProgramsHoldSaysSoAndKeepsTheTicketsForTheNextWrite) {
    const std::string book = line(race_a, '0', "050000", 5) + "\r\n";
    start(book);
    const fs::path file = user() / "kbet.dat";
    _tagBUYTICKETREC added = ticket(line(race_b, '4', "020400", 2));
    ASSERT_EQ(add_buy_ticket(&added), 0);
    const testsupport::ShortLockWaits short_waits;
    testsupport::LockHolder other(user() / "kbet.lck");
    ASSERT_TRUE(other.held());
    const unsigned long long mark = zqb_storage_mark();
    const std::optional<int> wrote = testsupport::while_held<int>([] { return wf_buy_ticket(); }, {&other});
    ASSERT_TRUE(wrote.has_value()) << "the write waited for the holder";
    EXPECT_EQ(*wrote, -1);
    const StorageError e = zqb_storage_error_since(mark);
    EXPECT_EQ(e.trouble, StorageTrouble::busy);
    EXPECT_EQ(storage_error_text(e), win::from_fs_path(file) +
                                         " は他のプログラムが使用中のため、書き込めません。\n"
                                         "他のプログラムの処理が終わってから、もう一度実行してください。");
    EXPECT_EQ(slurp(file), book);
    Tickets held(get_buy_ticket2code(race_b.c_str()));
    EXPECT_EQ(held.size(), 1);
    other.release();
    ASSERT_EQ(wf_buy_ticket(), 0);
    EXPECT_EQ(slurp(file), book + text(added) + "\r\n");
}

TEST_F(LogicTickets, QueriesSortAndTheWriteKeepsTheLastOrder) {
    start(line(race_b, '0', "010000", 1) + "\r\n" + line(race_a, '0', "020000", 2) + "\r\n" +
          line(race_a, '5', "0102", 3).substr(0, 27) + "0003\r\n");
    Tickets day(get_buy_ticket2date("20260101"));
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(std::string(day[0].KIND, 1), "0");
    Tickets year(get_buy_ticket2year("2026"));
    EXPECT_EQ(year.size(), 3);
    Tickets empty(get_buy_ticket2year("1999"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(get_buy_ticket2year("20"), nullptr);
    // After a date query the table is in date order: 0101 before 0102.
    ASSERT_EQ(wf_buy_ticket(), 0);
    std::string book = slurp(user() / "kbet.dat");
    EXPECT_LT(book.find(race_a), book.find(race_b));
    void* copy = get_buy_ticket2year("2026");
    auto* t = static_cast<_tagBUYTICKETREC*>(copy);
    t[0].NO = 9;
    sortno_bet(copy);
    EXPECT_EQ(t[2].NO, 9);
    EXPECT_LT(t[0].NO, t[1].NO);
    release_data(copy);
}

// Added tickets join the book in race order (race, kind, numbers and
// amount), each after the same tickets already there, in the order they
// came: the numbers tell equal tickets apart.
TEST_F(LogicTickets, AddedTicketsGoAfterTheirEqualsInTheOrderTheyCame) {
    const std::string l1 = line(race_b, '0', "010000", 1), l2 = line(race_a, '0', "020000", 2),
                      l3 = line(race_a, '0', "020000", 7);
    start(l1 + "\r\n" + l2 + "\r\n" + l3 + "\r\n");
    const std::string a2 = line(race_c, '1', "050000", 4), a3 = line(race_a, '0', "010000", 5);
    std::vector<int> numbers;
    for (const std::string& l : {l2, a2, a3, l2}) {
        _tagBUYTICKETREC r = ticket(l);
        ASSERT_EQ(add_buy_ticket(&r), 0);
        numbers.push_back(r.NO);
    }
    EXPECT_EQ(numbers, (std::vector<int>{3, 4, 5, 6}));
    Tickets a(get_buy_ticket2code(race_a.c_str()));
    std::vector<std::string> got;
    for (int i = 0; i < a.size(); ++i) got.push_back(std::to_string(a[i].NO) + " " + text(a[i]));
    EXPECT_EQ(got, (std::vector<std::string>{"5 " + a3, "1 " + l2, "3 " + l2, "6 " + l2, "2 " + l3}));
    // One more after the query, then the write: race_c's day comes first.
    _tagBUYTICKETREC r = ticket(line(race_b, '0', "010000", 8));
    ASSERT_EQ(add_buy_ticket(&r), 0);
    EXPECT_EQ(r.NO, 7);
    ASSERT_EQ(wf_buy_ticket(), 0);
    EXPECT_EQ(slurp(user() / "kbet.dat"), a2 + "\r\n" + a3 + "\r\n" + l2 + "\r\n" + l2 + "\r\n" + l2 + "\r\n" +
                                              l3 + "\r\n" + l1 + "\r\n" + text(r) + "\r\n");
    // The last number deleted: the next is still new.
    std::int32_t seven = 7;
    ASSERT_EQ(del_buy_ticket(&seven), 0);
    _tagBUYTICKETREC s = ticket(a2);
    ASSERT_EQ(add_buy_ticket(&s), 0);
    EXPECT_EQ(s.NO, 8);
}

// A book closed and opened again in one process starts as the first did:
// numbers from the book's own, a bad book kept aside again.
TEST_F(LogicTickets, AnEndAndAnotherStartOpenTheBookAfresh) {
    const std::string l1 = line(race_a, '0', "010000", 1), l2 = line(race_b, '0', "020000", 2);
    start(l1 + "\r\n" + l2 + "\r\n");
    for (int round = 0; round < 2; ++round) {
        _tagBUYTICKETREC r = ticket(line(race_c, '1', "050000", 4));
        ASSERT_EQ(add_buy_ticket(&r), 0);
        EXPECT_EQ(r.NO, 2) << "round " << round;
        term_buy_ticket();
        ASSERT_EQ(init_buy_ticket(data().c_str()), 0);
    }
    term_buy_ticket();
    const std::string bad = l1 + "\r\n" + std::string(30, '1') + "\r\n";
    put(user() / "kbet.dat", bad);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(init_buy_ticket(data().c_str()), 0);
        EXPECT_EQ(slurp(user() / "kbet.bad"), bad) << "round " << round;
        fs::remove(user() / "kbet.bad");
        term_buy_ticket();
    }
}

TEST_F(LogicTickets, NoBookNoSeedIsAnEmptyBookAndASeedIsCopied) {
    start("");
    EXPECT_EQ(is_buy_data(), 0);
    Tickets none(get_buy_ticket2year("2026"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(is_bet_file(), 0);

    put(data_ / "kbet.dat", line(race_a, '0', "010000", 1) + "\r\n");
    EXPECT_EQ(is_bet_file(), 1);
    ASSERT_EQ(reinit_buy_ticket(), 0);
    EXPECT_EQ(is_buy_data(), 1);
    EXPECT_EQ(slurp(user() / "kbet.dat"), slurp(data_ / "kbet.dat"));
    delete_bet_file();
    EXPECT_FALSE(fs::exists(data_ / "kbet.dat"));
    EXPECT_TRUE(fs::exists(user() / "kbet.dat"));
    EXPECT_EQ(get_buy_ticket2code(race_a.c_str()), nullptr);
}

TEST_F(LogicTickets, ABadBookIsKeptBeforeAnythingIsWrittenOverIt) {
    std::string bad = line(race_a, '0', "010000", 1) + "\r\n" + std::string(30, '1') + "\r\n";
    start(bad);
    EXPECT_EQ(get_buy_ticket2code(race_a.c_str()), nullptr);
    EXPECT_EQ(reinit_buy_ticket(), -1);
    EXPECT_EQ(slurp(user() / "kbet.bad"), bad);
    EXPECT_FALSE(fs::exists(user() / "kbet.bad1"));  // kept once
    _tagBUYTICKETREC r = ticket(line(race_b, '1', "030000", 2));
    ASSERT_EQ(add_buy_ticket(&r), 0);
    EXPECT_EQ(r.NO, 0);
    ASSERT_EQ(wf_buy_ticket(), 0);
    EXPECT_EQ(slurp(user() / "kbet.dat"), text(r) + "\r\n");
    EXPECT_EQ(slurp(user() / "kbet.bad"), bad);
    // A second bad book goes to the next free name.
    put(user() / "kbet.dat", "x\r\n");
    EXPECT_EQ(reinit_buy_ticket(), -1);
    EXPECT_EQ(slurp(user() / "kbet.bad1"), "x\r\n");
}

// The book is the suite's own file: a FIFO in its place is not waited for,
// a device or a link is not read (nor copied aside as a bad book); the
// load says it failed.
TEST_F(LogicTickets, AFifoADeviceOrALinkInTheBooksPlaceIsNotRead) {
    start("");
    const fs::path book = user() / "kbet.dat";
    const fs::path real = user() / "elsewhere.dat";
    put(real, line(race_a, '0', "010000", 1) + "\r\n");
    const struct {
        const char* what;
        std::function<void()> lay;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(book.c_str(), 0600), 0); }},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", book); }},
        {"a link to a book", [&] { fs::create_symlink(real, book); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(book);
        c.lay();
        auto loaded = std::async(std::launch::async, [] { return reinit_buy_ticket(); });
        if (loaded.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            // Let the waiting open go, so that the test ends, and fail.
            const int w = ::open(book.c_str(), O_WRONLY | O_NONBLOCK);
            loaded.wait();
            if (w >= 0) ::close(w);
            FAIL() << "the book waited at its FIFO";
        }
        EXPECT_EQ(loaded.get(), -1);
        EXPECT_EQ(get_buy_ticket2code(race_a.c_str()), nullptr);
        EXPECT_FALSE(fs::exists(user() / "kbet.bad")) << "nothing copied out of it";
    }
}

TEST_F(LogicTickets, AnotherProgramsWriteReloadsDateQueriesOnly) {
    start(line(race_a, '0', "010000", 1) + "\r\n");
    ASSERT_TRUE(run_peers({race_a}, 1));
    Tickets race(get_buy_ticket2code(race_a.c_str()));
    EXPECT_EQ(race.size(), 1);
    Tickets day(get_buy_ticket2date(race_a.substr(2, 8).c_str()));
    EXPECT_EQ(day.size(), 2);
    Tickets again(get_buy_ticket2code(race_a.c_str()));
    EXPECT_EQ(again.size(), 2);
}

TEST_F(LogicTickets, ProgramsWritingTogetherLoseNoTicket) {
    start(line(race_c, '0', "010000", 1) + "\r\n");
    _tagBUYTICKETREC mine = ticket(line(race_c, '2', "0108", 7).substr(0, 27) + "0007");
    ASSERT_EQ(add_buy_ticket(&mine), 0);
    // Two programs add and write 15 times each, then this one writes.
    ASSERT_TRUE(run_peers({race_a, race_b}, 15));
    _tagBUYTICKETREC del{};
    del.NO = 0;
    ASSERT_EQ(del_buy_ticket(&del), 0);  // the loaded ticket of race_c
    ASSERT_EQ(wf_buy_ticket(), 0);
    ASSERT_EQ(reinit_buy_ticket(), 0);
    Tickets a(get_buy_ticket2code(race_a.c_str())), b(get_buy_ticket2code(race_b.c_str())),
        c(get_buy_ticket2code(race_c.c_str()));
    EXPECT_EQ(a.size(), 15);
    EXPECT_EQ(b.size(), 15);
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(text(c[0]), text(mine));
    std::set<int> nos;
    for (const auto* t : {&a, &b, &c})
        for (int i = 0; i < t->size(); ++i) nos.insert((*t)[i].NO);
    EXPECT_EQ(nos.size(), 31u);
}

TEST_F(LogicTickets, AWriteStoppedByTheFileSizeLimitLeavesTheBookWhole) {
    std::string book = line(race_a, '0', "010000", 1) + "\r\n";
    start(book);
    for (int i = 0; i < 300; ++i) {
        _tagBUYTICKETREC r = ticket(line(race_b, '0', "010000", i));
        ASSERT_EQ(add_buy_ticket(&r), 0);
    }
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(wf_buy_ticket() == -1 ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(slurp(user() / "kbet.dat"), book);
}

// A commit killed in the middle of its write (here by the file-size signal)
// leaves its temporary beside the book; the next open removes it, and keeps
// the temporary of a process that still runs, which may be writing.
TEST_F(LogicTickets, TheNextOpenRemovesTheTemporaryOfACommitKilledMidWrite) {
    std::string book = line(race_a, '0', "010000", 1) + "\r\n";
    start(book);
    for (int i = 0; i < 300; ++i) {
        _tagBUYTICKETREC r = ticket(line(race_b, '0', "010000", i));
        ASSERT_EQ(add_buy_ticket(&r), 0);
    }
    pid_t pid = fork();
    if (pid == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit lim{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &lim);
        wf_buy_ticket();
        _exit(1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGXFSZ);
    auto temporaries = [&](pid_t of) {
        const std::string prefix = ".kbet.dat.tmp." + std::to_string(of) + ".";
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(user()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
        return out;
    };
    ASSERT_EQ(temporaries(pid).size(), 1u);
    const fs::path running = user() / (".kbet.dat.tmp." + std::to_string(getpid()) + ".999");
    const fs::path other = user() / (".kbet.dat.tmp." + std::to_string(pid) + ".x");
    put(running, "half a book");
    put(other, "not a name the writer gives");

    ASSERT_EQ(reinit_buy_ticket(), 0);
    EXPECT_TRUE(temporaries(pid) == std::vector<std::string>{other.filename().string()});
    EXPECT_TRUE(fs::exists(running));
    EXPECT_EQ(slurp(user() / "kbet.dat"), book);
    EXPECT_EQ(is_buy_data(), 1);
}

TEST_F(LogicTickets, TheOlderBookAndASecondInstancesDelete) {
    std::string older = line(race_b, '6', "010203", 4) + "\r\n" + "# c\r\n" + line(race_a, '0', "090000", 5) + "\r\n";
    put(root_ / "old" / "zqb_btr.dat", older);
    put(root_ / "bad" / "zqb_btr.dat", "123\r\n");
    testsupport::PeerProcess first({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_peer").string()});
    first.write_line("init_db 0 " + data());
    ASSERT_EQ(first.read_line(), "= 0");
    start(line(race_a, '0', "010000", 1) + "\r\n");
    Tickets old(get_old_buyticket(win::from_fs_path(root_ / "old").c_str()));
    ASSERT_EQ(old.size(), 2);
    EXPECT_EQ(text(old[0]), line(race_a, '0', "090000", 5));
    EXPECT_EQ(old[1].NO, 0);
    EXPECT_EQ(get_old_buyticket(win::from_fs_path(root_ / "bad").c_str()), nullptr);
    Tickets missing(get_old_buyticket(win::from_fs_path(root_).c_str()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.size(), 0);

    ASSERT_EQ(is_1stinstance(), 0);
    std::int32_t zero = 0;
    EXPECT_EQ(del_buy_ticket(&zero), -1);
    EXPECT_EQ(is_buy_data(), 1);
}

}  // namespace
