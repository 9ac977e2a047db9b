/*
 * Edits a single line of text: drawing with selection and cursor, mouse and keyboard input,
 * clipboard and scrolling. Cursor and selection are character indices into the text, and
 * onTextUpdated() pulls them back inside when the text shrinks. Input arrives through the mouse
 * listener, onCharacter() and onKeyDown(); edits rebuild the whole string, pass it to setText()
 * and then place the cursor. setCursorPosition() also adjusts textOffset_, the horizontal shift
 * that drawing, cursorX() and characterAt() all apply. Measuring and drawing write into a look
 * that fields may share, so each use sets owner or text first.
 */
#include "rodadu/EditField.h"

#include <algorithm>

#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/WindowManager.h"

namespace Rodad {
namespace {

Core::XMLRegistration<EditFieldDesc> editFieldRegistration("EditFieldDesc");

const GColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const float kWhiteFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

bool shiftDown() {
    WindowManager* m = WindowManager::getInstance();
    return m && m->isShiftPressed();
}

bool ctrlDown() {
    WindowManager* m = WindowManager::getInstance();
    return m && m->isCtrlPressed();
}

// The text's code points, one UTF-8 piece each.
std::vector<std::string> codePoints(const Core::UTF8String& text) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(text.substr(i, 1).bytes());
    return out;
}

}  // namespace

using Core::Point;
using Core::Rectangle;
using Core::UTF8String;

EditFieldDesc::EditFieldDesc()
    : background_(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f))),
      disabledBackground_(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)),
      textDesc_(new TextDesc()) {
    textDesc_->setHorizontalAlignment(TextDesc::LEFT);
}

void EditFieldDesc::release() {
    delete background_;
    delete border_;
    delete textDesc_;
    delete disabledBackground_;
    // draw() tests these pointers before use, so a released description can still be asked to
    // draw.
    background_ = border_ = disabledBackground_ = nullptr;
    textDesc_ = nullptr;
}

void EditFieldDesc::draw(const Rectangle& area) {
    if (!owner_) return;
    if (textDesc_) textDesc_->setHorizontalAlignment(TextDesc::LEFT);
    RenderDesc* background = enabled_ ? background_ : disabledBackground_;
    if (background) background->draw(area);
    Renderer* r = Renderer::current();
    if (!owner_->text().empty() && textDesc_ && r) {
        Rectangle clip = area;
        // Shrunk by the margin, so text scrolled sideways by the offset is cut at the inner edge
        // instead of running over the border. The cursor is clipped with it.
        clip.expand(-textDesc_->margin());
        r->setClipRectangle(clip);
        drawText(area);
        drawCursor();
        r->clearClipRectangle();
    } else {
        drawCursor();
    }
    if (border_) border_->draw(area);
    if (r) r->setColor(kWhite);
}

// Expects an owner, a text description and a current renderer, which draw() has checked. With a
// selection the text is drawn in three pieces, before, inside and after it, each starting where
// the previous one's measured width ends.
void EditFieldDesc::drawText(const Rectangle& area) {
    Renderer* r = Renderer::current();
    const UTF8String text = owner_->text();
    const float offset = owner_->textOffset();
    const int32_t start = owner_->selectionStart();
    const int32_t end = owner_->selectionEnd();
    if (!enabled_) {
        r->setColor(GColor(0.5f, 0.5f, 0.5f, 0.7f));
        r->drawRectangle(area.topLeft(), Point(area.x() + owner_->size().x(), area.bottom() - 1.0f), true,
                         kWhiteFactor);
    }
    // A disabled field shows its text in one piece, without the selection highlight.
    if (!enabled_ || start >= end) {
        textDesc_->setText(text);
        Rectangle moved = area;
        textDesc_->draw(moved.translate(Point(offset, 0.0f)));
        return;
    }
    const float m = textDesc_->margin();
    // S is already inset by the margin, so the description's own margin must be zero here or each
    // piece would be shifted by it again. It is restored after the last piece.
    textDesc_->setMargin(0.0f);
    const Rectangle S(Point(area.x() + m, area.y() + 2.0f), Point(area.right() - m, area.bottom() - 2.0f));
    Rectangle T = S;
    T.translate(Point(offset, 0.0f));
    textDesc_->setText(text.substr(0, start));
    textDesc_->draw(T);
    const float w1 = std::max(0.0f, textDesc_->text().empty() ? 0.0f : textDesc_->textSize().x());
    T.translate(Point(w1, 0.0f));
    textDesc_->setText(text.substr(start, end - start));
    const float w2 = textDesc_->text().empty() ? 0.0f : textDesc_->textSize().x();
    r->setColor(selectionColor_);
    // With the area at 100, margin 4, offset 0 and a first piece 16 wide, the highlight starts at
    // 120. A selection 18 wide ends it at 138, where the third piece begins.
    const float x = S.x() + offset + w1;
    r->drawRectangle(Point(x, S.y() + 1.0f), Point(x + w2, S.bottom() - 1.0f), true, kWhiteFactor);
    // The description may be shared, so its normal colour is put back before the third piece and
    // for other users.
    const GColor kept = textDesc_->color();
    textDesc_->setColor(selectedTextColor_);
    textDesc_->draw(T);
    textDesc_->setColor(kept);
    T.translate(Point(w2, 0.0f));
    textDesc_->setText(text.substr(end, text.length()));
    textDesc_->draw(T);
    textDesc_->setMargin(m);
}

