// POP3 login for mail providers that want one before sending.
#include "tfwire/pop3.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tfbase.h"
#include "tfwire/socket.h"
#include "tfwire/zwerror.h"

namespace {

int g_socket = -1;

// One reply line, chopped. False (with 3007 and the reply as detail) when
// none came or it is negative.
bool reply(int socket, std::string& line, int source_line) {
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    int n = ZW_RecvLine(socket, buf, sizeof buf - 1, 30);
    if (n > 0) chop(buf);
    line = n > 0 ? buf : "";
    if (n <= 0 || line.empty() || line[0] == '-') {
        ZW_SetError(3007, __FILE__, source_line, "%s", line.c_str());
        return false;
    }
    return true;
}

bool command(int socket, const std::string& text, std::string& line, int source_line) {
    ZW_SendData(socket, text.c_str(), static_cast<int>(text.size()));
    return reply(socket, line, source_line);
}

}  // namespace

int ZWPOP3_Login(const char* server, const char* user, const char* password) {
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
    if (g_socket != -1) ZWPOP3_Logoff();
    int s = ZW_ConnectServer(server, "pop3", "tcp", 110);
    if (s == -1) return -1;
    std::string line;
    bool ok = reply(s, line, __LINE__) &&
              command(s, std::string("USER ") + user + "\r\n", line, __LINE__) &&
              command(s, std::string("PASS ") + password + "\r\n", line, __LINE__) &&
              command(s, "STAT\r\n", line, __LINE__);
    if (!ok) {
        ZW_DisconnectServer(s, 0);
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
    g_socket = s;
    return count;
}

void ZWPOP3_Logoff() {
    if (g_socket == -1) return;
    std::string line;
    command(g_socket, "QUIT\r\n", line, __LINE__);
    ZW_DisconnectServer(g_socket, 0);
    g_socket = -1;
}
