/*
 * Runs FTP through libcurl: single commands, name listings, and files read or written piece by
 * piece. Each operation resets the connection's one easy handle, sets it up again and drives a
 * Transfer on the connection's multi handle, so an operation must be over before the next one
 * starts. The current directory is kept in cwd_ and, unless empty, sent as a CWD ahead of the
 * operation's own work, so it survives a new login. An open FtpFile holds the handle and the quote
 * list until it is closed, and it points back to its connection, which must outlive it.
 */
#include <cctype>
#include <cstdio>

#include "net/inet.h"
#include "transfer.h"

namespace net {
namespace {

// Percent-encodes what could be read as URL syntax, so that it reaches the server as part of the
// name: "a b#1" becomes "a%20b%231". Slashes stay as they are.
std::string escape_path(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char is outside what isalnum accepts, and its shifted
    // value would index before the start of hex.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The directory of a 257 reply: between the first quote and its closing
// quote, doubled quotes standing for one.
bool parse_257(const std::string& line, std::string& dir) {
    if (line.rfind("257", 0) != 0) return false;
    auto q = line.find('"');
    if (q == std::string::npos) return false;
    dir.clear();
    // A doubled quote is taken as one and skipped as a pair, so 257 "/a""b" yields /a"b; a single
    // quote ends the name. Running off the line without a closing quote counts as no match.
    for (auto i = q + 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                dir += '"';
                ++i;
                continue;
            }
            return true;
        }
        dir += line[i];
    }
    return false;
}

// The server's last reply as the text of a refusal.
Error refusal(const std::vector<std::string>& replies) {
    // The code stays the one for CURLE_QUOTE_ERROR; only the text is replaced. The search runs
    // from the back to find the latest 4xx or 5xx line, so "550 No such file" wins over earlier
    // replies. With no such line the general text stays.
    Error e = make_error(CURLE_QUOTE_ERROR);
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        if (it->size() >= 3 && (*it)[0] >= '4' && (*it)[0] <= '5') {
            e.text = *it;
            break;
        }
    }
    return e;
}

// The start of a transfer's command list: a CWD to the current directory.
curl_slist* cwd_list(const std::string& cwd) {
    // An empty cwd gives a null list, so no CWD is sent and the login directory applies. libcurl
    // copies the string, so the temporary may go; the caller frees the list.
    return cwd.empty() ? nullptr : curl_slist_append(nullptr, ("CWD " + cwd).c_str());
}

}  // namespace

