// SMTP sender of ISO-2022-JP mail.
#include "tfwire/smtp2.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "internal.h"
#include "net/socket.h"
#include "tfbase.h"
#include "tfwire/socket.h"
#include "tfwire/zwerror.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

constexpr int kProgressCode = 200001;
constexpr int kMaxPart = 65535;
constexpr std::size_t kNameMax = 127;   // display names, addresses, encoded names
constexpr std::size_t kLineMax = 1023;  // a header line
constexpr int kReplyTimeout = 30;
constexpr int kQuitTimeout = 5;         // a polite QUIT after a failure

ZWSMTP_Callback g_progress = nullptr;

bool stop_asked(int position, int total, const char* text) {
    return g_progress && g_progress(kProgressCode, position, total, text) != 0;
}

struct Mailbox {
    std::string name;     // display name, may be empty
    std::string address;
};

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

std::string trim(const std::string& s) {
    std::size_t skip = s.find_first_not_of(" \t");
    return skip == std::string::npos ? std::string() : trim_right(s.substr(skip));
}

// The address is kept whole (address_ok refuses one too long); a display
// name is cut to its limit between characters.
Mailbox split_mailbox(const std::string& text) {
    Mailbox m;
    auto lt = text.find('<');
    if (lt == std::string::npos) {
        m.address = trim(text);
    } else {
        m.name = trim_right(text.substr(0, lt));
        auto gt = text.find('>', lt);
        m.address = trim(text.substr(lt + 1, gt == std::string::npos ? std::string::npos : gt - lt - 1));
    }
    m.name.resize(win::whole_chars(m.name, kNameMax));
    return m;
}

// An address goes between the angle brackets of MAIL FROM, RCPT TO and the
// headers: printable ASCII without blanks, brackets or commas, which would
// close them, add parameters or make two addresses, and short enough to go
// whole.
bool address_ok(const std::string& address) {
    if (address.size() > kNameMax) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>' || c == ',') return false;
    return true;
}

std::vector<Mailbox> split_list(const std::string& text) {
    std::vector<Mailbox> list;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto comma = text.find(',', pos);
        std::string one = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::size_t skip = one.find_first_not_of(' ');
        one = skip == std::string::npos ? "" : one.substr(skip);
        if (!one.empty()) list.push_back(split_mailbox(one));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return list;
}

bool has_jis(const std::string& s) { return s.find("\x1b$B") != std::string::npos; }

