#pragma once
// The engine under HttpRequest and FtpConnection: one libcurl transfer
// driven through a multi handle, so that the caller pulls the body in pieces
// (the transfer pauses while its buffer is full) and pushes upload data in
// pieces. The idle time-outs are kept here, to the millisecond.
#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

#include "monotonic.h"
#include "net/error.h"

namespace net {

void global_init();
// The CA file set by set_ca_file ("" for the system's bundle).
std::string ca_file();
// The proxy exceptions: the environment's list plus the loopback names.
const char* no_proxy_list();

class Transfer {
public:
    enum class Kind { http, ftp_command, ftp_read, ftp_write };

    // The easy handle is set up by the caller; the transfer adds its own
    // callbacks. When multi is null the transfer makes and owns one.
    Transfer(CURL* easy, bool own_easy, CURLM* multi, Kind kind, long idle_ms);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void start();
    // Drives the transfer until ready() holds or the transfer ends.
    void pump(const std::function<bool()>& ready);

    bool done() const { return done_; }
    // The connection (TLS handshake and all) stood and libcurl was about to
    // write the request: from here on its bytes may have left.
    bool request_started() const { return request_started_; }
    CURLcode result() const { return result_; }
    Error error() const;
    CURL* easy() const { return easy_; }

    // Reply headers of the final HTTP reply (or FTP server reply lines).
    bool headers_done() const { return headers_done_; }
    const std::vector<std::string>& header_lines() const { return headers_; }

    // Body bytes received and not yet taken.
    std::size_t buffered() const { return in_.size() - in_pos_; }
    std::size_t take(char* buffer, std::size_t n);
    // Waits for body bytes and takes up to n: 0 at the body's end, -1 with
    // err when the transfer failed.
    long read(char* buffer, std::size_t n, Error& err);

    // Upload side (ftp_write).
    bool upload_started() const { return read_called_; }
    std::size_t unsent() const { return out_.size() - out_pos_; }
    void push(const char* data, std::size_t n);
    void finish_upload();

private:
    static size_t on_write(char* p, size_t size, size_t n, void* self);
    static size_t on_header(char* p, size_t size, size_t n, void* self);
    static size_t on_read(char* p, size_t size, size_t n, void* self);
    static int on_progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                           curl_off_t ulnow);
    static int on_request(void* self, char* remote_ip, char* local_ip, int remote_port, int local_port);
    void touch() { last_activity_ = monotonic_ms(); }
    void resume();
    void end(CURLcode code);

    CURL* easy_;
    char message_[CURL_ERROR_SIZE];
    bool own_easy_;
    CURLM* multi_;
    bool own_multi_;
    Kind kind_;
    long idle_ms_;
    bool added_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    bool headers_done_ = false;
    std::vector<std::string> headers_;
    std::string in_;
    std::size_t in_pos_ = 0;
    bool recv_paused_ = false;
    std::string out_;
    std::size_t out_pos_ = 0;
    bool out_eof_ = false;
    bool send_paused_ = false;
    bool read_called_ = false;
    curl_off_t last_dl_ = 0, last_ul_ = 0;
    bool connected_ = false;
    bool request_started_ = false;
    long long last_activity_ = 0;
};

}  // namespace net
