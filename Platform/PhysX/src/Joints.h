// What the scene and the bodies tell the joints: a step begins or ended, an
// actor left its scene or is gone, the physics object goes.
#pragma once

class btDiscreteDynamicsWorld;

namespace physx {
class PxScene;
class PxRigidActor;
namespace standin {

// The scene's Bullet world (defined beside the world in PxScene.cpp).
btDiscreteDynamicsWorld& worldOf(PxScene& scene);
// Before a step of dt seconds: joints whose actors are all in the scene enter its world.
void jointsBeforeStep(PxScene& scene, float dt);
// After the step: constraints that broke leave the world, flagged broken.
void jointsAfterStep(PxScene& scene);
// The actor leaves the scene: its joints leave the world with it.
void jointsActorRemoved(PxScene& scene, PxRigidActor& actor);
// The actor is freed: its joints break and forget it.
void jointsActorDestroyed(PxRigidActor* actor);
// The physics object goes: every joint left is freed.
void releaseAllJoints();

}  // namespace standin
}  // namespace physx
