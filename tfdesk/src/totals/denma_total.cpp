// The race-card totals window's conditions and cells as plain functions:
// the kinds each tab offers, the 38 accumulators of the card in their fixed
// order, the profile, the printed condition lines, the record and rate
// texts.
#include <cstdio>

#include "tfdesk/totals/denma_total.h"
#include "tfdesk/shell/ids.h"
#include "win/registry.h"

namespace tfdesk {

namespace {

constexpr const char* section = "OPTION\\DenmaTotal";

// One character per kind, "1" offered.
const char* const kind_masks[dt_tabs] = {"1111110101", "1111110000", "1111111010", "1111110100"};

const char* const distance_menu[] = {"同距離", "±200ｍ", "±400ｍ"};
const char* const place_menu[] = {"同競馬場",         "右回り",         "左回り",         "直線",
                                  "同競馬場芝同距離", "同競馬場ダ同距離", "右回り芝同距離", "右回りダ同距離",
                                  "左回り芝同距離",   "左回りダ同距離"};
// Shorter wording of place_menu in the same order. One selection index serves both arrays, so an
// entry added to one needs its partner in the other and a new count in lists.
const char* const place_panel[] = {"同競馬場",     "右回り",       "左回り",     "直線",       "同場芝同距離",
                                   "同場ダ同距離", "芝右同距離",   "ダ右同距離", "芝左同距離", "ダ左同距離"};
const char* const going_menu[] = {"同コース", "芝", "ダート", "障害", "芝同距離", "ダ同距離"};
const char* const heavy_menu[] = {"稍重～不良", "稍重", "重", "不良"};
const char* const class_menu[] = {"同クラス", "新馬・未勝利・未出走", "500万下", "1000万下", "1600万下",
                                  "オープン", "重賞",                 "Ｇ３",    "Ｇ２",     "Ｇ１"};
// Has to keep step with class_menu, entry by entry, as place_panel does with place_menu.
const char* const class_panel[] = {"同クラス", "新馬・未勝利", "500万下", "1000万下", "1600万下",
                                   "オープン", "重賞",         "Ｇ３",    "Ｇ２",     "Ｇ１"};

// In the order of the condition kinds 1-5.
const DenmaTotalList lists[dt_lists] = {
    {32897, 3, distance_menu, distance_menu, "  距離      :%s"},
    {32900, 10, place_menu, place_panel, "  競馬場    :%s"},
    {32910, 6, going_menu, going_menu, "  馬場      :%s"},
    {32916, 4, heavy_menu, heavy_menu, "  重馬場巧拙:%s"},
    {32920, 10, class_menu, class_panel, "  クラス    :%s"},
};

// An index outside the list falls back to 0, its first entry.
int in_range(int v, int count) { return v >= 0 && v < count ? v : 0; }

}  // namespace

// The position is the condition kind: kind_masks, denma_slot and the printed condition line all
// use the same numbers.
const char* const dt_kind_names[dt_kinds] = {"全",    "距離",   "競馬場", "馬場",   "重馬場巧拙",
                                             "クラス", "同競走馬", "同騎手", "同厩舎", "同斤量"};

// Stands in the order of horse_category_slots, so header i belongs to slot i of that array.
const char* const horse_category_headers[8] = {"全着度数",         "距離着度数",   "競馬場着度数", "馬場着度数",
                                               "重馬場巧拙着度数", "クラス着度数", "同騎手着度数", "同斤量着度数"};

const DenmaTotalList& dt_list(int list) { return lists[list >= 0 && list < dt_lists ? list : 0]; }

// Each list owns an unbroken run of command ids, and the runs don't overlap. Id 32905 lies in the
// run starting at 32900 and gives list 1 with selection 5. Any other id returns -1 and leaves
// selection alone.
int dt_list_of_command(int id, int& selection) {
    for (int l = 0; l < dt_lists; ++l)
        if (id >= lists[l].first_id && id < lists[l].first_id + lists[l].count) {
            selection = id - lists[l].first_id;
            return l;
        }
    return -1;
}

bool dt_kind_offered(int tab, int kind) {
    if (tab < 0 || tab >= dt_tabs || kind < 0 || kind >= dt_kinds) return false;
    return kind_masks[tab][kind] == '1';
}

// Falling back to 0 works on each tab, because every mask offers kind 0.
int dt_effective_kind(int tab, int kind) { return dt_kind_offered(tab, kind) ? kind : 0; }

// Slot numbers: 0 overall, 1-10 place, 11-16 course, 17-19 distance, 20-23 going, 24-33 class,
// then horse, jockey, stable and weight at 34-37. Slot 13 is coursekaisyu[2]. Any other number
// gives the overall entry.
const Kaisyu& denma_kaisyu(const KDenmaTotal& t, int s) {
    if (s >= 1 && s <= 10) return t.placekaisyu[s - 1];
    if (s >= 11 && s <= 16) return t.coursekaisyu[s - 11];
    if (s >= 17 && s <= 19) return t.kyorikaisyu[s - 17];
    if (s >= 20 && s <= 23) return t.babakaisyu[s - 20];
    if (s >= 24 && s <= 33) return t.classkaisyu[s - 24];
    switch (s) {
        case 34: return t.horsekaisyu;
        case 35: return t.jockeykaisyu;
        case 36: return t.stablekaisyu;
        case 37: return t.kinryokaisyu;
        default: return t.kaisyu;
    }
}

// Uses the same slot layout as denma_kaisyu; a change of numbering has to be made in both, and in
// denma_slot and horse_category_slots.
const KTotalRow& denma_total(const KDenmaTotal& t, int s) {
    if (s >= 1 && s <= 10) return t.placetotal[s - 1];
    if (s >= 11 && s <= 16) return t.coursetotal[s - 11];
    if (s >= 17 && s <= 19) return t.kyoritotal[s - 17];
    if (s >= 20 && s <= 23) return t.babatotal[s - 20];
    if (s >= 24 && s <= 33) return t.classtotal[s - 24];
    switch (s) {
        case 34: return t.horsetotal;
        case 35: return t.jockeytotal;
        case 36: return t.stabletotal;
        case 37: return t.kinryototal;
        default: return t.total;
    }
}

// Turns a tab's condition into a slot. The bases don't rise with the kind, because the lists begin
// with distance and the slots with place. Kind 2 with sel[1] = 4 gives 1 + 4 = 5, while a kind the
// tab doesn't offer gives slot 0.
int denma_slot(int tab, int kind, const int sel[dt_lists]) {
    switch (dt_effective_kind(tab, kind)) {
        case 1: return 17 + in_range(sel[0], 3);
        case 2: return 1 + in_range(sel[1], 10);
        case 3: return 11 + in_range(sel[2], 6);
        case 4: return 20 + in_range(sel[3], 4);
        case 5: return 24 + in_range(sel[4], 10);
        case 6: return 34;
        case 7: return 35;
        case 8: return 36;
        case 9: return 37;
        default: return 0;
    }
}

// The horse tab's eight categories at once: overall, one slot per list, then jockey and weight.
// With all selections 0 this is {0, 17, 1, 11, 20, 24, 35, 37}.
std::array<int, 8> horse_category_slots(const int sel[dt_lists]) {
    return {0,  17 + in_range(sel[0], 3),  1 + in_range(sel[1], 10), 11 + in_range(sel[2], 6),
            20 + in_range(sel[3], 4), 24 + in_range(sel[4], 10), 35, 37};
}

// Finds a kind's position among those eight categories. Kinds 6 and 8 aren't offered on tab 0, so
// 7 and 9 close up to positions 6 and 7.
int horse_category_of_kind(int kind) {
    switch (dt_effective_kind(0, kind)) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        case 5: return 5;
        case 7: return 6;
        case 9: return 7;
        default: return 0;
    }
}

