// Previous-day comments of the maker's comment service.
#include "tflogic/prevcomment.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfwire/http.h"
#include "tfwire/zwerror.h"
#include "web_server.h"
#include "win/clock.h"
#include "win/text.h"
#include "zq_query.h"

using namespace tflogic_detail;

namespace {

// Fetches the previous day's comments over https and keeps them as an array of records for callers
// to read by index. get_prevcomment builds the request, looks for the service's notices in the
// reply, then runs parse twice: once to count, once to fill an array of just that size. g_list
// owns the current array and is replaced only after a complete fetch, so a failed one leaves the
// earlier comments readable. The getters return pointers into it, which end with the next
// successful fetch or with release_prevcomment.
void* g_list = nullptr;

// Copies text into a slot of size bytes, cut between characters, and ends
// it with a zero byte.
void put_text(char* slot, std::size_t size, std::string_view text) {
    // One byte is held back for the zero, so size must be at least 1.
    std::size_t n = win::whole_chars(text, size - 1);
    std::memcpy(slot, text.data(), n);
    slot[n] = 0;
}

// True when the reply holds the phrase, found character by character.
bool contains(std::string_view reply, const char* phrase) {
    std::size_t k = std::strlen(phrase);
    // Moving by whole characters keeps a match from starting on the second byte of a two-byte
    // character, where unrelated neighbours could look like the phrase.
    for (std::size_t i = 0; i < reply.size();
         i += static_cast<std::size_t>(win::char_len(reply.data() + i, reply.data() + reply.size())))
        if (reply.compare(i, k, phrase) == 0) return true;
    return false;
}

// Runs of spaces count as one separator, so no empty field comes out. The views point into the
// line passed in and are valid as long as its text is.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Two-kanji place names in place-code order.
constexpr std::string_view place_names = "京都阪神中京小倉東京中山福島新潟札幌函館";

// The position in place_names is the code: names take 4 bytes, so 阪神 at offset 4 gives "01". An
// unknown name gives two blanks, which keeps the race code at its full length.
std::string place_code(std::string_view name) {
    for (std::size_t i = 0; i + 4 <= place_names.size(); i += 4)
        if (name == place_names.substr(i, 4)) {
            char code[3];
            std::snprintf(code, sizeof code, "%02d", static_cast<int>(i / 4));
            return code;
        }
    return "  ";
}

// Owns its texts, since the code and the number are put together in parse rather than found in the
// reply.
struct Race {
    std::string code, place, number, name;
};

// The three views point into the reply buffer, so a Comment must be written to its record before
// the reply is freed. The body is owned because it is joined from several lines.
struct Comment {
    std::string_view umaban, name, head;
    std::string body;
};

void fill(_tagPREVCOMMENTREC& rec, const Race& race, const Comment& c) {
    put_text(rec.RACECD, sizeof rec.RACECD, race.code);
    put_text(rec.BASYO, sizeof rec.BASYO, race.place);
    put_text(rec.RACE, sizeof rec.RACE, race.number);
    put_text(rec.RACENAME, sizeof rec.RACENAME, race.name);
    put_text(rec.UMABAN, sizeof rec.UMABAN, c.umaban);
    put_text(rec.KBAMEI, sizeof rec.KBAMEI, c.name);
    put_text(rec.HEAD, sizeof rec.HEAD, c.head);
    put_text(rec.BODY, sizeof rec.BODY, c.body);
    // Blanks are the default: they remain if the query fails, finds no horse of that name or gives
    // an empty code.
    put_text(rec.UMACD, sizeof rec.UMACD, "       ");
    // The name goes in as a bound value, whatever it holds.
    bool no_row = false;
    if (void* st = run_bound("select UMACD from ZQHORSE where KBAMEI=?", {std::string(c.name)}, &no_row)) {
        char code[64] = "";
        if (ZQB_sqlgetdata(static_cast<SQLHSTMT>(st), 1, code, sizeof code) >= 0 && code[0])
            put_text(rec.UMACD, sizeof rec.UMACD, code);
        ZQB_freehstmt(st);
    }
}

// Walks the reply; with records, writes each comment into the next one.
// The comments counted; -1 for a reply that is not comment data.
int parse(std::string_view reply, _tagPREVCOMMENTREC* records, int capacity) {
    // Limits both a line and a body. A longer line is cut into pieces that are handled as lines of
    // their own; body text beyond the limit is dropped.
    constexpr std::size_t max_line = 10240;
    bool in_race = false, open = false;
    Race race;
    Comment c;
    int count = 0;
    std::size_t at = 0;
    while (at < reply.size()) {
        std::size_t end = reply.find('\n', at);
        std::size_t stop = end == std::string_view::npos ? reply.size() : end + 1;
        if (stop - at > max_line) stop = at + max_line;
        std::string_view line = reply.substr(at, stop - at);
        at = stop;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // A bare ## closes the race, and text after it is ignored until a ## line with fields
        // opens the next one.
        if (line == "##") {
            in_race = open = false;
            continue;
        }
        if (line.substr(0, 2) == "##") {
            in_race = true, open = false;
            auto f = fields(line);
            // Short header lines are filled up with empty views, so the fixed indexes below exist
            // whatever the line holds.
            f.resize(5);
            std::string date(f[1].substr(0, 8));
            // Padding to eight keeps the code at twelve characters: two for the place, eight for
            // the date, two for the number. Race 11 at 中山 thus starts with 05 and ends with 11.
            date.resize(8, ' ');
            char number[8];
            std::snprintf(number, sizeof number, "%02d", mui(std::string(f[3].substr(0, 2)).c_str(), 2) % 100);
            race = {place_code(f[2]) + date + number, std::string(f[2]), number, std::string(f[4])};
            continue;
        }
        if (!in_race) continue;
        if (line.empty()) {
            if (!open) continue;
            // A comment counts at the blank line that closes it. One still open when a ## line or
            // the end of the reply comes is not counted.
            open = false;
            if (records && count < capacity) fill(records[count], race, c);
            ++count;
            continue;
        }
        if (!open) {
            open = true;
            auto f = fields(line);
            // Number, name and headline: a head line short of them is not comment data.
            if (f.size() < 3) return -1;
            c = {f[0], f[1], f[2], {}};
        } else if (c.body.size() < max_line) {
            c.body.append(line.substr(0, max_line - c.body.size()));
        }
    }
    return count;
}

}  // namespace

