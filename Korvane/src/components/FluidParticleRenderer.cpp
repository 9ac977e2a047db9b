/*
 * Fills a vertex buffer from the state of a particle system each frame and queues one draw for it.
 * The base class manages the storage, a device buffer or a plain vector, and both subclasses
 * follow the same path in render: limit the range, lock, write, unlock, then add the draw. The
 * billboards are sorted and packed anew each time, while the debris boxes keep a fixed slot per
 * particle and the shapes that init gave them, so only their positions and colours change.
 */
#include "Korvane/components/FluidParticleRenderer.h"

#include <PxParticles.h>

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Physic/FluidParticleSystem.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Korvane/components/FluidSettings.h"

namespace {

// Twelve triangles over corners numbered by their sign bits: x is bit 0, z bit 1, y bit 2.
constexpr uint32_t kBoxPattern[MeshFluidParticleRenderer::kIndicesPerParticle] = {
    0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3, 4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};

bool isAlive(const FluidParticleSystem& system, uint32_t p) {
    // The bounds test comes first, so an index past the end of the flags counts as dead instead of
    // being read.
    const std::vector<uint16_t>& flags = system.getParticleFlags();
    return p < flags.size() && (flags[p] & physx::PxParticleFlag::eVALID) != 0;
}

// Without an engine, cameras or a camera in viewport 0, the default point serves as the eye, so
// the sort still has a reference.
Point3D viewerPosition() {
    CameraEngine* cameras = GameEngine::getGameEngine() ? cameraAccess() : nullptr;
    if (!cameras) return Point3D();
    const ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(0);
    return camera ? camera->getPosition() : Point3D();
}

}  // namespace

// Built on the first call and kept in a static, so the pointer handed to the buffers stays valid.
const VertexDescription* FluidParticleRenderer::vertexDescription() {
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(positionVertexElement());
        d.addElement(texCoordVertexElement());
        // Static, so that the address handed over outlives this lambda.
        static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 0);
        d.addElement(&colour);
        return d;
    }();
    return &description;
}

FluidParticleRenderer::FluidParticleRenderer() {
    GameEngine* engine = GameEngine::getGameEngine();
    ResourceEngine* resources = engine ? engine->getResourceEngine() : nullptr;
    if (resources) {
        ManagedTextureLoadDesc desc;
        desc.streamed = false;
        atlas_ = resources->loadManagedTexture(IO_MEDIA_PREFIX + kAtlasTexture, desc);
        params_.Set(EffectParams::TEXTURE_PARAM_0, atlas_.get());
    }
}

FluidParticleRenderer::~FluidParticleRenderer() = default;

void FluidParticleRenderer::setParticleInfo(uint32_t index, uint32_t colour, float angle) {
    if (index >= particle_info_.size()) return;
    particle_info_[index].colour = colour;
    particle_info_[index].angle = angle;
}

const FluidParticleVertex* FluidParticleRenderer::getVertices() const {
    if (vertices_) return static_cast<const FluidParticleVertex*>(vertices_->getCpuVertices());
    return own_vertices_.empty() ? nullptr : own_vertices_.data();
}

// Starts from scratch: the particle info is cleared and one storage at most is left in use. If
// there is no renderer, or creating or allocating the buffer fails, the own vertices take over. A
// capacity of zero or less leaves both empty, and lockVertices then returns null.
void FluidParticleRenderer::allocate(int32_t capacity, uint32_t verticesPerParticle, unsigned primitive) {
    capacity_ = std::max(capacity, 0);
    particle_info_.assign(static_cast<size_t>(capacity_), FluidParticleInfo());
    const unsigned count = static_cast<unsigned>(capacity_) * verticesPerParticle;
    vertices_ = nullptr;
    own_vertices_.clear();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer && count > 0) {
        vertices_ = renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, kBufferName, false, 0);
        if (vertices_) {
            vertices_->SetPrimitive(primitive);
            vertices_->setVertexDescription(vertexDescription());
            if (vertices_->Allocate(count)) return;
            vertices_ = nullptr;
        }
    }
    own_vertices_.assign(count, FluidParticleVertex{});
}

// With a capacity of 100 and a slot range of 140 the result is 100, so callers can index the
// particle info and vertices without another check. The cast relies on allocate never storing a
// negative capacity.
uint32_t FluidParticleRenderer::visibleRange(const FluidParticleSystem& system) const {
    return std::min(static_cast<uint32_t>(capacity_), system.getSlotRange());
}

FluidParticleVertex* FluidParticleRenderer::lockVertices() {
    if (vertices_) return static_cast<FluidParticleVertex*>(vertices_->LockVertices(kBufferName));
    return own_vertices_.empty() ? nullptr : own_vertices_.data();
}

void FluidParticleRenderer::unlockVertices() {
    if (!vertices_) return;
    vertices_->UnlockVertices();
    vertices_->Upload(false);
}

void FluidParticleRenderer::addDraw(const char* effectName, int32_t count) {
    if (count <= 0) return;
    // Counted before the device checks, so a frame also counts when there is no buffer or the
    // effect is not found.
    ++drawn_frames_;
    if (!vertices_) return;
    if (Effect* effect = gfx::GetEffect(effectName)) {
        effect->addDrawCommandLegacyVBParams(vertices_.get(), 0, count, params_);
    }
}

BillboardFluidParticleRenderer::BillboardFluidParticleRenderer(int32_t capacity) {
    allocate(capacity, kVerticesPerParticle, VertexBuffer::PRIMITIVE_QUADS);
    // One key per slot is enough, since visibleRange never exceeds the capacity.
    sort_keys_.resize(static_cast<size_t>(capacity_));
}

