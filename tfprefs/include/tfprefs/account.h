#pragma once
// The betting account a window logs in with. Every window that speaks to
// the betting service takes it from here: the INET-ID and the subscriber
// number of the account in use from the settings and, when the request
// needs them, the PIN and the P-ARS number from the keyring. A secret the
// keyring cannot give (no keyring, no entry, never saved) is asked for in
// the library's password dialog just before the request, and used for
// that request only: an account saved without a keyring can still vote.
#include <string>

#include "tfprefs/export.h"

namespace ui {
class Window;
}

namespace tfprefs {

// The account in use for one request; the secrets are wiped when it goes.
struct TFPREFS_API BettingAccount {
    BettingAccount() = default;
    ~BettingAccount();
    BettingAccount(const BettingAccount&) = delete;
    BettingAccount& operator=(const BettingAccount&) = delete;
    BettingAccount(BettingAccount&& other) noexcept;
    BettingAccount& operator=(BettingAccount&& other) noexcept;
    // Empties every value, the secrets' bytes overwritten first.
    void wipe();

    std::string inet_id;
    std::string subscriber;
    std::string pin;   // only when the secrets were asked for
    std::string pars;  //
};

// What the window may do.
enum class AccountFor {
    ready,     // the values are in the account
    not_set,   // the INET-ID or the subscriber number is not set: say account_not_set_text()
    declined,  // the user cancelled an ask for a secret: stop without a box
};

// Which values the request needs: the INET-ID and subscriber number alone
// (the information server's login, the cached vote menu), or the secrets
// too (the vote server: menu, votes, purchase limit).
enum class AccountNeeds { ids, secrets };

// The account in use. With not_set nothing is asked (a question whose
// answer could only be refused after it); the asks stand over parent.
TFPREFS_API AccountFor account_for_login(ui::Window* parent, AccountNeeds needs, BettingAccount& account);

// The window's box when the account is not set: the system's text and the
// place where the user sets it.
TFPREFS_API std::string account_not_set_text();
inline constexpr const char* account_not_set_caption = "エラー";

}  // namespace tfprefs