// Reads the stored choices tab by tab and replaces each invalid one, so the kinds and selections
// returned can be used as indexes. Tab 2, list 3 is read from "cond_2_3". The period fields are
// not read here.
DenmaTotalConditions read_denma_total_profile() {
    DenmaTotalConditions c;
    char key[32];
    for (int t = 0; t < dt_tabs; ++t) {
        std::snprintf(key, sizeof key, "condsel%d", t);
        int kind = win::get_profile_int(section, key, 0);
        c.condKind[t] = dt_kind_offered(t, kind) ? kind : 0;
        for (int l = 0; l < dt_lists; ++l) {
            std::snprintf(key, sizeof key, "cond_%d_%d", t, l);
            c.cond[t][l] = in_range(win::get_profile_int(section, key, 0), lists[l].count);
        }
        std::snprintf(key, sizeof key, "BeginNinki%d", t);
        int b = win::get_profile_int(section, key, 0);
        std::snprintf(key, sizeof key, "EndNinki%d", t);
        int e = win::get_profile_int(section, key, 17);
        // Bounds outside the eighteen favourites, or crossed, are none.
        if (b < 0 || b > 17 || e < 0 || e > 17 || b > e) b = 0, e = 17;
        // Here 0 <= b <= e <= 17 holds. A bad pair is replaced as a whole: stored bounds 5 and 3
        // become 0 and 17.
        c.ninkiBegin[t] = b;
        c.ninkiEnd[t] = e;
    }
    return c;
}

