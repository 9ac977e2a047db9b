// The platform's thread services behind the engine's Thread functions; the
// program entry installs one before anything starts a thread. Every call goes
// to the Win32 layer as it is, as the kernel's forwarding interface does.
#pragma once

#include "Kernel/Win32ThreadOS.h"

class NativeThreadOS final : public Win32ThreadOS {};