// True when the text's ISO-2022-JP form is all 7-bit: every byte is ASCII or
// part of a character (half-width katakana become full-width), none is a
// stray byte that would go out raw under "7bit".
bool seven_bit(const char* sjis) {
    const std::size_t n = std::strlen(sjis);
    std::vector<char> jis(sjis2jis_bound(n));
    sjis2jis(jis.data(), sjis, jis.size());
    for (const char* p = jis.data(); *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// A header text in its mail form: ISO-2022-JP, and an encoded word when it
// holds Japanese (which marks the message as Japanese).
std::string encode(const std::string& sjis, std::size_t limit, bool& japanese) {
    std::vector<char> jis(sjis2jis_bound(sjis.size()));
    sjis2jis(jis.data(), sjis.c_str(), jis.size());
    std::string converted = jis.data();
    if (!has_jis(converted)) return converted.substr(0, limit);
    japanese = true;
    std::vector<char> word(std::min(jis2base64_bound(converted.size()), limit + 1));
    jis2base64(word.data(), converted.c_str(), word.size());
    return word.data();
}

class Session {
public:
    explicit Session(const char* server) : server_(server) {}
    ~Session() { close(); }

    bool connect() {
        socket_ = ZW_ConnectServer(server_, "smtp", "tcp", 25);
        return socket_ != -1;
    }

    // Sends raw bytes; 3009 when they cannot go out.
    bool send(const std::string& data) {
        if (ZW_SendData(socket_, data.c_str(), static_cast<int>(data.size())) !=
            static_cast<int>(data.size())) {
            ZW_SetError(3009, __FILE__, __LINE__, nullptr);
            broken_ = true;
            return false;
        }
        return true;
    }

    // Reads a reply (all its lines); its code, 0 when it has none. False
    // (with 3009) when the connection broke.
    bool read_reply(std::vector<std::string>& lines, int& code, int timeout = kReplyTimeout) {
        lines.clear();
        std::string line;
        while (true) {
            if (!next_line(line, timeout)) {
                // Still 3009, with what ended the wait (the time-out, a stop).
                const std::string why = tfwire::receive_failure();
                if (why.empty()) ZW_SetError(3009, __FILE__, __LINE__, nullptr);
                else ZW_SetError(3009, __FILE__, __LINE__, "%s", why.c_str());
                broken_ = true;
                return false;
            }
            lines.push_back(line);
            // "250-..." continues the reply; "250 ..." ends it.
            if (line.size() < 4 || line[3] != '-') break;
        }
        code = 0;
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            std::isdigit(static_cast<unsigned char>(line[1])) &&
            std::isdigit(static_cast<unsigned char>(line[2])))
            code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        if (stop_asked(0, 0, line.c_str())) code = 451;
        return true;
    }

    // Reads a reply and checks its code against those the step expects.
    bool expect(std::initializer_list<int> codes, int timeout = kReplyTimeout) {
        std::vector<std::string> lines;
        int code = 0;
        if (!read_reply(lines, code, timeout)) return false;
        for (int c : codes)
            if (c == code) return true;
        ZW_SetError(10000 + code, __FILE__, __LINE__, "%s", lines.back().c_str());
        return false;
    }

    // EHLO, and STARTTLS when the server offers it: the mail then goes
    // encrypted to a server whose certificate names it. A server that does
    // not know EHLO gets HELO, as before.
    bool hello() {
        const std::string greeting = net::local_host_name() + "\r\n";
        std::vector<std::string> lines;
        int code = 0;
        if (!send("EHLO " + greeting) || !read_reply(lines, code)) return false;
        if (code != 250) return command("HELO " + greeting, {250});
        bool starttls = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string word = lines[i].size() > 4 ? lines[i].substr(4) : std::string();
            for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (word == "STARTTLS" || word.rfind("STARTTLS ", 0) == 0) starttls = true;
        }
        if (!starttls) return true;
        if (!command("STARTTLS\r\n", {220})) return false;
        // Bytes sent before the handshake would be taken as the checked
        // server's.
        if (!pending_.empty()) {
            ZW_SetError(3010, __FILE__, __LINE__, "data before TLS");
            broken_ = true;
            return false;
        }
        if (!ZW_StartTls(socket_, server_, kReplyTimeout)) {
            broken_ = true;
            return false;
        }
        return command("EHLO " + greeting, {250});
    }

    bool command(const std::string& text, std::initializer_list<int> codes) {
        return send(text) && expect(codes);
    }

    void set_in_data(bool v) { in_data_ = v; }

    // Ends the session: QUIT unless the connection broke or a message is
    // half sent (a QUIT there would become part of the message).
    void close() {
        if (socket_ == -1) return;
        if (!broken_ && !in_data_ && !quit_sent_) {
            // The failure that ended the mail stays what the caller reads.
            char text[1024];
            int code = ZW_GetLastError(text);
            if (send("QUIT\r\n")) expect({221}, kQuitTimeout);
            tfwire::restore_error(code, text);
        }
        ZW_DisconnectServer(socket_, 0);
        socket_ = -1;
    }

    bool quit() {
        quit_sent_ = true;
        return command("QUIT\r\n", {221});
    }

private:
    bool next_line(std::string& line, int timeout) {
        while (true) {
            auto eol = pending_.find('\n');
            if (eol != std::string::npos) {
                line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            char buf[1024];
            std::memset(buf, 0, sizeof buf);
            int n = ZW_RecvLine(socket_, buf, sizeof buf - 1, timeout);
            if (n <= 0) return false;
            pending_.append(buf, n);
        }
    }

    const char* server_;
    int socket_ = -1;
    bool broken_ = false;
    bool in_data_ = false;
    bool quit_sent_ = false;
    std::string pending_;
};

bool has_line_break(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

std::string date_header() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = win::now();
    std::tm tm{};
    localtime_r(&now, &tm);
    long off = tm.tm_gmtoff / 60;
    int zone = static_cast<int>((off / 60) * 100 + off % 60);
    char buf[128];
    std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %4d %02d:%02d:%02d %+05d\r\n", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  zone);
    return buf;
}

std::string cut_line(std::string line) {
    if (line.size() > kLineMax - 2) {
        line.resize(kLineMax - 2);
        line += "\r\n";
    }
    return line;
}

// "addr", or "name <addr>" with the name in its mail form.
std::string mailbox_text(const Mailbox& m, bool& japanese) {
    return m.name.empty() ? m.address : encode(m.name, kNameMax, japanese) + " <" + m.address + ">";
}

// "Tag: name <addr>,\r\n name <addr>\r\n"
std::string list_header(const char* tag, const std::vector<Mailbox>& list, bool& japanese) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? std::string(tag) + ": " : ",\r\n ";
        out += mailbox_text(list[i], japanese);
    }
    return out + "\r\n";
}

