// The light sources the deferred renderer draws. A light tells where it is and
// how far it reaches, how much light it gives at a point (CPU side), which
// four-float records it hands to the light shaders, and how its intensity
// pulses over time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Renderer/RGBA_float.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class LightScene;

// The shadow projection of a spot light (or the sun): three matrices and the
// spot-light shadow map assigned to it, -1 for none.
struct LightShadowData {
    matrix_t projection_;
    matrix_t view_pose_;
    matrix_t texture_matrix_;
    int32_t shadow_map_index_ = -1;
};

// The intensity curve of one light, with a phase drawn once so that lights
// sharing a curve do not pulse in step.
class LightAnimation {
public:
    // A plain integer, so any number can be stored; those without a curve give a steady intensity
    // of 1.
    typedef uint32_t AnimType;
    // Counts type 0, which means no animation, along with the curves 1 to 18.
    static constexpr AnimType kNumAnimTypes = 19;
    // The generator of phases and of the random curves: the C runtime's
    // (0 to 32767) unless replaced; null puts it back.
    typedef int (*RandomSource)();
    static void setRandomSource(RandomSource source);

    explicit LightAnimation(AnimType type);
    // Takes the phase as given and draws nothing, which makes the sine and pulse curves
    // repeatable.
    LightAnimation(AnimType type, float phase) : type_(type), phase_(phase) {}

    AnimType getType() const { return type_; }
    // Leaves the phase alone, so the new curve continues with the offset of the old one.
    void setType(AnimType type) { type_ = type; }
    float getPhase() const { return phase_; }
    // Read at the light scene's animation clock.
    float getIntensity() const;
    // The same curve at a given clock (milliseconds).
    float getIntensityAt(float clockMs) const;

private:
    AnimType type_;
    // A fraction of a full turn, 0 to 1 when drawn: 0.25 starts a sine curve a quarter turn in, at
    // its peak.
    float phase_;
};

// The interface through which lights of all kinds are lit, drawn and packed. Destructors are
// protected or private down the hierarchy, so a light cannot be a local variable or be deleted
// from outside; it is created with new and lives by its reference count.
class Light : public Referenced {
public:
    // The numbers leave the program's types: toMatrix stores them as floats, so existing values
    // must keep their place and a new type goes before LT_NUM_TYPES.
    enum LightType : int32_t {
        LT_POINT = 0,
        LT_SPOT = 1,
        LT_DIRECTIONAL = 2,
        LT_HEMISPHERE = 3,
        LT_AMBIENT_BLOB = 4,
        LT_CYLINDER = 5,
        LT_AMBIENT_BLOB_CYLINDER = 6,
        LT_VOLUME_POINT = 7,
        LT_LIGHT_PROBE = 8,
        LT_NUM_TYPES = 9,
    };
    // Which row of a pose is the light's direction.
    enum eOrientationAxis : int32_t { AXIS_SIDEWAYS = 0, AXIS_UPWARD = 1, AXIS_FORWARD = 2 };

    virtual LightType getType() const = 0;
    // A reference into the light, as are position and colour: it follows later changes and ends
    // with the light.
    virtual const AABB& getBound() const = 0;
    virtual float getFarDistance() const = 0;
    virtual bool contains(const Point3D& p) const = 0;
    virtual const Point3D& getPosition() const = 0;
    virtual const Point3D& getColor() const = 0;
    virtual void setColor(const Point3D& colour) = 0;
    // Makes pending moves take effect. It matters for lights that keep a pending pose; the others
    // implement it empty because their setters act at once.
    virtual void commitChanges() = 0;
    // Uses the plain colour, and a disabled light still answers; a caller that wants only lights
    // that are on has to ask isEnabled.
    virtual Point3D getLighting(const Point3D& position, const Point3D& normal) const = 0;
    virtual Point3D getLighting(const Point3D& position) const = 0;
    virtual void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const = 0;
    virtual bool isEnabled() const { return true; }
    // Ignored here, so a light that does not override it stays enabled.
    virtual void setEnabled(bool) {}
    virtual bool isDynamic() const { return false; }
    virtual matrix_t toMatrix() const = 0;
    // Appends to the records without clearing them. How many are added depends on the type: two
    // for a point light, five for a cylinder.
    virtual void insertLightData(std::vector<Point4D>& records, bool cameraInside) = 0;
    // The colour that goes into the records; without an animation it equals getColor.
    virtual Point3D getColorIntensity() const { return getColor(); }
    virtual void setLightIntensityAnimation(LightAnimation::AnimType) {}

