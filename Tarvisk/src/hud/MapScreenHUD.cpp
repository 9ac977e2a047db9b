/*
 * Keeps the turret map's icons and selection, and mirrors them to the movie. Positions are stored
 * even while the map is closed, and showIcons turns them into coloured marks on the level picture.
 * Ownership and selection calls need an open map; a selection call moves chosen_ first and then
 * lets the movie return that id. The confirmed pick comes back separately through the callback and
 * waits in selected_turret_ until it is taken.
 */
#include "Tarvisk/hud/MapScreenHUD.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "FileIO/ResourceEngine.h"
#include "GUI/ScaleformHUD.h"
#include "FileIO/TextureLoadDesc.h"
#include "Renderer/Texture2.h"
#include "EngineCore/GameEngine.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

namespace {
// A map fraction as the movie takes it: a number, 0 for none.
double fraction(float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }
}  // namespace

ref_ptr<ScaleformMovieInstance> MapScreenHUD::loadMovie() {
    ref_ptr<ScaleformMovieBase> definition =
        ScaleformHUD::loadDefinition(std::string("media:/") + kMovieFile, "the map screen");
    return definition ? definition->createInstance() : ref_ptr<ScaleformMovieInstance>();
}

MapScreenHUD::MapScreenHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie) : viewport_(viewport) {
    setMovie(std::move(movie));
    // Two hidden flags are kept in step, the HUD's own that canSend reads and the movie's. Both
    // start hidden to match playing_ being false.
    setMovieHidden(true);
    if (!getMovie()) return;
    getMovie()->setHidden(true);
    getMovie()->addCallbackListener(kCallback, this, &MapScreenHUD::onTurretSelected);
}

