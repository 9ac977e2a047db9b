// The demonstrations' check of their log against a golden file: line by line,
// word by word, numbers equal within a tolerance, other words exactly. Answers
// 0 when they agree, 1 with the first differing line on stderr, 2 when the
// golden file cannot be read.
#pragma once

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace golden_log {

inline bool numbersClose(const std::string& a, const std::string& b, double tolerance) {
    double x = 0, y = 0;
    const auto ra = std::from_chars(a.data(), a.data() + a.size(), x);
    const auto rb = std::from_chars(b.data(), b.data() + b.size(), y);
    if (ra.ec != std::errc() || rb.ec != std::errc() || ra.ptr != a.data() + a.size() ||
        rb.ptr != b.data() + b.size()) {
        return a == b;
    }
    return std::fabs(x - y) <= tolerance + 1e-9;
}

// A line's words, with brackets and commas split off as words of their own, so that the coordinates of a point
// written "(1.5, -2)" are compared as numbers while the point's shape is still compared exactly.
inline std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        std::string run;
        for (const char c : word) {
            if (c == '(' || c == ')' || c == ',') {
                if (!run.empty()) out.push_back(run);
                run.clear();
                out.emplace_back(1, c);
            } else {
                run += c;
            }
        }
        if (!run.empty()) out.push_back(run);
    }
    return out;
}

// `toleranceFor` gives a line's tolerance from its words (the golden line's); without it every line has `tolerance`.
inline int compareWithGolden(const std::string& text, const std::string& goldenPath, double tolerance,
                             const std::function<double(const std::vector<std::string>&)>& toleranceFor = {}) {
    std::ifstream in(goldenPath);
    if (!in) {
        std::cerr << "cannot read the golden file " << goldenPath << "\n";
        return 2;
    }
    std::istringstream got(text);
    std::string expectedLine, gotLine;
    int line = 0;
    while (true) {
        const bool e = static_cast<bool>(std::getline(in, expectedLine));
        const bool g = static_cast<bool>(std::getline(got, gotLine));
        ++line;
        if (!e && !g) return 0;
        const std::vector<std::string> et = words(e ? expectedLine : ""), gt = words(g ? gotLine : "");
        const double lineTolerance = toleranceFor ? toleranceFor(et) : tolerance;
        bool same = e == g && et.size() == gt.size();
        for (size_t i = 0; same && i < et.size(); ++i) same = numbersClose(et[i], gt[i], lineTolerance);
        if (!same) {
            std::cerr << "line " << line << " differs:\n  expected: " << (e ? expectedLine : "(end)")
                      << "\n  got:      " << (g ? gotLine : "(end)") << "\n";
            return 1;
        }
    }
}

}  // namespace golden_log
