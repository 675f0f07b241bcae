#pragma once
// Scratch folders of one run (an archive's members, a backup's copies, a
// restore's files). Each is locked (flock on the folder) for as long as its
// run lives; the kernel drops the lock with the process, so a later start
// knows a folder whose lock it can take for the leftover of a run that died.
// Its name's shape proves nothing (the user may have folders of that shape),
// so each holds a mark its run writes as it makes it, naming the folder
// itself by its identity (folder_identity); a later start removes only a
// folder that holds its own mark.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "win/descriptor.h"

namespace tffetch {

class RunFolder {
public:
    // A new folder parent/<prefix>XXXXXX, locked, with the mark of a run in
    // it (a hidden file); ok() false when none could be made.
    RunFolder(const std::filesystem::path& parent, std::string_view prefix);
    // Removes the folder with everything in it, then lets the lock go.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // Why none could be made: the system's error number.
    int error() const { return error_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;
    int error_ = 0;
};

// What tells a folder (or a file) held open as fd from every other, for as
// long as it lives and after its file system is mounted again (from another
// loop device, a disk in another port): no device number, but its birth
// time and the kernel's handle of it (the handle an NFS server gives out:
// on ext4 the inode and that inode's generation, drawn anew each time the
// inode is used again), either where the file system tells only one. A
// folder made later, even one given the inode of a folder removed, has
// another: a later birth time, or, born in the same tick of the clock,
// another generation. A copy is born anew. One word of printable ASCII,
// "b<seconds>.<nanoseconds>", "h<type>.<hex digits>" or the two joined by
// "-"; empty when the file system tells neither: nothing then proves the
// folder. (A FAT disk numbers its inodes anew at each mount, so its handles
// change: there a folder's identity does not outlive a remount.)
std::string folder_identity(int fd);
// The same identity of the entry name of the folder held open as dir, as
// the entry is (a link itself, never what it leads to); the folder itself
// for "". Empty when the file system tells neither, or the entry is gone.
std::string entry_identity(int dir, const char* name);

// Every folder parent/<prefix>XXXXXX of this user that a run made (it holds
// the mark that run wrote for it, or the other proof asked for) and whose
// run has ended. fn, when given, runs while the lock is ours, with the
// folder held open as dir, and answers whether the folder may go (false
// keeps it for a later start); the folder is then removed. A folder without
// its mark, the user's or one whose run died before it wrote the mark, is
// left as it is. The number of folders removed.
using SweepStep = std::function<bool(const std::filesystem::path& folder, int dir)>;
// Another proof that a run made the folder held open as dir: the name of a
// file of the run's in it (removed last), or null for none.
using ProofOf = std::function<const char*(int dir)>;
int sweep_run_folders(const std::filesystem::path& parent, std::string_view prefix, const SweepStep& fn = {},
                      const ProofOf& proof = {});

// A lock on a folder itself (flock), held while the object lives and let go
// by the kernel with the process. It does not hang on the runtime folder the
// programs coordinate through: two programs started with different ones
// still find each other here.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Takes the lock without waiting: true when it is ours (or when the
    // folder cannot be opened, so there is nothing to share).
    bool take();

private:
    win::UniqueFd fd_;
    bool held_ = false;
};

// A test's stop at one step of a run: when TFFETCH_STOP_AT names the step
// (it may name several, separated by commas) the process stops itself there
// (SIGSTOP), so that a test can kill it at exactly that point, or let it go
// on to the next. Without the variable nothing happens.
void stop_point(std::string_view step);

// The start of a tool's long step (set_tool_step_hook, maintenance.h): the
// tests' hook, and a stop point of the same name.
void tool_step(const char* step);

}  // namespace tffetch
