#pragma once
// What the pieces of a registration run share: the sinks of the run in
// progress, an archive unpacked ahead, one listed archive's registration,
// the files' ids and the notes of archives registered in place. Texts and
// paths are CP932.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lha/archive.h"
#include "run_folder.h"
#include "win/descriptor.h"
#include "tffetch/register.h"
#include "zq_storage.h"

namespace tffetch {

// --- the run's sinks (run_sinks.cpp) ----------------------------------------------

// Lends the run its sinks and clears the stop flags, the bar's position and
// the pump's clock; answers the sinks lent before, for end_run.
const RegisterSinks* begin_run(const RegisterSinks& sinks);
void end_run(const RegisterSinks* before);

void say(const std::string& text);
void bar(int percent);
void box(const std::string& text, const std::string& caption, unsigned icon);
void refresh(int kind);
// Lets the interface work, at most every 10 ms.
void pump();
// Runs a step that can take long (a batch's commit, the moves, a
// checkpoint, the databases' closing) on the window layer's worker
// (ui::run_on_worker) while this, the window's thread, runs its loop: the
// window repaints and takes the stop command meanwhile. The lines, boxes,
// bar and refreshes the step asks for reach the sinks on this thread, in
// their order; a box a library shows from the step is shown by the
// window's thread. The step may use the databases: nothing on the window's
// thread does while the document is busy.
void run_off_thread(const std::function<void()>& step);
// The same for a wait: until done answers true (it waits a little itself)
// for work of another thread.
void wait_pumping(const std::function<bool()>& done);

// Member names against the table's ASCII names.
bool same_nocase(const std::string& a, const char* b);
// The part after the last separator, stepping over double-byte characters.
std::string file_part(std::string_view path);

// --- unpacking (unpacking.cpp) -----------------------------------------------------

// An archive listed and, when it lists a file, unpacked into a folder of
// its own (as register_archive does), ready to register.
struct Unpacked {
    lha::Result listed, unpacked;
    std::unique_ptr<RunFolder> work;
};
Unpacked list_and_unpack(const std::string& arc);
// Whether a listing holds a file (a folder is no member).
bool lists_a_file(const lha::Result& listed);
// The temporary folder (TMPDIR) the archives are unpacked in, and the
// prefix of the unpacking folders.
std::filesystem::path staging_parent();
inline constexpr std::string_view staging_prefix = "tffetch.";
lha::Result unpack_all(const std::string& arc, const std::string& folder);

// Removing a file just unpacked waits for its pages to reach the disk
// (seconds on a busy machine): while a run lasts (RunDiscards), the
// members registered and the unpacking folders are removed on a thread of
// their own, in the order they were handed over; otherwise at once.
void discard_file(const std::filesystem::path& p);
void discard_folder(std::unique_ptr<RunFolder> folder);
class RunDiscards {
public:
    RunDiscards();
    // Waits, without letting the interface work, for what is left.
    ~RunDiscards();
    RunDiscards(const RunDiscards&) = delete;
    RunDiscards& operator=(const RunDiscards&) = delete;
    // Waits for everything handed over, letting the interface work.
    void wait();

private:
    void* before_;
};

// --- one archive (register_archive.cpp) ------------------------------------------

// The archive listed, and unpacked by unpack into the folder of work (made
// by the caller, or not): its members converted, put in order and
// registered. 0 / -1 as register_archive.
int register_listed(const std::string& arc, const lha::Result& listed, const RunFolder* work,
                    const std::function<lha::Result(const std::string& folder)>& unpack, ProgressCb progress,
                    MessageCb message);
// The same for an archive the main database holds already: only the
// members that feed the prediction database (the results 2, the horse
// records' past runs) are fed to it again; a row it holds is passed over.
int feed_listed(const std::string& arc, const lha::Result& listed, const RunFolder* work,
                const std::function<lha::Result(const std::string& folder)>& unpack, ProgressCb progress,
                MessageCb message);

// --- file ids and the notes of registered archives (registered_notes.cpp) --------

// What tells one archive file from another at its path: a file put in the
// place of one that was moved away is another archive. Device and inode
// tell the entry during a run; what is kept for later runs (registered.lst)
// is what its disk mounted again still tells: its birth time (born_ns, 0
// where the file system keeps none), else the inode, with the size and
// change time.
struct FileId {
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtime_ns = 0, born_ns = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::string& cp932_path);
// A file's birth time as FileId keeps it (ns; 0 where the file system keeps
// none, or one before 1970: a clock set wrong).
long long birth_ns(const struct statx& sx);

struct FileIdHash {
    size_t operator()(const FileId& id) const noexcept;
};

struct RegisteredEntry {
    FileId id;
    long long when = 0;
    std::string path;
};

// The notes of a run (registered.lst in the database folder), read once,
// when first asked, by the run that holds the folder's lock (no other run
// writes them meanwhile); the files noted are found by their ids as they
// are then. An entry past seven days, or whose file no longer lies there
// unchanged (by what its line keeps, which its disk mounted again still
// tells), is left out as they are read. What a run notes is added at the
// end of the list; the list is written again whole (atomically) when
// something was left out or a file noted twice, or when it cannot take
// lines at its end: at most once a run.
class RegisteredNotes {
public:
    explicit RegisteredNotes(std::filesystem::path db_folder);
    // Whether the file was noted registered at or after since (s since the
    // epoch).
    bool noted_since(const FileId& id, long long since);
    // Adds what the run registered and left in place (a file changed since
    // is left out) to the list: true once the lines are on the disk
    // (appended and synced, or the list saved whole).
    bool note(const std::vector<RegisteredEntry>& added);
    // At the run's end: the list written again when something must go.
    void write();

private:
    void read();
    void put(RegisteredEntry e);
    static std::string line_of(const RegisteredEntry& e);
    bool append(const std::string& lines);
    bool rewrite();

