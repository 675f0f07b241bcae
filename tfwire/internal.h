#pragma once
// Shared by the clients of this library only.
#include <string>

#include "tfwire/http.h"

namespace tfwire {

// "message\n【detail】\nsource(line)" cut to fit 1024 bytes with its
// terminator, never between the two bytes of a character. The source name is
// the path's last part (after / or \) cut at its last full stop.
std::string compose_error(const char* message, const std::string& detail, bool had_detail,
                          const char* source_path, int line);

// Puts back a code and text read from the network error store.
void restore_error(int code, const std::string& text);

// Copies text into a caller's buffer of size bytes: whole when it fits, else
// its first size - 1 bytes (never half a character) and a terminator.
void copy_text(char* buffer, int size, const std::string& text);

// The name of an HTTP status, "" for one not in the table.
const char* status_name(int status);

// A time from the epoch as a UTC SYSTEMTIME.
SYSTEMTIME to_systemtime(long long t);

}  // namespace tfwire
