// The options object: reading every group, the sheet and its variants, and
// the one save that writes what changed, with the secrets in the keyring.
#include "tfprefs/COptionProperty.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keyring.h"
#include "pages.h"
#include "secret_dialog.h"
#include "store.h"
#include "tfbase/CRegistryKey.h"
#include "tflogic/year.h"
#include "tfprefs/bet_options.h"
#include "tfprefs/column_options.h"
#include "ui/message.h"
#include "ui/window.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "zq_storage.h"

namespace tfprefs {

namespace {

// The marks used when EXMARK is not in the store. GetExMark starts from them and default_exmark()
// pads them for the comparison in a save, so both sides change together.
const char* const default_exmark_marks = "◎○▲△×";
constexpr int exmark_chars = 256;
constexpr int mail_text_room = 1024, pop3_room = 128;

// What the store holds in place of a secret: this prefix and the name of a keyring entry, as in
// "keyring:PATPASS1-" followed by 16 hex digits. The secret itself stays out of the settings.
const char* const reference_prefix = "keyring:";

struct SecretPlace {
    const char* name;
    bool account;  // in the account key, else in the profile
};
// The row number is the secret's number everywhere: the index of secrets and staged, the case in
// value(), empty_value() and set_value(), and the bit 1 << row in a mask. Rows 0 to 3 are read and
// written with the accounts, row 4 with the mail settings. The names are also part of the stored
// references, so a renamed row no longer recognises the references already saved.
const SecretPlace secret_places[5] = {
    {"PATPASS1", true}, {"PATPASS2", true}, {"PARS1", true}, {"PARS2", true}, {"POP3PASSWD", false}};

std::string secret_path(int i) { return secret_places[i].account ? std::string(account_key) : profile_key(); }

// Padded with spaces to the full 256 bytes, because SetExMark hands over the whole field; an
// unpadded default would never equal it.
std::string default_exmark() {
    std::string s(default_exmark_marks);
    s.resize(exmark_chars, ' ');
    return s;
}

// A text cut to fit a field of room bytes with its terminator, between
// characters.
void copy_text(char* field, std::size_t room, const std::string& text) {
    // At most room - 1 bytes are copied, so the memset below writes at least one zero, the
    // terminator. It also clears the rest of the field, so the tail of an earlier, longer text
    // does not stay behind it.
    std::size_t n = win::whole_chars(text, room - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, room - n);
}

// The search for the terminator ends at room - 1, so a field without one still gives a bounded
// text.
std::string field_text(const char* field, std::size_t room) { return std::string(field, strnlen(field, room - 1)); }

// The bytes are overwritten before clear(), which sets the size to 0 and would leave nothing to
// overwrite. explicit_bzero is used because the compiler may drop a plain memset of memory that is
// not read again.
void wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// A column string: a short text takes the default's characters beyond its
// end, a used position holds '1' or '0'.
void read_columns(char (&out)[30], const std::string& stored, const std::string& def, int used) {
    // def must have all 30 characters, since any position past the end of the stored text is read
    // from it. With 20 characters stored, positions 20 to 29 come from def. Positions from used on
    // keep whatever character was stored; below it anything but '1' becomes '0'.
    for (int i = 0; i < 30; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        out[i] = k < stored.size() ? stored[k] : def[k];
        if (i < used && out[i] != '1') out[i] = '0';
    }
}

// Sixteen hex digits, each from the low four bits of one draw: a draw of 0x2b gives 11, the digit
// 'b'. The tag makes the name of a new keyring entry differ from the one in use, so both can exist
// until the save is decided.
std::string random_tag() {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) s.push_back(digits[rd() & 15]);
    return s;
}

// Accepts just what random_tag() makes: 16 characters, lower case only.
bool is_hex_tag(std::string_view s) {
    if (s.size() != 16) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void* owner_of(ui::Window* w) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w ? w->handle() : 0));
}

// The asker sits in a function so that it is constructed at the first call, whichever source file
// makes it. While it is empty, LoadSecrets shows the library's own dialog.
COptionProperty::SecretAsker& asker() {
    static COptionProperty::SecretAsker a;
    return a;
}

}  // namespace

// What the object loaded and the state of its secrets.
struct OptionState {
    // The store's values as this object last knew them. Each save builds its Writes on this, and
    // commit() brings it up to date afterwards.
    Snapshot loaded;
    struct Secret {
        std::string entry;  // the keyring entry the stored reference names, or empty
        bool have = false;  // the member holds the secret (fetched, answered or typed)
        std::string base;   // the value held at that time
    };
    Secret secrets[5];
    // The decision of one save per secret.
    enum class Action { none, erase, store };
    struct Staged {
        Action action = Action::none;
        std::string entry;  // the new entry (store)
    };
    // Filled by stage(), read by write_reference() and emptied by finish(). Outside a save every
    // action is none, so the writers then leave the stored references alone.
    Staged staged[5];
    // Set by stage() and kept until the next one: the savers read it to tell the user, and
    // finish() to decide about the old entries.
    bool keyring_failed = false;
    // The last save was kept for later (another program held the store):
    // the store's file may name the old entries until it is written.
    bool kept = false;

