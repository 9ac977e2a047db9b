/*
 * Turns decal records into drawable decals. The two container readers parse a texture name list,
 * then build one decal per record: the description is loaded, its effect is looked up, its grid is
 * baked and copied into GPU buffers, and the grid is released. Textures come last, because a
 * record holds indices into the container's name list, not names. The description and the GeoChunk
 * are the state shared by these steps: the description says what to build, and the chunk carries
 * the buffers, effect and parameters that the draw commands use. Static counters track live
 * decals, built decals and buffer bytes, so buffers have to be replaced or dropped through
 * buildBuffers and releaseBuffers to keep the totals right.
 */
#include "Graphics/DecalObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/DynamicDecalObject.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/DecalVertexDescription.h"

namespace {

constexpr int kEffectEntries = 21;
constexpr int kRenderTypeEntries = 18;

// The position in this table is the effect id stored in decal records, so reordering or inserting
// entries would change the look of existing files.
const char* const kEffectNames[kEffectEntries] = {
    "TerrainDecalStandardEffect",
    "TerrainDecalIceEffect",
    "TerrainDecalDiffuseNormalEffect",
    "TerrainDecalSnowEffect",
    "TerrainDecalWaterEffect",
    "TerrainDecalRopeEffect",
    "TerrainDecalBumpEffect",
    "TerrainDecalAdditiveEffect",
    "TerrainDecalSubtractiveEffect",
    "TerrainDecalNormalSubtractiveEffect",
    "TerrainDecalRoadDebugEffect",
    "TerrainDecalDiffuseNormalTerrainToneEffect",
    "TerrainDecalEmissiveFluidEffect",
    "TerrainDecalEmissiveEffect",
    "TerrainDecalVectorDisplacementEffect",
    "TerrainDecalRefractionDisplacementEffect",
    "TerrainDecalBumpMinEffect",
    "TerrainDecalOpaqueWaterEffect",
    "TerrainDecalAddVectorDisplacementEffect",
    "TerrainDecalTrailBeamEffect",
    "TerrainDecalDiffuseNormalOnAssetEffect",
};

// Indexed by the same effect id as the names: id 5 pairs TerrainDecalRopeEffect with
// RENDER_TYPE_4.
const DecalObject::RenderType kRenderTypes[kRenderTypeEntries] = {
    DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_1,
    DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_4, DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0,
    DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0,
    DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_1, DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_3,
    DecalObject::RENDER_TYPE_0, DecalObject::RENDER_TYPE_0,
};

// The chunk's texture parameter of each texture slot.
const EffectParams::ETextureParam kSlotParams[DecalObject::kTextureSlots] = {
    EffectParams::TEXTURE_PARAM_0, EffectParams::TEXTURE_PARAM_6, EffectParams::TEXTURE_PARAM_2};

// Assembles a little-endian word byte by byte, so neither the alignment of data nor the byte order
// of the machine matters. The bytes 84 03 00 00 give 0x384, which is 900. When fewer than four
// bytes are left it returns false and out keeps its value.
bool readLegacyWord(const char* data, int size, int at, uint32_t& out) {
    if (at < 0 || at + 4 > size) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data + at);
    out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return true;
}

}  // namespace

DecalObject::DecalObject() : OneShotLoader("Decal", false, 0, 0), chunk_(new GeoChunk()) { ++num_decals_; }

// Buffers go first, so that the built count and the byte total are given back before the decal
// stops being counted.
DecalObject::~DecalObject() {
    releaseBuffers();
    --num_decals_;
}

DecalObject* DecalObject::createEmptyDecal() { return new DecalObject(); }

// Never returns null: a negative id gives the first name and an id past the table gives the last.
const char* DecalObject::getDecalEffectStringFromId(int effectId) {
    return kEffectNames[std::clamp(effectId, 0, kEffectEntries - 1)];
}

// This table is shorter than the name table, so ids 18 to 20 clamp to its last entry and get
// RENDER_TYPE_0, as does any larger id.
DecalObject::RenderType DecalObject::getDecalRenderTypeFromId(int effectId) {
    return kRenderTypes[std::clamp(effectId, 0, kRenderTypeEntries - 1)];
}

