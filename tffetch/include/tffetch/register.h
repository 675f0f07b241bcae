#pragma once
// Registering the data service's archives: the document's registration run,
// its stop and clear commands, one archive (unpacked into a private folder,
// older members converted, members in the order of their kinds) and one
// member (register_zol and the two prediction feeders). Nothing here makes a
// window: the frame and the view lend their message line, progress bar,
// message boxes and overwrite question as callbacks, so the run is driven
// the same way by the program and by tests. Texts and paths are CP932.
#include <functional>
#include <string>
#include <vector>

namespace tffetch {

// States of an archive of the list.
inline constexpr unsigned arc_waiting = 1;
inline constexpr unsigned arc_registering = 2;
inline constexpr unsigned arc_registered = 3;

// The document's archive list and run state, bound to its members.
struct ArchiveListRef {
    std::vector<std::string>& paths;  // m_arcPaths: full paths
    std::vector<unsigned>& states;    // m_arcStates: arc_waiting ...
    std::vector<unsigned>& moves;     // m_arcMove: 1 moves to the save folder after the run
    int& added;                       // m_arcAdded
    int& count;                       // m_arcCount: entries of the finished list
    int& index;                       // m_regIndex: the entry being registered
    int& busy;                        // m_busy
    int& marker;                      // m_regMarker
    std::string& last_file;           // m_lastFile
};

// What the frame and the view lend a run. Any of them may be left empty.
struct RegisterSinks {
    // One line of the message window (CTffetchView::add_message).
    std::function<void(const std::string& text)> message;
    // The status bar's progress control: shown at percent 0 to 100; -1 sets
    // it to 0 and hides it.
    std::function<void(int percent)> progress;
    // A message box; an empty caption is the program's own. icon is the
    // system's icon flag (win::mb_iconerror and the like).
    std::function<void(const std::string& text, const std::string& caption, unsigned icon)> message_box;
    // The overwrite question (dialog 146): 0 to 3 as its buttons answer, -1
    // when it was cancelled (the run then stops and keeps the records).
    std::function<int()> ask_overwrite;
    // The views: 0 the whole list changed, 1 the entry being registered.
    std::function<void(int kind)> refresh;
    // Lets the user interface work during a run; when empty, the window
    // layer's pump runs (when there is an application).
    std::function<void()> pump;
};

// Where a run registers. Empty fields take the session's paths
// (get_mdb_path, get_newmdb_path, the data folder of init_db).
struct RegisterPaths {
    std::string data_folder;
    std::string main_db;
    std::string prediction_db;
};

// The registration command (OnRegister): registers every waiting entry of
// the list in order, then moves the registered archives that came from the
// download folder. Does nothing while doc.busy. Reads OWRITE and SAVEDIR of
// the section OPTION and writes LAST of the section FILES (the program's
// profile). The number of archives registered; -1 when the run could not
// start (busy, result total, databases).
int run_registration(ArchiveListRef doc, const RegisterPaths& paths, const RegisterSinks& sinks);

// The stop command (OnStop): the run ends after the archive in progress.
void request_stop();
bool stop_requested();
// Whether the run in progress waits for a step it runs off the window's
// thread (a batch's commit, its archives' moves, a checkpoint, the
// databases' closing): the interface works meanwhile, after a stop too.
bool run_waiting();

// The clear command (OnClearFiles): empties the list, its counts and the
// busy flag.
void clear_archives(ArchiveListRef doc);

// Makes what a new user lacks before the first archive: the database folder,
// a complete main database and the prediction database, each with a line.
// 0 when both exist afterwards, -1 when one could not be made.
int make_new_databases(const std::string& main_db, const std::string& prediction_db,
                       const std::function<void(const std::string&)>& message);

// At start-up: removes the unpacking folders (TMPDIR/tffetch.*) that runs
// which died left; those of a run that lives stay. The number removed.
int remove_dead_staging_folders();

// --- the steps of a run (also for the benchmark and the tests) -------------

using ProgressCb = int (*)(int position, int total, const char* text);
using MessageCb = void (*)(const char* text);

// One member kind: newer file name, older file name ("" when none), kind.
struct ZolFileKind {
    char newer[16];
    char older[16];
    int kind;
};
inline constexpr int zol_file_kind_count = 28;
// The 28 rows (the data service's 21, with the seven code files, kinds 21
// to 27, before the calendar) and a row of kind 0 that ends the table.
extern const ZolFileKind zol_file_kinds[zol_file_kind_count + 1];
// The member kind of a file name (letter case ignored); 0 when not listed.
int zol_member_kind(const std::string& name);
// The data kind of register_zol that registers a member kind; -1 for none.
int zol_register_kind(int member_kind);

// Unpacks one archive into a private temporary folder, converts older
// members, registers the members in the order of their kinds and removes
// the folder. 0 every member handled; -1 at the first failure (that
// member's file was rolled back by the database library).
int register_archive(const char* archive, ProgressCb progress, MessageCb message);

// Registers one member; member may be rewritten ("zol_uma2.zq3" becomes
// "zol_uma.zq3"). The registration's result: 0 or more done, below 0 failed.
int register_member(int kind, const char* archive, const char* folder, std::string& member,
                    ProgressCb progress, MessageCb message);

// The callbacks a run hands the registration functions; they reach the
// sinks of the run in progress.
int registration_progress(int position, int total, const char* text);
void registration_message(const char* text);
int ask_overwrite(int current);
// Lends the callbacks above the sinks of a job that is not a run (the
// repair of the results-2 table); answers the sinks they reached before.
const RegisterSinks* lend_sinks(const RegisterSinks* sinks);

// The download folder, "..\lzh\" (the user's data folder's lzh/ in an
// installed suite), with its separator: the import command lists its
// waiting archives, and only its archives move to the save folder.
std::string download_folder();

// Moves every entry with move flag 1 that was registered to the save
// folder; the others stay, in order. The number of entries left.
int move_registered_archives(ArchiveListRef doc);
// Moves one archive into the save folder (SAVEDIR, or "..\lzhback\" beside
// the program): true when it was moved.
bool move_to_save_folder(const std::string& archive);
// The move's road across file systems, where a rename cannot go: the
// regular file name of the folder held open as from (the file of device
// dev and inode ino, not a link) copied into a new file of its own (made
// exclusively) in the folder held open as to, flushed and renamed over
// name there; then the entry of from goes if it is still that file.
// Whether it was copied (when not, nothing of to's was changed).
bool copy_across(int from, const std::string& name, int to, unsigned long long dev, unsigned long long ino);

}  // namespace tffetch
