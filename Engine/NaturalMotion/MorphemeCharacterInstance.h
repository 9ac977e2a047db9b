// An animated character as the code attached to it sees it: named bones with
// their world poses, and the receivers of its hit and animation-event
// callbacks. The animation network itself is not run here; a caller (a test, a
// demo, later the network) sets the bone poses and plays the event track.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

// What a character reports when it is hit. Nothing in the particle code reacts to hits; the slots exist so that a
// receiver of both kinds of callback can be registered as one object.
class MorphemeOnHitInterface {
public:
    virtual ~MorphemeOnHitInterface() = default;
    virtual void onHitBegin() {}
    virtual void onHitBone(int32_t /*bone*/) {}
    virtual void onHitPosition(const Point3D& /*position*/) {}
    virtual bool onHitAccept() { return true; }
    virtual void onHitImpulse(const Point3D& /*impulse*/) {}
    virtual void onHitEnd() {}
    virtual bool onHitKeep() { return true; }
};

// An animation event: its track, its second identifier, its weight and its user data value.
class MorphemeOnEventInterface {
public:
    virtual ~MorphemeOnEventInterface() = default;
    virtual void onEvent(int32_t track, int32_t id, float weight, int32_t userData) = 0;
    virtual void onDurationEvent(int32_t track, int32_t id, float weight, int32_t userData, int32_t duration) = 0;
};

class MorphemeCharacterInstance {
public:
    // Appends a bone (or sets the pose of the one of that name); returns its index.
    int32_t setBone(const std::string& name, const matrix_t& pose) {
        const int32_t i = getBoneIndex(name);
        if (i >= 0) {
            bones_[static_cast<size_t>(i)].pose = pose;
            return i;
        }
        bones_.push_back({name, pose});
        return static_cast<int32_t>(bones_.size()) - 1;
    }
    // -1 for a name the character does not have.
    int32_t getBoneIndex(const std::string& name) const {
        for (size_t i = 0; i < bones_.size(); ++i) {
            if (bones_[i].name == name) return static_cast<int32_t>(i);
        }
        return -1;
    }
    // The identity for an index out of range.
    matrix_t getBonePose(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < bones_.size() ? bones_[static_cast<size_t>(index)].pose
                                                                        : matrix_t();
    }
    size_t getBoneCount() const { return bones_.size(); }
    // Empty for an index out of range.
    std::string getBoneName(size_t index) const { return index < bones_.size() ? bones_[index].name : std::string(); }

    void addOnHitCallback(MorphemeOnHitInterface* r) { addOnce(hit_receivers_, r); }
    void removeOnHitCallback(MorphemeOnHitInterface* r) { removeAll(hit_receivers_, r); }
    void addOnEventCallback(MorphemeOnEventInterface* r) { addOnce(event_receivers_, r); }
    void removeOnEventCallback(MorphemeOnEventInterface* r) { removeAll(event_receivers_, r); }
    size_t getOnHitCallbackCount() const { return hit_receivers_.size(); }
    size_t getOnEventCallbackCount() const { return event_receivers_.size(); }

    // Plays one event of the event track to every receiver (a copy of the list: a receiver may unregister).
    void fireEvent(int32_t track, int32_t id, float weight, int32_t userData) {
        const std::vector<MorphemeOnEventInterface*> receivers = event_receivers_;
        for (MorphemeOnEventInterface* r : receivers) r->onEvent(track, id, weight, userData);
    }
    void fireDurationEvent(int32_t track, int32_t id, float weight, int32_t userData, int32_t duration) {
        const std::vector<MorphemeOnEventInterface*> receivers = event_receivers_;
        for (MorphemeOnEventInterface* r : receivers) r->onDurationEvent(track, id, weight, userData, duration);
    }

private:
    struct Bone {
        std::string name;
        matrix_t pose;
    };
    template <class T>
    static void addOnce(std::vector<T*>& list, T* r) {
        if (r && std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
    }
    template <class T>
    static void removeAll(std::vector<T*>& list, T* r) {
        list.erase(std::remove(list.begin(), list.end(), r), list.end());
    }

    std::vector<Bone> bones_;
    std::vector<MorphemeOnHitInterface*> hit_receivers_;
    std::vector<MorphemeOnEventInterface*> event_receivers_;
};
