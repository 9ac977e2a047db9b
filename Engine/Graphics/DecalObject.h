// One drawable terrain decal: its description, the vertex and index buffers
// built from the description's baked grid, up to three textures and the
// effect its effect id names, drawn by handing its geometry chunk to that
// effect. The decal files' two containers (the older raw-word one and
// "BIN_DECALS") are read by the factories here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/OneShotLoader.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/DecalDataDescription.h"

class ByteReader;
class Effect;
class VertexDescription;

class DecalObject : public OneShotLoader {
public:
    enum RenderType : int32_t {
        RENDER_TYPE_0 = 0,
        RENDER_TYPE_1 = 1,
        RENDER_TYPE_2 = 2,
        RENDER_TYPE_3 = 3,
        RENDER_TYPE_4 = 4,
        RENDER_TYPE_NONE = 5,
    };
    static constexpr int kTextureSlots = 3;
    static constexpr float kFarDistance = 300.0f;
    // The largest index count a 16-bit index buffer of one decal holds.
    static constexpr int kMaxIndices = 0xfffe;
    static constexpr int kVertexBytes = 20;
    static constexpr int32_t kFirstVersionedContainer = 1000;
    static constexpr int32_t kFirstLegacyContainer = 501;

    static inline int32_t num_decals_ = 0;
    static inline int32_t num_build_decals_ = 0;
    static inline int64_t num_bytes_alloced_ = 0;

    // Decals are deleted by their owner (the terrain's scenes), never through
    // references.
    ~DecalObject() override;

    static DecalObject* createEmptyDecal();
    static DecalObject* buildDecalFromData(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed);
    static DecalObject* buildDecalFromReader(ByteReader& reader, int32_t version);
    // The older container: a version word, the texture list, then records
    // to the end. A damaged record ends the reading, logged.
    static std::vector<DecalObject*> createDecalsFromData(const char* data, int size,
                                                          std::vector<std::string>& textureNames);
    // "BIN_DECALS": false, logged, for a wrong header, a version below 1000 or
    // a damaged record; the decals read so far stay in the list.
    static bool createDecalsFromReader(ByteReader& reader, std::vector<std::string>& textureNames,
                                       std::vector<DecalObject*>& decals, int& version);
    static const char* getDecalEffectStringFromId(int effectId);
    static RenderType getDecalRenderTypeFromId(int effectId);
    static std::string convertDecalTexturePath(const std::string& path);
    // The media path a texture list name loads from: the converted path, or a
    // name without a media folder under the media root; empty, logged, for a
    // name that would leave the media root ("..", absolute, a drive, NUL).
    static std::string mediaTexturePath(const std::string& name);
    static const VertexDescription& vertexDescription();

    // Fills the given buffers or creates the missing ones through the current
    // renderer from the baked grid; a given index buffer must have exactly
    // (columns - 1) x (rows - 1) x 6 indices, a new one at most 65534.
    bool buildBuffers(VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer, bool dynamic);
    void releaseBuffers();
    bool updateFromDesc();
    void setEffect(int effectId);
    void setEffect(Effect* effect);
    Effect* getEffect() const { return chunk_ ? chunk_->getEffect() : nullptr; }
    void setTexture(int slot, ref_ptr<ManagedTexture2> texture);
    ref_ptr<ManagedTexture2> getTexture(int slot) const;
    int getTexListEntry(int slot) const {
        return slot >= 0 && slot < kTextureSlots ? description_.texture_entries_[slot] : -1;
    }
    // Loads the textures the description's entries name in a file's list;
    // an entry outside the list, an empty or refused name leaves its slot
    // empty.
    void loadTexturesFromList(const std::vector<std::string>& names);
    // Draws the chunk with its fade f (0 near, 1 at the far distance).
    virtual void createRenderCommands(int pass, float f);

    const AABB& getBound() const { return description_.bound_; }
    float getFarDistance() const { return kFarDistance; }
    // Only the strip decals answer for a ground point.
    bool contains(float x, float z) const;
    bool contains(float x, float z, float& height) const;
    DecalDataDescription& getDescription() { return description_; }
    const DecalDataDescription& getDescription() const { return description_; }
    ref_ptr<GeoChunk>& getChunk() { return chunk_; }
    ref_ptr<VertexBuffer>& getVertexBuffer() { return vertex_buffer_; }
    ref_ptr<IndexBuffer>& getIndexBuffer() { return index_buffer_; }
    RenderType getRenderType() const { return render_type_; }
    bool getRenderEnabled() const { return render_enabled_; }
    void setRenderEnabled(bool enabled) { render_enabled_ = enabled; }

protected:
    DecalObject();

    void streamedIOLoading() override {}
    void contextLocking() override {}
    // Bakes, builds the buffers and drops the baked grid.
    void streamedFilling() override;
    void contextUnlocking() override {}

    bool render_enabled_ = true;
    ref_ptr<VertexBuffer> vertex_buffer_;
    ref_ptr<IndexBuffer> index_buffer_;
    ref_ptr<ManagedTexture2> textures_[kTextureSlots];
    ref_ptr<GeoChunk> chunk_;
    RenderType render_type_ = RENDER_TYPE_NONE;
    DecalDataDescription description_;

private:
    // Takes the held buffers' bytes out of num_bytes_alloced_.
    void forgetBufferBytes();
    // Whether buildBuffers made the index buffer (and so counted it).
    bool owns_index_buffer_ = false;
};
