// A passive bar showing a percentage: filled from the left, or from the
// bottom when vertical, inside an optional border.
#pragma once

#include <cstdint>

#include "rodadu/RenderDesc.h"
#include "rodadu/Window.h"

namespace Rodad {

class ProgressBar;

// Owns a full and an empty look for each orientation plus the border, but only borrows the bar it
// measures.
class ProgressBarDesc : public RenderDesc {
public:
    ProgressBarDesc();
    // A copy would hold the same owned pointers, and release would delete them twice.
    ProgressBarDesc(const ProgressBarDesc&) = delete;
    ProgressBarDesc& operator=(const ProgressBarDesc&) = delete;
    ~ProgressBarDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& area) override;
    // Must be called before draw, which paints nothing without a bar.
    void setProgressBar(ProgressBar* bar) { progressBar_ = bar; }

    template <typename Archive>
    void serialize(Archive& ar) {
        // The parts are read and written under these names, so renaming one breaks the match with
        // existing look files.
        ar.value("horzEmptyDesc", horzEmptyDesc_);
        ar.value("horzFullDesc", horzFullDesc_);
        ar.value("vertEmptyDesc", vertEmptyDesc_);
        ar.value("vertFullDesc", vertFullDesc_);
        ar.value("border", border_);
    }

private:
    RenderDesc* horzEmptyDesc_;
    RenderDesc* horzFullDesc_;
    RenderDesc* vertEmptyDesc_;
    RenderDesc* vertFullDesc_;
    RenderDesc* border_;
    ProgressBar* progressBar_ = nullptr;
};

class ProgressBar : public Window {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };

    ProgressBar(Window* parent, const Core::Rectangle& area, uint32_t orientation);
    // The scheme's shared description is not stored in desc_, so just the bar's own is deleted.
    ~ProgressBar() override { delete desc_; }
    Core::Point computeSize() const override {
        return orientation_ == HORIZONTAL ? Core::Point(150.0f, 32.0f) : Core::Point(32.0f, 150.0f);
    }
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    // Clamps the stored progress to 0 to 100 first.
    void draw() override;

    float progress() const { return progress_; }
    // Stored as given; the next drawing clamps it.
    void setProgress(float progress) { progress_ = progress; }
    uint32_t orientation() const { return orientation_; }

private:
    // Any value but HORIZONTAL is treated as vertical, in computeSize and in drawing alike.
    uint32_t orientation_;
    // A percentage; after setProgress(150) it reads 150 until draw cuts it to 100.
    float progress_ = 0.0f;
    ProgressBarDesc* desc_ = nullptr;
};

}  // namespace Rodad
