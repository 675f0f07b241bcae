// The file of unknown vote lines (kvoteunk.dat) beside other programs and
// against damaged or hostile files: two programs saving at once, a FIFO or
// a link to a device in its place, a file too large, lines no vote dialog
// could have made, its mode, and links placed at temporary names.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lock_holder.h"
#include "temp_dir.h"
#include "tfvote/kept_lines.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tfvote;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

VoteLine unknown_line(const char* key, int horse, int units) {
    VoteLine l;
    VoteEntry& e = l.entry;
    e.date = 20080106;
    e.kai = 1;
    e.nichi = 2;
    e.race = 11;
    e.first = static_cast<std::uint8_t>(horse);
    e.units = units;
    e.set_odds(INT_MAX, 0);
    std::memcpy(l.racecode, "002008010611", 12);
    std::snprintf(l.key, sizeof l.key, "%s", key);
    l.state = LineState::unknown;
    return l;
}

std::set<std::string> keys_of(const std::vector<VoteLine>& lines) {
    std::set<std::string> keys;
    for (const VoteLine& l : lines) keys.insert(l.key);
    return keys;
}

// Another program that saves lines once it is told to go (kept_saver.cpp).
class Saver {
public:
    Saver(const fs::path& file, const std::string& tag, int count) {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        EXPECT_GT(n, 0);
        exe[n > 0 ? n : 0] = 0;
        const std::string program = (fs::path(exe).parent_path() / "tfvote_kept_saver").string();
        int in[2];
        EXPECT_EQ(pipe(in), 0);
        posix_spawn_file_actions_t acts;
        posix_spawn_file_actions_init(&acts);
        posix_spawn_file_actions_adddup2(&acts, in[0], 0);
        posix_spawn_file_actions_addclose(&acts, in[1]);
        std::vector<std::string> words = {program, file.string(), tag, std::to_string(count)};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &acts, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&acts);
        close(in[0]);
        go_ = in[1];
    }
    ~Saver() {
        if (go_ >= 0) close(go_);
        if (pid_ > 0 && !ended_) waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    void go() {
        EXPECT_EQ(write(go_, "go\n", 3), 3);
        close(go_);
        go_ = -1;
    }
    // The exit code.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool ended_ = false;
};

// Runs f in a child process and answers its exit code; nothing when it has
// not ended after a minute (it is then killed): a read that waits for a
// writer or reads for ever fails the test instead of holding it.
std::optional<int> in_child_watched(const std::function<int()>& f) {
    int done[2];
    if (pipe(done) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(done[0]);
        const int code = f();
        _exit(code);  // the pipe closes with the process
    }
    close(done[1]);
    pollfd p{done[0], POLLIN, 0};
    const bool ended = poll(&p, 1, 60000) == 1;
    close(done[0]);
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

class KeptFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"turfora-kept"};
    fs::path file = dir.path / "kvoteunk.dat";
    std::string path = file.string();  // ASCII: the same bytes in CP932
};

// Two programs saving 20 lines each at the same time, one line a save: every
// save waits for the other's and merges what it wrote, so all 40 stay.
TEST_F(KeptFileTest, TwoProgramsSavingAtOnceKeepEveryLine) {
    Saver a(file, "a", 20), b(file, "b", 20);
    a.go();
    b.go();
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    std::set<std::string> want;
    for (const char* tag : {"a", "b"})
        for (int i = 0; i < 20; ++i) want.insert(std::string(tag) + "-" + std::to_string(i));
    const std::vector<VoteLine> lines = read_kept_lines(path);
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_EQ(keys_of(lines), want);
}

// Another program holding the file past the wait: the save gives up and
// says so, the file is as it was, and once the hold ends the same save
// writes. Setting aside waits no longer either: what was refused is said,
// not moved.
TEST_F(KeptFileTest, ASaveBehindAnotherProgramsHoldGivesUpAfterTheWaitAndSavesOnceItEnds) {
    ASSERT_EQ(update_kept_lines(path, {unknown_line("k-1", 1, 1)}, {}), KeptSave::saved);
    const std::string before = slurp(file);
    const testsupport::ShortLockWaits short_waits(std::chrono::milliseconds(50));
    testsupport::LockHolder other(dir.path / "kvoteunk.dat.lock");
    ASSERT_TRUE(other.held());
    EXPECT_EQ(update_kept_lines(path, {unknown_line("k-2", 2, 1)}, {"k-1"}), KeptSave::busy);
    EXPECT_EQ(slurp(file), before);
    put(file, before + "not a line\r\n");
    const TakenLines t = take_kept_lines(path);
    EXPECT_NE(t.said.find("これらの行を移せませんでした。"), std::string::npos) << t.said;
    EXPECT_EQ(keys_of(t.lines), std::set<std::string>{"k-1"});
    other.release();
    EXPECT_EQ(update_kept_lines(path, {unknown_line("k-2", 2, 1)}, {"k-1"}), KeptSave::saved);
    EXPECT_EQ(keys_of(read_kept_lines(path)), std::set<std::string>{"k-2"});
    EXPECT_TRUE(fs::exists(dir.path / "kvoteunk.bad")) << "the refused line set aside by the save";
}

