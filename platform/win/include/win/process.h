#pragma once
// Starting the suite's programs and the outside helpers by name. No shell is
// involved: the arguments reach the program one by one as given, so no text
// can turn into a command.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// A started program. It is waited for (or handed to a reaper by detach)
// before it is forgotten, so no finished child stays a zombie.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& o) noexcept;
    Process& operator=(Process&& o) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool valid() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // A descriptor that becomes readable when the program ends (a pidfd),
    // for waiting on it beside other descriptors; -1 when the system has
    // none. It stays the Process's own.
    int pidfd() const { return pidfd_; }

    // Waits for the end and answers the exit status: the exit code, or 128 +
    // the signal number for a program killed by a signal.
    int wait();
    // Waits at most timeout_ms; nullopt while it still runs.
    std::optional<int> wait_for(int timeout_ms);
    // Lets it run on; its end is collected in the background.
    void detach();

private:
    friend std::optional<Process> start_program(std::string_view, const std::vector<std::string>&,
                                                std::string_view);
    void release();
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

// Finds the program named as the system names it ("tffetch.exe", "dbpack",
// "..\tools\x.exe"): a trailing ".exe" is dropped; a name with a folder is
// taken through to_fs_path, a bare name from the program folder and then
// from PATH. Empty when not found.
std::string find_program(std::string_view cp932_name);

// Starts the program with these arguments (CP932 texts, passed one by one)
// in the working folder (CP932, empty: the current one). Nullopt when it
// cannot be found or started.
std::optional<Process> start_program(std::string_view cp932_name,
                                     const std::vector<std::string>& args = {},
                                     std::string_view cp932_working_dir = {});

// Starts it and waits; the exit status, or -1 when it could not start.
int run_program(std::string_view cp932_name, const std::vector<std::string>& args = {},
                std::string_view cp932_working_dir = {});

// Splits a command line as Windows programs read theirs: blanks separate,
// double quotes group, backslashes escape only quotes.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace win
