/*
 * Loads, saves and runs particle effects that follow named meshes of a model. An effect resource
 * holds a list of records, each naming a mesh, a particle effect and a mode, and createInstance
 * builds a matching tree of running instances. Each frame the effect instance looks up the
 * intensity and alpha stored for a sub-system's mode and passes them down; the sub-system finds
 * its mesh through the shared finder, gives the mesh's pose to its particles and moves them. The
 * finder has to be set before the first frame, and setModeIntensity has to switch a mode on before
 * its sub-systems emit.
 */
#include "ParticleModule/MeshParticleEffect.h"

#include <cctype>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
const char* const kNodeName = "enter_name_here";
const char* const kEffectFolder = "particle_config/";
const char* const kEffectExtension = ".pfx";
// The first record version that holds each later field. A version 3 record, for example, has the
// velocity factor and the mode but no group name or upright flag, so those two keep the values the
// object already had.
constexpr int32_t kFirstVersionWithVelocity = 2;
constexpr int32_t kFirstVersionWithMode = 3;
constexpr int32_t kFirstVersionWithGroup = 4;
constexpr int32_t kFirstVersionWithUpright = 5;
// Each record's header, at the least, must fit in what is left of a file.
constexpr uint32_t kMinimumRecordBytes = 8;

// Borrowed and shared by all instances. Nothing here deletes it or locks it, so the finder must
// outlive its use, or be replaced through setMeshFinder before it is destroyed.
const MeshParticleMeshFinder* g_finder = nullptr;

// Takes the raw number so that a value from a file can be tested before it is cast to the enum and
// used as an array index.
bool validMode(int32_t mode) { return mode >= 0 && mode < MeshParticleResource::kModeCount; }

// The mesh's pose with its up axis turned to the world's.
matrix_t upright(const matrix_t& mesh) {
    const Point3D up(0.0f, 1.0f, 0.0f);
    // The cross product is at right angles to the world's up, so forward comes out level. A mesh
    // sideways of (1,0,0) gives (0,0,1).
    Point3D forward = mesh.getSideways().cross(up);
    forward.normalize();
    // Sideways is rebuilt as well, because the axis of a tilted mesh is not at right angles to up.
    // All three axes end at unit length, so the mesh's scale is not carried over; its position is.
    Point3D sideways = up.cross(forward);
    sideways.normalize();
    matrix_t m;
    m.setSideways(sideways);
    m.setUpward(up);
    m.setForward(forward);
    m.setTrans(mesh.getTrans());
    return m;
}
}  // namespace

MeshParticleResource::MeshParticleResource() : EntityNodeBase("MeshParticleResource", kNodeName) {}

// Reads strictly in the order writeBinary uses. Values go straight into the members, so after
// false the record may be half filled and should be dropped, as the effect resource does by not
// adding it to its list.
bool MeshParticleResource::readBinary(ByteReader& reader) {
    int32_t version = 0;
    if (reader.validateBufferAnyVersion(kRecordName, version) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "mesh particle record: the header is not a MAT_PARTICLES header");
        return false;
    }
    if (version < 1 || version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, "mesh particle record: version " + std::to_string(version) + " is not 1 to 5");
        return false;
    }
    // The version test stands left of the read, so an older record uses up no bytes for a field it
    // does not have. The group after the effect relies on the same order.
    if (!reader.readString(mesh_name_) || !reader.readString(effect_file_) ||
        (version >= kFirstVersionWithVelocity && !reader.readFloat(velocity_factor_))) {
        LOG_ERROR(Log::LOADING, "mesh particle record is cut short");
        return false;
    }
    // Cleared first, so that an object read a second time does not keep its old effect when the
    // new one cannot be loaded.
    effect_type_ = nullptr;
    // An empty file name means that the effect's own record follows right here and must be read
    // before the mode, or the reader would stand at the wrong place.
    if (effect_file_.empty()) {
        ref_ptr<ParticleEffectType> inline_type(new ParticleEffectType());
        if (!inline_type->readBinary(reader)) {
            LOG_ERROR(Log::LOADING, "mesh particle record: its own effect is damaged");
            return false;
        }
        effect_type_ = inline_type;
        ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
        if (version >= kFirstVersionWithVelocity && engine && engine->getParticleLoader()) {
            engine->getParticleLoader()->registerExternalParticleEffectType(effect_type_);
        }
    } else if (!IOEngine::isContainedRelativeName(effect_file_)) {
        // Logged but not fatal. A named effect has no bytes of its own in this record, so the
        // reader already stands at the mode and the rest still loads. effect_type_ stays null, and
        // an instance later puts a default effect in its place.
        LOG_ERROR(Log::LOADING, "mesh particle record: effect \"" + effect_file_ + "\" leaves the media storage");
    } else if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        // An effect file name of "smoke" becomes the media prefix followed by
        // "particle_config/smoke.pfx", so the record stores neither folder nor extension.
        effect_type_ = resources->loadAs<ParticleEffectType>(
            std::string(IO_MEDIA_PREFIX) + kEffectFolder + effect_file_ + kEffectExtension, true);
    }
    // Read into a local that starts at the current mode: versions 1 and 2 leave it unchanged, and
    // a bad number is refused below before it reaches active_mode_.
    int32_t mode = active_mode_;
    if ((version >= kFirstVersionWithMode && !reader.readInt(mode)) ||
        (version >= kFirstVersionWithGroup && !reader.readString(group_name_)) ||
        (version >= kFirstVersionWithUpright && !reader.readBool(keep_upright_))) {
        LOG_ERROR(Log::LOADING, "mesh particle record is cut short after its effect");
        return false;
    }
    if (!validMode(mode)) {
        LOG_ERROR(Log::LOADING, "mesh particle record: mode " + std::to_string(mode) + " is not 0 to 33");
        return false;
    }
    active_mode_ = static_cast<MAPActiveMode>(mode);
    return true;
}

