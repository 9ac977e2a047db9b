/*
 * Keeps the power-ups drawn directly and the shared models behind impostors, and passes bullet
 * hits on to registered listeners. Init builds the quad and the square atlas and looks up the
 * effect; FrameMove then advances the models and queues jobs that redraw their atlas cells, and
 * Render submits the stored power-ups before handing the quad to the listeners. One static pointer
 * marks the current manager: the constructor sets it, and the destructor or the departure of the
 * last listener clears it. Init has to come before the first frame, since without the atlas target
 * no job is queued.
 */
#include "Korvane/PowerupManager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "Korvane/PowerupRenderJob.h"

namespace {

// Copied byte for byte into the vertex buffer, so the field order has to match the order of the
// elements in quadDescription.
struct QuadVertex {
    float position[3];
    float uv0[2];
    float uv1[2];
    float normal[3];
};
// Ten floats of 4 bytes; padding or an added field would shift what the vertex description reads.
static_assert(sizeof(QuadVertex) == 40, "the impostor quad's vertices are 40 bytes");

// A unit square in the x = 0 plane, in triangle strip order. The first coordinates run from 0 to 1
// with v downwards (y = 0.5 has v = 0); the second run from -0.5 to 0.5 along z and from 0 to 1
// upwards.
constexpr QuadVertex kQuad[PowerupManager::kQuadVertices] = {
    {{0.0f, -0.5f, -0.5f}, {0.0f, 1.0f}, {-0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, -0.5f, 0.5f}, {1.0f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.5f, -0.5f}, {0.0f, 0.0f}, {-0.5f, 1.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.5f, 0.5f}, {1.0f, 0.0f}, {0.5f, 1.0f}, {0.0f, 0.0f, 1.0f}},
};
constexpr int kQuadMemoryKind = 2;

// The description is given the addresses of its elements, and the buffer the address of the
// description, so all of them are static and outlive the call.
const VertexDescription& quadDescription() {
    static const VertexElement uv1("TexCoord", 1, VertexElement::COMPONENT_TEXCOORD1, VertexElement::FORMAT_FLOAT2, 0);
    static const VertexElement normal("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(positionVertexElement());
        d.addElement(vertexAttributeTexCoord0Float2());
        d.addElement(&uv1);
        d.addElement(&normal);
        return d;
    }();
    return description;
}

// Returns an empty reference when creating, allocating or locking fails, so a half-filled quad
// never reaches the listeners.
ref_ptr<VertexBuffer> makeQuad(AbstractRenderer* renderer) {
    ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(static_cast<VertexBuffer::EUsage>(0),
                                                          PowerupManager::kQuadName, true, kQuadMemoryKind));
    if (!vb) return vb;
    vb->setVertexDescription(&quadDescription());
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLE_STRIP);
    if (!vb->Allocate(PowerupManager::kQuadVertices)) return ref_ptr<VertexBuffer>();
    void* dest = vb->LockVertices("PowerupManager::Init");
    if (!dest) return ref_ptr<VertexBuffer>();
    std::memcpy(dest, kQuad, sizeof(kQuad));
    vb->UnlockVertices();
    vb->Upload(false);
    return vb;
}

}  // namespace

PowerupManager* PowerupManager::this_ = nullptr;

// An existing current manager is returned as it is, without a second Init.
PowerupManager* PowerupManager::getOrCreateInstance(const char* user) {
    if (this_) return this_;
    GameEngine* engine = GameEngine::getGameEngine();
    // The engine owns the manager; without one nobody would.
    if (!engine) {
        LOG_ERROR(Log::GAMEPLAY, std::string("no game engine: ") + user + " has no power-up manager");
        return nullptr;
    }
    // A manager whose last listener left is no longer current but stays with the engine under the one name a
    // manager has: it makes way for the new one.
    if (engine->getEntity(kName)) engine->removeEntity(kName);
    // The constructor already makes the new manager current. If the engine then refuses it,
    // dropping this last reference runs the destructor, which clears the pointer again.
    ref_ptr<PowerupManager> made(new PowerupManager());
    if (!engine->addEntity(made.get())) {
        LOG_ERROR(Log::GAMEPLAY, std::string("the power-up manager could not join the engine; ") + user + " has none");
        return nullptr;
    }
    made->Init((std::string(user) + "()").c_str());
    return made.get();
}

