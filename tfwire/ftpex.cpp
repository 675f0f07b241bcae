// The FTP client with its own error store.
#include "tfwire/ftpex.h"

#include <fnmatch.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "internal.h"
#include "net/inet.h"
#include "net/socket.h"
#include "tfbase.h"
#include "win/path.h"

namespace {

// The four bytes carry no terminator, so they are compared and copied with memcmp and memcpy, not
// with string functions.
constexpr char kMark[4] = {'F', 'T', 'P', ' '};
constexpr int kFileNotFound = 2;  // the system's "file not found"

// What the caller holds as void*. It lives in a block from alloc_data_m and owns its three
// pointers. The mark must stay the first member: check and FTP_Close compare the bytes at the
// handle's own address before they cast it. The file is null whenever no transfer started by
// FTP_OpenFile is open.
struct Handle {
    char mark[4];
    net::Session* session = nullptr;
    net::FtpConnection* connection = nullptr;
    net::FtpFile* file = nullptr;
};

// This family's own last error, one a thread: each caller reads the error
// of its own last call, while other threads may be making calls of their own.
thread_local tfwire::ErrorStore g_error;
// Shared by the whole process, unlike the error store. FTP_Open uses it when its timeout argument
// is 0.
int g_timeout = 180000;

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
    case 12: return "サーバに接続されていません。";
    default: return "予期せぬエラーです。";
    }
}

// The attribute lets the compiler check the arguments against the format. A null format means the
// code has no detail to add. The line comes from the caller, because __LINE__ written here would
// name this function instead.
__attribute__((format(printf, 3, 4))) void set_error(int code, int line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    g_error.set(code, message_of(code), __FILE__, line, format, ap);
    va_end(ap);
}

// Stores code 0 with an empty message, so that a failure of an earlier call is not taken for one
// of the call now starting.
void reset() { set_error(0, 0, nullptr); }

// Wraps a net::Error as code 4. With function "FtpOpenFile", code 5 and text "x" the detail reads
// "FtpOpenFile() = 5 [x]".
void api_error(const char* function, const net::Error& e, int line) {
    set_error(4, line, "%s() = %d [%s]", function, e.code, e.text.c_str());
}

// The handle check of every operation: 11 bad handle, 12 not connected.
Handle* check(void* h, int line) {
    // Null is tested first because memcmp would read through it.
    if (!h || std::memcmp(h, kMark, 4) != 0) {
        set_error(11, line, nullptr);
        return nullptr;
    }
    auto* hd = static_cast<Handle*>(h);
    if (!hd->session || !hd->connection) {
        set_error(12, line, nullptr);
        return nullptr;
    }
    return hd;
}

// The result of close is dropped here, since callers use this to clear the way for other work;
// FTP_CloseFile is the one that reports it. Setting the pointer to null makes a second call do
// nothing.
void close_file(Handle* h) {
    if (!h->file) return;
    h->file->close();
    delete h->file;
    h->file = nullptr;
}

// Goes from the innermost object outwards: the file belongs to the connection, and the connection
// was built on the session. The destructor is called by hand and the block given back with
// release_data, because the handle was placed into memory that did not come from plain new.
void destroy(Handle* h) {
    close_file(h);
    delete h->connection;
    delete h->session;
    h->~Handle();
    release_data(h);
}

// False (code 1 naming the argument's place) when a name holds a line
// break: it goes into a command line, where the rest would become a command
// of its own.
bool one_line(const char* name, int place, int line) {
    // A null name passes, and each caller then handles null in its own way. The place counts the
    // exported function's arguments from 0, so the server of FTP_Open is ARG[0] and the remote
    // name of FTP_put is ARG[2].
    if (!name || net::ftp_name_ok(name)) return true;
    set_error(1, line, "ARG[%d]", place);
    return false;
}

// The start of a whole-file transfer: both names given (1 when not), and
// no file left open on the connection.
Handle* begin_transfer(void* handle, const char* local, const char* remote, int remote_place, int line) {
    // The reset has to come before check, which may record 11 or 12. The remote name's place is
    // passed in because FTP_put and FTP_get take their names in opposite order. The local name is
    // not tested for line breaks, as it goes to fopen and not into a command.
    reset();
    Handle* h = check(handle, line);
    if (!h) return nullptr;
    if (!local || !remote) {
        set_error(1, line, nullptr);
        return nullptr;
    }
    if (!one_line(remote, remote_place, line)) return nullptr;
    // Done after the tests, so a refused call leaves the open file as it was.
    close_file(h);
    return h;
}

