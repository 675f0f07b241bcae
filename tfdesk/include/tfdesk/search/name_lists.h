#pragma once
// The name pickers of the search pages' "..." buttons (dialog 198: every
// known name of one kind, the count below, OK or a double click takes the
// selected row) and the name searches (dialog 202: a horse, jockey or
// trainer found by a typed name, for the check-condition pages and the
// hypothetical race cards). Each dialog owns its search object; after
// id::ok the caller reads name and code (both empty when no row was
// chosen). A dialog whose search object cannot be made ends with -1, which
// callers take as a cancel.
#include <memory>
#include <string>

#include "ui/dialog.h"

class KSearchEtcNames;
class KSearchHorse;
class KSearchJockey;
class KSearchSire;
class KSearchStable;

namespace tfdesk {

// The shape all eight pickers share.
class CNameListDlg : public ui::Dialog {
public:
    enum : int { IDD = 198, IDC_LIST = 2950, IDC_COUNT = 5092 };
    ~CNameListDlg() override;

    std::string code;
    std::string name;
    int selected = -1;

    // The list's rows (after the dialog was shown).
    int row_count() const { return rows_; }

protected:
    CNameListDlg();
    // Makes the variant's search object; false when it cannot be made.
    virtual bool make_search() = 0;
    // Runs it; the row count (a failure counts none).
    virtual int run_search() = 0;
    virtual const char* title() const = 0;
    // "%d頭 ", "%d人 " or "%d件 ".
    virtual const char* count_format() const = 0;
    // The columns for a list of this width in pixels.
    virtual void add_columns(ui::ListView& list, int width) = 0;
    virtual std::string cell(int row, int column) = 0;
    // name and code of a row.
    virtual void take(int row) = 0;

    bool on_init_dialog() override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    int rows_ = 0;
};

// "種牡馬一覧": every sire (name, age).
class CSireListDlg : public CNameListDlg {
public:
    CSireListDlg();
    ~CSireListDlg() override;
    std::unique_ptr<KSearchSire> search;

protected:
    bool make_search() override;
    int run_search() override;
    const char* title() const override { return "種牡馬一覧"; }
    const char* count_format() const override { return "%d頭 "; }
    void add_columns(ui::ListView& list, int width) override;
    std::string cell(int row, int column) override;
    void take(int row) override;
};

// "厩舎一覧": every trainer (name, affiliation, age).
class CStableListDlg : public CNameListDlg {
public:
    CStableListDlg();
    ~CStableListDlg() override;
    std::unique_ptr<KSearchStable> search;

protected:
    bool make_search() override;
    int run_search() override;
    const char* title() const override { return "厩舎一覧"; }
    const char* count_format() const override { return "%d人 "; }
    void add_columns(ui::ListView& list, int width) override;
    std::string cell(int row, int column) override;
    void take(int row) override;
};

// The pickers over a name list of KSearchEtcNames (one column).
class CEtcNameListDlg : public CNameListDlg {
public:
    ~CEtcNameListDlg() override;
    std::unique_ptr<KSearchEtcNames> search;

protected:
    CEtcNameListDlg(int kind, const char* title, const char* count_format, const char* header);
    bool make_search() override;
    int run_search() override;
    const char* title() const override { return title_; }
    const char* count_format() const override { return count_format_; }
    void add_columns(ui::ListView& list, int width) override;
    std::string cell(int row, int column) override;
    void take(int row) override;

private:
    int kind_;
    const char* title_;
    const char* count_format_;
    const char* header_;
};

// "母馬一覧": dams of the registered horses (the horse page's).
class CHorseDamListDlg : public CEtcNameListDlg {
public:
    CHorseDamListDlg();
};
// "父馬一覧": the sires of the registered sires.
class CSireSireListDlg : public CEtcNameListDlg {
public:
    CSireSireListDlg();
};
// "母馬一覧": the dams of the registered sires (the sire page's).
class CSireDamListDlg : public CEtcNameListDlg {
public:
    CSireDamListDlg();
};
// "馬主一覧": owners (no codes).
class COwnerListDlg : public CEtcNameListDlg {
public:
    COwnerListDlg();
};
// "生産者一覧": breeders (no codes).
class CBreederListDlg : public CEtcNameListDlg {
public:
    CBreederListDlg();
};
// "生産地一覧": production areas, each with its three-digit code.
class CAreaListDlg : public CEtcNameListDlg {
public:
    CAreaListDlg();
};

// The shape of the three name searches.
class CNameSearchDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 202,
        IDC_NAME = 2331,
        IDC_METHOD = 1514,
        IDC_LIST = 2950,
        IDC_COUNT = 5092,
        IDC_SEARCH = 1200,
    };
    ~CNameSearchDlg() override;

    // The name box and the method (0 prefix .. 3 wildcard), from the
    // profile; written there by each search.
    std::string m_name;
    int m_method = 0;
    // After id::ok: the chosen row's name and code (empty without a row).
    std::string m_resultName;
    std::string m_resultCode;
    int m_chosen = -1;

    // The rows of the last search.
    int row_count() const { return rows_; }

