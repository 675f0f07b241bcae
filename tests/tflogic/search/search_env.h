#pragma once
// The searches' tests: a copy of the sample world with today fixed at
// 1 June 2008, and the first column of a query's rows.
#include <string>
#include <vector>

#include "query_env.h"
#include "win/clock.h"

namespace logictest {

class SearchDay : public QueryWorld {
protected:
    static std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : rows(sql)) out.push_back(row[0].value_or(""));
        return out;
    }
    win::FixedClock clock_{2008, 6, 1};
};

}  // namespace logictest
