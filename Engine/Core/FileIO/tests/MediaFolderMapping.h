// The mappings a test's own IO engine takes to read a temporary folder's
// media: plain files by their native names, and the folder as "media:/".
#pragma once

#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"

namespace media_folder {

// Maps `mediaFolder` (ending in a separator) as "media:/" and everything else to plain files in `io`; answers the
// plain interface, which the engine's mappings share.
inline ref_ptr<IODirectInterface> mapMedia(IOEngine& io, const std::string& mediaFolder) {
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(&io, 3));
    io.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '\\'));
    io.addInterfaceMapping(IOInterfaceMappingDesc("media:/", mediaFolder, plain, '\\'));
    return plain;
}

}  // namespace media_folder
