/*
 * Tests destructible compounds from settings text through to PhysX bodies, joints, lights and
 * particle effects. The fixture writes small box meshes to a media folder, and its text helpers
 * produce base, piece and joint entries that load() parses into the shared compound_. Tests then
 * set health or states, or call the detach and restore methods, and run frames() so that the
 * changes reach the bodies in the scene. Tests of health and states alone use pieces without
 * files, which need no physics. Bodies, lights and effects belong to the compound, so clearing
 * compound_ is how a test checks that they are released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DInstance.h"
#include "Vehicle/DestructibleCompound.h"
#include "Vehicle/VehicleManager.h"
#include "DestructibleTestSupport.h"
#include "Graphics/gfx/Light.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "TestSupport/LogCapture.h"

using namespace physx;
using destructible_test::DestructibleFixture;
using destructible_test::ms3dBoxes;
using destructible_test::objBox;

namespace {

// Joint limits in the settings are fractions of pi: a lowerlimit of -0.25 is expected back from
// PhysX as -0.25 * kPi, or -45 degrees.
constexpr float kPi = 3.14159265358979f;

// Pieces without files: no body, no meshes; health and states only.
std::string bodilessPieces(int count, const std::string& extra = "") {
    // Settings for the whole compound come before the first entry, outside any braces. Piece i is
    // called "piece" plus its index, so a test can tell the name from the position.
    std::string s = "initial_health=100.0\n" + extra;
    for (int i = 0; i < count; ++i) {
        s += "DestructiblePiece[" + std::to_string(i) + "]\n{\nname=\"piece" + std::to_string(i) + "\"\n}\n";
    }
    return s;
}

// Adds the car's box meshes and the settings text helpers to the shared fixture. The helpers nest:
// joint() text goes into the body of piece(), and base() and piece() texts are simply joined.
class DestructibleTest : public DestructibleFixture {
protected:
    void SetUp() override {
        DestructibleFixture::SetUp();
        folder_.write("media/cars/base.obj", objBox(Point3D(0, 0, 0), Point3D(0.8f, 0.3f, 1.8f)));
        folder_.write("media/cars/door.obj", objBox(Point3D(0, 0, 0), Point3D(0.05f, 0.4f, 0.5f)));
        // The box sizes are half extents. The hook sits 0.5 m along z, at the edge of the door,
        // and the lamp at its centre; joints, lights and mesh particles find these meshes by name.
        std::string door = ms3dBoxes({{"door", Point3D(0, 0, 0), Point3D(0.05f, 0.4f, 0.5f)},
                                      {"hook_front", Point3D(0, 0, 0.5f), Point3D(0.02f, 0.02f, 0.02f)},
                                      {"lamp", Point3D(0, 0, 0), Point3D(0.02f, 0.02f, 0.02f)}});
        folder_.write("media/cars/door.ms3d", door);
    }
    ref_ptr<DestructibleCompound> load(const std::string& text) {
        // Assigning the new, still empty compound lets go of the former one before any piece is
        // built, so a test may load repeatedly in a loop.
        compound_ = new DestructibleCompound();
        EXPECT_TRUE(compound_->createDestrucablePiecesFromSettings(parse(text), matrix_t()));
        return compound_;
    }
    static std::string base(const std::string& name = "shell") {
        return "Base[0]\n{\nmass=800\nname=\"" + name + "\"\ncol_filename=\"cars/base.obj\"\n}\n";
    }
    // The body text is placed before the closing brace, so joints, lights and particles given
    // there become part of this piece. It must be empty or end with a newline.
    static std::string piece(int index, const std::string& name, const std::string& body) {
        return "DestructiblePiece[" + std::to_string(index) + "]\n{\nname=\"" + name +
               "\"\nmass=20\ncol_filename=\"cars/door.obj\"\n" + body + "}\n";
    }
    // The index is fixed at 0, which gives a piece at most one joint through this helper. The
    // default hook "none" matches no mesh of the door model.
    static std::string joint(const std::string& type, const std::string& numbers, const std::string& hook = "none") {
        return "PieceToPieceJoint[0]\n{\nhook=\"" + hook + "\"\njoint=\"" + type + "\"\n" + numbers + "}\n";
    }
};

TEST_F(DestructibleTest, HealthTurnsIntoStatesAtTheThresholds) {
    struct Case {
        float health;
        bool detaching;
        DestructiblePiece::DestructibleState state;
    };
    // The cases sit on both sides of each threshold for an initial health of 100. At 61 the piece
    // is attached and at exactly 60 damaged; at exactly 10 it is still damaged and at 9.99
    // detached. Where detaching is not allowed, even 0 stops at damaged.
    const Case cases[] = {
        {100.0f, true, DestructiblePiece::DESTRUCTIBLE_ATTACHED},
        {61.0f, true, DestructiblePiece::DESTRUCTIBLE_ATTACHED},
        {60.0f, true, DestructiblePiece::DESTRUCTIBLE_DAMAGED},
        {10.0f, true, DestructiblePiece::DESTRUCTIBLE_DAMAGED},
        {9.99f, true, DestructiblePiece::DESTRUCTIBLE_DETACHED},
        {9.99f, false, DestructiblePiece::DESTRUCTIBLE_DAMAGED},
        {0.0f, false, DestructiblePiece::DESTRUCTIBLE_DAMAGED},
        {-5.0f, true, DestructiblePiece::DESTRUCTIBLE_DETACHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.health) + (c.detaching ? " detaching" : " fixed"));
        DestructiblePieceDesc desc;
        desc.initial_health = 100.0f;
        desc.detaching_allowed = c.detaching;
        DestructiblePiece piece(desc);
        piece.setHealth(c.health);
        // The result tells whether this very evaluation detached the piece, so the second call
        // below returns false although the state is still detached.
        const bool justDetached = piece.updateDamageStatus();
        EXPECT_EQ(piece.getState(), c.state);
        EXPECT_EQ(justDetached, c.state == DestructiblePiece::DESTRUCTIBLE_DETACHED);
        // Evaluation also clamps the health: the case of -5 must come out no lower than 0.
        EXPECT_GE(piece.getHealth(), 0.0f);
        // Evaluated again: no new detachment; health risen again gives attached.
        EXPECT_FALSE(piece.updateDamageStatus());
        // 90 lies above both thresholds, so evaluation brings the piece back to attached from
        // either of the other states, detached included.
        piece.setHealth(90.0f);
        piece.updateDamageStatus();
        EXPECT_EQ(piece.getState(), DestructiblePiece::DESTRUCTIBLE_ATTACHED);
    }
}

TEST_F(DestructibleTest, DamageEvaluationStopsAtTheDetachCapWhileDetachPieceNoDoesNot) {
    struct Case {
        int pieces;
        int cap;
    };
    // The cap is the factor times the number of pieces, rounded up: 6 * 0.5 gives 3, 5 * 0.5 = 2.5
    // gives 3, and 4 * 0.5 gives 2.
    for (const Case& c : {Case{6, 3}, Case{5, 3}, Case{4, 2}}) {
        SCOPED_TRACE(c.pieces);
        load(bodilessPieces(c.pieces));
        EXPECT_FLOAT_EQ(compound_->getNumAllowedDetachedPiecesFac(), 0.5f);
        for (DestructiblePiece* p : compound_->getAllDestructiblePieces()) p->setHealth(0.0f);
        compound_->updateDamageStatusOfPieces();
        // Despite its name, getMaxPiecesDetached counts the pieces detached at the moment: with
        // six pieces it goes from 3 to 4 and back to 0 in this test.
        EXPECT_EQ(compound_->getMaxPiecesDetached(), c.cap);
        // The pieces past the cap are not evaluated at all.
        for (int i = c.cap; i < c.pieces; ++i) {
            // Evaluation runs in index order, so the pieces left over are the last ones. They
            // still report attached although their health is 0.
            EXPECT_EQ(compound_->getPieceStatus(i), DestructiblePiece::DESTRUCTIBLE_ATTACHED) << i;
        }
        // The last piece lies beyond the cap and is still attached, so detaching it by number
        // raises the count by one. The next call uses an index one past the end, which changes
        // nothing.
        compound_->DetachPieceNo(static_cast<unsigned>(c.pieces - 1));
        EXPECT_EQ(compound_->getMaxPiecesDetached(), c.cap + 1);
        compound_->DetachPieceNo(static_cast<unsigned>(c.pieces));
        EXPECT_EQ(compound_->getMaxPiecesDetached(), c.cap + 1);
        compound_->RestoreCompound();
        EXPECT_EQ(compound_->getMaxPiecesDetached(), 0);
        EXPECT_FLOAT_EQ(compound_->getPieceHealth(0), 100.0f);
    }
}

TEST_F(DestructibleTest, DestroyNextPieceWalksThePiecesOneStateAtATime) {
    // With two pieces the first two calls damage one each, the third reaches the end and only
    // rewinds, and the fourth takes piece 0 on to detached.
    load(bodilessPieces(2));
    compound_->DestroyNextPiece(false);
    EXPECT_EQ(compound_->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    // Each forced state also sets a matching health: 60 of 100 for damaged and 0 for detached. A
    // later evaluation of the health therefore agrees with the state.
    EXPECT_FLOAT_EQ(compound_->getPieceHealth(0), 60.0f);
    compound_->DestroyNextPiece(false);
    EXPECT_EQ(compound_->getPieceStatus(1), DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    compound_->DestroyNextPiece(false);  // past the end: back to the first, nothing changes
    EXPECT_EQ(compound_->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    EXPECT_EQ(compound_->getPieceStatus(1), DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    compound_->DestroyNextPiece(false);
    EXPECT_EQ(compound_->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_DETACHED);
    EXPECT_FLOAT_EQ(compound_->getPieceHealth(0), 0.0f);
    // Passing true lets the walk lead back to a whole piece: after these three calls piece 0,
    // detached above, is attached again with full health.
    compound_->DestroyNextPiece(true);
    compound_->DestroyNextPiece(true);  // reset
    compound_->DestroyNextPiece(true);
    EXPECT_EQ(compound_->getPieceStatus(0), DestructiblePiece::DESTRUCTIBLE_ATTACHED);
    EXPECT_FLOAT_EQ(compound_->getPieceHealth(0), 100.0f);
}

TEST_F(DestructibleTest, QueriesAnswerOutOfRangeAndUnknownNamesPlainly) {
    // The wheel entry follows the five pieces, which gives it index 5 and makes 6 the first index
    // out of range. Its health is 1, untouched by the initial_health of 100 that the others take.
    load(bodilessPieces(5) + "WheelDestInfo[0]\n{\nWheelID=0\n}\n");
    EXPECT_FLOAT_EQ(compound_->getPieceHealth(5), 1.0f);  // the wheel piece
    EXPECT_FLOAT_EQ(compound_->getPieceHealth(6), -1.0f);
    // An index out of range reads as attached here, so a caller that has to know whether the piece
    // exists must ask for the health and look for -1.
    EXPECT_EQ(compound_->getPieceStatus(6), DestructiblePiece::DESTRUCTIBLE_ATTACHED);
    EXPECT_EQ(compound_->getPieceNumByName("piece3"), 3);
    // Index 0 is a valid answer and -1 the miss, so callers must compare with -1 rather than test
    // for zero.
    EXPECT_EQ(compound_->getPieceNumByName("piece0"), 0);
    EXPECT_EQ(compound_->getPieceNumByName("bonnet"), -1);
    EXPECT_EQ(compound_->getPieceByName("bonnet"), nullptr);
    EXPECT_EQ(compound_->getPieceByName("piece2"), compound_->getAllDestructiblePieces()[2]);
    EXPECT_EQ(compound_->getPieceByName("wheel")->getWheelID(), 0);
}

TEST_F(DestructibleTest, CompoundHealthSumsTheNonWheelPiecesAndThePercentageIsASumOfFractions) {
    load(bodilessPieces(3) + "WheelDestInfo[0]\n{\nWheelID=1\n}\n");
    // Each piece that is not a wheel adds its health divided by its initial health, and the sum is
    // not divided by the number of pieces. Three whole pieces give 3.0; with one at 50 of 100 it
    // is 1 + 0.5 + 1 = 2.5.
    EXPECT_FLOAT_EQ(compound_->getCompoundHealthPercentage(), 3.0f);
    EXPECT_FLOAT_EQ(compound_->getCompoundHealth(), 300.0f);
    EXPECT_FLOAT_EQ(compound_->getCompoundMaxHealth(), 300.0f);
    compound_->getAllDestructiblePieces()[1]->setHealth(50.0f);
    EXPECT_FLOAT_EQ(compound_->getCompoundHealthPercentage(), 2.5f);
    EXPECT_FLOAT_EQ(compound_->getCompoundHealth(), 250.0f);
}

TEST_F(DestructibleTest, SettingsFillTheDescriptionsWithTheirDefaults) {
    // The values at the top level reach the descriptions of the pieces. The hood leaves most of
    // its own keys out to show the defaults, while the lid sets them. The joint text stands inside
    // the hood's entry, whose closing brace comes after it.
    load(
        "initial_health=50.0\ndamage_per_asset=2.5\ndamaged_state_threshold_=0.7\ndestruction_allowed_=false\n"
        "DestructiblePiece[0]\n{\nname=\"hood\"\nfmod_event_group=\"cars/parts\"\n"
        "Light[0]\n{\ntype=\"SPOT_LIGHT\"\nrange=4.0\n}\n" +
        joint("spherical", "") + "}\n" +
        "DestructiblePiece[1]\n{\nname=\"lid\"\nfmod_event_group=\"cars/parts\"\n"
        "fmod_event_group_contact=\"cars/hits\"\nmass=7\nscale=2.0\n}\n");
    ASSERT_EQ(compound_->getMaxPieces(), 2);
    const DestructiblePieceDesc& hood = compound_->getAllDestructiblePieces()[0]->getDesc();
    EXPECT_EQ(hood.mass, 1);
    EXPECT_FLOAT_EQ(hood.scale, 1.0f);
    EXPECT_FLOAT_EQ(hood.initial_health, 50.0f);
    EXPECT_FLOAT_EQ(hood.damage_per_asset, 2.5f);
    EXPECT_FLOAT_EQ(hood.damaged_state_threshold_, 0.7f);
    EXPECT_FLOAT_EQ(hood.detached_state_threshold_, 0.1f);
    EXPECT_FALSE(hood.destruction_allowed_);
    EXPECT_TRUE(hood.detaching_allowed);
    EXPECT_FALSE(hood.instant_kill_allowed);
    // Without a contact group of its own a piece uses its general sound group; the lid below names
    // one and keeps it.
    EXPECT_EQ(hood.fmod_event_group_contact, "cars/parts");
    ASSERT_EQ(hood.lights.size(), 1u);
    EXPECT_FLOAT_EQ(hood.lights[0].cone_intensity, 1.0f);
    EXPECT_TRUE(hood.lights[0].use_cone);
    EXPECT_FLOAT_EQ(hood.lights[0].range, 4.0f);
    ASSERT_EQ(hood.joints.size(), 1u);
    EXPECT_FLOAT_EQ(hood.joints[0].lowerlimit, -0.5f);
    EXPECT_FLOAT_EQ(hood.joints[0].upperlimit, 0.5f);
    EXPECT_FLOAT_EQ(hood.joints[0].breakforce, 0.0f);
    const DestructiblePieceDesc& lid = compound_->getAllDestructiblePieces()[1]->getDesc();
    EXPECT_EQ(lid.fmod_event_group_contact, "cars/hits");
    EXPECT_EQ(lid.mass, 7);
    EXPECT_FLOAT_EQ(lid.scale, 2.0f);
    // The destruction_allowed_ key changed the pieces' descriptions above, while the compound's
    // own answer remains true.
    EXPECT_TRUE(compound_->isDestructionAllowed());
}

TEST_F(DestructibleTest, WithoutABaseThePiecesHaveBodiesButNoJoints) {
    load(piece(0, "door", joint("revolute", "")));
    DestructiblePiece* door = compound_->getPieceByName("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(compound_->getBaseActor(), nullptr);
    ASSERT_NE(door->getActor(), nullptr);
    // A joint ties a piece to the base body. With no base there is nothing to join to, so the
    // joint entry is passed over and the piece still gets its body.
    EXPECT_FALSE(door->hasJoint());
    EXPECT_FLOAT_EQ(door->getActor()->getMass(), 20.0f);
    // The actor's name is the piece's own string.
    EXPECT_EQ(door->getActor()->getName(), door->getName().c_str());
    frames(3);
}

TEST_F(DestructibleTest, APiecesInertiaIsThatOfItsSettingsMass) {
    // The door's box, 0.1 x 0.8 x 1 m: its inertia per kilogram about its three axes, smallest first. The cooked
    // hull is rounded a little beyond the box, so its inertia is a little larger.
    const float box[] = {(0.0025f + 0.16f) / 3.0f, (0.0025f + 0.25f) / 3.0f, (0.16f + 0.25f) / 3.0f};
    // The expected values are about 0.054, 0.084 and 0.137 per kilogram. They must come out the
    // same for each mass, which shows that the tensor grows with the mass from the settings and
    // does not stay that of some other mass.
    for (int mass : {1, 20, 50}) {
        SCOPED_TRACE(testing::Message() << "mass " << mass);
        load(base() + "DestructiblePiece[0]\n{\nname=\"door\"\nmass=" + std::to_string(mass) +
             "\ncol_filename=\"cars/door.obj\"\n}\n");
        PxRigidDynamic* body = compound_->getPieceByName("door")->getActor();
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->getMass(), static_cast<float>(mass));
        const PxVec3 i = body->getMassSpaceInertiaTensor() * (1.0f / static_cast<float>(mass));
        float perKilogram[] = {i.x, i.y, i.z};
        // PhysX may list the principal axes in any order, so the values are sorted to line up with
        // the expected ones.
        std::sort(perKilogram, perKilogram + 3);
        for (int a = 0; a < 3; ++a) {
            EXPECT_GT(perKilogram[a], box[a]);
            EXPECT_LT(perKilogram[a], 1.15f * box[a]);
        }
        compound_ = nullptr;
    }
}

TEST_F(DestructibleTest, ASecondBaseReplacesTheFirst) {
    // Both bases use the same mesh, so name and mass tell them apart. The joint has to hang on the
    // base that remains, with the base as its first actor and the piece as its second.
    load(base("first") + "Base[1]\n{\nmass=300\nname=\"second\"\ncol_filename=\"cars/base.obj\"\n}\n" +
         piece(0, "door", joint("revolute", "")));
    ASSERT_NE(compound_->getBaseActor(), nullptr);
    EXPECT_STREQ(compound_->getBaseActor()->getName(), "second");
    EXPECT_FLOAT_EQ(compound_->getBaseActor()->getMass(), 300.0f);
    DestructiblePiece* door = compound_->getPieceByName("door");
    ASSERT_TRUE(door->hasJoint());
    PxRigidActor* a0 = nullptr;
    PxRigidActor* a1 = nullptr;
    door->getJoints()[0].joint->getActors(a0, a1);
    EXPECT_EQ(a0, compound_->getBaseActor());
    EXPECT_EQ(a1, door->getActor());
}

TEST_F(DestructibleTest, JointNumbersBecomeDrivesLimitsAndBreakForces) {
    struct Case {
        std::string type;
        std::string numbers;
        float drive;  // revolute drive velocity, 0 for none
        float breakForce;
    };
    // The largest float is the PhysX break force of a joint that cannot break.
    const float never = std::numeric_limits<float>::max();
    // A break force of 1.0, or none given, leaves the joint unbreakable, while 1.5 and 300 are
    // taken as they are. A revolute spring of 0.5 switches no drive on, but 2.0 does and becomes
    // its velocity. The drive column concerns revolute joints alone; the D6 spring is checked as
    // stiffness instead.
    const Case cases[] = {
        {"revolute", "spring=0.5\nbreakforce=1.0\nlowerlimit=-0.25\nupperlimit=0.5\n", 0.0f, never},
        {"revolute", "spring=2.0\nbreakforce=1.5\n", 2.0f, 1.5f},
        {"spherical", "lowerlimit=0.25\nupperlimit=0.125\nbreakforce=300.0\n", 0.0f, 300.0f},
        {"D6", "spring=3.0\ndamping=0.5\nlowerlimit=-0.1\nupperlimit=0.1\n", 0.0f, never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.numbers);
        load(base() + piece(0, "door", joint(c.type, c.numbers)));
        DestructiblePiece* door = compound_->getPieceByName("door");
        ASSERT_TRUE(door->hasJoint());
        ASSERT_EQ(door->getJoints().size(), 1u);
        PxJoint* j = door->getJoints()[0].joint;
        float force = 0.0f, torque = 0.0f;
        j->getBreakForce(force, torque);
        EXPECT_FLOAT_EQ(force, c.breakForce);
        EXPECT_FLOAT_EQ(torque, c.breakForce);
        if (auto* r = dynamic_cast<PxRevoluteJoint*>(j)) {
            EXPECT_EQ((r->getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0, c.drive > 0.0f);
            if (c.drive > 0.0f) {
                EXPECT_FLOAT_EQ(r->getDriveVelocity(), c.drive);
            }
            EXPECT_NE(r->getRevoluteJointFlags() & PxRevoluteJointFlag::eLIMIT_ENABLED, 0);
            EXPECT_FLOAT_EQ(r->getProjectionLinearTolerance(), 0.15f);
            // The case with a drive gives no limits of its own, so the angles are compared just
            // for the one without.
            if (c.drive == 0.0f) {
                EXPECT_FLOAT_EQ(r->getLimit().lower, -0.25f * kPi);
                EXPECT_FLOAT_EQ(r->getLimit().upper, 0.5f * kPi);
            }
        } else if (auto* s = dynamic_cast<PxSphericalJoint*>(j)) {
            // A spherical joint has no lower and upper bound. The two numbers become the cone's
            // half angles about y and z, here 45 and 22.5 degrees, so lowerlimit may well exceed
            // upperlimit.
            EXPECT_FLOAT_EQ(s->getLimitCone().yAngle, 0.25f * kPi);
            EXPECT_FLOAT_EQ(s->getLimitCone().zAngle, 0.125f * kPi);
            EXPECT_FLOAT_EQ(s->getProjectionLinearTolerance(), 0.5f);
        } else if (auto* d = dynamic_cast<PxD6Joint*>(j)) {
            // The checked axes show that a D6 joint acts as a hinge: twist moves within its limits
            // while swing and translation are locked.
            EXPECT_EQ(d->getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
            EXPECT_EQ(d->getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
            EXPECT_EQ(d->getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
            EXPECT_FLOAT_EQ(d->getDrive(PxD6Drive::eTWIST).stiffness, 3.0f);
            EXPECT_FLOAT_EQ(d->getDrive(PxD6Drive::eTWIST).damping, 0.5f);
            EXPECT_FLOAT_EQ(d->getTwistLimit().upper, 0.1f * kPi);
        } else {
            ADD_FAILURE() << "unexpected joint kind";
        }
    }
}

TEST_F(DestructibleTest, AnUnknownJointTypeMakesNoJoint) {
    LogCapture log;
    load(base() + piece(0, "door", joint("hinge", "")));
    // The piece itself is still built; an unknown type costs it just the joint and leaves a log
    // message that names the type.
    EXPECT_FALSE(compound_->getPieceByName("door")->hasJoint());
    EXPECT_TRUE(log.has({"joint type", "hinge"}));
}

TEST_F(DestructibleTest, JointFramesSitAtTheHookMeshOrTenCentimetresApart) {
    // The first piece has no hook mesh to find and falls back to fixed offsets along z, 0.1 m on
    // the base's side and -0.1 m on its own, without rotation. The second has a model that
    // contains its hook.
    load(base() + piece(0, "plain", joint("revolute", "", "missing")) +
         piece(1, "hooked", "attached_render_rep=\"cars/door.ms3d\"\n" + joint("revolute", "", "hook_front")));
    PxJoint* plain = compound_->getPieceByName("plain")->getJoints().at(0).joint;
    EXPECT_NEAR(plain->getLocalPose(PxJointActorIndex::eACTOR0).p.z, 0.1f, 1e-6f);
    EXPECT_NEAR(plain->getLocalPose(PxJointActorIndex::eACTOR1).p.z, -0.1f, 1e-6f);
    EXPECT_TRUE(plain->getLocalPose(PxJointActorIndex::eACTOR0).q.isIdentity());
    EXPECT_TRUE(plain->getLocalPose(PxJointActorIndex::eACTOR1).q.isIdentity());

    DestructiblePiece* hookedPiece = compound_->getPieceByName("hooked");
    ASSERT_NE(hookedPiece->getAttachedInstance(), nullptr);
    ASSERT_GE(hookedPiece->getAttachedInstance()->getMeshID("hook_front"), 0);
    PxJoint* hooked = hookedPiece->getJoints().at(0).joint;
    const PxQuat q = hooked->getLocalPose(PxJointActorIndex::eACTOR0).q;
    // sin and cos of 45 degrees in z and w make a quarter turn about z. A PhysX revolute joint
    // turns about the x axis of its frame, which this turn lays along y, so the door swings about
    // the upright axis.
    EXPECT_NEAR(q.z, std::sin(kPi / 4.0f), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(kPi / 4.0f), 1e-6f);
    // The hook mesh stands at its piece's origin while nothing has moved: both frames at the origin.
    EXPECT_NEAR(hooked->getLocalPose(PxJointActorIndex::eACTOR0).p.magnitude(), 0.0f, 1e-5f);
    EXPECT_NEAR(hooked->getLocalPose(PxJointActorIndex::eACTOR1).p.magnitude(), 0.0f, 1e-5f);
}

TEST_F(DestructibleTest, ADetachedPieceWithoutAJointGetsTheUpwardKickOnce) {
    // Without gravity any vertical speed of the body comes from the kick.
    PhysicEngine::getScene()->setGravity(PxVec3(0.0f));
    load("DestructiblePiece[0]\n{\nname=\"bumper\"\nmass=1\ncol_filename=\"cars/door.obj\"\n}\n");
    frames(2);
    compound_->DetachPieceNo(0);
    frames(1);
    PxRigidDynamic* body = compound_->getPieceByName("bumper")->getActor();
    const float kick = 1.0f / 240.0f;  // 1 N on 1 kg for the first of four substeps
    EXPECT_NEAR(body->getLinearVelocity().y, kick, 0.2f * kick);
    frames(5);
    // The speed is the same after five more frames. A kick repeated each frame would have made it
    // several times larger.
    EXPECT_NEAR(body->getLinearVelocity().y, kick, 0.2f * kick);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.01f);
    EXPECT_FLOAT_EQ(body->getMaxAngularVelocity(), 10.0f);
}

TEST_F(DestructibleTest, AJointedPieceDetachesWithHeavyDampingAndNoKick) {
    PhysicEngine::getScene()->setGravity(PxVec3(0.0f));
    load(base() + piece(0, "door", joint("revolute", "")));
    frames(2);
    compound_->DetachPieceNo(0);
    frames(3);
    PxRigidDynamic* body = compound_->getPieceByName("door")->getActor();
    // Detaching frees a jointed body from kinematic motion, but the joint goes on holding it. It
    // therefore gets no kick, stronger damping than a loose piece (0.1 against 0.01 linear) and a
    // tenth of its top angular speed.
    EXPECT_FALSE(body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
    EXPECT_NEAR(body->getLinearVelocity().y, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.5f);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.1f);
    EXPECT_FLOAT_EQ(body->getMaxAngularVelocity(), 1.0f);
}

TEST_F(DestructibleTest, ADetachedPieceFliesBallisticallyWithTheCarsVelocity) {
    PhysicEngine::getScene()->setGravity(PxVec3(0.0f, -15.0f, 0.0f));
    // At 50 kg the 1 N kick of a loose piece adds less than 0.0001 m/s, far too little to disturb
    // the comparison.
    load("DestructiblePiece[0]\n{\nname=\"bumper\"\nmass=50\ncol_filename=\"cars/door.obj\"\n}\n");
    matrix_t pose;
    pose.setTrans(Point3D(0.0f, 20.0f, 0.0f));
    const Point3D velocity(11.0f, 2.0f, 0.0f);
    // The pose stays put while a velocity is passed beside it, so the piece must take its speed
    // from that argument and not from the car's change of position.
    frames(2, pose, velocity);
    compound_->DetachPieceNo(0);
    PxRigidDynamic* body = compound_->getPieceByName("bumper")->getActor();
    const PxVec3 p0 = body->getGlobalPose().p;
    // A quarter second of flight: the substeps' integration and the piece's light damping stay within a centimetre.
    for (int i = 1; i <= 15; ++i) {
        frames(1, pose, velocity);
        const float t = i / 60.0f;
        // Gravity of 15 gives half of 15 * t squared, hence 7.5. After 15 frames, t = 0.25 s, the
        // piece is expected 2.75 m further along x and about 0.03 m higher: 0.5 m of rise less
        // 0.47 m of fall.
        const PxVec3 expected = p0 + PxVec3(velocity.x, velocity.y, velocity.z) * t + PxVec3(0.0f, -7.5f * t * t, 0.0f);
        ASSERT_NEAR((body->getGlobalPose().p - expected).magnitude(), 0.0f, 0.01f) << "at " << t << " s";
    }
}

TEST_F(DestructibleTest, AttachedPiecesFollowThePoseKinematicallyAndRestoredPiecesReturn) {
    load(base() + "DestructiblePiece[0]\n{\nname=\"bumper\"\nmass=5\ncol_filename=\"cars/door.obj\"\n}\n");
    matrix_t pose;
    pose.setTrans(Point3D(3.0f, 1.0f, -2.0f));
    frames(3, pose);
    PxRigidDynamic* body = compound_->getPieceByName("bumper")->getActor();
    EXPECT_TRUE(body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
    EXPECT_NEAR((body->getGlobalPose().p - PxVec3(3.0f, 1.0f, -2.0f)).magnitude(), 0.0f, 1e-4f);
    EXPECT_NEAR((compound_->getBaseActor()->getGlobalPose().p - PxVec3(3.0f, 1.0f, -2.0f)).magnitude(), 0.0f, 1e-4f);
    compound_->DetachPieceNo(0);
    // The pose no longer moves the detached body, so it falls for a third of a second although the
    // car stays where it is.
    frames(20, pose);
    EXPECT_LT(body->getGlobalPose().p.y, 0.5f);
    compound_->RestoreCompound();
    frames(2, pose);
    // Restoring has to make the body kinematic again as well as move it back, or it would fall
    // away from the car once more.
    EXPECT_TRUE(body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
    EXPECT_NEAR((body->getGlobalPose().p - PxVec3(3.0f, 1.0f, -2.0f)).magnitude(), 0.0f, 1e-4f);
}

TEST_F(DestructibleTest, WheelPiecesHideTheirMeshWhileOnTheCar) {
    load(
        "WheelDestInfo[0]\n{\nWheelColModelPath=\"cars/door.obj\"\nWheelRenderModelPath=\"cars/door.ms3d\"\n"
        "WheelID=2\nWheelMass=15\n}\n");
    DestructiblePiece* wheel = compound_->getPieceByName("wheel");
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(wheel->getAttachedInstance(), nullptr);
    ASSERT_NE(wheel->getActor(), nullptr);
    // The wheel's ID is its index in this list, so wheel 2 must follow the third pose and the list
    // must have at least three.
    std::vector<matrix_t> wheels(4);
    wheels[2].setTrans(Point3D(1.0f, 0.3f, 1.5f));
    // The step is spelled out here because the update needs this test's own wheel poses.
    auto step = [&] {
        compound_->onUpdate(matrix_t(), Point3D(0, 0, 0), wheels, true);
        engine_->FrameMove();
        engine_->Simulate(1000.0f / 60.0f, 4);
        engine_->FetchResults();
    };
    step();
    EXPECT_TRUE(wheel->getAttachedInstance()->isInvisible());
    EXPECT_NEAR((wheel->getActor()->getGlobalPose().p - PxVec3(1.0f, 0.3f, 1.5f)).magnitude(), 0.0f, 1e-4f);
    wheel->setState(DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    step();
    EXPECT_TRUE(wheel->getDamagedInstance()->isInvisible());
    wheel->setState(DestructiblePiece::DESTRUCTIBLE_DETACHED);
    step();
    // Once detached the wheel shows its own mesh; the attached one stays hidden so that the two
    // are not drawn together.
    EXPECT_FALSE(wheel->getDetachedInstance()->isInvisible());
    EXPECT_TRUE(wheel->getAttachedInstance()->isInvisible());
}

TEST_F(DestructibleTest, AWheelPieceWithoutItsPoseIsSkippedAndLoggedOnce) {
    load("WheelDestInfo[0]\n{\nWheelColModelPath=\"cars/door.obj\"\nWheelID=7\n}\n");
    LogCapture log;
    // Four poses cover the IDs 0 to 3, so wheel 7 has none. Updating twice shows that the message
    // is not repeated every frame.
    compound_->onUpdate(matrix_t(), Point3D(0, 0, 0), std::vector<matrix_t>(4), true);
    compound_->onUpdate(matrix_t(), Point3D(0, 0, 0), std::vector<matrix_t>(4), true);
    EXPECT_EQ(log.count("wheel piece 7 has no wheel pose"), 1u);
}

TEST_F(DestructibleTest, PieceLightsFollowTheirLampMeshAndLeaveTheLightScene) {
    // Taken before loading, so that lights already in the scene do not matter to the counts below.
    const size_t before = lights_->getDynamicLights().size();
    // Two of the three lights have a known type. The third does not and is left out, hence the
    // expected count of two.
    load(
        "DestructiblePiece[0]\n{\nname=\"lamp\"\nmass=2\ncol_filename=\"cars/door.obj\"\n"
        "attached_render_rep=\"cars/door.ms3d\"\n"
        "Light[0]\n{\ntype=\"POINT_LIGHT\"\nmesh_id=\"lamp\"\nrange=3.0\n}\n"
        "Light[1]\n{\ntype=\"SPOT_LIGHT\"\nmesh_id=\"lamp\"\nrange=6.0\n}\n"
        "Light[2]\n{\ntype=\"STROBE\"\nmesh_id=\"lamp\"\n}\n}\n");
    DestructiblePiece* lamp = compound_->getPieceByName("lamp");
    ASSERT_EQ(lamp->getLights().size(), 2u);
    // Dynamic lights: the scene moves them every frame.
    EXPECT_EQ(lights_->getDynamicLights().size(), before + 2);
    matrix_t pose;
    pose.setTrans(Point3D(5.0f, 1.0f, 2.0f));
    frames(2, pose);
    // The scene commits its dynamic lights once a frame.
    lights_->update(16.0f);
    for (const auto& entry : lamp->getLights()) {
        EXPECT_GE(entry.first, 0);
        // The lamp mesh lies at the model's origin, so its light must stand exactly at the car's
        // position.
        EXPECT_NEAR((entry.second->getPosition() - Point3D(5.0f, 1.0f, 2.0f)).mag(), 0.0f, 1e-4f);
    }
    pose.setTrans(Point3D(-1.0f, 1.0f, 2.0f));
    frames(1, pose);
    lights_->update(16.0f);
    for (const auto& entry : lamp->getLights()) {
        EXPECT_NEAR((entry.second->getPosition() - Point3D(-1.0f, 1.0f, 2.0f)).mag(), 0.0f, 1e-4f);
    }
    compound_ = nullptr;
    // Releasing the compound must take its lights out of the scene too, or they would shine on
    // without a piece.
    EXPECT_EQ(lights_->getDynamicLights().size(), before);
}

// Reads effect files as the game's loader does and gives each type one system, whose flags this build's
// files cannot carry, so that what a piece tells its effects can be seen. Lists what it was asked for.
class SystemGivingEffectLoader : public ResourceLoader {
public:
    int getPriority() const override { return 100; }
    bool isExtensionSupported(const std::string& extension) const override { return extension == "pfx"; }
    bool doAddDefaultPath() const override { return false; }
    Resource* load(const std::string& name, const ResourceLoaderParams*) override {
        // Recorded before the file is read, so the list also shows requests that fail.
        asked.push_back(name);
        auto* type = new ParticleEffectType();
        // Nothing else holds the new type yet, so a failed read has to delete it here; on success
        // the caller receives it.
        if (!type->readFile(name)) {
            delete type;
            return nullptr;
        }
        type->addParticleSystemType(ref_ptr<ParticleSystemType>(new ParticleSystemType(type)));
        type->setValid(true);
        return type;
    }
    std::vector<std::string> asked;
};

// Adds four looping effect files, the loader above and a particle engine for the test alone.
// Pieces ask for their effects while loading, so all of this has to be in place before load() is
// called.
class DestructibleParticleTest : public DestructibleTest {
protected:
    void SetUp() override {
        DestructibleTest::SetUp();
        folder_.write("media/fx/.keep", "");
        for (const char* name : {"smoke", "sparks", "dust", "glow"}) {
            ref_ptr<ParticleEffectType> type(new ParticleEffectType());
            type->setLoop(true);
            ASSERT_TRUE(type->writeFile(std::string("media:/fx/") + name + ".pfx"));
        }
        loader_ = new SystemGivingEffectLoader();
        resources_->addLoader(loader_.get());
        // A system emits only through the particle engine's ring, so the test has one of its own.
        previous_engine_ = ParticleSystemEngine::instance_;
        engine_ = new ParticleSystemEngine();
        engine_->Init();
    }
    void TearDown() override {
        // The pieces' effects go first, while the particle engine and the loader they were made
        // with still exist.
        compound_ = nullptr;
        delete engine_;
        // Put back after the delete, so the static pointer ends at the engine that was there
        // before, whatever the destructor did to it.
        ParticleSystemEngine::instance_ = previous_engine_;
        resources_->removeLoader(loader_.get());
        DestructibleTest::TearDown();
    }
    static bool emitting(const ref_ptr<ParticleEffectInstance>& effect) {
        // A missing effect or one without systems counts as not emitting. Looking at the first
        // system is enough because the loader gives each type exactly one.
        return effect && !effect->getParticleSystems().empty() && effect->getParticleSystems()[0]->isEmitting();
    }
    // Counts the frames the effect's system has been advanced, which tells an effect that is moved
    // from one that is merely kept. The effect must not be null.
    static uint32_t frameCount(const ref_ptr<ParticleEffectInstance>& effect) {
        return effect->getParticleSystems().empty() ? 0u : effect->getParticleSystems()[0]->getFrameCount();
    }
    ref_ptr<SystemGivingEffectLoader> loader_;
    ParticleSystemEngine* previous_engine_ = nullptr;
    // Hides the physics engine member of the same name in the base fixture: within this class and
    // its tests engine_ is the particle engine.
    ParticleSystemEngine* engine_ = nullptr;
};

TEST_F(DestructibleParticleTest, EachStateEmitsItsOwnEffectAtTheBodyAndMeshEffectsRideTheirMesh) {
    // The file names come with and without the "media:/" prefix, and both forms must load. The
    // three mesh entries stand for a mesh that exists, one that does not and one without a file.
    load("initial_health=100.0\n" + base() +
         piece(0, "door",
               "attached_render_rep=\"cars/door.ms3d\"\nattached_particles=\"fx/smoke.pfx\"\n"
               "damaged_particles=\"media:/fx/sparks.pfx\"\ndetached_particles=\"fx/dust.pfx\"\n"
               "AttachedMeshParticles[0]\n{\nmesh_id=\"lamp\"\nparticle_file_path=\"fx/glow.pfx\"\n}\n"
               "AttachedMeshParticles[1]\n{\nmesh_id=\"gone\"\nparticle_file_path=\"fx/glow.pfx\"\n}\n"
               "AttachedMeshParticles[2]\n{\nmesh_id=\"lamp\"\nparticle_file_path=\"\"\n}\n"));
    DestructiblePiece* door = compound_->getPieceByName("door");
    ASSERT_NE(door, nullptr);
    const ref_ptr<ParticleEffectInstance> attached = door->getStateEffect(DestructiblePiece::DESTRUCTIBLE_ATTACHED);
    const ref_ptr<ParticleEffectInstance> damaged = door->getStateEffect(DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    const ref_ptr<ParticleEffectInstance> detached = door->getStateEffect(DestructiblePiece::DESTRUCTIBLE_DETACHED);
    ASSERT_TRUE(attached && damaged && detached);
    EXPECT_EQ(attached->getType()->getBaseName(), "smoke");
    EXPECT_EQ(damaged->getType()->getBaseName(), "sparks");
    EXPECT_EQ(detached->getType()->getBaseName(), "dust");
    // An entry without a file makes nothing; one on a mesh the representation lacks is kept but never moved.
    ASSERT_EQ(door->getMeshParticles().size(), 2u);
    const int lampMesh = door->getAttachedInstance()->getMeshID("lamp");
    EXPECT_EQ(door->getMeshParticles()[0].first, lampMesh);
    EXPECT_EQ(door->getMeshParticles()[1].first, -1);

    matrix_t pose;
    pose.setTrans(Point3D(4.0f, 1.0f, -2.0f));
    frames(2, pose);
    EXPECT_TRUE(emitting(attached));
    EXPECT_FALSE(emitting(damaged));
    EXPECT_FALSE(emitting(detached));
    // The state effects sit at the body, which follows the car.
    const PxVec3 body = door->getActor()->getGlobalPose().p;
    EXPECT_NEAR((attached->getGlobalPose().getTrans() - Point3D(body.x, body.y, body.z)).mag(), 0.0f, 1e-4f);
    EXPECT_NEAR((body.x - 4.0f), 0.0f, 1e-3f);
    const auto& glow = door->getMeshParticles()[0].second;
    EXPECT_NEAR(
        (glow->getGlobalPose().getTrans() - door->getAttachedInstance()->getMeshPose(lampMesh).getTrans()).mag(), 0.0f,
        1e-4f);
    // Two frames have advanced the glow on the lamp twice. The one whose mesh was not found has
    // index -1 and stays at zero.
    EXPECT_EQ(frameCount(glow), 2u);
    EXPECT_EQ(frameCount(door->getMeshParticles()[1].second), 0u);

    // 50 of 100 lies between the two thresholds, so evaluation makes the piece damaged and the
    // emission moves from the first effect to the second.
    door->setHealth(50.0f);
    compound_->updateDamageStatusOfPieces();
    frames(1, pose);
    EXPECT_FALSE(emitting(attached));
    EXPECT_TRUE(emitting(damaged));
    EXPECT_FALSE(emitting(detached));

    compound_->DetachPieceNo(0);
    const Point3D velocity(6.0f, 0.0f, 0.0f);
    frames(1, pose, velocity);
    // On the frame it breaks off the body is still at rest: the dust waits until it moves.
    EXPECT_FALSE(emitting(detached));
    EXPECT_FALSE(emitting(damaged));
    // Effects are placed where the body is when the frame begins, before the step moves it on.
    const PxVec3 flying = door->getActor()->getGlobalPose().p;
    frames(1, pose, velocity);
    EXPECT_TRUE(emitting(detached));
    EXPECT_FALSE(emitting(attached));
    EXPECT_FALSE(emitting(damaged));
    // The body has moved on during the frame, so the next check can tell the position at the
    // frame's start from the one at its end.
    EXPECT_GT(door->getActor()->getGlobalPose().p.x, flying.x);
    EXPECT_NEAR((detached->getGlobalPose().getTrans() - Point3D(flying.x, flying.y, flying.z)).mag(), 0.0f, 1e-4f);
}

TEST_F(DestructibleParticleTest, EffectFilesThatDoNotLoadOrLieOutsideTheMediaFolderAreSkipped) {
    LogCapture log;
    // Three different ways to fail: the first path is allowed but has no file, the second climbs
    // out of the media folder and the third has a foreign prefix. The last two are refused before
    // the loader is asked.
    load(base() + piece(0, "door",
                        "attached_particles=\"fx/none.pfx\"\ndamaged_particles=\"../fx/smoke.pfx\"\n"
                        "detached_particles=\"pmedia:/fx/dust.pfx\"\n"));
    DestructiblePiece* door = compound_->getPieceByName("door");
    ASSERT_NE(door, nullptr);
    EXPECT_FALSE(door->getStateEffect(DestructiblePiece::DESTRUCTIBLE_ATTACHED));
    EXPECT_FALSE(door->getStateEffect(DestructiblePiece::DESTRUCTIBLE_DAMAGED));
    EXPECT_FALSE(door->getStateEffect(DestructiblePiece::DESTRUCTIBLE_DETACHED));
    EXPECT_TRUE(log.has({"particle effect \"media:/fx/none.pfx\" cannot be loaded"}));
    EXPECT_EQ(log.count("not a path under the media folder"), 2u);
    // Only the file under the media folder was asked for.
    EXPECT_EQ(loader_->asked, std::vector<std::string>{"media:/fx/none.pfx"});
    // With no state effect at all the piece must still get through an update.
    frames(1);
}

TEST_F(DestructibleTest, FilesOutsideTheMediaFolderAreRefusedAndUnprefixedOnesReadUnderIt) {
    struct Case {
        std::string file;
        bool body;
    };
    // The first two are the accepted forms of one path. The others climb out with slashes, start
    // at the root, use a foreign prefix or climb out with backslashes.
    const Case cases[] = {{"cars/door.obj", true}, {"media:/cars/door.obj", true},   {"../cars/door.obj", false},
                          {"/etc/passwd", false},  {"pmedia:/cars/door.obj", false}, {"cars\\..\\..\\x.obj", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        // The file serves as collision mesh and as model at once, so the refusal covers both uses.
        // Whether the piece exists depends on the collision file.
        load("DestructiblePiece[0]\n{\nname=\"p\"\ncol_filename=\"" + c.file + "\"\nattached_render_rep=\"" + c.file +
             "\"\n}\n");
        // A piece whose collision file cannot be used is not added.
        EXPECT_EQ(compound_->getMaxPieces(), c.body ? 1 : 0);
        if (!c.body) {
            EXPECT_TRUE(log.has({"not a path under the media folder"}));
        }
    }
}

TEST_F(DestructibleTest, ATreeWithTooManyEntriesIsRefusedWhole) {
    LogCapture log;
    compound_ = new DestructibleCompound();
    // One entry above the limit must leave the compound empty: the tree is turned down as a whole
    // and not cut to the first kMaxEntries pieces.
    EXPECT_FALSE(compound_->createDestrucablePiecesFromSettings(
        parse(bodilessPieces(static_cast<int>(DestructibleCompound::kMaxEntries) + 1)), matrix_t()));
    EXPECT_EQ(compound_->getMaxPieces(), 0);
    EXPECT_TRUE(log.has({"destructible settings refused"}));
}

TEST_F(DestructibleTest, RebuildingKeepsTheWheelsAndLeavesNoJointOnReleasedBodies) {
    const std::string text = base() + piece(0, "door", joint("revolute", "")) + piece(1, "lid", joint("D6", "")) +
                             "WheelDestInfo[0]\n{\nWheelColModelPath=\"cars/door.obj\"\nWheelID=0\n}\n";
    load(text);
    DestructiblePiece* wheel = compound_->getPieceByName("wheel");
    frames(2);
    // Rebuilding twice also covers a rebuild that starts from pieces which a rebuild made, once
    // with each value of the last argument.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(compound_->recreateDestrucablePiecesFromSettings(parse(text), {"lid"}, round == 1));
        frames(2);
    }
    ASSERT_EQ(compound_->getMaxPieces(), 3);
    // The same pointer shows that the wheel was kept and not built anew. It now comes first, since
    // the other pieces are added again behind it.
    EXPECT_EQ(compound_->getAllDestructiblePieces()[0], wheel);
    for (DestructiblePiece* p : compound_->getAllDestructiblePieces()) {
        for (const DestructiblePiece::JointRecord& r : p->getJoints()) {
            PxRigidActor* a0 = nullptr;
            PxRigidActor* a1 = nullptr;
            r.joint->getActors(a0, a1);
            // Base and pieces may have new bodies after a rebuild, so each joint has to link the
            // present ones, be unbroken and belong to the scene.
            EXPECT_EQ(a0, compound_->getBaseActor());
            EXPECT_EQ(a1, p->getActor());
            EXPECT_EQ(r.joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
            EXPECT_EQ(r.joint->getScene(), PhysicEngine::getScene());
        }
    }
}

}  // namespace

namespace {

TEST_F(DestructibleTest, PiecesRenamedByTheirContactsStillTakeTheirBodiesAndJointsAlong) {
    PxScene* scene = PhysicEngine::getScene();
    const PxU32 before = scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    load(base() + piece(0, "door", joint("revolute", "")) + piece(1, "lid", ""));
    // The three new bodies are the base, the door and the lid.
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), before + 3);
    for (DestructiblePiece* p : compound_->getAllDestructiblePieces()) {
        PhysicContact contact;
        contact.own_actor = p->getCollisionMesh()->getActors().at(0);
        // The contact renames the collision mesh after the piece. Releasing must therefore not
        // depend on the name the mesh was loaded under, or bodies would stay in the scene and the
        // count below would not return to its start.
        p->notifyCollide(contact);
        EXPECT_EQ(p->getCollisionMesh()->getName(), p->getName());
    }
    frames(2);
    compound_ = nullptr;
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), before);
    // Stepping the scene once more would bring out a joint or body left behind by the release.
    frames(2);
}

}  // namespace

namespace {

TEST_F(DestructibleTest, WheelsStandOnNeitherTheBaseNorThePieces) {
    load(base() + piece(0, "door", ""));
    for (PxRigidActor* actor : {static_cast<PxRigidActor*>(compound_->getBaseActor()),
                                static_cast<PxRigidActor*>(compound_->getPieceByName("door")->getActor())}) {
        ASSERT_NE(actor, nullptr);
        // Without this check an actor that has no shapes would pass, since the loop below would
        // compare nothing.
        ASSERT_GT(actor->getNbShapes(), 0u);
        // getShapes fills a buffer owned by the caller, so it is sized by the shape count first.
        std::vector<PxShape*> shapes(actor->getNbShapes());
        actor->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
        // The tag sits in the query filter data, which scene queries such as a wheel's ground ray
        // can read, and not in the data that filters collisions. Every shape needs it, as a single
        // one without it could still carry a wheel.
        for (PxShape* s : shapes) EXPECT_EQ(s->getQueryFilterData().word3, VehicleManager::UNDRIVABLE_SURFACE);
    }
}

}  // namespace