// Saved, the file is the user's alone, a new one and one that was open to
// others alike.
TEST_F(KeptFileTest, TheFileIsWrittenForTheUserAlone) {
    const mode_t old_mask = umask(022);
    ASSERT_EQ(update_kept_lines(path, {unknown_line("k-1", 1, 1)}, {}), KeptSave::saved);
    EXPECT_EQ(mode_of(file), 0600u);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(update_kept_lines(path, {unknown_line("k-2", 2, 1)}, {}), KeptSave::saved);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(keys_of(read_kept_lines(path)), (std::set<std::string>{"k-1", "k-2"}));
    umask(old_mask);
}

// A save changes the file only by its own additions and removals: a line
// the caller kept before that another program removed since is not written
// back and comes back as gone; one still there stays, untouched; one the
// caller releases goes and is not gone. Only of a file that could not be
// read at all (moved aside) are the caller's held lines written again.
TEST_F(KeptFileTest, ASaveWritesBackNoLineAnotherProgramRemoved) {
    const struct {
        const char* what;
        std::function<void()> meanwhile;  // another program, after the caller's first save
        std::vector<std::string> released;
        std::set<std::string> file, gone;
    } cases[] = {
        {"nothing changed", [] {}, {}, {"h-1", "h-2", "a-1"}, {}},
        {"h-1 deleted elsewhere", [&] { update_kept_lines(path, {}, {"h-1"}); }, {}, {"h-2", "a-1"}, {"h-1"}},
        {"the file emptied elsewhere",
         [&] {
             update_kept_lines(path, {}, {"h-1", "h-2"});
         },
         {},
         {"a-1"},
         {"h-1", "h-2"}},
        {"h-2 released here, h-1 deleted elsewhere",
         [&] { update_kept_lines(path, {}, {"h-1"}); },
         {"h-2"},
         {"a-1"},
         {"h-1"}},
        {"another program's line added",
         [&] { update_kept_lines(path, {unknown_line("o-1", 7, 1)}, {}); },
         {},
         {"h-1", "h-2", "o-1", "a-1"},
         {}},
        {"the file made unreadable",
         [&] {
             fs::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         {},
         {"h-1", "h-2", "a-1"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        const std::vector<VoteLine> mine = {unknown_line("h-1", 1, 1), unknown_line("h-2", 2, 1)};
        ASSERT_EQ(update_kept_lines(path, mine, {}), KeptSave::saved);
        c.meanwhile();
        KeptHeld held;
        held.keys = {"h-1", "h-2"};
        held.lines = mine;
        std::erase_if(held.keys, [&](const std::string& k) {
            return std::find(c.released.begin(), c.released.end(), k) != c.released.end();
        });
        ASSERT_EQ(update_kept_lines(path, {unknown_line("a-1", 3, 1)}, c.released, nullptr, &held), KeptSave::saved);
        EXPECT_EQ(keys_of(read_kept_lines(path)), c.file);
        EXPECT_EQ(std::set<std::string>(held.gone.begin(), held.gone.end()), c.gone);
    }
}

// Links placed at the names a save could write its temporary file under
// lead nowhere: the save writes a file of its own and the linked file keeps
// its bytes.
TEST_F(KeptFileTest, ALinkPlacedAtATemporaryNameIsNotFollowed) {
    const fs::path victim = dir.path / "victim.txt";
    put(victim, "victim's own bytes\n");
    Saver saver(file, "s", 1);
    std::vector<fs::path> links = {dir.path / "kvoteunk.dat.tmp"};
    for (int n = 0; n < 10; ++n)
        links.push_back(dir.path / (".kvoteunk.dat.tmp." + std::to_string(saver.pid()) + "." + std::to_string(n)));
    for (const fs::path& l : links) fs::create_symlink(victim, l);
    saver.go();
    EXPECT_EQ(saver.wait(), 0);
    EXPECT_EQ(slurp(victim), "victim's own bytes\n");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(keys_of(read_kept_lines(path)), (std::set<std::string>{"s-0"}));
    for (const fs::path& l : links) EXPECT_TRUE(fs::is_symlink(l)) << l;
}

// A FIFO, a link to a device and a file beyond the limit in the file's
// place: nothing is read, and nothing waits (a FIFO without a writer, a
// device that never ends).
TEST_F(KeptFileTest, AFifoOrADeviceInTheFilesPlaceIsNotRead) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        KeptFile::Whole whole;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, KeptFile::Whole::not_regular},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         KeptFile::Whole::not_regular},
        {"a file beyond the limit",
         [](const fs::path& p) { put(p, std::string(kept_file_limit + 1, '\n')); }, KeptFile::Whole::too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        c.make(file);
        // In a process of its own, watched: the read must end.
        const std::optional<int> lines = in_child_watched([&] { return static_cast<int>(read_kept_lines(path).size()); });
        ASSERT_TRUE(lines) << "the read did not end";
        EXPECT_EQ(*lines, 0);
        EXPECT_EQ(read_kept_file(path).whole, c.whole);
    }
}

