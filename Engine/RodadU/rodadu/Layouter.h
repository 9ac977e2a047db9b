// Layouters place the child windows of a container: a box lines them up in
// one row or column, a flow lets them run like words in lines of text. A
// layouter never owns its windows; every operation returns the layouter so
// calls chain.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace Rodad {

class Window;

// Per-window placement data, for layouters that use it; type() names the
// kind, which a layouter checks before it copies the data.
class LayoutInfo {
public:
    virtual ~LayoutInfo() = default;
    virtual std::string type() const = 0;
};

class BaseLayouter {
public:
    using LayoutInfo = Rodad::LayoutInfo;

    virtual ~BaseLayouter() = default;
    virtual BaseLayouter& add(Window* window, const LayoutInfo&) { return addWindow(window); }
    virtual BaseLayouter& addWindow(Window* window) = 0;
    virtual BaseLayouter& removeWindow(Window* window) = 0;
    virtual BaseLayouter& arrange(Window* container) = 0;
};

class BoxLayouter : public BaseLayouter {
public:
    enum Orientation { Horizontal = 0, Vertical = 1 };

    explicit BoxLayouter(int32_t orientation) : orientation_(orientation) {}
    BoxLayouter(int32_t orientation, float spacing, bool keepSizes)
        : orientation_(orientation), spacing_(spacing), keepSizes_(keepSizes) {}
    // Duplicates and null are kept as given.
    BaseLayouter& addWindow(Window* window) override;
    // Every entry equal to the window goes.
    BaseLayouter& removeWindow(Window* window) override;
    // Nothing is wrapped or scaled down: windows may run past the far edge,
    // and a too-small container gives zero or negative cells as computed.
    BaseLayouter& arrange(Window* container) override;
    float spacing() const { return spacing_; }
    bool keepSizes() const { return keepSizes_; }

private:
    int32_t orientation_;
    float spacing_ = 4.0f;
    bool keepSizes_ = true;
    std::list<Window*> windows_;
};

class FlowLayouter : public BaseLayouter {
public:
    enum Alignment { Left = 0, Right = 1, Center = 2 };

    explicit FlowLayouter(int32_t alignment) : alignment_(alignment) {}
    FlowLayouter(int32_t alignment, float horizontalSpacing, float verticalSpacing)
        : alignment_(alignment), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {}
    BaseLayouter& addWindow(Window* window) override;
    BaseLayouter& removeWindow(Window* window) override;
    // Windows wider or taller than the container less its spacings are cut to
    // fit; rows past the bottom stay there.
    BaseLayouter& arrange(Window* container) override;
    float horizontalSpacing() const { return horizontalSpacing_; }
    float verticalSpacing() const { return verticalSpacing_; }

private:
    int32_t alignment_;
    float horizontalSpacing_ = 4.0f;
    float verticalSpacing_ = 4.0f;
    std::list<Window*> windows_;
};

}  // namespace Rodad
