// The binary record of an asset definition that level asset files and node
// scenes embed. It starts with its version; only its path elements carry a
// record header of their own.
#include "Asset/AssetDefinitionBinary.h"
#include "Asset/AssetDefinitionFile.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

using assetbin::readCount;
using assetbin::readString;

namespace {
// Sound entries with this type name carry an extra stream block in the record. Writer and reader
// both compare against this one constant, so changing its text changes how stored records are laid
// out.
const char* const kAnimStartEvent = "ON_ANIM_START_EVENT";

// The least bytes one stored entry of each list takes, which bounds its count.
constexpr uint32_t kMinTypeBytes = 1 + 4;
// An empty string takes one byte and an int or float four, so the smallest entry here is 9 bytes.
// These minimums must follow the record layout: one set too high would refuse valid records with
// short entries.
constexpr uint32_t kMinGrannyFileBytes = 1 + 4 + 4;
// The terms stand in record order, 24 bytes in all: near, far, skeleton file, model number, model
// file, units, animation number, animation file and effect name.
constexpr uint32_t kMinGrannyLodBytes = 4 + 4 + 1 + 4 + 1 + 4 + 4 + 1 + 1;
// Four 4-byte values, an empty path, the scale, an empty effect name and ten flags make 32 bytes.
// The reserved flag is one of the ten; the 12 bytes that may follow it are left out because this
// is a lower bound.
constexpr uint32_t kMinModelLodBytes = 4 * 4 + 1 + 4 + 1 + 10;
// The last 4 are the count of the nested file list, which may be zero, so a physics entry without
// files takes 26 bytes.
constexpr uint32_t kMinSimplePhysicBytes = 1 + 4 + 1 + 4 * 4 + 4;
constexpr uint32_t kMinPhysicFileBytes = 1 + 1 + 1 + 1 + 1;
constexpr uint32_t kMinParticleBytes = 3;
// Five strings, mode, loop flag, stop timer, contact flag and threshold make 19 bytes. The stream
// block is not counted, since only one type name has it.
constexpr uint32_t kMinSoundBytes = 5 + 4 + 1 + 4 + 1 + 4;
constexpr uint32_t kMinStreamElementBytes = 1 + 4;
// Adds up over readLight: 12 bytes of colour, nine 4-byte values (36), four flags and two empty
// strings give 54.
constexpr uint32_t kMinLightBytes = 54;
// The first 12 bytes stand for the path's own record header. The rest is an empty name, an empty
// pivot mesh, a 64-byte matrix and the point count, 82 in all.
constexpr uint32_t kMinPathBytes = 4 + 4 + 4 + 1 + 1 + 64 + 4;
constexpr uint32_t kMinEventNodeBytes = 1 + 1 + 1 + 4;
constexpr uint32_t kMinAttachedAssetBytes = 1 + 1 + 4 + 4;

// Counts are stored in 32 bits whatever the width of size_t, matching the uint32_t that readCount
// fills.
void writeCount(ByteWriter& w, size_t n) { w.writeInt(static_cast<uint32_t>(n)); }

// Without an IOEngine instance the path is passed through unchanged, so a record can still be
// written then.
std::string mediaRelative(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    return io ? io->getFilePathRelativToPrefix(path, IO_MEDIA_PREFIX) : path;
}

bool readInt(ByteReader& r, int32_t& v) { return r.readInt(v); }
bool readFloat(ByteReader& r, float& v) { return r.readFloat(v); }
bool readBool(ByteReader& r, bool& v) { return r.readBool(v); }

// Reads in the order writeModelLod writes, which is not the order the struct declares. A false
// return leaves the entry partly filled, so the caller has to discard it.
bool readModelLod(ByteReader& r, AssetDefinitionFileElementM3D& lod) {
    bool reserved = false;
    if (!readFloat(r, lod.near_) || !readFloat(r, lod.far_) || !readInt(r, lod.lod_type_) ||
        !readInt(r, lod.model_number_) || !readString(r, lod.model_path_) || !readFloat(r, lod.scale_) ||
        !readString(r, lod.default_effect_name_) || !readBool(r, lod.override_) ||
        !readBool(r, lod.cast_static_shadow_) || !readBool(r, lod.static_light_bound_) ||
        !readBool(r, lod.no_dynamic_shadow_) || !readBool(r, reserved))
        return false;
    // These 12 bytes have to be consumed even though their values are dropped. Otherwise the five
    // flags below would be taken from the word and the first byte of the float after it, and every
    // later entry would be shifted.
    if (reserved) {
        // Older writers followed a set flag with a word and two floats that no one reads.
        int32_t word = 0;
        float a = 0.0f, b = 0.0f;
        if (!readInt(r, word) || !readFloat(r, a) || !readFloat(r, b)) return false;
    }
    return readBool(r, lod.disable_fetch_terrain_shadow_) && readBool(r, lod.disable_terrain_occlusion_) &&
           readBool(r, lod.reset_pivots_) && readBool(r, lod.lod_overlap_) && readBool(r, lod.load_animation_);
}

// Any change of order or type here needs the same change in readModelLod and in kMinModelLodBytes,
// because the entry holds no tags or lengths to resynchronise on.
void writeModelLod(ByteWriter& w, const AssetDefinitionFileElementM3D& lod) {
    w.writeFloat(lod.near_);
    w.writeFloat(lod.far_);
    w.writeInt(lod.lod_type_);
    w.writeInt(lod.model_number_);
    w.writeString(lod.model_path_);
    w.writeFloat(lod.scale_);
    w.writeString(lod.default_effect_name_);
    w.writeBool(lod.override_);
    w.writeBool(lod.cast_static_shadow_);
    w.writeBool(lod.static_light_bound_);
    w.writeBool(lod.no_dynamic_shadow_);
    // Written as false, so the entry has no 12-byte tail; the flag itself must stay because the
    // reader expects a byte here.
    w.writeBool(false);  // reserved
    w.writeBool(lod.disable_fetch_terrain_shadow_);
    w.writeBool(lod.disable_terrain_occlusion_);
    w.writeBool(lod.reset_pivots_);
    w.writeBool(lod.lod_overlap_);
    w.writeBool(lod.load_animation_);
}

bool readSimplePhysicRecord(ByteReader& r, AssetDefinitionFileElementSimplePhysic& p) {
    uint32_t files = 0;
    if (!readString(r, p.actor_group_) || !readInt(r, p.wake_up_type_) || !readBool(r, p.dynamic_) ||
        !readFloat(r, p.scale_factor_) || !readFloat(r, p.density_) || !readFloat(r, p.linear_damping_) ||
        !readFloat(r, p.angular_damping_) || !readCount(r, kMinPhysicFileBytes, files))
        return false;
    // The count has been bounded before memory is taken for it: at 5 bytes or more per file, a
    // claim of 1000 files needs at least 5000 bytes behind it.
    p.files_.resize(files);
    for (AssetDefinitionFileElementPhysicFile& f : p.files_)
        if (!readString(r, f.name_) || !readBool(r, f.convex_) || !readBool(r, f.load_animation_) ||
            !readString(r, f.material_name_) || !readString(r, f.collision_group_))
            return false;
    return true;
}

// The && chain evaluates left to right, so the order of the calls is the byte order of the record.
// It stops at the first value that cannot be read.
bool readLight(ByteReader& r, AssetDefinitionFileElementLight& l) {
    return r.readPoint3D(l.color_) && readFloat(r, l.falloff_) && readFloat(r, l.spot_cone_inner_angle_) &&
           readBool(r, l.has_shadow_) && readString(r, l.pivot_mesh_) && readInt(r, l.type_) &&
           readFloat(r, l.spot_cone_outer_angle_) && readBool(r, l.use_specular_) && readBool(r, l.visualize_cone_) &&
           readFloat(r, l.cone_visualization_falloff_) && readFloat(r, l.cone_intensity_) &&
           readBool(r, l.use_texture_) && readString(r, l.texture_path_) && readInt(r, l.orientation_axis_) &&
           readInt(r, l.intensity_animation_) && readFloat(r, l.cylinder_length_);
}

// Mirrors readLight field by field; a field added to one must be added to the other and to
// kMinLightBytes.
void writeLight(ByteWriter& w, const AssetDefinitionFileElementLight& l) {
    w.writePoint3D(l.color_);
    w.writeFloat(l.falloff_);
    w.writeFloat(l.spot_cone_inner_angle_);
    w.writeBool(l.has_shadow_);
    w.writeString(l.pivot_mesh_);
    w.writeInt(l.type_);
    w.writeFloat(l.spot_cone_outer_angle_);
    w.writeBool(l.use_specular_);
    w.writeBool(l.visualize_cone_);
    w.writeFloat(l.cone_visualization_falloff_);
    w.writeFloat(l.cone_intensity_);
    w.writeBool(l.use_texture_);
    w.writeString(l.texture_path_);
    w.writeInt(l.orientation_axis_);
    w.writeInt(l.intensity_animation_);
    w.writeFloat(l.cylinder_length_);
}

// Resizes the list to a bounded stored count and reads each entry in place.
template <typename T, typename Read>
bool readList(ByteReader& r, uint32_t minEntryBytes, std::vector<T>& list, Read read) {
    uint32_t count = 0;
    if (!readCount(r, minEntryBytes, count)) return false;
    // Entries already in the list survive the resize with their old values. A list of 3 read with
    // a count of 5 hands the callback three used entries and two fresh ones, so the callback must
    // set or reset whatever the record does not supply.
    list.resize(count);
    for (T& entry : list)
        if (!read(entry)) return false;
    return true;
}
}  // namespace