    // Answers a copy of the secret, so a caller that needs it only briefly has to overwrite it.
    static std::string value(const COptionProperty& o, int i) {
        switch (i) {
            case 0: return o.m_patPassList[0];
            case 1: return o.m_patPassList[1];
            case 2: return o.m_parsList[0];
            case 3: return o.m_parsList[1];
            default: return field_text(o.m_pop3Passwd, pop3_room);
        }
    }
    // Whether the secret is empty, without a copy of it.
    static bool empty_value(const COptionProperty& o, int i) {
        switch (i) {
            case 0: return o.m_patPassList[0].empty();
            case 1: return o.m_patPassList[1].empty();
            case 2: return o.m_parsList[0].empty();
            case 3: return o.m_parsList[1].empty();
            default: return o.m_pop3Passwd[0] == '\0';
        }
    }
    // The mail password goes into a fixed field and may be cut to 127 bytes. Callers therefore
    // take the base from value() afterwards and not from the text they passed in; otherwise a cut
    // password would look changed.
    static void set_value(COptionProperty& o, int i, const std::string& v) {
        switch (i) {
            case 0: o.m_patPassList[0] = v; break;
            case 1: o.m_patPassList[1] = v; break;
            case 2: o.m_parsList[0] = v; break;
            case 3: o.m_parsList[1] = v; break;
            default: copy_text(o.m_pop3Passwd, pop3_room, v); break;
        }
    }

    // The entry a stored reference names; empty for anything else there.
    static std::string entry_of(int i, const std::string& stored) {
        // Only the exact form is taken: the prefix, the name of this row, '-' and the tag. The 17
        // below is the dash and the 16 digits, so for PATPASS1 the rest must be 8 + 17 = 25
        // characters. A reference to another row's entry, or a plain text stored there, counts as
        // no entry.
        std::string_view s(stored);
        if (s.substr(0, std::strlen(reference_prefix)) != reference_prefix) return {};
        s.remove_prefix(std::strlen(reference_prefix));
        std::string_view name(secret_places[i].name);
        if (s.size() != name.size() + 17 || s.substr(0, name.size()) != name || s[name.size()] != '-' ||
            !is_hex_tag(s.substr(name.size() + 1)))
            return {};
        return std::string(s);
    }

    bool changed(const COptionProperty& o, int i) const {
        std::string v = value(o, i);
        // A secret that was not fetched is empty in its member, which means "not known" and not
        // "deleted". Only a typed value counts as a change then, so a save without LoadSecrets
        // keeps the stored reference. Once the secret is held, emptying it is a change too, and
        // stage() turns that into an erase.
        bool c = secrets[i].have ? v != secrets[i].base : !v.empty();
        explicit_bzero(v.data(), v.size());
        return c;
    }

    // First step of a save: the keyring writes of the changed secrets of
    // mask. A failure writes none of them: entries written before it are
    // taken back, and every changed secret loses its reference.
    void stage(COptionProperty& o, unsigned mask) {
        // The keyring is written before the settings, so a reference reaches the store only after
        // its entry exists. Each stage() must be followed by a finish() with the outcome of the
        // commit, which removes either the old entries or the new ones.
        keyring_failed = false;
        std::vector<int> written;
        for (int i = 0; i < 5; ++i) {
            staged[i] = Staged{};
            // A secret outside the mask keeps the action none, even if its value has changed; it
            // is still seen as changed by a later save.
            if (!(mask & (1u << i)) || !changed(o, i)) continue;
            std::string v = value(o, i);
            if (v.empty()) {
                staged[i].action = Action::erase;
                continue;
            }
            staged[i].action = Action::store;
            // After one failure the keyring is not tried again, but the secret is still marked as
            // store, so that the last loop turns it into an erase like the others.
            if (keyring_failed) continue;
            // Always a new name, never the one in use: if the commit fails, the store still names
            // the old entry and that entry is untouched.
            std::string entry = std::string(secret_places[i].name) + "-" + random_tag();
            if (keyring::write(entry, v) == keyring::Status::ok) {
                staged[i].entry = entry;
                written.push_back(i);
            } else {
                keyring_failed = true;
            }
            explicit_bzero(v.data(), v.size());
        }
        if (!keyring_failed) return;
        // The entries must go before the loop below, which clears the names they are removed by.
        for (int i : written) keyring::remove(staged[i].entry);
        for (Staged& s : staged)
            if (s.action == Action::store) s = Staged{Action::erase, {}};
    }

    // Only queues the change in w; nothing reaches the store before commit(). With the action none
    // nothing is queued and the stored reference stays.
    void write_reference(Writes& w, int i) const {
        std::string path = secret_path(i);
        switch (staged[i].action) {
            case Action::none: break;
            case Action::erase: w.erase(path, secret_places[i].name); break;
            case Action::store:
                w.force_string(path, secret_places[i].name, std::string(reference_prefix) + staged[i].entry);
                break;
        }
    }

