// The movie kit's names, as the movie service calls them: its values and
// movies, the handlers and services a host installs (the callback channels,
// the virtual keyboard, the file opener and files, the log, zlib support),
// and the texture image that shows a host texture in place of a movie's own.
// They are the player's own types (SwfPlayer.h), which say each contract.
#pragma once

#include "SwfPlayer.h"

namespace Scaleform {
using File = swf::File;
using Log = swf::Log;

namespace GFx {
using Value = swf::Value;
using Movie = swf::MovieState;
using ExternalInterface = swf::ExternalInterface;
using FSCommandHandler = swf::FSCommandHandler;
using VirtualKeyboardInterface = swf::VirtualKeyboardInterface;
using FileOpener = swf::FileOpener;
using ZlibSupport = swf::ZlibSupport;
}  // namespace GFx

namespace Render {
using TextureImage = swf::TextureImage;
}  // namespace Render
}  // namespace Scaleform
