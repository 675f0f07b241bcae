// Coordination between the suite's programs over the private runtime
// folder: <runtime>/app/ holds a lock file per program name and an endpoint
// per process that marked a window; <runtime>/db/<hash of the data folder>/
// holds one endpoint per session ("s.<pid>.sock") or registration
// ("r.<pid>.sock").
//
// Requests are texts: "who" (answered "q7s:<folder>" or "q7r:<folder>"),
// the message numbers of the four data-context requests in decimal, and
// "ping", "restore", "close" and "open" (then a NUL before each path: the
// files a later start hands on) for marked windows.
#include "tflogic/coord.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal.h"
#include "tflogic/db.h"
#include "tflogic/logo.h"
#include "ui/app.h"
#include "ui/watch.h"
#include "ui/window.h"
#include "win/ipc.h"
#include "win/lock.h"
#include "zq_odbc.h"

using namespace tflogic_detail;
namespace ipc = win::ipc;

const char* const app_mutex_names[7] = {"tfdesk195.exe", "tffetch195.exe", "tftheory195.exe", "tfpress195.exe",
                                        "tfbatch195.exe", "today195.exe",   "zqatup195.exe"};

namespace {

// A hidden window that receives the deferred end of a release, and the
// news of a registration, from the event loop (the pumps hold posted
// messages back until they end).
class DeferWindow : public ui::Window {
public:
    static inline const ui::Message WM_RELEASE_NOW = ui::register_message("TFLOGIC_RELEASE_NOW");
    static inline const ui::Message WM_REGISTERED_NOW = ui::register_message("TFLOGIC_REGISTERED_NOW");
    ~DeferWindow() override { destroy(); }

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == WM_RELEASE_NOW) {
            coord_run_pending();
            return 0;
        }
        if (m == WM_REGISTERED_NOW) {
            coord_run_registered();
            return 0;
        }
        return Window::window_proc(m, w, l);
    }
};

struct Served {
    std::unique_ptr<ipc::Endpoint> endpoint;
    std::unique_ptr<ui::FdWatch> watch;
};

struct State {
    std::string key;           // the data folder looked at (normalised, no trailing slash)
    std::filesystem::path dir;  // its endpoints' folder; empty: coordination is off
    Served own;
    std::string own_key;
    int own_kind = session;
    int locked = 0;
    bool modules_ended = false;
    bool release_pending = false;
    int first = 1;
    int result_total = 0;
    bool registered_pending = false;
    std::function<void()> registered_hook;
    std::optional<win::FileLock> app_lock[7];  // held while this copy runs
    Served app[7];
    std::vector<ui::Handle> marked[7];  // this process's windows marked by set_prop
    std::function<void(const std::string&)> files_hook[7];
    std::deque<std::string> handed[7];  // files waiting for the hook, in their order
    bool opening[7] = {};               // the hook is opening one
    bool files_offered = false;         // a turn at rest is asked for
    std::unique_ptr<DeferWindow> defer;
};

State* state = nullptr;

// Kept for the life of the process; the socket files go at exit.
State& st() {
    if (!state) {
        state = new State;
        std::atexit([] {
            if (state->own.endpoint) unlink(state->own.endpoint->path().c_str());
            for (auto& a : state->app)
                if (a.endpoint) unlink(a.endpoint->path().c_str());
        });
    }
    return *state;
}

// The runtime folder; empty when it cannot be used (the user is told once:
// the program then counts as the first instance of everything).
std::filesystem::path base_dir() {
    std::string error;
    std::filesystem::path dir = ipc::runtime_dir(&error);
    if (dir.empty()) ipc::warn_alone(error);
    return dir;
}

std::filesystem::path sub_dir(const std::string& name) {
    std::filesystem::path base = base_dir();
    if (base.empty()) return {};
    std::string error;
    if (!ipc::private_dir(base / name, &error)) {
        ipc::warn_alone(error);
        return {};
    }
    return base / name;
}

std::string hex_hash(const std::string& key) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ULL;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

void serve(Served& s) {
    if (s.endpoint) s.endpoint->serve_pending();
}

Served listen(const std::filesystem::path& path, ipc::Handler handler) {
    Served s;
    std::string error;
    s.endpoint = ipc::Endpoint::listen(path, std::move(handler), &error);
    if (!s.endpoint) {
        ipc::warn_alone(error);
        return s;
    }
    ipc::Endpoint* e = s.endpoint.get();
    s.watch = std::make_unique<ui::FdWatch>(e->fd(), [e] { e->serve_pending(); });
    return s;
}

