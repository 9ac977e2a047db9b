// The destructible body shell of a vehicle: one kinematic base body and the
// pieces around it (doors, hood, bumpers, lamps, wheels), read from a
// destructible settings tree. The vehicle drives it every frame with its
// chassis pose, velocity and wheel poses; its damage code lowers the pieces'
// health and asks the compound to turn health into piece states. The
// compound plays the contact sounds the pieces queue, one per contact key
// and frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"
#include "Vehicle/DestructiblePiece.h"

class CollisionMeshInstance;
class M3DInstance;
class Settings;

class DestructibleCompound : public PhysicModel {
public:
    static const char* const DESTUCTIBLE_COLLISION_GROUP_NAME;
    static const char* const DESTUCTIBLE_ACTOR_GROUP_NAME;
    // Lists longer than this are refused whole: a tree is a car's shell, not a city.
    static constexpr size_t kMaxEntries = 256;

    DestructibleCompound();
    ~DestructibleCompound() override;
    DestructibleCompound(const DestructibleCompound&) = delete;
    DestructibleCompound& operator=(const DestructibleCompound&) = delete;

    // False (logged, nothing built) for a tree whose lists are too long.
    bool createDestrucablePiecesFromSettings(const Settings& settings, matrix_t pose);
    bool recreateDestrucablePiecesFromSettings(const Settings& settings, std::vector<std::string> names, bool all);
    void addDestructibleBase(const DestructiblePieceDesc& desc);
    void addDestructiblePiece(const DestructiblePieceDesc& desc, bool reloadAudio);
    void calculatePieceDamageDirections();
    void setCollisionListener(DestructibleCompoundCollisionListener* listener);

    void onUpdate(const matrix_t& pose, Point3D velocity, std::vector<matrix_t> wheelPoses, bool destructionAllowed);
    void triggerContactSound(DestructiblePiece* piece);
    void updateDamageStatusOfPieces();
    void DestroyNextPiece(bool restoreDetached);
    void DetachPieceNo(unsigned index);
    void RestoreCompound();
    // Colours on a 0 to 255 scale, handed to every piece's render container.
    void setCustomColors(const Point3D& c1, const Point3D& c2, const Point3D& c3);
    // Dresses the pieces cut from the car's body as its first mesh is dressed (DestructiblePiece::takeBodyPictures);
    // true once every piece is settled. False while the body's pictures or a piece's meshes are still loading: the
    // owner asks again (a settled piece costs nothing).
    bool takeBodyPictures(const M3DInstance& body);

    std::vector<DestructiblePiece*>& getAllDestructiblePieces() { return pieces_; }
    void getAllM3DInstances(std::vector<ref_ptr<M3DInstance>>& out) const;
    int getMaxPieces() const { return static_cast<int>(pieces_.size()); }
    int getMaxPiecesDetached() const;
    DestructiblePiece* getPieceByName(const std::string& name) const;
    // -1 when no piece has the name.
    int getPieceNumByName(const std::string& name) const;
    float getPieceHealth(unsigned index) const;
    DestructiblePiece::DestructibleState getPieceStatus(unsigned index) const;
    float getCompoundHealth() const;
    float getCompoundMaxHealth() const;
    // A sum of fractions, one per piece that is not a wheel (three whole pieces give 3).
    float getCompoundHealthPercentage() const;

    bool isDestructionAllowed() const { return destruction_allowed_; }
    float getNumAllowedDetachedPiecesFac() const { return num_allowed_detached_pieces_fac_; }
    physx::PxRigidDynamic* getBaseActor() const { return base_actor_; }
    int32_t getCollisionGroup() const { return collision_group_; }
    const ref_ptr<PhysicMaterial>& getDynamicMaterial() const { return dynamic_material_; }
    const std::map<std::string, sound::FMOD_EventDefinition>& getContactSoundEvents() const {
        return contact_sound_events_;
    }
    static uint32_t getDestructibleCollisionGroup() { return destructible_collision_group_; }
    static uint32_t getDestructibleActorGroup() { return destructible_actor_group_; }
    // The shared index of DestroyNextPiece, back to the first piece (for tests and level starts).
    static void resetNextPieceToDestroy();
    // The group ids are looked up by the first compound made; after this the next one looks them up again
    // (a physics engine made anew may number its groups otherwise).
    static void resetGroupIds();

private:
    void readCompoundKeys(const Settings& settings, bool withStateKeys);
    void readBases(const Settings& settings);
    DestructiblePieceDesc readPieceDesc(const Settings& entry, bool withThresholds) const;
    void destroyPiece(DestructiblePiece* piece);
    // The collision mesh file: wheel pieces may name theirs as given, the others' paths are under "media:/".
    std::string collisionPath(const DestructiblePieceDesc& desc) const;
    ref_ptr<CollisionMeshInstance> createBody(const DestructiblePieceDesc& desc);

    std::vector<DestructiblePiece*> pieces_;
    DestructibleCompoundCollisionListener* collision_listener_ = nullptr;
    ref_ptr<PhysicMaterial> dynamic_material_;
    int32_t collision_group_ = 0;
    bool destruction_allowed_ = true;
    float num_allowed_detached_pieces_fac_ = 0.0f;
    physx::PxRigidDynamic* base_actor_ = nullptr;
    ref_ptr<CollisionMeshInstance> base_collision_mesh_;
    std::map<std::string, sound::FMOD_EventDefinition> contact_sound_events_;
    // The base body's name: the actor keeps a pointer to it.
    std::string base_name_;
    // Compound-level values read at load, applied to every piece entry.
    std::string colgroup_name_;
    std::string material_name_;
    float damage_per_asset_ = 0.0f;
    float initial_health_ = 0.0f;
    float damaged_threshold_ = 0.6f;
    float detached_threshold_ = 0.1f;
    bool piece_destruction_allowed_ = true;
    // Wheel pieces without a pose of their own, logged once each.
    std::vector<const DestructiblePiece*> unposed_wheels_;

    static uint32_t destructible_collision_group_;
    static uint32_t destructible_actor_group_;
};