// The order of the writes is the format: no list is tagged, so fromBinary has to read the same
// sequence. A change to the layout needs a new kBinaryVersion, since the reader tells layouts
// apart by that number alone.
void AssetDefinitionFile::toBinary(ByteWriter& w) const {
    w.writeInt(kBinaryVersion);
    w.writeString(file_name_);
    w.writeString(name_info_);
    writeCount(w, types_.size());
    for (const AssetDefinitionFileTypeElement& type : types_) type.writeBinary(w);
    writeCount(w, granny_files_.size());
    for (const AssetDefinitionFileElementGranny& g : granny_files_) {
        w.writeString(g.name_);
        // Far goes before near here, while the Granny and model levels below store near first.
        w.writeFloat(g.lod_far_);
        w.writeFloat(g.lod_near_);
    }
    writeCount(w, granny_lods_.size());
    for (const AssetDefinitionFileElementGrannyExtended& g : granny_lods_) {
        w.writeFloat(g.near_);
        w.writeFloat(g.far_);
        w.writeString(g.skeleton_file_);
        w.writeInt(g.model_number_);
        w.writeString(g.model_file_);
        w.writeFloat(g.units_per_meter_);
        w.writeInt(g.animation_number_);
        w.writeString(g.animation_file_);
        w.writeString(g.default_effect_name_);
    }
    writeCount(w, model_lods_.size());
    for (const AssetDefinitionFileElementM3D& lod : model_lods_) writeModelLod(w, lod);
    writeCount(w, simple_physics_.size());
    for (const AssetDefinitionFileElementSimplePhysic& p : simple_physics_) {
        w.writeString(p.actor_group_);
        w.writeInt(p.wake_up_type_);
        w.writeBool(p.dynamic_);
        w.writeFloat(p.scale_factor_);
        w.writeFloat(p.density_);
        w.writeFloat(p.linear_damping_);
        w.writeFloat(p.angular_damping_);
        writeCount(w, p.files_.size());
        for (const AssetDefinitionFileElementPhysicFile& f : p.files_) {
            w.writeString(f.name_);
            w.writeBool(f.convex_);
            w.writeBool(f.load_animation_);
            w.writeString(f.material_name_);
            w.writeString(f.collision_group_);
        }
    }
    writeCount(w, particles_.size());
    for (const AssetDefinitionFileElementParticlesSystem& p : particles_) {
        w.writeString(p.name_);
        w.writeString(p.path_);
        w.writeString(p.pivot_mesh_);
    }
    // Sounds have a method of their own but still belong to the sequence, between particles and
    // lights.
    writeSoundElementsToBinary(w);
    writeCount(w, lights_.size());
    for (const AssetDefinitionFileElementLight& l : lights_) writeLight(w, l);
    writeCount(w, paths_.size());
    for (const AssetDefinitionFileElementPath3D& p : paths_) p.writeBinary(w);
    w.writeString(slide_path_);
    w.writeString(slide_helper_path_);
    writeCount(w, event_nodes_.size());
    for (const AssetDefinitionFileElementEventNodes& e : event_nodes_) {
        w.writeString(e.spawn_type_);
        w.writeString(e.path_);
        w.writeString(e.pivot_mesh_);
        w.writeInt(e.orientation_axis_);
    }
    writeCount(w, attached_assets_.size());
    for (const AssetDefinitionFileElementAttachedAsset& a : attached_assets_) {
        w.writeString(a.path_);
        w.writeString(a.pivot_mesh_);
        w.writeInt(a.orientation_axis_);
        w.writeFloat(a.scale_);
    }
}