// Posts a message to the hidden window; false without a window layer on
// this thread.
bool post_deferred(ui::Message m) {
    State& s = st();
    if (!ui::Application::instance() || !ui::is_ui_thread()) return false;
    if (!s.defer) {
        s.defer = std::make_unique<DeferWindow>();
        s.defer->create(nullptr, ui::ws::popup, {0, 0, 0, 0});
    }
    s.defer->post(m);
    return true;
}

void release() {
    State& s = st();
    if (s.locked) return;
    s.locked = 1;
    if (!in_operation()) {
        term_db_ex();
        s.modules_ended = true;
        return;
    }
    // The program's own operation goes on with its modules; they end when
    // it has returned to the event loop.
    s.release_pending = true;
    post_deferred(DeferWindow::WM_RELEASE_NOW);
}

// Another program has registered data: the program looks again once it is
// back in its event loop (never inside its own operation, which keeps the
// snapshot it started with), and not while the sender waits for the answer.
void registered() {
    State& s = st();
    s.registered_pending = true;
    if (post_deferred(DeferWindow::WM_REGISTERED_NOW)) return;
    if (!in_operation()) coord_run_registered();
}

void reopen() {
    State& s = st();
    if (s.release_pending) {
        // Never ended: nothing to start again.
        s.release_pending = false;
        s.locked = 0;
        return;
    }
    if (!s.locked) return;
    if (s.modules_ended) {
        std::string folder = get_data_path();
        run_under_logo(LogoOccasion::reopen, [&] { return init_db_ex(folder.c_str(), 1); });
        s.modules_ended = false;
    }
    s.locked = 0;
}

std::optional<std::string> on_db_request(std::string_view req) {
    State& s = st();
    if (req == "who") return std::string(s.own_kind == registration ? "q7r:" : "q7s:") + s.own_key;
    if (req == std::to_string(WM_DB_RELEASE)) {
        release();
        return "0";
    }
    if (req == std::to_string(WM_DB_REOPEN)) {
        reopen();
        registered();
        return "0";
    }
    if (req == std::to_string(WM_DB_FIRSTINSTANCE)) {
        s.first = 1;
        return "0";
    }
    if (req == std::to_string(WM_DB_RESULTTOTAL)) return std::to_string(s.result_total > 0 ? s.result_total : 0);
    return std::nullopt;
}

bool valid_index(int index) { return index >= 0 && index <= 6; }

std::filesystem::path app_dir() { return sub_dir("app"); }

std::string app_prefix(int index) { return std::string(app_mutex_names[index]) + "."; }

// Restores a window and brings it to the front.
void restore(ui::Window* w) {
    if (w->minimized()) w->show(ui::sw::restore);
    w->bring_to_top();
}

void offer_files();

// The next file waiting, to its program's hook: one file a turn, so that
// what opening it asks is answered before the next one comes.
void run_handed_files() {
    State& s = st();
    s.files_offered = false;
    for (int i = 0; i < 7; ++i) {
        if (s.opening[i] || s.handed[i].empty() || !s.files_hook[i]) continue;
        std::string file = std::move(s.handed[i].front());
        s.handed[i].pop_front();
        auto hook = s.files_hook[i];
        s.opening[i] = true;
        hook(file);
        // The state outlives the hook (it is the process's).
        s.opening[i] = false;
        break;
    }
    for (int i = 0; i < 7; ++i)
        if (!s.handed[i].empty() && s.files_hook[i] && !s.opening[i]) offer_files();
}

// Asks for a turn at the event loop's rest; without a window layer on this
// thread the files go at once.
void offer_files() {
    State& s = st();
    if (s.files_offered) return;
    if (!ui::Application::instance() || !ui::is_ui_thread()) {
        run_handed_files();
        return;
    }
    s.files_offered = true;
    ui::run_at_rest(run_handed_files);
}

constexpr std::string_view open_request = "open";

std::optional<std::string> on_app_request(int index, std::string_view req) {
    if (req.substr(0, open_request.size()) == open_request && req.size() > open_request.size() &&
        req[open_request.size()] == '\0') {
        State& s = st();
        if (!s.files_hook[index]) return std::string("0");
        std::string_view rest = req.substr(open_request.size() + 1);
        for (std::size_t at = 0; at <= rest.size();) {
            std::size_t end = rest.find('\0', at);
            if (end == std::string_view::npos) end = rest.size();
            if (end > at) s.handed[index].emplace_back(rest.substr(at, end - at));
            at = end + 1;
        }
        // Taken now, opened at the loop's rest: the sender does not wait
        // for what opening asks the user.
        offer_files();
        return std::string("1");
    }
    ui::Window* w = ui::Window::from_handle(find_hwnd(index));
    if (req == "ping") return std::string(w ? "1" : "0");
    if (req == "restore") {
        if (w) restore(w);
        return std::string(w ? "1" : "0");
    }
    if (req == "close") {
        if (!w) return std::string("0");
        if (w->minimized()) w->show(ui::sw::restore);
        w->send(ui::msg::close);
        return std::string("1");
    }
    return std::nullopt;
}

