#pragma once
// The one road by which the suite puts a file of the user's on the disk:
// the bytes go to a temporary file beside the target, and only the commit
// gives them the target's name: the temporary synced, renamed over the
// target, the folder synced. A save that is not committed (a failure, a
// cancel, an exception) is rolled back when the object goes: the temporary
// is removed and the target is as it was. Each step that fails is told:
// which step, the system's error and, in the user's words, what could not
// be done.
//
//     win::SaveFile f(path);
//     if (!f.write(bytes) || !f.commit()) show(f.said());
//
// A commit that answers true has the file and its name on the disk: a
// power cut right after it keeps the new file whole. Every step before the
// rename leaves the old file whole; a failure of the folder's sync, the
// last step, leaves the new file under its name (in_place()), but not
// known to be on the disk, and the commit answers false.
//
// Folders: a file system that keeps nothing of its folders to sync answers
// EINVAL to a folder's sync; that sync counts as done (sync_folder, the one
// rule of the suite: its folders' entries are as lasting as that file system
// makes them, and nothing more can be done there).
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace win {

// How a SaveFile makes its file.
struct SaveOptions {
    // The permissions of a new file (and of an existing one whose own
    // are not kept).
    unsigned mode = 0644;
    // An existing regular file keeps its permissions.
    bool keep_mode = true;
    // A new file's mode narrowed by the umask, as any program's new file
    // (a printed file); else exactly mode.
    bool umask = false;
    // false: the commit never takes the name from a file there (a file
    // made only where none is, a seed, a copy): it fails with EEXIST,
    // the file there as it was.
    bool replace = true;
    // false: an existing file is replaced whatever its permissions (a move
    // of a file that must land, as a rename on one file system would).
    bool refuse_read_only = true;
};

class SaveFile {
public:
    // The steps of a save, in their order; the one that failed.
    enum class Step { none, open, write, sync_file, rename, sync_folder };

    using Options = SaveOptions;

    SaveFile() = default;
    // Opens a temporary ".<name>.tmp.<pid>.<n>" beside target (a new file of
    // its own: a name already there, a link among them, is never opened).
    // An existing target the user may not write, or one without any write
    // bit (made read-only), is refused first (EACCES) unless the options say
    // otherwise, as with replace false one that is there at all (EEXIST). Temporaries of writers that
    // died (their process no longer runs) are removed first.
    explicit SaveFile(const std::filesystem::path& target);
    SaveFile(const std::filesystem::path& target, const Options& options);
    // The same, the target named in a folder held open (any descriptor of
    // it): every step goes through that folder, whatever its path leads to
    // meanwhile.
    SaveFile(int folder, std::string_view name, const Options& options = {});
    // A whole file that another writer made (SQLite's VACUUM INTO, the
    // printer's file) taken as the temporary: the commit syncs it, renames
    // it over target and syncs the target's folder, and that of the
    // temporary when it is another folder (of the same file system); the
    // rollback removes it. Its permissions stay as its writer made them.
    static SaveFile adopt(const std::filesystem::path& temporary, const std::filesystem::path& target,
                          const Options& options = {});

    ~SaveFile();
    SaveFile(SaveFile&& other) noexcept;
    SaveFile& operator=(SaveFile&& other) noexcept;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Whether the temporary is open and no step has failed.
    bool ok() const { return fd_ >= 0 && failed_ == Step::none; }
    explicit operator bool() const { return ok(); }

    // Appends bytes to the temporary; false (and the save failed) when the
    // system refused them (a full disk, a file past the size allowed).
    bool write(std::string_view bytes);
    // Appends what fd reads (from where it stands to its end); false (and
    // the save failed) when a read or a write failed.
    bool write_from(int fd);
    // The temporary's descriptor, for a writer that seeks or writes by
    // itself (-1 when none is open); a failure of its own is told with
    // fail().
    int fd() const { return fd_; }
    // Marks the save failed at a step the caller took itself through fd()
    // (errno's value, as the system answered it).
    void fail(Step step, int error);

    // Syncs the temporary, renames it over the target and syncs the
    // folder: true only once all three are done. Once a commit answered,
    // the object holds nothing more to roll back.
    bool commit();
    // Removes the temporary; the target stays as it was. What the
    // destructor does for a save not committed.
    void rollback();

    // The step that failed (none while none did) and the system's error.
    Step failed_step() const { return failed_; }
    const std::error_code& error() const { return error_; }
    // Whether the new file has taken the target's name (the commit got past
    // its rename), whatever became of the folder's sync.
    bool in_place() const { return in_place_; }
    bool committed() const { return committed_; }
    // The target as named (the folder's descriptor and the name for the
    // second constructor).
    const std::filesystem::path& target() const { return target_; }
    // Why the save failed, in the user's words (CP932), naming the file or
    // its folder; empty while nothing failed.
    std::string said() const;

private:
    void open(int folder, const Options& options);
    void set_failed(Step step, int error);
    void close_all();

    std::filesystem::path target_;
    std::string name_, temp_name_;
    int folder_ = -1;       // the target's folder, open for its sync
    int temp_folder_ = -1;  // the temporary's, when it is another folder (adopt)
    int fd_ = -1;           // the temporary
    bool replace_ = true;
    Step failed_ = Step::none;
    std::error_code error_;
    bool in_place_ = false, committed_ = false, made_ = false;
};

// The whole bytes saved through a SaveFile: true once they and their
// folder are on the disk; false with the system's error in ec.
bool save_file(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
               const SaveFile::Options& options = {});

// A regular file copied whole to target through a SaveFile (the source read
// through the guarded reader: never a FIFO, a device or, unless
// link_allowed, a link; the copy gets the source's permissions unless
// options say otherwise). With options.replace false an existing target is
// kept: the answer is false with EEXIST.
bool copy_file_whole(const std::filesystem::path& source, const std::filesystem::path& target, std::error_code& ec,
                     SaveFile::Options options, bool keep_source_mode = true, bool link_allowed = false);

}  // namespace win
