#include "src/gfx/GraphicsEngine.h"

#include <algorithm>
#include <cctype>

#include "Core/Kernel/CriticalSection.h"
#include "Core/Kernel/Log.h"

namespace {
std::string lowerCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

class ScopedLock {
public:
    explicit ScopedLock(CriticalSection* cs) : cs_(cs) { cs_->enter(); }
    ~ScopedLock() { cs_->leave(); }

private:
    CriticalSection* cs_;
};
}  // namespace

GraphicsEngine::GraphicsEngine() : lock_(new CriticalSection()) {}

GraphicsEngine::~GraphicsEngine() {
    entities_.clear();
    delete lock_;
}

bool GraphicsEngine::addEntity(ref_ptr<AbstractEntity> entity) {
    if (!entity) return false;
    const std::string& name = entity->getName();
    if (name.empty() || name == "noname") {
        LOG_ERROR(Log::NO_NAME, "an entity needs a name of its own to be registered: \"" + name + "\"");
        return false;
    }
    ScopedLock guard(lock_);
    const std::string key = lowerCase(name);
    if (entities_.count(key)) {
        LOG_ERROR(Log::NO_NAME, "an entity named \"" + name + "\" is registered already");
        return false;
    }
    entities_.emplace(key, Entry{entity, next_order_++});
    return true;
}

ref_ptr<AbstractEntity> GraphicsEngine::getEntity(const std::string& name) const {
    ScopedLock guard(lock_);
    auto it = entities_.find(lowerCase(name));
    return it == entities_.end() ? ref_ptr<AbstractEntity>() : it->second.entity;
}

bool GraphicsEngine::removeEntity(const std::string& name) {
    ref_ptr<AbstractEntity> keep;
    {
        ScopedLock guard(lock_);
        auto it = entities_.find(lowerCase(name));
        if (it == entities_.end()) return false;
        // Released outside the lock: its destructor may reach the engine.
        keep = it->second.entity;
        entities_.erase(it);
    }
    return true;
}

std::vector<ref_ptr<AbstractEntity>> GraphicsEngine::byStage(bool renderStage) const {
    std::vector<std::pair<std::pair<int, uint64_t>, ref_ptr<AbstractEntity>>> sorted;
    {
        ScopedLock guard(lock_);
        for (const auto& entry : entities_) {
            const int stage = renderStage ? entry.second.entity->GetRenderStage()
                                          : entry.second.entity->GetUpdateStage();
            sorted.push_back({{stage, entry.second.order}, entry.second.entity});
        }
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ref_ptr<AbstractEntity>> out;
    out.reserve(sorted.size());
    for (auto& s : sorted) out.push_back(s.second);
    return out;
}

void GraphicsEngine::shutdownEntities() {
    for (auto& entity : byStage(false)) entity->Shutdown();
}

void GraphicsEngine::FrameMove() {
    for (auto& entity : byStage(false)) entity->FrameMove();
}

void GraphicsEngine::FrameMovePaused() {}

void GraphicsEngine::FrameMoveNoPhysic() {
    for (auto& entity : byStage(false)) entity->FrameMoveNoPhysic();
}

void GraphicsEngine::Render() {
    for (auto& entity : byStage(true)) {
        entity->RenderPrepass();
        entity->Render();
    }
    ++rendered_frames_;
}

void GraphicsEngine::SkipRender() { ++skipped_frames_; }

void GraphicsEngine::FinishRender() {}

void GraphicsEngine::Shutdown() {}

bool GraphicsEngine::Initialize(const ApplicationSettings&) {
    if (!warned_no_pipeline_) {
        warned_no_pipeline_ = true;
        LOG_ERROR(Log::GFX, "no renderer is built into this program yet: frames run without drawing");
    }
    return false;
}
