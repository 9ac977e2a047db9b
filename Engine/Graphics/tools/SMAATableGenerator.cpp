// Writes the anti-aliasing lookup tables as the source file the runners
// upload from: smaa_table_generator <output .cpp>.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Graphics/gfx/techniques/post/SMAATables.h"

namespace {

void writeArray(std::ofstream& out, const char* name, const std::vector<uint8_t>& bytes) {
    out << "const uint8_t " << name << "[" << bytes.size() << "] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << static_cast<int>(bytes[i]) << ',';
        if (i % 32 == 31) out << '\n';
    }
    out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output .cpp>\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out << "// Written by smaa_table_generator (Engine/Graphics/tools/SMAATableGenerator.cpp); do not edit.\n"
           "// clang-format off\n"
           "#include \"Engine/gfx/techniques/post/SMAATables.h\"\n\n"
           "namespace smaa {\nnamespace {\n\n";
    writeArray(out, "kArea", smaa::generateAreaTable(true));
    writeArray(out, "kSearch", smaa::generateSearchTable());
    out << "}  // namespace\n\n"
           "// The one-offset table is the full one's first block of rows.\n"
           "const uint8_t* areaTable(bool) { return kArea; }\n"
           "size_t areaTableSize(bool allOffsets) {\n"
           "    return static_cast<size_t>(kAreaWidth) * (allOffsets ? kAreaHeightFull : kAreaHeightSingle) * 2;\n"
           "}\n"
           "const uint8_t* searchTable() { return kSearch; }\n\n"
           "}  // namespace smaa\n";
    return out.good() ? 0 : 1;
}
