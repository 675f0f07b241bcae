#include "tfbase/system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lock_holder.h"
#include "stderr_capture.h"
#include "tfbase.h"
#include "win/clock.h"
#include "win/path.h"
#include "win/power.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder that is also the program folder, so relative Windows
// paths land in it.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/turfora-sys-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_ = win::program_dir();
        win::set_program_dir(dir_);
    }
    void TearDown() override {
        win::set_program_dir(saved_);
        if (!HasFailure()) fs::remove_all(dir_);
    }
    std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_, saved_;
};

}  // namespace

TEST(Dates, JulianDayNumbers) {
    const std::pair<int, int> cases[] = {
        {20000101, 2451545}, {20080101, 2454467}, {19991231, 2451544}, {20000229, 2451604},
        {20000301, 2451605}, {19000228, 2415079}, {19000301, 2415080}, {20240229, 2460370},
        {19700101, 2440588}, {21000301, 2488129},
    };
    for (auto [date, jdn] : cases) {
        EXPECT_EQ(ut2jd(date), jdn) << date;
        EXPECT_EQ(jd2ut(jdn), date) << jdn;
    }
    // Leap years: 2008 and 2000 have a 29th of February, 1900 and 2100 do not.
    EXPECT_EQ(ut2jd(20080301) - ut2jd(20080228), 2);
    EXPECT_EQ(ut2jd(20000301) - ut2jd(20000228), 2);
    EXPECT_EQ(ut2jd(19000301) - ut2jd(19000228), 1);
    EXPECT_EQ(ut2jd(21000301) - ut2jd(21000228), 1);
    // Not checked: the 30th of February is two days after the 28th.
    EXPECT_EQ(ut2jd(20080230), ut2jd(20080228) + 2);
    // Day of the week: 2008-06-15 was a Sunday.
    EXPECT_EQ((ut2jd(20080615) + 1) % 7, 0);
    // Every day of several years round-trips and follows the one before.
    for (int jdn = ut2jd(19960101); jdn <= ut2jd(20041231); ++jdn)
        ASSERT_EQ(ut2jd(jd2ut(jdn)), jdn);
    // Nothing overflows on absurd input.
    (void)ut2jd(2147483647);
    (void)jd2ut(2147483647);
}

