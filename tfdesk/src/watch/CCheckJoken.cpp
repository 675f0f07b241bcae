// The watch list's entity kinds and the check-condition sheet: 基本, the
// kind's condition page as 得意条件 and 消し条件, メモ; one table of fields
// per condition page that both fills a page from a block and writes it back.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfdesk/search/name_lists.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/checklist.h"
#include "tflogic/master.h"
#include "tflogic/people.h"
#include "tflogic/userfile.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/msgbox.h"
#include "win/text.h"
#include "zq_storage.h"

namespace tfdesk {

using namespace ui;

// --- the entity kinds ------------------------------------------------------------

namespace {

// The first character is the kind in the watch list and the second the kind in the memo data. They
// differ except for 騎手: 競走馬 is '1' and '0', 種牡馬 '3' and '1', 厩舎 '4' and '3'. Condition calls take
// the first and memo calls the second; mixing them up reaches another kind's data.
const WatchKind kind_rows[] = {
    {'1', '0', WM_OPEN_HORSE, 7, 150, "競走馬", 231, 5, get_uma2code, 7, 30},
    {'2', '2', WM_OPEN_JOCKEY, 5, 152, "騎手", 234, 4, get_jockey2code, 5, 32},
    {'3', '1', WM_OPEN_SIRE, 7, 151, "種牡馬", 232, 4, get_sire2code, 7, 34},
    {'4', '3', WM_OPEN_STABLE, 5, 153, "厩舎", 235, 4, get_stable2code, 5, 32},
};

// A text field without its trailing blanks, up to a NUL.
std::string field_text(const char* p, std::size_t width) {
    // The field need not hold a NUL, so the search for one stops at the width. Only plain spaces
    // are trimmed: "ABC  " of width 5 becomes "ABC".
    std::string s(p, strnlen(p, width));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool all_digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    // An empty range does not count as digits.
    return n > 0;
}

}  // namespace

std::span<const WatchKind> watch_kinds() { return kind_rows; }

// The result points into the static table, so nobody frees it; null means the character is no
// known kind, and callers have to test for that.
const WatchKind* watch_kind(char watch) {
    for (const WatchKind& k : kind_rows)
        if (k.watch == watch) return &k;
    return nullptr;
}

// Takes a fixed number of characters, 7 for horses and sires and 5 for jockeys and stables, out of
// the wider CODE field. An unknown kind gives an empty string.
std::string watch_code(const _tagCHECKHJREC& rec) {
    const WatchKind* k = watch_kind(rec.KIND);
    return k ? std::string(rec.CODE, static_cast<std::size_t>(k->code_length)) : std::string();
}

// Succeeds only when the master returns exactly one record, and copies the name before that record
// is released. True can still come with an empty name, if the master's field is blank, so callers
// that need text have to check the name as well.
bool master_name(const WatchKind& kind, const std::string& code, std::string& name) {
    name.clear();
    void* recs = kind.master(code.c_str());
    bool one = get_rec_size(recs) == 1;
    if (one) name = field_text(static_cast<const char*>(recs) + kind.name_offset, static_cast<std::size_t>(kind.name_length));
    release_data(recs);
    return one;
}

// Levels run from 0 to one below the kind's count: '4' is 4 for a horse, which has five, but 0 for
// a jockey, which has four. A character that is no digit also gives 0.
int watch_level(const WatchKind& kind, char level) {
    int n = level - '0';
    return n >= 0 && n < kind.levels ? n : 0;
}

// The record counts as set if it has a level or if the first byte, the set flag, of either block
// is '1'. The size test stands first so that the record's fields are not read when there is none.
bool has_conditions(const WatchKind& kind, const std::string& code) {
    auto* rec = static_cast<_tagCHECKJKREC*>(get_checkjk2code(code.c_str(), kind.watch));
    bool set = get_rec_size(rec) == 1 &&
               (watch_level(kind, rec->LEVEL) > 0 || rec->COND1[0] == '1' || rec->COND2[0] == '1');
    release_data(rec);
    return set;
}

bool has_memo(const WatchKind& kind, const std::string& code) {
    // Memos are keyed by the memo character, not by the watch character used for conditions.
    void* memo = get_memo2code(code.c_str(), kind.memo);
    bool one = get_rec_size(memo) == 1;
    release_data(memo);
    return one;
}

// --- the blocks ------------------------------------------------------------------

namespace {

// Short names for the tables below. A row gives the offset in the block, the width in bytes, the
// control id, the type and, for numbers, the largest value.
constexpr FieldType F = FieldType::set_flag, B = FieldType::box, N = FieldType::number, C = FieldType::code;

// What every page has: the set flag, racecourses, surfaces, the distance
// range and the turns.
#define COMMON_FIELDS                                                                                              \
    {0, 1, 1314, F}, {1, 1, 1315, B}, {2, 1, 1316, B}, {3, 1, 1317, B}, {4, 1, 1318, B}, {5, 1, 1319, B},          \
        {6, 1, 1320, B}, {7, 1, 1321, B}, {8, 1, 1322, B}, {9, 1, 1323, B}, {10, 1, 1324, B}, {11, 1, 1325, B},    \
        {12, 1, 1326, B}, {13, 1, 1327, B}, {14, 4, 2331, N, 9999}, {18, 1, 1328, B}, {19, 1, 1329, B},            \
        {20, 1, 1330, B}, {65, 4, 2338, N, 9999}
// These ids are also the horse page's gates, at other offsets, so a page can have this group or
// the gates but not both.
#define CLASS_FIELDS                                                                                               \
    {49, 1, 1331, B}, {50, 1, 1332, B}, {51, 1, 1333, B}, {52, 1, 1334, B}, {53, 1, 1335, B}, {54, 1, 1336, B},    \
        {55, 1, 1337, B}, {56, 1, 1338, B}
#define SEX_FIELDS {62, 1, 1339, B}, {63, 1, 1340, B}, {64, 1, 1341, B}
// Weights are held in tenths of a kilogram, as the page's note says: 57.5 is stored as 575.
#define WEIGHT_FIELDS {22, 3, 2332, N, 999}, {25, 3, 2333, N, 999}

// The ids 1331-1338 are gates on the horse page and classes on the others;
// 2334 is a jockey on the horse page and a stable on the jockey page.
const BlockField horse_fields[] = {
    COMMON_FIELDS,    WEIGHT_FIELDS,    {28, 1, 1331, B}, {29, 1, 1332, B},       {30, 1, 1333, B},
    {31, 1, 1334, B}, {32, 1, 1335, B}, {33, 1, 1336, B}, {34, 1, 1337, B},       {35, 1, 1338, B},
    {36, 5, 2334, C}, {41, 3, 2335, N, 999}, {44, 3, 2336, N, 999}, {47, 2, 2337, N, 99},
};
// A page's values run parallel to its table: ints[i] belongs to row i. Where a value is stored
// depends only on the row's offset, so rows may change places, but a changed offset would misread
// blocks already saved.
const BlockField jockey_fields[] = {COMMON_FIELDS, CLASS_FIELDS, WEIGHT_FIELDS, {57, 5, 2334, C}, SEX_FIELDS};
const BlockField sire_fields[] = {COMMON_FIELDS, CLASS_FIELDS};
const BlockField stable_fields[] = {COMMON_FIELDS, CLASS_FIELDS, SEX_FIELDS};

#undef COMMON_FIELDS
#undef CLASS_FIELDS
#undef SEX_FIELDS
#undef WEIGHT_FIELDS

// Two blocks follow each other in a condition record, at 22 and at 22 + 128 = 150.
constexpr int block_size = 128;

}  // namespace

// An unknown kind gives an empty table, so read_block returns no values and write_block a block of
// zeros.
std::span<const BlockField> condition_fields(char watch) {
    switch (watch) {
        case '1': return horse_fields;
        case '2': return jockey_fields;
        case '3': return sire_fields;
        case '4': return stable_fields;
        default: return {};
    }
}

// Reads a block by the kind's table into one int per row, plus the one code a page may have.
// Fields of the wrong form become 0 or stay empty instead of failing.
ConditionValues read_block(char watch, const char* block) {
    std::span<const BlockField> fields = condition_fields(watch);
    ConditionValues v;
    v.ints.assign(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const BlockField& f = fields[i];
        const char* p = block + f.offset;
        switch (f.type) {
            // The set flag is on only for '1', while a box is on for anything but '0', so a blank
            // byte means off here and on in the next case.
            case FieldType::set_flag: v.ints[i] = *p == '1'; break;
            case FieldType::box: v.ints[i] = *p != '0'; break;
            // A number counts only if its whole width is digits: "1600" is read, " 600" gives 0.
            case FieldType::number: v.ints[i] = all_digits(p, f.width) ? mui(p, f.width) : 0; break;
            case FieldType::code: {
                // Five zeros are how write_block stores "no code", so they leave the code and its
                // name empty.
                if (!all_digits(p, f.width) || std::memcmp(p, "00000", 5) == 0) break;
                v.code.assign(p, static_cast<std::size_t>(f.width));
                // A code the master no longer has stays as it is: shown as
                // its code and saved back unchanged.
                void* recs = watch == '1' ? get_jockey2code(v.code.c_str()) : get_stable2code(v.code.c_str());
                // Offset 5 and length 32 are the name's place in both the jockey and the stable
                // master, the same as in kind_rows.
                v.code_name = get_rec_size(recs) == 1 ? field_text(static_cast<const char*>(recs) + 5, 32) : v.code;
                release_data(recs);
                break;
            }
        }
    }
    return v;
}

// The reverse of read_block. It starts from all '0', so bytes without a table row, such as 21, and
// values missing from v come out as '0'.
std::string write_block(char watch, const ConditionValues& v) {
    std::string block(block_size, '0');
    std::span<const BlockField> fields = condition_fields(watch);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const BlockField& f = fields[i];
        int value = i < v.ints.size() ? v.ints[i] : 0;
        switch (f.type) {
            case FieldType::set_flag:
            case FieldType::box: block[static_cast<std::size_t>(f.offset)] = value ? '1' : '0'; break;
            case FieldType::number: {
                char digits[16];
                // The clamp keeps the text within the field: with width 3 and maximum 999, 45
                // becomes "045" and 1200 becomes "999". A longer text would make the block grow
                // and push the later fields out of place.
                std::snprintf(digits, sizeof digits, "%0*d", f.width, std::clamp(value, 0, f.max));
                block.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width), digits);
                break;
            }
            case FieldType::code:
                // With no code, or one of the wrong length, the field keeps its zeros, which
                // read_block takes as none.
                if (v.code.size() == static_cast<std::size_t>(f.width))
                    block.replace(static_cast<std::size_t>(f.offset), v.code.size(), v.code);
                break;
        }
    }
    return block;
}

