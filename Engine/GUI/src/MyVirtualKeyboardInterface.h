#pragma once

#include "ScaleformKit.h"

// While a movie's input text field has the focus, typed keys are the
// movie's: the game's key-to-action mapping is off.
class MyVirtualKeyboardInterface : public Scaleform::GFx::VirtualKeyboardInterface {
public:
    void onFocusIn(Scaleform::GFx::Movie*) override { setMapping(false); }
    void onFocusOut(Scaleform::GFx::Movie*) override { setMapping(true); }

private:
    static void setMapping(bool on);
};
