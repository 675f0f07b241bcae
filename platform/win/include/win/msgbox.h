#pragma once
// Message boxes. The system asks with the Windows flag numbers and reads the
// Windows answer numbers; a program routes the question to its window layer
// by installing a hook. Without one the message goes to the log (stderr, as
// UTF-8) and the default button's answer comes back.
#include <functional>
#include <string_view>

namespace win {

// Buttons.
inline constexpr unsigned mb_ok = 0x0;
inline constexpr unsigned mb_okcancel = 0x1;
inline constexpr unsigned mb_abortretryignore = 0x2;
inline constexpr unsigned mb_yesnocancel = 0x3;
inline constexpr unsigned mb_yesno = 0x4;
inline constexpr unsigned mb_retrycancel = 0x5;
// Icons.
inline constexpr unsigned mb_iconerror = 0x10;  // also "stop" and "hand"
inline constexpr unsigned mb_iconquestion = 0x20;
inline constexpr unsigned mb_iconwarning = 0x30;  // also "exclamation"
inline constexpr unsigned mb_iconinformation = 0x40;  // also "asterisk"
// Default button.
inline constexpr unsigned mb_defbutton1 = 0x000;
inline constexpr unsigned mb_defbutton2 = 0x100;
inline constexpr unsigned mb_defbutton3 = 0x200;
// Modality.
inline constexpr unsigned mb_applmodal = 0x0000;
inline constexpr unsigned mb_systemmodal = 0x1000;
inline constexpr unsigned mb_taskmodal = 0x2000;
inline constexpr unsigned mb_typemask = 0xF;
inline constexpr unsigned mb_iconmask = 0xF0;
inline constexpr unsigned mb_defmask = 0xF00;

// Answers.
inline constexpr int id_ok = 1;
inline constexpr int id_cancel = 2;
inline constexpr int id_abort = 3;
inline constexpr int id_retry = 4;
inline constexpr int id_ignore = 5;
inline constexpr int id_yes = 6;
inline constexpr int id_no = 7;

// owner: the owning window's handle, or null. Texts are CP932.
using MessageBoxHook =
    std::function<int(void* owner, std::string_view text, std::string_view caption, unsigned flags)>;

// Installs the hook (an empty one removes it) and answers the previous one.
MessageBoxHook set_message_box_hook(MessageBoxHook hook);

// Where a box is shown: a window layer whose windows belong to one thread
// hands it a box asked for on another (a worker's job), whatever hook shows
// it, and the asking thread waits for the answer. The route answers true
// once it has run show elsewhere, false for the box to be shown where it
// is asked. One route, empty for none; answers the previous one.
using MessageBoxRoute = std::function<bool(const std::function<void()>& show)>;
MessageBoxRoute set_message_box_route(MessageBoxRoute route);

int message_box(std::string_view text, std::string_view caption, unsigned flags);
int message_box(void* owner, std::string_view text, std::string_view caption, unsigned flags);

// The answer of the default button for these flags (what an unattended box
// gives). A default beyond the last button means the first, as on Windows.
int default_answer(unsigned flags);

}  // namespace win
