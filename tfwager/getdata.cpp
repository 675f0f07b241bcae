// The one request step of the betting client: send, climb the time-out
// ladder on time-outs, bring the reply into Shift-JIS and turn the service's
// refusal pages into error codes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "tfbase.h"
#include "tfwire/http.h"
#include "tfwire/zwerror.h"
#include "win/msgbox.h"
#include "win/path.h"

namespace {

constexpr int kWinInetTimeout = 112002;
constexpr int kDefaultTimeout = 180000;  // the HTTP client's own default

tfwager::SaveNameHook g_save_hook;

// Whether a byte of the latest request may have left.
bool g_left = false;

// Sets the HTTP client's time-out for the life of one request step and puts
// the client's default back on every way out.
struct TimeoutGuard {
    void set(int ms) { ZWHTTP_SetTimeOutValue(ms); }
    ~TimeoutGuard() { ZWHTTP_SetTimeOutValue(kDefaultTimeout); }
};

// True when the text is well-formed UTF-8 with at least one multibyte
// character: the service writes Shift-JIS or EUC-JP, and a UTF-8 page read
// as Shift-JIS runs its cells together.
bool utf8_text(const char* s, int n) {
    auto b = reinterpret_cast<const unsigned char*>(s);
    bool multi = false;
    for (int i = 0; i < n;) {
        unsigned char c = b[i];
        int k = c < 0x80                  ? 0
                : c >= 0xC2 && c <= 0xDF ? 1
                : c >= 0xE0 && c <= 0xEF ? 2
                : c >= 0xF0 && c <= 0xF4 ? 3
                                         : -1;  // a byte that starts no UTF-8 character
        if (k < 0 || (k > 0 && i + k >= n)) return false;
        for (int j = 1; j <= k; ++j)
            if ((b[i + j] & 0xC0) != 0x80) return false;
        multi = multi || k > 0;
        i += k + 1;
    }
    return multi;
}

char* get_data(int method, const char* url, tfwager::Send mode, bool phrases) {
    std::vector<int> ladder = tfwager::timeout_ladder();
    // A request sent once gets the longest wait the settings allow: the
    // service may take its time over a vote, and a vote cut off early is a
    // vote whose outcome nobody knows.
    if (mode == tfwager::Send::once) ladder = {*std::max_element(ladder.begin(), ladder.end())};
    TimeoutGuard guard;
    char* body = nullptr;
    g_left = false;
    for (std::size_t rung = 0;; ++rung) {
        guard.set(ladder[rung]);
        wager_clear_error();
        ZW_ResetLastError();
        std::vector<char> copy(url, url + std::strlen(url) + 1);
        body = static_cast<char*>(ZWHTTP_RequestMethod(method, copy.data(), nullptr, 0, nullptr, nullptr));
        g_left = g_left || ZWHTTP_RequestLeft() != 0;
        if (body) break;
        int code = ZW_GetLastError(nullptr);
        bool timeout = code == kWinInetTimeout;
        if (code < 10000) code = WAGER_COMM;
        // A transport failure says what happened in the network's words
        // ("操作がタイムアウトしました。"), as the suite's other waits do.
        if (const std::string words = wager_transport_words(code); !words.empty())
            WAGER_ERROR(code, "%s", words.c_str());
        else WAGER_ERROR(code);
        if (!timeout || rung + 1 >= ladder.size()) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(tfwager::retry_pause_ms()));
    }
    int cap = get_rec_size(body);
    int n = static_cast<int>(strnlen(body, static_cast<std::size_t>(cap)));
    int code = getcode(body, n);
    // A page taken for Shift-JIS must be Shift-JIS throughout.
    if ((code == 2 || code == 4) && (chksjis(body, n) < 0 || utf8_text(body, n))) code = -1;
    char* text = nullptr;
    if (code == 3) {
        text = static_cast<char*>(alloc_data_m(2 * n + 1));
        if (!text) {
            ZWHTTP_DataFree(body);
            WAGER_ERROR(WAGER_NOMEMORY);
            return nullptr;
        }
        euc2sjis(text, body, static_cast<std::size_t>(2 * n + 1));
        ZWHTTP_DataFree(body);
        int len = static_cast<int>(std::strlen(text));
        char* shrunk = static_cast<char*>(realloc_data_m(text, len + 1));
        if (!shrunk) {
            release_data(text);
            WAGER_ERROR(WAGER_NOMEMORY);
            return nullptr;
        }
        text = shrunk;
    } else if (code < 0) {
        wager_offer_save_reply(body, n);
        ZWHTTP_DataFree(body);
        WAGER_ERROR(WAGER_BADHTML);
        return nullptr;
    } else {
        // Exactly the text and its terminator.
        text = static_cast<char*>(realloc_data_m(body, n + 1));
        if (!text) {
            ZWHTTP_DataFree(body);
            WAGER_ERROR(WAGER_NOMEMORY);
            return nullptr;
        }
        text[n] = '\0';
    }
    if (int phrase = phrases ? wager_match_error_phrase(text) : 0) {
        release_data(text);
        WAGER_ERROR(phrase);
        return nullptr;
    }
    return text;
}

}  // namespace

int TFWAGER_GetData(int method, const char* url, void** reply) {
    if (!url || !reply) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    char* r = get_data(method, url, tfwager::Send::retry, true);
    if (!r) return 0;
    *reply = r;
    return 1;
}

void TFWAGER_GetDataFree(void* reply) { ZWHTTP_DataFree(reply); }

void wager_offer_save_reply(const char* bytes, int length) {
    int answer = win::message_box(nullptr,
                                  "想定外のデータをTFWAGERサーバより受信しました。\n"
                                  "障害内容を検証するために、このデータを保存しますか？",
                                  "tfwager.dll", win::mb_yesno);
    if (answer != win::id_yes || !g_save_hook) return;
    std::string name = g_save_hook();
    if (name.empty()) return;
    // Whatever the page echoed of the account or the sessions stays out of
    // the copy. Write failures are not reported.
    std::string copy = tfwager::masked_copy(std::string_view(bytes, static_cast<std::size_t>(length)));
    tfwager::write_private_file(win::to_fs_path(name).string(), copy.data(), copy.size());
}

namespace tfwager {

SaveNameHook set_save_name_hook(SaveNameHook hook) {
    auto old = std::move(g_save_hook);
    g_save_hook = std::move(hook);
    return old;
}

bool request_left() { return g_left; }

char* request(int method, Server s, const char* path, const std::string& query, Send mode, bool phrases) {
    g_left = false;
    std::string base = server_base(s);
    if (base.empty()) {
        WAGER_ERROR(WAGER_BADPROTOCOL);
        return nullptr;
    }
    std::string url = base + path;
    if (method == 1) url += "?" + query;
    return get_data(method, url.c_str(), mode, phrases);
}

void request_free(char* reply) { release_data(reply); }

char* account_request(const char* path, std::string& query, Send mode, bool phrases) {
    char* reply = request(1, Server::vote, path, query, mode, phrases);
    std::fill(query.begin(), query.end(), '\0');
    return reply;
}

char* info_page(const char* g, const std::string& s, const std::string& j, const char* session,
                const char* more) {
    std::string q = std::string("g=") + g + "&s=" + form_encode(s) + "&j=" + form_encode(j) + "00000&w=" +
                    form_encode(session) + more;
    return request(1, Server::info, "/p/s", q, Send::retry);
}

}  // namespace tfwager
