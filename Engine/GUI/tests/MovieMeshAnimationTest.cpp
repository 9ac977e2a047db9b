// Movies placed in 3-D follow the meshes of a mesh file's animation.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "GUI/ScaleformMeshAnimation.h"
#include "GUI/ScaleformMeshFileAnimation.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MovieServiceFixture.h"
#include "TestSupport/LogCapture.h"

namespace {
// Two meshes; the second moves one unit up per frame of the animation.
ref_ptr<M3DBase> signsMesh(bool animated) {
    // Mesh ids follow the order of adding: the board is 0 and the sign is 1.
    ref_ptr<M3DBase> base(new M3DBase());
    M3DMeshDesc board, sign;
    board.name = "board";
    sign.name = "sign";
    base->addMesh(board);
    base->addMesh(sign);
    if (animated) {
        ref_ptr<M3DAnimation> animation(new M3DAnimation());
        // One track for each mesh, in the same order. Of the four keys, key k puts the sign at
        // height k while the board stays at the origin. The rotation 0, 0, 0, 1 is the quaternion
        // that turns nothing.
        animation->tracks_.resize(2);
        for (int k = 0; k < 4; ++k) {
            animation->tracks_[0].positions.emplace_back(0, 0, 0);
            animation->tracks_[0].rotations.emplace_back(0, 0, 0, 1);
            animation->tracks_[1].positions.emplace_back(0, static_cast<float>(k), 0);
            animation->tracks_[1].rotations.emplace_back(0, 0, 0, 1);
        }
        base->addAnimation(animation);
    }
    return base;
}

// Stands for the mesh library: hands out the animations it was given by name.
struct ScopedLoader {
    // The loader is static and so shared by the tests of this program. Clearing it in the
    // destructor also covers a test that an ASSERT leaves early.
    explicit ScopedLoader(ScaleformModule::MeshAnimationLoader loader) {
        ScaleformModule::setMeshAnimationLoader(std::move(loader));
    }
    ~ScopedLoader() { ScaleformModule::setMeshAnimationLoader(nullptr); }
};

// Notes the times it is started at and moved on to.
class TimedAnimation : public ScaleformMeshAnimation {
public:
    explicit TimedAnimation(double start) : start_(start) {}
    // Any name gives mesh 0, so this animation binds whatever mesh a movie asks for.
    int getMeshID(const std::string&) const override { return 0; }
    bool hasAnimation() const override { return true; }
    void update(double time) override { updated_to_ = time; }
    void getMeshMatrix(int, float[16]) const override {}
    double start_;
    // Stays at -1 until the first update, a time the tests do not use.
    double updated_to_ = -1.0;
};

FrameContext frameAt(double clock) {
    FrameContext frame;
    frame.clock = clock;
    frame.time_step_ms = 16.0f;
    return frame;
}

class MovieMeshAnimationTest : public MovieServiceFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first, since writing the movie, loading it and playing it use
        // what it provides.
        MovieServiceFixture::SetUp();
        writeMovie("hud/sign.swf");
        movie_ = resources_->loadAs<ScaleformMovieBase>("media:/hud/sign.swf", true)->createInstance();
        module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    }
    void TearDown() override {
        movie_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    void loop() {
        module_->BeginUpdate();
        module_->FinishUpdate(false);
    }
    ref_ptr<ScaleformMovieInstance> movie_;
    LogCapture log_;
};
}  // namespace

TEST_F(MovieMeshAnimationTest, AMeshFilesAnimationPlacesTheMovieOnItsNamedMesh) {
    ref_ptr<ScaleformMeshAnimation> animation = new ScaleformMeshFileAnimation(signsMesh(true), 0.0);
    EXPECT_TRUE(animation->hasAnimation());
    EXPECT_EQ(animation->getMeshID("sign"), 1);
    // Names are compared with their case, and -1 means that there is no such mesh.
    EXPECT_EQ(animation->getMeshID("Sign"), -1);
    // The loader captures the animation by reference. It is declared after it, so it is
    // uninstalled before the animation goes.
    ScopedLoader loader([&](const std::string& file, double) {
        return file == "media:/hud/signs.m3d" ? animation : ref_ptr<ScaleformMeshAnimation>();
    });
    // The movie is tied to its mesh by name before any animation is set. The id is found when the
    // animation arrives.
    module_->animateMovieByMesh(movie_, "sign");
    module_->set3DAnimation(std::string("media:/hud/signs.m3d"));
    ASSERT_EQ(module_->getMeshBindings().size(), 1u);
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, 1);
    // Two frames in, at the frame time of the mesh files.
    animation->update(2.5 * kM3DFrameTime);
    // Starts as the identity, so element 13, the height, is 0 until getMeshMatrix writes it.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    animation->getMeshMatrix(1, matrix);
    EXPECT_FLOAT_EQ(matrix[13], 2.0f);
    EXPECT_FLOAT_EQ(matrix[0], 1.0f);
    loop();
    ASSERT_TRUE(movie_->isTransform3DSet());
}

TEST_F(MovieMeshAnimationTest, AFileThatDoesNotLoadOrNoLoaderKeepsThePreviousAnimation) {
    module_->animateMovieByMesh(movie_, "sign");
    module_->set3DAnimation(std::string("media:/hud/signs.m3d"));
    EXPECT_EQ(log_.count("no mesh library is installed"), 1u);
    // With no loader there is no animation to look the name up in, so the binding stays but has no
    // mesh.
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, -1);
    // An animation handed over directly needs no loader. It gives the binding the id that the
    // failed load below must leave alone.
    module_->set3DAnimation(new ScaleformMeshFileAnimation(signsMesh(true), 0.0));
    ASSERT_EQ(module_->getMeshBindings()[0].mesh_id, 1);
    {
        // Nothing is installed by this object; it is here for its destructor, which removes the
        // loader installed on the next line.
        ScopedLoader uninstallAfter(nullptr);
        installMeshFileAnimationLoader();
        ASSERT_TRUE(ScaleformModule::hasMeshAnimationLoader());
        module_->set3DAnimation(std::string("media:/hud/missing.m3d"));
    }
    EXPECT_EQ(log_.count("media:/hud/missing.m3d does not load"), 1u);
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, 1);
    // A mesh without an animation stops the placing.
    module_->set3DAnimation(new ScaleformMeshFileAnimation(signsMesh(false), 0.0));
    // The mesh named "sign" is in this file too. The id is -1 because the file has no animation,
    // not because the name is unknown.
    EXPECT_EQ(module_->getMeshBindings()[0].mesh_id, -1);
}

TEST_F(MovieMeshAnimationTest, TheAnimationStartsAndMovesOnAtTheClockOfTheFrameHandedDown) {
    ref_ptr<TimedAnimation> made;
    ScopedLoader loader([&](const std::string&, double start) {
        made = new TimedAnimation(start);
        return ref_ptr<ScaleformMeshAnimation>(made.get());
    });
    // The frame comes before the animation is set, because its clock of 3.0 is the start time the
    // loader is given.
    module_->FrameMoveNoPhysic(frameAt(3.0));
    module_->set3DAnimation(std::string("media:/hud/signs.m3d"));
    ASSERT_TRUE(made);
    EXPECT_DOUBLE_EQ(made->start_, 3.0);
    for (double clock : {3.5, 4.25}) {
        // The frame hands its clock down and the loop then moves the animation on to it. Looping
        // without a new frame would not bring in the next clock.
        module_->FrameMoveNoPhysic(frameAt(clock));
        loop();
        EXPECT_DOUBLE_EQ(made->updated_to_, clock);
    }
}
