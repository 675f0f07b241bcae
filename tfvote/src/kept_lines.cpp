// Vote lines whose outcome is unknown, kept in the user's folder.
#include "tfvote/kept_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tflogic/userfile.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"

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

std::string kept_line_text(const VoteLine& l) {
    const VoteEntry& e = l.entry;
    char text[256];
    std::snprintf(text, sizeof text, "%s %.12s %d %d %d %d %d %d %d %d %d %d %d %d", l.key, l.racecode, e.date, e.kai,
                  e.nichi, e.race, e.place, e.kind, e.first, e.second, e.third, e.units, e.odds, e.upper);
    return text;
}

bool parse_kept_line(std::string_view text, VoteLine& line) {
    std::istringstream in{std::string(text)};
    std::string key, racecode;
    long long v[12];
    if (!(in >> key >> racecode)) return false;
    for (long long& x : v)
        if (!(in >> x)) return false;
    if (key.size() >= sizeof line.key || racecode.size() != 12 || !all_digits(racecode)) return false;
    // date, kai, nichi, race, place, kind, the numbers: what the list can show.
    const long long lo[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, INT_MIN, INT_MIN, INT_MIN};
    const long long hi[12] = {99999999, 255, 255, 12, 9, 7, 18, 18, 18, INT_MAX, INT_MAX, INT_MAX};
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
    line = l;
    return true;
}

std::vector<VoteLine> read_kept_lines(const std::string& path) {
    std::vector<VoteLine> out;
    if (path.empty()) return out;
    std::ifstream in(win::to_fs_path(path), std::ios::binary);
    for (std::string t; std::getline(in, t);) {
        if (!t.empty() && t.back() == '\r') t.pop_back();
        VoteLine l;
        if (parse_kept_line(t, l)) out.push_back(l);
    }
    return out;
}

bool update_kept_lines(const std::string& path, const std::vector<VoteLine>& lines,
                       const std::vector<std::string>& released) {
    if (path.empty()) return false;
    std::vector<VoteLine> keep;
    auto known = [&](const char* key) {
        return std::any_of(keep.begin(), keep.end(), [&](const VoteLine& k) { return std::strcmp(k.key, key) == 0; });
    };
    for (const VoteLine& l : read_kept_lines(path))
        if (std::find(released.begin(), released.end(), l.key) == released.end() && !known(l.key)) keep.push_back(l);
    for (const VoteLine& l : lines)
        if (l.state == LineState::unknown && l.key[0] && !known(l.key)) keep.push_back(l);
    const std::filesystem::path file = win::to_fs_path(path);
    std::error_code ec;
    if (keep.empty()) {
        std::filesystem::remove(file, ec);
        return !ec;
    }
    if (make_parent_folder(path.c_str()) != 0) return false;
    // Written beside and put in place whole: a failure leaves the old file.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const VoteLine& l : keep) out << kept_line_text(l) << "\r\n";
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (!ec) return true;
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return false;
}

bool may_close_with_kept_lines(void* owner) {
    if (read_kept_lines(kept_lines_path()).empty()) return true;
    std::string caption = ui::Application::instance() ? ui::Application::instance()->name() : std::string();
    return win::message_box(owner,
                            "結果不明の投票があります。投票が受け付けられたかどうかを投票サービスの照会画面で"
                            "確認してください。\nこれらの投票内容は次に投票ダイアログを開いたときにも表示されます。\n"
                            "終了しますか？",
                            caption, win::mb_yesno | win::mb_iconwarning | win::mb_defbutton2) == win::id_yes;
}

}  // namespace tfvote
