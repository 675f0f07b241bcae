/*
 * Finds windows and carries messages between processes, each of which may listen on an endpoint in
 * a shared runtime folder. A search combines this process's own windows with the replies of its
 * peers, while a message goes straight to a local window or as a text request to the owning
 * process. Incoming requests end in answer(), which uses the same lookup and delivery helpers as
 * local calls. Delivery passes accepts(), which consults a fixed table and the rules filed through
 * accept(). A process must call serve() before peers can reach it; searching and sending do not
 * need that.
 */
#include "ui/remote.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include "internal.h"
#include "ui/app.h"
#include "ui/watch.h"
#include "ui/window.h"
#include "win/ipc.h"

namespace ui::remote {

namespace {
// Listening, searching and delivering build on this same prefix; if they differed, processes would
// not find one another.
constexpr std::string_view prefix = "ui-";

struct Server {
    std::unique_ptr<win::ipc::Endpoint> endpoint;
    std::unique_ptr<FdWatch> watch;
};
// Allocated once and never freed, so no destructor runs at process exit; stop_serving() is what
// releases the contents.
Server& server() {
    static auto* s = new Server;
    return *s;
}

// The runtime folder; empty when it cannot be used (the user is told once).
std::filesystem::path runtime() {
    std::string error;
    std::filesystem::path dir = win::ipc::runtime_dir(&error);
    if (dir.empty()) win::ipc::warn_alone(error);
    return dir;
}

pid_t pid_of(WindowNumber n) { return static_cast<pid_t>(n >> 32); }
Handle handle_of(WindowNumber n) { return static_cast<Handle>(n & 0xFFFFFFFFu); }
// The process id fills the upper 32 bits and the handle the lower: pid 5 with handle 7 gives 5 *
// 2^32 + 7 = 21474836487.
WindowNumber number_of(pid_t pid, Handle h) { return (static_cast<WindowNumber>(pid) << 32) | h; }

// This process's top-level windows that match.
std::vector<Handle> local_find(char kind, std::string_view key) {
    std::vector<Handle> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        Window* win = detail::window_of(w);
        if (!win || !win->handle()) continue;
        // A title must match exactly, not in part; a property counts only when its value is not
        // zero.
        bool hit = kind == 'T' ? win->text() == key : win->prop(key) != 0;
        if (hit) out.push_back(win->handle());
    }
    return out;
}

// One rule: which window takes which message, and which of its two parameters may be other than
// zero.
struct Crossing {
    Handle window;  // 0: every window
    Message message;
    Param wparam, lparam;
};

// The messages every window takes from another process.
constexpr Crossing system_crossings[] = {
    {0, msg::close, Param::zero, Param::zero},
    {0, msg::command, Param::number, Param::zero},
    {0, msg::sys_command, Param::number, Param::number},
};

struct Accepted {
    // Held by accept() and accepts() for as long as they touch the list.
    std::mutex mutex;
    std::vector<Crossing> list;  // the programs' own, by window
};
Accepted& accepted() {
    static auto* a = new Accepted;
    return *a;
}

// Any kind but number demands zero. A command with l = 5 is therefore refused, whatever its w.
bool fits(Param kind, std::intptr_t value) { return kind == Param::number || value == 0; }

bool fits(const Crossing& c, WParam w, LParam l) {
    return fits(c.wparam, static_cast<std::intptr_t>(w)) && fits(c.lparam, l);
}

// Runs a message for a peer: posted, or sent and answered.
std::optional<LResult> local_deliver(bool send, Handle h, Message m, WParam w, LParam l) {
    // A refusal gives nullopt, "-" on the wire, and stays distinct from an accepted post that
    // failed, which gives 0 and so "=0".
    if (!Window::from_handle(h) || !accepts(h, m, w, l)) return std::nullopt;
    if (!send) return post_message(h, m, w, l) ? 1 : 0;
    return send_message(h, m, w, l);
}

// Clears ok on failure but never sets it, so one flag can cover several calls. The whole text must
// be a number: "12x", an empty text and an overflowing value all fail.
long long to_ll(std::string_view s, bool& ok) {
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    ok = ok && ec == std::errc() && p == s.data() + s.size() && !s.empty();
    return v;
}

// The parts are views into s, whose text must outlive them. Two blanks in a row yield an empty
// part, which to_ll() rejects; an empty text yields no parts, so a peer's empty reply means no
// windows.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        auto sp = s.find(' ');
        out.push_back(s.substr(0, sp));
        if (sp == std::string_view::npos) break;
        s.remove_prefix(sp + 1);
    }
    return out;
}

