// The plain container: a background and a border holding child windows that
// a layouter places, drawn after the panel and offered its mouse input.
#pragma once

#include <list>

#include "rodadu/Layouter.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Window.h"

namespace Rodad {

class PanelDesc : public RenderDesc {
public:
    PanelDesc();
    PanelDesc(const PanelDesc&) = delete;
    PanelDesc& operator=(const PanelDesc&) = delete;
    ~PanelDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& area) override;
    RenderDesc* background() const { return background_; }
    RenderDesc* border() const { return border_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
    }

private:
    RenderDesc* background_;
    RenderDesc* border_;
};

class Panel : public Window {
public:
    Panel(const Core::Rectangle& area, Window* parent, const Core::UTF8String& text);
    ~Panel() override;

    // A null layouter is ignored; the panel owns the one it is given.
    void setLayouter(BaseLayouter* layouter);
    BaseLayouter& layouter() { return *layouter_; }
    void arrange() { layouter_->arrange(this); }
    // The panel neither owns nor deletes its children.
    void addChild(Window* child);
    void removeChild(Window* child);
    const std::list<Window*>& children() const { return children_; }

    Core::Point computeSize() const override { return Core::Point(150.0f, 150.0f); }
    // The children first, in order; the panel's listeners only when none
    // took the message, and then the panel reports it unhandled.
    bool processMessage(const Message& message) override;
    Window* windowAtPoint(const Core::Point& point) override;
    bool containsWindow(const Window* window) const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    void onResize() override { arrange(); }
    void onMove() override { arrange(); }
    void onShowing() override;
    void onShown() override;
    void onHiding() override;
    void onHidden() override;
    PanelDesc* desc() const { return desc_; }

private:
    BaseLayouter* layouter_;
    std::list<Window*> children_;
    PanelDesc* desc_ = nullptr;
};

}  // namespace Rodad
