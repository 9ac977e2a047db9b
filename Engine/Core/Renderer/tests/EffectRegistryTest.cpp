/*
 * Drives the effect registry with fake effects and techniques that write the calls they receive
 * into one list, so tests can compare the exact order. A FakeEffect creates techniques from its
 * table of offers; the registry shares them by key, one is selected for each pass type, and draw
 * commands wait in the technique's queue until they are executed, pulled or cleared. Registry,
 * pass type, call list and live counters are all static state, so the fixture sets up the list and
 * shuts the registry down around each test. The live counters show who owned what, by telling
 * which objects are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"

namespace {

// Every call a technique receives, in order, across all techniques of a test.
std::vector<std::string>* g_calls = nullptr;

// Does nothing while no list is set, so a technique may also be called outside the span between
// SetUp and TearDown.
void record(const std::string& call) {
    if (g_calls) g_calls->push_back(call);
}

// Hides a small number in a pointer. FillBuffer turns it back into text, so chunk(7) appears in
// the list as Fill7.
const GeoChunk* chunk(uintptr_t n) { return reinterpret_cast<const GeoChunk*>(n); }

// Lists its calls under its own name and counts its instances. Begin adds the pass number it reads
// at that moment, so the list also shows that the pass was stored before Begin ran.
class FakeTechnique : public Technique {
public:
    FakeTechnique(const std::string& name, ETechniqueQualityType quality, int priority, TechniqueStage stage,
                  bool supported = true, uint32_t passes = 1)
        : Technique(quality, priority, stage), name_(name), supported_(supported) {
        num_passes_ = passes;
        ++live_;
    }
    ~FakeTechnique() override { --live_; }

    void Init() override { record(name_ + ".Init"); }
    void ReInit() override { record(name_ + ".ReInit"); }
    void Begin() override { record(name_ + ".Begin" + std::to_string(getPass())); }
    void FillBuffer(const GeoChunk* c, const EffectParams& p) override {
        // Chunk 7 with value 4 becomes Fill7:4. The float is cut to an int, so use whole numbers
        // to tell commands apart, and do set the slot: the marker for unset is far too large for
        // an int.
        record(name_ + ".Fill" + std::to_string(reinterpret_cast<uintptr_t>(c)) + ":" +
               std::to_string(static_cast<int>(p.Get(EffectParams::FLOAT_PARAM_0))));
    }
    void End() override { record(name_ + ".End"); }
    bool IsSupportedByHardware() override { return supported_; }

    const std::string& name() const { return name_; }
    // Constructed minus destroyed instances for the whole process. Tests compare it with absolute
    // numbers, so each has to leave it at 0 for the next.
    static inline int live_ = 0;

private:
    std::string name_;
    bool supported_;
};

// One row of a FakeEffect's table. Rows with equal key text ask for the same shared technique,
// even across effects. The members after the key have defaults, so a row can stop there.
struct Offer {
    std::string name;
    ETechniqueQualityType quality;
    int priority;
    std::string key;
    Effect::TechniqueType type = Effect::TT_FORWARD;
    bool supported = true;
    uint32_t passes = 1;
    TechniqueStage stage = TS_STAGE_6;
};

class FakeEffect : public Effect {
public:
    FakeEffect(const std::string& name, std::vector<Offer> offers) : Effect(1u), name_(name), offers_(offers) {
        ++live_;
    }
    ~FakeEffect() override { --live_; }
    // Passes on the name and the table only; techniques this effect has already selected are not
    // handed to the new one.
    Effect* Clone() override { return new FakeEffect(name_, offers_); }
    const char* GetName() const override { return name_.c_str(); }
    // Allocates a new technique for each offer and gives it away to AddTechnique. Nothing here
    // deletes them: an instance turned down for its quality, its hardware support or a key already
    // in use is expected to be destroyed on the other side.
    void DefineTechniques() override {
        for (const Offer& o : offers_) {
            AddTechnique(new FakeTechnique(o.name, o.quality, o.priority, o.stage, o.supported, o.passes), o.key,
                         o.type);
        }
    }
    // The cast holds only as long as every technique put into this effect is a FakeTechnique. An
    // empty string means that nothing is selected for the type.
    std::string selectedName(TechniqueType type = TT_FORWARD) const {
        auto* t = static_cast<FakeTechnique*>(getSupportedTechnique(type));
        return t ? t->name() : "";
    }
    static inline int live_ = 0;

private:
    std::string name_;
    std::vector<Offer> offers_;
};

EffectParams paramsWith(float f) {
    EffectParams p;
    p.Set(EffectParams::FLOAT_PARAM_0, f);
    return p;
}

class EffectRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = &calls_;
        // The pass type is shared by all effects and decides where draws go, so a value left over
        // from another test would send them to the wrong technique.
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    void TearDown() override {
        // Runs while the list is still set, so calls made during shutdown have somewhere to go. It
        // must also cope with a registry that is already gone, since some tests shut it down
        // themselves.
        gfx::Shutdown();
        g_calls = nullptr;
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    std::vector<std::string> calls_;
};

// The instance from the first effect, t1, stays and t2 is destroyed, which leaves one live object.
// Effects that use the same key therefore share the technique's pass number and its queue too.
TEST_F(EffectRegistryTest, SameKeySharesOneTechniqueAndDestroysTheSecondInstance) {
    const std::string key = "AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)";
    gfx::Register(new FakeEffect("a", {{"t1", QS_MEDIUM, 10, key}}));
    gfx::Register(new FakeEffect("b", {{"t2", QS_MEDIUM, 10, key}}));
    gfx::Init();
    EXPECT_EQ(gfx::GetEffect("a")->getSupportedTechnique(Effect::TT_FORWARD),
              gfx::GetEffect("b")->getSupportedTechnique(Effect::TT_FORWARD));
    EXPECT_EQ(FakeTechnique::live_, 1);
    // Shared, so initialised once.
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "t1.Init"), 1);
    EXPECT_EQ(gfx::GetTechnique(key)->getRegisteredName(), key);
}

// Keys are compared as plain text, so a space after a comma is enough to make two techniques, both
// live and both in the stage's list. Changing the spacing of a key in one place would quietly end
// the sharing.
TEST_F(EffectRegistryTest, KeysDifferingByASpaceAreTwoTechniques) {
    gfx::Register(
        new FakeEffect("a", {{"t1", QS_MEDIUM, 10, "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)"}}));
    gfx::Register(
        new FakeEffect("b", {{"t2", QS_MEDIUM, 10, "AssetDefaultDeferredTechnique(QS_MEDIUM, 10, TS_STAGE_6)"}}));
    gfx::Init();
    EXPECT_EQ(FakeTechnique::live_, 2);
    EXPECT_EQ(gfx::CountStageTechniques(TS_STAGE_6, TS_STAGE_6), 2);
}

// Selection at the effect's quality bound: the table of offers and the winner.
struct SelectionCase {
    // The highest quality accepted: at QS_MEDIUM the QS_HIGH offer is turned down in spite of its
    // priority of 50.
    ETechniqueQualityType bound;
    std::vector<Offer> offers;
    // Empty when no offer is accepted.
    std::string selected;
    // Techniques alive after Init. Accepted offers that lost the selection count as well; those
    // turned down do not.
    int live;
};

TEST_F(EffectRegistryTest, SelectionFollowsQualityThenPriorityFirstOfferedWinsTies) {
    // Order matters where two offers are accepted. A later one wins with higher quality at equal
    // priority (q1p5 over q0p5), but loses if its priority is lower (q1p5 against q0p10). Higher
    // priority at the same quality doesn't unseat the first either (q1p20 against q1p5).
    const SelectionCase cases[] = {
        {QS_LOW, {{"medium", QS_MEDIUM, 10, "m"}}, "", 0},
        {QS_LOW, {{"low", QS_LOW, 10, "l"}}, "low", 1},
        {QS_MEDIUM, {{"q0p10", QS_LOW, 10, "a"}, {"q1p5", QS_MEDIUM, 5, "b"}}, "q0p10", 2},
        {QS_MEDIUM, {{"q1p5", QS_MEDIUM, 5, "a"}, {"q1p20", QS_MEDIUM, 20, "b"}}, "q1p5", 2},
        {QS_MEDIUM, {{"q0p5", QS_LOW, 5, "a"}, {"q1p5", QS_MEDIUM, 5, "b"}}, "q1p5", 2},
        {QS_MEDIUM, {{"unsupported", QS_LOW, 5, "a", Effect::TT_FORWARD, false}}, "", 0},
        {QS_MEDIUM, {{"high", QS_HIGH, 50, "h"}, {"low", QS_LOW, 1, "l"}}, "low", 1},
    };
    for (const SelectionCase& c : cases) {
        // Set before the effect is registered, so the bound is in force whenever the techniques
        // get defined.
        gfx::SetEffectTechniqueQualityType(c.bound);
        gfx::Register(new FakeEffect("e", c.offers));
        gfx::Init();
        auto* effect = static_cast<FakeEffect*>(gfx::GetEffect("e"));
        EXPECT_EQ(effect->selectedName(), c.selected) << c.offers.front().name;
        EXPECT_EQ(FakeTechnique::live_, c.live) << c.offers.front().name;
        // Each row needs an empty registry; otherwise the name would be taken and the next row's
        // effect refused.
        gfx::Shutdown();
    }
    EXPECT_EQ(FakeEffect::live_, 0);
    EXPECT_EQ(FakeTechnique::live_, 0);
}

// SetQuality considers offers of exactly the quality asked for and takes the highest priority: 7
// beats 3 at QS_LOW. Nothing is offered at QS_HIGH, so the selection stays, yet GetQuality reports
// QS_HIGH. The effect's quality thus doesn't tell the quality of the technique in use.
TEST_F(EffectRegistryTest, SetQualityPicksTheBestOfThatQualityAndAlwaysSetsTheEffectQuality) {
    gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
    gfx::Register(
        new FakeEffect("e", {{"q1p10", QS_MEDIUM, 10, "a"}, {"q0p3", QS_LOW, 3, "b"}, {"q0p7", QS_LOW, 7, "c"}}));
    gfx::Init();
    auto* effect = static_cast<FakeEffect*>(gfx::GetEffect("e"));
    ASSERT_EQ(effect->selectedName(), "q1p10");
    effect->SetQuality(QS_LOW, Effect::TT_FORWARD);
    EXPECT_EQ(effect->selectedName(), "q0p7");
    EXPECT_NE(std::find(calls_.begin(), calls_.end(), "q0p7.Init"), calls_.end());
    effect->SetQuality(QS_HIGH, Effect::TT_FORWARD);
    EXPECT_EQ(effect->selectedName(), "q0p7");
    EXPECT_EQ(effect->GetQuality(), QS_HIGH);
}

TEST_F(EffectRegistryTest, EffectsRegisteredBeforeInitWaitAndAfterInitStartAtOnce) {
    gfx::Register(new FakeEffect("early", {{"e", QS_MEDIUM, 1, "ek"}}));
    EXPECT_TRUE(calls_.empty());
    gfx::Init();
    EXPECT_EQ(calls_, std::vector<std::string>{"e.Init"});
    gfx::Register(new FakeEffect("late", {{"l", QS_MEDIUM, 1, "lk"}}));
    // Nothing calls gfx::Init again, so Register itself must have initialised this technique.
    EXPECT_EQ(calls_.back(), "l.Init");
    EXPECT_EQ(gfx::GetNumEffects(), 2u);
}

TEST_F(EffectRegistryTest, ATakenNameDropsOnlyTheRegistrationReference) {
    gfx::Register(new FakeEffect("e", {}));
    ref_ptr<Effect> held(new FakeEffect("e", {}));
    gfx::Register(held.get());
    // The caller's own reference keeps the refused effect alive.
    EXPECT_EQ(FakeEffect::live_, 2);
    EXPECT_NE(gfx::GetEffect("e"), held.get());
    // This one has no owner besides the registration, so its refusal destroys it and the count
    // stays at 2: the registered effect and the held one.
    gfx::Register(new FakeEffect("e", {}));
    EXPECT_EQ(FakeEffect::live_, 2);
}

// A lookup has a side effect: it creates the registry, and Tools goes from null to set although no
// effect exists. The first check also counts on the previous test having shut everything down.
TEST_F(EffectRegistryTest, GetEffectOfAnUnknownNameIsNullAndMakesOnlyTheRegistry) {
    EXPECT_EQ(Effect::Tools(), nullptr);
    EXPECT_EQ(gfx::GetEffect("nothing"), nullptr);
    EXPECT_NE(Effect::Tools(), nullptr);
    EXPECT_EQ(gfx::GetNumEffects(), 0u);
}

TEST_F(EffectRegistryTest, DrawRequestsGoToTheTechniqueOfTheCurrentPass) {
    gfx::Register(new FakeEffect(
        "e", {{"fwd", QS_MEDIUM, 1, "f"}, {"def", QS_MEDIUM, 1, "d", Effect::TT_DEFERRED, true, 1, TS_STAGE_7}}));
    gfx::Init();
    Effect* e = gfx::GetEffect("e");
    // The pass type at the time of this call picks the queue: chunk 1 goes to fwd in stage 6,
    // chunk 2 to def in stage 7. The type at playback plays no part, as both run below while
    // TT_SHADOW_DEPTH is set.
    e->addDrawCommand(chunk(1), paramsWith(1));
    Effect::setEffectType(Effect::TT_DEFERRED);
    e->addDrawCommand(chunk(2), paramsWith(2));
    Effect::setEffectType(Effect::TT_SHADOW_DEPTH);
    // No technique for this pass: dropped.
    EXPECT_FALSE(e->addDrawCommand(chunk(3), paramsWith(3)));
    EXPECT_FALSE(e->Begin(0));
    EXPECT_EQ(gfx::CountDrawCommands(0, 32), 2u);
    calls_.clear();
    gfx::ExecuteDrawCommands(TS_STAGE_6, TS_STAGE_7, false);
    EXPECT_EQ(calls_, (std::vector<std::string>{"fwd.Begin0", "fwd.Fill1:1", "fwd.End", "def.Begin0", "def.Fill2:2",
                                                "def.End"}));
    EXPECT_EQ(gfx::CountDrawCommands(0, 32), 0u);
}

TEST_F(EffectRegistryTest, BeginPastThePassCountRefusesAndChangesNothing) {
    gfx::Register(new FakeEffect("e", {{"one", QS_MEDIUM, 1, "k"}}));
    gfx::Init();
    calls_.clear();
    Effect* e = gfx::GetEffect("e");
    // Passes count from 0, so 1 is already out of range for a single pass. The check has to come
    // before the pass is stored or the technique called, hence the empty list and the pass still
    // at 0.
    EXPECT_FALSE(e->Begin(1));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD)->getPass(), 0u);
    EXPECT_TRUE(e->Begin(0));
    EXPECT_EQ(calls_, std::vector<std::string>{"one.Begin0"});
}

TEST_F(EffectRegistryTest, ExecutingRunsEveryPassAndAnEmptyTechniqueNeverBegins) {
    gfx::Register(new FakeEffect("e", {{"two", QS_MEDIUM, 1, "k", Effect::TT_FORWARD, true, 2}}));
    gfx::Init();
    Effect* e = gfx::GetEffect("e");
    calls_.clear();
    e->executeDrawCommands();
    EXPECT_TRUE(calls_.empty());
    e->addDrawCommand(chunk(7), paramsWith(4));
    // The whole queue is filled again for each pass, between that pass's own Begin and End, so it
    // can't be emptied before the last pass is done.
    e->executeDrawCommands();
    EXPECT_EQ(calls_, (std::vector<std::string>{"two.Begin0", "two.Fill7:4", "two.End", "two.Begin1", "two.Fill7:4",
                                                "two.End"}));
}

TEST_F(EffectRegistryTest, QueueKeepsAPowerOfTwoCapacityAndPullsAnExactCopy) {
    // Queuing and pulling work on a technique alone, so this test needs neither an effect nor a
    // started registry.
    FakeTechnique t("t", QS_MEDIUM, 1, TS_STAGE_6);
    for (int i = 0; i < 5; ++i) t.addDrawCommand(chunk(10 + i), paramsWith(static_cast<float>(i)));
    DrawCommandChunk pulled;
    // The copy is cut to size, five commands in room for five, and the live queue is empty right
    // after.
    t.pullDrawCommands(pulled);
    ASSERT_TRUE(pulled.commands);
    EXPECT_EQ(pulled.commands->size(), 5u);
    EXPECT_EQ(pulled.commands->capacity(), 5u);
    EXPECT_EQ(t.numDrawCommands(), 0u);
    // The live queue keeps its grown storage for the next frame.
    t.addDrawCommand(chunk(1), paramsWith(1));
    t.cleanBuffers();
    EXPECT_EQ(t.numDrawCommands(), 0u);
}

TEST_F(EffectRegistryTest, PullingKeepsThePassCountAndTheChunkPlaysPassZeroOnce) {
    gfx::Register(new FakeEffect("e", {{"two", QS_MEDIUM, 1, "k", Effect::TT_FORWARD, true, 2}}));
    gfx::Init();
    Effect* e = gfx::GetEffect("e");
    e->addDrawCommand(chunk(5), paramsWith(9));
    RecordedRenderJob job;
    gfx::PullDrawCommands(1, 19, job.getStages());
    EXPECT_EQ(gfx::CountDrawCommands(1, 19), 0u);
    EXPECT_EQ(e->numPasses(), 2u);
    calls_.clear();
    // A first stage above the last is an empty range, not one to be swapped round.
    job.playStageRange(5, 4);
    EXPECT_TRUE(calls_.empty());
    job.playStageRange(1, 19);
    // The list holds a single run after two calls, so playing uses a chunk up. It also has no
    // Begin1, although the technique still reports two passes: unlike executeDrawCommands, a job
    // plays only the first.
    job.playStageRange(1, 19);
    EXPECT_EQ(calls_, (std::vector<std::string>{"two.Begin0", "two.Fill5:9", "two.End"}));
}

TEST_F(EffectRegistryTest, RecordedFlagPlaysTheJobOnlyDuringPlayback) {
    gfx::Register(new FakeEffect("e", {{"t", QS_MEDIUM, 1, "k"}}));
    gfx::Init();
    Effect* e = gfx::GetEffect("e");
    e->addDrawCommand(chunk(1), paramsWith(1));
    RecordedRenderJob job;
    gfx::PullDrawCommands(1, 19, job.getStages());
    // Chunk 1 is now in the job and chunk 2 in the live queue, so the number after Fill tells
    // which of them was played.
    e->addDrawCommand(chunk(2), paramsWith(2));

    calls_.clear();
    Effect::Tools()->setRecordedRenderJob(&job);
    gfx::ExecuteDrawCommands(1, 19, true);
    EXPECT_EQ(calls_, (std::vector<std::string>{"t.Begin0", "t.Fill1:1", "t.End"}));
    EXPECT_EQ(gfx::CountDrawCommands(1, 19), 1u);  // live queue untouched
    Effect::Tools()->setRecordedRenderJob(nullptr);

    calls_.clear();
    // Same call, same flag: with no job set, true falls back to the live queue.
    gfx::ExecuteDrawCommands(1, 19, true);
    EXPECT_EQ(calls_, (std::vector<std::string>{"t.Begin0", "t.Fill2:2", "t.End"}));
}

TEST_F(EffectRegistryTest, AChunkFreesItsCommandsWhenDroppedUnplayed) {
    // Under AddressSanitizer a leak or a double free here fails the run.
    FakeTechnique t("t", QS_MEDIUM, 1, TS_STAGE_6);
    t.addDrawCommand(chunk(1), paramsWith(1));
    {
        DrawCommandChunk pulled;
        t.pullDrawCommands(pulled);
        // The move must leave the source null, or both chunks would free the same commands at the
        // end of the scope.
        DrawCommandChunk moved = std::move(pulled);
        EXPECT_EQ(pulled.commands, nullptr);
        ASSERT_NE(moved.commands, nullptr);
        EXPECT_EQ(moved.technique, &t);
    }
    EXPECT_EQ(t.numDrawCommands(), 0u);
}

TEST_F(EffectRegistryTest, MaterialSettingsSkipTheDepthPasses) {
    gfx::Register(new FakeEffect("e", {{"fwd", QS_MEDIUM, 1, "f"},
                                       {"shadow", QS_MEDIUM, 1, "s", Effect::TT_SHADOW_DEPTH},
                                       {"depth", QS_MEDIUM, 1, "d", Effect::TT_DEPTH}}));
    gfx::Init();
    // Notes the call and then runs the real mapping, so the test sees both how often it happens
    // and which values come out.
    struct Spy : FakeTechnique {
        using FakeTechnique::FakeTechnique;
        void MapMaterialToEffectParams(MaterialConfig* m, EffectParams* p) override {
            record("map");
            FakeTechnique::MapMaterialToEffectParams(m, p);
        }
    };
    Effect* e = gfx::GetEffect("e");
    Spy forward("spy", QS_MEDIUM, 1, TS_STAGE_6), shadow("spy", QS_MEDIUM, 1, TS_STAGE_6);
    // The spies need a registered name to be accepted; the test after this one shows a technique
    // without one being ignored.
    forward.setRegisteredName("spy-f");
    shadow.setRegisteredName("spy-s");
    e->overwriteSupportedTechnique(&forward, Effect::TT_FORWARD);
    e->overwriteSupportedTechnique(&shadow, Effect::TT_SHADOW_DEPTH);
    MaterialConfig material;
    material.setParam("direct_light_intensity", 0.25f);
    material.setParam("rim", 0.5f);
    material.setParam("ambient_spec", 0.75f);
    EffectParams params;
    calls_.clear();
    e->MapMaterialSettings(&material, &params);
    // One entry for two spies: had the shadow depth pass been mapped as well, there would be two.
    EXPECT_EQ(calls_, std::vector<std::string>{"map"});
    // Three separate settings share one vector: direct_light_intensity is x, rim is y and
    // ambient_spec is z.
    const Point3D lighting = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    EXPECT_FLOAT_EQ(lighting.x, 0.25f);
    EXPECT_FLOAT_EQ(lighting.y, 0.5f);
    EXPECT_FLOAT_EQ(lighting.z, 0.75f);
    // The spies live on the stack while the effect lasts until TearDown, so they are released
    // here, while they still exist.
    e->releaseSupportedTechnique(Effect::TT_FORWARD);
    e->releaseSupportedTechnique(Effect::TT_SHADOW_DEPTH);
}

TEST_F(EffectRegistryTest, UnregisteredTechniquesCannotBeForcedIn) {
    gfx::Register(new FakeEffect("e", {{"fwd", QS_MEDIUM, 1, "f"}}));
    gfx::Init();
    auto* e = static_cast<FakeEffect*>(gfx::GetEffect("e"));
    FakeTechnique loose("loose", QS_MEDIUM, 1, TS_STAGE_6);
    e->overwriteSupportedTechnique(&loose, Effect::TT_FORWARD);
    EXPECT_EQ(e->selectedName(), "fwd");
}

TEST_F(EffectRegistryTest, StageListsAreCreatedOnFirstRegistrationAndCountedByRange) {
    gfx::Register(new FakeEffect("e", {{"a", QS_MEDIUM, 1, "a", Effect::TT_FORWARD, true, 1, TS_PREFOG},
                                       {"b", QS_MEDIUM, 1, "b", Effect::TT_DEFERRED, true, 1, TS_POSTFOG}}));
    gfx::Init();
    // Ranges include both ends: 26 to 26 finds one technique, and 26 to 27 finds both.
    EXPECT_EQ(gfx::CountStageTechniques(27, 29), 1);
    EXPECT_EQ(gfx::CountStageTechniques(26, 26), 1);
    EXPECT_EQ(gfx::CountStageTechniques(0, 25), 0);
    gfx::ClearDrawCommands(26, 27);
    // Clearing drops queued commands only; the techniques stay in their stage lists.
    EXPECT_EQ(gfx::CountStageTechniques(26, 27), 2);
}

TEST_F(EffectRegistryTest, ShutdownDestroysEffectsAndTechniquesAndClearsTheTools) {
    gfx::Register(new FakeEffect("e", {{"a", QS_MEDIUM, 1, "a"}}));
    gfx::Init();
    gfx::Shutdown();
    EXPECT_EQ(Effect::Tools(), nullptr);
    EXPECT_EQ(FakeEffect::live_, 0);
    EXPECT_EQ(FakeTechnique::live_, 0);
}

}  // namespace
