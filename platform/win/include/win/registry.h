#pragma once
// The registry store: the current user's keys and typed values, kept in one
// text file of the user's configuration folder and shared by every program of
// the suite. Key paths and value names are CP932 texts as the system names
// them ("Software\turfora\ZQB\OPTION") and compare without regard to ASCII
// case. Writes are locked between processes and replace the file atomically;
// reads come from a cache that is reloaded when the file changed, and take
// no lock. A write another program holds the store's lock against past the
// wait (win/lock.h) is kept by this program: its reads see it, and the next
// write that gets the lock writes it first (reg_busy).
// The file format is described in docs/platform-win.md.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// The folder of the suite's configuration: TURFORA_CONFIG_HOME, else
// $XDG_CONFIG_HOME/turfora, else ~/.config/turfora. set_config_dir overrides
// all three (tests); an empty path goes back to them.
std::filesystem::path config_dir();
void set_config_dir(const std::filesystem::path& dir);
// Makes the configuration folder as the store makes it (mode 0700, with every
// folder missing above it) for a file of the suite's other than the store's;
// 0 when made or there, else the system's error.
int make_config_dir();
// The store's file: registry.conf in the configuration folder.
std::filesystem::path registry_file();

// A file whose settings this program keeps unwritten, and why: EWOULDBLOCK
// when another program held it past the wait, else the system's error.
struct UnsavedSettings {
    std::filesystem::path file;
    int error = 0;
};
// Writes every setting this program keeps because another program held its
// file (the store, ini files: win/profile.h), each waiting as a save does;
// answers the files still unwritten (none: all written). A program's end
// calls it (ui/program.h).
std::vector<UnsavedSettings> write_kept_settings();

// Value types, with the numbers the system's code knows them by.
enum class RegType : std::uint32_t { none = 0, string = 1, binary = 3, dword = 4 };

// Result codes: 0 on success, else the platform's error numbers.
inline constexpr long reg_ok = 0;
inline constexpr long reg_not_found = 2;
inline constexpr long reg_write_fault = 29;
// Another program held the store past the wait: the write is kept, seen by
// this program's reads, and written with its next write or at
// write_kept_settings (the platform's sharing violation).
inline constexpr long reg_busy = 32;
inline constexpr long reg_invalid_data = 13;
inline constexpr long reg_more_data = 234;

struct RegValue {
    std::string name;  // as first written
    RegType type = RegType::none;
    std::string data;  // string values without a terminator; dword as 4 little-endian bytes
};

// A key of the store, remembered by its path. A key deleted by another
// program reads as empty; writing to it creates it again.
class RegKey {
public:
    RegKey() = default;

    // Opens the key, creating it and its parents when missing.
    long create(std::string_view path);
    // Opens an existing key; reg_not_found when it does not exist.
    long open(std::string_view path);
    void close() { path_.clear(), open_ = false; }
    bool is_open() const { return open_; }
    const std::string& path() const { return path_; }

    // Each reader changes its out argument only when it answers reg_ok.
    long query(std::string_view name, RegValue& out) const;
    long query_string(std::string_view name, std::string& out) const;
    // A dword value, or a binary value of exactly 4 bytes.
    long query_dword(std::string_view name, std::uint32_t& out) const;
    long query_int(std::string_view name, int& out) const;
    long query_binary(std::string_view name, std::string& out) const;

    long set_string(std::string_view name, std::string_view text);
    long set_dword(std::string_view name, std::uint32_t value);
    long set_binary(std::string_view name, const void* data, std::size_t size);
    long delete_value(std::string_view name);

    std::vector<RegValue> values() const;
    // Names of the direct subkeys, as first written.
    std::vector<std::string> subkeys() const;

private:
    std::string path_;
    bool open_ = false;
};

// Deletes a key with all its subkeys and values; reg_not_found when missing.
long reg_delete_key(std::string_view path);
bool reg_key_exists(std::string_view path);

// One write of a batch: a value set (data as the setters take it: a string
// ends at its first NUL, a dword is 4 little-endian bytes) or, with erase, a
// value deleted. Keys are made as create makes them.
struct RegWrite {
    std::string path;
    std::string name;
    RegType type = RegType::none;
    std::string data;
    bool erase = false;
};
RegWrite reg_set_string(std::string_view path, std::string_view name, std::string_view text);
RegWrite reg_set_dword(std::string_view path, std::string_view name, std::uint32_t value);
RegWrite reg_set_binary(std::string_view path, std::string_view name, std::string_view bytes);
RegWrite reg_erase(std::string_view path, std::string_view name);
// Every write of the batch in one locked replace of the store, in order:
// all land, or none does and the error is answered (reg_write_fault; a
// write of no type or of an empty path is reg_invalid_data). Erasing a value
// that is not there is no error. Kept (reg_busy), the batch is kept whole
// and written whole.
long reg_write_batch(const std::vector<RegWrite>& writes);

// The class-library profile: values under
// Software\<registry key>\<profile name>\<section>.
// The registry key is what the program sets ("turfora\Q19a"); the profile
// name defaults to the running program's file name.
void set_registry_key(std::string_view company);
void set_profile_name(std::string_view app);
std::string profile_section_path(std::string_view section);

// A string value, else the default.
std::string get_profile_string(std::string_view section, std::string_view entry,
                               std::string_view def = {});
// A dword value, else the default.
int get_profile_int(std::string_view section, std::string_view entry, int def);
// A null entry deletes the whole section, a null value the entry. The
// writers answer whether the store holds it now (false also when it is
// kept: reg_busy).
bool write_profile_string(std::string_view section, const char* entry, const char* value);
bool write_profile_int(std::string_view section, std::string_view entry, int value);
// A binary value; false (out untouched) when missing or not binary.
bool get_profile_binary(std::string_view section, std::string_view entry, std::string& out);
bool write_profile_binary(std::string_view section, std::string_view entry, const void* data,
                          std::size_t size);

}  // namespace win
