// An effect whose class this build does not have: it carries the name the
// registry knows it by and offers no technique, so lookups by name work and
// nothing is drawn with it. Initialising one says so once per name.
#pragma once

#include <string>

#include "Renderer/Effect.h"

class PlaceholderEffect : public Effect {
public:
    explicit PlaceholderEffect(const std::string& name) : Effect(0), name_(name) {}
    Effect* Clone() override { return new PlaceholderEffect(name_); }
    const char* GetName() const override { return name_.c_str(); }
    void DefineTechniques() override;
    // Whether a placeholder of that name has said it is missing.
    static bool isReported(const std::string& name);

private:
    std::string name_;
};
