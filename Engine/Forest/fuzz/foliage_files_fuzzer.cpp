// Loads the input as a foliage file of any version, with a headless reference
// renderer for the cells' buffers, then streams every cell of a streamed
// file in. A file that loads must hold a grid whose cells keep within the
// plant limit and whose streamed cells either end ready with all their
// vertices or unloaded.
#include <stdlib.h>
#include <unistd.h>

#include <d3d9_platform.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "Forest/GroundFoliage/GroundFoliage.h"

using fuzz_support::check;

namespace {

const std::string& inputPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/foliage_files_fuzzer_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made) + "/input.fol";
    }();
    return path;
}

// The renderer of the cells' buffers, made once for the process.
RendererXBox* buffersRenderer = nullptr;

void checkFoliage(const uint8_t* data, size_t size) {
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ref_ptr<GroundFoliage> foliage(new GroundFoliage());
    if (!foliage->loadFoliageFromFile(inputPath())) {
        check(!foliage->hasCellStructur() && !foliage->hasOpenFile());
        return;
    }
    check(foliage->hasCellStructur());
    foliage->streamInAllCells();
    const int32_t cells = foliage->getCellsPerSide() * foliage->getCellsPerSide();
    for (int32_t k = 0; k < cells; ++k) {
        const FoliageCell& cell = foliage->getFoliageCell()[k];
        check(cell.plant_count_ >= 0 && cell.plant_count_ <= GroundFoliage::kMaxPlantsPerCell);
        if (cell.vertex_buffer_) {
            check(cell.state_ == FoliageCell::READY);
            check(cell.vertex_buffer_->GetNumVertices() == cell.plant_count_ * FoliageInstance::kVerticesPerPlant);
        } else {
            check(cell.state_ == FoliageCell::NOT_LOADED);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLog();
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    buffersRenderer = new RendererXBox();
    check(buffersRenderer->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                      false, false));
    createPlainIOEngine();
    // The renderer lives for the process, and the statics it uses are torn
    // down in no order it can follow; a finished run leaves without them.
    std::atexit([] { std::_Exit(0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkFoliage(data, size);
    // The renderer deletes the buffers released to it at its next frame, and
    // the run draws none: each input's are deleted after it.
    buffersRenderer->processDeferredDeletes();
    return 0;
}
