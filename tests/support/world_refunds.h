#pragma once
// The refunds of a race day of the sample world as the loopback betting
// service (tests/tfwager/peer/betting_service.py) publishes them: lines
// "<meeting code> <race> <kind> <combination> <payout>" for its REFUNDS
// command, read from the payouts of the world's results (ZQSEI1), so that
// every horse the refund page names runs in the world's race. Kinds in the
// page's order: 0 単勝, 1 複勝, 2 枠連, 3 ワイド, 5 馬連, 6 馬単, 7 ３連複,
// 8 ３連単 (4 枠単 is not sold).
#include <sql.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sql_rows.h"

namespace wagertest {

// place_date: the first ten characters of the day's race codes (racecourse
// and date); meeting: the service's meeting code of that racecourse's day.
inline std::vector<std::string> world_refund_lines(SQLHDBC hdbc, const std::string& place_date,
                                                   const std::string& meeting) {
    struct Column {
        const char* name;
        int count, numbers, digits, amount;  // numbers of `digits` each, then the amount's width
        int kind;
    };
    static const Column columns[] = {
        {"THAI", 3, 1, 2, 6, 0},    {"HHAI", 5, 1, 2, 6, 1},   {"WHAI", 3, 2, 1, 6, 2},
        {"WDUHAI", 7, 2, 2, 7, 3},  {"UHAI", 3, 2, 2, 7, 5},   {"UTANHAI", 6, 2, 2, 7, 6},
        {"TRENHAI", 3, 3, 2, 7, 7}, {"TTR", 6, 3, 2, 9, 8},
    };
    std::string select = "select RACECD";
    for (const Column& c : columns)
        for (int k = 1; k <= c.count; ++k) select += std::string(", ") + c.name + std::to_string(k);
    select += " from ZQSEI1 where RACECD like '" + place_date + "%' order by RACECD";
    std::vector<std::string> lines;
    for (const auto& row : sqltest::rows(hdbc, select)) {
        const int race = std::stoi(row[0].value_or("000000000000").substr(10, 2));
        std::size_t at = 1;
        for (const Column& c : columns)
            for (int k = 0; k < c.count; ++k, ++at) {
                const std::string v = row[at].value_or("");
                const std::size_t width = static_cast<std::size_t>(c.numbers * c.digits);
                if (v.size() < width + static_cast<std::size_t>(c.amount)) continue;
                const std::string amount = v.substr(width, static_cast<std::size_t>(c.amount));
                if (amount.find_first_not_of("0123456789") != std::string::npos || std::stoll(amount) == 0) continue;
                std::string combination;
                for (int n = 0; n < c.numbers; ++n) {
                    if (n) combination += "-";
                    combination += v.substr(static_cast<std::size_t>(n * c.digits), static_cast<std::size_t>(c.digits));
                }
                // A horse of 単勝 and 複勝 without its leading zero.
                if (c.numbers == 1) combination = std::to_string(std::stoi(combination));
                lines.push_back(meeting + " " + std::to_string(race) + " " + std::to_string(c.kind) + " " +
                                combination + " " + std::to_string(std::stoll(amount)));
            }
    }
    return lines;
}

// Writes the lines into file and has the service publish them; its answer.
template <class Service>
std::string publish_refunds(Service& service, const std::filesystem::path& file, const std::vector<std::string>& lines) {
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& l : lines) out << l << '\n';
    }
    return service.cmd("REFUNDS " + file.string());
}

}  // namespace wagertest
