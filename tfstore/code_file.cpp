// Code files read by bounded lines.
#include "code_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "win/path.h"
#include "win/text.h"

namespace tfstore {
namespace {

// A row's bytes: CP932 text without control bytes (its line end taken off).
bool cp932_text(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Tabs and other control bytes refuse the row too. The CR has to be taken off before this
        // test.
        if (b < 0x20 || b == 0x7F) return false;
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;  // ASCII, half-width kana
        if (!win::is_lead_byte(b) || i + 1 >= s.size() || !win::is_trail_byte(static_cast<unsigned char>(s[i + 1])))
            return false;
        // The trail byte is stepped over with its lead; judged alone, one such as 0x83 would be
        // taken for a new lead.
        ++i;
    }
    return true;
}

// A code is letters, digits or signs of ASCII, no blank.
bool code_bytes(std::string_view s) {
    for (char c : s)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

}  // namespace

std::string code_file_trouble_text(const std::filesystem::path& file, const CodeFileCheck& check) {
    const std::string name = win::from_fs_path(file);
    char line[32];
    std::snprintf(line, sizeof line, "%ld", check.line);
    switch (check.trouble) {
        case CodeFileTrouble::none:
            return {};
        case CodeFileTrouble::missing:
            return "コードファイル " + name + " を開けません。";
        case CodeFileTrouble::not_regular:
            return "コードファイル " + name + " は通常のファイルではないため、読み込みません。";
        case CodeFileTrouble::empty:
            return "コードファイル " + name + " は空です。";
        case CodeFileTrouble::too_large:
            // The shift turns the byte bound back into whole megabytes: 4 << 20 gives 4.
            return "コードファイル " + name + " は大きすぎるため（" + std::to_string(kCodeFileMax >> 20) +
                   "MBまで）、読み込みません。";
        case CodeFileTrouble::open_to_others:
            return "コードファイル " + name + " は所有者以外も書き換えられるため、読み込みません。";
        case CodeFileTrouble::line_too_long:
            return "コードファイル " + name + " の" + line + "行目が長すぎるため（" + std::to_string(kCodeLineMax) +
                   "バイトまで）、読み込みません。";
        case CodeFileTrouble::bad_row:
            return "コードファイル " + name + " の" + line + "行目はコードと名称の行として読めないため、読み込みません。";
        case CodeFileTrouble::read_error:
            return "コードファイル " + name + " を読み込めませんでした。";
    }
    return {};
}

CodeFileLines::CodeFileLines(const std::filesystem::path& file, int key_width, bool shipped)
    : key_width_(key_width) {
    // O_NONBLOCK: the open of a FIFO waits for a writer, one of some devices
    // for the device; only a regular file is read, and its reads never wait.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        fail(CodeFileTrouble::missing, 0);
        return;
    }
    struct stat st {};
    // Asking the descriptor, not the path, describes the very file that will be read, even if the
    // name is replaced meanwhile. The type is tested before the size, which has a dependable
    // meaning only for a regular file.
    if (::fstat(fd_, &st) != 0) {
        fail(CodeFileTrouble::read_error, 0);
    } else if (!S_ISREG(st.st_mode)) {
        fail(CodeFileTrouble::not_regular, 0);
    } else if (shipped && (st.st_mode & (S_IWGRP | S_IWOTH))) {
        fail(CodeFileTrouble::open_to_others, 0);
    } else if (st.st_size == 0) {
        fail(CodeFileTrouble::empty, 0);
    } else if (static_cast<std::uint64_t>(st.st_size) > kCodeFileMax) {
        fail(CodeFileTrouble::too_large, 0);
    }
}

CodeFileLines::~CodeFileLines() {
    if (fd_ >= 0) ::close(fd_);
}

// Keeps the first trouble and closes the file. From then on fd_ at -1 marks the refusal: next()
// stops on it and the destructor does not close twice. The fixed -1 lets next() return the call
// directly.
int CodeFileLines::fail(CodeFileTrouble t, long line) {
    if (check_.ok()) check_ = {t, line};
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return -1;
}

bool CodeFileLines::read_line(std::string& line) {
    line.clear();
    for (;;) {
        if (at_ == end_) {
            // A last line without LF still counts as a line, while a file ending in LF yields no
            // extra empty one.
            if (eof_) return !line.empty();
            ssize_t n;
            do n = ::read(fd_, buf_, sizeof buf_);
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                // line_ counts only the lines already handed to next(), so the one being read is
                // one further.
                fail(CodeFileTrouble::read_error, line_ + 1);
                return false;
            }
            if (n == 0) {
                eof_ = true;
                continue;
            }
            taken_ += static_cast<std::uint64_t>(n);
            // A file that grew past the bound after it was looked at.
            if (taken_ > kCodeFileMax) {
                fail(CodeFileTrouble::too_large, 0);
                return false;
            }
            at_ = 0;
            end_ = static_cast<size_t>(n);
        }
        while (at_ < end_) {
            const char c = buf_[at_++];
            if (c == '\n') return true;
            // The line's CR may follow its last byte; nothing more.
            if (line.size() > kCodeLineMax) {
                // The test comes before the push, so 100 bytes can be held: 99 and a CR. A 100th
                // byte that is no CR is left for next() to refuse.
                fail(CodeFileTrouble::line_too_long, line_ + 1);
                return false;
            }
            line.push_back(c);
        }
    }
}

// The strings are good only when 1 is returned; a row refused for its code has already overwritten
// code.
int CodeFileLines::next(std::string& code, std::string& text) {
    std::string line;
    line.reserve(kCodeLineMax + 2);
    while (fd_ >= 0) {
        if (!read_line(line)) {
            // read_line() returns false both at the end and on a failure; only the descriptor
            // tells them apart.
            if (fd_ < 0) return -1;  // refused while reading
            return 0;
        }
        // Counted before any row is passed over, so reported numbers match the lines of the file,
        // blank ones included.
        ++line_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kCodeLineMax) return fail(CodeFileTrouble::line_too_long, line_);
        // Tested ahead of the skip below, so even a short line with a bad byte refuses the whole
        // file.
        if (!cp932_text(line)) return fail(CodeFileTrouble::bad_row, line_);
        // No code (a blank line, or one shorter than its code): no row.
        if (line.size() < static_cast<size_t>(key_width_) || line.find_first_not_of(' ') == std::string::npos)
            continue;
        // With a width of 2, "01ABC  " gives the code "01" and the text "ABC".
        code = line.substr(0, static_cast<size_t>(key_width_));
        // An all-ASCII code also proves that the cut did not split a double-byte character, so the
        // text starts on a whole one.
        if (!code_bytes(code)) return fail(CodeFileTrouble::bad_row, line_);
        text = line.substr(static_cast<size_t>(key_width_));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return 1;
    }
    return -1;
}

CodeFileCheck check_shipped_code_file(const std::filesystem::path& file, int key_width) {
    CodeFileLines lines(file, key_width, true);
    std::string code, text;
    // Both the end and a refusal leave the loop; check() then tells which it was.
    while (lines.next(code, text) == 1) {
    }
    return lines.check();
}

}  // namespace tfstore
