#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rodadu/fx/Effect.h"
#include "rodadu/fx/EffectAtoms.h"
#include "TestSupport/TempFolder.h"
#include "win32/win32_crt.h"

using namespace Rodad::FX;

namespace {

TEST(RodaduEffect, TimelinesAreNamedAndAtomsGoToTheLast) {
    Effect effect("fade");
    EXPECT_TRUE(effect.finished());
    EXPECT_FALSE(effect.addAtom(nullptr));
    EXPECT_TRUE(effect.addAtom(new HideAtom()));
    EXPECT_FALSE(effect.finished());
    ASSERT_EQ(effect.timelineCount(), 1u);
    EXPECT_EQ(effect.timeline(0)->name(), "Timeline 1");
    effect.addTimeline("");
    effect.addTimeline("");
    EXPECT_EQ(effect.timeline(2)->name(), "Timeline 3");
    effect.addAtom(new HideAtom());
    EXPECT_EQ(effect.timeline(2)->atomCount(), 1u);
    EXPECT_EQ(effect.timeline(1)->atomCount(), 0u);
}

TEST(RodaduEffect, ParallelTimelinesEndWithTheLongest) {
    Effect effect("two");
    effect.addAtom(new ScaleAtom(0, 0, 0, 0.5f, true, 500, 7));
    effect.addTimeline("");
    effect.addAtom(new ScaleAtom(0, 0, 0, 0.5f, true, 1000, 7));
    std::vector<std::pair<float, size_t>> seen;
    for (float t : {10.0f, 10.25f, 10.5f, 10.75f, 11.0f}) {
        EffectParams params;
        effect.update(t, params);
        seen.push_back({t, effect.timelineCount()});
        if (effect.finished()) break;
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<float, size_t>>{{10.0f, 2}, {10.25f, 2}, {10.5f, 1}, {10.75f, 1}, {11.0f, 0}}));
    EXPECT_TRUE(effect.finished());
}

TEST(RodaduEffect, AStaticFirstAtomHoldsItsTimeline) {
    EffectTimeline line("t");
    line.addAtom(new StaticTranslationAtom(1, 0, 0));
    line.addAtom(new HideAtom());
    for (float t = 0; t < 5; t += 1) {
        EffectParams params;
        line.update(t, params);
        EXPECT_EQ(params.alpha, 1.0f);
        EXPECT_EQ(params.mode, 2);
    }
    EXPECT_FALSE(line.finished());
    EXPECT_EQ(line.atomCount(), 2u);
}

