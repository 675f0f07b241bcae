#pragma once
// The database tools of the download program: compaction of the three
// database files through the outside program dbpack, chained pass after
// pass; the repair of the results-2 table; backups of the database folder
// into dated archives, restore from one of them, and arranging away the
// years before a chosen one. install_maintenance_commands (doc.h) maps them
// on the document. Texts and paths are CP932.
#include <functional>
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace tffetch {

class CTffetchDoc;

// --- the tools' long steps ---------------------------------------------------------

// Each step of the tools that can take more than a moment on a season's
// databases runs on a worker thread while the window's event loop runs
// (ui::run_on_worker): the backup's packing, the restore's unpacking,
// checks and replacement, the arrange's connection opened and closed and
// its dialog's count and deletion, the repair and compaction's purge of
// deleted theories. The commands' busy flag keeps every other command out
// meanwhile.
//
// For the tests: the hook is called with the step's name as the step
// begins, on the thread that runs it: "backup", "restore", "arrange-open",
// "arrange-count", "arrange-delete", "arrange-close", "repair", "purge".
// Null for none. (TFFETCH_STOP_AT may name the steps as well,
// run_folder.h.)
void set_tool_step_hook(std::function<void(const char* step)> hook);

// --- compaction ---------------------------------------------------------------------

// The window title dbpack shows while it works.
extern const char* const compact_window_title;  // "最適化処理中です"
// The period of the watch over dbpack (30000 ms); tests shorten it. 0 or
// less goes back to the default.
void set_compaction_watch_ms(int ms);
int compaction_watch_ms();
// 1 when a program whose window blocks compaction runs (the main program,
// the theory editor, the newspaper printer, the batch predictor).
int compaction_blocked();

// --- how a tool ended ---------------------------------------------------------------

// Nothing when the tool succeeded; else its message lines (a line each, '\n'
// between) and, where the user must learn more than a line tells (a backup
// that is incomplete or damaged, a failure of the storage: a full disk, a
// folder that cannot be written, a database another program holds, a
// damaged database), a box with its icon, captioned with the program's name.
struct ToolResult {
    std::string lines;
    std::string box;
    unsigned icon = 0;  // win::mb_icon...
    bool ok() const { return lines.empty(); }
    // A failure told by its line alone (empty: none).
    static ToolResult line(std::string text) {
        ToolResult r;
        r.lines = std::move(text);
        return r;
    }
};

// --- backups ------------------------------------------------------------------------

// "zqbk_%d%02d%02d%02d%02d%02d.lzh" of the local time now.
std::string backup_name();
// The full paths of the backups in the folder (ending in a separator),
// oldest first; the count, or -1 when there is none.
int list_backups(const std::string& folder, std::vector<std::string>& out);
// Deletes the oldest backups until keep remain.
void prune_backups(const std::string& folder, int keep);
// Packs a consistent copy of every database of the folder (the committed
// contents of its write-ahead log included) into the archive; main_name is
// the main database's file name, which every backup holds (refused
// without it). On a failure no archive is left.
ToolResult pack_backup(const std::string& archive, const std::string& folder, const std::string& main_name);

// Puts the databases of a backup archive in place of those of the folder:
// refused while another program of the suite runs or any connection holds
// one of the databases. The archive must be one of our backups, whole: its
// end mark, every member one of our databases, each of its size and CRC,
// and the main database (main_name) among them. It is unpacked into a
// private folder first, the record of archives a registration run had not
// settled (ZQREGARC) is emptied in the restored databases (they were not
// made by the next run), and each is then renamed into place with no log
// of the old file left beside it. On any failure nothing is replaced.
ToolResult restore_backup(const std::string& archive, const std::string& folder, const std::string& main_name);
// The refusal of a restore while another program of the suite runs (the
// line), else empty: restore_backup asks it first. It asks the window
// layer, so it runs on the window's thread.
std::string restore_refusal();
// The rest of restore_backup, after restore_refusal; any thread.
ToolResult restore_from_backup(const std::string& archive, const std::string& folder, const std::string& main_name);

// The restore's own lines: an archive that is not one of our backups; a
// folder that refuses the files (a full disk); an archive that cannot be
// read; a backup that is incomplete or damaged, and its box (%s the
// archive). Then the next start's, with the archive's path for %s: a
// restore that was interrupted and has been finished, or could not be
// finished yet.
extern const char* const text_restore_foreign;
extern const char* const text_restore_unwritable;
extern const char* const text_restore_unreadable;
extern const char* const text_restore_incomplete;
extern const char* const text_restore_incomplete_box;
extern const char* const text_restore_finished;
extern const char* const text_restore_unfinished;
// A work folder whose restore list does not prove it (a copy of a dead
// restore's folder, a list naming files the restore did not leave there):
// nothing was moved; %s the folder, for the user to look at.
extern const char* const text_restore_unproven;
// A database missing from its folder while a work folder left there holds
// its old file (%s the database, then the old file): the start ends rather
// than let a registration make an empty one in its place.
extern const char* const text_database_left_aside;
// A file at a database's name that is not the one the dead restore set
// aside or left in place (put there since, say a copy of the user's): the
// finish replaces nothing (%s that file, then the restored one waiting in
// the work folder) and the start ends.
extern const char* const text_restore_replaced_since;

// At start-up, before any database is opened: the work folders that runs
// which died left in the database folder. A restore that had begun to
// replace files is finished, where its list proves the folder it lies in
// and what it moves; every other leftover is removed. A run that still
// lives keeps its folder. The lines for the user are added to said;
// false when an interrupted restore could not be finished now (another
// program of the suite runs, or a database is in use): nothing was changed
// then and the start ends. So too, after the box of text_database_left_aside,
// when a database is missing while a work folder that proves nothing holds
// its old file. A folder whose list proves nothing is left as it is, with
// the line of text_restore_unproven, and look (when given) set: the start
// goes on, but the user has a folder to look at.
bool recover_database_folder(const std::string& folder, std::vector<std::string>& said, bool* look = nullptr);

// --- arrange ------------------------------------------------------------------------

// One statement of a group: "delete from <table> where <cond>" when table
// is set, else the update text; %s is the year.
struct ArrangeStatement {
    const char* table;
    const char* text;
};
struct ArrangeGroup {
    int button, combo;
    const char* label;
    const char* count_table;
    const char* count_condition;
    std::vector<ArrangeStatement> statements;
};
const std::vector<ArrangeGroup>& arrange_groups();
// The rows the group would delete for the year on the current connection
// (negative on failure).
int arrange_count(const ArrangeGroup& g, int year);
// Runs the group's statements for the year in one transaction on the
// current connection: true committed, false rolled back.
bool arrange_run(const ArrangeGroup& g, int year);

// The failure text of a group that was rolled back.
extern const char* const text_arrange_failed;

// Choice of the backup to restore (template 151).
class CRestoreSelectDialog : public ui::Dialog {
public:
    CRestoreSelectDialog(std::vector<std::string> backups, ui::Window* parent);
    ~CRestoreSelectDialog() override;
    std::vector<std::string> m_backups;
    std::string m_path;  // the chosen backup's full path

protected:
    bool on_init_dialog() override;
    void on_ok() override;
};

// The seven table groups with their years and delete buttons (template 152).
class CArrangeDialog : public ui::Dialog {
public:
    explicit CArrangeDialog(ui::Window* parent);
    ~CArrangeDialog() override;
    // One group's delete button, as a click runs it. While its count or its
    // deletion runs the buttons are disabled and the dialog does not close.
    void OnDelete(const ArrangeGroup& g);
    bool deleting() const { return deleting_; }
    // The document's message line, where a failure's lines go (null: none).
    std::function<void(const std::string&)> say_line;

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;
    void on_cancel() override;

private:
    void enable_buttons(bool on);
    bool deleting_ = false;
};

}  // namespace tffetch
