/*
 * Counts the users of one FreeType handle: the first acquire creates it, the last release destroys
 * it, and a failure in either is thrown with file and line. A release without users does nothing.
 */
#include "GUI/RodadU/libs/rodadu/services/fontface/FreeType.h"

#include <string>

#include "GUI/RodadU/libs/rodadu/core/StandardException.h"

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
        // The handle and the count are reset before the destroy call can throw, so a later acquire
        // starts afresh.
        FT_Library library = gLibrary;
        gLibrary = nullptr;
        if (FT_Done_FreeType(library) != 0) fail("Could not terminate the FreeType library.", __LINE__);
    }
}

FT_Library FreeType::library() { return gLibrary; }

int32_t FreeType::userCount() { return gUsers; }

}  // namespace Font
}  // namespace Rodad