// Rebases a path on the first media folder found in it, so "C:/work/media/decals/road.dds" becomes
// "media:/decals/road.dds". Both separators are matched by a seven-character pattern, hence the 7
// skipped below. Backslashes after the folder are kept, and a path without such a folder is
// returned unchanged.
std::string DecalObject::convertDecalTexturePath(const std::string& path) {
    size_t at = path.find("/media/");
    if (at == std::string::npos) at = path.find("\\media\\");
    if (at == std::string::npos) return path;
    return "media:/" + path.substr(at + 7);
}

const VertexDescription& DecalObject::vertexDescription() { return *decalVertexDescription(true); }

// The id is stored as given; only the table lookups clamp it. The render type follows the id even
// when the effect is not registered.
void DecalObject::setEffect(int effectId) {
    description_.effect_id_ = effectId;
    const char* name = getDecalEffectStringFromId(effectId);
    if (Effect* effect = gfx::GetEffect(name)) {
        chunk_->setEffect(effect);
    } else {
        // Once per name until the registry changes: a file of many decals of
        // one missing effect says so once.
        static std::map<std::string, uint32_t> reported;
        const uint32_t generation = gfx::GetRegistryGeneration();
        auto [it, fresh] = reported.emplace(name, generation);
        // Logs on the first miss of a name, then again only if the registry generation has moved
        // since the last report, which means the effect was looked for in a changed registry and
        // is still absent.
        if (fresh || it->second != generation) {
            it->second = generation;
            LOG_ERROR(Log::GFX, std::string("decal effect \"") + name + "\" is not registered; decals of effect id " +
                                    std::to_string(effectId) + " are not drawn");
        }
    }
    render_type_ = getDecalRenderTypeFromId(effectId);
}

// Changes the chunk only. The description's effect id and the render type stay as they were, so a
// later updateFromDesc looks up the described effect again.
void DecalObject::setEffect(Effect* effect) { chunk_->setEffect(effect); }

// Applies just the effect id. Changes to shape, colours or texture repeats reach the chunk through
// buildBuffers instead.
bool DecalObject::updateFromDesc() {
    setEffect(description_.effect_id_);
    return true;
}

// Names come from file data, so the part after the media prefix has to be non-empty, free of
// embedded NULs and contained in the media folder. A refused name gives an empty string, which the
// caller takes as no texture.
std::string DecalObject::mediaTexturePath(const std::string& name) {
    const std::string converted = convertDecalTexturePath(name);
    const bool inMedia = converted.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) == 0;
    const std::string rest = inMedia ? converted.substr(IO_MEDIA_PREFIX.size()) : converted;
    if (rest.empty() || rest.find('\0') != std::string::npos || !IOEngine::isContainedRelativeName(rest)) {
        // Going through c_str() cuts the logged name at its first NUL.
        LOG_ERROR(Log::LOADING,
                  "decal texture refused: the name " + std::string(name.c_str()) + " leaves the media folder");
        return std::string();
    }
    return IO_MEDIA_PREFIX + rest;
}

// Each slot's entry is an index into names. An entry that is negative, out of range or points at
// an empty name leaves the slot untouched, whereas a refused path or a failed load sets the slot
// to a null texture.
void DecalObject::loadTexturesFromList(const std::vector<std::string>& names) {
    ResourceEngine* resources = graphics_host::running() ? graphics_host::resources() : ResourceEngine::getInstance();
    const PerformanceSettings* settings = graphics_host::performance();
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const int entry = description_.texture_entries_[slot];
        if (entry < 0 || static_cast<size_t>(entry) >= names.size() || names[static_cast<size_t>(entry)].empty()) {
            continue;
        }
        const std::string path = mediaTexturePath(names[static_cast<size_t>(entry)]);
        ref_ptr<ManagedTexture2> texture;
        if (!path.empty() && resources != nullptr) {
            ManagedTextureLoadDesc desc;
            // Without performance settings the texture is streamed; only an explicit request for
            // full-size textures turns that off.
            desc.streamed = settings == nullptr || !settings->loadFullsizeTextures();
            texture = resources->loadManagedTexture(path, desc);
            // Above the levels the per-frame requests set, so it stays.
            if (texture) texture->setPriority(ManagedTexture2::kStreamedPriorityEnd);
        }
        setTexture(slot, texture);
    }
}

