#pragma once
// Dial-up networking. Linux has no dial-up phone book: the stand-in lists
// no entries and reports no connection. Tests install a scripted service
// that plays a phone book and the connection states.
#include <cstdint>
#include <string>
#include <vector>

namespace net {

enum : int {
    kRasOk = 0,
    kRasNotEnoughMemory = 8,
    kRasCannotFindEntry = 623,
    kRasPortNotAvailable = 633,
};

using DialHandle = std::uintptr_t;  // 0 = none

struct DialParams {
    std::string entry;
    std::string user;
    std::string password;
    std::string phone;
};

class Dialup {
public:
    virtual ~Dialup() = default;
    // Each returns kRasOk or an error number.
    virtual int entries(std::vector<std::string>& names) = 0;
    virtual int connections(std::vector<DialHandle>& active) = 0;
    virtual int dial_params(DialParams& params) = 0;   // params.entry names the entry
    virtual int dial(const DialParams& params, DialHandle& handle) = 0;
    virtual int hang_up(DialHandle handle) = 0;
    // The pause a modem needs after a hang-up before the line is free.
    virtual void settle_after_hang_up() = 0;
};

// The process's dial-up service: the stand-in unless one was installed.
Dialup& dialup();
// Installs a service (null brings back the stand-in); returns the previous.
Dialup* set_dialup(Dialup* service);

}  // namespace net
