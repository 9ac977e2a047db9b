// The particle loops' shortcuts against their long forms: curve samplers
// against the curves, the fill's quads against quads worked out with a square
// root and a quotient for every length and a division for every atlas cell,
// and the environment and wheel steps' fields against their curves sampled
// one by one.
// The quads are held to 1e-5 (their coordinates stay below 20, where a float's
// step is 2e-6); each comparison also meets a long form with a deliberate
// error and must find it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "Kernel/FixedCurve.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CurveSampler.h"
#include "ParticleModule/EnvironmentParticleSystemUpdater.h"
#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/VehicleWheelParticleUpdater.h"
#include "ParticleTestSupport.h"

namespace {

using Points = std::vector<FixedCurve::ControlPoint>;
using Orientation = AbstractParticleUpdaterOld::ParticleOrientation;

// The limit is absolute and applies alike to every float of a vertex: position, corner, atlas
// coordinate and colour.
constexpr float kQuadTolerance = 1e-5f;

// The curve's ends are `min` and `max`. The tests' control points vary only in their second
// number, and that number places the curve between the ends: the wheel test relies on a first
// point of 0.0 giving the low end. With no points given, an empty list is still set.
FixedCurve curve(float min, float max, const Points& points = {}, float random = 0.0f) {
    FixedCurve c(min, max);
    c.set(points);
    c.setRandom(random);
    return c;
}

// Two NaNs count as equal, which == alone would deny, so a sampler that answers NaN where the
// curve does is no mismatch. Apart from that the comparison is exact, with +0 and -0 counted as
// equal.
bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

// ---- curve samplers ----

struct CurveCase {
    const char* name;
    FixedCurve curve;
};

// The order matters: TheComparisonFindsASamplerOfAnotherCurve holds each case against the one
// after it, so a new case must differ from both its neighbours at some sampled point. The list
// also needs cases with equal ends and cases with unequal ends, or the isFlat test would check one
// answer only.
std::vector<CurveCase> curveCases() {
    return {
        {"no points", curve(0.3f, 0.9f)},
        {"one point", curve(-1.0f, 2.0f, {{0, 0.25f}})},
        {"flat over four points", curve(0.8f, 0.8f, {{0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {0, 0.0f}})},
        {"flat with a random offset", curve(0.15f, 0.15f, {{0, 0.4f}, {0, 0.6f}}, 0.5f)},
        {"the rain's hump", curve(0.0f, 0.8f, {{0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {0, 0.0f}})},
        {"rising with a random offset", curve(-2.0f, 3.0f, {{0, 0.1f}, {0, 0.9f}}, 0.25f)},
        {"seven uneven points",
         curve(0.5f, -4.0f, {{0, 0.3f}, {0, 0.05f}, {0, 0.7f}, {0, 1.0f}, {0, 0.0f}, {0, 0.45f}, {0, 0.2f}})},
    };
}

// Builds one sampler from the first curve and counts where it departs from the second curve's own
// getValue. Passing the same curve twice is the real check; passing two different ones shows that
// the count can rise. Each call makes 12 * 4 + 1001 = 1049 comparisons.
int samplerMismatches(const FixedCurve& sampled, const FixedCurve& against) {
    const CurveSampler sampler(sampled);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int mismatches = 0;
    // Times below 0, above 1, huge and NaN are included because the sampler has to answer them
    // just as the curve does, not merely agree inside 0 to 1. The values next to 0 and 1 test the
    // edges of the first and last stretch.
    for (float t : {-1.0f, 0.0f, 1e-7f, 0.1f, 0.3333333f, 0.5f, 0.62f, 0.999999f, 1.0f, 1.5f, 1e30f, nan}) {
        for (float r : {-1.0f, 0.0f, 0.37f, 1.0f}) {
            if (!sameFloat(sampler(t, r), against.getValue(t, r))) ++mismatches;
        }
    }
    // The even sweep in steps of 0.001 crosses the joints between control points wherever they
    // fall. Its second argument is fixed at 0.6 rather than 0, so a curve's random offset takes
    // part.
    for (int k = 0; k <= 1000; ++k) {
        const float t = static_cast<float>(k) / 1000.0f;
        if (!sameFloat(sampler(t, 0.6f), against.getValue(t, 0.6f))) ++mismatches;
    }
    return mismatches;
}

TEST(CurveSamplerTest, SamplesEveryCurveAsTheCurveDoesToTheBit) {
    for (const CurveCase& c : curveCases()) EXPECT_EQ(samplerMismatches(c.curve, c.curve), 0) << c.name;
}

TEST(CurveSamplerTest, TheComparisonFindsASamplerOfAnotherCurve) {
    const std::vector<CurveCase> cases = curveCases();
    // Writing i + 1 < size() keeps cases[i + 1] in range; the last case serves only as the curve
    // compared against.
    for (size_t i = 0; i + 1 < cases.size(); ++i) {
        EXPECT_GT(samplerMismatches(cases[i].curve, cases[i + 1].curve), 0) << cases[i].name;
    }
}

// Flatness is decided by the two ends alone. The curve from 0.15 to 0.15 counts as flat despite
// its random offset of 0.5, while the one from -1 to 2 does not, although it has a single point.
TEST(CurveSamplerTest, OnlyACurveWhoseEndsAgreeIsFlat) {
    for (const CurveCase& c : curveCases()) {
        EXPECT_EQ(CurveSampler(c.curve).isFlat(), c.curve.getMin() == c.curve.getMax()) << c.name;
    }
}

// ---- the fill ----

// The quads as the fill wrote them before its shortcuts.
Point3D longNormalised(const Point3D& v) {
    // The test on the squared length keeps a zero vector from being divided by zero: it comes back
    // as zero, and the quad built on it collapses along that axis. For (3, 0, 4) the squared
    // length is 25, the factor 0.2 and the result (0.6, 0, 0.8).
    const float len2 = v.dot(v);
    return len2 > 0.0f ? v * (1.0f / std::sqrt(len2)) : Point3D(0, 0, 0);
}

// Everything a quad depends on besides its particle. With has_camera set the view runs from
// `camera` to the particle and so differs for each one; without it all particles share
// camera_direction.
struct QuadView {
    bool grey = false;
    bool has_camera = false;
    Point3D camera;
    Point3D camera_direction;
};

// Works out the four vertices of one particle straight from the definitions, as the reference for
// the fill. sideError scales only the side vector of the three stretched orientations; the other
// three return before it is used, so an error put in there leaves them unchanged.
void longQuad(ParticleVertex* v, const Particle& p, int rows, int cols, Orientation o, const QuadView& view,
              float sideError = 1.0f) {
    // Writes all 3 + 2 + 2 + 4 = 11 floats of a vertex. quadMismatches compares the same number,
    // so no float of `expected` is read unset.
    auto put = [](ParticleVertex& out, const Point3D& at, float cx, float cy, float u, float t, const float* rgba) {
        out.position[0] = at.x, out.position[1] = at.y, out.position[2] = at.z;
        out.corner[0] = cx, out.corner[1] = cy;
        out.uv[0] = u, out.uv[1] = t;
        for (int i = 0; i < 4; ++i) out.color[i] = rgba[i];
    };
    float rgba[4] = {p.color[0], p.color[1], p.color[2], p.color[3]};
    // Grey mode replaces the three colour channels only; alpha stays the particle's own.
    if (view.grey) rgba[0] = rgba[1] = rgba[2] = 0.5f;
    // A frame outside the atlas is held to its first or last cell. In an 8 by 8 atlas 500 becomes
    // 63 and -3 becomes 0.
    int32_t f = std::max(0, std::min(p.frame, rows * cols - 1));
    // Cells are numbered along the rows. Frame 25 of an 8 by 8 atlas is column 25 % 8 = 1 and row
    // 25 / 8 = 3, which gives U = 0.125 and T = 0.375, with each cell 0.125 wide and high.
    const float U = static_cast<float>(f % cols) / static_cast<float>(cols);
    const float T = static_cast<float>(f / cols) / static_cast<float>(rows);
    const float DU = 1.0f / static_cast<float>(cols), DT = 1.0f / static_cast<float>(rows);
    const Point3D& P = p.position;
    const float S = p.size, W = p.width;
    switch (o) {
    case AbstractParticleUpdaterOld::ORIENT_BILLBOARD: {
        float tx = 1.0f, ty = 0.0f;
        // The rotation is cut to a whole number before the lookup, so its fraction has no effect.
        ParticleSystemEngine::getTurning(static_cast<int32_t>(p.rotation), tx, ty);
        // All four vertices keep the particle's centre as their position, and the offset goes into
        // `corner`. Each corner is the one before it turned by a quarter: with tx = 1, ty = 0 and
        // S = 0.5 they are (0.5, 0), (0, 0.5), (-0.5, 0) and (0, -0.5).
        put(v[0], P, tx * S, ty * S, U + DU, T, rgba);
        put(v[1], P, -ty * S, tx * S, U, T, rgba);
        put(v[2], P, -tx * S, -ty * S, U, T + DT, rgba);
        put(v[3], P, ty * S, -tx * S, U + DU, T + DT, rgba);
        return;
    }
    case AbstractParticleUpdaterOld::ORIENT_HORIZONTAL:
        // The quad lies level at the particle's height and S is half its side, so a size of 0.5
        // gives a square one unit wide. Neither the camera nor the direction plays a part.
        put(v[0], P + Point3D(S, 0, S), 0, 0, U, T, rgba);
        put(v[1], P + Point3D(S, 0, -S), 0, 0, U + DU, T, rgba);
        put(v[2], P + Point3D(-S, 0, -S), 0, 0, U + DU, T + DT, rgba);
        put(v[3], P + Point3D(-S, 0, S), 0, 0, U, T + DT, rgba);
        return;
    case AbstractParticleUpdaterOld::ORIENT_VELOCITY_PLANE: {
        const Point3D D = longNormalised(p.direction);
        // A direction straight up or down has no cross product with the vertical, so X is zero, Y
        // after it too, and all four corners fall on P. A zero direction ends the same way. The
        // first and fifth directions of awkwardParticles reach this case.
        const Point3D X = longNormalised(D.cross(Point3D(0, 1, 0)));
        const Point3D Y = longNormalised(D.cross(X));
        // Here the width does not move the corners. It travels in corner[0], negative at the
        // vertices on U and positive at those on U + DU.
        put(v[0], P + X * S + Y * S, -W, 0, U, T, rgba);
        put(v[1], P + X * S - Y * S, W, 0, U + DU, T, rgba);
        put(v[2], P - X * S - Y * S, W, 0, U + DU, T + DT, rgba);
        put(v[3], P - X * S + Y * S, -W, 0, U, T + DT, rgba);
        return;
    }
    default: break;
    }
    const Point3D look = view.has_camera ? P - view.camera : view.camera_direction;
    const Point3D D = longNormalised(p.direction);
    // The side is perpendicular to both the direction and the view, which turns the strip's face
    // to the viewer. If the cross product is exactly zero, the side is zero as well and the quad
    // shrinks to a line. The error factor comes after normalising, since before it would be
    // divided out again.
    const Point3D E = longNormalised(D.cross(longNormalised(look))) * sideError;
    Point3D c[4];
    // The three forms differ only in where the strip lies along D: from P - D * S to P + D * S,
    // from P forward to P + D * S, or from P - D * S up to P. The first is therefore twice as long
    // as the others for the same size.
    if (o == AbstractParticleUpdaterOld::ORIENT_STRETCHED) {
        c[0] = P + D * S + E * W, c[1] = P + D * S - E * W, c[2] = P - D * S - E * W, c[3] = P - D * S + E * W;
    } else if (o == AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD) {
        c[0] = P + D * S + E * W, c[1] = P + D * S - E * W, c[2] = P - E * W, c[3] = P + E * W;
    } else {
        c[0] = P + E * W, c[1] = P - E * W, c[2] = P - D * S - E * W, c[3] = P - D * S + E * W;
    }
    // The positions already hold the finished corners, so `corner` is zero. The T edge of the cell
    // lies at the leading end of the strip, T + DT at the trailing end.
    put(v[0], c[0], 0, 0, U, T, rgba);
    put(v[1], c[1], 0, 0, U + DU, T, rgba);
    put(v[2], c[2], 0, 0, U + DU, T + DT, rgba);
    put(v[3], c[3], 0, 0, U, T + DT, rgba);
}

// Floats of the quads further apart than the tolerance.
int quadMismatches(const ParticleVertex* quad, const ParticleVertex* expected, std::string* first = nullptr) {
    int mismatches = 0;
    for (int q = 0; q < 4; ++q) {
        // Reads each vertex as 11 floats in a row from position[0]. This relies on ParticleVertex
        // holding its floats without gaps; a field added to it must change the 11 here and put()
        // in longQuad.
        const float* a = &quad[q].position[0];
        const float* b = &expected[q].position[0];
        for (int k = 0; k < 11; ++k) {
            // Asked this way round, a NaN on either side fails the <= and is counted; a test for >
            // would let it pass.
            if (std::fabs(a[k] - b[k]) <= kQuadTolerance) continue;
            if (first && mismatches == 0) {
                *first = "corner " + std::to_string(q) + " float " + std::to_string(k) + ": " + std::to_string(a[k]) +
                         " against " + std::to_string(b[k]);
            }
            ++mismatches;
        }
    }
    return mismatches;
}

// An updater that only writes quads the way a system of the given orientation and atlas does.
class QuadWriter : public AbstractParticleUpdaterOld {
public:
    // The particle callbacks are empty, so the quads that the tests read come from the base
    // class's own fill functions, called directly on this object.
    QuadWriter() : AbstractParticleUpdaterOld("QuadWriter") {}
    void OnInit() override {}
    void OnInitNewParticle(Particle*) override {}
    void OnFillVertexBufferForParticle(void*, int, const Particle&) override {}
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle*) override {}
    void OnParticleLifeEnds(Particle*) override {}
    const VertexDescription& GetVertexDescription() const override { return particleVertexDescription(); }
    void EmitParticles(int) override {}
};

// Particles whose sides are the hard cases: directions of every length, along the view, half a degree and a
// degree off it, none at all; atlas cells in range, past the last and below the first.
std::vector<Particle> awkwardParticles(const Point3D& camera) {
    std::vector<Particle> out;
    // The lengths run from zero through about 0.002 to about 401, so that a shortcut for
    // directions near unit length cannot pass unless it also handles the rest.
    const Point3D directions[] = {Point3D(0, -1, 0),    Point3D(0.3f, -2.0f, 0.1f), Point3D(1e-3f, 2e-3f, 0),
                                  Point3D(400, 30, -7), Point3D(0, 0, 0),           Point3D(0.6f, 0.0f, 0.8f)};
    // The cycles for direction (6), view alignment (8) and frame (11 and 37) have different
    // lengths, so the special cases meet in varying combinations. Changing one length changes
    // which combinations occur.
    for (int k = 0; k < 48; ++k) {
        Particle p{};
        p.position = Point3D(0.7f * static_cast<float>(k % 7) - 2.0f, 1.5f - 0.2f * static_cast<float>(k),
                             3.0f + 0.37f * static_cast<float>(k % 5));
        p.direction = directions[k % 6];
        if (k % 8 == 6) p.direction = p.position - camera;  // along the view
        if (k % 8 == 7) {
            // About half a degree and about one degree off the view.
            const Point3D look = (p.position - camera).getNormalized();
            // `look` and `side` are unit vectors at right angles, so the factor is the tangent of
            // the angle off the view: 0.009 is about 0.52 degrees and 0.0175 about 1.0. Particles
            // 7, 23 and 39 get the smaller angle; 15, 31 and 47 the larger.
            Point3D side = look.cross(Point3D(0, 1, 0)).getNormalized();
            p.direction = look + side * (k % 16 == 7 ? 0.009f : 0.0175f);
        }
        p.size = 0.2f + 0.05f * static_cast<float>(k % 9);
        p.width = 0.05f + 0.01f * static_cast<float>(k % 4);
        p.rotation = 17.0f * static_cast<float>(k);
        // The atlas in the test has 64 cells. Particles 3, 14, 25, 36 and 47 ask for cell 500,
        // particles 4, 15, 26 and 37 for cell -3, and the rest stay between 0 and 36.
        p.frame = k % 11 == 3 ? 500 : (k % 11 == 4 ? -3 : k % 37);
        for (int c = 0; c < 4; ++c) p.color[c] = 0.1f * static_cast<float>((k + c) % 10);
        out.push_back(p);
    }
    return out;
}

class ParticleShortcutsTest : public ParticleFixture {};

// For each view setting one batch fill writes all 48 particles, and each quad is then held against
// the long form, against a long form with a wrong side, and against the fill of that particle
// alone.
TEST_F(ParticleShortcutsTest, TheFillsQuadsAreTheLongFormsInEveryOrientationWithAndWithoutACamera) {
    TestEngineHost host;
    const Point3D camera(0.5f, 2.0f, -6.0f);
    struct Case {
        bool has_camera;
        bool grey;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        host.settings().particle_grayblock_mode_ = c.grey;
        // An empty reference takes the viewport's camera away, so the fill has to fall back on
        // camera_dir_, as longQuad does when has_camera is false.
        host.getCamera()->SetViewportCamera(
            0, c.has_camera ? ref_ptr<AbstractCamera>(new PositionCamera(camera)) : ref_ptr<AbstractCamera>());
        // camera_dir_ is static and shared by all updaters, so it is put back at the end of each
        // round. The checks in between are EXPECTs, which do not leave the function, so the
        // restoring line is reached even after a failure.
        const Point3D previousDirection = AbstractParticleUpdaterOld::camera_dir_;
        AbstractParticleUpdaterOld::camera_dir_ = Point3D(0.0f, -0.2f, 1.0f);
        QuadView view{c.grey, c.has_camera, camera, AbstractParticleUpdaterOld::camera_dir_};
        const std::vector<Particle> particles = awkwardParticles(camera);
        std::vector<const Particle*> pointers;
        for (const Particle& p : particles) pointers.push_back(&p);
        QuadWriter writer;
        // The bound is written out, so a further orientation is tested only once it is raised.
        for (int o = 0; o <= 5; ++o) {
            const auto orientation = static_cast<Orientation>(o);
            // Four vertices per particle in the order of the pointers: particle i owns those from
            // 4 * i on.
            std::vector<ParticleVertex> filled(4 * particles.size());
            writer.FillVertexBufferForParticles(filled.data(), 0, pointers.data(), static_cast<int>(pointers.size()), 8,
                                                8, orientation);
            int mismatches = 0, sabotaged = 0;
            std::string first;
            for (size_t i = 0; i < particles.size(); ++i) {
                ParticleVertex expected[4], wrong[4];
                longQuad(expected, particles[i], 8, 8, orientation, view);
                // `first` is handed over only while it is empty, so the message describes the
                // first difference of the whole batch, not that of the last bad particle.
                mismatches += quadMismatches(&filled[4 * i], expected, first.empty() ? &first : nullptr);
                // The narrowest particle has a width of 0.05, so a side 0.1 % too long moves its
                // corners by 5e-5, five times the tolerance.
                longQuad(wrong, particles[i], 8, 8, orientation, view, 1.0f + 1e-3f);
                sabotaged += quadMismatches(&filled[4 * i], wrong);
                // One particle at a time writes the same quad as the run.
                ParticleVertex own[4];
                writer.FillVertexBufferForParticle(own, 0, particles[i], 8, 8, orientation);
                // This comparison is to the bit, with no tolerance: the single fill and the batch
                // fill must do the same arithmetic in the same order.
                EXPECT_EQ(std::memcmp(own, &filled[4 * i], sizeof own), 0) << "orientation " << o << ", particle " << i;
            }
            EXPECT_EQ(mismatches, 0) << "orientation " << o << ", camera " << c.has_camera << ": " << first;
            // Only these three orientations use the side vector that sideError scales; for the
            // others `sabotaged` stays at zero and cannot be demanded.
            const bool hasSides = orientation == AbstractParticleUpdaterOld::ORIENT_STRETCHED ||
                                  orientation == AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD ||
                                  orientation == AbstractParticleUpdaterOld::ORIENT_STRETCHED_BACKWARD;
            if (hasSides) {
                EXPECT_GT(sabotaged, 0) << "a side 0.1 % too wide is found, orientation " << o;
            }
        }
        AbstractParticleUpdaterOld::camera_dir_ = previousDirection;
    }
}

// ---- the environment step ----

class EnvironmentStepTest : public ParticleFixture {
protected:
    // The wind, viewport count and camera frame set for these tests are static state that outlives
    // the fixture, so TearDown must undo each of them. The wind is only saved here; the tests set
    // it themselves.
    void SetUp() override {
        ParticleFixture::SetUp();
        EnvironmentParticleSystemUpdater::resetRandom();
        EnvironmentParticleSystemUpdater::setViewportCountOverride(1);
        EnvironmentCameraFrame frame;
        frame.position = Point3D(1.0f, 2.0f, 3.0f);
        frame.valid = true;
        EnvironmentParticleSystemUpdater::setCameraFrame(frame);
        previous_wind_ = AbstractParticleUpdaterOld::wind_vector_;
    }
    void TearDown() override {
        AbstractParticleUpdaterOld::wind_vector_ = previous_wind_;
        EnvironmentParticleSystemUpdater::setViewportCountOverride(-1);
        EnvironmentParticleSystemUpdater::setCameraFrame(EnvironmentCameraFrame());
        ParticleFixture::TearDown();
    }

    // Rain in a box about the camera: its width, size and colours flat, or every curve moving with a random offset.
    static ref_ptr<EnvironmentParticleSystemType> rain(bool moving) {
        ref_ptr<EnvironmentParticleSystemType> s(new EnvironmentParticleSystemType());
        s->emitter_shape_ = EnvironmentParticleSystemType::SHAPE_CAMERA_BOX;
        s->extent_ = Point3D(6.0f, 5.0f, 6.0f);
        s->center_ = Point3D(0.0f, 0.0f, 0.0f);
        s->base_velocity_ = Point3D(0.5f, -9.0f, 0.25f);
        // The cap has to stay well above 300, because the engine test asserts more live particles
        // than that in each system.
        s->max_particles_ = 700;
        s->min_lifetime_ = 400;
        s->max_lifetime_ = 900;
        s->orientation_ = AbstractParticleUpdaterOld::ORIENT_STRETCHED;
        // One fixed cell for all particles: 25 is column 1, row 3. The next cell, 26, lies in the
        // same row, so the engine test's shifted quad differs only in U.
        s->first_frame_ = s->last_frame_ = 25;
        s->intensity_decay_ = 0.0f;
        s->emission_rate_curve_ = curve(30000.0f, 30000.0f);
        // Noise must stay at zero, since fieldMismatches rebuilds the velocity from base, own
        // velocity and wind only.
        s->noise_strength_curve_ = curve(0.0f, 0.0f);
        const Points hump = {{0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {0, 0.0f}};
        // Both kinds of rain share this alpha curve, so the check against the other system's type
        // has to find its differences in the remaining fields.
        s->alpha_curve_ = curve(0.0f, 0.8f, hump);
        if (moving) {
            s->size_curve_ = curve(0.2f, 0.6f, {{0, 0.0f}, {0, 1.0f}}, 0.1f);
            s->width_curve_ = curve(0.05f, 0.2f, {{0, 1.0f}, {0, 0.3f}, {0, 0.6f}}, 0.02f);
            s->red_curve_ = curve(0.5f, 0.9f, hump, 0.05f);
            s->green_curve_ = curve(0.6f, 0.8f, {{0, 0.2f}, {0, 0.9f}});
            s->blue_curve_ = curve(0.9f, 1.0f, {{0, 1.0f}, {0, 0.0f}}, 0.01f);
            s->wind_curve_ = curve(0.0f, 2.0f, {{0, 0.0f}, {0, 1.0f}});
        } else {
            // Equal ends make these curves flat for CurveSampler, while the other branch gives
            // curves that must be sampled at each particle's age.
            s->size_curve_ = curve(0.5f, 0.5f);
            s->width_curve_ = curve(0.15f, 0.15f);
            s->red_curve_ = s->green_curve_ = curve(0.8f, 0.8f);
            s->blue_curve_ = curve(0.9f, 0.9f);
            s->wind_curve_ = curve(1.5f, 1.5f);
        }
        return s;
    }

    // Fields of the step that are functions of the particle's age and value and differ from the curves sampled
    // one by one (with the given type, which may be a deliberately wrong one).
    static int fieldMismatches(const Particle& p, const EnvironmentParticleSystemType& t, const Point3D& wind) {
        const float life = AbstractParticleUpdaterOld::GetLifetimePercentage(p.age, p.lifetime);
        int mismatches = 0;
        // Each comparison adds 0 or 1, so one particle contributes at most seven. Apart from the
        // direction the fields must match exactly.
        mismatches += !sameFloat(p.color[0], t.red_curve_.getValue(life, p.value));
        mismatches += !sameFloat(p.color[1], t.green_curve_.getValue(life, p.value));
        mismatches += !sameFloat(p.color[2], t.blue_curve_.getValue(life, p.value));
        // Alpha is sampled with 0 in place of the particle's value, so no random offset enters.
        // `kind` acts as a factor in thousandths: 500 halves the alpha. The product is formed from
        // left to right, and another order could change the last bit and break the exact match.
        mismatches += !sameFloat(p.color[3], t.alpha_curve_.getValue(life, 0.0f) * static_cast<float>(p.kind) * 0.001f);
        mismatches += !sameFloat(p.size, t.size_curve_.getValue(life, p.value));
        mismatches += !sameFloat(p.width, t.width_curve_.getValue(life, p.value));
        // Without noise the particle's own velocity stays the base velocity it was born with.
        const Point3D v = t.base_velocity_ + p.velocity + wind * t.wind_curve_.getValue(life, p.value);
        const Point3D d = v.getNormalized();
        // The direction has passed through sums and a normalisation, so it is allowed a small
        // distance where the sampled fields are not.
        if ((p.direction - d).mag() > 1e-6f) ++mismatches;
        return mismatches;
    }
    Point3D previous_wind_;
};

TEST_F(EnvironmentStepTest, RainThroughTheEngineStepsAndFillsWhatTheLongFormsGive) {
    TestEngineHost host;
    const Point3D camera(1.5f, 3.0f, -1.0f);
    host.getCamera()->SetViewportCamera(0, new PositionCamera(camera));
    AbstractParticleUpdaterOld::wind_vector_ = Point3D(0.8f, 0.0f, -0.4f);
    const Point3D wind(0.8f, 0.0f, -0.4f);
    ref_ptr<EnvironmentParticleSystemType> flat = rain(false), moving = rain(true);
    // Two systems at once, so the engine's runs of one updater's particles meet the other's.
    ref_ptr<EnvironmentParticleSystemInstance> a = flat->createInstance(), b = moving->createInstance();
    a->setIntensity(1.0f);
    b->setIntensity(1.0f);
    // Both systems are moved before the engine steps once, so every engine step handles particles
    // of both updaters.
    for (int frame = 0; frame < 40; ++frame) {
        a->frameMove(16.0f, true, true, true);
        b->frameMove(16.0f, true, true, true);
        engine_->frameMoveLegacyParticles(16.0f);
    }
    // Without enough live particles the loops below would compare little or nothing and still
    // pass. A failed ASSERT leaves the test here, and TearDown still restores the wind.
    ASSERT_GT(a->getNumParticles(), 300);
    ASSERT_GT(b->getNumParticles(), 300);

    int fields = 0, wrongFields = 0, seen = 0, stepped = 0;
    std::vector<const Particle*> live;
    // Each system is paired with its own type, which must fit exactly, and with the other's, which
    // must not.
    for (const auto& [system, type, other] : {std::tuple{a, flat, moving}, std::tuple{b, moving, flat}}) {
        engine_->forEachParticleOf(system->getUpdater(), [&](Particle& p) {
            // The pointers are used again to match the drawn quads, so no frame may be stepped in
            // between: the positions must be those of the last fill.
            live.push_back(&p);
            ++seen;
            // One that left its box has its age set to its lifetime after its step, to end at the next.
            if (!(p.age < p.lifetime)) return;
            fields += fieldMismatches(p, *type, wind);
            wrongFields += fieldMismatches(p, *other, wind);
            ++stepped;
        });
    }
    EXPECT_EQ(seen, a->getNumParticles() + b->getNumParticles());
    EXPECT_EQ(fields, 0);
    EXPECT_GT(stepped, seen / 2);
    // More wrong fields than stepped particles means over one difference per particle on average,
    // not a few chance hits.
    EXPECT_GT(wrongFields, stepped) << "the other system's curves are found wrong";

    // Each drawn quad is found by its centre, the particle's position, and compared with the long form.
    const int drawn = engine_->getNumRenderedParticles();
    ASSERT_EQ(drawn, seen);
    const ParticleVertex* filled = engine_->getSharedVertices();
    const QuadView view{false, true, camera, Point3D()};
    int matched = 0, mismatches = 0, sabotaged = 0;
    std::string first;
    for (int slot = 0; slot < drawn; ++slot) {
        // The order of quads in the shared buffer is not assumed. In a stretched quad the offsets
        // D * S and E * W occur with both signs and cancel, so the mean of the four corners is the
        // particle's position.
        const ParticleVertex* quad = filled + 4 * slot;
        Point3D centre;
        for (int q = 0; q < 4; ++q)
            centre = centre + Point3D(quad[q].position[0], quad[q].position[1], quad[q].position[2]);
        centre = centre * 0.25f;
        const Particle* owner = nullptr;
        for (const Particle* p : live) {
            if ((p->position - centre).mag() < 1e-4f) owner = p;
        }
        // A quad without an owner is passed over here but not forgiven: `matched` then falls short
        // of `drawn` below.
        if (!owner) continue;
        ++matched;
        ParticleVertex expected[4], wrong[4];
        longQuad(expected, *owner, 8, 8, AbstractParticleUpdaterOld::ORIENT_STRETCHED, view);
        mismatches += quadMismatches(quad, expected, first.empty() ? &first : nullptr);
        ParticleVertex offCell[4];
        Particle shifted = *owner;
        shifted.frame += 1;  // the deliberate error: the neighbouring atlas cell
        longQuad(offCell, shifted, 8, 8, AbstractParticleUpdaterOld::ORIENT_STRETCHED, view);
        sabotaged += quadMismatches(quad, offCell);
        longQuad(wrong, *owner, 8, 8, AbstractParticleUpdaterOld::ORIENT_STRETCHED, view, 1.0f + 1e-3f);
        sabotaged += quadMismatches(quad, wrong);
    }
    EXPECT_EQ(matched, drawn);
    EXPECT_EQ(mismatches, 0) << first;
    // The shifted cell alone changes U by 0.125 at all four corners, four floats for each quad.
    EXPECT_GT(sabotaged, 2 * drawn);
    // Lets go of both systems while the host and the engine still exist.
    a = b = ref_ptr<EnvironmentParticleSystemInstance>();
}

TEST_F(EnvironmentStepTest, ACurveChangedBetweenTwoFramesOrTwoLoneStepsIsReadAtTheNextOne) {
    ref_ptr<EnvironmentParticleSystemType> type = rain(false);
    ref_ptr<EnvironmentParticleSystemInstance> s = type->createInstance();
    s->setIntensity(1.0f);
    for (int frame = 0; frame < 3; ++frame) {
        s->frameMove(16.0f, true, true, true);
        engine_->frameMoveLegacyParticles(16.0f);
    }
    ASSERT_GT(s->getNumParticles(), 0);
    // The running system shares this type, so anything its updater keeps from the curves during a
    // frame must be renewed when the next frame starts.
    type->red_curve_ = curve(0.25f, 0.25f);
    s->frameMove(16.0f, false, true, true);
    engine_->frameMoveLegacyParticles(16.0f);
    int seen = 0;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
        // Exact equality is fair here: both ends of the curve are 0.25 and it has no random
        // offset, so age and value cannot matter.
        EXPECT_EQ(p.color[0], 0.25f);
        ++seen;
    });
    EXPECT_EQ(seen, s->getNumParticles());

    // Outside the engine's loop every step reads the type afresh.
    Particle* first = nullptr;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
        if (!first) first = &p;
    });
    ASSERT_NE(first, nullptr);
    type->red_curve_ = curve(0.4f, 0.4f);
    s->getUpdater()->OnUpdateParticleParameters(first);
    EXPECT_EQ(first->color[0], 0.4f);
    // The second change matters: a sampler kept from the first lone step would still give 0.4
    // here.
    type->red_curve_ = curve(0.6f, 0.6f);
    s->getUpdater()->OnUpdateParticleParameters(first);
    EXPECT_EQ(first->color[0], 0.6f);
    s = ref_ptr<EnvironmentParticleSystemInstance>();
}

