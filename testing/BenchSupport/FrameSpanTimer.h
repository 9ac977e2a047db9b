// Times a drawn frame's passes and spans from a finished GPU to a finished GPU: on the software rasteriser a
// timestamp query is taken as its command is queued, while the drawing waits for the next flush, so the
// profiler's queries put nearly all of the frame outside the passes. Each span keeps its own time, less the spans
// inside it; the time in no span is kept as "outside every span". The boundaries cost the rasteriser its overlap
// of queueing and drawing, so the frame takes longer here than without them.
#pragma once

#include <d3d9.h>
#include <d3d9_platform.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchSupport/CpuSeconds.h"
#include "Renderer/RenderProfiler.h"

class FrameSpanTimer : public FrameSpanObserver {
public:
    static constexpr const char* kOutside = "outside every span";

    explicit FrameSpanTimer(IDirect3DDevice9* device) : device_(device) {
        if (device) device->CreateQuery(D3DQUERYTYPE_EVENT, &fence_);
    }
    ~FrameSpanTimer() override {
        if (fence_) fence_->Release();
    }
    FrameSpanTimer(const FrameSpanTimer&) = delete;
    FrameSpanTimer& operator=(const FrameSpanTimer&) = delete;
    bool ok() const { return fence_ != nullptr; }

    void frameBegun() {
        finish();
        stack_.clear();
        active_ = true;
        mark_ = Clock::now();
        frame_begin_ = mark_;
        cpu_mark_ = processSeconds();
        thread_mark_ = threadSeconds();
        frame_cpu_begin_ = cpu_mark_;
        draw_mark_ = platform::d3d9::drawCount(device_);
    }
    void frameEnded() {
        boundary();
        active_ = false;
        stack_.clear();
        frame_seconds_.push_back(std::chrono::duration<double>(mark_ - frame_begin_).count());
        frame_cpu_seconds_.push_back(cpu_mark_ - frame_cpu_begin_);
        for (auto& [name, seconds] : open_frame_) frames_[name].push_back(seconds);
        for (auto& [name, seconds] : open_frame_cpu_) cpu_frames_[name].push_back(seconds);
        for (auto& [name, seconds] : open_frame_thread_) thread_frames_[name].push_back(seconds);
        for (auto& [name, draws] : open_frame_draws_) draw_frames_[name].push_back(draws);
        for (auto* lists : {&frames_, &cpu_frames_, &thread_frames_, &draw_frames_})
            for (auto& [name, list] : *lists)
                if (list.size() < frame_seconds_.size()) list.push_back(0.0);
        open_frame_.clear();
        open_frame_cpu_.clear();
        open_frame_thread_.clear();
        open_frame_draws_.clear();
    }
    void spanBegun(const char* name) override {
        if (!active_) return;
        boundary();
        stack_.emplace_back(name);
    }
    void spanEnded(const char* name) override {
        if (!active_) return;
        // An end without its begin (a pass closed twice) is no boundary.
        const auto open = std::find(stack_.rbegin(), stack_.rend(), name);
        if (open == stack_.rend()) return;
        boundary();
        stack_.erase(std::prev(open.base()), stack_.end());
    }
    // Each span's own milliseconds a frame, median over the frames, and the frame's.
    std::map<std::string, double> medianMs() const { return mediansOf(frames_, 1e3); }
    // The processor time of every thread in each span (the rasteriser's too), median milliseconds a frame: the
    // steadier figure on a shared machine.
    std::map<std::string, double> medianCpuMs() const { return mediansOf(cpu_frames_, 1e3); }
    // The calling thread's own processor time in each span (the engine's side of the draws, without the
    // rasteriser's threads), median milliseconds a frame.
    std::map<std::string, double> medianThreadMs() const { return mediansOf(thread_frames_, 1e3); }
    // The device's draws in each span, median a frame.
    std::map<std::string, double> medianDraws() const { return mediansOf(draw_frames_, 1.0); }
    double frameMedianMs() const { return medianOf(frame_seconds_) * 1e3; }
    double frameMedianCpuMs() const { return medianOf(frame_cpu_seconds_) * 1e3; }
    size_t frames() const { return frame_seconds_.size(); }

    // The table, costliest span first by processor time, to stderr under its title.
    void print(const char* title) const {
        const std::map<std::string, double> wall = medianMs(), cpu = medianCpuMs(), own = medianThreadMs(),
                                            draws = medianDraws();
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& [name, ms] : cpu) rows.emplace_back(ms, name);
        std::sort(rows.rbegin(), rows.rend());
        std::fprintf(stderr, "%s (median of %zu frames; the frame %.3f ms, %.3f ms of processor time):\n", title,
                     frames(), frameMedianMs(), frameMedianCpuMs());
        std::fprintf(stderr, "  %-44s %9s %9s %9s %9s %6s\n", "span", "ms", "cpu ms", "cpu share", "own cpu", "draws");
        const double whole = frameMedianCpuMs();
        for (const auto& [ms, name] : rows) {
            std::fprintf(stderr, "  %-44s %9.3f %9.3f %8.1f%% %9.3f %6.0f\n", name.c_str(), wall.at(name), ms,
                         whole > 0.0 ? 100.0 * ms / whole : 0.0, own.at(name), draws.at(name));
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    static double processSeconds() { return bench_support::processSeconds(); }
    static double threadSeconds() { return bench_support::threadSeconds(); }
    static double medianOf(std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static std::map<std::string, double> mediansOf(const std::map<std::string, std::vector<double>>& lists,
                                                   double scale) {
        std::map<std::string, double> out;
        for (const auto& [name, list] : lists) out[name] = medianOf(list) * scale;
        return out;
    }
    void finish() {
        if (!fence_ || FAILED(fence_->Issue(D3DISSUE_END))) return;
        // Polled with a pause: a spinning wait would count as the calling thread's processor time.
        while (fence_->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    void boundary() {
        if (!active_) return;
        finish();
        const Clock::time_point now = Clock::now();
        const double cpu = processSeconds();
        const double thread = threadSeconds();
        const UINT draws = platform::d3d9::drawCount(device_);
        const std::string name = stack_.empty() ? std::string(kOutside) : stack_.back();
        open_frame_[name] += std::chrono::duration<double>(now - mark_).count();
        open_frame_cpu_[name] += cpu - cpu_mark_;
        open_frame_thread_[name] += thread - thread_mark_;
        open_frame_draws_[name] += double(draws - draw_mark_);
        mark_ = now;
        cpu_mark_ = cpu;
        thread_mark_ = thread;
        draw_mark_ = draws;
    }

    IDirect3DDevice9* device_ = nullptr;
    IDirect3DQuery9* fence_ = nullptr;
    bool active_ = false;
    double cpu_mark_ = 0.0, thread_mark_ = 0.0, frame_cpu_begin_ = 0.0;
    UINT draw_mark_ = 0;
    std::map<std::string, double> open_frame_, open_frame_cpu_, open_frame_thread_, open_frame_draws_;
    std::map<std::string, std::vector<double>> frames_, cpu_frames_, thread_frames_, draw_frames_;
    std::vector<std::string> stack_;
    Clock::time_point mark_, frame_begin_;
    std::vector<double> frame_seconds_, frame_cpu_seconds_;
};