// An open map is still listed with the module, so it has to be taken off before the HUD goes; the
// module may already be gone.
MapScreenHUD::~MapScreenHUD() {
    if (playing_ && getMovie() && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(getMovie());
}

void MapScreenHUD::playerHudSetMapVisible(bool visible) {
    // This test keeps playMovie and removeMovie paired. Without a movie playing_ stays false, so a
    // later call tries again.
    if (visible == playing_) return;
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    m->setNumber(kMapVisible, visible ? 1 : 0);
    setMovieHidden(!visible);
    m->setHidden(!visible);
    playing_ = visible;
    if (!ScaleformModule::instance_) return;
    if (visible)
        ScaleformModule::instance_->playMovie(m, viewport_, ScaleformModule::STAGE_HUD);
    else
        ScaleformModule::instance_->removeMovie(m);
}

void MapScreenHUD::setViewport(int viewport) {
    // A closed map just remembers the number for its next opening. An open one is taken off and
    // played again, since the viewport is handed over in playMovie.
    if (viewport == viewport_) return;
    viewport_ = viewport;
    if (!playing_ || !getMovie() || !ScaleformModule::instance_) return;
    ScaleformModule::instance_->removeMovie(getMovie());
    ScaleformModule::instance_->playMovie(getMovie(), viewport_, ScaleformModule::STAGE_HUD);
}

void MapScreenHUD::sendTurretOwnership(const KestrunePlayerManager* players) {
    if (!canSend() || !players) return;
    GamePlayerManager::PlayerList shooters;
    players->getAllPlayersOfClassType(GamePlayerDescription::PC_SHOOTER, shooters);
    // Rebuilt from scratch on each call, so a turret whose shooter has moved or left turns free
    // again.
    taken_.clear();
    for (const ref_ptr<GamePlayer>& player : shooters) {
        if (!player) continue;
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        const ref_ptr<Turret> turret = shooter ? shooter->getCurrentTurret() : ref_ptr<Turret>();
        // A shooter without a turret, or a player of another class type than
        // KestruneTurretGamePlayer, is sent with -1 and marks nothing as taken.
        const int32_t id = turret ? static_cast<int32_t>(turret->getTurretID()) : -1;
        if (id >= 0) taken_[id] = true;
        invoke("root.set_turret_ownership", {id, static_cast<int>(player->getTeam()),
                                             player->getControllerType() == GamePlayerDescription::CT_HUMAN});
    }
    showIcons();
}

void MapScreenHUD::setTurret(int32_t turretId, float x, float y, int32_t type, int32_t heading) {
    invoke("root.set_turret", {turretId, fraction(x), fraction(y), type, heading}, true);
    turrets_[turretId] = Icon{fraction(x), fraction(y), type, false};
    // The insert above guarantees an entry here. Once a turret is chosen, later arrivals do not
    // move the selection.
    if (chosen_ < 0) chosen_ = turrets_.begin()->first;
    showIcons();
}

void MapScreenHUD::setVehicle(int32_t index, float x, float y, bool sameTeam, int32_t heading) {
    invoke("root.set_vehicle", {index, fraction(x), fraction(y), sameTeam, heading}, true);
    vehicles_[index] = Icon{fraction(x), fraction(y), 0, sameTeam};
    showIcons();
}

// With turrets 3, 7 and 9 and 9 chosen, step 1 wraps to 3; from 3, step -1 gives 9. Step 0 keeps
// the choice. An id that is not in the map counts as the lowest one before the step is taken.
int32_t MapScreenHUD::moveSelection(int step) {
    if (turrets_.empty()) return -1;
    auto at = turrets_.find(chosen_);
    if (at == turrets_.end()) at = turrets_.begin();
    if (step > 0) {
        if (++at == turrets_.end()) at = turrets_.begin();
    } else if (step < 0) {
        if (at == turrets_.begin()) at = turrets_.end();
        --at;
    }
    chosen_ = at->first;
    return chosen_;
}

// The movie is used here without a null test, so callers check canSend first. A negative answer is
// passed as an empty value, and -1 comes back if the call writes no result.
int32_t MapScreenHUD::askMovie(const char* path, int32_t answer) {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    // The script's answer is put where its function would return it; the call itself is what the movie hears.
    m->setScriptReturn(path, answer >= 0 ? ScaleformValue::ofInteger(answer) : ScaleformValue());
    record(path);
    int result = -1;
    m->invokeForInt(path, result);
    showIcons();
    return result;
}

// The selection moves only when the map can send, so a key pressed while it is closed leaves the
// choice alone.
int32_t MapScreenHUD::nextTurret() { return canSend() ? askMovie("root.nextTurret", moveSelection(1)) : -1; }

int32_t MapScreenHUD::previousTurret() { return canSend() ? askMovie("root.previousTurret", moveSelection(-1)) : -1; }

int32_t MapScreenHUD::confirmTurretSelection() {
    return canSend() ? askMovie("root.confirmTurretSelection", moveSelection(0)) : -1;
}

int32_t MapScreenHUD::takeSelectedTurret() {
    const int32_t picked = selected_turret_;
    selected_turret_ = -1;
    return picked;
}

void MapScreenHUD::onTurretSelected(const std::string& name, const std::vector<ScaleformValue>& arguments) {
    (void)name;
    if (arguments.empty()) return;
    const ScaleformValue& first = arguments.front();
    // The limit of 2.1e9 lies below the largest int32_t, 2147483647, so the cast cannot overflow.
    // A number such as 7.9 becomes 7; infinity, NaN or text leaves the earlier pick in place.
    if (first.kind == ScaleformValue::INTEGER)
        selected_turret_ = first.integer;
    else if (first.kind == ScaleformValue::NUMBER && std::isfinite(first.number) && std::fabs(first.number) < 2.1e9)
        selected_turret_ = static_cast<int32_t>(std::trunc(first.number));
}

// Builds the full list of marks anew each time. The chosen turret is skipped in the loop and added
// at the end, so it has the chosen colour even when a shooter sits in it.
void MapScreenHUD::showIcons() {
    const ref_ptr<ScaleformMovieInstance>& m = getMovie();
    if (!m) return;
    std::vector<swf::ImageMark> marks;
    for (const auto& [index, car] : vehicles_)
        marks.push_back(
            swf::ImageMark{static_cast<float>(car.x), static_cast<float>(car.y), car.flag ? kTeamCar : kEnemyCar});
    // The chosen turret last, so that it shows over a car beside it.
    for (const auto& [id, turret] : turrets_)
        if (id != chosen_)
            marks.push_back(swf::ImageMark{static_cast<float>(turret.x), static_cast<float>(turret.y),
                                           taken_.count(id) ? kTakenTurret : kFreeTurret});
    if (auto it = turrets_.find(chosen_); it != turrets_.end())
        marks.push_back(
            swf::ImageMark{static_cast<float>(it->second.x), static_cast<float>(it->second.y), kChosenTurret});
    m->setImageMarks(kLevelMapSymbol, std::move(marks));
    m->setScriptText(kSelectionText, chosen_ >= 0 ? "TURRET " + std::to_string(chosen_) : std::string());
}

// Any missing piece, from the resource engine to a texture that is no Texture2, ends the call
// before the override, so the symbol keeps the picture it had.
void MapScreenHUD::loadLevelMap(const std::string& picture) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources || picture.empty()) return;
    TextureLoadDesc desc;
    desc.detailBias = -2;
    ref_ptr<Texture> texture = resources->loadTexture(std::string("media:/") + picture, desc);
    auto* image = dynamic_cast<Texture2*>(texture.get());
    if (!image) return;
    ref_ptr<ScaleformMovieBase> shared =
        ScaleformHUD::loadDefinition(std::string("media:/") + kLevelMapMovie, "the level's picture in the map screen");
    if (shared) shared->overrideImageFromTexture(kLevelMapSymbol, image);
}