bool MeshParticleResource::writeBinary(ByteWriter& writer) const {
    // Writes the newest layout whatever version was read, so an old record gains the later fields,
    // with their current values, when it is saved.
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(mesh_name_);
    writer.writeString(effect_file_);
    writer.writeFloat(velocity_factor_);
    // Without an effect an empty file name would promise an inline record that is not there.
    if (effect_file_.empty()) {
        const ref_ptr<ParticleEffectType> written = effect_type_ ? effect_type_ : new ParticleEffectType();
        if (!written->writeBinary(writer)) return false;
    }
    writer.writeInt(static_cast<int32_t>(active_mode_));
    writer.writeString(group_name_);
    writer.writeBool(keep_upright_);
    return true;
}

ref_ptr<EntityNodeInstance> MeshParticleResource::createInstance(const matrix_t& pose, const ParameterList*,
                                                                 EntityNodeInstance*) {
    // The new instance keeps a ref_ptr to this resource, so the resource must be on the heap and
    // reference counted. The parameter list and parent are ignored.
    return ref_ptr<EntityNodeInstance>(new MeshParticleInstance(this, nullptr, pose));
}

MeshParticleEffectResource::MeshParticleEffectResource() : EntityNodeBase("MeshParticleEffectResource", kNodeName) {}

bool MeshParticleEffectResource::readBinaryFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    // The size test protects the cast below: ByteReader takes a 32-bit size, and a larger file
    // would be silently cut to its low 32 bits.
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK || bytes.size() > UINT32_MAX) {
        LOG_ERROR(Log::LOADING, "mesh particle effect " + path + " could not be read");
        return false;
    }
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    if (!readBinary(reader)) {
        LOG_ERROR(Log::LOADING, "mesh particle effect " + path + " refused");
        return false;
    }
    return true;
}

bool MeshParticleEffectResource::readBinary(ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "mesh particle effect: not a MAT_PARTICLE_EFFECT header of version 1");
        return false;
    }
    // Done only after the header has passed, so a wrong header leaves the old sub-systems in
    // place. A failure further down leaves those read so far in the list.
    clear();
    uint32_t count = 0;
    // Dividing what is left avoids the overflow that count * 8 could have. With 80 bytes left, at
    // most 10 records are accepted, so a false count cannot start a huge loop.
    if (!reader.readInt(count) || count > reader.getRemainingSize() / kMinimumRecordBytes) {
        LOG_ERROR(Log::LOADING, "mesh particle effect: the sub-system count is missing or more than the file holds");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ref_ptr<MeshParticleResource> sub(new MeshParticleResource());
        if (!sub->readBinary(reader)) return false;
        sub_systems_.push_back(sub);
    }
    return true;
}

bool MeshParticleEffectResource::writeBinary(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeInt(static_cast<uint32_t>(sub_systems_.size()));
    for (const ref_ptr<MeshParticleResource>& sub : sub_systems_) {
        if (!sub->writeBinary(writer)) return false;
    }
    return true;
}

bool MeshParticleEffectResource::writeBinaryFile(const std::string& path) const {
    ByteWriter writer;
    // Switched on before the first write, so that header and body go out in the same byte order.
    writer.enableEndianSwap(true);
    IOEngine* io = IOEngine::getInstance();
    // The record is built completely in memory first. If that fails, the && stops before the write
    // and a file already on disk is not touched.
    return writeBinary(writer) && io && io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
}

