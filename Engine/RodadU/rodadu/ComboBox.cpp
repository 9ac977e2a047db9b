/*
 * Shows the chosen text with an arrow and runs the drop-down list that changes it. A press on the
 * box toggles the list; the list's signals go through ComboBoxMouseListener to selectIndex() and
 * close(). Each choice ends in selectString(), which updates the list, then the text, then tells
 * the listeners. The list is added to the window manager and becomes its popup while open, so the
 * destructor undoes both before deleting it.
 */
#include "rodadu/ComboBox.h"

#include <algorithm>

#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/WindowManager.h"

namespace Rodad {
namespace {

Core::XMLRegistration<ComboBoxDesc> comboBoxRegistration("ComboBoxDesc");

// The open list's height.
constexpr float kListHeight = 110.0f;

}  // namespace

using Core::Point;
using Core::Rectangle;
using Core::UTF8String;

ComboBoxDesc::ComboBoxDesc()
    : FramedTextDesc(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f)), new RectangleDesc(RectangleDesc::NORMAL),
                     new TextDesc()) {}

void ComboBoxDesc::draw(const Rectangle& area) {
    if (!owner_) return;
    if (textDesc_) textDesc_->setHorizontalAlignment(TextDesc::LEFT);
    drawFrame(area);
    Renderer* r = Renderer::current();
    if (!r) return;
    if (textDesc_) {
        textDesc_->setText(owner_->text());
        // The right 20 units are kept for the arrow, and the clip stops a long text from running
        // into them.
        const Rectangle c(area.topLeft(), Point(area.right() - 20.0f, area.bottom()));
        r->setClipRectangle(c);
        textDesc_->draw(c);
        r->clearClipRectangle();
        // The arrow takes the text's colour; white is put back at the end so that later drawing
        // does not inherit it.
        r->setColor(textDesc_->color());
    }
    const Rectangle o = owner_->rectangle();
    // A box 30 high gives 5. The clamp takes over below a height of 24 and above 48.
    const float a = std::clamp(o.height() * 0.5f / 3.0f, 4.0f, 8.0f);
    const Point centre(o.right() - 10.0f, o.bottom() - o.height() * 0.5f);
    r->drawTriangle(Point(centre.x() - a, centre.y() - a), Point(centre.x(), centre.y() + a),
                    Point(centre.x() + a, centre.y() - a), true);
    r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
}

bool ComboBoxMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.button() != 0) return false;
    if (message.event() == MouseClickMessage::PRESSED) {
        comboBox_->isOpen() ? comboBox_->close() : comboBox_->open();
    }
    return true;
}

void ComboBoxMouseListener::onLineSelected(int32_t index) {
    // Negative indices stop here, because the cast would turn -1 into 4294967295.
    if (index >= 0) comboBox_->selectIndex(static_cast<uint32_t>(index));
}

void ComboBoxMouseListener::onListClicked() { comboBox_->close(); }

ComboBox::ComboBox(Window* parent, const Rectangle& area) : Window(parent, UTF8String(), std::string()) {
    setPosition(Point(area.x(), area.y() + area.height()));
    setSize(area.size());
    mouseListener_ = new ComboBoxMouseListener(this);
    addMouseListener(mouseListener_);
    // This rectangle is provisional: draw() places and sizes the list while it is open.
    list_ = new ListBox(this, Rectangle(Point(area.x(), area.bottom()), Point(area.right(), area.bottom() + 30.0f)));
    if (WindowManager* manager = WindowManager::getInstance()) manager->addWindow(list_);
    list_->lineSelected.connect(mouseListener_, &ComboBoxMouseListener::onLineSelected);
    list_->clicked.connect(mouseListener_, &ComboBoxMouseListener::onListClicked);
    list_->hide();
}

ComboBox::~ComboBox() {
    // Withdraws the list as popup while it still exists, so the manager does not keep a pointer to
    // a deleted window. This also emits closed.
    close();
    if (WindowManager* manager = WindowManager::getInstance()) manager->removeWindow(list_);
    delete list_;
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    delete desc_;
}

void ComboBox::open() {
    list_->show();
    isOpen_ = true;
    opened.emit();
    if (WindowManager* manager = WindowManager::getInstance()) manager->setPopupWindow(list_);
}

void ComboBox::close() {
    list_->hide();
    isOpen_ = false;
    closed.emit();
    WindowManager* manager = WindowManager::getInstance();
    // Another window may be the popup by now; only this box's own list is withdrawn.
    if (manager && manager->popupWindow() == list_) manager->setPopupWindow(nullptr);
}

void ComboBox::selectString(const UTF8String& text) {
    int32_t index = 0;
    if (list_->contains(text)) {
        index = list_->indexOf(text);
    } else {
        index = list_->numberOfLines();
        list_->addString(text);
    }
    list_->selectLine(index);
    setText(text);
    // Emitted last, so slots already find the new text and the selected line in place.
    stringSelected.emit(text);
}

void ComboBox::selectIndex(uint32_t index) {
    const int32_t n = list_->numberOfLines();
    // The choice is made by text, so among lines with equal text the first one becomes the
    // selected line.
    if (n > 0 && index < static_cast<uint32_t>(n)) selectString(list_->stringAt(static_cast<int32_t>(index)));
}

ComboBoxDesc& ComboBox::look() const { return desc_ ? *desc_ : schemeForDefaults().comboBoxDesc_; }

Point ComboBox::computeSize() const {
    TextDesc* t = look().textDesc();
    if (!t) return Point(30.0f, 8.0f);
    t->setText(text());
    // Empty text still gets one line's height. A text of 60 by 14 asks for 90 by 22, which
    // includes the arrow's room.
    return (text().empty() ? Point(0.0f, t->textHeight()) : t->textSize()) + Point(30.0f, 8.0f);
}

void ComboBox::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new ComboBoxDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void ComboBox::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new ComboBoxDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void ComboBox::draw() {
    ComboBoxDesc& d = look();
    d.setOwner(this);
    d.draw(rectangle());
    if (isOpen_) {
        // Repeated on each draw while open, so the list follows the box when it moves or changes
        // width.
        list_->setPosition(Point(position().x(), position().y() + size().y()));
        list_->setSize(Point(size().x(), kListHeight));
    }
}

void ComboBox::onDeactivate() {
    if (!isOpen_) return;
    WindowManager* manager = WindowManager::getInstance();
    Window* under = manager ? manager->windowUnderMouse() : nullptr;
    // With the pointer over the list the press is meant for one of its lines, so the list has to
    // stay up to receive it.
    if (under && list_->containsWindow(under)) return;
    list_->hide();
    isOpen_ = false;
    closed.emit();
}

}  // namespace Rodad