// Lays out the record as text: kind at 0, level at 1, code at 2 to 21, then the two blocks at 22
// and 150. Bytes beyond these stay '0'.
std::string condition_record(const _tagCHECKHJREC& rec, int level, const std::string& block1,
                             const std::string& block2) {
    std::string r(sizeof(_tagCHECKJKREC), '0');
    r[0] = rec.KIND;
    r[1] = static_cast<char>('0' + std::clamp(level, 0, 9));
    r.replace(2, 20, rec.CODE, 20);
    // Both blocks must be a full 128 characters, as write_block makes them; a shorter one would
    // shrink the string and move what follows.
    r.replace(22, block_size, block1, 0, block_size);
    r.replace(150, block_size, block2, 0, block_size);
    return r;
}

// Builds the memo as fixed fields over blanks: memo kind at 0, code at 1, title at 21 and body at
// 21 + 128 = 149. do_modal reads the title and body back from the same offsets.
std::string memo_record(const _tagCHECKHJREC& rec, const std::string& title, const std::string& body) {
    std::string m(sizeof(_tagMEMOREC), ' ');
    const WatchKind* k = watch_kind(rec.KIND);
    m[0] = k ? k->memo : ' ';
    m.replace(1, 7, rec.CODE, 7);
    auto put = [&](std::size_t at, std::size_t width, const std::string& text) {
        std::size_t n = win::whole_chars(text, width);
        m.replace(at, n, text, 0, n);
        // A NUL is written only when there is room for it: a title of 10 bytes gets one at 31,
        // while one that fills all 128 bytes has none. field_text reads both forms.
        if (n < width) m[at + n] = '\0';
    };
    put(21, 128, title);
    put(149, 1024, body);
    return m;
}

