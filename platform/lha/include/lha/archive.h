#pragma once
// The LHA archiver: list and unpack archives (any header level, the usual
// -lh?- methods) and pack files into -lh5- archives with level-2 headers.
//
// Every text here is CP932, as the system holds it: archive and folder paths
// are the system's Windows-style paths (they go through win::to_fs_path),
// member names are the bytes stored in the archive. Names on disk are UTF-8.
//
// Unpacking is flat (members land in the folder under their file name; any
// folder part of a stored name is dropped) and all or nothing: members are
// staged beside their targets and only renamed into place once every selected
// member has been read and checked. A member that is a link, has an absolute
// name, climbs with "..", or would replace a link, a folder or the archive
// itself refuses the whole call. Nothing is ever written outside the folder.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lha {

enum class Status {
    ok = 0,
    cannot_open,     // archive, folder or file missing or unreadable
    bad_archive,     // not an archive, truncated, corrupted (header or data)
    unsupported,     // a compression method we cannot decode
    unsafe_member,   // refused: link, absolute name, "..", would replace a link
    no_match,        // a pattern or name selected nothing
    bad_name,        // a file name without a CP932 form, or too long
    write_failed,    // the disk refused (space, permissions)
};

struct Member {
    std::string name;            // stored name; folder parts joined with '\'
    std::uint64_t original_size = 0;
    std::uint64_t packed_size = 0;
    std::string method;          // "-lh5-", "-lh0-", "-lhd-" ...
    std::time_t time = 0;        // modification time (UTC seconds)
    std::uint16_t crc = 0;       // CRC-16 of the original data
    int header_level = 0;
    bool is_folder = false;
    bool is_link = false;
};

struct Result {
    Status status = Status::ok;
    std::string message;         // what went wrong, naming the archive or member
    std::vector<Member> members; // listed, unpacked or packed members, in order
    // Listing and unpacking: the archive ended at its end mark (a 0 byte,
    // zero bytes after it), not right after a member's data. An archive may
    // end either way; one cut exactly where a header would begin reads as
    // whole with its later members missing, which only the missing mark
    // shows, where its writer always writes one (pack does).
    bool end_mark = false;
    // write_failed: the system's error number of the write that failed
    // (ENOSPC, EFBIG, EACCES, ...), 0 when not known.
    int sys_errno = 0;

    explicit operator bool() const { return status == Status::ok; }
};

// Windows-style wildcard match of a member or file name: '*' any run, '?' one
// character (one or two bytes), letters compared without case, "*.*" matches
// every name. A pattern without '\' is matched against the last component.
bool match(std::string_view pattern, std::string_view name);

// The members whose names match the pattern, in archive order. An archive
// with no member is ok (and empty); a damaged one is bad_archive.
Result list(std::string_view archive, std::string_view pattern = "*.*");

// Unpacks the members matching any of the patterns (plain names or
// wildcards) into the folder, created when missing, replacing files of the
// same name there. A pattern that selects nothing is no_match.
Result unpack(std::string_view archive, std::string_view folder,
              std::span<const std::string> patterns);
Result unpack(std::string_view archive, std::string_view folder,
              std::string_view pattern = "*.*");

struct UnpackOptions {
    // Each member's data and the folder are flushed to the disk before the
    // call returns. A scratch folder that is read at once and removed
    // afterwards (registration's) does without: after a crash it is made
    // again from the archive anyway.
    bool sync = true;
};
Result unpack(std::string_view archive, std::string_view folder,
              std::span<const std::string> patterns, const UnpackOptions& options);

struct PackOptions {
    // Store a file (-lh0-) when -lh5- would not make it smaller.
    bool store_when_larger = true;
};

// Packs the regular files of the folder that match the pattern (not its
// subfolders), sorted by name, into a new archive that replaces any archive
// of that name. Nothing to pack is no_match, and no archive is written.
Result pack(std::string_view archive, std::string_view folder,
            std::string_view pattern = "*.*", const PackOptions& options = {});

// Packs the listed files under their file names (the folder part is not
// stored).
Result pack_files(std::string_view archive, std::span<const std::string> files,
                  const PackOptions& options = {});

// A member made in memory: test fixtures and generated data. The name is
// stored as given ('\' separates folder parts), without any check.
struct Entry {
    std::string name;
    std::string data;
    std::time_t time = 0;
};
Result pack_entries(std::string_view archive, std::span<const Entry> entries,
                    const PackOptions& options = {});

}  // namespace lha
