/*
 * Runs command-line tools through a shell and reads what other processes write, for GUI tests
 * sharing one application object. Opener puts a folder with a generated xdg-open script first on
 * PATH, so processes started afterwards inherit it and log their runs. Its lines() reads that log
 * through whole_lines(), which polls inside app().run_until; the destructor restores PATH and
 * deletes the folder.
 */
#include "gui_support.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

namespace guitest {

ui::Application& app() {
    static int argc = 1;
    static char arg0[] = "turfora_tests";
    static char* argv[] = {arg0, nullptr};
    // Never deleted, so no destructor runs during static teardown; argc and argv are static to
    // stay valid as long.
    static ui::Application* the_app = new ui::Application(argc, argv);
    return *the_app;
}

std::filesystem::path artefact_dir(std::string_view area) {
    auto dir = std::filesystem::path(TURFORA_BINARY_DIR) / "artefacts" / std::string(area);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string run(const std::string& command) {
    std::string out;
    // The deleter waits for the command but drops its exit status; a caller needing it echoes it
    // into the output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

Opener::Opener(std::string_view area) {
    // A folder of this process's own: test programs that run at once (the
    // window layer's and its browser's) each read their own runs only.
    auto bin = artefact_dir(area) / ("opener." + std::to_string(::getpid()));
    std::filesystem::create_directories(bin);
    log_ = bin / "log.txt";
    // A log left under a reused process id would count as new runs.
    std::filesystem::remove(log_);
    {
        std::ofstream s(bin / "xdg-open");
        // One argument a.pdf is logged as "1|a.pdf".
        s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log_.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    std::string now = bin.string() + ":" + old_path_;
    setenv("PATH", now.c_str(), 1);
}

Opener::~Opener() {
    setenv("PATH", old_path_.c_str(), 1);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(log_.parent_path(), ec);
}

std::vector<std::string> whole_lines(const std::filesystem::path& file, std::size_t n, int timeout_ms) {
    std::vector<std::string> out;
    app().run_until([&] {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        // Each poll rereads the file from its start, so earlier results must go; "a\nb" yields
        // only "a".
        out.clear();
        // A last line without its end is still being written.
        for (std::size_t at = 0, end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(bytes.substr(at, end - at));
        return out.size() >= n;
    }, timeout_ms);
    return out;
}

std::vector<std::string> Opener::lines(std::size_t n, int timeout_ms) const {
    std::vector<std::string> out = whole_lines(log_, n, timeout_ms);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace guitest
