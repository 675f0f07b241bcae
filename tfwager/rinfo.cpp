// Races open for voting: the vote server's menu page, its race list and the
// session inputs it carries.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "tfbase.h"

namespace {

const char kMenu[] = "投票メインメニュー";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 0;
}

// Keeps what stands inside double quotes or square brackets and the commas
// outside them; a closing bracket becomes a comma.
std::string strip(const char* line) {
    std::string r;
    bool quote = false, bracket = false;
    for (const char* p = line; *p; ++p) {
        char c = *p;
        if (quote) {
            if (c == '"') quote = false;
            else r += c;
        } else if (bracket) {
            if (c == ']') bracket = false, r += ',';
            else r += c;
        } else if (c == '"') {
            quote = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == ',') {
            r += ',';
        }
    }
    return r;
}

std::vector<std::string> split_commas(const std::string& s, std::size_t max_len) {
    std::vector<std::string> r;
    std::size_t b = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == ',') {
            r.push_back(s.substr(b, std::min(i - b, max_len)));
            b = i + 1;
        }
    return r;
}

char at(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// Whether a line of the page is the meeting line or a race line, as the
// race list reads them.
bool meeting_line(const char* line) { return std::strncmp(line, "Mg = new Array", 14) == 0; }
bool race_line(const char* line) { return std::strncmp(line, "Jg[", 3) == 0 && !std::strstr(line, "new"); }

// The page as it is kept: the first meeting line and the race lines are
// written anew from what the race list reads of them (their data stays
// exact: a PIN may well equal four digits of a race's data), every other
// line is masked (account and session values, inputs). Lines are cut into
// the 1024-byte pieces the race list reads.
std::string kept_page(const char* text) {
    std::string masked = tfwager::masked_copy(text);
    std::string out;
    bool meetings = false;
    std::size_t n = masked.size();
    for (std::size_t b = 0; b < n;) {
        std::size_t e = masked.find('\n', b);
        e = e == std::string::npos ? n : e + 1;
        if (e - b > 1024) e = b + 1024;
        std::string line(text + b, e - b);
        bool eol = line.back() == '\n';
        if (!meetings && meeting_line(line.c_str())) {
            meetings = true;
            auto parts = split_commas(strip(line.c_str()), 11);
            if (parts.size() > 10) parts.resize(10);
            out += "Mg = new Array(";
            for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ",\"" : "\"") + parts[i] + "\"";
            out += ");";
            if (eol) out += '\n';
        } else if (race_line(line.c_str())) {
            auto parts = split_commas(strip(line.c_str()), 29);
            parts.resize(3);
            out += "Jg[" + parts[0] + "][" + parts[1] + "] = \"" + parts[2] + "\";";
            if (eol) out += '\n';
        } else {
            out.append(masked, b, e - b);
        }
        b = e;
    }
    return out;
}

int parse_races(char* text, WagerBetRace* races, int capacity) {
    std::vector<std::string> meetings;
    char line[1025];
    bool have_meetings = false;
    for (char* p = text; p;) {
        char* next = getline(line, 1024, p);
        if (!next) break;  // the last line (the closing tag) is not read
        p = next;
        if (meeting_line(line)) {
            meetings = split_commas(strip(line), 11);
            if (meetings.size() > 10) meetings.resize(10);
            have_meetings = true;
            break;
        }
    }
    if (!have_meetings) return 0;
    int count = 0;
    for (char* p = text; p && count < capacity;) {
        char* next = getline(line, 1024, p);
        if (!next) break;
        p = next;
        if (!race_line(line)) continue;
        auto parts = split_commas(strip(line), 29);
        if (parts.size() < 3) continue;
        const std::string& d = parts[2];
        if (d.size() < 6) continue;
        int runners = mui(d.c_str() + 4, 2);
        if (runners == 0) continue;
        int mi = mui(parts[0].c_str(), static_cast<int>(parts[0].size()));
        int ri = mui(parts[1].c_str(), static_cast<int>(parts[1].size()));
        // A line naming a meeting the page did not list, or an impossible
        // race, is not a race.
        if (mi < 0 || mi >= static_cast<int>(meetings.size()) || ri < 0 || ri > 254) continue;
        const std::string& m = meetings[static_cast<std::size_t>(mi)];
        WagerBetRace& r = races[count++];
        r.place = static_cast<std::uint8_t>(hex_digit(at(m, 1)));
        r.kai = static_cast<std::uint8_t>(m.size() >= 5 ? mui(m.c_str() + 3, 2) : 0);
        r.nichi = static_cast<std::uint8_t>(m.size() >= 7 ? mui(m.c_str() + 5, 2) : 0);
        r.flag = static_cast<std::uint8_t>(hex_digit(at(m, 2)));
        r.weather = static_cast<std::uint8_t>(hex_digit(at(m, 7)));
        r.turf = static_cast<std::uint8_t>(hex_digit(at(m, 8)));
        r.dirt = static_cast<std::uint8_t>(hex_digit(at(m, 9)));
        r.race = static_cast<std::uint8_t>(ri + 1);
        r.hour = static_cast<std::uint8_t>(mui(d.c_str(), 2));
        r.minute = static_cast<std::uint8_t>(mui(d.c_str() + 2, 2));
        r.runners = static_cast<std::uint8_t>(runners);
        r.state = static_cast<std::uint8_t>(hex_digit(at(d, 6)));
        r.kinds = static_cast<std::uint8_t>(hex_digit(at(d, 7)) * 16 + hex_digit(at(d, 8)));
        for (int k = 0; k < 9; ++k) {
            int v = hex_digit(at(d, 17 + static_cast<std::size_t>(k)));
            int a = (v >> 2) & 3, b = v & 3;
            if (a == 1 || a == 2) r.horses[2 * k] = 1;
            if (b == 1 || b == 2) r.horses[2 * k + 1] = 1;
        }
    }
    return count;
}

}  // namespace

