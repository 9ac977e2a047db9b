/*
 * Loads whole vehicles through VehicleBase and checks what comes out: the physics model, the
 * shell, the mesh list, colours, sound names and the idle effect. Settings and meshes are written
 * below "media/" in the fixture's folder and read back under "media:/" names. TestCar stands in
 * for the game's car class and opens the base's loaders to the tests. Order matters in them: a
 * vehicle is loaded first, its mesh list is filled from the loaded parts, and only then do
 * particle updates have meshes to work on. VehicleBaseTest holds every car made by car() and
 * releases them before the manager they register with; SandboxShellTest runs the same setup on a
 * copy of the sandbox car's media.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Asset/ms3d/M3DInstance.h"
#include "Vehicle/VehicleBase.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehicleWheel.h"
#include "DestructibleTestSupport.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "ParticleModule/MeshParticleEffect.h"
#include "TestSupport/LogCapture.h"

using namespace physx;
using destructible_test::DestructibleFixture;
using destructible_test::objBox;

namespace {

// A closed box centred on the origin, 1.8 wide (x), 0.5 high (y) and 4 long (z). OBJ counts
// vertices from 1, and the twelve triangles are wound so that their normals point outwards; keep
// that winding when changing a face.
const char* const kHull =
    "v -0.9 -0.25 -2.0\nv 0.9 -0.25 -2.0\nv -0.9 0.25 -2.0\nv 0.9 0.25 -2.0\n"
    "v -0.9 -0.25 2.0\nv 0.9 -0.25 2.0\nv -0.9 0.25 2.0\nv 0.9 0.25 2.0\n"
    "f 1 3 4\nf 1 4 2\nf 5 6 8\nf 5 8 7\nf 1 2 6\nf 1 6 5\nf 3 7 8\nf 3 8 4\nf 1 5 7\nf 1 7 3\nf 2 4 8\nf 2 8 6\n";

// A car as the game makes one: it switches its sound on, takes damage on its
// pieces from hard contacts and moves its shell with it after each step.
class TestCar : public VehicleBase {
public:
    // A plain VehicleBase starts with its sound off, which the first test below checks against
    // this class.
    TestCar() { setIsSoundEnabled(true); }

    // Reads the file a second time beside loadFromFile, because the shell's path and the colours
    // are taken from this tree. The first step that reports failure ends the load with false.
    // Colours come last so that the chassis, wheels and shell they are painted on already exist.
    bool loadCar(const std::string& path) {
        Settings settings;
        if (!settings.load(path)) return false;
        if (!loadFromFile(path, VehicleLoadingConfig(), HUMAN_DRIVER)) return false;
        const std::string shell = settings.getString("destructible_settings", "");
        // A file without the key gives an empty string, and the car then loads without a shell.
        if (!shell.empty()) {
            Settings tree;
            // The vehicle file names the shell relative to the media folder, so the prefix is put
            // in front here.
            if (!tree.load(std::string(IO_MEDIA_PREFIX) + shell)) return false;
            loadPhysicCompoundFromSettings(tree);
        }
        // The list is gathered from the parts that exist at the time of the call, so it has to
        // follow the load and be filled again when a part's models change.
        fillLoadedM3DInstances();
        applyCustomColors(settings);
        return true;
    }
    // These two let a test load and unload the ambient occlusion fields by themselves, apart from
    // a car load.
    bool reloadAOFields() { return loadAOFields(); }
    bool dropAOFields() { return unloadAOFields(); }

    // Counts the contact before any filter, so contacts also rises for a contact that does no
    // damage. Damage needs a shell, a piece found by name that is not detached and allows
    // destruction, and another actor of model type 1 to 3.
    void notifyDestructibleCollide(PhysicContact& contact) override {
        ++contacts;
        // The own actor's model is the only link back to the piece, so a piece and its collision
        // model have to carry the same name.
        if (!destructible_compound_ || !contact.own_actor || !contact.own_actor->getModel()) return;
        DestructiblePiece* piece = destructible_compound_->getPieceByName(contact.own_actor->getModel()->getName());
        if (!piece || piece->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED) return;
        // A contact without another actor gets type 0 and leaves at the next line, which is what
        // makes the unchecked use of other_actor further down valid.
        const unsigned type = contact.other_actor ? contact.other_actor->getModelType() : 0u;
        if (type < 1 || type > 3 || !piece->getDesc().destruction_allowed_) return;
        // Stays zero for a piece without an actor; another actor that is not dynamic subtracts
        // nothing and so counts as standing still.
        PxVec3 relative(0.0f);
        if (PxRigidDynamic* own = piece->getActor()) relative = own->getLinearVelocity();
        if (auto* other =
                contact.other_actor->getActor() ? contact.other_actor->getActor()->is<PxRigidDynamic>() : nullptr) {
            relative -= other->getLinearVelocity();
        }
        // The hit runs from 0.5 at rest to 1.5 at a relative speed of 100 or more. At speed 30 it
        // is 0.3 + 0.5 = 0.8, which takes 32 health from a piece whose damage_per_asset is 40.
        const float hit = std::min(relative.magnitude() * 0.01f, 1.0f) + 0.5f;
        piece->setHealth(piece->getHealth() - hit * piece->getDesc().damage_per_asset);
        // Has to follow setHealth, since the pieces' states are worked out from the new health.
        destructible_compound_->updateDamageStatusOfPieces();
    }

    // The base runs first, then the shell is given the chassis pose and velocity. Without a shell
    // or a model the step ends with the base's part. The four matrices are default ones, not poses
    // read from the model.
    void onPostPhysicUpdate() override {
        VehicleBase::onPostPhysicUpdate();
        if (destructible_compound_ && physic_model_) {
            destructible_compound_->onUpdate(physic_model_->getActorPose(), getLinearVelocity(),
                                             std::vector<matrix_t>(4), true);
        }
    }

    // Lets a test choose the nitro amount directly; the idle effect's modes depend on it.
    float getNitroFactor() const override { return nitro; }

    using VehicleBase::fillLoadedM3DInstances;
    using VehicleBase::loadAttachedAssetContainer;
    using VehicleBase::loadParticlesFromSettings;
    using VehicleBase::loadPhysicCompoundFromSettings;
    int contacts = 0;
    float nitro = 0.0f;
};

// A vehicle whose velocity the test sets, for the speed conversions.
class MovingVehicle : public VehicleBase {
public:
    // The speed getters have to go through this virtual call for the set velocity to reach them,
    // so no physics model is needed.
    Point3D getLinearVelocity() const override { return velocity; }
    Point3D velocity{0.0f, 0.0f, 0.0f};
};

class VehicleBaseTest : public DestructibleFixture {
protected:
    void SetUp() override {
        DestructibleFixture::SetUp();
        // Made before any car, because a car registers with the manager as it loads.
        manager_ = new VehicleManager();
        manager_->Init("");
        // Written below "media/", this is the file the chassis block names as
        // "models/test/hull.obj".
        folder_.write("media/models/test/hull.obj", kHull);
        folder_.write("media/cars/base.obj", objBox(Point3D(0, 0, 0), Point3D(0.8f, 0.3f, 1.8f)));
        folder_.write("media/cars/door.obj", objBox(Point3D(0, 0, 0), Point3D(0.05f, 0.4f, 0.5f)));
        folder_.write("media/vehicle/wheels.vehicle", wheels());
        folder_.write(
            "media/vehicle/body.vehicle",
            "chassis_actor_desc\n{\ncollision_mass=1500.0\ncollision_model_path=\"models/test/hull.obj\"\n}\n");
        // The shell test's arithmetic rests on these numbers: 100 health to begin with and 40
        // damage for a hit of 1. The door is given no position of its own, so it sits at the car's
        // origin.
        folder_.write("media/vehicle/shell.settings",
                      "initial_health=100.0\ndamage_per_asset=40.0\nBase[0]\n{\nmass=100\nname=\"shell\"\n"
                      "col_filename=\"cars/base.obj\"\n}\nDestructiblePiece[0]\n{\nname=\"door\"\nmass=20\n"
                      "col_filename=\"cars/door.obj\"\n}\n");
        // The one sound behaviour file written here, so that the sound test can tell a name that
        // is kept from one that falls back.
        folder_.write("media/sound/behavior/mine.xml", "<behavior/>");
    }
    // Undoes SetUp backwards: the cars go while the manager they are registered with still lives,
    // and the manager goes before the base fixture shuts down.
    void TearDown() override {
        cars_.clear();
        delete manager_;
        manager_ = nullptr;
        DestructibleFixture::TearDown();
    }
    // Builds four wheel blocks that differ only in their position. The block's index alternates
    // the side, and the first two wheels lie at positive z.
    static std::string wheels() {
        std::string s;
        for (int i = 0; i < 4; ++i) {
            // Wheel 0 is placed at (-0.8,-0.3,1.35), wheel 1 at (0.8,-0.3,1.35) and wheel 3 at
            // (0.8,-0.3,-1.35).
            s += "wheel[" + std::to_string(i) + "]\n{\nradius=0.35\nwheel_width=0.25\nspring_max_compression=0.3\n" +
                 "initial_position=(" + (i % 2 ? "0.8" : "-0.8") + ",-0.3," + (i < 2 ? "1.35" : "-1.35") + ")\n}\n";
        }
        return s;
    }
    // The reference in cars_ owns the car. The returned plain pointer stays good until TearDown,
    // also when later calls make the vector grow, since only the references move.
    TestCar* car() {
        cars_.push_back(new TestCar());
        return static_cast<TestCar*>(cars_.back().get());
    }

    VehicleManager* manager_ = nullptr;
    std::vector<ref_ptr<VehicleBase>> cars_;
};

// No file is loaded, so the getters, reset and setFixedPose all have to cope with a missing model.
TEST_F(VehicleBaseTest, WithoutAModelTheVehicleStandsStill) {
    VehicleBase* v = car();
    EXPECT_FLOAT_EQ(v->getLinearVelocity().mag(), 0.0f);
    EXPECT_FLOAT_EQ(v->getLinearSpeed(), 0.0f);
    v->reset();
    v->setFixedPose(true);
    EXPECT_FALSE(VehicleBase().getIsSoundEnabled());
    EXPECT_TRUE(v->getIsSoundEnabled());
    // The limits a vehicle answers with when it has no model. The 100 is also what the next test's
    // normed speed is divided by.
    EXPECT_FLOAT_EQ(v->getMaxSpeed(), 100.0f);
    EXPECT_FLOAT_EQ(v->getMaxSteerAngle(), 1.0f);
    EXPECT_FALSE(v->isWrecked());
}

TEST_F(VehicleBaseTest, SpeedsConvertFromMetresPerSecond) {
    MovingVehicle v;
    // Chosen for a whole length: the root of 36 + 64 is 10. From it follow 10 x 3.6 = 36 km/h, 10
    // x 2.2368 = 22.368 mph and 10 / 100 = 0.1 of the default top speed.
    v.velocity = Point3D(6.0f, 0.0f, 8.0f);
    EXPECT_FLOAT_EQ(v.getLinearSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(v.getSpeedKMH(), 36.0f);
    EXPECT_FLOAT_EQ(v.getSpeedMPH(), 22.368f);
    EXPECT_FLOAT_EQ(v.getSpeedNormed(), 0.1f);
}

TEST_F(VehicleBaseTest, IncludesMergeUpToTheFirstGapAndTheInputsReachTheModel) {
    folder_.write("media/vehicle/car.vehicle",
                  "includes[0]=\"vehicle/body.vehicle\"\nincludes[2]=\"vehicle/wheels.vehicle\"\n"
                  "wheel[0]\n{\nradius=0.35\n}\n");
    // Both spellings of an include are used on purpose: one bare, one already starting with the
    // media prefix. Each has to find its file.
    folder_.write("media/vehicle/whole.vehicle",
                  "includes[0]=\"vehicle/body.vehicle\"\nincludes[1]=\"media:/vehicle/wheels.vehicle\"\n");
    TestCar* half = car();
    // The gap stops the list before the wheels: one wheel only, the model refuses its chassis, and the load says so.
    EXPECT_FALSE(half->loadFromFile("media:/vehicle/car.vehicle", VehicleLoadingConfig(), "human"));
    TestCar* whole = car();
    EXPECT_TRUE(whole->loadFromFile("media:/vehicle/whole.vehicle", VehicleLoadingConfig(), "human"));
    ASSERT_NE(whole->getPhysicModel(), nullptr);
    // The chassis actor is what the model refuses to build for the one-wheeled car above, so its
    // presence shows that all the includes were merged.
    EXPECT_NE(whole->getPhysicModel()->getNxActorRiding(), nullptr);
    whole->setBrakeInput(1.0f);
    whole->setHandbrakeInput(1.0f);
    // The brake and the handbrake are added, 1 + 1 = 2, and the sum is not cut to 1.
    EXPECT_FLOAT_EQ(whole->getBrakeInput(), 2.0f);
    // Steering is held to its range, so 3 becomes 1, while the negative motor input below comes
    // back as it was set.
    whole->setSteerInput(3.0f);
    EXPECT_FLOAT_EQ(whole->getSteerInput(), 1.0f);
    whole->setMotorInput(-0.5f);
    EXPECT_FLOAT_EQ(whole->getMotorInput(), -0.5f);
}

TEST_F(VehicleBaseTest, IncludesOutsideTheMediaFolderAreRefused) {
    // Four ways out of the folder: climbing up, an absolute path, a prefix that merely contains
    // "media:/" without starting with it, and a climb hidden behind the right prefix.
    for (const char* include : {"../secret.vehicle", "/etc/passwd", "pmedia:/x.vehicle", "media:/../x.vehicle"}) {
        SCOPED_TRACE(include);
        folder_.write("media/vehicle/bad.vehicle", std::string("includes[0]=\"") + include + "\"\n");
        // A new capture in each round, so the message of an earlier include cannot satisfy the
        // check for this one.
        LogCapture log;
        EXPECT_FALSE(car()->loadFromFile("media:/vehicle/bad.vehicle", VehicleLoadingConfig(), "human"));
        EXPECT_TRUE(log.has({"is not a path under the media folder"}));
    }
}

// Loading twice into the same car must refill the model it has. A second model or a second entry
// in the manager would leave one of them behind when the car drops its model.
TEST_F(VehicleBaseTest, AReloadKeepsOneModelAndOneRegistration) {
    folder_.write("media/vehicle/whole.vehicle",
                  "includes[0]=\"vehicle/body.vehicle\"\nincludes[1]=\"vehicle/wheels.vehicle\"\n");
    TestCar* c = car();
    ASSERT_TRUE(c->loadFromFile("media:/vehicle/whole.vehicle", VehicleLoadingConfig(), "human"));
    VehiclePhysicModel* first = c->getPhysicModel().get();
    ASSERT_TRUE(c->loadFromFile("media:/vehicle/whole.vehicle", VehicleLoadingConfig(), "human"));
    EXPECT_EQ(c->getPhysicModel().get(), first);
    EXPECT_EQ(manager_->getRegisteredVehicles().size(), 1u);
    // Ends the registration and the model together while the car itself lives on in cars_.
    c->removeVehicleModel();
    EXPECT_TRUE(manager_->getRegisteredVehicles().empty());
    EXPECT_EQ(c->getPhysicModel(), nullptr);
}

TEST_F(VehicleBaseTest, TheVehicleAnswersItsModelsCallbacksAndOwnsItsAttachedAssets) {
    folder_.write("media/vehicle/whole.vehicle",
                  "includes[0]=\"vehicle/body.vehicle\"\nincludes[1]=\"vehicle/wheels.vehicle\"\n");
    TestCar* c = car();
    ASSERT_TRUE(c->loadFromFile("media:/vehicle/whole.vehicle", VehicleLoadingConfig(), "human"));
    VehiclePhysicModel& model = *c->getPhysicModel();
    // The model calls back through interface pointers, so the car is compared as each interface
    // and not by its own address.
    EXPECT_EQ(model.getUpdateCallback(), static_cast<VehicleUpdateCallback*>(c));
    EXPECT_EQ(model.getModifyContactCallback(), static_cast<PhysicModifyContactCallback*>(c));
    // The base hooks leave everything as it was.
    PhysicContactModify modify;
    EXPECT_TRUE(c->OnModifyContact(modify));
    Point3D point, normal;
    float depth = 0.0f, friction = 0.0f;
    unsigned short surface = 0;
    // The two null pointers stand where a caller hands over objects; the base hook has to answer
    // true without looking into them.
    EXPECT_TRUE(c->onWheelContactModify(nullptr, point, normal, depth, friction, nullptr, surface, 0));

    // False does not mean that no container was made: an empty tree leaves one that holds no
    // assets.
    EXPECT_FALSE(c->loadAttachedAssetContainer(parse("")));
    ASSERT_NE(c->getAttachedAssetContainer(), nullptr);
    EXPECT_TRUE(c->getAttachedAssetContainer()->getAttachedAssets().empty());
    // Set while there is a model, so the zero read after removeVehicleModel shows that the value
    // lived in the model and not in the car.
    c->setAngularVelocity(Point3D(0.0f, 1.0f, 0.0f));
    c->removeVehicleModel();
    EXPECT_EQ(c->getAttachedAssetContainer(), nullptr);
    EXPECT_FLOAT_EQ(c->getAngularVelocity().mag(), 0.0f);
    // No check follows, because the call only has to get through without a model.
    c->setAngularVelocity(Point3D(0.0f, 1.0f, 0.0f));
}

TEST_F(VehicleBaseTest, SoundFilesFallBackToTheDefaultsAndArePrefixedOnce) {
    struct Case {
        std::string line;
        std::string behavior;
    };
    const std::string fallback = "media:/sound/behavior/default_vehicle_sound.xml";
    // The rows in turn: no key, a bare path, a path with its prefix, a file that does not exist
    // and a path that climbs out of the folder. The third must not end up with the prefix twice.
    const Case cases[] = {
        {"", fallback},
        {"vehicle_sound_behavior_xml=\"sound/behavior/mine.xml\"\n", "media:/sound/behavior/mine.xml"},
        {"vehicle_sound_behavior_xml=\"media:/sound/behavior/mine.xml\"\n", "media:/sound/behavior/mine.xml"},
        {"vehicle_sound_behavior_xml=\"sound/behavior/gone.xml\"\n", fallback},
        {"vehicle_sound_behavior_xml=\"../sound/behavior/mine.xml\"\n", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The same file is rewritten for each row and read by a new car. The audio settings name a
        // file this test never writes, so their default is expected in every row.
        folder_.write("media/vehicle/sound.vehicle",
                      "includes[0]=\"vehicle/body.vehicle\"\n"
                      "includes[1]=\"vehicle/wheels.vehicle\"\n" +
                          c.line + "vehicle_audio_settings=\"sound/none.settings\"\n");
        TestCar* v = car();
        // A sound name that cannot be used is replaced and does not make the load fail.
        ASSERT_TRUE(v->loadFromFile("media:/vehicle/sound.vehicle", VehicleLoadingConfig(), "human"));
        EXPECT_EQ(v->getVehicleSoundXMLFilename(), c.behavior);
        EXPECT_EQ(v->getVehicleAudioSettings(), "media:/sound/vehicle_settings/default.settings");
    }
}

TEST_F(VehicleBaseTest, CustomColoursAreWhiteWithoutTheFirstAndBlackForMissingOthers) {
    struct Case {
        std::string text;
        Point3D c1, c2, c3;
    };
    const Point3D white(255, 255, 255), black(0, 0, 0);
    // The first colour decides for all three. Without it the given second colour is dropped and
    // everything is white; with it, a missing second or third is black. In the last row the second
    // is black although the third is given.
    const Case cases[] = {
        {"ChassisColor2=(10.0,20.0,30.0)\n", white, white, white},
        {"ChassisColor1=(10.0,20.0,30.0)\n", Point3D(10, 20, 30), black, black},
        {"ChassisColor1=(1.0,2.0,3.0)\nChassisColor3=(4.0,5.0,6.0)\n", Point3D(1, 2, 3), black, Point3D(4, 5, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Point3D c1, c2, c3;
        VehicleBase::readCustomColors(parse(c.text), c1, c2, c3);
        // The length of the difference is zero only when all three channels agree, so one check
        // covers the whole colour.
        EXPECT_FLOAT_EQ((c1 - c.c1).mag(), 0.0f);
        EXPECT_FLOAT_EQ((c2 - c.c2).mag(), 0.0f);
        EXPECT_FLOAT_EQ((c3 - c.c3).mag(), 0.0f);
    }
}

TEST_F(VehicleBaseTest, TheCarsShellTakesDamageFromHardContactsAndFollowsTheCar) {
    folder_.write("media/vehicle/shelled.vehicle",
                  "includes[0]=\"vehicle/body.vehicle\"\nincludes[1]=\"vehicle/wheels.vehicle\"\n"
                  "destructible_settings=\"vehicle/shell.settings\"\nChassisColor1=(255.0,0.0,0.0)\n");
    TestCar* c = car();
    ASSERT_TRUE(c->loadCar("media:/vehicle/shelled.vehicle"));
    ref_ptr<DestructibleCompound>& shell = c->getDestructableCompound();
    ASSERT_NE(shell, nullptr);
    DestructiblePiece* door = shell->getPieceByName("door");
    ASSERT_NE(door, nullptr);

    // A contact of the door with the shell's base body, a dynamic model, at rest: (0 + 0.5) x 40 damage.
    PhysicContact contact;
    // The contact is put together by hand instead of waiting for a collision. The own actor has to
    // be one of the door's, as the handler finds the piece through that actor's model name.
    contact.own_actor = door->getCollisionMesh()->getActors().at(0);
    ASSERT_NE(shell->getBaseActor(), nullptr);
    // The engine's actor is reached through the PhysX actor's userData; the cast holds only while
    // that pointer is set to a PhysicActor.
    auto* other = static_cast<PhysicActor*>(shell->getBaseActor()->userData);
    ASSERT_NE(other, nullptr);
    contact.other_actor = other;
    contact.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    // The piece passes the contact on to the car, which the counter on the next line confirms.
    door->notifyCollide(contact);
    EXPECT_EQ(c->contacts, 1);
    // The first hit leaves 100 - 20 = 80 and the same contact again leaves 60, at which the door
    // reads as damaged.
    EXPECT_FLOAT_EQ(door->getHealth(), 80.0f);
    door->notifyCollide(contact);
    EXPECT_FLOAT_EQ(door->getHealth(), 60.0f);
    EXPECT_EQ(door->getState(), DestructiblePiece::DESTRUCTIBLE_DAMAGED);

    c->setActorPose([] {
        matrix_t m;
        m.setTrans(Point3D(2.0f, 1.0f, 0.0f));
        return m;
    }());
    // Called by hand, as this is the step that hands the car's new pose to the shell.
    c->onPostPhysicUpdate();
    frames(1);
    // With no offset of its own the door has to arrive at the car's position, (2, 1, 0).
    EXPECT_NEAR((door->getActor()->getGlobalPose().p - PxVec3(2.0f, 1.0f, 0.0f)).magnitude(), 0.0f, 1e-3f);
}

}  // namespace

namespace {

// The sandbox car's shipped media, copied into the test's media folder.
class SandboxShellTest : public VehicleBaseTest {
protected:
    // Copies the media file by file, so that whatever a test writes or replaces lands in the copy
    // and not in the shipped files.
    void prepareMedia() override {
        const std::filesystem::path media = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "../../Tarvisk/media";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(media)) {
            if (!entry.is_regular_file()) continue;
            // The name as spelled below the folder: relative() resolves the media's links and would lead out of the copy.
            const std::string relative = entry.path().lexically_relative(media).generic_string();
            // With 0 as its start, rfind matches only at the beginning: "sound/a.wav" is left out,
            // while "cars/sound/a.wav" would be copied.
            if (relative.rfind("sound/", 0) == 0 || relative.rfind("terrain/", 0) == 0) continue;
            // Binary mode keeps models and textures byte for byte on systems that would translate
            // line ends.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            // An empty file sets the stream's fail bit here, but str() still gives an empty
            // string, so the copy is made and is empty too.
            bytes << in.rdbuf();
            folder_.write("media/" + relative, bytes.str());
        }
        material_file_ = "materials/physic_materials.xml";
        collision_file_ = "collision_groups.xml";
    }
};

TEST_F(SandboxShellTest, TheSandboxCarBuildsItsShellOfSixPiecesAndFourWheels) {
    TestCar* c = car();
    ASSERT_TRUE(c->loadCar("media:/vehicle_config/sandbox/DestructibleCar.vehicle"));
    ref_ptr<DestructibleCompound>& shell = c->getDestructableCompound();
    ASSERT_NE(shell, nullptr);
    // Six named pieces and four wheels.
    ASSERT_EQ(shell->getMaxPieces(), 10);
    ASSERT_NE(shell->getBaseActor(), nullptr);
    EXPECT_NE(shell->getDynamicMaterial(), nullptr);
    EXPECT_NE(DestructibleCompound::getDestructibleCollisionGroup(), 0u);
    struct Expected {
        const char* name;
        // An empty name stands for a piece without a joint, the lamps here, and takes the other
        // branch below.
        const char* joint;
        size_t lights;
    };
    for (const Expected& e :
         {Expected{"door_left", "revolute", 0}, Expected{"door_right", "revolute", 0}, Expected{"hood", "spherical", 0},
          Expected{"bumper", "D6", 0}, Expected{"lamp_front", "", 1}, Expected{"lamp_rear", "", 1}}) {
        SCOPED_TRACE(e.name);
        DestructiblePiece* p = shell->getPieceByName(e.name);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->getActor(), nullptr);
        ASSERT_NE(p->getAttachedInstance(), nullptr);
        ASSERT_NE(p->getDamagedInstance(), nullptr);
        ASSERT_NE(p->getDetachedInstance(), nullptr);
        EXPECT_EQ(p->getLights().size(), e.lights);
        if (*e.joint) {
            ASSERT_EQ(p->getJoints().size(), 1u);
            EXPECT_EQ(p->getJoints()[0].type, e.joint);
            // Mesh numbers start at 0 and a negative one means not found, so this asks that the
            // piece's mesh has a part called "hook".
            EXPECT_GE(p->getAttachedInstance()->getMeshID("hook"), 0);
        } else {
            EXPECT_FALSE(p->hasJoint());
        }
    }
    int wheels = 0;
    for (DestructiblePiece* p : shell->getAllDestructiblePieces()) wheels += p->isWheel() ? 1 : 0;
    EXPECT_EQ(wheels, 4);
    // An untouched car reads 6 here, so despite the method's name the value is neither a fraction
    // of 1 nor a percentage of 100.
    EXPECT_FLOAT_EQ(shell->getCompoundHealthPercentage(), 6.0f);
    // Nothing is checked afterwards; the jointed shell only has to get through thirty frames.
    frames(30);
}

// The sandbox car's file with every decimal written "nan": each such value is refused where it is read, with the
// file, line and key in the log, and keeps its default, so no NaN reaches the physics, which refuses nothing, and
// the car stands on finite poses.
TEST_F(SandboxShellTest, NaNDecimalsInTheVehicleFileNeverReachThePhysics) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/nan_decimals.vehicle");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    folder_.write("media/vehicle_config/sandbox/nan.vehicle", text.str());
    // Opened before the load, since the refusals are logged while the file is read, and kept open
    // over the frames so that the last loop sees their messages too.
    LogCapture log;
    TestCar* c = car();
    ASSERT_TRUE(c->loadFromFile("media:/vehicle_config/sandbox/nan.vehicle", VehicleLoadingConfig(), "human"));
    ASSERT_TRUE(c->getPhysicModel());
    // The line numbers belong to nan_decimals.vehicle; adding or removing a line above them there
    // means changing them here.
    EXPECT_TRUE(log.has(
        {"media:/vehicle_config/sandbox/nan.vehicle line 17", "'center_of_mass_offset'", "not a finite number"}));
    EXPECT_TRUE(log.has({"media:/vehicle_config/sandbox/nan.vehicle line 103", "'initial_position'"}));
    EXPECT_TRUE(log.has({"nan.vehicle line", "'collision_mass'"}));
    const VehiclePhysicModelDesc& desc = c->getPhysicModel()->getDesc();
    const Point3D com = desc.chassis_actor_desc.center_of_mass_offset;
    EXPECT_TRUE(std::isfinite(com.x) && std::isfinite(com.y) && std::isfinite(com.z));
    EXPECT_TRUE(std::isfinite(desc.chassis_actor_desc.collision_mass));
    EXPECT_TRUE(std::isfinite(desc.engine_desc.ackermann_accuracy));
    // Run before the pose is read, so that a NaN which slipped into the model would have spread to
    // it by then.
    frames(30);
    const matrix_t& pose = c->getActorPose();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(pose(r, k))) << r << k;
    for (const std::string& line : log.texts()) {
        EXPECT_EQ(line.find("not finite"), std::string::npos) << line;
        EXPECT_EQ(line.find("PhysX error"), std::string::npos) << line;
    }
}

TEST_F(SandboxShellTest, TheMeshListHoldsTheChassisThenEachWheelsStrutAndWheelButNoBlurredWheel) {
    TestCar* c = car();
    ASSERT_TRUE(c->loadCar("media:/vehicle_config/sandbox/DestructibleCar.vehicle"));
    VehiclePhysicModel& model = *c->getPhysicModel();
    // The sandbox wheels have no blurred models of their own: give them the plain wheel as one.
    for (VehicleWheel* wheel : model.getWheels()) {
        // Adds the blurred models that must stay out of the list. Without them the check for their
        // absence would pass with nothing to look for.
        wheel->setWheelBlurredModels(wheel->getWheelModelDesc(), VehicleLoadingConfig());
    }
    // loadCar has already filled the list once. This second fill has to replace the entries,
    // because leftovers would make the final comparison fail.
    c->fillLoadedM3DInstances();
    // A copy of the chassis models, extended below in the order the list must keep: for each wheel
    // its strut models, then its wheel models.
    std::vector<ref_ptr<M3DInstance>> expected = model.getChassisModels();
    ASSERT_FALSE(expected.empty());
    size_t blurred = 0;
    ASSERT_EQ(model.getWheels().size(), 4u);
    for (const VehicleWheel* wheel : model.getWheels()) {
        ASSERT_FALSE(wheel->getSuspensionModels().empty());
        ASSERT_FALSE(wheel->getWheelModels().empty());
        for (const auto& m : wheel->getSuspensionModels()) expected.push_back(m);
        for (const auto& m : wheel->getWheelModels()) expected.push_back(m);
        if (ref_ptr<M3DInstanceEffectContainer> b = wheel->getBlurredWheelModelContainer()) {
            for (const auto& m : b->getInstances()) {
                ++blurred;
                EXPECT_EQ(std::count(c->getAllLoadedM3DInstances().begin(), c->getAllLoadedM3DInstances().end(), m), 0);
            }
        }
    }
    // One for each wheel, which proves that the loop above really met blurred models.
    EXPECT_EQ(blurred, 4u);
    EXPECT_EQ(c->getAllLoadedM3DInstances(), expected);
}

TEST_F(SandboxShellTest, TheIdleEffectBurnsItsModesByTheVehiclesStateOnTheMeshItRidesOn) {
    ref_ptr<MeshParticleLoader> loader(new MeshParticleLoader());
    resources_->addLoader(loader.get());
    // A failed ASSERT returns from the test at once, so the loader is removed by a destructor. The
    // guard is declared after the loader's reference and is therefore destroyed before it, while
    // the loader still exists.
    struct RemoveLoader {
        ResourceEngine* resources;
        MeshParticleLoader* loader;
        ~RemoveLoader() { resources->removeLoader(loader); }
    } removeLoader{resources_, loader.get()};
    folder_.write("media/vehicle_config/sandbox/idle.vehicle",
                  "includes[0]=\"vehicle_config/sandbox/VehicleConfig.vehicle\"\nidle_particles_=\"fx/idle.mape\"\n");
    folder_.write("media/vehicle_config/sandbox/gone.vehicle",
                  "includes[0]=\"vehicle_config/sandbox/VehicleConfig.vehicle\"\nidle_particles_=\"fx/gone.mape\"\n");
    // A wheel model's first mesh carries the effect; the model is made with the car, so find its name first.
    TestCar* probe = car();
    ASSERT_TRUE(probe->loadFromFile("media:/vehicle_config/sandbox/VehicleConfig.vehicle", VehicleLoadingConfig(),
                                    VehicleBase::HUMAN_DRIVER));
    ASSERT_FALSE(probe->getPhysicModel()->getWheels().at(1)->getWheelModels().empty());
    const std::string mesh = probe->getPhysicModel()->getWheels()[1]->getWheelModels()[0]->getMeshName(0);
    // An effect with a single sub-system, bound to the wheel's mesh by name and burning in mode 3.
    MeshParticleEffectResource file;
    ref_ptr<MeshParticleResource> sub(new MeshParticleResource());
    sub->mesh_name_ = mesh;
    sub->active_mode_ = static_cast<MeshParticleResource::MAPActiveMode>(3);
    file.getSubSystems().push_back(sub);
    // Writing a placeholder makes the fx folder, into which the effect file is then saved.
    folder_.write("media/fx/.keep", "");
    ASSERT_TRUE(file.writeBinaryFile("media:/fx/idle.mape"));

    VehicleLoadingConfig withParticles;
    withParticles.load_particles = true;
    TestCar* c = car();
    ASSERT_TRUE(
        c->loadFromFile("media:/vehicle_config/sandbox/idle.vehicle", withParticles, VehicleBase::HUMAN_DRIVER));
    ref_ptr<MeshParticleEffectInstance> effect = c->getParticlesAttached();
    ASSERT_NE(effect, nullptr);
    using Mode = MeshParticleResource::MAPActiveMode;
    // Nothing moves before the mesh list is filled.
    c->updateParticles(true, 0.0f);
    EXPECT_FLOAT_EQ(effect->getModeIntensity(static_cast<Mode>(3)), 0.0f);
    // This car came from loadFromFile alone, which leaves the list to be filled by the caller,
    // unlike loadCar.
    c->fillLoadedM3DInstances();
    struct Case {
        bool idle;
        float nitro;
        float mode2, mode3;
    };
    // Mode 2 follows the idle flag whatever the nitro does. Mode 3 burns only when the car is
    // neither idle nor on nitro, so the third row has both at 0. Mode 0 stays at 1 in every row.
    for (const Case& k : {Case{false, 0.0f, 0.0f, 1.0f}, Case{true, 0.0f, 1.0f, 0.0f}, Case{false, 1.0f, 0.0f, 0.0f},
                          Case{true, 1.0f, 1.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "idle " << k.idle << " nitro " << k.nitro);
        c->setIsIdle(k.idle);
        c->nitro = k.nitro;
        c->updateParticles(true, 0.0f);
        EXPECT_FLOAT_EQ(effect->getModeIntensity(static_cast<Mode>(0)), 1.0f);
        EXPECT_FLOAT_EQ(effect->getModeIntensity(static_cast<Mode>(2)), k.mode2);
        EXPECT_FLOAT_EQ(effect->getModeIntensity(static_cast<Mode>(3)), k.mode3);
        EXPECT_FLOAT_EQ(effect->getModeAlpha(static_cast<Mode>(3)), 1.0f);
    }
    EXPECT_EQ(effect->getLastModelCount(), c->getAllLoadedM3DInstances().size());
    EXPECT_TRUE(effect->getLastRender());
    // The sub-system rides on the first model in the list that has its mesh, and its effect sits on the mesh.
    const MeshParticleInstance& running = *effect->getParticleSubSystems().at(0);
    const std::vector<ref_ptr<M3DInstance>>& models = c->getAllLoadedM3DInstances();
    // Works out the expected carrier independently. Wheels may share a mesh name, so it need not
    // be the wheel from which the name was taken.
    const auto first = std::find_if(models.begin(), models.end(),
                                    [&](const ref_ptr<M3DInstance>& m) { return m->getMeshID(mesh) >= 0; });
    ASSERT_NE(first, models.end());
    EXPECT_EQ(running.getMeshInstanceIndex(), first - models.begin());
    M3DInstance* carrier = first->get();
    // Read after the last update, because the effect is placed on the mesh's pose of that moment.
    const Point3D at = carrier->getMeshPose(static_cast<uint32_t>(running.getMeshId())).getTrans();
    EXPECT_NEAR((running.getParticles()->getGlobalPose().getTrans() - at).mag(), 0.0f, 1e-5f);

    // An empty name keeps the effect; a file that cannot be loaded drops it, and the load still succeeds.
    EXPECT_TRUE(c->loadParticlesFromSettings(parse("")));
    EXPECT_EQ(c->getParticlesAttached(), effect);
    LogCapture log;
    ASSERT_TRUE(
        c->loadFromFile("media:/vehicle_config/sandbox/gone.vehicle", withParticles, VehicleBase::HUMAN_DRIVER));
    EXPECT_EQ(c->getParticlesAttached(), nullptr);
}

TEST_F(SandboxShellTest, CustomColoursReachTheChassisTheShellAndTheStrutsButNotTheWheels) {
    TestCar* c = car();
    ASSERT_TRUE(c->loadCar("media:/vehicle_config/sandbox/DestructibleCar.vehicle"));
    // Replaces the colours loadCar set from the file. Channels go in as 0 to 255 and are stored as
    // 0 to 1, so 51 becomes 51 / 255 = 0.2.
    c->applyCustomColors(Point3D(255.0f, 0.0f, 51.0f), Point3D(0.0f, 255.0f, 0.0f), Point3D(0.0f, 0.0f, 255.0f));
    VehiclePhysicModel& model = *c->getPhysicModel();
    const Point3D first(1.0f, 0.0f, 0.2f);
    auto near = [](const Point3D& a, const Point3D& b) { return (a - b).mag() < 1e-5f; };
    EXPECT_TRUE(near(model.getChassisModelContainer()->getCustomColor(0), first));
    EXPECT_TRUE(near(model.getChassisModelContainer()->getCustomColor(2), Point3D(0.0f, 0.0f, 1.0f)));
    for (DestructiblePiece* p : c->getDestructableCompound()->getAllDestructiblePieces()) {
        EXPECT_TRUE(near(p->getRenderContainer()->getCustomColor(0), first)) << p->getName();
    }
    for (const VehicleWheel* wheel : model.getWheels()) {
        // Index 1 is the second colour, the green one, just as index 2 above is the third.
        EXPECT_TRUE(near(wheel->getSuspensionContainer()->getCustomColor(1), Point3D(0.0f, 1.0f, 0.0f)));
        EXPECT_FALSE(near(wheel->getStandardWheelModelContainer()->getCustomColor(0), first));
    }
}

TEST_F(SandboxShellTest, TheAirTimeIsTheLongestOfTheWheels) {
    TestCar* c = car();
    ASSERT_TRUE(c->loadCar("media:/vehicle_config/sandbox/DestructibleCar.vehicle"));
    EXPECT_FLOAT_EQ(c->getMinAirTimeWheels(), 0.0f);
    const std::vector<VehicleWheel*>& wheels = c->getPhysicModel()->getWheels();
    // Two wheels get different times and two stay at 0. The expected 1200 is the largest of them;
    // the smallest, which the method's name suggests, would be 0.
    wheels[1]->time_in_air_ = 500.0f;
    wheels[3]->time_in_air_ = 1200.0f;
    EXPECT_FLOAT_EQ(c->getMinAirTimeWheels(), 1200.0f);
}

}  // namespace

TEST_F(SandboxShellTest, TheChassisIsOneAmbientOcclusionFieldHoweverOftenItIsLoaded) {
    TestCar* c = car();
    ASSERT_TRUE(c->loadCar("media:/vehicle_config/sandbox/DestructibleCar.vehicle"));
    AOFScene* fields = M3DScene::getInstance()->getAOFScene();
    // Loading the car registers no field by itself, so the counts below come from the explicit
    // calls alone.
    ASSERT_EQ(fields->getNumFields(), 0u);
    EXPECT_TRUE(c->reloadAOFields());
    const size_t once = fields->getNumFields();
    ASSERT_GT(once, 0u);
    EXPECT_TRUE(c->reloadAOFields());
    EXPECT_EQ(fields->getNumFields(), once);
    EXPECT_TRUE(c->dropAOFields());
    EXPECT_EQ(fields->getNumFields(), 0u);
    // Unloading with no field left still reports success.
    EXPECT_TRUE(c->dropAOFields());
}

// A car that goes, whether its model is dropped or the car itself is, takes its chassis' field with it and the
// registry keeps no hold on the chassis.
TEST_F(SandboxShellTest, TheChassisFieldGoesWithTheCar) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "car destroyed" : "model removed");
        // Held by this reference alone and not made with car(), whose list would keep the car
        // alive after c is cleared.
        ref_ptr<TestCar> c(new TestCar());
        ASSERT_TRUE(c->loadCar("media:/vehicle_config/sandbox/DestructibleCar.vehicle"));
        ASSERT_TRUE(c->reloadAOFields());
        AOFScene* fields = M3DScene::getInstance()->getAOFScene();
        ASSERT_EQ(fields->getNumFields(), 1u);
        // Keeps the chassis alive past the car so that its remaining references can be counted.
        ref_ptr<M3DInstance> chassis(c->getPhysicModel()->getChassisModel(0));
        if (destroyed) {
            c = nullptr;
        } else {
            c->removeVehicleModel();
        }
        EXPECT_EQ(fields->getNumFields(), 0u);
        // Where only the model was removed the car goes here; in the other round this changes
        // nothing. Either way the count that follows must be 1, the test's own reference.
        c = nullptr;
        EXPECT_EQ(chassis->referenceCount(), 1) << "something still holds the chassis";
    }
}
