// FTP client over the internet-session layer, reporting to the network
// error store.
#include "tfwire/ftp.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "internal.h"
#include "net/inet.h"
#include "tfbase.h"
#include "tfwire/zwerror.h"
#include "win/path.h"

namespace {

// Wraps an FTP connection behind an opaque handle and turns the network layer's errors into codes
// and texts in the error store. ZWFTP_Open builds a Connection and hands it to the caller, the
// other calls take it as void*, and ZWFTP_Bye destroys it. Commands and transfers go through use
// first, which clears the last error and refuses null, and names are checked for line breaks
// before they are sent. Commands return what outcome makes of the result, transfers the number of
// bytes moved.
struct Connection {
    net::Session session{"TFWIRE"};
    // Built from session and declared after it, so it is destroyed first.
    std::unique_ptr<net::FtpConnection> ftp;
};

// Only null is detected: the handle must come from ZWFTP_Open and not have been passed to
// ZWFTP_Bye yet.
Connection* use(void* c) {
    ZW_ResetLastError();
    if (!c) ZW_SetError(11, __FILE__, __LINE__, "connection");
    return static_cast<Connection*>(c);
}

// False (11 naming the argument) when a name holds a line break: it goes
// into a command line, where the rest would become a command of its own.
bool one_line(const char* name, const char* what, int line) {
    // A null name passes here; commands send it as empty text, and use_for_transfer refuses it.
    if (!name || net::ftp_name_ok(name)) return true;
    ZW_SetError(11, __FILE__, line, "%s", what);
    return false;
}

// use() for a call that sends names.
Connection* use_with(void* connection, std::initializer_list<std::pair<const char*, const char*>> names,
                     int line) {
    Connection* c = use(connection);
    // The first bad name ends the check. The line comes from the calling function, so the recorded
    // error points there.
    for (const auto& [name, what] : names)
        if (c && !one_line(name, what, line)) return nullptr;
    return c;
}

// use() for a transfer, which needs both names (11 naming the missing one).
Connection* use_for_transfer(void* connection, const char* remote, const char* local, int line) {
    Connection* c = use_with(connection, {{remote, "remote"}}, line);
    if (c && (!remote || !local)) {
        ZW_SetError(11, __FILE__, line, "%s", remote ? "local" : "remote");
        return nullptr;
    }
    return c;
}

// 1 done, 0 refused (nothing recorded), -1 failure recorded.
int outcome(const net::Error& e, int line) {
    if (!e) return 1;
    if (e.code == net::kExtendedError) return 0;
    // The offset keeps the network layer's codes apart from the small ones set here: 12 is
    // recorded as 100012.
    ZW_SetError(100000 + e.code, __FILE__, line, "%s", e.text.c_str());
    return -1;
}

}  // namespace

void* ZWFTP_Open(const char* address, const char* user, const char* password) {
    // Error texts carry this redacted form, because an FTP address can hold a password.
    const std::string shown = net::redact_url(address ? address : "");
    auto u = net::crack_url(address ? address : "");
    if (!u) {
        ZW_SetError(1110, __FILE__, __LINE__, "URI=%s", shown.c_str());
        return nullptr;
    }
    if (u->scheme != net::Scheme::ftp) {
        ZW_SetError(1120, __FILE__, __LINE__, "URI=%s", shown.c_str());
        return nullptr;
    }
    // The path goes into the cd command below, so it has to pass the same test as other names.
    if (!net::ftp_name_ok(u->path)) {
        ZW_SetError(1110, __FILE__, __LINE__, "URI=%s", shown.c_str());
        return nullptr;
    }
    if (!one_line(user, "user", __LINE__) || !one_line(password, "password", __LINE__)) return nullptr;
    // Owned by the unique_ptr until the release at the end, so each early return destroys the
    // connection.
    auto c = std::make_unique<Connection>();
    // Active mode, as the connection has always been made.
    c->ftp = std::make_unique<net::FtpConnection>(c->session, u->host, u->port, user ? user : "",
                                                  password ? password : "", false);
    if (net::Error e = c->ftp->connect()) {
        ZW_SetError(100000 + e.code, __FILE__, __LINE__, "URI=%s %s", shown.c_str(), e.text.c_str());
        return nullptr;
    }
    // A query is cut off, and the dot added below makes the path relative to the login directory:
    // "/data?x" ends up as "./data".
    std::string path = u->path.substr(0, u->path.find('?'));
    if (path != "/") {
        // A directory the server refuses does not fail the open: the caller still gets the
        // connection. Any other error does.
        if (net::Error e = c->ftp->cd("." + path); e && e.code != net::kExtendedError) {
            ZW_SetError(100000 + e.code, __FILE__, __LINE__, "URI=%s %s", shown.c_str(), e.text.c_str());
            return nullptr;
        }
    }
    return c.release();
}

