#pragma once
// Shared by the clients of this library only.
#include <cstdarg>
#include <string>

#include "tfwire/http.h"

namespace tfwire {

// "message\n【detail】\nsource(line)" cut to fit 1024 bytes with its
// terminator, never between the two bytes of a character. The source name is
// the path's last part (after / or \) cut at its last full stop.
std::string compose_error(const char* message, const std::string& detail, bool had_detail,
                          const char* source_path, int line);

// Copies text into a caller's buffer of size bytes: whole when it fits, else
// its first size - 1 bytes (never half a character) and a terminator.
void copy_text(char* buffer, int size, const std::string& text);

// The last error of one family of calls. Each family keeps its own store
// (its own code and text); only the way an error is written is shared.
class ErrorStore {
public:
    // Keeps code and compose_error(message, the detail printed from format,
    // ...); a detail loses its trailing line breaks. Code 0 clears the text.
    __attribute__((format(printf, 6, 0))) void set(int code, const char* message,
                                                   const char* source_path, int line,
                                                   const char* format, va_list ap);
    void restore(int code, const std::string& text) {
        code_ = code;
        text_ = text;
    }
    void clear() { restore(0, std::string()); }
    // Copies the text as copy_text does (when buffer is given); returns the code.
    int get(char* buffer, int size) const {
        if (buffer) copy_text(buffer, size, text_);
        return code_;
    }

private:
    int code_ = 0;
    std::string text_;
};

// Why the socket's last receive gave nothing, for a client that reports
// the missing reply under its own code: the time-out's words (3006), or
// the stop's (a window's server wait stopped); "" otherwise.
std::string receive_failure();

// Puts back a code and text read from the network error store.
void restore_error(int code, const std::string& text);

// The name of an HTTP status, "" for one not in the table.
const char* status_name(int status);

// A time from the epoch as a UTC SYSTEMTIME.
SYSTEMTIME to_systemtime(long long t);

}  // namespace tfwire