int TFWAGER_GetBetRaces(int online, int year, const char* inetid, const char* subscriber,
                        const char* pin, const char* pars, WagerBetRace* races, int capacity) {
    wager_clear_error();
    char name[32];
    std::snprintf(name, sizeof name, "tfwager%d.html", year);
    char* text = nullptr;
    tfwager::SecretScope secrets{inetid, subscriber, pin, pars};
    if (online) {
        using tfwager::blank;
        if (blank(inetid) || blank(subscriber) || blank(pin) || blank(pars)) {
            WAGER_ERROR(WAGER_BADPARAM);
            return 0;
        }
        char terms[128];
        if (!TFWAGER_GetExParam(terms)) {
            WAGER_ERROR(WAGER_BADPARAM);
            return 0;
        }
        using tfwager::form_encode;
        std::string q = "p=Mnu02&g=080&inetid=" + form_encode(inetid) + "&i=" + form_encode(subscriber) +
                        "&p=" + form_encode(pin) + "&r=" + form_encode(pars) + "&u=" +
                        form_encode(std::string(subscriber) + pin + pars) + terms;
        text = tfwager::account_request("/pw_020_i.cgi", q, tfwager::Send::retry);
        if (!text) return 0;
        if (!std::strstr(text, kMenu)) {
            // A notice first: send back the fields the service expects of it,
            // no other (a page cannot add terms of its own).
            std::string form;
            for (const auto& in : tfwager::inputs_of(text)) {
                if (in.name.empty() || !in.has_value || !tfwager::field_expected(tfwager::Form::notice, in.name))
                    continue;
                if (!form.empty()) form += "&";
                form += form_encode(in.name) + "=" + form_encode(in.value);
            }
            tfwager::request_free(text);
            if (form.empty()) return 0;
            text = tfwager::request(1, tfwager::Server::vote, "/pw_020_i.cgi", form, tfwager::Send::retry);
            if (!text) return 0;
            if (!std::strstr(text, kMenu)) {
                tfwager::request_free(text);
                WAGER_ERROR(WAGER_BADHTML);
                return 0;
            }
        }
    } else {
        text = tfwager::read_cache_file(tfwager::cache_path(name), nullptr);
        if (!text) return 0;
        if (!std::strstr(text, kMenu)) {
            tfwager::request_free(text);
            WAGER_ERROR(WAGER_BADHTML);
            return 0;
        }
    }

    int count = races && capacity > 0 ? parse_races(text, races, capacity) : 0;

    if (online) {
        // The session values first: the kept page is masked with them.
        int left = 3;
        for (const auto& in : tfwager::inputs_of(text)) {
            if (!in.has_value) continue;
            const char* n = in.name.c_str();
            if (strcasecmp(n, "u") == 0 || strcasecmp(n, "zj") == 0 || strcasecmp(n, "nm") == 0) {
                TFWAGER_SetParameter(n, in.value.c_str());
                if (--left == 0) break;
            }
        }
        std::string kept = kept_page(text);
        kept.push_back('\0');
        // A write failure leaves its error but does not change the answer.
        tfwager::write_cache_file(name, kept.data(), kept.size(), false);
    }
    tfwager::request_free(text);
    return count;
}