// The decal holds a counted reference in textures_ while the effect parameters are handed the raw
// pointer, so both have to change together. A slot out of range is ignored.
void DecalObject::setTexture(int slot, ref_ptr<ManagedTexture2> texture) {
    if (slot < 0 || slot >= kTextureSlots) return;
    textures_[slot] = texture;
    chunk_->getEffectParams().Set(kSlotParams[slot], texture.get());
}

ref_ptr<ManagedTexture2> DecalObject::getTexture(int slot) const {
    return slot >= 0 && slot < kTextureSlots ? textures_[slot] : ref_ptr<ManagedTexture2>();
}

bool DecalObject::contains(float x, float z) const {
    float height = 0.0f;
    return description_.intersect(x, z, height);
}

bool DecalObject::contains(float x, float z, float& height) const { return description_.intersect(x, z, height); }

// Fills GPU buffers from the description's current grid, which must have been baked or loaded
// beforehand. Either buffer may be passed in; a null one is created here. A false return leaves
// the chunk and the held buffers as they were.
bool DecalObject::buildBuffers(VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer, bool dynamic) {
    DecalDataDescription& d = description_;
    const int32_t rows = d.rows_, columns = d.columns_;
    const size_t vertices = static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(std::max(columns, 0));
    // Each vertex needs three position floats and four normal bytes: a grid of 5 rows by 3 columns
    // needs 45 floats and 60 bytes. Checking here keeps the copy loop below inside both arrays.
    if (rows < 1 || columns < 1 || d.positions_.size() < vertices * 3 || d.normals_.size() < vertices * 4) return false;
    // Each cell between neighbouring rows and columns becomes two triangles, so a 5 x 3 grid has 4
    // * 2 = 8 cells and 48 indices. A single row or column has no cells.
    const int64_t cells = std::max<int64_t>(0, int64_t{rows - 1} * int64_t{columns - 1});
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ref_ptr<IndexBuffer> indices(indexBuffer);
    const bool ownIndices = !indices;
    if (indices) {
        // A shared index buffer is used as it is, so its index count has to match this grid
        // exactly.
        if (indices->GetNumIndices() != 6 * cells) return false;
    } else {
        if (6 * cells > kMaxIndices || renderer == nullptr) return false;
        indices = renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "Decal");
        if (!indices || !indices->Allocate(static_cast<unsigned>(6 * cells))) return false;
        auto* out = static_cast<uint16_t*>(indices->LockIndices());
        if (out == nullptr) return false;
        for (int32_t r = 0; r + 1 < rows; ++r) {
            for (int32_t c = 0; c + 1 < columns; ++c) {
                const auto i = static_cast<uint16_t>(r * columns + c);
                const auto w = static_cast<uint16_t>(columns);
                // Vertices are numbered row by row. With 3 columns the first cell gives the
                // triangles 0, 1, 3 and 1, 4, 3, which share the diagonal from 1 to 3 and wind the
                // same way.
                const uint16_t tri[6] = {i,
                                         static_cast<uint16_t>(i + 1),
                                         static_cast<uint16_t>(i + w),
                                         static_cast<uint16_t>(i + 1),
                                         static_cast<uint16_t>(i + w + 1),
                                         static_cast<uint16_t>(i + w)};
                std::memcpy(out, tri, sizeof tri);
                out += 6;
            }
        }
        indices->UnlockIndices();
        indices->Upload(false);
    }
    ref_ptr<VertexBuffer> buffer(vertexBuffer);
    if (!buffer) {
        if (renderer == nullptr) return false;
        buffer = renderer->createVertexBuffer(dynamic ? VertexBuffer::USAGE_DYNAMIC : VertexBuffer::USAGE_DEVICE,
                                              "DecalObjectVB", false, 0);
        if (!buffer) return false;
        buffer->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    }
    buffer->setVertexDescription(&vertexDescription());
    if (!buffer->Allocate(static_cast<unsigned>(vertices))) return false;
    auto* out = static_cast<uint8_t*>(buffer->LockVertices("DecalObject buildBuffers"));
    if (out == nullptr) return false;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const size_t v = static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c);
            // The first coordinate runs along the rows and the second across the columns, each
            // reaching its repeat count at the far edge: row 2 of 5 with a repeat of 2 gives 2 * 2
            // / 4 = 1. The max keeps a single row or column from dividing by zero.
            float u = static_cast<float>(r) * d.texture_repeat_along_ / static_cast<float>(std::max(rows - 1, 1));
            float w = static_cast<float>(c) * d.texture_repeat_across_ / static_cast<float>(std::max(columns - 1, 1));
            // Swapping also mirrors one axis, which makes it a quarter turn of the texture: (0.25,
            // 0) becomes (1, 0.25).
            if (d.swap_texture_axes_) {
                const float turned = 1.0f - w;
                w = u;
                u = turned;
            }
            const uint16_t half[2] = {packHalfFloat(u), packHalfFloat(w)};
            uint8_t* vertex = out + v * kVertexBytes;
            // Packs position at byte 0, normal with alpha at 12 and two half-float texture
            // coordinates at 16. These offsets have to agree with kVertexBytes and
            // vertexDescription().
            std::memcpy(vertex, &d.positions_[v * 3], 12);
            std::memcpy(vertex + 12, &d.normals_[v * 4], 4);
            std::memcpy(vertex + 16, half, 4);
            // The bound only grows here, so a rebuild with a smaller shape keeps the larger
            // extent.
            d.bound_.ExpandBy(Point3D(d.positions_[v * 3], d.positions_[v * 3 + 1], d.positions_[v * 3 + 2]));
        }
    }
    buffer->UnlockVertices();
    buffer->Upload(false);
    buffer->SetIndexBuffer(indices.get());
    // No step from here on returns early, so the chunk, the counters and the held buffers all move
    // to the new build together.
    chunk_->setVertices(buffer.get(), 0);
    chunk_->setIndices(indices.get());
    const auto middle = [&](int32_t row) {
        const size_t v = static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(columns / 2);
        return Point3D(d.positions_[v * 3], d.positions_[v * 3 + 1], d.positions_[v * 3 + 2]);
    };
    // The decal's overall direction, from the middle vertex of the first row to that of the last.
    // Bends in between do not count.
    Point3D direction = middle(rows - 1) - middle(0);
    // Turns the direction a quarter in the ground plane to match the swapped texture axes: (3, 0,
    // 4) becomes (4, 0, -3), then (0.8, 0, -0.6) once normalised.
    if (d.swap_texture_axes_) direction = Point3D(direction.z, 0.0f, -direction.x);
    // A closed shape or a single row can give a zero vector, which is left at zero rather than
    // divided by its length.
    if (direction.magsquared() > 0.0f) direction = direction * (1.0f / direction.mag());
    EffectParams& params = chunk_->getEffectParams();
    params.Set(EffectParams::POINT3D_PARAM_0, direction);
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, d.color_);
    // Pure white, the field's default, counts as no second colour being set, and the legacy colour
    // is used instead.
    const bool plainSecond = d.second_color_.x == 1.0f && d.second_color_.y == 1.0f && d.second_color_.z == 1.0f;
    params.Set(EffectParams::POINT3D_PARAM_2,
               plainSecond ? Point3D(d.legacy_color_[0], d.legacy_color_[1], d.legacy_color_[2]) : d.second_color_);
    params.Set(EffectParams::FLOAT_PARAM_2, d.effect_values_[0]);
    params.Set(EffectParams::FLOAT_PARAM_3, d.effect_values_[1]);
    // Counted only once built: a failed build adds nothing. A rebuild first
    // drops what the old buffers counted.
    if (vertex_buffer_) {
        // Has to run while the members still describe the previous build, before the assignments
        // below replace the buffers and the ownership flag.
        forgetBufferBytes();
    } else {
        ++num_build_decals_;
    }
    num_bytes_alloced_ += static_cast<int64_t>(vertices) * kVertexBytes;
    // An index buffer handed in is shared (the terrain's prebuilt ones) and
    // was counted by the decal that built it.
    if (ownIndices) num_bytes_alloced_ += 2 * 6 * cells;
    vertex_buffer_ = buffer;
    index_buffer_ = indices;
    owns_index_buffer_ = ownIndices;
    return true;
}

