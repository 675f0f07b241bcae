// Unpacking the archives: the private folders they are unpacked in, an
// archive listed and unpacked ahead of its registration, and the removal of
// what was unpacked.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "registration.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace tffetch {

fs::path staging_parent() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

int remove_dead_staging_folders() { return sweep_run_folders(staging_parent(), staging_prefix); }

bool lists_a_file(const lha::Result& listed) {
    bool any = false;
    if (listed)
        for (const lha::Member& m : listed.members) any = any || !m.is_folder;
    return any;
}

lha::Result unpack_all(const std::string& arc, const std::string& folder) {
    return lha::unpack(arc, folder, std::vector<std::string>{"*.*"}, lha::UnpackOptions{false});
}

Unpacked list_and_unpack(const std::string& arc) {
    Unpacked u;
    u.listed = lha::list(arc);
    if (!lists_a_file(u.listed)) return u;
    u.work = std::make_unique<RunFolder>(staging_parent(), staging_prefix);
    if (u.work->ok()) u.unpacked = unpack_all(arc, win::from_fs_path(u.work->path()));
    return u;
}

namespace {

// The thread that removes what the run in progress unpacked, in order.
class Discarder {
public:
    Discarder() : thread_([this] { loop(); }) {}
    ~Discarder() {
        {
            std::lock_guard hold(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();  // what was handed is removed first
    }
    void add(std::function<void()> job) {
        {
            std::lock_guard hold(m_);
            jobs_.push_back(std::move(job));
            ++pending_;
        }
        cv_.notify_all();
    }
    // Waits a little for every job handed to be done; whether they are.
    bool done_within(std::chrono::milliseconds ms) {
        std::unique_lock hold(m_);
        return cv_.wait_for(hold, ms, [this] { return pending_ == 0; });
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock hold(m_);
                cv_.wait(hold, [this] { return quit_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
            job = nullptr;
            {
                std::lock_guard hold(m_);
                --pending_;
            }
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::size_t pending_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

Discarder* g_discarder = nullptr;

}  // namespace

RunDiscards::RunDiscards() : before_(g_discarder) { g_discarder = new Discarder; }

RunDiscards::~RunDiscards() {
    delete g_discarder;
    g_discarder = static_cast<Discarder*>(before_);
}

void RunDiscards::wait() {
    if (g_discarder) wait_pumping([] { return g_discarder->done_within(std::chrono::milliseconds(10)); });
}

void discard_file(const fs::path& p) {
    auto remove = [p] {
        std::error_code ec;
        fs::remove(p, ec);
    };
    if (g_discarder) g_discarder->add(remove);
    else remove();
}

void discard_folder(std::unique_ptr<RunFolder> folder) {
    if (!folder) return;
    if (!g_discarder) return folder.reset();
    // The folder goes (and its lock with it) on the discarding thread.
    g_discarder->add([f = std::shared_ptr<RunFolder>(std::move(folder))]() mutable { f.reset(); });
}

}  // namespace tffetch
