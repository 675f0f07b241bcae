// xping: asks a window, as a desktop's window manager does, whether its
// program still answers: it sends the window _NET_WM_PING every few
// milliseconds and times each answer. A program whose event loop is held
// answers late (a desktop offers to force-quit a window that has not
// answered for some seconds); the waits show every such moment.
//
//   xping [--every MS] [--for S] [--pings N] [--threshold MS] [--drain S]
//         [--each] [--find-wait S] (WINDOW | --name TEXT | --pid N)
//
// WINDOW is the window's number (decimal, or hex with 0x). --name takes the
// first top-level window whose title holds TEXT, --pid the first of that
// process (_NET_WM_PID); --find-wait waits up to S seconds for it to show.
// The window must list _NET_WM_PING among its WM_PROTOCOLS.
//
// A ping every MS milliseconds (20), until the window goes, S seconds have
// passed (--for), N pings were sent (--pings), or SIGINT or SIGTERM came;
// then up to --drain seconds (30) for the answers still out. The answer of
// a window comes back to the root window, as the protocol has it, where a
// window manager would take it; this program selects the root's notices
// to read it beside any window manager. --each prints
// a line per answer. At the end, a summary: pings sent and answered, the
// longest wait (of a ping still unanswered at the end too, unless the
// window went), the waits by size and the stalls: the moments in which some
// ping waited --threshold milliseconds (1000) or longer, merged where they
// overlap.
//
// Exit status: 0 when it ran, 1 when the X server could not be reached or
// went, 2 for bad arguments, a window not found or one that does not
// answer pings.
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Our pings carry this in their fourth word and their number in the fifth:
// the answers of other pings (a window manager's) are left alone.
constexpr std::uint32_t our_mark = 0x58504e47;  // "XPNG"

volatile sig_atomic_t stop_signal = 0;
// A second signal ends the wait for the answers still out.
void on_stop(int) { stop_signal = stop_signal + 1; }

struct Options {
    xcb_window_t window = 0;
    std::string name;
    long pid = 0;
    double every_ms = 20, threshold_ms = 1000, for_s = 0, drain_s = 30, find_wait_s = 0;
    long pings = 0;
    bool each = false;
};

int usage(const char* why) {
    if (why) std::fprintf(stderr, "xping: %s\n", why);
    std::fprintf(stderr,
                 "usage: xping [--every MS] [--for S] [--pings N] [--threshold MS] [--drain S] [--each]\n"
                 "             [--find-wait S] (WINDOW | --name TEXT | --pid N)\n");
    return 2;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && out >= 0;
}

// --- the X server ----------------------------------------------------------------

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