// Doubles a period that begins a line, so that no line of the text can end
// the message early.
std::string dot_stuff(const char* text) {
    std::string out;
    bool line_start = true;
    for (const char* p = text; *p; ++p) {
        if (line_start && *p == '.') out += '.';
        out += *p;
        line_start = *p == '\n';
    }
    return out;
}

int send_one(const char* server, const char* sender, const char* recipients, const MailHeader* header,
             const char* text, int part) {
    if (!server || !*server) {
        ZW_SetError(11, __FILE__, __LINE__, "ServerName");
        return 0;
    }
    if (!recipients || !*recipients) {
        ZW_SetError(11, __FILE__, __LINE__, "To:");
        return 0;
    }
    if (!text || !*text) {
        ZW_SetError(11, __FILE__, __LINE__, "Mail Text");
        return 0;
    }
    if (stop_asked(0, 0, "Init SMTP Protocol")) {
        ZW_SetError(10, __FILE__, __LINE__, nullptr);
        return 0;
    }
    const std::size_t text_len = std::strlen(text);
    const std::size_t alloc_size = sjis2jis_bound(text_len);
    char* jis = static_cast<char*>(alloc_data(1, static_cast<int>(alloc_size)));
    if (!jis) {
        ZW_SetError(1010, __FILE__, __LINE__, "alloc_size = %d", static_cast<int>(alloc_size));
        return 0;
    }
    sjis2jis(jis, text, alloc_size);
    std::string body = dot_stuff(jis);
    release_data(jis);
    bool japanese = has_jis(body);

    if (stop_asked(0, 0, "Start SMTP connection.")) {
        ZW_SetError(10, __FILE__, __LINE__, nullptr);
        return 0;
    }
    const char* from_text = header && header->From[0] ? header->From : (sender ? sender : "");
    const char* to_text = header && header->To[0] ? header->To : recipients;
    Mailbox envelope_from = split_mailbox(sender ? sender : "");
    std::vector<Mailbox> rcpt = split_list(recipients);

    Session s(server);
    if (!s.connect()) return 0;
    if (!s.expect({220})) return 0;
    if (!s.hello()) return 0;
    if (!s.command("MAIL FROM:<" + envelope_from.address + ">\r\n", {250})) return 0;
    for (const auto& r : rcpt)
        if (!s.command("RCPT TO:<" + r.address + ">\r\n", {250, 251})) return 0;
    if (!s.command("DATA\r\n", {354})) return 0;
    s.set_in_data(true);

    if (!s.send(date_header())) return 0;
    if (!s.send(cut_line("From: " + mailbox_text(split_mailbox(from_text), japanese) + "\r\n"))) return 0;
    // A list is folded one mailbox a line, each far below the line limit:
    // cutting the whole would cut an address.
    if (!s.send(list_header("To", split_list(to_text), japanese))) return 0;
    if (header && header->Cc[0] && !s.send(list_header("Cc", split_list(header->Cc), japanese)))
        return 0;
    if (header && header->Subject[0]) {
        std::string subject = header->Subject;
        if (part > 0) subject += "[" + std::to_string(part) + "]";
        if (!s.send(cut_line("Subject: " + encode(subject, kLineMax - 12, japanese) + "\r\n"))) return 0;
    }
    if (header && header->ReplyTo[0] &&
        !s.send(cut_line("Reply-To: " + mailbox_text(split_mailbox(header->ReplyTo), japanese) + "\r\n")))
        return 0;
    {
        win::LocalTime t = win::local_time();
        std::string local = envelope_from.address.substr(0, envelope_from.address.find('@'));
        if (local.empty()) local = "TFWIRE";
        for (auto& c : local) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto at = envelope_from.address.find('@');
        std::string domain = at == std::string::npos ? server : envelope_from.address.substr(at + 1);
        static std::mt19937 random(static_cast<unsigned>(win::now()) ^ static_cast<unsigned>(getpid()));
        char id[512];
        std::snprintf(id, sizeof id, "Message-Id: <%d%02d%02d%02d%02d%02d.%X.%s@%s>\r\n", t.year, t.month,
                      t.day, t.hour, t.minute, t.second, static_cast<unsigned>(random()), local.c_str(),
                      domain.c_str());
        if (!s.send(cut_line(id))) return 0;
    }
    // Formed before the Content-Type, which names the charset of its words.
    std::string mailer;
    if (header && header->XMailer[0])
        mailer = cut_line("X-Mailer: " + encode(header->XMailer, kLineMax - 13, japanese) + "\r\n");
    std::string lines = "MIME-Version: 1.0\r\n";
    lines += japanese ? "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
                      : "Content-Type: text/plain; charset=US-ASCII\r\n";
    lines += "Content-Transfer-Encoding: 7bit\r\n";
    if (!s.send(lines)) return 0;
    if (!mailer.empty() && !s.send(mailer)) return 0;
    if (!s.send("\r\n")) return 0;

    const int total = static_cast<int>(body.size());
    for (std::size_t pos = 0; pos < body.size(); pos += 1024) {
        std::string piece = body.substr(pos, 1024);
        if (!s.send(piece)) return 0;
        stop_asked(static_cast<int>(piece.size()), total, "メール本文送信中....");  // answer not used
    }
    if (!s.send("\r\n.\r\n")) return 0;
    s.set_in_data(false);
    if (!s.expect({250})) return 0;
    if (!s.quit()) return 0;
    return 1;
}

}  // namespace

