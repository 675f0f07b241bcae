// Another program of the suite for the option tests, driven a command a
// line on stdin, answering "= <result>"; "READY pid=<pid>" when it starts.
//   profile <name>        the profile it reads and writes (key turfora\Q19a)
//   save_exmark <hex>     its own option sheet saves these marks (CP932 hex)
//   secrets <mask>        loads the secrets of the mask (COptionProperty's bits),
//                         asking none: "= <ok> <asked> <hex>x5" ("-" empty)
//   init_db <folder>      opens the data folder (paths only): it is the first
//                         instance of its program then
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "peer_commands.h"
#include "tflogic/db.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "win/registry.h"

namespace {

using testsupport::answer;

std::string hex(const std::string& s) {
    if (s.empty()) return "-";
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
    return out;
}

std::string unhex(const std::string& h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd;
    std::getline(in >> std::ws, arg);
    if (cmd == "profile") {
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name(arg);
        answer("ok");
    } else if (cmd == "save_exmark") {
        COptionProperty o;
        std::string marks = unhex(arg);
        std::memset(o.m_exMark, ' ', 256);
        std::memcpy(o.m_exMark, marks.data(), std::min<std::size_t>(marks.size(), 256));
        answer(o.RegOptionValue() ? "1" : "0");
    } else if (cmd == "secrets") {
        unsigned asked = 0;
        auto old = COptionProperty::SetSecretAsker([&](ui::Window*, unsigned s, std::string&) {
            asked |= s;
            return false;
        });
        COptionProperty o;
        bool ok = o.LoadSecrets(nullptr, static_cast<unsigned>(std::stoul(arg.empty() ? "31" : arg)));
        COptionProperty::SetSecretAsker(old);
        answer(std::to_string(ok ? 1 : 0) + " " + std::to_string(asked) + " " + hex(o.m_patPassList[0]) + " " +
               hex(o.m_patPassList[1]) + " " + hex(o.m_parsList[0]) + " " + hex(o.m_parsList[1]) + " " +
               hex(std::string(o.m_pop3Passwd)));
    } else if (cmd == "init_db") {
        answer(std::to_string(init_db(arg.c_str(), 0)));
    } else {
        answer("?");
    }
}

}  // namespace

// The event loop runs, so the peer answers the other programs (its data
// context's endpoint) while it waits for commands.
int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    testsupport::PeerCommands commands(app, run);
    testsupport::PeerCommands::ready();
    int rc = app.run();
    term_db();
    return rc;
}
