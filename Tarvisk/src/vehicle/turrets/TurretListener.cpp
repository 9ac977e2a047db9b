/*
 * Builds a turret in two passes: the component parameters give the starting values, then the
 * instance data block overrides the rows that could be read from it. The turret sits in turrets_
 * and, as the same object, in the TurretManager, which the listener creates if none exists and
 * removes at its end. Rail paths come from the level's splines file through path_managers_, a
 * cache by file name that outlives a level release. Saving runs the other way, from the turret
 * through the same TurretInstanceData to the writer. A turret must be listed before its block is
 * applied, since it is found there by its asset instance.
 */
#include "Tarvisk/vehicle/turrets/TurretListener.h"

#include <algorithm>
#include <new>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/vehicle/turrets/TurretAssetLookup.h"
#include "Tarvisk/vehicle/turrets/TurretComponentParams.h"
#include "Tarvisk/vehicle/turrets/TurretInstanceData.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
constexpr uint32_t kTurretInstanceFlags[] = {0x1000, 0x4000};
// Joined in front of the splines file name after that name has passed the containment check.
constexpr const char* kMediaPrefix = "media:/";

// The rows an asset instance stores for its turret, as the turret has them now.
TurretInstanceData instanceDataOf(const Turret& turret) {
    // rows_read_ stays 0 here, so after a read its bits tell the block's rows from values the
    // turret already had. For saving, the same copy is the source of all rows.
    TurretInstanceData data;
    data.path_name_ = turret.getPathName();
    data.turret_id_ = turret.getTurretID();
    data.next_turret_id_ = turret.getNextTurretID();
    data.previous_turret_id_ = turret.getPreviousTurretID();
    data.orientate_on_rail_ = turret.getOrientateOnRail();
    data.invert_orientate_on_rail_ = turret.getInvertOrientateOnRail();
    data.initial_turn_angle_ = turret.getInitialTurnAngle();
    data.initial_tilt_angle_ = turret.getInitialTiltAngle();
    data.initial_rail_pos_ = turret.getInitialRailPos();
    data.turn_lock_angle_ = turret.getAngleLockHeadTurn();
    data.tilt_lock_angle_ = turret.getAngleLockHeadTilt();
    data.setup_params_ = turret.getSetupParams();
    data.turret_ai_params_ = turret.getTurretAIParams();
    return data;
}
}  // namespace

TurretListener::TurretListener(const GameHost& host) : host_(host) {
    this_ = this;
    if (!TurretManager::getInstance()) TurretManager::createInstance();
}

TurretListener::~TurretListener() {
    // The manager's list is emptied before the manager is deleted. turrets_ still holds its
    // references until the last line, so the turrets this listener lists outlive the manager.
    path_managers_.clear();
    if (TurretManager* manager = TurretManager::getInstance()) manager->unregisterAllTurrets();
    TurretManager::removeInstance();
    // A listener made later may have taken over this_; it must not be cleared by the older one.
    if (this_ == this) this_ = nullptr;
    turrets_.clear();
}

// A failed allocation gives null instead of an exception.
AssetComponentListener* TurretListener::createInstance() { return new (std::nothrow) TurretListener(); }

void TurretListener::onRegisterComponentDefinition(AssetBase* base, const ComponentParamList&) {
    if (!base) return;
    base->setStaticCulling(false);
    base->setDisableCullSizeCap(true);
}

bool TurretListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                       uint32_t version) {
    // True here means there was nothing to do, not that a turret exists: without parameters or an
    // instance none is made.
    if (params.empty() || !instance) return true;
    for (uint32_t flag : kTurretInstanceFlags) instance->raiseFlag(flag);
    // getInstance answers with the listener that was constructed or made a turret last.
    this_ = this;
    ref_ptr<Turret> turret(new Turret(host_));

    const TurretComponentParams values = TurretComponentParams::read(params);
    // The setup parameters and the asset instance must be in place before lookUpPath: setting a
    // path moves the turret at once, and that move reads hover_ and poses the asset.
    values.applyTo(turret->getSetupParams());
    turret->setTurretAIParams(values.turret_ai_params_);
    turret->setGunPivotUpShift(values.gun_pivot_);
    turret->setAssetInstance(ref_ptr<AssetInstance>(instance));
    turret->setAngleLockHeadTurn(values.turn_lock_angle_);
    turret->setAngleLockHeadTilt(values.up_down_lock_angle_);

    // Provisional identifiers: the position in the list and its neighbours.
    const int16_t k = static_cast<int16_t>(turrets_.size());
    // The first turret gets 0 with previous -1 and next 1, the second gets 1 with 0 and 2.
    // Previous -1 finds no turret, and the last turret's next stays unmatched until another one
    // follows. Rows of the instance data block replace these values.
    turret->setTurretID(k);
    turret->setPreviousTurretID(static_cast<int16_t>(k - 1));
    turret->setNextTurretID(static_cast<int16_t>(k + 1));

    // Without a game scene there is no level description to name a splines file, and the turret
    // does not get the spline name either.
    if (KestruneGameScene::getInstance() && values.has_spline_name_) lookUpPath(turret, values.spline_name_);
    turret->setWeaponECFGs(values.weapon_pairs_);
    if (turret->getTurretSound()) turret->getTurretSound()->init(turret->getSetupParams().hover_);

    turrets_.push_back(turret);
    if (TurretManager* manager = TurretManager::getInstance()) manager->registerTurret(turret);
    turret_list_changed_ = true;
    // Comes last: it finds the turret through turrets_, and its rows have to win over the
    // component parameters set above.
    setComponentInstanceData(instance, static_cast<int>(version), reader);
    return true;
}

