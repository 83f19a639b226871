/*
 * Turns measured figures into a text table. Each Figure's value is compared with its reference and
 * its limits, formatted, and printed in aligned columns with a verdict. Any problems follow the
 * table, along with a note when a figure was taken under load. median and loadAverage are helpers
 * for gathering the values.
 */
#include "Figures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

std::string number(std::optional<double> value, const std::string& unit) {
    // A missing value shows as a dash instead of a number.
    if (!value) {
        return "—";
    }
    char text[64];
    const double magnitude = *value < 0 ? -*value : *value;
    // Fewer decimals as the value grows: 123.4 prints "123", 12.34 prints "12.3" and 1.234 prints
    // "1.23". Negative values are sized by their magnitude.
    std::snprintf(text, sizeof text,
                  magnitude >= 100  ? "%.0f"
                  : magnitude >= 10 ? "%.1f"
                                    : "%.2f",
                  *value);
    return unit.empty() ? text : std::string(text) + " " + unit;
}

std::optional<double> ratio(const Figure& figure) {
    // There is no ratio when either side is missing or the reference is zero, which would divide
    // by zero.
    if (!figure.ours || !figure.reference || *figure.reference == 0) {
        return std::nullopt;
    }
    return *figure.ours / *figure.reference;
}

// Display width of UTF-8 text: code points, not bytes.
size_t width(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "×", which takes
        // two bytes, counts as one.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

// Works on its own copy, so sorting leaves the caller's data alone. Example: {4, 1, 3, 2} sorts to
// {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double loadAverage() {
    std::ifstream load("/proc/loadavg");
    double oneMinute = 0;
    // Only the first field, the one-minute average, is read, and an unreadable file leaves 0.
    load >> oneMinute;
    return oneMinute;
}

std::string verdict(const Figure& figure) {
    if (!figure.ours) {
        return "not measured";
    }
    // A figure with no limit at all is reported but not judged.
    if (!figure.maxRatio && !figure.maxValue && !figure.minValue) {
        return "info";
    }
    bool met = true;
    if (figure.maxRatio) {
        const std::optional<double> measured = ratio(figure);
        // Every limit that is set must hold, and a ratio limit with no computable ratio counts as
        // missed.
        met = met && measured && *measured <= *figure.maxRatio;
    }
    if (figure.maxValue) {
        met = met && *figure.ours <= *figure.maxValue;
    }
    if (figure.minValue) {
        met = met && *figure.ours >= *figure.minValue;
    }
    return met ? "met" : "missed";
}

void printTable(const std::vector<Figure>& figures) {
    const std::vector<std::string> header = {"figure", "ours",   "reference",
                                             "ratio",  "target", "verdict"};
    std::vector<std::vector<std::string>> rows;
    for (const Figure& figure : figures) {
        const std::optional<double> measuredRatio = ratio(figure);
        std::string ratioText = "—";
        if (measuredRatio) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f×", *measuredRatio);
            ratioText = text;
        }
        rows.push_back({figure.name, number(figure.ours, figure.unit),
                        number(figure.reference, figure.unit), ratioText, figure.target,
                        verdict(figure) + (figure.underLoad ? " *" : "")});
    }
    std::vector<size_t> widths(header.size());
    for (size_t column = 0; column < header.size(); ++column) {
        widths[column] = width(header[column]);
        for (const auto& row : rows) {
            // Each column is as wide as its widest cell, header included.
            widths[column] = std::max(widths[column], width(row[column]));
        }
    }
    const auto printRow = [&widths](const std::vector<std::string>& cells) {
        for (size_t column = 0; column < cells.size(); ++column) {
            std::printf("%s%s%s", column == 0 ? "" : "  ", cells[column].c_str(),
                        std::string(widths[column] - width(cells[column]), ' ').c_str());
        }
        std::printf("\n");
    };
    printRow(header);
    // The separator is two spaces for each gap between the six columns plus the sum of all widths.
    size_t total = 2 * (header.size() - 1);
    for (const size_t columnWidth : widths) {
        total += columnWidth;
    }
    std::printf("%s\n", std::string(total, '-').c_str());
    for (const auto& row : rows) {
        printRow(row);
    }
    bool anyLoad = false;
    for (const Figure& figure : figures) {
        anyLoad = anyLoad || figure.underLoad;
        // Problems are printed after the table, each on its own line after the figure's name.
        if (!figure.problem.empty()) {
            std::printf("\n%s: %s", figure.name.c_str(), figure.problem.c_str());
        }
    }
    if (anyLoad) {
        std::printf(
            "\n* taken while other work kept more than a quarter of a core busy: "
            "time and CPU figures read high; rerun when the machine is quieter");
    }
    std::printf("\n");
}
