// The default looks of the widget kinds: a widget without a look of its own
// draws and measures with its kind's entry here, shared by all such widgets.
#pragma once

#include <cstdint>
#include <string>

#include "GUI/RodadU/libs/rodadu/AnimatedImage.h"
#include "GUI/RodadU/libs/rodadu/ButtonDesc.h"
#include "GUI/RodadU/libs/rodadu/CheckBox.h"
#include "GUI/RodadU/libs/rodadu/ComboBox.h"
#include "GUI/RodadU/libs/rodadu/EditField.h"
#include "GUI/RodadU/libs/rodadu/FrameWindow.h"
#include "GUI/RodadU/libs/rodadu/ListWindow.h"
#include "GUI/RodadU/libs/rodadu/MultiList.h"
#include "GUI/RodadU/libs/rodadu/Panel.h"
#include "GUI/RodadU/libs/rodadu/ProgressBar.h"
#include "GUI/RodadU/libs/rodadu/ScrollBar.h"
#include "GUI/RodadU/libs/rodadu/Slider.h"
#include "GUI/RodadU/libs/rodadu/StaticWidgets.h"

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