// A delivery's answer on the wire: "=<result>", or "-" when it was not made.
std::string reply(std::optional<LResult> r) {
    if (!r) return "-";
    std::string out = "=";
    out += std::to_string(*r);
    return out;
}

// Requests: "T<title>", "P<name>" -> handles separated by blanks;
// "M h m w l" (post) and "S h m w l" (send) -> "=<result>" or "-".
std::optional<std::string> answer(std::string_view req) {
    if (req.empty()) return std::nullopt;
    char kind = req.front();
    std::string_view rest = req.substr(1);
    if (kind == 'T' || kind == 'P') {
        std::string out;
        for (Handle h : local_find(kind, rest)) {
            if (!out.empty()) out += ' ';
            out += std::to_string(h);
        }
        return out;
    }
    if (kind == 'M' || kind == 'S') {
        // Skips the character after the letter: "S 7 16 0 0" leaves "7", "16", "0", "0". The guard
        // is for a lone letter, where substr(1) would throw.
        auto parts = split(rest.substr(rest.empty() ? 0 : 1));
        if (parts.size() != 4) return std::nullopt;
        bool ok = true;
        long long h = to_ll(parts[0], ok), m = to_ll(parts[1], ok), w = to_ll(parts[2], ok), l = to_ll(parts[3], ok);
        // Checked before the casts below narrow anything. The handle must fit the 32 bits a window
        // number has for it; w and l are left for accepts() to judge.
        if (!ok || h <= 0 || h > 0xFFFFFFFFLL || m < 0 || m > 0xFFFF) return std::string("-");
        return reply(local_deliver(kind == 'S', static_cast<Handle>(h), static_cast<Message>(m), static_cast<WParam>(w),
                                   static_cast<LParam>(l)));
    }
    return std::nullopt;
}

