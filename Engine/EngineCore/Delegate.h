// Multicast callbacks bound to objects and their members taking two texts,
// used by console commands and network events. A delegate never references
// the bound objects: remove them (remove) before they go away.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class ObjectCallbackInterface {
public:
    explicit ObjectCallbackInterface(void* object) : object_(object) {}
    virtual ~ObjectCallbackInterface() = default;
    virtual void invoke(const char* text) = 0;
    // A new callback owned by the caller.
    virtual ObjectCallbackInterface* clone() = 0;
    void* getObject() const { return object_; }

protected:
    void* object_;
};

template <class T>
class ObjectCallback : public ObjectCallbackInterface {
public:
    typedef void (T::*Member)(const char*, const char*);

    ObjectCallback(T* object, Member member, const char* second = nullptr)
        : ObjectCallbackInterface(object), member_(member), second_(second) {}

    void invoke(const char* text) override { std::invoke(member_, static_cast<T*>(object_), text, second_); }
    ObjectCallbackInterface* clone() override { return new ObjectCallback<T>(static_cast<T*>(object_), member_); }

private:
    Member member_;
    const char* second_;
};

class Delegate {
public:
    Delegate() = default;
    template <class T>
    Delegate(T* object, void (T::*member)(const char*, const char*)) {
        add(object, member);
    }
    Delegate(const Delegate& other);
    Delegate& operator=(const Delegate& other);
    ~Delegate();

    template <class T>
    void add(T* object, void (T::*member)(const char*, const char*)) {
        callbacks_.push_back(new ObjectCallback<T>(object, member));
    }
    // Calls, in the order added, every callback held when the call began that is still held when its turn
    // comes; callbacks may add and remove callbacks (themselves included) while they run.
    void invoke(const char* text);
    // Drops every callback bound to the object, keeping the others' order.
    void remove(void* object);
    size_t size() const;

private:
    void copyFrom(const Delegate& other);
    void deleteAll();
    // Deletes the callback in slot k; while an invoke runs the slot is only emptied, since the callback may be
    // the one running, and the slot is dropped when the outermost invoke ends.
    void discard(size_t k);
    void compact();

    std::vector<ObjectCallbackInterface*> callbacks_;
    std::vector<ObjectCallbackInterface*> retired_;
    int invokeDepth_ = 0;
};
