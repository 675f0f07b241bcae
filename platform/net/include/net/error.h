#pragma once
// Failures of the internet layer carry the WinINet error numbers that the
// clients and the betting client read (and retry on), with a CP932 text.
#include <span>
#include <string>

namespace net {

enum : int {
    kNotEnoughMemory = 8,
    kInvalidParameter = 87,       // a name the request cannot carry
    kTimeout = 12002,
    kExtendedError = 12003,       // the server refused; its reply is the text
    kInternalError = 12004,
    kInvalidUrl = 12005,
    kUnrecognizedScheme = 12006,
    kNameNotResolved = 12007,
    kIncorrectPassword = 12014,
    kOperationCancelled = 12017,
    kCannotConnect = 12029,
    kConnectionAborted = 12030,
    kConnectionReset = 12031,
    kCertDateInvalid = 12037,
    kCertNameInvalid = 12038,
    kInvalidCa = 12045,
    kInvalidServerResponse = 12152,
    kSecureChannelError = 12157,
    kInvalidCertificate = 12169,
};

struct Error {
    int code = 0;          // a WinINet number, 0 = none
    std::string text;      // CP932, no line end
    explicit operator bool() const { return code != 0; }
};

// The CP932 text for a WinINet number ("" for a number we never produce).
const char* error_text(int code);

// One row of the libcurl-to-WinINet table.
struct CurlMapping {
    int curl_code;   // a CURLcode
    int wininet;     // the number handed to callers
};
std::span<const CurlMapping> curl_mapping_table();

// Maps a libcurl result to a WinINet number. A failed peer verification is
// told apart by libcurl's message (its host-name check names the host name)
// and OpenSSL's verify result (the X509_V_ERR_* number).
int wininet_error(int curl_code, long ssl_verify_result = 0, const char* curl_message = "");

// Error{wininet_error(..), error_text(..)}.
Error make_error(int curl_code, long ssl_verify_result = 0, const char* curl_message = "");

}  // namespace net