// Returns 1, 0 or -1 as outcome does, and -1 also for a null handle or a name with a line break.
int ZWFTP_Cd(void* connection, const char* dir) {
    Connection* c = use_with(connection, {{dir, "directory"}}, __LINE__);
    return c ? outcome(c->ftp->cd(dir ? dir : ""), __LINE__) : -1;
}

int ZWFTP_Pwd(void* connection, char* buffer) {
    Connection* c = use(connection);
    if (!c) return -1;
    std::string dir;
    int r = outcome(c->ftp->pwd(dir), __LINE__);
    // The buffer needs room for 1024 bytes. It is left untouched unless the command succeeded, and
    // may be null.
    if (r == 1 && buffer) tfwire::copy_text(buffer, 1024, dir);
    return r;
}

int ZWFTP_Rmdir(void* connection, const char* dir) {
    Connection* c = use_with(connection, {{dir, "directory"}}, __LINE__);
    return c ? outcome(c->ftp->rmdir(dir ? dir : ""), __LINE__) : -1;
}

int ZWFTP_Mkdir(void* connection, const char* dir) {
    Connection* c = use_with(connection, {{dir, "directory"}}, __LINE__);
    return c ? outcome(c->ftp->mkdir(dir ? dir : ""), __LINE__) : -1;
}

int ZWFTP_Rename(void* connection, const char* from, const char* to) {
    // Both names are checked before the command goes out, so a bad new name leaves the remote file
    // alone.
    Connection* c = use_with(connection, {{from, "old name"}, {to, "new name"}}, __LINE__);
    return c ? outcome(c->ftp->rename(from ? from : "", to ? to : ""), __LINE__) : -1;
}

int ZWFTP_Remove(void* connection, const char* name) {
    Connection* c = use_with(connection, {{name, "file name"}}, __LINE__);
    return c ? outcome(c->ftp->remove(name ? name : ""), __LINE__) : -1;
}

void ZWFTP_Bye(void* connection) {
    ZW_ResetLastError();
    // Deleting null does nothing, so a failed open may be passed on here.
    delete static_cast<Connection*>(connection);
}