// What no vote dialog could have made is refused: units beyond 0 to
// unit_max (2147483647 would overflow the expected payout), and the fields
// beyond what the list shows.
TEST(KeptLine, LinesTheVoteDialogCouldNotHaveMadeAreRefused) {
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 1 2147483647 0", true},
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 0 35 0", true},
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 10000 35 0", true},
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 10001 35 0", false},
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 2147483647 2147483646 0", false},
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 -1 35 0", false},
        {"k 002008010611 20080106 1 2 13 0 0 1 0 0 1 35 0", false},
        {"k 002008010611 20080106 1 2 11 0 8 1 0 0 1 35 0", false},
        {"k 002008010611 20080106 1 2 11 0 0 19 0 0 1 35 0", false},
        {"k 00200801061X 20080106 1 2 11 0 0 1 0 0 1 35 0", false},
        {"k 002008010611 20080106 1 2 11 0 0 1 0 0 1 35", false},
    };
    for (const auto& c : cases) {
        VoteLine l;
        EXPECT_EQ(parse_kept_line(c.text, l), c.taken) << c.text;
    }
    VoteLine l;
    ASSERT_TRUE(parse_kept_line("k 002008010611 20080106 1 2 11 0 0 1 0 0 10000 35 0", l));
    EXPECT_EQ(l.entry.units, 10000);
}

// A line names the INET-ID it was voted with as its last word, its bytes
// outside "!" to "~" and "%" as %XX; a line of an older file names none
// (the user's, whichever account is in use). A word after the account, a
// broken %XX or an account beyond account_max bytes: no line a dialog made.
TEST(KeptLine, ALineNamesItsAccountAndOlderLinesNameNone) {
    const std::string head = "k 002008010611 20080106 1 2 11 0 0 1 0 0 1 35 0";
    const struct {
        std::string tail;
        bool taken;
        std::string account;
    } cases[] = {
        {"", true, ""},
        {" QXWZ3141", true, "QXWZ3141"},
        {" AB%20C%25", true, "AB C%"},
        {" %95%5C", true, "\x95\x5C"},
        {" QXWZ3141 more", false, ""},
        {" AB%2", false, ""},
        {" AB%G1", false, ""},
        {" %", false, ""},
        {" " + std::string(account_max, 'a'), true, std::string(account_max, 'a')},
        {" " + std::string(account_max + 1, 'a'), false, ""},
    };
    for (const auto& c : cases) {
        VoteLine l;
        ASSERT_EQ(parse_kept_line(head + c.tail, l), c.taken) << c.tail;
        if (c.taken) {
            EXPECT_EQ(l.account, c.account) << c.tail;
        }
    }
    // Written and read again: the same account, the older form without one.
    VoteLine l = unknown_line("k-1", 3, 2);
    for (const std::string& account : {std::string("QXWZ3141"), std::string("a b%\x95\x5C"), std::string()}) {
        l.account = account;
        const std::string text = kept_line_text(l);
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), ' '), account.empty() ? 13 : 14) << text;
        VoteLine back;
        ASSERT_TRUE(parse_kept_line(text, back)) << text;
        EXPECT_EQ(back.account, account);
        EXPECT_EQ(back.entry.first, 3);
        EXPECT_STREQ(back.key, "k-1");
    }
}

