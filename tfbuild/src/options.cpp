// The builder's only calls into the options library.
#include "options.h"

#include <cstring>

#include "tfprefs/COptionProperty.h"

namespace tfbuild {

// Builds a temporary option sheet for each call, either to copy its members into a RunOptions
// before it goes out of scope or, with the builder mode set first, to run it modally.
RunOptions read_run_options(ui::Window* parent) {
    COptionProperty sheet(parent);
    RunOptions o;
    std::memcpy(o.bets, sheet.m_kaimeNewt, sizeof o.bets);
    o.buy_kind = sheet.m_buyB;
    o.no_local = sheet.m_noUseChiho;
    o.apply_filter = sheet.m_applyFilter;
    o.end_program = sheet.m_append;
    o.end_windows = sheet.m_winEnd;
    return o;
}

void show_option_sheet(ui::Window* parent) {
    COptionProperty sheet(parent);
    sheet.m_builderMode = 1;
    sheet.DoModal();
}

}  // namespace tfbuild
