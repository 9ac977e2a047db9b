// The process's one FreeType library, made by its first user and destroyed
// when the last one lets go.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Rodad {
namespace Font {

// Font files past this are refused before FreeType reads them.
constexpr size_t kMaxFontFileBytes = size_t{16} << 20;

class FreeType {
public:
    // Throws StandardException when the library cannot be made; the count
    // stays as it was then.
    static void acquire();
    // Throws StandardException when the library cannot be destroyed.
    static void release();
    static FT_Library library();
    static int32_t userCount();
    // Opens the font file as a face of the library. A file that is missing,
    // empty, past kMaxFontFileBytes or that FreeType cannot read is refused
    // and logged, and face is left null; answers whether it opened.
    static bool openFace(const std::string& file, FT_Face* face);
};

}  // namespace Font
}  // namespace Rodad