ref_ptr<EntityNodeInstance> MeshParticleEffectResource::createInstance(const matrix_t& pose, const ParameterList*,
                                                                       EntityNodeInstance*) {
    return ref_ptr<EntityNodeInstance>(new MeshParticleEffectInstance(this, nullptr, pose));
}

MeshParticleInstance::MeshParticleInstance(const ref_ptr<MeshParticleResource>& type, EntityNodeInstance* parent,
                                           const matrix_t& pose)
    : EntityNodeInstance(type.get(), parent, pose), type_(type) {
    // Relies on type_, which the initialiser list has already set.
    init();
}

void MeshParticleInstance::init() {
    // The default goes into the shared resource, not only into this instance, so instances made
    // later from the same resource find it there.
    if (!type_->effect_type_) type_->effect_type_ = new ParticleEffectType();
    ref_ptr<EntityNodeInstance> made = type_->effect_type_->createInstance(matrix_t(), nullptr, nullptr);
    particles_ = static_cast<ParticleEffectInstance*>(made.get());
    if (particles_) particles_->setLoop(true);
}

void MeshParticleInstance::frameMove(const std::vector<ref_ptr<M3DInstance>>& models, bool emit, bool update,
                                     bool render, float intensity, float alpha, float frameTimeMs) {
    if (!particles_) return;
    // Written as "not above zero" so that a NaN counts as off too. Either factor alone is enough
    // to switch the sub-system off.
    const bool off = !(intensity > 0.0f) || !(alpha > 0.0f);
    // Nothing to emit and nothing left to fade, so the mesh search and pose lookup are skipped. A
    // pending update_mesh_ stays set for the first frame that needs it.
    if (off && !alive_) {
        particles_->noFrameMove();
        return;
    }
    const MeshParticleMeshFinder* finder = MeshParticleEffectInstance::getMeshFinder();
    // The search runs once per request, not every frame, and the first model that has the mesh
    // wins. Null entries are skipped but still counted, so the stored index fits the list as
    // passed: a match after one null and one other model gives 2. A failed search is not repeated
    // until update_mesh_ is set again.
    if (update_mesh_) {
        mesh_id_ = mesh_instance_index_ = -1;
        for (size_t i = 0; finder && i < models.size(); ++i) {
            if (!models[i]) continue;
            const int id = finder->findMesh(*models[i], type_->mesh_name_);
            if (id < 0) continue;
            mesh_id_ = id;
            mesh_instance_index_ = static_cast<int32_t>(i);
            break;
        }
        particles_->resetLoop();
        update_mesh_ = false;
    }
    // The model list is passed in anew each frame and may be shorter than when the index was
    // found, so the index is checked again before use.
    if (!finder || mesh_id_ < 0 || mesh_instance_index_ < 0 ||
        static_cast<size_t>(mesh_instance_index_) >= models.size())
        return;
    matrix_t mesh;
    M3DInstance* model = models[static_cast<size_t>(mesh_instance_index_)].get();
    if (!model || !finder->meshPose(*model, mesh_id_, mesh)) return;
    particles_->setGlobalPose(type_->keep_upright_ ? upright(mesh) : mesh);
    particles_->setIntensityFactor(intensity);
    particles_->setAlphaFactor(alpha);
    if (off) {
        // Fading out: what was emitted runs on, nothing new is born.
        particles_->resetLoop();
        particles_->frameMove(frameTimeMs, false, update, render);
        // alive_ carries the fade-out from frame to frame. If intensity drops to 0 while 12
        // particles exist, the off branch keeps running them without emitting; once the count is 0
        // the flag falls, and the next off frame takes the early return.
        if (particles_->getNumParticles() == 0) alive_ = false;
    } else {
        particles_->frameMove(frameTimeMs, emit, update, render);
        if (particles_->getNumParticles() > 0) alive_ = true;
    }
}

void MeshParticleInstance::setEmitterVelocity(const Point3D& velocity) {
    // The factor sets how much of the emitter's motion the particles receive: with 0.5, a velocity
    // of (10,0,0) arrives as (5,0,0).
    if (particles_) particles_->setEmitterVelocity(velocity * type_->velocity_factor_);
}

void MeshParticleInstance::resetTrails() {
    if (particles_) particles_->resetTrails();
}

