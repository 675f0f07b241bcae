#pragma once
// The theory editor's rules as plain functions, each tested without a
// window: texts of the theory list, compares of the sortable lists, the
// item editor's tables, substitutions and graph widths, the download list
// and its file names, the list export, UID numbering and the search.
// Texts are CP932.
#include <array>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tflogic/theory.h"
#include "ui/types.h"

namespace tftheory {

// ---- text --------------------------------------------------------------------------------

// At most bytes bytes, never ending inside a double-byte character.
std::string cut_text(std::string_view text, std::size_t bytes);
// Every occurrence of from (found on character boundaries) replaced.
std::string replace_text(std::string_view text, std::string_view from, std::string_view to);
// Whether needle occurs in text starting on a character boundary.
bool contains_text(std::string_view text, std::string_view needle);
// Cuts text at every separator byte (on character boundaries): the pieces
// in order, the one after the last separator included; two separators in a
// row give an empty piece, an empty text one empty piece. Answers the count.
int split_text(std::vector<std::string>& pieces, std::string_view text, char separator);

// ---- the sortable lists ------------------------------------------------------------------

enum class Compare { text = 0, integer = 1 };
// Text: character by character as the code page's multibyte compare does
// (a double-byte character after every single-byte one, half-width kana
// included); integer: by the texts' leading decimal values. Negative, 0 or
// positive.
int compare_cells(std::string_view a, std::string_view b, Compare kind);
// A header click on column c: descending exactly when c is the sort column
// and the order is ascending.
bool descending_after_click(int sort_column, bool descending, int clicked);

// ---- the theory list ---------------------------------------------------------------------

struct ListColumn {
    const char* header;
    const char* key;  // profile section LTCLM
    int width;        // pixels
    int align;        // 0 left, 1 right
    Compare compare;
};
inline constexpr int theory_column_count = 7;
extern const ListColumn theory_columns[theory_column_count];
inline constexpr int theory_spare_width = 60;  // W8, read and not used
// Columns of the list: 0 code, 3 name, 4 modification time.
enum : int { COL_CODE = 0, COL_UID = 1, COL_CATEGORY = 2, COL_NAME = 3, COL_MDATE = 4, COL_UCOUNT = 5, COL_UDATE = 6 };

// A stored 14-digit time as "yyyy/mm/dd hh:mm:ss"; empty for anything else.
std::string stored_time_text(const char* field, std::size_t size);
// The seven texts of a theory's row.
std::array<std::string, theory_column_count> theory_row_texts(const _tagTHEORYMREC& m, const char* categories);
// What the static under a list says for its selection: nothing for none,
// the count for several, the items of the one theory with their weights.
std::string selection_text(int selected, int code);

// ---- the item editor ---------------------------------------------------------------------

struct EditorCategory {
    const char* combo;
    const char* legend;
    ui::Color colour;
    int default_index;  // the item the combo selects after its category changed
};
inline constexpr int editor_category_count = 7;
extern const EditorCategory editor_categories[editor_category_count];

struct ParamChoice {
    const char* text;
    int value;
};
// The values of a parameter kind (1 distance, 2 past runs, 3 period, 4 this
// race and past runs); empty for 0 and unknown kinds.
std::span<const ParamChoice> param_choices(int kind);

// The catalogue positions (from 1) of an editor category, in order.
std::vector<int> category_positions(int category);
// The editor category of an item number: that of the first position showing
// it, 0 when no position does.
int item_category(int item);

// The weight an edit's digits stand for; 0 for an empty text.
int weight_value(std::string_view text);
// The graph's segment widths for the seven sums over width pixels: each
// weight × width / sum, the leftover pixels one by one to the segments that
// got pixels, in index order and round again; when none got any (a graph
// narrower than the segments), to the segments of non-zero weight. All 0
// for a sum of 0 (the graph is black) or no width.
std::array<int, editor_category_count> segment_widths(const std::array<int, editor_category_count>& weights,
                                                      int width);

// What is stored of the edits: the name with "’" for "'", cut to 127
// bytes; the UID without "'", cut to 8; the keywords with full-width blanks
// made half-width and without "'", cut at every blank (an empty piece
// between two blanks too), each cut to 255 bytes, none for an empty text.
std::string stored_name(std::string_view text);
std::string stored_uid(std::string_view text);
std::vector<std::string> stored_tags(std::string_view text);
// A typed category name without half-width and full-width blanks and "'".
std::string category_name(std::string_view text);

// ---- download and export ------------------------------------------------------------------

inline constexpr std::size_t list_limit = 1 << 20;           // thlist.txt
inline constexpr std::size_t theory_file_limit = 64 << 10;   // one .utv
inline constexpr std::size_t list_line_limit = 1023;         // bytes of a line, line end excluded
inline constexpr std::size_t file_name_limit = 64;
inline constexpr const char* list_file_name = "thlist.txt";
inline constexpr const char* list_path = "/cd-rom/zb5/yosou/";
inline constexpr const char* item_page_path = "/cd-rom/zb5/riron/index.html";
inline constexpr const char* default_server = "https://www.turfora.invalid";
// The value of SUPPORT\MakeTheoryList that turns the export on.
inline constexpr int make_list_value = 1;

// Whether a path ends in ".utv" in any case.
bool has_utv_extension(std::string_view path);
// A name a listed theory file may have: one name of letters, digits, ".",
// "_" and "-", not starting with ".", ending in ".utv" in any case, at most
// 64 bytes. Anything else could name a path outside the folder or another
// address.
bool safe_theory_file_name(std::string_view name);

struct ListRow {
    std::string name, date, file;
    bool operator==(const ListRow&) const = default;
};
struct ParsedList {
    std::vector<ListRow> rows;
    int unsafe = 0;  // rows left out for their file name
};
// The rows of a theory list: a line (CR LF or LF; the last one may lack it)
// of at least three comma-separated fields gives name, the date (field 3 up
// to its first blank, empty without one) and the file name; lines over 1023
// bytes are passed over whole, lines of fewer fields ignored, rows whose file
// name is not safe left out and counted.
ParsedList parse_theory_list(std::string_view bytes);
// One line of the export, CR LF ended: a comma in the name (which would
// shift the fields) written full-width, line breaks as blanks.
std::string theory_list_line(std::string_view name, std::string_view file, std::string_view time);

// The maker's web server (OPTION\HELPSERVER of the program's profile, the
// placeholder by default), without a trailing "/".
std::string web_server();
bool is_https(std::string_view address);

// ---- UIDs -----------------------------------------------------------------------------

// The serial UIDs prefix + k (k from 1) for count theories, each k with
// leading zeros to 8 − prefix bytes; nullopt when the last number needs more
// digits than that (the UID holds 8 bytes).
std::optional<std::vector<std::string>> serial_uids(std::string_view prefix, int count);

// ---- the search -----------------------------------------------------------------------

struct SearchSettings {
    std::time_t from = 0, to = 0;  // the pickers (local time)
    std::string name, keyword, item;
    int vdate = 0;     // 0 none, 1 a week, 2 a month, 3 a year, 4 the pickers
    int category = 0;  // combo index; 0 is "（指定なし）"
};
inline constexpr const char* no_category_text = "（指定なし）";
struct SearchOutcome {
    bool ok = false;  // false: a step of the filter set failed (nothing said)
    int found = 0;
    std::string message;  // what the user is told
};
// The search over the theory store's filter set: each condition narrows it
// (name words, keyword words, item-name words, the category of that name
// when not empty, the date range); today is yyyymmdd.
SearchOutcome run_search(const SearchSettings& s, std::string_view category, int today);
// yyyymmdd of a time in local time.
int local_date(std::time_t t);

}  // namespace tftheory