    // Last step: on success the old entries go and the new ones count as
    // loaded; on failure the new entries go.
    void finish(COptionProperty& o, bool committed) {
        for (int i = 0; i < 5; ++i) {
            Staged& s = staged[i];
            if (s.action == Action::none) continue;
            if (!committed) {
                // An erase has no new entry to take back. The secret's entry and base are left as
                // they were, so the next save finds the same change and tries again.
                if (!s.entry.empty()) keyring::remove(s.entry);
            } else {
                // The old entry goes only when the store has really been written. After a save
                // kept for later the file may still name it, and after a keyring failure the
                // keyring is left alone.
                if (!secrets[i].entry.empty() && !keyring_failed && !kept) keyring::remove(secrets[i].entry);
                // Empty after an erase, so the secret then counts as not stored. The member keeps
                // its value and the new base equals it: even after a keyring failure the value
                // stays usable in this object, and is not tried again until it changes.
                secrets[i].entry = s.entry;
                secrets[i].have = true;
                wipe(secrets[i].base);
                secrets[i].base = value(o, i);
            }
            s = Staged{};
        }
        kept = false;
    }
};

}  // namespace tfprefs

using namespace tfprefs;

// ---- construction ----

COptionProperty::SecretAsker COptionProperty::SetSecretAsker(SecretAsker a) {
    // Answers the previous asker so that a caller can put it back; setting an empty one brings
    // back the library's dialog.
    SecretAsker old = std::move(asker());
    asker() = std::move(a);
    return old;
}

COptionProperty::COptionProperty(ui::Window* parent) : parent_(parent), state_(std::make_unique<OptionState>()) {
    // With all modes 0 DoModal shows the ordinary sheet. A caller that wants another variant sets
    // its mode before DoModal, because page_shown() reads them there.
    m_batchMode = m_builderMode = m_todayMode = 0;
    // The store as it is now: what a save compares with. Taken before the
    // reads, so a value written meanwhile reads newer, never older.
    state_->loaded.take();
    GetExMark();
    GetKaime();
    GetHvOpt();
    // Must run before GetOpMail: it resets all five secrets, the mail password's included, and
    // GetOpMail then fills in the fifth. The other way round the mail password's reference would
    // be lost. Both read references only; the keyring is first asked in LoadSecrets.
    GetPat();
    GetWu();
    GetDen();
    GetUseDenYosou();
    GetOpMail();
    GetSSYear();
    GetTsVal();
    GetRvOpt();
    GetTfsheetOpt();
    GetTodayOpt();
    GetEndOpt();
    GetZqciOpt();
}

COptionProperty::~COptionProperty() {
    // The in-use members are copies of the list entries, and the bases below are further copies,
    // so each is wiped on its own.
    for (std::string* s : {&m_patPass, &m_pars, &m_patPassList[0], &m_patPassList[1], &m_parsList[0], &m_parsList[1]})
        wipe(*s);
    explicit_bzero(m_pop3Passwd, sizeof m_pop3Passwd);
    for (auto& s : state_->secrets) wipe(s.base);
}

// Copies the chosen account into the single members. They do not follow the lists, so this has to
// run after any change to the lists or to m_usePatInfoNo. Any number but 1 picks the first
// account.
void COptionProperty::refresh_in_use() {
    int n = m_usePatInfoNo == 1 ? 1 : 0;
    m_patUser = m_patUserList[n];
    // Wiped before the assignment, because a shorter new text would overwrite only the start of
    // the old one.
    wipe(m_patPass);
    m_patPass = m_patPassList[n];
    m_inetId = m_inetIdList[n];
    wipe(m_pars);
    m_pars = m_parsList[n];
}

void COptionProperty::GetExMark() {
    std::memset(m_exMark, ' ', exmark_chars);
    std::string s = default_exmark_marks;
    CRegistryKey k;
    if (k.create(RegRoot::current_user, desk_key) == win::reg_ok) k.read_string("EXMARK", s);
    // The field was filled with spaces, so a stored text shorter than 256 bytes stays padded and a
    // longer one is cut between characters.
    std::memcpy(m_exMark, s.data(), win::whole_chars(s, exmark_chars));
    // The newline follows the 256 bytes, so the array needs at least 257. It is not part of the
    // stored value: SetExMark takes only the first 256.
    m_exMark[exmark_chars] = '\n';
}

