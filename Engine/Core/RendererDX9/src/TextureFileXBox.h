// Writing a Direct3D 9 texture as an image file in memory, shared by the 2-D
// and cube textures.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "Renderer/Texture.h"

// The image format of a file written to memory: JPEG unless PNG, BMP or DDS
// is asked for.
D3DXIMAGE_FILEFORMAT memoryFileFormat(Texture::EFileFormat format);

// A new buffer (array delete) owned by the caller holding the texture as a
// file, with its byte count in `size`; null, with `size` 0, when it cannot be
// written. Takes the current renderer's render context with `label`.
unsigned char* textureFileInMemory(IDirect3DBaseTexture9* texture, Texture::EFileFormat format, unsigned& size,
                                   const char* label);
