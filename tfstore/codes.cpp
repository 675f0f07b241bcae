// The code tables: the built-in rows and the registration of code files.
#include "codes.h"

#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <odbc/odbc.h>
#include <win/path.h>
#include <win/text.h>

#include "code_file.h"
#include "schema_stmt.h"
#include "tfbase/system.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace tfstore {
namespace {

constexpr CodeRow kZQSEIBET[] = {{"0", "牡"}, {"1", "牝"}, {"2", "セン"}};
constexpr CodeRow kZQYOUBI1[] = {{"1", "祝日"}, {"2", "振替休日"}, {"3", "国民の休日"}};
constexpr CodeRow kZQYOUBI2[] = {{"1", "土"}, {"2", "日"}, {"3", "月"}, {"4", "火"}, {"5", "水"}, {"6", "木"}, {"7", "金"}};
constexpr CodeRow kZQCYUTI[] = {{"0", "中央"}, {"1", "南関東"}, {"2", "その他の公営"}, {"3", "道営"}, {"4", "外国"}};
constexpr CodeRow kZQIPNTOK[] = {{"0", "一般"}, {"1", "特別"}, {"2", "準重賞"}, {"3", "重賞"}};
constexpr CodeRow kZQHIRSYO[] = {{"0", "平地"}, {"1", "障害"}};
constexpr CodeRow kZQGRADE[] = {{"0", "G1"}, {"1", "G2"}, {"2", "G3"}, {"3", "JG1"}, {"4", "JG2"}, {"5", "JG3"}};
constexpr CodeRow kZQBEBAHN[] = {{"00", "別定"}, {"01", "馬齢"}, {"02", "ハンデ"}, {"03", "定量"}, {"04", "規定"}};
constexpr CodeRow kZQJYOHUKA2[] = {{"1", "○指定"}, {"2", "○特指"}, {"3", "□指定"}, {"4", "○指"}};
constexpr CodeRow kZQNSEIGEN[] = {{"0", "サラ障害"}, {"1", "サラ2歳"}, {"2", "サラ3歳"}, {"3", "サラ3歳以上"}, {"4", "サラ4歳以上"}, {"5", "アラブ2歳"}, {"6", "アラブ3歳"}, {"7", "アラブ3歳以上"}, {"8", "サラ障害3歳以上"}, {"9", "サラ障害4歳以上"}, {"A", "アラブ4歳以上"}, {"B", "サラ4歳"}, {"C", "アラブ4歳"}, {"K", "サラ系"}};
constexpr CodeRow kZQJYONS[] = {{"0", "2歳"}, {"1", "3歳"}, {"2", "4歳"}, {"3", "3,4,5歳"}, {"4", "4,5,6歳"}, {"5", "3歳以上"}, {"6", "4歳以上"}, {"7", "3,4歳"}, {"8", "4,5歳"}};
constexpr CodeRow kZQIJYOIKA[] = {{"0", "以上"}, {"1", "以下"}, {"2", "～"}, {"3", "未満"}, {"4", "・"}, {"5", "以上"}, {"6", "以下"}, {"7", "未満"}};
constexpr CodeRow kZQDASHIBA[] = {{"0", "ダート"}, {"1", "芝"}};
constexpr CodeRow kZQUSA[] = {{"0", "右"}, {"1", "左"}, {"2", "直線"}};
constexpr CodeRow kZQUTISOTO[] = {{"0", "内"}, {"1", "外"}, {"2", "外→内"}, {"3", "タスキ"}, {"4", "大障害"}, {"5", "内2週"}, {"6", "内→外"}};
constexpr CodeRow kZQCOURSE[] = {{"0", "A"}, {"1", "B"}, {"2", "C"}, {"3", "D"}, {"4", "A1"}, {"5", "A2"}};
constexpr CodeRow kZQPACE[] = {{"0", "H"}, {"1", "M"}, {"2", "S"}};
constexpr CodeRow kZQTENKI[] = {{"0", "晴"}, {"1", "曇"}, {"2", "雨"}, {"3", "小雨"}, {"4", "雪"}, {"5", "風"}};
constexpr CodeRow kZQBABA[] = {{"0", "良"}, {"1", "稍"}, {"2", "重"}, {"3", "不良"}};
constexpr CodeRow kZQKMID1[] = {{"1", "逆"}, {"2", "1週"}, {"3", "逆1週"}, {"4", "2週"}};
constexpr CodeRow kZQKMID2[] = {{"00", "スタンド前"}, {"01", "向正面"}, {"02", "2角"}, {"03", "3角"}, {"04", "4角"}, {"05", "タスキ"}, {"06", "バンケット"}, {"07", "水濠"}, {"08", "大竹柵"}, {"09", "大土塁"}, {"10", "赤レンガ"}, {"11", "発馬"}, {"12", "1角"}, {"13", "大いけ垣"}};
constexpr CodeRow kZQBYOSO[] = {{"0", "◎"}, {"1", "○"}, {"2", "▲"}, {"3", "△"}, {"4", "×"}};
constexpr CodeRow kZQCYAKFUK[] = {{"31", "落馬"}, {"32", "失格"}, {"33", "中止"}, {"34", "取消"}, {"35", "除外"}, {"36", "降着"}, {"37", "繰上げ"}};
constexpr CodeRow kZQTKESIF[] = {{"1", "出走取消"}, {"2", "出走除外"}, {"3", "競走除外"}, {"4", "競走中止"}, {"5", "放馬"}, {"6", "発走除外"}};
constexpr CodeRow kZQCYAKUS2[] = {{"0", "ハナ"}, {"1", "アタマ"}, {"2", "クビ"}, {"3", "1/2"}, {"4", "1/4"}, {"5", "3/4"}, {"7", "大差"}, {"8", "同着"}};
constexpr CodeRow kZQITID4[] = {{"0", "最内"}, {"1", "内"}, {"2", "中"}, {"3", "外"}, {"4", "大外"}};
constexpr CodeRow kZQTKYAJIR[] = {{"1", "一変"}, {"2", "平行"}, {"3", "下降"}, {"4", "良化"}, {"5", "下降気味"}};
constexpr CodeRow kZQTOUZAI[] = {{"1", "西"}, {"2", "東"}, {"3", "招待"}};
constexpr CodeRow kZQRTMKMM[] = {{"1", "栗東"}, {"2", "美浦南"}, {"3", "美浦北"}};
constexpr CodeRow kZQTKYO[] = {{"1", "短"}, {"2", "中"}, {"3", "長"}};
constexpr CodeRow kZQKOUSETU[] = {{"1", "◎"}, {"2", "○"}, {"3", "△"}};
constexpr CodeRow kZQSHIKAKU[] = {{"0", "資格なし"}, {"1", "平・障"}, {"2", "平地"}, {"3", "障害"}};
constexpr CodeRow kZQDELFLG[] = {{"0", "現役"}, {"1", "抹消"}, {"2", "引退"}};
constexpr CodeRow kZQYUNYUF[] = {{"1", "日本馬"}, {"2", "持込馬"}, {"3", "輸入馬"}, {"4", "招待馬"}, {"5", "外国馬"}};

constexpr CodeTable kBuiltin[] = {
    {"ZQSEIBET", "SEIBET", 1, kZQSEIBET},
    {"ZQYOUBI1", "YOUBI1", 1, kZQYOUBI1},
    {"ZQYOUBI2", "YOUBI2", 1, kZQYOUBI2},
    {"ZQCYUTI", "CYUTI", 1, kZQCYUTI},
    {"ZQIPNTOK", "IPNTOK", 1, kZQIPNTOK},
    {"ZQHIRSYO", "HIRSYO", 1, kZQHIRSYO},
    {"ZQGRADE", "GRADE", 1, kZQGRADE},
    {"ZQBEBAHN", "BEBAHNCD", 2, kZQBEBAHN},
    {"ZQJYOHUKA2", "JYOHUK2", 1, kZQJYOHUKA2},
    {"ZQNSEIGEN", "NSEIGEN", 1, kZQNSEIGEN},
    {"ZQJYONS", "JYONS", 1, kZQJYONS},
    {"ZQIJYOIKA", "IJYOIKA", 1, kZQIJYOIKA},
    {"ZQDASHIBA", "DASHIBA", 1, kZQDASHIBA},
    {"ZQUSA", "USA", 1, kZQUSA},
    {"ZQUTISOTO", "UTISOTO", 1, kZQUTISOTO},
    {"ZQCOURSE", "COURSE", 1, kZQCOURSE},
    {"ZQPACE", "PACE", 1, kZQPACE},
    {"ZQTENKI", "TENKI", 1, kZQTENKI},
    {"ZQBABA", "BABA", 1, kZQBABA},
    {"ZQKMID1", "KMID1", 1, kZQKMID1},
    {"ZQKMID2", "KMID2", 2, kZQKMID2},
    {"ZQBYOSO", "BYOSO", 1, kZQBYOSO},
    {"ZQCYAKFUK", "CYAKFUK", 2, kZQCYAKFUK},
    {"ZQTKESIF", "TKESIF", 1, kZQTKESIF},
    {"ZQCYAKUS2", "CYAKUS2", 1, kZQCYAKUS2},
    {"ZQITID4", "ITID4", 1, kZQITID4},
    {"ZQTKYAJIR", "TKYAJIR", 1, kZQTKYAJIR},
    {"ZQTOUZAI", "TOUZAI", 1, kZQTOUZAI},
    {"ZQRTMKMM", "RTMKMM", 1, kZQRTMKMM},
    {"ZQTKYO", "TKYO", 1, kZQTKYO},
    {"ZQKOUSETU", "KOUSETU", 1, kZQKOUSETU},
    {"ZQSHIKAKU", "SHIKAKU", 1, kZQSHIKAKU},
    {"ZQDELFLG", "DELFLG", 1, kZQDELFLG},
    {"ZQYUNYUF", "YUNYUF", 1, kZQYUNYUF},
};

// Data kinds 16 to 22, in kind order.
constexpr CodeTable kFileTables[] = {
    {"ZQBASYO", "BASYOCD", 2, {}},  // code file, kind 16
    {"ZQJYOKEN", "JYOKEN", 5, {}},  // code file, kind 17
    {"ZQJYOHUKA", "JYOHUK", 2, {}},  // code file, kind 18
    {"ZQUMAKI", "UMAKICD", 2, {}},  // code file, kind 19
    {"ZQKEIRO", "KEIROCD", 2, {}},  // code file, kind 20
    {"ZQKESSYU", "BKESYCD", 2, {}},  // code file, kind 21
    {"ZQSANTI", "SANTICD", 3, {}},  // code file, kind 22
};

constexpr int kLineMax = 99;  // bytes of a line that are taken

}  // namespace

