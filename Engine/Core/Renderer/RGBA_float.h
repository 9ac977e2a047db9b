// The renderer's colours are the kernel's one colour type.
#pragma once

#include "Kernel/RGBA_float.h"
