// PINs, P-ARS numbers and the POP3 password in a real keyring: each case
// runs on a D-Bus session of its own with its own gnome-keyring-daemon
// (keyring_session.sh). The settings hold references only; no file of the
// configuration folder ever holds a secret or the keyring's password.
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fresh_process.h"
#include "page_ids.h"
#include "prefs_env.h"
#include "secret_dialog.h"
#include "tfprefs/account.h"

using namespace prefstest;
using namespace tfprefs;

namespace {

const std::string keyring_message =
    "暗証番号・P-ARS番号・パスワードをキーリングに保存できませんでした。\n"
    "これらは保存されず、必要になるたびに入力を求めます。";

// The entry a stored reference names ("" for none).
std::string entry(const char* key, const char* name) {
    auto v = stored(key, name);
    if (!v || v->data.rfind("keyring:", 0) != 0) return {};
    return v->data.substr(8);
}

// The keyring's text of an entry, asked of the keyring itself ("" for none).
std::string lookup(const std::string& entry) {
    return guitest::run("secret-tool lookup server turfora user '" + entry + "' 2>/dev/null");
}

// Whether any file of the configuration folder holds one of the texts.
std::string file_holding(const std::vector<std::string>& texts) {
    for (const auto& f : fs::recursive_directory_iterator(win::config_dir())) {
        if (!f.is_regular_file()) continue;
        std::string bytes = testsupport::read_file(f.path());
        for (const std::string& t : texts)
            if (bytes.find(t) != std::string::npos) return f.path().string() + " holds " + t;
    }
    return {};
}

// The accounts page with these texts typed, then OK.
void save_accounts(COptionProperty& o, std::vector<std::pair<int, std::string>> typed) {
    int r = run_sheet([&] { return o.DoModalToday(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        for (auto& [id, text] : typed) p.set_item_text(id, text);
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(r, ui::id::ok);
}

// Records what LoadSecrets asks for and declines, while it lives.
class DecliningAsker {
public:
    DecliningAsker() {
        old_ = COptionProperty::SetSecretAsker([this](ui::Window*, unsigned s, std::string&) {
            asked |= s;
            return false;
        });
    }
    ~DecliningAsker() { COptionProperty::SetSecretAsker(old_); }
    unsigned asked = 0;

private:
    COptionProperty::SecretAsker old_;
};

}  // namespace

class PrefsSecrets : public Prefs {
protected:
    void SetUp() override {
        Prefs::SetUp();
        const char* own = std::getenv("TURFORA_TEST_OWN_BUS");
        ASSERT_TRUE(own && std::string(own) == "1") << "run under tests/tfprefs/keyring_session.sh";
        password_ = std::getenv("TURFORA_TEST_KEYRING_PASSWORD");
    }
    void check_unusable(const std::function<void()>& spoil);
    std::string password_;
};

TEST_F(PrefsSecrets, PinAndParsGoToTheKeyringAndAnotherProgramReadsThem) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_INETID1, "ABCD1234"},
                          {IDC_PATUSER1, "11112222"},
                          {IDC_PATPASS1, "7319"},
                          {IDC_PARS1, "8642"},
                          {IDC_PATPASS2, "2468"}});
        EXPECT_TRUE(boxes.boxes.empty());
    }
    const std::string pin1 = entry(account_key, "PATPASS1"), pars1 = entry(account_key, "PARS1");
    ASSERT_EQ(pin1.rfind("PATPASS1-", 0), 0u) << pin1;
    EXPECT_EQ(lookup(pin1), "7319");
    EXPECT_EQ(lookup(pars1), "8642");
    EXPECT_EQ(lookup(entry(account_key, "PATPASS2")), "2468");
    EXPECT_EQ(entry(account_key, "PARS2"), "") << "an empty secret has no entry";
    EXPECT_EQ(stored(account_key, "PATUSER1")->data, "11112222");
    EXPECT_EQ(file_holding({"7319", "8642", "2468", password_}), "");

    // Construction reads no secret; LoadSecrets brings them.
    COptionProperty o;
    EXPECT_EQ(o.m_patPassList[0], "");
    EXPECT_EQ(o.StoredSecrets(), COptionProperty::secret_pin1 | COptionProperty::secret_pin2 |
                                     COptionProperty::secret_pars1);
    DecliningAsker asker;
    EXPECT_TRUE(o.LoadSecrets(nullptr, COptionProperty::secret_account));
    EXPECT_EQ(asker.asked, 0u);
    EXPECT_EQ(o.m_patPass, "7319");
    EXPECT_EQ(o.m_pars, "8642");

    testsupport::PeerProcess peer({TFPREFS_PEER});
    peer.write_line("profile Tfdesk");
    ASSERT_EQ(peer.read_line(), "= ok");
    peer.write_line("secrets 7");
    EXPECT_EQ(peer.read_line(), "= 1 0 37333139 32343638 38363432 - -");
}

