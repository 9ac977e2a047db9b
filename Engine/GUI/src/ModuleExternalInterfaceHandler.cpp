/*
 * Forwards each ExternalInterface call a movie makes, its arguments and count unchanged, to the
 * module given at construction.
 */
#include "GUI/ModuleExternalInterfaceHandler.h"

#include "GUI/ScaleformModule.h"

void ModuleExternalInterfaceHandler::callback(Scaleform::GFx::Movie* movie, const char* method,
                                              const Scaleform::GFx::Value* arguments, unsigned count) {
    module_->externalInterfaceReceived(movie, method, arguments, count);
}
