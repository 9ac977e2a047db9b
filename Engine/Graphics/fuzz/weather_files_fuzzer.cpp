// Any bytes as a weather or sea file: every value read is finite, the sky
// render mode is 0 or 1 and every texture name stays inside the media folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Graphics/environment/EnvironmentSettings.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/environment/SimpleSkyGradient.h"

namespace {
// Traps instead of returning an error, so that a broken rule ends the run as a crash the fuzzer
// records.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// One NaN or infinite component is enough to fail the whole point or colour.
bool finite(const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    Settings file;
    // The length is passed explicitly because the input has no terminator and may hold zero bytes.
    file.loadFromString(std::string(reinterpret_cast<const char*>(data), size));

    EnvironmentSettings record;
    record.loadFromSettings(file);
    // Only fields listed here are tested for being finite; a new float in the record needs its own
    // entry.
    const float* fields[] = {&record.SkyGamma,
                             &record.SkyLum,
                             &record.SkyTurbidity,
                             &record.CloudHeight,
                             &record.Anchorage_Latitude,
                             &record.Timezone,
                             &record.Time,
                             &record.BadWeatherFactor,
                             &record.FogDistanceFactor,
                             &record.ParticleAmbientColorB};
    for (const float* f : fields) check(std::isfinite(*f));
    check(record.SkyRenderMode == 0 || record.SkyRenderMode == 1);
    // This value lives outside the record, so the list above does not cover it.
    check(std::isfinite(environment_values::sun_overlay));

    SimpleSkyGradient gradient;
    Settings block;
    // Without a SkyGradient block the gradient keeps its constructed values, which must pass the
    // same checks.
    if (file.get("SkyGradient", block)) gradient.loadFromSettings(block);
    check(std::isfinite(gradient.getCiePow()) && finite(gradient.getSunCol()) && finite(gradient.getDustCol()));

    ref_ptr<SeaWaterLevel> sea(new SeaWaterLevel());
    // The sea reads from the whole file, not from the gradient's block.
    sea->applySettings(file);
    check(std::isfinite(sea->getLevelHeight()) && std::isfinite(sea->getDepthScale()));
    check(finite(sea->getWaterColorDeep()) && finite(sea->getWaterColorShallow()));
    // All three names come from the input and are checked after loading, whichever of them the
    // file set.
    for (const std::string& name :
         {sea->getNormalTextureFileName(), sea->getFoamTextureFileName(), sea->getCausticTextureFileName()}) {
        check(IOEngine::isContainedRelativeName(name));
    }
    return 0;
}
