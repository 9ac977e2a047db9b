/*
 * Places a power-up mesh in the atlas and drives its animation. The constructor keeps the instance
 * and measures its bounds, playAnimation sets a clip on it, and update passes it the engine's
 * time. Without an instance the three do nothing more.
 */
#include "Korvane/PowerupRenderModel.h"

#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "EngineCore/GameEngine.h"

PowerupRenderModel::AtlasRect PowerupRenderModel::atlasCell(int n) {
    AtlasRect r;
    // The remainder gives the column and the quotient the row: n = 6 is column 2, row 1, so u =
    // 0.5 and v = 0.25.
    r.u = kCellSize * static_cast<float>(n % kAtlasColumns);
    r.v = kCellSize * static_cast<float>(n / kAtlasColumns);
    r.width = kCellSize;
    r.height = kCellSize;
    return r;
}

PowerupRenderModel::PowerupRenderModel(const std::string& name, ref_ptr<M3DInstance> instance, float u, float v,
                                       float width, float height)
    : instance_(std::move(instance)), atlasRect_{u, v, width, height}, name_(name) {
    if (instance_) {
        const AABB& bound = instance_->getBound();
        size_ = bound.GetMax() - bound.GetMin();
    }
}

PowerupRenderModel::~PowerupRenderModel() {
    // The instance is reference-counted and may outlive the model, so the animations set through
    // the model are cleared from it here.
    if (instance_) {
        instance_->clearAllAnims();
        instance_->updateAnimation(0.0, "resetAnimation");
    }
}

void PowerupRenderModel::playAnimation(double startTime, int firstFrame, int lastFrame, bool loop, bool final) {
    if (!instance_ || !instance_->getBase()) return;
    M3DBase* base = instance_->getBase().get();
    if (base->getNumAnimations() < 1) return;
    ref_ptr<M3DAnimation> animation(base->getAnimation(0));
    if (!animation) return;
    instance_->setAnimation(animation, startTime, 1.0f, loop, firstFrame, lastFrame, final);
}

void PowerupRenderModel::update() {
    GameEngine* engine = GameEngine::getGameEngine();
    if (instance_) instance_->update(engine ? engine->getCurrentTimeHighPerf() : 0.0, "PowerupRenderModel::update");
}
