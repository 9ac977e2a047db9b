// An effect of no techniques of its own, named by the test: what a test
// registers where the code looks an effect up by its name.
#pragma once

#include "Renderer/Effect.h"

class NamedEffect : public Effect {
public:
    explicit NamedEffect(const char* name) : Effect(0), name_(name) {}
    Effect* Clone() override { return new NamedEffect(name_); }
    const char* GetName() const override { return name_; }
    void DefineTechniques() override {}

private:
    const char* name_;
};
