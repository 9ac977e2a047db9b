// Shared set-up of the static-lighting baker tests: a mesh scene, a fresh
// baker with the settings of a new process, a terrain over a height field,
// bases made of horizontal squares and bases of exact vertex counts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Renderer/Effect.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"

#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DFileInfoContent.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "SceneTestSupport.h"

// Puts the class-wide state back to what a new process starts with.
class LightingCookerTestAccess {
public:
    // Tests also call this halfway through to restart the random sequence. It puts the occlusion
    // settings back to their defaults as well, so a test must call setOcclusionSettings() after
    // it, not before. It leaves the cooker's own occlusion and shadow trees alone.
    static void reset() {
        LightingCooker::setOcclusionSettings(LightingCooker::kDefaultOcclusionSamples, 1, 0.0f, 0.0f, 0.0f, 0.0f,
                                             LightingCooker::kDefaultLightBounceFactor);
        LightingCooker::primary_light_direction_ = Point3D(0.0f, 0.0f, 0.0f);
        // The helper stateAfter() in LightingCookerTest.cpp counts its draws from this same 5, so
        // the two values must change together.
        LightingCooker::lighting_sample_state_ = 5;
        LightingCooker::local_occlusion_tree_ = nullptr;
        LightingCooker::local_occlusion_jitter_ = Point3D(0.0f, 0.0f, 0.0f);
        // With 1 as the last fraction, a first report below 1 counts as a lower one, which the
        // throttle test takes as the start of a new task.
        LightingCooker::last_reported_fraction_ = 1.0f;
        LightingCooker::last_report_time_ = 0.0;
        LightingCooker::progress_rate_ = 0.0f;
        LightingCooker::next_report_fraction_ = 0.0f;
        LightingCooker::setClock(nullptr);
    }
    // Sets the direction alone, where setShadowSettings() would change the sample spacings and the
    // ray offset too.
    static void setPrimaryLightDirection(const Point3D& d) { LightingCooker::primary_light_direction_ = d; }
};

// A terrain that is only its height field: shadows from the field's march,
// normals from its vertices, no ray hits.
class FieldTerrain : public AbstractTerrain {
public:
    // The field is held by plain pointer and not deleted here, so the caller must keep it alive as
    // long as the terrain is in use.
    explicit FieldTerrain(AbstractHeightField* field) : field_(field) {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    bool setMaterialFile(const std::string&) override { return false; }
    AbstractEntity* Clone() override { return new FieldTerrain(nullptr); }
    const char* GetType() override { return "FieldTerrain"; }
    bool compareType(const std::type_info& type) override { return type == typeid(*this); }
    void Init(const char*) override {}
    void Render() override {}
    AbstractHeightField* getHeightField() override { return field_; }
    // Only x and z of the point reach the field, so its height makes no difference here. The step
    // is the fixed kStep, whatever terrain_step_factor the quality settings hold. The counter is
    // mutable because this method is const.
    float getShadow(const Point3D& p, const Point3D& d, bool) const override {
        ++shadow_queries_;
        return field_->getShadow(p.x, p.z, d, kStep);
    }
    mutable int shadow_queries_ = 0;

private:
    static constexpr float kStep = 0.5f;
    AbstractHeightField* field_;
};

// A horizontal square of side 2 half at height y centred on (x, z), facing up or down.
inline std::vector<IndexedTriangle> horizontalSquare(float x, float y, float z, float half, bool faceUp) {
    // The winding sets the facing. For a, b, c the cross product (b - a) x (c - a) is (0, 4 half²,
    // 0), so the face points up; swapping two corners turns it down.
    const Point3D a(x - half, y, z - half), b(x - half, y, z + half), c(x + half, y, z - half),
        d(x + half, y, z + half);
    if (faceUp) return {{a, b, c, 0}, {b, d, c, 1}};
    return {{a, c, b, 0}, {b, c, d, 1}};
}

class LightingCookerFixture : public TriangleBaseFixture {
protected:
    // The class-wide state is reset before the cooker is created, so that settings left by an
    // earlier test can't reach it.
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        LightingCookerTestAccess::reset();
        scene_ = new M3DScene();
        LightingCooker::createInstance();
        cooker_ = LightingCooker::getInstance();
        ASSERT_NE(cooker_, nullptr);
    }
    // The cooker goes first, while the scene and the instances it may have built trees from still
    // exist. The statics follow, since they would otherwise carry over into the next test.
    void TearDown() override {
        LightingCooker::deleteInstance();
        AbstractTerrain::current_terrain_ = nullptr;
        LightingCookerTestAccess::reset();
        instances_.clear();
        scene_ = nullptr;
        Effect::setEffectType(Effect::TT_FORWARD);
        TriangleBaseFixture::TearDown();
    }

