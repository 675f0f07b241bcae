// A stand-in for the theory editor in a test's program folder. It tells
// the test it runs (the file started-<pid> in TFBATCH_STUB_DIR) and ends at
// once when the file exit-now is there, else when the test writes
// stop-<pid>. Waiting on files keeps it free of any other channel.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main() {
    const char* dir = std::getenv("TFBATCH_STUB_DIR");
    if (!dir) return 2;
    namespace fs = std::filesystem;
    const fs::path folder = dir;
    const std::string pid = std::to_string(getpid());
    // Decided before it tells it runs: a test that sees a stand-in running
    // and then writes exit-now means the next one, not this one.
    const bool exit_now = fs::remove(folder / "exit-now");
    std::ofstream(folder / ("started-" + pid + ".tmp")) << pid;
    fs::rename(folder / ("started-" + pid + ".tmp"), folder / ("started-" + pid));
    if (exit_now) return 0;
    // A stand-in polls: it is not the code under test.
    while (!fs::exists(folder / ("stop-" + pid))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
