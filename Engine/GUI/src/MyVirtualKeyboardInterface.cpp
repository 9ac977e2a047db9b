/*
 * Switches the key-to-action mapping, or does nothing without an input engine.
 */
#include "GUI/MyVirtualKeyboardInterface.h"

#include "Input/InputEngine.h"
#include "GUI/GuiHost.h"

void MyVirtualKeyboardInterface::setMapping(bool on) {
    if (InputEngine* input = gui_host::input()) input->setKeyboardToActionEnabled(on);
}
