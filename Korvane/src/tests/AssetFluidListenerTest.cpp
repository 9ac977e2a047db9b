// The fluid component on a headless engine: emitters made from a cached
// volume, splashes and releases by bullets, a full system, the render pass
// reaching both renderers, the physics scene's deletion, debris boxes sized
// from the debris count, and the volume sampled from a model.
#include <gtest/gtest.h>

#include <PxParticles.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>

#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "ComponentFixture.h"
#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/AudioEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/IndexBuffer.h"
#include "Korvane/components/AssetFluidEmitter.h"
#include "Korvane/components/AssetFluidListener.h"
#include "Korvane/components/AssetVolumeDef.h"
#include "Korvane/components/FluidParticleRenderer.h"
#include "Korvane/components/FluidSettings.h"

namespace {

// Carries only the PHYT_Bullet type. Wrapped in a PhysicActor, it lets a hand-made contact or
// trigger count as one by a bullet without a projectile being simulated.
class BulletModel : public PhysicModel {
public:
    BulletModel() : PhysicModel(PHYT_Bullet, "bullet") {}
};

// Places cubes that carry the fluid component and calls their emitter groups directly with
// contacts and triggers built by hand. The results are then read from the particle systems,
// renderers and hit records that the listener shares out.
class AssetFluidListenerTest : public ComponentFixture {
protected:
    static constexpr const char* kName = "assets/barrel.xml";

    // The base SetUp has to run first, since listener() looks the component up in what it built.
    // The bullet's wrapper gets a null actor, so it has a type to be recognised by but no body in
    // a scene.
    void SetUp() override {
        ComponentFixture::SetUp();
        fluids_ = listener<AssetFluidListener>();
        ASSERT_NE(fluids_, nullptr);
        bullet_model_ = new BulletModel();
        bullet_ = std::make_unique<PhysicActor>(bullet_model_.get(), 0u, nullptr);
    }
    // The wrapper was given the model as a bare pointer, so it goes first and the model after it.
    // Both are gone before the base fixture takes down the rest.
    void TearDown() override {
        bullet_ = nullptr;
        bullet_model_ = nullptr;
        ComponentFixture::TearDown();
    }

    // A volume of count points in mesh 0, point k at (k, 0, 0) with colour 0x100 + k.
    static AssetVolumeDef lineVolume(int count) {
        AssetVolumeDef volume;
        volume.density = AssetVolumeDef::kDensity;
        volume.meshes.resize(1);
        for (int k = 0; k < count; ++k) {
            // The colour rises by one with each point, so a particle's colour tells which point it
            // came from: five points give 0x100 to 0x104.
            volume.meshes[0].volume.push_back(VolumePoint{static_cast<float>(k), 0.0f, 0.0f, 0x100u + k});
        }
        return volume;
    }
    // The dynamic cube with the component, its volume cached ahead so that no texture is needed.
    ref_ptr<AssetInstance> placeBarrel(const AssetVolumeDef& volume, const Point3D& at) {
        // The parameter is text, and the "2" comes back as an emitter life time of 2.0 and as 2000
        // in the particle system. The last argument makes the barrel's body dynamic, which the
        // release and trigger tests require.
        ref_ptr<AssetBase> base =
            registerCube(kName, AssetFluidListener::kComponentName, {{"particles_life_time", "2"}}, true);
        EXPECT_TRUE(base && base->loadRenderable());
        auto* resource = dynamic_cast<AssetRenderResourceM3D*>(base->getRenderResource().get());
        EXPECT_TRUE(resource && !resource->getModels().empty());
        // The EXPECT above records a failure but lets the function run on, and ASSERT cannot be
        // used in a function that returns a value. Without this return, front() would be called on
        // an empty list.
        if (!resource || resource->getModels().empty()) return nullptr;
        const M3DBase& model = *resource->getModels().front();
        // The cache is stored under the model's file name and scale, and it must be there before
        // place(): the emitters are made on placement, and this cube has no texture to sample a
        // volume from.
        EXPECT_TRUE(volume.saveCache(model.getFileName(), model.getFileScale()));
        return place(kName, at);
    }
    // Point i of the contact lies at (i, 5, 0) and takes impulses[i]; an empty list gives a
    // contact without points. The own actor is the first one of the instance's collision mesh, and
    // tests that want splashes alone clear it afterwards. Both actors are borrowed, so the contact
    // must not outlive the fixture's bullet or the instance.
    PhysicContact bulletContact(AssetInstance& instance, const std::vector<Point3D>& impulses) {
        PhysicContact contact;
        contact.other_actor = bullet_.get();
        const ref_ptr<CollisionMeshInstance>& collision = instance.getCollisionMesh();
        if (collision && !collision->getActors().empty()) contact.own_actor = collision->getActors().front();
        for (size_t i = 0; i < impulses.size(); ++i) {
            physx::PxContactPairPoint point{};
            point.position = physx::PxVec3(static_cast<float>(i), 5.0f, 0.0f);
            point.impulse = physx::PxVec3(impulses[i].x, impulses[i].y, impulses[i].z);
            contact.points.push_back(point);
        }
        return contact;
    }
    // Finds the group by the identity of the instance and gives null when there is none. The
    // pointer belongs to the listener and is of no use once the instance's components are
    // released.
    AssetFluidEmitterCombound* groupOf(const AssetInstance* instance) const {
        for (AssetFluidEmitterCombound* group : fluids_->getEmitterGroups())
            if (group->getInstance() == instance) return group;
        return nullptr;
    }
    // Asks for the shared system on each call, so it must not be used after releaseScene():
    // getFluidSystem() returns null from then on. The debris system stays, so debrisCount() has no
    // such limit.
    uint32_t fluidCount() { return fluids_->getShared().getFluidSystem()->getLiveCount(); }
    uint32_t debrisCount() { return fluids_->getShared().getDebrisSystem()->getLiveCount(); }

