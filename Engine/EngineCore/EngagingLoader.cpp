/*
 * Picks a batch of pictures, loads them as textures and draws the current one over the whole
 * screen. Activation chooses the paths, loads outside the lock, swaps the finished batch in and
 * only then sets ready_; until that point draw shows black. The lock covers the batch, its paths
 * and the current index, while the picture lists, their used flags and the group selection are
 * changed without it.
 */
#include "EngineCore/EngagingLoader.h"

#include <win32/win32_crt.h>

#include <algorithm>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "EngineCore/GameEngine.h"

namespace {
bool contains(const std::vector<EngagingLoader::UsedImage>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(), [&](const EngagingLoader::UsedImage& i) { return i.path == path; });
}

void clearFlags(std::vector<EngagingLoader::UsedImage>& list) {
    for (EngagingLoader::UsedImage& image : list) image.used = false;
}

ref_ptr<Texture2> loadFromResources(const std::string& path) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return nullptr;
    // An empty path means that no picture was left to pick. The cast yields null when the default
    // texture is not a Texture2.
    if (path.empty()) return ref_ptr<Texture2>(dynamic_cast<Texture2*>(resources->getDefaultTexture().get()));
    TextureLoadDesc desc;
    desc.cached = false;
    desc.mipMaps = true;
    ref_ptr<Texture> texture = resources->loadTexture(path, desc);
    return ref_ptr<Texture2>(dynamic_cast<Texture2*>(texture.get()));
}
}  // namespace

// The map's end() stands for "no group selected"; inserting groups does not invalidate it. groups_
// is declared before selected_, so it is already constructed here.
EngagingLoader::EngagingLoader() : selected_(groups_.end()) {}

EngagingLoader::~EngagingLoader() {
    CriticalSectionLock lock(lock_);
    loaded_.clear();
}

double EngagingLoader::now() const {
    if (clock_) return clock_();
    return GameEngine::getCurrentTimeHighPerfNow();
}

void EngagingLoader::addPicture(const std::string& path) {
    if (path.empty() || contains(defaults_, path)) return;
    defaults_.emplace_back(path);
}

void EngagingLoader::addPicture(const std::string& group, const std::string& path) {
    if (path.empty()) return;
    std::vector<UsedImage>& list = groups_[group];
    if (contains(list, path)) return;
    list.emplace_back(path);
}

void EngagingLoader::clearPictures() {
    defaults_.clear();
    groups_.clear();
    // Clearing the map invalidates an iterator to a group, so the selection has to be reset with
    // it.
    selected_ = groups_.end();
}

void EngagingLoader::activate(unsigned count) { activateWith(count, nullptr); }

void EngagingLoader::activate(unsigned count, const std::string& group) { activateWith(count, &group); }

void EngagingLoader::clearSelectedGroupFlags() {
    if (selected_ != groups_.end()) clearFlags(selected_->second);
}

void EngagingLoader::activateWith(unsigned count, const std::string* group) {
    // A second activation is ignored until deactivate is called; the running batch stays.
    if (active_) return;
    active_ = true;
    picture_pending_ = true;
    display_start_ = -1.0;
    activation_time_ = now();
    clearSelectedGroupFlags();
    // An unknown group name also gives end(), and the batch then comes from the default list.
    selected_ = group ? groups_.find(*group) : groups_.end();

    std::vector<ref_ptr<Texture2>> batch;
    std::vector<std::string> paths;
    for (unsigned i = 0; i < count; ++i) {
        const std::string path = pickPath();
        ref_ptr<Texture2> picture = loader_ ? loader_(path) : loadFromResources(path);
        batch.push_back(picture);
        paths.push_back(path);
    }
    {
        // Loading is finished by now, so the lock is held just for the swap. The previous textures
        // end up in `batch` and are released after the lock.
        CriticalSectionLock lock(lock_);
        loaded_.swap(batch);
        loaded_paths_.swap(paths);
        current_ = loaded_.empty() ? -1 : 0;
    }
    ready_ = true;
}

