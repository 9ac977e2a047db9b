// Sets (or removes) an environment variable for the lifetime of the object
// and puts back what was there before, so a test never leaks a setting into
// the next one.
#pragma once

#include <optional>
#include <string>

class ScopedEnvironmentVariable {
public:
    // No value removes the variable for the scope.
    ScopedEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};
