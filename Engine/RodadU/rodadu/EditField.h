// A one-line text entry: a cursor and a selection set with the mouse and the
// keys, typed characters that pass the field's filter, deletion, the
// clipboard through the window manager, sideways scrolling that keeps the
// cursor in view, and a signal for every edit.
#pragma once

#include <cstdint>

#include "rodadu/GColor.h"
#include "rodadu/Message.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Window.h"

namespace Rodad {

// Declared ahead because EditFieldDesc holds a pointer to the field it draws, while the field in
// turn holds a pointer to its look.
class EditField;

// The look and the field refer to each other: the field picks a look through look(), and the look
// reaches the field through owner_.
class EditFieldDesc : public RenderDesc {
public:
    EditFieldDesc();
    // Not copyable, because the destructor calls release() and the parts are held by raw pointer;
    // a copy would share those pointers with the original.
    EditFieldDesc(const EditFieldDesc&) = delete;
    EditFieldDesc& operator=(const EditFieldDesc&) = delete;
    ~EditFieldDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& area) override;
    TextDesc* textDesc() const { return textDesc_; }
    // Stores a plain pointer without taking ownership, so the field must outlive any drawing done
    // with it.
    void setOwner(EditField* owner) { owner_ = owner; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const GColor& selectionColor() const { return selectionColor_; }
    const GColor& selectedTextColor() const { return selectedTextColor_; }

    // One function serves every archive type. The strings are the keys of the stored look, so
    // renaming one cuts it off from existing look data; note that "disabled_background" is spelled
    // with an underscore.
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
        ar.value("textDesc", textDesc_);
        ar.value("selectionColor", selectionColor_);
        ar.value("selectedTextColor", selectedTextColor_);
        ar.value("disabled_background", disabledBackground_);
    }

private:
    void drawText(const Core::Rectangle& area);
    void drawCursor();

    bool enabled_ = true;
    // The four part pointers have no initialiser here, so a constructor has to set them before
    // release() or serialize() reads them.
    RenderDesc* background_;
    RenderDesc* disabledBackground_;
    RenderDesc* border_;
    TextDesc* textDesc_;
    GColor selectionColor_{0.85f, 0.85f, 0.85f, 1.0f};
    GColor selectedTextColor_{0.35f, 0.35f, 0.35f, 1.0f};
    EditField* owner_ = nullptr;
};

// Forwards mouse input to one field. It is a friend of EditField and so can reach its private
// cursor and selection helpers.
class EditFieldMouseListener : public MouseListener {
public:
    explicit EditFieldMouseListener(EditField* field) : editField_(field) {}
    bool onMouseClick(const MouseClickMessage& message) override;
    bool onMouseMove(const MouseMessage& message) override;

private:
    EditField* editField_;
};

// The text itself lives in Window; this class adds positions into it. Cursor, selection and anchor
// are in the units of text().length() and go stale when the text shrinks, which is why
// onTextUpdated has to bring them back into range.
class EditField : public Window, public KeyListener {
public:
    // Which typed characters (32 to 126) go in; digits and letters always do.
    enum InputMode { Identifier = 0, Address = 1, Path = 2 };
    // The toolkit's key codes.
    enum Key { KEY_LEFT = 100, KEY_UP = 101, KEY_RIGHT = 102, KEY_DOWN = 103, KEY_HOME = 106, KEY_END = 107 };

    EditField(Window* parent, const Core::UTF8String& text);
    ~EditField() override;

    Core::Point computeSize() const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    // Cuts the text to the maximum length and keeps the cursor, selection
    // and anchor inside the text.
    void onTextUpdated() override;

    bool onCharacter(uint8_t character) override;
    bool onKeyDown(uint16_t keyCode) override;

    void setMaxLength(int32_t length);
    int32_t maxLength() const { return maxLength_; }
    // The mode is kept as a plain int, so callers can pass a number as well as an InputMode value.
    void setInputMode(int32_t mode) { inputMode_ = mode; }
    int32_t inputMode() const { return inputMode_; }
    bool accepts(uint32_t codePoint) const;
    int32_t cursorPosition() const { return cursor_; }
    void setCursorPosition(int32_t position);
    int32_t selectionStart() const { return selectionStart_; }
    int32_t selectionEnd() const { return selectionEnd_; }
    int32_t selectionAnchor() const { return selectionAnchor_; }
    // Stores the bounds as given, without ordering or clamping them, and leaves the cursor and the
    // anchor alone.
    void setSelection(int32_t start, int32_t end) {
        selectionStart_ = start;
        selectionEnd_ = end;
    }
    // Leaves an empty range at 0, whereas a new field starts with -1 for both bounds, so an empty
    // selection cannot be told from one fixed value.
    void clearSelection() {
        selectionStart_ = selectionEnd_ = 0;
        selectionAnchor_ = -1;
    }
    // For a text of length 5 the bounds become 0 and 5, so the end lies one past the last
    // character. The cursor does not move.
    void selectAll() { setSelection(0, text().length()); }
    bool hasSelection() const;
    Core::UTF8String selectedText() const;
    float textOffset() const { return textOffset_; }
    // Where the cursor is drawn.
    float cursorX() const;
    // The own look, else the property scheme's.
    EditFieldDesc& look() const;
    int32_t previousWordStart(int32_t position) const;
    int32_t nextWordStart(int32_t position) const;

    Signal0 returnPressed;
    Signal1<const Core::UTF8String&> textEdited;

private:
    friend class EditFieldMouseListener;
    // With before() and after() the text is split at the cursor: "abcd" with the cursor at 2 gives
    // "ab" and "cd". Both need a cursor inside the text.
    Core::UTF8String before() const { return text().substr(0, cursor_); }
    Core::UTF8String after() const { return text().substr(cursor_, text().length()); }
    void deleteSelection();
    void deleteBackward();
    void deleteForward();
    void insert(uint8_t character);
    void paste();
    void cut();
    void moveCursor(int32_t delta);
    void moveCursorSelecting(int32_t delta);
    int32_t characterAt(float x) const;

    int32_t inputMode_ = Identifier;
    int32_t cursor_ = 0;
    EditFieldMouseListener* mouseListener_ = nullptr;
    int32_t selectionStart_ = -1;
    int32_t selectionEnd_ = -1;
    // -1 stands for no anchor, as set by clearSelection().
    int32_t selectionAnchor_ = -1;
    int32_t maxLength_ = -1;
    float textOffset_ = 0.0f;
    // The field's own look; while it is null, look() falls back to the property scheme's.
    EditFieldDesc* desc_ = nullptr;
};

}  // namespace Rodad
