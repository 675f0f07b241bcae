#pragma once
// The build installed as a desktop program is installed, and a program of
// the suite started from the installed folder and closed the way another
// program of the suite closes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "gui_support.h"
#include "tflogic/coord.h"

extern char** environ;

namespace testsupport {

#ifdef TURFORA_BINARY_DIR
// The list of the files an install put under prefix, as cmake --install
// wrote it (its manifest): beside the prefix, not in it.
inline std::filesystem::path install_manifest_of(const std::filesystem::path& prefix) {
    return prefix.string() + ".manifest";
}

// cmake --install of the build into prefix; what it printed, then "rc=" and
// its exit code. The build folder's install_manifest.txt is the user's (the
// list of the last install, which the uninstall target reads): a test's
// install is of the suite's component, whose list goes to its own file,
// which is moved beside the prefix (install_manifest_of). Installs of
// several tests take turns. strays: files laid into the build's program
// folder for this install alone (what must not be installed), as symbolic
// links to the build folder, removed again before the turn ends.
inline std::string install_build(const std::string& cmake, const std::filesystem::path& prefix,
                                 const std::vector<std::string>& strays = {}) {
    namespace fs = std::filesystem;
    const std::string lock = std::string(TURFORA_BINARY_DIR) + "/.install.lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    std::error_code ec;
    for (const std::string& s : strays) fs::create_symlink(TURFORA_BINARY_DIR, fs::path(TURFORA_BINARY_DIR) / "bin" / s, ec);
    std::string out = guitest::run("'" + cmake + "' --install '" + TURFORA_BINARY_DIR + "' --prefix '" +
                                   prefix.string() + "' --component turfora 2>&1; echo rc=$?");
    for (const std::string& s : strays) fs::remove(fs::path(TURFORA_BINARY_DIR) / "bin" / s, ec);
    const fs::path list = fs::path(TURFORA_BINARY_DIR) / "install_manifest_turfora.txt";
    fs::copy_file(list, install_manifest_of(prefix), fs::copy_options::overwrite_existing, ec);
    fs::remove(list, ec);
    if (fd >= 0) ::close(fd);
    return out;
}
#endif

// A user of the installed suite whose home is home (empty at first): HOME
// set, the desktop's data and configuration folders at their defaults below
// it, the suite's runtime folder in home/run.
inline void become_user(const std::filesystem::path& home) {
    namespace fs = std::filesystem;
    fs::create_directories(home / "run");
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (home / "run").c_str(), 1);
}

// The user's data folder of an installed suite, as the programs find it.
inline std::filesystem::path user_data_folder(const std::filesystem::path& home) {
    return home / ".local" / "share" / "turfora";
}

// The world's databases where an installed suite looks for them: the data
// folder "..\data\" and dbf/ beside it in the user's data folder, which is
// the user's alone as the programs make it (one open to others would be
// tightened, and said, at the next start).
inline void lay_world_for_user(const std::filesystem::path& home, const std::filesystem::path& world) {
    namespace fs = std::filesystem;
    const fs::path root = user_data_folder(home);
    fs::create_directories(root.parent_path());
    mkdir(root.c_str(), 0700);
    fs::create_directories(root / "data");
    fs::copy(world / "dbf", root / "dbf", fs::copy_options::recursive);
}

// The arguments of a desktop entry's Exec value as the desktop's rules read
// them, the entry opened on no file: first the string escapes of the file
// (\s \n \t \r \\), then words at blanks outside double quotes, where a
// backslash takes the next of " ` $ \ as it is; then the field codes: %%
// is a percent sign, %f and its kin stand for nothing.
inline std::vector<std::string> exec_arguments(const std::string& value) {
    std::string s;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            s += value[i];
        }
    }
    std::vector<std::string> words;
    std::string w;
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            if (c == '\\' && i + 1 < s.size() && std::string("\"`$\\").find(s[i + 1]) != std::string::npos) w += s[++i];
            else if (c == '"') quoted = false;
            else w += c;
        } else if (c == ' ') {
            if (in_word) words.push_back(w);
            w.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == '"') quoted = true;
            else w += c;
        }
    }
    if (in_word) words.push_back(w);
    std::vector<std::string> args;
    for (const std::string& word : words) {
        if (word.size() == 2 && word[0] == '%' && word[1] != '%') continue;
        std::string a;
        for (std::size_t i = 0; i < word.size(); ++i) {
            a += word[i];
            if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
        }
        args.push_back(a);
    }
    return args;
}

// The Exec value of an entry's text, or empty.
inline std::string exec_value(const std::string& entry) {
    std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    at += 6;
    return entry.substr(at, entry.find('\n', at) - at);
}

// Every file and folder below root with its mode and last change, to see
// that nothing was written there.
inline std::vector<std::string> tree_state(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st{};
        lstat(e.path().c_str(), &st);
        out.push_back(e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Takes the write bits off (or gives them back to) every folder below root
// and root itself, as a prefix of another user's.
inline void set_writable(const std::filesystem::path& root, bool writable) {
    namespace fs = std::filesystem;
    auto one = [&](const fs::path& p) {
        fs::permissions(p, fs::perms::owner_write, writable ? fs::perm_options::add : fs::perm_options::remove);
    };
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory() && !e.is_symlink()) one(e.path());
    one(root);
}

// Starts the installed program (kind: its number among the suite's
// programs) offscreen, finding its folder by itself (no TURFORA_PROGRAM_DIR,
// no LD_LIBRARY_PATH); once its window shows, asks it to close and expects
// it to end with code 0. A fatal failure when it shows no window or does
// not end.
inline void start_and_close_installed(const std::vector<std::string>& args, int kind) {
    ASSERT_FALSE(args.empty());
    const std::string name = std::filesystem::path(args[0]).filename().string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TURFORA_PROGRAM_DIR=", 0) != 0 && std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
            env.push_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    bool up = guitest::app().run_until([kind] { return find_wnd(kind) == 1; }, 60000);
    int status = -1;
    if (!up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the installed " << name << " showed no window";
    }
    EXPECT_EQ(exit_app(kind), 1);
    bool ended = guitest::app().run_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << name << " did not end when asked to close";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether a process runs the program at this path.
inline bool program_runs(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::error_code ignored;
        if (fs::read_symlink(e.path() / "exe", ignored) == program) return true;
    }
    return false;
}

// Launches a desktop entry as the desktop does (gio launch, which reads its
// Exec and starts the program on its own), offscreen; once the program's
// window shows, asks it to close and waits until it is gone. A fatal
// failure when gio refuses the entry or no window shows.
inline void launch_and_close_entry(const std::filesystem::path& entry, int kind) {
    // The program inherits gio's output streams: they must not be the pipe
    // read here, or reading would wait for the program's end.
    std::string out = guitest::run("env -u TURFORA_PROGRAM_DIR -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen "
                                   "ASAN_OPTIONS=detect_leaks=0 gio launch '" + entry.string() +
                                   "' >/dev/null 2>&1 </dev/null; echo rc=$?");
    ASSERT_EQ(out, "rc=0\n") << entry;
    ASSERT_TRUE(guitest::app().run_until([kind] { return find_wnd(kind) == 1; }, 60000))
        << "the entry " << entry.filename() << " started no program";
    EXPECT_EQ(exit_app(kind), 1);
    const std::vector<std::string> args = exec_arguments(exec_value(read_file(entry)));
    ASSERT_FALSE(args.empty());
    EXPECT_TRUE(guitest::app().run_until([&] { return !program_runs(args[0]); }, 30000))
        << entry.filename() << " did not end when asked to close";
}

}  // namespace testsupport