// --- the page templates ---------------------------------------------------------

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr std::uint32_t page_style = ws::child | ws::caption;

ControlTemplate box(int id, const char* text, int x, int y, int w) {
    return control(id, ControlKind::check_box, text, visible_tab | bs::auto_check_box, x, y, w, 10);
}
ControlTemplate number(int id, int x, int y, int w = 30) {
    return control(id, ControlKind::edit, "", visible_tab | es::number | es::right | es::auto_hscroll, x, y, w, 12);
}
ControlTemplate label(const char* text, int x, int y, int w) {
    // The two units added to y centre text 8 high beside an edit 12 high. The id -1 is shared by
    // labels and groups, as no code looks them up.
    return control(-1, ControlKind::static_text, text, ws::child_visible, x, y + 2, w, 8);
}
ControlTemplate group(const char* text, int x, int y, int w, int h) {
    return control(-1, ControlKind::group_box, text, ws::child_visible, x, y, w, h);
}

// 1314 and "競馬場・距離条件" with its four groups; the page's own groups
// follow from y 134.
void common_controls(std::vector<ControlTemplate>& c) {
    c.push_back(box(1314, "条件を設定する", 7, 5, 100));
    c.push_back(group("競馬場・距離条件", 7, 18, 203, 112));
    c.push_back(group("競馬場", 13, 28, 191, 38));
    static const char* const places[] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
    // The order of the names is fixed by the ids: 新潟 is index 7, so its box is 1322, which the
    // field table stores at offset 8. It lands at x 19 + 2 × 37 = 93, y 39 + 13 = 52.
    for (int i = 0; i < 10; ++i) c.push_back(box(1315 + i, places[i], 19 + (i % 5) * 37, 39 + (i / 5) * 13, 34));
    c.push_back(group("コース", 13, 68, 92, 24));
    c.push_back(box(1325, "芝", 19, 79, 22));
    c.push_back(box(1326, "ダート", 43, 79, 32));
    c.push_back(box(1327, "障害", 77, 79, 26));
    c.push_back(group("周回", 108, 68, 96, 24));
    c.push_back(box(1328, "右", 114, 79, 22));
    c.push_back(box(1329, "左", 138, 79, 22));
    c.push_back(box(1330, "直線", 162, 79, 30));
    c.push_back(group("距離", 13, 94, 191, 30));
    c.push_back(number(2331, 19, 106));
    c.push_back(label("～", 53, 106, 8));
    c.push_back(number(2338, 63, 106));
    c.push_back(label("ﾒｰﾄﾙ", 97, 106, 24));
}

