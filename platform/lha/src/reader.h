#pragma once
// An archive read member by member: liblhasa parses the headers; members of
// -lh5-, -lh6- and -lh7- are decoded by our decoder from the file's bytes,
// every other method by liblhasa.
#include <lhasa.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common.h"
#include "unlh5.h"

namespace lha::detail {

// Counts what liblhasa consumes, to tell a clean end of the archive from a
// header it could not read and to know where a member's data starts.
// liblhasa asks for a few bytes at a time, so the file is read in large
// pieces here.
struct Counted {
    int fd = -1;
    uint64_t pos = 0;  // bytes handed to liblhasa or skipped
    std::vector<char> buf = std::vector<char>(size_t{1} << 16);
    size_t at = 0, end = 0;  // unread bytes of buf
};

class ArchiveReader {
public:
    ArchiveReader() = default;
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool open(const std::filesystem::path& p);

    // The next member's header; null at the end, with err set when the end
    // is not a clean one: a header that does not start where the archive
    // starts or the member before it ended, one damaged or cut short, data
    // cut short, anything but zero bytes after the end mark.
    LHAFileHeader* next(Result& err);

    // Decodes the member `next` just returned into the sink. With
    // `liblhasa_only` every method goes through liblhasa (for comparison).
    // Only the size of the output is checked here, not its CRC.
    Decoded read(const LHAFileHeader* h, const OutputSink& sink, bool liblhasa_only = false);

    const struct stat& stat() const { return st_; }
    // Once `next` answered the end: whether it was the end mark.
    bool ended_at_mark() const { return at_mark_; }

private:
    bool zeros_from(uint64_t at) const;

    std::filesystem::path path_;
    Fd fd_;
    struct stat st_ {};
    Counted counted_;
    LHAInputStream* stream_ = nullptr;
    LHAReader* reader_ = nullptr;
    uint64_t data_start_ = 0;  // of the member last returned
    uint64_t next_start_ = 0;
    bool at_mark_ = false;
    std::vector<uint8_t> buf_;
};

}  // namespace lha::detail
