#pragma once
// Putting the machine to sleep, shutting it down or ending the session after
// a long job. The system's code goes through the installed PowerControl;
// tests install a RecordingPower so that no test ever acts on the machine.
#include <mutex>
#include <vector>

namespace win {

enum class PowerAction { standby = 1, hibernate = 2, shutdown = 3, restart = 4, logoff = 5 };

class PowerControl {
public:
    virtual ~PowerControl() = default;
    // Standby and hibernation answer whether the request was accepted; the
    // others whether the request could be started.
    virtual bool perform(PowerAction action) = 0;
};

// Asks logind through its command-line clients (systemctl suspend,
// hibernate, poweroff, reboot; loginctl terminate-session).
class SystemPower : public PowerControl {
public:
    bool perform(PowerAction action) override;
};

// Remembers each request and answers as told.
class RecordingPower : public PowerControl {
public:
    explicit RecordingPower(bool answer = true) : answer_(answer) {}
    bool perform(PowerAction action) override {
        std::lock_guard lock(mu_);
        calls_.push_back(action);
        return answer_;
    }
    std::vector<PowerAction> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }

private:
    mutable std::mutex mu_;
    std::vector<PowerAction> calls_;
    bool answer_;
};

// The control in use (a SystemPower unless one was installed).
PowerControl& power_control();
// Installs a control (the caller keeps it alive); null restores SystemPower.
// Answers the previous one installed, or null.
PowerControl* set_power_control(PowerControl* control);

// Installs a control for the lifetime of this object.
class ScopedPowerControl {
public:
    explicit ScopedPowerControl(PowerControl* c) : prev_(set_power_control(c)) {}
    ~ScopedPowerControl() { set_power_control(prev_); }
    ScopedPowerControl(const ScopedPowerControl&) = delete;
    ScopedPowerControl& operator=(const ScopedPowerControl&) = delete;

private:
    PowerControl* prev_;
};

}  // namespace win
