// The demonstrations' check of their log against a golden file: line by line,
// word by word, numbers equal within a tolerance, other words exactly. Answers
// 0 when they agree, 1 with the first differing line on stderr, 2 when the
// golden file cannot be read.
#pragma once

#include <charconv>
#include <cmath>
#include <fstream>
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

inline int compareWithGolden(const std::string& text, const std::string& goldenPath, double tolerance) {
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
        std::istringstream es(e ? expectedLine : ""), gs(g ? gotLine : "");
        std::vector<std::string> et, gt;
        for (std::string t; es >> t;) et.push_back(t);
        for (std::string t; gs >> t;) gt.push_back(t);
        bool same = e == g && et.size() == gt.size();
        for (size_t i = 0; same && i < et.size(); ++i) same = numbersClose(et[i], gt[i], tolerance);
        if (!same) {
            std::cerr << "line " << line << " differs:\n  expected: " << (e ? expectedLine : "(end)")
                      << "\n  got:      " << (g ? gotLine : "(end)") << "\n";
            return 1;
        }
    }
}

}  // namespace golden_log
