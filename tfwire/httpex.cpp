// The streaming HTTP client.
#include "tfwire/httpex.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "net/inet.h"
#include "tfbase.h"
#include "win/path.h"

namespace {

// Differs from the mark of the FTP handles, so a handle of that family is refused here.
constexpr char kMark[4] = {'H', 'T', 'T', 'P'};
// The values are also indexes into the verbs table of HTTP_OpenFile, which is why that table has
// blanks at 0 and 3.
enum { kGet = 1, kPost = 2, kHead = 4 };

// The session lasts as long as the handle, while the request is replaced by each HTTP_OpenFile.
// The status, length and date describe the latest answer; a status of 0 means that none has come.
// The mark must stay first, as checked compares the bytes at the handle's address.
struct Handle {
    char mark[4];
    net::Session* session = nullptr;
    bool connected = false;
    net::HttpRequest* request = nullptr;
    SYSTEMTIME last_modified{};
    int status = 0;
    int content_length = 0;
    int timeout = 0;
    int scheme = 0;
    int method_flag = 0;
    char method[10] = {};
    net::HttpRequest::Target target;
    std::string object;
};

// This family's own last error, one a thread: each caller reads the error
// of its own last call, while another thread (the main program's photo
// loader) may be making a call of the same family.
thread_local tfwire::ErrorStore g_error;
// Used by HTTP_Request and by HTTP_CreateConnection when its timeout is 0. It is separate from the
// timeouts of the other two clients, which have their own variable of this name.
int g_timeout = 10000;
int g_https_mode = 0;
// When set, it supplies the block that HTTP_Request returns in memory; that block then needs the
// freeing that goes with this function.
HTTP_AllocFunc g_alloc = nullptr;
// Called by HTTP_Request for each piece, before the piece is stored.
HTTP_Callback g_callback = nullptr;
// The body kept by HTTP_Request for HTTP_GetReadData. Null means nothing is kept; an empty vector
// means that an empty body is.
std::vector<char>* g_kept = nullptr;

// Differs from the FTP client's table in the text of code 12, so sharing one table would change a
// message.
const char* message_of(int code) {
    switch (code) {
    case 0: return "";
    case 1: return "引数に誤りがあります。";
    case 2: return "インターネットへの接続に失敗しました。";
    case 3: return "メモリが不足しています。";
    case 4: return "API呼び出しでエラーが発生しました。";
    case 5: return "不正なプロトコルが指定されています。";
    case 6: return "HTTPサーバエラーが返されました。";
    case 7: return "ファイルが作成できません。";
    case 8: return "ファイルへの書き込みに失敗しました。";
    case 9: return "以前に使用したメモリ領域が開放されていません。";
    case 10: return "不正なリクエストが指定されています。";
    case 11: return "指定されたハンドルが不正です。";
    case 12: return "接続は完了していません。";
    default: return "予期せぬエラーです。";
    }
}

// The caller passes its own __LINE__, and a null format where there is no detail to add.
__attribute__((format(printf, 3, 4))) void set_error(int code, int line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    g_error.set(code, message_of(code), __FILE__, line, format, ap);
    va_end(ap);
}

void reset() { set_error(0, 0, nullptr); }

// Records no error itself, so the getters can use it without changing the last error. Operations
// that want code 11 set it themselves.
Handle* checked(void* h) {
    if (!h || std::memcmp(h, kMark, 4) != 0) return nullptr;
    return static_cast<Handle*>(h);
}

// The request goes first because it was built on the session. Both may still be null, so this also
// serves a handle whose creation failed half way. The destructor has to be called by hand to free
// the strings inside target and object.
void destroy(Handle* h) {
    delete h->request;
    delete h->session;
    h->~Handle();
    release_data(h);
}

}  // namespace

