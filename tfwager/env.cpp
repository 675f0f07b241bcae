// Error store, parameter store, settings, progress forwarding and the small
// helpers every family uses.
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "internal.h"
#include "net/error.h"
#include "tfbase.h"
#include "win/clock.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// Keeps the process-wide state the request functions share: the last error, a table of 16 named
// parameters, and the values that must not appear in saved pages. A request clears the error
// first, and a failure then stores a code with a finished message that callers read back.
// Parameters feed the request text, and session values among them are also remembered so that
// masked_copy can blank them later. The remaining helpers read settings with defaults, and take
// forms and tables apart through a scan position that is shared as well.
int g_code = 0;
char g_text[1024] = "";

// An empty name marks a free slot. Used slots stand together at the front, and the lookups rely on
// that to stop early.
struct Slot {
    char name[128];
    char value[128];
};
Slot g_params[16] = {};

// A null result means the code has no fixed text; wager_set_error then words it by its number
// range.
const char* message_of(int code) {
    switch (code) {
    case 1: return "エラー【不明】";
    case 1010: return "メモリが不足しています。";
    case 1020: return "不正なHTMLデータです。";
    case 1030: return "不正な開催地を指定しています。";
    case 1040: return "ファイルの読み込みに失敗しました。";
    case 1050: return "ファイルの書き込みに失敗しました。";
    case 1060: return "ディレクトリが作成できません。";
    case 1070: return "不正なINET-IDです。";
    case 1080: return "受け付け時間外です。";
    case 1090: return "送信データが不正です。";
    case 1100: return "投票に失敗しました。";
    case 1110: return "不正なURI文字列が指定されています。";
    case 1120: return "不正なプロトコルが指定されています。";
    case 1130: return "不正なデータを受信しました。";
    case 1140: return "パラメータに誤りがあります。";
    case 1150: return "購入限度額を超えています。金額を確認してください。";
    case 1160:
        return "IDがTFWAGERによりロックされています。詳しくはPATサービスセンターに連絡してください。";
    case 1170: return "TFWAGERサーバとの通信でエラーが発生しました。";
    case 1180: return "指定されたレースは中止されています。JRAからの発表をご確認ください。";
    case 1190:
        return "投票の結果が確認できませんでした。投票が受け付けられている可能性があります。"
               "投票内容照会または購入限度額を確認してから投票し直してください。";
    default: return nullptr;
    }
}

// Phrases of the service's refusal pages, in the order they are searched.
struct Phrase {
    const char* text;
    int code;
};
const Phrase kPhrases[] = {
    {"認証エラー", 1070},
    {"受け付けておりません", 1080},
    {"やり直してください", 1090},
    {"番号が間違っています", 1075},
    {"投票は受け付けられませんでした", 1100},
    {"サービスを提供しておりません。", 1080},
    {"申し込みを受け付けできません。", 1160},
    {"INET-IDに誤りがあります", 1070},
};

// Used as a stack: each SecretScope adds its values at the end and cuts the list back to its old
// length.
std::vector<std::string> g_secrets;
// Every session value this process was handed: a page saved later may still
// carry one the service has since replaced.
std::vector<std::string> g_seen_sessions;

// The same four names are listed again in masked_copy. A name added to only one of them would be
// masked either by its past values or by its current one, not by both.
bool is_session_name(const char* name) {
    for (const char* n : {"u", "zj", "nm", "w"})
        if (strcasecmp(name, n) == 0) return true;
    return false;
}

// Reads the registry anew at each call, so a change takes effect without a restart. An empty value
// counts as missing: a setting cannot be switched off by blanking it, the default returns instead.
std::string setting(const char* name, const char* def) {
    win::RegKey key;
    std::string v;
    if (key.open("Software\\turfora\\TFWAGER") == win::reg_ok && key.query_string(name, v) == win::reg_ok &&
        !v.empty())
        return v;
    return def;
}

}  // namespace

