/*
 * Turns power actions into systemctl and loginctl commands, and lets a caller replace the object
 * that carries them out. Standby and hibernate wait for the command and need exit code 0; the
 * other actions report only that the command was started.
 */
#include "win/power.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "win/process.h"
#include "win/text.h"

namespace win {
namespace {

std::atomic<PowerControl*> g_control{nullptr};

}  // namespace

bool SystemPower::perform(PowerAction action) {
    switch (action) {
        case PowerAction::standby: return run_program("systemctl", {"suspend"}) == 0;
        case PowerAction::hibernate: return run_program("systemctl", {"hibernate"}) == 0;
        // The job has ended; the request runs on without us waiting for it.
        case PowerAction::shutdown:
        case PowerAction::restart: {
            auto p = start_program("systemctl", {action == PowerAction::shutdown ? "poweroff" : "reboot"});
            if (p) p->detach();
            return p.has_value();
        }
        case PowerAction::logoff: {
            std::optional<Process> p;
            // The id goes through CP932 because start_program converts its arguments back to
            // UTF-8. Without an id, loginctl ends all sessions of this uid.
            if (const char* s = std::getenv("XDG_SESSION_ID"); s && *s)
                p = start_program("loginctl", {"terminate-session", utf8_to_cp932(s)});
            else
                p = start_program("loginctl", {"terminate-user", std::to_string(::getuid())});
            if (p) p->detach();
            return p.has_value();
        }
    }
    return false;
}

PowerControl& power_control() {
    static SystemPower system;
    PowerControl* c = g_control.load();
    return c ? *c : system;
}

// The pointer is not owned: the object must outlive its use here. Null brings back the built-in
// SystemPower.
PowerControl* set_power_control(PowerControl* control) { return g_control.exchange(control); }

}  // namespace win