// ---- the wheel step ----

// The wheel step as it was, each curve sampled by the curve itself.
void longWheelStep(Particle* p, const VehicleWheelParticleType& t, float distanceFade, const Point3D& wind, float dt) {
    // Age is measured against the type's longest lifetime or the particle's own. A zero divisor
    // counts as the end of life, 1, instead of dividing by zero. A particle aged 210 with a
    // lifetime of 900 is at about 0.233.
    float life = t.age_by_max_lifetime_ ? (t.lifetime_max_ != 0 ? p->age / static_cast<float>(t.lifetime_max_) : 1.0f)
                                        : (p->lifetime != 0.0f ? p->age / p->lifetime : 1.0f);
    life = std::clamp(life, 0.0f, 1.0f);
    // The particle's `start` holds its own factors: y scales size and width, x scales alpha.
    p->size = t.size_over_life_.getValue(life, p->value) * p->start.y;
    p->width = t.width_over_life_.getValue(life, p->value) * p->start.y;
    p->color[3] =
        t.alpha_over_life_.getValue(life, 0.0f) * p->start.x * t.alpha_over_distance_.getValue(distanceFade, 0.0f);
    // The sampled frame is cut to a whole number and moved to its atlas row of eight cells: with
    // row 2, a sample of 3.7 gives 3 + 16 = 19. In other modes the frame stays as it was.
    if (t.frame_mode_ == 1) p->frame = static_cast<int32_t>(t.frame_over_life_.getValue(life, 0.0f)) + 8 * t.atlas_row_;
    const float k = t.velocity_over_life_.getValue(life, p->value);
    const float w = t.wind_over_life_.getValue(life, p->value);
    const float lift = t.lift_over_life_.getValue(life, p->value);
    Point3D motion = p->velocity * k + wind * w;
    motion.y += lift;
    p->position = p->position + motion * dt;
    // Damping comes last, so the move above uses the undamped velocity. It applies once per step
    // whatever dt is: 0.05 leaves 95 % of the speed.
    p->velocity *= 1.0f - t.velocity_damping_;
}

