#pragma once
// What the families of the betting client share.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tfwager.h"

#define WAGER_ERROR(code, ...) wager_set_error((code), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

void wager_set_error(int code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void wager_set_error(int code, const char* file, int line);
void wager_clear_error();
int wager_last_code();
int wager_match_error_phrase(const char* text);
void wager_progress(const char* text);
void wager_offer_save_reply(const char* bytes, int length);
// What a failed request met, in the words every wait of the suite says it
// with: a transport failure's words and code ("操作がタイムアウトしました。
// [CODE=12002]"), a server's status ("HTTP 500"), else "CODE=n".
std::string wager_failure_words(int code);
// The network's words of a transport failure (a code of 100000 and more);
// "" for any other code, or one the network has no words for.
std::string wager_transport_words(int code);

namespace tfwager {

// Settings.
enum class Server { info, vote };
// "https://host[:port]" without a trailing slash; empty when the setting is
// not a usable http or https address (the vote server: https only).
std::string server_base(Server s);
std::vector<int> timeout_ladder();
int retry_pause_ms();
// Form fields of the service's pages that are sent back: those of the top
// page (HiddenFields) and of the notice page met before the menu
// (NoticeFields). Names the requests set themselves never are.
enum class Form { top, notice };
bool field_expected(Form form, std::string_view name);

// Form encoding of one name or value.
std::string form_encode(std::string_view s);

// A request to one of the servers. query is already form-encoded "a=1&b=2".
// once: the request is sent a single time whatever happens (votes, vote
// login) and waits the ladder's longest rung; otherwise a time-out climbs
// the ladder. Returns the reply (a RecordArray with the Shift-JIS text and a
// zero byte) or null with the error stored. With phrases false the refusal
// phrases are left to the caller (a vote reply with a receipt is a vote
// taken, whatever else it says).
enum class Send { retry, once };
char* request(int method, Server s, const char* path, const std::string& query, Send mode,
              bool phrases = true);
void request_free(char* reply);
// Whether a byte of the latest request may have left this machine (false
// when it failed before its connection got as far as the request, or before
// any request was made).
bool request_left();
// A page of the information server's one address: the page g of the race s
// (short code and a digit) in the meeting j (its first five characters),
// with the session value and more terms (already form-encoded) after them.
char* info_page(const char* g, const std::string& s, const std::string& j, const char* session,
                const char* more = "");

// Account values (INET-ID, subscriber number, PIN, P-ARS number) of the
// call in progress, remembered for masking while the scope lives and wiped
// when it ends.
class SecretScope {
public:
    SecretScope(std::initializer_list<const char*> values);
    ~SecretScope();
    SecretScope(const SecretScope&) = delete;
    SecretScope& operator=(const SecretScope&) = delete;

private:
    std::size_t mark_;
};
// A request to the vote server that carries the account values; the query
// is wiped after.
char* account_request(const char* path, std::string& query, Send mode, bool phrases = true);
// The text as it may be written to disk: every input tag's value, every
// account value of the call in progress and every session value this
// process has seen (u, zj, nm, w, the vote session, old values as well as
// current ones) replaced by '*', wherever it stands. The length is kept.
std::string masked_copy(std::string_view text);
// A session value handed out by the service, masked from now on.
void remember_session_value(std::string_view value);
// The vote server's session value of the last vote login ("" when none).
const std::string& vote_session();

// The digits of a cell as one number, every other byte skipped (as __atoi
// reads it); false when they make more than fits an int.
bool cell_number(std::string_view cell, long long& value);

// Parameter store access by name (case-insensitive).
std::string parameter(const char* name);
// Takes a name out of the store (its slot is free again); nothing when absent.
void drop_parameter(const char* name);

// Today as yyyymmdd, local time.
int today();

// Cache folder.
bool cache_folder_set();
// The refund table read from the cache folder is forgotten: the next look
// reads the folder set then.
void forget_refund_table();
// folder + "\" + name.
std::string cache_path(const std::string& name);
// Whole-file read into a byte RecordArray (null with 1040/1010 stored); a
// file larger than any cache file can be is refused with 1040 unread.
constexpr long long kMaxCacheFile = 64LL << 20;
char* read_cache_file(const std::string& path, long* size);
// Writes size bytes to name in the folder; make_folder creates the folder
// first (odds and weight files). 0 on failure with the error stored.
int write_cache_file(const std::string& name, const void* data, std::size_t size, bool make_folder);

// Writes a file whole, readable by its owner only: a temporary file beside
// it, opened exclusively, renamed over the name. false on any failure
// (nothing is left behind).
bool write_private_file(const std::string& fs_path, const void* data, std::size_t size);

// A race key is 18 ASCII digits: nothing else may become part of a cache
// file's name.
bool race_key_ok(const char* key);
// Short code of an 18-character race key (6 characters).
std::string short_code(const char* key);
// Racecourse name of a place code "01".."10", four spaces otherwise.
const char* place_name(const char* code2);

// Input tags of a page, in order: name and value (has_value false when the
// tag carries no VALUE).
struct Input {
    std::string name, value;
    bool has_value = false;
};
std::vector<Input> inputs_of(const char* page);

// Cells of a table row, TAB-separated after html_tbllncnv.
std::vector<std::string> row_cells(const char* row_html, bool entities = false);

// Whole tables of one page, scanned with an output buffer as large as the page.
class TableScan {
public:
    explicit TableScan(const char* page);
    // Skips n opening table tags from the page start (or from where the last
    // scan ended when from_start is false), then takes the next whole table;
    // false when there is none or it has no end tag.
    bool table(int skips, bool from_start, std::string& out);

private:
    const char* page_;
    std::vector<char> buf_;
};

// A parameter that is missing or empty.
inline bool blank(const char* s) { return !s || !*s; }

}  // namespace tfwager
