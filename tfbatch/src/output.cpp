// The bet file, saved texts and the newspaper sheets.
#include "tfbatch/output.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tfbatch/products.h"
#include "tfbets/kmi.h"
#include "tfprefs/COptionProperty.h"
#include "tfsheet/tfsheet.h"
#include "win/file.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/text.h"

namespace tfbatch {

// The lines are written in the order given, so the caller must have sorted them already. The box
// carries the owner and looks of the error message.
bool write_bet_file(const std::string& path, const std::vector<std::string>& lines, void* owner) {
    tfbets::KmiBox box;
    box.owner = owner;
    box.caption = "エラー";
    box.flags = win::mb_ok | win::mb_iconerror;
    return tfbets::write_kmi(path, lines, box, 0xFF, tfbets::KmiOrder::as_given);
}

std::string with_txt_extension(const std::string& path) {
    // The last part of the name, found character by character (a trail
    // byte may be 0x5C).
    std::size_t name_at = 0;
    // Stepping by whole characters keeps a trail byte of 0x5C from being taken for a backslash.
    // After the loop name_at stands behind the last separator, or at 0 for a bare name.
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == '\\' || path[i] == '/') name_at = i + 1;
        i += static_cast<std::size_t>(win::char_len(path.data() + i, path.data() + path.size()));
    }
    // Dots in folder names do not count: "a.b/list" becomes "a.b/list.txt", while "list.csv" and
    // even "list." stay as they are.
    bool dot = false;
    for (std::size_t i = name_at; i < path.size();) {
        if (path[i] == '.') dot = true;
        i += static_cast<std::size_t>(win::char_len(path.data() + i, path.data() + path.size()));
    }
    return dot ? path : path + ".txt";
}

SaveEnd save_text_file(const std::string& path, const std::string& text) {
    std::filesystem::path fs = win::to_fs_path(path);
    std::error_code ec;
    // A bare file name has an empty parent path, which is no directory to the check below, so the
    // current folder stands in for it.
    const std::filesystem::path folder = fs.parent_path().empty() ? std::filesystem::path(".") : fs.parent_path();
    // A file that cannot be made there (no folder, no right to write, a
    // folder of that name) is another failure than a write that broke off.
    if (!std::filesystem::is_directory(folder, ec) || ::access(folder.c_str(), W_OK) != 0 ||
        std::filesystem::is_directory(fs, ec))
        return SaveEnd::create_failed;
    if (!win::write_file_atomic(fs, text, ec)) return SaveEnd::write_failed;
    return SaveEnd::saved;
}

// Call this only after a failure: every end other than create_failed gets the text for a failed
// save, saved included. The message names the file without its folder, so "out/list.txt" shows as
// "list.txt".
std::string save_failure_text(SaveEnd end, const std::string& path) {
    std::size_t name_at = 0;
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == '\\' || path[i] == '/') name_at = i + 1;
        i += static_cast<std::size_t>(win::char_len(path.data() + i, path.data() + path.size()));
    }
    const std::string name = path.substr(name_at);
    return (end == SaveEnd::create_failed ? "ファイル[" + name + "]の作成に失敗しました。"
                                          : "ファイル[" + name + "]の保存に失敗しました。");
}

SheetChoice sheet_choice(const COptionProperty& o) {
    SheetChoice c;
    c.direction = o.m_sheetDirection;
    c.colour = o.m_sheetColorMode;
    c.interval = o.m_sheetInterval;
    c.margin = o.m_sheetMargin;
    // The index is the meaning of each switch for set_printpage, so these four assignments must
    // keep their places.
    c.kinds[0] = o.m_sheetPrintBC;
    c.kinds[1] = o.m_sheetPrintOdds;
    c.kinds[2] = o.m_sheetPrintCmt;
    c.kinds[3] = o.m_sheetPrintOdds3rf;
    return c;
}

// Returns false before any setting is touched when there are no records or the direction is
// neither 0 nor 1. True says that the print call was made, not how it ended.
bool print_sheets(ui::Window* owner, const Products& p, const SheetChoice& c) {
    if (p.records.empty()) return false;
    if (c.direction != 0 && c.direction != 1) return false;
    // The print calls below take just the owner and the records, so interval, colour, margin and
    // page kinds have to be set beforehand.
    set_race_interval(c.interval);
    set_color_mode(c.colour);
    set_bmargin(c.margin);
    set_printpage(c.kinds);
    if (c.direction == 0) PrintMulutiPageHorseNewsWY(owner, p.records.size(), p.records.data());
    else PrintMulutiPageHorseNewsWYTate(owner, p.records.size(), p.records.data());
    return true;
}

}  // namespace tfbatch
