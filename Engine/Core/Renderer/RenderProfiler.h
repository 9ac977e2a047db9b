// Times the render passes of one frame in thirty on the GPU with timestamp
// queries, and shows the frame rate, the load and a bar per pass. Also keeps
// rings of CPU time samples of the render and particle threads.
#pragma once

#include <cstdint>

#include "Kernel/ref_ptr.h"
#include "Renderer/Query.h"

// Told of every pass and named span as the frame opens and closes it, measured frame or not: a benchmark can
// finish the GPU at each boundary and so time what lies between on a device whose timestamps are taken as the
// commands are queued. Spans nest; names live for the call only.
class FrameSpanObserver {
public:
    virtual ~FrameSpanObserver() = default;
    virtual void spanBegun(const char* name) = 0;
    virtual void spanEnded(const char* name) = 0;
};

class RenderProfiler {
public:
    enum Pass : int {
        PS_FULLFRAME = 0,
        PS_SHADOWMAP,
        PS_FORWARD_PASS,
        PS_LIGHTING_PASS,
        PS_PARTICLES,
        PS_TERRAIN_HF_CACHE,
        PS_TERRAIN_COL_CACHE,
        PS_POSTEFFECTS,
        PS_PRIMITIVES,
        PS_PROFILER_TWEAKER,
        PS_UI,
        PS_COUNT
    };
    static constexpr int kRings = 5;
    static constexpr int kRingSlots = 8;
    // One frame in this many is timed.
    static constexpr unsigned kMeasureEvery = 30;
    // Pixels per second of GPU time: a 1/60 s frame is 640 pixels.
    static constexpr double kPixelsPerSecond = 38400.0;

    struct PassTiming {
        ref_ptr<Query> beginQuery;
        ref_ptr<Query> endQuery;
        int state = 0;
        double beginTime = 0.0;
        double endTime = 0.0;
    };
    struct CpuSampleRing {
        double start[kRingSlots] = {};
        double end[kRingSlots] = {};
        int value[kRingSlots] = {};
        int ringIndex = 0;
        uint32_t firstThreadId = 0;
        bool open = false;
    };

    RenderProfiler();
    ~RenderProfiler();
    RenderProfiler(const RenderProfiler&) = delete;
    RenderProfiler& operator=(const RenderProfiler&) = delete;

    static RenderProfiler* instance() { return instance_; }

    void createQueries();
    void beginPass(int pass);
    void endPass(int pass);
    // A span finer than the passes, seen by the observer only (no GPU query): a post effect, a clear, the copy to
    // the screen. Without a profiler or an observer it costs a test.
    static void beginSpan(const char* name);
    static void endSpan(const char* name);
    void setSpanObserver(FrameSpanObserver* observer) { span_observer_ = observer; }
    // currentFrame: the engine's frame counter.
    void endFrame(unsigned currentFrame);
    // The engine's hardware frame time in milliseconds.
    void setCpuFrameTime(double hwFrameTimeMs);
    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    bool isMeasuring() const { return measuring_; }
    static const char* getPassName(int pass);
    double getPassDuration(int pass) const;
    void beginSample(int ring, int value);
    void endSample(int ring);
    void drawCpuSamples();

    const PassTiming& passTiming(int pass) const { return passes_[pass]; }
    const CpuSampleRing& ring(int r) const { return cpu_samples_[r]; }
    // The frame rate and load line as drawn; 0 stands for a time that is not known.
    static int framesPerSecond(double gpuFrame);
    static int loadPercent(double gpuFrame, double cpuFrameTime);

private:
    void draw(unsigned currentFrame);
    void collectResults();

    static RenderProfiler* instance_;

    ref_ptr<Query> frequency_query_;
    PassTiming passes_[PS_COUNT];
    CpuSampleRing cpu_samples_[kRings];
    bool measuring_ = false;
    double cpu_frame_time_ = 1.0;
    bool visible_ = false;
    FrameSpanObserver* span_observer_ = nullptr;
};

// A span from its construction to the end of its scope.
class ScopedFrameSpan {
public:
    explicit ScopedFrameSpan(const char* name) : name_(name) { RenderProfiler::beginSpan(name_); }
    ~ScopedFrameSpan() { RenderProfiler::endSpan(name_); }
    ScopedFrameSpan(const ScopedFrameSpan&) = delete;
    ScopedFrameSpan& operator=(const ScopedFrameSpan&) = delete;

private:
    const char* name_;
};

// The name the frame's render passes are timed under where they are opened and closed.
using FrameProfiler = RenderProfiler;
