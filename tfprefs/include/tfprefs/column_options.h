#pragma once
// The choices of the two column option strings, RVOPTION (the race result
// grid) and HVOPTION (the career grids): one row per position of the
// stored string, with the text of its check box on the option page. The
// strings are positional and kept byte for byte, so a row's place is its
// position: a new choice goes at the end. The grids' column tables name
// the choice each column reads (ResultSlot, CareerSlot); the option pages,
// the stored defaults and the grids all read these tables.
#include <cstddef>
#include <span>
#include <string>

namespace tfprefs {

// Both strings are stored 30 characters long; a position past the used
// ones is kept as it was read.
inline constexpr int column_option_room = 30;

struct ColumnChoice {
    int position;
    const char* text;  // the option page's check box
};

// --- RVOPTION ------------------------------------------------------------------

enum class ResultSlot : int {
    none = -1,  // always shown
    sexage,
    weight,
    blinkers,
    jockey,
    time,
    margin,
    index,
    corner2,
    corner_back,
    corner3,
    corner4,  // the fourth corner and the position on it
    first3f,
    last3f,
    popularity,
    win_odds,
    trend,
    body_weight,
    weight_change,
    trainer,
    remarks,
};

inline constexpr ColumnChoice result_choices[] = {
    {static_cast<int>(ResultSlot::sexage), "性別・年齢"},
    {static_cast<int>(ResultSlot::weight), "斤量"},
    {static_cast<int>(ResultSlot::blinkers), "ﾌﾞﾘﾝｶｰ有無"},
    {static_cast<int>(ResultSlot::jockey), "騎手名"},
    {static_cast<int>(ResultSlot::time), "ﾀｲﾑ"},
    {static_cast<int>(ResultSlot::margin), "着差"},
    {static_cast<int>(ResultSlot::index), "指数"},
    {static_cast<int>(ResultSlot::corner2), "２角位置取り"},
    {static_cast<int>(ResultSlot::corner_back), "向正面位置取り"},
    {static_cast<int>(ResultSlot::corner3), "３角位置取り"},
    {static_cast<int>(ResultSlot::corner4), "４角位置取り"},
    {static_cast<int>(ResultSlot::first3f), "前半３ﾊﾛﾝﾀｲﾑ"},
    {static_cast<int>(ResultSlot::last3f), "後半３ﾊﾛﾝﾀｲﾑ"},
    {static_cast<int>(ResultSlot::popularity), "人気"},
    {static_cast<int>(ResultSlot::win_odds), "単勝オッズ"},
    {static_cast<int>(ResultSlot::trend), "調教矢印"},
    {static_cast<int>(ResultSlot::body_weight), "馬体重"},
    {static_cast<int>(ResultSlot::weight_change), "馬体重増減"},
    {static_cast<int>(ResultSlot::trainer), "厩舎名"},
    {static_cast<int>(ResultSlot::remarks), "備考"},
};
inline constexpr int result_choice_count = static_cast<int>(std::size(result_choices));

// --- HVOPTION ------------------------------------------------------------------

enum class CareerSlot : int {
    none = -1,  // always shown
    going,
    runners,
    bracket,
    horse_no,
    popularity,
    finish,
    jockey,
    blinkers,
    weight,
    surface,
    distance,
    time,
    index,
    margin,
    corners,
    corner4,
    pace,
    first3f,
    last3f,
    body_weight,
    weight_change,
    trend,
    other_placed,  // the winner's (second's) name: never shown, no choice
    remarks,
    trainer,
};

inline constexpr ColumnChoice career_choices[] = {
    {static_cast<int>(CareerSlot::going), "馬場状態"},
    {static_cast<int>(CareerSlot::runners), "頭数"},
    {static_cast<int>(CareerSlot::bracket), "枠番"},
    {static_cast<int>(CareerSlot::horse_no), "馬番"},
    {static_cast<int>(CareerSlot::popularity), "人気"},
    {static_cast<int>(CareerSlot::finish), "着順"},
    {static_cast<int>(CareerSlot::jockey), "騎手名"},
    {static_cast<int>(CareerSlot::blinkers), "ﾌﾞﾘﾝｶｰ有無"},
    {static_cast<int>(CareerSlot::weight), "斤量"},
    {static_cast<int>(CareerSlot::surface), "芝/ﾀﾞｰﾄ"},
    {static_cast<int>(CareerSlot::distance), "距離"},
    {static_cast<int>(CareerSlot::time), "ﾀｲﾑ"},
    {static_cast<int>(CareerSlot::index), "ﾚｺｰﾄﾞ指数"},
    {static_cast<int>(CareerSlot::margin), "着差"},
    {static_cast<int>(CareerSlot::corners), "ｺｰﾅｰ順位"},
    {static_cast<int>(CareerSlot::corner4), "４角位置取り"},
    {static_cast<int>(CareerSlot::pace), "ﾍﾟｰｽ"},
    {static_cast<int>(CareerSlot::first3f), "前半３ﾊﾛﾝﾀｲﾑ"},
    {static_cast<int>(CareerSlot::last3f), "後半３ﾊﾛﾝﾀｲﾑ"},
    {static_cast<int>(CareerSlot::body_weight), "馬体重"},
    {static_cast<int>(CareerSlot::weight_change), "馬体重増減"},
    {static_cast<int>(CareerSlot::trend), "調子"},
    {static_cast<int>(CareerSlot::other_placed), "１（２）着馬（騎手）名"},
    {static_cast<int>(CareerSlot::remarks), "備考"},
    {static_cast<int>(CareerSlot::trainer), "厩舎名"},
};
inline constexpr int career_choice_count = static_cast<int>(std::size(career_choices));
// The choice without a check box, stored '0' whatever was read.
inline constexpr int career_hidden_choice = static_cast<int>(CareerSlot::other_placed);

namespace column_detail {
constexpr bool in_order(std::span<const ColumnChoice> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].position != static_cast<int>(i)) return false;
    return true;
}
}  // namespace column_detail
static_assert(column_detail::in_order(result_choices), "a row's place is its position in RVOPTION");
static_assert(column_detail::in_order(career_choices), "a row's place is its position in HVOPTION");
static_assert(result_choice_count <= column_option_room && career_choice_count <= column_option_room);

// The defaults as the options read and write them: every used position on
// (RVOPTION: the used positions alone, HVOPTION: the whole 30 with the
// hidden choice off).
inline std::string default_result_option() { return std::string(static_cast<std::size_t>(result_choice_count), '1'); }
inline std::string default_career_option() {
    std::string s(static_cast<std::size_t>(column_option_room), '1');
    s[static_cast<std::size_t>(career_hidden_choice)] = '0';
    return s;
}

// Whether a stored option string shows a choice: none, a missing position
// and any character but '0' show.
inline bool option_shows(const std::string& stored, int position) {
    if (position < 0 || position >= static_cast<int>(stored.size())) return true;
    return stored[static_cast<std::size_t>(position)] != '0';
}
inline bool option_shows(const std::string& stored, ResultSlot slot) {
    return option_shows(stored, static_cast<int>(slot));
}
inline bool option_shows(const std::string& stored, CareerSlot slot) {
    return option_shows(stored, static_cast<int>(slot));
}

}  // namespace tfprefs