    // The direction, up and side vectors a pose gives for an axis; zero up and
    // side vectors (and the direction left as it was) for an unknown axis.
    static void poseVectors(const matrix_t& pose, eOrientationAxis axis, Point3D& direction, Point3D& up,
                            Point3D& side);
    // The three rows of a frame whose axis row is d, world up being +Y.
    static void buildPoseFromDirection(matrix_t& pose, const Point3D& d, eOrientationAxis axis);

protected:
    ~Light() override = default;

    // The falloff every point-shaped light shares: C (1 - d / R), times the
    // cosine toward the light when a normal is given.
    static Point3D radialLighting(const Point3D& lightPos, float radius, const Point3D& colour, const Point3D& p,
                                  const Point3D* normal);

private:
    // Lets the scene reach setDynamic, which is private. Friendship is not inherited, so the scene
    // has to call it through a Light, not through a derived class.
    friend class LightScene;
    virtual void setDynamic(bool) {}
};

// Adds the state that the concrete lights share: on or off, static or dynamic, and an optional
// intensity curve. It only stores the first two; the derived lights act on them.
class AnimatedLight : public Light {
public:
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool isDynamic() const override { return dynamic_; }
    Point3D getColorIntensity() const override;
    void setLightIntensityAnimation(LightAnimation::AnimType type) override;
    LightAnimation::AnimType getLightIntensityAnimation() const { return animation_ ? animation_->getType() : 0; }
    // Null while the light is steady. The light owns the object, and setting type 0 destroys it,
    // so the pointer must not be kept.
    const LightAnimation* getAnimation() const { return animation_.get(); }

protected:
    ~AnimatedLight() override = default;

private:
    // Only sets the flag. A move still pending when a light turns static waits for the next pose
    // setter or commitChanges.
    void setDynamic(bool dynamic) override { dynamic_ = dynamic; }

    bool enabled_ = true;
    bool dynamic_ = false;
    // Null means steady; type 0 is expressed by having no object at all.
    std::unique_ptr<LightAnimation> animation_;
};

// A sphere of light. The position, radius and bound belong together, which is why the setters
// rebuild the box.
class PointLight : public AnimatedLight {
public:
    PointLight(const Point3D& position, float radius, const Point3D& colour, bool useSpecular);

    LightType getType() const override { return LT_POINT; }
    const AABB& getBound() const override { return bound_; }
    float getFarDistance() const override { return radius_; }
    bool contains(const Point3D& p) const override;
    const Point3D& getPosition() const override { return position_; }
    const Point3D& getColor() const override { return colour_; }
    void setColor(const Point3D& colour) override { colour_ = colour; }
    // Nothing is ever pending: the setters act at once, even on a dynamic light.
    void commitChanges() override {}
    Point3D getLighting(const Point3D& position, const Point3D& normal) const override;
    Point3D getLighting(const Point3D& position) const override;
    void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const override;
    matrix_t toMatrix() const override;
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;

    void setPosition(const Point3D& position);
    void setRadius(float radius);
    float getRadius() const { return radius_; }
    void setSpecularUse(bool use) { specular_ = use; }
    bool useSpecular() const { return specular_; }
    // The camera light is moved by the deferred renderer, whose bound is its own.
    void setBound(const AABB& bound) { bound_ = bound; }

protected:
    ~PointLight() override = default;

    Point3D position_;
    float radius_;
    Point3D colour_;
    bool specular_;
    // Normally the cube around the sphere. A box given to setBound lasts until the next
    // setPosition or setRadius, which compute it again.
    AABB bound_;
};

// A point light with a density, which it adds to the matrix and as an extra record. CPU lighting,
// bound and containment remain those of the point light.
class VolumePointLight : public PointLight {
public:
    VolumePointLight(const Point3D& position, float radius, const Point3D& colour, bool useSpecular, float density);

    LightType getType() const override { return LT_VOLUME_POINT; }
    matrix_t toMatrix() const override;
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;
    void setDensity(float density) { density_ = density; }
    float getDensity() const { return density_; }

private:
    ~VolumePointLight() override = default;

    float density_;
};

