#include "reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "win/file.h"

namespace lha::detail {
namespace {

int counted_read(void* handle, void* out, size_t len) {
    auto* s = static_cast<Counted*>(handle);
    auto* dst = static_cast<char*>(out);
    size_t done = 0;
    while (done < len) {
        if (s->at == s->end) {
            ssize_t n = ::read(s->fd, s->buf.data(), s->buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return done ? static_cast<int>(done) : -1;
            if (n == 0) break;
            s->at = 0;
            s->end = static_cast<size_t>(n);
        }
        size_t m = std::min(len - done, s->end - s->at);
        std::memcpy(dst + done, s->buf.data() + s->at, m);
        s->at += m;
        done += m;
    }
    s->pos += done;
    return static_cast<int>(done);
}

int counted_skip(void* handle, size_t bytes) {
    auto* s = static_cast<Counted*>(handle);
    size_t buffered = s->end - s->at;
    if (bytes <= buffered) {
        s->at += bytes;
    } else {
        if (::lseek(s->fd, static_cast<off_t>(bytes - buffered), SEEK_CUR) < 0) return 0;
        s->at = s->end = 0;
    }
    s->pos += bytes;
    return 1;
}

void counted_close(void*) {}

const LHAInputStreamType kCountedStream = {counted_read, counted_skip, counted_close};

}  // namespace

ArchiveReader::~ArchiveReader() {
    if (reader_) lha_reader_free(reader_);
    if (stream_) lha_input_stream_free(stream_);
}

bool ArchiveReader::open(const std::filesystem::path& p) {
    path_ = p;
    // As the suite reads the user's files: a FIFO or a device named like an
    // archive would otherwise hold the call until a writer came. Only a
    // regular file is read, in blocking mode again; an archive the user put
    // there may be a link.
    win::ReadRules rules;
    rules.prefix = true;
    rules.link_allowed = true;
    win::FileRead opened;
    fd_.reset(win::open_guarded(p, rules, opened));
    if (!fd_ || ::fstat(fd_.get(), &st_) != 0 || !S_ISREG(st_.st_mode)) return false;
    int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    counted_.fd = fd_.get();
    stream_ = lha_input_stream_new(&kCountedStream, &counted_);
    if (stream_) reader_ = lha_reader_new(stream_);
    if (reader_) lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
    return reader_ != nullptr;
}

LHAFileHeader* ArchiveReader::next(Result& err) {
    const auto size = static_cast<uint64_t>(st_.st_size);
    auto damaged = [&]() -> LHAFileHeader* {
        err = failure(Status::bad_archive,
                      next_start_ > size ? shown(path_) + ": archive is truncated"
                                         : shown(path_) + ": damaged header at offset " + std::to_string(next_start_));
        return nullptr;
    };
    LHAFileHeader* h = lha_reader_next_file(reader_);
    if (h) {
        // liblhasa looks for its first header past whatever stands before
        // it (the program of a self-extracting archive), so a first header
        // it cannot read was passed over with its member. Every header
        // starts where the archive starts or where the member before ended.
        if (counted_.pos < h->raw_data_len || counted_.pos - h->raw_data_len != next_start_) return damaged();
        // liblhasa checks a level-2 or -3 header against the CRC in its
        // common extended header only when it finds that header: one byte
        // (the common header's type) changed would leave the rest unchecked.
        if (h->header_level >= 2 && !LHA_FILE_HAVE_EXTRA(h, LHA_FILE_COMMON_CRC)) return damaged();
        data_start_ = counted_.pos;
        next_start_ = counted_.pos + h->compressed_length;
        return h;
    }
    if (next_start_ == size) return nullptr;
    // The end mark, with nothing but zero bytes after it: a header whose
    // first byte became 0 reads as the end mark, and the members after it
    // would be dropped.
    if (next_start_ < size && zeros_from(next_start_)) {
        at_mark_ = true;
        return nullptr;
    }
    return damaged();
}

bool ArchiveReader::zeros_from(uint64_t at) const {
    unsigned char buf[4096];
    for (;;) {
        ssize_t n = ::pread(fd_.get(), buf, sizeof buf, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (std::any_of(buf, buf + n, [](unsigned char c) { return c != 0; })) return false;
        at += static_cast<uint64_t>(n);
    }
}

Decoded ArchiveReader::read(const LHAFileHeader* h, const OutputSink& sink, bool liblhasa_only) {
    const int window_bits = lzh_window_bits(std::string_view(h->compress_method, strnlen(h->compress_method, 5)));
    if (window_bits && !liblhasa_only) {
        // The member's bytes straight from the file; liblhasa skips them
        // when it moves on to the next header.
        uint64_t at = data_start_;
        const PackedSource source = [&](uint8_t* dst, size_t size) -> size_t {
            for (;;) {
                ssize_t n = ::pread(fd_.get(), dst, size, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return 0;
                at += static_cast<uint64_t>(n);
                return static_cast<size_t>(n);
            }
        };
        return decode_lzh(window_bits, h->compressed_length, h->length, source, sink);
    }
    buf_.resize(size_t{1} << 16);
    uint64_t total = 0;
    for (;;) {
        size_t n = lha_reader_read(reader_, buf_.data(), buf_.size());
        if (n == 0) break;
        total += n;
        if (total > h->length) return Decoded::damaged;
        if (!sink(buf_.data(), n)) return Decoded::sink_failed;
    }
    return total == h->length ? Decoded::ok : Decoded::damaged;
}

}  // namespace lha::detail
