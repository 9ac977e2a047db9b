#include "GUI/MyVirtualKeyboardInterface.h"

#include "Input/InputEngine.h"
#include "EngineCore/GameEngine.h"

void MyVirtualKeyboardInterface::setMapping(bool on) {
    GameEngine* engine = GameEngine::getGameEngine();
    if (InputEngine* input = engine ? engine->getInputEngine() : nullptr) input->setKeyboardToActionEnabled(on);
}