bool TurretListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    for (auto it = turrets_.begin(); it != turrets_.end(); ++it) {
        if ((*it)->getAssetInstance().get() != instance) continue;
        // Unregistered while the iterator is still valid; the erase below ends its use, so the
        // loop must return and cannot go on.
        if (TurretManager* manager = TurretManager::getInstance()) manager->unregisterTurret(*it);
        turrets_.erase(it);
        turret_list_changed_ = true;
        return true;
    }
    return false;
}

// path_managers_ is left alone, so a splines file already loaded is not loaded again for the next
// level that names it.
void TurretListener::onReleaseComponentsFromLevel() {
    if (TurretManager* manager = TurretManager::getInstance()) manager->unregisterAllTurrets();
    turrets_.clear();
    turret_list_changed_ = true;
}

void TurretListener::update(float frameTimeMs) {
    // A copy: a turret's update may hand control on and so reach the lists.
    const std::vector<ref_ptr<Turret>> turrets = turrets_;
    // The copy also holds a reference to each turret, so one released during this loop stays alive
    // until the loop ends and still gets its update.
    for (const ref_ptr<Turret>& turret : turrets) turret->update(frameTimeMs);
}

ref_ptr<Turret> TurretListener::getTurretFromArrayPosition(unsigned int index) const {
    if (index >= turrets_.size()) return ref_ptr<Turret>();
    return turrets_[index];
}

ref_ptr<Turret> TurretListener::getTurretFromTurretID(int16_t id) const {
    // Negative identifiers mean no turret, such as the provisional previous identifier -1 of the
    // first one. Of several turrets with the same identifier, the first in creation order is
    // returned.
    if (id < 0) return ref_ptr<Turret>();
    for (const ref_ptr<Turret>& turret : turrets_)
        if (turret->getTurretID() == id) return turret;
    return ref_ptr<Turret>();
}

// The pointer is compared and not dereferenced, so a null argument is just not found.
bool TurretListener::existsTurret(Turret* turret) const {
    return std::any_of(turrets_.begin(), turrets_.end(),
                       [turret](const ref_ptr<Turret>& listed) { return listed.get() == turret; });
}

ref_ptr<Turret> TurretListener::getTurretFromAssetInstance(const ref_ptr<AssetInstance>& instance) const {
    // The helper gives a position in turrets_, negative when no turret holds the instance.
    const int at = findAssetInstanceHolder(turrets_, instance.get(),
                                           [](const ref_ptr<Turret>& t) { return t->getAssetInstance().get(); });
    return at < 0 ? ref_ptr<Turret>() : turrets_[static_cast<size_t>(at)];
}

std::string TurretListener::getLevelSplinesFile() {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getLevelDescription().splines_file : std::string();
}

ref_ptr<Path3DManager> TurretListener::loadPathManager(const std::string& file) {
    // The name comes from the level file: it may only name a file below the media root.
    if (!IOEngine::isContainedRelativeName(file)) {
        LOG_ERROR(Log::LOADING, "the level's splines file \"" + file + "\" leaves the media folder; it is not loaded");
        return ref_ptr<Path3DManager>();
    }
    ResourceEngine* resources = host_.resources();
    // Null without a log line here; the other two failures are logged.
    if (!resources) return ref_ptr<Path3DManager>();
    ref_ptr<Path3DManager> paths = resources->loadAs<Path3DManager>(kMediaPrefix + file, true);
    if (!paths) LOG_ERROR(Log::LOADING, "the level's splines file \"" + file + "\" cannot be loaded");
    return paths;
}

