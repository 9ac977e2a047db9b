#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DMesh.h"
#include "KestruneCarTestSupport.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Vehicle/DestructibleCompound.h"

using kestrune_car_test::CarFixture;

namespace {

// The gunner's generated body, its right door, cut from that body, and a front lamp, on a car whose body is drawn
// 10 cm above its actor: the door must be drawn on the body's side, where it was cut, and in the body's livery.
class KestruneCarShellTest : public CarFixture {
protected:
    static constexpr float kTolerance = 0.01f;

    KestruneCar* gunnerShell() {
        const std::filesystem::path media = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media";
        for (const char* file :
             {"models/cars/gunner_body.3ds", "models/cars/gunner_livery.png", "models/cars/gunner_livery_s.png",
              "materials/vehicle.mcfg", "models/sandbox/destructible/gunner_door_right.ms3d",
              "models/sandbox/destructible/lamp_front.ms3d"}) {
            const std::filesystem::path to = folder_.root() / "media" / file;
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(media / file, to, std::filesystem::copy_options::overwrite_existing);
        }
        folder_.write("media/vehicle/gunner_shell.settings",
                      "Base[0]\n{\nmass=50\nname=\"shell\"\ncol_filename=\"cars/base.obj\"\n}\n"
                      "DestructiblePiece[0]\n{\nname=\"door_right\"\nmass=25\ncol_filename=\"cars/door.obj\"\n"
                      "attached_render_rep=\"models/sandbox/destructible/gunner_door_right.ms3d\"\n}\n"
                      "DestructiblePiece[1]\n{\nname=\"lamp_front\"\nmass=5\ncol_filename=\"cars/glass.obj\"\n"
                      "attached_render_rep=\"models/sandbox/destructible/lamp_front.ms3d\"\n}\n");
        const std::string car = folder_.read("media/vehicle/plain.vehicle");
        folder_.write("media/vehicle/gunner_shell.vehicle",
                      car +
                          "chassis_y_offset=0.1\ndestructible_settings=\"vehicle/gunner_shell.settings\"\n"
                          "chassis_model\n{\nlod[0]\n{\nfar=600\nmodel_path=\"models/cars/gunner_body.3ds\"\n}\n}\n");
        VehicleLoadingConfig config;
        config.load_mesh_now = true;
        return CarFixture::car("vehicle/gunner_shell.vehicle", GamePlayerDescription::CT_HUMAN, config);
    }
};

TEST_F(KestruneCarShellTest, AnAttachedDoorIsDrawnOnTheBodysSideWhereItWasCut) {
    KestruneCar* c = gunnerShell();
    ASSERT_NE(c, nullptr);
    // Turned a quarter about the vertical, so that the door's place depends on the pose's axes as well.
    matrix_t pose;
    MatrixRotateY(pose, 0.5f * 3.14159265f);
    pose.setTrans(Point3D(3.0f, 2.0f, -5.0f));
    c->setActorPose(pose);
    advance(kFrameMs);
    c->onPostPhysicUpdate();

    M3DInstance* body = c->getPhysicModel()->getChassisModel(0);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(c->getDestructableCompound(), nullptr);
    DestructiblePiece* piece = c->getDestructableCompound()->getPieceByName("door_right");
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(piece->getState(), DestructiblePiece::DESTRUCTIBLE_ATTACHED);
    ref_ptr<M3DInstance> door = piece->getAttachedInstance();
    ASSERT_TRUE(door);
    const int doorMesh = door->getMeshID("door_right");
    ASSERT_GE(doorMesh, 0);
    ASSERT_EQ(body->getNumMeshes(), 1);

    // Both in the body's own frame: the door is drawn with the body's pose, and so covers the body's side.
    const matrix_t& bodyPose = body->getMeshPose(0);
    const matrix_t& doorPose = door->getMeshPose(static_cast<uint32_t>(doorMesh));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(doorPose[i], bodyPose[i], 1e-4f) << "element " << i;

    // The door's world box lies within the body's, a few millimetres proud of its right side.
    const AABB bodyBox = body->getMeshBound(0);
    const AABB doorBox = door->getMeshBound(static_cast<uint32_t>(doorMesh));
    ASSERT_TRUE(bodyBox.IsValid());
    ASSERT_TRUE(doorBox.IsValid());
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(doorBox.GetMin()[k], bodyBox.GetMin()[k] - kTolerance) << "axis " << k;
        EXPECT_LE(doorBox.GetMax()[k], bodyBox.GetMax()[k] + kTolerance) << "axis " << k;
    }
    // After the quarter turn the car's right (its local x) lies along world z: the door is on that side.
    const Point3D right = bodyPose.getSideways();
    ASSERT_NEAR(std::fabs(right.z), 1.0f, 1e-3f);
    if (right.z > 0.0f) {
        EXPECT_NEAR(doorBox.GetMax().z, bodyBox.GetMax().z, kTolerance);
    } else {
        EXPECT_NEAR(doorBox.GetMin().z, bodyBox.GetMin().z, kTolerance);
    }
}

