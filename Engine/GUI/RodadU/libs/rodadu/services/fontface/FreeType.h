// The process's one FreeType library, made by its first user and destroyed
// when the last one lets go.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace Rodad {
namespace Font {

class FreeType {
public:
    // Throws StandardException when the library cannot be made; the count
    // stays as it was then.
    static void acquire();
    // Throws StandardException when the library cannot be destroyed.
    static void release();
    static FT_Library library();
    static int32_t userCount();
};

}  // namespace Font
}  // namespace Rodad
