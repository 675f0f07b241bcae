#pragma once
// Private-profile (ini) files, read and written as the Windows calls do:
// sections and keys compare without regard to ASCII case, CP932 bytes are
// kept as they are, lines end in CR LF. The file name is a Windows-style CP932
// path (through to_fs_path). Writes are locked between processes (a lock
// file beside the file, win/lock.h, waiting as a save does) and replace the
// file atomically; a read is one read of the file, which is only ever
// replaced whole, and takes no lock.
#include <cstddef>
#include <string>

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

enum class ProfileWrite {
    written,  // the file holds it
    // Another program held the file past the wait: this program keeps the
    // write (its reads of the file see it) and writes it with the next write
    // of the file, or at write_kept_settings (win/registry.h).
    kept,
    refused,  // a name that would not read back as itself; nothing changed
    failed,   // the file cannot be written; nothing kept
};
// write_private_profile_string, telling a write kept from one that failed
// (write_private_profile_string answers true only for written).
ProfileWrite write_private_profile(const char* section, const char* key, const char* value, const char* file);

// An ini text in memory, read and changed as the calls above read and
// change a file: a file made whole this way is written at once (a theory
// file), and one read of a file answers every question of a reader that
// asks many (a file replaced meanwhile cannot mix two versions).
class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string text);
    // The file as this program sees it: one read of it (a link is
    // followed), with the writes this program keeps for it; empty when it
    // is missing or cannot be read.
    static ProfileText of_file(const char* file);

    std::size_t get_string(const char* section, const char* key, const char* def, char* buf,
                           std::size_t size) const;
    int get_int(const char* section, const char* key, int def) const;
    // As write_private_profile_string; false (the text as it was) for a name
    // that would not read back as itself.
    bool write_string(const char* section, const char* key, const char* value);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace win