// Writes no version in front of the list. Whoever stores the sounds alone must keep the version
// elsewhere and pass it to readSoundElementsFromBinary.
void AssetDefinitionFile::writeSoundElementsToBinary(ByteWriter& w) const {
    writeCount(w, sounds_.size());
    for (const AssetDefinitionFileElementSounds& s : sounds_) {
        w.writeString(s.type_name_);
        w.writeString(s.group_);
        w.writeString(s.event_name_);
        w.writeString(s.sound_material_name_);
        w.writeString(s.contact_sound_material_name_);
        // The reader has no flag for this block and decides from the type name, so the name must
        // be written before it and the condition must be the same on both sides.
        if (s.type_name_ == kAnimStartEvent) {
            w.writeBool(s.stop_on_anim_end_);
            // Only the stored text is made media-relative; the member keeps its path. After a
            // round trip the element can therefore hold a shorter path than the one it was saved
            // from.
            w.writeString(mediaRelative(s.stream_file_path_));
            writeCount(w, s.stream_elements_.size());
            for (const auto& [name, id] : s.stream_elements_) {
                w.writeString(name);
                w.writeInt(id);
            }
        }
        w.writeInt(s.fmod_event_mode_);
        w.writeBool(s.is_loop_);
        w.writeFloat(s.stop_timer_);
        w.writeBool(s.contact_sound_per_bullet_);
        w.writeFloat(s.force_threshold_);
    }
}