TEST_F(PrefsSecrets, HasSecretTellsWhatIsSetWithoutReadingOrAsking) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_PATPASS1, "7319"}, {IDC_PARS1, "8642"}, {IDC_PATPASS2, "2468"}});
    }
    COptionProperty o;
    DecliningAsker asker;
    // Account 1 in use: both of its secrets are referenced.
    EXPECT_TRUE(o.HasSecret(COptionProperty::secret_account));
    EXPECT_TRUE(o.HasSecret(COptionProperty::secret_pin1 | COptionProperty::secret_pars1));
    // Account 2 has a PIN but no P-ARS number.
    EXPECT_TRUE(o.HasSecret(COptionProperty::secret_pin2));
    EXPECT_FALSE(o.HasSecret(COptionProperty::secret_pin2 | COptionProperty::secret_pars2));
    EXPECT_FALSE(o.HasSecret(COptionProperty::secret_pop3));
    o.m_usePatInfoNo = 1;
    EXPECT_FALSE(o.HasSecret(COptionProperty::secret_account));
    EXPECT_EQ(asker.asked, 0u);
    EXPECT_EQ(o.m_patPassList[0], "") << "nothing was read from the keyring";
    // A secret answered for this object counts while it is held.
    COptionProperty::SecretAsker old = COptionProperty::SetSecretAsker([](ui::Window*, unsigned, std::string& a) {
        a = "1357";
        return true;
    });
    EXPECT_TRUE(o.LoadSecrets(nullptr, COptionProperty::secret_pars2));
    COptionProperty::SetSecretAsker(old);
    EXPECT_TRUE(o.HasSecret(COptionProperty::secret_account));
}

TEST_F(PrefsSecrets, AnEmptiedPinLeavesNeitherReferenceNorEntry) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_PATPASS1, "7319"}, {IDC_PARS1, "8642"}});
    }
    const std::string pin1 = entry(account_key, "PATPASS1"), pars1 = entry(account_key, "PARS1");
    ASSERT_EQ(lookup(pin1), "7319");
    COptionProperty o;
    int r = run_sheet([&] { return o.DoModalToday(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        // The page fetched the stored ones when it opened.
        EXPECT_EQ(p.item_text(IDC_PATPASS1), "7319");
        EXPECT_EQ(p.item_text(IDC_PARS1), "8642");
        p.set_item_text(IDC_PATPASS1, "");
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(r, ui::id::ok);
    EXPECT_FALSE(stored(account_key, "PATPASS1"));
    EXPECT_EQ(lookup(pin1), "");
    // Unchanged: not touched.
    EXPECT_EQ(entry(account_key, "PARS1"), pars1);
    EXPECT_EQ(lookup(pars1), "8642");
}

TEST_F(PrefsSecrets, ChangingAccountTwoKeepsAccountOnesEntry) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_PATPASS1, "1111"}, {IDC_PATPASS2, "2222"}});
    }
    const std::string pin1 = entry(account_key, "PATPASS1"), pin2 = entry(account_key, "PATPASS2");
    {
        COptionProperty o;
        save_accounts(o, {{IDC_PATPASS2, "3333"}});
    }
    EXPECT_EQ(entry(account_key, "PATPASS1"), pin1);
    EXPECT_EQ(lookup(pin1), "1111");
    const std::string now2 = entry(account_key, "PATPASS2");
    EXPECT_NE(now2, pin2);
    EXPECT_EQ(lookup(now2), "3333");
    EXPECT_EQ(lookup(pin2), "") << "the replaced entry is gone";
}

