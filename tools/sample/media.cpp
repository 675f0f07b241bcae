// The media service's files of the world: previous-day comments and the
// tipster file of the last weekend's races.
#include "tfworld/media.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "recwriter.h"

namespace tfworld {
namespace {

std::string fmt(const char* f, int v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The class of a race known by its conditions only.
const char* class_text(const Race& r) {
    if (r.condition == "00001") return "新馬";
    if (r.condition == "00003") return "未勝利";
    if (r.condition == "05000") return "５００万下";
    if (r.condition == "10000") return "１０００万下";
    if (r.condition == "16000") return "１６００万下";
    return "オープン";
}

const Runner& runner(const World& w, const Race& r, int i) {
    return w.runners[static_cast<size_t>(r.runners[static_cast<size_t>(i)])];
}
const std::string& horse_name(const World& w, const Runner& ru) {
    return w.nodes[static_cast<size_t>(w.horses[static_cast<size_t>(ru.horse)].node)].name;
}

// The races of the world's last weekend, in the world's order.
std::vector<const Race*> last_weekend(const World& w, MediaFiles* span) {
    std::vector<const Race*> out;
    if (w.races.empty()) return out;
    int week = w.races.back().week;
    for (const Race& r : w.races)
        if (r.week == week) out.push_back(&r);
    span->first_date = out.front()->date;
    span->last_date = out.back()->date;
    span->races = static_cast<int>(out.size());
    return out;
}

// The mean speed figure of a horse's last three runs before the race; -1
// without runs.
int recent_speed(const World& w, const Race& race, const Runner& ru) {
    const Horse& h = w.horses[static_cast<size_t>(ru.horse)];
    int sum = 0, n = 0;
    for (auto it = h.runs.rbegin(); it != h.runs.rend() && n < 3; ++it) {
        const Runner& p = w.runners[static_cast<size_t>(*it)];
        if (!p.ran() || w.races[static_cast<size_t>(p.race)].day >= race.day) continue;
        sum += p.speed;
        ++n;
    }
    return n ? sum / n : -1;
}

}  // namespace

std::vector<int> tipster_marks(const World& world, const Race& race) {
    int n = static_cast<int>(race.runners.size());
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (!runner(world, race, i).scratched) order.push_back(i);
    std::vector<int> speed(static_cast<size_t>(n));
    for (int i : order) speed[static_cast<size_t>(i)] = recent_speed(world, race, runner(world, race, i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int sa = speed[static_cast<size_t>(a)], sb = speed[static_cast<size_t>(b)];
        if (sa != sb) return sa > sb;
        return runner(world, race, a).forecast10 < runner(world, race, b).forecast10;
    });
    std::vector<int> marks(static_cast<size_t>(n), 0);
    for (size_t k = 0; k < order.size() && k < 5; ++k) marks[static_cast<size_t>(order[k])] = static_cast<int>(k) + 1;
    return marks;
}

std::string prevday_comments(const World& world, const MediaFiles& span) {
    static const char* const kHead[4] = {"仕上がり万全", "好気配", "平行線", "もう一息"};
    static const char* const kCourse[4] = {"坂路", "ウッド", "芝", "ダート"};
    static const char* const kEffort[3] = {"馬なり", "強め", "一杯"};
    std::string s;
    for (const Race& race : world.races) {
        if (race.date < span.first_date || race.date > span.last_date) continue;
        s += "## " + std::to_string(race.date) + " " + place_name(race.place) + " " + std::to_string(race.number) + "R " +
             (race.name.empty() ? class_text(race) : race.name) + "\r\n";
        for (size_t i = 0; i < race.runners.size(); ++i) {
            const Runner& ru = runner(world, race, static_cast<int>(i));
            if (ru.scratched) continue;
            s += std::to_string(ru.number) + " " + horse_name(world, ru) + " " + kHead[ru.grade - 'A'] + "\r\n";
            const Workout& wo = ru.workouts.at(0);
            int t4 = wo.times10[4];
            s += std::string("最終追い切りは") + kCourse[wo.course] + "で" + kEffort[wo.effort] + "、４Ｆ" +
                 std::to_string(t4 / 10) + "." + std::to_string(t4 % 10) + "秒。\r\n";
            if (!ru.comment1.empty()) s += ru.comment1 + "\r\n";
            s += "\r\n";
        }
        s += "##\r\n";
    }
    return s;
}

std::string tipster_file(const World& world, const MediaFiles& span) {
    std::string s = "# tipster lines of the sample world\r\n209912311800\r\n";
    for (const Race& race : world.races) {
        if (race.date < span.first_date || race.date > span.last_date) continue;
        std::vector<int> marks = tipster_marks(world, race);
        std::string line = race.race_code();
        for (int h = 0; h < 18; ++h) line += fmt("%02d", h < static_cast<int>(marks.size()) ? marks[static_cast<size_t>(h)] : 0);
        s += line + "\r\n";
    }
    return s;
}

MediaFiles write_media(const World& world, const std::filesystem::path& folder) {
    MediaFiles span;
    std::vector<const Race*> races = last_weekend(world, &span);
    for (const Race* r : races) {
        span.tipster_lines += 1;
        for (int ri : r->runners) span.comments += world.runners[static_cast<size_t>(ri)].scratched ? 0 : 1;
    }
    std::filesystem::create_directories(folder);
    recwriter::write_file(folder / "tfhint5.txt", prevday_comments(world, span));
    recwriter::write_file(folder / "tipster.txt", tipster_file(world, span));
    return span;
}

std::string MediaFiles::text() const {
    return "media " + std::to_string(first_date) + " " + std::to_string(last_date) + " races " + std::to_string(races) +
           " comments " + std::to_string(comments) + " tipster " + std::to_string(tipster_lines) + "\n";
}

}  // namespace tfworld
