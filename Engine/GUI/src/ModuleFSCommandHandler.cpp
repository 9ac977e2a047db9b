#include "GUI/src/ModuleFSCommandHandler.h"

#include "GUI/src/ScaleformModule.h"

void ModuleFSCommandHandler::callback(swf::MovieState* movie, const char* command, const char* arguments) {
    module_->fsCommandReceived(movie, command, arguments);
}
