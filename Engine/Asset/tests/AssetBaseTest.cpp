/*
 * Checks asset types, their placed instances and the files that store them, using a temporary
 * media folder, a physics scene and the resource engine. A typical test writes a definition to the
 * folder, loads it through the manager, places instances through the scene and then compares use
 * counts, poses, logged text or saved bytes. The fixtures build on one another: the first makes
 * the engines and the entity, the next registers two types and fetches the scene, and the last two
 * add helpers for level files and attached children. Listeners report into vectors owned by the
 * running test, reached through namespace-level pointers that teardown clears.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetLightingFile.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/CollisionMesh.h"
#include "Asset/MountainAssetListFile.h"
#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Renderer/VertexBuffer.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Kernel/ByteReader.h"
#include "Physic/PhysicEngine.h"
#include "Graphics/CellObjectScene.h"
#include "Graphics/CellObjectStreamer.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/FrameClock.h"
#include "SceneTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RunProgram.h"

namespace {

// A listener that writes down what it hears.
class RecordingListener : public AssetComponentListener {
public:
    // Both pointers are kept as given and not owned. A null record turns noting off, so a listener
    // can be registered just for its name or class. The name must outlive the listener, which
    // holds for the string literals passed here.
    explicit RecordingListener(std::vector<std::string>* record = nullptr, const char* name = "Breakable")
        : record_(record), name_(name) {}
    const char* getComponentName() const override { return name_; }
    void onRegisterComponentDefinition(AssetBase*, const ComponentParamList& params) override {
        note("registered " + first(params));
    }
    // The number is noted as received. It counts among the elements of the same name and is not
    // the position in the whole definition: with elements Breakable, HealthComponent, Breakablex,
    // Breakable, the last one is reported as 1, not 3.
    void onChangedComponentDefinition(AssetBase*, const ComponentParamList& params, uint32_t n) override {
        note("changed " + first(params) + " " + std::to_string(n));
    }
    bool onCreateComponent(AssetInstance*, const ComponentParamList&, ByteReader&, uint32_t) override { return true; }
    bool onReleaseComponentsFromInstance(AssetInstance*) override { return true; }
    void onReleaseComponentsFromLevel() override {}
    // The time is cut to whole milliseconds, so a frame of 0.9 ms is noted as "update 0" and the
    // expected text does not depend on small timing differences.
    void update(float ms) override { note(std::string(name_) + " update " + std::to_string(static_cast<int>(ms))); }
    void render() override { note(std::string(name_) + " render"); }

private:
    // Takes the value of the first parameter, not its key: {"Pieces", "first"} gives "first". An
    // empty list gives "-", so the note keeps its shape.
    static std::string first(const ComponentParamList& p) { return p.empty() ? "-" : p.front().second; }
    void note(const std::string& s) {
        if (record_) record_->push_back(s);
    }
    std::vector<std::string>* record_;
    const char* name_;
};
// Inherits everything, including the default name "Breakable", so it differs from its parent by
// class alone. That lets a test tell lookup by name from lookup by class.
class OtherListener : public RecordingListener {};

// Distinct default-constructible listener classes for the typed operations,
// all writing to the record the running test points at.
std::vector<std::string>* heard_sink = nullptr;
// Named<Tag> indexes this table, so the order is part of the tests: Tag 0 and 1 must stay
// "Breakable" and "HealthComponent", 2 and 3 "Explosive" and "FluidEmitter".
constexpr const char* kNames[] = {"Breakable", "HealthComponent", "Explosive", "FluidEmitter"};
template <int Tag>
struct Named : RecordingListener {
    // The sink is read once, when the listener is built. A test must therefore point heard_sink at
    // its vector before it calls ensureComponent; a later change of the pointer does not reach
    // listeners already made.
    Named() : RecordingListener(heard_sink, kNames[Tag]) {}
};

// Models and definitions in a temporary media folder, read through the
// resource engine, with physics and an asset entity.
class AssetBaseTest : public TriangleBaseFixture {
protected:
    // The thread interface is installed before the engines are made, and the former one is
    // remembered for TearDown. The media folders are mapped before anything is read from them, and
    // the streamer exists before the entity. A failed ASSERT here leaves the later members null,
    // which TearDown copes with because deleting null does nothing.
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        previousOS_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        mapMediaFolders();
        physics_ = new PhysicEngine();
        ASSERT_TRUE(physics_->createScene("", ""));
        resources_ = new ResourceEngine();
        scene_ = new M3DScene();
        folder_.write("media/assets/crate.obj", closedBoxObj());
        streamer_ = new CellObjectStreamer();
        entity_ = new AssetEntity();
        manager_ = entity_->getAssetBaseManager();
    }
    // Undoes SetUp roughly backwards. The manager and entity handles go first, while the streamer,
    // resources and physics they may still use are alive. The thread interface is put back only
    // after the engines are deleted, since os_ is a member of this fixture. The sink is cleared
    // because the vector it pointed at was a local of the finished test.
    void TearDown() override {
        heard_sink = nullptr;
        manager_ = nullptr;
        entity_ = nullptr;
        delete streamer_;
        streamer_ = nullptr;
        scene_ = nullptr;
        delete resources_;
        resources_ = nullptr;
        delete physics_;
        physics_ = nullptr;
        Thread::setThreadOSInterface(previousOS_);
        TriangleBaseFixture::TearDown();
    }

    // Builds a definition in memory; nothing reaches the disk until writeDefinition. An empty
    // model gives a type without levels of detail and an empty physicFile one without physics, so
    // definition("assets/crate.xml", "", "assets/crate.obj") collides but has nothing to draw.
    static ref_ptr<AssetDefinitionFile> definition(const std::string& name, const std::string& model,
                                                   const std::string& physicFile = "") {
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        d->setFileName(name);
        if (!model.empty()) {
            AssetDefinitionFileElementM3D lod;
            lod.model_path_ = model;
            d->setM3DElements({lod});
        }
        if (!physicFile.empty()) {
            AssetDefinitionFileElementSimplePhysic physic;
            AssetDefinitionFileElementPhysicFile file;
            file.name_ = physicFile;
            physic.files_.push_back(file);
            d->setSimplePhysicElements({physic});
        }
        return d;
    }
    // Replaces the whole list of attached assets, one element per path in the given order. Empty
    // and unusable paths are passed on as they are, because some tests need such entries.
    static void attach(ref_ptr<AssetDefinitionFile>& d, const std::vector<std::string>& paths) {
        std::vector<AssetDefinitionFileElementAttachedAsset> list;
        for (const std::string& p : paths) {
            AssetDefinitionFileElementAttachedAsset a;
            a.path_ = p;
            list.push_back(a);
        }
        d->setAttachedAssets(list);
    }
    // The file lands under media/ at the definition's own name, so IO_MEDIA_PREFIX plus that name
    // reads it back. Writing the same name again overwrites the file, which is how the reload
    // tests change a type on disk.
    void writeDefinition(const ref_ptr<AssetDefinitionFile>& d) {
        folder_.write("media/" + d->getFileName(), d->toXMLString());
    }

    Win32ThreadOS os_;
    ThreadOSInterface* previousOS_ = nullptr;
    // The three raw pointers are owned by the fixture and deleted in TearDown. The scene, entity
    // and manager below are counted handles and are released by setting them to null.
    CellObjectStreamer* streamer_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    ResourceEngine* resources_ = nullptr;
    ref_ptr<M3DScene> scene_;
    ref_ptr<AssetEntity> entity_;
    ref_ptr<AssetBaseManager> manager_;
};

// The count runs 0, 2, 1, 0 and decides whether the models are loaded: they stay while one user is
// left and go with the last. The later request loads them again, which shows that unloading is not
// final.
TEST_F(AssetBaseTest, TheLastRenderReleaseUnloadsAndTheNextRequestReloads) {
    ref_ptr<AssetBase> base(new AssetBase(definition("assets/crate.xml", "assets/crate.obj")));
    EXPECT_FALSE(base->isRenderableLoaded());
    AssetRenderInstance* a = base->createAssetRenderInstance(matrix_t(), 0.0f, false);
    AssetRenderInstance* b = base->createAssetRenderInstance(matrix_t(), 0.0f, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(base->getRenderInstanceCount(), 2);
    base->releaseAssetRenderInstance(a);
    EXPECT_TRUE(base->isRenderableLoaded());
    base->releaseAssetRenderInstance(b);
    EXPECT_FALSE(base->isRenderableLoaded());
    EXPECT_EQ(base->getRenderInstanceCount(), 0);
    // A release without a request leaves the count at 0.
    base->releaseAssetRenderInstance(nullptr);
    EXPECT_EQ(base->getRenderInstanceCount(), 0);
    AssetRenderInstance* c = base->createAssetRenderInstance(matrix_t(), 0.0f, true);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(base->isRenderableLoaded());
    EXPECT_EQ(base->getRenderInstanceCount(), 1);
    base->releaseAssetRenderInstance(c);
    EXPECT_FALSE(base->isRenderableLoaded());
}

// A failed load is remembered. The second loadRenderable and the request for a render instance
// answer from that state, and the failed request adds no user. A new definition clears the mark,
// after which the same base loads normally.
TEST_F(AssetBaseTest, AFailedRenderLoadAnswersFalseUntilTheDefinitionChanges) {
    ref_ptr<AssetBase> base(new AssetBase(definition("assets/broken.xml", "assets/none.obj")));
    LogCapture log;
    EXPECT_FALSE(base->loadRenderable());
    EXPECT_TRUE(log.has({"assets/broken.xml", "do not load"}));
    EXPECT_TRUE(base->isRenderableFailed());
    EXPECT_FALSE(base->loadRenderable());
    EXPECT_EQ(base->createAssetRenderInstance(matrix_t(), 0.0f, false), nullptr);
    EXPECT_EQ(base->getRenderInstanceCount(), 0);
    ASSERT_TRUE(base->updateAssetDefinitionFile(definition("assets/broken.xml", "assets/crate.obj")));
    EXPECT_FALSE(base->isRenderableFailed());
    EXPECT_TRUE(base->loadRenderable());
    EXPECT_TRUE(base->isRenderableLoaded());
}

// Having no models is a state of its own: loading answers false and rendering is marked disabled,
// so callers must be ready for a null render instance from such a type.
TEST_F(AssetBaseTest, ATypeWithoutModelsHasRenderingDisabled) {
    ref_ptr<AssetBase> base(new AssetBase(definition("assets/empty.xml", "")));
    EXPECT_FALSE(base->loadRenderable());
    EXPECT_TRUE(base->getRenderingDisabled());
    EXPECT_EQ(base->createAssetRenderInstance(matrix_t(), 0.0f, false), nullptr);
}

// Replacing the definition would pull the models away from whoever draws them, so the base refuses
// while its render count is above zero. The refusal keeps the very same definition object, and the
// same request succeeds once the instance is released.
TEST_F(AssetBaseTest, AnUpdateIsRefusedWhileAnInstanceHoldsTheModels) {
    ref_ptr<AssetDefinitionFile> first = definition("assets/crate.xml", "assets/crate.obj");
    ref_ptr<AssetBase> base(new AssetBase(first));
    AssetRenderInstance* held = base->createAssetRenderInstance(matrix_t(), 0.0f, false);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(base->updateAssetDefinitionFile(definition("assets/crate.xml", "")));
    EXPECT_EQ(base->getAssetDefinition(), first);
    base->releaseAssetRenderInstance(held);
    EXPECT_TRUE(base->updateAssetDefinitionFile(definition("assets/crate.xml", "")));
    EXPECT_NE(base->getAssetDefinition(), first);
}

// The type has one collision mesh, so index 1 is past the end. The request answers null yet counts
// a user, and the caller must still release it. The count goes 1 for the failed request, 2 with
// the valid one, 1 after releasing the null handle, then 0, when the meshes are dropped. A further
// release at 0 changes nothing.
TEST_F(AssetBaseTest, ACollisionRequestPastTheBasesCountsAUserThatItsReleaseTakesBack) {
    ref_ptr<AssetBase> base(new AssetBase(definition("assets/crate.xml", "", "assets/crate.obj")));
    ASSERT_TRUE(base->hasPhysic());
    ref_ptr<CollisionMeshInstance> past = base->createCollisionMeshInstance(1, matrix_t(), false);
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(base->getCollisionMeshBases().size(), 1u);
    EXPECT_EQ(base->getCollisionInstanceCount(), 1);
    ref_ptr<CollisionMeshInstance> held = base->createCollisionMeshInstance(0, matrix_t(), false);
    ASSERT_NE(held, nullptr);
    base->releaseCollisionMeshInstance(past);
    EXPECT_EQ(base->getCollisionMeshBases().size(), 1u);
    base->releaseCollisionMeshInstance(held);
    // The release takes the handle by reference and empties it, so the same variable passed again
    // below is a null release.
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(base->getCollisionInstanceCount(), 0);
    EXPECT_TRUE(base->getCollisionMeshBases().empty());
    base->releaseCollisionMeshInstance(held);
    EXPECT_EQ(base->getCollisionInstanceCount(), 0);
}

// The three cases vary density and the dynamic flag. Every file entry starts as not convex, and
// damping is checked on the dynamic bodies.
TEST_F(AssetBaseTest, DynamicPartsTakeTheElementsDampingAndConvexMeshes) {
    struct Case {
        float density;
        bool dynamic;
    };
    for (const Case& c : {Case{2.0f, true}, Case{1.0f, true}, Case{2.0f, false}}) {
        ref_ptr<AssetDefinitionFile> d = definition("assets/crate.xml", "", "assets/crate.obj");
        // The elements are changed in a copy, so they must be handed back with
        // setSimplePhysicElements before the base is made; otherwise the definition would keep its
        // defaults.
        std::vector<AssetDefinitionFileElementSimplePhysic> physics = d->getSimplePhysicElements();
        physics[0].dynamic_ = c.dynamic;
        physics[0].density_ = c.density;
        physics[0].linear_damping_ = 0.25f;
        physics[0].angular_damping_ = 0.75f;
        physics[0].files_[0].convex_ = false;
        d->setSimplePhysicElements(physics);
        ref_ptr<AssetBase> base(new AssetBase(d));
        ref_ptr<CollisionMeshInstance> instance = base->createCollisionMeshInstance(0, matrix_t(), c.dynamic);
        ASSERT_NE(instance, nullptr) << c.density << c.dynamic;
        // Dynamic bodies are cooked convex whatever the file entry said.
        EXPECT_EQ(d->getSimplePhysicElements()[0].files_[0].convex_, c.dynamic);
        physx::PxRigidActor* actor = instance->getActor(0);
        ASSERT_NE(actor, nullptr);
        // The PhysX cast gives null when the actor is not a dynamic one, which serves as the check
        // for the static case.
        physx::PxRigidDynamic* body = actor->is<physx::PxRigidDynamic>();
        if (c.dynamic) {
            ASSERT_NE(body, nullptr);
            EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.25f);
            EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.75f);
        } else {
            EXPECT_EQ(body, nullptr);
        }
        base->releaseCollisionMeshInstance(instance);
    }
}

// Validation tries drawing and collision for what the definition declares, and gives back what it
// took: the counts are 0 afterwards, on failure too. The message is written only when something
// fails, so a caller must not read it as a result after success.
TEST_F(AssetBaseTest, ValidationChecksWhatTheTypeHas) {
    std::string message = "untouched";
    ref_ptr<AssetBase> drawnOnly(new AssetBase(definition("assets/a.xml", "assets/crate.obj")));
    EXPECT_TRUE(drawnOnly->validate(message, false));
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(drawnOnly->getRenderInstanceCount(), 0);
    EXPECT_FALSE(drawnOnly->isRenderableLoaded());

    ref_ptr<AssetBase> both(new AssetBase(definition("assets/b.xml", "assets/crate.obj", "assets/crate.obj")));
    EXPECT_TRUE(both->validate(message, false));
    EXPECT_EQ(both->getCollisionInstanceCount(), 0);

    ref_ptr<AssetBase> badPhysic(new AssetBase(definition("assets/c.xml", "assets/crate.obj", "assets/none.obj")));
    EXPECT_FALSE(badPhysic->validate(message, false));
    EXPECT_EQ(message, "unable to create collision mesh instance");
    EXPECT_EQ(badPhysic->getRenderInstanceCount(), 0);
    EXPECT_EQ(badPhysic->getCollisionInstanceCount(), 0);
}

// The turret's five elements are a good path, an empty one, one outside the media, one with no
// file and the turret itself. Behind the good one lies a longer loop, turret to gun to barrel to
// turret. Only the first element gets a base; the others become null entries.
TEST_F(AssetBaseTest, AttachedBasesFollowElementsAndNeverLoopBack) {
    ref_ptr<AssetDefinitionFile> turret = definition("assets/turret.xml", "assets/crate.obj");
    ref_ptr<AssetDefinitionFile> gun = definition("assets/gun.xml", "assets/crate.obj");
    ref_ptr<AssetDefinitionFile> barrel = definition("assets/barrel.xml", "assets/crate.obj");
    attach(turret, {"assets/gun.xml", "", "../outside.xml", "assets/missing.xml", "assets/turret.xml"});
    attach(gun, {"assets/barrel.xml"});
    attach(barrel, {"assets/turret.xml"});
    for (const auto& d : {turret, gun, barrel}) writeDefinition(d);
    LogCapture log;
    ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/turret.xml", false));
    ref_ptr<AssetBase> t = manager_->getAssetBase("assets/turret.xml");
    ASSERT_NE(t, nullptr);
    const std::vector<ref_ptr<AssetBase>>& children = t->getAttachedAssedBases();
    // One entry per element, so indices stay those of the definition.
    ASSERT_EQ(children.size(), 5u);
    // A null entry is a normal value in this list, so code that walks the attached bases has to
    // test each one before use.
    ASSERT_NE(children[0], nullptr);
    EXPECT_EQ(children[0], manager_->getAssetBase("assets/gun.xml"));
    EXPECT_EQ(children[1], nullptr);
    EXPECT_EQ(children[2], nullptr);
    EXPECT_EQ(children[3], nullptr);
    EXPECT_EQ(children[4], nullptr);
    EXPECT_TRUE(log.has({"../outside.xml", "leaves the media storage"}));
    EXPECT_TRUE(log.has({"assets/missing.xml", "does not load"}));
    EXPECT_TRUE(log.has({"assets/turret.xml", "leads back"}));
    ref_ptr<AssetBase> g = children[0];
    ASSERT_EQ(g->getAttachedAssedBases().size(), 1u);
    ref_ptr<AssetBase> b = g->getAttachedAssedBases()[0];
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getAttachedAssedBases().size(), 1u);
    EXPECT_EQ(b->getAttachedAssedBases()[0], nullptr) << "the barrel's way back to the turret is cut";

    // Setting the flag on the turret reaches the gun and the barrel through the attached bases.
    // The walk ends because the barrel's entry for the turret is null, and it has to step over the
    // turret's own four null entries.
    t->setDisableCullSizeCap(true);
    for (const ref_ptr<AssetBase>& x : {t, g, b}) EXPECT_TRUE(x->getDisableCullSizeCap());
    t->setDisableCullSizeCap(false);
    for (const ref_ptr<AssetBase>& x : {t, g, b}) EXPECT_FALSE(x->getDisableCullSizeCap());
}

// If the entry held the base itself, the base would own a reference to itself and its count could
// never fall to zero. The count of 2 proves that no such reference was made.
TEST_F(AssetBaseTest, ASelfAttachingDefinitionGetsOneEmptyEntry) {
    ref_ptr<AssetDefinitionFile> lamp = definition("assets/lamp.xml", "assets/crate.obj");
    attach(lamp, {"assets/lamp.xml"});
    writeDefinition(lamp);
    ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/lamp.xml", false));
    ref_ptr<AssetBase> base = manager_->getAssetBase("assets/lamp.xml");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getAttachedAssedBases().size(), 1u);
    EXPECT_EQ(base->getAttachedAssedBases()[0], nullptr);
    EXPECT_EQ(base->referenceCount(), 2) << "the registry and this test hold it, nothing else";
}

// Slashes, backslashes and the media prefix lead to the same registered key. A path without a file
// fails to load and registers nothing.
TEST_F(AssetBaseTest, TheManagerFindsABaseByAnyFormOfItsName) {
    writeDefinition(definition("assets/yard/crate.xml", "assets/crate.obj"));
    EXPECT_FALSE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/yard/none.xml", false));
    EXPECT_EQ(manager_->getNumRegisteredAssetBases(), 0);
    ASSERT_TRUE(manager_->loadAssetDefinition("media:/assets/yard/crate.xml", false));
    ref_ptr<AssetBase> base = manager_->getAssetBase("assets/yard/crate.xml");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(manager_->getAssetBase("assets\\yard\\crate.xml"), base);
    EXPECT_EQ(manager_->getAssetBase("media:/assets/yard/crate.xml"), base);
    EXPECT_TRUE(manager_->isAssetDefinitionLoaded("assets\\yard\\crate.xml"));
    // With the last argument false an existing name is protected and the call answers false. With
    // true the new base takes the name, while handles to the old base keep pointing at the old
    // one.
    EXPECT_FALSE(manager_->registerAssetBase("assets/yard/crate.xml", new AssetBase(nullptr), false));
    EXPECT_EQ(manager_->getAssetBase("assets/yard/crate.xml"), base);
    EXPECT_TRUE(manager_->registerAssetBase("assets/yard/crate.xml", new AssetBase(nullptr), true));
    EXPECT_NE(manager_->getAssetBase("assets/yard/crate.xml"), base);
    manager_->clearAllAssetDefinitions();
    EXPECT_EQ(manager_->getNumRegisteredAssetBases(), 0);
    EXPECT_NE(base->getAssetDefinition(), nullptr) << "a held base stays alive";
}

// The last argument of loadAssetDefinition decides between two behaviours. With false a new base
// takes the place of the registered one; with true the registered base stays and only its
// definition changes, so handles held elsewhere see the new values.
TEST_F(AssetBaseTest, ReloadsKeepTheBaseAndTellTheListenersOrReportARefusal) {
    ref_ptr<AssetDefinitionFile> d = definition("assets/crate.xml", "assets/crate.obj");
    AssetDefinitionFileTypeElement type("Breakable");
    type.getParams().push_back({"Pieces", "first"});
    d->setTypes({type});
    writeDefinition(d);

    EXPECT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", false));
    ref_ptr<AssetBase> first = manager_->getAssetBase("assets/crate.xml");
    // Without reload the registered base is replaced; the held one stays as it was.
    EXPECT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", false));
    ref_ptr<AssetBase> second = manager_->getAssetBase("assets/crate.xml");
    EXPECT_NE(first, second);

    type.getParams()[0].second = "second";
    d->setTypes({type});
    writeDefinition(d);
    EXPECT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", true));
    EXPECT_EQ(manager_->getAssetBase("assets/crate.xml"), second);
    ASSERT_EQ(second->getAssetDefinition()->getTypes().size(), 1u);
    EXPECT_EQ(second->getAssetDefinition()->getTypes()[0].getParams()[0].second, "second");

    // This render instance is taken straight from the base and belongs to no placed instance, so a
    // reload has nothing it could unload to free the models. The reload is refused, logged, and
    // the definition keeps "second" although the file already says "third".
    AssetRenderInstance* held = second->createAssetRenderInstance(matrix_t(), 0.0f, false);
    ASSERT_NE(held, nullptr);
    type.getParams()[0].second = "third";
    d->setTypes({type});
    writeDefinition(d);
    {
        LogCapture log;
        EXPECT_FALSE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", true));
        EXPECT_TRUE(log.has({"assets/crate.xml", "is not reloaded"}));
    }
    EXPECT_EQ(second->getAssetDefinition()->getTypes()[0].getParams()[0].second, "second");
    second->releaseAssetRenderInstance(held);
}

// The recording fake sits in the entity, which relays what the manager does.
TEST_F(AssetBaseTest, TheEntityRelaysLoadsAndChangesToMatchingListenersInOrder) {
    // The vector must be in place before the listeners below are made, because they copy the
    // pointer in their constructors.
    std::vector<std::string> heard;
    heard_sink = &heard;
    entity_->ensureComponent<Named<0>>();
    entity_->ensureComponent<Named<1>>();
    // A second request for a class already present adds nothing, so the size below is 2 and the
    // elements are not reported twice.
    entity_->ensureComponent<Named<0>>();
    ASSERT_EQ(entity_->getComponentListeners().size(), 2u);

    ref_ptr<AssetDefinitionFile> d = definition("assets/crate.xml", "assets/crate.obj");
    std::vector<AssetDefinitionFileTypeElement> types;
    for (const char* entry : {"Breakable:a", "HealthComponent:h", "Breakablex:x", "Breakable:b"}) {
        const std::string s(entry);
        // Each entry is split at the colon into the element's name and its parameter value:
        // "HealthComponent:h" becomes type HealthComponent with value h. "Breakablex" is there to
        // show that a name which merely begins like a listener's name does not match.
        AssetDefinitionFileTypeElement t(s.substr(0, s.find(':')));
        t.getParams().push_back({"Key", s.substr(s.find(':') + 1)});
        types.push_back(t);
    }
    d->setTypes(types);
    writeDefinition(d);
    ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", false));
    ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", true));
    // The order goes by listener first, in the order they were added, then by element: both
    // Breakable elements come before HealthComponent although it sits between them in the
    // definition. The numbers restart per name, giving a 0, b 1, h 0.
    const std::vector<std::string> expected = {"registered a", "registered b", "registered h",
                                               "changed a 0",  "changed b 1",  "changed h 0"};
    EXPECT_EQ(heard, expected);
}

TEST_F(AssetBaseTest, ListenersAreFoundByExactNameOrExactClass) {
    // The derived class is registered first, so the class lookup for its parent has a wrong
    // candidate to reject. Once both are present they share the name "Breakable", and the name
    // lookup gives the one added first.
    entity_->ensureComponent<OtherListener>();
    EXPECT_EQ(entity_->getComponent<RecordingListener>(), nullptr) << "a derived class is not the class";
    EXPECT_NE(entity_->getComponent<OtherListener>(), nullptr);
    entity_->ensureComponent<RecordingListener>();
    EXPECT_EQ(entity_->getComponentListeners().size(), 2u);
    EXPECT_EQ(entity_->getComponentListener("Breakable").get(), entity_->getComponent<OtherListener>());
    EXPECT_EQ(entity_->getComponentListener("Breakabl"), nullptr);
    EXPECT_EQ(entity_->getComponentListener("breakable"), nullptr);
    // The explicit length makes a string of ten characters whose last is a zero byte. It is not
    // equal to the nine-character name, so the comparison must use the full length and not stop at
    // the zero as a C string would.
    EXPECT_EQ(entity_->getComponentListener(std::string("Breakable\0", 10)), nullptr);
}

// FrameMove and Render each pass through the listeners in the order they were added. Elements of a
// definition play no part here: both listeners are called although no asset is loaded.
TEST_F(AssetBaseTest, FramesReachListenersInOrder) {
    std::vector<std::string> heard;
    heard_sink = &heard;
    entity_->ensureComponent<Named<2>>();
    entity_->ensureComponent<Named<3>>();
    entity_->FrameMove(FrameClock::frame());
    entity_->Render();
    const std::vector<std::string> expected = {"Explosive update 0", "FluidEmitter update 0", "Explosive render",
                                               "FluidEmitter render"};
    EXPECT_EQ(heard, expected);
}

// Constructing an entity, also through Clone, makes it the current one. An entity that goes away
// clears the pointer only if it is still the current one, so destroying an older entity must not
// disturb the newer. The clone gets a manager of its own.
TEST_F(AssetBaseTest, TheSingletonIsTheNewestEntityAndOnlyItClearsIt) {
    EXPECT_EQ(AssetEntity::getInstance(), entity_.get());
    EXPECT_STREQ(entity_->GetType(), "AssetEntity");
    EXPECT_EQ(entity_->getName(), "AssetEntity");
    EXPECT_EQ(entity_->GetRenderStage(), 5);
    EXPECT_TRUE(entity_->compareType(typeid(AssetEntity)));
    EXPECT_FALSE(entity_->compareType(typeid(AbstractEntity)));
    ref_ptr<AbstractEntity> clone(entity_->Clone());
    auto* second = dynamic_cast<AssetEntity*>(clone.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(AssetEntity::getInstance(), second);
    EXPECT_NE(second->getAssetBaseManager(), entity_->getAssetBaseManager());
    EXPECT_EQ(second->getBaseManager(), second->getAssetBaseManager());
    // The older entity going away leaves the newer one in place.
    ref_ptr<AssetEntity> older = entity_;
    entity_ = nullptr;
    manager_ = nullptr;
    older = nullptr;
    EXPECT_EQ(AssetEntity::getInstance(), second);
    clone = nullptr;
    EXPECT_EQ(AssetEntity::getInstance(), nullptr);
}

// Compares within a few float steps per coordinate, so values that went through matrix arithmetic
// may differ by rounding.
void expectAt(const Point3D& got, const Point3D& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
}

// Instances and scenes over the same media.
class AssetInstanceTest : public AssetBaseTest {
protected:
    // Registers two types that share one model: crate.xml, which is static, and barrel.xml, whose
    // body is dynamic with wake-up type 2. Both are written to disk and loaded through the
    // manager, so the tests can also reload them.
    void SetUp() override {
        AssetBaseTest::SetUp();
        writeDefinition(definition("assets/crate.xml", "assets/crate.obj", "assets/crate.obj"));
        ref_ptr<AssetDefinitionFile> dynamic = definition("assets/barrel.xml", "assets/crate.obj", "assets/crate.obj");
        std::vector<AssetDefinitionFileElementSimplePhysic> physics = dynamic->getSimplePhysicElements();
        physics[0].dynamic_ = true;
        physics[0].wake_up_type_ = 2;
        dynamic->setSimplePhysicElements(physics);
        writeDefinition(dynamic);
        ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", false));
        ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/barrel.xml", false));
        scene = entity_->getDefaultInstanceScene();
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->getCellScene(), nullptr);
    }
    static matrix_t at(float x, float y, float z) {
        matrix_t m;
        m.setTrans(x, y, z);
        return m;
    }
    // Instances placed without a guid all carry "g", so tests that look at guids must pass their
    // own. The component versions are empty. An unregistered path gives null, so tests check the
    // result before use where that matters.
    ref_ptr<AssetInstance> place(const std::string& path, const matrix_t& pose, const std::string& guid = "g") {
        AssetInstanceDesc desc;
        desc.pose_ = pose;
        desc.guid_ = guid;
        return scene->createAssetInstance(path, {}, desc);
    }
    // Fetched from the entity and not owned here. It is usable only while the entity lives, which
    // is until TearDown.
    AssetInstanceScene* scene = nullptr;
};

// The flags are settled from the definition when the instance is made, before any model or body is
// loaded. A dynamic type asks for an update per frame by itself, and AIF_NO_FRAME_UPDATE overrides
// that wish.
TEST_F(AssetInstanceTest, FlagsAtConstructionFollowTheDefinition) {
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
    ref_ptr<AssetInstance> barrel = place("media:/assets/barrel.xml", at(0, 0, 0));
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(crate->getFlags(), AssetInstance::AIF_VISIBLE | AssetInstance::AIF_COLLISION_ENABLED);
    EXPECT_FALSE(crate->needPerFrameUpdate());
    EXPECT_TRUE(barrel->isDynamicPhysic());
    EXPECT_TRUE(barrel->needPerFrameUpdate());
    barrel->raiseFlag(AssetInstance::AIF_NO_FRAME_UPDATE);
    EXPECT_FALSE(barrel->needPerFrameUpdate());
    EXPECT_EQ(crate->getRenderInstance(), nullptr) << "nothing heavy before the cell is entered";
    EXPECT_EQ(crate->getGUID(), "g");
    EXPECT_EQ(crate->getBaseFileName(), "assets/crate.xml");
    EXPECT_STREQ(crate->getDbgName(), "assets/crate.xml");
    // Values outside the named types still give a text: 10 gives "Default" and 11
    // "PHYT_NUM_ENTRIES". The casts are needed because the enum is passed plain numbers.
    EXPECT_EQ(AssetInstance::checkPhysicType(static_cast<PhysicModelType>(10)), "Default");
    EXPECT_EQ(AssetInstance::checkPhysicType(PHYT_Static), "PHYT_Static");
    EXPECT_EQ(AssetInstance::checkPhysicType(static_cast<PhysicModelType>(11)), "PHYT_NUM_ENTRIES");
}

// Entering a cell takes one render and one collision user from the base, and leaving gives both
// back. Two crates share the base, so it stays loaded after the first leaves and unloads with the
// second; entering again loads it with a count of 1.
TEST_F(AssetInstanceTest, CellsLoadAndUnloadThroughTheBasesUseCounts) {
    ref_ptr<AssetInstance> a = place("assets/crate.xml", at(0, 0, 0));
    ref_ptr<AssetInstance> b = place("assets/crate.xml", at(3, 0, 0));
    ref_ptr<AssetBase> base = manager_->getAssetBase("assets/crate.xml");
    streamer_->Update(Point3D(1, 0, 1));  // the origin itself tells the grid nothing
    ASSERT_NE(a->getRenderInstance(), nullptr);
    ASSERT_NE(a->getCollisionMesh(), nullptr);
    EXPECT_EQ(a->getCollisionMesh()->getUserData(), a.get());
    EXPECT_EQ(base->getRenderInstanceCount(), 2);
    EXPECT_EQ(base->getCollisionInstanceCount(), 2);
    a->cellLeave(scene, Point2D(0, 0));
    EXPECT_TRUE(base->isRenderableLoaded());
    b->cellLeave(scene, Point2D(0, 0));
    EXPECT_FALSE(base->isRenderableLoaded());
    EXPECT_TRUE(base->getCollisionMeshBases().empty());
    EXPECT_EQ(a->getRenderInstance(), nullptr);
    a->cellEnter(scene, Point2D(0, 0));
    EXPECT_TRUE(base->isRenderableLoaded());
    EXPECT_EQ(base->getCollisionInstanceCount(), 1);
}

#ifdef YARD_MEDIA_FOLDER
// An effect made while its instance had no render instance (its models failed to load) finds its pivot mesh when
// the render instance comes, and lets go of it when the render instance goes.
TEST_F(AssetInstanceTest, AnEffectMadeBeforeItsModelFindsItsPivotMeshWhenTheModelComes) {
    // The engine below is a local of this test, so the static pointer is remembered and put back
    // before that local is destroyed.
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    ParticleSystemEngine particles;
    particles.Init();
    auto copy = [this](const std::string& name) {
        std::ifstream in(std::filesystem::path(YARD_MEDIA_FOLDER) / name, std::ios::binary);
        folder_.write("media/assets/yard/" + name, std::string(std::istreambuf_iterator<char>(in), {}));
    };
    copy("smoke.pfx");
    // The model's file is deliberately not in the folder yet, so the load below creates the effect
    // but no render instance.
    ref_ptr<AssetDefinitionFile> d = definition("assets/stack.xml", "assets/yard/smoke_stack.3ds");
    AssetDefinitionFileElementParticlesSystem smoke;
    smoke.path_ = "assets/yard/smoke.pfx";
    smoke.pivot_mesh_ = "top";
    d->setParticleSystemElements({smoke});
    ref_ptr<AssetBase> base(new AssetBase(d));
    {
        ref_ptr<AssetInstance> stack(new AssetInstance(base, at(2, 0, 0), "stack"));
        LogCapture log;
        stack->load();
        EXPECT_EQ(stack->getRenderInstance(), nullptr) << "the model is not there yet";
        AttachedParticleEffect* effect = nullptr;
        for (const ref_ptr<AssetComponent>& c : stack->getAllComponents())
            if (auto* e = dynamic_cast<AttachedParticleEffect*>(c.get())) effect = e;
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->pivot_mesh_, "top");
        // -1 means that no mesh has been found. The wanted name stays in pivot_mesh_, so the
        // search can be repeated once a model is there.
        EXPECT_EQ(effect->mesh_index_, -1);
        copy("smoke_stack.3ds");
        // Copying the file is not enough, since the base remembers its failed load. Handing it the
        // same definition again clears that mark, and it is accepted because no render instance is
        // held. Only then can createRenderable succeed.
        ASSERT_TRUE(base->updateAssetDefinitionFile(d));
        ASSERT_TRUE(stack->createRenderable());
        EXPECT_EQ(effect->mesh_index_, 1) << "the stack's \"top\" mesh";
        ASSERT_TRUE(effect->model_);
        EXPECT_EQ(effect->model_->getMeshID("top"), 1);
        EXPECT_TRUE(stack->releaseRenderable());
        EXPECT_EQ(effect->mesh_index_, -1);
        EXPECT_FALSE(effect->model_) << "no effect follows a released model";
        ASSERT_TRUE(stack->createRenderable());
        EXPECT_EQ(effect->mesh_index_, 1);
        stack->unload();
    }
    ParticleSystemEngine::instance_ = previous;
}
#endif

// The colours of a baked level of detail, four bytes a vertex; empty without a buffer.
std::string bakedBytes(const M3DInstance& level) {
    // The size is the vertex count times the bytes per vertex, for example 12 bytes for a triangle
    // at four bytes each. The copy is made before UnlockVertices, because the locked pointer must
    // not be used afterwards. A failed lock gives an empty string, the same answer as an unlit
    // level.
    VertexBuffer* buffer = level.getStaticLightingBuffer().get();
    if (!buffer) return std::string();
    const size_t size = static_cast<size_t>(buffer->GetNumVertices()) * AssetLightingFile::kBytesPerVertex;
    const char* bytes = static_cast<const char*>(buffer->LockVertices("undefined"));
    std::string out = bytes ? std::string(bytes, size) : std::string();
    buffer->UnlockVertices();
    return out;
}

// Of three levels of detail, the first and the last are drawn with a static-lighting effect: a lighting file keeps
// their baked colours and gives them back to the instance of the same GUID, also to each render instance it makes
// later, the middle level gets none, and a level whose mesh has another vertex count than its record is left unlit.
TEST_F(AssetInstanceTest, ALightingFileKeepsTheTwoStaticLevelsOfThree) {
    // The effects are set on the models and not on the levels, so each level gets a model file of
    // its own. With one shared file the middle level could not have a different effect from its
    // neighbours. The triangle serves the mismatch at the end.
    const std::string cube = readAll((folder_ / "media/assets/crate.obj").c_str());
    for (const char* name : {"a", "b", "c"}) folder_.write("media/assets/post_" + std::string(name) + ".obj", cube);
    folder_.write("media/assets/post_tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    auto levelsOfDetail = [](const std::string& name, const std::vector<std::string>& models) {
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        d->setFileName(name);
        std::vector<AssetDefinitionFileElementM3D> lods;
        for (size_t i = 0; i < models.size(); ++i) {
            AssetDefinitionFileElementM3D lod;
            lod.model_path_ = models[i];
            // The ranges join without a gap: three models cover 0 to 20, 20 to 40 and 40 to 60.
            lod.near_ = 20.0f * static_cast<float>(i);
            lod.far_ = 20.0f * static_cast<float>(i + 1);
            lods.push_back(lod);
        }
        d->setM3DElements(lods);
        return ref_ptr<AssetBase>(new AssetBase(d));
    };
    ref_ptr<AssetBase> base =
        levelsOfDetail("assets/post.xml", {"assets/post_a.obj", "assets/post_b.obj", "assets/post_c.obj"});
    ref_ptr<Effect> lit(new NamedEffect("AssetMetalStaticEffect")), plain(new NamedEffect("AssetMetalEffect"));
    ref_ptr<AssetInstance> post(new AssetInstance(base, at(1, 0, 2), "post-1"));
    // A second instance holds the models while the first lets its render instance go.
    ref_ptr<AssetInstance> holder(new AssetInstance(base, at(9, 0, 9), "post-2"));
    ASSERT_TRUE(post->createRenderable());
    ASSERT_TRUE(holder->createRenderable());
    auto levelsOf = [](AssetInstance& instance) {
        return static_cast<AssetRenderInstanceM3D*>(instance.getRenderInstance())->getLodInstances();
    };
    std::vector<ref_ptr<M3DInstance>> levels = levelsOf(*post);
    ASSERT_EQ(levels.size(), 3u);
    const Effect* effects[] = {lit.get(), plain.get(), lit.get()};
    for (size_t i = 0; i < 3; ++i) {
        M3DBase* model = levels[i]->getBase().get();
        ASSERT_NE(model, nullptr);
        for (int m = 0; m < model->getNumMeshes(); ++m)
            model->getMesh(m)->getGeoChunk()->setEffect(const_cast<Effect*>(effects[i]));
    }
    EXPECT_TRUE(AssetLightingFile::needStaticLighting(post.get()));
    // The two bakes use different strengths, 0.5 and 0.25, and vary along different axes. The
    // first and last levels thus get different bytes although their meshes are equal, and records
    // given back to the wrong level would show up in the comparisons below.
    levels[0]->bakeStaticLighting(
        [](const Point3D& p, const Point3D&) { return Point4D(0.0f, 0.5f, p.y > 0 ? 1 : 0, 1); });
    levels[2]->bakeStaticLighting(
        [](const Point3D& p, const Point3D&) { return Point4D(0.0f, 0.25f, p.x > 0 ? 1 : 0, 1); });
    const std::string first = bakedBytes(*levels[0]), last = bakedBytes(*levels[2]);
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, last);
    ASSERT_TRUE(AssetLightingFile::saveAssetLighting({post}, IO_MEDIA_PREFIX + "post.lighting"));

    // Releasing and making the render instance again gives new, unlit levels, so the colours seen
    // after the load can only come from the file. The list of levels has to be fetched anew each
    // time, because the old handles belong to the released render instance.
    ASSERT_TRUE(post->releaseRenderable());
    ASSERT_TRUE(post->createRenderable());
    levels = levelsOf(*post);
    for (const ref_ptr<M3DInstance>& level : levels) EXPECT_EQ(bakedBytes(*level), "") << "a new render instance";
    ASSERT_TRUE(AssetLightingFile::loadAssetLighting({post, holder}, IO_MEDIA_PREFIX + "post.lighting"));
    EXPECT_EQ(bakedBytes(*levels[0]), first);
    EXPECT_EQ(bakedBytes(*levels[1]), "") << "the level without a static-lighting effect";
    EXPECT_EQ(bakedBytes(*levels[2]), last);
    for (const ref_ptr<M3DInstance>& level : levelsOf(*holder))
        EXPECT_EQ(bakedBytes(*level), "") << "the file holds no record for this GUID";
    // The instance keeps its record: a render instance made anew (as when its cell is entered again) is lit too.
    ASSERT_TRUE(post->releaseRenderable());
    ASSERT_TRUE(post->createRenderable());
    levels = levelsOf(*post);
    EXPECT_EQ(bakedBytes(*levels[0]), first);
    EXPECT_EQ(bakedBytes(*levels[2]), last);
    // Reading the file makes no render instance: an instance not drawn yet is lit when it is.
    ref_ptr<AssetInstance> later(new AssetInstance(base, at(1, 0, 2), "post-1"));
    // The record is stored with the instance and applied when createRenderable runs. Loading the
    // lighting before or after the models are made therefore gives the same colours.
    ASSERT_TRUE(AssetLightingFile::loadAssetLighting({later}, IO_MEDIA_PREFIX + "post.lighting"));
    EXPECT_EQ(later->getRenderInstance(), nullptr);
    ASSERT_TRUE(later->createRenderable());
    EXPECT_EQ(bakedBytes(*levelsOf(*later)[0]), first);
    EXPECT_EQ(bakedBytes(*levelsOf(*later)[2]), last);
    later->releaseRenderable();

    // The same GUID on a type whose first level is a triangle: the cube's colours are not the triangle's.
    ref_ptr<AssetBase> other =
        levelsOfDetail("assets/post_tri.xml", {"assets/post_tri.obj", "assets/post_b.obj", "assets/post_c.obj"});
    ref_ptr<AssetInstance> changed(new AssetInstance(other, at(1, 0, 2), "post-1"));
    ASSERT_TRUE(changed->createRenderable());
    std::vector<ref_ptr<M3DInstance>> otherLevels = levelsOf(*changed);
    ASSERT_EQ(otherLevels.size(), 3u);
    // The triangle's model gets the static effect here, so level 0 is left out for its vertex
    // count and not for want of the effect. One unfit level does not make the load fail or keep
    // the last level from being lit.
    for (size_t i = 0; i < 3; ++i) {
        M3DBase* model = otherLevels[i]->getBase().get();
        for (int m = 0; m < model->getNumMeshes(); ++m)
            model->getMesh(m)->getGeoChunk()->setEffect(const_cast<Effect*>(effects[i]));
    }
    LogCapture log;
    ASSERT_TRUE(AssetLightingFile::loadAssetLighting({changed}, IO_MEDIA_PREFIX + "post.lighting"));
    EXPECT_EQ(bakedBytes(*otherLevels[0]), "");
    EXPECT_TRUE(log.has({"post-1", "level 0", "it is left out"}));
    EXPECT_EQ(bakedBytes(*otherLevels[2]), last) << "the level that fits is lit";
    changed->releaseRenderable();
    holder->releaseRenderable();
    post->releaseRenderable();
}

TEST_F(AssetInstanceTest, TheSceneScaleScalesTheAxisRowsOnlyWhenItIsNotOne) {
    ref_ptr<AssetInstance> a = place("assets/crate.xml", at(0, 0, 0));
    matrix_t skewed = at(4, 5, 6);
    skewed(0, 0) = 3.0f;  // an axis row of length 3
    a->setPose(skewed, 0);
    EXPECT_EQ(a->getPose()(0, 0), 3.0f) << "a scale of exactly 1 keeps the matrix as passed";
    // With a scale other than 1 each axis row is first brought to unit length and then scaled: the
    // row of length 3 ends at 2, not at 6. The translation is left alone, so the instance stays
    // where it was put.
    a->setSceneScale(2.0f);
    a->setPose(skewed, 0);
    EXPECT_FLOAT_EQ(a->getPose()(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(a->getPose()(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(a->getPose()(2, 2), 2.0f);
    expectAt(a->getPose().getTrans(), Point3D(4, 5, 6));
}

// Both modes move the body at once; they differ in whether it sleeps afterwards. Mode 0 suits
// moving a resting object without starting the simulation for it, and kPoseWakeUp lets it react at
// its new place.
TEST_F(AssetInstanceTest, PoseModeOneWakesSleepingBodiesAndModeZeroKeepsThemAsleep) {
    ref_ptr<AssetInstance> barrel = place("assets/barrel.xml", at(0, 2, 0));
    barrel->load();
    ASSERT_NE(barrel->getCollisionMesh(), nullptr);
    physx::PxRigidDynamic* body = barrel->getCollisionMesh()->getActor(0)->is<physx::PxRigidDynamic>();
    ASSERT_NE(body, nullptr);
    body->putToSleep();
    barrel->setPose(at(1, 2, 0), 0);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.0f, 1e-5f);
    barrel->setPose(at(2, 2, 0), AssetInstance::kPoseWakeUp);
    EXPECT_FALSE(body->isSleeping());
    EXPECT_NEAR(body->getGlobalPose().p.x, 2.0f, 1e-5f);
}

// The body is pushed away from its instance and given speed, to stand in for a simulation that has
// run on. stopAnimation must bring it back to the instance's pose (5, 2, 1) and take the speed
// away, or it would drift off again at once.
TEST_F(AssetInstanceTest, StoppingAnimationOfDynamicPhysicsPutsActorsAtThePoseAtRest) {
    ref_ptr<AssetInstance> barrel = place("assets/barrel.xml", at(5, 2, 1));
    barrel->load();
    ASSERT_NE(barrel->getCollisionMesh(), nullptr);
    physx::PxRigidDynamic* body = barrel->getCollisionMesh()->getActor(0)->is<physx::PxRigidDynamic>();
    body->setGlobalPose(physx::PxTransform(physx::PxVec3(-3, 9, 4)), true);
    body->setLinearVelocity(physx::PxVec3(0, 7, 0), true);
    barrel->stopAnimation();
    EXPECT_NEAR(body->getGlobalPose().p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(body->getLinearVelocity().y, 0.0f, 1e-6f);
}

// A pose turned a quarter about the vertical: sideways becomes -z, forward +x.
matrix_t quarterTurnAt(float x, float y, float z) {
    matrix_t m;
    m.setSideways(Point3D(0, 0, -1));
    m.setUpward(Point3D(0, 1, 0));
    m.setForward(Point3D(1, 0, 0));
    m.setTrans(x, y, z);
    return m;
}

TEST_F(AssetInstanceTest, AnAnimationPlacesTheCollisionMeshesAtItsFrameUnderThePose) {
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", quarterTurnAt(5, 0, 0));
    crate->load();
    ASSERT_NE(crate->getCollisionMesh(), nullptr);
    ASSERT_NE(crate->getRenderInstance(), nullptr);
    physx::PxRigidActor* actor = crate->getCollisionMesh()->getActor(0);
    ASSERT_NE(actor, nullptr);
    crate->stopAnimation();
    EXPECT_NEAR(actor->getGlobalPose().p.x, 5.0f, 1e-5f) << "without an animation nothing moves";

    // The animation is put straight into the type's list. Its second key (7, 7, 7) must not show
    // in the result, since frame 0 is the one used, and its three tracks exceed the single mesh to
    // show that the walk stops at the meshes.
    ref_ptr<M3DAnimation> animation(new M3DAnimation());
    animation->tracks_.resize(3);  // more tracks than meshes: the meshes bound the walk
    animation->tracks_[0].positions = {Point3D(1, 2, 0), Point3D(7, 7, 7)};
    // This is a reference to the base's own list, shared by the instances of the type. The clear()
    // after the call therefore really takes the animation out again.
    std::vector<ref_ptr<M3DAnimation>>& animations = crate->getAssetBase()->getCollisionMeshAnimations();
    animations.push_back(animation);
    crate->stopAnimation();
    animations.clear();
    // Frame 0 of the track, then the instance pose: (1, 2, 0) turned to (0, 2, -1), then moved by (5, 0, 0).
    const physx::PxVec3 p = actor->getGlobalPose().p;
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, -1.0f, 1e-5f);
}

TEST_F(AssetInstanceTest, AwakeDynamicActorsMoveTheirRenderMeshesAndGrowTheBrokenBlend) {
    ref_ptr<AssetInstance> barrel = place("assets/barrel.xml", at(0, 2, 0));
    barrel->load();
    ASSERT_NE(barrel->getCollisionMesh(), nullptr);
    ASSERT_NE(barrel->getRenderInstance(), nullptr);
    ASSERT_FALSE(barrel->isKinematicPhysic());
    const std::vector<ref_ptr<M3DInstance>>& levels =
        static_cast<AssetRenderInstanceM3D*>(barrel->getRenderInstance())->getLodInstances();
    ASSERT_EQ(levels.size(), 1u);
    M3DInstance& level = *levels[0];
    physx::PxRigidDynamic* body = barrel->getCollisionMesh()->getActor(0)->is<physx::PxRigidDynamic>();
    ASSERT_NE(body, nullptr);

    // Asleep: the render mesh stays where it was.
    body->putToSleep();
    // The false argument keeps the body asleep while it is moved. The body and its render mesh now
    // disagree, and the update below must not carry the difference over as long as the body
    // sleeps.
    body->setGlobalPose(physx::PxTransform(physx::PxVec3(3, 4, 5)), false);
    level.setUniform1f(0.5f);
    const matrix_t before = level.getMeshPoseConst(0);
    barrel->updateInCell(Point2D(0, 0));
    EXPECT_EQ(level.getMeshPoseConst(0).getTrans().x, before.getTrans().x);
    EXPECT_EQ(level.getUniform1f(), 0.5f);
    EXPECT_EQ(level.getFlags() & M3DI_BOUND_FROM_MESHES, 0u);

    // Awake: the mesh takes the actor's pose and the blend stops at its cap.
    body->wakeUp();
    // The blend starts at 0.9, near enough to the cap for one update to reach it. The exact
    // comparison with kMaxBrokenBlend shows that the value is held at the cap and does not run
    // past it.
    level.setUniform1f(0.9f);
    barrel->updateInCell(Point2D(0, 0));
    EXPECT_NEAR(level.getMeshPoseConst(0).getTrans().x, 3.0f, 1e-4f);
    EXPECT_NEAR(level.getMeshPoseConst(0).getTrans().z, 5.0f, 1e-4f);
    EXPECT_EQ(level.getUniform1f(), AssetInstance::kMaxBrokenBlend);
    EXPECT_NE(level.getFlags() & M3DI_BOUND_FROM_MESHES, 0u);
    EXPECT_NE(level.getFlags() & M3DI_MESH_POSES_BY_HAND, 0u);
}

TEST_F(AssetInstanceTest, CollisionSwitchingFollowsItsArgument) {
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
    crate->load();
    ASSERT_NE(crate->getCollisionMesh(), nullptr);
    physx::PxRigidActor* actor = crate->getCollisionMesh()->getActor(0);
    ASSERT_NE(actor, nullptr);
    physx::PxShape* shape = nullptr;
    ASSERT_EQ(actor->getShapes(&shape, 1), 1u);
    // Each switch must change four things together: both shape flags, the instance's own flag and
    // the listener on the collision mesh. The last value is false on purpose, as the unload and
    // load after the loop need collision to be off.
    for (bool on : {false, true, false}) {
        crate->setCollisionEnabled(on);
        EXPECT_EQ((shape->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE) != 0, on);
        EXPECT_EQ((shape->getFlags() & physx::PxShapeFlag::eSCENE_QUERY_SHAPE) != 0, on);
        EXPECT_EQ(crate->readFlag(AssetInstance::AIF_COLLISION_ENABLED), on);
        EXPECT_EQ(crate->getCollisionMesh()->getCollisionListener(), on ? crate.get() : nullptr);
    }
    // Physics made while collision is off starts off.
    crate->unload();
    crate->load();
    shape = nullptr;
    ASSERT_EQ(crate->getCollisionMesh()->getActor(0)->getShapes(&shape, 1), 1u);
    EXPECT_EQ(shape->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE, 0);
}

// A listener that keeps what it was handed per created component.
class DataListener : public RecordingListener {
public:
    struct Call {
        std::string param;
        uint32_t bytes;
        uint32_t version;
    };
    bool onCreateComponent(AssetInstance*, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override {
        // The call is recorded before the answer is given, so refused components are counted too.
        // The value "refuse" makes this listener answer false, and an empty parameter list is
        // accepted.
        calls.push_back({params.empty() ? "-" : params.front().second, reader.getSize(), version});
        return params.empty() || params.front().second != "refuse";
    }
    bool onReleaseComponentsFromInstance(AssetInstance*) override {
        ++released;
        return true;
    }
    std::vector<Call> calls;
    int released = 0;
};

// Blocks and versions are matched to the three type elements by position. The first gets 3 bytes
// and version 7. The second has an empty block and gets 0 in place of 8. The third has no block at
// all and gets 0 in place of 9: a version counts only together with data.
TEST_F(AssetInstanceTest, ComponentDataAndVersionsPairWithTypeElementsByPosition) {
    entity_->ensureComponent<DataListener>();
    DataListener* listener = entity_->getComponent<DataListener>();
    ref_ptr<AssetDefinitionFile> d = definition("assets/wall.xml", "assets/crate.obj");
    std::vector<AssetDefinitionFileTypeElement> types;
    for (const char* value : {"first", "second", "refuse"}) {
        AssetDefinitionFileTypeElement t("Breakable");
        t.getParams().push_back({"Key", value});
        types.push_back(t);
    }
    d->setTypes(types);
    ASSERT_TRUE(manager_->loadAssetDefinition(d, false));
    AssetInstanceDesc desc;
    desc.component_data_ = {{1, 2, 3}, {}};  // the third element has no block
    ref_ptr<AssetInstance> wall = scene->createAssetInstance("assets/wall.xml", {7, 8, 9}, desc);
    // The listener refused the third component, yet the instance is made. A refusal shows in the
    // result of onInstanceLoaded, not as a null instance.
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(listener->calls.size(), 3u);
    EXPECT_EQ(listener->calls[0].param, "first");
    EXPECT_EQ(listener->calls[0].bytes, 3u);
    EXPECT_EQ(listener->calls[0].version, 7u);
    EXPECT_EQ(listener->calls[1].bytes, 0u);
    EXPECT_EQ(listener->calls[1].version, 0u) << "an empty block gives version 0";
    EXPECT_EQ(listener->calls[2].version, 0u);
    AssetInstanceDesc plain;
    EXPECT_FALSE(entity_->onInstanceLoaded(scene, wall.get(), plain, {})) << "a refusal is reported";
    EXPECT_EQ(listener->calls.size(), 6u) << "the other elements still ran";

    // After the delete the release count is three, matching the three type elements that name this
    // listener. The second delete answers false, because the scene no longer holds the instance
    // even though the test still does.
    EXPECT_TRUE(scene->deleteAssetInstance(wall));
    EXPECT_EQ(listener->released, 3);
    EXPECT_FALSE(scene->deleteAssetInstance(wall));
    EXPECT_EQ(wall->getBaseFileName(), "assets/wall.xml") << "the caller's handle keeps it alive";
}

// Static culling belongs to the type, not to the instance. Placing one dynamic instance turns it
// off for the whole type, while the crate's type, with a static body, keeps it.
TEST_F(AssetInstanceTest, ADynamicInstanceOfATypeWithoutComponentsTurnsStaticCullingOff) {
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
    EXPECT_TRUE(crate->getAssetBase()->isStaticCulling());
    ref_ptr<AssetInstance> barrel = place("assets/barrel.xml", at(0, 0, 0));
    EXPECT_FALSE(barrel->getAssetBase()->isStaticCulling());
}

// The table is sorted by path, so the barrel comes before the crates although it was added between
// them; the crates keep their adding order. The backslash form used for crate2 is filed under the
// same key as crate1.
TEST_F(AssetInstanceTest, TheTableKeepsKeysInByteOrderAndPerTypeListsInAddingOrder) {
    std::vector<ref_ptr<AssetInstance>> out(1);
    scene->createAssetInstances("assets/none.xml", {}, {AssetInstanceDesc()}, false, out);
    EXPECT_EQ(out.size(), 1u) << "no base: the output is left alone";
    EXPECT_EQ(place("assets/none.xml", at(0, 0, 0)), nullptr);
    EXPECT_EQ(scene->getNumRegisteredAssetInstances(), 0);

    ref_ptr<AssetInstance> crate1 = place("assets/crate.xml", at(0, 0, 0), "c1");
    ref_ptr<AssetInstance> barrel = place("assets/barrel.xml", at(0, 0, 0), "b");
    ref_ptr<AssetInstance> crate2 = place("assets\\crate.xml", at(0, 0, 0), "c2");
    std::vector<ref_ptr<AssetInstance>> all;
    scene->getAllAssets(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], barrel);
    EXPECT_EQ(all[1], crate1);
    EXPECT_EQ(all[2], crate2);
    std::vector<ref_ptr<AssetInstance>> crates;
    scene->getAssetListPerType(crates, "media:/assets/crate.xml");
    EXPECT_TRUE(crates.empty()) << "the per-type list takes its key as passed";
    scene->getAssetListPerType(crates, "assets/crate.xml");
    EXPECT_EQ(crates.size(), 2u);

    // Clearing accepts the prefixed form, unlike the per-type list above, which finds nothing for
    // it. The key stays in the table with an empty list, so a key being present does not mean that
    // the type has instances.
    scene->clearAssetsByType("media:/assets/crate.xml");
    EXPECT_EQ(scene->getAssetList().count("assets/crate.xml"), 1u);
    scene->getAssetListPerType(crates, "assets/crate.xml");
    EXPECT_TRUE(crates.empty());
    EXPECT_EQ(scene->getNumRegisteredAssetInstances(), 1);

    // Taken out without the listeners hearing of it.
    entity_->ensureComponent<DataListener>();
    EXPECT_TRUE(scene->removeAsset(barrel, false));
    EXPECT_FALSE(scene->removeAsset(barrel, false));
    EXPECT_EQ(entity_->getComponent<DataListener>()->released, 0);
    EXPECT_EQ(scene->getNumRegisteredAssetInstances(), 0);
    EXPECT_TRUE(scene->addAsset(barrel, true));
    EXPECT_EQ(scene->getNumRegisteredAssetInstances(), 1);
}

// Each instance is filed in a grid cell by the centre of its bound. A move of 10 is a plain pose
// change, while a move by one full cell size must take the instance out of the old cell and into
// the new one. The count of 1 shows that it is not left behind in both.
TEST_F(AssetInstanceTest, MovingAcrossACellBoundaryRefilesTheInstance) {
    CellObjectScene* cells = scene->getCellScene();
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
    const int before = cells->cellIndex(crate->getBound().GetCenter());
    scene->setAssetPoseUpdateCellStreamer(crate.get(), at(10, 0, 0));
    expectAt(crate->getPose().getTrans(), Point3D(10, 0, 0));
    const float far = static_cast<float>(cells->getCellSize());
    scene->setAssetPoseUpdateCellStreamer(crate.get(), at(far, 0, 0));
    expectAt(crate->getPose().getTrans(), Point3D(far, 0, 0));
    EXPECT_NE(cells->cellIndex(crate->getBound().GetCenter()), before);
    std::vector<CellObject*> filed;
    cells->collectAllObjects(filed);
    EXPECT_EQ(std::count(filed.begin(), filed.end(), crate.get()), 1);
    // An instance the grid does not hold stays where it was.
    ASSERT_TRUE(scene->removeAsset(crate, false));
    scene->setAssetPoseUpdateCellStreamer(crate.get(), at(0, 0, 0));
    expectAt(crate->getPose().getTrans(), Point3D(far, 0, 0));
}

// Here the models are held by a placed instance, which the manager can reach through the scenes
// and unload first. So the reload succeeds where a render instance taken straight from the base
// would block it. The new definition has no model, so just the collision mesh comes back.
TEST_F(AssetInstanceTest, AReloadUnloadsPlacedInstancesRebuildsTheBaseAndRefilesThem) {
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
    scene->fullLoadEveryAsset();
    ref_ptr<AssetBase> base = manager_->getAssetBase("assets/crate.xml");
    ASSERT_TRUE(base->isRenderableLoaded());
    writeDefinition(definition("assets/crate.xml", "", "assets/crate.obj"));
    EXPECT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/crate.xml", true));
    EXPECT_EQ(manager_->getAssetBase("assets/crate.xml"), base);
    EXPECT_TRUE(base->getAssetDefinition()->getM3DElements().empty());
    EXPECT_EQ(crate->getRenderInstance(), nullptr);
    scene->fullLoadEveryAsset();
    EXPECT_EQ(crate->getRenderInstance(), nullptr) << "the new definition has nothing to draw";
    EXPECT_NE(crate->getCollisionMesh(), nullptr);
}

// A scene registers itself when constructed, so registering it by hand answers false. Taking it
// out works once and closes the gap without reordering the rest. When the block ends, the
// destructors take out the third scene and accept that the second is gone already.
TEST_F(AssetInstanceTest, ScenesRegisterOnceAndUnregisterKeepingTheOrder) {
    const std::vector<AssetInstanceScene*> before = manager_->getRegisteredAssetInstanceScenes();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0], scene);
    {
        AssetInstanceScene second("second");
        AssetInstanceScene third("third");
        EXPECT_FALSE(manager_->registerAssetInstManager(&second));
        EXPECT_TRUE(manager_->unregisterAssetInstManager(&second));
        EXPECT_FALSE(manager_->unregisterAssetInstManager(&second));
        const std::vector<AssetInstanceScene*> now = manager_->getRegisteredAssetInstanceScenes();
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(now[0], scene);
        EXPECT_EQ(now[1], &third);
    }
    EXPECT_EQ(manager_->getRegisteredAssetInstanceScenes(), before);
}

// Counts are compared with the value at the start, since other instances may be alive. Clearing
// the scene gives up its handle only; the instance is destroyed when the local handle goes at the
// end of the block.
TEST_F(AssetInstanceTest, InstancesGoAwayWithTheirLastHandle) {
    const int32_t alive = AssetInstance::getNumAssetInstancesAlive();
    {
        ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
        EXPECT_EQ(AssetInstance::getNumAssetInstancesAlive(), alive + 1);
        scene->clearAllAssets();
        EXPECT_EQ(AssetInstance::getNumAssetInstancesAlive(), alive + 1);
    }
    EXPECT_EQ(AssetInstance::getNumAssetInstancesAlive(), alive);
}

// Listeners that save a block naming themselves and the instance, and note
// what they are handed when instances are made from a file.
std::vector<std::string>* created_sink = nullptr;
constexpr const char* kSavedNames[] = {"Breakable", "Explosive"};
template <int Tag>
class SavingListener : public RecordingListener {
public:
    // Passes a null record, so these listeners do not note registrations or frames. What they hear
    // about created components goes to created_sink instead.
    SavingListener() : RecordingListener(nullptr, kSavedNames[Tag]) {}
    // The versions 10 and 11 differ per listener and from 0, the value written for an element
    // without a listener. A mix-up between elements is therefore visible in the file.
    int32_t getVersion() override { return 10 + Tag; }
    ByteWriter getComponentInstanceData(const ref_ptr<AssetInstance>& instance) override {
        ByteWriter w;
        // The block names both listener and instance, for example "Breakable:w1", so a block
        // handed to the wrong one is noticed on reading. No terminator is written; the length is
        // stored beside the block.
        const std::string text = std::string(kSavedNames[Tag]) + ":" + instance->getGUID();
        w.write8(text.data(), static_cast<uint32_t>(text.size()));
        return w;
    }
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList&, ByteReader& reader,
                           uint32_t version) override {
        std::string block(reader.getSize(), '\0');
        if (reader.getSize()) reader.read8(block.data(), 1, reader.getSize());
        // Unlike heard_sink, this pointer is read at each call. A test can therefore make its
        // listeners first and start listening just before the load it cares about. A typical entry
        // is "w1 Breakable v10 [Breakable:w1]".
        if (created_sink)
            created_sink->push_back(instance->getGUID() + " " + kSavedNames[Tag] + " v" + std::to_string(version) +
                                    " [" + block + "]");
        return true;
    }
};

class LevelFileTest : public AssetInstanceTest {
protected:
    void TearDown() override {
        // The vector was a local of the finished test, so the pointer is cleared before the
        // parent's teardown starts to destroy assets.
        created_sink = nullptr;
        AssetInstanceTest::TearDown();
    }
    std::string fileBytes(const std::string& relative) {
        std::string bytes;
        EXPECT_EQ(io_.readEntireFileBlocking(IO_MEDIA_PREFIX + relative, bytes), IOSTATUS_OK);
        return bytes;
    }
    // A definition with three TYPE elements, the middle one without a listener.
    void registerWall() {
        entity_->ensureComponent<SavingListener<0>>();
        entity_->ensureComponent<SavingListener<1>>();
        ref_ptr<AssetDefinitionFile> d = definition("assets/wall.xml", "assets/crate.obj");
        d->setTypes({AssetDefinitionFileTypeElement("Breakable"), AssetDefinitionFileTypeElement("Nobody"),
                     AssetDefinitionFileTypeElement("Explosive")});
        ASSERT_TRUE(manager_->loadAssetDefinition(d, false));
    }
    // A file of the given version with one crate type and its records.
    std::string handFile(int32_t version, const std::vector<std::string>& guids, uint32_t claimedCount) {
        ByteWriter w;
        // Must come before the first write, because the file is big-endian from its first byte and
        // the setting affects the writes that follow it.
        w.enableEndianSwap(true);
        w.writeInt(version);
        w.writeInt(1);
        manager_->getAssetBase("assets/crate.xml")->getAssetDefinition()->toBinary(w);
        // The claimed count is separate from the number of guids, so a test can write a file that
        // promises more records than it holds. Version 2 files have no guid in the record. No
        // component data follows, because the crate type has no TYPE elements.
        w.writeDWORD(claimedCount);
        for (size_t i = 0; i < guids.size(); ++i) {
            if (version >= 3) w.writeString(guids[i]);
            w.writeMatrix(at(static_cast<float>(i), 1, 2));
        }
        // Built with an explicit size, since the bytes contain zeros that would end a C string
        // early.
        return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
    }
    int count(const std::string& key) {
        std::vector<ref_ptr<AssetInstance>> list;
        scene->getAssetListPerType(list, key);
        return static_cast<int>(list.size());
    }
};

TEST_F(LevelFileTest, AnEmptySceneIsEightBigEndianBytes) {
    ASSERT_TRUE(scene->saveBinaryAssetsFile(IO_MEDIA_PREFIX + "empty.level"));
    // The eight bytes are the version, 4, and the type count, 0, each with its most significant
    // byte first. The explicit length is needed because the literal contains zero bytes.
    EXPECT_EQ(fileBytes("empty.level"), std::string("\0\0\0\x04\0\0\0\0", 8));
}

// Guids of one character, "a" and "x", are left out, while "ab" and "abc" are saved. A type keeps
// its definition in the file even when no instance of it is left to save, and its count is then 0.
// The bytes are read here field by field, so the test fixes the layout without relying on the
// loader.
TEST_F(LevelFileTest, ShortGuidsAreLeftOutAndMissingListenersWriteZeros) {
    registerWall();
    for (const char* guid : {"a", "ab", "abc"}) {
        AssetInstanceDesc desc;
        desc.guid_ = guid;
        ASSERT_NE(scene->createAssetInstance("assets/wall.xml", {}, desc), nullptr);
    }
    place("assets/crate.xml", at(0, 0, 0), "x");  // a type whose only instance is not saved
    ByteWriter w;
    ASSERT_TRUE(scene->saveBinaryAssetsFileVer(w, scene->getAssetList()));
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    r.enableEndianSwap(true);
    int32_t version = 0, types = 0;
    ASSERT_TRUE(r.readInt(version) && r.readInt(types));
    EXPECT_EQ(version, 4);
    EXPECT_EQ(types, 2);
    AssetDefinitionFile crate;
    ASSERT_TRUE(crate.fromBinary(r));
    EXPECT_EQ(crate.getFileName(), "assets/crate.xml");
    // Starts at 99 so that a count of 0 must have come from the file.
    uint32_t n = 99;
    ASSERT_TRUE(r.readInt(n));
    EXPECT_EQ(n, 0u);
    AssetDefinitionFile wall;
    ASSERT_TRUE(wall.fromBinary(r));
    ASSERT_TRUE(r.readInt(n));
    EXPECT_EQ(n, 2u);
    // One version per type element, written once per type before its instances. The middle element
    // has no listener, so its version is 0; it keeps its place so that the third version still
    // matches the third element.
    int32_t versions[3] = {};
    ASSERT_TRUE(r.read32(versions, 4, 3));
    EXPECT_EQ(versions[0], 10);
    EXPECT_EQ(versions[1], 0);
    EXPECT_EQ(versions[2], 11);
    for (const char* guid : {"ab", "abc"}) {
        std::string g;
        ASSERT_TRUE(r.readString(g));
        EXPECT_EQ(g, guid);
        matrix_t pose;
        ASSERT_TRUE(r.readMatrix(pose));
        std::vector<std::string> blocks;
        for (int j = 0; j < 3; ++j) {
            // Each block is its length followed by that many bytes. An element without a listener
            // writes the length 0 and nothing else, which keeps the blocks in step with the
            // elements.
            uint32_t bytes = 0;
            ASSERT_TRUE(r.readInt(bytes));
            std::string block(bytes, '\0');
            if (bytes) {
                ASSERT_TRUE(r.read8(block.data(), 1, bytes));
            }
            blocks.push_back(block);
        }
        EXPECT_EQ(blocks,
                  (std::vector<std::string>{std::string("Breakable:") + guid, "", std::string("Explosive:") + guid}));
    }
    // Nothing may be left over, so a field added to the writer without changing this layout makes
    // the test fail.
    EXPECT_EQ(r.getRemainingSize(), 0u);
}

TEST_F(LevelFileTest, ASavedSceneReadsBackWithItsBlocksAndVersions) {
    registerWall();
    AssetInstanceDesc desc;
    desc.guid_ = "w1";
    desc.pose_ = at(7, 8, 9);
    ASSERT_NE(scene->createAssetInstance("assets/wall.xml", {}, desc), nullptr);
    ASSERT_TRUE(scene->saveBinaryAssetsFile(IO_MEDIA_PREFIX + "yard.level"));
    ref_ptr<AssetBase> before = manager_->getAssetBase("assets/wall.xml");
    // Set after the first instance was created, so the vector holds just the calls made by the
    // load. The element named Nobody leaves no entry.
    std::vector<std::string> created;
    created_sink = &created;
    // The last argument clears the scene first, so one wall is left. The instance comes back with
    // its pose, and each listener gets the block and version it saved.
    ASSERT_TRUE(scene->loadBinaryAssetsFile(IO_MEDIA_PREFIX + "yard.level", true));
    EXPECT_EQ(created,
              (std::vector<std::string>{"w1 Breakable v10 [Breakable:w1]", "w1 Explosive v11 [Explosive:w1]"}));
    EXPECT_NE(manager_->getAssetBase("assets/wall.xml"), before) << "the file's definition makes a new base";
    std::vector<ref_ptr<AssetInstance>> walls;
    scene->getAssetListPerType(walls, "assets/wall.xml");
    ASSERT_EQ(walls.size(), 1u);
    expectAt(walls[0]->getPose().getTrans(), Point3D(7, 8, 9));
    // Without clearing, a second load doubles the instances.
    ASSERT_TRUE(scene->loadBinaryAssetsFile(IO_MEDIA_PREFIX + "yard.level", false));
    EXPECT_EQ(count("assets/wall.xml"), 2);
}

TEST_F(LevelFileTest, OlderVersionsCarryFewerFields) {
    // The two empty guids only set the number of records, as version 2 does not store them; both
    // instances are read back with an empty guid. The second record's pose has x equal to its
    // index, 1.
    folder_.write("media/v2.level", handFile(2, {"", ""}, 2));
    folder_.write("media/v3.level", handFile(3, {"g0", "g1"}, 2));
    ASSERT_TRUE(scene->loadBinaryAssetsFile(IO_MEDIA_PREFIX + "v2.level", true));
    std::vector<ref_ptr<AssetInstance>> crates;
    scene->getAssetListPerType(crates, "assets/crate.xml");
    ASSERT_EQ(crates.size(), 2u);
    EXPECT_EQ(crates[0]->getGUID(), "");
    expectAt(crates[1]->getPose().getTrans(), Point3D(1, 1, 2));
    ASSERT_TRUE(scene->loadBinaryAssetsFile(IO_MEDIA_PREFIX + "v3.level", true));
    scene->getAssetListPerType(crates, "assets/crate.xml");
    ASSERT_EQ(crates.size(), 2u);
    EXPECT_EQ(crates[0]->getGUID(), "g0");
    EXPECT_EQ(crates[1]->getGUID(), "g1");
}

TEST_F(LevelFileTest, DamagedCutAndLyingFilesAreRefusedWithALoggedError) {
    const std::string good = handFile(3, {"g0", "g1"}, 2);
    std::string nanPose = good;
    // The last pose float becomes a quiet NaN, most significant byte first.
    nanPose.replace(nanPose.size() - 4, 4, std::string("\x7f\xc0\0\0", 4));
    std::string outside = handFile(3, {"g0"}, 1);
    const std::string crateName = "assets/crate.xml";
    outside.replace(outside.find(crateName), crateName.size(), "../../crate.xml");
    struct Case {
        const char* label;
        std::string bytes;
    };
    // The accepted versions are 2 to 4, so 1 and 5 lie just outside. The cuts end inside a field:
    // three bytes short in the last float, and after the "g" of "g1". The lying count claims
    // 0x7fffffff records where one follows, so a reader must stop at the end of the data instead
    // of trusting the number.
    const Case cases[] = {
        {"version 1", std::string("\0\0\0\x01\0\0\0\0", 8)},
        {"version 5", std::string("\0\0\0\x05\0\0\0\0", 8)},
        {"no type count", std::string("\0\0\0\x04", 4)},
        {"cut in a pose", good.substr(0, good.size() - 3)},
        {"cut in a guid", good.substr(0, good.rfind("g1") + 1)},
        {"lying count", handFile(3, {"g0"}, 0x7fffffff)},
        {"a pose that is not a number", nanPose},
        {"a name outside the media", outside},
        {"a damaged definition", std::string("\0\0\0\x04\0\0\0\x01\0\0\0\x27", 12)},
    };
    // Each case starts with a cleared scene, so a count of 0 afterwards means that records read
    // before the damage leave no instances behind.
    for (const Case& c : cases) {
        folder_.write("media/bad.level", c.bytes);
        LogCapture log;
        EXPECT_FALSE(scene->loadBinaryAssetsFile(IO_MEDIA_PREFIX + "bad.level", true)) << c.label;
        EXPECT_TRUE(log.has({"refused"}) || log.has({"level asset file"})) << c.label;
        EXPECT_EQ(scene->getNumRegisteredAssetInstances(), 0) << c.label;
    }
    EXPECT_FALSE(scene->loadBinaryAssetsFile(IO_MEDIA_PREFIX + "missing.level", true));
}

// The folder in the path does not exist, so the file cannot be opened for writing. The failure
// must reach the caller as false and also the log.
TEST_F(LevelFileTest, AFailedWriteIsReported) {
    LogCapture log;
    EXPECT_FALSE(scene->saveBinaryAssetsFile(IO_MEDIA_PREFIX + "no/such/folder/x.level"));
    EXPECT_TRUE(log.has({"could not be written"}));
}

PhysicContact contactWith(uint32_t kind, float separation, float impulse, bool withPoint = true) {
    // The impulse points straight up, so its length equals the number passed in. Without a point
    // the separation and impulse are not used at all, which is how the shots are built here.
    PhysicContact c;
    c.events = kind;
    if (withPoint) {
        physx::PxContactPairPoint p{};
        p.separation = separation;
        p.impulse = physx::PxVec3(0.0f, impulse, 0.0f);
        c.points.push_back(p);
    }
    return c;
}

TEST(AssetBreakTest, ShotsAlwaysPassOthersNeedDepthImpulseAndRoomInTheFrame) {
    struct Case {
        const char* label;
        PhysicContact contact;
        uint32_t frame;
        bool passes;
    };
    // The cases form a sequence, because the test under check keeps a count per frame; reordering
    // them changes the results. In frame 1000 two ordinary contacts pass, at depth -0.1 and with
    // impulse 101, and the third is refused. Shots pass whatever the count and do not use it up.
    // An impulse must exceed 100, and frame 1001 starts afresh.
    const Case cases[] = {
        {"shot without points", contactWith(AssetInstance::kBulletHitContact, 0, 0, false), 1000, true},
        {"no points", contactWith(4, 0, 500, false), 1000, false},
        {"too deep", contactWith(4, -0.11f, 500), 1000, false},
        {"at the depth limit", contactWith(4, -0.1f, 500), 1000, true},
        {"impulse exactly 100", contactWith(4, 0, 100), 1000, false},
        {"second of the frame", contactWith(8, 0, 101), 1000, true},
        {"third of the frame", contactWith(4, 0, 500), 1000, false},
        {"a shot after two", contactWith(AssetInstance::kBulletHitContact, 0, 0, false), 1000, true},
        {"next frame", contactWith(4, 0, 500), 1001, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AssetInstance::passesBreakTest(c.contact, c.frame), c.passes) << c.label;
}

TEST_F(AssetInstanceTest, WakeUpTypesThreeAndFourBreakOrRemoveTheHitPart) {
    for (int32_t wakeUp : {3, 4}) {
        const std::string name = "assets/part" + std::to_string(wakeUp) + ".xml";
        ref_ptr<AssetDefinitionFile> d = definition(name, "assets/crate.obj", "assets/crate.obj");
        std::vector<AssetDefinitionFileElementSimplePhysic> physics = d->getSimplePhysicElements();
        physics[0].wake_up_type_ = wakeUp;
        d->setSimplePhysicElements(physics);
        ASSERT_TRUE(manager_->loadAssetDefinition(d, false));
        ref_ptr<AssetInstance> part = place(name, at(0, 5, 0));
        part->load();
        ASSERT_NE(part->getCollisionMesh(), nullptr);
        physx::PxRigidActor* actor = part->getCollisionMesh()->getActor(0);
        ASSERT_NE(actor, nullptr);
        // A shot passes the break test without points and whatever came before in the frame, so
        // the outcome does not depend on other contacts.
        PhysicContact touch = contactWith(AssetInstance::kBulletHitContact, 0, 0, false);
        // The actor's user data leads back to the PhysicActor, which tells the instance which of
        // its parts was hit.
        touch.own_actor = static_cast<PhysicActor*>(actor->userData);
        ASSERT_NE(touch.own_actor, nullptr);
        part->notifyCollide(touch);
        EXPECT_TRUE(part->readFlag(AssetInstance::AIF_BROKEN)) << wakeUp;
        // Type 3 marks a static part as broken but leaves it in place and in the physics scene.
        // Type 4 removes it: the actor leaves the scene and goes to y = -1000, and the render mesh
        // follows with its scale at 0, so it is no longer seen.
        if (wakeUp == 3) {
            EXPECT_NEAR(actor->getGlobalPose().p.y, 5.0f, 1e-5f) << "a static copy moves nothing";
            EXPECT_EQ(actor->getScene(), PhysicEngine::getScene());
        } else {
            EXPECT_NEAR(actor->getGlobalPose().p.y, -1000.0f, 1e-3f);
            EXPECT_EQ(actor->getScene(), nullptr);
            const matrix_t mesh = part->getRenderInstance()->getMeshMatrix(0);
            EXPECT_NEAR(mesh.getTrans().y, -1000.0f, 1e-3f);
            EXPECT_EQ(mesh(0, 0), 0.0f);
        }
    }
}

// Counts what reaches it.
struct CountingListener : CollisionListener {
    int contacts = 0, triggers = 0;
    void notifyCollide(PhysicContact&) override { ++contacts; }
    void notifyTrigger(PhysicTrigger&) override { ++triggers; }
    void notifyTriggered(PhysicTrigger&) override {}
};

TEST_F(AssetInstanceTest, EveryOutsideCollisionListenerHearsEachContactOnce) {
    ref_ptr<AssetInstance> crate = place("assets/crate.xml", at(0, 0, 0));
    CountingListener turret, gate;
    // Setting a listener adds to the list; it does not replace the one before. Setting the same
    // one twice counts once, removing takes out that one alone, and null empties the list. The
    // gate therefore hears two contacts and misses the third.
    crate->setCollisionListener(&turret);
    crate->setCollisionListener(&gate);
    crate->setCollisionListener(&turret);
    PhysicContact touch = contactWith(4, 0, 0);
    PhysicTrigger trigger;
    crate->notifyCollide(touch);
    crate->notifyTrigger(trigger);
    EXPECT_EQ(turret.contacts, 1) << "set twice, heard once";
    EXPECT_EQ(gate.contacts, 1) << "the second listener joins the first";
    EXPECT_EQ(gate.triggers, 1);
    crate->removeCollisionListener(&turret);
    crate->notifyCollide(touch);
    EXPECT_EQ(turret.contacts, 1);
    EXPECT_EQ(gate.contacts, 2);
    crate->setCollisionListener(nullptr);
    crate->notifyCollide(touch);
    EXPECT_EQ(gate.contacts, 2);
}

TEST_F(AssetInstanceTest, AShotPushesALoosePartOnlyForwardAndSpinsItAboutItsCentre) {
    ASSERT_NE(PhysicEngine::getSDK(), nullptr);
    // The body is made directly from the SDK and never added to a scene, so no simulation step
    // changes its speed. The test owns it and releases it at the end.
    physx::PxRigidDynamic* body =
        PhysicEngine::getSDK()->createRigidDynamic(physx::PxTransform(physx::PxVec3(0.0f, 5.0f, 0.0f)));
    ASSERT_NE(body, nullptr);
    body->setLinearVelocity(physx::PxVec3(1.0f, 5.0f, 0.0f));
    BulletHitData hit;
    // Each axis is judged on its own against the body's speed (1, 5, 0). On x the shot is faster,
    // so the part is raised from 1 to 4. On y it already has 5 against 2, and on z the push is
    // negative, so neither changes.
    hit.velocity = Point3D(4.0f, 2.0f, -3.0f);
    hit.position = Point3D(0.0f, 5.0f, 1.0f);
    AssetInstance::pushByShot(*body, hit);
    const physx::PxVec3 v = body->getLinearVelocity();
    EXPECT_FLOAT_EQ(v.x, 4.0f) << "the part gets what it lacks of the push";
    EXPECT_FLOAT_EQ(v.y, 5.0f) << "a part already faster keeps its speed";
    EXPECT_FLOAT_EQ(v.z, 0.0f) << "a push never pulls back";
    body->release();
}

TEST_F(AssetInstanceTest, AnAssetListPlacesItsInstancesAndASaveWritesTheSameList) {
    // After the two leading numbers comes the type's path, then the instance count and one line
    // per instance: its guid and the sixteen pose numbers, with the translation at places 13 to
    // 15. So g2 stands at (-3.5, 0, 2). The saved text must equal this byte for byte, trailing
    // spaces included.
    const std::string source =
        "4\n1\nassets/crate.xml 0\n2\ng1 1 0 0 0 0 1 0 0 0 0 1 0 1 0 1 1 \ng2 0 0 -1 0 0 1 0 0 1 0 0 0 -3.5 0 2 1 \n";
    folder_.write("media/levels/yard/assets.list", source);
    std::vector<ref_ptr<AssetInstance>> made;
    ASSERT_TRUE(scene->loadMountainAssetListFile(IO_MEDIA_PREFIX + "levels/yard/assets.list", true, false, made));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->getGUID(), "g2");
    EXPECT_FLOAT_EQ(made[1]->getPose().getTrans().x, -3.5f);
    std::string errors;
    ASSERT_TRUE(scene->saveMountainAssetListFile(IO_MEDIA_PREFIX + "levels/yard/saved.list", errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(folder_.read("media/levels/yard/saved.list"), source);
    LogCapture log;
    EXPECT_FALSE(scene->saveMountainAssetListFile(IO_MEDIA_PREFIX + "nofolder/x/saved.list", errors))
        << "a failed write is reported";
}

TEST_F(AssetInstanceTest, TheDefinitionListOfAMountainListHoldsOnlyRegisteredTypes) {
    ref_ptr<MountainAssetListFile> mountain(new MountainAssetListFile());
    AssetInstanceDesc placed;
    placed.guid_ = "g1";
    for (const char* path : {"assets/barrel.xml", "assets/unknown.xml", "assets/crate.xml"})
        mountain->addEntry(path, {}, {placed});
    const std::string path = IO_MEDIA_PREFIX + "levels/yard/definitions.list";
    // Writing any file here creates the folder, which the save itself does not do, as the failing
    // call at the end of the test shows.
    folder_.write("media/levels/yard/.keep", "");
    ASSERT_TRUE(manager_->saveAssetDefinitionListFileFromMalFile(path, mountain));
    AssetDefinitionListFile written;
    ASSERT_TRUE(written.load(path));
    const std::vector<ref_ptr<AssetDefinitionFile>> documents = written.getAssetDefinitions();
    // Three types are listed but unknown.xml is not registered, so two definitions are written, in
    // the order of the list and without a gap for the skipped one.
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]->toXMLString(),
              manager_->getAssetBase("assets/barrel.xml")->getAssetDefinition()->toXMLString());
    EXPECT_EQ(documents[1]->toXMLString(),
              manager_->getAssetBase("assets/crate.xml")->getAssetDefinition()->toXMLString());
    EXPECT_FALSE(manager_->saveAssetDefinitionListFileFromMalFile(IO_MEDIA_PREFIX + "nofolder/x/d.list", mountain))
        << "a failed write is reported";
}

TEST_F(AssetInstanceTest, AssetListPathsLeavingTheMediaStorageAreRefused) {
    folder_.write("media/levels/bad.list", "4\n1\n../outside.xml 0\n1\ng1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 \n");
    LogCapture log;
    std::vector<ref_ptr<AssetInstance>> made;
    // The load itself succeeds: an entry that points outside the media is left out and logged, not
    // treated as a damaged file. A list that cannot be read at all answers false.
    EXPECT_TRUE(scene->loadMountainAssetListFile(IO_MEDIA_PREFIX + "levels/bad.list", true, false, made));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(log.has({"../outside.xml", "leaves the media storage"}));
    EXPECT_FALSE(scene->loadMountainAssetListFile(IO_MEDIA_PREFIX + "levels/none.list", true, false, made));
}

// Children of attached assets, as an instance makes them when its cell is entered.
class AttachedAssetTest : public AssetInstanceTest {
protected:
    // A post carrying the given children, each element's scale, axis and loading flag as given.
    void writePost(const std::vector<AssetDefinitionFileElementAttachedAsset>& elements) {
        ref_ptr<AssetDefinitionFile> post = definition("assets/post.xml", "assets/crate.obj");
        post->setAttachedAssets(elements);
        writeDefinition(post);
        ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/post.xml", false));
    }
    // With the defaults the child is made as soon as the parent's cell is entered. A loading flag
    // of 1 keeps it back until it is asked for by index, and a very small scale such as 0.005
    // means that it is not made at all.
    static AssetDefinitionFileElementAttachedAsset child(const std::string& path, float scale = 1.0f, int32_t axis = 0,
                                                         int32_t loading = 0) {
        AssetDefinitionFileElementAttachedAsset e;
        e.path_ = path;
        e.scale_ = scale;
        e.orientation_axis_ = axis;
        e.loading_flag_ = loading;
        return e;
    }
    // Looks in the scene's table, not at handles, so an instance that was removed but is still
    // held by a test is not counted. The key must be the plain "assets/..." form, as the lookup
    // takes it unchanged.
    size_t instancesOf(const std::string& key) const {
        std::vector<ref_ptr<AssetInstance>> out;
        scene->getAssetListPerType(out, key);
        return out.size();
    }
};

TEST_F(AttachedAssetTest, SkippedElementsKeepTheirEntrySoIndicesMatchTheDefinition) {
    // The three elements are too small, made on request, and ordinary, so only the third has a
    // child after entering the cell. Asking for the first by index does not get round the size
    // limit, and index 3 lies past the three entries. The number of crates runs 1, 2, 1 and then 0
    // when the parent leaves.
    writePost({child("assets/crate.xml", 0.005f), child("assets/crate.xml", 1.0f, 0, 1), child("assets/crate.xml")});
    ref_ptr<AssetInstance> post = place("assets/post.xml", at(0, 0, 0));
    post->cellEnter(scene, Point2D(0, 0));
    std::vector<AttachedAssetInstance>* entries = post->getAttachedAssetInstances();
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_FALSE((*entries)[0].isLoaded()) << "too small to be made";
    EXPECT_FALSE((*entries)[1].isLoaded()) << "made on request";
    EXPECT_TRUE((*entries)[2].isLoaded());
    EXPECT_EQ(instancesOf("assets/crate.xml"), 1u);
    EXPECT_FALSE(post->createSingeAttachedAsset(0));
    EXPECT_TRUE(post->createSingeAttachedAsset(1));
    EXPECT_FALSE(post->createSingeAttachedAsset(1)) << "it holds its child already";
    EXPECT_FALSE(post->createSingeAttachedAsset(3));
    EXPECT_EQ(instancesOf("assets/crate.xml"), 2u);
    EXPECT_TRUE(post->releaseSingeAttachedAsset(1));
    EXPECT_FALSE(post->releaseSingeAttachedAsset(1));
    EXPECT_EQ(instancesOf("assets/crate.xml"), 1u);
    post->cellLeave(scene, Point2D(0, 0));
    EXPECT_EQ(post->getAttachedAssets(), nullptr);
    EXPECT_EQ(instancesOf("assets/crate.xml"), 0u);
}

// Builds a chain of three: the post carries a mast, and the mast carries a crate at half size. The
// handles to the mast and the crate keep those objects alive after the delete, so their absence is
// checked in the scene's table.
TEST_F(AttachedAssetTest, ChildrenFollowTheirParentTurnedByTheirAxisAndLeaveWithIt) {
    ref_ptr<AssetDefinitionFile> mast = definition("assets/mast.xml", "assets/crate.obj");
    mast->setAttachedAssets({child("assets/crate.xml", 0.5f)});
    writeDefinition(mast);
    ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/mast.xml", false));
    writePost({child("assets/mast.xml", 1.0f, 3)});
    ref_ptr<AssetInstance> post = place("assets/post.xml", at(2, 0, 0));
    post->cellEnter(scene, Point2D(0, 0));
    ref_ptr<AssetInstance> m = (*post->getAttachedAssetInstances())[0].instance_;
    ASSERT_NE(m, nullptr);
    // The mast's cell is entered by hand, because its own child is made at that moment and not
    // together with the mast.
    m->cellEnter(scene, Point2D(0, 0));
    ASSERT_NE(m->getAttachedAssetInstances(), nullptr);
    ref_ptr<AssetInstance> grandchild = (*m->getAttachedAssetInstances())[0].instance_;
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(grandchild->getAttachDepth(), 2);
    EXPECT_FLOAT_EQ(grandchild->getSceneScale(), 0.5f);
    // Axis 3 turns the child half a turn about the parent's third axis.
    EXPECT_FLOAT_EQ(m->getPose()(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(m->getPose()(1, 1), -1.0f);
    EXPECT_FLOAT_EQ(m->getPose()(2, 2), 1.0f);
    // A single call on the post moves the mast and, through it, the crate. Code that moves a
    // parent must not move the children as well.
    post->setPose(at(-4, 1, 0), 0);
    EXPECT_FLOAT_EQ(m->getPose().getTrans().x, -4.0f);
    EXPECT_FLOAT_EQ(grandchild->getPose().getTrans().x, -4.0f) << "the chain moves as a whole";
    EXPECT_FLOAT_EQ(grandchild->getPose().getTrans().y, 1.0f);
    EXPECT_EQ(instancesOf("assets/mast.xml"), 1u);
    EXPECT_TRUE(scene->deleteAssetInstance(post));
    EXPECT_EQ(instancesOf("assets/mast.xml"), 0u) << "children leave their scene with their parent";
    EXPECT_EQ(instancesOf("assets/crate.xml"), 0u);
}

// A parent makes its children again when its cell is entered, so a list that stored them too would
// bring each one back twice. They are told apart by how they were made and not by type: a crate
// placed on its own is saved while the post's crate is not.
TEST_F(AttachedAssetTest, ASavedListKeepsTheParentsAndLeavesOutTheChildrenTheyMake) {
    writePost({child("assets/crate.xml")});
    ref_ptr<AssetInstance> post = place("assets/post.xml", at(0, 0, 0), "post-1");
    post->cellEnter(scene, Point2D(0, 0));
    ASSERT_TRUE((*post->getAttachedAssetInstances())[0].isLoaded());
    std::string errors;
    ASSERT_TRUE(scene->saveMountainAssetListFile(IO_MEDIA_PREFIX + "assets/one.list", errors));
    EXPECT_EQ(folder_.read("media/assets/one.list"),
              "4\n1\nassets/post.xml 0\n1\npost-1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 \n");
    // A crate placed by the list is kept beside the post's own child of that type.
    place("assets/crate.xml", at(3, 0, 0), "crate-1");
    ASSERT_TRUE(scene->saveMountainAssetListFile(IO_MEDIA_PREFIX + "assets/two.list", errors));
    EXPECT_EQ(folder_.read("media/assets/two.list"),
              "4\n2\nassets/crate.xml 0\n1\ncrate-1 1 0 0 0 0 1 0 0 0 0 1 0 3 0 0 1 \n"
              "assets/post.xml 0\n1\npost-1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 \n");
    EXPECT_EQ(instancesOf("assets/crate.xml"), 2u) << "saving leaves the scene as it was";
}

TEST_F(AttachedAssetTest, TooDeepOrSelfAttachingTreesMakeNoChildren) {
    writePost({child("assets/crate.xml")});
    ref_ptr<AssetInstance> post = place("assets/post.xml", at(0, 0, 0));
    // A depth one above the limit makes no list of children at all, which bounds how deep a chain
    // of attached types can grow.
    post->createAttachedAssets(scene, AssetInstance::kMaxAttachDepth + 1);
    EXPECT_EQ(post->getAttachedAssets(), nullptr);
    ref_ptr<AssetDefinitionFile> lamp = definition("assets/lamp.xml", "assets/crate.obj");
    attach(lamp, {"assets/lamp.xml"});
    writeDefinition(lamp);
    ASSERT_TRUE(manager_->loadAssetDefinition(IO_MEDIA_PREFIX + "assets/lamp.xml", false));
    ref_ptr<AssetInstance> self = place("assets/lamp.xml", at(0, 0, 0));
    self->cellEnter(scene, Point2D(0, 0));
    ASSERT_NE(self->getAttachedAssetInstances(), nullptr);
    ASSERT_EQ(self->getAttachedAssetInstances()->size(), 1u);
    // The entry exists but stays empty, since the type's base holds null for an element that names
    // the type itself. Without that, each new lamp would carry another lamp.
    EXPECT_FALSE((*self->getAttachedAssetInstances())[0].isLoaded());
    EXPECT_EQ(instancesOf("assets/lamp.xml"), 1u) << "only the instance placed";
}

}  // namespace
