// The password dialog that asks for a secret the keyring cannot give.
#include "secret_dialog.h"

#include "templates.h"
#include "tfprefs/COptionProperty.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfprefs {

using namespace ui;

namespace {

const DialogTemplate& secret_tpl = prefs_template(
    IDD_SECRET, "パスワードの入力", 200, 62,
    {tpl::text("", 8, 8, 184, 10, IDC_SECRET_PROMPT),
     tpl::edit(IDC_SECRET_EDIT, 8, 22, 120, es::password),
     tpl::button(id::ok, "OK", 86, 42, 50, 14, true), tpl::button(id::cancel, "ｷｬﾝｾﾙ", 142, 42, 50, 14)});

// Expects a single secret bit. Whatever matches none of the four cases, a combination of bits
// included, gets the POP3 prompt.
const char* prompt(unsigned secret) {
    switch (secret) {
        case COptionProperty::secret_pin1: return "口座１の暗証番号を入力してください。";
        case COptionProperty::secret_pin2: return "口座２の暗証番号を入力してください。";
        case COptionProperty::secret_pars1: return "口座１のP-ARS番号を入力してください。";
        case COptionProperty::secret_pars2: return "口座２のP-ARS番号を入力してください。";
        default: return "POP3のパスワードを入力してください。";
    }
}

class CSecretDlg : public Dialog {
public:
    explicit CSecretDlg(unsigned secret) : Dialog(secret_tpl), secret_(secret) {}
    // destroy() has to run here, while the object is still a CSecretDlg: once this destructor
    // ends, virtual calls no longer reach the overrides below.
    ~CSecretDlg() override {
        answer_.assign(answer_.size(), '\0');
        destroy();
    }
    std::string answer_;

protected:
    bool on_init_dialog() override {
        set_item_text(IDC_SECRET_PROMPT, prompt(secret_));
        if (Edit* e = edit(IDC_SECRET_EDIT)) e->set_limit(secret_limit(secret_));
        Dialog::on_init_dialog();
        if (Window* e = item(IDC_SECRET_EDIT)) e->set_focus();
        // Runs after the base has set up the dialog, so OK's first state follows what the field
        // then holds: with an empty answer_ it starts disabled.
        answered();
        return false;
    }
    bool on_command(int id, int code, Handle control) override {
        if (id == IDC_SECRET_EDIT && code == en::change) answered();
        return Dialog::on_command(id, code, control);
    }
    // An empty answer is nothing to log in with: OK waits for a character.
    void on_ok() override {
        if (item_text(IDC_SECRET_EDIT).empty()) return;
        Dialog::on_ok();
    }
    void do_data_exchange(DataExchange& dx) override {
        // The transfer comes before the check, so on the way out the limit is tested against the
        // text just read into answer_.
        ddx_text(dx, IDC_SECRET_EDIT, answer_);
        ddv_max_chars(dx, answer_, secret_limit(secret_));
    }

private:
    void answered() {
        if (Window* ok = item(id::ok)) ok->enable(!item_text(IDC_SECRET_EDIT).empty());
    }
    unsigned secret_;
};

}  // namespace

int secret_limit(unsigned secret) { return secret == COptionProperty::secret_pop3 ? 32 : 4; }

// On anything but OK, answer keeps what the caller had in it. After OK it is never empty, because
// on_ok() refuses an empty field. The text is read from the dialog object's member, not from the
// control, so it is still there once do_modal() has returned.
bool ask_secret(Window* parent, unsigned secret, std::string& answer) {
    CSecretDlg dlg(secret);
    if (dlg.do_modal(parent) != id::ok) return false;
    answer = dlg.answer_;
    return true;
}

}  // namespace tfprefs