void COptionProperty::GetKaime() {
    std::string b;
    // A value of any other length is not a record of this layout and is replaced as a whole. The
    // older records are 3 x 7 words of four bytes, 84 bytes.
    if (win::get_profile_binary(profile_section, "KAIME", b) && b.size() == sizeof m_kaime)
        std::memcpy(m_kaime, b.data(), sizeof m_kaime);
    else
        default_kaime(m_kaime);
    std::int32_t layout = 0;
    // The size is tested first, so the four bytes copied into layout are there. Six slots of 176
    // bytes make 1056, and the first word must itself be 176. The layout words of the other slots
    // are checked by bet_option_valid() in the loop.
    if (win::get_profile_binary(profile_section, "KAIMENEWT", b) && b.size() == sizeof m_kaimeNewt &&
        (std::memcpy(&layout, b.data(), 4), layout == bet_option_layout)) {
        std::memcpy(m_kaimeNewt, b.data(), sizeof m_kaimeNewt);
        // A slot outside what its page offers takes its default, so no
        // reader indexes by a stored rank of 40.
        for (int s = 0; s < bet_slot_count; ++s)
            if (!bet_option_valid(s, m_kaimeNewt[s])) m_kaimeNewt[s] = default_bet_option(s);
    } else {
        default_bet_options(m_kaimeNewt);
    }
}

void COptionProperty::GetHvOpt() {
    const std::string def = default_career_option();
    read_columns(m_hvOption, win::get_profile_string(profile_section, "HVOPTION", def), def, career_choice_count);
    // Position 22 has no check box to turn it off, so a stored '1' there is cleared here and again
    // in SetHvOpt.
    m_hvOption[career_hidden_choice] = '0';
}

void COptionProperty::GetPat() {
    for (int n = 0; n < 2; ++n) {
        m_patUserList[n].clear();
        wipe(m_patPassList[n]);
        m_inetIdList[n].clear();
        wipe(m_parsList[n]);
    }
    m_usePatInfoNo = 0;
    m_cacheDay = 2;
    m_goWaitTime = 0;
    m_goWaitTimeRace = 0;
    // Forgets what was fetched or typed as well as the references, so after this call the secrets
    // have to be loaded again.
    for (auto& s : state_->secrets) s = OptionState::Secret{};
    CRegistryKey k;
    if (k.create(RegRoot::current_user, account_key) == win::reg_ok) {
        k.read_string("PATUSER1", m_patUserList[0]);
        k.read_string("INETID1", m_inetIdList[0]);
        k.read_string("PATUSER2", m_patUserList[1]);
        k.read_string("INETID2", m_inetIdList[1]);
        // The fifth secret is in the profile and not under this key; GetOpMail reads it.
        for (int i = 0; i < 4; ++i) {
            std::string ref;
            if (k.read_string(secret_places[i].name, ref) == win::reg_ok)
                state_->secrets[i].entry = OptionState::entry_of(i, ref);
        }
        k.read_dword("CACHEDAY", m_cacheDay);
        k.read_dword("GOWAITTIME", m_goWaitTime);
        k.read_dword("GOWAITTIMERACE", m_goWaitTimeRace);
        k.read_dword("USEPATINFONO", m_usePatInfoNo);
        // Only two accounts exist.
        if (m_usePatInfoNo != 0 && m_usePatInfoNo != 1) m_usePatInfoNo = 0;
    }
    refresh_in_use();
}

void COptionProperty::GetWu() {
    m_buyB = win::get_profile_int(profile_section, "BUYB", 0);
    m_noUseChiho = win::get_profile_int(profile_section, "NOUSECHIHO", 0);
    m_applyFilter = win::get_profile_int(profile_section, "APPLYFILTER", 0);
}

void COptionProperty::GetDen() { m_denma5 = win::get_profile_int(profile_section, "DENMA5", 0); }

void COptionProperty::GetUseDenYosou() { m_useDenYosou = win::get_profile_int(profile_section, "UDYOSOU", 0); }

void COptionProperty::GetOpMail() {
    copy_text(m_mailAddrFrom, mail_text_room, win::get_profile_string(profile_section, "MAILADDRFROM", ""));
    copy_text(m_mailAddrTo, mail_text_room, win::get_profile_string(profile_section, "MAILADDRTO", ""));
    copy_text(m_smtpServer, mail_text_room, win::get_profile_string(profile_section, "SMTPSERVER", ""));
    copy_text(m_pop3User, pop3_room, win::get_profile_string(profile_section, "POP3USER", ""));
    // The password field starts empty and only its reference is read, so an empty field does not
    // mean that no password is saved. HasSecret tells the two apart.
    std::memset(m_pop3Passwd, 0, sizeof m_pop3Passwd);
    state_->secrets[4] = OptionState::Secret{};
    state_->secrets[4].entry =
        OptionState::entry_of(4, win::get_profile_string(profile_section, "POP3PASSWD", ""));
    m_addSubject = win::get_profile_int(profile_section, "ADDSUBJECT", 0);
    m_splitByte = win::get_profile_int(profile_section, "SPLITBYTE", 0);
    m_endOfSend = win::get_profile_int(profile_section, "ENDOFSEND", 0);
    m_pbSmtp = win::get_profile_int(profile_section, "PBSMTP", 0);
    m_pbsWaitTime = win::get_profile_int(profile_section, "PBSWAITTIME", 0);
    m_useResDetail = win::get_profile_int(profile_section, "USERESDETAIL", 0);
    m_pop3Plain = win::get_profile_int(profile_section, "POP3PLAIN", 0) != 0 ? 1 : 0;
}

