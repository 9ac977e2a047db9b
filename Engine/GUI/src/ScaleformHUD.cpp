/*
 * Ties one movie to the module that plays it. Loading turns a definition into an instance held by
 * the HUD; showing and hiding only list and unlist that instance in the module, so it can be shown
 * again without loading. The module is looked up in each call and may be absent, in which case
 * nothing is listed.
 */
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"

ScaleformHUD::ScaleformHUD(int kind, int viewport, int stage) : kind_(kind), viewport_(viewport), stage_(stage) {}

ScaleformHUD::~ScaleformHUD() {
    // The module is told before the HUD gives up its own reference, so a destroyed HUD does not
    // stay listed.
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
    movie_ = nullptr;
}

ref_ptr<ScaleformMovieBase> ScaleformHUD::loadDefinition(const std::string& path, const std::string& without) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return nullptr;
    ref_ptr<ScaleformMovieBase> definition = resources->loadAs<ScaleformMovieBase>(path, true);
    // The loader has logged why; this says what is missing from the game because of it.
    if (!definition) LOG_ERROR(Log::LOADING, "the movie " + path + " does not load: the game plays without " + without);
    return definition;
}

bool ScaleformHUD::loadMovie(const std::string& file) {
    ref_ptr<ScaleformMovieBase> definition = loadDefinition(kMediaPrefix + file, "the HUD of that movie");
    if (!definition) return false;
    // Reached only with a definition, so a failed load leaves the member as it was.
    movie_ = definition->createInstance();
    return true;
}

void ScaleformHUD::show(bool fullScreen) {
    ScaleformModule* module = ScaleformModule::instance_;
    if (!movie_ || !module) return;
    // Asked without a viewport, so a movie listed elsewhere is not listed a second time; only its
    // placement changes.
    if (!module->isPlaying(movie_)) {
        module->playMovie(movie_, viewport_, static_cast<ScaleformModule::ScalefromRenderstage>(stage_));
    }
    ScaleformMovieInstance::Placement placement;
    placement.full_screen = fullScreen;
    movie_->setPlacement(placement);
}

void ScaleformHUD::hide() {
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
}

bool ScaleformHUD::isPlaying() const {
    ScaleformModule* module = ScaleformModule::instance_;
    return movie_ && module && module->isPlaying(movie_, viewport_);
}

void ScaleformHUD::setShown(bool shown) {
    if (!shown) {
        hide();
    } else if (!isPlaying()) {
        show(false);
    }
}

// The order counts: show does not list a movie that still plays, so it is hidden first, and show
// lists on the stored index, so that is set in between. Moving to the current viewport returns at
// once, and fullScreen is then ignored.
void ScaleformHUD::moveToViewport(int viewport, bool fullScreen) {
    if (viewport == viewport_) return;
    if (isPlaying()) {
        hide();
        viewport_ = viewport;
        show(fullScreen);
    } else {
        viewport_ = viewport;
    }
}

void ScaleformHUD::setValueArray(const std::string& path, const std::vector<ScaleformValue>& values) {
    // The last argument below is the array index at which writing starts.
    if (!movie_ || values.empty()) return;
    movie_->setArray(path, values, 0);
}

std::vector<std::string> ScaleformHUD::getMovieCallTexts() const {
    std::vector<std::string> texts;
    for (const ScaleformMovieCall& call : getMovieCalls()) texts.push_back(call.toText());
    return texts;
}
