// Vote lines whose outcome is unknown, kept in the user's folder.
#include "tfvote/kept_lines.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "tfbase/suite_names.h"
#include "tflogic/userfile.h"
#include "tfprefs/account.h"
#include "ui/app.h"
#include "win/file.h"
#include "win/lock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/text.h"

namespace tfvote {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string kept_lines_path() {
    std::string folder = get_user_folder();
    return folder.empty() ? std::string() : folder + kept_lines_file;
}

std::string new_line_key(std::uint32_t serial) {
    char key[sizeof(VoteLine::key)];
    std::snprintf(key, sizeof key, "%x-%llx-%x", static_cast<unsigned>(getpid()),
                  static_cast<unsigned long long>(std::time(nullptr)), serial);
    return key;
}

namespace {

// An account as one word of the file: its bytes outside "!" to "~", and
// "%", as %XX.
std::string account_word(std::string_view account) {
    std::string out;
    for (unsigned char c : account) {
        if (c > ' ' && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

bool account_of_word(std::string_view word, std::string& account) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        if (i + 2 >= word.size()) return false;
        unsigned v = 0;
        for (std::size_t j = i + 1; j <= i + 2; ++j) {
            const char c = word[j];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out += static_cast<char>(v);
        i += 2;
    }
    if (out.empty() || out.size() > account_max) return false;
    account = std::move(out);
    return true;
}

}  // namespace

std::string kept_line_text(const VoteLine& l) {
    const VoteEntry& e = l.entry;
    char text[256];
    std::snprintf(text, sizeof text, "%s %.12s %d %d %d %d %d %d %d %d %d %d %d %d", l.key, l.racecode, e.date, e.kai,
                  e.nichi, e.race, e.place, e.kind, e.first, e.second, e.third, e.units, e.odds, e.upper);
    // A line that names no account is written as an older file has it.
    return l.account.empty() ? std::string(text) : std::string(text) + " " + account_word(l.account);
}

bool parse_kept_line(std::string_view text, VoteLine& line) {
    std::istringstream in{std::string(text)};
    std::string key, racecode, account_text, more;
    long long v[12];
    if (!(in >> key >> racecode)) return false;
    for (long long& x : v)
        if (!(in >> x)) return false;
    if (key.size() >= sizeof line.key || racecode.size() != 12 || !all_digits(racecode)) return false;
    // The account (an older file's lines have none), and nothing after it.
    std::string account;
    if (in >> account_text && !account_of_word(account_text, account)) return false;
    if (in >> more) return false;
    // date, kai, nichi, race, place, kind, the numbers: what the list can
    // show; the units: what the vote dialog takes.
    const long long lo[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, INT_MIN, INT_MIN};
    const long long hi[12] = {99999999, 255, 255, 12, 9, 7, 18, 18, 18, unit_max, INT_MAX, INT_MAX};
    for (int i = 0; i < 12; ++i)
        if (v[i] < lo[i] || v[i] > hi[i]) return false;
    VoteLine l;
    std::memcpy(l.key, key.c_str(), key.size() + 1);
    std::memcpy(l.racecode, racecode.data(), 12);
    VoteEntry& e = l.entry;
    e.date = static_cast<std::int32_t>(v[0]);
    e.kai = static_cast<std::uint8_t>(v[1]);
    e.nichi = static_cast<std::uint8_t>(v[2]);
    e.race = static_cast<std::uint8_t>(v[3]);
    e.place = static_cast<std::uint8_t>(v[4]);
    e.kind = static_cast<std::uint8_t>(v[5]);
    e.first = static_cast<std::uint8_t>(v[6]);
    e.second = static_cast<std::uint8_t>(v[7]);
    e.third = static_cast<std::uint8_t>(v[8]);
    e.units = static_cast<std::int32_t>(v[9]);
    e.odds = static_cast<std::int32_t>(v[10]);
    e.upper = static_cast<std::int32_t>(v[11]);
    e.race_index = -1;
    l.state = LineState::unknown;
    l.account = std::move(account);
    line = std::move(l);
    return true;
}

std::string account_in_use() {
    tfprefs::BettingAccount account;
    // The INET-ID and the subscriber number alone: nothing is asked.
    if (tfprefs::account_for_login(nullptr, tfprefs::AccountNeeds::ids, account) != tfprefs::AccountFor::ready)
        return {};
    return account.inet_id;
}

bool of_other_account(const VoteLine& line, std::string_view account) {
    return !line.account.empty() && !account.empty() && line.account != account;
}

bool user_has_kept_lines() {
    const std::vector<VoteLine> lines = read_kept_lines(kept_lines_path());
    if (lines.empty()) return false;
    const std::string account = account_in_use();
    return std::any_of(lines.begin(), lines.end(), [&](const VoteLine& l) { return !of_other_account(l, account); });
}

KeptFile read_kept_file(const std::string& path) {
    KeptFile k;
    if (path.empty()) return k;
    // Never through a link, never waiting: a FIFO or a device in the file's
    // place would hold the program for ever (or read for ever).
    win::ReadRules rules;
    rules.max_bytes = kept_file_limit;
    std::string bytes;
    using Failure = win::FileRead::Failure;
    switch (win::read_guarded(win::to_fs_path(path), bytes, rules).failure) {
        case Failure::none: k.whole = KeptFile::Whole::ok; break;
        case Failure::missing: k.whole = KeptFile::Whole::missing; break;
        case Failure::link:
        case Failure::not_a_file: k.whole = KeptFile::Whole::not_regular; break;
        case Failure::too_large: k.whole = KeptFile::Whole::too_large; break;
        case Failure::unreadable: k.whole = KeptFile::Whole::unreadable; break;
    }
    int number = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string_view t(bytes.data() + at, end - at);
        at = end + 1;
        ++number;
        if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
        if (t.find_first_not_of(" \t") == std::string_view::npos) continue;
        VoteLine l;
        if (parse_kept_line(t, l)) k.lines.push_back(l);
        else k.refused.emplace_back(number, std::string(t));
    }
    return k;
}

std::vector<VoteLine> read_kept_lines(const std::string& path) { return read_kept_file(path).lines; }

namespace {

namespace fs = std::filesystem;

std::string file_text(const std::vector<VoteLine>& lines) {
    std::string out;
    for (const VoteLine& l : lines) out += kept_line_text(l) + "\r\n";
    return out;
}

// The file whole with these lines (0600, whatever it had), or no file;
// either synced with its folder.
bool write_kept(const fs::path& file, const std::vector<VoteLine>& lines) {
    std::error_code ec;
    if (lines.empty()) {
        const bool removed = fs::remove(file, ec);
        if (ec) return false;
        // Nothing removed, nothing to sync; a removal must reach the disk: a
        // file that stayed there would list booked bets as unknown again.
        return !removed || win::sync_folder(file.parent_path()) == 0;
    }
    return win::write_file_atomic(file, file_text(lines), ec, 0600, false);
}

// The first free name kvoteunk.bad, kvoteunk.bad1, ... beside the file.
template <class Make>
fs::path first_free_bad(const fs::path& file, Make make) {
    for (int i = 0; i < 1000; ++i) {
        fs::path bad = file.parent_path() / (file.stem().string() + ".bad" + (i ? std::to_string(i) : std::string()));
        if (make(bad)) return bad;
        if (errno != EEXIST) break;
    }
    return {};
}

// Sets aside, under the lock, what the file holds that was refused: the
// refused lines into a file of their own (the file keeps its other lines),
// or the whole file when nothing of it could be read. Where they went, or
// empty when they could not go (or nothing was to go).
fs::path set_aside(const fs::path& file, const KeptFile& k) {
    const bool whole = k.whole != KeptFile::Whole::ok && k.whole != KeptFile::Whole::missing;
    if (whole) {
        fs::path bad = first_free_bad(file, [&](const fs::path& name) {
            errno = win::rename_noreplace(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str());
            return errno == 0;
        });
        // Said moved only once the move is on the disk; else it goes back
        // under its name, as a cut would have left it.
        if (bad.empty() || win::sync_folder(file.parent_path()) == 0) return bad;
        if (win::rename_noreplace(AT_FDCWD, bad.c_str(), AT_FDCWD, file.c_str()) != 0) return bad;
        return {};
    }
    if (k.refused.empty()) return {};
    std::string bytes;
    for (const auto& r : k.refused) bytes += r.second + "\r\n";
    fs::path bad = first_free_bad(file, [&](const fs::path& name) {
        win::SaveFile::Options o;
        o.mode = 0600;
        o.keep_mode = false;
        o.replace = false;  // a name another program took first is left to it
        win::SaveFile f(name, o);
        if (f.write(bytes) && f.commit()) return true;
        // A copy not known to be on the disk is no place to say they went.
        if (f.in_place()) ::unlink(name.c_str());
        errno = f.error().value() == EEXIST ? EEXIST : EIO;
        return false;
    });
    if (bad.empty()) return {};
    if (!write_kept(file, k.lines)) {
        ::unlink(bad.c_str());
        return {};
    }
    return bad;
}

// A refused line as the message shows it: no control character, at most
// 80 bytes.
std::string shown(std::string_view t) {
    std::string s(t.substr(0, win::whole_chars(t, 80)));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s.size() < t.size() ? s + "…" : s;
}

// What was refused and where it went, in the user's words.
std::string refusal_text(const fs::path& file, const KeptFile& k, const fs::path& bad) {
    const std::string name = win::from_fs_path(file);
    std::string text;
    switch (k.whole) {
    case KeptFile::Whole::ok:
    case KeptFile::Whole::missing: {
        if (k.refused.empty()) return {};
        text = "結果不明の投票内容のファイル " + name + " に、読み込めない行が" + std::to_string(k.refused.size()) +
               "行ありました。\n";
        const std::size_t listed = std::min<std::size_t>(k.refused.size(), 10);
        for (std::size_t i = 0; i < listed; ++i)
            text += std::to_string(k.refused[i].first) + "行目：" + shown(k.refused[i].second) + "\n";
        if (listed < k.refused.size()) text += "ほか" + std::to_string(k.refused.size() - listed) + "行\n";
        text += bad.empty() ? "これらの行を移せませんでした。" : "これらの行は " + win::from_fs_path(bad) + " に移しました。";
        return text;
    }
    case KeptFile::Whole::not_regular:
        text = "結果不明の投票内容のファイル " + name + " は通常のファイルではないため、読み込みませんでした。\n";
        break;
    case KeptFile::Whole::too_large:
        text = "結果不明の投票内容のファイル " + name + " は大きすぎる（1MBを超える）ため、読み込みませんでした。\n";
        break;
    case KeptFile::Whole::unreadable:
        text = "結果不明の投票内容のファイル " + name + " を読み込めませんでした。\n";
        break;
    }
    text += bad.empty() ? "このファイルを移せませんでした。" : "このファイルは " + win::from_fs_path(bad) + " に移しました。";
    return text;
}

// The lines of the file that are not the caller's (their keys not among
// mine) nor another account's, which buy the same bet as one of lines.
std::vector<VoteLine> kept_twins(const std::vector<VoteLine>& file, const std::vector<const VoteLine*>& lines,
                                 const std::vector<std::string>& mine, std::string_view account) {
    std::vector<VoteLine> twins;
    for (const VoteLine& k : file) {
        if (std::find(mine.begin(), mine.end(), k.key) != mine.end()) continue;
        if (of_other_account(k, account)) continue;
        if (std::any_of(lines.begin(), lines.end(), [&](const VoteLine* l) { return same_bet(*l, k); }))
            twins.push_back(k);
    }
    return twins;
}

// The file's lock. Another program may hold it for a while (at most as
// long as a save waits): that wait runs on a thread of its own while the
// window's thread pumps in short slices, so the windows paint and answer
// the window manager's pings; meanwhile they take no input and run no
// command, timer or posted message (those wait for the end), so nothing
// changes what the caller is about to read and write.
std::unique_ptr<win::FileLock> kept_lock(const fs::path& file) {
    const fs::path lock_file = win::lock_file_of(file);
    auto lock = std::make_unique<win::FileLock>(lock_file, std::chrono::milliseconds(0));
    if (!lock->busy()) return lock;
    if (!ui::is_ui_thread() || !ui::Application::instance())
        return std::make_unique<win::FileLock>(lock_file, win::LockUse::save);
    lock.reset();
    struct Wait {
        std::mutex m;
        std::condition_variable done_cv;
        bool done = false;
        std::unique_ptr<win::FileLock> lock;
    };
    auto wait = std::make_shared<Wait>();
    std::thread waiter([wait, lock_file, limit = win::lock_wait(win::LockUse::save)] {
        auto l = std::make_unique<win::FileLock>(lock_file, limit);
        std::lock_guard g(wait->m);
        wait->lock = std::move(l);
        wait->done = true;
        wait->done_cv.notify_all();
    });
    constexpr std::chrono::milliseconds slice{10};
    ui::MessagePump pump({});
    for (;;) {
        pump.pump();
        std::unique_lock g(wait->m);
        if (wait->done_cv.wait_for(g, slice, [&] { return wait->done; })) break;
    }
    waiter.join();
    return std::move(wait->lock);
}

bool needs_setting_aside(const KeptFile& k) {
    return !k.refused.empty() || (k.whole != KeptFile::Whole::ok && k.whole != KeptFile::Whole::missing);
}

}  // namespace

TakenLines take_kept_lines(const std::string& path) {
    TakenLines t;
    KeptFile k = read_kept_file(path);
    if (needs_setting_aside(k)) {
        const fs::path file = win::to_fs_path(path);
        const std::unique_ptr<win::FileLock> lock = kept_lock(file);
        // Read again under the lock: another program may have saved since.
        if (lock->held()) k = read_kept_file(path);
        if (needs_setting_aside(k)) t.said = refusal_text(file, k, lock->held() ? set_aside(file, k) : fs::path());
    }
    t.lines = std::move(k.lines);
    return t;
}

KeptSave update_kept_lines(const std::string& path, const std::vector<VoteLine>& added,
                           const std::vector<std::string>& released, SendCheck* check, KeptHeld* held) {
    if (held) held->gone.clear();
    if (path.empty()) return KeptSave::failed;
    const bool adds = std::any_of(added.begin(), added.end(),
                                  [](const VoteLine& l) { return l.state == LineState::unknown && l.key[0]; });
    const fs::path file = win::to_fs_path(path);
    std::error_code ec;
    // No folder: no file to clear, and none to write unless lines are added.
    if (!adds && !fs::exists(file.parent_path(), ec)) return KeptSave::saved;
    if (make_parent_folder(path.c_str()) != 0) return KeptSave::failed;
    // Read, merged and written under the lock: a save of another program
    // in between would otherwise be lost.
    const std::unique_ptr<win::FileLock> lock = kept_lock(file);
    if (lock->busy()) return KeptSave::busy;
    if (!lock->held()) return KeptSave::failed;
    KeptFile k = read_kept_file(path);
    bool unknown_whole = false;
    if (needs_setting_aside(k)) {
        if (set_aside(file, k).empty()) return KeptSave::failed;  // nothing may be lost
        unknown_whole = k.whole != KeptFile::Whole::ok;
        if (unknown_whole) k.lines.clear();
    }
    // What another program kept since the caller last looked, read under
    // the lock: nothing is sent that the user has not agreed to buy twice.
    if (check) {
        std::vector<std::string> mine = check->mine;
        mine.insert(mine.end(), released.begin(), released.end());
        check->twins.clear();
        for (VoteLine& t : kept_twins(k.lines, check->sending, mine, check->account))
            if (std::find(check->agreed.begin(), check->agreed.end(), t.key) == check->agreed.end())
                check->twins.push_back(t);
        if (!check->twins.empty()) return KeptSave::twins;
    }
    std::vector<VoteLine> keep;
    auto known = [&](const char* key) {
        return std::any_of(keep.begin(), keep.end(), [&](const VoteLine& v) { return std::strcmp(v.key, key) == 0; });
    };
    auto is_released = [&](const std::string& key) {
        return std::find(released.begin(), released.end(), key) != released.end();
    };
    for (const VoteLine& l : k.lines)
        if (!is_released(l.key) && !known(l.key)) keep.push_back(l);
    std::vector<std::string> gone;
    if (held) {
        // Held lines the file no longer has were deleted or settled in
        // another program: they stay gone. Of a file nothing could be read
        // of, the caller's are the only ones known.
        for (const std::string& key : held->keys) {
            if (is_released(key) || known(key.c_str())) continue;
            const auto line =
                std::find_if(held->lines.begin(), held->lines.end(), [&](const VoteLine& l) { return key == l.key; });
            if (unknown_whole && line != held->lines.end()) keep.push_back(*line);
            else if (!unknown_whole) gone.push_back(key);
        }
    }
    for (const VoteLine& l : added)
        if (l.state == LineState::unknown && l.key[0] && !known(l.key)) keep.push_back(l);
    if (!write_kept(file, keep)) return KeptSave::failed;
    if (held) held->gone = std::move(gone);
    return KeptSave::saved;
}

bool may_close_with_kept_lines(void* owner) {
    // Another account's lines are that account's to check.
    if (!user_has_kept_lines()) return true;
    // One caption for the close of every program of the suite.
    const std::string caption = suite_name;
    return win::message_box(owner,
                            "結果不明の投票があります。投票が受け付けられたかどうかを投票サービスの照会画面で"
                            "確認してください。\nこれらの投票内容は次に投票ダイアログを開いたときにも表示されます。\n"
                            "終了しますか？",
                            caption, win::mb_yesno | win::mb_iconwarning | win::mb_defbutton2) == win::id_yes;
}

}  // namespace tfvote
