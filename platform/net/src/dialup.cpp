/*
 * Hands out the process's current dial-up service: dialup() returns what set_dialup() last
 * installed, or else a built-in object that reports no entries and no connections and finds no
 * entry to dial.
 */
#include "net/dialup.h"

#include <atomic>

namespace net {
namespace {

class NoDialup final : public Dialup {
public:
    int entries(std::vector<std::string>& names) override {
        names.clear();
        return kRasOk;
    }
    int connections(std::vector<DialHandle>& active) override {
        active.clear();
        return kRasOk;
    }
    int dial_params(DialParams&) override { return kRasCannotFindEntry; }
    int dial(const DialParams&, DialHandle& handle) override {
        handle = 0;
        return kRasCannotFindEntry;
    }
    int hang_up(DialHandle) override { return kRasOk; }
    void settle_after_hang_up() override {}
};

NoDialup g_stand_in;
std::atomic<Dialup*> g_service{nullptr};

}  // namespace

Dialup& dialup() {
    Dialup* s = g_service.load();
    return s ? *s : g_stand_in;
}

// Null goes back to the built-in object; the returned pointer is not null and can be passed in
// later to restore it.
Dialup* set_dialup(Dialup* service) {
    Dialup* prev = g_service.exchange(service);
    return prev ? prev : &g_stand_in;
}

}  // namespace net