// The class boxes (1331-1338) in a group of 52 units from y.
void class_controls(std::vector<ControlTemplate>& c, int y) {
    c.push_back(group("クラス条件", 7, y, 203, 52));
    c.push_back(box(1331, "新馬・未出走・未勝利", 13, y + 11, 100));
    static const char* const classes[] = {"500万下", "1000万下", "1600万下", "オープン"};
    for (int i = 0; i < 4; ++i) c.push_back(box(1332 + i, classes[i], 13 + i * 48, y + 24, 46));
    static const char* const grades[] = {"Ｇ３", "Ｇ２", "Ｇ１"};
    for (int i = 0; i < 3; ++i) c.push_back(box(1336 + i, grades[i], 13 + i * 48, y + 37, 40));
}

void weight_controls(std::vector<ControlTemplate>& c, int y) {
    c.push_back(group("斤量条件", 7, y, 203, 30));
    c.push_back(number(2332, 13, y + 12));
    c.push_back(label("～", 47, y + 12, 8));
    c.push_back(number(2333, 57, y + 12));
    c.push_back(label("※57.5Kgは575と入力", 93, y + 12, 110));
}

void sex_controls(std::vector<ControlTemplate>& c, int y) {
    c.push_back(group("性別条件", 7, y, 203, 24));
    c.push_back(box(1339, "牡馬", 13, y + 11, 36));
    c.push_back(box(1340, "牝馬", 55, y + 11, 36));
    c.push_back(box(1341, "セン馬", 97, y + 11, 40));
}