void EditFieldDesc::drawCursor() {
    Renderer* r = Renderer::current();
    if (!r || !owner_->isActive()) return;
    const float x = owner_->cursorX();
    // Half the cursor's length: a text height of 14 gives 9, so the line runs 18 units, centred on
    // the field.
    const float h = ((textDesc_ ? textDesc_->textHeight() : 0.0f) + 4.0f) * 0.5f;
    const Rectangle field = owner_->rectangle();
    const float y = field.y() + field.height() * 0.5f;
    r->drawLine(Point(x, y - h), Point(x, y + h));
    // A second line one unit to the right thickens the cursor.
    r->drawLine(Point(x + 1.0f, y + h), Point(x + 1.0f, y - h));
}

bool EditFieldMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.button() != 0) return false;
    EditField& f = *editField_;
    WindowManager* manager = WindowManager::getInstance();
    const float x = message.position().x() - f.position().x();
    if (message.event() == MouseClickMessage::PRESSED || message.event() == MouseClickMessage::DOUBLE_CLICK) {
        // Capturing the mouse is what lets onMouseMove() go on extending the selection once the
        // pointer has left the field.
        if (manager && manager->windowCapture() != &f) manager->setCapture(&f);
        if (x > 0.0f && x < f.size().x()) {
            const int32_t i = f.characterAt(x);
            f.setCursorPosition(i);
            f.clearSelection();
            // The anchor is the fixed end of a drag. It is stored after clearSelection(), so
            // nothing that call resets can replace it.
            f.selectionAnchor_ = i;
        }
        return true;
    }
    if (message.event() == MouseClickMessage::RELEASED) {
        if (manager && manager->windowCapture() == &f) manager->releaseCapture();
        return true;
    }
    return false;
}

bool EditFieldMouseListener::onMouseMove(const MouseMessage& message) {
    EditField& f = *editField_;
    WindowManager* manager = WindowManager::getInstance();
    // Without the capture no drag is in progress, and the move is left to others.
    if (!manager || manager->windowCapture() != &f) return false;
    const float x = message.position().x() - f.position().x();
    const int32_t length = f.text().length();
    if (x > 0.0f && x < f.size().x()) {
        const int32_t i = f.characterAt(x);
        f.setCursorPosition(i);
        f.setSelection(std::min(i, f.selectionAnchor_), std::max(i, f.selectionAnchor_));
    } else if (x <= 0.0f && f.selectionStart_ >= 1) {
        // Left of the field each move takes in one more character and the cursor follows, which
        // scrolls the text. With anchor 5 and start 3, one move selects 2 to 5 and puts the cursor
        // at 2. The branch for the right side mirrors this.
        f.setSelection(f.selectionStart_ - 1, f.selectionAnchor_);
        f.setCursorPosition(f.selectionStart_);
    } else if (x >= f.size().x() && f.selectionEnd_ < length) {
        f.setSelection(f.selectionAnchor_, f.selectionEnd_ + 1);
        f.setCursorPosition(f.selectionEnd_);
    }
    return true;
}