TEST_F(PrefsSecrets, ThePop3PasswordGoesToTheKeyringToo) {
    {
        COptionProperty o;
        o.m_batchMode = 1;
        int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
            ui::Dialog& p = *s.active_page();
            click(p, IDC_PB_SMTP);
            p.set_item_text(IDC_POP3_USER, "user");
            p.set_item_text(IDC_POP3_PASSWORD, "pop-pass-9");
            s.press_button(ui::psbtn::ok);
        });
        ASSERT_EQ(r, ui::id::ok);
    }
    EXPECT_EQ(lookup(entry(profile_key, "POP3PASSWD")), "pop-pass-9");
    EXPECT_EQ(file_holding({"pop-pass-9", password_}), "");
    COptionProperty o;
    EXPECT_STREQ(o.m_pop3Passwd, "");
    EXPECT_TRUE(o.LoadSecrets(nullptr, COptionProperty::secret_pop3));
    EXPECT_STREQ(o.m_pop3Passwd, "pop-pass-9");
}

// No bus, or a keyring that stays locked: one message on saving, nothing
// stored and an old reference gone; LoadSecrets asks each time, and Cancel
// answers false.
void PrefsSecrets::check_unusable(const std::function<void()>& spoil) {
    // A reference from an earlier save of account 1's PIN.
    put_string(account_key, "PATPASS1", "keyring:PATPASS1-0123456789abcdef");
    spoil();
    {
        DecliningAsker asker;
        COptionProperty o;
        save_accounts(o, {{IDC_PATPASS1, "5555"}, {IDC_PARS1, "6666"}});
        EXPECT_EQ(asker.asked, COptionProperty::secret_pin1) << "the page asked for the stored PIN";
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, keyring_message);
    EXPECT_FALSE(stored(account_key, "PATPASS1"));
    EXPECT_FALSE(stored(account_key, "PARS1"));
    EXPECT_EQ(file_holding({"5555", "6666", password_}), "");

    // Asked in the library's password dialog; declined, nothing is to be sent.
    COptionProperty o;
    prefstest::when_dialog(IDD_SECRET, [](ui::Dialog& d) {
        EXPECT_EQ(d.dialog_template().caption, "パスワードの入力");
        EXPECT_EQ(d.item_text(IDC_SECRET_PROMPT), "口座１の暗証番号を入力してください。");
        EXPECT_TRUE(password_style(d, IDC_SECRET_EDIT));
        screenshot(d, "password");
        d.button(ui::id::cancel)->click();
    });
    EXPECT_FALSE(o.LoadSecrets(nullptr, COptionProperty::secret_account));
    EXPECT_EQ(o.m_patPass, "");
    // Answered, the answer is used and never stored.
    prefstest::when_dialog(IDD_SECRET, [](ui::Dialog& d) {
        // Typed: a PIN takes four characters.
        QTest::keyClicks(d.item(IDC_SECRET_EDIT)->widget(), "55551");
        EXPECT_EQ(d.item_text(IDC_SECRET_EDIT), "5555");
        d.button(ui::id::ok)->click();
    });
    EXPECT_TRUE(o.LoadSecrets(nullptr, COptionProperty::secret_pin1));
    EXPECT_EQ(o.m_patPass, "5555");
    const std::string before = store_bytes();
    EXPECT_TRUE(o.RegOptionValue());
    EXPECT_EQ(store_bytes(), before);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// These two spoil the session's bus or keyring, and the keyring library
// keeps its connection for the life of the process: each runs in a new
// process on a session of its own, which leaves the others' as it was.
std::vector<std::string> own_session() { return {"sh", std::string(TURFORA_TEST_DIR) + "/keyring_session.sh"}; }

TEST_F(PrefsSecrets, WithoutABusNothingIsStoredAndEverythingIsAsked) {
    if (!testsupport::in_fresh_process(own_session())) return;
    check_unusable([] { setenv("DBUS_SESSION_BUS_ADDRESS", "", 1); });
}

TEST_F(PrefsSecrets, WithALockedKeyringNothingIsStoredAndEverythingIsAsked) {
    if (!testsupport::in_fresh_process(own_session())) return;
    check_unusable([] {
        guitest::run("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
                     "org.freedesktop.Secret.Service.Lock "
                     "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null 2>&1");
    });
}

TEST_F(PrefsSecrets, AnEntryRemovedBehindItsReferenceIsAskedFor) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_PATPASS1, "7319"}, {IDC_PARS1, "8642"}});
    }
    const std::string pin1 = entry(account_key, "PATPASS1");
    guitest::run("secret-tool clear server turfora user '" + pin1 + "'");
    ASSERT_EQ(lookup(pin1), "");
    DecliningAsker asker;
    COptionProperty o;
    EXPECT_FALSE(o.LoadSecrets(nullptr, COptionProperty::secret_account));
    EXPECT_EQ(asker.asked, COptionProperty::secret_pin1);
    EXPECT_EQ(o.m_pars, "8642") << "what the keyring has is still taken";
    // A value that is no reference is never taken as a secret.
    put_string(account_key, "PATPASS1", "7319");
    COptionProperty plain;
    EXPECT_EQ(plain.StoredSecrets() & COptionProperty::secret_pin1, 0u);
    asker.asked = 0;
    EXPECT_FALSE(plain.LoadSecrets(nullptr, COptionProperty::secret_pin1));
    EXPECT_EQ(asker.asked, COptionProperty::secret_pin1);
    EXPECT_EQ(plain.m_patPassList[0], "");
}

