// A loading phase that blocks the main thread for half a second while the
// loading screen is on: the stall-detector thread keeps presenting loading
// frames, which the Direct3D stand-in writes as images. Prints how many
// frames came and how far apart they were.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/UI3DObject.h"
#include "GUI/ScaleformModule.h"

namespace fs = std::filesystem;

namespace {
// Used both for the sleep and in the printed summary, so the two agree.
constexpr int kBlockMilliseconds = 500;

// Notes when each loading frame was updated, on whichever thread drew it.
class LoadingFrameTimes : public LoadingScreenListener {
public:
    void onStallDrawingEnabled() override {}
    void onStallDrawingDisabled() override {}
    void onLoadingScreenUpdate() override {
        // The update can come from the stall thread while main owns the object, so the list is
        // touched only under the mutex.
        std::lock_guard<std::mutex> guard(mutex_);
        times_.push_back(std::chrono::steady_clock::now());
    }
    // Returns a copy made while the lock is held; the caller can walk it while new times are still
    // being added.
    std::vector<std::chrono::steady_clock::time_point> times() {
        std::lock_guard<std::mutex> guard(mutex_);
        return times_;
    }

private:
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

// Builds the smallest movie file the demo needs: a header and no content. Three signature bytes,
// one version byte and four length bytes make 8, which is the length written.
std::string movieHeader() {
    std::string bytes = "FWS";
    bytes.push_back(10);
    const uint32_t length = 8;
    // The length is stored lowest byte first: 8 becomes 08 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return bytes;
}
}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "stall_demo";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root / "media" / "hud");
    fs::create_directories(root / "userdata");
    fs::create_directories(root / "frames");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine starts.
    std::ofstream(root / "media" / "hud" / "loading_hud.swf", std::ios::binary) << movieHeader();
    setenv("PLATFORM_D3D9_FRAMES_DIR", (root / "frames").c_str(), 1);

    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    GameEngine* engine = GameEngine::createInstance();
    ApplicationSettings settings;
    settings.media_path_ = (root / "media").string() + "/";
    settings.userdata_path_ = (root / "userdata").string() + "/";
    settings.resolution_width_ = 160;
    settings.resolution_height_ = 120;
    engine->Initialize(settings);
    // Made after the engine is initialised and deleted by hand after the engine instance is gone.
    auto* movies = new ScaleformModule();
    UI3DObject* ui = uiAccess();
    // Registered by address, so it is removed again before its times are read and well before it
    // goes out of scope.
    LoadingFrameTimes clock;
    ui->addLoadingScreenListener(&clock);
    ui->setLoadingProgress(100.0f);

    // Images already in the folder are counted first and subtracted later: 2 before and 30 after
    // count as 28 from the stall.
    const size_t before = std::distance(fs::directory_iterator(root / "frames"), fs::directory_iterator());
    {
        // Loading mode lasts for this block; the scope ends it before the listener is removed.
        LoadingDrawModeScope loading(1);
        // The blocked main thread: nothing but the stall thread draws now.
        std::this_thread::sleep_for(std::chrono::milliseconds(kBlockMilliseconds));
    }
    ui->removeLoadingScreenListener(&clock);
    const std::vector<std::chrono::steady_clock::time_point> times = clock.times();
    const size_t images = std::distance(fs::directory_iterator(root / "frames"), fs::directory_iterator()) - before;
    GameEngine::deleteInstance();
    delete movies;
    Thread::setThreadOSInterface(nullptr);

    // Each gap lies between two neighbouring times, so n frames give n - 1 gaps, and fewer than
    // two frames leave the spacing line out.
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    }
    std::printf("stall frames: %zu in %d ms, images written: %zu\n", times.size(), kBlockMilliseconds, images);
    if (!gaps.empty()) {
        double sum = 0.0;
        for (double g : gaps) sum += g;
        // Sorting puts the smallest and largest gap at the ends. With an even count the median is
        // the upper of the middle two: for 10, 12, 20 and 30 it is 20.
        std::sort(gaps.begin(), gaps.end());
        std::printf("spacing ms: mean %.2f, median %.2f, min %.2f, max %.2f\n", sum / gaps.size(),
                    gaps[gaps.size() / 2], gaps.front(), gaps.back());
    }
    std::printf("frames in %s\n", (root / "frames").c_str());
    // Succeeds only if at least three updates were noted and at least three images were written
    // during the block.
    return times.size() >= 3 && images >= 3 ? 0 : 1;
}
