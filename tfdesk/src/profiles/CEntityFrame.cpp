// The sire, jockey and stable windows: one frame over the profile object of
// its kind, with the period of its runs. What differs between the three is
// the row of profile_kind_rows().
#include <cstring>

#include "shell/options.h"
#include "tfcore/KJockey.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/career_grid.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/profiles/profiles.h"
#include "tflogic/CBusyWnd.h"
#include "ui/command.h"

namespace tfdesk {

using namespace ui;

namespace {

// kind, title, code width, career kind, body flag, draw type, watch
// commands, watch kind, months only, layoff interval
const ProfileKindRow kind_rows[] = {
    {2, "<種牡馬>", 7, career_sire, 1, 0, ID_SIRE_CHECK, ID_SIRE_CHECK_EDIT, '3', false, false},
    {3, "<騎手>", 5, career_jockey, 0, 1, ID_JOCKEY_CHECK, ID_JOCKEY_CHECK_EDIT, '2', false, false},
    {4, "<厩舎>", 5, career_stable, 1, 2, ID_STABLE_CHECK, ID_STABLE_CHECK_EDIT, '4', true, true},
};

// The profile's code and name as its kind keeps them.
std::string code_of(int kind, KEntity* p) {
    // The casts are unchecked, so kind must be the one the object was built for. Anything but 2 or
    // 3 is read as a KStable.
    switch (kind) {
        case 2: return static_cast<KSire*>(p)->code;
        case 3: return static_cast<KJockey*>(p)->text[2];
        default: return static_cast<KStable*>(p)->text[1];
    }
}
std::string name_of(int kind, KEntity* p) {
    switch (kind) {
        case 2: return static_cast<KSire*>(p)->name;
        case 3: return static_cast<KJockey*>(p)->text[3];
        default: return static_cast<KStable*>(p)->text[2];
    }
}

}  // namespace

std::span<const ProfileKindRow> profile_kind_rows() { return kind_rows; }

// The pointer is into the static table, so it stays valid and nobody frees it. A kind without a
// row, such as the horse's 1, gives null, and the open functions below then refuse the request.
const ProfileKindRow* profile_kind_row(int kind) {
    for (const ProfileKindRow& r : kind_rows)
        if (r.kind == kind) return &r;
    return nullptr;
}

CEntityFrame::CEntityFrame(const ProfileKindRow& row) : row_(row) {
    install_watch_commands(row.check_command, row.edit_command);
    // One handler serves both id ranges. An item is checked when its id decodes to the very type
    // and value now loaded; an id that decodes to no period is left unchecked, and without a
    // profile the items are disabled too.
    auto update = [this](CmdUI& ui) {
        auto p = period_of_command(ui.id());
        ui.enable(m_profile != nullptr);
        ui.set_check(m_profile && p && p->type == m_periodKind && p->value == m_periodValue ? 1 : 0);
    };
    // Every period item the submenu can hold, the years' whole range.
    map_command_range(ID_PERIOD_1M, ID_PERIOD_36M, [this](int id) { on_period_command(id); });
    map_update_range(ID_PERIOD_1M, ID_PERIOD_36M, update);
    map_command_range(ID_PERIOD_YEAR_BASE, ID_PERIOD_YEAR_LAST, [this](int id) { on_period_command(id); });
    map_update_range(ID_PERIOD_YEAR_BASE, ID_PERIOD_YEAR_LAST, update);
}

CEntityFrame::~CEntityFrame() {
    // The windows go before the profile: the view keeps a raw pointer to the object that
    // release_object deletes.
    destroy();
    release_object();
}

void CEntityFrame::release_object() {
    delete m_profile;
    m_profile = nullptr;
}

std::string CEntityFrame::profile_name() const { return m_profile ? name_of(row_.kind, m_profile) : std::string(); }

// m_profile must be set, as the casts are used at once; take and set_period both see to that. The
// result is whatever searchrace returns, and m_loads goes up by one for each call.
int CEntityFrame::load(int kind, int value) {
    ++m_loads;
    switch (row_.kind) {
        case 2: return static_cast<KSire*>(m_profile)->searchrace(kind, value);
        case 3: return static_cast<KJockey*>(m_profile)->searchrace(kind, value);
        default: {
            auto* s = static_cast<KStable*>(m_profile);
            // The layoff interval of the options, before the runs are tallied.
            s->rote = read_card_options().sheet_interval;
            return s->searchrace(kind, value);
        }
    }
}

// Owns the profile from the call on, whether it is kept or refused, so a caller must not touch it
// after a false.
bool CEntityFrame::take(KEntity* profile) {
    // A profile counts as found when its own code has the full width of its kind. A jockey whose
    // code came back empty has size 0 instead of 5 and is deleted here.
    if (!profile || code_of(row_.kind, profile).size() != row_.code_width) {
        delete profile;
        return false;
    }
    m_profile = profile;
    m_kind = row_.kind;
    m_key = code_of(row_.kind, profile);
    m_title = row_.title + name_of(row_.kind, profile);
    // Comes after m_profile is set, because load works on the member. The first load uses the
    // period the frame already holds.
    load(m_periodKind, m_periodValue);
    return true;
}

// The row arrives untyped and is cast by the frame's kind, so it must point to a KSireList,
// KJockeyList or KStableList to match.
int CEntityFrame::open_list(const void* row) {
    DeskProgram* p = desk();
    if (!p || !row) return 0;
    KEntity* e = nullptr;
    try {
        switch (row_.kind) {
            case 2: e = new KSire(&p->m_db, *const_cast<KSireList*>(static_cast<const KSireList*>(row))); break;
            case 3: e = new KJockey(&p->m_db, *const_cast<KJockeyList*>(static_cast<const KJockeyList*>(row))); break;
            default: e = new KStable(&p->m_db, *const_cast<KStableList*>(static_cast<const KStableList*>(row))); break;
        }
    } catch (...) {
        // When a constructor throws, new gives the storage back itself and e is still null, so
        // there is nothing to delete.
        return 0;
    }
    return take(e) ? 1 : 0;
}

int CEntityFrame::open_code(const char* code) {
    DeskProgram* p = desk();
    // The length is tested before an object is built: a sire's code must have 7 characters, a
    // jockey's or stable's 5.
    if (!p || !code || std::strlen(code) != row_.code_width) return 0;
    std::string c = code;
    KEntity* e = nullptr;
    try {
        switch (row_.kind) {
            case 2: e = new KSire(&p->m_db, c); break;
            case 3: e = new KJockey(&p->m_db, c); break;
            default: e = new KStable(&p->m_db, c); break;
        }
    } catch (...) {
        return 0;
    }
    return take(e) ? 1 : 0;
}

FramePtr open_entity_by_code(const OpenRequest& r) {
    const ProfileKindRow* row = profile_kind_row(r.kind);
    if (!row) return nullptr;
    auto f = std::make_unique<CEntityFrame>(*row);
    // On failure the unique_ptr destroys the half-made frame, and the caller gets null instead of
    // an empty window.
    if (!f->open_code(r.code.c_str())) return nullptr;
    return f;
}

FramePtr open_entity_by_list(const OpenRequest& r) {
    const ProfileKindRow* row = profile_kind_row(r.kind);
    if (!row) return nullptr;
    auto f = std::make_unique<CEntityFrame>(*row);
    if (!f->open_list(r.entry)) return nullptr;
    return f;
}

int CEntityFrame::get_summary_lines(std::vector<std::string>& lines) {
    // Without a profile the lines passed in stay as they are and their count is returned.
    if (!m_profile) return static_cast<int>(lines.size());
    switch (row_.kind) {
        case 2: return sire_summary_lines(*static_cast<KSire*>(m_profile), lines);
        case 3: return jockey_summary_lines(*static_cast<KJockey*>(m_profile), lines);
        default: return stable_summary_lines(*static_cast<KStable*>(m_profile), lines);
    }
}

int CEntityFrame::make_summary_page(CPageView& view) {
    if (!m_profile) return 0;
    switch (row_.kind) {
        case 2: return fill_sire_summary(view, *static_cast<KSire*>(m_profile));
        case 3: return fill_jockey_summary(view, *static_cast<KJockey*>(m_profile));
        default: return fill_stable_summary(view, *static_cast<KStable*>(m_profile));
    }
}

void CEntityFrame::fill_summary(CPageView& view) { make_summary_page(view); }

std::string CEntityFrame::period_text() const {
    return period_print_text(m_periodKind, m_periodValue, row_.months_only);
}

// Loads first and reloads the view last, because the view's pages read their figures from the
// profile's totals. The period members change after the load, so load must be given the new values
// as arguments.
void CEntityFrame::set_period(int kind, int value) {
    if (!m_profile) return;
    CBusyWnd busy(this);
    load(kind, value);
    m_periodKind = kind;
    m_periodValue = value;
    if (view() && view()->is_created()) view()->reload();
}

// The new period is stored before refresh_panel, so anything the box asks of the frame already
// gets the new values. set_period is then called directly: panel_set_period would find the period
// equal and skip the load.
void CEntityFrame::on_period_command(int id) {
    auto p = period_of_command(id);
    if (!m_profile || !p) return;
    if (p->type == m_periodKind && p->value == m_periodValue) return;
    m_periodKind = p->type;
    m_periodValue = p->value;
    refresh_panel();
    set_period(p->type, p->value);
}

// A period equal to the current one is dropped, which spares a second search when the same choice
// is reported again.
void CEntityFrame::panel_set_period(int type, int value) {
    if (!m_profile || (type == m_periodKind && value == m_periodValue)) return;
    set_period(type, value);
}

}  // namespace tfdesk