void COptionProperty::GetSSYear() {
    static const char* const names[4] = {"SSYHORSE", "SSYSIRE", "SSYJOCKEY", "SSYSTABLE"};
    int last = 0;
    for (int i = 0; i < 4; ++i) {
        m_ssYear[i] = win::get_profile_int(profile_section, names[i], 0);
        if (m_ssYear[i] != 0) continue;
        // The last year is looked up at most once when it is found: with all four years 0, the
        // first pass asks and the other three reuse the answer. An answer of -1 is not 0 either,
        // so it also stops further lookups in this loop.
        if (last == 0) last = get_last_year();
        // Without result data (-1) the year stays 0: "the last year", asked
        // again next time.
        if (last > 0) m_ssYear[i] = last;
    }
}

void COptionProperty::GetTsVal() {
    m_tsCourse = win::get_profile_int(profile_section, "TSCOURSE", 0);
    m_tsExVs = win::get_profile_int(profile_section, "TSEXVS", 0);
}

void COptionProperty::GetRvOpt() {
    const std::string def(column_option_room, '1');
    // The default text has only the 20 used positions, while def has the 30 that read_columns
    // needs. Without a stored value positions 0 to 19 come from the first and 20 to 29 from the
    // second, all '1'.
    read_columns(m_rvOption, win::get_profile_string(profile_section, "RVOPTION", default_result_option()), def,
                 result_choice_count);
}

namespace {
struct SheetValue {
    const char* name;
    std::int32_t COptionProperty::*member;
    std::int32_t def;
};
// GetTfsheetOpt and SetTfsheetOpt both run over this table, so a value's name and default are the
// same in reading and writing. A new print option needs a row here and its member.
const SheetValue sheet_values[8] = {
    {"Direction", &COptionProperty::m_sheetDirection, 0}, {"ColorMode", &COptionProperty::m_sheetColorMode, 0},
    {"Interval", &COptionProperty::m_sheetInterval, 60},  {"Margin", &COptionProperty::m_sheetMargin, 0},
    {"PrintBC", &COptionProperty::m_sheetPrintBC, 1},     {"PrintOdds", &COptionProperty::m_sheetPrintOdds, 1},
    {"PrintCmt", &COptionProperty::m_sheetPrintCmt, 1},   {"PrintOdds3rf", &COptionProperty::m_sheetPrintOdds3rf, 1},
};

struct ProfileValue {
    const char* name;
    std::int32_t COptionProperty::*member;
};
}  // namespace

void COptionProperty::GetTfsheetOpt() {
    // The defaults come first, because a key that cannot be opened ends the method at once.
    for (const SheetValue& v : sheet_values) this->*v.member = v.def;
    CRegistryKey k;
    if (k.create(RegRoot::current_user, sheet_key) != win::reg_ok) return;
    for (const SheetValue& v : sheet_values) k.read_dword(v.name, this->*v.member);
}

void COptionProperty::GetTodayOpt() {
    m_execToday = win::get_profile_int(profile_section, "EXECTODAY", 0);
    m_todayUpdateInterval = win::get_profile_int(profile_section, "TODAYUPDATEINTERVAL", 0);
    m_todayUpdateOdds = win::get_profile_int(profile_section, "TODAYUPDATEODDS", 0);
}

void COptionProperty::GetEndOpt() {
    m_append = win::get_profile_int(profile_section, "APPEND", 0);
    m_winEnd = win::get_profile_int(profile_section, "WINEND", 0);
}

void COptionProperty::GetZqciOpt() {
    m_update = win::get_profile_int(profile_section, "UPDATE", 0);
    // Nothing of the suite runs a downloaded updater: "update at start-up"
    // is read as "check and tell".
    if (m_update == 1) m_update = 0;
}

// ---- writers ----

void COptionProperty::SetExMark(Writes& w) {
    // The length is given explicitly, so the whole padded field is written, without the newline
    // that follows it.
    w.string(desk_key, "EXMARK", std::string(m_exMark, exmark_chars), default_exmark());
}

void COptionProperty::SetKaime(Writes& w) {
    std::int32_t dk[3][7];
    default_kaime(dk);
    KTheoryOption dn[bet_slot_count];
    default_bet_options(dn);
    std::string pk = profile_key();
    // Both records go as raw bytes, so a change to their layout in memory changes the stored
    // format, and GetKaime then refuses or misreads what was saved before.
    w.binary(pk, "KAIME", std::string_view(reinterpret_cast<const char*>(m_kaime), sizeof m_kaime),
             std::string_view(reinterpret_cast<const char*>(dk), sizeof dk));
    w.binary(pk, "KAIMENEWT", std::string_view(reinterpret_cast<const char*>(m_kaimeNewt), sizeof m_kaimeNewt),
             std::string_view(reinterpret_cast<const char*>(dn), sizeof dn));
}

void COptionProperty::SetHvOpt(Writes& w) {
    std::string s(m_hvOption, column_option_room);
    s[career_hidden_choice] = '0';
    w.string(profile_key(), "HVOPTION", s, default_career_option());
}

