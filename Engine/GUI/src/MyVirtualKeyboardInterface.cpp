#include "GUI/src/MyVirtualKeyboardInterface.h"

#include "Core/Input/InputEngine.h"
#include "GUI/src/GuiHost.h"

void MyVirtualKeyboardInterface::setMapping(bool on) {
    GuiHost* host = GuiHost::installed();
    if (InputEngine* input = host ? host->getInputEngine() : nullptr) input->setKeyboardToActionEnabled(on);
}