void wager_set_error(int code, const char* file, int line, const char* format, ...) {
    char detail[1024];
    va_list ap;
    va_start(ap, format);
    // The detail is formatted before the store is touched, so an argument may still point into the
    // previous error text.
    std::vsnprintf(detail, sizeof detail, format ? format : "", ap);
    va_end(ap);
    std::size_t n = std::strlen(detail);
    while (n && (detail[n - 1] == '\r' || detail[n - 1] == '\n')) detail[--n] = '\0';

    std::string text;
    if (const char* m = message_of(code)) {
        text = m;
    } else {
        char buf[128];
        // Codes carry their origin in an offset: 10000 plus an HTTP status, 100000 plus a
        // transport error. The larger range is tested first because it also passes the second
        // test. Code 10404 is shown as CODE=404.
        if (code >= 100000)
            std::snprintf(buf, sizeof buf, "TFWAGERサーバとの通信に失敗しました [CODE=%d]", code - 100000);
        else if (code >= 10000)
            std::snprintf(buf, sizeof buf, "TFWAGERサーバエラー [CODE=%d]", code - 10000);
        else
            std::snprintf(buf, sizeof buf, "不明なエラー [CODE=%d]", code);
        text = code == 0 ? "" : buf;
    }
    g_code = code;
    // Code 0 means no error and leaves the text empty, with neither detail nor source place.
    if (code == 0) {
        g_text[0] = '\0';
        return;
    }
    if (n) text += std::string("\n【") + detail + "】";
    // The source name without folder and extension.
    std::string src = file ? file : "";
    if (auto s = src.find_last_of("/\\"); s != std::string::npos) src.erase(0, s + 1);
    if (auto d = src.rfind('.'); d != std::string::npos) src.erase(d);
    char place[300];
    std::snprintf(place, sizeof place, "\n%s(%d)", src.c_str(), line);
    text += place;
    // Whatever exceeds 1023 bytes is cut from the end, so a very long detail costs the source
    // place first.
    std::snprintf(g_text, sizeof g_text, "%s", text.c_str());
}

void wager_set_error(int code, const char* file, int line) { wager_set_error(code, file, line, "%s", ""); }

std::string wager_transport_words(int code) {
    // Only the transport range is looked up. Any other code, or one without a known text, gives an
    // empty string.
    if (code < 100000 || code >= 200000) return {};
    const char* words = net::error_text(code - 100000);
    return words ? words : "";
}

std::string wager_failure_words(int code) {
    char b[64];
    // Describes a code without touching the store, so a caller can build the detail of a new error
    // from the old code, as TFWAGER_Bet does. 10503 gives "HTTP 503" and 1020 gives "CODE=1020".
    if (code >= 100000 && code < 200000) {
        std::snprintf(b, sizeof b, "[CODE=%d]", code - 100000);
        const std::string words = wager_transport_words(code);
        return words.empty() ? std::string(b) : words + " " + b;
    }
    if (code >= 10000 && code < 100000) std::snprintf(b, sizeof b, "HTTP %d", code - 10000);
    else std::snprintf(b, sizeof b, "CODE=%d", code);
    return b;
}

void wager_clear_error() {
    g_code = 0;
    g_text[0] = '\0';
}

int wager_last_code() { return g_code; }

int TFWAGER_GetLastError(char* text) {
    // The caller's buffer must hold the full 1024 bytes of the store. Null is allowed when only
    // the code is wanted.
    if (text) std::strcpy(text, g_text);
    return g_code;
}

int TFWAGER_SetParameter(const char* name, const char* value) {
    if (!name || !*name) return 0;
    if (!value) value = "";
    // Remembered before the table is searched, so the value gets masked even if no slot is left
    // for it.
    if (is_session_name(name)) tfwager::remember_session_value(value);
    for (auto& s : g_params) {
        // Reaching a free slot proves the name is not stored yet, since no used slot follows a
        // free one. With all 16 slots taken, a new name is refused with 0 while known names can
        // still be changed.
        if (s.name[0] == '\0') {
            std::snprintf(s.name, sizeof s.name, "%s", name);
            std::snprintf(s.value, sizeof s.value, "%s", value);
            return 1;
        }
        if (strcasecmp(s.name, name) == 0) {
            std::snprintf(s.value, sizeof s.value, "%s", value);
            return 1;
        }
    }
    return 0;
}