PowerupManager::PowerupManager() : AbstractEntity(kName, kRenderStage) { this_ = this; }

PowerupManager::~PowerupManager() {
    // A replaced manager may be destroyed after its successor became current; the check keeps it
    // from clearing the successor's pointer.
    if (this_ == this) this_ = nullptr;
}

void PowerupManager::addShotListener(PowerupShotListener* listener) {
    if (listener) shot_listeners_.push_back(listener);
}

void PowerupManager::removeShotListener(PowerupShotListener* listener) {
    shot_listeners_.erase(std::remove(shot_listeners_.begin(), shot_listeners_.end(), listener), shot_listeners_.end());
    // Without listeners there is no current manager: the next listener or picker makes a new one.
    if (shot_listeners_.empty() && this_ == this) this_ = nullptr;
}

bool PowerupManager::detectShotPowerups(AssetBullet* bullet) {
    bool hit = false;
    // By index on the live list: a listener that leaves while it reacts is not called afterwards.
    for (std::size_t i = 0; i < shot_listeners_.size(); ++i) {
        // The call stands before the || so that an earlier hit cannot short-circuit it and leave
        // later listeners unasked.
        hit = shot_listeners_[i]->checkForBulletCollision(bullet) || hit;
    }
    return hit;
}

void PowerupManager::addPowerupPicker(PowerupPicker* picker) {
    if (!picker || std::find(pickers_.begin(), pickers_.end(), picker) != pickers_.end()) return;
    pickers_.push_back(picker);
}

void PowerupManager::removePowerupPicker(PowerupPicker* picker) {
    if (!picker) return;
    // Listeners let go first, while the picker is still on the list.
    for (std::size_t i = 0; i < shot_listeners_.size(); ++i) shot_listeners_[i]->removePicker(picker);
    pickers_.erase(std::remove(pickers_.begin(), pickers_.end(), picker), pickers_.end());
}

void PowerupManager::Init(const char*) {
    // Dropped first, so that a repeated Init without a renderer does not keep the old quad.
    quad_ = ref_ptr<VertexBuffer>();
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        quad_ = makeQuad(renderer);
        if (!quad_) LOG_ERROR(Log::GFX, "the power-up impostor quad could not be made; impostors are not drawn");
        // Without effect tools or a scene target the side is 0 and no atlas is made; FrameMove
        // then queues no jobs. A 1920 x 1080 scene gives a 1920 x 1920 atlas.
        ref_ptr<AbstractRenderTarget> scene = Effect::tools_ ? Effect::tools_->getEffectRenderTarget() : nullptr;
        const uint32_t side = scene ? scene->getDesc().width : 0u;
        renderTarget_ = side ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
        if (renderTarget_) {
            // The width of the scene's target for both sides: the atlas is square.
            RenderTargetDesc desc(kRenderTargetName);
            desc.width = side;
            desc.height = side;
            desc.has_depth = true;
            desc.num_textures = 1;
            desc.color_format = Texture::FORMAT_RGBA8;
            if (!renderTarget_->create(desc)) {
                // Only the colour format changes for the second attempt; size, depth and name are
                // reused.
                desc.color_format = Texture::FORMAT_RGBA16F;
                if (!renderTarget_->create(desc))
                    LOG_ERROR(Log::GFX, "the power-up atlas could not be created in either colour format");
            }
            atlas_ = new ManagedTexture2();
            // Wraps the target's own colour texture, so what the jobs draw into the atlas is what
            // its users sample, without a copy.
            atlas_->setManagedTexture(ref_ptr<Texture>(renderTarget_->getTexture(0).get()));
        }
    }
    // Looked up outside the renderer branch. A null result only stops the stored power-ups in
    // Render; the listeners are still called.
    effect_ = gfx::GetEffect(kEffect);
    if (!effect_) LOG_WARNING(Log::GFX, "the power-up effect is not registered; power-ups are not drawn");
}

ref_ptr<AbstractRenderTarget> PowerupManager::getPowerupRenderTarget() const { return renderTarget_; }

ref_ptr<ManagedTexture2> PowerupManager::getTextureAtlas() const { return atlas_; }

