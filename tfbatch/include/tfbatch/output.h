#pragma once
// The ways out of a run besides the mail: the bet file (.kmi), a saved
// text, and the newspaper sheets. Files are replaced whole or not at all.
#include <string>
#include <vector>

class COptionProperty;

namespace ui {
class Window;
}

namespace tfbatch {

struct Products;

// The bet file: every bet line in list order, CR LF after each, amount
// "0000", through the bets library's writer. false (after "ファイルが
// 作成できません。" captioned "エラー" with the error icon, on owner) when it
// could not be written; the old file then stays as it was.
bool write_bet_file(const std::string& path_cp932, const std::vector<std::string>& lines, void* owner);

// A name without an extension gets ".txt" (a dot in a folder's name is no
// extension).
std::string with_txt_extension(const std::string& path_cp932);

enum class SaveEnd { saved, create_failed, write_failed };
// Writes the text's bytes as they are (no line-end translation), replacing
// the file whole: create_failed when the file cannot be made there,
// write_failed when it could not be written whole.
SaveEnd save_text_file(const std::string& path_cp932, const std::string& text);
// "ファイル[%s]の作成に失敗しました。" / "ファイル[%s]の保存に失敗しました。"
// with the name without its folder.
std::string save_failure_text(SaveEnd end, const std::string& path_cp932);

// The newspaper options of the option sheet.
struct SheetChoice {
    int direction = 0;  // 0 plain, 1 Tate, anything else: no print
    int colour = 0, interval = 60, margin = 0;
    int kinds[4] = {1, 1, 1, 1};
};
SheetChoice sheet_choice(const COptionProperty& o);

// Prints every batch-result record as the choice says; false when nothing
// was handed to the printer (no records, or a direction other than 0 and
// 1). The printer reports its own failures.
bool print_sheets(ui::Window* owner, const Products& products, const SheetChoice& choice);

}  // namespace tfbatch