// The result points into the table: a later set overwrites it in place and drop_parameter may move
// another value there. Use parameter() for a copy that lasts. An unknown name gives an empty text,
// not null.
const char* TFWAGER_GetParameter(const char* name) {
    if (!name) return "";
    for (auto& s : g_params) {
        if (s.name[0] == '\0') break;
        if (strcasecmp(s.name, name) == 0) return s.value;
    }
    return "";
}

int wager_match_error_phrase(const char* text) {
    if (!text) return 0;
    // The table order decides, not the position in the page: the first phrase found anywhere wins,
    // even when a later one stands nearer the top.
    for (const auto& p : kPhrases) {
        std::size_t k = std::strlen(p.text);
        // Character by character, so a phrase never starts on a trail byte.
        for (const char* s = text; *s; s += win::char_len(s))
            if (std::strncmp(s, p.text, k) == 0) return p.code;
    }
    return 0;
}

void wager_progress(const char* text) {
    // The query layer's progress window, if that library is there. It is
    // loaded by name so that this library never links above itself.
    auto lib = win::program_dir() / "libtflogic.so";
    // Progress is optional, so a missing library or symbol is passed over without an error. The
    // handle is closed again after each message, which balances the open.
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    using Sink = int (*)(const char*, int, int);
    if (auto f = reinterpret_cast<Sink>(dlsym(h, "cb_SCP_wnd"))) f(text, 0, 0);
    dlclose(h);
}

namespace tfwager {

// An empty result means the configured address is refused, so callers have to test for it before
// building a request.
std::string server_base(Server s) {
    std::string v = s == Server::info ? setting("InfoServer", "https://info.tfwager.invalid")
                                      : setting("VoteServer", "https://vote.tfwager.invalid");
    while (!v.empty() && v.back() == '/') v.pop_back();
    bool https = v.rfind("https://", 0) == 0;
    bool http = v.rfind("http://", 0) == 0;
    // Account values travel to the vote server: never in the clear.
    if (!(https || (http && s == Server::info))) return {};
    // Only a host, with a port if need be, may follow the scheme. Trailing slashes are already
    // gone, so any slash left means a path; a path, query, fragment, user part or space refuses
    // the whole setting.
    std::string host = v.substr(https ? 8 : 7);
    if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos) return {};
    return v;
}

std::vector<int> timeout_ladder() {
    std::string v = setting("TimeoutLadder", "3000,10000,20000,30000,60000,120000,180000");
    std::vector<int> r;
    std::stringstream ss(v);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // Text that is no number reads as 0 and is skipped like a negative one: "3000,x,500" gives
        // 3000 and 500.
        int ms = std::atoi(item.c_str());
        if (ms > 0) r.push_back(ms);
    }
    // An empty ladder would leave no time-out at all, so a setting without a usable step falls
    // back to the defaults.
    if (r.empty()) r = {3000, 10000, 20000, 30000, 60000, 120000, 180000};
    return r;
}

int retry_pause_ms() {
    int v = std::atoi(setting("RetryPause", "100").c_str());
    return v < 0 ? 0 : v;
}

bool field_expected(Form form, std::string_view name) {
    // Names the requests set themselves are never taken from a page.
    static const char* const kOwn[] = {"inetid", "g", "i", "p", "r", "u", "t", "zj", "nm",
                                       "s", "l", "w", "j", "c", "submit", "reset"};
    // The view need not end in a null byte, so lengths are compared first and the comparison is
    // bounded. Case is ignored here, so a page cannot supply "PIN"-style variants such as "P" for
    // "p".
    for (const char* o : kOwn)
        if (name.size() == std::strlen(o) && strncasecmp(name.data(), o, name.size()) == 0) return false;
    std::string list = form == Form::top ? setting("HiddenFields", "ck,sq") : setting("NoticeFields", "nt,ack");
    std::stringstream ss(list);
    std::string item;
    // Configured names must match exactly, including case and spaces: "ck, sq" would allow "ck"
    // and " sq", but not "sq".
    while (std::getline(ss, item, ','))
        if (item == name) return true;
    return false;
}