// Takes back what buildBuffers added, computed from the buffers' own counts at two bytes per
// index. Indices that were handed in are left out, since this decal never counted them.
void DecalObject::forgetBufferBytes() {
    if (vertex_buffer_) num_bytes_alloced_ -= static_cast<int64_t>(vertex_buffer_->GetNumVertices()) * kVertexBytes;
    if (index_buffer_ && owns_index_buffer_) {
        num_bytes_alloced_ -= static_cast<int64_t>(index_buffer_->GetNumIndices()) * 2;
    }
}

// The counters are settled first, because they depend on the pointers cleared just after. Calling
// it again changes no counter, as both pointers are null by then.
void DecalObject::releaseBuffers() {
    if (vertex_buffer_) --num_build_decals_;
    forgetBufferBytes();
    vertex_buffer_ = nullptr;
    index_buffer_ = nullptr;
    owns_index_buffer_ = false;
    if (chunk_) {
        chunk_->setVertices(nullptr, 0);
        chunk_->setIndices(nullptr);
    }
}

// Does nothing once a vertex buffer exists. The bake result needs no check: a failed bake leaves
// no grid, which buildBuffers refuses, and the decal then stays without buffers and is skipped
// when drawing. The grid is needed only until it has been copied into the vertex buffer.
void DecalObject::streamedFilling() {
    if (vertex_buffer_) return;
    description_.bakeGeometry();
    buildBuffers(nullptr, nullptr, false);
    description_.releaseGeometry();
}