std::span<const CodeTable> builtin_code_tables() { return kBuiltin; }

const CodeTable* code_file_table(int kind) {
    if (kind < 16 || kind > 22) return nullptr;
    return &kFileTables[kind - 16];
}

int zqb_put_code_row(SQLHDBC hdbc, const char* code, const char* text, const CodeTable& t) {
    std::string table = t.table, key = t.key;
    auto n = count_bound(hdbc, "Select COUNT(*) from " + table + " where " + key + " = ?", {code});
    BoundStmt st;
    if (n && *n == 0) {
        if (!st.prepare(hdbc, "Insert into " + table + " (" + key + ", NAIYO) Values (?, ?)"))
            return 0;
        st.text(code);
        st.text(text);
    } else {
        if (!st.prepare(hdbc, "Update " + table + " set NAIYO = ? where " + key + " = ?"))
            return 0;
        st.text(text);
        st.text(code);
    }
    return st.execute() ? 1 : 0;
}

int zqb_write_builtin_codes(SQLHDBC hdbc) {
    int written = 0;
    for (const CodeTable& t : kBuiltin) {
        for (const CodeRow& row : t.rows) {
            if (!zqb_put_code_row(hdbc, row.code, row.text, t)) break;
            ++written;
        }
    }
    return written;
}