// Checks and stores what a request needs, but sends none: HTTP_OpenFile does that. The connected
// flag therefore says that the address was accepted, not that a server answered.
void* HTTP_CreateConnection(const char* method, const char* url, const char* user,
                            const char* password, int timeout) {
    reset();
    void* mem = alloc_data_m(sizeof(Handle));
    if (!mem) {
        set_error(3, __LINE__, "%d", static_cast<int>(sizeof(Handle)));
        return nullptr;
    }
    auto* h = new (mem) Handle;
    std::memcpy(h->mark, kMark, 4);
    const char* m = method ? method : "";
    std::snprintf(h->method, sizeof h->method, "%s", m);
    if (strcasecmp(m, "GET") == 0) h->method_flag = kGet;
    else if (strcasecmp(m, "POST") == 0) h->method_flag = kPost;
    else if (strcasecmp(m, "HEAD") == 0) h->method_flag = kHead;
    else {
        // No session exists at this point, so destroy meets two null pointers, which delete
        // accepts.
        set_error(10, __LINE__, "method = %s", m);
        destroy(h);
        return nullptr;
    }
    // Copied into the handle, so a later HTTP_SetTimeoutTime does not change it.
    h->timeout = timeout ? timeout : g_timeout;
    h->session = new net::Session("MyApp");
    h->session->set_timeouts(h->timeout);

    // The address goes out as written: %-escapes are not decoded.
    auto u = net::crack_url(url ? url : "");
    if (!u) {
        set_error(4, __LINE__, "InternetCrackUrl() = %d [%s]", net::kInvalidUrl,
                  net::error_text(net::kInvalidUrl));
        destroy(h);
        return nullptr;
    }
    if (u->scheme != net::Scheme::http && u->scheme != net::Scheme::https) {
        set_error(5, __LINE__, "URI=%s", net::redact_url(url).c_str());
        destroy(h);
        return nullptr;
    }
    h->scheme = static_cast<int>(u->scheme);
    h->target.secure = u->scheme == net::Scheme::https;
    h->target.host = u->host;
    h->target.port = u->port;
    if (user) h->target.user = user;
    if (password) h->target.password = password;
    h->object = u->path;
    h->connected = true;
    return h;
}

// Can be called again on the same handle: the old request is dropped and the stored method and
// address are sent once more, with the new body. It returns 1 only for status 200.
int HTTP_OpenFile(void* handle, const char* body) {
    reset();
    Handle* h = checked(handle);
    if (!h) {
        set_error(11, __LINE__, nullptr);
        return 0;
    }
    if (!h->session || !h->connected) {
        set_error(12, __LINE__, nullptr);
        return 0;
    }
    delete h->request;
    // Indexed by method_flag, whose values are 1, 2 and 4.
    static const char* const verbs[] = {"", "GET", "POST", "", "HEAD"};
    h->request = new net::HttpRequest(*h->session, h->target, verbs[h->method_flag], h->object);
    h->request->add_headers(
        "Accept: */*\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE HTTPEX)\r\n"
        "Pragma: no-cache\r\n"
        "Cache-Control: no-cache\r\n");
    if (h->method_flag == kPost)
        h->request->add_headers("Content-Type: application/x-www-form-urlencoded\r\n");
    // Cleared before the send, so that a failed one does not leave the former answer's values in
    // the getters.
    h->status = 0;
    h->content_length = 0;
    h->last_modified = SYSTEMTIME{};
    if (net::Error e = h->request->send(body ? body : "")) {
        set_error(4, __LINE__, "HttpSendRequest() = %d [%s]", e.code, e.text.c_str());
        // Without a request, a later HTTP_Read reports code 12.
        delete h->request;
        h->request = nullptr;
        return 0;
    }
    h->status = h->request->status();
    // Here the request and status are kept, unlike after a failed send: HTTP_GetRequestCode can
    // still return 404, for example, and HTTP_Read reports code 6.
    if (h->status != 200) {
        set_error(6, __LINE__, "[%d] %s", h->status, tfwire::status_name(h->status));
        return 0;
    }
    long long len = h->request->content_length();
    // A length that is missing, zero or too large for the int is stored as 0, so 0 does not prove
    // an empty body.
    h->content_length = len > 0 && len < 0x7FFFFFFF ? static_cast<int>(len) : 0;
    if (auto t = h->request->last_modified()) h->last_modified = tfwire::to_systemtime(*t);
    return 1;
}

// Ends the request but keeps the handle ready for another HTTP_OpenFile. The status and date stay
// readable. The pointer is returned unchanged, even when its mark is wrong.
void* HTTP_CloseFile(void* handle) {
    if (!handle) return nullptr;
    if (Handle* h = checked(handle)) {
        delete h->request;
        h->request = nullptr;
    }
    return handle;
}

// Returns null once the handle is freed, and the same pointer when its mark is wrong and nothing
// was done. It leaves the error store alone, so callers can clean up after a failure without
// losing the reason.
void* HTTP_CloseConnection(void* handle) {
    if (!handle) return nullptr;
    Handle* h = checked(handle);
    if (!h) return handle;
    destroy(h);
    return nullptr;
}

void* HTTP_OpenResource(const char* method, char* url, const char* user, const char* password,
                        int timeout) {
    // A POST sends the address's query as its body.
    std::string body;
    if (method && url && strcasecmp(method, "POST") == 0) {
        if (char* q = std::strrchr(url, '?')) {
            body = q + 1;
            *q = '\0';
        }
    }
    void* h = HTTP_CreateConnection(method, url, user, password, timeout);
    if (!h) return nullptr;
    if (!HTTP_OpenFile(h, body.c_str())) {
        // The handle is gone after this, so the reason for the failure, such as a status of 404,
        // can be read from the error store alone.
        HTTP_CloseConnection(h);
        return nullptr;
    }
    return h;
}

