#pragma once

#include "SwfPlayer.h"

// While a movie's input text field has the focus, typed keys are the
// movie's: the game's key-to-action mapping is off.
class MyVirtualKeyboardInterface : public swf::VirtualKeyboardInterface {
public:
    void onFocusIn(swf::MovieState*) override { setMapping(false); }
    void onFocusOut(swf::MovieState*) override { setMapping(true); }

private:
    static void setMapping(bool on);
};