// Three ways into the step are compared with the long form: single calls outside a pass, one run
// inside a pass, and single calls inside a pass after a curve has changed.
TEST(WheelStepTest, AloneOrInARunTheStepIsTheCurvesSampledOneByOneAndReadsAChangedTypeAtTheNextPass) {
    const Point3D previousWind = AbstractParticleUpdaterOld::wind_vector_;
    const float previousSeconds = AbstractParticleUpdaterOld::last_frame_time_seconds_;
    AbstractParticleUpdaterOld::wind_vector_ = Point3D(1.5f, 0.0f, -0.5f);
    AbstractParticleUpdaterOld::last_frame_time_seconds_ = 0.016f;
    VehicleWheelParticleUpdater updater;
    // A reference to the updater's own type, so the assignments below change what it steps with.
    VehicleWheelParticleType& t = updater.getType();
    t.size_over_life_ = curve(0.05f, 0.4f, {{0, 0.0f}, {0, 1.0f}, {0, 0.3f}}, 0.02f);
    t.width_over_life_ = curve(0.5f, 1.5f, {{0, 1.0f}, {0, 0.0f}});
    t.alpha_over_life_ = curve(0.0f, 1.0f, {{0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {0, 0.0f}});
    t.frame_over_life_ = curve(0.0f, 7.0f, {{0, 0.0f}, {0, 1.0f}});
    t.velocity_over_life_ = curve(0.2f, 1.0f, {{0, 1.0f}, {0, 0.0f}}, 0.1f);
    t.wind_over_life_ = curve(0.0f, 0.5f, {{0, 0.0f}, {0, 1.0f}});
    t.lift_over_life_ = curve(0.3f, 0.3f);
    t.atlas_row_ = 2;
    t.velocity_damping_ = 0.05f;
    // Every call builds the same 40 particles, which lets `start` stand for the state before the
    // step of all three batches.
    auto particles = [] {
        std::vector<Particle> out(40);
        for (size_t i = 0; i < out.size(); ++i) {
            Particle& p = out[i];
            const float k = static_cast<float>(i);
            p.lifetime = 800.0f + 10.0f * k;
            p.age = 21.0f * k;
            p.value = std::sin(k) * 0.9f;
            p.start = Point3D(0.5f + 0.01f * k, 1.0f + 0.02f * k, 0.0f);
            p.velocity = Point3D(0.3f * k, 2.0f - 0.1f * k, -1.0f);
            p.position = Point3D(k, 0.5f, -k);
        }
        return out;
    };
    const std::vector<Particle> start = particles();
    auto mismatches = [&](const std::vector<Particle>& stepped, const VehicleWheelParticleType& type) {
        int count = 0;
        for (size_t i = 0; i < start.size(); ++i) {
            Particle expected = start[i];
            longWheelStep(&expected, type, updater.getCameraDistanceAlphaFade(),
                          AbstractParticleUpdaterOld::wind_vector_,
                          AbstractParticleUpdaterOld::last_frame_time_seconds_);
            // Whole particles are compared byte by byte, so this also finds a step that writes a
            // field it should leave alone, and it holds longWheelStep to the updater's exact order
            // of arithmetic.
            if (std::memcmp(&expected, &stepped[i], sizeof(Particle)) != 0) ++count;
        }
        return count;
    };

    std::vector<Particle> alone = particles();
    for (Particle& p : alone) updater.OnUpdateParticleParameters(&p);
    EXPECT_EQ(mismatches(alone, t), 0) << "stepped one at a time outside a pass";

    std::vector<Particle> run = particles();
    std::vector<Particle*> pointers;
    for (Particle& p : run) pointers.push_back(&p);
    // The pass is opened and closed around the run by hand, as no engine drives the updater here.
    AbstractParticleUpdaterOld::beginStep();
    updater.OnUpdateParticlesParameters(pointers.data(), static_cast<int>(pointers.size()));
    AbstractParticleUpdaterOld::endStep();
    EXPECT_EQ(mismatches(run, t), 0) << "stepped as one run in a pass";

    VehicleWheelParticleType other = t;
    other.size_over_life_ = curve(0.05f, 0.41f, {{0, 0.0f}, {0, 1.0f}, {0, 0.3f}}, 0.02f);
    // Only the particle just born, at the curves' shared first point, escapes.
    EXPECT_EQ(mismatches(run, other), static_cast<int>(start.size()) - 1) << "a curve 0.01 higher at its top is found";

    t.size_over_life_ = other.size_over_life_;
    std::vector<Particle> next = particles();
    AbstractParticleUpdaterOld::beginStep();
    // Single calls within an open pass, unlike the first batch, which had no pass around it, and
    // unlike the run.
    for (Particle& p : next) updater.OnUpdateParticleParameters(&p);
    AbstractParticleUpdaterOld::endStep();
    EXPECT_EQ(mismatches(next, t), 0) << "the changed curve is read at the next pass";

    // Wind and frame time are static and would carry over into later tests. The test uses only
    // EXPECTs, so these lines are reached even after a failure.
    AbstractParticleUpdaterOld::wind_vector_ = previousWind;
    AbstractParticleUpdaterOld::last_frame_time_seconds_ = previousSeconds;
}

}  // namespace
