/*
 * Forwards a movie's fscommand, both strings unchanged, to the module given at construction.
 */
#include "GUI/ModuleFSCommandHandler.h"

#include "GUI/ScaleformModule.h"

void ModuleFSCommandHandler::callback(Scaleform::GFx::Movie* movie, const char* command, const char* arguments) {
    module_->fsCommandReceived(movie, command, arguments);
}
