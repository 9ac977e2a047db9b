// A registry from which the game flow obtains the states an event needs: per
// event kind an ordered list of creators, each deciding whether it applies to
// a value and making its state. The factory owns its creators.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The state type is the caller's: the factory only collects what creators make.
template <class State>
class EventStateCreator {
public:
    explicit EventStateCreator(const std::string& name) : name_(name) {}
    virtual ~EventStateCreator() = default;
    const std::string& getName() const { return name_; }
    virtual bool appliesTo(int32_t value) const = 0;
    virtual State createState() = 0;

private:
    std::string name_;
};

template <class State>
class EventStateFactory {
public:
    typedef EventStateCreator<State> Creator;
    static constexpr int32_t kKindCount = 5;
    // The kind of no event: refused by every operation.
    static constexpr int32_t kKindNone = 5;

    EventStateFactory() = default;
    EventStateFactory(const EventStateFactory&) = delete;
    EventStateFactory& operator=(const EventStateFactory&) = delete;
    ~EventStateFactory() {
        for (std::vector<Creator*>& list : creators_) {
            for (Creator* creator : list) delete creator;
            list.clear();
        }
    }

    // False for a kind outside 0 to 4 or a creator listed under that kind already (the caller keeps it then).
    bool addCreator(int32_t kind, Creator* creator) {
        if (!validKind(kind) || !creator) return false;
        std::vector<Creator*>& list = creators_[static_cast<size_t>(kind)];
        for (Creator* listed : list) {
            if (listed == creator) return false;
        }
        list.push_back(creator);
        return true;
    }

    // Destroys the creator; false, destroying nothing, when it is not listed under that kind.
    bool removeCreator(int32_t kind, Creator* creator) {
        if (!validKind(kind)) return false;
        std::vector<Creator*>& list = creators_[static_cast<size_t>(kind)];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it != creator) continue;
            list.erase(it);
            delete creator;
            return true;
        }
        return false;
    }

    Creator* getCreatorByName(const std::string& name) const {
        for (const std::vector<Creator*>& list : creators_) {
            for (Creator* creator : list) {
                if (creator->getName() == name) return creator;
            }
        }
        return nullptr;
    }

    // Appends the states of every creator of the kind that applies to the value; out is not emptied.
    void createEventStates(std::vector<State>& out, int32_t kind, int32_t value);

    size_t getCreatorCount(int32_t kind) const {
        return validKind(kind) ? creators_[static_cast<size_t>(kind)].size() : 0;
    }

private:
    static bool validKind(int32_t kind) { return kind >= 0 && kind < kKindCount; }

    std::array<std::vector<Creator*>, kKindCount> creators_;
};

#include "Kernel/StopWatch.h"

template <class State>
void EventStateFactory<State>::createEventStates(std::vector<State>& out, int32_t kind, int32_t value) {
    StopWatch watch("EventStateFactory_createEventStates", __FILE__, __LINE__);
    if (!validKind(kind)) return;
    // A copy: a creator may register others while it makes its state.
    const std::vector<Creator*> list = creators_[static_cast<size_t>(kind)];
    for (Creator* creator : list) {
        if (creator->appliesTo(value)) out.push_back(creator->createState());
    }
}