// Lights the scene evenly from one direction, with no falloff and no place of its own. It also
// owns the shadow projection data, created with the light.
class DirectionalLight : public AnimatedLight {
public:
    DirectionalLight(const Point3D& direction, const Point3D& colour);

    // Stands in for a radius, which this light does not have.
    static constexpr float kFarDistance = 3000.0f;

    LightType getType() const override { return LT_DIRECTIONAL; }
    const AABB& getBound() const override { return bound_; }
    float getFarDistance() const override { return kFarDistance; }
    // Decided by the bound alone, whatever the direction or far distance.
    bool contains(const Point3D& p) const override { return bound_.Contains(p); }
    // A directional light has no place: its position is its direction.
    const Point3D& getPosition() const override { return direction_; }
    const Point3D& getColor() const override { return colour_; }
    void setColor(const Point3D& colour) override { colour_ = colour; }
    void commitChanges() override {}
    Point3D getLighting(const Point3D& position, const Point3D& normal) const override;
    // With no normal to weigh by, the full colour is returned everywhere.
    Point3D getLighting(const Point3D&) const override { return colour_; }
    void debugDraw(const RGBA_float&, const RGBA_float&, const RGBA_float&) const override {}
    matrix_t toMatrix() const override;
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;

    const Point3D& getDirection() const { return direction_; }
    // Stored as given. The lighting takes its dot product with the normal as the cosine, so the
    // vector should have unit length.
    void setDirection(const Point3D& direction) { direction_ = direction; }
    // Never null, and owned by the light: callers may fill it in but must not delete it or keep it
    // longer than the light.
    LightShadowData* getShadowInformation() const { return shadow_.get(); }

private:
    ~DirectionalLight() override = default;

    // Points from the surface toward the light.
    Point3D direction_;
    Point3D colour_;
    AABB bound_;
    std::unique_ptr<LightShadowData> shadow_;
};

// A light with a position and a facing, both taken from a pose. pose_ is what readers and shaders
// see and pending_pose_ is what the setters write. The two agree on a static light, and may differ
// on a dynamic one between a setter and commitChanges.
class HemisphereLight : public AnimatedLight {
public:
    HemisphereLight(const matrix_t& pose, float radius, const Point3D& colour, bool useSpecular, eOrientationAxis axis);

    LightType getType() const override { return LT_HEMISPHERE; }
    const AABB& getBound() const override { return bound_; }
    float getFarDistance() const override { return radius_; }
    bool contains(const Point3D& p) const override;
    const Point3D& getPosition() const override;
    const Point3D& getColor() const override { return colour_; }
    void setColor(const Point3D& colour) override { colour_ = colour; }
    void commitChanges() override;
    Point3D getLighting(const Point3D& position, const Point3D& normal) const override;
    Point3D getLighting(const Point3D& position) const override;
    void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const override;
    // Carries no light data: a default matrix whatever the state of the light.
    matrix_t toMatrix() const override { return matrix_t(); }
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;

    void setPosition(const Point3D& position);
    void setGlobalPose(const matrix_t& pose);
    // The committed pose; on a dynamic light a value just set is not visible here until
    // commitChanges.
    const matrix_t& getGlobalPose() const { return pose_; }
    const Point3D& getDirection() const { return direction_; }
    float getRadius() const { return radius_; }
    bool useSpecular() const { return specular_; }
    eOrientationAxis getOrientationAxis() const { return axis_; }

private:
    ~HemisphereLight() override = default;
    void commitIfStatic();

    // A cache that the const getter getPosition rewrites from pose_; read the position from pose_
    // or through the getter, never from this field directly.
    mutable Point3D position_;
    // Derived from the axis row of pose_ at construction and commit, so it must not be set on its
    // own.
    Point3D direction_;
    float radius_;
    Point3D colour_;
    bool specular_;
    AABB bound_;
    eOrientationAxis axis_;
    // Declared after bound_ and so initialized later, which is why the constructor builds the box
    // from its pose argument.
    matrix_t pose_;
    matrix_t pending_pose_;
};

// A light that reaches from its pose's origin along one axis. It defers moves as the hemisphere
// light does, and its bound is a box turned with the pose rather than a cube around the centre.
class CylinderLight : public AnimatedLight {
public:
    CylinderLight(const matrix_t& pose, float radius, float length, const Point3D& colour, bool useSpecular,
                  eOrientationAxis axis, float parameterA, float parameterB);

