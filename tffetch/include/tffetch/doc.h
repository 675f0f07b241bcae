#pragma once
// The download program's document: the archive list that registration
// walks, the busy and compaction state every command reads, the database
// paths, the open command and the help and about commands. Texts and paths
// are CP932.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tffetch/register.h"
#include "ui/frame.h"

namespace tffetch {

// Commands of the menu, the toolbar and the accelerators.
enum : int {
    ID_REGISTER = 32776,
    ID_STOP = 32777,
    ID_NEXT_TAB = 32778,
    ID_PREV_TAB = 32779,
    ID_REFRESH = 32781,
    ID_OPTIONS = 32782,
    ID_IMPORT = 32784,
    ID_CLEAR = 32785,
    ID_HELP = 32787,
    ID_COMPACT = 32799,
    ID_COMPACT_PREDICTION = 32806,
    ID_REPAIR_RESULTS2 = 32808,
    ID_ARRANGE = 32810,
    ID_RESTORE = 32811,
    ID_BACKUP = 32812,
    ID_FILE_OPEN = 57601,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    IDR_MAINFRAME = 128,
};
// The end of a compaction pass, sent to the view (wParam: failed).
inline constexpr unsigned WM_COMPACT_DONE = 0x0400 + 1;

// The update kinds the views read.
inline constexpr int update_whole_list = 0;
inline constexpr int update_one_file = 1;

// Texts the start-up and the writing commands refuse with.
extern const char* const text_result_total;   // "戦歴集計が実行されています。..."
extern const char* const text_search_running;  // "起動できません。ﾃﾞｰﾀ検索が..."
extern const char* const text_registering;     // "ﾃﾞｰﾀ登録が既に起動されています。..."
extern const char* const text_init_failed;     // "DBの初期化に失敗しました。起動できません。"

class CTffetchDoc : public ui::Document {
public:
    CTffetchDoc();
    ~CTffetchDoc() override;

    int m_compactPasses = 0;
    ui::Handle m_compactWnd = 0;
    int m_compacting = 0;
    unsigned m_compactEnd = 0, m_compactStart = 0;
    int m_busy = 0;
    int m_compactMissing = 0;
    std::vector<std::string> m_arcPaths;
    std::vector<unsigned> m_arcStates;
    std::vector<unsigned> m_arcMove;
    int m_arcAdded = 0;
    int m_arcCount = 0;
    int m_regMarker = 0;
    int m_regIndex = 0;
    std::string m_lastFile;
    std::uintptr_t m_compactTimer = 0;
    std::string m_dbPath;
    // What the views read on an update: the whole list or the entry
    // m_regIndex.
    int m_updateKind = update_whole_list;

    // One archive for the list being built; an empty path ends the batch
    // (count, sort, views).
    void AddArchive(const std::string& path, unsigned move);
    // Flag 0: the next batch replaces the list from its first entry.
    void RestartList(int flag);
    const std::string& GetDbPath();
    const std::string& GetLastFile() const { return m_lastFile; }
    // The folder of the database files, ending in a backslash.
    void GetDbFolder(std::string& out);
    // The open command: the user chooses archives.
    void OnOpenArchives();

    // The list for registration's functions.
    ArchiveListRef archive_list();
    // A message line for each chosen or dropped name that has no CP932
    // form (UTF-8); such files are skipped.
    void report_refused(const std::vector<std::string>& utf8_names);
    // Refreshes the views: the whole list, or one entry.
    void refresh(int kind);

    // The data folder of the session (set at start-up).
    std::string data_folder;
    // The window the document's dialogs and boxes belong to.
    ui::Window* owner = nullptr;
    // What the frame and the view lend the registration run.
    RegisterSinks sinks;
    // The end of a compaction pass (failed non-zero); the maintenance
    // commands set it.
    std::function<void(int failed)> compaction_done;

    // The address of the help page: the host setting and the page's path.
    static std::string help_url();

private:
    void sort_list();
};

// A message box of the program over owner (the system's flags and
// answers); an empty caption is the program's name.
int show_message_box(ui::Window* owner, std::string_view text, std::string_view caption, unsigned flags);

// Shows the refusal and answers true when a result total runs for the data
// folder: every command that writes a database asks this first.
bool refuse_under_result_total(const std::string& data_folder, ui::Window* owner);

// The list's order: day of last change, then path in lower case. A file
// whose date cannot be read sorts first (-1).
int archive_day(const std::string& path);
bool archive_before(int day_a, const std::string& lower_a, int day_b, const std::string& lower_b);

// The maintenance commands (compaction, repair of the results-2 table,
// backup, restore, arrange) map their handlers and enablers on the
// document here, and set compaction_done; the start-up calls it once the
// frame and the view exist. Its body lies in maintenance.cpp.
void install_maintenance_commands(CTffetchDoc& doc, ui::Window& view);

}  // namespace tffetch
