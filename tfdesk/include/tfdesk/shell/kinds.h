#pragma once
// The one table of the main program's child-window kinds (WindowKind 1 to
// 27): what each is called, its title, menu, icon and extension-box panel,
// its memo kind, the column-option broadcasts that reach it, and the
// functions that make and fill a frame of it from what an open message
// carries. The router, find_child, the memo command, the broadcasts and the
// extension box read it. A row without the open function of a source opens
// nothing from it: kinds 8, 11 and 12 (the back-test, race totals and
// result totals) are made by their own commands from a search-result
// window, never from an open message. docs/desk.md has the recipe for
// adding a kind.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class KSearchHorse;

namespace tfdesk {

class CZqFrame;
class CMainFrame;

// What a prediction request asks (WM_OPEN_YOSOU, parsed by
// parse_yosou_request).
struct YosouRequest {
    std::string racecode;   // 12 characters
    char digit = 0;         // the request digit
    bool ask_theory = false;  // 13 characters: the theory is chosen in a dialog
    int theory = 0;         // the last four characters otherwise
    bool flag1 = false;     // digit "0" or "2"
    bool flag2 = false;     // digit "2"
    std::int16_t value1 = 0;  // signed high 16 bits of lParam
    std::int16_t value2 = 0;  // signed low 16 bits of lParam
};

// Blocks an open message hands over; a frame that adopts an object of one
// clears the block's pointer to it.
enum class BlockType {
    none,
    search_dialog,   // WM_OPEN_FINDRESULT: the search dialog's result block
    dam_offspring,   // WM_FIND_HORSENAME: a DamOffspring
    comment_search,  // WM_OPEN_COMMENTFIND: the comment search's conditions
    tri_wizard,      // WM_OPEN_TRIYOSOU: the finished trifecta wizard
};

// What WM_FIND_HORSENAME hands the horse search-result kind: the search of
// the dam's offspring that ran (adopted by clearing the pointer), its hit
// count and the 19 condition lines of the horse page (line 14, the dam's,
// a blank and her name).
struct DamOffspring {
    KSearchHorse* search = nullptr;
    int hits = 0;
    std::vector<std::string> lines;
};

// What the router hands an open function. Pointers are valid only during
// the call; the frame copies what it keeps.
struct OpenRequest {
    int kind = 0;
    std::string code;               // the code or key the message names
    const void* entry = nullptr;    // a search's list entry (KHorseList*, KRaceList*, ...)
    const void* record = nullptr;   // a record (race-card record, hypothetical card, comment record)
    void* block = nullptr;          // a block (BlockType)
    BlockType block_type = BlockType::none;
    const YosouRequest* yosou = nullptr;
    CMainFrame* main = nullptr;
};

// Makes a frame of the kind and fills it from the request (sets m_kind,
// m_key, m_title and loads its object); null when it cannot be built. The
// router creates the window.
using FramePtr = std::unique_ptr<CZqFrame>;
using OpenFn = FramePtr (*)(const OpenRequest&);

// The column-option broadcasts (after the option sheet and its two column
// pages) that reach a kind; the frame's apply_column_options gets the bit.
namespace broadcast {
constexpr unsigned career = 1;  // A: career grids, result totals, career search results
constexpr unsigned result = 2;  // B: race-result grids
}  // namespace broadcast

struct WindowKindRow {
    int kind;
    const char* name;   // the window's name in texts
    const char* title;  // title prefix ("" when the frame sets its title)
    int menu;           // child menu resource
    int icon;           // icon resource
    int panel;          // extension-box panel dialog, 0 for none
    char memo;          // memo kind of the memo command ('0'..'5'), 0 for none
    unsigned column_options;  // broadcast bits
    bool keyed;         // found again by its key (open-or-activate)
    OpenFn by_code;     // from a code
    OpenFn by_list;     // from a search's list entry
    OpenFn by_record;   // from a record
    OpenFn by_block;    // from a block
};

// The program's table, kinds 1 to 27 (10, 19 and 20 are not used).
std::span<const WindowKindRow> window_kinds();
// The row of a kind in a table, or null.
const WindowKindRow* find_kind(std::span<const WindowKindRow> table, int kind);

}  // namespace tfdesk
