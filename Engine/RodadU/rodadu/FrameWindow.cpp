/*
 * Draws a framed window, drags it with the mouse and passes messages, hit tests and show or hide
 * events on to its client window. For each drawing the window picks its own look or the scheme's,
 * makes itself the owner, and lets the look paint the border pieces from the owner's position and
 * size; the client is then rendered clipped to the area inside the borders. Dragging depends on
 * the window manager's capture, which the mouse listener takes on a press and gives back on the
 * last matching release. Looks are read by name, and that name is kept for later reloads.
 */
#include "rodadu/FrameWindow.h"

#include <algorithm>

#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/XMLArchive.h"

namespace Rodad {
namespace {

Core::XMLRegistration<FrameWindowDesc> frameWindowRegistration("FrameWindowDesc");

const float kFrameWindowWhiteFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// A look may leave out any piece; a null one is skipped and its strip stays unpainted.
void drawPiece(RenderDesc* piece, float x0, float y0, float x1, float y1) {
    if (piece) piece->draw(Core::Rectangle(Core::Point(x0, y0), Core::Point(x1, y1)));
}

}  // namespace

using Core::Point;
using Core::Rectangle;

// Each pointer is nulled after deletion, so a second call, such as the destructor's after an
// explicit release, deletes nothing twice. Border widths, colours and fade settings are kept, so
// an emptied look still insets the client area.
void FrameWindowDesc::release() {
    for (RenderDesc** piece :
         {&topLeft_, &title_, &top_, &topRight_, &right_, &bottomRight_, &bottom_, &bottomLeft_, &left_}) {
        delete *piece;
        *piece = nullptr;
    }
    delete textDesc_;
    delete disabledTextDesc_;
    textDesc_ = disabledTextDesc_ = nullptr;
}

void FrameWindowDesc::draw(const Rectangle&) {
    Renderer* r = Renderer::current();
    // The geometry comes from the owner, so nothing can be painted until setOwner has been called.
    if (!owner_ || !r) return;
    const GColor white(1.0f, 1.0f, 1.0f, 1.0f);
    r->setColor(white);
    const Point p0 = owner_->position();
    const Point p1 = p0 + owner_->size();
    const float x0 = p0.x(), y0 = p0.y(), x1 = p1.x(), y1 = p1.y();
    const float l = leftBorderWidth_, t = topBorderWidth_, rt = rightBorderWidth_, b = bottomBorderWidth_;
    // The corners take their size from the two borders that meet there; the sides fill what is
    // left between them, so the pieces do not overlap.
    drawPiece(topLeft_, x0, y0, x0 + l, y0 + t);
    drawPiece(topRight_, x1 - rt, y0, x1, y0 + t);
    drawPiece(right_, x1 - rt, y0 + t, x1, y1 - b);
    drawPiece(bottomRight_, x1 - rt, y1 - b, x1, y1);
    drawPiece(bottom_, x0 + l, y1 - b, x1 - rt, y1);
    drawPiece(bottomLeft_, x0, y1 - b, x0 + l, y1);
    drawPiece(left_, x0, y0 + t, x0 + l, y1 - b);
    float L = 0.0f;
    if (textDesc_) {
        // The text has to be set before it is measured, because a look from the scheme can serve
        // several windows and may still hold another one's title.
        textDesc_->setText(owner_->text());
        const float width = owner_->text().empty() ? 0.0f : textDesc_->textSize().x();
        // The title strip is the text plus 10, limited to the room between the side borders. In a
        // window 400 wide with borders of 30 the room is 340: a text of 80 gives 90, a text of 500
        // gives 340 and leaves the top piece no width. Without a text look L stays 0 and the top
        // piece takes the whole edge.
        L = std::min(width + 10.0f, (x1 - rt) - (x0 + l));
    }
    drawPiece(title_, x0 + l, y0, x0 + l + L, y0 + t);
    drawPiece(top_, x0 + l + L, y0, x1 - rt, y0 + t);
    drawPiece(textDesc_, x0 + l, y0, x0 + l + L, y0 + t);
    r->setColor(white);
}

// Left presses are counted so that the capture lasts until the final release. Press, press,
// release, release takes the count through 1, 2, 1 and 0, and only the last step gives the capture
// back.
bool FrameWindowMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.button() != 0) return false;
    FrameWindow& f = *frame_;
    WindowManager* manager = WindowManager::getInstance();
    if (message.event() == MouseClickMessage::PRESSED) {
        if (f.movable_) {
            // Asks for the capture only when this frame does not hold it yet, so a repeated press
            // does not take it twice.
            if (manager && manager->windowCapture() != &f) manager->setCapture(&f);
            ++f.pressCount_;
        }
        f.bringToFront();
        return true;
    }
    if (message.event() == MouseClickMessage::RELEASED) {
        if (f.movable_) {
            // Must be tested before the count goes down: 1 here means that this is the last open
            // press.
            if (f.pressCount_ == 1 && manager) manager->releaseCapture();
            // A release whose press was never counted must not push the count below 0, or later
            // presses would no longer reach 1 in step.
            if (f.pressCount_ > 0) --f.pressCount_;
        }
        return true;
    }
    return false;
}

// Moves the frame by the distance the pointer went since the last move message. From (100, 50) to
// (104, 47) the frame shifts by (4, -3).
bool FrameWindowMouseListener::onMouseMove(const MouseMessage& message) {
    FrameWindow& f = *frame_;
    if (!f.movable_) return false;
    WindowManager* manager = WindowManager::getInstance();
    if (manager && manager->windowCapture() == &f) f.setPosition(f.position() + (message.position() - last_));
    // Recorded even without the capture, so that a drag starts from the latest pointer position
    // and the frame does not jump on its first step.
    last_ = message.position();
    return true;
}