void* HTTP_CloseResource(void* handle) { return HTTP_CloseConnection(handle); }

// Gives the number of bytes read, 0 at the end of the body and -1 on failure. A status other than
// 200 also gives 0, but with code 6 recorded.
int HTTP_Read(void* handle, char* buffer, int size) {
    reset();
    Handle* h = checked(handle);
    if (!h) {
        set_error(11, __LINE__, nullptr);
        return -1;
    }
    if (!h->session || !h->connected || !h->request) {
        set_error(12, __LINE__, nullptr);
        return -1;
    }
    if (h->status != 200) {
        set_error(6, __LINE__, "[%d] %s", h->status, tfwire::status_name(h->status));
        return 0;
    }
    if (!buffer || size <= 0) return 0;
    int total = 0;
    // Collects short reads until the buffer is full, so a result below size means the body has
    // ended. After a failed read, the bytes already gathered are reported only in the error text.
    while (total < size) {
        net::Error err;
        long n = h->request->read(buffer + total, size - total, err);
        if (n < 0) {
            set_error(4, __LINE__, "InternetReadFile() = %d [%s] readsize = %d", err.code, err.text.c_str(),
                      total);
            return -1;
        }
        if (n == 0) break;
        total += static_cast<int>(n);
    }
    return total;
}

// Gives 0 for a bad handle as well as before an answer has come.
int HTTP_GetRequestCode(void* handle) {
    Handle* h = checked(handle);
    return h ? h->status : 0;
}

// Here -1 means there is no good answer, while 0 means that the server gave no usable length.
int HTTP_GetContentLength(void* handle) {
    Handle* h = checked(handle);
    return h && h->status == 200 ? h->content_length : -1;
}

// The pointer leads into the handle: the next HTTP_OpenFile overwrites the value, and closing the
// handle ends its life. The fields are zero if the answer had no date.
SYSTEMTIME* HTTP_GetLastModifiedTime(void* handle) {
    Handle* h = checked(handle);
    return h && h->status == 200 ? &h->last_modified : nullptr;
}

// The buffer needs room for the longest name with its terminator, 30 bytes for status 203.
void HTTP_GetServerError(int status, char* buffer) {
    if (buffer) std::strcpy(buffer, tfwire::status_name(status));
}

