/*
 * Creates the engine first, since the fallback mapping is set on its instance, and returns the
 * same interface object that the mapping uses.
 */
#include "FileIO/PlainIOEngine.h"

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"

ref_ptr<IODirectInterface> createPlainIOEngine() {
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, kPlainFilesDevice));
    IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
    return plain;
}
