/*
 * Keeps finish counts and their rates in one array, where add() raises a count and calc() or
 * calc_ex() derives the same five rates into different columns. The rates are not updated by
 * add(), so one of the two has to run after the last count. column() and column_code() choose the
 * count for a finish.
 */
#include "tfcore/KTotalRow.h"

int KTotalRow::runs() const { return n[first] + n[second] + n[third] + n[other]; }

void KTotalRow::clear() {
    for (auto& v : n) v = 0;
}

void KTotalRow::add(int column) {
    if (column >= first && column <= other) ++n[column];
}

int KTotalRow::rate(int x, int t) {
    // An empty row gives 0 instead of a division by zero. Otherwise the result is in rounded
    // tenths of a percent: 2 of 3 is 666.67 + 0.5, cut to 667.
    if (t == 0) return 0;
    return static_cast<int>(static_cast<double>(x) * 1000.0 / static_cast<double>(t) + 0.5);
}

int KTotalRow::calc_win(const int* row) { return rate(row[0], row[0] + row[1] + row[2] + row[3]); }
int KTotalRow::calc_ren(const int* row) { return rate(row[0] + row[1], row[0] + row[1] + row[2] + row[3]); }
int KTotalRow::calc_3chak(const int* row) {
    return rate(row[0] + row[1] + row[2], row[0] + row[1] + row[2] + row[3]);
}
int KTotalRow::calc_2chakt(const int* row) { return rate(row[1], row[0] + row[1] + row[2] + row[3]); }
int KTotalRow::calc_3chakt(const int* row) { return rate(row[2], row[0] + row[1] + row[2] + row[3]); }

void KTotalRow::calc() {
    const int* r = data();
    n[ren] = calc_ren(r);
    n[win] = calc_win(r);
    n[sanchak] = calc_3chak(r);
    n[nichakt] = calc_2chakt(r);
    n[sanchakt] = calc_3chakt(r);
}

void KTotalRow::calc_ex() {
    const int* r = data();
    n[ex_win] = calc_win(r);
    n[ex_ren] = calc_ren(r);
    n[ex_sanchak] = calc_3chak(r);
    n[ex_nichakt] = calc_2chakt(r);
    n[ex_sanchakt] = calc_3chakt(r);
}

int KTotalRow::column(int chakujun, const std::string& chakutext) {
    if (chakujun >= 1 && chakujun <= 3) return chakujun - 1;
    // -1 means the run is not counted.
    if (chakujun == 0 && (chakutext == "消" || chakutext == "外")) return -1;
    return other;
}

int KTotalRow::column_code(int cyakjun, int cyakfuk) {
    if (cyakjun >= 1 && cyakjun <= 3) return cyakjun - 1;
    if (cyakjun == 0 && (cyakfuk == 34 || cyakfuk == 35)) return -1;
    return other;
}
