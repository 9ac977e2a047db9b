/*
 * Keeps a wheel's three model containers, moves them in and out of the scene, and decides whether
 * the plain or the blurred one shows. The setters go through replaceList, which takes the old
 * container out and builds the new one; the setter then resets its effects and enters it. current_
 * points at one of the two list members rather than at a container, so the choice outlives a
 * replaced list, and the wheel model getters follow it.
 */
#include "Vehicle/VehicleWheel.h"

#include "Asset/ms3d/M3DScene.h"
#include "Vehicle/VehiclePhysicModel.h"

namespace {
// Gives the getters something to refer to when a list has no container.
const std::vector<ref_ptr<M3DInstance>>& noInstances() {
    static const std::vector<ref_ptr<M3DInstance>> empty;
    return empty;
}
// Skips empty containers just as enterScene does, so it must be called while the instances are
// still in place.
void leaveScene(const ref_ptr<M3DInstanceEffectContainer>& container) {
    if (!container || container->getInstances().empty()) return;
    if (M3DScene* scene = M3DScene::getInstance())
        scene->removeInstanceDynamic(ref_ptr<M3DSceneObject>(container.get()));
}
void enterScene(const ref_ptr<M3DInstanceEffectContainer>& container) {
    if (!container || container->getInstances().empty()) return;
    if (M3DScene* scene = M3DScene::getInstance()) scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(container.get()));
}
}  // namespace

VehicleWheel::VehicleWheel(const VehicleWheelDesc& desc) : VehicleWheelState(desc) {}

VehicleWheel::~VehicleWheel() { removeAllModels(); }

void VehicleWheel::replaceList(ref_ptr<M3DInstanceEffectContainer>& list, VehicleRenderableDesc& stored,
                               const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config) {
    if (list) {
        // Comes before the instances are removed, because leaveScene ignores a container that is
        // already empty.
        leaveScene(list);
        while (!list->getInstances().empty()) list->removeInstance(list->getInstances().back().get());
    }
    list = nullptr;
    stored = desc;
    if (desc.levels.empty()) return;
    list = VehiclePhysicModel::buildRenderableContainer(desc, config);
}

void VehicleWheel::setWheelModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config) {
    replaceList(wheel_models_, desc_.wheel_model, desc, config);
    if (!wheel_models_) return;
    VehiclePhysicModel::resetContainerEffects(*wheel_models_);
    enterScene(wheel_models_);
}

void VehicleWheel::setWheelBlurredModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config) {
    replaceList(blurred_models_, desc_.wheel_model_blurred, desc, config);
    if (!blurred_models_) return;
    VehiclePhysicModel::resetContainerEffects(*blurred_models_);
    enterScene(blurred_models_);
    // Until the car is fast enough the plain list shows.
    if (current_ != &blurred_models_) blurred_models_->setInvisible(true);
}

void VehicleWheel::setSuspensionModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config) {
    replaceList(suspension_models_, desc_.suspension_model, desc, config);
    if (!suspension_models_) return;
    // Full droop, until onWheelsRead works out the real stretch.
    for (const ref_ptr<M3DInstance>& instance : suspension_models_->getInstances()) instance->setMorph(1.0f);
    VehiclePhysicModel::resetContainerEffects(*suspension_models_);
    enterScene(suspension_models_);
}

void VehicleWheel::setBlurredModelActive(bool blurred) {
    if (disabled_) {
        if (wheel_models_) wheel_models_->setInvisible(true);
        if (blurred_models_) blurred_models_->setInvisible(true);
        return;
    }
    ref_ptr<M3DInstanceEffectContainer>* wanted = blurred ? &blurred_models_ : &wheel_models_;
    ref_ptr<M3DInstanceEffectContainer>* other = blurred ? &wheel_models_ : &blurred_models_;
    // A wheel without blurred models keeps showing its plain ones at speed, since nothing has been
    // changed yet at this point.
    if (!*wanted) return;
    // Carries values such as the alpha over to the list about to show. When the wanted list
    // already shows, there is nothing to copy.
    if (current_ && *current_ && *current_ != *wanted) (*wanted)->getEffectParams() = (*current_)->getEffectParams();
    (*wanted)->setInvisible(false);
    if (*other) (*other)->setInvisible(true);
    current_ = wanted;
}

void VehicleWheel::removeAllModels() {
    leaveScene(wheel_models_);
    leaveScene(blurred_models_);
    leaveScene(suspension_models_);
    wheel_models_ = nullptr;
    blurred_models_ = nullptr;
    suspension_models_ = nullptr;
    // Back to the plain list, so current_ still points at a member and the getters find an empty
    // list.
    current_ = &wheel_models_;
}

M3DInstance* VehicleWheel::getWheelModel(unsigned i) const {
    const std::vector<ref_ptr<M3DInstance>>& list = getWheelModels();
    // An index past the end gives null; the instance returned still belongs to the container.
    return i < list.size() ? list[i].get() : nullptr;
}

M3DInstance* VehicleWheel::getSuspensionModel(unsigned i) const {
    const std::vector<ref_ptr<M3DInstance>>& list = getSuspensionModels();
    return i < list.size() ? list[i].get() : nullptr;
}

const std::vector<ref_ptr<M3DInstance>>& VehicleWheel::getWheelModels() const {
    // The reference leads into the container, so it must not be kept once the list is replaced or
    // removed.
    return current_ && *current_ ? (*current_)->getInstances() : noInstances();
}

const std::vector<ref_ptr<M3DInstance>>& VehicleWheel::getSuspensionModels() const {
    return suspension_models_ ? suspension_models_->getInstances() : noInstances();
}
