/*
 * Turns geometry values, numbers and failed checks into text; both failure messages format their
 * line number through the same integer conversion.
 */
#include "rodadu/core/Geometry.h"
#include "rodadu/core/StandardException.h"

#include <sstream>

namespace Rodad {
namespace Core {

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x() << ", " << p.y() << ")"; }

std::ostream& operator<<(std::ostream& out, const Rectangle& r) {
    return out << "[" << r.topLeft() << " -> " << r.bottomRight() << "]";
}

std::string rodadIntToString(int value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string rodadBoolToString(bool value) { return value ? "True" : "False"; }

std::string assertionText(const char* expression, const char* file, int line) {
    return std::string("Assertion <") + expression + "> failed" + "filename: " + file +
           "   line: " + rodadIntToString(line);
}

// Nothing is put between text and the file name, so the caller ends text with any separator it
// wants; file must not be null.
std::string errorText(const std::string& text, const char* file, int line) {
    return text + "filename: " + file + "   line: " + rodadIntToString(line);
}

}  // namespace Core
}  // namespace Rodad
