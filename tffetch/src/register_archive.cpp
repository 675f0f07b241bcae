// One archive's registration: the table of member kinds, the older members
// converted, the members put in the order of their kinds and each handed to
// the registration of its kind.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "line_format.h"
#include "registration.h"
#include "storage_failure.h"
#include "tffetch/convert.h"
#include "tflogic/race.h"
#include "tflogic/reghistory.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_storage.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;

namespace tffetch {

// Takes one archive from its listing to the databases. register_archive lists it and goes through
// register_listed, which shares handle_listed with feed_listed: file names are collected,
// unpacked, converted if older, given a kind, sorted, then passed to register_member or
// feed_member. The kind in this table decides both the order (ascending) and, through
// zol_register_kind, the number the importer is called with. The horse records are read twice, as
// kind 5 and then as kind 6, so their file must outlive the first pass. Scans of the table stop at
// the row of kind 0.
const ZolFileKind zol_file_kinds[zol_file_kind_count + 1] = {
    {"zol_kyu.zq3", "zol_kyu.zq2", 1},    {"zol_kis.zq3", "zol_kis.zq2", 2},
    {"zol_syu.zq3", "zol_syu.zq2", 3},    {"zol_ket.zq3", "zol_ket.zq2", 4},
    {"zol_uma.zq3", "zol_uma.zq2", 5},    {"zol_uma2.zq3", "zol_uma2.zq2", 6},
    {"zol_den1.zq3", "zol_den1.zq2", 7},  {"zol_den2.zq3", "zol_den2.zq2", 8},
    {"zol_sei1.zq3", "zol_sei1.zq2", 9},  {"zol_sei2.zq3", "zol_sei2.zq2", 10},
    {"zol_ods.zq3", "zol_ods.zq2", 11},   {"zol_kod.zq3", "zol_kod.zq2", 12},
    {"zol_com1.zq3", "zol_com1.zq2", 13}, {"zol_tok1.zq3", "zol_tok1.zq2", 14},
    {"zol_tok2.zq3", "zol_tok2.zq2", 15}, {"zol_ket5.zq3", "", 16},
    {"zol_sei3.zq3", "", 17},             {"zol_ods2.zq3", "", 18},
    {"zol_kod2.zq3", "", 19},             {"zol_kod3.zq3", "", 20},
    // The code files, our addition: an archive may carry newer texts of the
    // places, conditions, coats and the like than the files we ship.
    {"basyo.txt", "", 21},                {"jyoken.txt", "", 22},
    {"jyohuka.txt", "", 23},              {"umaki.txt", "", 24},
    {"keiro.txt", "", 25},                {"kessyu.txt", "", 26},
    {"santi.txt", "", 27},
    {"qvd_cal.zq3", "", 100},             {"", "", 0},
};

namespace {

void remove_file(const std::string& folder, const std::string& name) {
    discard_file(win::to_fs_path(folder + "\\" + name));
}

}  // namespace

// The table's kinds follow the registration order, while register_zol is called with a different
// numbering, so the two must not be mixed. A kind without a case, 0 included, gives -1.
int zol_register_kind(int member_kind) {
    switch (member_kind) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 1;
        case 4: return 6;
        case 5: return 0;
        case 6: return 9;
        case 7: return 5;
        case 8: return 12;
        case 9: return 4;
        case 10: return 8;
        case 11: return 7;
        case 12: return 10;
        case 13: return 13;
        case 14: return 14;
        case 15: return 15;
        case 16: return 27;
        case 17: return 23;
        case 18: return 24;
        case 19: return 25;
        case 20: return 26;
        // The code files keep their sequence, moved down by 5: 21 becomes 16 and 27 becomes 22,
        // the numbers the other cases leave free between 15 and 23.
        case 21: case 22: case 23: case 24: case 25: case 26: case 27: return member_kind - 5;
        case 100: return 11;
        default: return -1;
    }
}

namespace {

const char* const kNoValidFile = "%sﾌｧｲﾙ内には有効なﾌｧｲﾙは存在しません";
const char* const kNotUnpacked = "%sﾌｧｲﾙは展開されませんでした";
// The first %s takes a folder, the second the system's error text. Here the folder is the parent
// that was to hold the work folder; in the next text it is the work folder itself.
const char* const kNoScratchFolder = "一時フォルダ %s に作業フォルダを作成できませんでした。[%s]";
const char* const kScratchUnwritable = "作業フォルダ %s に書き込めませんでした。[%s]";

}  // namespace

