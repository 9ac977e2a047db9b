/*
 * Sends meshes through the cooked format and checks that what comes back equals what went in.
 * makeBase builds a mesh, cook turns it into bytes, and a CookedM3D reads them from memory with
 * loadFromBuffer or from disk with loadFromStream, after which expectSameAsBase compares the parts
 * it builds. Buffers can be made ahead from the summary, in the order readFileInfo,
 * prepareStreamedBuffers, load, finishStreamedBuffers. Other tests patch or cut the bytes at known
 * offsets, and the last ones hold stored fuzzer seeds against the writer and the index check
 * against a plain loop.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"

#include "Asset/ms3d/M3DFileInfoContent.h"

namespace {

// Returns the file even when the load failed, so a caller that cares must pass ok. Several callers
// hand in a temporary vector that is gone before they use the file, so a loaded file must not keep
// pointing into bytes.
std::unique_ptr<CookedM3D> load(const std::vector<uint8_t>& bytes, float scale, M3DLoadingFlags flags,
                                bool* ok = nullptr) {
    auto file = std::make_unique<CookedM3D>("media:/meshes/test.m3d");
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    const bool loaded = file->loadFromBuffer(reader, 0, 0, scale, flags, "media:/meshes/test.m3d");
    if (ok) *ok = loaded;
    return file;
}

// The arguments are not interchangeable: got comes from a file and want from the mesh that was
// written. Texture names are stored in lower case, so only want is lowered here, and a reader that
// returned "Car_Diffuse.dds" would fail. Mesh and material names keep their case.
void expectSameDesc(const M3DMeshDesc& got, const M3DMeshDesc& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.material, want.material);
    EXPECT_EQ(got.first_index, want.first_index);
    EXPECT_EQ(got.index_count, want.index_count);
    EXPECT_EQ(got.diffuse_texture, lowerCaseFileName(want.diffuse_texture));
    EXPECT_EQ(got.normal_texture, lowerCaseFileName(want.normal_texture));
    EXPECT_EQ(got.specular_texture, lowerCaseFileName(want.specular_texture));
    EXPECT_EQ(got.ambient_texture, lowerCaseFileName(want.ambient_texture));
    EXPECT_EQ(got.mesh_scalar, want.mesh_scalar);
    EXPECT_EQ(got.material_properties, want.material_properties);
    // Compared as bytes, so even a change from 0.0 to -0.0 in the pose counts as a difference.
    EXPECT_EQ(0, std::memcmp(got.pose.m, want.pose.m, sizeof got.pose.m));
    EXPECT_TRUE(got.bounds == want.bounds);
}

// The sizes are asserted before the loops index both sides. A failed ASSERT leaves this helper
// only, and the calling test goes on. Keys are compared as raw bytes, 12 for a position and 16 for
// a rotation, with no tolerance.
void expectSameAnimation(const M3DAnimation& got, const M3DAnimation& want) {
    ASSERT_EQ(got.tracks_.size(), want.tracks_.size());
    for (size_t i = 0; i < got.tracks_.size(); ++i) {
        const M3DAnimationTrack& g = got.tracks_[i];
        const M3DAnimationTrack& w = want.tracks_[i];
        ASSERT_EQ(g.positions.size(), w.positions.size());
        ASSERT_EQ(g.rotations.size(), w.rotations.size());
        for (size_t k = 0; k < g.positions.size(); ++k) EXPECT_EQ(0, std::memcmp(&g.positions[k], &w.positions[k], 12));
        for (size_t k = 0; k < g.rotations.size(); ++k) EXPECT_EQ(0, std::memcmp(&g.rotations[k], &w.rotations[k], 16));
    }
}

// The shared comparison fits only meshes of the shape makeBase gives: one animation, one bone
// animation and a skeleton named "Rig" with at least three bones. A test that changes these, such
// as the one that removes the skeleton, has to make its own checks.
class CookedMeshTest : public MeshFileFixture {
protected:
    // Everything the reader handed out equals what the base held.
    void expectSameAsBase(CookedM3D& file, const M3DBase& base) {
        ASSERT_EQ(file.getNumMeshes(), base.getNumMeshes());
        for (int i = 0; i < base.getNumMeshes(); ++i) expectSameDesc(file.getMeshDesc(i), base.getMesh(i)->getDesc());
        // Asks for the layout the base was built with. Another layout may be refused, depending on
        // the recorded source.
        ref_ptr<VertexBuffer> vb = file.buildVertexBuffer(base.getVertexBuffer()->GetVertexDescription());
        ASSERT_TRUE(vb);
        EXPECT_EQ(bytesOf(vb.get()), bytesOf(base.getVertexBuffer()));
        ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
        ASSERT_TRUE(ib);
        EXPECT_EQ(indicesOf(ib.get()), indicesOf(base.getIndexBuffer()));
        ASSERT_EQ(file.getNumAnimations(), 1);
        ASSERT_EQ(file.getNumBoneAnimations(), 1);
        expectSameAnimation(*file.buildAnimation(0), *base.getAnimation(0));
        expectSameAnimation(*file.buildBoneAnimation(0), *base.getBoneAnimation(0));
        ref_ptr<M3DSkeleton> s = file.buildSkeleton();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->name_, "Rig");
        EXPECT_EQ(s->bone_names_, base.getSkeleton()->bone_names_);
        EXPECT_EQ(s->parents_, base.getSkeleton()->parents_);
        EXPECT_EQ(s->bone_transforms_[2].translation[1], 2.0f);
        ref_ptr<M3DFileInfoContent> info = file.getFileInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->num_vertices, static_cast<uint32_t>(base.getVertexBuffer()->GetNumVertices()));
        EXPECT_EQ(info->byte_size, base.getByteSize());
        EXPECT_EQ(info->num_animations, 1);
        EXPECT_TRUE(info->has_skeleton);
        EXPECT_TRUE(info->bounds == base.getBounds());
    }
};

TEST_F(CookedMeshTest, SummaryRoundTripLowerCasesTextureNames) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
    // The fields below get values of their own choosing, so one that is dropped or swapped with a
    // neighbour on the way through the file shows up.
    M3DFileInfoContent info(base->getFileInfo());
    info.byte_size = 77;
    info.num_vertices = 10;
    info.component_mask = 0x2013;
    info.flags = 0x12;
    info.num_animations = 3;
    info.has_skeleton = true;
    ByteWriter w;
    info.write(w);
    // Always big-endian: the endianness word right after "FIC\0".
    ASSERT_GT(w.getBufferSize(), 8);
    EXPECT_EQ(0, std::memcmp(w.getBuffer(), "FIC\0\1\1\1\1", 8));
    // The summary is written big-endian into a writer that was not swapping, so write has to put
    // the writer's setting back. Otherwise whatever the caller writes next would come out in the
    // wrong byte order.
    EXPECT_FALSE(w.isEndianSwapped());
    M3DFileInfoContent back;
    // The reader starts without swapping, so read must take the byte order from the record itself.
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    ASSERT_TRUE(back.read(r));
    EXPECT_EQ(back.byte_size, 77u);
    EXPECT_EQ(back.num_vertices, 10u);
    EXPECT_EQ(back.component_mask, 0x2013u);
    EXPECT_EQ(back.flags, 0x12);
    EXPECT_EQ(back.num_animations, 3);
    EXPECT_TRUE(back.has_skeleton);
    ASSERT_EQ(back.getNumMeshes(), 2);
    expectSameDesc(back.meshes[0], info.meshes[0]);
    expectSameDesc(back.meshes[1], info.meshes[1]);
    EXPECT_TRUE(back.meshes[1].material_properties.empty());
    EXPECT_EQ(back.meshes[0].diffuse_texture, "car_diffuse.dds");
    EXPECT_EQ(back.meshes[1].ambient_texture, "ao.tga");
}

TEST_F(CookedMeshTest, SummaryOfAnotherVersionOrEndiannessIsRefused) {
    for (int32_t version : {11, 13}) {
        ByteWriter w;
        // Swapping is on so that the header has the byte order of a real summary and only the
        // version, one below or one above 12, is wrong.
        w.enableEndianSwap(true);
        w.writeBufferValidate("FIC", version);
        // Sixty-four zero bytes follow the header, so the refusal comes from the version and not
        // from running out of data.
        const uint32_t zeros[16] = {};
        w.write32(zeros, sizeof zeros);
        M3DFileInfoContent info;
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        EXPECT_FALSE(info.read(r)) << version;
    }
    ByteWriter w;
    M3DFileInfoContent().write(w);
    std::vector<uint8_t> bytes(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    // Byte 4 is the first of the four byte-order bytes behind "FIC" and its zero. The version is
    // left as written, so the byte order alone has to cause the refusal.
    bytes[4] = 2;
    M3DFileInfoContent info;
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    EXPECT_FALSE(info.read(r));
}

// The stride is written out as a number instead of being taken from the layout. A round trip alone
// would still agree with itself after a layout changed size, while files cooked earlier would no
// longer fit.
struct LayoutCase {
    const char* name;
    const VertexDescription& (*layout)();
    uint32_t stride;
};

TEST_F(CookedMeshTest, WholeFileRoundTripInEachLayout) {
    const LayoutCase cases[] = {{"mesh", meshVertexDescription, 44},
                                {"coloured", coloredMeshVertexDescription, 48},
                                {"skinned", skinnedMeshVertexDescription, 64}};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(static_cast<uint32_t>(c.layout().getStride()), c.stride);
        ref_ptr<M3DBase> base = makeBase(c.layout(), 40, 60, IndexBuffer::INDEX_16);
        // The flags given to cook must be given to load again, since a mismatch is refused.
        const std::vector<uint8_t> bytes = cook(*base, 0x2);
        bool ok = false;
        auto file = load(bytes, 1.0f, 0x2, &ok);
        ASSERT_TRUE(ok);
        expectSameAsBase(*file, *base);
        EXPECT_EQ(file->getFileVersion(), kCookedM3DVersion);
        EXPECT_EQ(file->getScale(), 1.0f);
        // The stamp that cook uses when none is passed. It needs more than 32 bits, so a stamp cut
        // to one word would not survive.
        EXPECT_EQ(file->getSource().stamp, 1234567890123ull);
    }
}

TEST_F(CookedMeshTest, BigEndianFileReadsTheSame) {
    ref_ptr<M3DBase> base = makeBase(skinnedMeshVertexDescription(), 30, 45, IndexBuffer::INDEX_16);
    const std::vector<uint8_t> bytes = cook(*base, 0, true);
    // Ten bytes of name with its zero, then four byte-order bytes. Byte 10 is also what summaryOf
    // looks at to tell a big-endian file.
    EXPECT_EQ(0, std::memcmp(bytes.data(), "COOKEDM3D\0\1\1\1\1", 14));
    bool ok = false;
    auto file = load(bytes, 1.0f, 0, &ok);
    ASSERT_TRUE(ok);
    expectSameAsBase(*file, *base);
}

TEST_F(CookedMeshTest, SourceRecordIsKept) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 8, 9, IndexBuffer::INDEX_16);
    CookedSourceRecord source;
    source.path = "/home/player/media/Cars/Body.fbx";
    // Larger than 32 bits can hold, so both halves of the size must be stored. The path has
    // capitals because, unlike texture names, it must come back with its case kept.
    source.size = 987654321012ull;
    source.stamp = 42;
    bool ok = false;
    auto file = load(cook(*base, 0, false, 42, &source), 1.0f, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(file->getSource().path, source.path);
    EXPECT_EQ(file->getSource().size, source.size);
    EXPECT_EQ(file->getSource().stamp, 42u);
}

// A copy hands out its vertices in another layout than its own only where its source's reader would have: the
// readers of every source but FBX build their one layout whatever is asked, the FBX importer the one asked for.
TEST_F(CookedMeshTest, AnotherLayoutIsGivenOnlyForASourceOfOneLayout) {
    struct Case {
        const char* source;  // null: no source recorded
        bool given;
    };
    // The capitals in Strut.MS3D and TOWER.FBX check that the extension is recognised whatever its
    // case. With no source recorded the copy cannot tell which reader made it, and the other
    // layouts are refused as for FBX.
    const Case cases[] = {{"/home/player/media/models/cars/racer_body.3ds", true},
                          {"/home/player/media/models/sandbox/Strut.MS3D", true},
                          {"/home/player/media/assets/yard/lamp.obj", true},
                          {"/home/player/media/assets/gameplay/tower.fbx", false},
                          {"/home/player/media/assets/gameplay/TOWER.FBX", false},
                          {nullptr, false}};
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 12, 18, IndexBuffer::INDEX_16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source ? c.source : "no source");
        CookedSourceRecord source;
        if (c.source) source.path = c.source;
        bool ok = false;
        auto file = load(cook(*base, 0, false, 42, c.source ? &source : nullptr), 1.0f, 0, &ok);
        ASSERT_TRUE(ok);
        ref_ptr<VertexBuffer> own = file->buildVertexBuffer(meshVertexDescription());
        ASSERT_TRUE(own);
        EXPECT_EQ(bytesOf(own.get()), bytesOf(base->getVertexBuffer()));
        for (const VertexDescription* other : {&coloredMeshVertexDescription(), &skinnedMeshVertexDescription()}) {
            ref_ptr<VertexBuffer> got = file->buildVertexBuffer(*other);
            EXPECT_EQ(static_cast<bool>(got), c.given);
            if (got) {
                // Nothing is converted: the caller gets the very buffer built for the copy's own
                // layout. After asking for the 48-byte coloured layout it still holds 44-byte
                // vertices, so the caller has to go by the buffer's own description.
                EXPECT_EQ(got.get(), own.get());
            }
        }
    }
}

TEST_F(CookedMeshTest, IndexWidthFollowsTheCount) {
    // The two counts sit on either side of the limit: 65536 indices still go with 16-bit indices
    // and 65537 with 32-bit ones.
    for (uint32_t count : {65536u, 65537u}) {
        SCOPED_TRACE(count);
        const IndexBuffer::EType width = count > 65536 ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
        ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 300, count, width);
        const std::vector<uint8_t> bytes = cook(*base, 0);
        bool ok = false;
        auto file = load(bytes, 1.0f, 0, &ok);
        ASSERT_TRUE(ok);
        ref_ptr<IndexBuffer> ib = file->buildMeshIndexBuffer();
        ASSERT_TRUE(ib);
        EXPECT_EQ(ib->GetType(), width);
        EXPECT_EQ(indicesOf(ib.get()), indicesOf(base->getIndexBuffer()));
        // Vertices, mesh count, index count and width, then the indices.
        const size_t expected = 300 * 44 + 4 * 4 + static_cast<size_t>(count) * width;
        const std::vector<uint8_t> small = cook(*makeBase(meshVertexDescription(), 300, 6, IndexBuffer::INDEX_16), 0);
        // A lower bound only, since the summary, animations and skeleton come on top. For 65536
        // two-byte indices it is 13200 + 16 + 131072 = 144288 bytes.
        EXPECT_GT(bytes.size(), expected);
        // The small file has 6 indices, so 65530 more at two bytes each must add at least 131060
        // bytes. The -1 lets the strict comparison accept exactly that.
        EXPECT_GT(bytes.size() - small.size(), static_cast<size_t>(count - 6) * width - 1);
    }
}

TEST_F(CookedMeshTest, A32BitBufferOfFewIndicesKeepsItsWidth) {
    // Readers that made 32-bit buffers for small counts still round-trip.
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 100000, 300, IndexBuffer::INDEX_32);
    bool ok = false;
    auto file = load(cook(*base, 0), 1.0f, 0, &ok);
    ASSERT_TRUE(ok);
    // Going by the count, 300 indices would come back as 16-bit. The width recorded in the file
    // has to win.
    EXPECT_EQ(file->buildMeshIndexBuffer()->GetType(), IndexBuffer::INDEX_32);
    EXPECT_EQ(indicesOf(file->buildMeshIndexBuffer().get()), indicesOf(base->getIndexBuffer()));
}

TEST_F(CookedMeshTest, StreamedLoadReplacesAPreparedBufferThatDoesNotFit) {
    // A 32-bit buffer with indices past the meshes' ranges: the summary alone
    // asks for a shorter 16-bit buffer.
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 64, 95, IndexBuffer::INDEX_32);
    const std::vector<uint8_t> bytes = cook(*base, 0);
    const std::string path = writeFile("wide.m3d", bytes);
    CookedM3D file(path);
    ref_ptr<M3DFileInfoContent> info = file.readFileInfo(path);
    ASSERT_TRUE(info);
    // Prepared from the summary, before the load has seen the real index count and width. The load
    // may therefore have to swap the prepared index buffer for another one.
    ASSERT_TRUE(file.prepareStreamedBuffers(*info));
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    LogCapture log;
    ASSERT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, path)) << (log.texts().empty() ? "" : log.texts()[0]);
    ASSERT_TRUE(file.finishStreamedBuffers());
    ref_ptr<IndexBuffer> ib = file.buildMeshIndexBuffer();
    ASSERT_TRUE(ib);
    EXPECT_EQ(ib->GetType(), IndexBuffer::INDEX_32);
    // The buffer that took the place of the prepared one must be unlocked as well, not just the
    // one that prepare made.
    EXPECT_FALSE(ib->isLocked());
    EXPECT_EQ(indicesOf(ib.get()), indicesOf(base->getIndexBuffer()));
}

// The version 41 form of a version 42 file: no source record, no index width.
std::vector<uint8_t> toVersion41(const std::vector<uint8_t>& v42, uint32_t numVertices, uint32_t stride) {
    // Works only on a file in the machine's own byte order, as version and length are copied as
    // they stand. numVertices and stride must be those of the cooked mesh, or the second erase
    // removes the wrong four bytes.
    std::vector<uint8_t> out(v42);
    const int32_t version = 41;
    std::memcpy(out.data() + 14, &version, 4);
    uint32_t length = 0;
    std::memcpy(&length, out.data() + 18, 4);
    // The summary starts at 22 and is followed by 12 bytes that both versions have, then by the
    // source path. The erase takes the path, its zero and the 8-byte size, so an empty path costs
    // 9 bytes.
    size_t at = 22 + length + 12;
    const size_t pathEnd = std::find(out.begin() + at, out.end(), 0) - out.begin();
    out.erase(out.begin() + at, out.begin() + pathEnd + 1 + 8);
    // With the source record gone, at already stands on the vertex count. It steps over that, the
    // vertices, the mesh count and the index count to reach the width: 4 vertices of 44 bytes make
    // a step of 4 + 176 + 8 = 188.
    at += 4 + static_cast<size_t>(numVertices) * stride + 4 + 4;
    out.erase(out.begin() + at, out.begin() + at + 4);
    return out;
}

TEST_F(CookedMeshTest, Version41FilesStillRead) {
    // These files carry no index width, so the reader has to derive it from the count, with the
    // same limit at 65536.
    for (uint32_t count : {65536u, 65537u}) {
        const IndexBuffer::EType width = count > 65536 ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
        ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 200, count, width);
        bool ok = false;
        auto file = load(toVersion41(cook(*base, 0), 200, 44), 1.0f, 0, &ok);
        ASSERT_TRUE(ok) << count;
        EXPECT_EQ(file->getFileVersion(), 41);
        expectSameAsBase(*file, *base);
    }
}

// The count includes the "." and ".." entries and the descriptor that opendir itself holds, so it
// means something only when compared with another call. It is 0 when the folder cannot be opened.
size_t openFileCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Read from the open file, the vertex and index blocks going straight into
// the buffers, the mesh is the one the whole-file reader gives: with and
// without buffers prepared from the summary beforehand.
TEST_F(CookedMeshTest, StreamReadGivesWhatTheWholeFileReaderGives) {
    // Declared outside the table because a case holds only a pointer to it, and it has to live
    // until the last case has run.
    CookedSourceRecord longSource;
    longSource.path = std::string(150000, 'p') + "/Body.fbx";  // longer than one read of the part before the geometry
    longSource.size = 77;
    longSource.stamp = 5;
    struct StreamCase {
        const char* name;
        const VertexDescription& (*layout)();
        IndexBuffer::EType width;
        bool bigEndian;
        const CookedSourceRecord* source;
        bool version41;
    };
    const StreamCase cases[] = {
        {"skinned, 16-bit", skinnedMeshVertexDescription, IndexBuffer::INDEX_16, false, nullptr, false},
        {"big-endian", skinnedMeshVertexDescription, IndexBuffer::INDEX_16, true, nullptr, false},
        {"32-bit indices", meshVertexDescription, IndexBuffer::INDEX_32, false, nullptr, false},
        {"long source path", coloredMeshVertexDescription, IndexBuffer::INDEX_16, false, &longSource, false},
        {"version 41", meshVertexDescription, IndexBuffer::INDEX_16, false, nullptr, true},
    };
    for (const StreamCase& c : cases) {
        for (bool prepared : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (prepared ? ", prepared" : ", not prepared"));
            ref_ptr<M3DBase> base = makeBase(c.layout(), 64, 90, c.width);
            std::vector<uint8_t> bytes = cook(*base, 0, c.bigEndian, 42, c.source);
            // Has to stay apart from the big-endian case, since toVersion41 reads the summary
            // length in the machine's own byte order.
            if (c.version41) bytes = toVersion41(bytes, 64, static_cast<uint32_t>(c.layout().getStride()));
            const std::string path = writeFile("stream.m3d", bytes);
            CookedM3D file(path);
            if (prepared) {
                ref_ptr<M3DFileInfoContent> info = file.readFileInfo(path);
                ASSERT_TRUE(info);
                ASSERT_TRUE(file.prepareStreamedBuffers(*info));
            }
            LogCapture log;
            // Taken after readFileInfo has opened and closed the file, so the comparison below
            // covers loadFromStream alone.
            const size_t open = openFileCount();
            ASSERT_TRUE(file.loadFromStream(path, 1.0f, 0)) << (log.texts().empty() ? "" : log.texts()[0]);
            EXPECT_EQ(openFileCount(), open);
            // finishStreamedBuffers belongs to prepareStreamedBuffers. Without prepared buffers
            // the load has to leave finished, unlocked ones behind by itself.
            if (prepared) {
                ASSERT_TRUE(file.finishStreamedBuffers());
            }
            expectSameAsBase(file, *base);
            EXPECT_FALSE(file.buildMeshIndexBuffer()->isLocked());
            EXPECT_EQ(file.getFileVersion(), c.version41 ? 41 : kCookedM3DVersion);
            if (c.source) {
                EXPECT_EQ(file.getSource().path, c.source->path);
            }
        }
    }
}

// Cut anywhere, the file read from the file engine is refused with a logged
// reason, and no file stays open.
TEST_F(CookedMeshTest, StreamReadOfACutFileFailsCleanly) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 16, 24, IndexBuffer::INDEX_16);
    const std::vector<uint8_t> full = cook(*base, 0);
    const size_t open = openFileCount();
    // Covers each length from an empty file to one that lacks a single byte, so the reader must
    // notice a shortage in whichever part it falls. The whole file is left out because it would
    // load.
    for (size_t length = 0; length < full.size(); ++length) {
        const std::string path =
            writeFile("cut.m3d", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(length)));
        CookedM3D file(path);
        // A new capture for each length, so a message from an earlier cut cannot stand in for a
        // missing one.
        LogCapture log;
        EXPECT_FALSE(file.loadFromStream(path, 1.0f, 0)) << length;
        EXPECT_GE(log.count(), 1u) << length;
        EXPECT_EQ(openFileCount(), open) << length;
    }
    CookedM3D missing(folder_ / "missing.m3d");
    LogCapture log;
    EXPECT_FALSE(missing.loadFromStream(folder_ / "missing.m3d", 1.0f, 0));
    EXPECT_GE(log.count(), 1u);
}

TEST_F(CookedMeshTest, HeaderOnlyFilesCarryNoGeometry) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 50, 60, IndexBuffer::INDEX_16);
    const std::vector<uint8_t> bytes = cook(*base, M3D_LOAD_HEADER_ONLY);
    bool ok = false;
    auto file = load(bytes, 1.0f, M3D_LOAD_HEADER_ONLY, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(file->getFileInfo()->num_vertices, 0u);
    EXPECT_FALSE(file->buildMeshIndexBuffer());
    EXPECT_FALSE(file->buildVertexBuffer(meshVertexDescription()));
    EXPECT_EQ(file->getNumMeshes(), 2);
    EXPECT_EQ(file->getNumAnimations(), 1);
    EXPECT_TRUE(file->buildSkeleton());
    // The whole file is smaller than the 50 * 44 = 2200 bytes the vertices alone would take.
    EXPECT_LT(bytes.size(), 50u * 44u);
    // With no vertices or indices to make room for, preparing must still count as success.
    EXPECT_TRUE(file->prepareStreamedBuffers(*file->getFileInfo()));
}

TEST_F(CookedMeshTest, ScaleAndFlagsMustMatchUnlessAny) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
    base->setScale(2.0f);
    const std::vector<uint8_t> bytes = cook(*base, 0x10);
    LogCapture log;
    bool ok = true;
    load(bytes, 1.0f, 0x10, &ok);
    EXPECT_FALSE(ok);
    load(bytes, 2.0f, 0x2, &ok);
    EXPECT_FALSE(ok);
    // NaN compares false with everything, so a check that only refuses a difference above some
    // limit would let it through.
    load(bytes, NAN, 0x10, &ok);
    EXPECT_FALSE(ok);
    auto any = load(bytes, 1.0f, static_cast<M3DLoadingFlags>(M3D_LOAD_ANY), &ok);
    EXPECT_TRUE(ok);
    // With M3D_LOAD_ANY the asked scale of 1 is ignored, and the file reports the scale it was
    // cooked with.
    EXPECT_EQ(any->getScale(), 2.0f);
    load(bytes, 2.0f, 0x10, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.has({"scale"}));
}

TEST_F(CookedMeshTest, NoSkeletonIsASingleZero) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
    const std::vector<uint8_t> with = cook(*base, 0);
    base->setSkeleton(nullptr);
    const std::vector<uint8_t> without = cook(*base, 0);
    bool ok = false;
    auto file = load(without, 1.0f, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(file->buildSkeleton());
    EXPECT_FALSE(file->getFileInfo()->has_skeleton);
    // The skeleton's name and three bones of transform, name and parent: the
    // bone count word is there either way.
    const size_t bones =
        std::strlen("Rig") + 1 + 3 * (48 + 4) + std::strlen("root") + std::strlen("spine") + std::strlen("head") + 3;
    // "Rig" and its zero take 4 bytes, three transforms with their parents 3 * 52 = 156, and the
    // bone names with their zeros 16, which makes 176. The skeleton mark in the summary takes the
    // same room either way.
    EXPECT_EQ(with.size() - without.size(), bones);
}

TEST_F(CookedMeshTest, UnknownLayoutFailsReadAndPrepare) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
    M3DFileInfoContent info(base->getFileInfo());
    // A count above zero gives prepare a vertex buffer to make, for which it must know the layout.
    info.num_vertices = 10;
    info.component_mask = 0x3;
    CookedM3D file("x.m3d");
    LogCapture log;
    EXPECT_FALSE(file.prepareStreamedBuffers(info));
    // Patch the mask in a real file: the big-endian summary starts at 22, its
    // header takes 12 bytes, and the mask follows two words.
    std::vector<uint8_t> bytes = cook(*base, 0);
    // Big-endian by hand, since the summary keeps that order even in a file that is otherwise
    // little-endian. The bytes land at 22 + 12 + 8 = 42.
    const uint8_t mask[4] = {0, 0, 0, 3};
    std::memcpy(bytes.data() + 22 + 12 + 8, mask, 4);
    bool ok = true;
    load(bytes, 1.0f, 0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.has({"component mask"}));
}

TEST_F(CookedMeshTest, SummaryAloneAndStreamedLoad) {
    ref_ptr<M3DBase> base = makeBase(skinnedMeshVertexDescription(), 64, 90, IndexBuffer::INDEX_16);
    const std::vector<uint8_t> bytes = cook(*base, 0x8);
    const std::string path = writeFile("car.m3d", bytes);
    CookedM3D file(path);
    ref_ptr<M3DFileInfoContent> info = file.readFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->num_vertices, 64u);
    EXPECT_EQ(info->flags, 0x8);
    ASSERT_EQ(info->getNumMeshes(), 2);
    ASSERT_TRUE(file.prepareStreamedBuffers(*info));
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    ASSERT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0x8, path));
    ASSERT_TRUE(file.finishStreamedBuffers());
    expectSameAsBase(file, *base);

    const size_t before = openFileCount();
    // One byte less than the 22 that come before the summary: ten of name, four of byte order,
    // four of version and four of summary length.
    const std::string tiny = writeFile("tiny.m3d", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21));
    CookedM3D shortFile(tiny);
    EXPECT_FALSE(shortFile.readFileInfo(tiny));
    EXPECT_EQ(openFileCount(), before);
    EXPECT_FALSE(shortFile.readFileInfo(folder_ / "missing.m3d"));
}

TEST_F(CookedMeshTest, ClearKeepsSummaryAndScale) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 10, 12, IndexBuffer::INDEX_16);
    bool ok = false;
    auto file = load(cook(*base, 0), 1.0f, 0, &ok);
    ASSERT_TRUE(ok);
    file->clear();
    EXPECT_FALSE(file->buildMeshIndexBuffer());
    EXPECT_FALSE(file->buildSkeleton());
    EXPECT_EQ(file->getNumAnimations(), 0);
    EXPECT_EQ(file->getNumMeshes(), 2);
    // The meshes have numbers 0 and 1, so 2 is out of range and must give an empty description
    // instead of reading past the end.
    EXPECT_EQ(file->getMeshDesc(2).name, "");
    EXPECT_FALSE(file->buildAnimation(0));
    EXPECT_FALSE(file->buildBoneAnimation(1));
}

}  // namespace

namespace {

// The name serves as the file name in both corpus folders, once for the whole cooked file and once
// for its summary.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

class SeedCorpusTest : public CookedMeshTest {
protected:
    // The meshes are kept tiny because these bytes are stored in the source tree. Any change in
    // what makeBase or cook produces changes them, and the stored files then have to be written
    // again.
    std::vector<Seed> cookedSeeds() {
        std::vector<Seed> seeds;
        seeds.push_back({"mesh_layout", cook(*makeBase(meshVertexDescription(), 6, 9, IndexBuffer::INDEX_16), 0)});
        seeds.push_back({"skinned_big_endian",
                         cook(*makeBase(skinnedMeshVertexDescription(), 5, 6, IndexBuffer::INDEX_16), 0, true)});
        seeds.push_back({"coloured_header_only",
                         cook(*makeBase(coloredMeshVertexDescription(), 4, 6, IndexBuffer::INDEX_16), 0x100)});
        seeds.push_back({"version41",
                         toVersion41(cook(*makeBase(meshVertexDescription(), 4, 6, IndexBuffer::INDEX_16), 0), 4, 44)});
        return seeds;
    }
    // The summary record of a cooked file.
    static std::vector<uint8_t> summaryOf(const std::vector<uint8_t>& cooked) {
        // The length is stored in the byte order of the file, not in that of the summary behind
        // it. In a big-endian file 288 is stored as 00 00 01 20, which a little-endian machine
        // reads as 0x20010000 until it is swapped. The file must be whole, as the length is used
        // without a check.
        uint32_t length = 0;
        std::memcpy(&length, cooked.data() + 18, 4);
        if (cooked[10] == 1) length = __builtin_bswap32(length);
        return std::vector<uint8_t>(cooked.begin() + 22, cooked.begin() + 22 + length);
    }
    static std::string corpusPath(const std::string& fuzzer, const std::string& name) {
        return std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/" + fuzzer + "/" + name;
    }
    static std::vector<uint8_t> readAll(const std::string& path) {
        // A file that cannot be opened gives an empty vector, so a missing seed shows as a failed
        // comparison in the test.
        std::vector<uint8_t> out;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            // Kept as an int because fgetc returns EOF outside the range of a byte. In a char, the
            // byte 0xFF could be taken for the end of the file.
            int c;
            while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        return out;
    }
    // With the variable set the seeds are (re)written into the source tree.
    static void maybeWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
        // Only the presence of the variable counts, so setting it to 0 writes as well. A file that
        // cannot be opened for writing is passed over here and shows when the test reads it back.
        if (!std::getenv("TARVISK_WRITE_MESH_CORPUS")) return;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
};

TEST_F(SeedCorpusTest, SeedsAreWhatTheWriterWritesAndTheyRead) {
    for (const Seed& s : cookedSeeds()) {
        SCOPED_TRACE(s.name);
        const std::string cookedPath = corpusPath("cooked_mesh_fuzzer", s.name);
        const std::string summaryPath = corpusPath("mesh_summary_fuzzer", s.name);
        // Writing comes before reading, so a run with the variable set compares against fresh
        // files. In an ordinary run nothing is written, and a change in the format makes the
        // comparisons below fail.
        maybeWrite(cookedPath, s.bytes);
        maybeWrite(summaryPath, summaryOf(s.bytes));
        const std::vector<uint8_t> cooked = readAll(cookedPath);
        EXPECT_EQ(cooked, s.bytes);
        bool ok = false;
        // The seeds were cooked with different flags, so M3D_LOAD_ANY is used to accept each of
        // them.
        load(cooked, 1.0f, static_cast<M3DLoadingFlags>(M3D_LOAD_ANY), &ok);
        EXPECT_TRUE(ok);
        const std::vector<uint8_t> summary = readAll(summaryPath);
        EXPECT_EQ(summary, summaryOf(s.bytes));
        M3DFileInfoContent info;
        ByteReader r(summary.data(), static_cast<uint32_t>(summary.size()), false);
        EXPECT_TRUE(info.read(r));
    }
}

}  // namespace

namespace {

// The scalar loop the block check must agree with.
template <typename T>
uint32_t firstPastOneByOne(const std::vector<T>& indices, uint32_t numVertices) {
    // Gives the number of indices when none is past the vertices, the same answer expected from
    // firstIndexPastVertices. For an empty list that is 0.
    for (uint32_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= numVertices) return i;
    }
    return static_cast<uint32_t>(indices.size());
}

// The width must be the size of T in bytes, because the function under test is told the element
// size separately from the data.
template <typename T>
void checkRandomIndices(std::mt19937& rng, uint32_t width) {
    for (int round = 0; round < 200; ++round) {
        // Can be 0, so the empty list is covered too.
        const uint32_t count = rng() % 5000;
        // Some rounds take a vertex count at an edge of the index width, or none at all.
        static const uint32_t kEdges[] = {0, 1, 65535, 65536, 65537};
        // Each eighth round uses an edge value, 25 of the 200. The 16-bit range goes up to 70000,
        // past what such an index can hold, so rounds in which no index can be bad occur as well.
        const uint32_t numVertices = round % 8 == 0 ? kEdges[rng() % 5] : 1 + rng() % (width == 2 ? 70000u : 200000u);
        std::vector<T> indices(count);
        // Keeps the good indices within T: with 70000 vertices and 16-bit indices they are drawn
        // from 0 to 65534. With no vertices there is no good index, so the values are left random
        // and the first one already counts as past.
        const uint32_t below = std::min<uint32_t>(numVertices, static_cast<uint32_t>(std::numeric_limits<T>::max()));
        for (T& v : indices) v = static_cast<T>(below ? rng() % below : rng());
        // Most rounds plant up to three bad indices anywhere, block edges included.
        const int bad = count ? static_cast<int>(rng() % 4) : 0;
        // Nothing is planted when the vertex count is above the largest T, since no value of T
        // would then be bad.
        for (int b = 0; b < bad && numVertices <= std::numeric_limits<T>::max(); ++b) {
            // About a third of the picks are multiples of 1024, wrapped into the list: 4096 in a
            // list of 3000 becomes 1096. An empty list never gets here, so count is not zero in
            // the remainder.
            const uint32_t at = (rng() % 3 == 0) ? (rng() % 5) * 1024 % count : rng() % count;
            // Computed in 64 bits because no vertices and 32-bit indices give 4294967296, which
            // would wrap to 0 and make the remainder below a division by zero. With 60000 vertices
            // and 16-bit indices it is 5536, so planted values run from 60000 to 65535.
            const uint64_t span = static_cast<uint64_t>(std::numeric_limits<T>::max()) - numVertices + 1;
            indices[at] = static_cast<T>(numVertices + rng() % span);
        }
        EXPECT_EQ(firstIndexPastVertices(indices.data(), width, count, numVertices),
                  firstPastOneByOne(indices, numVertices))
            << "count " << count << " vertices " << numVertices;
    }
}

TEST(CookedIndexCheckTest, AgreesWithTheScalarLoopOnRandomIndices) {
    // A fixed seed gives the same cases on each run, so a failure can be repeated. Both widths
    // draw from one generator, so changing the first call changes the cases of the second.
    std::mt19937 rng(31);
    checkRandomIndices<uint16_t>(rng, 2);
    checkRandomIndices<uint32_t>(rng, 4);
}

}  // namespace
