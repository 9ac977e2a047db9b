// A headless reference renderer (for the cells' vertex buffers) and an IO
// engine over a temporary folder, for the foliage tests.
#pragma once

#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "TestSupport/TempFolder.h"

class FoliageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Shutdown();
        reference_renderer::select();
        renderer_ = new RendererXBox();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        createPlainIOEngine();
    }
    void TearDown() override {
        foliage_ = nullptr;
        IOEngine::deleteInstance();
        gfx::Shutdown();
        delete renderer_;
        renderer_ = nullptr;
        platform::d3d9::clearDeviceKind();
    }

    // The vertex bytes of a cell, or none.
    static std::vector<uint8_t> vertices(const FoliageCell& cell) {
        if (!cell.vertex_buffer_) return {};
        const auto* p = static_cast<const uint8_t*>(cell.vertex_buffer_->getCpuVertices());
        return std::vector<uint8_t>(p, p + cell.vertex_buffer_->GetNumVertices() * FoliageInstance::kVertexBytes);
    }

    // Two plant kinds, a 4 x 4 grid over 64 units, and plants in three cells.
    void plantSmallField() {
        foliage_->addFoliageType({2.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f});
        foliage_->addFoliageType({30.0f, 4.0f, 0.5f, 0.5f, 0.25f, 0.25f});
        ASSERT_TRUE(foliage_->buildStructur(4, 64));
        const Point4D light(1.0f, 0.5f, 0.0f, 0.0f);
        const Point3D spots[] = {{-30, 1, -30}, {-29, 2, -31}, {5, 3, 5}, {6, 0, 7}, {7, 1, 4}, {20, -2, 25}};
        for (size_t k = 0; k < std::size(spots); ++k) {
            foliage_->getCellFromPos(spots[k])->instances_.emplace_back(static_cast<int32_t>(k % 2), spots[k], light,
                                                                        1.0f, k % 3 == 0);
        }
        foliage_->buildBuffer(true);
    }

    TempFolder folder_{"tarvisk_foliage"};
    RendererXBox* renderer_ = nullptr;
    ref_ptr<GroundFoliage> foliage_{new GroundFoliage()};
};
