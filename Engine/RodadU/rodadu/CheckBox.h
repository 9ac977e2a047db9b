// A toggle button drawn as a button face with a check square at its left and
// the label right of the square.
#pragma once

#include "rodadu/BasicButton.h"
#include "rodadu/ButtonDesc.h"

namespace Rodad {

class CheckBox;

// The square: one look while checked, another while not.
class CheckDesc : public RenderDesc {
public:
    CheckDesc();
    CheckDesc(const CheckDesc&) = delete;
    CheckDesc& operator=(const CheckDesc&) = delete;
    ~CheckDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& square) override;
    void setWindow(CheckBox* window) { window_ = window; }
    RenderDesc* checked() const { return checked_; }
    RenderDesc* unchecked() const { return unchecked_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("checked", checked_);
        ar.value("unchecked", unchecked_);
    }

private:
    CheckBox* window_ = nullptr;
    RenderDesc* checked_;
    RenderDesc* unchecked_;
};

class CheckBoxDesc : public ButtonDesc {
public:
    CheckBoxDesc() : checkDesc_(new CheckDesc()) {}
    ~CheckBoxDesc() override { release(); }
    // Only the square's description goes; the five states stay.
    void release() override {
        delete checkDesc_;
        checkDesc_ = nullptr;
    }
    void draw(const Core::Rectangle& area) override;
    void setCheckBox(CheckBox* checkBox) { checkBox_ = checkBox; }
    CheckDesc* checkDesc() const { return checkDesc_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ButtonDesc::serialize(ar);
        ar.value("checkDesc", checkDesc_);
    }

private:
    CheckDesc* checkDesc_;
    CheckBox* checkBox_ = nullptr;
};

class CheckBox : public BasicButton {
public:
    CheckBox(Window* parent, const Core::UTF8String& text, BasicButtonGroup* group = nullptr);
    ~CheckBox() override;
    // Room for a square of the label's height at the left.
    Core::Point computeSize() const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;

    void check() { setOn(true); }
    void uncheck() { setOn(false); }
    void toggleCheck() { setOn(!on_); }
    bool isChecked() const { return on_; }
    CheckBoxDesc* checkBoxDesc() const { return checkBoxDesc_; }

private:
    CheckBoxDesc& ownedCheckBoxDesc();
    CheckBoxDesc* checkBoxDesc_ = nullptr;
};

}  // namespace Rodad
