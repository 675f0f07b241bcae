// The network error store.
#include "tfwire/zwerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "internal.h"
#include "win/text.h"

namespace tfwire {

std::string compose_error(const char* message, const std::string& detail, bool had_detail,
                          const char* source_path, int line) {
    std::string text = message;
    if (had_detail) {
        text += "\n【";
        text += detail;
        text += "】";
    }
    // Source name: after the last separator, walking whole characters so
    // that a trail byte 0x5C is never taken for a backslash.
    const char* path = source_path ? source_path : "";
    const char* name = path;
    for (const char* p = path; *p; p += win::char_len(p))
        if (*p == '\\' || *p == '/') name = p + 1;
    const char* stop = nullptr;
    // Keeps the last dot, so "a.b.cpp" becomes "a.b"; a name without a dot is used whole.
    // Searching from name on keeps dots in directory names out of it.
    for (const char* p = name; *p; p += win::char_len(p))
        if (*p == '.') stop = p;
    std::string source = stop ? std::string(name, stop) : std::string(name);
    char tail[64];
    std::snprintf(tail, sizeof tail, "(%d)", line);
    text += "\n" + source + tail;
    // 1023 bytes and a terminator fill the 1024 that ZW_GetLastError allows. The cut falls between
    // characters, so the result can be shorter still.
    if (text.size() > 1023) text.resize(win::whole_chars(text, 1023));
    return text;
}

// Leaves the buffer alone when it is null or the size is not positive; otherwise the result is
// always terminated.
void copy_text(char* buffer, int size, const std::string& text) {
    if (!buffer || size <= 0) return;
    // Strictly less, to leave room for the terminator: a size of 10 takes 9 bytes whole, while 10
    // bytes go to the cut below.
    if (static_cast<int>(text.size()) < size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return;
    }
    std::size_t keep = win::whole_chars(text, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), keep);
    buffer[keep] = '\0';
}

// Formats the detail, trims it and stores the code with the composed text. The caller starts and
// ends ap; a null format means no detail.
void ErrorStore::set(int code, const char* message, const char* source_path, int line,
                     const char* format, va_list ap) {
    char detail[1024] = "";
    if (format) std::vsnprintf(detail, sizeof detail, format, ap);
    // Decided before trimming, so a detail made only of line ends still gets its brackets, empty.
    bool had_detail = detail[0] != '\0';
    // Trailing line ends, such as those of a quoted server reply, would push the closing bracket
    // onto a new line.
    std::size_t n = std::strlen(detail);
    while (n > 0 && (detail[n - 1] == '\n' || detail[n - 1] == '\r')) detail[--n] = '\0';
    code_ = code;
    // Code 0 means no error: whatever message or detail was passed, the stored text becomes empty.
    if (code == 0) {
        text_.clear();
        return;
    }
    text_ = compose_error(message, detail, had_detail, source_path, line);
}

// Converts seconds since 1970 to UTC fields, not local time. Fields not set below, such as the
// milliseconds, stay 0.
SYSTEMTIME to_systemtime(long long t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1. A t of 0 gives 1970, month 1, day 1, weekday 4; both count weekdays from Sunday as
    // 0.
    st.wYear = static_cast<unsigned short>(tm.tm_year + 1900);
    st.wMonth = static_cast<unsigned short>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<unsigned short>(tm.tm_wday);
    st.wDay = static_cast<unsigned short>(tm.tm_mday);
    st.wHour = static_cast<unsigned short>(tm.tm_hour);
    st.wMinute = static_cast<unsigned short>(tm.tm_min);
    st.wSecond = static_cast<unsigned short>(tm.tm_sec);
    return st;
}

}  // namespace tfwire

namespace {

// One a thread: each caller reads the error of its own last call, while
// other threads may be making calls of their own.
thread_local tfwire::ErrorStore g_error;

// Listed codes return a literal; the others are written into buf, so the result must not be used
// after buf is gone.
const char* message_of(int code, char* buf, std::size_t size) {
    switch (code) {
    case 0: return "";
    case 1: return "エラー【不明】";
    case 10: return "処理が中断されました";
    case 11: return "パラメータエラー";
    case 12: return "初期化に失敗しました";
    case 1010: return "メモリが不足しています";
    case 1040: return "読み込みに失敗しました";
    case 1050: return "書き込みに失敗しました";
    case 1110: return "不正なURI文字列が指定されています";
    case 1120: return "不正なプロトコルが指定されています";
    case 1130: return "不正なHTTPメソッドが指定されています";
    case 1140: return "不正なパラメータが指定されています";
    case 2003: return "ダイヤルアップステータスが取得できません";
    case 2004: return "接続に失敗しました";
    case 2005: return "不正なダイヤルアップ名が指定されました";
    case 2006: return "ダイヤルアップ名の取得に失敗しました";
    case 2007: return "ダイヤルアップパラメータの取得に失敗しました";
    case 2008: return "ダイヤルアップ接続に失敗しました";
    case 2009: return "切断に失敗しました";
    case 2022:
    case 2023: return "既に接続されています";
    case 3001: return "指定されたサーバが存在しません";
    case 3002: return "ソケットの作成に失敗しました";
    case 3003: return "サーバとの接続に失敗しました";
    case 3004: return "メールの分割に失敗しました";
    case 3005: return "メールの分割数が多すぎます";
    case 3006: return "サーバからの応答が指定時間内にありませんでした";
    case 3007: return "POP3サーバがエラーを返しました";
    case 3008: return "既にPOP3サーバに接続しています";
    case 3009: return "通信に失敗しました。";
    case 3010: return "暗号化通信を開始できませんでした";
    case 3011: return "サーバが暗号化通信に対応していないため、パスワードを送信しませんでした";
    default: break;
    }
    // The larger range has to be tested first, since its codes also pass the second test. 100104
    // shows CODE=104, 10550 shows CODE=550, and an unlisted 3012 is shown unchanged.
    if (code >= 100000)
        std::snprintf(buf, size, "サーバとの通信でエラーが発生しました [CODE=%d]", code - 100000);
    else if (code >= 10000)
        std::snprintf(buf, size, "サーバエラー [CODE=%d]", code - 10000);
    else
        std::snprintf(buf, size, "No message [CODE=%d]", code);
    return buf;
}

}  // namespace

// Works on the calling thread's store. An error raised on a worker thread is invisible elsewhere
// until its code and text are carried over and put back here.
void tfwire::restore_error(int code, const std::string& text) { g_error.restore(code, text); }

// Always returns 0, so the result says nothing about the error. buf only has to last through
// set(), which copies the message into its own text.
int ZW_SetError(int code, const char* source_path, int line, const char* format, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, format);
    g_error.set(code, message_of(code, buf, sizeof buf), source_path, line, format, ap);
    va_end(ap);
    return 0;
}

// A buffer that is not null must hold 1024 bytes, as no size is passed in; receive_failure()
// passes null to get the code alone.
int ZW_GetLastError(char* buffer) { return g_error.get(buffer, 1024); }

// Clears the calling thread's error only; those of other threads stay.
void ZW_ResetLastError() { g_error.clear(); }