EditField::EditField(Window* parent, const UTF8String& text)
    : Window(parent, text, std::string()), cursor_(text.length()) {
    mouseListener_ = new EditFieldMouseListener(this);
    addMouseListener(mouseListener_);
    addMouseListener(this);
}

EditField::~EditField() {
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    removeMouseListener(this);
    // Only the field's own look is deleted; the default one belongs to the property scheme.
    delete desc_;
}

EditFieldDesc& EditField::look() const { return desc_ ? *desc_ : schemeForDefaults().editFieldDesc_; }

Point EditField::computeSize() const {
    TextDesc* t = look().textDesc();
    if (!t) return Point(8.0f, 8.0f);
    t->setText(text());
    // Empty text has no width but keeps a line's height, so the field does not collapse.
    return (text().empty() ? Point(0.0f, t->textHeight()) : t->textSize()) + Point(8.0f, 8.0f);
}

void EditField::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new EditFieldDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void EditField::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new EditFieldDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void EditField::draw() {
    EditFieldDesc& d = look();
    // Owner and enabled flag must be set before each draw, because the look may last have served
    // another field.
    d.setOwner(this);
    d.setEnabled(isEnabled());
    d.draw(rectangle());
}

void EditField::onTextUpdated() {
    const int32_t length = text().length();
    // A negative limit means no limit. With a limit of 5, a text of 8 characters is replaced by
    // its first 5.
    if (maxLength_ >= 0 && length > maxLength_) {
        setText(text().substr(0, maxLength_));
        return;
    }
    // Whatever set the text, the positions stay inside it.
    cursor_ = std::clamp(cursor_, 0, length);
    // Only the upper end is limited here: a negative anchor must survive, since
    // moveCursorSelecting() reads it as not set yet.
    selectionStart_ = std::min(selectionStart_, length);
    selectionEnd_ = std::min(selectionEnd_, length);
    selectionAnchor_ = std::min(selectionAnchor_, length);
}

void EditField::setMaxLength(int32_t length) {
    maxLength_ = length < 0 ? -1 : length;
    // Applies the new limit to the text already in the field.
    onTextUpdated();
}

bool EditField::accepts(uint32_t c) const {
    // Only printable ASCII can pass, and a mode outside the range from Identifier to Path accepts
    // nothing. Letters and digits pass in the remaining modes; the switch adds punctuation, each
    // set containing the one before it. An '@' passes in Address and Path but not in Identifier.
    if (c < 32 || c > 126 || inputMode_ < Identifier || inputMode_ > Path) return false;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    const bool identifier = c == '-' || c == '_';
    const bool address = identifier || c == ' ' || c == '.' || c == '@';
    switch (inputMode_) {
    case Identifier: return identifier;
    case Address: return address;
    case Path: return address || c == '/' || c == '#';
    default: return false;
    }
}

bool EditField::hasSelection() const {
    const int32_t length = text().length();
    // The end is exclusive: in "hello", 1 to 3 selects "el", and equal ends select nothing.
    return selectionStart_ >= 0 && selectionEnd_ > 0 && selectionStart_ < selectionEnd_ && selectionStart_ < length &&
           selectionEnd_ <= length;
}

UTF8String EditField::selectedText() const {
    if (!hasSelection()) return UTF8String();
    return text().substr(selectionStart_, selectionEnd_ - selectionStart_);
}

float EditField::cursorX() const {
    TextDesc* t = look().textDesc();
    const float margin = t ? t->margin() : 0.0f;
    float width = 0.0f;
    const UTF8String b = before();
    if (t && !b.empty()) {
        t->setText(b);
        width = t->textSize().x();
    }
    // For a field at 100 with margin 4, 50 units of text before the cursor and an offset of -20,
    // the result is 134.
    return position().x() + margin + width + textOffset_;
}

void EditField::setCursorPosition(int32_t position) {
    // Stored first, because cursorX() below measures from it. The value is not range-checked here,
    // so callers pass one between 0 and the text's length.
    cursor_ = position;
    TextDesc* t = look().textDesc();
    const float margin = t ? t->margin() : 0.0f;
    const float x = cursorX();
    const float left = this->position().x() + margin;
    const float right = this->position().x() + size().x() - margin;
    // Scrolls by just enough to bring the cursor back to the nearer inner edge. In a field at 100,
    // 80 wide with margin 4, the right edge is 176; a cursor at 190 lowers the offset by 14.
    if (x < left) {
        textOffset_ += left - x;
    } else if (x > right) {
        textOffset_ -= x - right;
    }
}

