/*
 * Answers message boxes through two replaceable callbacks: a route, which decides where the
 * showing runs, and a hook, which does the showing. With no hook set, the box becomes a line on
 * stderr and the answer is the default button its flags select. The process shares both callbacks
 * under one mutex; each is copied out before it is called, so it can itself use the setters
 * without deadlock.
 */
#include "win/msgbox.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "win/text.h"

namespace win {
namespace {

std::mutex g_mu;
MessageBoxHook g_hook;
MessageBoxRoute g_route;

}  // namespace

MessageBoxHook set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard lock(g_mu);
    std::swap(g_hook, hook);
    return hook;
}

MessageBoxRoute set_message_box_route(MessageBoxRoute route) {
    std::lock_guard lock(g_mu);
    std::swap(g_route, route);
    return route;
}

int default_answer(unsigned flags) {
    static const int buttons[][3] = {
        {id_ok, 0, 0},                     // ok
        {id_ok, id_cancel, 0},             // ok cancel
        {id_abort, id_retry, id_ignore},   // abort retry ignore
        {id_yes, id_no, id_cancel},        // yes no cancel
        {id_yes, id_no, 0},                // yes no
        {id_retry, id_cancel, 0},          // retry cancel
    };
    unsigned type = flags & mb_typemask;
    if (type > 5) type = 0;
    unsigned def = (flags & mb_defmask) >> 8;
    // A default that points at an empty slot falls back to the first button: type 4 (yes, no) with
    // def 2 finds 0 and gives id_yes.
    if (def > 2 || buttons[type][def] == 0) def = 0;
    return buttons[type][def];
}

int message_box(void* owner, std::string_view text, std::string_view caption, unsigned flags) {
    MessageBoxRoute route;
    {
        std::lock_guard lock(g_mu);
        route = g_route;
    }
    auto show = [&] {
        MessageBoxHook hook;
        {
            std::lock_guard lock(g_mu);
            hook = g_hook;
        }
        if (hook) return hook(owner, text, caption, flags);
        std::string line = "[" + cp932_to_utf8(caption) + "] " + cp932_to_utf8(text) + "\n";
        std::fputs(line.c_str(), stderr);
        return default_answer(flags);
    };
    int answer = 0;
    // A false return makes the box show on this thread, so a route that has run the callback must
    // return true or the box appears twice.
    if (route && route([&] { answer = show(); })) return answer;
    return show();
}

int message_box(std::string_view text, std::string_view caption, unsigned flags) {
    return message_box(nullptr, text, caption, flags);
}

}  // namespace win
