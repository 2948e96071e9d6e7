#pragma once

// What the benchmark drivers print beside their figures.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace BenchFigures
{
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine's load averages over 1, 5 and 15 minutes.
inline std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
} // namespace BenchFigures
