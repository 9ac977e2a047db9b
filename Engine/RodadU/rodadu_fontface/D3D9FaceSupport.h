// What both Direct3D 9 font faces share: the checked upload of a glyph into
// its atlas and the texture matrix of a glyph's cell.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "rodadu_fontface/TypeFace.h"

class CD3DEngine;

namespace Rodad {

struct GuiEffect;

namespace Font {

// Reports a failed check as the renderer's checks do, under the face's unit.
void reportFaceCheck(const char* unit, const char* text, int line);

// A failed device call of a face reported under its unit (kUnit where the
// macro is used) with the text naming the call and its line; the caller then
// returns `result`.
#define FACE_FAIL(call, text, result)                             \
    do {                                                          \
        if (FAILED(call)) {                                       \
            reportFaceCheck(kUnit, "SAFE_FAIL: " text, __LINE__); \
            return result;                                        \
        }                                                         \
    } while (0)

// Copies width x rows bytes of the bitmap into the texture at (x, y) while
// holding the engine renderer's render context under the label.
void uploadGlyph(CD3DEngine* host, const char* label, const char* unit, const FT_Bitmap& bitmap,
                 IDirect3DTexture9* texture, int x, int y, int width, int rows);

// Maps the unit quad onto the entry's cell; scale keeps that share of the
// width, from the right when cutLeft is set.
D3DXMATRIX glyphTextureMatrix(const CacheEntry& entry, float scale = 1.0f, bool cutLeft = false);

// Throws the toolkit's assertion text for expression under the unit.
void checkFace(bool ok, const char* unit, const char* expression, int line);

// The GUI renderer's current effect and its Direct3D effect; both null when
// no renderer has one.
void fetchGuiEffect(GuiEffect*& effect, ID3DXEffect*& handle);

// Sets the atlas texture of the entry as the effect's texture. An index past
// the face's textures throws under the unit; a texture that was never made is
// reported. With checkSet a failed set is reported too.
void bindAtlasTexture(const TypeFaceData& data, const CacheEntry& entry, GuiEffect* effect, ID3DXEffect* handle,
                      const char* unit, bool checkSet);

}  // namespace Font
}  // namespace Rodad
