// A headless reference renderer and a file engine over a temporary folder,
// and a builder of mesh bases with known contents, for the mesh file tests.
#pragma once

#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "TestSupport/TempFolder.h"

#include "Renderer/EffectRegistry.h"

#include "Asset/ms3d/CookedM3D.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DVertexLayouts.h"

// A closed box of twelve triangles, its corners at -1 and 1, as a Wavefront file.
inline std::string closedBoxObj() {
    std::string obj;
    // The bits of i choose the signs of x, y and z in that order. For i = 5 (binary 101) the line
    // is "v 1 -1 1". The format counts vertices from 1, so that corner is number 6 in the faces
    // below.
    for (int i = 0; i < 8; ++i)
        obj += "v " + std::string((i & 1) ? "1" : "-1") + ((i & 2) ? " 1" : " -1") + ((i & 4) ? " 1\n" : " -1\n");
    obj +=
        "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\nf 2 4 6\n"
        "f 4 8 6\n";
    return obj;
}

// Gives a test its own renderer and file engine and installs the engine as the global one. Tests
// can build bases in memory, cook them to files in a temporary folder and read them back without a
// display.
class MeshFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Meshes look their effects up, which makes the effect registry and its shared render state; each test
        // starts without them and leaves none behind.
        gfx::Shutdown();
        // Chooses the reference device before the renderer is made and started.
        reference_renderer::select();
        renderer_ = new RendererXBox();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        // Remembers the engine in place so that TearDown can put it back; the one installed here
        // is a member and dies with the fixture.
        previousIO_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
    }
    void TearDown() override {
        IOEngine::instance_ = previousIO_;
        // The effect registry goes while the renderer still exists, and the renderer is deleted
        // after it.
        gfx::Shutdown();
        delete renderer_;
        renderer_ = nullptr;
        platform::d3d9::clearDeviceKind();
    }

    // A vertex buffer of the layout with `count` vertices of seeded bytes
    // (floats kept finite so byte comparisons are plain).
    ref_ptr<VertexBuffer> makeVertices(const VertexDescription& layout, uint32_t count, uint32_t seed,
                                       VertexBuffer::EUsage usage = VertexBuffer::USAGE_DYNAMIC) {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(usage, "test vertices", false, 2));
        vb->setVertexDescription(&layout);
        EXPECT_TRUE(vb->Allocate(count));
        auto* words = static_cast<uint32_t*>(vb->LockVertices("fill"));
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        // The buffer is filled in four-byte words, so 48 vertices with a stride of 32 would take
        // 384 words. The stride should be a multiple of 4, or the last bytes may stay unset.
        const size_t n = static_cast<size_t>(count) * layout.getStride() / 4;
        for (size_t i = 0; i < n; ++i) {
            const float f = value(rng);
            // Copies the float's bits into the word as they are; an assignment would convert the
            // value to an integer.
            std::memcpy(&words[i], &f, 4);
        }
        vb->UnlockVertices();
        return vb;
    }
    ref_ptr<IndexBuffer> makeIndices(uint32_t count, uint32_t vertices, IndexBuffer::EType width, uint32_t seed) {
        ref_ptr<IndexBuffer> ib(renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, width, 2, "test indices"));
        EXPECT_TRUE(ib->Allocate(count));
        void* data = ib->LockIndices();
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < count; ++i) {
            // The remainder keeps each index below the vertex count, which must not be 0. With
            // 16-bit indices the count must not exceed 65536, or the cast below would cut values
            // off.
            const uint32_t v = rng() % vertices;
            if (width == IndexBuffer::INDEX_32) {
                static_cast<uint32_t*>(data)[i] = v;
            } else {
                static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(v);
            }
        }
        ib->UnlockIndices();
        return ib;
    }

    // Two meshes, a mesh animation whose tracks differ in key counts, a bone
    // animation and a three-bone skeleton.
    ref_ptr<M3DBase> makeBase(const VertexDescription& layout, uint32_t vertices, uint32_t indices,
                              IndexBuffer::EType width) {
        ref_ptr<M3DBase> base(new M3DBase());
        // The seeds are fixed, so two bases made with the same arguments hold the same vertices
        // and indices.
        base->setGeometry(makeVertices(layout, vertices, 1), makeIndices(indices, vertices, width, 2));
        M3DMeshDesc a;
        a.name = "Body";
        a.material = "car_body.mcfg";
        a.first_index = 0;
        // Rounds down to whole triangles and leaves the last one to the second mesh: 72 gives 69,
        // and 73 gives 69 as well. The arithmetic is unsigned, so at least 3 indices are needed,
        // and 6 for this mesh not to be empty.
        a.index_count = indices - indices % 3 - 3;
        a.diffuse_texture = "Textures\\Car_Diffuse.DDS";
        a.normal_texture = "textures/car_NORMAL.dds";
        a.mesh_scalar = 0.25f;
        a.material_properties = {1.0f, 2.5f, -3.0f};
        a.pose.setTrans(1, 2, 3);
        a.bounds = AABB(Point3D(-1, -2, -3), Point3D(4, 5, 6));
        M3DMeshDesc b;
        b.name = "Wheel";
        b.first_index = a.index_count;
        b.index_count = 3;
        b.specular_texture = "SPEC.dds";
        b.ambient_texture = "c:\\Art\\AO.tga";
        base->addMesh(a);
        base->addMesh(b);
        // What a build merges: the body's box moved by its pose (the wheel has none).
        base->setBounds(AABB(Point3D(0, 0, 0), Point3D(5, 7, 9)));
        base->setScale(1.0f);
        ref_ptr<M3DAnimation> mesh(new M3DAnimation());
        // One track for each mesh. The first has five positions and five rotations, the second one
        // position and three rotations, so a reader that assumes equal counts would go wrong.
        mesh->tracks_.resize(2);
        for (int k = 0; k < 5; ++k) {
            mesh->tracks_[0].positions.emplace_back(k, 0, 0);
            mesh->tracks_[0].rotations.emplace_back(0, 0, 0, 1);
        }
        mesh->tracks_[1].positions.emplace_back(0, 1, 0);
        for (int k = 0; k < 3; ++k) mesh->tracks_[1].rotations.emplace_back(0, 0, 0.1f * k, 1);
        base->addAnimation(mesh);
        ref_ptr<M3DAnimation> bones(new M3DAnimation());
        // One track for each of the three bones, with four keys of both kinds.
        bones->tracks_.resize(3);
        for (M3DAnimationTrack& t : bones->tracks_) {
            for (int k = 0; k < 4; ++k) {
                t.positions.emplace_back(0, k, 0);
                t.rotations.emplace_back(0.1f * k, 0, 0, 1);
            }
        }
        base->addBoneAnimation(bones);
        ref_ptr<M3DSkeleton> skeleton(new M3DSkeleton());
        skeleton->name_ = "Rig";
        skeleton->resize(3);
        const char* names[] = {"root", "spine", "head"};
        for (int i = 0; i < 3; ++i) {
            skeleton->bone_names_[i] = names[i];
            // Makes a chain: the root gets -1 for no parent, spine gets 0 and head gets 1. A
            // parent thus comes before its child.
            skeleton->parents_[i] = i - 1;
            skeleton->bone_transforms_[i].translation[1] = static_cast<float>(i);
        }
        base->setSkeleton(skeleton);
        return base;
    }

    // Returns the bytes that would go into a file. The time stamp has a fixed default, so cooking
    // equal bases with the same flags gives equal bytes and tests can compare them directly.
    std::vector<uint8_t> cook(const M3DBase& base, M3DLoadingFlags flags, bool bigEndian = false,
                              uint64_t stamp = 1234567890123ull, const CookedSourceRecord* source = nullptr) {
        ByteWriter w;
        // Has to be set before anything is written, since it affects how the values that follow
        // are stored.
        w.enableEndianSwap(bigEndian);
        EXPECT_TRUE(writeCookedM3D(base, w, stamp, flags, source));
        // Copies the bytes out, because the writer and its buffer end with this function.
        return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ / name;
        // The string is built from a range, so zero bytes within the data are kept.
        folder_.write(name, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Copies the vertices while the buffer is locked, so the result can be used after the unlock.
    static std::vector<uint8_t> bytesOf(VertexBuffer* vb) {
        const auto* p = static_cast<const uint8_t*>(vb->LockVertices("check"));
        std::vector<uint8_t> out(
            p, p + static_cast<size_t>(vb->GetNumVertices()) * vb->GetVertexDescription().getStride());
        vb->UnlockVertices();
        return out;
    }
    static std::vector<uint32_t> indicesOf(IndexBuffer* ib) {
        const void* p = ib->LockIndices();
        std::vector<uint32_t> out(static_cast<size_t>(ib->GetNumIndices()));
        for (size_t i = 0; i < out.size(); ++i) {
            // Widens 16-bit indices to 32 bits, so buffers of either width can be compared by
            // value.
            out[i] = ib->GetType() == IndexBuffer::INDEX_32 ? static_cast<const uint32_t*>(p)[i]
                                                            : static_cast<const uint16_t*>(p)[i];
        }
        ib->UnlockIndices();
        return out;
    }

    // "media:" and "pmedia:" on the folder's media/ and pmedia/, with the physic/ folder cooked meshes go to.
    void mapMediaFolders() {
        // Writing a small file creates the folders, so they exist before the prefixes are mapped
        // to them.
        folder_.write("media/.keep", "");
        folder_.write("pmedia/physic/.keep", "");
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
    }

    // Made in SetUp and deleted in TearDown; a raw pointer, so the fixture alone has to see to its
    // life.
    RendererXBox* renderer_ = nullptr;
    IOEngine io_;
    // Made with a pointer to io_ and declared after it, so the fixture gives up its reference
    // before io_ is destroyed.
    ref_ptr<DefaultIOInterface> plain_;
    IOEngine* previousIO_ = nullptr;
    TempFolder folder_{"meshfile"};
};