// The start of a read or write: a file must be open (12 when not).
Handle* with_open_file(void* handle, int line) {
    reset();
    Handle* h = check(handle, line);
    // When check has failed, h is null and its error is kept as it stands.
    if (h && !h->file) {
        set_error(12, line, nullptr);
        return nullptr;
    }
    return h;
}

bool has_wildcard(const char* s) { return std::strpbrk(s, "*?[") != nullptr; }

// Size of the first match of a name or pattern; 0 when nothing matches.
int remote_size(Handle* h, const char* name) {
    // A plain name goes straight to the size query; a pattern is first resolved against a listing.
    // A failed listing or size query gives 0 like a missing match and records no error.
    std::string target = name;
    if (has_wildcard(name)) {
        std::vector<std::string> names;
        if (h->connection->list(names)) return 0;
        target.clear();
        // The first match in the order of the listing wins, even if later names match too.
        for (const auto& n : names)
            if (fnmatch(name, n.c_str(), 0) == 0) {
                target = n;
                break;
            }
        if (target.empty()) return 0;
    }
    long long size = 0;
    if (h->connection->size(target, size)) return 0;
    // The low 32 bits go into the int, so a size up to 2147483647 comes back unchanged.
    return static_cast<int>(size & 0xFFFFFFFF);
}

}  // namespace

// Returns a connected handle, to be ended with FTP_Close, or null with the reason in the error
// store: 1 for a line break in a name, 3 for no memory, 4 for a failed connect. Null strings are
// passed on as empty ones.
void* FTP_Open(const char* server, const char* user, const char* password, int passive, int timeout) {
    reset();
    if (!one_line(server, 0, __LINE__) || !one_line(user, 1, __LINE__) || !one_line(password, 2, __LINE__))
        return nullptr;
    void* mem = alloc_data_m(sizeof(Handle));
    if (!mem) {
        set_error(3, __LINE__, nullptr);
        return nullptr;
    }
    // Placement new sets the three pointers to null, which lets destroy run on a handle that is
    // only partly filled. The mark has no initializer and is copied separately.
    auto* h = new (mem) Handle;
    std::memcpy(h->mark, kMark, 4);
    h->session = new net::Session("MyFtp");
    // Set before connect, so that the limit is already in place for it.
    h->session->set_timeouts(timeout ? timeout : g_timeout);
    h->connection = new net::FtpConnection(*h->session, server ? server : "",
                                           net::service_port("ftp", "tcp", 21), user ? user : "",
                                           password ? password : "", passive != 0);
    if (net::Error e = h->connection->connect()) {
        api_error("InternetConnect", e, __LINE__);
        destroy(h);
        return nullptr;
    }
    return h;
}

// Returns what the caller should keep: null once the handle is freed, or the same pointer when its
// mark is wrong and nothing was freed. A null handle also gives null, but with error 11. It tests
// the mark itself instead of using check, so missing parts do not prevent the release.
void* FTP_Close(void* handle) {
    reset();
    if (!handle) {
        set_error(11, __LINE__, nullptr);
        return nullptr;
    }
    if (std::memcmp(handle, kMark, 4) != 0) {
        set_error(11, __LINE__, nullptr);
        return handle;
    }
    destroy(static_cast<Handle*>(handle));
    return nullptr;
}

// Gives -1 with an error recorded for a bad handle or a line break in the name. A null name gives
// 0, as does a lookup that finds nothing.
int FTP_GetRemoteFileSize(void* handle, const char* name) {
    Handle* h = check(handle, __LINE__);
    if (!h || !one_line(name, 1, __LINE__)) return -1;
    return name ? remote_size(h, name) : 0;
}

