/*
 * Times render passes with GPU timestamps and CPU sections with a steady clock, and draws both as
 * bars. Pass timing is periodic: when the frame number is divisible by kMeasureEvery, draw reads
 * the previous results and turns measuring_ on, the next frame issues the queries, and its
 * endFrame turns measuring off again unless it is due. A pass goes from state 0 (idle) to 1
 * (begun) and 2 (ended), and collectResults takes it back to 0. The CPU sample rings and the span
 * observer work whether or not measuring_ is set.
 */
#include "Renderer/RenderProfiler.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"

RenderProfiler* RenderProfiler::instance_ = nullptr;

namespace {

// Indexed by pass number, so the order must follow the PS_ values. A value added without a name
// here would leave a null pointer, which draw turns into a std::string.
const char* const kPassNames[RenderProfiler::PS_COUNT] = {
    "PS_FULLFRAME",         "PS_SHADOWMAP",   "PS_FORWARD_PASS",
    "PS_LIGHTING_PASS",     "PS_PARTICLES",   "PS_TERRAIN_HF_CACHE",
    "PS_TERRAIN_COL_CACHE", "PS_POSTEFFECTS", "PS_PRIMITIVES",
    "PS_PROFILER_TWEAKER",  "PS_UI"};
constexpr float kBarDepth = 0.01f;
constexpr float kFeather = 1.0f;
const RGBA_float kGreen(0, 1, 0, 1);

bool validPass(int pass) { return pass >= 0 && pass < RenderProfiler::PS_COUNT; }
bool validRing(int ring) { return ring >= 0 && ring < RenderProfiler::kRings; }

double nowSeconds() {
    using namespace std::chrono;
    // The clock never runs backwards, but its zero point is arbitrary, so only differences between
    // two readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

AbstractPrimitives* batcher() {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    return r ? r->getPrimitivesRenderer() : nullptr;
}

}  // namespace

RenderProfiler::RenderProfiler() { instance_ = this; }

RenderProfiler::~RenderProfiler() {
    // A newer profiler may have taken over the pointer, and destroying an older one must not
    // detach it.
    if (instance_ == this) instance_ = nullptr;
}

void RenderProfiler::createQueries() {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    // Without a renderer the queries stay empty; the code that uses them checks for that, and the
    // collected times are then 0.
    if (!r) return;
    for (PassTiming& p : passes_) {
        p.beginQuery = r->createQuery(Query::QUERY_TIMESTAMP);
        p.endQuery = r->createQuery(Query::QUERY_TIMESTAMP);
    }
    frequency_query_ = r->createQuery(Query::QUERY_TIMESTAMPFREQ);
}

void RenderProfiler::beginPass(int pass) {
    if (span_observer_ && validPass(pass)) span_observer_->spanBegun(getPassName(pass));
    // Only an idle pass can begin, so a pass that runs twice in a measured frame is timed for its
    // first run alone.
    if (!measuring_ || !validPass(pass) || passes_[pass].state != 0) return;
    passes_[pass].state = 1;
    // A timestamp query marks a single moment and is issued with end(), also for the start of a
    // pass.
    if (passes_[pass].beginQuery) passes_[pass].beginQuery->end();
}

void RenderProfiler::endPass(int pass) {
    if (span_observer_ && validPass(pass)) span_observer_->spanEnded(getPassName(pass));
    if (!measuring_ || !validPass(pass) || passes_[pass].state != 1) return;
    passes_[pass].state = 2;
    if (passes_[pass].endQuery) passes_[pass].endQuery->end();
}

void RenderProfiler::beginSpan(const char* name) {
    if (instance_ && instance_->span_observer_) instance_->span_observer_->spanBegun(name);
}

void RenderProfiler::endSpan(const char* name) {
    if (instance_ && instance_->span_observer_) instance_->span_observer_->spanEnded(name);
}

void RenderProfiler::endFrame(unsigned currentFrame) {
    if (visible_) {
        draw(currentFrame);
    } else {
        // While hidden, nothing is measured; after showing the display again, figures stay old
        // until the next frame divisible by kMeasureEvery.
        measuring_ = false;
    }
    // This comes after draw, so measuring_ already holds the value for the coming frame. The
    // frequency is requested as measuring starts and read at the next collection.
    if (measuring_ && frequency_query_) frequency_query_->end();
}

void RenderProfiler::setCpuFrameTime(double hwFrameTimeMs) {
    // Converted to seconds, the unit of the pass times that loadPercent divides by it: 16 ms
    // becomes 0.016.
    if (measuring_) cpu_frame_time_ = hwFrameTimeMs * 0.001;
}

const char* RenderProfiler::getPassName(int pass) { return validPass(pass) ? kPassNames[pass] : "PS_INVALID"; }

double RenderProfiler::getPassDuration(int pass) const {
    return validPass(pass) ? passes_[pass].endTime - passes_[pass].beginTime : 0.0;
}

int RenderProfiler::framesPerSecond(double gpuFrame) {
    // A frame of no measured time has no rate to show.
    if (!(gpuFrame > 0.0) || !std::isfinite(gpuFrame)) return 0;
    // Rounded up: a frame of 0.016 s gives 62.5 and shows 63. A rate beyond the int range shows 0,
    // because that cast would be undefined.
    const double fps = std::ceil(1.0 / gpuFrame);
    return fps < 2147483647.0 ? static_cast<int>(fps) : 0;
}

int RenderProfiler::loadPercent(double gpuFrame, double cpuFrameTime) {
    // The negated comparison also catches NaN. For example, 0.005 s of GPU time in a 0.016 s frame
    // is 31.25 and shows 32.
    if (!(cpuFrameTime > 0.0) || !std::isfinite(gpuFrame)) return 0;
    const double load = std::ceil(gpuFrame / cpuFrameTime * 100.0);
    return std::isfinite(load) && std::fabs(load) < 2147483647.0 ? static_cast<int>(load) : 0;
}

void RenderProfiler::draw(unsigned currentFrame) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* p = batcher();
    const double gpuFrame = passes_[PS_FULLFRAME].endTime - passes_[PS_FULLFRAME].beginTime;
    if (p) {
        const std::string line = "GPU: " + std::to_string(framesPerSecond(gpuFrame)) + " fps (" +
                                 std::to_string(loadPercent(gpuFrame, cpu_frame_time_)) + " %)";
        p->drawText2D(10, 660, AbstractPrimitives::kDefaultFontSize, kGreen, line, "");
        p->drawLine2DAA(Point2D(300, 757), Point2D(static_cast<float>(300 + gpuFrame * kPixelsPerSecond), 757),
                        kBarDepth, 154, RGBA_float(0.5f, 0.5f, 0.5f, 1), kFeather);
        // Bars are placed relative to the start of the full frame, so a pass that begins later
        // sits further right of x = 300.
        const double frameBegin = passes_[PS_FULLFRAME].beginTime;
        for (int i = 0; i < PS_COUNT; ++i) {
            char ms[64];
            std::snprintf(ms, sizeof ms, "%f", (passes_[i].endTime - passes_[i].beginTime) * 1000.0);
            p->drawText2D(10, static_cast<float>(680 + 14 * i), AbstractPrimitives::kDefaultFontSize, kGreen,
                          std::string(getPassName(i)) + ": " + ms, "");
            const float y = static_cast<float>(687 + 14 * i);
            p->drawLine2DAA(
                Point2D(static_cast<float>(300 + (passes_[i].beginTime - frameBegin) * kPixelsPerSecond), y),
                Point2D(static_cast<float>(300 + (passes_[i].endTime - frameBegin) * kPixelsPerSecond), y), kBarDepth,
                14, kGreen, kFeather);
        }
    }
    (void)r;
    // Collecting follows the drawing, so the display shows the results of the collection before
    // this one.
    if (currentFrame % kMeasureEvery == 0) {
        collectResults();
        measuring_ = true;
    } else {
        measuring_ = false;
    }
}