void BillboardFluidParticleRenderer::render(const FluidParticleSystem& system) {
    // Cleared first, so that the early returns below report no particles.
    drawn_particles_ = 0;
    const uint32_t n = visibleRange(system);
    if (n == 0) return;
    // The farthest particle sorts first, so the quads blend back to front.
    const Point3D eye = viewerPosition();
    const std::vector<Point3D>& positions = system.getPositions();
    // Squared distances keep the order without a root, and the minus sign turns it round:
    // distances 10 and 2 give -100 and -4, and -100 comes first.
    for (uint32_t p = 0; p < n; ++p) sort_keys_[p] = -(positions[p] - eye).magsquared();
    const uint32_t* ranks = sort_.sortFloats(sort_keys_.data(), n).getRanks();
    FluidParticleVertex* out = lockVertices();
    if (!out) return;
    drawn_particles_ = writeBillboardQuads(positions.data(), system.getParticleFlags().data(), particle_info_.data(),
                                           ranks, n, particle_size_, out);
    unlockVertices();
    // Only the packed quads are drawn: 3 valid particles out of 10 make 12 vertices.
    addDraw(kEffectName, static_cast<int32_t>(drawn_particles_ * kVerticesPerParticle));
}

MeshFluidParticleRenderer::MeshFluidParticleRenderer(int32_t capacity, const Ranges& ranges) { init(capacity, ranges); }

void MeshFluidParticleRenderer::writeBoxIndices(uint32_t particle, uint32_t* out) {
    // The pattern is shifted by eight per particle: for particle 2 the first triangle 0, 1, 3
    // becomes 16, 17, 19.
    for (uint32_t i = 0; i < kIndicesPerParticle; ++i) out[i] = kBoxPattern[i] + kVerticesPerParticle * particle;
}

// Can be called again to rebuild the boxes, but allocate also clears the colours and angles, which
// must then be set again.
void MeshFluidParticleRenderer::init(int32_t capacity, const Ranges& ranges) {
    ranges_ = ranges;
    allocate(capacity, kVerticesPerParticle, VertexBuffer::PRIMITIVE_TRIANGLES);
    const uint32_t n = static_cast<uint32_t>(capacity_);
    // Eight corners a particle pass 65535 from 8192 particles on, so the indices are 32-bit.
    indices_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (vertices_ && renderer) {
        indices_ = renderer->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_32, 0, kBufferName);
        if (indices_ && indices_->Allocate(n * kIndicesPerParticle)) {
            if (auto* out = static_cast<uint32_t*>(indices_->LockIndices())) {
                // The indices are written once, since particle p keeps vertices 8p to 8p + 7 for
                // good.
                for (uint32_t p = 0; p < n; ++p) writeBoxIndices(p, out + p * kIndicesPerParticle);
            }
            indices_->UnlockIndices();
            indices_->Upload(false);
            vertices_->SetIndexBuffer(indices_.get());
        } else {
            indices_ = nullptr;
        }
    }
    FluidParticleVertex* out = lockVertices();
    if (!out) return;
    // Each particle takes 26 values in a fixed order: size, shade, then three offsets for each of
    // eight corners. Reordering the calls changes the shapes.
    FluidRandom& random = FluidRandom::shared();
    for (uint32_t p = 0; p < n; ++p) {
        // With sizes from 0.5 to 1.2 a random value of 0.5 gives 0.85; a noise of 0.65 then makes
        // an offset of about 0.55.
        const float s = ranges.size_min + random.next() * (ranges.size_max - ranges.size_min);
        const float shade = random.next();
        for (uint32_t k = 0; k < kVerticesPerParticle; ++k) {
            float offset[3];
            for (float& o : offset) o = (ranges.noise_min + random.next() * (ranges.noise_max - ranges.noise_min)) * s;
            FluidParticleVertex& v = out[p * kVerticesPerParticle + k];
            v.position[0] = v.position[1] = v.position[2] = 0.0f;
            v.texcoord[0] = shade;
            // The corner's bits pick the signs: corner 5 has bits 0 and 2 set and bit 1 clear, so
            // x and y take the offset as it is and z takes it negated. The offsets live in the
            // texture coordinates because render overwrites the position each frame.
            v.texcoord[1] = (k & 1) ? offset[0] : -offset[0];
            v.texcoord[2] = (k & 4) ? offset[1] : -offset[1];
            v.texcoord[3] = (k & 2) ? offset[2] : -offset[2];
            v.colour = 0;
        }
    }
    unlockVertices();
}

void MeshFluidParticleRenderer::render(const FluidParticleSystem& system) {
    drawn_particles_ = 0;
    const uint32_t n = visibleRange(system);
    if (n == 0) return;
    FluidParticleVertex* out = lockVertices();
    if (!out) return;
    const std::vector<Point3D>& positions = system.getPositions();
    for (uint32_t p = 0; p < n; ++p) {
        const bool alive = isAlive(system, p);
        // The indices cover each slot in the range, so a dead one cannot be left out as in the
        // billboards; it moves to the default point and keeps its last colour.
        const Point3D at = alive ? positions[p] : Point3D();
        drawn_particles_ += alive;
        for (uint32_t k = 0; k < kVerticesPerParticle; ++k) {
            // The texture coordinates are not rewritten here, so the locked memory must still hold
            // what init stored.
            FluidParticleVertex& v = out[p * kVerticesPerParticle + k];
            v.position[0] = at.x;
            v.position[1] = at.y;
            v.position[2] = at.z;
            if (alive) v.colour = particle_info_[p].colour;
        }
    }
    unlockVertices();
    // Dead slots are part of the count: 10 slots give 360 indices however many are alive, while
    // drawn_particles_ counts only the live ones.
    addDraw(kEffectName, static_cast<int32_t>(n * kIndicesPerParticle));
}
