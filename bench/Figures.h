#pragma once

#include <optional>
#include <string>
#include <vector>

// One line of the result table. `ours` and `reference` are numbers in `unit`; the verdict
// compares them with the target's limits.
struct Figure {
    std::string name{};
    std::string unit{};
    std::optional<double> ours{};
    std::optional<double> reference{};
    std::optional<double> maxRatio{};  // ours / reference must not exceed it
    std::optional<double> maxValue{};  // ours must not exceed it
    std::optional<double> minValue{};  // ours must reach it
    std::string target{};              // as printed
    bool underLoad = false;            // measured while the machine was busy
    std::string problem{};             // why nothing could be measured
};

double median(std::vector<double> values);
double loadAverage();  // the one-minute load of the machine

// "met", "missed", "info" (nothing to compare with) or "not measured".
std::string verdict(const Figure& figure);
void printTable(const std::vector<Figure>& figures);
