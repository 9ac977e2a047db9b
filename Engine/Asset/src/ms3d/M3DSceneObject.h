// What the mesh scene culls and draws: a placed object with a type, two
// per-frame flags and the number of the grid cell it is filed in.
#pragma once

#include <cstdint>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"

class M3DInstance;

// The type shares a byte with two flags and gets the low six bits, so a new value must stay below
// 64 or it would be cut off.
enum M3DSceneObjectType : uint8_t {
    M3D_SCENE_OBJECT_INSTANCE = 0,
    M3D_SCENE_OBJECT_EFFECT_CONTAINER = 1,
    M3D_SCENE_OBJECT_LOD = 2,
};

enum M3DLODType : int32_t { M3D_LOD_NONE = 0, M3D_LOD_TYPE_1 = 1, M3D_LOD_TYPE_2 = 2 };

class M3DSceneObject : public Referenced {
public:
    // Reserves the top 16-bit value, which leaves 0 to 65534 for real cells.
    static constexpr uint16_t kNoGridCell = 0xFFFF;

    explicit M3DSceneObject(M3DSceneObjectType type);

    M3DSceneObjectType getType() const { return static_cast<M3DSceneObjectType>(bits_ & kTypeMask); }
    bool callUpdate() const { return (bits_ & kCallUpdate) != 0; }
    void setCallUpdate(bool on) { setBit(kCallUpdate, on); }
    bool hasMoved() const { return (bits_ & kHasMoved) != 0; }
    void setHasMoved(bool on) { setBit(kHasMoved, on); }
    uint16_t getGridID() const { return grid_id_; }
    // Stores the number only. The cell's own object list does not change here, so whoever files or
    // removes the object must keep both in step.
    void setGridID(uint16_t id) { grid_id_ = id; }

    virtual void update(double time, const char* caller) = 0;
    virtual void createRenderCommands(float nearDistance, float farDistance) = 0;
    virtual const AABB& getBound() const = 0;
    virtual float getLODDistanceNear() const = 0;
    virtual float getLODDistanceFar() const = 0;
    virtual M3DLODType getLODType() const { return M3D_LOD_NONE; }
    virtual bool isInvisible() const = 0;
    virtual void setInvisible(bool invisible) = 0;
    virtual bool wasCulled() const = 0;
    virtual bool raycast(const Ray& ray, Point3D& hit, Point3D& normal) = 0;
    virtual bool raycast(const Ray& ray) = 0;
    virtual const char* getName() const = 0;
    virtual void getM3DInstances(M3DInstance** out, int capacity, int& count, float nearDistance,
                                 float farDistance) = 0;

protected:
    // Protected, so an object ends through its reference count and not through a direct delete.
    ~M3DSceneObject() override = default;

private:
    // Bits 0 to 5 hold the type, bit 6 the update flag and bit 7 the moved flag. A new LOD object
    // holds 2 | 0x40 | 0x80 = 0xC2.
    static constexpr uint8_t kTypeMask = 0x3F;
    static constexpr uint8_t kCallUpdate = 0x40;
    static constexpr uint8_t kHasMoved = 0x80;

    void setBit(uint8_t bit, bool on) {
        // The operators work on int, hence the casts back to a byte. The other flag and the type
        // keep their bits.
        bits_ = on ? static_cast<uint8_t>(bits_ | bit) : static_cast<uint8_t>(bits_ & ~bit);
    }

    uint8_t bits_;
    uint16_t grid_id_ = kNoGridCell;
};
