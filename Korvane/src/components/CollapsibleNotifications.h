// The engine messages a collapsible posts: one when it collapses, one when
// it stands again. Both are queued for the next dispatch.
#pragma once

#include <cstdint>

#include "Scene/GSMessage.h"

class Collapsible;

class CollapsibleKillNotification : public GSMessage {
public:
    CollapsibleKillNotification(int32_t index, Collapsible* collapsible) : index_(index), collapsible_(collapsible) {}

    int32_t index_;
    // Not owned; the collapsible may be gone by the time the message is read.
    Collapsible* collapsible_;
};

class CollapsibleResetNotification : public GSMessage {
public:
    explicit CollapsibleResetNotification(int32_t index) : index_(index) {}

    int32_t index_;
};
