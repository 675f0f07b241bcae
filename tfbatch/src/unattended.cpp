// The unattended run of a saved batch.
#include "tfbatch/unattended.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "tfbase/system.h"
#include "tfbatch/app.h"
#include "tfbatch/batchfile.h"
#include "tfbatch/mail.h"
#include "tfbatch/output.h"
#include "tfbatch/products.h"
#include "tfbatch/run.h"
#include "tfcore/KTheories.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/coord.h"
#include "tflogic/userfile.h"
#include "tfprefs/COptionProperty.h"
#include "tfsheet/tfsheet.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/save_file.h"
#include "win/text.h"

namespace tfbatch {

namespace {

namespace fs = std::filesystem;

// Runs a saved batch from the command line with nobody there to answer. The arguments become an
// UnattendedArgs; the run then opens the database, resolves the saved lines against the theories
// and races, predicts them, and writes the text file, the bet file, the PDF if asked for and the
// mail if the options say so. Up to the prediction a failure ends the run with an exit code; after
// it, the PDF and the mail are still tried when a file has failed. Program texts are CP932 and
// become UTF-8 on the way out, while names from the command line are UTF-8 already.
const char* const cannot_print_text = "%s に印刷できませんでした。";

int today() { return get_year() * 10000 + get_month() * 100 + get_day(); }

// Splits the number by division: 20240229 gives year 2024, month 202402 % 100 = 2 and day 29. The
// table allows 29 days in February, and the last line takes that back outside leap years: 19000229
// is refused because 1900 divides by 100 but not by 400.
bool valid_date(int d) {
    const int y = d / 10000, m = d / 100 % 100, day = d % 100;
    if (y < 1900 || y > 2099 || m < 1 || m > 12 || day < 1) return false;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has been checked by now, which keeps the index within 0 to 11.
    if (day > days[m - 1]) return false;
    return !(m == 2 && day == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
}

// Every message box of the run goes to the error stream; nobody answers.
class QuietBoxes {
public:
    // Both setters return the hook they replace, and the destructor puts these back. The message
    // hook holds err by reference, so the stream must outlive this object.
    explicit QuietBoxes(std::ostream& err) {
        previous_ = win::set_message_box_hook([&err](void*, std::string_view text, std::string_view, unsigned flags) {
            err << win::cp932_to_utf8(text) << std::endl;
            return win::default_answer(flags);
        });
        // Declines at once and leaves the string untouched, since nobody is there to type a
        // secret.
        asker_ = COptionProperty::SetSecretAsker([](ui::Window*, unsigned, std::string&) { return false; });
    }
    ~QuietBoxes() {
        win::set_message_box_hook(previous_);
        COptionProperty::SetSecretAsker(asker_);
    }
    // No copies: each copy's destructor would put the old hooks back, the first of them while
    // another object still relies on its own.
    QuietBoxes(const QuietBoxes&) = delete;
    QuietBoxes& operator=(const QuietBoxes&) = delete;

private:
    win::MessageBoxHook previous_;
    COptionProperty::SecretAsker asker_;
};

void say(std::ostream& err, const std::string& cp932) { err << win::cp932_to_utf8(cp932) << std::endl; }

// A CP932 text of the program with a name (UTF-8, as the command line and
// the file system give it) put in for its %s, as UTF-8.
std::string with_name(const char* cp932_format, const std::string& utf8_name) {
    // The format is converted before the name goes in, so the UTF-8 name is not converted a second
    // time, and a % inside it has no special meaning.
    std::string f = win::cp932_to_utf8(cp932_format);
    const std::size_t at = f.find("%s");
    if (at != std::string::npos) f.replace(at, 2, utf8_name);
    return f;
}

// The PDF is printed beside its place and moved there whole.
bool print_pdf(const Products& p, const SheetChoice& choice, const fs::path& target, std::ostream& err) {
    // Sharing the target's folder keeps both names on one file system, and the process id keeps
    // two processes apart: a.pdf in process 1234 is printed as .a.pdf.part.1234.
    const fs::path part = target.parent_path() / ("." + target.filename().string() + ".part." + std::to_string(getpid()));
    std::error_code ec;
    // Process ids come round again, so a leftover of this name may exist; it must not pass the
    // size check below as this run's print.
    fs::remove(part, ec);
    if (!SetPrintToFile(part.c_str())) {
        err << with_name(cannot_print_text, target.string()) << std::endl;
        return false;
    }
    bool printed = print_sheets(nullptr, p, choice);
    // Done whether or not the sheets were printed, and before the part file is looked at.
    SetPrintToFile(nullptr);
    if (!printed) {
        say(err, "新聞印刷の向き（Direction）が 0 でも 1 でもないため、印刷しませんでした。");
        // A direction setting that rules out printing is reported but not counted as a failed
        // file.
        return true;
    }
    // A missing or empty part file is a failed print even though print_sheets returned true; the
    // target is left as it was.
    if (!fs::is_regular_file(part, ec) || fs::file_size(part, ec) == 0) {
        fs::remove(part, ec);
        err << with_name(cannot_print_text, target.string()) << std::endl;
        return false;
    }
    // Its name only once it and the folder are on the disk.
    if (!win::SaveFile::adopt(part, target).commit()) {
        err << with_name("%s を書き込めませんでした。", target.string()) << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool wants_unattended(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--run") return true;
    return false;
}

// Reads the arguments as pairs of name and value. Each branch asks that its option is still unset,
// so a repeated option falls through to the last else and is refused like an unknown one. On
// failure the result is empty and error holds a UTF-8 text.
std::optional<UnattendedArgs> parse_unattended(const std::vector<std::string>& args, int today_date,
                                               std::string& error) {
    UnattendedArgs out;
    bool have_file = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A known option at the end lacks its value, while an unknown one is refused as such.
        // Refusing empty values here lets an empty out or pdf mean "not given" later.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a == "--run" || a == "--date" || a == "--out" || a == "--pdf"
                        ? with_name("%s の後に値がありません。", a)
                        : with_name("引数 %s は使えません。", a);
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (a == "--run" && !have_file) {
            out.file = value;
            have_file = true;
        } else if (a == "--date" && out.date == 0) {
            if (value == "today") {
                out.date = today_date;
            } else {
                bool digits = value.size() == 8;
                for (char c : value) digits = digits && std::isdigit(static_cast<unsigned char>(c));
                // stoi runs only on eight digits, at most 99999999, so it can neither throw nor
                // overflow a 32-bit int.
                if (!digits || !valid_date(std::stoi(value))) {
                    error = with_name("%s は日付（YYYYMMDD または today）ではありません。", value);
                    return std::nullopt;
                }
                out.date = std::stoi(value);
            }
        } else if (a == "--out" && out.out.empty()) {
            out.out = value;
        } else if (a == "--pdf" && out.pdf.empty()) {
            out.pdf = value;
        } else {
            error = with_name("引数 %s は使えないか、二度指定されています。", a);
            return std::nullopt;
        }
    }
    if (!have_file) {
        error = win::cp932_to_utf8("--run で一括予想ファイルを指定してください。");
        return std::nullopt;
    }
    return out;
}

int run_unattended(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<UnattendedArgs> a = parse_unattended(args, today(), error);
    if (!a) {
        err << error << "\n" << win::cp932_to_utf8(unattended_usage) << std::endl;
        return exit_usage;
    }
    return run_unattended(*a, out, err);
}

int run_unattended(const UnattendedArgs& given, std::ostream& out, std::ostream& err) {
    // Comes first so that message boxes from every later step reach err; as the first local it is
    // also destroyed last, after the database has been closed.
    QuietBoxes quiet(err);
    // Names on the command line are taken from the working folder, not from
    // the program folder as the system's own relative paths are.
    UnattendedArgs args = given;
    std::error_code abs_ec;
    // Empty names stay empty, because further down that means the option was not given.
    for (std::string* name : {&args.file, &args.out, &args.pdf})
        if (!name->empty()) *name = fs::absolute(fs::path(*name), abs_ec).string();
    // The program's one place, taken once: a process that holds it is that
    // copy for every later run it makes.
    static bool own_place = false;
    if (!own_place) {
        if (find_prev_wnd(4)) {
            say(err, "tfbatch は既に起動されています。");
            return exit_another_copy;
        }
        own_place = true;
    }
    // The user's data folder of an installed suite, said on stderr.
    if (const win::DataFolderCheck c = win::check_user_data_dir(); !c.said.empty()) {
        say(err, c.said);
        // In any other state the message is only a notice and the run goes on.
        if (c.state == win::DataFolderCheck::State::unusable) return exit_data_folder;
    }
    ZOrivuDI db;
    if (!open_context(db)) return exit_data_folder;
    // Set up only after open_context has succeeded, so every later return calls term. The theories
    // are declared after it and therefore destroyed before the database is closed.
    struct Close {
        ZOrivuDI& db;
        ~Close() { db.term(); }
    } close{db};

    std::optional<std::vector<SavedLine>> saved = read_batch_file(win::from_fs_path(fs::path(args.file)));
    if (!saved) {
        err << with_name("一括予想ファイル[%s]を読み込めませんでした。", args.file) << std::endl;
        return exit_usage;
    }
    KTheories theories(&db);
    if (theories.search() < 0) {
        say(err, "予想理論の取得でエラーが発生しました。");
        return exit_nothing;
    }
    ResolveCount count;
    // Lines whose theory or race is not found are left out and counted, and the others still run;
    // only an empty list ends the run.
    std::vector<RunLine> lines = resolve_lines(theories, *saved, args.date, count);
    if (count.theory_gone > 0)
        err << count.theory_gone << win::cp932_to_utf8("行は予想理論が見つからないため実行しません。") << std::endl;
    if (count.race_missing > 0)
        err << count.race_missing << win::cp932_to_utf8("行はレースが見つからないため実行しません。") << std::endl;
    if (lines.empty()) {
        say(err, "実行する行がありません。");
        return exit_nothing;
    }

    RunOptions options;
    ResultChoice choice;
    SheetChoice sheets;
    {
        // The options object has its own scope: what the run needs is copied out, and the object
        // is gone before the lines start.
        COptionProperty o;
        options = run_options(o);
        choice.rank_list_first = win::get_profile_int("option", "tipster", 0) != 0;
        choice.detailed = o.m_useResDetail != 0;
        // USEMLMODE also decides whether run_lines makes the tipster text, so requiring it here
        // avoids choosing a text that was not made.
        choice.tipster = win::get_profile_int("OPTION2", "USEMLMODE", 0) != 0 &&
                         win::get_profile_int("OPTION2", "MLMODE", 0) != 0;
        sheets = sheet_choice(o);
    }
    // The last step before predicting; everything that could end the run for want of lines or data
    // is behind it.
    if (args.before_run) args.before_run();
    Products products;
    RunOutcome outcome = run_lines(db, theories, lines, options, products);
    if (outcome.end != RunEnd::done) {
        say(err, outcome.end == RunEnd::no_memory ? "メモリが不足しています。" : "予想に失敗しました。");
        if (outcome.failed_line >= 0)
            say(err, lines[static_cast<std::size_t>(outcome.failed_line)].race_text + " / " +
                         lines[static_cast<std::size_t>(outcome.failed_line)].theory_name);
        return exit_line_failed;
    }

    // The files: into the folder, each whole or not at all.
    fs::path folder;
    if (!args.out.empty()) {
        folder = args.out;
    } else {
        // The name is joined without a separator, so the user folder has to end in one. If it is
        // empty, no folder is set and the text and bet files are skipped.
        std::string user = get_user_folder();
        if (!user.empty()) folder = win::to_fs_path(user + "batch");
    }
    std::error_code ec;
    bool files_ok = !folder.empty();
    if (files_ok) fs::create_directories(folder, ec);
    // create_directories also returns false for a folder that already exists, so the test is
    // whether a directory is there now.
    files_ok = files_ok && fs::is_directory(folder, ec);
    if (!files_ok) err << with_name("フォルダ %s を作成できませんでした。", folder.string()) << std::endl;
    // Where the files go, also when the folder is the default one.
    if (files_ok) out << with_name("出力フォルダ: %s", folder.string()) << std::endl;
    // The day names the files: 20240307 gives 20240307.txt and 20240307.kmi, and another run for
    // the same day uses the same names.
    const int day = args.date > 0 ? args.date : today();
    char name[16];
    std::snprintf(name, sizeof name, "%08d", day);
    if (files_ok) {
        const std::string txt = win::from_fs_path(folder / (std::string(name) + ".txt"));
        if (SaveEnd end = save_text_file(txt, result_text(products, choice)); end != SaveEnd::saved) {
            say(err, save_failure_text(end, txt));
            files_ok = false;
        }
    }
    // The bet file is tried only after the text file was saved. Having no bets is reported but is
    // not a failure.
    if (files_ok && !products.bet_lines.empty()) {
        const std::string kmi = win::from_fs_path(folder / (std::string(name) + ".kmi"));
        files_ok = write_bet_file(kmi, products.bet_lines, nullptr);
    } else if (products.bet_lines.empty()) {
        say(err, "買い目がないため、買い目ファイルは作成しません。");
    }
    // print_pdf stands left of && so that it runs even after a failed file; the other way round, a
    // false files_ok would skip it.
    if (!args.pdf.empty()) files_ok = print_pdf(products, sheets, fs::path(args.pdf), err) && files_ok;

    // The mail, when the options say so after every run.
    bool mail_ok = true;
    {
        COptionProperty o;
        const bool ready = o.m_mailAddrFrom[0] && o.m_mailAddrTo[0] && o.m_smtpServer[0];
        // With an address or the server missing, or the option off, no mail is tried and mail_ok
        // stays true. The mail is made from the products in memory, so a failed file does not hold
        // it back.
        if (ready && o.m_endOfSend) {
            MailHooks hooks;
            hooks.message = [&err](const std::string& text) { say(err, text); };
            mail_ok = send_batch_mail(o, products, hooks) == MailEnd::sent;
        }
    }
    // When both the files and the mail failed, the exit code tells of the files.
    if (!files_ok) return exit_file_failed;
    if (!mail_ok) return exit_mail_failed;
    return exit_done;
}

}  // namespace tfbatch