// A line break in a name would end the command and turn the rest into a second one, and a NUL
// would cut it short in c_str(). The explicit length 3 is what puts the NUL into the searched set.
bool ftp_name_ok(std::string_view name) {
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Nothing goes over the network yet. Port 0 stands for 21. Either handle may be null if libcurl
// could not create it; the operations check for that before they use them.
FtpConnection::FtpConnection(const Session& session, std::string host, int port, std::string user,
                             std::string password, bool passive)
    : timeouts_(session), host_(std::move(host)), user_(std::move(user)),
      password_(std::move(password)), port_(port ? port : 21), passive_(passive) {
    global_init();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
}

FtpConnection::~FtpConnection() {
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string FtpConnection::url_for(const std::string& name) const {
    // The name goes to the server as written (no CWD of libcurl's own).
    return "ftp://" + host_ + ":" + std::to_string(port_) + "/" + escape_path(name);
}

void FtpConnection::setup(void* handle) const {
    CURL* easy = static_cast<CURL*>(handle);
    // The reset drops what the previous operation set, such as NOBODY, UPLOAD or DIRLISTONLY, but
    // keeps live connections, so the next operation can go on with the same login.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy_list());
    curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // "../x" is the server's to resolve; libcurl would take the dot segments
    // out of the URL and fetch or write another file.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.timeout(Timeout::connect));
    // This option takes whole seconds, so the milliseconds are rounded up: 1500 becomes 2, and 0
    // becomes 1 through the lower bound.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     std::max(1L, (timeouts_.timeout(Timeout::receive) + 999) / 1000));
    // Asks for active mode, where the server connects back; "-" lets libcurl pick the local
    // address.
    if (!passive_) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
}

bool FtpConnection::login_ok() const { return ftp_name_ok(user_) && ftp_name_ok(password_); }

// Checks all commands before sending any, then runs them in order after the CWD; libcurl stops at
// the first one the server refuses. replies is filled on a failed run too, but not when a check
// turns the call down beforehand.
Error FtpConnection::command(std::vector<std::string> cmds, std::vector<std::string>* replies) {
    if (!easy_ || !multi_) return make_error(CURLE_OUT_OF_MEMORY);
    if (!login_ok()) return make_error(CURLE_BAD_FUNCTION_ARGUMENT);
    for (const auto& c : cmds)
        if (!ftp_name_ok(c)) return make_error(CURLE_BAD_FUNCTION_ARGUMENT);
    CURL* easy = static_cast<CURL*>(easy_);
    setup(easy);
    curl_slist* list = cwd_list(cwd_);
    for (const auto& c : cmds) list = curl_slist_append(list, c.c_str());
    std::string url = url_for("");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Without this, the URL's closing slash would make libcurl list the directory after the
    // commands.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, list);
    Transfer t(easy, false, static_cast<CURLM*>(multi_), Transfer::Kind::ftp_command,
               timeouts_.timeout(Timeout::receive));
    t.start();
    // The condition is never true, so the pump goes on until the transfer itself ends.
    t.pump([] { return false; });
    // libcurl keeps only the pointer to the list, so the option is cleared before the list is
    // freed.
    curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    if (replies) *replies = t.header_lines();
    if (t.result() == CURLE_QUOTE_ERROR) return refusal(t.header_lines());
    return t.error();
}

Error FtpConnection::connect() {
    std::vector<std::string> replies;
    // A directory left from an earlier connect must not be sent as a CWD ahead of this PWD.
    cwd_.clear();
    if (Error e = command({"PWD"}, &replies)) return e;
    for (const auto& r : replies)
        if (parse_257(r, cwd_)) break;
    return {};
}

// A relative dir is resolved by the server against cwd_, which command sends first: with cwd_
// "/pub" and dir "a" the server sees CWD /pub, CWD a, PWD, and cwd_ becomes "/pub/a". If the
// server refuses, cwd_ keeps its old value.
Error FtpConnection::cd(const std::string& dir) {
    std::vector<std::string> replies;
    if (Error e = command({"CWD " + dir, "PWD"}, &replies)) return e;
    // Searched from the back because libcurl asks for the directory itself at login, so an older
    // 257 line may come first.
    for (auto it = replies.rbegin(); it != replies.rend(); ++it)
        if (parse_257(*it, cwd_)) break;
    return {};
}

// Asks the server and leaves cwd_ alone. Unlike cd, it treats a missing or unreadable 257 reply as
// an error.
Error FtpConnection::pwd(std::string& dir) {
    std::vector<std::string> replies;
    if (Error e = command({"PWD"}, &replies)) return e;
    for (auto it = replies.rbegin(); it != replies.rend(); ++it)
        if (parse_257(*it, dir)) return {};
    return make_error(CURLE_WEIRD_SERVER_REPLY);
}

Error FtpConnection::mkdir(const std::string& dir) { return command({"MKD " + dir}); }
Error FtpConnection::rmdir(const std::string& dir) { return command({"RMD " + dir}); }
Error FtpConnection::remove(const std::string& name) { return command({"DELE " + name}); }
// RNTO is only valid right after RNFR in the same session, so both go in one command call.
Error FtpConnection::rename(const std::string& from, const std::string& to) {
    return command({"RNFR " + from, "RNTO " + to});
}

Error FtpConnection::size(const std::string& name, long long& bytes) {
    std::vector<std::string> replies;
    if (Error e = command({"TYPE I", "SIZE " + name}, &replies)) return e;
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        if (it->rfind("213 ", 0) == 0) {
            // Skips the four characters of "213 ", so "213 1024" gives 1024. bytes is left alone
            // when no such reply is found.
            bytes = std::strtoll(it->c_str() + 4, nullptr, 10);
            return {};
        }
    }
    return make_error(CURLE_WEIRD_SERVER_REPLY);
}

Error FtpConnection::list(std::vector<std::string>& names) {
    names.clear();
    if (!easy_ || !multi_) return make_error(CURLE_OUT_OF_MEMORY);
    if (!login_ok()) return make_error(CURLE_BAD_FUNCTION_ARGUMENT);
    CURL* easy = static_cast<CURL*>(easy_);
    setup(easy);
    curl_slist* list = cwd_list(cwd_);
    std::string url = url_for("");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, list);
    Transfer t(easy, false, static_cast<CURLM*>(multi_), Transfer::Kind::ftp_read,
               timeouts_.timeout(Timeout::data_receive));
    t.start();
    std::string text;
    char buf[4096];
    Error ignored;  // the transfer's outcome is read below
    // Both the end (0) and a failure (-1) leave the loop; which one it was is asked of the
    // transfer afterwards.
    for (long n; (n = t.read(buf, sizeof buf, ignored)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    if (t.result() == CURLE_QUOTE_ERROR) return refusal(t.header_lines());
    if (Error e = t.error()) return e;
    // Splits at line feeds, drops one trailing carriage return and skips blank lines. A last line
    // without a line feed still counts: "a\r\nb" gives "a" and "b".
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
        if (eol == std::string::npos) break;
        pos = eol + 1;
    }
    return {};
}

// Starts the transfer of one file, after a CWD to the current directory;
// the CWD list stays in quote_ until the file is done with.
std::unique_ptr<Transfer> FtpConnection::start_file(const std::string& name, bool binary,
                                                    bool upload) {
    // Relies on the caller having checked the handles, the login and the name.
    CURL* easy = static_cast<CURL*>(easy_);
    setup(easy);
    curl_slist* list = cwd_list(cwd_);
    quote_ = list;
    std::string url = url_for(name);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (upload) curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, list);
    auto t = std::make_unique<Transfer>(
        easy, false, static_cast<CURLM*>(multi_),
        upload ? Transfer::Kind::ftp_write : Transfer::Kind::ftp_read,
        timeouts_.timeout(upload ? Timeout::data_send : Timeout::data_receive));
    t->start();
    return t;
}

