// A headless run of the audio engine over the game's sound media on a scripted
// clock: the splash sound, the effects category fading in under an engine
// loop, a tone circling the camera in 4 s and impacts at doubling range. It
// writes the mix as a WAV file, has sox draw its spectrogram and measure it,
// and logs states and levels; with --golden it compares the log with a golden
// file (levels within 0.2 dB, frequencies within 0.5 %). At each logged step it
// presents a top-down map on the Direct3D device (the GL device unless
// PLATFORM_D3D9_DEVICE says otherwise), written as PNG frames under frames/: the
// camera in the middle looking up, the sound source as a red square, and the
// step's left and right levels as two bars.
//   AudioDemo <media folder> <output folder> [--golden <file>]
#include <d3d9.h>
#include <d3d9_platform.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/tools/WavAnalysis.h"
#include "Audio/AudioEngine.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "platform_fmod/Testing.h"

namespace {

using wav_analysis::rms;
using wav_analysis::runSox;
using wav_analysis::soxValue;
// The length of one scripted frame. Counts of frames below turn into time through it: 50 frames
// are 1 s, 25 are half a second.
constexpr double kFrameMs = 20.0;
constexpr double kPi = 3.14159265358979;
constexpr double kLevelToleranceDb = 0.2;
constexpr double kFrequencyTolerance = 0.005;
// As an amplitude this is -120 dB.
constexpr double kSilence = 1e-6;
constexpr UINT kMapSize = 256;
constexpr LONG kMarkerHalf = 5;
// Distances are drawn on a log scale, so the 4 m circle and the 64 m impact both fit.
constexpr double kPixelsPerOctave = 18.0;
constexpr double kBarDecibels = 60.0;  // a level bar spans -60 dB to 0 dB

// Gives the engine a single viewport whose listener stays at the origin, looking along +z with +y
// up. The sound positions in main are chosen relative to that.
struct Camera : sound::ListenerSource {
    sound::ListenerPose pose{Point3D(0, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)};
    int getNumActiveViewports() const override { return 1; }
    bool getViewportListener(int, sound::ListenerPose& out) const override {
        out = pose;
        return true;
    }
};

// Owns the scripted time and steps the engine through it. The counter callback holds this object's
// address, so the object must not move while it is installed.
class Demo {
public:
    Demo(AudioEngine& engine, Camera& camera) : engine_(engine), camera_(camera) {
        platform::setPerformanceCounterSource([this] { return now_; });
    }
    // Takes the callback out, which would otherwise read now_ after the object is gone.
    ~Demo() { platform::setPerformanceCounterSource({}); }

    // Runs count frames and returns the interleaved stereo mixed during them, so the caller can
    // measure just that stretch.
    std::vector<float> frames(int count) {
        // Throws away what was mixed before this call. Those samples are not added to
        // mixed_frames_, so the positions agree with the WAV file only as long as all mixing takes
        // place inside this method.
        platform::fmod::takeMixedSamples();
        for (int i = 0; i < count; ++i) {
            // Time moves before the engine does, so each FrameMove finds 20 ms, or 20,000,000
            // ticks, to catch up with.
            now_ += static_cast<LONGLONG>(kFrameMs * 1e6);
            engine_.FrameMove(&camera_.pose, static_cast<float>(kFrameMs));
        }
        std::vector<float> mixed = platform::fmod::takeMixedSamples();
        mixed_frames_ += mixed.size() / 2;
        return mixed;
    }
    // Sample frames mixed so far: where the next stretch starts in the WAV file.
    size_t mixedFrames() const { return mixed_frames_; }

private:
    AudioEngine& engine_;
    Camera& camera_;
    LONGLONG now_ = 1000;
    size_t mixed_frames_ = 0;
};

// The map the demo presents: a window, the device and the frames it has presented.
class SourceMap {
public:
    // Any failure here leaves device_ null, which ready() reports; whatever was already created is
    // given back by the destructor.
    SourceMap() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "AudioDemoMap";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "AudioDemoMap", "", WS_POPUP, 0, 0, kMapSize, kMapSize, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        if (!window_ || FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_))) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = kMapSize;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        // Presenting does not wait for the screen, as the run follows its own clock.
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr,
                                        &device_))) {
            device_ = nullptr;
        }
    }
    // Goes in reverse of creation: the device, then the interface it came from, then the window.
    // The class comes last because Windows will not unregister one that still has a window.
    ~SourceMap() {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        if (window_) DestroyWindow(window_);
        UnregisterClassA("AudioDemoMap", GetModuleHandleA(nullptr));
    }
    // The members are raw handles freed in the destructor, so a copy would free them twice.
    SourceMap(const SourceMap&) = delete;
    SourceMap& operator=(const SourceMap&) = delete;

    bool ready() const { return device_ != nullptr; }
    bool onGlDevice() const { return device_ && platform::d3d9::deviceKind(device_) == platform::d3d9::DeviceKind::Gl; }
    int presented() const { return presented_; }

    // source: where the sound is, in the camera's frame (x right, z forward); null when none plays.
    void present(const Point3D* source, double left, double right) {
        if (!device_) return;
        const LONG centre = static_cast<LONG>(kMapSize / 2);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(24, 28, 36), 1.0f, 0);
        // The camera, with a tick towards where it looks.
        fill(centre - 3, centre - 3, centre + 3, centre + 3, D3DCOLOR_XRGB(235, 235, 235));
        fill(centre - 1, centre - 12, centre + 1, centre - 3, D3DCOLOR_XRGB(235, 235, 235));
        if (source) {
            // Height is left out, since the map is seen from above. A distance of 4 gives 18 *
            // log2(5), about 42 pixels, and 64 gives about 108, still inside the 128 from centre
            // to edge.
            const double d = std::sqrt(source->x * source->x + source->z * source->z);
            const double r = kPixelsPerOctave * std::log2(1.0 + d);
            // A source right at the camera would divide by zero; with scale 0 it is drawn in the
            // centre.
            const double scale = d > 0.0 ? r / d : 0.0;
            const LONG x = centre + static_cast<LONG>(std::lround(source->x * scale));
            // Subtracted because pixel rows grow downwards while forward is drawn up.
            const LONG y = centre - static_cast<LONG>(std::lround(source->z * scale));
            fill(x - kMarkerHalf, y - kMarkerHalf, x + kMarkerHalf, y + kMarkerHalf, D3DCOLOR_XRGB(230, 40, 40));
        }
        bar(8, left);
        bar(static_cast<LONG>(kMapSize) - 16, right);
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        ++presented_;
    }

