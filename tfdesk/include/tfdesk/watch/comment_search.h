#pragma once
// The comment search: the dialog of the search text, the block size, the
// period and the data searched (219, profile Search\Comment), and the
// window of its results (kind 21, "コメント検索"): the summary page above,
// below a tab "コメント" over a page of the rows of one block, each with
// its race and horse as links and the comment wrapped at 100 bytes;
// 次を検索 (32856) fetches the next block; 印刷 prints the summary and the
// rows as lines in the 7-point gothic font.
//
// The rows come from the query library's block search (CommentSearch,
// tflogic/comment.h): each block is one statement finished before it
// returns, so the window holds no read snapshot of the database between
// blocks, and 次を検索 goes on after the last row shown.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tflogic/comment.h"
#include "ui/dialog.h"
#include "ui/frame.h"

namespace tfdesk {

class CMainFrame;

// What the dialog hands the main frame with WM_OPEN_COMMENTFIND (wParam,
// valid during the send).
struct CommentFindConditions {
    int type = 0;    // 0 comments, 1 memos
    int from = 0;    // yyyymmdd
    int to = 0;      // yyyymmdd, not before from
    int count = 10;  // rows per block: 10, 30, 50 or 100
    std::string text;
};

// --- what the dialog works out ------------------------------------------------

// Every full-width space (0x81 0x40) as an ASCII blank; double-byte
// characters are stepped over whole.
std::string full_width_blanks_to_ascii(std::string_view text);
// True when the text holds nothing but ASCII blanks (or nothing).
bool blank_search_text(std::string_view text);
// Rows per block of the 表示件数 item: 10, 30, 50, 100; any other 10.
int comment_block_size(int index);
// A date of the profile that is a day of the calendar (yyyymmdd).
bool valid_date(int yyyymmdd);

class CCommentSearchDlg : public ui::Dialog {
public:
    enum : int { IDD = 219, IDC_TEXT = 2331, IDC_COUNT = 1514, IDC_TYPE = 1515, IDC_FROM = 1830, IDC_TO = 1831 };
    static constexpr const char* section = "Search\\Comment";
    explicit CCommentSearchDlg(ui::Window* parent = nullptr);
    ~CCommentSearchDlg() override;

    std::string m_text;
    int m_count = 0;  // 表示件数's item
    int m_type = 0;   // 0 コメント, 1 メモ
    int m_from = 0, m_to = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    void on_ok() override;

private:
    CommentFindConditions sent_;
};

// The menu command 32855.
void run_comment_search(CMainFrame& frame, int);

// --- the window --------------------------------------------------------------------

// The lines of a comment, at most `width` bytes each, never splitting a
// double-byte character: a line is filled with whole characters; closing
// marks (】』」］”）｝、。，． and ｣ ] ) } ､ ｡ , . ") that follow stay on it, even
// past the width; opening marks (【『「［“（｛ and ｢ [ ( { ") at its end move
// to the next line, unless nothing else would be left on it.
std::vector<std::string> wrap_comment(std::string_view text, std::size_t width = 100);

// The heading of a row: " %d年%2d月%2d日 %d回%s%d日%2dＲ　" (the racecourse
// "？？" when the code table does not know the RaceCode's first two digits).
std::string comment_heading(const _tagCOMMENTFINDREC& row);
// The search text as the summary shows it: its first 32 bytes, cut before a
// double-byte character that would not fit whole.
std::string summary_search_text(const std::string& text);
// "%d年%2d月%2d日～%d年%2d月%2d日".
std::string comment_period_text(int from, int to);

class CCommentView;

// The page of the rows (3357).
class CCommentPageWnd : public CPageWnd {
public:
    CCommentPageWnd();
    ~CCommentPageWnd() override;
    // Builds the page of the rows: 1, or 0 when the page cannot be made.
    int fill(const _tagCOMMENTFINDREC* rows, int count);
    // The rows' print lines, appended.
    void comment_lines(std::vector<std::string>& lines) const;
    int row_count() const { return count_; }

private:
    const _tagCOMMENTFINDREC* rows_ = nullptr;
    int count_ = 0;
};

class CCommentFrame : public CZqFrame {
public:
    CCommentFrame();
    ~CCommentFrame() override;

    // Starts the search of the conditions and fetches its first block:
    // false when the search cannot start or finds nothing.
    bool open(const CommentFindConditions& conditions);
    // 次を検索.
    void next_block();

    int m_type = 0;
    int m_count = 10;
    int m_from = 0, m_to = 0;
    std::string m_text;

    const _tagCOMMENTFINDREC* rows() const;
    int row_count() const { return rows_; }
    // The summary's print lines, appended.
    void summary_lines(std::vector<std::string>& lines) const;
    CCommentView* view() const { return view_; }

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    // The next block: its rows (the block then replaces the one held), 0
    // when none are left, -1 when the read failed; the block held stays
    // unless rows came.
    int fetch();
    CommentSearch search_;
    std::vector<char> block_;
    int rows_ = 0;
    CCommentView* view_ = nullptr;
};

class CCommentView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_PAGE = 3357 };
    CCommentView();
    ~CCommentView() override;

    void on_initial_update() override;
    CCommentPageWnd& page() { return page_; }
    // The block shown, after 次を検索.
    void show_block(const _tagCOMMENTFINDREC* rows, int count);

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    CCommentFrame* frame() const;
    CCommentPageWnd page_;
};

// The router's open function of kind 21 (WM_OPEN_COMMENTFIND's block).
FramePtr open_comment_find(const OpenRequest& request);

// The comment windows' icon (174): a note on a page, 16 x 16.
void register_comment_images();

}  // namespace tfdesk