// Returns the bytes written, 0 for an empty file, or -1. A stop by progress also returns the count
// so far, so only error 10 in the store tells it from a finished transfer.
int ZWFTP_Get(void* connection, const char* remote, const char* local, int binary,
              ZWFTP_Callback progress) {
    Connection* c = use_for_transfer(connection, remote, local, __LINE__);
    if (!c) return -1;
    long long total = 0;
    c->ftp->size(remote, total);  // unknown stays 0
    net::Error err;
    // The remote file is opened before the local one: "wb" empties an existing file, which must
    // not happen when there is nothing to fetch.
    auto file = c->ftp->open_read(remote, binary != 0, err);
    if (!file) {
        // In both transfers 1040 marks a source that cannot be opened or read, and 1050 a target
        // that cannot be written.
        if (err.code == net::kExtendedError) ZW_SetError(1040, __FILE__, __LINE__, "%s", remote);
        else ZW_SetError(100000 + err.code, __FILE__, __LINE__, "%s", err.text.c_str());
        return -1;
    }
    FILE* out = std::fopen(win::to_fs_path(local).c_str(), "wb");
    if (!out) {
        file->close();
        ZW_SetError(1050, __FILE__, __LINE__, "%s", remote);
        return -1;
    }
    int count = 0;
    char piece[1024];
    while (true) {
        long n = file->read(piece, sizeof piece, err);
        if (n < 0) {
            std::fclose(out);
            ZW_SetError(100000 + err.code, __FILE__, __LINE__, "%s", err.text.c_str());
            return -1;
        }
        if (n == 0) break;
        if (std::fwrite(piece, 1, n, out) != static_cast<std::size_t>(n)) {
            std::fclose(out);
            file->close();
            ZW_SetError(1050, __FILE__, __LINE__, "%s", local);
            return -1;
        }
        count += static_cast<int>(n);
        // The callback gets the running total, not the size of the piece. A nonzero answer stops
        // the transfer, and the part already written stays on disk.
        if (progress && progress(count, static_cast<int>(total), "FTP GET ") != 0) {
            std::fclose(out);
            file->close();
            ZW_SetError(10, __FILE__, __LINE__, nullptr);
            return count;
        }
    }
    // fclose writes out what is still buffered, so a full disk may show only here. The remote file
    // is closed before this is reported.
    bool closed = std::fclose(out) == 0;
    if (net::Error e = file->close()) {
        ZW_SetError(100000 + e.code, __FILE__, __LINE__, "%s", e.text.c_str());
        return -1;
    }
    if (!closed) {
        ZW_SetError(1050, __FILE__, __LINE__, "%s", local);
        return -1;
    }
    return count;
}

int ZWFTP_Put(void* connection, const char* remote, const char* local, int binary,
              ZWFTP_Callback progress) {
    Connection* c = use_for_transfer(connection, remote, local, __LINE__);
    if (!c) return -1;
    // The local file first: a missing one must not truncate the remote file.
    FILE* in = std::fopen(win::to_fs_path(local).c_str(), "rb");
    if (!in) {
        ZW_SetError(1040, __FILE__, __LINE__, "%s", local);
        return -1;
    }
    const int total = static_cast<int>(get_filename_size(local));
    net::Error err;
    auto file = c->ftp->open_write(remote, binary != 0, err);
    if (!file) {
        std::fclose(in);
        if (err.code == net::kExtendedError) ZW_SetError(1050, __FILE__, __LINE__, "%s", remote);
        else ZW_SetError(100000 + err.code, __FILE__, __LINE__, "%s", err.text.c_str());
        return -1;
    }
    int count = 0;
    char piece[1024];
    while (true) {
        // Pieces are full up to the last one: 2500 bytes go out as 1024, 1024 and 452.
        std::size_t n = std::fread(piece, 1, sizeof piece, in);
        if (n == 0) {
            // fread gives 0 at the end of the file and on an error alike; without this test a
            // broken read would pass for a complete upload.
            if (std::ferror(in)) {
                std::fclose(in);
                file->close();
                ZW_SetError(1040, __FILE__, __LINE__, "%s", local);
                return -1;
            }
            break;
        }
        if (file->write(piece, n, err) < 0) {
            std::fclose(in);
            ZW_SetError(100000 + err.code, __FILE__, __LINE__, "%s", err.text.c_str());
            return -1;
        }
        count += static_cast<int>(n);
        if (progress && progress(count, total, "FTP PUT ") != 0) {
            std::fclose(in);
            file->close();
            ZW_SetError(10, __FILE__, __LINE__, nullptr);
            return count;
        }
    }
    std::fclose(in);
    // The server can still turn the upload down at this point, so success is known only after the
    // close.
    if (net::Error e = file->close()) {
        if (e.code == net::kExtendedError) ZW_SetError(1050, __FILE__, __LINE__, "%s", remote);
        else ZW_SetError(100000 + e.code, __FILE__, __LINE__, "%s", e.text.c_str());
        return -1;
    }
    return count;
}
