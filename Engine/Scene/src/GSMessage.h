// Base of every engine message. Messages carry no type code: a subscriber
// recognises a message by its exact class (typeid) and ignores all others.
#pragma once

#include "Kernel/Referenced.h"

class GSMessage : public Referenced {
public:
    ~GSMessage() override = default;
};