int32_t EditField::characterAt(float x) const {
    TextDesc* t = look().textDesc();
    // Subtracting the offset turns a place in the field into a place in the scrolled text: x 10
    // with offset -30 looks up 40. A miss, or a look without a text description, counts as the end
    // of the text.
    const int32_t i = t ? t->characterIndexAt(text(), x - textOffset_) : -1;
    return i < 0 || i > text().length() ? text().length() : i;
}

// Callers check hasSelection() first. Cursor and selection are updated before setText(), so they
// already fit the shorter text. In "abcdef" with 1 to 3 selected, "adef" remains and the cursor is
// at 1.
void EditField::deleteSelection() {
    const UTF8String t = text();
    const int32_t start = selectionStart_;
    const UTF8String joined = t.substr(0, start) + t.substr(selectionEnd_, t.length());
    cursor_ = start;
    clearSelection();
    setText(joined);
}

void EditField::deleteBackward() {
    if (hasSelection()) {
        deleteSelection();
    } else if (cursor_ > 0) {
        const UTF8String b = before();
        const UTF8String joined = b.substr(0, b.length() - 1) + after();
        // Worked out before setText(), since onTextUpdated() may clamp cursor_. In "abc" with the
        // cursor at 3, the target is 2; reading the clamped cursor afterwards would give 1.
        const int32_t at = cursor_ - 1;
        setText(joined);
        setCursorPosition(at);
    }
    clearSelection();
}

void EditField::deleteForward() {
    if (hasSelection()) {
        deleteSelection();
    } else if (cursor_ < text().length()) {
        const UTF8String a = after();
        setText(before() + a.substr(1, a.length()));
    }
    clearSelection();
}

void EditField::insert(uint8_t character) {
    if (hasSelection()) {
        deleteSelection();
    } else if (maxLength_ >= 0 && text().length() >= maxLength_) {
        return;
    }
    // One byte is a complete UTF-8 character here, since accepts() lets only ASCII through.
    const char piece[2] = {static_cast<char>(character), 0};
    const int32_t at = cursor_ + 1;
    setText(before() + UTF8String(piece) + after());
    setCursorPosition(at);
    textEdited.emit(text());
}

void EditField::paste() {
    if (hasSelection()) deleteSelection();
    WindowManager* manager = WindowManager::getInstance();
    if (!manager) return;
    // Pasted text obeys the same filter and limit as typed text.
    std::string kept;
    // The selection is already gone, so its places count as free. Without a limit the sum is at
    // least the clipboard's length and never stops the loop.
    int32_t room = maxLength_ < 0 ? text().length() + manager->clipboardText().length() : maxLength_ - text().length();
    for (const std::string& c : codePoints(manager->clipboardText())) {
        if (room <= 0) break;
        // Rejected characters use up no room: with 3 places left, "a$bcd" contributes "abc".
        if (c.size() != 1 || !accepts(static_cast<uint8_t>(c[0]))) continue;
        kept += c;
        --room;
    }
    const UTF8String v(kept);
    setText(before() + v + after());
    textEdited.emit(text());
    // The text is read again because a slot of textEdited may have shortened it; the cursor must
    // not end up beyond it.
    setCursorPosition(std::min(cursor_ + v.length(), text().length()));
}

void EditField::cut() {
    if (!hasSelection()) return;
    // The clipboard is filled while the selection still exists, before the text is cut.
    if (WindowManager* manager = WindowManager::getInstance()) manager->setClipboardText(selectedText());
    UTF8String copy = text();
    copy.erase(selectionStart_, selectionEnd_ - selectionStart_);
    const int32_t start = selectionStart_;
    clearSelection();
    cursor_ = std::min(start, copy.length());
    setText(copy);
    // cursor_ already holds this index; the call is needed for the scrolling that a plain
    // assignment skips.
    setCursorPosition(start);
    textEdited.emit(text());
}