// A piece cut from the body wears the body's material and brings no picture: the car lays the body's livery and
// its other maps over the piece's draws, as the body is drawn. The lamp, in no material, keeps its own look.
TEST_F(KestruneCarShellTest, APieceCutFromTheBodyIsDrawnInTheBodysLiveryAndALampInItsOwnLook) {
    KestruneCar* c = gunnerShell();
    ASSERT_NE(c, nullptr);
    advance(kFrameMs);
    c->onPostPhysicUpdate();

    M3DInstance* body = c->getPhysicModel()->getChassisModel(0);
    ASSERT_NE(body, nullptr);
    ASSERT_GT(body->getBase()->getNumMeshes(), 0);
    const M3DMesh* bodyMesh = body->getBase()->getMesh(0);
    const EffectParams& bodyParams = bodyMesh->getGeoChunk()->getEffectParams();
    ASSERT_TRUE(bodyParams.IsSet(EffectParams::TEXTURE_PARAM_0)) << "the body's livery has loaded";
    const ref_ptr<DestructibleCompound> shell = c->getDestructableCompound();
    ASSERT_NE(shell, nullptr);

    DestructiblePiece* door = shell->getPieceByName("door_right");
    ASSERT_NE(door, nullptr);
    const ref_ptr<M3DInstance> doorInstance = door->getAttachedInstance();
    ASSERT_TRUE(doorInstance);
    const int doorMesh = doorInstance->getMeshID("door_right");
    ASSERT_GE(doorMesh, 0);
    EXPECT_EQ(doorInstance->getBase()->getMesh(doorMesh)->getDesc().material, bodyMesh->getDesc().material);
    const EffectParams& laid = door->getRenderContainer()->getEffectParams();
    for (const EffectParams::ETextureParam slot : {EffectParams::TEXTURE_PARAM_0, EffectParams::TEXTURE_PARAM_2,
                                                   EffectParams::TEXTURE_PARAM_4, EffectParams::TEXTURE_PARAM_6}) {
        EXPECT_EQ(laid.IsSet(slot) ? laid.Get(slot) : nullptr, bodyParams.IsSet(slot) ? bodyParams.Get(slot) : nullptr)
            << "picture " << slot;
    }
    const size_t held = door->getBodyPictures().size();
    EXPECT_GT(held, 0u);

    DestructiblePiece* lamp = shell->getPieceByName("lamp_front");
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->getRenderContainer()->getEffectParams().IsSet(EffectParams::TEXTURE_PARAM_0));
    EXPECT_TRUE(lamp->getBodyPictures().empty());

    // Asked again, nothing changes: the pieces were settled once.
    c->onPostPhysicUpdate();
    EXPECT_EQ(door->getBodyPictures().size(), held);
    EXPECT_EQ(laid.Get(EffectParams::TEXTURE_PARAM_0), bodyParams.Get(EffectParams::TEXTURE_PARAM_0));
}

// The livery and its specular map, as the car's model loads them, keep every smaller level down to one texel:
// a distant car is drawn from the level of its size, not from scattered texels of the whole picture.
TEST_F(KestruneCarShellTest, TheBodysPicturesKeepEveryLevelDownToOneTexel) {
    KestruneCar* c = gunnerShell();
    ASSERT_NE(c, nullptr);
    M3DInstance* body = c->getPhysicModel()->getChassisModel(0);
    ASSERT_NE(body, nullptr);
    ASSERT_GT(body->getBase()->getNumMeshes(), 0);
    const EffectParams& params = body->getBase()->getMesh(0)->getGeoChunk()->getEffectParams();
    int checked = 0;
    for (const EffectParams::ETextureParam slot : {EffectParams::TEXTURE_PARAM_0, EffectParams::TEXTURE_PARAM_2}) {
        if (!params.IsSet(slot)) continue;
        ManagedTexture2* managed = params.Get(slot);
        ASSERT_NE(managed, nullptr) << "picture " << slot;
        const ref_ptr<Texture> held = managed->getTexture();
        auto* picture = dynamic_cast<Texture2*>(held.get());
        ASSERT_NE(picture, nullptr) << "picture " << slot;
        ASSERT_GT(picture->getWidth(), 1u);
        int full = 1;
        for (unsigned e = std::max(picture->getWidth(), picture->getHeight()); e > 1; e /= 2) ++full;
        EXPECT_EQ(picture->getNumMipLevels(), full) << "picture " << slot << ", " << picture->getWidth() << " texels";
        ++checked;
    }
    EXPECT_EQ(checked, 2) << "the livery and its specular map are the body's pictures";
}

}  // namespace
