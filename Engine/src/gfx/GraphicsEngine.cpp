#include "src/gfx/GraphicsEngine.h"

#include <algorithm>
#include <cctype>

#include "Core/Kernel/CriticalSection.h"
#include "Core/Kernel/Log.h"
#include "src/ApplicationSettings.h"
#include "src/GameEngine.h"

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

namespace {
const char* const kWindowClass = "D3DWndClassName";
GraphicsEngine* g_windowOwner = nullptr;
bool g_gpuTimingDisplay = false;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (g_windowOwner && g_windowOwner->getWindowHandle() == window) {
            g_windowOwner->closeWindow();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

void setGpuTimingDisplay(bool on) { g_gpuTimingDisplay = on; }
bool getGpuTimingDisplay() { return g_gpuTimingDisplay; }

GraphicsEngine::GraphicsEngine() : lock_(new CriticalSection()) {}

GraphicsEngine::~GraphicsEngine() {
    pumpMessages();
    closeWindow();
    if (g_windowOwner == this) g_windowOwner = nullptr;
    entities_.clear();
    delete lock_;
}

void GraphicsEngine::closeWindow() {
    if (!window_ || window_closed_) return;
    window_closed_ = true;
    DestroyWindow(window_);
    UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
}

bool GraphicsEngine::createWindow(int width, int height, bool fullscreen, bool borderless) {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassA(&wc)) {
        LOG_ERROR(Log::GFX, "the main window's class could not be registered");
        return false;
    }
    RECT rect{0, 0, width, height};
    const DWORD style = fullscreen ? 8u : borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    AdjustWindowRect(&rect, style, FALSE);
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2;
    g_windowOwner = this;
    window_ = CreateWindowExA(0, kWindowClass, "Brennic Darure", style, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (!window_) {
        LOG_ERROR(Log::GFX, "the main window could not be created");
        UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
        return false;
    }
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

void GraphicsEngine::pumpMessages() {
    if (window_closed_) {
        if (!quit_sent_ && GameEngine::getGameEngine()) {
            quit_sent_ = true;
            LOG_INFO(Log::NO_NAME, "the main window was closed: the game ends");
            GameEngine::getGameEngine()->Quit();
        }
        return;
    }
    if (!window_) return;
    MSG msg{};
    if (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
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

// The one pump of a frame: every frame passes here, rendered or skipped.
void GraphicsEngine::FinishRender() { pumpMessages(); }

void GraphicsEngine::Shutdown() {}

bool GraphicsEngine::Initialize(const ApplicationSettings& settings) {
    bool windowReady = settings.window_handle_ != nullptr;
    if (!windowReady) {
        windowReady = createWindow(settings.resolution_width_, settings.resolution_height_, settings.use_fullscreen_,
                                   settings.borderless_window_);
    }
    if (!warned_no_pipeline_) {
        warned_no_pipeline_ = true;
        LOG_WARNING(Log::GFX, "no renderer or device exists in this build: frames run without drawing");
    }
    return windowReady;
}