// The edit is read-only because it shows a name while the block stores a code. The two buttons are
// the only way to change it on the page.
void person_controls(std::vector<ControlTemplate>& c, const char* title, int y) {
    c.push_back(group(title, 7, y, 203, 30));
    c.push_back(control(2334, ControlKind::edit, "", visible_tab | es::read_only | es::auto_hscroll, 13, y + 12, 110, 12));
    c.push_back(control(1200, ControlKind::push_button, "検索", visible_tab, 128, y + 11, 36, 14));
    c.push_back(control(1201, ControlKind::push_button, "消去", visible_tab, 168, y + 11, 36, 14));
}

// All pages of the sheet share one size, 217 by 317, so a group added to one page has to fit that
// height.
DialogTemplate page_template(int id, const char* caption, std::vector<ControlTemplate> c) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.style = page_style;
    t.cx = 217;
    t.cy = 317;
    t.controls = std::move(c);
    return t;
}

// Groups are stacked with gaps of two units: weights end at 164, gates run from 166 to 190, the
// jockey from 192 to 222 and body weight from 224 to 254.
DialogTemplate horse_template() {
    std::vector<ControlTemplate> c;
    common_controls(c);
    weight_controls(c, 134);
    c.push_back(group("発走枠条件", 7, 166, 203, 24));
    static const char* const gates[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    // Gate n has the id 1330 + n, which the horse table stores at offset 27 + n: gate 8 is 1338,
    // at offset 35.
    for (int i = 0; i < 8; ++i) c.push_back(box(1331 + i, gates[i], 13 + i * 24, 177, 20));
    person_controls(c, "騎手条件", 192);
    c.push_back(group("馬体重条件", 7, 224, 203, 30));
    c.push_back(number(2335, 13, 236));
    c.push_back(label("Kg ～", 45, 236, 20));
    c.push_back(number(2336, 67, 236));
    c.push_back(label("Kg または　±", 99, 236, 50));
    c.push_back(number(2337, 150, 236, 22));
    c.push_back(label("Kg", 174, 236, 12));
    return page_template(231, "得意条件", std::move(c));
}

DialogTemplate jockey_template() {
    std::vector<ControlTemplate> c;
    common_controls(c);
    class_controls(c, 134);
    weight_controls(c, 188);
    person_controls(c, "厩舎条件", 220);
    sex_controls(c, 252);
    return page_template(234, "得意条件", std::move(c));
}

DialogTemplate sire_template() {
    std::vector<ControlTemplate> c;
    common_controls(c);
    class_controls(c, 134);
    return page_template(232, "得意条件", std::move(c));
}

DialogTemplate stable_template() {
    std::vector<ControlTemplate> c;
    common_controls(c);
    class_controls(c, 134);
    sex_controls(c, 188);
    return page_template(235, "得意条件", std::move(c));
}

// One template per kind serves both 得意条件 and 消し条件; the page's constructor changes the title for
// the second. They are defined before the registrations and must stay so, since statics are built
// in order.
const DialogTemplate horse_tpl = horse_template(), jockey_tpl = jockey_template(), sire_tpl = sire_template(),
                     stable_tpl = stable_template();
const TemplateRegistration horse_reg(horse_tpl), jockey_reg(jockey_tpl), sire_reg(sire_tpl), stable_reg(stable_tpl);

// Any other character gets the stable page too, so the kind must be checked beforehand, as the
// sheet's do_modal does.
const DialogTemplate& condition_template(char watch) {
    switch (watch) {
        case '1': return horse_tpl;
        case '2': return jockey_tpl;
        case '3': return sire_tpl;
        default: return stable_tpl;
    }
}

DialogTemplate basic_template() {
    return page_template(
        CCheckBasicPg::IDD, "基本",
        {label("種別", 14, 14, 30),
         control(CCheckBasicPg::IDC_KIND, ControlKind::static_text, "", ws::child_visible, 50, 16, 100, 8),
         label("名前", 14, 32, 30),
         control(CCheckBasicPg::IDC_NAME, ControlKind::edit, "", visible_tab | es::read_only | es::auto_hscroll, 50,
                 32, 150, 12),
         label("分類", 14, 52, 30),
         control(CCheckBasicPg::IDC_LEVEL, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 50, 52, 80,
                 100)});
}
const DialogTemplate basic_tpl = basic_template();
const TemplateRegistration basic_reg(basic_tpl);

DialogTemplate memo_template() {
    return page_template(
        CCheckMemoPg::IDD, "メモ",
        {label("タイトル", 7, 8, 36),
         control(CCheckMemoPg::IDC_TITLE, ControlKind::edit, "", visible_tab | es::read_only | es::auto_hscroll, 45, 8,
                 165, 12),
         label("本文", 7, 26, 36),
         control(CCheckMemoPg::IDC_BODY, ControlKind::edit, "",
                 visible_tab | ws::vscroll | es::multiline | es::want_return | es::auto_vscroll, 7, 40, 203, 270)});
}
const DialogTemplate memo_tpl = memo_template();
const TemplateRegistration memo_reg(memo_tpl);

// The position is the stored level: 狙い is 2. New names can only go at the end, and kind_rows has
// to agree on how many levels a kind has.
const char* const level_names[] = {"なし", "推奨", "狙い", "要注意", "ＰＯＧ"};

// The edit shows LF; the memo file keeps CR LF.
std::string to_edit_lines(std::string s) {
    std::string out;
    // Drops a CR only where an LF follows it; a CR standing alone is kept.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}
// Puts a CR before an LF that lacks one, so "a\nb" becomes "a\r\nb" and a text that already has
// both is unchanged. It steps by whole characters, so that the second byte of a wide character is
// not tested as a line end.
std::string to_file_lines(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += static_cast<std::size_t>(win::char_len(s.data() + i, s.data() + s.size()))) {
        int n = win::char_len(s.data() + i, s.data() + s.size());
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out.append(s, i, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

// --- 基本 -----------------------------------------------------------------------

CCheckBasicPg::CCheckBasicPg() : PropertyPage(basic_tpl) {}
CCheckBasicPg::~CCheckBasicPg() { destroy(); }

// The names go into the combo before the base handler runs, so that a data exchange started there
// finds the row m_level points at.
bool CCheckBasicPg::on_init_dialog() {
    if (ComboBox* c = combo(IDC_LEVEL)) {
        for (const char* n : level_names) c->add_string(n);
        // ＰＯＧ is for horses only.
        if (m_kindNumber != 1) c->delete_string(4);
    }
    return PropertyPage::on_init_dialog();
}

void CCheckBasicPg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_NAME, m_name);
    ddx_text(dx, IDC_KIND, m_kindText);
    // The index can come back negative when nothing is selected; save() raises that to 0.
    ddx_cb_index(dx, IDC_LEVEL, m_level);
}

// --- the condition pages ----------------------------------------------------------

CCheckJkPg::CCheckJkPg(char watch, int mode) : PropertyPage(condition_template(watch)), watch_(watch), mode_(mode) {
    // One int per table row from the start, since do_data_exchange indexes without a check.
    // Whoever replaces values must keep that size, as read_block for the same kind does.
    values.ints.assign(condition_fields(watch).size(), 0);
    if (mode == 1) set_title("消し条件");
}

CCheckJkPg::~CCheckJkPg() { destroy(); }

// Walks the same table as read_block and write_block, so a field added there needs only a control
// with its id on the page.
void CCheckJkPg::do_data_exchange(DataExchange& dx) {
    std::span<const BlockField> fields = condition_fields(watch_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const BlockField& f = fields[i];
        switch (f.type) {
            case FieldType::set_flag:
            case FieldType::box: ddx_check(dx, f.id, values.ints[i]); break;
            case FieldType::number:
                ddx_text(dx, f.id, values.ints[i]);
                ddv_min_max_int(dx, values.ints[i], 0, f.max);
                break;
            case FieldType::code:
                // The name is only shown; the code lives in the values.
                if (!dx.saving()) ddx_text(dx, f.id, values.code_name);
                break;
        }
        // Stops at the first bad field, so the fields after it are left alone and the user is told
        // about one problem at a time.
        if (dx.failed()) return;
    }
}

// Only the horse and jockey pages have a code to search for or clear.
bool CCheckJkPg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && (id == IDC_SEARCH || id == IDC_CLEAR) && (watch_ == '1' || watch_ == '2')) {
        // What the user has typed is taken in first, because update_data(false) below rewrites the
        // whole page from the values and would lose it. If a field is invalid, nothing is searched
        // or cleared.
        if (!update_data(true)) return true;
        if (id == IDC_SEARCH) {
            search();
        } else {
            values.code.clear();
            values.code_name.clear();
        }
        update_data(false);
        return true;
    }
    return PropertyPage::on_command(id, code, control);
}

