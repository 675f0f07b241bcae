// Sessions: the information server's session value, the vote server's login
// and the hidden fields of the vote server's top page.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "tfbase.h"

namespace {

std::string g_info_value;
std::string g_info_id;
int g_info_date = 0;

std::string g_vote_value;
// The account values are not kept: only a digest of them, to know whether a
// login with the same values may reuse the session.
std::uint64_t g_vote_key = 0;
bool g_vote_key_set = false;

std::string g_terms;

// The servers the kept values came from.
std::string g_servers;

// Sessions and hidden fields belong to the servers that gave them: when the
// settings name other servers, what the old ones gave (and what the
// parameter store holds of it) is forgotten rather than sent to the new ones.
void follow_servers() {
    std::string now = tfwager::server_base(tfwager::Server::info) + " " + tfwager::server_base(tfwager::Server::vote);
    if (now == g_servers) return;
    g_servers = now;
    for (const char* n : {"w", "u", "zj", "nm"}) tfwager::drop_parameter(n);
    for (std::size_t at = g_terms.find('&'); at != std::string::npos; at = g_terms.find('&', at + 1)) {
        std::size_t eq = g_terms.find('=', at);
        if (eq != std::string::npos) tfwager::drop_parameter(g_terms.substr(at + 1, eq - at - 1).c_str());
    }
    g_info_value.clear();
    g_info_id.clear();
    g_info_date = 0;
    g_vote_value.clear();
    g_vote_key = 0;
    g_vote_key_set = false;
    g_terms.clear();
}

std::uint64_t digest(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::string_view s) {
        for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
        h = (h ^ 0x1f) * 1099511628211ull;  // field separator
    };
    mix(a), mix(b), mix(c), mix(d);
    return h;
}

}  // namespace

using tfwager::blank;

const std::string& tfwager::vote_session() { return g_vote_value; }

int TFWAGER_Login(const char* inetid, char* session) {
    wager_clear_error();
    follow_servers();
    if (blank(inetid)) {
        WAGER_ERROR(WAGER_BADINETID);
        return 0;
    }
    int today = tfwager::today();
    if (g_info_id == inetid && !g_info_value.empty() && g_info_date >= today) {
        if (session) std::strcpy(session, g_info_value.c_str());
        return 1;
    }
    if (g_info_id != inetid) g_info_value.clear();

    tfwager::SecretScope secrets{inetid};
    std::string q = "g=Mnu02&i=" + tfwager::form_encode(inetid);
    char* reply = tfwager::request(1, tfwager::Server::info, "/p/s", q, tfwager::Send::retry);
    if (!reply) return 0;
    bool found = false;
    for (const auto& in : tfwager::inputs_of(reply)) {
        if (strcasecmp(in.name.c_str(), "w") != 0 || !in.has_value) continue;
        if (in.value.empty() || in.value.size() > 127) break;
        g_info_value = in.value;
        g_info_id = inetid;
        g_info_date = today;
        if (session) std::strcpy(session, g_info_value.c_str());
        TFWAGER_SetParameter("w", g_info_value.c_str());
        found = true;
        break;
    }
    tfwager::request_free(reply);
    if (!found) {
        WAGER_ERROR(WAGER_BADHTML);
        return 0;
    }
    return 1;
}

int TFWAGER_GetExParam(char* terms) {
    follow_servers();
    if (!g_terms.empty()) {
        if (terms) std::strcpy(terms, g_terms.c_str());
        return 1;
    }
    if (terms) terms[0] = '\0';
    wager_clear_error();
    char* page = tfwager::request(0, tfwager::Server::vote, "/", {}, tfwager::Send::retry);
    if (!page) return 0;
    std::string t;
    for (const auto& in : tfwager::inputs_of(page)) {
        if (!in.has_value || in.name.empty()) continue;
        // Only the fields this client knows are sent back: a page cannot
        // add or replace terms of the requests that carry the account.
        if (!tfwager::field_expected(tfwager::Form::top, in.name)) continue;
        t += "&" + tfwager::form_encode(in.name) + "=" + tfwager::form_encode(in.value);
        TFWAGER_SetParameter(in.name.c_str(), in.value.c_str());
    }
    tfwager::request_free(page);
    if (t.size() > 127) {
        WAGER_ERROR(WAGER_BADHTML);
        return 0;
    }
    g_terms = t;
    if (terms) std::strcpy(terms, g_terms.c_str());
    return 1;
}

int TFWAGER_PATLogin(const char* inetid, const char* subscriber, const char* pin, const char* pars,
                     char* session) {
    wager_clear_error();
    if (blank(inetid) || blank(subscriber) || blank(pin) || blank(pars) || !session) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    follow_servers();
    std::uint64_t key = digest(inetid, subscriber, pin, pars);
    if (g_vote_key_set && key == g_vote_key && !g_vote_value.empty()) {
        std::strcpy(session, g_vote_value.c_str());
        return 1;
    }
    g_vote_value.clear();
    g_vote_key_set = false;
    tfwager::SecretScope secrets{inetid, subscriber, pin, pars};
    char terms[128];
    if (!TFWAGER_GetExParam(terms)) return 0;

    using tfwager::form_encode;
    std::string q = "i=" + form_encode(subscriber) + "&p=" + form_encode(pin) + "&r=" + form_encode(pars) +
                    "&inetid=" + form_encode(inetid) + "&g=080&u=" +
                    form_encode(std::string(subscriber) + pin + pars) + terms;
    // A login carries the account: it is never sent twice on its own.
    char* reply = tfwager::account_request("/pw_090_i.cgi", q, tfwager::Send::once);
    if (!reply) return 0;
    for (const auto& in : tfwager::inputs_of(reply)) {
        if (strcasecmp(in.name.c_str(), "u") != 0 || !in.has_value) continue;
        if (!in.value.empty() && in.value.size() <= 51) {
            g_vote_value = in.value;
            tfwager::remember_session_value(g_vote_value);
            g_vote_key = key;
            g_vote_key_set = true;
            std::strcpy(session, g_vote_value.c_str());
        }
        break;
    }
    tfwager::request_free(reply);
    if (g_vote_value.empty()) {
        WAGER_ERROR(WAGER_BADNUMBER);
        return 0;
    }
    return 1;
}