// The other processes' endpoints for a program, asked one by one until one
// answers "1" to the request (each within timeout, -1 the usual).
bool ask_app(int index, std::string_view message, int timeout = -1) {
    std::filesystem::path dir = app_dir();
    if (dir.empty()) return false;
    for (const auto& sock : ipc::endpoints(dir, app_prefix(index))) {
        if (ipc::endpoint_pid(sock) == getpid()) continue;
        auto answer = ipc::request(sock, message, timeout);
        if (answer && *answer == "1") return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace tflogic_detail {

void coord_set_folder(const std::string& key) {
    State& s = st();
    s.key = key;
    while (s.key.size() > 1 && s.key.back() == '/') s.key.pop_back();
    s.dir = sub_dir("db");
    if (!s.dir.empty()) {
        std::string error;
        s.dir /= hex_hash(s.key);
        if (!ipc::private_dir(s.dir, &error)) {
            ipc::warn_alone(error);
            s.dir.clear();
        }
    }
}

std::vector<Peer> coord_peers() {
    State& s = st();
    std::vector<Peer> out;
    if (s.dir.empty()) return out;
    for (const auto& sock : ipc::endpoints(s.dir)) {
        if (ipc::endpoint_pid(sock) == getpid()) continue;
        auto answer = ipc::request(sock, "who");
        if (!answer) continue;  // silent, stopped or gone: passed over
        if (*answer == "q7s:" + s.key) out.push_back({sock, session});
        else if (*answer == "q7r:" + s.key) out.push_back({sock, registration});
    }
    return out;
}

bool coord_has_own() { return st().own.endpoint != nullptr; }

void coord_make_own(int kind) {
    State& s = st();
    s.own = Served();
    if (s.dir.empty()) return;
    s.own_kind = kind;
    s.own_key = s.key;
    s.own = listen(s.dir / ipc::endpoint_name(kind == registration ? "r." : "s.", getpid()), on_db_request);
}

void coord_drop_own() { st().own = Served(); }

void coord_send(const std::vector<Peer>& peers, unsigned message) {
    for (const Peer& p : peers) ipc::request(p.socket, std::to_string(message));
}

void coord_set_first(bool first) { st().first = first ? 1 : 0; }

bool coord_released() { return st().modules_ended; }

void coord_serve() {
    State& s = st();
    serve(s.own);
    for (auto& a : s.app) serve(a);
}

void coord_run_pending() {
    State& s = st();
    if (!s.release_pending) return;
    s.release_pending = false;
    term_db_ex();
    s.modules_ended = true;
}

void coord_run_registered() {
    State& s = st();
    if (!s.registered_pending) return;
    s.registered_pending = false;
    // The next read sees what was committed.
    zqb_end_read();
    if (s.registered_hook) {
        auto hook = s.registered_hook;
        hook();
    }
}

int coord_run_possible(const std::vector<Peer>& peers, const char* starter) {
    if (peers.empty()) return 1;
    if (!starter || starter[0] != '1') return 0;
    long sessions = std::count_if(peers.begin(), peers.end(), [](const Peer& p) { return p.kind == session; });
    return sessions <= 1 ? 1 : 0;
}

int coord_any_total(const std::vector<Peer>& peers) {
    if (st().result_total > 0) return 1;
    for (const Peer& p : peers) {
        auto answer = ipc::request(p.socket, std::to_string(WM_DB_RESULTTOTAL));
        if (answer && std::atoi(answer->c_str()) != 0) return 1;
    }
    return 0;
}

}  // namespace tflogic_detail

// ---------------------------------------------------------------------------
// Single instance.

int find_prev_wnd(int index) {
    if (!valid_index(index)) return 0;
    State& s = st();
    std::filesystem::path dir = app_dir();
    if (dir.empty()) return 0;
    if (!s.app_lock[index]) {
        // Tried once: busy is another copy that runs.
        const win::FileLock& lock =
            s.app_lock[index].emplace(dir / (std::string(app_mutex_names[index]) + ".lock"), std::chrono::milliseconds(0));
        if (lock.held()) return 0;
        const bool busy = lock.busy();
        if (!busy) ipc::warn_alone(lock.path().string() + ": " + std::strerror(lock.error()));
        s.app_lock[index].reset();
        if (!busy) return 0;
    }
    ask_app(index, "restore");
    return 1;
}

void release_prev_wnd(int index) {
    if (!valid_index(index)) return;
    State& s = st();
    for (ui::Handle h : s.marked[index])
        if (ui::Window* w = ui::Window::from_handle(h)) w->remove_prop(app_mutex_names[index]);
    s.marked[index].clear();
    s.app[index] = Served();
    s.app_lock[index].reset();
}

int find_wnd(int index) {
    if (!valid_index(index)) return 0;
    if (find_hwnd(index)) return 1;
    return ask_app(index, "ping") ? 1 : 0;
}

ui::Handle find_hwnd(int index) {
    if (!valid_index(index)) return 0;
    // The first window of this process still carrying the mark.
    for (ui::Handle h : st().marked[index]) {
        ui::Window* w = ui::Window::from_handle(h);
        if (w && w->prop(app_mutex_names[index]) == index + 1) return h;
    }
    return 0;
}

int exit_app(int index) {
    if (!valid_index(index)) return 0;
    if (ui::Window* w = ui::Window::from_handle(find_hwnd(index))) {
        if (w->minimized()) w->show(ui::sw::restore);
        w->send(ui::msg::close);
        return 1;
    }
    return ask_app(index, "close") ? 1 : 0;
}

int set_prop(ui::Handle window, int index) {
    ui::Window* w = ui::Window::from_handle(window);
    if (!w || !valid_index(index)) return 0;
    w->set_prop(app_mutex_names[index], index + 1);
    State& s = st();
    auto& marked = s.marked[index];
    marked.erase(std::remove_if(marked.begin(), marked.end(), [](ui::Handle h) { return !ui::Window::from_handle(h); }),
                 marked.end());
    if (std::find(marked.begin(), marked.end(), window) == marked.end()) marked.push_back(window);
    if (!s.app[index].endpoint) {
        std::filesystem::path dir = app_dir();
        if (!dir.empty())
            s.app[index] = listen(dir / ipc::endpoint_name(app_prefix(index), getpid()),
                                  [index](std::string_view req) { return on_app_request(index, req); });
    }
    return 1;
}

void on_files_handed(int index, std::function<void(const std::string&)> hook) {
    if (!valid_index(index)) return;
    State& s = st();
    s.files_hook[index] = std::move(hook);
    if (!s.files_hook[index]) s.handed[index].clear();
    else if (!s.handed[index].empty()) offer_files();
}

void queue_files(int index, const std::vector<std::string>& paths) {
    if (!valid_index(index)) return;
    State& s = st();
    if (!s.files_hook[index]) return;
    for (const std::string& p : paths)
        if (!p.empty()) s.handed[index].push_back(p);
    if (!s.handed[index].empty()) offer_files();
}

std::vector<std::string> files_waiting(int index) {
    if (!valid_index(index)) return {};
    const auto& waiting = st().handed[index];
    return {waiting.begin(), waiting.end()};
}

int hand_files(int index, const std::vector<std::string>& paths) {
    if (!valid_index(index)) return 0;
    // As many files a request as a message holds; a copy busy with
    // something else (a question of its own) answers when it can.
    const int wait = std::max(ipc::timeout_ms(), hand_wait_ms);
    std::size_t taken = 0;
    while (taken < paths.size()) {
        std::string request(open_request);
        std::size_t next = taken;
        while (next < paths.size() && request.size() + 1 + paths[next].size() <= ipc::max_message) {
            request += '\0';
            request += paths[next++];
        }
        // A name longer than a message is never handed on.
        if (next == taken || !ask_app(index, request, wait)) break;
        taken = next;
    }
    return static_cast<int>(taken);
}

std::intptr_t remove_prop(ui::Handle window, int index) {
    ui::Window* w = ui::Window::from_handle(window);
    if (!w || !valid_index(index)) return 0;
    return w->remove_prop(app_mutex_names[index]);
}

// ---------------------------------------------------------------------------
// The data folder's programs.

int is_locked() { return st().locked; }

int is_1stinstance() { return st().first; }

int reg_run_possible(const char* starter) { return coord_run_possible(coord_peers(), starter); }

void on_data_registered(std::function<void()> hook) { st().registered_hook = std::move(hook); }

int tell_data_registered() {
    // The reopen a registration's close sends: a program that was not
    // released keeps its modules and looks at the data again.
    std::vector<Peer> peers = coord_peers();
    coord_send(peers, WM_DB_REOPEN);
    return static_cast<int>(peers.size());
}

int begin_result_total() { return ++st().result_total; }

int end_result_total() { return --st().result_total; }

int is_result_total(const char* folder) {
    if (folder) coord_set_folder(full_path(folder, true));
    return coord_any_total(coord_peers());
}
