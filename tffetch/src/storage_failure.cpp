// Registration failures of the storage, in the user's words.
#include "storage_failure.h"

#include <filesystem>

#include "win/msgbox.h"
#include "win/path.h"
#include "zq_storage.h"

namespace tffetch {

namespace {

// The box of the last storage failure told, for its icon.
struct Told {
    std::string text;
    StorageTrouble trouble = StorageTrouble::none;
};
Told& told() {
    static Told t;
    return t;
}

}  // namespace

unsigned registration_box_icon(const std::string& text) {
    if (text == "ＤＢの初期化に失敗しました。") return win::mb_iconerror;
    const Told& t = told();
    if (t.trouble != StorageTrouble::none && text == t.text)
        return t.trouble == StorageTrouble::busy ? win::mb_iconwarning : win::mb_iconerror;
    return win::mb_iconinformation;
}

bool tell_storage_failure(unsigned long long mark, const std::function<void(const std::string&)>& line,
                          const std::function<void(const std::string& text, const std::string& caption)>& box) {
    StorageError e = zqb_storage_error_since(mark);
    if (!e.failed()) return false;
    // The folder of the databases: a member's rows go to the main database
    // and its feeders to the prediction database beside it.
    if (!e.where.empty()) {
        const std::filesystem::path file = win::to_fs_path(e.where);
        std::error_code ec;
        if (!std::filesystem::is_directory(file, ec)) e.where = win::from_fs_path(file.parent_path());
    }
    log_storage_error(e);
    if (line) line("    " + e.detail);
    told() = {storage_error_text(e), e.trouble};
    if (box) box(told().text, program_caption);
    return true;
}

}  // namespace tffetch