void COptionProperty::SetPat(Writes& w) {
    std::string ak = account_key;
    w.string(ak, "PATUSER1", m_patUserList[0], "");
    w.string(ak, "INETID1", m_inetIdList[0], "");
    w.string(ak, "PATUSER2", m_patUserList[1], "");
    w.string(ak, "INETID2", m_inetIdList[1], "");
    // Writes what stage() decided, so a save that is to store account secrets must call stage()
    // before this. Without it the four references stay as they are.
    for (int i = 0; i < 4; ++i) state_->write_reference(w, i);
    w.dword(ak, "USEPATINFONO", m_usePatInfoNo, 0);
    w.dword(ak, "CACHEDAY", m_cacheDay, 2);
    w.dword(ak, "GOWAITTIME", m_goWaitTime, 0);
    w.dword(ak, "GOWAITTIMERACE", m_goWaitTimeRace, 0);
}

void COptionProperty::SetWu(Writes& w) {
    std::string pk = profile_key();
    w.dword(pk, "BUYB", m_buyB, 0);
    w.dword(pk, "NOUSECHIHO", m_noUseChiho, 0);
    w.dword(pk, "APPLYFILTER", m_applyFilter, 0);
}

void COptionProperty::SetDen(Writes& w) { w.dword(profile_key(), "DENMA5", m_denma5, 0); }

void COptionProperty::SetUseDenYosou(Writes& w) { w.dword(profile_key(), "UDYOSOU", m_useDenYosou, 0); }

void COptionProperty::SetOpMail(Writes& w) {
    std::string pk = profile_key();
    w.string(pk, "MAILADDRFROM", field_text(m_mailAddrFrom, mail_text_room), "");
    w.string(pk, "MAILADDRTO", field_text(m_mailAddrTo, mail_text_room), "");
    w.string(pk, "SMTPSERVER", field_text(m_smtpServer, mail_text_room), "");
    w.dword(pk, "ADDSUBJECT", m_addSubject, 0);
    w.dword(pk, "SPLITBYTE", m_splitByte, 0);
    w.dword(pk, "ENDOFSEND", m_endOfSend, 0);
    w.dword(pk, "PBSMTP", m_pbSmtp, 0);
    w.dword(pk, "PBSWAITTIME", m_pbsWaitTime, 0);
    w.dword(pk, "USERESDETAIL", m_useResDetail, 0);
    w.dword(pk, "POP3PLAIN", m_pop3Plain, 0);
    w.string(pk, "POP3USER", field_text(m_pop3User, pop3_room), "");
    state_->write_reference(w, 4);
}

void COptionProperty::SetSSYear(Writes& w) {
    static const char* const names[4] = {"SSYHORSE", "SSYSIRE", "SSYJOCKEY", "SSYSTABLE"};
    std::string pk = profile_key();
    for (int i = 0; i < 4; ++i) w.dword(pk, names[i], m_ssYear[i], 0);
}

void COptionProperty::SetTsVal(Writes& w) {
    std::string pk = profile_key();
    w.dword(pk, "TSCOURSE", m_tsCourse, 0);
    w.dword(pk, "TSEXVS", m_tsExVs, 0);
}

void COptionProperty::SetRvOpt(Writes& w) {
    // All 30 positions are written, and compared with 30 characters '1'; default_result_option()
    // has only 20 and would not match.
    w.string(profile_key(), "RVOPTION", std::string(m_rvOption, column_option_room), std::string(column_option_room, '1'));
}

void COptionProperty::SetTfsheetOpt(Writes& w) {
    for (const SheetValue& v : sheet_values) w.dword(sheet_key, v.name, this->*v.member, v.def);
}

void COptionProperty::SetTodayOpt(Writes& w) {
    std::string pk = profile_key();
    w.dword(pk, "EXECTODAY", m_execToday, 0);
    w.dword(pk, "TODAYUPDATEODDS", m_todayUpdateOdds, 0);
    w.dword(pk, "TODAYUPDATEINTERVAL", m_todayUpdateInterval, 0);
}

void COptionProperty::SetEndOpt(Writes& w) {
    std::string pk = profile_key();
    w.dword(pk, "APPEND", m_append, 0);
    w.dword(pk, "WINEND", m_winEnd, 0);
}

void COptionProperty::SetZqciOpt(Writes& w) { w.dword(profile_key(), "UPDATE", m_update, 0); }

// ---- saving ----

