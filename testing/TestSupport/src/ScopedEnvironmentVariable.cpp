/*
 * The constructor copies the variable's present value before it changes anything; the destructor
 * sends that copy through the same helper, where no value means unset, so a variable that was
 * absent ends absent.
 */
#include "TestSupport/ScopedEnvironmentVariable.h"

#include <stdlib.h>

namespace {
void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}
}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::string& name, const std::optional<std::string>& value)
    : name_(name) {
    if (const char* old = getenv(name.c_str())) previous_ = old;
    apply(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { apply(name_, previous_); }
