/*
 * Tests the net layer end to end, mostly against servers on the loopback address, and pins the
 * WinINet, Winsock and RAS style numbers its callers get. Pure functions (error mapping, URL
 * cracking, redaction) are called directly; the HTTP and FTP tests start a Python peer through a
 * fixture, build a session with time-outs, then a request or connection from it. An Error counts
 * as true when something failed, so ASSERT_FALSE on a call means it succeeded. The file of trusted
 * authorities and the service ports are settings that outlive a test, so a test that changes one
 * puts it back before it ends.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "full_listener.h"
#include "held_server.h"
#include "net/dialup.h"
#include "net/error.h"
#include "net/inet.h"
#include "net/socket.h"
#include "peer.h"

namespace {

using net::Error;

// The whole libcurl-to-WinINet table, as callers rely on it.
TEST(NetErrors, CurlFailuresMapToWinInetNumbers) {
    // The verify result matters where curl reports a failed peer verification: that one curl code
    // leads to 12045, 12037, 12038 or 12169 depending on it. The message is a further input: the
    // row with verify 1 has a text about the subject name and expects 12038, the same number as a
    // host name mismatch.
    struct Case {
        int curl;
        long verify;
        int wininet;
        const char* message = "";
    } cases[] = {
        {CURLE_OK, 0, 0},
        {CURLE_OPERATION_TIMEDOUT, 0, 12002},
        {CURLE_COULDNT_RESOLVE_HOST, 0, 12007},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, 12007},
        {CURLE_COULDNT_CONNECT, 0, 12029},
        {CURLE_URL_MALFORMAT, 0, 12005},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, 12006},
        {CURLE_LOGIN_DENIED, 0, 12014},
        {CURLE_ABORTED_BY_CALLBACK, 0, 12017},
        {CURLE_SEND_ERROR, 0, 12030},
        {CURLE_PARTIAL_FILE, 0, 12030},
        {CURLE_RECV_ERROR, 0, 12031},
        {CURLE_GOT_NOTHING, 0, 12152},
        {CURLE_WEIRD_SERVER_REPLY, 0, 12152},
        {CURLE_SSL_CONNECT_ERROR, 0, 12157},
        {CURLE_QUOTE_ERROR, 0, 12003},
        {CURLE_REMOTE_FILE_NOT_FOUND, 0, 12003},
        {CURLE_OUT_OF_MEMORY, 0, 8},
        {CURLE_PEER_FAILED_VERIFICATION, 20, 12045},  // unable to get local issuer
        {CURLE_PEER_FAILED_VERIFICATION, 19, 12045},  // self-signed in chain
        {CURLE_PEER_FAILED_VERIFICATION, 18, 12045},  // self-signed leaf
        {CURLE_PEER_FAILED_VERIFICATION, 10, 12037},  // expired
        {CURLE_PEER_FAILED_VERIFICATION, 9, 12037},   // not yet valid
        {CURLE_PEER_FAILED_VERIFICATION, 62, 12038},  // host name mismatch
        {CURLE_PEER_FAILED_VERIFICATION, 0, 12038},   // chain fine: the name failed
        {CURLE_PEER_FAILED_VERIFICATION, 23, 12169},  // revoked
        {CURLE_PEER_FAILED_VERIFICATION, 1, 12038,
         "SSL: no alternative certificate subject name matches target host name 'x'"},
        {CURLE_SSL_ISSUER_ERROR, 0, 12045},
        {CURLE_SSL_CACERT_BADFILE, 0, 12157},
        {9999, 0, 12004},  // anything unknown is an internal error
    };
    for (const auto& c : cases) {
        Error e = net::make_error(c.curl, c.verify, c.message);
        EXPECT_EQ(e.code, c.wininet) << "curl " << c.curl << " verify " << c.verify;
        // The CURLE_OK row maps to 0 and is not asked for a text; each failure must have one, even
        // where curl gave no message.
        if (c.wininet) {
            EXPECT_STRNE(e.text.c_str(), "") << "curl " << c.curl;
        }
    }
    // Every row of the table leads to a number that has its text.
    for (const auto& m : net::curl_mapping_table())
        if (m.wininet) {
            EXPECT_STRNE(net::error_text(m.wininet), "") << m.curl_code;
        }
}

TEST(NetUrl, CrackKeepsEscapesAndDefaults) {
    // One URL covers several rules: the host keeps its capitals, the missing port becomes 443 from
    // the scheme, %26 stays escaped so it can't turn into a separator, the query stays part of the
    // path, and the fragment is dropped.
    auto u = net::crack_url("https://me:pw@Example.com/a%26b/c?x=%26&y=1#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, net::Scheme::https);
    EXPECT_EQ(u->host, "Example.com");
    EXPECT_EQ(u->port, 443);
    EXPECT_EQ(u->user, "me");
    EXPECT_EQ(u->password, "pw");
    EXPECT_EQ(u->path, "/a%26b/c?x=%26&y=1");

    // A port in the URL wins over the scheme's own, and a URL without a path gets "/", so a
    // request always has something to ask for.
    auto f = net::crack_url("ftp://host:2121");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->scheme, net::Scheme::ftp);
    EXPECT_EQ(f->port, 2121);
    EXPECT_EQ(f->path, "/");

    // A scheme the code doesn't know is not a failure: the URL is still cracked, and the caller
    // has to look at the scheme.
    auto g = net::crack_url("gopher://h/x");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->scheme, net::Scheme::unknown);

    // These give no result at all: nothing to split, no host, a port above 65535, a port that is
    // not a number, and no scheme before the colon.
    for (const char* bad : {"", "no-scheme", "http://", "http://h:99999/", "http://h:x/", "://h/"})
        EXPECT_FALSE(net::crack_url(bad)) << bad;
}

TEST(NetUrl, RedactTakesOutSecrets) {
    // The user and password go together with their "@", while a secret query value becomes *** and
    // its name stays. PIN in capitals is caught too, and the harmless a=1 and b=2 keep their
    // places.
    EXPECT_EQ(net::redact_url("http://u:p@h/x?a=1&PIN=1234&passwd=x&b=2"),
              "http://h/x?a=1&PIN=***&passwd=***&b=2");
    EXPECT_EQ(net::redact_url("http://h/x?a=1"), "http://h/x?a=1");
}

// One peer process serves all tests of this suite, hence the static members. Tests must therefore
// leave the authorities file as SetUpTestSuite set it, or the later HTTPS tests would fail to
// verify the peer.
class HttpPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new peers::Peer("http_peer.py", {peers::scratch_dir("net_http").string()});
        net::set_ca_file(peer_->value("ca"));
    }
    static void TearDownTestSuite() {
        net::set_ca_file("");
        delete peer_;
        peer_ = nullptr;
    }
    // Builds a request that is not sent yet. The port key picks both the port and the protocol:
    // every key but "http" means TLS, so "wrong" does as well. The session is local and ends on
    // return, so the request has to work without it from then on.
    static std::unique_ptr<net::HttpRequest> request(const std::string& verb, const std::string& path,
                                                     const char* port_key = "http", long timeout = 10000,
                                                     const char* host = "127.0.0.1") {
        net::Session s("test");
        for (auto t : {net::Timeout::connect, net::Timeout::send, net::Timeout::receive})
            s.set_timeout(t, timeout);
        net::HttpRequest::Target target;
        target.secure = std::string(port_key) != "http";
        target.host = host;
        target.port = peer_->port(port_key);
        return std::make_unique<net::HttpRequest>(s, target, verb, path);
    }
    // Reads until 0, the end of the body, or a negative count, a failure. A failure adds "<error>"
    // after the bytes that did arrive, so a body cut short never compares equal to a whole one;
    // the cause is in err.
    static std::string read_all(net::HttpRequest& r, Error& err) {
        std::string body;
        char buf[1000];
        long n;
        while ((n = r.read(buf, sizeof buf, err)) > 0) body.append(buf, n);
        if (n < 0) body += "<error>";
        return body;
    }
    static peers::Peer* peer_;
};
peers::Peer* HttpPeer::peer_ = nullptr;

TEST_F(HttpPeer, BodyInPiecesWithAndWithoutLength) {
    // The second path sends no length, which must show as -1 and not as 0, and the body must still
    // arrive whole.
    for (const char* path : {"/bin?len=300000", "/nolen?len=300000"}) {
        auto r = request("GET", path);
        ASSERT_FALSE(r->send()) << path;
        EXPECT_EQ(r->status(), 200);
        EXPECT_EQ(r->content_length(), std::string(path).find("nolen") != std::string::npos ? -1 : 300000) << path;
        Error err;
        std::string body = read_all(*r, err);
        ASSERT_EQ(body.size(), 300000u) << path;
        // Checks a sample of the bytes against the peer's pattern, which repeats every 251 bytes.
        // As 997 is no multiple of 251, the samples fall on different places in it: byte 0 is 1,
        // byte 997 is (6979 + 1) % 251 = 203. A lost or doubled piece would shift the pattern.
        for (std::size_t i = 0; i < body.size(); i += 997)
            ASSERT_EQ(static_cast<unsigned char>(body[i]), (i * 7 + 1) % 251) << path << " at " << i;
    }
}

TEST_F(HttpPeer, HeadersStatusAndPost) {
    auto r = request("POST", "/echo?q=%26x");
    // One call may carry several headers, each ended by CRLF. The peer echoes the request line,
    // the headers, an empty line and the body, which is what the searches below rely on.
    r->add_headers("Accept: text/*\r\nUser-Agent: TFWIRE.dll\r\n");
    r->add_headers("Accept: other\r\n");  // already there: not added twice
    ASSERT_FALSE(r->send("a=1&b=%26"));
    Error err;
    std::string body = read_all(*r, err);
    EXPECT_NE(body.find("POST /echo?q=%26x\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Accept: text/*\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("Accept: other"), std::string::npos) << body;
    EXPECT_NE(body.find("User-Agent: TFWIRE.dll\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\n\na=1&b=%26"), std::string::npos) << body;

    // The answer to a HEAD has no body, yet the length and the modification time must still be
    // read from its headers.
    auto m = request("HEAD", "/text?len=5");
    ASSERT_FALSE(m->send());
    EXPECT_EQ(m->status(), 200);
    EXPECT_EQ(m->content_length(), 5);
    ASSERT_TRUE(m->last_modified());
    EXPECT_EQ(*m->last_modified(), 784111777);

    auto redirect = request("GET", "/redirect");
    ASSERT_FALSE(redirect->send());
    EXPECT_EQ(redirect->status(), 302);  // never followed
    EXPECT_EQ(redirect->header("location"), "/text?len=3");
}

TEST_F(HttpPeer, IdleTimeoutsAreWinInetTimeouts) {
    for (const char* path : {"/slow", "/stall"}) {
        // The 400 ms apply to connecting, sending and receiving alike, so a peer that goes quiet
        // ends the request soon, whichever phase it is in.
        auto r = request("GET", path, "http", 400);
        Error err = r->send();
        // The time-out can strike in two places. If send already failed, err holds it. If the
        // headers came, the body must give its ten bytes first and then fail, and read_all puts
        // that failure in err.
        if (!err) {
            std::string body = read_all(*r, err);
            EXPECT_EQ(body, std::string(10, 'z') + "<error>");
        }
        EXPECT_EQ(err.code, net::kTimeout) << path;
    }
}

TEST_F(HttpPeer, CertificatesAreVerified) {
    auto good = request("GET", "/text?len=4", "https");
    ASSERT_FALSE(good->send());
    Error err;
    EXPECT_EQ(read_all(*good, err), "xxxx");

    // localhost is named in the certificate as well.
    auto named = request("GET", "/text?len=2", "https", 10000, "localhost");
    ASSERT_FALSE(named->send());

    // The authority is the trusted one here, but the certificate doesn't fit the host, so the name
    // error must come and not the one for an unknown authority.
    auto wrong = request("GET", "/text?len=4", "wrong");
    EXPECT_EQ(wrong->send().code, net::kCertNameInvalid);

    // With the system's bundle instead of the peer's authority, the very request that succeeded
    // above must fail as signed by an unknown authority.
    net::set_ca_file("/etc/ssl/certs/ca-certificates.crt");
    auto unknown = request("GET", "/text?len=4", "https");
    EXPECT_EQ(unknown->send().code, net::kInvalidCa);
    net::set_ca_file(peer_->value("ca"));
}

// The trusted authorities are read from their file once, not at every
// handshake (the system's bundle holds some 150 of them), and again once
// the file changed. The test counts the file's opens as the kernel sees
// them.
TEST_F(HttpPeer, TheAuthoritiesAreReadOnceUntilTheirFileChanges) {
    // A copy, so that the test can change the file and count its opens without touching the one
    // the other tests use.
    const std::filesystem::path ca = peers::scratch_dir("net_trust") / "authorities.pem";
    std::filesystem::copy_file(peer_->value("ca"), ca, std::filesystem::copy_options::overwrite_existing);
    net::set_ca_file(ca.string());
    // Non-blocking, so that the read in opens() fails once no event is left and ends its loop
    // instead of hanging. The watch is added after set_ca_file, so an open made by that call
    // itself would not be counted.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, ca.c_str(), IN_OPEN), 0);
    // Counts the opens since its last call and empties the queue in doing so. Events vary in size:
    // each is a header followed by len bytes of name, so the step to the next one must add both.
    auto opens = [&] {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++n;
        return n;
    };
    auto fetch = [&] {
        auto r = request("GET", "/text?len=3", "https");
        Error err = r->send();
        if (err) return std::string("<error ") + std::to_string(err.code) + ">";
        return read_all(*r, err);
    };
    // Read after each request: the kernel joins like events not yet read.
    int read_times = 0;
    // Three handshakes, one open: the first reads the file and the other two must reuse what it
    // read. Counting only after the loop would prove nothing, as three like events could have been
    // joined into one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fetch(), "xxx") << i;
        read_times += opens();
    }
    EXPECT_EQ(read_times, 1);
    // Changed (an authority added at its end): read again, once.
    {
        // An added line break changes the file but not its certificates, so the fetches below must
        // still succeed. The inner block closes the stream, and so writes it out, before the next
        // request.
        std::ofstream more(ca, std::ios::app);
        more << "\n";
    }
    opens();  // the test's own write
    read_times = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fetch(), "xxx") << i;
        read_times += opens();
    }
    EXPECT_EQ(read_times, 1);
    ::close(watch);
    net::set_ca_file(peer_->value("ca"));
}

// Whether a byte of a request may have left: never before its connection
// stood, TLS handshake and all (a server that takes the connection and
// never answers the handshake, a certificate refused); from then on always,
// answered or not (a server that holds its answer).
TEST_F(HttpPeer, ARequestMayHaveLeftOnlyOnceItsConnectionStood) {
    testsupport::HeldServer held;
    // Each row is one request over TLS; left is what request_may_have_left() must answer after
    // send. The first and third rows end with the same 12002, so the error code alone can't tell
    // whether the request went out.
    struct Row {
        const char* what;
        int port;
        const char* path;
        int code;
        bool left;
    } rows[] = {
        {"a handshake never answered", held.port(), "/", 12002, false},
        {"a certificate refused", peer_->port("wrong"), "/text?len=4", 12038, false},
        {"an answer held", peer_->port("https"), "/slow", 12002, true},
        {"an answer", peer_->port("https"), "/text?len=4", 0, true},
    };
    for (const Row& r : rows) {
        net::Session s("test");
        for (auto t : {net::Timeout::connect, net::Timeout::send, net::Timeout::receive}) s.set_timeout(t, 600);
        net::HttpRequest q(s, {true, "127.0.0.1", r.port, "", ""}, "GET", r.path);
        EXPECT_EQ(q.send().code, r.code) << r.what;
        EXPECT_EQ(q.request_may_have_left(), r.left) << r.what;
    }
    // Only the first row goes to this server, so a count of 1 also shows that the failed handshake
    // was not tried again on a new connection.
    EXPECT_EQ(held.accepted(), 1);
}

TEST(NetHttp, RefusedAndUnresolved) {
    // Binding a UDP socket to port 0 lets the system choose a free port, which getsockname then
    // reads. UDP and TCP ports are separate, so a TCP connect to that number is refused at once.
    int fd = -1;
    in_addr lo{htonl(INADDR_LOOPBACK)};
    ASSERT_EQ(net::open_udp(fd, lo, 0), 0);  // a port surely without a TCP listener
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    net::Session s("test");
    net::HttpRequest r(s, {false, "127.0.0.1", ntohs(sa.sin_port), "", ""}, "GET", "/");
    EXPECT_EQ(r.send().code, net::kCannotConnect);
    EXPECT_FALSE(r.request_may_have_left());
    net::close_socket(fd);
    // The .invalid domain is reserved and never resolves, so this fails at the name look-up,
    // before any connection.
    net::HttpRequest n(s, {false, "no-such-host.invalid", 80, "", ""}, "GET", "/");
    EXPECT_EQ(n.send().code, net::kNameNotResolved);
}

TEST(NetSocket, ConnectHasATimeout) {
    // The constructor does the work: it connects up to eight fillers, 300 ms each, and stops at
    // the first that fails. last would be 0 if all of them got through and -1 if the set-up
    // failed, so only a real time-out passes.
    nettest::FullListener full;
    EXPECT_EQ(full.last, net::kWsaTimedOut);
}

TEST(NetSocket, ServicePortsAndResolution) {
    // An unknown service gives the caller's fallback, 4321. A port that was set wins over it, and
    // setting -1 takes that away again, which also leaves the table as other tests expect it.
    EXPECT_EQ(net::service_port("no-such-service", "tcp", 4321), 4321);
    net::set_service_port("no-such-service", "tcp", 1234);
    EXPECT_EQ(net::service_port("no-such-service", "tcp", 4321), 1234);
    net::set_service_port("no-such-service", "tcp", -1);
    EXPECT_EQ(net::service_port("no-such-service", "tcp", 4321), 4321);
    in_addr a{};
    EXPECT_EQ(net::resolve_ipv4("127.0.0.1", a), 0);
    EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(net::resolve_ipv4("no-such-host.invalid", a), net::kWsaHostNotFound);
}

TEST(NetDialup, StandInHasNoEntriesAndNoConnection) {
    // Both lists start with an entry and the handle below starts at 7, so the checks for empty
    // lists and for 0 show that the calls wrote their results and did not just leave them alone.
    std::vector<std::string> names{"x"};
    std::vector<net::DialHandle> active{1};
    EXPECT_EQ(net::dialup().entries(names), net::kRasOk);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(net::dialup().connections(active), net::kRasOk);
    EXPECT_TRUE(active.empty());
    net::DialParams p{"entry", "", "", ""};
    net::DialHandle h = 7;
    EXPECT_NE(net::dialup().dial(p, h), net::kRasOk);
    EXPECT_EQ(h, 0u);
}

// Unlike the HTTP fixture, this one gives each test its own peer and files, since the tests
// create, rename and delete. ftp_ is set up but not connected: a test that uses it calls connect
// first.
class FtpPeer : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = peers::scratch_dir("net_ftp");
        std::filesystem::create_directories(root_ / "sub");
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the peer starts. Its 10 bytes are the size the tests expect.
        std::ofstream(root_ / "sub" / "a.txt") << "hello ftp\n";
        peer_ = std::make_unique<peers::Peer>("ftp_peer.py", std::vector<std::string>{root_.string()});
        net::Session s("test");
        for (auto t : {net::Timeout::connect, net::Timeout::receive, net::Timeout::data_receive,
                       net::Timeout::data_send})
            s.set_timeout(t, 10000);
        ftp_ = std::make_unique<net::FtpConnection>(s, "127.0.0.1", peer_->port(), "user", "secret", true);
    }
    std::filesystem::path root_;
    // Declared before ftp_ and so destroyed after it: the connection is gone before its server is.
    std::unique_ptr<peers::Peer> peer_;
    std::unique_ptr<net::FtpConnection> ftp_;
};

TEST_F(FtpPeer, DirectoriesAndFiles) {
    ASSERT_FALSE(ftp_->connect());
    std::string dir;
    ASSERT_FALSE(ftp_->pwd(dir));
    EXPECT_EQ(dir, "/");
    ASSERT_FALSE(ftp_->cd("sub"));
    ASSERT_FALSE(ftp_->pwd(dir));
    EXPECT_EQ(dir, "/sub");
    // A refused change must leave the directory as it was: the names from here on are still
    // relative to /sub.
    EXPECT_EQ(ftp_->cd("nowhere").code, net::kExtendedError);

    long long size = 0;
    ASSERT_FALSE(ftp_->size("a.txt", size));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(ftp_->size("none.txt", size).code, net::kExtendedError);

    Error err;
    auto in = ftp_->open_read("a.txt", true, err);
    ASSERT_TRUE(in) << err.code;
    char buf[64];
    long n = in->read(buf, sizeof buf, err);
    EXPECT_EQ(std::string(buf, n), "hello ftp\n");
    // The file fits in the first read, so the second gives 0, the end and not an error.
    EXPECT_EQ(in->read(buf, sizeof buf, err), 0);
    EXPECT_FALSE(in->close());
    in.reset();
    EXPECT_FALSE(ftp_->open_read("none.txt", true, err));
    EXPECT_EQ(err.code, net::kExtendedError);

    auto out = ftp_->open_write("b.bin", true, err);
    ASSERT_TRUE(out) << err.code;
    // Steps of 13 run through all 256 byte values, line breaks and zero among them, so any
    // conversion on the way would show. The two writes split the data at 30000, and each must take
    // its whole piece.
    std::string data(70000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    EXPECT_EQ(out->write(data.data(), 30000, err), 30000);
    EXPECT_EQ(out->write(data.data() + 30000, 40000, err), 40000);
    // The upload is closed and its object gone before the file is read from disk; until then its
    // last bytes need not have arrived.
    EXPECT_FALSE(out->close());
    out.reset();
    std::ifstream f(root_ / "sub" / "b.bin", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(got, data);

    ASSERT_FALSE(ftp_->mkdir("new"));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "sub" / "new"));
    ASSERT_FALSE(ftp_->rename("b.bin", "new/c.bin"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "sub" / "new" / "c.bin"));
    std::vector<std::string> names;
    ASSERT_FALSE(ftp_->list(names));
    // The server may list names in any order, so they are sorted before comparing. b.bin is
    // missing because the rename moved it into new.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "new"}));
    // The file goes first, so that rmdir meets an empty directory. The second rmdir then shows
    // that a missing one is reported as an error.
    ASSERT_FALSE(ftp_->remove("new/c.bin"));
    ASSERT_FALSE(ftp_->rmdir("new"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "sub" / "new"));
    EXPECT_EQ(ftp_->rmdir("new").code, net::kExtendedError);
}

TEST_F(FtpPeer, WrongPasswordIsRefused) {
    net::Session s("test");
    net::FtpConnection bad(s, "127.0.0.1", peer_->port(), "user", "wrong", true);
    EXPECT_EQ(bad.connect().code, net::kIncorrectPassword);
}

TEST_F(FtpPeer, ActiveMode) {
    net::Session s("test");
    // The last argument is false here and true in the fixture: in active mode the server opens the
    // data connection back to the client. This connection starts in the root, hence the path with
    // sub/.
    net::FtpConnection active(s, "127.0.0.1", peer_->port(), "user", "secret", false);
    ASSERT_FALSE(active.connect());
    Error err;
    auto in = active.open_read("sub/a.txt", false, err);
    ASSERT_TRUE(in) << err.code << err.text;
    char buf[64];
    long n = in->read(buf, sizeof buf, err);
    // A failed read gives a negative count, which as a string length would become huge and throw.
    // Clamped to 0 it gives an empty string, and the test fails with a plain mismatch.
    EXPECT_EQ(std::string(buf, std::max(n, 0L)), "hello ftp\n");
}

// A name with a line break would end its command and start another: the
// connection refuses it (87) and sends nothing.
TEST_F(FtpPeer, NamesWithLineBreaksAreRefused) {
    ASSERT_FALSE(ftp_->connect());
    ASSERT_FALSE(ftp_->cd("sub"));
    // The zero byte needs this constructor, because a string made from the literal "\0" would be
    // empty.
    const std::string breaks[] = {"\r\n", "\n", "\r", std::string(1, '\0')};
    for (const auto& brk : breaks) {
        // Sent as it stands, cd with the first of these would go out as two lines, the second
        // being "DELE a.txt", and the server would delete the file. Each operation that takes a
        // name is tried, rename with the bad name on either side.
        const std::string evil = "x" + brk + "DELE a.txt";
        long long size = 0;
        Error err;
        const Error errors[] = {ftp_->cd(evil),          ftp_->mkdir(evil),         ftp_->rmdir(evil),
                                ftp_->remove(evil),      ftp_->rename("a.txt", evil), ftp_->rename(evil, "y"),
                                ftp_->size(evil, size)};
        for (const auto& e : errors) EXPECT_EQ(e.code, net::kInvalidParameter);
        EXPECT_FALSE(ftp_->open_read(evil, true, err));
        EXPECT_EQ(err.code, net::kInvalidParameter);
        // Cleared, so that the code checked below must come from open_write and not be left over
        // from open_read.
        err = {};
        EXPECT_FALSE(ftp_->open_write(evil, true, err));
        EXPECT_EQ(err.code, net::kInvalidParameter);
    }
    net::Session s("test");
    // The user name goes into a command as well, so connect must refuse it in the same way.
    net::FtpConnection bad(s, "127.0.0.1", peer_->port(), "user\r\nDELE sub/a.txt", "secret", true);
    EXPECT_EQ(bad.connect().code, net::kInvalidParameter);
    // One entry left in sub means that nothing was deleted or created. The size call after it uses
    // the same connection as the refused names, so it also shows that commands and replies are
    // still in step.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "sub"), {}), 1);
    long long size = 0;
    ASSERT_FALSE(ftp_->size("a.txt", size));
    EXPECT_EQ(size, 10);
}

// Dot segments are the server's: "../a.txt" from the root's "sub/x" is sub/a.txt.
TEST_F(FtpPeer, DotDotIsSentAsWritten) {
    ASSERT_FALSE(ftp_->connect());
    // Two files of the same name tell the cases apart: "../a.txt" from /sub/x is the one saying
    // "hello ftp", whereas a client that dropped the dots would get "wrong one".
    std::filesystem::create_directories(root_ / "sub" / "x");
    std::ofstream(root_ / "sub" / "x" / "a.txt") << "wrong one\n";
    ASSERT_FALSE(ftp_->cd("sub/x"));
    Error err;
    auto in = ftp_->open_read("../a.txt", true, err);
    ASSERT_TRUE(in) << err.code << err.text;
    char buf[64];
    long n = in->read(buf, sizeof buf, err);
    EXPECT_EQ(std::string(buf, std::max(n, 0L)), "hello ftp\n");
}

}  // namespace
