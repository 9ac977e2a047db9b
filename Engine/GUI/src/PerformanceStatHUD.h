// The performance display: an entity with a display mode that the frame
// loop steps 0 -> 1 -> 2 -> 0. Without a movie player nothing is drawn; the
// mode is kept for the parts that read it.
#pragma once

#include "Scene/AbstractEntity.h"

class PerformanceStatHUD : public AbstractEntity {
public:
    static inline PerformanceStatHUD* instance_ = nullptr;

    PerformanceStatHUD() { instance_ = this; }
    ENTITY_TYPE_OPERATIONS(PerformanceStatHUD)
    void Init(const char*) override {}
    void Render() override {}
    int getDisplayMode() const { return display_mode_; }
    void setDisplayMode(int mode) { display_mode_ = mode; }
    int stepDisplayMode() {
        display_mode_ = (display_mode_ + 1) % 3;
        return display_mode_;
    }

protected:
    ~PerformanceStatHUD() override {
        if (instance_ == this) instance_ = nullptr;
    }

private:
    int display_mode_ = 0;
};
