/*
 * Keeps a list of owned callbacks that may change while it is being called. At invoke depth 0 a
 * removal deletes at once; deeper, the slot is emptied and the callback waits in retired_ until
 * the outermost invoke compacts the list.
 */
#include "Delegate.h"

#include <algorithm>

Delegate::Delegate(const Delegate& other) { copyFrom(other); }

Delegate& Delegate::operator=(const Delegate& other) {
    // Without this test, self-assignment would delete the callbacks it is about to clone.
    if (this != &other) {
        deleteAll();
        copyFrom(other);
    }
    return *this;
}

Delegate::~Delegate() { deleteAll(); }

void Delegate::copyFrom(const Delegate& other) {
    callbacks_.reserve(other.callbacks_.size());
    for (ObjectCallbackInterface* cb : other.callbacks_) {
        // Slots emptied during the other delegate's invoke are skipped, so the copy has no gaps.
        if (cb) callbacks_.push_back(cb->clone());
    }
}

void Delegate::deleteAll() {
    for (size_t k = 0; k < callbacks_.size(); ++k) discard(k);
    compact();
}

void Delegate::discard(size_t k) {
    ObjectCallbackInterface* cb = callbacks_[k];
    if (!cb) return;
    if (invokeDepth_ > 0) {
        callbacks_[k] = nullptr;
        retired_.push_back(cb);
    } else {
        delete cb;
        callbacks_[k] = nullptr;
    }
}

void Delegate::compact() {
    if (invokeDepth_ > 0) return;
    std::erase(callbacks_, nullptr);
    for (ObjectCallbackInterface* cb : retired_) delete cb;
    retired_.clear();
}

size_t Delegate::size() const {
    // Emptied slots do not count: three slots with one emptied give 2.
    return callbacks_.size() - static_cast<size_t>(std::count(callbacks_.begin(), callbacks_.end(), nullptr));
}

void Delegate::invoke(const char* text) {
    // Slots keep their places until the outermost invoke ends, so indices stay valid; callbacks added meanwhile
    // lie beyond the count taken here.
    const size_t count = callbacks_.size();
    ++invokeDepth_;
    for (size_t k = 0; k < count; ++k) {
        if (ObjectCallbackInterface* cb = callbacks_[k]) cb->invoke(text);
    }
    --invokeDepth_;
    compact();
}

void Delegate::remove(void* object) {
    for (size_t k = 0; k < callbacks_.size(); ++k) {
        if (callbacks_[k] && callbacks_[k]->getObject() == object) discard(k);
    }
    compact();
}
