/*
 * Turns libcurl results into the WinINet numbers and Japanese messages that callers see.
 * make_error passes a curl code to wininet_error, which settles a failed peer check from curl's
 * message and the verify result and looks the other codes up in kMappings; error_text then finds
 * the message for the number in kTexts. Both tables are constant and searched from the front, so
 * the functions share no changing state and need no order of calls.
 */
#include "net/error.h"

#include <curl/curl.h>

#include <cstring>

namespace net {
namespace {

struct Text {
    int code;
    const char* text;
};

// A number without a row here gets an empty text, so a new error number needs a row in this table
// as well as its mapping.
constexpr Text kTexts[] = {
    {kNotEnoughMemory, "メモリが不足しています。"},
    {kInvalidParameter, "パラメーターが間違っています。"},
    {kTimeout, "操作がタイムアウトしました。"},
    {kExtendedError, "サーバがエラーを返しました。"},
    {kInternalError, "内部エラーが発生しました。"},
    {kInvalidUrl, "URLが正しくありません。"},
    {kUnrecognizedScheme, "URLのプロトコルを認識できません。"},
    {kNameNotResolved, "サーバ名またはアドレスを解決できませんでした。"},
    {kIncorrectPassword, "ログインできませんでした。ユーザ名またはパスワードが正しくありません。"},
    {kOperationCancelled, "操作は取り消されました。"},
    {kCannotConnect, "サーバへの接続を確立できませんでした。"},
    {kConnectionAborted, "サーバとの接続が中断されました。"},
    {kConnectionReset, "サーバとの接続がリセットされました。"},
    {kCertDateInvalid, "サーバ証明書の有効期限が切れているか、まだ有効ではありません。"},
    {kCertNameInvalid, "サーバ証明書のホスト名が接続先と一致しません。"},
    {kInvalidCa, "サーバ証明書の発行元を信頼できません。"},
    {kInvalidServerResponse, "サーバから無効な応答が返されました。"},
    {kSecureChannelError, "安全な通信路を確立できませんでした。"},
    {kInvalidCertificate, "サーバ証明書が無効です。"},
};

// Every libcurl failure a request can end with, and the number callers see.
constexpr CurlMapping kMappings[] = {
    {CURLE_OK, 0},
    {CURLE_UNSUPPORTED_PROTOCOL, kUnrecognizedScheme},
    {CURLE_FAILED_INIT, kInternalError},
    {CURLE_URL_MALFORMAT, kInvalidUrl},
    {CURLE_BAD_FUNCTION_ARGUMENT, kInvalidParameter},
    {CURLE_COULDNT_RESOLVE_PROXY, kNameNotResolved},
    {CURLE_COULDNT_RESOLVE_HOST, kNameNotResolved},
    {CURLE_COULDNT_CONNECT, kCannotConnect},
    {CURLE_WEIRD_SERVER_REPLY, kInvalidServerResponse},
    {CURLE_REMOTE_ACCESS_DENIED, kExtendedError},
    {CURLE_FTP_ACCEPT_FAILED, kCannotConnect},
    {CURLE_FTP_WEIRD_PASS_REPLY, kInvalidServerResponse},
    {CURLE_FTP_ACCEPT_TIMEOUT, kTimeout},
    {CURLE_FTP_WEIRD_PASV_REPLY, kInvalidServerResponse},
    {CURLE_FTP_WEIRD_227_FORMAT, kInvalidServerResponse},
    {CURLE_FTP_CANT_GET_HOST, kCannotConnect},
    {CURLE_FTP_COULDNT_SET_TYPE, kExtendedError},
    {CURLE_PARTIAL_FILE, kConnectionAborted},
    {CURLE_FTP_COULDNT_RETR_FILE, kExtendedError},
    {CURLE_QUOTE_ERROR, kExtendedError},
    {CURLE_HTTP_RETURNED_ERROR, kExtendedError},
    {CURLE_WRITE_ERROR, kInternalError},
    {CURLE_UPLOAD_FAILED, kExtendedError},
    {CURLE_READ_ERROR, kInternalError},
    {CURLE_OUT_OF_MEMORY, kNotEnoughMemory},
    {CURLE_OPERATION_TIMEDOUT, kTimeout},
    {CURLE_FTP_PORT_FAILED, kExtendedError},
    {CURLE_FTP_COULDNT_USE_REST, kExtendedError},
    {CURLE_RANGE_ERROR, kExtendedError},
    {CURLE_SSL_CONNECT_ERROR, kSecureChannelError},
    {CURLE_BAD_DOWNLOAD_RESUME, kExtendedError},
    {CURLE_ABORTED_BY_CALLBACK, kOperationCancelled},
    {CURLE_TOO_MANY_REDIRECTS, kInvalidServerResponse},
    {CURLE_GOT_NOTHING, kInvalidServerResponse},
    {CURLE_SSL_ENGINE_NOTFOUND, kSecureChannelError},
    {CURLE_SSL_ENGINE_SETFAILED, kSecureChannelError},
    {CURLE_SEND_ERROR, kConnectionAborted},
    {CURLE_RECV_ERROR, kConnectionReset},
    {CURLE_SSL_CERTPROBLEM, kInvalidCertificate},
    {CURLE_SSL_CIPHER, kSecureChannelError},
    {CURLE_PEER_FAILED_VERIFICATION, kInvalidCertificate},  // refined below
    {CURLE_BAD_CONTENT_ENCODING, kInvalidServerResponse},
    {CURLE_FILESIZE_EXCEEDED, kExtendedError},
    {CURLE_USE_SSL_FAILED, kSecureChannelError},
    {CURLE_SEND_FAIL_REWIND, kInternalError},
    {CURLE_LOGIN_DENIED, kIncorrectPassword},
    {CURLE_REMOTE_FILE_NOT_FOUND, kExtendedError},
    {CURLE_SSL_CACERT_BADFILE, kSecureChannelError},
    {CURLE_REMOTE_DISK_FULL, kExtendedError},
    {CURLE_REMOTE_FILE_EXISTS, kExtendedError},
    {CURLE_SSL_SHUTDOWN_FAILED, kSecureChannelError},
    {CURLE_AGAIN, kConnectionAborted},
    {CURLE_SSL_CRL_BADFILE, kSecureChannelError},
    {CURLE_SSL_ISSUER_ERROR, kInvalidCa},
    {CURLE_FTP_PRET_FAILED, kExtendedError},
    {CURLE_HTTP2, kInvalidServerResponse},
    {CURLE_HTTP2_STREAM, kInvalidServerResponse},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kInvalidCertificate},
    {CURLE_SSL_INVALIDCERTSTATUS, kInvalidCertificate},
    {CURLE_UNRECOVERABLE_POLL, kInternalError},
};

// OpenSSL verify results (X509_V_ERR_*) that a failed peer check reports.
constexpr long kUnableToGetIssuerCert = 2;
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kDepthZeroSelfSigned = 18;
constexpr long kSelfSignedInChain = 19;
constexpr long kUnableToGetIssuerLocally = 20;
constexpr long kUnableToVerifyLeaf = 21;
constexpr long kHostnameMismatch = 62;

}  // namespace