MeshParticleEffectInstance::MeshParticleEffectInstance(const ref_ptr<MeshParticleEffectResource>& resource,
                                                       EntityNodeInstance* parent, const matrix_t& pose)
    : EntityNodeInstance(resource.get(), parent, pose), resource_(resource) {
    // Every mode starts switched off, since frameMove needs both factors above zero: mode 0 has
    // intensity 1 but alpha 0, the others alpha 1 but intensity 0.
    mode_intensity_.fill(0.0f);
    mode_alpha_.fill(1.0f);
    mode_intensity_[0] = 1.0f;
    mode_alpha_[0] = 0.0f;
    for (const ref_ptr<MeshParticleResource>& sub : resource_->getSubSystems()) {
        // The cast holds because MeshParticleResource::createInstance makes nothing but
        // MeshParticleInstance objects.
        ref_ptr<EntityNodeInstance> made = sub->createInstance(matrix_t(), nullptr, nullptr);
        sub_systems_.push_back(ref_ptr<MeshParticleInstance>(static_cast<MeshParticleInstance*>(made.get())));
    }
}

void MeshParticleEffectInstance::frameMove(const std::vector<ref_ptr<M3DInstance>>& models, bool emit, bool update,
                                           bool render, float frameTimeMs) {
    last_model_count_ = models.size();
    last_render_ = render;
    for (const ref_ptr<MeshParticleInstance>& sub : sub_systems_) {
        // Used directly as an array index. readBinary checks the range, so code that sets
        // active_mode_ itself must keep to it too.
        const size_t mode = static_cast<size_t>(sub->getType()->active_mode_);
        if (enabled_) {
            sub->frameMove(models, emit, update, render, mode_intensity_[mode], mode_alpha_[mode], frameTimeMs);
        } else {
            // Zero factors take the off path while disabled: a sub-system with live particles is
            // passed false for emit, update and render, and one without them returns early.
            sub->frameMove(models, false, false, false, 0.0f, 0.0f, frameTimeMs);
        }
    }
}

void MeshParticleEffectInstance::setModeIntensity(MeshParticleResource::MAPActiveMode mode, float intensity,
                                                  float alpha) {
    if (!validMode(mode)) {
        LOG_ERROR(Log::NO_NAME, "mesh particle mode " + std::to_string(static_cast<int32_t>(mode)) + " is not 0 to 33");
        return;
    }
    // Only stored here; the next frameMove applies it to every sub-system that has this mode.
    mode_intensity_[static_cast<size_t>(mode)] = intensity;
    mode_alpha_[static_cast<size_t>(mode)] = alpha;
}

float MeshParticleEffectInstance::getModeIntensity(MeshParticleResource::MAPActiveMode mode) const {
    // An unknown mode reads as 0, the same as one that is switched off, and nothing is logged.
    return validMode(mode) ? mode_intensity_[static_cast<size_t>(mode)] : 0.0f;
}

float MeshParticleEffectInstance::getModeAlpha(MeshParticleResource::MAPActiveMode mode) const {
    return validMode(mode) ? mode_alpha_[static_cast<size_t>(mode)] : 0.0f;
}

void MeshParticleEffectInstance::setEmitterVelocity(const Point3D& velocity) {
    // Kept unscaled, because each sub-system applies its own velocity factor.
    emitter_velocity_ = velocity;
    for (const ref_ptr<MeshParticleInstance>& sub : sub_systems_) sub->setEmitterVelocity(velocity);
}

// Needed when the model list or its order changes: sub-systems remember a mesh number and a list
// index that are valid only for the list they were found in.
void MeshParticleEffectInstance::setUpdateMesh() {
    for (const ref_ptr<MeshParticleInstance>& sub : sub_systems_) sub->setUpdateMesh();
}

void MeshParticleEffectInstance::resetTrails() {
    for (const ref_ptr<MeshParticleInstance>& sub : sub_systems_) sub->resetTrails();
}

int32_t MeshParticleEffectInstance::getParticleCount() const {
    int32_t count = 0;
    for (const ref_ptr<MeshParticleInstance>& sub : sub_systems_) count += sub->getParticleCount();
    return count;
}

void MeshParticleEffectInstance::setMeshFinder(const MeshParticleMeshFinder* finder) { g_finder = finder; }
const MeshParticleMeshFinder* MeshParticleEffectInstance::getMeshFinder() { return g_finder; }

bool MeshParticleLoader::isExtensionSupported(const std::string& extension) const {
    std::string lower;
    // The cast to unsigned char is required, since std::tolower is undefined for negative values
    // and char may be signed. "MAPE" matches, ".mape" with its dot does not.
    for (char c : extension) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "mape";
}

Resource* MeshParticleLoader::load(const std::string& name, const ResourceLoaderParams*) {
    // Handed back unreferenced: the resource engine takes the first reference.
    auto* resource = new MeshParticleEffectResource();
    if (!resource->readBinaryFile(name)) {
        // No reference has been taken yet, so a plain delete is right here, and it also discards
        // any sub-systems read before the failure.
        delete resource;
        return nullptr;
    }
    resource->setValid(true);
    return resource;
}
