// Window effects: an effect is a set of parallel timelines, a timeline a queue
// of atoms played one after another; atoms modify the drawing parameters on
// top of the parameter stack that the renderers read.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Kernel/matrix_t.h"

namespace Rodad {
namespace FX {

class EffectParams {
public:
    virtual ~EffectParams() = default;
    matrix_t matrix;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
    // 1 untransformed, 2 once an atom has applied a transformation.
    int32_t mode = 1;
};

class EffectInterface {
public:
    EffectInterface(const std::string& name, bool finished) : name_(name), finished_(finished) {}
    EffectInterface(const EffectInterface&) = default;
    EffectInterface& operator=(const EffectInterface&) = delete;
    virtual ~EffectInterface() = default;
    virtual EffectInterface* clone() const = 0;
    // time in seconds.
    virtual void update(float time, EffectParams& params) = 0;

    const std::string& name() const { return name_; }
    bool finished() const { return finished_; }
    void setFinished(bool finished) { finished_ = finished; }

protected:
    std::string name_;
    bool finished_;
};

class EffectCombinable : public EffectInterface {
public:
    using EffectInterface::EffectInterface;
};

class EffectTimeline : public EffectInterface {
public:
    explicit EffectTimeline(const std::string& name) : EffectInterface(name, true) {}
    EffectTimeline(const EffectTimeline& other);
    ~EffectTimeline() override;
    EffectInterface* clone() const override { return new EffectTimeline(*this); }
    void update(float time, EffectParams& params) override;
    bool addAtom(EffectCombinable* atom);
    size_t atomCount() const { return atoms_.size(); }

private:
    std::list<EffectCombinable*> atoms_;
};

class Effect : public EffectCombinable {
public:
    // Nothing to play yet: finished until an atom is added.
    explicit Effect(const std::string& name) : EffectCombinable(name, true) {}
    Effect(const Effect& other);
    ~Effect() override;
    EffectInterface* clone() const override { return new Effect(*this); }
    void update(float time, EffectParams& params) override;
    bool addTimeline(const std::string& name);
    bool addAtom(EffectCombinable* atom);
    size_t timelineCount() const { return timelines_.size(); }
    const EffectTimeline* timeline(size_t i) const;

private:
    std::list<EffectTimeline*> timelines_;
};

class EffectParamsStack {
public:
    EffectParamsStack() {
        stack_.reserve(10);
        stack_.emplace_back();
    }
    virtual ~EffectParamsStack() = default;
    static void create();
    static void destroy();
    static EffectParamsStack* getInstance();

    void push() { stack_.push_back(stack_.empty() ? EffectParams() : stack_.back()); }
    void pop() {
        if (!stack_.empty()) stack_.pop_back();
    }
    // An emptied stack gets a default set again rather than reading past its end.
    EffectParams& top() {
        if (stack_.empty()) stack_.emplace_back();
        return stack_.back();
    }
    size_t size() const { return stack_.size(); }

private:
    std::vector<EffectParams> stack_;
};

class EffectRegistry {
public:
    EffectRegistry() = default;
    EffectRegistry(const EffectRegistry&) = delete;
    EffectRegistry& operator=(const EffectRegistry&) = delete;
    virtual ~EffectRegistry();
    static void create();
    static void destroy();
    static EffectRegistry* getInstance();

    // Takes the prototype; false for an empty name (the caller keeps it) or a
    // name that replaced an older prototype.
    bool registerEffect(EffectInterface* prototype);
    // A fresh copy owned by the caller, or null.
    EffectInterface* createEffect(const std::string& name) const;

private:
    std::map<std::string, EffectInterface*> prototypes_;
};

}  // namespace FX
}  // namespace Rodad