void DecalObject::createRenderCommands(int, float f) {
    if (!render_enabled_) return;
    // Stays at 1 while f is at most 0.8, then falls linearly: 0.5 at 0.9 and 0 at 1.
    chunk_->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, std::min(1.0f, 5.0f * (1.0f - f)));
    if (chunk_->getVertices(0) != nullptr && chunk_->getEffect() != nullptr) {
        chunk_->getEffect()->addDrawCommand(chunk_.get(), chunk_->getEffectParams());
    }
}

void DynamicDecalObject::createRenderCommands(int, float f) {
    // Full strength for the first half of the life, then a linear fade to zero: with a life of 10
    // and 2.5 left, the factor is 0.5. A life time of zero or less gives 0 and avoids the
    // division. It multiplies the same fade that other decals use.
    const float life = life_time_ > 0.0f ? std::min(1.0f, 2.0f * time_left_ / life_time_) : 0.0f;
    chunk_->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, std::min(1.0f, 5.0f * (1.0f - f)) * life);
    if (chunk_->getVertices(0) != nullptr && chunk_->getEffect() != nullptr) {
        chunk_->getEffect()->addDrawCommand(chunk_.get(), chunk_->getEffectParams());
    }
}

// The caller owns the returned decal. Null means the record was refused, and consumed then tells
// the caller whether it can step over it. Textures are not loaded here, as the name list belongs
// to the container.
DecalObject* DecalObject::buildDecalFromData(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed) {
    consumed = 0;
    DecalObject* decal = createEmptyDecal();
    if (!decal->description_.loadFromData(data, size, version, consumed)) {
        delete decal;
        return nullptr;
    }
    decal->setEffect(decal->description_.effect_id_);
    decal->streamedFilling();
    return decal;
}

DecalObject* DecalObject::buildDecalFromReader(ByteReader& reader, int32_t version) {
    DecalObject* decal = createEmptyDecal();
    if (!decal->description_.loadFromReader(reader, version)) {
        delete decal;
        return nullptr;
    }
    decal->setEffect(decal->description_.effect_id_);
    decal->streamedFilling();
    return decal;
}