// Horses are matched with a jockey, jockeys with a stable. Cancelling leaves code and name as they
// were; on OK both are set together, so the name shown belongs to the code that will be saved.
void CCheckJkPg::search() {
    // Without a parent, as the name searches run from here.
    if (watch_ == '1') {
        CJockeyNameDlg dlg;
        if (dlg.do_modal(nullptr) != id::ok) return;
        values.code = dlg.m_resultCode;
        values.code_name = dlg.m_resultName;
    } else {
        CStableNameDlg dlg;
        if (dlg.do_modal(nullptr) != id::ok) return;
        values.code = dlg.m_resultCode;
        values.code_name = dlg.m_resultName;
    }
}

// --- メモ -----------------------------------------------------------------------

CCheckMemoPg::CCheckMemoPg() : PropertyPage(memo_tpl) {}
CCheckMemoPg::~CCheckMemoPg() { destroy(); }

void CCheckMemoPg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_TITLE, m_title);
    ddx_text(dx, IDC_BODY, m_body);
    // The limit equals the width of the body field in the memo record.
    ddv_max_chars(dx, m_body, 1024);
}

// --- the sheet ---------------------------------------------------------------------

CCheckJoken::CCheckJoken(const char* caption, Window* parent, int first_page)
    : PropertySheet(caption ? caption : "チェック", parent, first_page), parent_(parent) {}

