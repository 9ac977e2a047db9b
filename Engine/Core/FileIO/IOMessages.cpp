/*
 * Keeps the write count and the two condition flags behind one lock, so reports and queries may
 * come from different threads. Begin and end apply the same device test, so a pair of calls with
 * one id leaves the count where it started.
 */
#include "FileIO/IOMessages.h"

IOMessages::IOMessages() : deviceMask_(3), writesInProgress_(0), deviceDisconnected_(false), diskFull_(false) {}

IOMessages::~IOMessages() = default;

void IOMessages::notifyBeginWrite(int device) {
    // With the mask at 3 the test comes down to the bit of value 2: device 3 counts (3 & 3 & 2 =
    // 2), device 1 does not (1 & 3 & 2 = 0).
    if (!countsDevice(device)) return;
    lock_.enter();
    writesInProgress_.fetch_add(1, std::memory_order_acq_rel);
    lock_.leave();
}

void IOMessages::notifyEndWrite(int device) {
    if (!countsDevice(device)) return;
    lock_.enter();
    writesInProgress_.fetch_sub(1, std::memory_order_acq_rel);
    lock_.leave();
}

void IOMessages::showDeviceDisconnected(bool disconnected) {
    lock_.enter();
    deviceDisconnected_ = disconnected;
    lock_.leave();
}

void IOMessages::showDiskFull(bool full) {
    lock_.enter();
    diskFull_ = full;
    lock_.leave();
}

bool IOMessages::showNoSave() {
    lock_.enter();
    lock_.leave();
    return true;
}

bool IOMessages::showOverwriteData() {
    lock_.enter();
    lock_.leave();
    return true;
}

IOMessages::NoSaveStatus IOMessages::queryNoSave() {
    lock_.enter();
    lock_.leave();
    return NOSAVE_NONE;
}

IOMessages::NoSaveStatus IOMessages::queryOverwriteData() {
    lock_.enter();
    lock_.leave();
    return NOSAVE_NONE;
}

bool IOMessages::isDeviceDisconnected() const {
    lock_.enter();
    bool value = deviceDisconnected_;
    lock_.leave();
    return value;
}

bool IOMessages::isDiskFull() const {
    lock_.enter();
    bool value = diskFull_;
    lock_.leave();
    return value;
}