TEST(RodaduEffect, DynamicAtomsRunByProgress) {
    ScaleAtom grow(0, 0, 0, 0.5f, true, 500, 7);
    std::vector<float> progress, factor;
    for (float t : {10.0f, 10.25f, 10.6f}) {
        EffectParams params;
        grow.update(t, params);
        progress.push_back(grow.lastProgress());
        factor.push_back(grow.lastFactor());
    }
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(factor, (std::vector<float>{0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(grow.finished());
    ScaleAtom shrink(0, 0, 0, 0.5f, false, 500, 7);
    EffectParams params;
    shrink.update(1.0f, params);
    EXPECT_EQ(shrink.lastFactor(), 1.0f);
    ScaleAtom never(0, 0, 0, 0.5f, false, 0, 7);
    for (float t : {1.0f, 100.0f}) {
        never.update(t, params);
        EXPECT_EQ(never.lastProgress(), 0.0f);
    }
    EXPECT_FALSE(never.finished());
}

TEST(RodaduEffect, TranslationMovesByTheOffsetTimesProgress) {
    for (bool towards : {true, false}) {
        TranslationAtom move(0, 0, 0, 100, 0, 0, towards, 1000);
        EffectParams params;
        move.update(1.0f, params);
        EffectParams half;
        move.update(1.5f, half);
        EXPECT_FLOAT_EQ(half.matrix.m[12], towards ? 50.0f : -50.0f);
        EXPECT_EQ(half.mode, 2);
    }
}

TEST(RodaduEffect, RandomAnglesComeFromTheCRuntimeGenerator) {
    crt_srand(1);
    const int first = crt_rand();
    crt_srand(1);
    RandomStaticRotationAtom atom(0, 0, 0, 2, 30, 10);
    EXPECT_EQ(atom.minAngle(), 10);
    EXPECT_EQ(atom.maxAngle(), 30);
    EXPECT_FLOAT_EQ(atom.angle(), static_cast<float>(first) / 32767.0f * 20.0f + 10.0f);
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<EffectInterface> copy(atom.clone());
        const float a = static_cast<RandomStaticRotationAtom*>(copy.get())->angle();
        EXPECT_GE(a, 10.0f);
        EXPECT_LE(a, 30.0f);
    }
}

TEST(RodaduEffect, RegistryHandsOutIndependentCopies) {
    EffectRegistry registry;
    auto* first = new Effect("fade");
    first->addAtom(new HideAtom());
    EXPECT_TRUE(registry.registerEffect(first));
    auto* second = new Effect("fade");
    second->addAtom(new HideAtom());
    second->addTimeline("second");
    EXPECT_FALSE(registry.registerEffect(second));
    Effect unnamed("");
    EXPECT_FALSE(registry.registerEffect(&unnamed));
    std::unique_ptr<EffectInterface> a(registry.createEffect("fade"));
    std::unique_ptr<EffectInterface> b(registry.createEffect("fade"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(static_cast<Effect*>(a.get())->timelineCount(), 2u);
    EXPECT_EQ(registry.createEffect(""), nullptr);
    EXPECT_EQ(registry.createEffect("other"), nullptr);
    EffectParamsStack stack;
    stack.top().alpha = 0.5f;
    stack.push();
    EXPECT_EQ(stack.top().alpha, 0.5f);
    stack.pop();
    stack.pop();
    stack.pop();
    EXPECT_EQ(stack.top().alpha, 1.0f);
}

// The atoms' matrices against numpy's, to 1e-5: rotation about a centre on
// each axis, and scaling of each axes code about a centre.
TEST(RodaduEffect, AtomMatricesAgreeWithNumpy) {
    std::ostringstream expected;
    std::ostringstream ours;
    ours.precision(9);
    struct Rotation {
        float cx, cy, cz;
        int axis;
        float degrees;
    } rotations[] = {{10, 20, 0, 0, 30}, {5, -3, 2, 1, 45}, {100, 50, 0, 2, 90}, {1, 2, 3, 7, -17}};
    std::string script =
        "import numpy as np, math\nrows = []\n"
        "def T(x,y,z):\n    m = np.identity(4); m[3,0:3] = [-x,-y,-z]; return m\n"
        "def E(a,b,c):\n"
        "    ca,sa,cb,sb,cc,sc = math.cos(a),math.sin(a),math.cos(b),math.sin(b),math.cos(c),math.sin(c)\n"
        "    return np.array([[cb*cc,-cb*sc,sb,0],[sa*sb*cc+ca*sc,ca*cc-sa*sb*sc,-sa*cb,0],"
        "[sa*sc-ca*sb*cc,ca*sb*sc+sa*cc,ca*cb,0],[0,0,0,1]])\n"
        // The kernel's MatrixMultiply(a, b) combines a's rows by the elements of b's
        // rows: b @ a in numpy's terms.
        "def kmul(a,b):\n    return b @ a\n"
        "def about(m,x,y,z):\n    t = T(x,y,z); return kmul(kmul(np.linalg.inv(t), m), t)\n";
    for (const Rotation& r : rotations) {
        const double rad = static_cast<double>(r.degrees * 0.017453292f);
        std::ostringstream call;
        call.precision(17);
        call << "rows.append(about(E(" << (r.axis == 0 ? rad : 0) << "," << (r.axis == 1 ? rad : 0) << ","
             << (r.axis != 0 && r.axis != 1 ? rad : 0) << ")," << r.cx << "," << r.cy << "," << r.cz << "))\n";
        script += call.str();
        const matrix_t m = rotationAbout(r.cx, r.cy, r.cz, r.axis, r.degrees);
        for (float v : m.m) ours << v << "\n";
    }
    for (int axes = 0; axes <= 7; ++axes) {
        std::ostringstream call;
        call << "s = np.identity(4)\nfor r in "
             << (axes == 0   ? "[0]"
                 : axes == 1 ? "[1]"
                 : axes == 2 ? "[2]"
                 : axes == 3 ? "[0,1]"
                 : axes == 4 ? "[0,2]"
                 : axes == 5 ? "[1,2]"
                             : "[0,1,2]")
             << ":\n    s[r,0:3] *= 0.75\nrows.append(about(s,4,-6,1))\n";
        script += call.str();
        const matrix_t m = scaleAbout(4, -6, 1, 0.75f, axes);
        for (float v : m.m) ours << v << "\n";
    }
    script += "for m in rows:\n    for v in m.flatten():\n        print(repr(float(v)))\n";
    TempFolder folder("rodadu_numpy");
    folder.write("atoms.py", script);
    const std::string command = std::string(RODADU_PYTHON) + " " + (folder / "atoms.py") + " > " + (folder / "out.txt");
    ASSERT_EQ(std::system(command.c_str()), 0) << script;
    std::istringstream numpy(folder.read("out.txt"));
    std::istringstream mine(ours.str());
    int n = 0;
    double a = 0, b = 0;
    while (mine >> a) {
        ASSERT_TRUE(numpy >> b) << n;
        EXPECT_NEAR(a, b, 1e-5) << "value " << n;
        ++n;
    }
    EXPECT_EQ(n, 12 * 16);
}

}  // namespace
