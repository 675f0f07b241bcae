#pragma once
// A code file (data kinds 16 to 22) read by bounded lines: opened without
// waiting (a FIFO or a device is no code file), a regular file checked on
// the open descriptor, its size and every line bounded, each row checked
// before it is taken. No more than one line's bytes and one read buffer are
// ever held, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tfstore {

// The longest line a code file may have, its line end not counted (the
// data service's lines are far shorter: code and text fit the tables).
inline constexpr std::size_t kCodeLineMax = 99;
// The largest code file taken: far beyond any real one (the longest, the
// race conditions, are some tens of KB).
inline constexpr std::uint64_t kCodeFileMax = std::uint64_t{4} << 20;

// What is wrong with a code file; none when it was read whole.
enum class CodeFileTrouble {
    none,
    missing,         // cannot be opened (not there, no permission)
    not_regular,     // a folder, FIFO, device or the like
    empty,           // holds no byte
    too_large,       // past kCodeFileMax
    open_to_others,  // a shipped file that others than its owner may write
    line_too_long,   // a line past kCodeLineMax
    bad_row,         // a row that is no code and text (control bytes, no CP932, no code)
    read_error,
};

struct CodeFileCheck {
    CodeFileTrouble trouble = CodeFileTrouble::none;
    long line = 0;  // the line concerned (1 = the first), 0 for the file as a whole
    bool ok() const { return trouble == CodeFileTrouble::none; }
};

// The user's words (CP932) for what is wrong with the file (named as the
// file system has it); empty when nothing is.
std::string code_file_trouble_text(const std::filesystem::path& file, const CodeFileCheck& check);

class CodeFileLines {
public:
    // shipped: a file of the suite's program folder, refused when others
    // than its owner may write it (a code file fetched by the user is the
    // user's own). key_width: the width of the code a row starts with.
    CodeFileLines(const std::filesystem::path& file, int key_width, bool shipped);
    ~CodeFileLines();
    CodeFileLines(const CodeFileLines&) = delete;
    CodeFileLines& operator=(const CodeFileLines&) = delete;

    // The next row: its code (key_width bytes) and its text up to the line
    // end, trailing blanks removed. An empty line, or one shorter than its
    // code, is passed over. 1 a row, 0 the end of the file, -1 the file is
    // refused (check() says why; nothing more is read).
    int next(std::string& code, std::string& text);
    const CodeFileCheck& check() const { return check_; }
    long line() const { return line_; }

private:
    int fail(CodeFileTrouble t, long line);
    // One line's bytes without its LF; false at the end of the file.
    bool read_line(std::string& line);

    int fd_ = -1;
    int key_width_ = 0;
    CodeFileCheck check_;
    long line_ = 0;
    std::uint64_t taken_ = 0;
    char buf_[4096];
    std::size_t at_ = 0, end_ = 0;
    bool eof_ = false;
};

// Reads a shipped code file through to its end without writing anything:
// what a database made from it would meet.
CodeFileCheck check_shipped_code_file(const std::filesystem::path& file, int key_width);

}  // namespace tfstore
