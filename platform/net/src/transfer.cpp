/*
 * Runs one libcurl transfer inside the caller's own thread. start hooks up the callbacks, and pump
 * then performs the network work until the caller's condition holds or the transfer ends. Received
 * bytes pass from on_write through in_ to take, while upload bytes pass from push through out_ to
 * on_read. When a buffer is full or empty the callback pauses libcurl, and the caller's next take,
 * push or finish_upload resumes it. The monotonic clock and the shared CA and proxy settings are
 * kept here too.
 */
#include "transfer.h"

#include "net/stop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace net {
namespace {

// A reader that falls behind makes the transfer pause at this much.
constexpr std::size_t kMaxBuffered = 256 * 1024;

std::mutex g_ca_mutex;
std::string g_ca_file;

}  // namespace

long long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 2 s and 345,678,901 ns give 2345.
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void set_ca_file(const std::string& pem_path) {
    std::lock_guard lock(g_ca_mutex);
    g_ca_file = pem_path;
}

std::string ca_file() {
    std::lock_guard lock(g_ca_mutex);
    return g_ca_file;
}

const char* no_proxy_list() {
    // Loopback never goes through a proxy, whatever the environment says.
    static const std::string list = [] {
        std::string s = "localhost,127.0.0.1,::1";
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            if (const char* v = std::getenv(name); v && *v) {
                s += ',';
                s += v;
                break;
            }
        }
        return s;
    }();
    return list.c_str();
}

Transfer::Transfer(CURL* easy, bool own_easy, CURLM* multi, Kind kind, long idle_ms)
    : easy_(easy), own_easy_(own_easy), multi_(multi), own_multi_(multi == nullptr), kind_(kind),
      idle_ms_(idle_ms) {
    // This may give null, which start turns into a failed transfer.
    if (own_multi_) multi_ = curl_multi_init();
}

Transfer::~Transfer() {
    // The easy handle must leave the multi handle before either is cleaned up.
    if (added_) curl_multi_remove_handle(multi_, easy_);
    // A borrowed easy handle outlives this object, so it must not keep pointing at message_.
    if (!own_easy_) curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);
    if (own_easy_) curl_easy_cleanup(easy_);
    if (own_multi_) curl_multi_cleanup(multi_);
}

void Transfer::start() {
    message_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, message_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::on_request);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    if (kind_ == Kind::ftp_write) {
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Transfer::on_read);
        curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    }
    if (multi_ == nullptr || curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        // The failure is kept as the result, so pump returns at once and callers find it through
        // error().
        end(CURLE_OUT_OF_MEMORY);
        return;
    }
    added_ = true;
}

// Also ends transfers libcurl still has running, after a stop or an idle time-out; removing the
// handle breaks them off.
void Transfer::end(CURLcode code) {
    done_ = true;
    result_ = code;
    if (added_) {
        curl_multi_remove_handle(multi_, easy_);
        added_ = false;
    }
}

void Transfer::pump(const std::function<bool()>& ready) {
    touch();  // idle time counts only while somebody waits
    // ready() is asked before any network work, so bytes already buffered are handed out without
    // waiting.
    while (!done_ && !ready()) {
        // The thread's stop ends the transfer as libcurl's own abort would.
        if (stop_requested()) {
            end(CURLE_ABORTED_BY_CALLBACK);
            break;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
            // The result is copied into the call before end removes the handle, after which m is
            // no longer valid.
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) end(m->data.result);
        }
        if (done_ || ready()) break;

        if (!connected_) {
            // Before the request goes out the connect time-out rules (libcurl's).
            curl_off_t pre = 0;
            curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pre);
            if (pre > 0) {
                connected_ = true;
                // The idle clock starts afresh here, so time spent connecting does not count
                // against idle_ms_.
                touch();
            }
        }
        long waited = static_cast<long>(monotonic_ms() - last_activity_);
        if (connected_ && idle_ms_ > 0 && waited >= idle_ms_) {
            end(CURLE_OPERATION_TIMEDOUT);
            break;
        }
        int wait = kStopSliceMs;
        // The sleep ends no later than the idle limit: at 30000 ms with 29990 waited, it is at
        // most 10 ms. Socket activity ends it sooner.
        if (connected_ && idle_ms_ > 0) wait = static_cast<int>(std::min<long>(wait, idle_ms_ - waited));
        curl_multi_poll(multi_, nullptr, 0, std::max(wait, 1), nullptr);
    }
}