std::string form_encode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    // Unsigned, because a byte above 127 would otherwise give a negative index into the hex
    // digits. Multi-byte text is encoded byte by byte as it stands: "a b&" becomes "a+b%26".
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*') {
            r += static_cast<char>(c);
        } else if (c == ' ') {
            r += '+';
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// Scopes must end in the reverse order of their creation. If an outer one ended first, it would
// cut away the values of the inner one too. Null and empty values are not stored.
SecretScope::SecretScope(std::initializer_list<const char*> values) : mark_(g_secrets.size()) {
    for (const char* v : values)
        if (v && *v) g_secrets.emplace_back(v);
}

SecretScope::~SecretScope() {
    // Overwritten before the list shrinks, since releasing a string does not clear its characters.
    for (std::size_t i = mark_; i < g_secrets.size(); ++i) std::fill(g_secrets[i].begin(), g_secrets[i].end(), '\0');
    g_secrets.resize(mark_);
}

// Keeps each value once and for the life of the process; nothing in this store is removed.
void remember_session_value(std::string_view value) {
    if (value.empty()) return;
    for (const auto& s : g_seen_sessions)
        if (s == value) return;
    g_seen_sessions.emplace_back(value);
}

std::string masked_copy(std::string_view text) {
    std::string r(text);
    // Views, not copies: they point into the secret lists and the parameter table, which must not
    // change until the masking is done.
    std::vector<std::string_view> values(g_secrets.begin(), g_secrets.end());
    // Session values travel in links and scripts as well as in inputs.
    values.insert(values.end(), g_seen_sessions.begin(), g_seen_sessions.end());
    for (const char* name : {"u", "zj", "nm", "w"}) values.emplace_back(TFWAGER_GetParameter(name));
    values.emplace_back(vote_session());
    // Longest first: a value inside a longer one must not break the longer
    // one's match and leave the rest of it in the clear.
    std::stable_sort(values.begin(), values.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (std::string_view s : values) {
        // An empty value would be found at the same place again and again, and the loop would not
        // end.
        if (s.empty()) continue;
        for (std::size_t p = r.find(s); p != std::string::npos; p = r.find(s, p + s.size()))
            std::fill(r.begin() + static_cast<std::ptrdiff_t>(p),
                      r.begin() + static_cast<std::ptrdiff_t>(p + s.size()), '*');
    }
    // Input values: session values live there.
    std::string low = r;
    // Lowering single bytes keeps the length, and so did the stars, so a position found in this
    // copy is valid in r too. The search can thus ignore case while the result keeps its spelling.
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t p = low.find("<input"); p != std::string::npos; p = low.find("<input", p + 1)) {
        std::size_t end = low.find('>', p);
        if (end == std::string::npos) break;
        std::size_t v = low.find("value=", p);
        // This input has no value of its own; the match belongs to a later tag, which gets its own
        // turn.
        if (v == std::string::npos || v > end) continue;
        v += 6;
        bool quoted = v < end && r[v] == '"';
        if (quoted) ++v;
        std::size_t e = v;
        while (e < end && (quoted ? r[e] != '"' : r[e] != ' ' && r[e] != '\t')) ++e;
        // Masks the value whether or not it is a known secret, and keeps its length: value="ab12"
        // becomes value="****".
        std::fill(r.begin() + static_cast<std::ptrdiff_t>(v), r.begin() + static_cast<std::ptrdiff_t>(e), '*');
    }
    return r;
}

// Reads the digits of a cell and skips everything else, so "480kg" gives 480 and "-6" gives 6; a
// caller that needs the sign looks at the text, as the weight table does. A cell without digits
// gives 0 and succeeds.
bool cell_number(std::string_view cell, long long& value) {
    long long v = 0;
    for (char c : cell) {
        if (c < '0' || c > '9') continue;
        v = v * 10 + (c - '0');
        // Tested after each digit, long before the 64-bit value could overflow. On failure the
        // caller's variable stays as it was.
        if (v > 2147483647LL) return false;
    }
    value = v;
    return true;
}

std::string parameter(const char* name) { return TFWAGER_GetParameter(name); }

void drop_parameter(const char* name) {
    if (!name || !*name) return;
    Slot* end = std::end(g_params);
    Slot* at = std::find_if(std::begin(g_params), end, [&](const Slot& s) { return s.name[0] && strcasecmp(s.name, name) == 0; });
    if (at == end) return;
    // The used slots stay first: the lookups stop at the first free one.
    std::move(at + 1, end, at);
    // After the shift the last slot still holds its old content. In a full table that would leave
    // the last parameter stored twice.
    end[-1] = Slot{};
}

int today() {
    auto t = win::local_time();
    // Packs the day into one decimal number, the layout that date_ok and day_digit take apart
    // again.
    return t.year * 10000 + t.month * 100 + t.day;
}

std::vector<Input> inputs_of(const char* page) {
    std::vector<Input> r;
    if (!page) return r;
    // The scan position is shared by all page readers. It is put back at the end so that a caller
    // in the middle of its own scan can go on.
    const char* saved = get_nextpos();
    std::vector<char> tag(std::strlen(page) + 1);
    const char* text = page;
    while (get_html_tag_input(tag.data(), text, tag.size()) > 0) {
        // Only the first call gets the page; null makes the next ones continue from the shared
        // position.
        text = nullptr;
        Input in;
        std::vector<char> buf(tag.size());
        if (!get_tag_value(tag.data(), "name", buf.data(), buf.size())) {
            // An input without a name is left out of the list, but the scan goes on behind it.
            if (!get_nextpos()) break;
            continue;
        }
        in.name = buf.data();
        // A value ends at the tag's closing bracket when unquoted.
        if (get_tag_value(tag.data(), "value", buf.data(), buf.size())) {
            in.value = buf.data();
            // Tells an input with an empty value from one that has no value attribute.
            in.has_value = true;
        }
        r.push_back(std::move(in));
        if (!get_nextpos()) break;
    }
    set_nextpos(saved);
    return r;
}

std::vector<std::string> row_cells(const char* row_html, bool entities) {
    std::string t(row_html);
    html_tbllncnv(t.data(), '\t');
    // The conversion works in place and may shorten the text, so the string is cut to its new end.
    // Otherwise the leftover bytes would be read as cell content.
    t.resize(std::strlen(t.c_str()));
    if (entities) {
        html_convert_spchar(t.data());
        t.resize(std::strlen(t.c_str()));
    }
    std::vector<std::string> cells;
    std::size_t s = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
        // The end of the text closes the last cell, so a trailing TAB adds an empty one: "a", TAB,
        // "b", TAB gives three cells.
        if (i == t.size() || t[i] == '\t') {
            cells.push_back(t.substr(s, i - s));
            s = i + 1;
        } else {
            // A lead byte takes the next byte only when that is a trail
            // byte: a TAB after it still ends the cell.
            i += static_cast<std::size_t>(win::char_len(t.data() + i, t.data() + t.size()) - 1);
        }
    }
    // The loop makes one empty cell out of an empty row; callers that count cells should see none.
    if (t.empty()) cells.clear();
    return cells;
}

// Keeps the pointer, not a copy, so the page must outlive the scan. The buffer is as long as the
// page, enough for any piece of it.
TableScan::TableScan(const char* page) : page_(page), buf_(std::strlen(page) + 1) {}

bool TableScan::table(int skips, bool from_start, std::string& out) {
    // Without from_start the search continues from the shared position, so no other reader may
    // move it between two calls unless it restores it, as inputs_of does.
    const char* text = from_start ? page_ : nullptr;
    for (int i = 0; i < skips; ++i) {
        if (!text && !get_nextpos()) return false;
        if (get_html_tags(buf_.data(), text, "table", nullptr, buf_.size()) <= 0) return false;
        text = nullptr;
    }
    if (!text && !get_nextpos()) return false;
    if (get_html_tags(buf_.data(), text, "table", "/table", buf_.size()) <= 0) return false;
    out = buf_.data();
    // A page that broke off inside the table fails here instead of passing on half its rows. By
    // then out has already been overwritten.
    return out.find("</table>") != std::string::npos;
}

}  // namespace tfwager