FrameWindow::FrameWindow(const Rectangle& area, Window* parent, const Core::UTF8String& title)
    : Window(parent, title, std::string()) {
    setRectangle(area);
    mouseListener_ = new FrameWindowMouseListener(this);
    addMouseListener(mouseListener_);
    setPlainPointerRouting(false);
}

FrameWindow::~FrameWindow() {
    // The listener is unregistered before it is deleted, so the window never holds a dangling
    // pointer to it. The client window is left alone.
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    delete desc_;
}

// An own look wins as soon as it exists, even when it is empty. The scheme's look is returned by
// reference and shared, so changes to it show in other frames too.
FrameWindowDesc& FrameWindow::look() const { return desc_ ? *desc_ : schemeForDefaults().frameWindowDesc_; }

// With the default borders of 30, a frame at (100, 50) sized 400 by 300 gives the area from (130,
// 80) to (470, 320).
Rectangle FrameWindow::clientRectangle() const {
    const FrameWindowDesc& d = look();
    const Point p = position();
    const Point s = size();
    return Rectangle(Point(p.x() + d.leftBorderWidth(), p.y() + d.topBorderWidth()),
                     Point(p.x() + s.x() - d.rightBorderWidth(), p.y() + s.y() - d.bottomBorderWidth()));
}

// A hidden or disabled frame blocks its client as well. Otherwise the client is asked first, and
// the frame handles only what the client turned down.
bool FrameWindow::processMessage(const Message& message) {
    if (!isVisible() || !isEnabled()) return false;
    if (clientWindow_ && clientWindow_->processMessage(message)) return true;
    return Window::processMessage(message);
}

// The frame's own test comes first, so a client reaching beyond the frame cannot be hit there.
// Inside it, the innermost hit wins and the borders answer with the frame itself.
Window* FrameWindow::windowAtPoint(const Point& point) {
    if (!Window::windowAtPoint(point)) return nullptr;
    if (clientWindow_) {
        if (Window* hit = clientWindow_->windowAtPoint(point)) return hit;
    }
    return this;
}

bool FrameWindow::containsWindow(const Window* window) const {
    return window == this || (clientWindow_ && clientWindow_->containsWindow(window));
}

void FrameWindow::loadDescription(const std::string& file, const std::string& lookName) {
    // Stored before anything is read, so reloadDescription can try the same name again even if
    // this load fails.
    descriptionName_ = lookName;
    if (!desc_) desc_ = new FrameWindowDesc();
    // Read into a scratch look first: a refused look leaves the own one alone.
    FrameWindowDesc probe;
    if (Rodad::loadLook(file, lookName, probe)) {
        // The old pieces go first, so none that the new look leaves out can linger.
        desc_->release();
        Rodad::loadLook(file, lookName, *desc_);
        return;
    }
    // A readable file without the look clears it.
    Core::XMLInputArchive archive(file, false);
    if (archive.isLoaded() && !archive.hasElement(lookName.c_str())) desc_->release();
}

void FrameWindow::reloadDescription(const std::string& file) {
    // With no name kept, this returns before desc_ is created, and look() goes on using the
    // scheme's look.
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new FrameWindowDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void FrameWindow::draw() {
    WindowManager* manager = WindowManager::getInstance();
    // look() needs either an own look or a scheme to refer to; with neither there is nothing to
    // draw with.
    if (!desc_ && (!manager || !manager->propertyScheme())) return;
    FrameWindowDesc& d = look();
    // Set on every draw, because frames that share the scheme's look would otherwise be painted at
    // the place of the last owner.
    d.setOwner(this);
    Renderer* r = Renderer::current();
    // The text colour is restored at the end, so a change made during drawing does not stay in a
    // look that other frames may share.
    const GColor kept = d.textDesc() ? d.textDesc()->color() : GColor(1.0f, 1.0f, 1.0f, 1.0f);
    if (isEnabled()) {
        d.draw(rectangle());
    } else if (r) {
        // A disabled frame is one filled rectangle in the look's colour, without border pieces or
        // title; its client is still rendered on top.
        r->setColor(d.disabledColor());
        r->drawRectangle(position(), position() + size(), true, kFrameWindowWhiteFactor);
    }
    if (clientWindow_ && r) {
        // Keeps the client from painting over the borders. The clip must be cleared afterwards or
        // it would cut whatever is drawn next.
        r->setClipRectangle(clientRectangle());
        clientWindow_->render();
        r->clearClipRectangle();
    }
    if (d.textDesc()) d.textDesc()->setColor(kept);
}

void FrameWindow::updateClientWindow() {
    if (clientWindow_) clientWindow_->setRectangle(clientRectangle());
}

void FrameWindow::onShowing() {
    if (!clientWindow_) return;
    // The fade is created on the client before its own hook runs; onHiding keeps the same order.
    clientWindow_->createFadeInEffect();
    clientWindow_->onShowing();
}

void FrameWindow::onShown() {
    if (clientWindow_) clientWindow_->onShown();
}

void FrameWindow::onHiding() {
    if (!clientWindow_) return;
    clientWindow_->createFadeOutEffect();
    clientWindow_->onHiding();
}

void FrameWindow::onHidden() {
    if (clientWindow_) clientWindow_->onHidden();
}

void FrameWindow::close() {
    if (WindowManager* manager = WindowManager::getInstance()) manager->removeWindow(this);
}

}  // namespace Rodad