void RenderProfiler::collectResults() {
    uint64_t freq = 0;
    if (frequency_query_) frequency_query_->getData(&freq, sizeof freq);
    // If the frequency has not arrived, freq stays 0 and the scale of 0 turns all collected times
    // into 0 instead of dividing by zero.
    const double scale = freq ? 1.0 / static_cast<double>(freq) : 0.0;
    for (PassTiming& p : passes_) {
        // Begun but never ended: the pass is made idle again and keeps its earlier times.
        if (p.state == 1) {
            p.state = 0;
        } else if (p.state == 2) {
            uint64_t t0 = 0, t1 = 0;
            if (p.beginQuery) p.beginQuery->getData(&t0, sizeof t0);
            if (p.endQuery) p.endQuery->getData(&t1, sizeof t1);
            p.beginTime = static_cast<double>(t0) * scale;
            p.endTime = static_cast<double>(t1) * scale;
            p.state = 0;
        }
    }
}

void RenderProfiler::beginSample(int ring, int value) {
    if (!validRing(ring)) return;
    CpuSampleRing& s = cpu_samples_[ring];
    // Keeps the id of the first thread that used the ring; later threads do not change it.
    if (s.firstThreadId == 0) s.firstThreadId = static_cast<uint32_t>(GetCurrentThreadId());
    s.start[s.ringIndex] = nowSeconds();
    s.value[s.ringIndex] = value;
    s.open = true;
}