// Returns the size the server reports after the upload, not a count of bytes sent. A 0 can
// therefore also mean an empty file or an unanswered size query; the error store tells these from
// a failed transfer.
int FTP_put(void* handle, const char* local, const char* remote) {
    Handle* h = begin_transfer(handle, local, remote, 2, __LINE__);
    if (!h) return 0;
    // Opened before the remote file, so a missing local file fails before the server is asked to
    // create anything.
    FILE* in = std::fopen(win::to_fs_path(local).c_str(), "rb");
    if (!in) {
        set_error(4, __LINE__, "FtpPutFile() = %d [%s]", kFileNotFound, local);
        return 0;
    }
    net::Error err;
    auto file = h->connection->open_write(remote, true, err);
    if (!file) {
        std::fclose(in);
        api_error("FtpPutFile", err, __LINE__);
        return 0;
    }
    char piece[4096];
    std::size_t n;
    // The last piece goes out with its own length: 10000 bytes are sent as 4096, 4096 and 1808.
    while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) {
        if (file->write(piece, n, err) < 0) {
            std::fclose(in);
            api_error("FtpPutFile", err, __LINE__);
            return 0;
        }
    }
    std::fclose(in);
    // An FTP server confirms an upload after the data has ended, so a failure may show up only
    // here. The close must also come before remote_size, which uses the same connection.
    if (net::Error e = file->close()) {
        api_error("FtpPutFile", e, __LINE__);
        return 0;
    }
    return remote_size(h, remote);
}

int FTP_get(void* handle, const char* remote, const char* local) {
    Handle* h = begin_transfer(handle, local, remote, 1, __LINE__);
    if (!h) return 0;
    net::Error err;
    // The remote file is opened first, because fopen with "wb" empties an existing local file; a
    // missing remote name thus leaves it untouched.
    auto file = h->connection->open_read(remote, true, err);
    if (!file) {
        api_error("FtpGetFile", err, __LINE__);
        return 0;
    }
    FILE* out = std::fopen(win::to_fs_path(local).c_str(), "wb");
    if (!out) {
        file->close();
        set_error(4, __LINE__, "FtpGetFile() = %d [%s]", kFileNotFound, local);
        return 0;
    }
    char piece[4096];
    // Declared outside the loop because its last value is needed after it: 0 is the end of the
    // file, a negative value a failed read.
    long n;
    while ((n = file->read(piece, sizeof piece, err)) > 0) {
        if (std::fwrite(piece, 1, n, out) != static_cast<std::size_t>(n)) {
            std::fclose(out);
            file->close();
            set_error(4, __LINE__, "FtpGetFile() = %d [%s]", 112, local);  // disk full
            return 0;
        }
    }
    std::fclose(out);
    if (n < 0) {
        api_error("FtpGetFile", err, __LINE__);
        return 0;
    }
    if (net::Error e = file->close()) {
        api_error("FtpGetFile", e, __LINE__);
        return 0;
    }
    return remote_size(h, remote);
}

// The body shared by the three directory calls; 1 is success, 0 failure. The parameter named call
// is an expression that uses the h declared inside the macro. __LINE__ expands to the line where
// the macro is used, so a recorded line tells which of the three failed but not which step. A null
// directory is sent as an empty name.
#define TFWIRE_FTP_DIR_OP(fn, call, api)                 \
    int fn(void* handle, const char* dir) {              \
        reset();                                         \
        Handle* h = check(handle, __LINE__);             \
        if (!h || !one_line(dir, 1, __LINE__)) return 0; \
        close_file(h);                                   \
        if (net::Error e = call(dir ? dir : "")) {       \
            api_error(api, e, __LINE__);                 \
            return 0;                                    \
        }                                                \
        return 1;                                        \
    }

TFWIRE_FTP_DIR_OP(FTP_cd, h->connection->cd, "FtpSetCurrentDirectory")
TFWIRE_FTP_DIR_OP(FTP_mkdir, h->connection->mkdir, "FtpCreateDirectory")
TFWIRE_FTP_DIR_OP(FTP_rmdir, h->connection->rmdir, "FtpRemoveDirectory")
#undef TFWIRE_FTP_DIR_OP

int FTP_rename(void* handle, const char* from, const char* to) {
    reset();
    Handle* h = check(handle, __LINE__);
    // The tests stop at the first failure, so two bad names report ARG[1].
    if (!h || !one_line(from, 1, __LINE__) || !one_line(to, 2, __LINE__)) return 0;
    close_file(h);
    if (net::Error e = h->connection->rename(from ? from : "", to ? to : "")) {
        api_error("FtpRenameFile", e, __LINE__);
        return 0;
    }
    return 1;
}