std::string make_prevcomment_code() {
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string code;
    for (int i = 0; i < 9; ++i) code += static_cast<char>('0' + digit(source));
    // Luhn: from the digit next to the check digit, every other one doubled.
    int sum = 0;
    // For 123456789 the digits from the right add up as 9 + 8 + 5 + 6 + 1 + 4 + 6 + 2 + 2 = 43,
    // where 9 doubled is 18 and counts as 9.
    for (int i = 8, k = 0; i >= 0; --i, ++k) {
        int d = code[static_cast<std::size_t>(i)] - '0';
        if (k % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    // Brings the sum up to a multiple of ten: 43 gives 7. The outer remainder turns 10 into 0 when
    // the sum is a multiple already.
    code += static_cast<char>('0' + (10 - sum % 10) % 10);
    return code;
}

// Returns the number of comments, or a negative code: -1 for a failed request, -2 and -10 for the
// two notices, -3 for a reply without usable comments, -4 for no memory.
int get_prevcomment() {
    std::string base = web_server(WebServer::comment);
    // The service is reached over https only; the refusal is the network
    // library's last error, as any other failure to reach it is.
    if (base.rfind("https://", 0) != 0) {
        ZW_SetError(1120, __FILE__, __LINE__, "%s",
                    "前日コメントのサーバのアドレス(CommentServer)がhttps://で始まっていません");
        return -1;
    }
    win::LocalTime now = win::local_time();
    char query[96];
    std::snprintf(query, sizeof query, "?cmd=ZQZB5&ver=8&date=%d%02d%02d&code=%s", now.year, now.month, now.day,
                  make_prevcomment_code().c_str());
    std::string url = base + "/cgi-bin/zb/tfhint5.cgi" + query;
    void* reply = ZWHTTP_Post(url.data(), nullptr, 0, nullptr, nullptr);
    if (!reply) return -1;
    const char* data = static_cast<const char*>(reply);
    std::string_view text(data, strnlen(data, static_cast<std::size_t>(get_rec_size(reply))));
    int result;
    // The notices are looked for before parsing, since such a reply would otherwise end up as the
    // general -3.
    if (contains(text, "時間外")) {
        result = -2;
    } else if (contains(text, "サービス終了")) {
        result = -10;
    } else if (int n = parse(text, nullptr, 0); n <= 0) {
        result = -3;
    } else if (auto* recs = static_cast<_tagPREVCOMMENTREC*>(alloc_data(sizeof(_tagPREVCOMMENTREC), n)); !recs) {
        result = -4;
    } else {
        // Walks the same text as the counting pass, so it closes the same n comments and fills the
        // array exactly. The old list is released only afterwards.
        parse(text, recs, n);
        release_data(g_list);
        g_list = recs;
        result = n;
    }
    ZWHTTP_DataFree(reply);
    return result;
}

int get_prevcomment_count() { return g_list ? get_rec_size(g_list) : 0; }

// An index outside the list, or no list at all, gives null. The caller does not own the record.
const _tagPREVCOMMENTREC* get_prevcommentdata(int n) {
    if (!g_list || n < 0 || n >= get_rec_size(g_list)) return nullptr;
    return static_cast<const _tagPREVCOMMENTREC*>(g_list) + n;
}

void release_prevcomment() {
    release_data(g_list);
    // Cleared so that the count falls to 0 and no getter reaches the released array.
    g_list = nullptr;
}