int ZWSMTP_Send(const char* server, const char* sender, const char* recipients, const MailHeader* header,
                const char* text, int part_size, ZWSMTP_Callback progress) {
    // Everything is checked before the first byte goes out, so a refused
    // mail sends no part at all. Header values go into header lines: a line
    // break would let a value add headers of its own. Addresses go between
    // angle brackets (address_ok), and every byte must reach the server as
    // 7-bit, as the message declares.
    enum Kind { text_only, mailbox, mailbox_list };
    struct Field {
        const char* value;
        const char* name;
        Kind kind;
    };
    std::vector<Field> fields = {{sender, "From:", mailbox}, {recipients, "To:", mailbox_list}};
    if (header)
        fields.insert(fields.end(), {{header->From, "From:", mailbox},
                                     {header->To, "To:", mailbox_list},
                                     {header->Cc, "Cc:", mailbox_list},
                                     {header->Subject, "Subject:", text_only},
                                     {header->ReplyTo, "Reply-To:", mailbox},
                                     {header->XMailer, "X-Mailer:", text_only}});
    for (const auto& f : fields) {
        if (!f.value) continue;
        bool ok = !has_line_break(f.value) && seven_bit(f.value);
        if (ok && f.kind == mailbox) ok = address_ok(split_mailbox(f.value).address);
        if (ok && f.kind == mailbox_list)
            for (const auto& m : split_list(f.value)) ok = ok && address_ok(m.address);
        if (!ok) {
            ZW_SetError(11, __FILE__, __LINE__, "%s", f.name);
            return 0;
        }
    }
    if (text && !seven_bit(text)) {
        ZW_SetError(11, __FILE__, __LINE__, "Mail Text");
        return 0;
    }
    g_progress = progress;
    struct Clear {
        ~Clear() { g_progress = nullptr; }
    } clear;
    if (part_size <= 0) return send_one(server, sender, recipients, header, text, 0);

    if (part_size > kMaxPart) part_size = kMaxPart;
    if (!text || !*text) return send_one(server, sender, recipients, header, text, 1);
    std::vector<std::string> pieces;
    for (std::string_view rest = text; !rest.empty();) {
        std::size_t n = win::whole_chars(rest, static_cast<std::size_t>(part_size));
        if (n == 0) {
            // Not even one character fits: the rest would be lost.
            ZW_SetError(3004, __FILE__, __LINE__, "part size = %d", part_size);
            return 0;
        }
        pieces.emplace_back(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!send_one(server, sender, recipients, header, pieces[i].c_str(), static_cast<int>(i + 1))) return 0;
    return 1;
}
