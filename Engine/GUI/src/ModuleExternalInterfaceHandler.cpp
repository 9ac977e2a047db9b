#include "GUI/ModuleExternalInterfaceHandler.h"

#include "GUI/ScaleformModule.h"

void ModuleExternalInterfaceHandler::callback(swf::MovieState* movie, const char* method, const swf::Value* arguments,
                                              unsigned count) {
    module_->externalInterfaceReceived(movie, method, arguments, count);
}
