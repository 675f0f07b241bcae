#include "tfbase/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "win/clock.h"
#include "win/file.h"
#include "win/lock.h"
#include "win/path.h"
#include "win/power.h"
#include "win/profile.h"
#include "win/system.h"
#include "win/text.h"

namespace {

// The path without one trailing backslash (never the trail byte of a
// double-byte character).
std::string without_trailing_backslash(const char* path) {
    std::string s(path);
    size_t last = std::string::npos;
    for (size_t i = 0; i < s.size();) {
        int n = win::char_len(s.data() + i, s.data() + s.size());
        if (n == 1 && s[i] == '\\' && i + 1 == s.size()) last = i;
        i += static_cast<size_t>(n);
    }
    if (last != std::string::npos) s.erase(last);
    return s;
}

bool stat_path(const std::string& cp932, struct stat& st) {
    return ::stat(win::to_fs_path(cp932).c_str(), &st) == 0;
}

// Copies into a caller's buffer of a known size, never cutting a double-byte
// character in two.
void copy_bounded(const std::string& s, char* buf, size_t size) {
    size_t n = win::whole_chars(s, size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
}

}  // namespace

long get_filename_size(const char* path) {
    struct stat st {};
    if (!path || !stat_path(path, st)) return 0;
    return static_cast<long>(st.st_size);
}

int is_fileexist(const char* path) {
    struct stat st {};
    return path && stat_path(path, st) && S_ISREG(st.st_mode) ? 1 : 0;
}

int is_direxist(const char* path) {
    struct stat st {};
    return path && stat_path(without_trailing_backslash(path), st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int make_directory(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    auto p = win::to_fs_path(without_trailing_backslash(path));
    return ::mkdir(p.c_str(), 0777) == 0 ? 0 : -1;
}

int get_year() { return win::local_time().year; }
int get_month() { return win::local_time().month; }
int get_day() { return win::local_time().day; }
int get_dayofweek() { return win::local_time().day_of_week; }
int get_hour() { return win::local_time().hour; }
int get_minute() { return win::local_time().minute; }
int get_sec() { return win::local_time().second; }

int get_current_age(int year, int month, int day) {
    auto t = win::local_time();
    int age = t.year - year;
    if (t.month * 100 + t.day < month * 100 + day) --age;
    return age;
}

// Fliegel and Van Flandern, in 64 bits so that no input overflows; division
// truncates toward zero as the method expects.
int ut2jd(int date) {
    long long y = date / 10000, m = date / 100 % 100, d = date % 100;
    long long a = (m - 14) / 12;
    long long jdn = 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 -
                    3 * ((y + 4900 + a) / 100) / 4 + d - 32075;
    return static_cast<int>(jdn);
}

int jd2ut(int jdn) {
    long long l = static_cast<long long>(jdn) + 68569;
    long long n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    long long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    long long j = 80 * l / 2447;
    long long d = l - 2447 * j / 80;
    l = j / 11;
    long long m = j + 2 - 12 * l;
    long long y = 100 * (n - 49) + i + l;
    return static_cast<int>(y * 10000 + m * 100 + d);
}

int calc_week(int date1, int date2) {
    long long a = ut2jd(date1), b = ut2jd(date2);
    if (a < b) std::swap(a, b);
    return static_cast<int>((a - b + 6) / 7);
}

int get_profile_string(const char* section, const char* key, const char* def, char* buf, int size,
                       const char* ini) {
    if (size < 0) size = 0;
    return static_cast<int>(
        win::get_private_profile_string(section, key, def, buf, static_cast<size_t>(size), ini));
}

int get_profile_int(const char* section, const char* key, int def, const char* ini) {
    return win::get_private_profile_int(section, key, def, ini);
}

int write_profile_string(const char* section, const char* key, const char* value, const char* ini) {
    return win::write_private_profile_string(section, key, value, ini) ? 1 : 0;
}

int write_profile_int(const char* section, const char* key, int value, const char* ini) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return write_profile_string(section, key, text, ini);
}

void dbgprintf(const char*, ...) {}
void dprintf(const char*, ...) {}

namespace {

// Set once a log entry waited in vain for another holder of the log's lock.
std::atomic<bool> g_log_dropping{false};

// The message as one line: its own line end (LF or CR LF) kept, or one
// added; line breaks and other control characters inside it written out.
// Bytes below 0x20 are never the second byte of a CP932 character.
std::string one_line(std::string_view msg) {
    std::string_view end = "\n";
    if (msg.size() >= 2 && msg.substr(msg.size() - 2) == "\r\n") end = "\r\n";
    if (!msg.empty() && msg.back() == '\n') msg.remove_suffix(end.size());
    std::string out;
    out.reserve(msg.size() + end.size());
    for (char c : msg) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    out += end;
    return out;
}

}  // namespace

void logprintf(const char* format, ...) {
    const auto path = win::program_data_file("tfxmsg.log");
    // Written only when it exists (no O_CREAT). The log is the suite's own:
    // no link; a FIFO in its place is never waited for, nor written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    std::time_t now = win::now();
    std::tm tm{};
    localtime_r(&now, &tm);
    // ctime's text, in English whatever the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char when[64];
    std::snprintf(when, sizeof when, "%s %s %2d %02d:%02d:%02d %d", days[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    std::vector<char> msg(102400);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg.data(), msg.size(), format, ap);
    va_end(ap);
    const std::string entry = std::string(when) + " " + one_line(msg.data());
    // Several programs log at once: an entry goes whole, between others'.
    // The lock is a file of the user's own beside the log (anyone who may
    // read the log could hold a lock on the log itself). After a wait in
    // vain the next entries do not wait, until one is written.
    const win::FileLock lock(win::lock_file_of(path), g_log_dropping ? std::chrono::milliseconds(0)
                                                                     : win::lock_wait(win::LockUse::log));
    if (lock.busy()) {
        g_log_dropping = true;
        std::string shown = win::cp932_to_utf8(entry);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        std::fprintf(stderr, "%s: %s is held by another program: log entry dropped: %s\n",
                     win::cp932_to_utf8(win::program_name()).c_str(), path.c_str(), shown.c_str());
        ::close(fd);
        return;
    }
    // A lock file that cannot be made (a folder this user may not write)
    // leaves the entry to the one append.
    win::write_all(fd, entry);
    g_log_dropping = false;
    ::close(fd);
}

void get_modulename(char* buffer) {
    if (!buffer) return;
    std::string path = win::module_path();
    // What follows the last separator, cut at the first full stop, stepping
    // over double-byte characters whole.
    size_t start = 0;
    for (size_t i = 0; i < path.size();) {
        int n = win::char_len(path.data() + i, path.data() + path.size());
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) start = i + 1;
        i += static_cast<size_t>(n);
    }
    std::string name = path.substr(start);
    for (size_t i = 0; i < name.size();) {
        int n = win::char_len(name.data() + i, name.data() + name.size());
        if (n == 1 && name[i] == '.') {
            name.resize(i);
            break;
        }
        i += static_cast<size_t>(n);
    }
    copy_bounded(name, buffer, 260);
}

void get_current_user(char* buffer) {
    if (!buffer) return;
    copy_bounded(win::user_name(), buffer, 257);
}

int check_win_version() {
    auto v = win::os_version();
    if (v.platform == 1) {
        if (v.minor == 10) return 3;
        if (v.minor == 90) return 7;
        return 1;
    }
    if (v.platform == 2) {
        if (v.major < 4) return 0;
        if (v.major == 4) return 8;
        if (v.minor == 0) return 24;
        if (v.minor == 1) return 56;
        return 8;
    }
    return 0;
}

int win_shutdown(int action) {
    if (action == 0) return 1;
    if (action < 1 || action > 5) return 0;
    if (action >= 3 && !(check_win_version() & 32)) return 0;
    bool ok = win::power_control().perform(static_cast<win::PowerAction>(action));
    // Standby and hibernation report the request's result; the others only
    // that it was started, which a failure to start also denies.
    return ok ? 1 : 0;
}
