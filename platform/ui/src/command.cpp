#include "ui/command.h"

namespace ui {

CmdTarget::~CmdTarget() = default;

void CmdTarget::map_command(int id, std::function<void()> fn) {
    entries_.push_back({id, id, [fn = std::move(fn)](int) { fn(); }, nullptr});
}
void CmdTarget::map_command_range(int first, int last, std::function<void(int)> fn) {
    entries_.push_back({first, last, std::move(fn), nullptr});
}
void CmdTarget::map_update(int id, std::function<void(CmdUI&)> fn) { entries_.push_back({id, id, nullptr, std::move(fn)}); }
void CmdTarget::map_update_range(int first, int last, std::function<void(CmdUI&)> fn) {
    entries_.push_back({first, last, nullptr, std::move(fn)});
}

bool CmdTarget::own_cmd_msg(int id, int code, CmdUI* ui) {
    // The last mapped handler wins, as a derived class's map comes after its base's.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (id < it->first || id > it->last) continue;
        if (code == cn::update && it->update && ui) {
            it->update(*ui);
            return true;
        }
        if (code == cn::probe && it->run) return true;
        if (code == cn::command && it->run) {
            auto run = it->run;  // the handler may change the map
            run(id);
            return true;
        }
    }
    return false;
}

bool CmdTarget::on_cmd_msg(int id, int code, CmdUI* ui) { return own_cmd_msg(id, code, ui); }

void route_update(CmdTarget& route, CmdUI& ui) {
    route.on_cmd_msg(ui.id(), cn::update, &ui);
    // Not decided by an update handler: enabled exactly when some handler
    // would take the command.
    if (!ui.enabled()) ui.enable(route.on_cmd_msg(ui.id(), cn::probe, nullptr));
}

}  // namespace ui
