#pragma once
// One tally row: runs that finished 1st, 2nd, 3rd and the others, then five
// rates in tenths of a percent (1000 is every run). Nine 32-bit integers
// with nothing around them, so a row can sit inside fixed-width records and
// be handed out as an int array.
#include <cstdint>
#include <string>

struct KTotalRow {
    enum : int { first, second, third, other };
    // Where the rates stand: the race totals' order (top two first) and the
    // race-totals-by-condition order (win first).
    enum : int { ren = 4, win = 5, sanchak = 6, nichakt = 7, sanchakt = 8 };
    enum : int { ex_win = 4, ex_ren = 5, ex_sanchak = 6, ex_nichakt = 7, ex_sanchakt = 8 };

    std::int32_t n[9] = {};

    std::int32_t& operator[](int i) { return n[i]; }
    std::int32_t operator[](int i) const { return n[i]; }
    int* data() { return reinterpret_cast<int*>(n); }

    // Runs counted in the four columns.
    int runs() const;
    void clear();
    // One run in finish column 0..3; any other column is ignored.
    void add(int column);
    // The five rates in the race totals' order (top two, win, top three,
    // second, third).
    void calc();
    // The five rates in the order of the race totals by condition (win, top
    // two, top three, second, third).
    void calc_ex();

    // floor(x * 1000 / t + 0.5) in floating point; 0 when t is 0.
    static int rate(int x, int t);
    // The rates over the first four integers of a row given as an array.
    static int calc_win(const int* row);
    static int calc_ren(const int* row);
    static int calc_3chak(const int* row);
    static int calc_2chakt(const int* row);
    static int calc_3chakt(const int* row);

    // Finish column of a run: 1st, 2nd, 3rd give 0, 1, 2; any other
    // position 3; -1 for a run that did not start (no placing and
    // scratched or excluded), which is counted nowhere.
    // From a runner: the finish text "消" or "外" marks it.
    static int column(int chakujun, const std::string& chakutext);
    // From record fields: the result note code 34 or 35 marks it.
    static int column_code(int cyakjun, int cyakfuk);
};
static_assert(sizeof(KTotalRow) == 36);
