// The UDP log channel.
#include "tfwire/wslog.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/socket.h"
#include "tfbase.h"
#include "win/clock.h"

namespace {

// Bounds one formatted message, terminator included, and also the text held in g_pending, which
// stays below this size.
constexpr int kTextMax = 10240;
// Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is never cut on receipt.
constexpr int kReceiveMax = 102400;
constexpr int kDefaultPort = 5145;

// Holds its own copies of everything, so the detached thread never reads the caller's buffers or
// g_pending.
struct Job {
    std::string host;
    int level;
    std::string program;
    std::string text;
};

std::string g_program;
bool g_program_known = false;
// Text gathered by ZWWSL_printf at level 5, waiting for a message of another level to send it.
std::string g_pending;

// The listening socket, or -1 while there is none; ZWWSL_SetupServer opens it and
// ZWWSL_TerminateServer closes it.
int g_server = -1;
// ZWWSL_GetData drops messages whose level is above this: with 3, level 4 is dropped and level 3
// is shown. The sending side does not look at it.
int g_threshold = 3;

// Sender and receiver both take the port from here, so they cannot disagree.
int port() { return net::service_port("wslog", "udp", kDefaultPort); }

// Runs on its own detached thread and owns the job. Nobody waits for a result, so a failure just
// ends it without a report.
void send_job(std::unique_ptr<Job> job) {
    if (job->text.empty()) return;
    std::string host = job->host.empty() ? net::local_host_name() : job->host;
    in_addr addr{};
    if (net::resolve_ipv4(host.c_str(), addr) != 0) return;
    int fd = -1;
    in_addr any{htonl(INADDR_ANY)};
    if (net::open_udp(fd, any, 0) != 0) return;
    // The layout is a level byte, the program, a zero, the text, a zero; ZWWSL_GetData takes it
    // apart and must change with it. Level 2, "app" and "hi" make 1+3+1+2+1 = 8 bytes.
    std::string datagram(1, static_cast<char>(job->level));
    datagram += job->program;
    datagram += '\0';
    datagram += job->text;
    datagram += '\0';
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    to.sin_port = htons(static_cast<uint16_t>(port()));
    std::size_t sent = 0;
    while (sent < datagram.size()) {
        int err = 0;
        long n = net::send_to(fd, datagram.data() + sent, datagram.size() - sent, to, err);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    net::close_socket(fd);
}

}  // namespace

// Adds the message to the pending text and, unless the level is 5, hands it all to a sending
// thread. Returns the length held or queued, or 0 when the job or its thread could not be made.
int ZWWSL_printf(const char* host, int level, const char* format, ...) {
    if (!g_program_known) {
        char name[1024] = "";
        get_modulename(name);
        g_program = name;
        g_program_known = true;
    }
    char text[kTextMax] = "";
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
    }
    std::size_t len = std::strlen(text);
    // Text that would reach the limit replaces what was pending: 10000 held plus 300 new is over
    // 10240, so only the 300 remain.
    if (g_pending.size() + len < kTextMax) g_pending += text;
    else g_pending = text;
    if (level == 5) return static_cast<int>(g_pending.size());

    std::unique_ptr<Job> job;
    try {
        job = std::make_unique<Job>(Job{host ? host : "", level, g_program, g_pending});
        int queued = static_cast<int>(g_pending.size());
        // Name lookup and sending never hold up the caller.
        std::thread(send_job, std::move(job)).detach();
        // Cleared only once the thread has started, so after an exception the text is still there
        // for the next call.
        g_pending.clear();
        return queued;
    } catch (...) {
        return 0;
    }
}

int ZWWSL_SetLevel(int level) {
    g_threshold = level;
    return g_threshold;
}

// Calling it again while the socket is open changes nothing and returns 0. It listens on loopback
// unless TURFORA_WSLOG_ADDRESS is set and not empty; an address that does not resolve is a
// failure, not a return to loopback.
int ZWWSL_SetupServer() {
    if (g_server != -1) return 0;
    in_addr addr{htonl(INADDR_LOOPBACK)};
    if (const char* a = std::getenv("TURFORA_WSLOG_ADDRESS"); a && *a) {
        if (net::resolve_ipv4(a, addr) != 0) return -1;
    }
    int fd = -1;
    if (net::open_udp(fd, addr, port()) != 0) return -1;
    g_server = fd;
    return 0;
}

void ZWWSL_TerminateServer() {
    if (g_server == -1) return;
    net::close_socket(g_server);
    // Back to -1 so that ZWWSL_SetupServer can open a new socket.
    g_server = -1;
}

// Formats one datagram as a log line and returns its length. 0 means nothing was read, the level
// was above the threshold, or the line would not fit.
int ZWWSL_GetData(char* buffer, int length) {
    if (g_server == -1 || !buffer) return 0;
    std::vector<char> datagram(kReceiveMax);
    sockaddr_in from{};
    long n = net::recv_from_now(g_server, datagram.data(), datagram.size(), from);
    if (n <= 0) return 0;
    // Read as signed to mirror the sender's cast to char: a byte of 0xFF is level -1, not 255.
    int level = static_cast<signed char>(datagram[0]);
    if (level > g_threshold) return 0;
    const char* rest = datagram.data() + 1;
    std::size_t rest_len = static_cast<std::size_t>(n) - 1;
    const void* zero = std::memchr(rest, '\0', rest_len);
    std::string program, text;
    if (zero) {
        program.assign(rest, static_cast<const char*>(zero));
        const char* t = static_cast<const char*>(zero) + 1;
        // What remains after the program and its zero. In the 8-byte example rest_len is 7, so tl
        // is 7-3-1 = 3, and strnlen stops at the closing zero to give "hi".
        std::size_t tl = rest_len - program.size() - 1;
        text.assign(t, strnlen(t, tl));
    } else {
        // Without a zero there is no program part, and everything after the level byte is text.
        text.assign(rest, rest_len);
    }
    std::string sender = net::reverse_name(from.sin_addr);
    char label[64];
    if (!sender.empty()) {
        // Keeps the host part only, so "pc1.lan" becomes "pc1"; a name without a dot stays whole.
        sender = sender.substr(0, sender.find('.'));
        std::snprintf(label, sizeof label, ":%d", ntohs(from.sin_port));
        sender += label;
    } else {
        // The address is in network byte order, so its bytes in memory are already in dotted
        // order.
        const auto* b = reinterpret_cast<const unsigned char*>(&from.sin_addr);
        std::snprintf(label, sizeof label, "%d.%d.%d.%d:%d", b[0], b[1], b[2], b[3], ntohs(from.sin_port));
        sender = label;
    }
    std::time_t now = win::now();
    char when[32] = "";
    ctime_r(&now, when);  // "Wed Jun 30 21:49:08 1993\n"
    // Skips the weekday and stops before the year: the sample above gives "Jun 30 21:49:08".
    std::string time_label(when + 4, 15);
    // The separators take four bytes and the terminator one; the sixth is spare. A line that does
    // not fit is dropped whole, not cut.
    if (time_label.size() + sender.size() + program.size() + text.size() + 6 > static_cast<std::size_t>(length))
        return 0;
    return std::snprintf(buffer, length, "%s %s %s: %s", time_label.c_str(), sender.c_str(), program.c_str(),
                         text.c_str());
}