class X {
public:
    X() {
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return;
        root_ = it.data->root;
        wm_protocols = atom("WM_PROTOCOLS");
        net_wm_ping = atom("_NET_WM_PING");
        net_wm_name = atom("_NET_WM_NAME");
        net_wm_pid = atom("_NET_WM_PID");
        net_client_list = atom("_NET_CLIENT_LIST");
        utf8_string = atom("UTF8_STRING");
    }
    ~X() {
        if (c_) xcb_disconnect(c_);
    }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    bool ok() const { return c_ && !xcb_connection_has_error(c_) && root_; }
    xcb_connection_t* c() const { return c_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name) {
        auto r = Reply<xcb_intern_atom_reply_t>(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The 32-bit items of a property (atoms, windows, cardinals); none when
    // the window or the property is missing.
    std::optional<std::vector<std::uint32_t>> words(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        auto r = Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1 << 16), nullptr));
        if (!r || r->format != 32 || r->type != type) return std::nullopt;
        const auto* p = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<std::uint32_t>(p, p + xcb_get_property_value_length(r.get()) / 4);
    }
    std::string text(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        auto r = Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1 << 16), nullptr));
        if (!r || r->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
    }
    std::string title(xcb_window_t w) {
        std::string t = text(w, net_wm_name, utf8_string);
        return t.empty() ? text(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : t;
    }
    bool answers_pings(xcb_window_t w) {
        auto p = words(w, wm_protocols, XCB_ATOM_ATOM);
        return p && std::find(p->begin(), p->end(), net_wm_ping) != p->end();
    }

    // The top-level windows of programs: the window manager's list, or
    // without one the root's children (and theirs, one level down).
    std::vector<xcb_window_t> top_levels() {
        if (auto managed = words(root_, net_client_list, XCB_ATOM_WINDOW)) return *managed;
        std::vector<xcb_window_t> out;
        for (xcb_window_t w : children(root_)) {
            out.push_back(w);
            for (xcb_window_t inner : children(w)) out.push_back(inner);
        }
        return out;
    }

    xcb_atom_t wm_protocols = 0, net_wm_ping = 0, net_wm_name = 0, net_wm_pid = 0, net_client_list = 0,
               utf8_string = 0;

private:
    std::vector<xcb_window_t> children(xcb_window_t w) {
        auto r = Reply<xcb_query_tree_reply_t>(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!r) return {};
        const xcb_window_t* k = xcb_query_tree_children(r.get());
        return std::vector<xcb_window_t>(k, k + xcb_query_tree_children_length(r.get()));
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

// The window named by the options: given, or the first of the title or
// the process asked for.
xcb_window_t find_window(X& x, const Options& o) {
    if (o.window) return o.window;
    for (xcb_window_t w : x.top_levels()) {
        if (!o.name.empty() && x.title(w).find(o.name) != std::string::npos) return w;
        if (o.pid) {
            auto p = x.words(w, x.net_wm_pid, XCB_ATOM_CARDINAL);
            if (p && !p->empty() && static_cast<long>((*p)[0]) == o.pid) return w;
        }
    }
    return 0;
}

// --- the pings ---------------------------------------------------------------------

struct Ping {
    double sent = 0;       // seconds from the start
    double answered = -1;  // seconds from the start; -1 not yet
};

double ms(double s) { return s * 1000.0; }

void summary(const std::vector<Ping>& pings, double end, bool window_went, double threshold_ms) {
    long answered = 0;
    double longest = 0;
    struct Stall {
        double from, to;
        long count;
    };
    std::vector<Stall> stalls;
    constexpr double edges[] = {20, 50, 100, 200, 500, 1000, 2000, 5000};
    const char* const names[] = {"0-20ms", "20-50ms", "50-100ms", "100-200ms", "200-500ms",
                                 "0.5-1s", "1-2s",    "2-5s",     "5s+"};
    long buckets[9] = {};
    for (const Ping& p : pings) {
        const bool done = p.answered >= 0;
        if (done) ++answered;
        // A ping still out when the window went is no wait of the window's.
        if (!done && window_went) continue;
        const double wait = ms((done ? p.answered : end) - p.sent);
        longest = std::max(longest, wait);
        if (done) {
            int b = 0;
            while (b < 8 && wait >= edges[b]) ++b;
            ++buckets[b];
        }
        if (wait >= threshold_ms) {
            const double to = done ? p.answered : end;
            if (!stalls.empty() && p.sent <= stalls.back().to) {
                stalls.back().to = std::max(stalls.back().to, to);
                ++stalls.back().count;
            } else {
                stalls.push_back({p.sent, to, 1});
            }
        }
    }
    std::printf("pings %zu answered %ld unanswered %ld\n", pings.size(), answered,
                static_cast<long>(pings.size()) - answered);
    std::printf("longest wait %.1f ms\n", longest);
    std::printf("waits:");
    for (int b = 0; b < 9; ++b) std::printf("%s %s %ld", b ? "," : "", names[b], buckets[b]);
    std::printf("\n");
    std::printf("stalls of %.0f ms or more: %zu\n", threshold_ms, stalls.size());
    for (const Stall& s : stalls)
        std::printf("  from %.3f s for %.1f ms (%ld pings)\n", s.from, ms(s.to - s.from), s.count);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        double v = 0;
        if (a == "--each") {
            o.each = true;
        } else if ((a == "--every" || a == "--threshold" || a == "--for" || a == "--drain" || a == "--find-wait" ||
                    a == "--pings" || a == "--pid") &&
                   has_value) {
            if (!number(argv[++i], v)) return usage(("bad value for " + a).c_str());
            if (a == "--every") o.every_ms = std::max(v, 1.0);
            else if (a == "--threshold") o.threshold_ms = v;
            else if (a == "--for") o.for_s = v;
            else if (a == "--drain") o.drain_s = v;
            else if (a == "--find-wait") o.find_wait_s = v;
            else if (a == "--pings") o.pings = static_cast<long>(v);
            else o.pid = static_cast<long>(v);
        } else if (a == "--name" && has_value) {
            o.name = argv[++i];
        } else if (!a.empty() && a[0] != '-' && !o.window) {
            char* end = nullptr;
            const unsigned long w = std::strtoul(a.c_str(), &end, 0);
            if (*end || !w || w > 0xffffffffUL) return usage("bad window number");
            o.window = static_cast<xcb_window_t>(w);
        } else {
            return usage(("unknown argument " + a).c_str());
        }
    }
    if (!o.window && o.name.empty() && !o.pid) return usage("no window named");

    X x;
    if (!x.ok()) {
        std::fprintf(stderr, "xping: cannot reach the X server\n");
        return 1;
    }
    const auto start = Clock::now();
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    xcb_window_t target = find_window(x, o);
    while (!target && now() < o.find_wait_s) {
        ::poll(nullptr, 0, 50);
        target = find_window(x, o);
    }
    if (!target) {
        std::fprintf(stderr, "xping: no such window\n");
        return 2;
    }
    if (!x.answers_pings(target)) {
        std::fprintf(stderr, "xping: window 0x%08x does not list _NET_WM_PING in WM_PROTOCOLS\n", target);
        return 2;
    }
    // The answers come to the root, sent for the window manager's
    // substructure redirect together with a notice mask every client may
    // select: the substructure's, as EWMH has it, or the
    // structure's, as Qt sends it. Both are read. The window's going comes to
    // the window.
    const std::uint32_t root_mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c(), x.root(), XCB_CW_EVENT_MASK, &root_mask);
    const std::uint32_t window_mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c(), target, XCB_CW_EVENT_MASK, &window_mask);
    xcb_flush(x.c());

    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::printf("xping: window 0x%08x answers _NET_WM_PING; a ping every %.0f ms\n", target, o.every_ms);
    std::fflush(stdout);

    std::vector<Ping> pings;
    long outstanding = 0;
    bool window_went = false, x_went = false;
    const char* ended = nullptr;
    double next = now(), drain_until = 0;
    const double every = o.every_ms / 1000.0;
    const int fd = xcb_get_file_descriptor(x.c());
    for (;;) {
        const double t = now();
        if (!ended) {
            if (stop_signal) ended = "stopped";
            else if (o.for_s > 0 && t >= o.for_s) ended = "time up";
            else if (o.pings > 0 && static_cast<long>(pings.size()) >= o.pings) ended = "pings sent";
            if (ended) drain_until = t + o.drain_s;
        }
        if (window_went || x_went) break;
        if (ended && (outstanding == 0 || t >= drain_until || stop_signal > 1)) break;
        if (!ended && t >= next) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = target;
            ev.type = x.wm_protocols;
            ev.data.data32[0] = x.net_wm_ping;
            ev.data.data32[1] = static_cast<std::uint32_t>(pings.size() + 1);  // the ping's own time stamp
            ev.data.data32[2] = target;
            ev.data.data32[3] = our_mark;
            ev.data.data32[4] = static_cast<std::uint32_t>(pings.size());
            // To the program that made the window, as a window manager sends it.
            xcb_send_event(x.c(), 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
            xcb_flush(x.c());
            pings.push_back({t, -1});
            ++outstanding;
            // A fixed pace; a late turn of ours sends one ping, not a burst.
            next = std::max(next + every, t);
        }
        const double wait = ended ? 0.05 : std::max(0.0, next - now());
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(wait * 1000.0) + 1);
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.c())) {
            const std::uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                if (m->type == x.wm_protocols && m->format == 32 && m->data.data32[0] == x.net_wm_ping &&
                    m->data.data32[2] == target && m->data.data32[3] == our_mark) {
                    const std::size_t n = m->data.data32[4];
                    if (n < pings.size() && pings[n].answered < 0) {
                        pings[n].answered = now();
                        --outstanding;
                        if (o.each)
                            std::printf("answer %zu wait %.1f ms at %.3f s\n", n, ms(pings[n].answered - pings[n].sent),
                                        pings[n].sent);
                    }
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                if (reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == target) window_went = true;
            } else if (e->response_type == 0) {
                const auto* err = reinterpret_cast<const xcb_generic_error_t*>(e);
                // A ping to a window that is no more.
                if (err->error_code == XCB_WINDOW && err->resource_id == target) window_went = true;
            }
            std::free(e);
        }
        if (o.each) std::fflush(stdout);
        if (xcb_connection_has_error(x.c())) x_went = true;
    }
    const double end = now();
    if (window_went) ended = "the window went";
    else if (x_went) ended = "the X server went";
    std::printf("ended: %s after %.3f s\n", ended ? ended : "stopped", end);
    summary(pings, end, window_went, o.threshold_ms);
    std::fflush(stdout);
    return x_went ? 1 : 0;
}