TEST(Dates, CalcWeek) {
    struct Case {
        int a, b, want;
    } cases[] = {
        {20080107, 20080101, 1}, {20080101, 20080107, 1}, {20080109, 20080101, 2},
        {20080101, 20080101, 0}, {20080102, 20080101, 1}, {20080108, 20080101, 1},
        {20080301, 20080223, 1}, {20081231, 20080101, 53},
    };
    for (auto& c : cases) EXPECT_EQ(calc_week(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(Dates, CurrentAgeAndTimePartsFollowTheClock) {
    win::FixedClock fixed(2008, 6, 15, 9, 30, 5);
    EXPECT_EQ(get_current_age(2000, 6, 15), 8);
    EXPECT_EQ(get_current_age(2000, 6, 16), 7);
    EXPECT_EQ(get_current_age(2000, 7, 1), 7);
    EXPECT_EQ(get_current_age(2000, 5, 31), 8);
    EXPECT_EQ(get_year(), 2008);
    EXPECT_EQ(get_month(), 6);
    EXPECT_EQ(get_day(), 15);
    EXPECT_EQ(get_dayofweek(), 0);
    EXPECT_EQ(get_hour(), 9);
    EXPECT_EQ(get_minute(), 30);
    EXPECT_EQ(get_sec(), 5);
}

TEST_F(SystemTest, FilesAndFolders) {
    ASSERT_EQ(make_directory("sub\\"), 0);
    EXPECT_EQ(is_direxist("sub\\"), 1);
    EXPECT_EQ(is_direxist("sub"), 1);
    EXPECT_EQ(is_fileexist("sub\\"), 0);
    EXPECT_EQ(make_directory("sub"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(make_directory("missing\\child"), -1);
    EXPECT_EQ(errno, ENOENT);

    // A Japanese folder name whose trail byte is a backslash.
    ASSERT_EQ(make_directory("sub\\表"), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "sub" / "\xe8\xa1\xa8"));
    EXPECT_EQ(is_direxist("sub\\表\\"), 1);

    std::ofstream(dir_ / "sub" / "f.dat", std::ios::binary) << "12345";
    EXPECT_EQ(is_fileexist("sub\\f.dat"), 1);
    EXPECT_EQ(get_filename_size("sub\\f.dat"), 5);
    EXPECT_EQ(get_filename_size("sub\\none.dat"), 0);
    EXPECT_EQ(is_fileexist("sub\\none.dat"), 0);
    EXPECT_EQ(is_direxist("sub\\f.dat"), 0);
    EXPECT_EQ(is_fileexist((dir_ / "sub" / "f.dat").c_str()), 1);
}

TEST_F(SystemTest, Profiles) {
    const char* ini = "conf\\tf.ini";
    ASSERT_EQ(make_directory("conf"), 0);
    char buf[64];
    EXPECT_EQ(get_profile_string("Sec", "Key", "dflt", buf, sizeof buf, ini), 4);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(get_profile_int("Sec", "N", 7, ini), 7);

    EXPECT_NE(write_profile_int("Sec", "N", -12, ini), 0);
    EXPECT_NE(write_profile_string("Sec", "Name", "競馬", ini), 0);
    EXPECT_EQ(slurp(dir_ / "conf" / "tf.ini"), "[Sec]\r\nN=-12\r\nName=競馬\r\n");
    EXPECT_EQ(get_profile_int("SEC", "n", 0, ini), -12);
    EXPECT_EQ(get_profile_string("sec", "NAME", "", buf, sizeof buf, ini), 4);
    EXPECT_STREQ(buf, "競馬");
    EXPECT_EQ(get_profile_string("sec", "NAME", "", buf, 3, ini), 2);

    EXPECT_NE(write_profile_string("Sec", "N", nullptr, ini), 0);
    EXPECT_EQ(get_profile_int("Sec", "N", 99, ini), 99);
    EXPECT_NE(write_profile_string("Sec", nullptr, nullptr, ini), 0);
    EXPECT_EQ(slurp(dir_ / "conf" / "tf.ini"), "");
    // A folder that does not exist cannot hold the file.
    EXPECT_EQ(write_profile_string("Sec", "N", "1", "nofolder\\x.ini"), 0);
}

TEST_F(SystemTest, LogIsWrittenOnlyWhenItExists) {
    logprintf("first %d\n", 1);
    EXPECT_FALSE(fs::exists(dir_ / "tfxmsg.log"));

    std::ofstream(dir_ / "tfxmsg.log").close();
    win::FixedClock fixed(2008, 6, 15, 9, 5, 7);
    logprintf("race %s %d\n", "東京", 11);
    logprintf("no newline");
    logprintf("crlf\r\n");
    // Every entry is one line: one without its own line end gets one.
    EXPECT_EQ(slurp(dir_ / "tfxmsg.log"), "Sun Jun 15 09:05:07 2008 race 東京 11\nSun Jun 15 09:05:07 2008 no newline\n"
                                          "Sun Jun 15 09:05:07 2008 crlf\r\n");

    // A very long message is cut, not overrun, and still ends its line.
    std::string big(200000, 'x');
    logprintf("%s", big.c_str());
    EXPECT_LT(fs::file_size(dir_ / "tfxmsg.log"), 102400u + 200u);
    std::string all = slurp(dir_ / "tfxmsg.log");
    EXPECT_EQ(all.back(), '\n');
}

// A name holding a line break (a folder named so) cannot start a line of
// its own that reads as another entry; other control characters are
// written out too. The log's lines stay one per entry.
TEST_F(SystemTest, ANameCannotStartANewLineOfTheLog) {
    std::ofstream(dir_ / "tfxmsg.log").close();
    win::FixedClock fixed(2008, 6, 15, 9, 5, 7);
    const std::string forged = "/d/x\nSun Jun 15 09:05:08 2008 forged entry";
    logprintf("コードファイル %s がないため %s は空のままです", (forged + "\r\t\x1B[2J\x7F").c_str(), "ZQBASYO");
    logprintf("%s: %s\n", "where", "a\nb");
    EXPECT_EQ(slurp(dir_ / "tfxmsg.log"),
              "Sun Jun 15 09:05:07 2008 コードファイル /d/x\\nSun Jun 15 09:05:08 2008 forged entry\\r\t\\x1B[2J\\x7F "
              "がないため ZQBASYO は空のままです\n"
              "Sun Jun 15 09:05:07 2008 where: a\\nb\n");
}

// A FIFO in the log's place is neither waited for nor written; a link in
// its place is not followed (the log is the suite's own file).
TEST_F(SystemTest, AFifoOrALinkInTheLogsPlaceHoldsNothing) {
    const fs::path log = dir_ / "tfxmsg.log";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    // Nobody at the FIFO's ends: an open that waits for the other end would
    // wait for ever. Should it, the FIFO gets both ends, so the test ends.
    auto done = std::async(std::launch::async, [] { logprintf("no reader %d\n", 1); });
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the log waited at its FIFO";
        const int w = ::open(log.c_str(), O_WRONLY | O_NONBLOCK);
        const int r = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
        done.wait();
        if (w >= 0) ::close(w);
        if (r >= 0) ::close(r);
        return;
    }
    // A reader at the other end, so that an open for writing succeeds:
    // still nothing reaches it.
    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    logprintf("to the FIFO %d\n", 2);
    char buf[64];
    EXPECT_EQ(::read(reader, buf, sizeof buf), 0) << "nothing written into the FIFO";
    ::close(reader);
    fs::remove(log);
    const fs::path target = dir_ / "elsewhere.txt";
    std::ofstream(target).close();
    fs::create_symlink(target, log);
    logprintf("through a link %d\n", 3);
    EXPECT_EQ(fs::file_size(target), 0u);
}

// Another program holding the log's lock (whatever the programs lock for
// it: the log itself or a lock file beside it) past the wait: each entry
// returns, dropped with a line on stderr naming the log and the entry, and
// the log is as it was; once the hold ends the next entry is written.
TEST_F(SystemTest, ALogEntryBehindAnotherProgramsHoldIsDroppedWithALineOnStderr) {
    const fs::path log = dir_ / "tfxmsg.log";
    std::ofstream(log).close();
    win::FixedClock fixed(2008, 6, 15, 9, 5, 7);
    logprintf("before %d\n", 1);
    const std::string before = "Sun Jun 15 09:05:07 2008 before 1\n";
    const testsupport::ShortLockWaits short_waits;
    testsupport::LockHolder on_log(log), on_lock(log.string() + ".lock");
    ASSERT_TRUE(on_log.held());
    ASSERT_TRUE(on_lock.held());
    testsupport::StderrCapture err;
    const std::optional<bool> returned = testsupport::while_held<bool>(
        [] {
            logprintf("held %d\n", 2);
            logprintf("held %d\n", 3);
            return true;
        },
        {&on_log, &on_lock});
    const std::string said = err.text();
    EXPECT_TRUE(returned.has_value()) << "the entries waited for the holder";
    EXPECT_EQ(slurp(log), before);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = said.find('\n', at);
        lines.push_back(said.substr(at, end - at));
        at = end == std::string::npos ? said.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << said;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_NE(lines[i].find(log.string()), std::string::npos);
        EXPECT_NE(lines[i].find("another program"), std::string::npos);
        EXPECT_NE(lines[i].find("Sun Jun 15 09:05:07 2008 held " + std::to_string(i + 2)), std::string::npos);
    }
    on_log.release();
    on_lock.release();
    logprintf("after %d\n", 4);
    EXPECT_EQ(slurp(log), before + "Sun Jun 15 09:05:07 2008 after 4\n");
}

TEST(System, DebugPrintsAndTheCLibrarysDprintfBothWork) {
    dprintf("nothing %d\n", 1);
    dbgprintf("nothing %s\n", "x");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::dprintf(fds[1], "fd %d", 5), 4);
    EXPECT_EQ(dprintf(fds[1], "%s", "ab"), 2);  // the C library's, chosen by its arguments
    char got[8] = {};
    EXPECT_EQ(::read(fds[0], got, sizeof got), 6);
    EXPECT_STREQ(got, "fd 5ab");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(System, ModuleUserAndVersion) {
    char name[260];
    get_modulename(name);
    EXPECT_STREQ(name, "tfbase_tests");
    char user[257];
    get_current_user(user);
    EXPECT_GT(std::strlen(user), 0u);
    EXPECT_EQ(check_win_version(), 56);
    EXPECT_TRUE(check_win_version() & 32);
}

TEST(System, WinShutdownGoesThroughThePowerControl) {
    win::RecordingPower rec(true);
    win::ScopedPowerControl scope(&rec);
    EXPECT_EQ(win_shutdown(0), 1);
    EXPECT_TRUE(rec.calls().empty());
    const std::pair<int, win::PowerAction> cases[] = {
        {1, win::PowerAction::standby},  {2, win::PowerAction::hibernate},
        {3, win::PowerAction::shutdown}, {4, win::PowerAction::restart},
        {5, win::PowerAction::logoff},
    };
    for (auto [action, want] : cases) {
        EXPECT_EQ(win_shutdown(action), 1) << action;
        ASSERT_FALSE(rec.calls().empty());
        EXPECT_EQ(rec.calls().back(), want);
    }
    EXPECT_EQ(rec.calls().size(), 5u);
    EXPECT_EQ(win_shutdown(6), 0);
    EXPECT_EQ(win_shutdown(-1), 0);
    EXPECT_EQ(rec.calls().size(), 5u);

    win::RecordingPower refusing(false);
    win::ScopedPowerControl scope2(&refusing);
    EXPECT_EQ(win_shutdown(1), 0);
    EXPECT_EQ(refusing.calls().size(), 1u);
}