private:
    // Clearing one rectangle is the only drawing the map needs, so there are no shaders or
    // vertices. The right and bottom edges are not included.
    void fill(LONG x1, LONG y1, LONG x2, LONG y2, D3DCOLOR color) {
        const D3DRECT rect{x1, y1, x2, y2};
        device_->Clear(1, &rect, D3DCLEAR_TARGET, color, 1.0f, 0);
    }
    // Maps -60 to 0 dB onto a third of the map's height, about 85 pixels. A level of 0.5 is -6.02
    // dB, so (60 - 6.02) / 60 * 85.3 gives 77 pixels. At -60 dB or below the height is 0 and
    // nothing is drawn.
    void bar(LONG x, double level) {
        const double db = level < kSilence ? -kBarDecibels : std::max(-kBarDecibels, 20.0 * std::log10(level));
        const LONG height = static_cast<LONG>(std::lround((db + kBarDecibels) / kBarDecibels * (kMapSize / 3.0)));
        const LONG bottom = static_cast<LONG>(kMapSize) - 8;
        if (height > 0) fill(x, bottom - height, x + 8, bottom, D3DCOLOR_XRGB(60, 200, 90));
    }

    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
    int presented_ = 0;
};

// Below -120 dB a level is silence: what is left there is rounding, not sound.
std::string dB(double level) {
    // One word in place of a number and its unit, so the word counts differ when a step is silent
    // in just one of the log and the golden file.
    if (level < kSilence) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", 20.0 * std::log10(level));
    return text;
}

// Compares word by word; a number followed by "dB" within 0.2, by "Hz" within 0.5 %, others exactly.
bool matchesGolden(const std::vector<std::string>& log, const std::string& goldenFile) {
    // A file that cannot be opened yields no lines and then fails the count check below.
    std::ifstream in(goldenFile);
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);) golden.push_back(line);
    if (golden.size() != log.size()) {
        std::fprintf(stderr, "AudioDemo: %zu lines, the golden file has %zu\n", log.size(), golden.size());
        return false;
    }
    bool same = true;
    for (size_t i = 0; i < log.size(); ++i) {
        std::istringstream a(log[i]), b(golden[i]);
        std::vector<std::string> wa{std::istream_iterator<std::string>(a), {}};
        std::vector<std::string> wb{std::istream_iterator<std::string>(b), {}};
        bool ok = wa.size() == wb.size();
        for (size_t w = 0; ok && w < wa.size(); ++w) {
            // Words that are the same text need no tolerance, and this is also how labels and
            // units pass.
            if (wa[w] == wb[w]) continue;
            char* endA = nullptr;
            char* endB = nullptr;
            const double va = std::strtod(wa[w].c_str(), &endA), vb = std::strtod(wb[w].c_str(), &endB);
            // The unit is read from the new log only. The golden file's unit is checked on the
            // next turn, as a word of its own.
            const std::string unit = w + 1 < wa.size() ? wa[w + 1] : "";
            // strtod must use up the whole word on both sides; a differing label, or a number with
            // a comma attached, is a mismatch.
            if (*endA || *endB) {
                ok = false;
            } else if (unit == "dB") {
                // The dB limit is a fixed difference: -12.10 against -12.25 passes. The Hz limit
                // grows with the golden value: 440 allows 2.2 either way.
                ok = std::fabs(va - vb) <= kLevelToleranceDb;
            } else if (unit == "Hz") {
                ok = std::fabs(va - vb) <= kFrequencyTolerance * std::fabs(vb);
            } else {
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "AudioDemo: line %zu\n  got:    %s\n  golden: %s\n", i + 1, log[i].c_str(),
                         golden[i].c_str());
            // The loop goes on after a mismatch, so one run reports all the lines that differ.
            same = false;
        }
    }
    return same;
}
}  // namespace