// Reads a plain-word container: a version word, a name count, names each led by a length byte,
// then records up to the end. Data that is too short or has a version below the first legacy one
// gives an empty result without a log entry, while a damaged name list is logged. The caller owns
// the decals.
std::vector<DecalObject*> DecalObject::createDecalsFromData(const char* data, int size,
                                                            std::vector<std::string>& textureNames) {
    std::vector<DecalObject*> decals;
    uint32_t version = 0, count = 0;
    if (data == nullptr || !readLegacyWord(data, size, 0, version) ||
        static_cast<int32_t>(version) < kFirstLegacyContainer) {
        return decals;
    }
    if (!readLegacyWord(data, size, 4, count)) {
        LOG_ERROR(Log::LOADING, "decal file refused: its texture list is cut");
        return decals;
    }
    // Each name takes at least its length byte.
    if (count > static_cast<uint32_t>(size)) {
        LOG_ERROR(Log::LOADING, "decal file refused: its texture list claims more names than it holds");
        return decals;
    }
    std::vector<std::string> names;
    int at = 8;
    for (uint32_t k = 0; k < count; ++k) {
        if (at >= size) {
            LOG_ERROR(Log::LOADING, "decal file refused: its texture list is cut");
            return decals;
        }
        // Read as unsigned, so lengths of 128 to 255 do not turn negative. A two-letter name at
        // offset 8 takes three bytes and moves on to 11.
        const int length = static_cast<uint8_t>(data[at]);
        if (at + 1 + length > size) {
            LOG_ERROR(Log::LOADING, "decal file refused: a texture name runs past the file");
            return decals;
        }
        names.emplace_back(data + at + 1, static_cast<size_t>(length));
        at += 1 + length;
    }
    // Assigned only after the whole list has been read, so a refused list leaves the caller's
    // names alone.
    textureNames = names;
    // The records are read from an aligned copy.
    const std::vector<uint8_t> records(data + at, data + size);
    uint32_t position = 0;
    while (position < records.size()) {
        uint32_t consumed = 0;
        DecalObject* decal =
            buildDecalFromData(records.data() + position, static_cast<uint32_t>(records.size() - position),
                               static_cast<int32_t>(version), consumed);
        if (decal == nullptr) {
            // With no length known there is no way to find the next record, so reading stops and
            // the decals built so far are returned. A refused record of known length is skipped.
            if (consumed == 0) break;
        } else {
            decal->loadTexturesFromList(names);
            decals.push_back(decal);
        }
        position += consumed;
    }
    return decals;
}

// Stricter than the plain-word reader: one bad record ends the load with false. Decals built
// before it are already in the caller's list, so the caller has to release them on failure too.
bool DecalObject::createDecalsFromReader(ByteReader& reader, std::vector<std::string>& textureNames,
                                         std::vector<DecalObject*>& decals, int& version) {
    StopWatch watch("DecalObject_createDecalsFromReader", __FILE__, __LINE__);
    int32_t found = 0;
    if (reader.validateBufferAnyVersion("BIN_DECALS", found) != HEADER_VALID || found < kFirstVersionedContainer) {
        LOG_ERROR(Log::LOADING, "decal file refused: not a \"BIN_DECALS\" file of version 1000 or later");
        return false;
    }
    version = found;
    uint32_t count = 0;
    // Checked before the vector is sized, so a corrupt count cannot ask for more strings than
    // there are bytes left.
    if (!reader.readInt(count) || count > reader.getRemainingSize()) {
        LOG_ERROR(Log::LOADING, "decal file refused: its texture list claims more names than it holds");
        return false;
    }
    std::vector<std::string> names(count);
    for (std::string& name : names) {
        if (!reader.readString(name)) {
            LOG_ERROR(Log::LOADING, "decal file refused: its texture list is cut");
            return false;
        }
    }
    textureNames = names;
    while (reader.getRemainingSize() > 0) {
        const uint32_t before = reader.getIter();
        DecalObject* decal = buildDecalFromReader(reader, found);
        // A record that reads nothing would be read again and again.
        if (decal == nullptr || reader.getIter() == before) {
            delete decal;
            return false;
        }
        decal->loadTexturesFromList(names);
        decals.push_back(decal);
    }
    return true;
}
