#pragma once
// The result mail: the detailed report or the summary, to the recipient of
// the mail options, over SMTP after a POP3 login when asked ("POP before
// SMTP"). The POP3 password is fetched from the keyring just before the
// login and wiped after it; it goes only to a server that takes TLS, unless
// the mail page's POP3PLAIN allows a plain login.
#include <functional>
#include <string>

class COptionProperty;

namespace ui {
class Window;
}

namespace tfbatch {

struct Products;

// The texts of the missing settings, in the order they are checked.
inline constexpr const char* mail_no_server = "SMTPサーバ名が設定されていません。";
inline constexpr const char* mail_no_from = "送信元メールアドレスが設定されていません。";
inline constexpr const char* mail_no_to = "送信先メールアドレスが設定されていません。";
inline constexpr const char* mail_sending = "メールを送信しています。";
// Ours: the POP3 password could not be had (declined, or no keyring and
// no one to ask).
inline constexpr const char* mail_no_password = "POP3のパスワードがないため、メールを送信しませんでした。";

// "ターフォラ予想結果(yyyy/mm/dd)" of the sending day.
std::string mail_subject(int today);

enum class MailEnd { sent, not_set, no_password, login_failed, send_failed, stopped };

struct MailHooks {
    // A message for the user (a box, or stderr when unattended).
    std::function<void(const std::string& text)> message;
    // The status text of the conversation (the SMTP send), on the
    // conversation's thread.
    std::function<void(const std::string& text)> status;
    // The window the password dialog belongs to.
    ui::Window* parent = nullptr;
    // Runs the conversation with the servers (the POP3 login, the wait
    // after it, the SMTP send), answering false once the user stopped it: a
    // window's wait off its thread, whose status texts then come from
    // there. Without it the conversation runs at once.
    std::function<bool(const std::function<void()>& talk)> converse;
};

// Sends the products as the options say. The options object is the caller's
// (constructed for the purpose); its password copy is wiped here. A stopped
// conversation says nothing (MailEnd::stopped).
MailEnd send_batch_mail(COptionProperty& options, const Products& products, const MailHooks& hooks);

}  // namespace tfbatch
