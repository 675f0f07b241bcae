#pragma once
// Command targets: handlers of commands by id or id range, and of their
// update requests (enable, check, text).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What an update handler sets for a command: enabled, check state, text.
class CmdUI {
public:
    explicit CmdUI(int id) : id_(id) {}
    int id() const { return id_; }
    void enable(bool on = true) { enabled_ = on; }
    void set_check(int state = 1) { check_ = state; }
    void set_text(std::string_view cp932) { text_ = std::string(cp932); }
    std::optional<bool> enabled() const { return enabled_; }
    std::optional<int> check() const { return check_; }
    const std::optional<std::string>& text() const { return text_; }
    bool touched() const { return enabled_ || check_ || text_; }

private:
    int id_;
    std::optional<bool> enabled_;
    std::optional<int> check_;
    std::optional<std::string> text_;
};

// Codes of on_cmd_msg: run the command, run its update handler, or only
// answer whether a command handler exists.
namespace cn {
constexpr int command = 0, update = -1, probe = -2;
}

// Something that takes commands by id or id range.
class CmdTarget {
public:
    virtual ~CmdTarget();
    // Offers the command along the route; true when taken.
    virtual bool on_cmd_msg(int id, int code, CmdUI* ui);

    void map_command(int id, std::function<void()> fn);
    void map_command_range(int first, int last, std::function<void(int)> fn);
    void map_update(int id, std::function<void(CmdUI&)> fn);
    void map_update_range(int first, int last, std::function<void(CmdUI&)> fn);

protected:
    // This target's own handlers only.
    bool own_cmd_msg(int id, int code, CmdUI* ui);

private:
    struct Entry {
        int first, last;
        std::function<void(int)> run;
        std::function<void(CmdUI&)> update;
    };
    std::vector<Entry> entries_;
};

// Routes an update request for one id: runs the update handler found on the
// route, else disables the command when no handler exists for it.
void route_update(CmdTarget& route, CmdUI& ui);

}  // namespace ui