// Refuses a foreign version before it takes a byte from the reader. It fills sounds_ directly, so
// a failure midway leaves the list partly replaced; fromBinary avoids that by calling it on its
// working copy.
bool AssetDefinitionFile::readSoundElementsFromBinary(ByteReader& r, int version) {
    if (version != kBinaryVersion) return false;
    return readList(r, kMinSoundBytes, sounds_, [&](AssetDefinitionFileElementSounds& s) {
        if (!readString(r, s.type_name_) || !readString(r, s.group_) || !readString(r, s.event_name_) ||
            !readString(r, s.sound_material_name_) || !readString(r, s.contact_sound_material_name_))
            return false;
        // An empty contact material means the same one as the sound material. The filled-in name
        // is what a later save writes.
        if (s.contact_sound_material_name_.empty()) s.contact_sound_material_name_ = s.sound_material_name_;
        // The sound type is not stored but derived from the name. It must be set before the force
        // threshold below, whose default depends on it.
        s.sound_type_ = sound::AssetInstanceSoundManager::getADFSoundTypeByName(s.type_name_);
        // Chosen by the type name, as the writer chooses it.
        if (s.type_name_ == kAnimStartEvent) {
            uint32_t streams = 0;
            if (!readBool(r, s.stop_on_anim_end_) || !readString(r, s.stream_file_path_) ||
                !readCount(r, kMinStreamElementBytes, streams))
                return false;
            // The entry may be one the list already held, so its old streams go before the stored
            // ones are added.
            s.stream_elements_.clear();
            for (uint32_t i = 0; i < streams; ++i) {
                std::string name;
                int32_t id = 0;
                if (!readString(r, name) || !readInt(r, id)) return false;
                // If a name occurs twice, the later id replaces the earlier one, and the element
                // ends up with fewer streams than the stored count.
                s.stream_elements_[name] = id;
            }
        }
        // The mode is unsigned but the reader delivers signed ints. The cast back restores the
        // same bits: a stored 4294967295 arrives as -1 and becomes 4294967295 again.
        int32_t mode = 0;
        if (!readInt(r, mode) || !readBool(r, s.is_loop_) || !readFloat(r, s.stop_timer_) ||
            !readBool(r, s.contact_sound_per_bullet_) || !readFloat(r, s.force_threshold_))
            return false;
        s.fmod_event_mode_ = static_cast<uint32_t>(mode);
        // A stored threshold of 0 stands for the default of the sound type, so an element does not
        // come out of this method with a plain 0 unless that default is 0.
        if (s.force_threshold_ == 0.0f)
            s.force_threshold_ = sound::AssetInstanceSoundManager::getDeltaForceThreshold(s.sound_type_);
        return true;
    });
}

