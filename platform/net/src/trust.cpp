// The trusted certificate authorities of the HTTPS handshakes, read once
// and shared. The system's bundle holds some 150 authorities, and reading
// them is most of a loopback request's time: every request has its own
// transfer (and so its own TLS context), which would read the whole file
// again. The file is read again only when it changes.
#include "trust.h"

#include <sys/stat.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <mutex>

namespace net {
namespace {

struct Read {
    // The file as it was read: a change of any of these reads it again.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    X509_STORE* store = nullptr;
};

std::mutex g_mutex;
// Kept for the process's life (never destroyed: a handshake may still run
// as the process ends).
auto& g_read = *new std::map<std::pair<std::string, std::string>, Read>;

bool same_file(const Read& r, const struct stat& st) {
    return r.dev == st.st_dev && r.ino == st.st_ino && r.size == st.st_size &&
           r.mtime.tv_sec == st.st_mtim.tv_sec && r.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

X509_STORE* trusted_store(const std::string& file, const std::string& folder) {
    struct stat st{};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return nullptr;
    std::lock_guard lock(g_mutex);
    Read& r = g_read[{file, folder}];
    if (!r.store || !same_file(r, st)) {
        X509_STORE* fresh = X509_STORE_new();
        if (!fresh) return nullptr;
        if (X509_STORE_load_file(fresh, file.c_str()) != 1 ||
            (!folder.empty() && X509_STORE_load_path(fresh, folder.c_str()) != 1)) {
            X509_STORE_free(fresh);
            return nullptr;
        }
        // As libcurl sets its own store: an authority of the file may be an
        // intermediate one.
        X509_STORE_set_flags(fresh, X509_V_FLAG_PARTIAL_CHAIN);
        // Contexts made before keep the old store by their own reference.
        if (r.store) X509_STORE_free(r.store);
        r.store = fresh;
        r.dev = st.st_dev;
        r.ino = st.st_ino;
        r.size = st.st_size;
        r.mtime = st.st_mtim;
    }
    X509_STORE_up_ref(r.store);
    return r.store;
}

}  // namespace net
