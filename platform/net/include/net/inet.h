#pragma once
// The internet-session layer: a session with its five time-outs, HTTP and
// HTTPS requests read in pieces, and FTP connections, carried by libcurl.
// Certificates are always verified; redirections are never followed.
// Failures come back as net::Error with WinINet numbers (net/error.h).
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/error.h"

namespace net {

// WinINet's scheme numbers, which the callers keep in their handles.
enum class Scheme : int { unknown = 0, ftp = 1, http = 3, https = 4 };

struct Url {
    Scheme scheme = Scheme::unknown;
    std::string scheme_text;   // as written, lower case
    std::string host;
    int port = 0;              // the scheme's default when none is written
    std::string user, password;
    std::string path;          // path and query as written ("/" when empty)
};

// Splits an absolute URL. %-escapes are left as they are: the path is sent
// exactly as the caller wrote it. Null when the text is not a URL.
std::optional<Url> crack_url(std::string_view url);

// The URL for an error text: user and password taken out, and the values of
// query terms that look like secrets (pass, pwd, pin) masked.
std::string redact_url(std::string_view url);

// True when the text can go into one FTP command line: a CR, LF or NUL in it
// would end the command and make the rest a command of its own.
bool ftp_name_ok(std::string_view name);

// Replaces the trusted certificate authorities (a PEM file); an empty path
// goes back to the system's bundle. Process-wide.
void set_ca_file(const std::string& pem_path);

enum class Timeout { connect, send, receive, data_send, data_receive };

class Session {
public:
    explicit Session(std::string agent) : agent_(std::move(agent)) {}
    const std::string& agent() const { return agent_; }
    void set_timeout(Timeout which, long ms) { t_[static_cast<int>(which)] = ms; }
    void set_timeouts(long ms) {
        for (long& t : t_) t = ms;
    }
    long timeout(Timeout which) const { return t_[static_cast<int>(which)]; }

private:
    std::string agent_;
    long t_[5] = {60000, 60000, 60000, 60000, 60000};
};

class Transfer;

// One HTTP request: open, add headers, send, read the status and headers,
// read the body in pieces.
class HttpRequest {
public:
    struct Target {
        bool secure = false;
        std::string host;
        int port = 0;
        std::string user, password;  // HTTP basic authentication when a user is given
    };
    HttpRequest(const Session& session, Target target, std::string verb, std::string object);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    void set_timeout(Timeout which, long ms) { timeouts_.set_timeout(which, ms); }

    // Adds "Name: value" lines (several may be given, each ended by CR LF)
    // unless the request carries that header already.
    void add_headers(std::string_view lines);
    bool has_header(std::string_view name) const;

    // Sends the request with the body and waits for the reply's status line
    // and headers. May be called again after a failure.
    Error send(std::string_view body = {});

    int status() const;
    long long content_length() const;            // -1 when absent
    std::string header(std::string_view name) const;  // "" when absent
    std::optional<std::time_t> last_modified() const;

    // Reads up to n bytes of the body; 0 at its end, -1 with err on failure.
    long read(char* buffer, std::size_t n, Error& err);

    // Whether a byte of the last send's request may have left this machine:
    // false only while its connection never got as far as the request
    // (no connection, a TLS handshake that failed or never ended), true from
    // the moment the request is about to be written.
    bool request_may_have_left() const;

private:
    Session timeouts_;
    Target target_;
    std::string verb_, object_;
    std::vector<std::string> headers_;
    std::unique_ptr<Transfer> transfer_;
};

// The whole body of a GET of an http or https address (UTF-8), every
// time-out timeout_ms: none when it failed, with why in error when given
// (the network's words and code, "... [CODE=12002]", or the server's status,
// "HTTP 404"; "" for an address of another scheme or a body past
// max_bytes, of which no more is read), and its Content-Type in
// content_type when given.
std::optional<std::string> get_body(std::string_view url, long timeout_ms, std::size_t max_bytes,
                                    std::string* error = nullptr, std::string* content_type = nullptr);

// A stream over one remote FTP file, for reading or writing.
class FtpConnection;
class FtpFile {
public:
    FtpFile(std::unique_ptr<Transfer> t, FtpConnection* owner);
    ~FtpFile();
    long read(char* buffer, std::size_t n, Error& err);          // 0 at the end
    long write(const char* data, std::size_t n, Error& err);
    // Ends the transfer (an upload is completed); reports its outcome.
    Error close();

private:
    std::unique_ptr<Transfer> t_;
    FtpConnection* owner_;
    bool closed_ = false;
};

// A logged-in FTP control connection. Names are taken relative to the
// current directory that cd moves and sent as written, ".." included. A name,
// user or password that ftp_name_ok refuses fails with kInvalidParameter
// before anything is sent.
class FtpConnection {
public:
    FtpConnection(const Session& session, std::string host, int port, std::string user,
                  std::string password, bool passive);
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    Error connect();
    // A refusal by the server is kExtendedError with the server's reply.
    Error cd(const std::string& dir);
    Error pwd(std::string& dir);
    Error mkdir(const std::string& dir);
    Error rmdir(const std::string& dir);
    Error rename(const std::string& from, const std::string& to);
    Error remove(const std::string& name);
    Error size(const std::string& name, long long& bytes);
    Error list(std::vector<std::string>& names);  // names in the current directory
    std::unique_ptr<FtpFile> open_read(const std::string& name, bool binary, Error& err);
    std::unique_ptr<FtpFile> open_write(const std::string& name, bool binary, Error& err);

private:
    friend class FtpFile;
    Error command(std::vector<std::string> cmds, std::vector<std::string>* replies = nullptr);
    bool login_ok() const;
    std::string url_for(const std::string& name) const;
    void setup(void* easy) const;
    std::unique_ptr<Transfer> start_file(const std::string& name, bool binary, bool upload);
    void release_quote();

    Session timeouts_;
    std::string host_, user_, password_;
    int port_;
    bool passive_;
    std::string cwd_;
    // Kept for the connection's life: the multi handle owns the cache that
    // holds the control connection.
    void* easy_ = nullptr;
    void* multi_ = nullptr;
    void* quote_ = nullptr;  // the command list of the open file's transfer
};

}  // namespace net