Error Transfer::error() const {
    if (result_ == CURLE_OK) return {};
    long verify = 0;
    // Only a failed certificate check has a verify result worth asking for; otherwise 0 is passed
    // on.
    if (result_ == CURLE_PEER_FAILED_VERIFICATION)
        curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
    return make_error(result_, verify, message_);
}

std::size_t Transfer::take(char* buffer, std::size_t n) {
    std::size_t k = std::min(n, buffered());
    std::memcpy(buffer, in_.data() + in_pos_, k);
    in_pos_ += k;
    // Taken bytes stay at the front of in_ until it is used up, which saves moving the rest on
    // each call.
    if (in_pos_ == in_.size()) {
        in_.clear();
        in_pos_ = 0;
    }
    // Receiving resumes only below half the limit, 131072 bytes, so that small reads do not pause
    // and resume it each time.
    if (recv_paused_ && buffered() < kMaxBuffered / 2) resume();
    return k;
}

long Transfer::read(char* buffer, std::size_t n, Error& err) {
    if (n == 0) return 0;
    pump([this] { return buffered() > 0; });
    // Buffered bytes come before the error: a transfer that broke off first hands over what
    // arrived, and a later call returns -1.
    if (buffered() > 0) return static_cast<long>(take(buffer, n));
    if (result_ != CURLE_OK) {
        err = error();
        return -1;
    }
    return 0;
}

void Transfer::push(const char* data, std::size_t n) {
    if (out_pos_ == out_.size()) {
        out_.clear();
        out_pos_ = 0;
    }
    // This only queues the bytes; they leave when pump next runs.
    out_.append(data, n);
    if (send_paused_) resume();
}

void Transfer::finish_upload() {
    out_eof_ = true;
    // A paused on_read is not called again by itself, so it has to be woken to report the end.
    if (send_paused_) resume();
}

void Transfer::resume() {
    // The flags are cleared first because curl_easy_pause may call on_write before it returns, and
    // that call may set recv_paused_ again.
    recv_paused_ = send_paused_ = false;
    if (added_) curl_easy_pause(easy_, CURLPAUSE_CONT);
}

size_t Transfer::on_write(char* p, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t bytes = size * n;
    // The limit is checked before appending, so the buffer can pass it by one piece: 262143 bytes
    // held plus 16384 make 278527. A refused piece is not lost, as libcurl delivers it again after
    // the pause.
    if (t->buffered() >= kMaxBuffered) {
        t->recv_paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->in_.append(p, bytes);
    t->touch();
    return bytes;
}

size_t Transfer::on_header(char* p, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t bytes = size * n;
    std::string line(p, bytes);
    t->touch();
    if (t->kind_ != Kind::http) {
        // FTP: every server reply line.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        t->headers_.push_back(std::move(line));
        return bytes;
    }
    if (line.rfind("HTTP/", 0) == 0) {
        t->headers_.clear();  // a new reply (after 1xx or an auth round)
        t->headers_done_ = false;
    }
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &code);
        // The blank line after a 100 reply leaves headers_done_ false; the one after a 200 sets
        // it.
        if (code >= 200) t->headers_done_ = true;
        return bytes;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    t->headers_.push_back(std::move(line));
    return bytes;
}

size_t Transfer::on_read(char* p, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->read_called_ = true;
    size_t room = size * n;
    if (t->unsent() > 0) {
        size_t k = std::min(room, t->unsent());
        std::memcpy(p, t->out_.data() + t->out_pos_, k);
        t->out_pos_ += k;
        t->touch();
        return k;
    }
    // Returning 0 tells libcurl the upload is complete, so an empty queue must pause instead until
    // finish_upload has been called.
    if (t->out_eof_) return 0;
    t->send_paused_ = true;
    return CURL_READFUNC_PAUSE;
}

int Transfer::on_request(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->request_started_ = true;
    return CURL_PREREQFUNC_OK;
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(self);
    // libcurl calls this even when nothing moves, so only a changed count may restart the idle
    // clock.
    if (dlnow != t->last_dl_ || ulnow != t->last_ul_) {
        t->last_dl_ = dlnow;
        t->last_ul_ = ulnow;
        t->touch();
    }
    return 0;
}

}  // namespace net
