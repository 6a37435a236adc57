// figure_table: the benchmarks that carry a goal, run once each (median of 5 repetitions, taken
// in turn with the other benchmarks of the same program) and printed beside their baselines of
// the same run with the ratio, the goal and whether it was met. Machines differ: the table is
// shown, not judged; only a benchmark that fails or cannot run makes it end with 1.
//
//   figure_table [--min-time SECONDS] [BENCH_DIR]   the table; BENCH_DIR defaults to the
//                                                   folder of this program
//   figure_table --names                            the table's benchmarks as one filter

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace {

enum class Goal {
    AtMost,        // measured / baseline <= limit
    AtLeastShare,  // baseline / measured, in percent, >= limit: a rate against the baseline's
    None,          // shown beside the others, no goal of its own
};

struct Figure {
    const char* label;
    const char* program;  // bench_NAME in the bench folder
    const char* measured;
    const char* baseline;
    Goal goal;
    double limit;
};

constexpr Figure kFigures[] = {
    {"apply 1,000 shuffled vs std::map", "bench_contacts", "BM_ApplyServerListShuffled/1000",
     "BM_ApplyServerListBaseline/1000", Goal::None, 0},
    {"apply 10,000 shuffled vs std::map", "bench_contacts", "BM_ApplyServerListShuffled/10000",
     "BM_ApplyServerListBaseline/10000", Goal::AtMost, 4},
    {"apply 100,000 shuffled vs std::map", "bench_contacts", "BM_ApplyServerListShuffled/100000",
     "BM_ApplyServerListBaseline/100000", Goal::None, 0},
    {"apply 100,000 vs 1,000 (shuffled)", "bench_contacts", "BM_ApplyServerListShuffled/100000",
     "BM_ApplyServerListShuffled/1000", Goal::AtMost, 200},
    {"presence change 100,000 vs 1,000", "bench_contacts", "BM_PresenceChange/100000",
     "BM_PresenceChange/1000", Goal::AtMost, 2},
    {"all offline vs one apply, 100,000", "bench_contacts", "BM_AllOffline/100000",
     "BM_ApplyServerListShuffled/100000", Goal::AtMost, 2},
    {"list paint 1,000 vs 10", "bench_ui", "BM_ListPaint/1000", "BM_ListPaint/10", Goal::AtMost,
     1.2},
    {"list paint 100,000 vs 10", "bench_ui", "BM_ListPaint/100000", "BM_ListPaint/10", Goal::AtMost,
     2},
    {"10,000 messages to history vs raw", "bench_history", "BM_HistoryBurst/10000",
     "BM_RawAppendBaseline/10000", Goal::AtMost, 1.5},
    {"decode + fields, % of memcpy rate", "bench_protocol", "BM_ExtractDecodeFields", "BM_Memcpy",
     Goal::AtLeastShare, 2},
    {"decode, % of memcpy rate", "bench_protocol", "BM_ExtractDecode", "BM_Memcpy",
     Goal::AtLeastShare, 5},
};

constexpr int kRepetitions = 5;
// A benchmark program that runs longer than this is taken as hung.
constexpr vastren::e2e::Milliseconds kProgramTimeout{10 * 60 * 1000};

// Every benchmark of one program that the table needs, as an anchored filter.
std::string FilterOf(const std::set<std::string>& names) {
    std::string filter = "^(";
    for (const std::string& name : names) {
        filter += (filter.size() > 2 ? "|" : "") + name;
    }
    return filter + ")$";
}

std::map<std::string, std::set<std::string>> NamesByProgram() {
    std::map<std::string, std::set<std::string>> names;
    for (const Figure& figure : kFigures) {
        names[figure.program].insert(figure.measured);
        names[figure.program].insert(figure.baseline);
    }
    return names;
}

// One line of CSV; quoted fields may hold commas and doubled quotes.
std::vector<std::string> SplitCsv(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::optional<double> NanosecondsPer(std::string_view unit) {
    if (unit == "ns") {
        return 1;
    }
    if (unit == "us") {
        return 1e3;
    }
    if (unit == "ms") {
        return 1e6;
    }
    if (unit == "s") {
        return 1e9;
    }
    return std::nullopt;
}

// Median real time per iteration in nanoseconds, by benchmark name, from the CSV that
// Google Benchmark writes with aggregates only.
std::map<std::string, double> ReadMedians(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::map<std::string, double> medians;
    std::map<std::string, size_t> column;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitCsv(line);
        if (column.empty()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                column[fields[i]] = i;
            }
            if (!column.count("name") || !column.count("real_time") || !column.count("time_unit")) {
                column.clear();  // a line before the header
            }
            continue;
        }
        constexpr std::string_view kMedian = "_median";
        const std::string& name = fields[0];
        if (fields.size() <= std::max(column["real_time"], column["time_unit"]) ||
            name.size() <= kMedian.size() ||
            name.compare(name.size() - kMedian.size(), kMedian.size(), kMedian) != 0) {
            continue;
        }
        const std::optional<double> scale = NanosecondsPer(fields[column["time_unit"]]);
        char* end = nullptr;
        const double time = std::strtod(fields[column["real_time"]].c_str(), &end);
        if (scale && end != fields[column["real_time"]].c_str()) {
            medians[name.substr(0, name.size() - kMedian.size())] = time * *scale;
        }
    }
    return medians;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string Time(double ns) {
    char text[32];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    }
    return text;
}