int zqb_read_code_line(std::FILE* f, char* code, char* text, int key_width) {
    std::string line;
    int c;
    // What lies past the bytes taken is read over, never held.
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        if (line.size() <= static_cast<size_t>(kLineMax)) line.push_back(static_cast<char>(c));
    if (c == EOF) {
        if (std::ferror(f)) return -1;
        if (line.empty()) return 0;
    }
    // A line is taken up to its 99th byte, cut between characters; the rest
    // of an overlong line is dropped rather than read as a code row of its own.
    if (line.size() > static_cast<size_t>(kLineMax)) line.resize(win::whole_chars(line, kLineMax));
    auto end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    code[0] = text[0] = '\0';
    if (line.size() < static_cast<size_t>(key_width)) return 1;
    std::memcpy(code, line.data(), static_cast<size_t>(key_width));
    code[key_width] = '\0';
    std::string rest = line.substr(static_cast<size_t>(key_width));
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    std::memcpy(text, rest.c_str(), rest.size() + 1);
    return 1;
}

namespace {

// Writes the rows of a code file into the kind's table, each code inserted,
// or its text updated where the code is there once. 1 read to the end, -1
// the file was refused (lines.check()).
int write_code_lines(SQLHDBC hdbc, CodeFileLines& lines, const CodeTable& t) {
    std::string code, text;
    for (;;) {
        int r = lines.next(code, text);
        if (r == 0) return 1;
        if (r < 0) return -1;
        auto n = count_bound(hdbc, std::string("Select COUNT(*) from ") + t.table + " where " + t.key + " = ?",
                             {code.c_str()});
        if (!n) continue;
        BoundStmt st;
        if (*n == 0) {
            if (!st.prepare(hdbc, std::string("Insert into ") + t.table + " (" + t.key + ", NAIYO) Values (?, ?)"))
                continue;
            st.text(code.c_str());
            st.text(text.c_str());
        } else if (*n == 1) {
            if (!st.prepare(hdbc, std::string("Update ") + t.table + " set NAIYO = ? where " + t.key + " = ?"))
                continue;
            st.text(text.c_str());
            st.text(code.c_str());
        } else {
            continue;  // a damaged table holding the code twice
        }
        st.execute();  // a failed write is passed over
    }
}

// Says why a code file was refused: in the log, and as a line of the run
// that registers it.
void tell_refused(const std::filesystem::path& file, const CodeFileCheck& check) {
    const std::string said = code_file_trouble_text(file, check);
    logprintf("%s", said.c_str());
    zqb_report_progress(0, 0, said.c_str());
}

// The table is there and holds no row (a table that cannot be read is not
// ours to fill).
bool empty_table(SQLHDBC hdbc, const char* table) {
    auto n = count_bound(hdbc, std::string("select count(*) from ") + table);
    return n && *n == 0;
}

constexpr const char* kShippedNames[] = {"basyo.txt", "jyoken.txt", "jyohuka.txt", "umaki.txt",
                                         "keiro.txt", "kessyu.txt", "santi.txt"};

}  // namespace

