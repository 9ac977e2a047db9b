/*
 * Hides the target's class behind one virtual dispatch, so listeners for different classes can be
 * held and called alike.
 */
#pragma once

#include <string>
#include <vector>

#include "GUI/ScaleformArgument.h"

// Binds one callback name of a movie to a member function of one HUD.
class ExternalInterfaceListenerBase {
public:
    virtual void dispatch(const std::string& name, const std::vector<ScaleformValue>& arguments) = 0;
    virtual ~ExternalInterfaceListenerBase() {}
};

template <class T>
class ExternalInterfaceListener : public ExternalInterfaceListenerBase {
public:
    using Handler = void (T::*)(const std::string&, const std::vector<ScaleformValue>&);
    ExternalInterfaceListener(const std::string& name, T* target, Handler handler)
        : name_(name), target_(target), handler_(handler) {}
    // Does not compare name with name_; choosing the listener is up to the caller.
    void dispatch(const std::string& name, const std::vector<ScaleformValue>& arguments) override {
        (target_->*handler_)(name, arguments);
    }

private:
    std::string name_;
    // Not owned; it must be non-null and outlive the listener's last dispatch.
    T* target_;
    Handler handler_;
};