// The buffer must have room for 1024 bytes, the limit given to copy_text. It may be null, in which
// case the result just tells whether the query worked. A failed query empties the buffer, while a
// bad handle leaves it untouched.
int FTP_pwd(void* handle, char* buffer) {
    reset();
    Handle* h = check(handle, __LINE__);
    if (!h) return 0;
    close_file(h);
    std::string dir;
    if (net::Error e = h->connection->pwd(dir)) {
        api_error("FtpGetCurrentDirectory", e, __LINE__);
        if (buffer) buffer[0] = '\0';
        return 0;
    }
    if (buffer) tfwire::copy_text(buffer, 1024, dir);
    return 1;
}

int FTP_OpenFile(void* handle, const char* name, const char* mode) {
    reset();
    Handle* h = check(handle, __LINE__);
    if (!h) return 0;
    // Without a mode the file is read as binary. Letters are applied from left to right and a
    // later one overrides: "wt" writes text, "rw" writes. Unknown letters are ignored, but more
    // than two characters are refused with code 1.
    bool write = false, binary = true;
    if (mode) {
        if (std::strlen(mode) > 2) {
            set_error(1, __LINE__, "ARG[2]");
            return 0;
        }
        for (const char* m = mode; *m; ++m) {
            if (*m == 'r') write = false;
            else if (*m == 'w') write = true;
            else if (*m == 'b') binary = true;
            else if (*m == 't') binary = false;
        }
    }
    if (!one_line(name, 1, __LINE__)) return 0;
    // One transfer per connection: a file still open is closed first.
    close_file(h);
    net::Error err;
    auto file = write ? h->connection->open_write(name ? name : "", binary, err)
                      : h->connection->open_read(name ? name : "", binary, err);
    if (!file) {
        api_error("FtpOpenFile", err, __LINE__);
        return 0;
    }
    // The handle takes ownership here; close_file or FTP_CloseFile deletes the file later.
    h->file = file.release();
    return 1;
}

// Gives 1 for a valid handle even if no file is open or the close fails. A failed close shows in
// the error store alone.
int FTP_CloseFile(void* handle) {
    reset();
    Handle* h = check(handle, __LINE__);
    if (!h) return 0;
    if (h->file) {
        net::Error e = h->file->close();
        delete h->file;
        h->file = nullptr;
        if (e) api_error("InternetCloseHandle", e, __LINE__);
    }
    return 1;
}

int FTP_ReadFile(void* handle, char* buffer, int count) {
    Handle* h = with_open_file(handle, __LINE__);
    if (!h) return -1;
    if (!buffer || count <= 0) return 0;
    net::Error err;
    int total = 0;
    // One read may bring less than asked, so the loop goes on until the buffer is full or the file
    // ends. With count 1000 and reads of 600 and 400 the result is 1000; a result below count
    // means the end was reached. No terminator is added.
    while (total < count) {
        long n = h->file->read(buffer + total, count - total, err);
        if (n < 0) {
            api_error("InternetReadFile", err, __LINE__);
            return -1;
        }
        if (n == 0) break;
        total += static_cast<int>(n);
    }
    return total;
}

// Makes a single write and passes its count on; -1 means an error was recorded, 0 that there was
// nothing to write.
int FTP_WriteFile(void* handle, const char* data, int count) {
    Handle* h = with_open_file(handle, __LINE__);
    if (!h) return -1;
    if (!data || count <= 0) return 0;
    net::Error err;
    long n = h->file->write(data, count, err);
    if (n < 0) {
        api_error("InternetWriteFile", err, __LINE__);
        return -1;
    }
    return static_cast<int>(n);
}

// Returns the former value, so a caller can put it back. Connections already open keep the timeout
// they were given.
int FTP_SetTimeoutTime(int milliseconds) { return std::exchange(g_timeout, milliseconds); }

// Has to be called on the thread that made the failed call, and before that thread's next
// operation replaces the error.
int FTP_GetLastError(char* buffer, int length) {
    // Always terminated, never cut between the bytes of a character.
    return g_error.get(buffer, length);
}
