#pragma once
// The base of every child window of the main program: its WindowKind, key
// and title, by which the main frame finds it again; the child pattern
// (the kind's menu, icon and the shared accelerators; a two-row splitter
// with the summary page above and the class's form view below); the
// column-option hook of the broadcasts; and telling the extension box when
// it is activated. A child deletes itself when its window is gone.
#include <cstdint>
#include <memory>
#include <string>

#include "tfpagehost/pagehost.h"
#include "ui/frame.h"

namespace tfdesk {

class CMainFrame;
struct WindowKindRow;

class CZqFrame : public ui::MdiChild {
public:
    CZqFrame();
    ~CZqFrame() override;

    int m_kind = 0;
    std::string m_key;
    std::string m_title;
    int m_bNoMemo = 0;

    // The child pattern's create operation: the kind's menu and icon, the
    // application's accelerator table 129, the title, the style and the
    // rectangle under the main frame.
    virtual bool create_child(CMainFrame& main, std::uint32_t style, const ui::Rect& rect);

    // A column-option broadcast (broadcast::career or broadcast::result)
    // reached this window.
    virtual void apply_column_options(unsigned which);

    // The race of a race card from the database, for the voting dialog's
    // preselection: its RaceCode, meeting number and day. False for any
    // other window.
    virtual bool bet_race_key(std::string& racecode, int& kai, int& nichi) const;

    // Another program has registered data: what the window lists of its
    // day's races is read again (nothing for most windows).
    virtual void on_data_registered() {}

    // The watch list was changed by another window (チェックデータ): a
    // window that shows a watch mark reads it again.
    virtual void on_watch_list_changed() {}

    // The summary pane (null when the class has none or before creation).
    CPageView* summary_view() const { return summary_.get(); }

protected:
    // The menu and icon of the window: the kind's (a class may make its own
    // menu from the kind's).
    virtual std::shared_ptr<ui::Menu> child_menu(const WindowKindRow* row);
    virtual int child_icon(const WindowKindRow* row);
    // The child pattern's panes: the summary page above (fill_summary builds
    // it), the class's form view below. A class without a form view keeps
    // the plain client.
    virtual std::unique_ptr<ui::ViewBase> make_form_view();
    virtual void fill_summary(CPageView& view);
    // The height of the summary row: the first page's (a class whose other
    // pages may be taller says so).
    virtual int summary_height(CPageView& view);
    bool on_create_client() override;
    // Frees the object the window shows; called once its window is gone.
    virtual void release_object();
    void post_nc_destroy() override;
    void on_mdi_activate(bool activate, ui::Window* activated, ui::Window* deactivated) override;

private:
    std::unique_ptr<ui::Splitter> splitter_;
    std::unique_ptr<CPageView> summary_;
    std::unique_ptr<ui::ViewBase> form_;
    bool owns_self_ = false;  // set once the window is made
};

}  // namespace tfdesk
