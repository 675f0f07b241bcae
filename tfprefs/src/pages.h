#pragma once
// The option sheet's pages. Each page keeps its own copy of what it edits:
// load copies the options in before the sheet runs, store gives the copy
// back after OK. A page that was never shown gives back what it was loaded
// with, since only a made page exchanges data with its controls.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "tfprefs/COptionProperty.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/propsheet.h"

namespace tfprefs {

class OptionPage : public ui::PropertyPage {
public:
    using ui::PropertyPage::PropertyPage;
    ~OptionPage() override { destroy(); }
    virtual void load(const COptionProperty& o) = 0;
    virtual void store(COptionProperty& o) const = 0;
};

// The pages by the sheet's order (1-17), and the race-card page of the
// race-card variant.
enum class PageKind {
    mail = 1,
    quinella,
    bracket,
    win,
    exacta,
    trio,
    trifecta,
    prediction,
    marks,
    years,
    career,
    results,
    newspaper,
    accounts,
    today,
    end,
    update,
    race_card,
};

// opt: the options whose secrets the account and mail pages load when first
// shown.
std::unique_ptr<OptionPage> make_page(PageKind kind, COptionProperty& opt);
// The six bet pages (bet_pages.cpp).
std::unique_ptr<OptionPage> make_bet_page(PageKind kind);

// The sheet of the options ("オプション設定"), without Apply.
class OptionSheet : public ui::PropertySheet {
public:
    explicit OptionSheet(ui::Window* parent);
    ~OptionSheet() override { destroy(); }
};

// Control values shared by pages: a combo of numbers from first, selected
// by value (no selection outside); back, the value of the selection, or the
// value as it was without one.
void fill_numbers(ui::ComboBox* c, int first, int last);
void ddx_combo_number(ui::DataExchange& dx, int id, std::int32_t& value, int first = 0);
void fill_texts(ui::ComboBox* c, std::initializer_list<std::string_view> items);

}  // namespace tfprefs