    // The pose is the identity, so the triangles' coordinates are world coordinates. The vertex
    // count is three per triangle: a horizontalSquare() has 2 triangles and so counts 6.
    ref_ptr<M3DInstance> place(const std::vector<IndexedTriangle>& tris, uint32_t raise = 0, uint32_t clear = 0,
                               bool isStatic = true) {
        ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{tris, matrix_t()}});
        base->getFileInfo().num_vertices = static_cast<uint32_t>(tris.size() * 3);
        return placeBase(base, matrix_t(), raise, clear, isStatic);
    }
    // Pose and flags are set before the instance enters the scene. A static instance makes
    // existing trees stale, a dynamic one does not.
    ref_ptr<M3DInstance> placeBase(const ref_ptr<M3DBase>& base, const matrix_t& pose, uint32_t raise = 0,
                                   uint32_t clear = 0, bool isStatic = true) {
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        inst->setPose(pose);
        inst->raiseFlag(raise);
        inst->clearFlag(clear);
        if (isStatic) {
            scene_->addInstanceStatic(inst);
        } else {
            scene_->addInstanceDynamic(inst);
        }
        instances_.push_back(inst);
        return inst;
    }

    // A base of exactly `vertices` vertices on a flat grid, normals up, one
    // mesh drawn with the named effect.
    ref_ptr<M3DBase> makeLitBase(uint32_t vertices, Effect* effect, float y = 0.0f) {
        const VertexDescription& layout = meshVertexDescription();
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "lit", false, 2));
        vb->setVertexDescription(&layout);
        EXPECT_TRUE(vb->Allocate(vertices));
        auto* bytes = static_cast<uint8_t*>(vb->LockVertices("fill"));
        std::memset(bytes, 0, static_cast<size_t>(vertices) * layout.getStride());
        // Ten vertices make a row along x: vertex 23 lies at (3, y, 2). The normal is written 12
        // bytes in, straight after the three position floats, so the layout must keep it there.
        // Other attributes stay zero from the memset.
        for (uint32_t v = 0; v < vertices; ++v) {
            const float p[3] = {static_cast<float>(v % 10), y, static_cast<float>(v / 10)};
            const float n[3] = {0.0f, 1.0f, 0.0f};
            std::memcpy(bytes + static_cast<size_t>(v) * layout.getStride(), p, sizeof p);
            std::memcpy(bytes + static_cast<size_t>(v) * layout.getStride() + 12, n, sizeof n);
        }
        vb->UnlockVertices();
        // Rounded down to whole triangles: 100 vertices give 99 indices, and the last vertex is in
        // no triangle though num_vertices still counts it. Vertices 0, 1 and 2 lie on one line, so
        // the mesh offers vertices to light rather than faces to block rays.
        const uint32_t indices = vertices - vertices % 3;
        ref_ptr<IndexBuffer> ib(
            renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_32, 2, "lit"));
        EXPECT_TRUE(ib->Allocate(indices));
        auto* idx = static_cast<uint32_t*>(ib->LockIndices());
        for (uint32_t i = 0; i < indices; ++i) idx[i] = i;
        ib->UnlockIndices();
        ref_ptr<M3DBase> base(new M3DBase());
        M3DMeshDesc desc;
        desc.name = "lit";
        desc.first_index = 0;
        desc.index_count = indices;
        // The last row is at (vertices - 1) / 10, so the z bound is never too small; for 20
        // vertices it is 2 while the last row is at 1.
        desc.bounds = AABB(Point3D(0, y, 0), Point3D(9, y, static_cast<float>(vertices / 10)));
        base->addMesh(desc);
        base->setGeometry(vb, ib);
        base->setBounds(desc.bounds);
        base->getFileInfo().num_vertices = vertices;
        if (effect) {
            EXPECT_TRUE(base->getMesh(0)->getGeoChunk());
            base->getMesh(0)->getGeoChunk()->setEffect(effect);
        }
        return base;
    }

    static std::vector<uint8_t> lightBytes(const M3DInstance& inst) {
        // No lighting buffer gives an empty vector. Otherwise there are 4 bytes per vertex, copied
        // out so that the buffer can be unlocked before returning.
        VertexBuffer* vb = inst.getStaticLightingBuffer().get();
        if (!vb) return {};
        const auto* p = static_cast<const uint8_t*>(vb->LockVertices("check"));
        std::vector<uint8_t> out(p, p + static_cast<size_t>(vb->GetNumVertices()) * 4);
        vb->UnlockVertices();
        return out;
    }

    static size_t triangleCount(const M3DBoundNodeTriangleClass* tree) {
        std::vector<IndexedTriangle> out;
        // A null tree counts 0 just like an empty one, so a test that must tell them apart has to
        // check the pointer.
        if (tree) tree->getContent(out);
        return out.size();
    }

    ref_ptr<M3DScene> scene_;
    // Not owned here: deleteInstance() ends its life, and a test that calls it must use
    // getInstance() from then on.
    LightingCooker* cooker_ = nullptr;
    // Holds the instances in the order they were placed, so tests can pick them by index. Clear it
    // together with the scene's instances, or the indices no longer match.
    std::vector<ref_ptr<M3DInstance>> instances_;
};

// The configuration factor from a differential area to a parallel rectangle
// of sides a and b with one corner straight above it at height h.
inline double cornerViewFactor(double a, double b, double h) {
    // The height h must be above zero. For a = b = h = 1 the result is about 0.1385, and four such
    // rectangles around a point add up to about 0.554.
    const double x = a / h, y = b / h;
    const double sx = std::sqrt(1.0 + x * x), sy = std::sqrt(1.0 + y * y);
    return (x / sx * std::atan(y / sx) + y / sy * std::atan(x / sy)) / (2.0 * M_PI);
}