bool EditField::onCharacter(uint8_t character) {
    // Ctrl with a letter arrives as the letter's number in the alphabet: A is 1, C is 3, V is 22
    // and X is 24. Codes 8, 13 and 127 are backspace, return and delete.
    switch (character) {
    case 1:
        setCursorPosition(text().length());
        // The anchor at 0 with the cursor at the end lets Shift+Left shrink the selection from the
        // right: "abcd" goes to 0 to 3.
        selectionAnchor_ = 0;
        setSelection(0, text().length());
        break;
    case 3:
        if (!selectedText().empty()) {
            if (WindowManager* manager = WindowManager::getInstance()) manager->setClipboardText(selectedText());
        }
        break;
    case 8:
        deleteBackward();
        textEdited.emit(text());
        break;
    case 13: returnPressed.emit(); break;
    case 22: paste(); break;
    case 24: cut(); break;
    case 127:
        deleteForward();
        textEdited.emit(text());
        break;
    default:
        if (accepts(character)) insert(character);
        break;
    }
    return true;
}

bool EditField::onKeyDown(uint16_t keyCode) {
    const int32_t length = text().length();
    switch (keyCode) {
    case KEY_LEFT:
    case KEY_RIGHT: {
        int32_t d = keyCode == KEY_LEFT ? -1 : 1;
        // The word target becomes a distance, so the same two move methods serve single steps and
        // word jumps. From 6 to a word start at 4, d is -2.
        if (ctrlDown()) d = (keyCode == KEY_LEFT ? previousWordStart(cursor_) : nextWordStart(cursor_)) - cursor_;
        shiftDown() ? moveCursorSelecting(d) : moveCursor(d);
        return true;
    }
    case KEY_HOME:
        if (shiftDown()) {
            // The old cursor place becomes the anchor, so it must be read before the cursor moves.
            // From 4, Shift+Home selects 0 to 4, and a following Shift+Right leaves 1 to 4.
            selectionAnchor_ = cursor_;
            setSelection(0, cursor_);
        } else {
            clearSelection();
        }
        setCursorPosition(0);
        return true;
    case KEY_END:
        if (shiftDown()) {
            selectionAnchor_ = cursor_;
            setSelection(cursor_, length);
        } else {
            clearSelection();
        }
        setCursorPosition(length);
        return true;
    default: return false;
    }
}

void EditField::moveCursor(int32_t d) {
    // The selection is dropped even when the step would leave the text and the cursor stays put.
    clearSelection();
    if (cursor_ + d >= 0 && cursor_ + d <= text().length()) setCursorPosition(cursor_ + d);
}

void EditField::moveCursorSelecting(int32_t d) {
    // Set only at the first step, so later steps turn around the same point. From 3, two steps
    // left select 1 to 3; three steps right then select 3 to 4.
    if (selectionAnchor_ < 0) selectionAnchor_ = cursor_;
    if (cursor_ + d >= 0 && cursor_ + d <= text().length()) setCursorPosition(cursor_ + d);
    setSelection(std::min(cursor_, selectionAnchor_), std::max(cursor_, selectionAnchor_));
}

int32_t EditField::previousWordStart(int32_t p) const {
    UTF8String t = text().substr(0, p);
    if (t.empty()) return 0;
    const int32_t i = t.findLastNotOf(' ');
    // Cuts the trailing spaces and the last letter of the word, leaving the space before the word
    // as the last one. For "foo bar  " and p 9, i is 6, "foo ba" remains, and the result is 4.
    if (i >= 0) t = t.substr(0, i);
    return t.findLast(' ') + 1;
}

int32_t EditField::nextWordStart(int32_t p) const {
    const int32_t length = text().length();
    UTF8String r = text().substr(p, length);
    // Skips spaces, then the word, then the spaces behind it, each count relative to the previous
    // cut. For "foo  bar" and p 1, b is 0, c is 2 and d is 2, giving 5. When no further word
    // follows, the result is the text's end.
    const int32_t b = r.findFirstNotOf(' ');
    if (b < 0) return length;
    r = r.substr(b, r.length());
    const int32_t c = r.find(' ');
    if (c < 0) return length;
    const int32_t d = r.substr(c, r.length()).findFirstNotOf(' ');
    return d < 0 ? length : p + b + c + d;
}

}  // namespace Rodad
