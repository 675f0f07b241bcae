// Bet-list files: the writer, the reader and where relative names go.
#include "tfbets/kmi.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tfbets/betcode.h"
#include "tflogic/userfile.h"
#include "win/file.h"
#include "win/path.h"
#include "win/text.h"

namespace tfbets {
namespace {

// Reads and writes bet-list files with one bet code a line. Writing resolves the name, builds the
// bytes and replaces the file in one step; reading loads the whole file, then passes its codes to
// a sink in batches of neighbouring lines for the same race. Codes that do not parse are skipped
// in both directions, but the reader counts them and names the first line refused. Failures end in
// a message box, except in split_kmi, which just reports them in its result.
bool absolute_name(std::string_view name) {
    // A drive letter alone does not make a name absolute: C:\list passes, but C:list does not.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);
    return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

}  // namespace

std::string kmi_path(std::string_view name) {
    if (name.empty()) return {};
    if (absolute_name(name)) return std::string(name);
    // The user's files, not the programs': a relative name goes after the
    // user's folder.
    std::string folder = get_user_folder();
    // An empty path tells the reader and the writer that there is no place for the file.
    if (folder.empty()) return {};
    // Nothing is put between the two parts, so the folder must bring its own separator.
    return folder + std::string(name);
}

std::string bare_name(std::string_view name) {
    // Separators are found character by character: a trail byte may be 0x5C.
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size();) {
        int n = win::char_len(name.data() + i, name.data() + name.size());
        // The start moves past each separator, so the last one wins: C:\bets\a.kmi gives a.kmi. A
        // colon counts just in second position.
        if (n == 1 && (name[i] == '\\' || name[i] == '/' || (i == 1 && name[i] == ':'))) start = i + 1;
        i += static_cast<std::size_t>(n);
    }
    return std::string(name.substr(start));
}

std::string kmi_bytes(std::span<const std::string> codes, unsigned kinds, KmiOrder order) {
    std::string out;
    if (order == KmiOrder::as_given) {
        for (const std::string& code : codes) {
            auto bet = parse_betcode(code);
            // Bit k of kinds admits kind k, so 0x05 lets kinds 0 and 2 through.
            if (!bet || !(kinds & (1u << bet->kind))) continue;
            // Parsing serves as a check here; the text written is the caller's own, cut after the
            // stake.
            out.append(code, 0, std::min(code.size(), staked_code_size));
            out += "\r\n";
        }
        return out;
    }
    // One pass per kind groups the output by kind, and the codes of a kind keep their given order.
    for (int kind = 0; kind < kind_count; ++kind) {
        if (!(kinds & (1u << kind))) continue;
        for (const std::string& code : codes) {
            auto bet = parse_betcode(code);
            if (!bet || bet->kind != kind) continue;
            // The code is built anew from its fields, so a stake of 0000 is dropped here, unlike
            // in the other order.
            out += make_betcode(*bet);
            out += "\r\n";
        }
    }
    return out;
}

bool write_kmi(std::string_view name, std::span<const std::string> codes, const KmiBox& box, unsigned kinds,
               KmiOrder order) {
    std::string path = kmi_path(name);
    bool written = false;
    if (!path.empty()) {
        std::filesystem::path fs = win::to_fs_path(path);
        std::error_code ec;
        // The user's folder of a new user may not be there yet.
        if (!absolute_name(name)) std::filesystem::create_directories(fs.parent_path(), ec);
        // Folder creation is not judged separately; the result of the write decides. A list with
        // no matching code still writes an empty file.
        written = win::write_file_atomic(fs, kmi_bytes(codes, kinds, order), ec);
    }
    if (!written) win::message_box(box.owner, kmi_create_failed, box.caption, box.flags);
    return written;
}

KmiRead split_kmi(std::string_view bytes, const BatchSink& sink, int code_limit) {
    KmiRead result;
    // A slot for every line that can hold a code (or for the limit's codes).
    std::size_t lines = 1;
    // Starts from one because the last line may have no newline.
    for (char c : bytes) lines += c == '\n' ? 1 : 0;
    // An accepted line has at least code_size bytes, so a file of mere newlines does not claim a
    // slot for each. The count must not fall short, since the push below does not look at its
    // result.
    lines = std::min(lines, bytes.size() / code_size + 1);
    if (code_limit > 0) lines = std::min(lines, static_cast<std::size_t>(code_limit));
    BetSlots slots(static_cast<int>(std::min<std::size_t>(lines, INT_MAX)));
    if (!slots.ok()) {
        result.status = KmiRead::no_memory;
        return result;
    }
    // Twelve zeros are no valid race code, so the first accepted line differs from the key and
    // sets it.
    std::string key(12, '0');
    auto flush = [&] {
        if (slots.size() == 0) return;
        // The slots are wiped right after the call, so the sink must take what it needs before it
        // returns.
        sink(slots.data(), slots.size());
        ++result.batches;
        result.codes += slots.size();
        slots.clear();
    };
    int number = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Counts codes already handed over and those still waiting. Lines past the limit are not
        // examined, so they are not counted as refused either.
        if (code_limit > 0 && result.codes + slots.size() >= code_limit) break;
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        // Blank lines count too, so the number reported matches the line in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() > kmi_line_keep) line = line.substr(0, kmi_line_keep);
        auto bet = parse_betcode(line);
        if (!bet) {
            if (result.refused++ == 0) result.first_refused = number;
            continue;
        }
        // A change of race ends the batch before the new code is stored. Races A, A, B, A make
        // three batches, as a returning race is not merged.
        if (line.compare(0, 12, key) != 0) {
            flush();
            key.assign(line.substr(0, 12));
        }
        // The sink gets the rebuilt code, without any trailing text from the line.
        slots.push(make_betcode(*bet));
    }
    // The last race has no following line to push it out.
    flush();
    return result;
}

KmiRead read_kmi(std::string_view name, const BatchSink& sink, int code_limit, void* owner) {
    std::string caption = bare_name(name);
    std::string path = kmi_path(name);
    std::string bytes;
    bool readable = false;
    if (!path.empty()) {
        // A file the user names may be a link; a FIFO, a device or a file
        // past the bound is never read.
        win::ReadRules rules;
        rules.max_bytes = kmi_max_bytes;
        rules.link_allowed = true;
        // A zero byte anywhere makes the file count as unreadable, and the sink is then not
        // called.
        readable = win::read_guarded(win::to_fs_path(path), bytes, rules) && bytes.find('\0') == std::string::npos;
    }
    if (!readable) {
        win::message_box(owner, kmi_open_failed, caption, win::mb_ok | win::mb_iconwarning);
        KmiRead failed;
        failed.status = KmiRead::open_failed;
        return failed;
    }
    KmiRead result = split_kmi(bytes, sink, code_limit);
    // By this time the sink has the accepted codes; a warning about refused lines does not take
    // them back.
    if (result.status == KmiRead::no_memory) {
        win::message_box(owner, kmi_no_memory, "エラー", win::mb_ok | win::mb_iconerror);
    } else if (result.refused > 0) {
        char text[128];
        if (result.refused == 1) std::snprintf(text, sizeof text, kmi_refused_line, result.first_refused);
        else std::snprintf(text, sizeof text, kmi_refused_lines, result.refused, result.first_refused);
        win::message_box(owner, text, caption, win::mb_ok | win::mb_iconwarning);
    }
    return result;
}

}  // namespace tfbets