void RenderProfiler::endSample(int ring) {
    if (!validRing(ring)) return;
    CpuSampleRing& s = cpu_samples_[ring];
    if (s.firstThreadId == 0) s.firstThreadId = static_cast<uint32_t>(GetCurrentThreadId());
    s.end[s.ringIndex] = nowSeconds();
    // Only the end of a sample moves to the next slot, wrapping after kRingSlots - 1, so a second
    // begin without an end overwrites the same slot.
    s.ringIndex = (s.ringIndex + 1) % kRingSlots;
    s.open = false;
}

void RenderProfiler::drawCpuSamples() {
    AbstractPrimitives* p = batcher();
    if (!p) return;
    // The earliest recorded start becomes the left edge at x = 100. A start of 0 is skipped as a
    // slot never used, and if no ring has a start, nothing is drawn.
    double t0 = 0.0;
    for (const CpuSampleRing& s : cpu_samples_) {
        for (double t : s.start) {
            if (t > 0.0 && (t0 == 0.0 || t < t0)) t0 = t;
        }
    }
    if (t0 == 0.0) return;
    struct Style {
        int ring;
        RGBA_float colour;
        float y;
    };
    const Style styles[] = {{1, RGBA_float(0, 1, 0, 1), 100},
                            {0, RGBA_float(0, 0.5f, 0, 1), 100},
                            {3, RGBA_float(1, 0, 0, 1), 116},
                            {2, RGBA_float(0.5f, 0, 0, 1), 116},
                            {4, RGBA_float(0, 0, 1, 1), 132}};
    // At this scale a sample of 10 ms is 50 pixels long.
    constexpr double kCpuPixelsPerSecond = 5000.0;
    for (int i = 0; i < kRingSlots; ++i) {
        for (const Style& st : styles) {
            const CpuSampleRing& s = cpu_samples_[st.ring];
            // A ring with a sample still running is left out as a whole, since its current slot
            // has a new start but no matching end.
            if (s.open) continue;
            p->drawLine2DAA(Point2D(static_cast<float>(100 + (s.start[i] - t0) * kCpuPixelsPerSecond), st.y),
                            Point2D(static_cast<float>(100 + (s.end[i] - t0) * kCpuPixelsPerSecond), st.y), kBarDepth,
                            14, st.colour, kFeather);
        }
    }
}