    std::filesystem::path folder_;
    bool read_ = false, had_ = false, changed_ = false;
    // In the order they are written; a dropped entry has no path.
    std::vector<RegisteredEntry> entries_;
    std::unordered_map<FileId, size_t, FileIdHash> at_;  // the live entry of each file
    // The list file as this run knows it (lines may be added at its end).
    struct ListFile {
        unsigned long long dev = 0, ino = 0;
        long long size = 0;
    };
    std::optional<ListFile> list_;
};

// After waiting for another run of the database folder: the waiting entries
// whose file that run moved away (or someone removed) leave the list, those
// it registered are marked registered; each with a line. before: the
// entries' files as they were when the wait began.
void pass_over_taken(ArchiveListRef doc, const std::vector<std::optional<FileId>>& before, long long waited_from,
                     RegisteredNotes& notes, std::vector<size_t>& skipped);

// --- the record of a run that ended before settling (recorded_rows.cpp) ------------

// The download folder of a run (download_folder()) as the file system sees
// it, opened once: the only folder an archive is moved from, and moved
// from through this descriptor.
class DownloadFolder {
public:
    DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;
    enum class Found {
        file,     // a regular file of the folder, id filled
        gone,     // a name the folder could hold, no such entry (it was moved)
        refused,  // anything else: nothing may be done with it
    };
    // What a recorded path of an archive to move names: a name matching
    // "*.lzh" without control characters, then as where().
    Found find(const std::string& cp932_path, FileId& id) const;
    // What a path names: an entry directly in the download folder as the
    // path names its folders (the folder reached at the path's last folder
    // and not before: no link or ".." inside the download folder leads to
    // it), of a regular file (not a link: the entry itself is looked at,
    // in the folder held open).
    Found where(const std::string& cp932_path, FileId& id) const;
    // Whether a path names, as where() reaches it, an entry of the folder
    // that is a link: registered, it could never be moved (its record
    // would bring it back at every run), so a run refuses it.
    bool holds_link(const std::string& cp932_path) const;
    // The folder held open (O_PATH), for the moves out of it.
    int fd() const { return fd_.get(); }

private:
    // The entry a path names in the folder, not followed (file: st filled).
    Found look(const std::string& cp932_path, struct stat& st) const;

    win::UniqueFd fd_;
    bool there_ = false;
    struct stat st_ {};
};

// A file's name or path in a line of the message window: a control
// character written out ("\n", "\r", "\xHH"), so the name keeps to its line,
// and a name past 260 bytes cut (at a character's end) with "…".
std::string shown_name(std::string_view cp932);

// --- the save folder (move_archives.cpp) ------------------------------------------

// The folders a run's moves changed, flushed together (fsync), so that the
// moves are on the disk before what follows them is.
class FolderSync {
public:
    void add(const std::filesystem::path& folder);
    // Syncs every folder added (win::sync_folder): true once all are on the
    // disk. A folder the disk will not sync leaves the moves not known to
    // be there: what depends on them (the archives' records going) must
    // wait. The first that failed, and the system's error, are kept.
    bool flush();
    const std::filesystem::path& failed() const { return failed_; }
    int error() const { return error_; }

private:
    std::vector<std::filesystem::path> folders_;
    std::filesystem::path failed_;
    int error_ = 0;
};

// Moves one archive of the download folder to the save folder (its folder
// and the target noted in folders): the entry checked (found there with
// the id checked, by find or where), renamed through the folder held open,
// and only while the path still names that entry of that folder. When it
// cannot (checked null: the archive was not found there), says so and
// answers false.
bool move_or_say(const DownloadFolder& downloads, const std::string& archive, const FileId* checked,
                 FolderSync& folders);
// The list without the entries marked gone (and without those past its
// count).
void leave_list(ArchiveListRef doc, const std::vector<char>& gone);

// --- the database files (new_databases.cpp) -----------------------------------------

// Empties a database's write-ahead log after a run. The storage's failure
// that kept the log (none when it was emptied, or a reader of an older
// snapshot kept it for a later run), naming the database's folder.
StorageError empty_log(const std::string& cp932_path);

}  // namespace tffetch
