#include "Scene/MessageEngine.h"

#include <atomic>
#include <vector>

#include "Kernel/Log.h"

namespace {
std::atomic<MessageEngine*> g_messageEngine{nullptr};

}

MessageEngine* msgAccess() { return g_messageEngine.load(); }

MessageEngine::MessageEngine() { g_messageEngine.store(this); }

MessageEngine::~MessageEngine() {
    MessageEngine* self = this;
    g_messageEngine.compare_exchange_strong(self, nullptr);
}

void MessageEngine::addSubscriber(MessageSubscriber* subscriber) {
    if (!subscriber) {
        // Kept, it would be called with every message delivered.
        LOG_ERROR(Log::NO_NAME, "MessageEngine::addSubscriber called without a subscriber");
        return;
    }
    CriticalSectionLock lock(lock_);
    subscribers_.push_back(subscriber);
    subscribers_.unique();
}

void MessageEngine::removeSubscriber(MessageSubscriber* subscriber) {
    CriticalSectionLock lock(lock_);
    subscribers_.remove(subscriber);
}

void MessageEngine::sendMessage(GSMessage* message, bool immediate) {
    if (!message) {
        LOG_ERROR(Log::NO_NAME, "MessageEngine::sendMessage called without a message");
        return;
    }
    CriticalSectionLock lock(lock_);
    if (immediate) {
        // Held during delivery, so a subscriber that takes its own reference
        // keeps a live message; released here when nobody did.
        ref_ptr<GSMessage> held(message);
        broadcast(message);
    } else {
        queue_.push_back(ref_ptr<GSMessage>(message));
    }
}

void MessageEngine::dispatch() {
    CriticalSectionLock lock(lock_);
    std::list<ref_ptr<GSMessage>> batch(queue_);
    queue_.clear();
    for (const ref_ptr<GSMessage>& message : batch) {
        broadcast(message.get());
    }
    batch.clear();
}

size_t MessageEngine::queuedMessageCount() {
    CriticalSectionLock lock(lock_);
    return queue_.size();
}

void MessageEngine::broadcast(GSMessage* message) {
    // A snapshot per message: subscribers may add or remove themselves (or
    // others) while it is delivered.
    const std::vector<MessageSubscriber*> snapshot(subscribers_.begin(), subscribers_.end());
    for (MessageSubscriber* subscriber : snapshot) {
        subscriber->onMessage(message);
    }
}
