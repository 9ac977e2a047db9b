#include "GUI/ModuleFSCommandHandler.h"

#include "GUI/ScaleformModule.h"

void ModuleFSCommandHandler::callback(swf::MovieState* movie, const char* command, const char* arguments) {
    module_->fsCommandReceived(movie, command, arguments);
}