    // Borrowed from the base fixture and looked up anew for each test.
    AssetFluidListener* fluids_ = nullptr;
    // Declared before bullet_, because members are destroyed in reverse order: even if TearDown
    // did not clear them, the wrapper would go before its model.
    ref_ptr<BulletModel> bullet_model_;
    std::unique_ptr<PhysicActor> bullet_;
};

// Placing the instance is all it takes to get the group; the test then checks how its two emitters
// are wired to the shared systems and to the barrel's collision mesh.
TEST_F(AssetFluidListenerTest, AnInstanceGetsAFluidAndADebrisEmitterFromItsCachedVolume) {
    ref_ptr<AssetInstance> barrel = placeBarrel(lineVolume(3), Point3D(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(barrel);
    AssetFluidEmitterCombound* group = groupOf(barrel.get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getEmitters().size(), 2u);
    // The order is fixed: emitter 0 is the fluid and emitter 1 the debris. The other tests index
    // the list the same way.
    const AssetFluidEmitter& fluid = *group->getEmitters()[0];
    const AssetFluidEmitter& debris = *group->getEmitters()[1];
    // As sums of bits, 13 is 8 + 4 + 1 and 5 is 4 + 1, so the two emitters differ only in the bit
    // of value 8, which the fluid has.
    EXPECT_EQ(fluid.getFlags(), 13);
    EXPECT_EQ(debris.getFlags(), 5);
    EXPECT_EQ(fluid.getSystem(), fluids_->getShared().getFluidSystem());
    EXPECT_EQ(debris.getSystem(), fluids_->getShared().getDebrisSystem());
    EXPECT_FLOAT_EQ(fluid.getLifeTime(), 2.0f);
    // Neither the rate nor the speed is among the parameters the barrel is registered with, so
    // these are the values an emitter has when the definition is silent.
    EXPECT_FLOAT_EQ(fluid.getParticlesPerSecond(), 10.0f);
    EXPECT_FLOAT_EQ(fluid.getEmitSpeed(), 1.0f);
    // The instance's listener is the group, not the single emitters, so one contact reaches both
    // through a single call.
    const std::vector<CollisionListener*>& receivers = barrel->getCollisionListeners();
    EXPECT_NE(std::find(receivers.begin(), receivers.end(), group), receivers.end());
    ASSERT_TRUE(barrel->getCollisionMesh());
    // Splashes are decided point by point from the impulses, so the mesh has to report its contact
    // points and not just the fact of a contact.
    EXPECT_EQ(barrel->getCollisionMesh()->getContactReportMode(), PhysicModel::CONTACT_REPORT_POINTS);
    // There is one hit record for each collision mesh, so a mesh's index also finds its record.
    EXPECT_EQ(fluid.getMeshHits().size(), barrel->getCollisionMesh()->getNumMeshes());
    // Fluid and debris draw on the same volume: two emitters, but one definition held by the
    // shared part.
    EXPECT_EQ(fluids_->getShared().getVolumeDefCount(), 1u);
    // Asked again for the same instance, the listener keeps the emitters it made.
    ByteReader none;
    EXPECT_TRUE(fluids_->onCreateComponent(barrel.get(), {}, none, 0));
    EXPECT_EQ(fluids_->getEmitterGroups().size(), 1u);
    EXPECT_EQ(groupOf(barrel.get()), group);
}

// Two of the four points have an impulse, (1, 0, 0) and (0, -2, 0), and each gives one particle to
// the fluid and one to the debris. The negative component shows that the size of the impulse
// counts, not its sign.
TEST_F(AssetFluidListenerTest, ABulletSplashesOnlyAtPointsWithAnImpulse) {
    ref_ptr<AssetInstance> barrel = placeBarrel(lineVolume(3), Point3D(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(barrel && groupOf(barrel.get()));
    AssetFluidEmitterCombound* group = groupOf(barrel.get());
    // No own actor: nothing is released, only splashed.
    PhysicContact contact = bulletContact(*barrel, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, -2, 0}});
    contact.own_actor = nullptr;
    group->notifyCollide(contact);
    EXPECT_EQ(fluidCount(), 2u);
    EXPECT_EQ(debrisCount(), 2u);
    // Points without any impulse add nothing, so the count stays at the 2 of the first contact.
    PhysicContact quiet = bulletContact(*barrel, {{0, 0, 0}, {0, 0, 0}});
    quiet.own_actor = nullptr;
    group->notifyCollide(quiet);
    EXPECT_EQ(fluidCount(), 2u);
    // The splash lies within the jitter of its points and takes colours of the volume.
    const FluidParticleSystem& system = *fluids_->getShared().getFluidSystem();
    const std::vector<FluidParticleInfo>& info = fluids_->getShared().getFluidRenderer()->getParticleInfo();
    // Counts the live particles met in the loop; without the check at the end, a loop that skipped
    // every slot would pass unnoticed.
    int near = 0;
    for (uint32_t p = 0; p < system.getLifetimes().size(); ++p) {
        // The lists run over all slots of the system, used or not. A lifetime of 0 or less marks a
        // slot without a live particle, whose info says nothing.
        if (system.getLifetimes()[p] <= 0.0f) continue;
        // The life time of 2 given at registration is held here as 2000, on the same scale as the
        // 16 that the tests pass to update() for a frame.
        EXPECT_FLOAT_EQ(system.getLifetimes()[p], 2000.0f);
        EXPECT_GE(info[p].colour, 0x100u);
        EXPECT_LE(info[p].colour, 0x102u);
        EXPECT_GE(info[p].angle, 0.0f);
        // The bound lies just above a full turn of 2 * pi, about 6.28319, so any angle in radians
        // from 0 up to one turn passes.
        EXPECT_LT(info[p].angle, 6.2832f);
        ++near;
    }
    EXPECT_EQ(near, 2);
}

// A hit on a piece's own actor empties that piece's whole volume, five points here, into both
// systems. The hit record keeps a later hit from doing so again.
TEST_F(AssetFluidListenerTest, ABulletReleasesAPiecesVolumeOnceAndCountsEveryHit) {
    ref_ptr<AssetInstance> barrel = placeBarrel(lineVolume(5), Point3D(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(barrel && groupOf(barrel.get()));
    AssetFluidEmitterCombound* group = groupOf(barrel.get());
    // No contact points means no splashes, so every particle counted below comes from the release
    // alone.
    PhysicContact contact = bulletContact(*barrel, {});
    ASSERT_NE(contact.own_actor, nullptr);
    ASSERT_NE(contact.own_actor->getActor()->is<physx::PxRigidDynamic>(), nullptr);
    group->notifyCollide(contact);
    EXPECT_EQ(fluidCount(), 5u);
    EXPECT_EQ(debrisCount(), 5u);
    // The same contact a second time raises hit_count to 2 while released stays at 1, and no
    // further particle appears.
    group->notifyCollide(contact);
    EXPECT_EQ(fluidCount(), 5u);
    const AssetFluidEmitter& fluid = *group->getEmitters()[0];
    EXPECT_EQ(fluid.getMeshHits()[0].released, 1);
    EXPECT_EQ(fluid.getMeshHits()[0].hit_count, 2);
    // Each point placed by the mesh's world matrix, coloured by its own volume point.
    const matrix_t world = barrel->getRenderInstance()->getMeshMatrix(0);
    FluidParticleSystem& system = *fluids_->getShared().getFluidSystem();
    const std::vector<FluidParticleInfo>& info = fluids_->getShared().getFluidRenderer()->getParticleInfo();
    // Sets make the comparison independent of which slot each particle got. The colour is part of
    // the entry, so a right position with another point's colour would fail too. Positions are
    // compared exactly, which works because the test runs no simulation between the release and
    // the read.
    std::set<std::tuple<float, float, float, uint32_t>> expected, got;
    for (int k = 0; k < 5; ++k) {
        const Point3D p = world * Point3D(static_cast<float>(k), 0.0f, 0.0f);
        expected.insert({p.x, p.y, p.z, 0x100u + k});
    }
    // A step reads the positions back from the simulation.
    system.stepParticleLifetimes(0.0f);
    for (uint32_t p = 0; p < system.getPositions().size(); ++p) {
        if (system.getLifetimes()[p] <= 0.0f) continue;
        const Point3D& at = system.getPositions()[p];
        got.insert({at.x, at.y, at.z, info[p].colour});
    }
    EXPECT_EQ(got, expected);
}

// A trigger has no contact points and names no piece of the barrel, so the group emits mesh 0: its
// four points go to both the fluid and the debris.
TEST_F(AssetFluidListenerTest, ABulletEnteringTheTriggerEmitsTheFirstMesh) {
    ref_ptr<AssetInstance> barrel = placeBarrel(lineVolume(4), Point3D(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(barrel && groupOf(barrel.get()));
    // A default trigger has no other shape and so no bullet to find; the group has to take it
    // without emitting.
    PhysicTrigger nothing;
    groupOf(barrel.get())->notifyTriggered(nothing);
    EXPECT_EQ(fluidCount(), 0u);
    // A shape's wrapper is its actor's user data: the barrel's own body stands in for a bullet's for one call.
    physx::PxRigidDynamic* body = barrel->getCollisionMesh()->getActor(0)->is<physx::PxRigidDynamic>();
    ASSERT_NE(body, nullptr);
    physx::PxShape* shape = nullptr;
    // getShapes returns how many shapes it wrote, and the buffer has room for one, so a 1 says
    // that the body has at least one shape.
    ASSERT_EQ(body->getShapes(&shape, 1), 1u);
    // The body's own user data is kept and put back right after the call, because wrapper is a
    // local: left in place, the body would point at a destroyed object once the test returns.
    void* before = body->userData;
    PhysicActor wrapper(bullet_model_.get(), 0u, nullptr);
    body->userData = &wrapper;
    PhysicTrigger entered;
    entered.other_shape = shape;
    groupOf(barrel.get())->notifyTriggered(entered);
    body->userData = before;
    EXPECT_EQ(fluidCount(), 4u);
    EXPECT_EQ(debrisCount(), 4u);
}

TEST_F(AssetFluidListenerTest, WithFluidsOffAnInstanceGetsNoEmittersAndUpdateStillRuns) {
    // The switch has to be set before the barrel is placed, since the emitters are made during
    // placement.
    GameEngine::getGameEngine()->getPhysicEngine()->setFluidsEnabled(false);
    ref_ptr<AssetInstance> barrel = placeBarrel(lineVolume(3), Point3D());
    ASSERT_TRUE(barrel);
    EXPECT_EQ(groupOf(barrel.get()), nullptr);
    fluids_->update(16.0f);
    fluids_->render();
    // The renderer exists even with fluids off, so it can be asked; render() passed without it
    // drawing a single frame.
    EXPECT_EQ(fluids_->getShared().getFluidRenderer()->getDrawnFrames(), 0u);
}

// Goes from the narrow to the wide release: instances without a group change nothing, releasing
// one instance leaves the other's group alone, and releasing the level clears what is left.
TEST_F(AssetFluidListenerTest, ReleasingAnInstanceTakesOnlyItsOwnGroup) {
    ref_ptr<AssetInstance> a = placeBarrel(lineVolume(3), Point3D(0.0f, 0.0f, 0.0f));
    // The second barrel needs only place(): the definition and the cached volume made for the
    // first one serve it as well.
    ref_ptr<AssetInstance> b = place(kName, Point3D(5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(a && b && groupOf(a.get()) && groupOf(b.get()));
    ref_ptr<AssetInstance> stranger = place("assets/none.xml", Point3D());
    EXPECT_FALSE(fluids_->onReleaseComponentsFromInstance(stranger.get()));
    EXPECT_FALSE(fluids_->onReleaseComponentsFromInstance(nullptr));
    EXPECT_EQ(fluids_->getEmitterGroups().size(), 2u);
    // Kept only as a value to search for. After the release it is compared with the remaining
    // listeners but never followed.
    AssetFluidEmitterCombound* group = groupOf(a.get());
    EXPECT_TRUE(fluids_->onReleaseComponentsFromInstance(a.get()));
    EXPECT_EQ(groupOf(a.get()), nullptr);
    const std::vector<CollisionListener*>& left = a->getCollisionListeners();
    EXPECT_EQ(std::find(left.begin(), left.end(), group), left.end());
    EXPECT_NE(groupOf(b.get()), nullptr);
    // The group of the second barrel is still there at this point, so the empty list below is the
    // work of this call.
    fluids_->onReleaseComponentsFromLevel();
    EXPECT_TRUE(fluids_->getEmitterGroups().empty());
}

// Particles are put straight into both systems, with no barrel involved, and followed through one
// update and one render to the vertices written for them.
TEST_F(AssetFluidListenerTest, TheListenerForwardsRenderToItsRenderers) {
    AssetFluidListenerShared& shared = fluids_->getShared();
    const Point3D at[3] = {{1, 2, 3}, {-4, 0, 8}, {0, 7, 0}};
    for (const Point3D& p : at) {
        // addParticle returns the slot it used, and a negative number when it took nothing. The
        // lifetime of 5000 is far above the 16 of the one update, so all three particles are still
        // live when drawn.
        ASSERT_GE(shared.getFluidSystem()->addParticle(&p, nullptr, 5000.0f), 0);
        ASSERT_GE(shared.getDebrisSystem()->addParticle(&p, nullptr, 5000.0f), 0);
    }
    fluids_->update(16.0f);
    fluids_->render();
    EXPECT_EQ(shared.getFluidRenderer()->getDrawnParticles(), 3u);
    EXPECT_EQ(shared.getFluidRenderer()->getDrawnFrames(), 1u);
    EXPECT_EQ(shared.getDebrisRenderer()->getDrawnParticles(), 3u);
    EXPECT_EQ(shared.getDebrisRenderer()->getDrawnFrames(), 1u);
    // Four corners a quad, each at its particle, all quads of the three particles.
    const FluidParticleVertex* quads = shared.getFluidRenderer()->getVertices();
    ASSERT_NE(quads, nullptr);
    // Multisets, because each position appears four times and a plain set would hide a missing
    // corner. They also leave the order of the quads open.
    std::multiset<std::tuple<float, float, float>> written, expected;
    // Three particles of four corners make 12 vertices. All corners of a quad carry the particle's
    // centre as their position, so the quad's extent is not in the positions; the size travels in
    // texcoord[3], checked below.
    for (int v = 0; v < 12; ++v) written.insert({quads[v].position[0], quads[v].position[1], quads[v].position[2]});
    for (const Point3D& p : at)
        for (int c = 0; c < 4; ++c) expected.insert({p.x, p.y, p.z});
    EXPECT_EQ(written, expected);
    EXPECT_FLOAT_EQ(quads[0].texcoord[3], AssetFluidListenerShared::settings().fluid_particle_size);
}

TEST_F(AssetFluidListenerTest, EachFrameTheSoundHearsBothParticleCounts) {
    AudioEngine* audio = audioAccess();
    ASSERT_NE(audio, nullptr);
    // The sound manager can be asked for parameters only if the device started, which a machine
    // without sound may not manage; the test is then skipped rather than failed.
    if (!audio->isValidDevice()) GTEST_SKIP() << "the sound library did not start";
    sound::AssetInstanceSoundManager* sounds = audio->getAssetInstanceSoundManager();
    ASSERT_NE(sounds, nullptr);
    AssetFluidListenerShared& shared = fluids_->getShared();
    const Point3D at(0.0f, 3.0f, 0.0f);
    // Three fluid particles against one of debris: with different counts, two parameters mixed up
    // would be noticed.
    for (int i = 0; i < 3; ++i) ASSERT_GE(shared.getFluidSystem()->addParticle(&at, nullptr, 5000.0f), 0);
    ASSERT_GE(shared.getDebrisSystem()->addParticle(&at, nullptr, 5000.0f), 0);
    fluids_->update(16.0f);
    EXPECT_EQ(sounds->getExternalParameter("CURRENT_PARTICLE_COUNT"), 3.0f);
    EXPECT_EQ(sounds->getExternalParameter("CURRENT_DEBRIS_COUNT"), 1.0f);
    // Once the scene took the fluid, it counts none; the debris goes on.
    ASSERT_TRUE(GameEngine::getGameEngine()->getPhysicEngine()->releaseScene());
    // Needs a second update because the parameters are written during update(): the fluid's value
    // has to be set to 0, not left at the 3 of the frame before.
    fluids_->update(16.0f);
    EXPECT_EQ(sounds->getExternalParameter("CURRENT_PARTICLE_COUNT"), 0.0f);
    EXPECT_EQ(sounds->getExternalParameter("CURRENT_DEBRIS_COUNT"), 1.0f);
}

// Deleting the scene takes the fluid's system and renderer with it, while the debris side lives
// on. The shared part and the emitters must then answer null for the fluid, and every later call
// has to get by without it.
TEST_F(AssetFluidListenerTest, OnceThePhysicsSceneIsGoneTheFluidSideIsLeftOut) {
    ref_ptr<AssetInstance> barrel = placeBarrel(lineVolume(3), Point3D());
    ASSERT_TRUE(barrel && groupOf(barrel.get()));
    AssetFluidEmitterCombound* group = groupOf(barrel.get());
    AssetFluidListenerShared& shared = fluids_->getShared();
    // Noted before the scene goes, to show afterwards that it is the same debris system and not a
    // new one.
    FluidParticleSystem* debris = shared.getDebrisSystem();
    PhysicContact contact = bulletContact(*barrel, {{1, 0, 0}});
    contact.own_actor = nullptr;
    // The contact's actor lives apart from the scene, so it survives the scene.
    ASSERT_TRUE(GameEngine::getGameEngine()->getPhysicEngine()->releaseScene());
    EXPECT_EQ(shared.getFluidSystem(), nullptr);
    EXPECT_EQ(shared.getFluidRenderer(), nullptr);
    EXPECT_EQ(shared.getDebrisSystem(), debris);
    EXPECT_NE(shared.getDebrisRenderer(), nullptr);
    // The emitter made before the deletion has to answer null as well; a kept pointer to the old
    // system would be dangling.
    EXPECT_EQ(group->getEmitters()[0]->getSystem(), nullptr);
    EXPECT_EQ(group->getEmitters()[0]->getRenderer(), nullptr);
    EXPECT_EQ(group->getEmitters()[1]->getSystem(), debris);
    EXPECT_FALSE(AssetFluidListenerShared::isFluidActive());
    // From here on there is little to compare: the test holds if a contact, a direct emit on the
    // fluid emitter, an update and a render all come through with a null system.
    group->notifyCollide(contact);
    group->getEmitters()[0]->emit(0, Point3D());
    fluids_->update(16.0f);
    fluids_->render();
    EXPECT_EQ(group->getEmitters()[0]->getSystem(), nullptr);
}

TEST_F(AssetFluidListenerTest, DebrisBoxesAreSizedFromTheDebrisCountWithWideIndices) {
    writeMedia("fluid.cfg",
               "tw_particle_count = 50;\ntw_debris_count = 9000;\ntw_debris_mesh_size_min = 1;\n"
               "tw_debris_mesh_size_max = 2;\ntw_debris_mesh_noise_min = 0.5;\ntw_debris_mesh_noise_max = 1;\n");
    // The fixture's listener was made in SetUp, before the settings above were written. The sizes
    // are taken when a listener is made, so the test needs one of its own, which then becomes the
    // current one.
    AssetFluidListener own;
    const AssetFluidListenerShared& shared = own.getShared();
    EXPECT_EQ(AssetFluidListenerShared::getCurrent(), &shared);
    ASSERT_NE(shared.getDebrisRenderer(), nullptr);
    EXPECT_EQ(shared.getFluidRenderer()->getCapacity(), 50);
    EXPECT_EQ(shared.getDebrisRenderer()->getCapacity(), 9000);
    EXPECT_EQ(shared.getDebrisSystem()->getPxParticleSystem()->getMaxParticles(), 9000u);
    // A headless engine may give no index buffer, so its size and type are checked only if there
    // is one; the index values are checked below without a buffer.
    if (IndexBuffer* indices = shared.getDebrisRenderer()->getIndexBuffer()) {
        // 9000 boxes of 8 corners make 72000 vertices, more than the 65536 that 16-bit indices can
        // tell apart. Each box takes 36 indices: 6 faces of 2 triangles of 3 corners.
        EXPECT_EQ(indices->GetType(), IndexBuffer::INDEX_32);
        EXPECT_EQ(indices->GetNumIndices(), 9000 * 36);
    }
    uint32_t last[36];
    MeshFluidParticleRenderer::writeBoxIndices(8999, last);
    // The last box, number 8999, starts at vertex 8 * 8999 = 71992 and ends at 71999, the last of
    // the 72000.
    EXPECT_EQ(last[0], 8u * 8999u);
    EXPECT_EQ(*std::max_element(last, last + 36), 8u * 8999u + 7u);
    // Every corner sits on its own side of the box, within the noise range scaled by a size of 1 to 2.
    const FluidParticleVertex* boxes = shared.getDebrisRenderer()->getVertices();
    ASSERT_NE(boxes, nullptr);
    // The first, a middle and the last box stand for all 9000.
    for (uint32_t p : {0u, 4500u, 8999u}) {
        for (uint32_t k = 0; k < 8; ++k) {
            const FluidParticleVertex& v = boxes[p * 8 + k];
            EXPECT_EQ(v.texcoord[0], boxes[p * 8].texcoord[0]) << "one shade a box";
            const float x = v.texcoord[1], y = v.texcoord[2], z = v.texcoord[3];
            // The corner number holds the sides as bits: bit 0 for x, bit 1 for z and bit 2 for y.
            // Corner 5 is 4 + 1, so it has x and y positive and z negative.
            EXPECT_EQ(x > 0, (k & 1) != 0);
            EXPECT_EQ(z > 0, (k & 2) != 0);
            EXPECT_EQ(y > 0, (k & 4) != 0);
            for (float o : {x, y, z}) {
                // The smallest offset is noise 0.5 times size 1, the largest noise 1 times size 2.
                // The sign was checked above, so only the distance is compared here.
                EXPECT_GE(std::fabs(o), 0.5f);
                EXPECT_LE(std::fabs(o), 2.0f);
            }
        }
    }
}

// Six points are offered to a system of four slots. Those that find no slot must be dropped
// without touching the particle info, as there is no index to write it to.
TEST_F(AssetFluidListenerTest, AFullSystemTakesNothingAndWritesNoColour) {
    writeMedia("fluid.cfg", "tw_particle_count = 4;\ntw_debris_count = 4;\n");
    AssetFluidListener own;
    AssetFluidListenerShared& shared = own.getShared();
    ref_ptr<AssetBase> base = registerCube("assets/plain.xml", "", {});
    ref_ptr<AssetInstance> plain = place("assets/plain.xml", Point3D());
    ASSERT_TRUE(plain);
    plain->load();
    AssetVolumeDef volume = lineVolume(6);
    // The emitter is built by hand around the small system. It gets bare pointers to the instance
    // and the volume, which are declared before it and so outlive it.
    AssetFluidEmitter emitter(plain.get(), shared.getFluidSystem(), shared.getFluidRenderer(), &volume);
    emitter.emit(0, Point3D());
    EXPECT_EQ(shared.getFluidSystem()->getLiveCount(), 4u);
    std::set<uint32_t> colours;
    for (const FluidParticleInfo& info : shared.getFluidRenderer()->getParticleInfo()) colours.insert(info.colour);
    // The points are taken in order: 0 to 3 fill the four slots, and points 4 and 5, with colours
    // 0x104 and 0x105, find none.
    EXPECT_EQ(colours, (std::set<uint32_t>{0x100, 0x101, 0x102, 0x103}));
    // Overwrites all four infos with a colour the volume does not contain, so that any write by
    // the second emit would show.
    for (uint32_t i = 0; i < 4; ++i) shared.getFluidRenderer()->setParticleInfo(i, 0xdead, 0.0f);
    emitter.emit(0, Point3D());
    EXPECT_EQ(shared.getFluidSystem()->getLiveCount(), 4u);
    for (const FluidParticleInfo& info : shared.getFluidRenderer()->getParticleInfo()) EXPECT_EQ(info.colour, 0xdeadu);
}

TEST_F(AssetFluidListenerTest, ACubesVolumeIsSampledOnTheDensitysGrid) {
    ref_ptr<AssetBase> base = registerCube("assets/plain.xml", "", {});
    ASSERT_TRUE(base && base->loadRenderable());
    auto* resource = dynamic_cast<AssetRenderResourceM3D*>(base->getRenderResource().get());
    ASSERT_TRUE(resource && !resource->getModels().empty());
    M3DBase& model = *resource->getModels().front();
    // A full 512 x 512 image with a colour in its first texel only; each sampled point is expected
    // to have that colour.
    std::vector<uint32_t> texels(512 * 512, 0u);
    texels[0] = 0xff336699u;
    AssetVolumeDef volume;
    ASSERT_TRUE(volume.build(model, texels, 0.7f));
    ASSERT_EQ(volume.meshes.size(), 1u);
    // A side of 2 from -1 holds two steps of 1.1262479 on each axis.
    const float step = 1.0f / std::cbrt(0.7f);
    std::set<std::tuple<float, float, float>> expected, got, boundary;
    for (float x : {-1.0f, -1.0f + step})
        for (float z : {-1.0f, -1.0f + step})
            for (float y : {-1.0f, -1.0f + step}) expected.insert({x, y, z});
    for (const VolumePoint& p : volume.meshes[0].volume) {
        got.insert({p.x, p.y, p.z});
        EXPECT_EQ(p.colour, 0xff336699u);
    }
    EXPECT_EQ(volume.meshes[0].volume.size(), 8u);
    EXPECT_EQ(got, expected);
    // Each column's bottom point and the top face above its last point.
    for (const VolumePoint& p : volume.meshes[0].boundary) boundary.insert({p.x, p.y, p.z});
    // The columns run along y, one for each pair of x and z: 4 columns with 2 boundary points
    // each. The column at x = z = -1 gives the two points checked below, one at y = -1 and one on
    // the top face at y = 1.
    EXPECT_EQ(volume.meshes[0].boundary.size(), 8u);
    EXPECT_EQ(boundary.count({-1.0f, -1.0f, -1.0f}), 1u);
    EXPECT_EQ(boundary.count({-1.0f, 1.0f, -1.0f}), 1u);
    // Sixteen texels are not a 512 x 512 image, so build() refuses them rather than read past
    // their end.
    EXPECT_FALSE(volume.build(model, std::vector<uint32_t>(16), 0.7f));
    // The cube has no texture: it cannot be sampled, and says so.
    AssetVolumeDef untextured;
    EXPECT_FALSE(untextured.loadOrBuild(model));
    EXPECT_GE(logged("cannot be read"), 1u);
}

// The volume of a textured model is sampled once and cached; a cache that cannot be written leaves the sampled
// volume serving, with the failure logged.
TEST_F(AssetFluidListenerTest, ATexturedModelIsSampledAndServesWhenItsCacheCannotBeWritten) {
    // A 2 x 2 uncompressed true-colour TGA, every texel one blue-green (B, G, R, A = 0x40, 0x80, 0x20, 0xff).
    std::string tga(18, '\0');
    // The header is 18 bytes, zero unless set here: byte 2 is the image type, 12 and 14 the low
    // bytes of width and height, 16 the bits per pixel and 17 the number of alpha bits.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 8;
    for (int i = 0; i < 4; ++i) tga += std::string("\x40\x80\x20\xff", 4);
    writeMedia("assets/cube.tga", tga);
    ref_ptr<AssetBase> base = registerCube("assets/plain.xml", "", {});
    ASSERT_TRUE(base && base->loadRenderable());
    auto* resource = dynamic_cast<AssetRenderResourceM3D*>(base->getRenderResource().get());
    ASSERT_TRUE(resource && !resource->getModels().empty());
    M3DBase& model = *resource->getModels().front();
    ResourceEngine* resources = ResourceEngine::getInstance();
    ASSERT_NE(resources, nullptr);
    TextureLoadDesc exact;
    // Asks for the texels as they are, since block compression could shift the colour that is
    // compared exactly below.
    exact.uncompressed = true;
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + "assets/cube.tga", exact);
    if (!texture) GTEST_SKIP() << "the device made no texture";
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    managed->setManagedTexture(texture);
    // The cube has no texture of its own, so one is hung on its mesh by hand; sampling starts from
    // there.
    model.getMesh(0)->texture(EffectParams::TEXTURE_PARAM_0) = managed;
    std::vector<uint32_t> texels;
    ASSERT_TRUE(AssetVolumeDef::readModelTexels(model, texels));
    // The 2 x 2 image comes back as 512 x 512, whatever the size of the texture. The first and the
    // last texel are checked to show that it was filled to its end.
    ASSERT_EQ(texels.size(), 512u * 512u);
    // The file's bytes 40 80 20 ff are blue, green, red and alpha; packed with alpha on top and
    // blue at the bottom they read ff 20 80 40.
    EXPECT_EQ(texels[0], 0xff208040u);
    EXPECT_EQ(texels[511 * 512 + 511], 0xff208040u);
    // The cache folder is taken by a file: the write fails, the sampled volume serves.
    std::filesystem::remove_all(folder_.root() / "pmedia" / "physic");
    std::ofstream(folder_.root() / "pmedia" / "physic") << "in the way";
    AssetVolumeDef volume;
    ASSERT_TRUE(volume.loadOrBuild(model));
    ASSERT_EQ(volume.meshes.size(), 1u);
    EXPECT_EQ(volume.meshes[0].volume.size(), 8u);
    EXPECT_EQ(volume.meshes[0].volume[0].colour, 0xff208040u);
    EXPECT_GE(logged("could not be written"), 1u);
    // With room for it, the cache is written and a second definition reads it back without sampling.
    std::filesystem::remove(folder_.root() / "pmedia" / "physic");
    std::filesystem::create_directories(folder_.root() / "pmedia" / "physic");
    AssetVolumeDef sampled;
    ASSERT_TRUE(sampled.loadOrBuild(model));
    // Without the texture the model can no longer be sampled, so the success of the next
    // loadOrBuild can only come from the cache that the definition before it wrote.
    model.getMesh(0)->texture(EffectParams::TEXTURE_PARAM_0) = nullptr;
    AssetVolumeDef cached;
    ASSERT_TRUE(cached.loadOrBuild(model));
    EXPECT_EQ(cached.meshes[0].volume.size(), 8u);
    EXPECT_EQ(cached.density, AssetVolumeDef::kDensity);
}

}  // namespace
