/*
 * Gives PhysX its memory, sends its errors to the log and passes its contact and trigger events to
 * the engine. The event objects hold no state beyond the engine pointer, which must outlive them.
 */
#include "Physic/PhysicCallbacks.h"

#include <cstdlib>

#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"

namespace {
constexpr size_t kPhysicsAlignment = 16;
}

void* MyDefaultAllocator::allocate(size_t size, const char*, const char*, int) {
    // aligned_alloc wants a multiple of the alignment: 20 bytes become 32, and a request for 0
    // still gets 16.
    const size_t rounded = (size + kPhysicsAlignment - 1) / kPhysicsAlignment * kPhysicsAlignment;
    return std::aligned_alloc(kPhysicsAlignment, rounded == 0 ? kPhysicsAlignment : rounded);
}

void MyDefaultAllocator::deallocate(void* ptr) { std::free(ptr); }

void MyPxErrorCallback::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) {
    const std::string text = message ? message : "";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the text is compared, so the same message from another place counts as a repeat. A
        // different message restarts the count.
        if (text == last_) {
            ++suppressed_;
            return;
        }
        last_ = text;
        suppressed_ = 0;
    }
    // Logged after the lock is released, so other reporting threads do not wait for the log.
    LOG_ERROR(Log::PHYSX, "PhysX error " + std::to_string(static_cast<int>(code)) + ": " + text + " (" +
                              (file ? file : "") + ":" + std::to_string(line) + ")");
}

std::string MyPxErrorCallback::getLastMessage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

int MyPxErrorCallback::getSuppressedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suppressed_;
}

MyPxErrorCallback& physicErrorCallback() {
    static MyPxErrorCallback callback;
    return callback;
}

void MyPxSimulationEventCallback::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                                            physx::PxU32 count) {
    engine_->OnContact(header, pairs, count);
}

void MyPxSimulationEventCallback::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) {
    engine_->OnTrigger(pairs, count);
}

void MyPxContactModifyCallback::onContactModify(physx::PxContactModifyPair* const pairs, physx::PxU32 count) {
    engine_->OnContactModify(pairs, count);
}

// Contacts from continuous collision detection take the same engine path as ordinary ones.
void MyPxCCDContactModifyCallback::onCCDContactModify(physx::PxContactModifyPair* const pairs, physx::PxU32 count) {
    engine_->OnContactModify(pairs, count);
}