std::unique_ptr<FtpFile> FtpConnection::open_read(const std::string& name, bool binary, Error& err) {
    if (!easy_ || !multi_) {
        err = make_error(CURLE_OUT_OF_MEMORY);
        return nullptr;
    }
    if (!login_ok() || !ftp_name_ok(name)) {
        err = make_error(CURLE_BAD_FUNCTION_ARGUMENT);
        return nullptr;
    }
    auto t = start_file(name, binary, false);
    Transfer* raw = t.get();
    // Waits for the first bytes or the end, so a missing file is reported here and not by the
    // first read. An empty file ends well with nothing buffered and still gives an FtpFile.
    raw->pump([raw] { return raw->buffered() > 0; });
    if (raw->done() && raw->result() != CURLE_OK) {
        CURLcode r = raw->result();
        // For these codes the server has answered, so its own reply line is the better text;
        // timeouts and broken connections keep the mapped one.
        err = r == CURLE_QUOTE_ERROR || r == CURLE_REMOTE_FILE_NOT_FOUND || r == CURLE_FTP_COULDNT_RETR_FILE
                  ? refusal(raw->header_lines())
                  : raw->error();
        // No FtpFile takes over the quote list on this path, so it is freed here.
        release_quote();
        return nullptr;
    }
    return std::make_unique<FtpFile>(std::move(t), this);
}

std::unique_ptr<FtpFile> FtpConnection::open_write(const std::string& name, bool binary, Error& err) {
    if (!easy_ || !multi_) {
        err = make_error(CURLE_OUT_OF_MEMORY);
        return nullptr;
    }
    if (!login_ok() || !ftp_name_ok(name)) {
        err = make_error(CURLE_BAD_FUNCTION_ARGUMENT);
        return nullptr;
    }
    auto t = start_file(name, binary, true);
    Transfer* raw = t.get();
    // Waits until the upload is under way, so a refused name or directory shows up before the
    // caller writes data.
    raw->pump([raw] { return raw->upload_started(); });
    if (raw->done() && raw->result() != CURLE_OK) {
        err = raw->result() == CURLE_UPLOAD_FAILED || raw->result() == CURLE_QUOTE_ERROR
                  ? refusal(raw->header_lines())
                  : raw->error();
        release_quote();
        return nullptr;
    }
    return std::make_unique<FtpFile>(std::move(t), this);
}

// Does nothing if the list is already gone. The option is cleared first so the handle does not
// keep a pointer to freed memory.
void FtpConnection::release_quote() {
    if (!quote_) return;
    curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(static_cast<curl_slist*>(quote_));
    quote_ = nullptr;
}

FtpFile::FtpFile(std::unique_ptr<Transfer> t, FtpConnection* owner) : t_(std::move(t)), owner_(owner) {}

// An error from this close is lost, so a caller that needs to know whether an upload succeeded
// must call close() itself.
FtpFile::~FtpFile() { close(); }

long FtpFile::read(char* buffer, std::size_t n, Error& err) {
    if (closed_) {
        err = make_error(CURLE_FAILED_INIT);
        return -1;
    }
    return t_->read(buffer, n, err);
}

long FtpFile::write(const char* data, std::size_t n, Error& err) {
    if (closed_) {
        err = make_error(CURLE_FAILED_INIT);
        return -1;
    }
    Transfer* t = t_.get();
    t->push(data, n);
    // Blocks until the pushed bytes are taken or the transfer ends; the count returned is short if
    // it ended well with some left over.
    t->pump([t] { return t->unsent() == 0; });
    if (t->done() && t->result() != CURLE_OK) {
        err = t->error();
        return -1;
    }
    return static_cast<long>(n - t->unsent());
}

// Only the first call does the work and reports its outcome; later calls return no error.
Error FtpFile::close() {
    if (closed_) return {};
    closed_ = true;
    Error e;
    Transfer* t = t_.get();
    t->finish_upload();
    // The server confirms an upload only after the end of the data, so the transfer is pumped to
    // its end to get that answer. A read is not pumped: it reports its result if it is done, and
    // no error if it was stopped half-way.
    if (t->upload_started()) {
        t->pump([] { return false; });
        e = t->result() == CURLE_UPLOAD_FAILED ? refusal(t->header_lines()) : t->error();
    } else if (t->done()) {
        e = t->error();
    }
    t_.reset();  // a read stopped half-way drops its data connection
    // Comes after the transfer is destroyed, since the handle may use the list until then.
    if (owner_) owner_->release_quote();
    return e;
}

}  // namespace net
