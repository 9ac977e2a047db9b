// The deferred demonstration's frame drawn once by the engine on the GPU
// device (without the sun cascades, with its lights and fog) and once by its
// plain GL peer, read back as 8-bit RGBA, top row first, and compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BenchSupport/FrameAgreement.h"
#include "DemoFrame.h"
#include "PlainGlDeferredFrame.h"

struct DeferredFramePair {
    // Channel difference, in 1/255 steps, within which two pixels agree, and
    // the share of pixels that must agree for the two to draw one picture.
    static constexpr int kTolerance = 2;
    static constexpr double kAgreeingShare = 0.99;

    static constexpr const char* kNoDevice = "the demo frame could not start on the GPU device";

    std::vector<std::uint8_t> engine, peer;
    // Empty when both frames were drawn.
    std::string failure;
    FrameAgreement agreement;

    bool agree() const { return failure.empty() && agreement.within(kAgreeingShare); }
    std::string describe() const { return failure.empty() ? agreement.describe(kTolerance) : failure; }

    // The engine's frame as its peer draws it: without the sun cascades, with its lights and fog.
    static DemoFrame::Options engineOptions(bool renderThread) {
        DemoFrame::Options options;
        options.shadows = false;
        options.lights_and_fog = true;
        options.render_thread = renderThread;
        return options;
    }

    // The engine's frame after warmUpFrames frames, then the peer's. Each owns
    // its GL context only while it draws.
    static DeferredFramePair draw(int warmUpFrames) {
        DeferredFramePair pair;
        {
            DemoFrame frame(engineOptions(false));
            if (!frame.ok()) {
                pair.failure = kNoDevice;
                return pair;
            }
            for (int i = 0; i < warmUpFrames; ++i) frame.frame();
            pair.engine = frame.captureFrame();
        }
        if (pair.engine.empty()) {
            pair.failure = "the engine's frame could not be read back";
            return pair;
        }
        {
            PlainGlDeferredFrame gl;
            if (!gl.ok()) {
                pair.failure = "no GL context for the plain peer";
                return pair;
            }
            gl.frame();
            gl.finish();
            pair.peer = gl.readFrame();
        }
        pair.agreement = compareFrames(pair.engine, pair.peer, kTolerance);
        return pair;
    }
};
