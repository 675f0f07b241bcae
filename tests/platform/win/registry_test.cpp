#include "win/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lock_holder.h"
#include "stderr_capture.h"
#include "win/path.h"
#include "win/text.h"
#include "without_waiting.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// Each test gets an empty configuration folder of its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/turfora-reg-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        set_config_dir(dir_);
    }
    void TearDown() override {
        set_config_dir({});
        fs::remove_all(dir_);
    }
    std::string file_text() {
        std::ifstream in(dir_ / "registry.conf", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

// Children start together once the parent closes the pipe.
struct StartGate {
    int fds[2];
    StartGate() { EXPECT_EQ(::pipe(fds), 0); }
    void wait_in_child() {
        ::close(fds[1]);
        char c;
        while (::read(fds[0], &c, 1) > 0) {
        }
    }
    void open_gate() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

int wait_child(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(Registry, TypedValuesRoundTripIgnoringCaseOfKeysAndNames) {
    RegKey w;
    ASSERT_EQ(w.create("Software\\turfora\\ZQB\\OPTION"), reg_ok);
    ASSERT_EQ(w.set_string("PATH", "..\\data\\"), reg_ok);
    ASSERT_EQ(w.set_dword("THCONV", 1), reg_ok);
    const unsigned char blob[] = {0, 1, 0xFF, '\n', 0x5C, 0};
    ASSERT_EQ(w.set_binary("KAIME", blob, sizeof blob), reg_ok);
    // "表示" has 0x5C as a trail byte; 0x80 and a lone lead byte are not CP932.
    const std::string kanji = "表示\\x";
    const std::string odd = std::string("a\x80") + "%=\r\n" + "\x81";
    ASSERT_EQ(w.set_string("名前", kanji), reg_ok);
    ASSERT_EQ(w.set_string("odd", odd), reg_ok);

    RegKey r;
    ASSERT_EQ(r.open("software\\TURFORA\\zqb\\option\\"), reg_ok);
    std::string s;
    EXPECT_EQ(r.query_string("path", s), reg_ok);
    EXPECT_EQ(s, "..\\data\\");
    std::uint32_t d = 0;
    EXPECT_EQ(r.query_dword("thconv", d), reg_ok);
    EXPECT_EQ(d, 1u);
    std::string b;
    EXPECT_EQ(r.query_binary("Kaime", b), reg_ok);
    EXPECT_EQ(b, std::string(reinterpret_cast<const char*>(blob), sizeof blob));
    EXPECT_EQ(r.query_string("名前", s), reg_ok);
    EXPECT_EQ(s, kanji);
    EXPECT_EQ(r.query_string("ODD", s), reg_ok);
    EXPECT_EQ(s, odd);

    // Writing another spelling replaces the value, keeping one entry.
    ASSERT_EQ(r.set_dword("ThConv", 7), reg_ok);
    EXPECT_EQ(r.values().size(), 5u);
    EXPECT_EQ(w.query_dword("THCONV", d), reg_ok);
    EXPECT_EQ(d, 7u);

    // The file is readable text: UTF-8 names, plain paths.
    auto text = file_text();
    EXPECT_NE(text.find("[Software\\turfora\\ZQB\\OPTION]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PATH=sz:..\\data\\\n"), std::string::npos) << text;
    EXPECT_NE(text.find(cp932_to_utf8("名前") + "=sz:" + cp932_to_utf8("表示") + "\\x\n"),
              std::string::npos)
        << text;
}

TEST_F(Registry, FailedReadsLeaveTheCallersValue) {
    RegKey k;
    EXPECT_EQ(k.open("Software\\turfora\\Missing"), reg_not_found);
    EXPECT_FALSE(k.is_open());
    ASSERT_EQ(k.create("Software\\turfora\\Here"), reg_ok);
    ASSERT_EQ(k.set_string("text", "abc"), reg_ok);

    std::string s = "..\\data\\";
    EXPECT_EQ(k.query_string("PATH", s), reg_not_found);
    EXPECT_EQ(s, "..\\data\\");
    int n = 5;
    EXPECT_EQ(k.query_int("text", n), reg_invalid_data);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(k.query_int("none", n), reg_not_found);
    EXPECT_EQ(n, 5);
}

TEST_F(Registry, EnumeratesAndDeletesKeys) {
    RegKey k;
    ASSERT_EQ(k.create("Software\\turfora\\Q19a\\Tfdesk\\Search\\Horse"), reg_ok);
    ASSERT_EQ(k.set_dword("age", 3), reg_ok);
    ASSERT_EQ(k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION"), reg_ok);
    ASSERT_EQ(k.set_string("A", "1"), reg_ok);
    ASSERT_EQ(k.set_string("B", "2"), reg_ok);
    ASSERT_EQ(k.create("Software\\turfora\\Q19a\\Tfdesk\\Settings"), reg_ok);

    RegKey app;
    ASSERT_EQ(app.open("SOFTWARE\\TURFORA\\Q19A\\TFDESK"), reg_ok);
    EXPECT_EQ(app.subkeys(), (std::vector<std::string>{"OPTION", "Search", "Settings"}));
    RegKey opt;
    ASSERT_EQ(opt.open("Software\\turfora\\Q19a\\Tfdesk\\option"), reg_ok);
    auto vals = opt.values();
    ASSERT_EQ(vals.size(), 2u);
    EXPECT_EQ(vals[0].name, "A");
    EXPECT_EQ(vals[1].data, "2");

    EXPECT_EQ(opt.delete_value("a"), reg_ok);
    EXPECT_EQ(opt.delete_value("a"), reg_not_found);
    EXPECT_EQ(opt.values().size(), 1u);

    EXPECT_EQ(reg_delete_key("software\\turfora\\q19a\\tfdesk\\search"), reg_ok);
    EXPECT_FALSE(reg_key_exists("Software\\turfora\\Q19a\\Tfdesk\\Search\\Horse"));
    EXPECT_TRUE(reg_key_exists("Software\\turfora\\Q19a\\Tfdesk\\Settings"));
    EXPECT_EQ(reg_delete_key("Software\\turfora\\Q19a\\Tfdesk\\Search"), reg_not_found);
}

TEST_F(Registry, ProfileValuesLiveUnderTheProgramsKey) {
    set_registry_key("turfora\\Q19a");
    set_profile_name("Tfdesk");
    EXPECT_EQ(profile_section_path("OPTION"), "Software\\turfora\\Q19a\\Tfdesk\\OPTION");

    EXPECT_EQ(get_profile_int("OPTION", "CLOSEDLG", 9), 9);
    EXPECT_EQ(get_profile_string("Settings", "WindowPos", "none"), "none");
    ASSERT_TRUE(write_profile_int("OPTION", "CLOSEDLG", -1));
    ASSERT_TRUE(write_profile_string("Settings", "WindowPos", "0:1:-1:-1"));
    const int kaime[3] = {0, 3, 20};
    ASSERT_TRUE(write_profile_binary("OPTION", "KAIME", kaime, sizeof kaime));

    EXPECT_EQ(get_profile_int("option", "closedlg", 9), -1);
    EXPECT_EQ(get_profile_string("SETTINGS", "windowpos"), "0:1:-1:-1");
    // Each getter takes only its own type.
    EXPECT_EQ(get_profile_int("Settings", "WindowPos", 4), 4);
    EXPECT_EQ(get_profile_string("OPTION", "CLOSEDLG", "d"), "d");
    std::string b;
    ASSERT_TRUE(get_profile_binary("OPTION", "KAIME", b));
    EXPECT_EQ(b, std::string(reinterpret_cast<const char*>(kaime), sizeof kaime));

    RegKey raw;
    ASSERT_EQ(raw.open("Software\\turfora\\Q19a\\Tfdesk\\OPTION"), reg_ok);
    std::uint32_t d = 0;
    EXPECT_EQ(raw.query_dword("CLOSEDLG", d), reg_ok);
    EXPECT_EQ(d, 0xFFFFFFFFu);

    ASSERT_TRUE(write_profile_string("Settings", "WindowPos", nullptr));
    EXPECT_EQ(get_profile_string("Settings", "WindowPos", "gone"), "gone");
    ASSERT_TRUE(write_profile_string("OPTION", nullptr, nullptr));
    EXPECT_FALSE(get_profile_binary("OPTION", "KAIME", b));
    set_registry_key("");
    set_profile_name("");
}

// The settings file replaced by a FIFO, by a link to a device or by a file
// past the bound: the values read as absent at once, and the next write
// puts a real file in its place.
TEST_F(Registry, TheFileInAFifosOrADevicesPlaceHoldsNoProgram) {
    const fs::path conf = dir_ / "registry.conf";
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
    struct Case {
        const char* what;
        std::function<void()> lay;
        unsigned mode;  // of the file written in its place
    } cases[] = {
        // A FIFO or a device lends the settings no mode; a file keeps its own.
        {"a FIFO", [&] { fs::rename(fifo, conf); }, 0600},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", conf); }, 0600},
        {"a file past the bound",
         [&] {
             std::ofstream f(conf, std::ios::binary);
             f << "[Software\\turfora\\T]\nV=sz:x\n";
             f.seekp(std::streamoff{64} << 20);  // past the reader's bound
             f << "\n";
             f.close();
             ASSERT_EQ(::chmod(conf.c_str(), 0640), 0);
         },
         0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            win::RegKey k;
            ASSERT_EQ(k.create("Software\\turfora\\T"), win::reg_ok);
            ASSERT_EQ(k.set_string("V", "before"), win::reg_ok);
        }
        fs::remove(conf);
        c.lay();
        auto value = testsupport::without_waiting<std::string>(
            [] {
                win::RegKey k;
                std::string v = "absent";
                if (k.open("Software\\turfora\\T") == win::reg_ok) k.query_string("V", v);
                return v;
            },
            conf);
        ASSERT_TRUE(value) << "waited";
        EXPECT_EQ(*value, "absent");
        win::RegKey k;
        ASSERT_EQ(k.create("Software\\turfora\\T"), win::reg_ok);
        EXPECT_EQ(k.set_string("V", "after"), win::reg_ok);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(conf)));
        struct stat st {};
        ASSERT_EQ(::stat(conf.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        fs::remove(conf);
    }
}

// A value written by hand with what CP932 cannot hold (a data folder under
// "josé", an emoji, a yen sign, which CP932 would read as a backslash) is
// the same folder for the programs, and is written back as it was written.
TEST_F(Registry, AHandWrittenPathCp932CannotHoldIsKept) {
    {
        std::ofstream f(dir_ / "registry.conf", std::ios::binary);
        f << "[Software\\turfora\\ZQB\\OPTION]\nPATH=sz:/home/jos\xC3\xA9/\xF0\x9F\x90\x8E/\xC2\xA5/data/\n";
    }
    RegKey k;
    ASSERT_EQ(k.open("Software\\turfora\\ZQB\\OPTION"), reg_ok);
    std::string path;
    ASSERT_EQ(k.query_string("PATH", path), reg_ok);
    EXPECT_EQ(win::to_fs_path(path), fs::path("/home/jos\xC3\xA9/\xF0\x9F\x90\x8E/\xC2\xA5/data/"));
    EXPECT_EQ(win::cp932_to_utf8(path), "/home/jos\xC3\xA9/\xF0\x9F\x90\x8E/\xC2\xA5/data/");
    // Another value's write rewrites the file: the path reads as written.
    ASSERT_EQ(k.set_string("OTHER", "x"), reg_ok);
    EXPECT_NE(file_text().find("PATH=sz:/home/jos\xC3\xA9/\xF0\x9F\x90\x8E/\xC2\xA5/data/\n"), std::string::npos)
        << file_text();
}

TEST_F(Registry, DamagedLinesAreSkippedOthersKept) {
    {
        std::ofstream out(dir_ / "registry.conf", std::ios::binary);
        out << "stray=sz:x\n[Software\\a]\nGOOD=dword:12\nBAD=dword:zz\nHEX=hex:0\nS=sz:%4\n"
               "noequals\nT=sz:ok\n";
    }
    RegKey k;
    ASSERT_EQ(k.open("Software\\A"), reg_ok);
    int n = 0;
    EXPECT_EQ(k.query_int("good", n), reg_ok);
    EXPECT_EQ(n, 12);
    std::string s;
    EXPECT_EQ(k.query_string("T", s), reg_ok);
    EXPECT_EQ(s, "ok");
    EXPECT_EQ(k.values().size(), 2u);
}

// Several programs write different values of one key at once; the lock and
// the read-modify-write under it lose none of them. The parent reads first, so
// its cache must notice the children's writes.
TEST_F(Registry, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    RegKey parent;
    ASSERT_EQ(parent.create("Software\\turfora\\Shared"), reg_ok);
    ASSERT_EQ(parent.set_dword("before", 1), reg_ok);
    ASSERT_EQ(parent.values().size(), 1u);

    constexpr int kProcs = 4, kWrites = 40;
    const char* spellings[kProcs] = {"Software\\turfora\\Shared", "SOFTWARE\\TURFORA\\SHARED",
                                     "software\\turfora\\shared", "Software\\Turfora\\shared"};
    StartGate gate;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            gate.wait_in_child();
            RegKey k;
            if (k.create(spellings[p]) != reg_ok) ::_exit(10);
            for (int i = 0; i < kWrites; ++i)
                if (k.set_dword("p" + std::to_string(p) + "_" + std::to_string(i),
                                static_cast<std::uint32_t>(p * 1000 + i)) != reg_ok)
                    ::_exit(11);
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    gate.open_gate();
    for (pid_t pid : kids) EXPECT_EQ(wait_child(pid), 0);

    EXPECT_EQ(parent.values().size(), 1u + kProcs * kWrites);
    for (int p = 0; p < kProcs; ++p)
        for (int i = 0; i < kWrites; ++i) {
            std::uint32_t d = 0;
            ASSERT_EQ(parent.query_dword("P" + std::to_string(p) + "_" + std::to_string(i), d), reg_ok);
            EXPECT_EQ(d, static_cast<std::uint32_t>(p * 1000 + i));
        }
}

// A writer killed at any moment leaves every value it had finished writing.
TEST_F(Registry, KilledWriterLosesNoFinishedValue) {
    RegKey k;
    ASSERT_EQ(k.create("Software\\turfora\\Crash"), reg_ok);
    ASSERT_EQ(k.set_string("kept", "yes"), reg_ok);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(done[0]);
        RegKey c;
        c.create("Software\\turfora\\Crash");
        for (int i = 0;; ++i) {
            c.set_dword("v" + std::to_string(i), static_cast<std::uint32_t>(i));
            if (::write(done[1], &i, sizeof i) != sizeof i) ::_exit(1);
        }
    }
    ::close(done[1]);
    int last = -1, i = 0;
    while (last < 30 && ::read(done[0], &i, sizeof i) == sizeof i) last = i;
    ::kill(pid, SIGKILL);
    wait_child(pid);
    ::close(done[0]);

    std::string s;
    EXPECT_EQ(k.query_string("kept", s), reg_ok);
    for (int v = 0; v <= last; ++v) {
        std::uint32_t d = 0;
        EXPECT_EQ(k.query_dword("v" + std::to_string(v), d), reg_ok) << v;
    }
    for (auto& e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path().filename() == "registry.conf" || e.path().filename() == "registry.lock" ||
                    e.path().filename().string().find(".tmp.") != std::string::npos);
}

// A batch lands whole: values of several keys set and erased in one replace
// of the store, a write that cannot be stored refuses the whole batch.
TEST_F(Registry, BatchWritesLandTogetherOrNotAtAll) {
    RegKey k;
    ASSERT_EQ(k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION"), reg_ok);
    ASSERT_EQ(k.set_string("OLD", "gone"), reg_ok);
    ASSERT_EQ(k.set_dword("KEEP", 9), reg_ok);
    const std::string blob("\x01\x00\x02", 3);
    std::vector<RegWrite> batch = {
        reg_set_string("Software\\turfora\\Q19a\\tfdesk\\option", "EXMARK", std::string("◎○\0tail", 9)),
        reg_set_dword("Software\\turfora\\Q19\\tfsheet\\option", "Interval", 60),
        reg_set_binary("Software\\turfora\\Q19a\\Tfdesk\\OPTION", "KAIME", blob),
        reg_erase("Software\\turfora\\Q19a\\Tfdesk\\OPTION", "old"),
        reg_erase("Software\\turfora\\Q19a\\Tfdesk\\OPTION", "NEVER"),
    };
    ASSERT_EQ(reg_write_batch(batch), reg_ok);
    std::string s;
    EXPECT_EQ(k.query_string("exmark", s), reg_ok);
    EXPECT_EQ(s, "◎○");  // a string ends at its NUL
    std::string b;
    EXPECT_EQ(k.query_binary("KAIME", b), reg_ok);
    EXPECT_EQ(b, blob);
    EXPECT_EQ(k.query_string("OLD", s), reg_not_found);
    std::uint32_t d = 0;
    EXPECT_EQ(k.query_dword("KEEP", d), reg_ok);
    RegKey sheet;
    ASSERT_EQ(sheet.open("Software\\turfora\\Q19\\tfsheet\\option"), reg_ok);
    EXPECT_EQ(sheet.query_dword("Interval", d), reg_ok);
    EXPECT_EQ(d, 60u);

    // One bad write: nothing of the batch is stored.
    const std::string before = file_text();
    std::vector<RegWrite> bad = {reg_set_dword("Software\\turfora\\Q19a\\Tfdesk\\OPTION", "KEEP", 1),
                                 RegWrite{"Software\\turfora\\Q19a\\Tfdesk\\OPTION", "X", RegType::none, "", false}};
    EXPECT_EQ(reg_write_batch(bad), reg_invalid_data);
    bad[1] = reg_set_dword("", "Y", 2);
    EXPECT_EQ(reg_write_batch(bad), reg_invalid_data);
    EXPECT_EQ(file_text(), before);
}

// A reader in another process sees a batch whole or not at all, never one
// value of it without the other.
TEST_F(Registry, AnotherProcessNeverSeesHalfABatch) {
    const char* key = "Software\\turfora\\Pair";
    ASSERT_EQ(reg_write_batch({reg_set_dword(key, "a", 0), reg_set_dword("Software\\turfora\\Other", "b", 0)}),
              reg_ok);
    constexpr int kRounds = 200;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        RegKey a, b;
        if (a.open(key) != reg_ok || b.open("Software\\turfora\\Other") != reg_ok) ::_exit(10);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(11);
        while (::getppid() == parent) {
            // The store is read afresh when the file changed; both values come
            // from the same file as long as it did not change in between.
            RegValue va, vb;
            if (a.query("a", va) != reg_ok || b.query("b", vb) != reg_ok) ::_exit(12);
            RegValue again;
            if (a.query("a", again) != reg_ok) ::_exit(12);
            if (again.data != va.data) continue;  // a new file arrived between the reads
            if (va.data != vb.data) ::_exit(13);
            std::uint32_t n = 0;
            std::memcpy(&n, va.data.data(), 4);
            if (n == kRounds) ::_exit(0);
        }
        ::_exit(14);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    for (std::uint32_t i = 1; i <= kRounds; ++i)
        ASSERT_EQ(reg_write_batch({reg_set_dword(key, "a", i), reg_set_dword("Software\\turfora\\Other", "b", i)}),
                  reg_ok);
    EXPECT_EQ(wait_child(pid), 0);
}

// Another program holding the store's lock past the wait: each write
// returns, answering that it is kept; this program reads what it wrote, the
// file does not have it yet, and stderr says it once. Once the hold ends the
// next write writes them all on top of the store as it is then, so a value
// another program wrote meanwhile stays.
TEST_F(Registry, WritesBehindAnotherProgramsHoldAreKeptAndWrittenByTheNextWrite) {
    RegKey k;
    ASSERT_EQ(k.create("Software\\t\\A"), reg_ok);
    ASSERT_EQ(k.set_dword("before", 1), reg_ok);
    const std::string head = file_text();
    // Another program, which writes a value of its own once the hold ends.
    StartGate gate;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        gate.wait_in_child();
        RegKey c;
        ::_exit(c.create("Software\\t\\C") == reg_ok && c.set_dword("c", 7) == reg_ok ? 0 : 1);
    }
    const testsupport::ShortLockWaits short_waits;
    testsupport::LockHolder other(dir_ / "registry.lock");
    ASSERT_TRUE(other.held());
    testsupport::StderrCapture err;
    const std::optional<long> one = testsupport::while_held<long>([&] { return k.set_string("Pos", "1:2"); }, {&other});
    const std::optional<long> batch = testsupport::while_held<long>(
        [] {
            return reg_write_batch({reg_set_dword("Software\\t\\B", "x", 5), reg_erase("Software\\t\\A", "before")});
        },
        {&other});
    const std::string said = err.text();
    ASSERT_TRUE(one.has_value()) << "the write waited for the holder";
    ASSERT_TRUE(batch.has_value()) << "the batch waited for the holder";
    EXPECT_EQ(*one, reg_busy);
    EXPECT_EQ(*batch, reg_busy);
    // This program sees what it wrote; the file is as it was.
    std::string s;
    EXPECT_EQ(k.query_string("Pos", s), reg_ok);
    EXPECT_EQ(s, "1:2");
    std::uint32_t d = 0;
    EXPECT_EQ(k.query_dword("before", d), reg_not_found);
    RegKey b;
    ASSERT_EQ(b.open("Software\\t\\B"), reg_ok);
    EXPECT_EQ(b.query_dword("x", d), reg_ok);
    EXPECT_EQ(d, 5u);
    EXPECT_EQ(file_text(), head);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find((dir_ / "registry.conf").string()), std::string::npos) << said;

    other.release();
    gate.open_gate();
    ASSERT_EQ(wait_child(pid), 0);
    ASSERT_EQ(k.set_dword("after", 2), reg_ok);
    const std::string text = file_text();
    EXPECT_NE(text.find("[Software\\t\\A]\nPos=sz:1:2\nafter=dword:2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Software\\t\\B]\nx=dword:5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Software\\t\\C]\nc=dword:7\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("before"), std::string::npos) << text;
}