// Returns an empty string rather than null for 0 and for unlisted numbers, because make_error
// assigns the result straight to a string.
const char* error_text(int code) {
    for (const auto& t : kTexts)
        if (t.code == code) return t.text;
    return "";
}

std::span<const CurlMapping> curl_mapping_table() { return kMappings; }

// The peer check is handled ahead of the table because one curl code covers several certificate
// faults. With CURLE_PEER_FAILED_VERIFICATION, a verify result of 10 gives kCertDateInvalid, 20
// gives kInvalidCa and 62 gives kCertNameInvalid. For the other curl codes the verify result and
// the message are not looked at. curl_message may be null.
int wininet_error(int curl_code, long ssl_verify_result, const char* curl_message) {
    if (curl_code == CURLE_PEER_FAILED_VERIFICATION) {
        // The message is tried first: if it speaks of the host name, that wins over whatever the
        // verify result says.
        if (curl_message && std::strstr(curl_message, "host name")) return kCertNameInvalid;
        switch (ssl_verify_result) {
        case 0:  // the chain verified; only the host name check is left
        case kHostnameMismatch:
            return kCertNameInvalid;
        case kCertNotYetValid:
        case kCertHasExpired:
            return kCertDateInvalid;
        case kUnableToGetIssuerCert:
        case kDepthZeroSelfSigned:
        case kSelfSignedInChain:
        case kUnableToGetIssuerLocally:
        case kUnableToVerifyLeaf:
            return kInvalidCa;
        // A verify result not listed above must still end as an error, so it gets the general
        // certificate number.
        default:
            return kInvalidCertificate;
        }
    }
    for (const auto& m : kMappings)
        if (m.curl_code == curl_code) return m.wininet;
    // A curl code without a row, such as one that a newer libcurl adds, still comes out as a
    // failure and not as 0.
    return kInternalError;
}

// CURLE_OK comes out as code 0 with an empty text, which callers take as no error. The FTP code
// also calls this with a fixed curl code to report failures it finds itself; what the other two
// arguments say matters only for a failed peer check.
Error make_error(int curl_code, long ssl_verify_result, const char* curl_message) {
    Error e;
    e.code = wininet_error(curl_code, ssl_verify_result, curl_message);
    e.text = error_text(e.code);
    return e;
}

}  // namespace net
