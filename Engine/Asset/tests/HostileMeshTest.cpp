/*
 * Builds small cooked mesh files in memory, makes one value in them false or cuts bytes off, and
 * checks that CookedM3D refuses to load the result and logs a reason. A Crafted value holds the
 * settings and its defaults describe a file that loads. craft() turns it into bytes, which a
 * ByteReader feeds to loadFromBuffer, or which go to disk for the test that reads the summary
 * first. The baseline test gives the refusals their meaning: it shows that the unchanged bytes are
 * accepted, so a failure elsewhere comes from the change made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"

namespace {

// The knobs of a hand-made cooked file, written here field by field rather
// than by the engine's writer, so that every count can lie.
struct Crafted {
    // Added to the true summary length in craft(), so the prefix can claim more bytes than follow
    // it.
    uint32_t summaryLengthExtra = 0;
    uint32_t ficMeshCount = 1;
    int32_t propertyCount = 2;
    uint32_t numVertices = 4;
    // The stored counts decide how many elements are really written, while their partners
    // numVertices, indexCount and positionKeys are only claimed. Changing just the claim gives a
    // huge count in a tiny file.
    uint32_t storedVertices = 4;
    uint32_t stride = 44;
    uint32_t meshCount = 1;
    uint32_t indexCount = 6;
    uint32_t storedIndices = 6;
    // Only the number written to the file; craft() stores two-byte indices whatever it says.
    uint32_t width = 2;
    // Goes into the last index, the others being 0. With 4 vertices, 3 is the highest index that
    // names one and 4 is the first that does not.
    uint16_t indexValue = 3;
    uint32_t meshIndexCount = 6;
    int32_t animationCount = 1;
    uint32_t trackCount = 1;
    uint32_t positionKeys = 2;
    uint32_t storedPositionKeys = 2;
    uint32_t boneCount = 2;
    // Parent of the second bone: 0 is the root, 1 would be the bone itself, and 5 lies beyond both
    // bones.
    int32_t parent1 = 0;
    // Bytes cut from the end of the file.
    size_t cut = 0;
};

// Writes the summary into its own buffer first, because its length has to precede it in the file.
// The summary is written with endian swapping on and the rest without, so the two writers cannot
// be merged.
std::vector<uint8_t> craft(const Crafted& c) {
    ByteWriter fic;
    fic.enableEndianSwap(true);
    fic.writeBufferValidate("FIC", 12);
    fic.writeDWORD(uint32_t{100});
    fic.writeDWORD(c.numVertices);
    fic.writeDWORD(uint32_t{0x2013});
    fic.writeInt(int32_t{0});
    const uint32_t box[7] = {};
    fic.write32(box, sizeof box);
    fic.writeDWORD(c.ficMeshCount);
    fic.writeInt(int32_t{1});
    fic.writeBool(true);
    // Writes at most one mesh record, so a claimed count of 0x7FFFFFFF costs neither time nor
    // memory here. The animation and bone loops are capped in the same way.
    for (uint32_t i = 0; i < std::min<uint32_t>(c.ficMeshCount, 1); ++i) {
        fic.writeString("mesh");
        fic.writeDWORD(uint32_t{0});
        fic.writeDWORD(c.meshIndexCount);
        fic.writeMatrix(matrix_t());
        fic.write32(box, sizeof box);
        fic.writeFloat(1.0f);
        fic.writeString("mat");
        fic.writeString("d.dds");
        fic.writeString("");
        fic.writeString("");
        fic.writeInt(c.propertyCount);
        const float props[2] = {1, 2};
        // Two floats are stored whatever propertyCount claims, so a false count leaves the bytes
        // after it unchanged.
        fic.write32(props, sizeof props);
        fic.writeString("");
    }
    ByteWriter w;
    w.writeBufferValidate("COOKEDM3D", 42);
    w.writeDWORD(static_cast<uint32_t>(fic.getBufferSize()) + c.summaryLengthExtra);
    w.write8(fic.getBuffer(), static_cast<uint32_t>(fic.getBufferSize()));
    w.writeULONGLONG(uint64_t{7});
    w.writeFloat(1.0f);
    w.writeString("/src/mesh.obj");
    w.writeULONGLONG(uint64_t{99});
    if (c.numVertices) {
        w.writeDWORD(c.stride);
        // Uses the literal 44 instead of c.stride, so a stride of 48 changes just the number in
        // the file and the 4 vertices still take 176 bytes.
        std::vector<uint8_t> vertices(static_cast<size_t>(c.storedVertices) * 44);
        w.write8(vertices.data(), static_cast<uint32_t>(vertices.size()));
        w.writeDWORD(c.meshCount);
        w.writeDWORD(c.indexCount);
        w.writeDWORD(c.width);
        std::vector<uint16_t> indices(c.storedIndices, 0);
        if (!indices.empty()) indices.back() = c.indexValue;
        w.write16(indices.data(), static_cast<uint32_t>(indices.size() * 2));
        w.writeString("mat");
    }
    w.writeInt(c.animationCount);
    // A count of -1 makes the bound -1, so no animation is written.
    for (int32_t a = 0; a < std::min<int32_t>(c.animationCount, 1); ++a) {
        w.writeFloat(0.1f);
        w.writeDWORD(c.trackCount);
        w.writeDWORD(c.positionKeys);
        // Three floats per key: the default 2 keys take 24 bytes.
        std::vector<float> keys(static_cast<size_t>(c.storedPositionKeys) * 3);
        w.write32(keys.data(), static_cast<uint32_t>(keys.size() * 4));
        w.writeDWORD(uint32_t{0});
    }
    w.writeDWORD(c.boneCount);
    if (c.boneCount) {
        w.writeString("rig");
        for (uint32_t b = 0; b < std::min<uint32_t>(c.boneCount, 2); ++b) {
            w.writeRecord(M3DBoneTransform());
            w.writeString(b == 0 ? "root" : "child");
            w.writeInt(b == 0 ? int32_t{-1} : c.parent1);
        }
    }
    // These are the last four bytes of the file, so a cut of 2 leaves half of this integer.
    w.writeInt(int32_t{0});
    std::vector<uint8_t> out(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    // The cut is limited to the file size; a larger one would wrap the unsigned subtraction and
    // ask for an enormous buffer.
    out.resize(out.size() - std::min(c.cut, out.size()));
    return out;
}

struct HostileCase {
    const char* name;
    std::function<void(Crafted&)> change;
    const char* logged;
};

class HostileMeshTest : public MeshFileFixture {};

TEST_F(HostileMeshTest, TheCraftedBaselineLoads) {
    const std::vector<uint8_t> bytes = craft(Crafted());
    CookedM3D file("crafted.m3d");
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    ASSERT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, "crafted.m3d"));
    EXPECT_EQ(file.getNumMeshes(), 1);
    EXPECT_EQ(file.getMeshDesc(0).material_properties.size(), 2u);
    EXPECT_EQ(file.buildMeshIndexBuffer()->GetNumIndices(), 6);
    EXPECT_EQ(file.buildSkeleton()->getNumBones(), 2);
    EXPECT_EQ(file.getSource().path, "/src/mesh.obj");
    EXPECT_EQ(file.getSource().size, 99u);
}

TEST_F(HostileMeshTest, LyingFilesAreRefusedWithALogLine) {
    // The large values also probe 32-bit arithmetic: 0x40000000 vertices of 44 bytes are 11 * 2^32
    // bytes, which wraps to 0 in 32 bits and would seem to fit. The cut of 4 + 4 + 1 removes the
    // final integer, the child's parent and the last byte of the child's name.
    const HostileCase cases[] = {
        {"summary length past the end", [](Crafted& c) { c.summaryLengthExtra = 0x7FFFFFF0; }, "past the end"},
        {"summary mesh count near 2^31", [](Crafted& c) { c.ficMeshCount = 0x7FFFFFFF; }, "do not fit"},
        {"property count near 2^31", [](Crafted& c) { c.propertyCount = 0x7FFFFFF0; }, "property count"},
        {"negative property count", [](Crafted& c) { c.propertyCount = -4; }, "property count"},
        {"vertex count past the end", [](Crafted& c) { c.numVertices = 0x40000000; }, "vertex count"},
        {"stride of another layout", [](Crafted& c) { c.stride = 48; }, "stride"},
        {"index count near 2^31", [](Crafted& c) { c.indexCount = 0x7FFFFFFF; }, "index count"},
        {"index names no vertex", [](Crafted& c) { c.indexValue = 4; }, "names no vertex"},
        {"index width of three bytes", [](Crafted& c) { c.width = 3; }, "index width"},
        {"mesh reaches past the indices", [](Crafted& c) { c.meshIndexCount = 9; }, "reaches past"},
        {"mesh count differs", [](Crafted& c) { c.meshCount = 2; }, "mesh count"},
        {"animation count near 2^31", [](Crafted& c) { c.animationCount = 0x7FFFFFFF; }, "does not fit"},
        {"negative animation count", [](Crafted& c) { c.animationCount = -1; }, "does not fit"},
        {"track count near 2^31", [](Crafted& c) { c.trackCount = 0x7FFFFFFF; }, "track count"},
        {"key count near 2^31", [](Crafted& c) { c.positionKeys = 0x7FFFFFFF; }, "position keys"},
        {"bone count near 2^31", [](Crafted& c) { c.boneCount = 0x7FFFFFFF; }, "bone count"},
        {"parent names no bone", [](Crafted& c) { c.parent1 = 5; }, "parent"},
        {"bone is its own parent", [](Crafted& c) { c.parent1 = 1; }, "parent"},
        {"bone name without its end", [](Crafted& c) { c.cut = 4 + 4 + 1; }, "cut short"},
        {"cut inside the bone animations", [](Crafted& c) { c.cut = 2; }, "cut short"},
    };
    for (const HostileCase& hc : cases) {
        SCOPED_TRACE(hc.name);
        // Starts from fresh defaults each time, so a case carries only its own change.
        Crafted c;
        hc.change(c);
        const std::vector<uint8_t> bytes = craft(c);
        LogCapture log;
        CookedM3D file("crafted.m3d");
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_FALSE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, "crafted.m3d"));
        // The message shows the first logged line to tell a refusal for another reason from a
        // silent one; the empty check guards the [0].
        EXPECT_TRUE(log.has({hc.logged})) << (log.texts().empty() ? std::string("nothing logged") : log.texts()[0]);
    }
}

TEST_F(HostileMeshTest, SummaryPromisingMoreThanItsFileSizesNothing) {
    Crafted c;
    // The vertex count is stored only in the summary, so reading the summary succeeds and the
    // mismatch shows when buffers are sized: about 11.8 billion bytes claimed against 176 stored.
    c.numVertices = 0x10000000;
    const std::vector<uint8_t> bytes = craft(c);
    const std::string path = writeFile("liar.m3d", bytes);
    CookedM3D file(path);
    ref_ptr<M3DFileInfoContent> info = file.readFileInfo(path);
    ASSERT_TRUE(info);
    LogCapture log;
    EXPECT_FALSE(file.prepareStreamedBuffers(*info));
    EXPECT_FALSE(file.buildVertexBuffer(meshVertexDescription()));
    EXPECT_TRUE(log.has({"more than the file holds"}));
}

TEST_F(HostileMeshTest, EveryTruncationFailsCleanly) {
    const std::vector<uint8_t> full = craft(Crafted());
    LogCapture log;
    // Runs from an empty file to one byte short of the full one; the full length is left out
    // because it loads.
    for (size_t length = 0; length < full.size(); ++length) {
        CookedM3D file("cut.m3d");
        ByteReader reader(full.data(), static_cast<uint32_t>(length), false);
        EXPECT_FALSE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, "cut.m3d")) << length;
    }
    // One load was tried for each length from 0 to size - 1, so this expects at least as many log
    // lines as failed loads.
    EXPECT_GE(log.count(), full.size());
}

}  // namespace