std::vector<WindowNumber> find(char kind, std::string_view key) {
    std::vector<WindowNumber> out;
    // Own windows come first and are returned even when the runtime folder cannot be used.
    for (Handle h : local_find(kind, key)) out.push_back(number_of(getpid(), h));
    std::filesystem::path dir = runtime();
    if (dir.empty()) return out;
    std::string req(1, kind);
    req += key;
    for (const auto& ep : win::ipc::endpoints(dir, prefix)) {
        pid_t pid = win::ipc::endpoint_pid(ep);
        // This process's windows are already in the list; asking its own endpoint would add them
        // twice.
        if (pid <= 0 || pid == getpid()) continue;
        auto reply = win::ipc::request(ep, req);
        if (!reply) continue;  // stopped, dead or not ours: passed over
        bool ok = true;
        std::vector<WindowNumber> found;
        for (auto part : split(*reply)) {
            long long h = to_ll(part, ok);
            if (!ok || h <= 0 || h > 0xFFFFFFFFLL) break;
            found.push_back(number_of(pid, static_cast<Handle>(h)));
        }
        // A peer that answers garbage is passed over whole.
        if (ok) out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// Returns the answer in its wire form for local and remote windows alike, so post() and send()
// read just one format.
std::optional<std::string> deliver(bool send, WindowNumber to, Message m, WParam w, LParam l, int timeout) {
    pid_t pid = pid_of(to);
    // Number 0, which parse_number() gives for bad text, has pid 0 and stops here. may_cross()
    // saves a request the peer would refuse anyway.
    if (pid <= 0 || !may_cross(m)) return std::nullopt;
    if (pid == getpid()) {
        return reply(local_deliver(send, handle_of(to), m, w, l));
    }
    std::filesystem::path dir = runtime();
    if (dir.empty()) return std::nullopt;
    // Parameters travel signed because to_ll() reads a long long: a 64-bit w with all bits set
    // goes out as -1, and answer() casts it back.
    std::string req = std::string(send ? "S " : "M ") + std::to_string(handle_of(to)) + " " + std::to_string(m) + " " +
                      std::to_string(static_cast<long long>(w)) + " " + std::to_string(static_cast<long long>(l));
    return win::ipc::request(dir / win::ipc::endpoint_name(prefix, pid), req, timeout);
}
}  // namespace

void accept(const Window& to, Message m, Param w, Param l) {
    // Rules are filed by handle, so a call made before the window has one does nothing.
    if (!to.handle()) return;
    Accepted& a = accepted();
    std::lock_guard lock(a.mutex);
    // Windows that are gone take nothing (handles are never reused).
    a.list.erase(std::remove_if(a.list.begin(), a.list.end(),
                                [&](const Crossing& c) {
                                    // Dropping the earlier rule for the same window and message
                                    // lets a later call replace it and keeps at most one per pair.
                                    return !Window::from_handle(c.window) || (c.window == to.handle() && c.message == m);
                                }),
                 a.list.end());
    a.list.push_back({to.handle(), m, w, l});
}

bool accepts(Handle to, Message m, WParam w, LParam l) {
    // The table decides first and finally: a rule added through accept() cannot loosen what it
    // says about a message.
    for (const Crossing& c : system_crossings)
        if (c.message == m) return fits(c, w, l);
    // Below msg::user nothing outside the table passes, even if accept() was called for it.
    if (m < msg::user) return false;
    Accepted& a = accepted();
    std::lock_guard lock(a.mutex);
    for (const Crossing& c : a.list)
        if (c.window == to && c.message == m) return fits(c, w, l);
    return false;
}

// Wider than accepts(): the sender cannot see the rules in the receiving process, so it lets all
// messages from msg::user up go out and leaves the verdict to that side.
bool may_cross(Message m) {
    for (const Crossing& c : system_crossings)
        if (c.message == m) return true;
    return m >= msg::user;
}

WindowNumber window_number(const Window& w) { return w.handle() ? number_of(getpid(), w.handle()) : 0; }

std::string format_number(WindowNumber n) { return std::to_string(n); }

WindowNumber parse_number(std::string_view text) {
    WindowNumber v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text, trailing characters and overflow all give 0, which no window with a handle has.
    if (ec != std::errc() || p != text.data() + text.size()) return 0;
    return v;
}

bool serve() {
    Server& s = server();
    // Repeated calls change nothing; after a failed listen the endpoint is still null, so a later
    // call tries again.
    if (s.endpoint) return true;
    std::filesystem::path dir = runtime();
    if (dir.empty()) return false;
    std::string error;
    s.endpoint = win::ipc::Endpoint::listen(dir / win::ipc::endpoint_name(prefix, getpid()),
                                            [](std::string_view req) { return answer(req); }, &error);
    if (!s.endpoint) {
        win::ipc::warn_alone(error);
        return false;
    }
    // The watch's callback keeps this bare pointer, so the endpoint must outlive the watch.
    win::ipc::Endpoint* ep = s.endpoint.get();
    s.watch = std::make_unique<FdWatch>(ep->fd(), [ep] { ep->serve_pending(); });
    return true;
}

void stop_serving() {
    Server& s = server();
    // The watch goes first, since its callback uses the endpoint. With both cleared, serve() can
    // start afresh.
    s.watch.reset();
    s.endpoint.reset();
}

std::vector<WindowNumber> find_by_title(std::string_view t) { return find('T', t); }
std::vector<WindowNumber> find_by_prop(std::string_view name) { return find('P', name); }

bool post(WindowNumber to, Message m, WParam w, LParam l) {
    auto r = deliver(false, to, m, w, l, -1);
    // "=0" is also false: the window took the message but posting it failed.
    return r && *r == "=1";
}

std::optional<LResult> send(WindowNumber to, Message m, WParam w, LParam l, int timeout_ms) {
    auto r = deliver(true, to, m, w, l, timeout_ms);
    // "-" means not delivered and gives nullopt, whereas "=0" is a real result of 0.
    if (!r || r->size() < 2 || (*r)[0] != '=') return std::nullopt;
    bool ok = true;
    long long v = to_ll(std::string_view(*r).substr(1), ok);
    if (!ok) return std::nullopt;
    return static_cast<LResult>(v);
}

}  // namespace ui::remote
