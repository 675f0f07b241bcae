// The calls into the options library.
#include "options.h"

#include "tfprefs/COptionProperty.h"
#include "tfprefs/KsMemo.h"
#include "ui/message.h"
#include "win/registry.h"

namespace tfdesk {

// The sheet object is built only to be read and is never shown. The result is a copy taken at this
// moment, so a later change of the options is seen only by calling again.
DeskOptions read_desk_options() {
    COptionProperty sheet;
    DeskOptions o;
    o.update = sheet.m_update;
    for (int i = 0; i < 4; ++i) o.ss_year[i] = sheet.m_ssYear[i];
    o.go_wait_time = sheet.m_goWaitTime;
    o.cache_day = sheet.m_cacheDay;
    o.inet_id = sheet.m_inetId;
    o.exec_today = sheet.m_execToday;
    return o;
}

CardOptions read_card_options() {
    COptionProperty sheet;
    CardOptions o;
    o.ts_course = sheet.m_tsCourse;
    o.ts_ex_vs = sheet.m_tsExVs;
    o.inet_id = sheet.m_inetId;
    o.sheet_direction = sheet.m_sheetDirection;
    o.sheet_colour = sheet.m_sheetColorMode;
    o.sheet_interval = sheet.m_sheetInterval;
    o.sheet_margin = sheet.m_sheetMargin;
    // The order of these four slots is fixed by the header: past runs, odds, training and
    // comments, trio odds.
    o.sheet_pages[0] = sheet.m_sheetPrintBC;
    o.sheet_pages[1] = sheet.m_sheetPrintOdds;
    o.sheet_pages[2] = sheet.m_sheetPrintCmt;
    o.sheet_pages[3] = sheet.m_sheetPrintOdds3rf;
    return o;
}

std::string read_career_columns() {
    COptionProperty sheet;
    // The length is passed, so a zero byte inside the array does not cut the string, and each
    // column keeps its position.
    return std::string(sheet.m_hvOption, sizeof sheet.m_hvOption);
}

std::string read_result_columns() {
    // The stored text as it stands: the grid shows a position that is
    // missing or holds anything but '0' (the sheet would read those as '0').
    return win::get_profile_string("OPTION", "RVOPTION", "11111111111111111111");
}

// The temporary sheet lives to the end of the whole expression, so it outlasts its modal loop. Any
// answer but OK counts as false.
bool run_option_sheet(ui::Window* parent) { return COptionProperty(parent).DoModal() == ui::id::ok; }
bool run_career_columns(ui::Window* parent) { return COptionProperty(parent).DoModalSenrekiView() == ui::id::ok; }
bool run_result_columns(ui::Window* parent) { return COptionProperty(parent).DoModalSeisekiView() == ui::id::ok; }

void memo_search(ui::Window* parent) { KsMemo().Search(parent); }

void memo_edit(ui::Window* parent, char kind, const std::string& code, const std::string& title) {
    KsMemo(kind, code, title).ViewInput(parent);
}

}  // namespace tfdesk
