// The betting account of a login.
#include "tfprefs/account.h"

#include <string.h>

#include <utility>

#include "tfprefs/COptionProperty.h"

namespace tfprefs {

namespace {

void wipe_text(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

}  // namespace

BettingAccount::~BettingAccount() { wipe(); }

BettingAccount::BettingAccount(BettingAccount&& other) noexcept { *this = std::move(other); }

BettingAccount& BettingAccount::operator=(BettingAccount&& other) noexcept {
    if (this == &other) return *this;
    wipe();
    // Swapped, so that no copy of a secret stays behind in other.
    inet_id.swap(other.inet_id);
    subscriber.swap(other.subscriber);
    pin.swap(other.pin);
    pars.swap(other.pars);
    return *this;
}

void BettingAccount::wipe() {
    wipe_text(inet_id);
    wipe_text(subscriber);
    wipe_text(pin);
    wipe_text(pars);
}

AccountFor account_for_login(ui::Window* parent, AccountNeeds needs, BettingAccount& account) {
    account.wipe();
    // The options object holds the secrets it loads and wipes them with
    // itself.
    COptionProperty opt;
    if (opt.m_inetId.empty() || opt.m_patUser.empty()) return AccountFor::not_set;
    if (needs == AccountNeeds::secrets) {
        // From the keyring, or asked for: a secret that is not stored there
        // (no keyring when it was saved) is asked for now.
        if (!opt.LoadSecrets(parent, COptionProperty::secret_account)) return AccountFor::declined;
        // An asker that answered nothing gave nothing to log in with.
        if (opt.m_patPass.empty() || opt.m_pars.empty()) return AccountFor::declined;
        account.pin = opt.m_patPass;
        account.pars = opt.m_pars;
    }
    account.inet_id = opt.m_inetId;
    account.subscriber = opt.m_patUser;
    return AccountFor::ready;
}

std::string account_not_set_text() {
    return "加入者情報が設定されていません。\nオプション設定の「TFWAGER」ページで設定してください。";
}

}  // namespace tfprefs
