// The default looks of the widget kinds: a widget without a look of its own
// draws and measures with its kind's entry here, shared by all such widgets.
#pragma once

#include <cstdint>
#include <string>

#include "rodadu/AnimatedImage.h"
#include "rodadu/ButtonDesc.h"
#include "rodadu/CheckBox.h"
#include "rodadu/ComboBox.h"
#include "rodadu/EditField.h"
#include "rodadu/FrameWindow.h"
#include "rodadu/ListWindow.h"
#include "rodadu/MultiList.h"
#include "rodadu/Panel.h"
#include "rodadu/ProgressBar.h"
#include "rodadu/ScrollBar.h"
#include "rodadu/Slider.h"
#include "rodadu/StaticWidgets.h"

namespace Rodad {

class PropertyScheme : public RenderDesc {
public:
    PropertyScheme() = default;
    ~PropertyScheme() override = default;
    void release() override {}
    void draw(const Core::Rectangle&) override {}
    PropertyScheme& reset(int32_t) { return *this; }
    // Writes every entry under the root "Scheme"; returns the save result.
    bool save(const std::string& file);

    ButtonDesc buttonDesc_;
    PanelDesc panelDesc_;
    EditFieldDesc editFieldDesc_;
    ScrollBarDesc scrollBarDesc_;
    ListBoxDesc listBoxDesc_;
    ListControlDesc listControlDesc_;
    // Not written by save.
    MultiListControlDesc multiListControlDesc_;
    ProgressBarDesc progressBarDesc_;
    CheckBoxDesc checkBoxDesc_;
    SliderDesc sliderDesc_;
    FrameWindowDesc frameWindowDesc_;
    StaticTextDesc staticTextDesc_;
    ComboBoxDesc comboBoxDesc_;
    StaticImageDesc staticImageDesc_;
    AnimatedImageDesc animatedImageDesc_;
};

// The window manager's scheme, through its accessor (which writes its
// banner); throws while there is none.
PropertyScheme& schemeForDefaults();

}  // namespace Rodad
