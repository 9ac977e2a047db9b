/*
 * Shares one FreeType library among counted users and opens font files with it. A caller needs
 * acquire before openFace, and must close its faces before the last release, because
 * FT_Done_FreeType destroys any face still open.
 */
#include "rodadu_fontface/FreeType.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "Kernel/Log.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace Font {
namespace {

const char kSource[] = "Engine/GUI/RodadU/libs/rodadu/services/fontface/FreeType";

FT_Library gLibrary = nullptr;
int32_t gUsers = 0;

[[noreturn]] void fail(const char* text, int line) {
    throw Core::StandardException(std::string(text) + "filename: " + kSource + "   line: " + std::to_string(line));
}

}  // namespace

void FreeType::acquire() {
    // A failed start leaves the count at 0, so the next acquire tries again.
    if (gUsers == 0 && FT_Init_FreeType(&gLibrary) != 0) {
        gLibrary = nullptr;
        fail("Failed to initialize freetype library.", __LINE__);
    }
    ++gUsers;
}

void FreeType::release() {
    if (gUsers <= 0) return;
    --gUsers;
    if (gUsers == 0) {
        FT_Library library = gLibrary;
        // Cleared before the library is destroyed, so a throw below still leaves count 0 and a
        // null pointer, from which acquire can start afresh.
        gLibrary = nullptr;
        if (FT_Done_FreeType(library) != 0) fail("Could not terminate the FreeType library.", __LINE__);
    }
}

FT_Library FreeType::library() { return gLibrary; }

int32_t FreeType::userCount() { return gUsers; }

bool FreeType::openFace(const std::string& file, FT_Face* face) {
    if (!face) return false;
    *face = nullptr;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::string why;
    // Tested before the size, which means nothing after an error. The error_code overload turns a
    // missing file into a logged refusal instead of an exception.
    if (error) {
        why = "it cannot be read";
    } else if (size == 0) {
        why = "it is empty";
    } else if (size > kMaxFontFileBytes) {
        why = "it passes " + std::to_string(kMaxFontFileBytes) + " bytes";
    } else if (!gLibrary) {
        why = "the FreeType library is not made";
    } else if (const FT_Error opened = FT_New_Face(gLibrary, file.c_str(), 0, face); opened != 0) {
        *face = nullptr;
        why = "FreeType cannot read it (error " + std::to_string(opened) + ")";
    }
    if (why.empty()) return true;
    LOG_ERROR(Log::NO_NAME, "The font file " + file + " is refused: " + why);
    return false;
}

}  // namespace Font
}  // namespace Rodad
