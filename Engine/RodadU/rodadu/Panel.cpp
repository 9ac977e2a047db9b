/*
 * Draws a background and border, then the children, and passes input, hit tests and show or hide
 * events down to them. Children are recorded both in the list here and with the current layouter,
 * and addChild and removeChild update the two together. The look comes from the panel's own
 * description once loadDescription has made one, and from the shared scheme before that.
 */
#include "rodadu/Panel.h"

#include "rodadu/PropertyScheme.h"

namespace Rodad {
namespace {

Core::XMLRegistration<PanelDesc> panelRegistration("PanelDesc");

}  // namespace

PanelDesc::PanelDesc()
    : background_(new SolidSurfaceDesc(GColor(0.2f, 0.2f, 0.4f, 0.75f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)) {}

// Nulling the pointers lets this run twice, as when loadDescription releases the look and the
// destructor does so again later; draw skips the missing parts.
void PanelDesc::release() {
    delete background_;
    delete border_;
    background_ = nullptr;
    border_ = nullptr;
}

void PanelDesc::draw(const Core::Rectangle& area) {
    if (background_) background_->draw(area);
    if (border_) border_->draw(area);
}

Panel::Panel(const Core::Rectangle& area, Window* parent, const Core::UTF8String& text)
    : Window(parent, text, std::string()), layouter_(new FlowLayouter(FlowLayouter::Left)) {
    setPlainPointerRouting(false);
    setRectangle(area);
}

Panel::~Panel() {
    delete layouter_;
    delete desc_;
}

void Panel::setLayouter(BaseLayouter* layouter) {
    if (!layouter) return;
    delete layouter_;
    layouter_ = layouter;
}

void Panel::addChild(Window* child) {
    children_.push_back(child);
    layouter_->addWindow(child);
}

void Panel::removeChild(Window* child) {
    children_.remove(child);
    layouter_->removeWindow(child);
}

bool Panel::processMessage(const Message& message) {
    if (isVisible() && isEnabled() && !children_.empty()) {
        // A copy: a child's handler may change the list.
        const std::list<Window*> children = children_;
        for (Window* child : children) {
            if (child->processMessage(message)) return true;
        }
    }
    Window::processMessage(message);
    return false;
}

// Asks the children in list order, as processMessage does, so where two overlap the one added
// first is found. A point outside the panel ends the search, even if a child reaches there.
Window* Panel::windowAtPoint(const Core::Point& point) {
    if (!Window::windowAtPoint(point)) return nullptr;
    for (Window* child : children_) {
        if (Window* hit = child->windowAtPoint(point)) return hit;
    }
    return this;
}

bool Panel::containsWindow(const Window* window) const {
    for (const Window* child : children_) {
        if (child->containsWindow(window)) return true;
    }
    return window == this;
}

void Panel::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new PanelDesc();
    // A look the file lacks leaves a panel that draws nothing of its own.
    desc_->release();
    Rodad::loadLook(file, lookName, *desc_);
}

// Unlike loadDescription this does not release first, so a refused look keeps the present one.
// Without a name from an earlier load it does nothing.
void Panel::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new PanelDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void Panel::draw() {
    // A description left empty by a failed load still counts as the panel's own, so the scheme is
    // not used then.
    PanelDesc* d = desc_ ? desc_ : &schemeForDefaults().panelDesc_;
    d->draw(rectangle());
    for (Window* child : children_) child->render();
}

void Panel::onShowing() {
    for (Window* child : children_) {
        child->createFadeInEffect();
        child->onShowing();
    }
}

void Panel::onShown() {
    for (Window* child : children_) child->onShown();
}

void Panel::onHiding() {
    for (Window* child : children_) {
        child->createFadeOutEffect();
        child->onHiding();
    }
}

void Panel::onHidden() {
    for (Window* child : children_) child->onHidden();
}

}  // namespace Rodad
