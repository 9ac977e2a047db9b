// The toolkit's one exception type and the assertion that builds it. Content
// read from files never reaches an assertion: readers refuse it first, so a
// thrown StandardException is a programming error or a refused look.
#pragma once

#include <exception>
#include <string>

namespace Rodad {
namespace Core {

class StandardException : public std::exception {
public:
    explicit StandardException(const std::string& message) : message_(message) {}
    StandardException(const StandardException&) = default;
    StandardException& operator=(const StandardException&) = default;
    ~StandardException() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

std::string rodadIntToString(int value);
// "True" or "False", the form the output archive writes.
std::string rodadBoolToString(bool value);

// "Assertion <expr> failed" "filename: " file "   line: " line, one string.
std::string assertionText(const char* expression, const char* file, int line);
// The same frame for named errors: text "filename: " file "   line: " line.
std::string errorText(const std::string& text, const char* file, int line);

}  // namespace Core
}  // namespace Rodad

// file is the unit's own path, given by the unit, so messages do not depend on
// where the build tree sits.
#define RODAD_ASSERT_IN(file, expr)                                                                               \
    do {                                                                                                          \
        if (!(expr)) throw ::Rodad::Core::StandardException(::Rodad::Core::assertionText(#expr, file, __LINE__)); \
    } while (0)
#define RODAD_ERROR_IN(file, text) \
    throw ::Rodad::Core::StandardException(::Rodad::Core::errorText(text, file, __LINE__))