// Stores the spline name on the turret even when no path can be found, because updateTurretPaths
// and the saved block both take the name from there. A turret whose lookup fails keeps the path it
// had.
void TurretListener::lookUpPath(const ref_ptr<Turret>& turret, const std::string& splineName) {
    const std::string file = getLevelSplinesFile();
    // A failed load is cached as null too, so the file is tried and logged once, not once per
    // turret; updateTurretPaths tries it again.
    if (!file.empty() && path_managers_.find(file) == path_managers_.end())
        path_managers_[file] = loadPathManager(file);
    turret->setPathNameAndFileName(splineName);
    if (file.empty()) return;
    const ref_ptr<Path3DManager>& paths = path_managers_[file];
    if (!paths) return;
    ref_ptr<Path> path = paths->getPath(splineName);
    if (!path) return;
    // Baked first, as setPath places the turret on the path immediately.
    path->bake(Path::PATH_TYPE_SPLINE);
    turret->setPath(path);
}

void TurretListener::setComponentInstanceData(AssetInstance* instance, int version, ByteReader& reader) {
    ref_ptr<Turret> turret = getTurretFromAssetInstance(ref_ptr<AssetInstance>(instance));
    // An empty block leaves the turret as the component parameters made it.
    if (!turret || reader.getRemainingSize() == 0) return;

    TurretInstanceData data = instanceDataOf(*turret);
    // The result is not needed: the bits in rows_read_ say what to apply. If a block ends right
    // after TurretID, its path name, reversed controls and identifier count, and the rows after
    // them keep the turret's values.
    TurretInstanceDataReader::read(reader, version, data);

    // Rows not read keep what the turret had: the reader started from its values.
    turret->getSetupParams() = data.setup_params_;
    // Must run before setInitialRailPos below. setPath puts the way back to 0 and brings
    // rail_length_ up to date, and the initial position is cut to that length; the other way round
    // the stored position would be lost.
    if (data.hasRead(TurretDataRow::PathName) && !getLevelSplinesFile().empty()) lookUpPath(turret, data.path_name_);
    if (data.hasRead(TurretDataRow::TurretID)) turret->setTurretID(data.turret_id_);
    if (data.hasRead(TurretDataRow::NextTurretID)) turret->setNextTurretID(data.next_turret_id_);
    if (data.hasRead(TurretDataRow::PreviousTurretID)) turret->setPreviousTurretID(data.previous_turret_id_);
    if (data.hasRead(TurretDataRow::RailOrientation)) turret->setOrientateOnRail(data.orientate_on_rail_);
    if (data.hasRead(TurretDataRow::InitialTurnAngle)) turret->setInitialTurnAngle(data.initial_turn_angle_);
    if (data.hasRead(TurretDataRow::InitialTiltAngle)) turret->setInitialTiltAngle(data.initial_tilt_angle_);
    if (data.hasRead(TurretDataRow::InitialRailPos)) turret->setInitialRailPos(data.initial_rail_pos_);
    if (data.hasRead(TurretDataRow::TurnLockAngle)) turret->setAngleLockHeadTurn(data.turn_lock_angle_);
    if (data.hasRead(TurretDataRow::TiltLockAngle)) turret->setAngleLockHeadTilt(data.tilt_lock_angle_);
    if (data.hasRead(TurretDataRow::InvertOrientateOnRail))
        turret->setInvertOrientateOnRail(data.invert_orientate_on_rail_);
    if (data.hasRead(TurretDataRow::TurretAIParams)) turret->setTurretAIParams(data.turret_ai_params_);
}

ByteWriter TurretListener::getComponentInstanceData(const ref_ptr<AssetInstance>& instance) {
    ByteWriter writer;
    ref_ptr<Turret> turret = getTurretFromAssetInstance(instance);
    // An asset without a turret gives a writer with no bytes, which setComponentInstanceData
    // ignores on the way back in.
    if (!turret) return writer;
    TurretInstanceData data = instanceDataOf(*turret);
    writeTurretInstanceData(writer, data);
    return writer;
}

void TurretListener::updateTurretPaths() {
    // Turrets let go of their paths before the managers are replaced, so a turret whose spline is
    // gone from the reloaded file ends up without a path.
    for (const ref_ptr<Turret>& turret : turrets_) turret->setPath(ref_ptr<Path>());
    // Reloads the files already in the cache, including those of earlier levels. A file that
    // lookUpPath has not asked for is not loaded here.
    for (auto& entry : path_managers_) entry.second = loadPathManager(entry.first);
    auto current = path_managers_.find(getLevelSplinesFile());
    if (current == path_managers_.end() || !current->second) return;
    for (const ref_ptr<Turret>& turret : turrets_) {
        ref_ptr<Path> path = current->second->getPath(turret->getPathName());
        if (!path) continue;
        path->bake(Path::PATH_TYPE_SPLINE);
        turret->setPath(path);
    }
}