bool COptionProperty::commit(Writes& w) {
    long rc = w.commit();
    // Cleared at each commit, so finish() sees the state of its own save and not of an earlier
    // one.
    state_->kept = false;
    if (rc == win::reg_ok) {
        // The written values become the loaded ones, so the next save compares with them and does
        // not take them for changes again.
        state_->loaded.apply(w.list());
        return true;
    }
    if (rc == win::reg_busy) {
        // Another program holds the store: the program keeps the values,
        // uses them, and writes them later (with its next write of a
        // setting, or as it ends).
        state_->loaded.apply(w.list());
        // Counts as a success for the callers, but finish() reads this flag and leaves the old
        // keyring entries, which the file may still name.
        state_->kept = true;
        win::message_box(owner_of(parent_), kept_settings_text(win::from_fs_path(win::registry_file())),
                         "オプション設定", win::mb_ok | win::mb_iconwarning);
        return true;
    }
    win::message_box(owner_of(parent_), "オプションの設定を保存できませんでした。", "オプション設定",
                     win::mb_ok | win::mb_iconwarning);
    // The loaded snapshot is not touched here, so the values are still seen as changed and the
    // next save tries them again.
    return false;
}

namespace {

void tell_keyring_failure(ui::Window* parent) {
    win::message_box(owner_of(parent),
                     "暗証番号・P-ARS番号・パスワードをキーリングに保存できませんでした。\n"
                     "これらは保存されず、必要になるたびに入力を求めます。",
                     "オプション設定", win::mb_ok | win::mb_iconwarning);
}

}  // namespace

bool COptionProperty::RegOptionValue() {
    // The order is fixed: stage() writes the keyring, the Set methods queue the values and
    // references, commit() writes the store, finish() cleans up the keyring. A keyring failure
    // does not stop the save: the other options are stored and the changed secrets lose their
    // references.
    state_->stage(*this, secret_all);
    if (state_->keyring_failed) tell_keyring_failure(parent_);
    Writes w(state_->loaded);
    SetExMark(w);
    SetKaime(w);
    SetHvOpt(w);
    SetWu(w);
    SetDen(w);
    SetOpMail(w);
    SetSSYear(w);
    SetTsVal(w);
    SetRvOpt(w);
    SetTfsheetOpt(w);
    SetPat(w);
    SetTodayOpt(w);
    SetEndOpt(w);
    SetZqciOpt(w);
    bool ok = commit(w);
    state_->finish(*this, ok);
    // The searches get the new years only once the save has succeeded. A year of 0 means that none
    // is known and is not passed on.
    if (ok)
        for (int kind = 0; kind < 4; ++kind)
            if (m_ssYear[kind] > 0) set_search_min_year(kind, m_ssYear[kind]);
    return ok;
}

// UDYOSOU is saved here alone and is not among the writers of RegOptionValue. A failed commit is
// told to the user there, and the member keeps the new value.
void COptionProperty::SetUseDenYosouValue(int value) {
    m_useDenYosou = value;
    Writes w(state_->loaded);
    SetUseDenYosou(w);
    commit(w);
}

// ---- secrets ----

unsigned COptionProperty::StoredSecrets() const {
    // Bit i is set when the settings name an entry for secret i. The keyring is not asked, so the
    // entry itself may be gone.
    unsigned m = 0;
    for (int i = 0; i < 5; ++i)
        if (!state_->secrets[i].entry.empty()) m |= 1u << i;
    return m;
}

bool COptionProperty::HasSecret(unsigned which) const {
    // secret_account stands for the PIN and the P-ARS number of the account in use, so it is
    // turned into the bits of that account first. With m_usePatInfoNo 1 these are the second
    // account's.
    if (which & secret_account) which |= m_usePatInfoNo == 1 ? secret_pin2 | secret_pars2 : secret_pin1 | secret_pars1;
    for (int i = 0; i < 5; ++i) {
        if (!(which & (1u << i))) continue;
        const OptionState::Secret& s = state_->secrets[i];
        // Held and not emptied, or a reference in the settings.
        bool held = s.have && !OptionState::empty_value(*this, i);
        // One missing secret of the mask is enough for false. A reference alone counts as present,
        // although LoadSecrets may still have to ask when the keyring cannot give it.
        if (!held && s.entry.empty()) return false;
    }
    return true;
}

bool COptionProperty::LoadSecrets(ui::Window* parent, unsigned which) {
    if (which & secret_account) which |= m_usePatInfoNo == 1 ? secret_pin2 | secret_pars2 : secret_pin1 | secret_pars1;
    // The keyring is read for all wanted secrets first and the dialogs come after, so the user is
    // asked only for what it could not give.
    std::vector<int> ask;
    bool usable = true;
    for (int i = 0; i < 5; ++i) {
        OptionState::Secret& s = state_->secrets[i];
        // A secret already held is skipped, even when it is empty, so neither a fetched value nor
        // one the user typed is replaced.
        if (!(which & (1u << i)) || s.have) continue;
        std::string v;
        // After one unusable answer the keyring is not asked again now.
        keyring::Status st = s.entry.empty() || !usable ? keyring::Status::not_found : keyring::read(s.entry, v);
        if (st == keyring::Status::unusable) usable = false;
        if (st != keyring::Status::ok) {
            ask.push_back(i);
            continue;
        }
        OptionState::set_value(*this, i, v);
        s.have = true;
        // Read back from the member, because set_value may have cut the text; the secret then
        // counts as unchanged.
        s.base = OptionState::value(*this, i);
        wipe(v);
    }
    bool answered = true;
    for (int i : ask) {
        std::string v;
        unsigned bit = 1u << i;
        bool ok = asker() ? asker()(parent, bit, v) : ask_secret(parent, bit, v);
        if (!ok) {
            // Cancelling one question ends the asking. Secrets fetched or answered before it stay
            // held, so a second call asks only for the rest.
            answered = false;
            break;
        }
        // Cut between characters to the limit for this secret, which also covers an asker that
        // does not keep to it.
        v.resize(win::whole_chars(v, static_cast<std::size_t>(secret_limit(bit))));
        OptionState::set_value(*this, i, v);
        state_->secrets[i].have = true;
        // The answer is its own base, so a later save sees no change and does not put it in the
        // keyring. Only a value altered afterwards is stored.
        state_->secrets[i].base = OptionState::value(*this, i);
        wipe(v);
    }
    // Runs after a cancel too, so the in-use members match whatever was loaded.
    refresh_in_use();
    return answered;
}

