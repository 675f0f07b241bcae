#pragma once
// What the families of the betting client share.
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

namespace tfwager {

// Settings.
enum class Server { info, vote };
// "https://host[:port]" without a trailing slash; empty when the setting is
// not a usable http or https address (the vote server: https only).
std::string server_base(Server s);
std::vector<int> timeout_ladder();
int retry_pause_ms();
bool hidden_field_expected(std::string_view name);

// Form encoding of one name or value.
std::string form_encode(std::string_view s);

// A request to one of the servers. query is already form-encoded "a=1&b=2".
// once: the request is sent a single time whatever happens (votes, vote
// login); otherwise a time-out climbs the ladder. Returns the reply (a
// RecordArray with the Shift-JIS text and a zero byte) or null with the
// error stored.
enum class Send { retry, once };
char* request(int method, Server s, const char* path, const std::string& query, Send mode);
void request_free(char* reply);
// A page of the information server's one address: the page g of the race s
// (short code and a digit) in the meeting j (its first five characters),
// with the session value and more terms (already form-encoded) after them.
char* info_page(const char* g, const std::string& s, const std::string& j, const char* session,
                const char* more = "");

// Values that must never reach a file, an error text or a saved page:
// remembered for masking while a request that carries them is on its way.
void remember_secret(std::string_view value);
void forget_secrets();
// A request to the vote server that carries the account values: they are
// remembered as secrets while it is on its way, and the query is wiped after.
char* account_request(const char* path, std::string& query, Send mode, const char* subscriber,
                      const char* pin, const char* pars);
// Every input tag's value replaced by '*', and with secrets every
// remembered value too (wherever it stands).
std::string masked_copy(std::string_view text, bool secrets);

// Parameter store access by name (case-insensitive).
std::string parameter(const char* name);

// Today as yyyymmdd, local time.
int today();

// Cache folder.
bool cache_folder_set();
// folder + "\" + name.
std::string cache_path(const std::string& name);
// Whole-file read into a byte RecordArray (null with 1040/1010 stored).
char* read_cache_file(const std::string& path, long* size);
// Writes size bytes to name in the folder; make_folder creates the folder
// first (odds and weight files). 0 on failure with the error stored.
int write_cache_file(const std::string& name, const void* data, std::size_t size, bool make_folder);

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