// A model without a valid cell is still stored: it is animated and counted like the others, and
// only createModelRenderJobs passes over it.
void PowerupManager::addPowerupRenderModel(const ref_ptr<PowerupRenderModel>& model) {
    if (!model) return;
    if (!PowerupRenderModel::isInsideAtlas(model->getAtlasRect()))
        LOG_WARNING(Log::GAMEPLAY, "the power-up model \"" + model->getName() +
                                       "\" has no atlas cell left; it is never drawn as an impostor");
    renderModels_.push_back(model);
}

void PowerupManager::erasePowerupRenderModel(const ref_ptr<PowerupRenderModel>& model) {
    auto found = std::find(renderModels_.begin(), renderModels_.end(), model);
    if (found != renderModels_.end()) renderModels_.erase(found);
}

std::vector<PowerupRenderJob*> PowerupManager::createModelRenderJobs() const {
    std::vector<PowerupRenderJob*> jobs;
    for (const ref_ptr<PowerupRenderModel>& model : renderModels_) {
        // A cell outside the atlas would be drawn over nothing and read back from outside the texture.
        if (!model->isImpostor() || !PowerupRenderModel::isInsideAtlas(model->getAtlasRect())) continue;
        auto* job = new PowerupRenderJob();
        job->setModel(model);
        job->target_ = renderTarget_;
        jobs.push_back(job);
    }
    return jobs;
}

void PowerupManager::FrameMove(const FrameContext&) {
    // Runs before the early return, so the animations go on even when there is no scene or atlas,
    // and before the jobs are made, so they see this frame's state.
    for (const ref_ptr<PowerupRenderModel>& model : renderModels_) model->update();
    GraphicsEngine* graphics = gfxAccess();
    Scene3D* scene = graphics ? graphics->getScene3D() : nullptr;
    // Checked before any job is created: the jobs are raw pointers, and without a scene to take
    // them nobody would free them.
    if (!scene || !renderTarget_) return;
    for (PowerupRenderJob* job : createModelRenderJobs()) scene->addRenderJob(job, Scene3D::RJS_DEFAULT);
}

// Ids count up from 1 and a removed one is not handed out again until the counter wraps: after
// adding 1 and 2 and removing 1, the next is 3.
uint32_t PowerupManager::addPowerup(const Powerup& powerup) {
    const uint32_t id = next_id_++;
    // The entry holds a reference to the chunk but only a plain pointer to the texture, which the
    // caller has to keep alive until the power-up is removed.
    powerups_[id] = powerup;
    return id;
}

bool PowerupManager::removePowerup(uint32_t id) { return powerups_.erase(id) > 0; }

bool PowerupManager::setPose(uint32_t id, const matrix_t& model) {
    auto it = powerups_.find(id);
    if (it == powerups_.end()) return false;
    // Overwrites the matrix in place, so its address, which the draw parameters are built from,
    // does not change.
    it->second.model = model;
    return true;
}

Point4D PowerupManager::currentViewportRegion() {
    if (!Effect::tools_) return Point4D(0, 0, 1, 1);
    const ViewportDesc* v = Effect::tools_->getViewport();
    return Point4D(v->x, v->y, v->width, v->height);
}

EffectParams PowerupManager::powerupParams(const Powerup& powerup, const Point4D& viewportRegion) {
    EffectParams params;
    // An array of one matrix, given by address. The power-up passed in therefore has to outlive
    // the use of the parameters; a temporary copy would not do.
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&powerup.model, 1});
    params.Set(EffectParams::POINT3D_PARAM_2, powerup.colour1);
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, powerup.colour2);
    params.Set(EffectParams::FLOAT_PARAM_3, powerup.scale);
    params.Set(EffectParams::TEXTURE_PARAM_0, powerup.texture);
    AssetTechniqueRecords::setViewportRegion(params, viewportRegion);
    return params;
}

void PowerupManager::Render() {
    if (effect_) {
        const Point4D region = currentViewportRegion();
        // Iterates by reference, so the parameters point at the poses stored in the map and not at
        // a loop copy. The order is by ascending id.
        for (const auto& [id, powerup] : powerups_)
            effect_->addDrawCommand(powerup.chunk.get(), powerupParams(powerup, region));
    }
    // Outside the effect check, and the quad may be empty when Init could not build it, so
    // listeners have to cope with that.
    for (std::size_t i = 0; i < shot_listeners_.size(); ++i) shot_listeners_[i]->renderPowerups(quad_);
}
