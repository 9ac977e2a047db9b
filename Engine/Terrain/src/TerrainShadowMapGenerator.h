// The sun shadow of the terrain for a time of day, in the shadow byte (3) of
// the terrain's lighting map: cast afresh by the lighting cooker over a region
// and kept as the hour's ".compressed" file, or read back from that file. This
// build's lighting map is the terrain's CPU copy (4-byte texels, one per grid
// cell) rather than a locked texture; the job holds it until the unlock step.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/AABB.h"
#include "Kernel/OneShotLoader.h"
#include "Kernel/Point3D.h"

class AbstractHeightField;

class TerrainShadowMapGenerator : public OneShotLoader {
public:
    static constexpr int kShadowChannel = 3;
    static constexpr int kTexelBytes = 4;
    static constexpr const char* kFileEnding = ".compressed";

    // The grid is not owned and must outlive the generator.
    explicit TerrainShadowMapGenerator(AbstractHeightField* field);

    // The map has (W - 1) x (R - 1) texels, rowPitch bytes a row; it is not
    // owned and stays in use until contextUnlocking. The file base is the
    // shadow file's name without its ending.
    void setShadowMapJob(uint8_t* map, int rowPitch, const std::string& shadowFileBase, const Point3D& sunDirection,
                         const AABB& bounds, bool recompute);
    // Casts (recompute) or reads the shadow of the job's map.
    void streamedIOLoading() override;
    void contextLocking() override {}
    void streamedFilling() override {}
    // Ends the job: the map is no longer held.
    void contextUnlocking() override;
    bool busy() const { return map_ != nullptr; }
    // Whether the last job's cast or read succeeded.
    bool lastJobSucceeded() const { return last_result_; }

    // The shadow file into byte 3 of every texel; false for a row pitch other
    // than (W - 1) * 4 bytes or a file that is missing or ends early.
    static bool readShadowMapIntoTexture(const AbstractHeightField& field, const std::string& shadowFileBase,
                                         uint8_t* map, int rowPitch);
    // The cooker's shadow over the grid cells of the bounds (one texel more on
    // every side; the whole map when the bounds lie west of it or are empty),
    // then byte 3 of the whole map to the shadow file. False, with the file
    // untouched, for a grid that is not square, a row pitch other than
    // (W - 1) * 4 bytes or a cast the cooker refuses.
    static bool computeShadowMap(AbstractHeightField& field, const std::string& shadowFileBase,
                                 const Point3D& sunDirection, uint8_t* map, int rowPitch, const AABB& bounds);

protected:
    ~TerrainShadowMapGenerator() override = default;

private:
    AbstractHeightField* field_;
    uint8_t* map_ = nullptr;
    int row_pitch_ = 0;
    std::string shadow_file_base_;
    Point3D sun_direction_{0.0f, 0.0f, 0.0f};
    AABB bounds_;
    bool recompute_ = false;
    bool last_result_ = false;
};
