// POP3 login for mail providers that want one before sending.
#include "tfwire/pop3.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "tfbase.h"
#include "tfwire/socket.h"
#include "tfwire/zwerror.h"

namespace {

constexpr int kReplyTimeout = 30;

// One connection with its unread bytes: a receive may bring several lines
// (a capability list), which are handed out one by one.
class Conn {
public:
    explicit Conn(int socket) : socket_(socket) {}
    int socket() const { return socket_; }
    void release() { socket_ = -1; }
    bool secure = false;

    // One line without its end; false when none came in time.
    bool line(std::string& out) {
        while (true) {
            auto eol = pending_.find('\n');
            if (eol != std::string::npos) {
                out = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                if (!out.empty() && out.back() == '\r') out.pop_back();
                return true;
            }
            char buf[1024];
            std::memset(buf, 0, sizeof buf);
            int n = ZW_RecvLine(socket_, buf, sizeof buf - 1, kReplyTimeout);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Bytes the server sent ahead of what was asked.
    bool ahead() const { return !pending_.empty(); }

    // A reply line; false (with 3007 and the reply as detail) when none
    // came or it is negative.
    bool reply(std::string& out, int source_line) {
        bool got = line(out);
        if (!got || out.empty() || out[0] == '-') {
            // No reply at all: what ended the wait (the time-out, a stop).
            ZW_SetError(3007, __FILE__, source_line, "%s", got ? out.c_str() : tfwire::receive_failure().c_str());
            return false;
        }
        return true;
    }
    bool command(const std::string& text, std::string& out, int source_line) {
        ZW_SendData(socket_, text.c_str(), static_cast<int>(text.size()));
        return reply(out, source_line);
    }

    // The CAPA list (RFC 2449), empty when the server has none.
    std::vector<std::string> capabilities() {
        std::vector<std::string> caps;
        ZW_SendData(socket_, "CAPA\r\n", -1);
        std::string l;
        if (!line(l) || l.empty() || l[0] != '+') return caps;
        while (line(l) && l != ".") caps.push_back(l);
        return caps;
    }

private:
    int socket_;
    std::string pending_;
};

Conn* g_conn = nullptr;

bool offers_stls(const std::vector<std::string>& caps) {
    for (std::string c : caps) {
        for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (c == "STLS" || c.rfind("STLS ", 0) == 0) return true;
    }
    return false;
}

void drop(Conn* c) {
    ZW_DisconnectServer(c->socket(), 0);
    delete c;
}

}  // namespace

int ZWPOP3_Login(const char* server, const char* user, const char* password, int flags) {
    if (!server || !*server) {
        ZW_SetError(11, __FILE__, __LINE__, "ServerName");
        return -1;
    }
    // USER and PASS are lines: a line break would send commands of its own.
    if (!user || !*user || std::strpbrk(user, "\r\n")) {
        ZW_SetError(11, __FILE__, __LINE__, "UserName");
        return -1;
    }
    if (!password || !*password || std::strpbrk(password, "\r\n")) {
        ZW_SetError(11, __FILE__, __LINE__, "Passwd");
        return -1;
    }
    // A login is repeatable: the connection a former login kept is ended.
    if (g_conn) ZWPOP3_Logoff();
    int s = ZW_ConnectServer(server, "pop3", "tcp", 110);
    if (s == -1) return -1;
    Conn* c = new Conn(s);
    std::string line;
    if (!c->reply(line, __LINE__)) {
        drop(c);
        return -1;
    }
    if (offers_stls(c->capabilities())) {
        if (!c->command("STLS\r\n", line, __LINE__)) {
            drop(c);
            return -1;
        }
        // Bytes sent before the handshake would be taken as coming from
        // the checked server.
        if (c->ahead()) {
            ZW_SetError(3010, __FILE__, __LINE__, "data before TLS");
            drop(c);
            return -1;
        }
        if (!ZW_StartTls(c->socket(), server, kReplyTimeout)) {
            drop(c);
            return -1;
        }
        c->secure = true;
    } else if (!(flags & ZWPOP3_ALLOW_PLAIN)) {
        // Nothing of the login goes out; the failure is said last, so that
        // nothing of the QUIT replaces it.
        ZW_SendData(c->socket(), "QUIT\r\n", -1);
        std::string bye;
        c->line(bye);
        drop(c);
        ZW_SetError(3011, __FILE__, __LINE__, "%s", server);
        return -1;
    }
    bool ok = c->command(std::string("USER ") + user + "\r\n", line, __LINE__) &&
              c->command(std::string("PASS ") + password + "\r\n", line, __LINE__) &&
              c->command("STAT\r\n", line, __LINE__);
    if (!ok) {
        drop(c);
        return -1;
    }
    // "+OK <count> <size>": the second word.
    int count = 0;
    auto sp = line.find(' ');
    if (sp != std::string::npos) {
        const char* p = line.c_str() + sp + 1;
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end != p && v >= 0 && (*end == ' ' || *end == '\0')) count = static_cast<int>(v);
    }
    g_conn = c;
    return count;
}

void ZWPOP3_Logoff() {
    if (!g_conn) return;
    std::string line;
    g_conn->command("QUIT\r\n", line, __LINE__);
    drop(g_conn);
    g_conn = nullptr;
}

bool ZWPOP3_Secure() { return g_conn && g_conn->secure; }
