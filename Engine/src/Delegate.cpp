#include "Delegate.h"

Delegate::Delegate(const Delegate& other) { copyFrom(other); }

Delegate& Delegate::operator=(const Delegate& other) {
    if (this != &other) {
        deleteAll();
        copyFrom(other);
    }
    return *this;
}

Delegate::~Delegate() { deleteAll(); }

void Delegate::copyFrom(const Delegate& other) {
    callbacks_.reserve(other.callbacks_.size());
    for (ObjectCallbackInterface* cb : other.callbacks_) callbacks_.push_back(cb->clone());
}

void Delegate::deleteAll() {
    for (ObjectCallbackInterface* cb : callbacks_) delete cb;
    callbacks_.clear();
}

void Delegate::invoke(const char* text) {
    // By index: a callback may add to this delegate while it runs.
    for (size_t k = 0; k < callbacks_.size(); ++k) callbacks_[k]->invoke(text);
}

void Delegate::remove(void* object) {
    std::vector<ObjectCallbackInterface*> kept;
    for (ObjectCallbackInterface* cb : callbacks_) {
        if (cb->getObject() == object)
            delete cb;
        else
            kept.push_back(cb);
    }
    callbacks_.swap(kept);
}
