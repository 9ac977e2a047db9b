#include "GUI/MyVirtualKeyboardInterface.h"

#include "Input/InputEngine.h"
#include "GUI/GuiHost.h"

void MyVirtualKeyboardInterface::setMapping(bool on) {
    GuiHost* host = GuiHost::installed();
    if (InputEngine* input = host ? host->getInputEngine() : nullptr) input->setKeyboardToActionEnabled(on);
}
