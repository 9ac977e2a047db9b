/*
 * Packs a new object's type into one byte with both flags set, so it starts as moved and due for
 * updates.
 */
#include "Asset/ms3d/M3DSceneObject.h"

M3DSceneObject::M3DSceneObject(M3DSceneObjectType type)
    : bits_(static_cast<uint8_t>((type & kTypeMask) | kCallUpdate | kHasMoved)) {}
