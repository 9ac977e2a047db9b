// One chosen text with a downward arrow; a press drops a list box open below
// it, a press on a line chooses that line, the release closes the list.
#pragma once

#include <cstdint>

#include "rodadu/ListWindow.h"
#include "rodadu/Message.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Window.h"

namespace Rodad {

class ComboBox;

class ComboBoxDesc : public FramedTextDesc {
public:
    ComboBoxDesc();
    ~ComboBoxDesc() override = default;
    void release() override { releaseFrame(); }
    void draw(const Core::Rectangle& area) override;
    void setOwner(ComboBox* owner) { owner_ = owner; }

    template <typename Archive>
    void serialize(Archive& ar) {
        serializeFrame(ar);
    }

private:
    ComboBox* owner_ = nullptr;
};

class ComboBoxMouseListener : public MouseListener, public SlotHolder {
public:
    explicit ComboBoxMouseListener(ComboBox* box) : comboBox_(box) {}
    bool onMouseClick(const MouseClickMessage& message) override;
    void onLineSelected(int32_t index);
    void onListClicked();

private:
    ComboBox* comboBox_;
};

class ComboBox : public Window {
public:
    ComboBox(Window* parent, const Core::Rectangle& area);
    ~ComboBox() override;

    Core::Point computeSize() const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    // Closes the list unless the pointer is over it.
    void onDeactivate() override;

    void open();
    void close();
    bool isOpen() const { return isOpen_; }
    // Chooses the first line holding the text, appending it when there is none.
    void selectString(const Core::UTF8String& text);
    // Outside the list: nothing.
    void selectIndex(uint32_t index);
    void clear() { list_->clear(); }
    void addString(const Core::UTF8String& text) { list_->addString(text); }
    void removeString(int32_t index) { list_->removeString(index); }
    Core::UTF8String stringAt(int32_t index) const { return list_->stringAt(index); }
    int32_t numberOfStrings() const { return list_->numberOfLines(); }
    int32_t selectedIndex() const { return list_->selectedLine(); }
    ListBox* list() const { return list_; }
    ComboBoxDesc& look() const;

    Signal1<const Core::UTF8String&> stringSelected;
    Signal0 opened;
    Signal0 closed;

private:
    ListBox* list_ = nullptr;
    ComboBoxMouseListener* mouseListener_ = nullptr;
    ComboBoxDesc* desc_ = nullptr;
    bool isOpen_ = false;
};

}  // namespace Rodad