// Replaces the content from an embedded record, including the file name. The loaded flag and the
// last known change time are not in the record and keep their values. A refusal does not rewind
// the reader, which stays where reading stopped.
bool AssetDefinitionFile::fromBinary(ByteReader& reader) {
    int32_t version = 0;
    if (!reader.readInt(version)) {
        LOG_ERROR(Log::LOADING, "asset definition record refused: it is empty");
        return false;
    }
    // Only an exact match is read: a record of version 38 is refused just like one of version 40,
    // as there is no conversion between layouts.
    if (version != kBinaryVersion) {
        LOG_ERROR(Log::LOADING, "asset definition record of version " + std::to_string(version) +
                                    " refused (this build reads version " + std::to_string(kBinaryVersion) + ")");
        return false;
    }
    // Read into a copy, so a damaged record leaves this document as it was.
    AssetDefinitionFile d(*this);
    ByteReader& r = reader;
    // Each step relies on the one before having consumed exactly its bytes, so the chain ends at
    // the first failure instead of reading on from a wrong position.
    bool ok =
        readString(r, d.file_name_) && readString(r, d.name_info_) &&
        readList(r, kMinTypeBytes, d.types_, [&](AssetDefinitionFileTypeElement& t) { return t.readBinary(r); }) &&
        readList(r, kMinGrannyFileBytes, d.granny_files_,
                 [&](AssetDefinitionFileElementGranny& g) {
                     return readString(r, g.name_) && readFloat(r, g.lod_far_) && readFloat(r, g.lod_near_);
                 }) &&
        readList(r, kMinGrannyLodBytes, d.granny_lods_,
                 [&](AssetDefinitionFileElementGrannyExtended& g) {
                     // Override, static shadow and the effect map are not in the record. The
                     // working copy starts with this document's entries, so without the reset an
                     // old level at the same index would lend them to the new one.
                     g = AssetDefinitionFileElementGrannyExtended();
                     return readFloat(r, g.near_) && readFloat(r, g.far_) && readString(r, g.skeleton_file_) &&
                            readInt(r, g.model_number_) && readString(r, g.model_file_) &&
                            readFloat(r, g.units_per_meter_) && readInt(r, g.animation_number_) &&
                            readString(r, g.animation_file_) && readString(r, g.default_effect_name_);
                 }) &&
        readList(r, kMinModelLodBytes, d.model_lods_,
                 [&](AssetDefinitionFileElementM3D& lod) {
                     lod = AssetDefinitionFileElementM3D();
                     return readModelLod(r, lod);
                 }) &&
        readList(r, kMinSimplePhysicBytes, d.simple_physics_,
                 [&](AssetDefinitionFileElementSimplePhysic& p) { return readSimplePhysicRecord(r, p); }) &&
        readList(r, kMinParticleBytes, d.particles_,
                 [&](AssetDefinitionFileElementParticlesSystem& p) {
                     return readString(r, p.name_) && readString(r, p.path_) && readString(r, p.pivot_mesh_);
                 }) &&
        d.readSoundElementsFromBinary(r, version) &&
        readList(r, kMinLightBytes, d.lights_, [&](AssetDefinitionFileElementLight& l) { return readLight(r, l); });
    if (ok) {
        // The copied paths are cleared first because push_back would otherwise append to them.
        // Each path is read into a fresh element, and ok in the loop condition stops at the first
        // one that fails.
        uint32_t paths = 0;
        ok = readCount(r, kMinPathBytes, paths);
        d.paths_.clear();
        for (uint32_t i = 0; ok && i < paths; ++i) {
            // A path whose header does not validate has no length to skip it by,
            // so what follows it cannot be read: the record fails.
            AssetDefinitionFileElementPath3D path;
            ok = path.readBinary(r);
            if (ok) d.paths_.push_back(path);
        }
    }
    // The leading ok keeps the remaining fields from being read after a failed path.
    ok = ok && readString(r, d.slide_path_) && readString(r, d.slide_helper_path_) &&
         readList(r, kMinEventNodeBytes, d.event_nodes_,
                  [&](AssetDefinitionFileElementEventNodes& e) {
                      return readString(r, e.spawn_type_) && readString(r, e.path_) && readString(r, e.pivot_mesh_) &&
                             readInt(r, e.orientation_axis_);
                  }) &&
         readList(r, kMinAttachedAssetBytes, d.attached_assets_, [&](AssetDefinitionFileElementAttachedAsset& a) {
             return readString(r, a.path_) && readString(r, a.pivot_mesh_) && readInt(r, a.orientation_axis_) &&
                    readFloat(r, a.scale_);
         });
    // One message serves every failure after the version check, a path header that does not
    // validate included. The byte position is the clue to which list broke off.
    if (!ok) {
        LOG_ERROR(Log::LOADING,
                  "asset definition record refused: it is cut short or a count exceeds its bytes (at byte " +
                      std::to_string(reader.getIter()) + " of " + std::to_string(reader.getSize()) + ")");
        return false;
    }
    *this = d;
    return true;
}