void PrintFigure(const Figure& figure, const std::map<std::string, double>& medians) {
    const auto measured = medians.find(figure.measured);
    const auto baseline = medians.find(figure.baseline);
    if (measured == medians.end() || baseline == medians.end() || measured->second <= 0) {
        std::printf("%-36s %12s %12s\n", figure.label, "not run", "");
        return;
    }
    const double ratio = measured->second / baseline->second;
    char value[32];
    char goal[32] = "";
    const char* verdict = "shown";
    switch (figure.goal) {
        case Goal::AtMost:
            std::snprintf(value, sizeof value, "%.2fx", ratio);
            std::snprintf(goal, sizeof goal, "<= %gx", figure.limit);
            verdict = ratio <= figure.limit ? "met" : "missed";
            break;
        case Goal::AtLeastShare:
            std::snprintf(value, sizeof value, "%.2f %%", 100 / ratio);
            std::snprintf(goal, sizeof goal, ">= %g %%", figure.limit);
            verdict = 100 / ratio >= figure.limit ? "met" : "missed";
            break;
        case Goal::None:
            std::snprintf(value, sizeof value, "%.2fx", ratio);
            break;
    }
    std::printf("%-36s %12s %12s %10s %10s %s\n", figure.label, Time(measured->second).c_str(),
                Time(baseline->second).c_str(), value, goal, verdict);
}

// One program's benchmarks of the table, their medians added to medians; false (with the
// program's errors shown) when it did not run to its end.
bool RunProgram(const std::string& path, const std::set<std::string>& names,
                const std::string& minTime, std::map<std::string, double>& medians) {
    const vastren::e2e::TempDir dir("figure_table");
    if (dir.path().empty()) {
        std::fputs("figure_table: no temporary folder\n", stderr);
        return false;
    }
    const std::string out = dir.file("medians.csv");
    const vastren::e2e::RunResult run = vastren::e2e::RunCommand(
        {path, "--benchmark_filter=" + FilterOf(names),
         "--benchmark_repetitions=" + std::to_string(kRepetitions),
         // A figure and its baseline take turns, so a slow spell of a shared machine falls on
         // both sides of the ratio instead of on one.
         "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=" + minTime, "--benchmark_out=" + out, "--benchmark_out_format=csv"},
        {}, kProgramTimeout);
    if (!run.ok()) {
        std::fprintf(stderr, "figure_table: %s did not run to its end (%d)\n%s", path.c_str(),
                     run.exitCode.value_or(-1), run.output.c_str());
        return false;
    }
    medians.merge(ReadMedians(out));
    return true;
}

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::string minTime = "0.1";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--names") {
            std::set<std::string> all;
            for (const auto& [program, names] : NamesByProgram()) {
                all.insert(names.begin(), names.end());
            }
            std::printf("%s\n", FilterOf(all).c_str());
            return 0;
        }
        if (argument == "--min-time" && i + 1 < argc) {
            minTime = argv[++i];
        } else if (folder.empty() && !argument.starts_with("-")) {
            folder = argument;
        } else {
            std::fputs("usage: figure_table [--min-time SECONDS] [BENCH_DIR] | --names\n", stderr);
            return 2;
        }
    }
    if (folder.empty()) {
        folder = ProgramFolder();
    }
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::map<std::string, double> medians;
    int failures = 0;
    for (const auto& [program, names] : NamesByProgram()) {
        if (!RunProgram((std::filesystem::path(folder) / program).string(), names, minTime,
                        medians)) {
            ++failures;
        }
    }
    std::printf("load average after:  %s\n\n", LoadAverage().c_str());
    std::printf("%-36s %12s %12s %10s %10s %s\n", "figure (median real time)", "measured",
                "baseline", "ratio", "goal", "");
    for (const Figure& figure : kFigures) {
        PrintFigure(figure, medians);
    }
    return failures == 0 ? 0 : 1;
}
