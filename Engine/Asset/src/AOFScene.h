// The ambient-occlusion fields of the level's mesh instances. A field is a
// coarse grid of occlusion bytes around a mesh, kept in a volume texture and
// drawn each frame as a box around the instance that carries it. A field's
// data is computed once per mesh file and cached; later registrations, also
// in later runs, reuse it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Resource.h"
#include "Kernel/AABB.h"
#include "Kernel/ref_ptr.h"
#include "Kernel/matrix_t.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture3.h"

class ByteReader;
class ByteWriter;
class Effect;
class M3DBase;
class M3DInstance;

class AOFBase : public Resource {
public:
    // A record is refused when it would hold more samples than this.
    static constexpr uint64_t kMaxSamples = 1ull << 24;
    // One flags word, six box floats and three counts.
    static constexpr uint32_t kRecordHeadBytes = 40;

    AOFBase();
    ~AOFBase() override;
    unsigned int getByteSize() const override { return 0; }

    // Reads one record and makes its texture. A cut, lying or oversized
    // record is refused with an error naming the source; the base is then
    // left as it was.
    bool readRecord(ByteReader& reader, const std::string& source);
    // False, writing nothing, without texture.
    bool writeRecord(ByteWriter& writer) const;

    // The box and cell counts of a field around the bounds: the sample budget
    // spread over the axes in proportion to the box; an axis without extent
    // gets one cell.
    static void computeGrid(const AABB& bounds, int samples, float scale, float blend, AABB& box, int32_t cells[3]);
    // Computes the record of the meshes into the writer. False when there is
    // no mesh or the grid would exceed the sample limit.
    static bool computeRecord(const std::vector<M3DBase*>& bases, int samples, float scale, float blend,
                              ByteWriter& out);

    int32_t getCellsX() const { return cells_x_; }
    int32_t getCellsY() const { return cells_y_; }
    int32_t getCellsZ() const { return cells_z_; }
    const AABB& getBound() const { return bound_; }
    Texture3* getTexture() const { return texture_.get(); }

private:
    int32_t cells_y_ = 0;
    int32_t cells_x_ = 0;
    int32_t cells_z_ = 0;
    AABB bound_;
    ref_ptr<Texture3> texture_;
};

struct AOFieldEntry {
    ref_ptr<AOFBase> base;
    ref_ptr<M3DInstance> instance;
    EffectParams params;
    const matrix_t* pose = nullptr;
    uint32_t pose_count = 1;
};

class AOFScene {
public:
    // The cache file's own header: the record follows the hash of the mesh
    // path it was computed for.
    static constexpr const char* kCacheTypeName = "AOF_CACHE_FILE";
    static constexpr int32_t kCacheVersion = 1;
    static constexpr const char* kBasesTypeName = "AOF_FILE_HEADER";
    static constexpr int32_t kBasesVersion = 2;

    AOFScene();
    ~AOFScene();
    AOFScene(const AOFScene&) = default;
    AOFScene& operator=(const AOFScene&) = default;

    void registerAOField(const ref_ptr<M3DInstance>& instance, int samples, float scale, float blend,
                         const std::vector<ref_ptr<M3DInstance>>& others);
    // Removes every entry of the instance; the named bases stay.
    void unregisterAOField(const ref_ptr<M3DInstance>& instance);
    void unloadAll();
    // One draw of the unit box per visible field; nothing without an effect.
    void createRenderCommands();

    int getNumRegisteredBases() const { return static_cast<int>(bases_.size()); }
    size_t getNumFields() const { return fields_.size(); }
    const std::vector<AOFieldEntry>& getFields() const { return fields_; }
    // The cube effect, looked up on first use and again whenever the effect
    // registry changed; null while none is registered.
    Effect* getEffect();
    // The base of a name, the first of the name; null when none.
    AOFBase* findBase(const std::string& name) const;

    // Appends the bases of a bases file; false, adding nothing, for a file
    // that is not one or is damaged.
    bool loadBasesFromFile(const std::string& path);
    // The same for a file's bytes; the path is only for the log.
    bool loadBases(ByteReader& reader, const std::string& path);
    // Writes every base that has a texture; false when the write failed. The
    // flag changes nothing.
    bool saveBasesToFile(const std::string& path, bool flag);

    static std::string getCacheFilename(const std::string& name);

private:
    struct NamedBase {
        std::string name;
        ref_ptr<AOFBase> base;
    };

    ref_ptr<AOFBase> getAOFBaseForM3D(const std::string& name, const std::vector<M3DInstance*>& instances, int samples,
                                      float scale, float blend);
    // The cached record, when the cache is there, is as new as the mesh, and
    // was computed for this very mesh path.
    bool readCache(const std::string& name, AOFBase& base) const;

    std::vector<AOFieldEntry> fields_;
    std::vector<NamedBase> bases_;
    Effect* effect_ = nullptr;
    bool effect_known_ = false;
    uint32_t effect_generation_ = 0;
};