// ---- the sheet and its variants ----

namespace {

// Pages of the full sheet: in the sheet's order, with the modes that add them.
bool page_shown(PageKind k, const COptionProperty& o) {
    // Batch mode shows mail, newspaper and end; builder mode alone shows end; without either, the
    // today mode only takes away the today and update pages. Kinds not named in the switch are
    // shown in every mode.
    bool no_mode = !o.m_batchMode && !o.m_builderMode;
    switch (k) {
        case PageKind::mail: return o.m_batchMode != 0;
        case PageKind::marks:
        case PageKind::years:
        case PageKind::career:
        case PageKind::results:
        case PageKind::accounts: return no_mode;
        case PageKind::newspaper: return !o.m_builderMode;
        case PageKind::today:
        case PageKind::update: return no_mode && !o.m_todayMode;
        case PageKind::end: return o.m_batchMode || o.m_builderMode;
        default: return true;
    }
}

int run_pages(COptionProperty& o, ui::Window* parent, const std::vector<PageKind>& kinds) {
    OptionSheet sheet(parent);
    std::vector<std::unique_ptr<OptionPage>> pages;
    for (PageKind k : kinds) {
        pages.push_back(make_page(k, o));
        // Each page works on its own copy, loaded before the sheet opens. The options object
        // changes only in the store() calls after OK, so a cancelled sheet leaves it as it was.
        pages.back()->load(o);
        sheet.add_page(pages.back().get());
    }
    int r = sheet.do_modal(parent);
    // Every page gives back its copy; one never shown gives back what it
    // was loaded with.
    if (r == ui::id::ok)
        for (const auto& p : pages) p->store(o);
    return r;
}

}  // namespace

int COptionProperty::DoModal() {
    std::vector<PageKind> kinds;
    // The order of PageKind is the order of the pages, and its values must run without gaps from
    // mail to update. A kind placed outside these two is not shown on the full sheet.
    for (int k = static_cast<int>(PageKind::mail); k <= static_cast<int>(PageKind::update); ++k)
        if (page_shown(static_cast<PageKind>(k), *this)) kinds.push_back(static_cast<PageKind>(k));
    int r = run_pages(*this, parent_, kinds);
    if (r != ui::id::ok) return r;
    refresh_in_use();
    // The answer tells how the sheet was closed and not whether the save succeeded: a failed save
    // has shown its own box, and the members keep the new values.
    RegOptionValue();
    return r;
}

int COptionProperty::DoModalSenrekiView() {
    int r = run_pages(*this, parent_, {PageKind::career});
    if (r == ui::id::ok) {
        // Only the page's own group is queued, so changes in other members are not saved along
        // with it. No secret is involved, hence no stage() or finish().
        Writes w(state_->loaded);
        SetHvOpt(w);
        commit(w);
    }
    return r;
}

int COptionProperty::DoModalSeisekiView() {
    int r = run_pages(*this, parent_, {PageKind::results});
    if (r == ui::id::ok) {
        Writes w(state_->loaded);
        SetRvOpt(w);
        commit(w);
    }
    return r;
}

int COptionProperty::DoModalDenmaView() {
    int r = run_pages(*this, parent_, {PageKind::race_card});
    if (r == ui::id::ok) {
        Writes w(state_->loaded);
        // The race card page covers two groups, DENMA5 and the two TS values, and both go into one
        // commit.
        SetDen(w);
        SetTsVal(w);
        commit(w);
    }
    return r;
}

int COptionProperty::DoModalToday() {
    int r = run_pages(*this, parent_, {PageKind::accounts});
    if (r != ui::id::ok) return r;
    refresh_in_use();
    // The mask leaves out the mail password, because SetPat writes only the four account
    // references. If it were staged here, finish() would count it as saved although its reference
    // was not written.
    state_->stage(*this, secret_pin1 | secret_pin2 | secret_pars1 | secret_pars2);
    if (state_->keyring_failed) tell_keyring_failure(parent_);
    Writes w(state_->loaded);
    SetPat(w);
    bool ok = commit(w);
    state_->finish(*this, ok);
    return r;
}
