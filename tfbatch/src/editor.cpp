// The theory editor's watches: each start of the editor is a thread that
// starts the program folder's tftheory and waits for its end or for the
// dialog's stop descriptor, and reports both the start and the end by a
// posted message, so it never waits on the dialog. The dialog keeps every
// watch and, when it closes, stops and joins them all; the editors go on.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "tfbatch/dialogs.h"
#include "tfbatch/ids.h"
#include "ui/app.h"
#include "win/path.h"
#include "win/process.h"

namespace tfbatch {

namespace {

// Waits until the program ends (true) or the stop descriptor is readable
// (false).
bool wait_end(win::Process& p, int stop_fd) {
    while (true) {
        if (p.pidfd() >= 0) {
            pollfd fds[2] = {{p.pidfd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
            int n = poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (fds[1].revents) return false;
            if (fds[0].revents) return true;
            continue;
        }
        // No pidfd on this system: the stop descriptor with a short bound,
        // then a look at the program.
        pollfd stop{stop_fd, POLLIN, 0};
        int n = poll(&stop, 1, 100);
        if (n > 0) return false;
        if (p.wait_for(0)) return true;
    }
}

void watch(int id, std::string program, int stop_fd, ui::Handle dialog,
           std::shared_ptr<std::atomic<bool>> done) {
    // In this program's working folder (the user's), never the program
    // folder: the editor's file dialogs open where the user works.
    std::optional<win::Process> p = win::start_program(program);
    if (!p) {
        done->store(true);
        return;
    }
    ui::post_message(dialog, WM_EDITOR_WATCH, 1, id);
    if (wait_end(*p, stop_fd)) {
        p->wait();
        ui::post_message(dialog, WM_EDITOR_WATCH, 0, id);
    } else {
        // The dialog closes; the editor keeps running.
        p->detach();
    }
    done->store(true);
}

}  // namespace

void CBatchDlg::start_editor() {
    if (stop_fd_ < 0) return;
    // Only the program folder's own editor, never one found on PATH.
    const std::filesystem::path& folder = win::program_dir();
    const std::string program = win::from_fs_path(folder / "tftheory");
    Watch w;
    w.id = ++next_watch_;
    w.done = std::make_shared<std::atomic<bool>>(false);
    w.thread = std::thread(watch, w.id, program, stop_fd_, handle(), w.done);
    watches_.push_back(std::move(w));
}

void CBatchDlg::stop_watches() {
    if (stop_fd_ >= 0 && !watches_.empty()) {
        std::uint64_t one = 1;
        // The counter is never read, so every waiting watch sees it.
        [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
    }
    for (Watch& w : watches_)
        if (w.thread.joinable()) w.thread.join();
    watches_.clear();
    running_watch_ = 0;
}

}  // namespace tfbatch
