// dbpack: compacts one database file in place. Called as
//   dbpack -s -w <window> -m <message> <database path>
// It shows a window titled "最適化処理中です" while it works (so that the
// caller can see it is alive), then posts the message to the caller's window
// across processes with 0 for success and non-zero for failure: 1 when the
// cause is not known, else the number of the storage's failure
// (storage_failure_code: a full disk, a folder that cannot be written, a
// database another program holds, a damaged database), whose words the
// caller can say; what SQLite said goes to the log and the error stream.
// The compaction runs on a worker thread so that the window keeps answering
// the caller's look-ups.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "schema.h"
#include "win/path.h"
#include "zq_storage.h"
#include "ui/app.h"
#include "ui/remote.h"
#include "ui/window.h"

namespace {

class BusyWindow : public ui::Window {
public:
    ~BusyWindow() override { destroy(); }
};

struct Args {
    ui::remote::WindowNumber window = 0;
    ui::Message message = 0;
    std::string path;
};

bool parse(const std::vector<std::string>& a, Args& out) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "-s") continue;
        if (a[i] == "-w" && i + 1 < a.size()) {
            out.window = ui::remote::parse_number(a[++i]);
        } else if (a[i] == "-m" && i + 1 < a.size()) {
            out.message = static_cast<ui::Message>(ui::remote::parse_number(a[++i]));
        } else if (out.path.empty()) {
            out.path = a[i];
        } else {
            return false;
        }
    }
    return !out.path.empty();
}

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    Args args;
    if (!parse(app.command_line(), args)) {
        std::fprintf(stderr, "usage: dbpack -s -w <window> -m <message> <database path>\n");
        return 2;
    }
    ui::remote::serve();
    BusyWindow w;
    w.create(nullptr, ui::ws::overlapped | ui::ws::caption, {100, 100, 420, 180}, "最適化処理中です");
    w.show();
    app.process_events();

    std::atomic<bool> done{false};
    int result = 0;
    StorageError why;
    std::thread worker([&] {
        const unsigned long long mark = zqb_storage_mark();
        result = ZQB_compact(args.path.c_str());
        if (!result) why = zqb_storage_error_since(mark, win::from_fs_path(win::to_fs_path(args.path)));
        done = true;
    });
    while (!done) app.run_until([&] { return done.load(); }, 1000);
    worker.join();

    bool ok = result != 0;
    if (why.failed()) log_storage_error(why);
    // The message goes before the window does, so the caller never sees the
    // window gone without an answer.
    if (args.window && args.message)
        ui::remote::post(args.window, args.message, ok ? 0 : storage_failure_code(why.trouble), 0);
    w.destroy();
    return ok ? 0 : 1;
}
