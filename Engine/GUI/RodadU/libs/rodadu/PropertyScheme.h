// The default looks of the widget kinds. The widgets fill it in; until then it
// is the manager's empty scheme.
#pragma once

#include <cstdint>

namespace Rodad {

class PropertyScheme {
public:
    PropertyScheme() = default;
    virtual ~PropertyScheme() = default;
    void reset(int32_t) {}
};

}  // namespace Rodad
