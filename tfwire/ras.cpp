// Dial-up connections.
#include "tfwire/ras.h"

#include <cstring>
#include <string>
#include <vector>

#include "net/dialup.h"
#include "tfwire/zwerror.h"

namespace {

net::DialHandle g_handle = 0;
// Set by a successful dial and cleared by a failed one or a completed hang-up. It tells a
// connection dialled here from one that was already up.
bool g_dialled_here = false;

}  // namespace

int ZWRAS_GetDialupName(char* buffer, int count) {
    ZW_ResetLastError();
    std::vector<std::string> names;
    if (int rc = net::dialup().entries(names)) {
        ZW_SetError(rc == net::kRasNotEnoughMemory ? 1010 : 2006, __FILE__, __LINE__, nullptr);
        return -1;
    }
    if (!buffer) return static_cast<int>(names.size());
    int n = 0;
    for (; n < count && n < static_cast<int>(names.size()); ++n) {
        // The offset is widened before the multiplication, so a large slot number cannot overflow
        // int. Name 2 starts at byte 528.
        char* slot = buffer + static_cast<std::ptrdiff_t>(n) * kDialupNameSlot;
        // At most 256 of the slot's 264 bytes are copied, so this zero fill terminates even a name
        // that strncpy cuts short.
        std::memset(slot, 0, kDialupNameSlot);
        std::strncpy(slot, names[n].c_str(), 256);
    }
    return n;
}

int ZWRAS_ConnectNetwork(const char* entry, ZWRAS_Callback progress) {
    if (!entry || !*entry) {
        ZW_SetError(2005, __FILE__, __LINE__, nullptr);
        return 0;
    }
    net::Dialup& ras = net::dialup();
    std::vector<net::DialHandle> active;
    if (ras.connections(active) != net::kRasOk) {
        ZW_SetError(2003, __FILE__, __LINE__, nullptr);
        return 0;
    }
    // An existing connection counts as success, yet 2023 is recorded so the caller can tell it
    // from a fresh dial. The handle and flag stay as they were.
    if (!active.empty() && active.front() != 0) {
        ZW_SetError(2023, __FILE__, __LINE__, nullptr);
        return 1;
    }
    net::DialParams params;
    params.entry = entry;
    ras.dial_params(params);  // an entry without stored parameters dials as it is
    // Only this first call can stop the dial. The answer to the success message below is ignored,
    // as the connection is already up.
    if (progress && progress(3001, 0, 0, "ダイヤルアップ接続を開始します。") != 0) {
        ZW_SetError(10, __FILE__, __LINE__, nullptr);
        return 0;
    }
    net::DialHandle handle = 0;
    int rc = ras.dial(params, handle);
    if (rc == net::kRasOk) {
        g_handle = handle;
        g_dialled_here = true;
        if (progress) progress(3001, 0, 0, "ダイヤルアップ接続に成功しました。");
        return 1;
    }
    // A failed dial may still have filled in a handle, which must be hung up before it is
    // forgotten.
    if (handle != 0) ras.hang_up(handle);  // the half-made connection
    g_handle = 0;
    g_dialled_here = false;
    ZW_SetError(rc == net::kRasNotEnoughMemory ? 1010 : 2008, __FILE__, __LINE__, nullptr);
    return 0;
}

int ZWRAS_DisconnectNetwork(int mode) {
    if (!g_dialled_here) return 1;
    net::Dialup& ras = net::dialup();
    if (mode == 1) {
        std::vector<net::DialHandle> active;
        if (ras.connections(active) != net::kRasOk) {
            ZW_SetError(2009, __FILE__, __LINE__, nullptr);
            g_handle = 0;
            return 0;
        }
        for (net::DialHandle h : active) {
            ras.hang_up(h);
            ras.settle_after_hang_up();
        }
    } else if (ras.hang_up(g_handle) != net::kRasOk) {
        // The first refusal is not final: after settling, one more try is made, and only its
        // failure gives 2009.
        ras.settle_after_hang_up();
        if (ras.hang_up(g_handle) != net::kRasOk) {
            ZW_SetError(2009, __FILE__, __LINE__, nullptr);
            g_handle = 0;
            return 0;
        }
    }
    g_handle = 0;
    g_dialled_here = false;
    return 1;
}