// Stores kinds and selections for all tabs as they are, leaving the range checks to the reader.
// The favourite bounds are written separately, one tab at a time.
void write_denma_total_conditions(const DenmaTotalConditions& c) {
    char key[32];
    for (int t = 0; t < dt_tabs; ++t) {
        std::snprintf(key, sizeof key, "condsel%d", t);
        win::write_profile_int(section, key, c.condKind[t]);
        for (int l = 0; l < dt_lists; ++l) {
            std::snprintf(key, sizeof key, "cond_%d_%d", t, l);
            win::write_profile_int(section, key, c.cond[t][l]);
        }
    }
}

void write_denma_total_ninki(const DenmaTotalConditions& c, int t) {
    if (t < 0 || t >= dt_tabs) return;
    char key[32];
    std::snprintf(key, sizeof key, "BeginNinki%d", t);
    win::write_profile_int(section, key, c.ninkiBegin[t]);
    std::snprintf(key, sizeof key, "EndNinki%d", t);
    win::write_profile_int(section, key, c.ninkiEnd[t]);
}

// Kind 2 prints the value as a year; any other kind takes it as months, with 12 worded as one
// year. The width of 2 keeps 3 and 10 months aligned.
std::string denma_period_line(int kind, int value) {
    char b[64];
    if (kind == 2) std::snprintf(b, sizeof b, "  期間      :%d年", value);
    else if (value == 12) std::snprintf(b, sizeof b, "  期間      :過去１年");
    else std::snprintf(b, sizeof b, "  期間      :過去%2dヶ月", value);
    return b;
}

// Tab 0 prints all five lists and no period. The other tabs print the period, the condition kind
// and, for kinds 1-5, the one list behind it. An empty line closes the block.
void denma_total_condition_lines(const DenmaTotalConditions& c, int tab, std::vector<std::string>& lines) {
    if (tab < 0 || tab >= dt_tabs) return;
    char b[128];
    auto list_line = [&](int l) {
        const DenmaTotalList& d = lists[l];
        // print_label serves as the format string, so each label in lists must contain exactly one
        // %s.
        std::snprintf(b, sizeof b, d.print_label, d.menu_texts[in_range(c.cond[tab][l], d.count)]);
        lines.push_back(b);
    };
    if (tab == 0) {
        for (int l = 0; l < dt_lists; ++l) list_line(l);
    } else {
        lines.push_back(denma_period_line(c.periodKind[tab], c.periodValue[tab]));
        int kind = dt_effective_kind(tab, c.condKind[tab]);
        std::snprintf(b, sizeof b, "  条件種別  :%s", dt_kind_names[kind]);
        lines.push_back(b);
        // The lists stand in the order of kinds 1-5, so kind 3 prints list 2. The remaining kinds
        // have no list to choose from.
        if (kind >= 1 && kind <= 5) list_line(kind - 1);
    }
    lines.push_back("");
}

// Pads each number to 3 places on the horse tab and 4 elsewhere so that records line up. A longer
// number isn't cut; it widens the text.
std::string record_text(const KTotalRow& r, bool horse_tab) {
    char b[96];
    std::snprintf(b, sizeof b, horse_tab ? "%3d-%3d-%3d-%3d/%3d" : "%4d-%4d-%4d-%4d/%4d", r[0], r[1], r[2], r[3],
                  r.runs());
    return b;
}

std::array<int, 5> record_rates(const KTotalRow& r) {
    return {KTotalRow::calc_win(r.n), KTotalRow::calc_2chakt(r.n), KTotalRow::calc_3chakt(r.n),
            KTotalRow::calc_ren(r.n), KTotalRow::calc_3chak(r.n)};
}

// Takes tenths of a percent: 55 gives "  5.5%" and 1000 gives "100.0%".
std::string rate_text(int v) {
    char b[48];
    std::snprintf(b, sizeof b, "%3d.%01d%%", v / 10, v % 10);
    return b;
}

// Also in tenths, but without padding, and the horse form leaves out the percent sign: 1234 gives
// "123.4" there and "123.4%" otherwise.
std::string return_text(int v, bool horse_fill) {
    char b[48];
    std::snprintf(b, sizeof b, horse_fill ? "%d.%d" : "%d.%01d%%", v / 10, v % 10);
    return b;
}

}  // namespace tfdesk