    LightType getType() const override { return LT_CYLINDER; }
    const AABB& getBound() const override { return bound_; }
    // The radius alone; the length is not counted, so use the bound to find how far the light
    // extends along its axis.
    float getFarDistance() const override { return radius_; }
    // Tests the box and not the round shape, so points in the corners count as inside.
    bool contains(const Point3D& p) const override { return bound_.Contains(p); }
    const Point3D& getPosition() const override;
    const Point3D& getColor() const override { return colour_; }
    void setColor(const Point3D& colour) override { colour_ = colour; }
    void commitChanges() override;
    Point3D getLighting(const Point3D& position, const Point3D& normal) const override;
    Point3D getLighting(const Point3D& position) const override;
    void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const override;
    matrix_t toMatrix() const override;
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;

    void setPosition(const Point3D& position);
    void setGlobalPose(const matrix_t& pose);
    void setDirection(const Point3D& direction);
    const matrix_t& getGlobalPose() const { return pose_; }
    const Point3D& getDirection() const { return direction_; }
    float getRadius() const { return radius_; }
    float getLength() const { return length_; }
    float getParameterA() const { return parameter_a_; }
    float getParameterB() const { return parameter_b_; }
    bool useSpecular() const { return specular_; }

protected:
    ~CylinderLight() override = default;

private:
    void commitIfStatic();
    // Reads pose_, axis_, radius_ and length_, and so has to run after a new pose is copied in.
    void updateBound();

    mutable Point3D position_;
    float radius_;
    float length_;
    // Handed to the shaders as they are; no CPU code of this class reckons with them.
    float parameter_a_;
    float parameter_b_;
    Point3D colour_;
    bool specular_;
    AABB bound_;
    matrix_t pose_;
    eOrientationAxis axis_;
    Point3D direction_;
    // Starts equal to pose_, so the first setPosition or setDirection changes only its own part of
    // the pose.
    matrix_t pending_pose_;
};

// A cylinder light with fixed parameters and its own type number. The number also reaches
// toMatrix, where the inherited code writes 6 instead of 5.
class AmbientBlobCylinderLight : public CylinderLight {
public:
    static constexpr float kParameterA = 1.0f;
    static constexpr float kParameterB = 45.0f;

    AmbientBlobCylinderLight(const matrix_t& pose, float radius, float length, const Point3D& colour, bool useSpecular,
                             eOrientationAxis axis)
        : CylinderLight(pose, radius, length, colour, useSpecular, axis, kParameterA, kParameterB) {}

    LightType getType() const override { return LT_AMBIENT_BLOB_CYLINDER; }

private:
    ~AmbientBlobCylinderLight() override = default;
};

// A sphere of light without direction or specular part. Falloff and containment match the point
// light, but the radius is fixed at construction.
class AmbientBlobLight : public AnimatedLight {
public:
    AmbientBlobLight(const Point3D& position, float radius, const Point3D& colour);

    LightType getType() const override { return LT_AMBIENT_BLOB; }
    const AABB& getBound() const override { return bound_; }
    float getFarDistance() const override { return radius_; }
    bool contains(const Point3D& p) const override;
    const Point3D& getPosition() const override { return position_; }
    const Point3D& getColor() const override { return colour_; }
    void setColor(const Point3D& colour) override { colour_ = colour; }
    void commitChanges() override {}
    // The normal plays no part: a blob lights all around.
    Point3D getLighting(const Point3D& position, const Point3D&) const override { return getLighting(position); }
    Point3D getLighting(const Point3D& position) const override;
    void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const override;
    // Holds no light data, only a default matrix; the light's values leave through
    // insertLightData.
    matrix_t toMatrix() const override { return matrix_t(); }
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;

    float getRadius() const { return radius_; }
    // Moves the blob with its bound.
    void setPosition(const Point3D& position);

private:
    ~AmbientBlobLight() override = default;

    Point3D position_;
    float radius_;
    Point3D colour_;
    // Kept in step by setPosition, the only call that moves the blob.
    AABB bound_;
};

// The bit pattern of a record's flag word: bit 0 the camera is inside the
// light's volume, bit 1 the light is specular.
float packLightFlags(bool cameraInside, bool specular);
// The inverse of packLightFlags; bits above the lowest two are ignored.
void unpackLightFlags(float word, bool& cameraInside, bool& specular);