// Runs a whole request and delivers the body to the places chosen by the flags, which can be
// combined: a new block, a file, or the store read by HTTP_GetReadData. Arguments are tested
// before anything is sent. The status and date are written only after a 200 answer, as other
// answers end in HTTP_OpenResource.
int HTTP_Request(const char* method, char* url, const char* user, const char* password,
                 const char* path, int flags, int* status, SYSTEMTIME* last_modified, void** body,
                 int* size) {
    reset();
    if ((flags & HTTP_REQ_MEMORY) && !body) {
        set_error(1, __LINE__, "[data] is NULL");
        return 0;
    }
    if (flags & HTTP_REQ_FILE) {
        if (!path) {
            set_error(1, __LINE__, "[fname] is NULL");
            return 0;
        }
        if (!*path) {
            set_error(1, __LINE__, "[fname] is empty str");
            return 0;
        }
    }
    // Refused before sending, because a new kept body would replace the pointer to the old one.
    // HTTP_ClearReadData makes room.
    if ((flags & HTTP_REQ_KEEP) && g_kept) {
        set_error(9, __LINE__, nullptr);
        return 0;
    }
    void* h = HTTP_OpenResource(method, url, user, password, g_timeout);
    if (!h) return 0;
    auto* hd = static_cast<Handle*>(h);
    if (status) *status = hd->status;
    if (last_modified) *last_modified = hd->last_modified;

    // These stand before the first goto, as C++ does not allow a jump past an initialised variable
    // into its scope. The result stays 0 until the last step has worked.
    int ok = 0;
    std::unique_ptr<std::vector<char>> work;
    FILE* file = nullptr;
    int received = 0;
    // One vector serves both flags. The announced length is just a starting capacity; the vector
    // grows if more comes.
    if (flags & (HTTP_REQ_MEMORY | HTTP_REQ_KEEP)) {
        work = std::make_unique<std::vector<char>>();
        try {
            work->reserve(static_cast<std::size_t>(hd->content_length) + 1);
        } catch (const std::bad_alloc&) {
            set_error(3, __LINE__, "%d", hd->content_length + 1);
            HTTP_CloseResource(h);
            return 0;
        }
    }
    if (flags & HTTP_REQ_FILE) {
        file = std::fopen(win::to_fs_path(path).c_str(), "wb");
        // A file that cannot be opened ends the call only if it is the sole destination. Otherwise
        // the body still goes to memory.
        if (!file && !work) {
            set_error(7, __LINE__, "%s", path);
            HTTP_CloseResource(h);
            return 0;
        }
    }
    char piece[1024];
    while (true) {
        int n = HTTP_Read(h, piece, sizeof piece);
        // HTTP_Read has already recorded the reason.
        if (n < 0) goto done;
        if (n == 0) break;
        // The count passed is what was stored before this piece. A result other than 0 ends the
        // loop but not in failure: if the third piece of 1024 bytes is refused, the first 2048 are
        // delivered and the call returns 1.
        if (g_callback && g_callback(received, hd->content_length, "データを取得しています....", n, piece) != 0)
            break;
        if (work) {
            try {
                work->insert(work->end(), piece, piece + n);
            } catch (const std::bad_alloc&) {
                set_error(3, __LINE__, "%d", received + n);
                goto done;
            }
        }
        if (file && std::fwrite(piece, 1, n, file) != static_cast<std::size_t>(n)) {
            // The pointer is cleared so that neither later pieces nor the cleanup touch the closed
            // stream. With a copy in memory the loop carries on without the file.
            std::fclose(file);
            file = nullptr;
            if (!work) {
                set_error(8, __LINE__, "%d", received);
                goto done;
            }
        }
        received += n;
    }
    // Buffered data may reach the disk only at fclose, so its result counts as a write. The stream
    // is gone even if it fails, hence the null before the jump.
    if (file && std::fclose(file) != 0 && !work) {
        file = nullptr;
        set_error(8, __LINE__, "%d", received);
        goto done;
    }
    file = nullptr;
    if (flags & HTTP_REQ_MEMORY) {
        // One byte more than the body, cleared below, ends it with a zero; an empty body gives a
        // block of one byte.
        char* out = static_cast<char*>(g_alloc ? g_alloc(received + 1) : alloc_data_m(received + 1));
        if (!out) {
            set_error(3, __LINE__, "%d", received + 1);
            goto done;
        }
        std::memset(out, 0, received + 1);
        if (received) std::memcpy(out, work->data(), received);
        *body = out;
    }
    // Must follow the copy above, because release leaves work empty.
    if (flags & HTTP_REQ_KEEP) g_kept = work.release();
    if (size) *size = received;
    ok = 1;
done:
    // Success and failure both pass here. The file is null by now unless a jump left the loop
    // early, and closing the handle does not change the recorded error.
    if (file) std::fclose(file);
    HTTP_CloseResource(h);
    return ok;
}

// For blocks that HTTP_Request took from alloc_data_m, that is, with no allocation function set.
void HTTP_Free(void* body) { release_data(body); }

// A result of 0 stands for both no kept body and an empty one; HTTP_GetReadData tells them apart
// with -1 and 0.
int HTTP_GetReadSize() { return g_kept ? static_cast<int>(g_kept->size()) : 0; }

int HTTP_GetReadData(char* buffer, int offset, int length) {
    if (!g_kept) return -1;
    int have = static_cast<int>(g_kept->size());
    if (!buffer || offset < 0 || offset >= have || length <= 0) return 0;
    // Cuts the request at the end of the body: with 10 bytes kept, offset 8 and length 5 copy 2
    // bytes. A caller can move the offset on by each result until it gets 0.
    int n = std::min(length, have - offset);
    std::memcpy(buffer, g_kept->data() + offset, n);
    return n;
}

// Also allows the next HTTP_Request with HTTP_REQ_KEEP. Calling it with nothing kept does no harm.
void HTTP_ClearReadData() {
    delete g_kept;
    g_kept = nullptr;
}

// Returns the former value, so it can be restored; handles that exist already keep their own
// timeout.
int HTTP_SetTimeoutTime(int milliseconds) { return std::exchange(g_timeout, milliseconds); }

int HTTP_SetHttpsMode(int mode) { return std::exchange(g_https_mode, mode); }

// Null goes back to alloc_data_m. The former function is returned.
HTTP_AllocFunc HTTP_SetMemoryAllocFunc(HTTP_AllocFunc func) { return std::exchange(g_alloc, func); }

// Null turns the progress calls off.
HTTP_Callback HTTP_SetCallbackFunc(HTTP_Callback func) { return std::exchange(g_callback, func); }

// Reads the calling thread's own error, so it belongs on the thread where the call failed.
int HTTP_GetLastError(char* buffer, int length) {
    return g_error.get(buffer, length);
}