CCheckJoken::CCheckJoken(Window* parent) : CCheckJoken("チェック", parent, 0) {}

// A destructor's body runs before the members are destroyed, so the sheet's window goes first,
// while the page objects it uses still exist.
CCheckJoken::~CCheckJoken() { destroy(); }

// Creates the four pages, fills them from storage, runs the sheet and saves after OK. The caller
// sets m_record first and keeps the record alive until the call returns. Without a record or a
// known kind it returns cancel and shows nothing.
int CCheckJoken::do_modal(Window* parent) {
    const WatchKind* kind = m_record ? watch_kind(m_record->KIND) : nullptr;
    if (!kind) return id::cancel;
    const std::string code = watch_code(*m_record);
    basic_ = std::make_unique<CCheckBasicPg>();
    good_ = std::make_unique<CCheckJkPg>(kind->watch, 0);
    bad_ = std::make_unique<CCheckJkPg>(kind->watch, 1);
    memo_ = std::make_unique<CCheckMemoPg>();

    basic_->m_kindText = kind->name;
    basic_->m_kindNumber = kind->watch - '0';
    basic_->m_name = m_name;
    basic_->m_level = 0;
    auto* jk = static_cast<_tagCHECKJKREC*>(get_checkjk2code(code.c_str(), kind->watch));
    // With no stored record the pages keep their defaults: level 0 and all conditions off.
    if (get_rec_size(jk) == 1) {
        // A level the kind does not offer is なし.
        basic_->m_level = watch_level(*kind, jk->LEVEL);
        good_->values = read_block(kind->watch, jk->COND1);
        bad_->values = read_block(kind->watch, jk->COND2);
    }
    release_data(jk);

    // The entity's name serves as the title until a stored memo replaces it.
    memo_->m_title = m_name;
    void* memo = get_memo2code(code.c_str(), kind->memo);
    if (get_rec_size(memo) == 1) {
        const char* m = static_cast<const char*>(memo);
        memo_->m_title = field_text(m + 21, 128);
        memo_->m_body = to_edit_lines(field_text(m + 149, 1024));
    }
    release_data(memo);

    // The order added is the order of the tabs, and the one the constructor's first_page counts
    // in.
    add_page(basic_.get());
    add_page(good_.get());
    add_page(bad_.get());
    add_page(memo_.get());
    // With no Apply button, the only save is the one after OK.
    set_flags(flags() | psh::no_apply_now);
    if (parent) parent_ = parent;
    int r = PropertySheet::do_modal(parent);
    // The sheet has finished by now, so save() works from the pages' members, not from their
    // controls.
    if (r == id::ok) save();
    return r;
}