// A selected group is used up in the order its pictures were added, then the selection is dropped
// and the defaults take over. With two pictures in the group and a count of 3, the batch holds
// both of them and one default drawn at random.
std::string EngagingLoader::pickPath() {
    if (selected_ != groups_.end()) {
        for (UsedImage& image : selected_->second) {
            if (!image.used) {
                image.used = true;
                return image.path;
            }
        }
        clearFlags(selected_->second);
        selected_ = groups_.end();
    }
    if (defaults_.empty()) return std::string();
    // If all defaults are used, the first pass only clears their flags and the second is then sure
    // to find candidates.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<UsedImage*> candidates;
        for (UsedImage& image : defaults_) {
            if (!image.used) candidates.push_back(&image);
        }
        if (!candidates.empty()) {
            const int drawn = random_ ? random_() : crt_rand();
            // With three unused pictures a draw of 7 takes index 7 % 3 = 1, the second of them.
            UsedImage* chosen = candidates.size() == 1
                                    ? candidates[0]
                                    : candidates[static_cast<size_t>(std::abs(drawn)) % candidates.size()];
            chosen->used = true;
            return chosen->path;
        }
        clearFlags(defaults_);
    }
    return std::string();
}

void EngagingLoader::deactivate() {
    active_ = false;
    ready_ = false;
    display_start_ = -1.0;
    // Only the group's flags are cleared. The defaults keep theirs, so the next activation goes on
    // with pictures not yet shown.
    if (selected_ != groups_.end()) {
        clearFlags(selected_->second);
        selected_ = groups_.end();
    }
    CriticalSectionLock lock(lock_);
    current_ = -1;
    loaded_.clear();
    loaded_paths_.clear();
}

void EngagingLoader::nextPicture() {
    if (!active_) return;
    picture_pending_ = true;
    display_start_ = -1.0;
    CriticalSectionLock lock(lock_);
    // Wraps around: in a batch of three, index 2 is followed by 0.
    if (current_ != -1 && !loaded_.empty()) current_ = (current_ + 1) % static_cast<int>(loaded_.size());
}

void EngagingLoader::draw() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    EffectTools* tools = Effect::Tools();
    ref_ptr<AbstractRenderTarget> main = tools ? tools->getMainRenderTarget() : nullptr;
    if (!active_) {
        if (main) renderer->drawTexturedFullScreenQuad(main->getTexture(0).get(), false, false);
        return;
    }
    renderer->clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (main) {
        main->bind(true);
        renderer->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        main->unbind(true);
    }
    if (!ready_) return;
    ref_ptr<Texture2> picture = getCurrentPicture();
    if (!picture) return;
    // The display time starts with the first frame that really draws the picture, so loading time
    // is not counted.
    if (picture_pending_) {
        display_start_ = now();
        picture_pending_ = false;
    }
    renderer->drawTexturedFullScreenQuad(picture.get(), true, false);
}

float EngagingLoader::getDrawTimeOfCurrentPic() const {
    // An exact comparison works, since -1.0 is only ever assigned as a marker.
    if (display_start_ == -1.0) return -1.0f;
    return static_cast<float>(now() - display_start_);
}

bool EngagingLoader::hasTimerRunOut() const {
    // Exactly 12 seconds is not yet over, and before the first activation or restart the answer is
    // false. deactivate leaves the start time alone, so the timer runs on.
    return activation_time_ >= 0.0 && now() - activation_time_ > kPictureTimerSeconds;
}

void EngagingLoader::restartTimer() { activation_time_ = now(); }

std::vector<std::string> EngagingLoader::getLoadedPaths() const {
    CriticalSectionLock lock(lock_);
    return loaded_paths_;
}

int EngagingLoader::getCurrentIndex() const {
    CriticalSectionLock lock(lock_);
    return current_;
}

ref_ptr<Texture2> EngagingLoader::getCurrentPicture() const {
    CriticalSectionLock lock(lock_);
    if (current_ < 0 || current_ >= static_cast<int>(loaded_.size())) return nullptr;
    return loaded_[current_];
}
