// TCP connections for the mail clients.
#include "tfwire/socket.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "net/error.h"
#include "net/socket.h"
#include "net/stop.h"
#include "net/tls.h"
#include "internal.h"
#include "tfwire/zwerror.h"

namespace {

// A server that never answers the connect must not hang the caller.
constexpr int kConnectTimeoutMs = 30000;

// With full, reading goes on until the buffer is filled, the data ends or a wait runs out; line
// also stops as soon as the bytes read so far end in a newline.
enum class Until { full, line };

// The thread's stop (a window's server wait stopped by the user) ended the
// wait: the conversation is over, whatever came so far.
int stopped(int line) {
    // The sum of 100000 and the net code is what receive_failure() matches and what message_of()
    // splits again, so the offset must stay the same in all three places.
    ZW_SetError(100000 + net::kOperationCancelled, __FILE__, line, "%s", net::error_text(net::kOperationCancelled));
    return -1;
}

// Shared body of ZW_RecvBuffer and ZW_RecvLine, which pass their own line so that the stored error
// names them. Returns the bytes received; -1 for bad arguments, a stop, or nothing arriving within
// the first wait. A read that ends or fails later returns what came before it, which may be 0.
int receive(int socket, char* buffer, int size, int timeout, Until until, int line) {
    if (socket == -1) {
        ZW_SetError(11, __FILE__, line, "INVALID_SOCKET.");
        return -1;
    }
    if (!buffer || size <= 0) {
        ZW_SetError(11, __FILE__, line, "INVALID Buffer size.");
        return -1;
    }
    // Seconds become milliseconds, so 30 gives 30000; zero and negative timeouts both become 0.
    const int wait_ms = timeout > 0 ? timeout * 1000 : 0;
    int ready = net::wait_readable(socket, wait_ms);
    if (ready == net::kWaitStopped) return stopped(line);
    // Running out of time is an error only here, where nothing has been received yet; 3006 is the
    // code receive_failure() looks for.
    if (ready != 1) {
        ZW_SetError(3006, __FILE__, line, "Timeout Time = %d sec.", timeout);
        return -1;
    }
    // The first pass reads at once, because the wait above has already reported data.
    int total = 0;
    while (total < size) {
        // Later waits are bounded too, so that a half-sent reply cannot
        // hang the caller; what came so far is the result.
        if (total > 0) {
            ready = net::wait_readable(socket, wait_ms);
            if (ready == net::kWaitStopped) return stopped(line);
            if (ready != 1) break;
        }
        int err = 0;
        long n = net::recv_some(socket, buffer + total, size - total, err);
        // Tested before the general end below, which would otherwise pass a stopped read off as a
        // normal short result.
        if (n < 0 && err == net::kOperationCancelled) return stopped(line);
        if (n <= 0) break;
        total += static_cast<int>(n);
        if (until == Until::line && buffer[total - 1] == '\n') {
            // The terminator is written only where there is room: "+OK\r\n" in a 512-byte buffer
            // puts it at index 5 and returns 5, but a line that fills the buffer exactly gets
            // none. Callers must go by the returned count; a full read adds no terminator at all.
            if (total < size) buffer[total] = '\0';
            break;
        }
    }
    return total;
}

}  // namespace

// Resolves, opens and connects in that order, storing an error and returning -1 at the first step
// that fails. On success the caller owns the descriptor and gives it back through
// ZW_DisconnectServer.
int ZW_ConnectServer(const char* host, const char* service, const char* protocol, int default_port) {
    in_addr addr{};
    if (int err = net::resolve_ipv4(host, addr)) {
        ZW_SetError(100000 + err, __FILE__, __LINE__, "gethostbyname(%s) failed.", host ? host : "");
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    to.sin_port = htons(static_cast<uint16_t>(net::service_port(service, protocol, default_port)));
    int fd = -1;
    if (int err = net::open_tcp(fd)) {
        ZW_SetError(100000 + err, __FILE__, __LINE__, "socket(AF_INET, SOCK_STREAM, 0) failed.");
        return -1;
    }
    if (int err = net::connect_within(fd, to, kConnectTimeoutMs)) {
        ZW_SetError(100000 + err, __FILE__, __LINE__, "connect(0x%x, 0x%x, %d) failed.",
                    static_cast<unsigned>(fd),
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&to)),
                    static_cast<int>(sizeof to));
        // The descriptor never reaches the caller on this path, so it would leak if it were not
        // closed here.
        net::close_socket(fd);
        return -1;
    }
    return fd;
}

// Accepts -1, so the result of a failed connect can be passed in without a check.
int ZW_DisconnectServer(int socket, int linger_seconds) {
    if (socket == -1) return 0;
    net::close_socket(socket, linger_seconds);
    return 0;
}

int ZW_RecvBuffer(int socket, char* buffer, int size, int timeout_seconds) {
    return receive(socket, buffer, size, timeout_seconds, Until::full, __LINE__);
}

int ZW_RecvLine(int socket, char* buffer, int size, int timeout_seconds) {
    return receive(socket, buffer, size, timeout_seconds, Until::line, __LINE__);
}

// Returns the full length once everything is sent, 0 with error 11 when there is nothing to send,
// and -1 on failure or a stop.
int ZW_SendData(int socket, const char* data, int length) {
    if (socket == -1) {
        ZW_SetError(11, __FILE__, __LINE__, "INVALID_SOCKET.");
        return -1;
    }
    // A negative length means data is a terminated string to be measured; a length of 0 is not
    // measured and counts as no data.
    if (length < 0) length = data ? static_cast<int>(std::strlen(data)) : 0;
    if (length <= 0 || !data) {
        ZW_SetError(11, __FILE__, __LINE__, "No send data.");
        return 0;
    }
    int sent = 0;
    // One call may take only part of the data: if 600 of 1000 bytes go out, the next pass sends
    // 400 from offset 600.
    while (sent < length) {
        int err = 0;
        long n = net::send_some(socket, data + sent, length - sent, err);
        if (n < 0 && err == net::kOperationCancelled) return stopped(__LINE__);
        if (n <= 0) return -1;
        sent += static_cast<int>(n);
    }
    return sent;
}

// Returns 1 on success and 0 on failure, unlike the other calls here, which report failure as -1.
int ZW_StartTls(int socket, const char* host, int timeout_seconds) {
    if (socket == -1) {
        ZW_SetError(11, __FILE__, __LINE__, "INVALID_SOCKET.");
        return 0;
    }
    std::string detail;
    int code = net::tls_start(socket, host ? host : "", timeout_seconds > 0 ? timeout_seconds * 1000 : 0, detail);
    if (code != 0) {
        ZW_SetError(3010, __FILE__, __LINE__, "%s [%d] %s", net::error_text(code), code, detail.c_str());
        return 0;
    }
    return 1;
}

// Gives words only for a timeout or a stop; any other code yields an empty string. The error is
// kept per thread, so call this on the thread that received, before another call replaces the
// error.
std::string tfwire::receive_failure() {
    switch (ZW_GetLastError(nullptr)) {
    case 3006: return "サーバからの応答が指定時間内にありませんでした";
    case 100000 + net::kOperationCancelled: return net::error_text(net::kOperationCancelled);
    default: return {};
    }
}
