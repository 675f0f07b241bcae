// The main program on a copy of the world made with a user folder (the
// watch list of every kind, condition files, memos): the databases and the
// data folder copied per test, pictures in artefacts/watch-comments/.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "tflogic/userfile.h"

namespace desktest {

class UserWorldTest : public DeskTest {
protected:
    void start_user(const std::string& name) {
        start(name, [](const fs::path& root) {
            fs::copy(fs::path(TFDESK_WORLD) / "data", root / "data",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        });
    }
    static fs::path user() { return win::to_fs_path(get_user_folder()); }
};

inline std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void put_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline bool shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(
        QString::fromStdString((guitest::artefact_dir("watch-comments") / name).string()));
}

// Files written while it lives may hold at most n bytes: a write past that
// fails (EFBIG) as on a full disk, whoever runs the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t n) {
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit l{n, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_signal_)(int) = nullptr;
};

}  // namespace desktest