// Conditions and memo are stored one after the other and independently: if the first fails, the
// user is told and the memo is still saved. Both flags are set on every path, for the caller to
// show.
void CCheckJoken::save() {
    const WatchKind* kind = watch_kind(m_record->KIND);
    const std::string code = watch_code(*m_record);
    int level = std::max(basic_->m_level, 0);
    std::string b1 = write_block(kind->watch, good_->values), b2 = write_block(kind->watch, bad_->values);
    std::string rec = condition_record(*m_record, level, b1, b2);
    // The same test as has_conditions, made on the data about to be written, so the mark matches
    // what a fresh look-up would say.
    m_conditionFlag = level > 0 || b1[0] == '1' || b2[0] == '1';
    // Zero is the failure here, unlike del_checkjk2code, where zero is success. The string has
    // exactly the record's size, which is what allows the cast.
    if (write_checkjk(reinterpret_cast<const _tagCHECKJKREC*>(rec.data())) == 0) {
        desk_message(parent_, "条件の保存に失敗しました。", "", win::mb_ok);
        // What the file still says.
        m_conditionFlag = has_conditions(*kind, code);
    }

    std::string body = to_file_lines(memo_->m_body);
    std::string memo = memo_record(*m_record, memo_->m_title, body);
    // An empty body means no memo, whatever the title says, and leads to the delete below.
    if (!body.empty()) {
        // The mark is taken just before the write, so that only an error from this write is
        // reported as its cause.
        const unsigned long long mark = zqb_storage_mark();
        if (set_memo(reinterpret_cast<const _tagMEMOREC*>(memo.data())) < 0) {
            if (StorageError e = zqb_storage_error_since(mark); e.failed())
                show_storage_error(parent_ ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_->handle()))
                                           : nullptr,
                                   e);
            else
                desk_message(parent_, "メモの保存に失敗しました。", "", win::mb_ok);
            // A memo stored before is still there.
            m_memoFlag = is_memo(code.c_str(), kind->memo) == 1;
        } else {
            m_memoFlag = 1;
        }
    } else {
        // Starts from "no memo" and is put back to 1 only if the delete failed and the memo is
        // really still stored; a failed delete where no memo existed passes without a message.
        m_memoFlag = 0;
        // A memo that could not be deleted (the data locked, another copy
        // of the program first) is still there and still shown.
        if (del_memo(memo.data()) < 0 && is_memo(code.c_str(), kind->memo) == 1) {
            desk_message(parent_, "メモの保存に失敗しました。", "", win::mb_ok);
            m_memoFlag = 1;
        }
    }
}

// Opens the sheet for one entity outside the list dialog. Returns cancel, with nothing shown,
// unless the watch list holds exactly one record for it.
int edit_watch_entry(Window* parent, const std::string& code, char watch, const std::string& name) {
    // This call wants the kind as a number, so '3' is passed as 3.
    void* rec = get_checkhj2code(code.c_str(), watch - '0');
    if (get_rec_size(rec) != 1) {
        release_data(rec);
        return id::cancel;
    }
    _tagCHECKHJREC entry;
    // The record is copied because the original is released before the sheet opens, while m_record
    // must stay valid until do_modal returns.
    std::memcpy(&entry, rec, sizeof entry);
    release_data(rec);
    CCheckJoken sheet("チェック", parent);
    sheet.m_record = &entry;
    sheet.m_name = name;
    return sheet.do_modal(parent);
}

}  // namespace tfdesk