// Returns 2 for wrong arguments, 1 when the device, the engine or the golden comparison fails, and
// 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--golden")) {
        std::fprintf(stderr, "usage: AudioDemo <media folder> <output folder> [--golden <file>]\n");
        return 2;
    }
    const std::string media = std::string(argv[1]) + "/";
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out / "userdata");
    const std::string wav = (out / "audio_demo.wav").string();
    // The output places are handed over through the environment, so they are set before the map
    // and the engine are created.
    setenv("PLATFORM_FMOD_WAV_FILE", wav.c_str(), 1);
    const std::filesystem::path frames = out / "frames";
    // Frames from an earlier run must go, because the PNG files in this folder are counted at the
    // end.
    std::filesystem::remove_all(frames);
    std::filesystem::create_directories(frames);
    setenv("PLATFORM_D3D9_FRAMES_DIR", frames.c_str(), 1);
    setenv("PLATFORM_D3D9_FRAMES_EVERY", "1", 1);

    // The instance has to exist before the mappings are added, and the mappings before the engine
    // loads its media.
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media, plain, 0));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_USERDATA_PREFIX, (out / "userdata").string() + "/", plain, 0));
    // The levels in the log come from captured samples, so capturing has to be on before the first
    // frame.
    platform::fmod::captureMixedSamples(true);

    std::vector<std::string> log;
    size_t toneStart = 0, toneFrames = 0;  // the tone straight ahead, for sox's frequency
    SourceMap map;
    if (!map.ready()) {
        std::fprintf(stderr, "AudioDemo: no Direct3D device for the map\n");
        return 1;
    }
    // Printed but kept out of the log, so the golden file does not depend on which device drew the
    // map.
    std::printf("map on the %s device\n", map.onGlDevice() ? "GL" : "reference");
    if (!map.onGlDevice()) std::printf("  (%s)\n", platform::d3d9::glStartFailure().c_str());
    {
        // Declared before the engine, which is given its address, so it is destroyed after it. The
        // closing brace of this block ends the engine before sox reads the WAV file.
        Camera camera;
        AudioEngine engine;
        engine.setListenerSource(&camera);
        const bool started = engine.init();
        log.push_back(std::string("device ") + (started ? "valid" : "invalid"));
        if (!started) return 1;
        sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
        Demo demo(engine, camera);
        demo.frames(1);

        tools.startSplashScreenSoundEffect(false, false);
        log.push_back("splash started, state " + std::to_string(tools.getEventState(tools.getSplashScreenEvent())));
        // One second of the splash sound. The left channel is logged, and the map shows both.
        const std::vector<float> splash = demo.frames(50);
        log.push_back("splash level " + dB(rms(splash, 0)));
        map.present(nullptr, rms(splash, 0), rms(splash, 1));
        // The second flag lets the sound go rather than starting it. The 60 frames after it give
        // it 1.2 s to die away before the state is logged.
        tools.startSplashScreenSoundEffect(false, true);
        demo.frames(60);
        log.push_back("splash after key-off, state " +
                      std::to_string(tools.getEventState(tools.getSplashScreenEvent())));

        FMOD::Event* engineLoop = tools.getSingleEvent(tools.getSingleEventGroup("zod/vehicle/engine", false, "demo"),
                                                       "engine_loop", 0, "demo");
        // Place and parameters are set before the start, so the first mixed block already has
        // them.
        tools.setEvent3DPositionAndVelocityZero(engineLoop, Point3D(0, 0, 4));
        tools.setSingleParameter(engineLoop, "rpm", 2000.0f);
        tools.setSingleParameter(engineLoop, "load", 1.0f);
        // The category is silenced before the fade and the loop begin; otherwise the loop would be
        // heard at full level first.
        tools.getFMODEventCategory("sfx")->setVolume(0.0f);
        tools.startFadeInCategory("sfx", 0.05f, 0.0);
        engineLoop->start();
        for (int step = 0; step < 5; ++step) {
            // Five frames make 100 ms, so the five steps log the first half second of the fade.
            const std::vector<float> mixed = demo.frames(5);
            float volume = 0.0f;
            tools.getFMODEventCategory("sfx")->getVolume(&volume);
            char line[96];
            std::snprintf(line, sizeof line, "sfx fading in: category %.2f level", volume);
            log.push_back(line + std::string(" ") + dB(rms(mixed, 0)));
            const Point3D at(0, 0, 4);
            map.present(&at, rms(mixed, 0), rms(mixed, 1));
        }
        demo.frames(20);
        engineLoop->stop();

        FMOD::Event* tone =
            tools.getSingleEvent(tools.getSingleEventGroup("zod/hud", false, "demo"), "tone", 0, "demo");
        tone->start();
        for (int step = 0; step < 8; ++step) {
            // The angle runs clockwise from straight ahead: step 2 is 90 degrees, which puts the
            // tone at x = 4, z = 0, to the camera's right.
            const double angle = 2.0 * kPi * step / 8.0;
            const Point3D at(static_cast<float>(4.0 * std::sin(angle)), 0, static_cast<float>(4.0 * std::cos(angle)));
            tools.setEvent3DPositionAndVelocityZero(tone, at);
            // Noted before mixing, and the length after it, so sox can later cut out just the
            // stretch where the tone is straight ahead.
            if (step == 0) toneStart = demo.mixedFrames();
            const std::vector<float> mixed = demo.frames(25);  // 4 s around
            if (step == 0) toneFrames = mixed.size() / 2;
            map.present(&at, rms(mixed, 0), rms(mixed, 1));
            char line[96];
            std::snprintf(line, sizeof line, "tone at %3d degrees: left", static_cast<int>(step * 45));
            log.push_back(line + std::string(" ") + dB(rms(mixed, 0)) + " right " + dB(rms(mixed, 1)));
        }
        tone->stop();
        // 100 ms of room after the stop, to keep the tone out of the first impact's level.
        demo.frames(5);

        // Seven distances: 1, 2, 4, 8, 16, 32 and 64. Doubling is exact in a float, so the last
        // one is reached.
        for (float distance = 1.0f; distance <= 64.0f; distance *= 2.0f) {
            tools.startSingleFmod3DEvent("zod/impacts", "impact", 0.0f, Point3D(0, 0, distance), 0);
            const std::vector<float> mixed = demo.frames(25);
            const Point3D at(0, 0, distance);
            map.present(&at, rms(mixed, 0), rms(mixed, 1));
            char line[64];
            std::snprintf(line, sizeof line, "impact at %2d m:", static_cast<int>(distance));
            log.push_back(line + std::string(" ") + dB(rms(mixed, 0)));
        }
    }
    platform::fmod::captureMixedSamples(false);
    IOEngine::deleteInstance();
    size_t written = 0;
    // Adds 1 for each PNG file. A full run presents 1 splash, 5 fade, 8 tone and 7 impact maps, 21
    // in all, and the golden line also pins how many were written.
    for (const auto& entry : std::filesystem::directory_iterator(frames)) written += entry.path().extension() == ".png";
    log.push_back("map: " + std::to_string(map.presented()) + " frames presented, " + std::to_string(written) +
                  " written");

    const std::string stats = runSox("\"" + wav + "\" -n remix 1 stat");
    // The length is logged in whole milliseconds and has no tolerance in the comparison; the RMS
    // goes through dB and does.
    log.push_back("sox: length " +
                  std::to_string(static_cast<int>(std::lround(soxValue(stats, "Length (seconds)") * 1000))) +
                  " ms, RMS " + dB(soxValue(stats, "RMS     amplitude")));
    // The trailing s makes sox count samples per channel, which is why start and length were kept
    // in sample frames and not in single samples.
    const std::string toneStats = runSox("\"" + wav + "\" -n trim " + std::to_string(toneStart) + "s " +
                                         std::to_string(toneFrames) + "s remix 1 stat");
    char toneLine[64];
    std::snprintf(toneLine, sizeof toneLine, "sox: tone ahead at %.0f Hz", soxValue(toneStats, "Rough   frequency"));
    log.push_back(toneLine);
    // The result is not looked at, so a run without a spectrogram can still succeed.
    runSox("\"" + wav + "\" -n spectrogram -o \"" + (out / "audio_demo_spectrogram.png").string() + "\"");
    {
        // Written before the comparison, so the new log is there to look at when it differs from
        // the golden file.
        std::ofstream file(out / "audio_demo.log");
        for (const std::string& line : log) file << line << "\n";
    }
    for (const std::string& line : log) std::printf("%s\n", line.c_str());
    if (argc == 5 && !matchesGolden(log, argv[4])) return 1;
    return 0;
}