// Compares with the newer names only, so a *.zq2 name gives 0, as an unknown one does. Conversion
// therefore has to come before this lookup.
int zol_member_kind(const std::string& name) {
    for (int i = 0; zol_file_kinds[i].kind != 0; ++i)
        if (same_nocase(name, zol_file_kinds[i].newer)) return zol_file_kinds[i].kind;
    return 0;
}

// member is changed in place for the horse records' second pass, so the caller's later failure
// line names the file that was really read.
int register_member(int kind, const char* archive, const char* folder, std::string& member,
                    ProgressCb progress, MessageCb message) {
    if (same_nocase(member, "zol_uma2.zq3")) member = "zol_uma.zq3";
    std::string dir = folder ? folder : "";
    std::string path = dir;
    // An empty folder gets a separator too, so the path becomes "\" followed by the member's name.
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += member;
    if (message)
        message(line_format("    %s内の%sファイルの登録を開始します。", file_part(archive ? archive : "").c_str(),
                       member.c_str())
                    .c_str());
    int r = register_zol(zol_register_kind(kind), path.c_str(), progress);
    // These two kinds also feed the prediction database, but only after their own registration
    // succeeded. The feeder reads the same file, so this must stay ahead of the discard below. A
    // negative feeder result replaces r; any other leaves r as it was.
    if (r >= 0 && kind == 6) {
        int fed = ZQB_RegisterUmaToYosou(path.c_str());
        if (fed < 0) r = fed;
    } else if (r >= 0 && kind == 10) {
        int fed = ZQB_RegisterSei2ToYosou(path.c_str(), get_race2code_ph);
        if (fed < 0) r = fed;
    }
    // Kind 5 leaves zol_uma.zq3 in place because the kind 6 entry reads it next and then discards
    // it. Other kinds discard their file even when registration failed.
    if (kind != 5) discard_file(win::to_fs_path(path));
    if (message) message("    登録は終了しました。");
    return r;
}