int import_code_file(SQLHDBC hdbc, const char* path, int kind) {
    const CodeTable* t = code_file_table(kind);
    if (!t || !path) return -1;
    const std::filesystem::path file = win::to_fs_path(path);
    CodeFileLines lines(file, t->key_width, false);
    if (!lines.check().ok()) {
        // A missing file fails as ever; anything else (an empty one too) is
        // said, naming the file.
        if (lines.check().trouble != CodeFileTrouble::missing) tell_refused(file, lines.check());
        return -1;
    }
    WriteTxn txn;
    if (!txn.begin(hdbc)) {
        txn.end(false);
        return -1;
    }
    int result = write_code_lines(hdbc, lines, *t);
    // A file refused half way leaves its table as it was.
    txn.end(result == 1);
    if (result != 1) tell_refused(file, lines.check());
    return result;
}

const char* shipped_code_file_name(int kind) {
    if (kind < 16 || kind > 22) return nullptr;
    return kShippedNames[kind - 16];
}

std::filesystem::path shipped_code_file(int kind) {
    const char* name = shipped_code_file_name(kind);
    if (!name) return {};
    return win::program_dir() / "codes" / name;
}

CodeFill zqb_fill_code_tables(SQLHDBC hdbc) {
    CodeFill fill;
    if (hdbc == SQL_NULL_HDBC) return fill;
    // Nothing here fails the caller (a read-only database simply keeps its
    // tables), so the caller's last error stays what it was.
    struct KeepError {
        int code = ZQB_GetLastError();
        ~KeepError() { zqb_set_last_error(code); }
    } keep;
    std::vector<int> due;
    for (int kind = 16; kind <= 22; ++kind)
        if (empty_table(hdbc, code_file_table(kind)->table)) due.push_back(kind);
    // What was read ends here, so that a start with nothing to do keeps no
    // snapshot and takes no lock.
    if (!batch_open(hdbc)) zqb_transact(hdbc, 1);
    for (int kind : due) {
        const CodeTable& t = *code_file_table(kind);
        const std::filesystem::path path = shipped_code_file(kind);
        CodeFileLines lines(path, t.key_width, true);
        if (!lines.check().ok()) {
            if (lines.check().trouble == CodeFileTrouble::missing || lines.check().trouble == CodeFileTrouble::empty)
                logprintf("コードファイル %s がないため %s は空のままです", win::from_fs_path(path).c_str(), t.table);
            else
                logprintf("%s", code_file_trouble_text(path, lines.check()).c_str());
            fill.missing.push_back(path);
            continue;
        }
        WriteTxn txn;
        int result = 0;
        // Another program starting at the same time may have filled it.
        if (txn.begin(hdbc) && empty_table(hdbc, t.table)) {
            result = write_code_lines(hdbc, lines, t);
            if (result == 1) ++fill.filled;
        }
        txn.end(result == 1);
        if (result < 0) {
            logprintf("%s", code_file_trouble_text(path, lines.check()).c_str());
            fill.missing.push_back(path);
        }
    }
    return fill;
}

}  // namespace tfstore

int ZQB_set_DBcode() {
    SQLHDBC hdbc = get_current_hdbc();
    if (hdbc == SQL_NULL_HDBC) return 1;
    // One transaction for all rows, then the caller's mode back.
    tfstore::WriteTxn txn;
    const bool begun = txn.begin(hdbc);
    if (begun) tfstore::zqb_write_builtin_codes(hdbc);
    txn.end(begun);
    return 1;
}