protected:
    explicit CNameSearchDlg(const char* section);
    virtual bool make_search() = 0;
    // exec with the name and the method + 1, every other condition unset;
    // a negative result is the search's (it counts as none).
    virtual int exec_search(const std::string& name, int mode) = 0;
    virtual const char* title() const = 0;
    // The name's field in messages (the first column's header).
    virtual const char* field() const = 0;
    virtual const char* count_format() const = 0;
    virtual void add_columns(ui::ListView& list, int width) = 0;
    virtual std::string cell(int row, int column) = 0;
    virtual void take(int row) = 0;

    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void run_search();

private:
    const char* section_;
    int rows_ = 0;
};

// "競走馬名検索" (Search\Name\Horse): name and 性齢.
class CHorseNameDlg : public CNameSearchDlg {
public:
    CHorseNameDlg();
    ~CHorseNameDlg() override;
    std::unique_ptr<KSearchHorse> search;

protected:
    bool make_search() override;
    int exec_search(const std::string& name, int mode) override;
    const char* title() const override { return "競走馬名検索"; }
    const char* field() const override { return "馬名"; }
    const char* count_format() const override { return "%d頭 "; }
    void add_columns(ui::ListView& list, int width) override;
    std::string cell(int row, int column) override;
    void take(int row) override;
};

// "騎手名検索" (Search\Name\Jockey): name, affiliation, age.
class CJockeyNameDlg : public CNameSearchDlg {
public:
    CJockeyNameDlg();
    ~CJockeyNameDlg() override;
    std::unique_ptr<KSearchJockey> search;

protected:
    bool make_search() override;
    int exec_search(const std::string& name, int mode) override;
    const char* title() const override { return "騎手名検索"; }
    const char* field() const override { return "騎手名"; }
    const char* count_format() const override { return "%d人 "; }
    void add_columns(ui::ListView& list, int width) override;
    std::string cell(int row, int column) override;
    void take(int row) override;
};

// "厩舎名検索" (Search\Name\Stable): name, affiliation, age.
class CStableNameDlg : public CNameSearchDlg {
public:
    CStableNameDlg();
    ~CStableNameDlg() override;
    std::unique_ptr<KSearchStable> search;

protected:
    bool make_search() override;
    int exec_search(const std::string& name, int mode) override;
    const char* title() const override { return "厩舎名検索"; }
    const char* field() const override { return "調教師名"; }
    const char* count_format() const override { return "%d人 "; }
    void add_columns(ui::ListView& list, int width) override;
    std::string cell(int row, int column) override;
    void take(int row) override;
};

// The refusal of a name a name search cannot take ("&", ":" or a single-byte
// "|"): the message shown, naming the field, or empty when the name is fine.
std::string refused_name_text(const std::string& name, const char* field);

// The bytes of a typed text without ASCII blanks at either end.
std::string trimmed_blanks(const std::string& text);

}  // namespace tfdesk