// ---- the account of a login ---------------------------------------------------------

namespace {

// Answers the password dialog's asks in order, each by its prompt; the
// prompts asked are recorded. The empty answer is tried first on each: OK
// takes nothing while the edit is empty.
class PasswordAnswers {
public:
    explicit PasswordAnswers(std::vector<std::pair<std::string, std::string>> answers) : answers_(std::move(answers)) {
        arm();
    }
    std::vector<std::string> asked;
    int ok_refused_empty = 0;

private:
    void arm() {
        if (next_ >= answers_.size()) return;
        const auto [prompt, answer] = answers_[next_];
        prefstest::when_open<ui::Dialog>(
            [prompt](ui::Dialog& d) {
                return d.dialog_template().id == IDD_SECRET && d.item_text(IDC_SECRET_PROMPT) == prompt;
            },
            [this, answer](ui::Dialog& d) {
                asked.push_back(d.item_text(IDC_SECRET_PROMPT));
                // Empty: OK is off, and its command leaves the dialog open.
                if (!d.item(ui::id::ok)->enabled()) ++ok_refused_empty;
                d.send(ui::msg::command, ui::id::ok, 0);
                if (!d.visible()) return;
                ++next_;
                arm();
                if (answer.empty()) {
                    d.button(ui::id::cancel)->click();
                    return;
                }
                QTest::keyClicks(d.item(IDC_SECRET_EDIT)->widget(), QString::fromStdString(answer));
                d.button(ui::id::ok)->click();
            });
    }
    std::vector<std::pair<std::string, std::string>> answers_;
    std::size_t next_ = 0;
};

const char* const pin1_prompt = "口座１の暗証番号を入力してください。";
const char* const pars1_prompt = "口座１のP-ARS番号を入力してください。";

}  // namespace

