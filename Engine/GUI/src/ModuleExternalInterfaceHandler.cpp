#include "GUI/src/ModuleExternalInterfaceHandler.h"

#include "GUI/src/ScaleformModule.h"

void ModuleExternalInterfaceHandler::callback(swf::MovieState* movie, const char* method, const swf::Value* arguments,
                                              unsigned count) {
    module_->externalInterfaceReceived(movie, method, arguments, count);
}
