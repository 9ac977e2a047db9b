#include "GUI/src/MyVirtualKeyboardInterface.h"

#include "Core/Input/InputEngine.h"
#include "Engine/GameEngine.h"

void MyVirtualKeyboardInterface::setMapping(bool on) {
    GameEngine* engine = GameEngine::getGameEngine();
    if (InputEngine* input = engine ? engine->getInputEngine() : nullptr) input->setKeyboardToActionEnabled(on);
}