// Of two accounts on one folder, a send's check meets only the lines of
// the account sending (and those naming none): another account's unknown
// line of the same bet is no twin of this one's.
TEST_F(KeptFileTest, ASendsCheckMeetsOnlyItsOwnAccountsLines) {
    VoteLine a = unknown_line("a-1", 1, 1), none = unknown_line("n-1", 2, 1);
    a.account = "QXWZ3141";
    ASSERT_EQ(update_kept_lines(path, {a, none}, {}), KeptSave::saved);
    const struct {
        const char* account;
        std::set<std::string> twins;
    } cases[] = {
        {"QXWZ3141", {"a-1", "n-1"}},
        {"RYVB2718", {"n-1"}},
        {"", {"a-1", "n-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        const VoteLine one = unknown_line("s-1", 1, 1), two = unknown_line("s-2", 2, 1);
        SendCheck check;
        check.account = c.account;
        check.sending = {&one, &two};
        ASSERT_EQ(update_kept_lines(path, {one, two}, {}, &check), KeptSave::twins);
        EXPECT_EQ(keys_of(check.twins), c.twins);
        EXPECT_EQ(keys_of(read_kept_lines(path)), (std::set<std::string>{"a-1", "n-1"})) << "nothing written";
    }
}

// Refused lines are set aside and said once: the file keeps the lines it
// can show, the refused ones go into kvoteunk.bad as they stood, and the
// next read says nothing.
TEST_F(KeptFileTest, RefusedLinesAreSetAsideAndSaidOnce) {
    const std::string good1 = "g-1 002008010611 20080106 1 2 11 0 0 1 0 0 1 2147483647 0";
    const std::string bad3 = "b-3 002008010611 20080106 1 2 11 0 0 3 0 0 2147483647 2147483646 0";
    const std::string bad4 = "garbage";
    const std::string good5 = "g-5 002008010611 20080106 1 2 11 0 0 5 0 0 2 2147483647 0";
    put(file, good1 + "\r\n\r\n" + bad3 + "\r\n" + bad4 + "\r\n" + good5 + "\r\n");
    const TakenLines t = take_kept_lines(path);
    EXPECT_EQ(keys_of(t.lines), (std::set<std::string>{"g-1", "g-5"}));
    EXPECT_NE(t.said.find("読み込めない行が2行ありました。"), std::string::npos) << t.said;
    EXPECT_NE(t.said.find("3行目：" + bad3), std::string::npos) << t.said;
    EXPECT_NE(t.said.find("4行目：garbage"), std::string::npos) << t.said;
    EXPECT_NE(t.said.find("これらの行は " + (dir.path / "kvoteunk.bad").string() + " に移しました。"),
              std::string::npos)
        << t.said;
    EXPECT_EQ(slurp(dir.path / "kvoteunk.bad"), bad3 + "\r\n" + bad4 + "\r\n");
    EXPECT_EQ(slurp(file), good1 + "\r\n" + good5 + "\r\n");
    const TakenLines again = take_kept_lines(path);
    EXPECT_EQ(keys_of(again.lines), (std::set<std::string>{"g-1", "g-5"}));
    EXPECT_EQ(again.said, "");
}

// A file that cannot be read at all is moved aside whole, said once, and the
// next save writes a file of its own; an earlier set-aside file is kept.
TEST_F(KeptFileTest, AFileThatCannotBeReadIsMovedAsideWhole) {
    put(dir.path / "kvoteunk.bad", "earlier\r\n");
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const TakenLines t = take_kept_lines(path);
    EXPECT_TRUE(t.lines.empty());
    EXPECT_NE(t.said.find("通常のファイルではないため、読み込みませんでした。"), std::string::npos) << t.said;
    EXPECT_NE(t.said.find((dir.path / "kvoteunk.bad1").string()), std::string::npos) << t.said;
    struct stat st {};
    ASSERT_EQ(lstat((dir.path / "kvoteunk.bad1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(slurp(dir.path / "kvoteunk.bad"), "earlier\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(take_kept_lines(path).said, "");
    ASSERT_EQ(update_kept_lines(path, {unknown_line("n-1", 1, 1)}, {}), KeptSave::saved);
    EXPECT_EQ(keys_of(read_kept_lines(path)), (std::set<std::string>{"n-1"}));
}

}  // namespace