namespace {

// The prediction rows of one member fed again (kind 6, the horse records'
// second pass, reads zol_uma.zq3; kind 10 the results 2), the file removed.
int feed_member(int kind, const std::string& folder, std::string& member) {
    if (kind == 6) member = "zol_uma.zq3";
    const std::string path = folder + "\\" + member;
    const int r =
        kind == 6 ? ZQB_RegisterUmaToYosou(path.c_str()) : ZQB_RegisterSei2ToYosou(path.c_str(), get_race2code_ph);
    discard_file(win::to_fs_path(path));
    return r;
}

// register_listed, or only the members that feed the prediction database
// (feed_only), fed to it alone.
int handle_listed(const std::string& arc, const lha::Result& listed, const RunFolder* work,
                  const std::function<lha::Result(const std::string& folder)>& unpack, ProgressCb progress,
                  MessageCb message, bool feed_only) {
    // Taken before anything is unpacked or registered, and handed to tell_storage_failure if a
    // member fails.
    const unsigned long long storage_mark = zqb_storage_mark();
    auto fail = [&](const char* text, bool with_box) {
        std::string line = line_format(text, arc.c_str());
        if (with_box) box(line, "Error", win::mb_iconinformation);
        if (message) message(line.c_str());
        return -1;
    };

    struct Entry {
        std::string name;
        int kind = 0;
    };
    // Kinds stay 0 until after conversion, since converting changes the names they are looked up
    // by.
    std::vector<Entry> members;
    bool older = false;
    if (listed)
        for (const lha::Member& m : listed.members) {
            if (m.is_folder) continue;
            members.push_back({file_part(m.name), 0});
            if (lha::match("*.zq2", members.back().name)) older = true;
        }
    // A failed listing ends here as well, having added no members. work and unpack have not been
    // touched yet, which is why register_archive may pass a null folder and an empty function for
    // an archive without files.
    if (members.empty()) return fail(kNoValidFile, true);

    // A folder of our own for the members, removed with them. A scratch
    // folder that cannot be made or written (read-only, full) is named with
    // the system's words.
    auto not_unpacked = [&](const std::string& why) {
        const std::string line = line_format(kNotUnpacked, arc.c_str());
        box(line + "\n" + why, "Error", win::mb_iconinformation);
        if (message) {
            message(line.c_str());
            message(why.c_str());
        }
        return -1;
    };
    if (!work) return fail(kNotUnpacked, true);
    if (!work->ok())
        return not_unpacked(line_format(kNoScratchFolder, win::from_fs_path(staging_parent()).c_str(),
                                        std::strerror(work->error())));
    const std::string folder = win::from_fs_path(work->path());
    if (const lha::Result r = unpack(folder); !r) {
        // Only a write failure that carries a system error can name its cause; other unpacking
        // failures get the general text.
        if (r.status != lha::Status::write_failed || r.sys_errno == 0) return fail(kNotUnpacked, true);
        return not_unpacked(line_format(kScratchUnwritable, folder.c_str(), std::strerror(r.sys_errno)));
    }
    stop_point("unpacked");

    // One *.zq2 member puts the whole archive on this path: a member that matches no older name in
    // the table is removed, a newer file lying beside it included.
    if (older) {
        std::vector<Entry> converted;
        for (const Entry& m : members) {
            const ZolFileKind* row = nullptr;
            // Rows from kind 16 on have an empty older name and are passed over.
            for (int i = 0; zol_file_kinds[i].kind != 0 && !row; ++i)
                if (zol_file_kinds[i].older[0] && same_nocase(m.name, zol_file_kinds[i].older)) row = &zol_file_kinds[i];
            if (!row) {
                remove_file(folder, m.name);
                continue;
            }
            if (message) message(line_format("%s->%s変換", m.name.c_str(), row->newer).c_str());
            // A nonzero answer means converted. A failure drops this member alone, and the rest go
            // on.
            int ok = convert_zq2_file(-1, (folder + "\\" + m.name).c_str(), (folder + "\\" + row->newer).c_str());
            remove_file(folder, m.name);
            if (ok)
                converted.push_back({row->newer, 0});
            else if (message)
                message("失敗しました。");
        }
        members.swap(converted);
    }

    bool horse = false;
    for (Entry& m : members) {
        m.kind = zol_member_kind(m.name);
        if (m.kind == 5) horse = true;
    }
    // The second pass has no file of its own; the entry exists to run kind 6, and register_member
    // or feed_member turns its name back into zol_uma.zq3.
    if (horse) members.push_back({"zol_uma2.zq3", 6});
    // Sorts by kind, ascending, so kind 5 comes before the kind 6 that needs its file. Kinds 10,
    // 5, 0, 6 end as 0, 5, 6, 10. Writing i + 1 < size() keeps an empty list from wrapping below
    // zero.
    for (size_t i = 0; i + 1 < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j)
            if (members[j].kind < members[i].kind) std::swap(members[i], members[j]);

    // The feeders report through the callbacks of the last registration
    // call, which a kind no importer takes installs, registering nothing.
    if (feed_only) ZQB_register(-1, "", progress, nullptr);
    for (Entry& m : members) {
        const bool feeds = m.kind == 6 || m.kind == 10;
        // Unknown members are removed unread. When only feeding, so are those that feed nothing,
        // except kind 5, whose file the second pass still needs.
        if (m.kind == 0 || (feed_only && !feeds && m.kind != 5)) {
            remove_file(folder, m.name);
            continue;
        }
        if (feed_only && !feeds) continue;  // the horse records, read by their second pass
        int r = feed_only ? feed_member(m.kind, folder, m.name)
                          : register_member(m.kind, arc.c_str(), folder.c_str(), m.name, progress, message);
        // The first failure ends the archive: later members are not tried, and nothing here takes
        // back those already registered.
        if (r < 0) {
            if (message)
                message(line_format("%s内のﾌｧｲﾙ%sの登録に失敗しました[code=%d]", arc.c_str(), m.name.c_str(),
                               ZQB_GetLastError())
                            .c_str());
            // The message callback may be null, so it is wrapped in a check before being lent out.
            tell_storage_failure(
                storage_mark, [&](const std::string& t) { if (message) message(t.c_str()); },
                box);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int register_listed(const std::string& arc, const lha::Result& listed, const RunFolder* work,
                    const std::function<lha::Result(const std::string& folder)>& unpack, ProgressCb progress,
                    MessageCb message) {
    return handle_listed(arc, listed, work, unpack, progress, message, false);
}

int feed_listed(const std::string& arc, const lha::Result& listed, const RunFolder* work,
                const std::function<lha::Result(const std::string& folder)>& unpack, ProgressCb progress,
                MessageCb message) {
    return handle_listed(arc, listed, work, unpack, progress, message, true);
}

int register_archive(const char* archive, ProgressCb progress, MessageCb message) {
    const std::string arc = archive ? archive : "";
    lha::Result listed = lha::list(arc);
    // The folder is made only for an archive that lists a file.
    if (!lists_a_file(listed)) return register_listed(arc, listed, nullptr, {}, progress, message);
    // Lives until register_listed has returned, so the unpacked members stay available throughout
    // the registration.
    RunFolder work(staging_parent(), staging_prefix);
    return register_listed(
        arc, listed, &work, [&](const std::string& folder) { return unpack_all(arc, folder); }, progress, message);
}

}  // namespace tffetch