TEST_F(PrefsSecrets, TheAccountOfALoginTakesTheKeyringsSecretsWithoutAsking) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_INETID1, "ABCD1234"}, {IDC_PATUSER1, "11112222"}, {IDC_PATPASS1, "7319"},
                          {IDC_PARS1, "8642"}});
    }
    DecliningAsker asker;
    BettingAccount a;
    ASSERT_EQ(account_for_login(nullptr, AccountNeeds::secrets, a), AccountFor::ready);
    EXPECT_EQ(a.inet_id, "ABCD1234");
    EXPECT_EQ(a.subscriber, "11112222");
    EXPECT_EQ(a.pin, "7319");
    EXPECT_EQ(a.pars, "8642");
    EXPECT_EQ(asker.asked, 0u);
    // The ids alone carry no secret.
    BettingAccount ids;
    ASSERT_EQ(account_for_login(nullptr, AccountNeeds::ids, ids), AccountFor::ready);
    EXPECT_EQ(ids.inet_id, "ABCD1234");
    EXPECT_EQ(ids.pin, "");
    EXPECT_EQ(ids.pars, "");
    // Moved, the secrets go with the values; wiped, nothing is left.
    BettingAccount moved = std::move(a);
    EXPECT_EQ(moved.pin, "7319");
    EXPECT_EQ(a.pin, "");
    moved.wipe();
    EXPECT_TRUE(moved.inet_id.empty() && moved.subscriber.empty() && moved.pin.empty() && moved.pars.empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrefsSecrets, AnAccountWithoutItsInetIdOrSubscriberIsNotSetAndNothingIsAsked) {
    {
        COptionProperty o;
        save_accounts(o, {{IDC_PATUSER1, "11112222"}, {IDC_PATPASS1, "7319"}, {IDC_PARS1, "8642"}});
    }
    DecliningAsker asker;
    BettingAccount a;
    EXPECT_EQ(account_for_login(nullptr, AccountNeeds::secrets, a), AccountFor::not_set);
    {
        COptionProperty o;
        save_accounts(o, {{IDC_INETID1, "ABCD1234"}, {IDC_PATUSER1, ""}});
    }
    EXPECT_EQ(account_for_login(nullptr, AccountNeeds::secrets, a), AccountFor::not_set);
    EXPECT_EQ(account_for_login(nullptr, AccountNeeds::ids, a), AccountFor::not_set);
    EXPECT_EQ(asker.asked, 0u) << "no secret is asked for an account that cannot log in";
    EXPECT_TRUE(a.inet_id.empty());
    EXPECT_EQ(account_not_set_text(),
              "加入者情報が設定されていません。\nオプション設定の「TFWAGER」ページで設定してください。");
    EXPECT_TRUE(boxes.boxes.empty()) << "the window says it, not the function";
}

// Options saved where no keyring answers keep the promise of their message:
// every login asks for the PIN and the P-ARS number in the password dialog,
// uses them for that login and stores them nowhere; Cancel stops the login
// without a box.
TEST_F(PrefsSecrets, WithoutAKeyringEveryLoginAsksForTheSecretsAndStoresNone) {
    if (!testsupport::in_fresh_process(own_session())) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    {
        COptionProperty o;
        save_accounts(o, {{IDC_INETID1, "ABCD1234"}, {IDC_PATUSER1, "11112222"}, {IDC_PATPASS1, "7319"},
                          {IDC_PARS1, "8642"}});
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, keyring_message);
    EXPECT_FALSE(stored(account_key, "PATPASS1"));
    EXPECT_EQ(stored(account_key, "INETID1")->data, "ABCD1234");
    for (int round = 0; round < 2; ++round) {
        PasswordAnswers answers({{pin1_prompt, "7319"}, {pars1_prompt, "8642"}});
        BettingAccount a;
        ASSERT_EQ(account_for_login(nullptr, AccountNeeds::secrets, a), AccountFor::ready) << round;
        EXPECT_EQ(answers.asked, (std::vector<std::string>{pin1_prompt, pars1_prompt})) << "asked again each time";
        EXPECT_EQ(answers.ok_refused_empty, 2);
        EXPECT_EQ(a.inet_id, "ABCD1234");
        EXPECT_EQ(a.subscriber, "11112222");
        EXPECT_EQ(a.pin, "7319");
        EXPECT_EQ(a.pars, "8642");
    }
    EXPECT_EQ(file_holding({"7319", "8642", password_}), "");
    // The ids need no secret: nothing is asked.
    {
        DecliningAsker asker;
        BettingAccount ids;
        EXPECT_EQ(account_for_login(nullptr, AccountNeeds::ids, ids), AccountFor::ready);
        EXPECT_EQ(asker.asked, 0u);
    }
    // Cancel at the P-ARS number: declined, no value handed out, no box.
    PasswordAnswers cancel({{pin1_prompt, "7319"}, {pars1_prompt, ""}});
    BettingAccount a;
    EXPECT_EQ(account_for_login(nullptr, AccountNeeds::secrets, a), AccountFor::declined);
    EXPECT_EQ(cancel.asked, (std::vector<std::string>{pin1_prompt, pars1_prompt}));
    EXPECT_TRUE(a.pin.empty() && a.pars.empty() && a.inet_id.empty());
    EXPECT_EQ(boxes.boxes.size(), 1u);
}
