#pragma once
// Private-profile (ini) files, read and written as the Windows calls do:
// sections and keys compare without regard to ASCII case, CP932 bytes are
// kept as they are, lines end in CR LF. The file name is a Windows-style CP932
// path (through to_fs_path). Writes are locked between processes and replace
// the file atomically.
#include <cstddef>

namespace win {

// Copies the value (blanks around it and one pair of enclosing quotes
// removed) or else the default into buf and answers the length copied. A
// value longer than size - 1 bytes is cut to size - 1 bytes.
// A null section lists the section names, a null key the section's key names:
// each NUL-terminated, the list ending in a second NUL (cut to size - 2 bytes).
std::size_t get_private_profile_string(const char* section, const char* key, const char* def,
                                       char* buf, std::size_t size, const char* file);

// The value read as a decimal number (a leading sign, or 0x for hexadecimal),
// the default when the key is missing, 0 when the value is not a number.
int get_private_profile_int(const char* section, const char* key, int def, const char* file);

// Writes key=value, creating the section and the file as needed. A null value
// deletes the key, a null key the whole section. A value is cut at its first
// line break. False when the file cannot be written, and (the file untouched)
// for a name that would not read back as itself: a section with CR, LF or
// "]", a key with CR, LF or "=" or starting with "[" or ";".
bool write_private_profile_string(const char* section, const char* key, const char* value,
                                  const char* file);

}  // namespace win
