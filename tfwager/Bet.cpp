// Bet codes, race keys and the vote request.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "tfbase.h"
#include "win/clock.h"

namespace {

constexpr int kPlaceDigit[10] = {8, 9, 7, 0xA, 5, 6, 3, 4, 1, 2};
const char* const kPlaceCode[10] = {"08", "09", "07", "10", "05", "06", "03", "04", "01", "02"};
constexpr int kMaxItems = 50;

// The latest vote failed before a byte of its request left.
bool g_unsent = false;

// 1 Sunday .. 7 Saturday.
int day_digit(int date) {
    int y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (m < 3) m += 12, y -= 1;
    int w = (d + (13 * m + 8) / 5 + y / 400 + y / 4 + y - y / 100) % 7;
    if (w < 0) w += 7;
    return w + 1;
}

int place_digit(int index) { return index >= 0 && index <= 9 ? kPlaceDigit[index] : 0; }

bool date_ok(int date) {
    int y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Numbers each kind takes: 単勝 複勝 one horse, 枠連 two brackets, 馬連
// ワイド 馬単 two horses, ３連複 ３連単 three.
constexpr int kNumbers[8] = {1, 1, 2, 2, 2, 2, 3, 3};

// An entry the service would read as another bet than the user meant is
// never sent: every number the kind takes is in range, the others are 0,
// horses are distinct (brackets may repeat: 枠連 3-3), the date is a date
// and the list position fits its three digits.
bool entry_valid(const VoteEntry& e, int position) {
    if (position < 0 || position > 999) return false;
    if (e.place > 9 || e.race < 1 || e.race > 12 || e.kind > 7 || e.units <= 0 || e.units > 0xFFFF ||
        !date_ok(e.date))
        return false;
    const int n[3] = {e.first, e.second, e.third};
    int need = kNumbers[e.kind], top = e.kind == 2 ? 8 : 18;
    for (int p = 0; p < 3; ++p) {
        if (p >= need) {
            if (n[p] != 0) return false;
        } else if (n[p] < 1 || n[p] > top) {
            return false;
        }
    }
    if (e.kind != 2)
        for (int p = 1; p < need; ++p)
            for (int q = 0; q < p; ++q)
                if (n[p] == n[q]) return false;
    return true;
}

// The digits after "受付番号：", "" when there are none.
std::string receipt_of(const char* reply) {
    std::string number;
    if (const char* r = std::strstr(reply, "受付番号：")) {
        for (r += std::strlen("受付番号："); *r >= '0' && *r <= '9' && number.size() < 63; ++r) number += *r;
    }
    return number;
}

// Whether the vote may have been taken: a server that answered had it; a
// request none of whose bytes left this machine (no connection, a TLS
// handshake that failed or never ended) was bought by nobody, whatever
// ended it; anything after its first byte may have reached the service.
bool may_have_arrived(int code, bool left) {
    if (code >= 10000 && code < 100000) return true;  // a status: the server answered
    return left;
}

}  // namespace

char* TFWAGER_MakeBetCode2(char* code, int position, const VoteEntry* e) {
    // A position of more than three digits would wrap to another entry's.
    if (position < 0 || position > 999) {
        code[0] = '\0';
        return code;
    }
    unsigned char bits[7] = {};
    const int numbers[3] = {e->first, e->second, e->third};
    for (int p = 0; p < 3; ++p) {
        int n = numbers[p];
        if (n < 1 || n > 18) continue;
        int bit = 18 * p + (n - 1);
        bits[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "1%03d%1X%1X%1x%02x%02X%02X%02X%02X%02X%02X%02X%04x", position,
                  place_digit(e->place), e->race & 0xF, day_digit(e->date), (e->kind + 1) & 0xFF, bits[0],
                  bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], static_cast<unsigned>(e->units) & 0xFFFF);
    std::snprintf(code, 28, "%.27s", buf);
    return code;
}

char* TFWAGER_MakeBetCode(char* code, const WagerBet* b) {
    char head[16];
    std::snprintf(head, sizeof head, "1000%1X%1X%1x%02x", place_digit(b->place), b->race & 0xF,
                  day_digit(b->date), (b->kind + 1) & 0xFF);
    char sel[16];
    switch (b->kind) {
    case 0:
    case 1: std::snprintf(sel, sizeof sel, "%08x", b->first); break;
    case 2:
    case 3:
    case 4:
    case 5: std::snprintf(sel, sizeof sel, "%04x%04x", b->first, b->second); break;
    default: std::snprintf(sel, sizeof sel, "%02x%02x%02x00", b->first, b->second, b->third); break;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s%04x", head, sel, static_cast<unsigned>(b->units) & 0xFFFF);
    std::snprintf(code, 28, "%.27s", buf);
    return code;
}

int TFWAGER_NordaCode2TFWAGERCode(char* key, const char* racecode, const char* kai, const char* nichi,
                                  const char* runners) {
    wager_clear_error();
    auto digits = [](const char* s, int n) {
        if (!s || static_cast<int>(strnlen(s, static_cast<std::size_t>(n))) < n) return false;
        for (int i = 0; i < n; ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        return true;
    };
    // Every field is read whole, and only digits: the key becomes part of
    // cache file names.
    if (!key || !racecode || strnlen(racecode, 12) < 12 || !digits(racecode + 2, 10) || !digits(kai, 2) ||
        !digits(nichi, 2) || !digits(runners, 2)) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    if (!digits(racecode, 2)) {
        WAGER_ERROR(WAGER_BADPLACE, "開催地:%.2s", racecode);
        return 0;
    }
    int index = mui(racecode, 2);
    if (index < 0 || index > 9) {
        WAGER_ERROR(WAGER_BADPLACE, "開催地:%02d", index);
        return 0;
    }
    std::memcpy(key, racecode + 2, 8);
    std::memcpy(key + 8, kPlaceCode[index], 2);
    std::memcpy(key + 10, kai, 2);
    std::memcpy(key + 12, nichi, 2);
    std::memcpy(key + 14, racecode + 10, 2);
    std::memcpy(key + 16, runners, 2);
    return 1;
}

bool tfwager::last_vote_unsent() { return g_unsent; }

int TFWAGER_Bet(char* receipt, const char* inetid, const char* subscriber, const char* pin,
                const char* pars, int count, VoteEntry* entries) {
    wager_clear_error();
    // Until the request leaves, nothing of this vote was sent.
    g_unsent = true;
    if (receipt) receipt[0] = '\0';
    using tfwager::blank;
    if (!receipt || blank(inetid) || blank(subscriber) || blank(pin) || blank(pars) || count < 0 ||
        (count > 0 && !entries)) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    // Everything is checked before anything is sent: a bet that cannot be
    // written as the user meant it is not sent at all.
    std::vector<int> voted;  // list positions of the entries that carry units
    for (int k = 0; k < count; ++k) {
        if (entries[k].units <= 0) continue;
        if (!entry_valid(entries[k], k)) {
            WAGER_ERROR(WAGER_BADPARAM, "%03d", k);
            return 0;
        }
        voted.push_back(k);
    }
    if (voted.empty() || voted.size() > kMaxItems) {
        WAGER_ERROR(WAGER_BADPARAM, "%d", static_cast<int>(voted.size()));
        return 0;
    }
    tfwager::SecretScope secrets{inetid, subscriber, pin, pars};
    char terms[128];
    if (!TFWAGER_GetExParam(terms)) return 0;

    using tfwager::form_encode;
    auto now = win::local_time();
    char t[16];
    std::snprintf(t, sizeof t, "%02d%02d%02d", now.hour, now.minute, now.second);
    std::string q = "inetid=" + form_encode(inetid) + "&t=" + t + "&u=" +
                    form_encode(std::string(subscriber) + pin + pars) + "&i=" + form_encode(subscriber) +
                    "&p=" + form_encode(pin) + "&r=" + form_encode(pars) +
                    "&zj=" + form_encode(tfwager::parameter("zj")) + "&nm=" + form_encode(tfwager::parameter("nm")) +
                    "&g=060" + terms;
    long total = 0;
    int m = 0;
    for (int k = 0; k < count; ++k) {
        if (entries[k].units <= 0) {
            entries[k].result = 1;
            continue;
        }
        char code[28], item[64];
        TFWAGER_MakeBetCode2(code, k, &entries[k]);
        std::snprintf(item, sizeof item, "&%02d=%s", ++m, code);
        q += item;
        total += entries[k].units;
    }
    for (int i = m + 1; i <= kMaxItems; ++i) {
        char item[16];
        std::snprintf(item, sizeof item, "&%02d=0", i);
        q += item;
    }
    char sums[48];
    std::snprintf(sums, sizeof sums, "&s=%ld&l=%ld", total * 100, total * 100);
    q += sums;

    // Sent once: after a time-out or an unclear answer nobody knows whether
    // the service took the vote, and a second request could buy it twice.
    // The refusal phrases are read here, after the receipt.
    char* reply = tfwager::account_request("/pw_070_i.cgi", q, tfwager::Send::once, false);
    if (!reply) {
        int code = wager_last_code();
        g_unsent = !may_have_arrived(code, tfwager::request_left());
        if (!g_unsent) WAGER_ERROR(WAGER_OUTCOME_UNKNOWN, "%s", wager_failure_words(code).c_str());
        return 0;
    }
    g_unsent = false;
    // A receipt number is a vote taken: refusal and limit texts beside it
    // speak of some of its bets, which their own result lines tell apart.
    // Only a reply without a receipt is decided by those texts.
    std::string number = receipt_of(reply);
    if (number.empty()) {
        auto refuse = [&](int code, bool every_entry) {
            if (every_entry)
                for (int k = 0; k < count; ++k) entries[k].result = 1;
            tfwager::request_free(reply);
            WAGER_ERROR(code);
            return 0;
        };
        if (int phrase = wager_match_error_phrase(reply)) return refuse(phrase, false);
        if (std::strstr(reply, "全ての投票が受け付けられませんでした")) return refuse(WAGER_VOTEFAILED, true);
        if (std::strstr(reply, "購入限度額を超えました")) return refuse(WAGER_OVERLIMIT, true);
        // An answer without a receipt says neither yes nor no.
        return refuse(WAGER_OUTCOME_UNKNOWN, false);
    }
    std::strcpy(receipt, number.c_str());

    char line[1025];
    std::size_t nb = 0;
    for (char* p = reply; p && nb < voted.size();) {
        char* next = getline(line, 1024, p);
        if (!next) break;
        p = next;
        if (std::strncmp(line, "Nb[", 3) != 0) continue;
        // The n-th bet line answers for the n-th entry that was voted.
        VoteEntry& e = entries[voted[nb++]];
        const char* quote = std::strchr(line, '"');
        char c = quote ? quote[1] : '\0';
        if (c == '0') break;
        if (c == '2' || c == '6') e.result = 1;
        else if (c == '3' || c == '4' || c == '5') e.result = 2;
    }
    tfwager::request_free(reply);
    return 1;
}
