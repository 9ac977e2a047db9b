/*
 * Tests the post-effect chain with doubles that log their work instead of drawing: a render target
 * that records binds and unbinds, and effects whose technique records what the engine's static
 * members publish at the moment of each draw. A test registers such effects, puts them in a chain
 * through registerPostEffect or a settings file, runs the chain and compares the two logs with the
 * expected target swaps, draws and copies. The logs, the effect registry, the technique quality
 * and the published textures are shared by the whole process, so the fixture resets them around
 * each test. Effects are shared through the registry too: two engines that name the same effect
 * work on one object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/Settings.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "TestSupport/LogCapture.h"
#include "Renderer/tests/TokenTexture.h"
#include "TestSupport/TempFolder.h"

namespace {

// What the doubles saw, in order.
std::vector<std::string>& events() {
    // One list serves both the targets and the techniques, so binds and draws come out interleaved
    // in the order they happened.
    static std::vector<std::string> list;
    return list;
}

// A target that records binds, depth attachment and viewports.
class RecordingTarget : public AbstractRenderTarget {
public:
    // The starting viewport covers just part of the target. A chain that draws over the whole
    // target and does not put the old viewport back is caught by the checks for x == 0.1f.
    explicit RecordingTarget(const std::string& name, bool withDepth) : AbstractRenderTarget(nullptr), name_(name) {
        textures_.push_back(ref_ptr<Texture2>(new TokenTexture(Texture::TARGET_RENDER_COLOR)));
        textures_.push_back(ref_ptr<Texture2>(new TokenTexture(Texture::TARGET_RENDER_COLOR)));
        if (withDepth) depth_texture_ = ref_ptr<Texture2>(new TokenTexture(Texture::TARGET_RENDER_COLOR));
        viewport_ = ViewportDesc{0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 1.0f};
    }
    void clear(float, float, float, float) override {}
    void clearDepth() override {}
    void clearColor(float, float, float, float) override {}
    void bind(bool useDepth) override {
        bound_ = true;
        events().push_back("bind " + name_ + (useDepth ? " depth" : ""));
    }
    void unbind(bool resolve) override {
        // Unbinding a target that is not bound leaves no event. A test must therefore mark the
        // scene as bound before running a chain, or the leading "unbind scene resolve" would be
        // missing from the log.
        if (!bound_) return;
        bound_ = false;
        events().push_back("unbind " + name_ + (resolve ? " resolve" : ""));
    }
    // Attaching depth changes a flag and logs nothing; the technique samples the flag at draw
    // time. In the event list, " depth" after a bind means the depth was asked for in bind()
    // itself, not through this call.
    void bindDepth() override { depth_bound_ = true; }
    void unbindDepth() override { depth_bound_ = false; }
    void setViewport(const ViewportDesc& viewport) override { viewport_ = viewport; }
    const ViewportDesc& getViewport() const override { return viewport_; }
    bool create(const RenderTargetDesc&) override { return true; }
    bool copyFromTexture(Texture2*, int) override { return false; }
    // Sets the flag without logging an event, so a test can prepare the state a chain expects
    // without disturbing the recorded sequence.
    void setBound(bool bound) { bound_ = bound; }

    std::string name_;
    ViewportDesc viewport_;
};

// One record per draw. The textures are plain pointers kept for identity comparison and hold no
// reference, so they are meaningful only while the targets that own them live.
struct Seen {
    std::string effect;
    Texture2* colour;
    Texture2* depth;
    bool sceneDepthAttached;
};
// Kept apart from events() because the two are cleared at different times: the fixture's render()
// empties events() but leaves this list, so draws add up over several renders until a test clears
// it.
std::vector<Seen>& seen() {
    static std::vector<Seen> list;
    return list;
}
// Non-owning pointer to the target whose depth attachment the techniques sample. It has to be
// changed together with scene_; while it is null, a draw is recorded as having no scene depth
// attached.
RecordingTarget* g_scene = nullptr;

// Logs where a real technique would draw. The sampling has to happen inside FillBuffer, because
// the published colour and depth are cleared when the chain ends and could not be checked
// afterwards.
class RecordingTechnique : public Technique {
public:
    RecordingTechnique(ETechniqueQualityType quality, const std::string& effect)
        : Technique(quality, 1, TS_POST_EFFECT), effect_(effect) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        seen().push_back(Seen{effect_, PostEffectEngine::last_screen_color_.get(),
                              PostEffectEngine::last_screen_depth_.get(), g_scene && g_scene->isDepthBound()});
        events().push_back("draw " + effect_ + (PostEffectEngine::over_screen_ ? " over screen" : ""));
    }
    void End() override {}
    // Hardware support never rules a technique out here, so which one is chosen depends on the
    // quality setting and on what DefineTechniques added.
    bool IsSupportedByHardware() override { return true; }

private:
    std::string effect_;
};

// The defaults describe an enabled-by-request effect that reads the screen, has an impact and
// offers both qualities. Several tests fill this by position, for instance {false, true, false,
// true} for no screen access, impact, no depth, low quality only, so reordering the fields would
// silently change those tests. The tests that name fields need the declaration order kept as well.
struct Behaviour {
    // Reading the screen is what forces a swap: the effect cannot sample the target it is drawing
    // into.
    bool access = true;
    // With false, an enabled effect is passed over by the chain and causes no swap.
    bool impact = true;
    bool depth = false;
    bool lowOnly = false;
    bool noTechnique = false;
    // Draws the chain's linear depth and nothing else; may read it.
    bool publishes = false;
    // True by default, so a plain effect placed after a depth-publishing one counts as a reader
    // unless a test says otherwise.
    bool reads = true;
    // May draw into the back buffer in the other target's stead.
    bool screen = false;
    // May draw over the picture in the back buffer after the effect that put it there.
    bool over = false;
};

// Answers the engine's questions about an effect from a fixed Behaviour, so each test decides how
// the chain must treat it without any real rendering.
class RecordingEffect : public PostEffect {
public:
    RecordingEffect(const std::string& name, Behaviour b) : PostEffect(0), name_(name), b_(b) {}
    // The copy has the same name and behaviour, but strength_ starts at 0 again.
    Effect* Clone() override { return new RecordingEffect(name_, b_); }
    const char* GetName() const override { return name_.c_str(); }
    // Adds up to two forward techniques: none with noTechnique, just QS_LOW with lowOnly,
    // otherwise QS_LOW and QS_MEDIUM. Each carries the effect's name, so a logged draw can be
    // traced to its effect.
    void DefineTechniques() override {
        if (b_.noTechnique) return;
        AddTechnique(new RecordingTechnique(QS_LOW, name_), name_ + "(QS_LOW)", TT_FORWARD);
        if (!b_.lowOnly) AddTechnique(new RecordingTechnique(QS_MEDIUM, name_), name_ + "(QS_MEDIUM)", TT_FORWARD);
    }
    bool needBufferAccess() const override { return b_.access; }
    bool hasImpact() const override { return b_.impact; }
    bool bindDepthBuffer() const override { return b_.depth; }
    bool publishesLinearDepth() const override { return b_.publishes; }
    bool mayReadLinearDepth() const override { return b_.reads; }
    bool mayDrawToScreen() const override { return b_.screen; }
    bool mayDrawOverScreen() const override { return b_.over; }
    // A key of the effect's own, stored beside the common ones such as Name and Enabled in the
    // same PostEffect[n] section. It lets the settings tests see that such keys are passed through
    // in both directions.
    void loadFromSettings(const Settings& s) override { s.get("Strength", strength_); }
    void saveToSettings(Settings& s) const override { s.set("Strength", strength_); }

    float strength_ = 0.0f;

private:
    std::string name_;
    Behaviour b_;
};

class PostEffectEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The chain draws in the forward technique type, whatever an earlier test left current.
        Effect::setEffectType(Effect::TT_FORWARD);
        // Empties the registry of anything registered earlier, so that lookups in this test find
        // just the doubles added from here on.
        gfx::Shutdown();
        events().clear();
        seen().clear();
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        // The engine looks up its copy effect by this name. With a double registered for it, every
        // copy back to the scene and every blit to the screen shows up in the logs as a draw of
        // DefaultPostEffect.
        add("DefaultPostEffect", Behaviour{});
        gfx::Init();
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        // Maps the media prefix to the temporary folder, so a file written by writeSettings() and
        // the path from cfg() meet in the same place.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (folder_.root() / "media/").string(), plain, 0));
        // The saving test lets the engine write into this directory before writeSettings() has put
        // anything there.
        std::filesystem::create_directories(folder_.root() / "media");
        g_scene = scene_.get();
    }
    void TearDown() override {
        // The scene target is released with the fixture soon after this, and the global pointer
        // would be left dangling.
        g_scene = nullptr;
        // A split-screen region left behind would crop the next test's copies.
        PostEffectEngine::sh_view_port_region_ = Point4D(0.0f, 0.0f, 1.0f, 1.0f);
        IOEngine::deleteInstance();
        gfx::Shutdown();
        // One test lowers this setting to QS_LOW, which would otherwise carry over to whatever
        // runs next in the process.
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        events().clear();
        seen().clear();
    }
    // Returns what the registry holds under the name. The cast is valid because the tests register
    // nothing but RecordingEffect under the names they pass.
    static RecordingEffect* add(const std::string& name, Behaviour b) {
        RecordingEffect* e = new RecordingEffect(name, b);
        gfx::Register(e);
        return static_cast<RecordingEffect*>(gfx::GetEffect(name));
    }
    // Left out of SetUp because one test needs the engine to run without a second target. Without
    // this call, effects that read the screen are skipped.
    void usePostTarget() { Effect::tools_->setPostEffectRenderTarget(post_); }
    void writeSettings(const std::string& text) { folder_.write("media/posteffect.cfg", text); }
    std::string cfg() const { return IO_MEDIA_PREFIX + "posteffect.cfg"; }
    // Starts from a bound scene target, as the chain expects, and passes the right half of the
    // screen as the split-screen region: x 0.5, width 0.5. Draws already in seen() are kept.
    void render() {
        scene_->setBound(true);
        events().clear();
        engine_.renderPostEffects(scene_.get(), ViewportDesc{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    }
    // Names of the draws since seen() was last cleared, which may span more than one render.
    std::vector<std::string> drawn() const {
        std::vector<std::string> names;
        for (const Seen& s : seen()) names.push_back(s.effect);
        return names;
    }

    TempFolder folder_{"tarvisk_posteffects"};
    // Only the scene target has a depth texture, so an effect that wants depth has to get the
    // scene's attached.
    ref_ptr<RecordingTarget> scene_{new RecordingTarget("scene", true)};
    ref_ptr<RecordingTarget> post_{new RecordingTarget("post", false)};
    PostEffectEngine engine_;
};

TEST_F(PostEffectEngineTest, AnEmptyChainLeavesTheSceneTargetAloneAndBound) {
    usePostTarget();
    writeSettings("");
    engine_.init(cfg());
    EXPECT_TRUE(engine_.getPostEffects().empty());
    render();
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(scene_->isBound());
    // 0.1f is the x given in the target's constructor, so the viewport was left alone or put back.
    EXPECT_EQ(scene_->viewport_.x, 0.1f);
    EXPECT_FALSE(PostEffectEngine::last_screen_depth_.valid());
}

// A, B and C read the screen, so each starts with a swap: scene to post, post to scene, scene to
// post. Adds does not read it and draws straight onto A's result. Three swaps leave the picture in
// the post target, hence the final copy; after an even number it would already be in the scene
// target.
TEST_F(PostEffectEngineTest, EffectsThatReadTheScreenSwapTargetsAndTheResultIsCopiedBack) {
    add("A", Behaviour{});
    add("B", Behaviour{true, true, true});
    add("C", Behaviour{});
    add("Adds", Behaviour{false, true, false});
    usePostTarget();
    engine_.init("");
    // Position 99 lies beyond the end of the chain and works as an append, so the effects run in
    // the order of this list.
    for (const char* n : {"A", "Adds", "B", "C"}) ASSERT_TRUE(engine_.registerPostEffect(n, true, QS_MEDIUM, 99));
    render();
    const std::vector<std::string> expected = {"unbind scene resolve",
                                               "bind post",
                                               "draw A",
                                               "draw Adds",
                                               "unbind post resolve",
                                               "bind scene",
                                               "draw B",
                                               "unbind scene resolve",
                                               "bind post",
                                               "draw C",
                                               "unbind post resolve",
                                               "bind scene depth",
                                               "draw DefaultPostEffect"};
    EXPECT_EQ(events(), expected);
    ASSERT_EQ(seen().size(), 5u);
    Texture2* sceneColour = scene_->getTexture(0).get();
    Texture2* postColour = post_->getTexture(0).get();
    Texture2* sceneDepth = scene_->getDepthTexture().get();
    EXPECT_EQ(seen()[0].colour, sceneColour);  // A reads the scene
    EXPECT_EQ(seen()[1].colour, postColour);   // Adds draws where A drew
    EXPECT_EQ(seen()[2].colour, postColour);   // B reads the post target
    // B asks for the depth buffer and gets it through bindDepth(), which is why the log shows
    // "bind scene" without " depth". The next line checks that it is detached again before C
    // draws.
    EXPECT_TRUE(seen()[2].sceneDepthAttached);
    EXPECT_FALSE(seen()[3].sceneDepthAttached);
    EXPECT_EQ(seen()[3].colour, sceneColour);
    EXPECT_EQ(seen()[4].colour, postColour);  // the copy back
    for (const Seen& s : seen()) EXPECT_EQ(s.depth, sceneDepth);
    EXPECT_TRUE(scene_->isBound());
    EXPECT_FALSE(post_->isBound());
    // The split-screen region reaches the shaders; the targets render whole and get their viewports back.
    EXPECT_EQ(PostEffectEngine::sh_view_port_region_.x, 0.5f);
    EXPECT_EQ(PostEffectEngine::sh_view_port_region_.z, 0.5f);
    EXPECT_EQ(scene_->viewport_.x, 0.1f);
    // The constructor gave the post target a third viewport value of 0.3f. After the chain it
    // stands at the full width it was drawn with, while the scene target has its own viewport
    // again.
    EXPECT_EQ(post_->viewport_.width, 1.0f);
    // The published textures are dropped at the end of the chain, so later code cannot read the
    // picture of a finished one by mistake.
    EXPECT_FALSE(PostEffectEngine::last_screen_color_.valid());
    EXPECT_FALSE(PostEffectEngine::last_screen_depth_.valid());
}

// An enabled effect without impact and a disabled effect are both passed over before any target is
// touched. Once A is appended behind them, its single swap leaves the picture in the post target
// and one copy brings it back.
TEST_F(PostEffectEngineTest, ASkippedEffectCausesNoSwap) {
    add("A", Behaviour{});
    add("NoImpact", Behaviour{true, false});
    add("Off", Behaviour{});
    usePostTarget();
    engine_.init("");
    engine_.registerPostEffect("NoImpact", true, QS_MEDIUM, PostEffectEngine::kAppend);
    engine_.registerPostEffect("Off", false, QS_MEDIUM, PostEffectEngine::kAppend);
    render();
    EXPECT_TRUE(events().empty());
    engine_.registerPostEffect("A", true, QS_MEDIUM, PostEffectEngine::kAppend);
    render();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"A", "DefaultPostEffect"}));
}

// The linear depth pass draws a target only the effects after it read: it is drawn when one of them is enabled
// and may read it, whether or not that one then draws.
TEST_F(PostEffectEngineTest, TheLinearDepthIsDrawnOnlyWhenAnEffectAfterItMayReadIt) {
    add("Depth", Behaviour{.access = false, .publishes = true, .reads = false});
    add("Reader", Behaviour{.access = false});
    add("IdleReader", Behaviour{.access = false, .impact = false});
    add("Blind", Behaviour{.access = false, .reads = false});
    // One chain in order, with the names of the effects expected to draw.
    struct Case {
        std::vector<std::pair<const char*, bool>> chain;  // name, enabled
        std::vector<std::string> drawn;
    };
    // None of these effects reads the screen, so there are no swaps and DefaultPostEffect is
    // absent from the expected lists. A reader counts only if it stands after Depth and is
    // enabled: {Reader, Depth} draws just Reader, while {Depth, IdleReader} draws Depth although
    // IdleReader has no impact and does not draw.
    const Case cases[] = {
        {{{"Depth", true}}, {}},
        {{{"Depth", true}, {"Blind", true}}, {"Blind"}},
        {{{"Depth", true}, {"Reader", false}}, {}},
        {{{"Reader", true}, {"Depth", true}}, {"Reader"}},
        {{{"Depth", true}, {"Reader", true}}, {"Depth", "Reader"}},
        {{{"Depth", true}, {"IdleReader", true}}, {"Depth"}},
        {{{"Depth", true}, {"Blind", true}, {"Reader", true}}, {"Depth", "Blind", "Reader"}},
    };
    usePostTarget();
    for (const Case& c : cases) {
        // A new engine for each case starts with an empty chain. The effects themselves are
        // shared, so registerPostEffect sets the enabled flag anew and a "Reader off" case does
        // not affect the next one.
        PostEffectEngine engine;
        engine.init("");
        std::string names;
        for (const auto& [name, enabled] : c.chain) {
            ASSERT_TRUE(engine.registerPostEffect(name, enabled, QS_MEDIUM, PostEffectEngine::kAppend));
            names += std::string(name) + (enabled ? " " : " (off) ");
        }
        SCOPED_TRACE(names);
        seen().clear();
        scene_->setBound(true);
        engine.renderPostEffects(scene_.get(), ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        EXPECT_EQ(drawn(), c.drawn);
    }
}

// The lighting pass has already made the linear depth of the scene's depth: the chain does not draw it again. It
// does for another depth, and forgets both as it ends.
TEST_F(PostEffectEngineTest, TheLinearDepthIsNotDrawnAgainOverTheDepthItWasMadeOf) {
    add("Depth", Behaviour{.access = false, .publishes = true, .reads = false});
    add("Reader", Behaviour{.access = false});
    usePostTarget();
    engine_.init("");
    for (const char* name : {"Depth", "Reader"})
        ASSERT_TRUE(engine_.registerPostEffect(name, true, QS_MEDIUM, PostEffectEngine::kAppend));
    // A created target hands out its depth texture.
    struct CreatedTarget : RecordingTarget {
        CreatedTarget() : RecordingTarget("scene", true) { created_ = true; }
    };
    scene_ = new CreatedTarget();
    // Assigning scene_ released the fixture's first target, so the global pointer has to follow or
    // the techniques would sample a freed object.
    g_scene = scene_.get();
    const Texture* sceneDepth = scene_->getDepthTexture().get();
    ASSERT_NE(sceneDepth, nullptr);
    const ref_ptr<Texture2> linear(new TokenTexture(Texture::TARGET_RENDER_COLOR));
    // Serves only as a second address for the source of the linear depth; its content plays no
    // part.
    const ref_ptr<Texture2> other(new TokenTexture(Texture::TARGET_RENDER_COLOR));
    const Texture* otherDepth = other.get();
    for (const Texture* source : {sceneDepth, otherDepth}) {
        SCOPED_TRACE(source == sceneDepth ? "the scene's depth" : "another depth");
        seen().clear();
        // Both values are set again in every pass because the chain clears them as it ends. With
        // the scene's depth as source the linear depth is current and Depth is left out; with the
        // other source it is stale and Depth draws before Reader.
        PostEffectEngine::last_screen_linear_depth_ = linear;
        PostEffectEngine::linear_depth_source_ = source;
        render();
        EXPECT_EQ(drawn(), (source == sceneDepth ? std::vector<std::string>{"Reader"}
                                                 : std::vector<std::string>{"Depth", "Reader"}));
        EXPECT_FALSE(PostEffectEngine::last_screen_linear_depth_.valid());
        EXPECT_EQ(PostEffectEngine::linear_depth_source_, nullptr);
    }
}

// A chain allowed the screen ends in the back buffer when its last effect to read the screen may draw there and
// all after it may draw over it there; any other chain ends as it would without the allowance. Each draw reads
// what the one before it drew.
TEST_F(PostEffectEngineTest, AChainAllowedTheScreenEndsThereWhenItsLastEffectMayDrawThere) {
    add("A", Behaviour{});
    add("S", Behaviour{.screen = true});
    add("Adds", Behaviour{.access = false});
    // Without impact this effect does not draw, so placed after S it must not count as the last
    // effect to read the screen.
    add("IdleS", Behaviour{.impact = false, .screen = true});
    add("Over", Behaviour{.access = false, .over = true});
    // Reads the screen, unlike Over. It may still follow a picture already in the back buffer, but
    // in an ordinary chain it causes a swap like any other reader.
    add("CarryOver", Behaviour{.depth = true, .over = true});
    struct Case {
        std::vector<const char*> chain;
        bool allowed;
        std::vector<std::string> events;
        bool onScreen;
        // What each draw reads: the scene target's colour (s) or the post-effect target's (p).
        std::string reads;
    };
    // In {A, S} A swaps to the post target, which is then unbound so that S can read it and draw
    // with no target bound. In {S, Adds} the follower may not draw over the screen, so the whole
    // chain falls back to swap and copy. In {S, Over, A} the last reader is A, which may not use
    // the screen, so Over draws into the post target without the "over screen" mark.
    const Case cases[] = {
        {{"A"},
         true,
         {"unbind scene resolve", "bind post", "draw A", "unbind post resolve", "bind scene depth",
          "draw DefaultPostEffect"},
         false,
         "sp"},
        {{"S"}, true, {"unbind scene resolve", "draw S"}, true, "s"},
        {{"A", "S"},
         true,
         {"unbind scene resolve", "bind post", "draw A", "unbind post resolve", "draw S"},
         true,
         "sp"},
        {{"S", "IdleS"}, true, {"unbind scene resolve", "draw S"}, true, "s"},
        {{"S", "Adds"},
         true,
         {"unbind scene resolve", "bind post", "draw S", "draw Adds", "unbind post resolve", "bind scene depth",
          "draw DefaultPostEffect"},
         false,
         "spp"},
        {{"S", "A"},
         true,
         {"unbind scene resolve", "bind post", "draw S", "unbind post resolve", "bind scene", "draw A"},
         false,
         "sp"},
        {{"S"},
         false,
         {"unbind scene resolve", "bind post", "draw S", "unbind post resolve", "bind scene depth",
          "draw DefaultPostEffect"},
         false,
         "sp"},
        // Effects that may draw over the screen follow the picture there, reading or not.
        {{"S", "Over", "CarryOver"},
         true,
         {"unbind scene resolve", "draw S", "draw Over over screen", "draw CarryOver over screen"},
         true,
         "sss"},
        {{"S", "Over", "A"},
         true,
         {"unbind scene resolve", "bind post", "draw S", "draw Over", "unbind post resolve", "bind scene", "draw A"},
         false,
         "spp"},
        {{"S", "CarryOver"},
         false,
         {"unbind scene resolve", "bind post", "draw S", "unbind post resolve", "bind scene", "draw CarryOver"},
         false,
         "sp"},
    };
    usePostTarget();
    Texture2* sceneColour = scene_->getTexture(0).get();
    Texture2* postColour = post_->getTexture(0).get();
    for (const Case& c : cases) {
        PostEffectEngine engine;
        engine.init("");
        std::string names = c.allowed ? "allowed:" : "not allowed:";
        for (const char* name : c.chain) {
            ASSERT_TRUE(engine.registerPostEffect(name, true, QS_MEDIUM, PostEffectEngine::kAppend));
            names += std::string(" ") + name;
        }
        SCOPED_TRACE(names);
        seen().clear();
        events().clear();
        scene_->setBound(true);
        // Has to come before the chain it applies to, since the choice between screen and target
        // is made while that chain runs.
        if (c.allowed) engine.allowScreenForNextChain();
        engine.renderPostEffects(scene_.get(), ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(engine.pictureOnScreen(), c.onScreen);
        // The scene target stays bound exactly when the picture ended up in it; after a chain that
        // finished in the back buffer no target is left bound.
        EXPECT_EQ(scene_->isBound(), !c.onScreen);
        EXPECT_FALSE(post_->isBound());
        // Stops here on a wrong count, because the loop below indexes reads by draw number.
        ASSERT_EQ(seen().size(), c.reads.size());
        for (size_t i = 0; i < seen().size(); ++i)
            EXPECT_EQ(seen()[i].colour, c.reads[i] == 's' ? sceneColour : postColour) << "draw " << i;
        scene_->setBound(false);
    }
}

// An effect over the screen that asks for the scene's depth draws with it attached, and it comes off after.
TEST_F(PostEffectEngineTest, AnEffectOverTheScreenDrawsOverTheScenesDepth) {
    add("S", Behaviour{.screen = true});
    add("CarryOver", Behaviour{.depth = true, .over = true});
    usePostTarget();
    engine_.init("");
    ASSERT_TRUE(engine_.registerPostEffect("S", true, QS_MEDIUM, PostEffectEngine::kAppend));
    ASSERT_TRUE(engine_.registerPostEffect("CarryOver", true, QS_MEDIUM, PostEffectEngine::kAppend));
    engine_.allowScreenForNextChain();
    seen().clear();
    render();
    ASSERT_TRUE(engine_.pictureOnScreen());
    ASSERT_EQ(seen().size(), 2u);
    // S did not ask for depth and draws without it; the attachment is made just for CarryOver.
    EXPECT_FALSE(seen()[0].sceneDepthAttached);
    EXPECT_TRUE(seen()[1].sceneDepthAttached);
    EXPECT_FALSE(scene_->isDepthBound());
    // The flag is raised around the draws over the screen. Left set, it would mark the draws of
    // the next chain as well.
    EXPECT_FALSE(PostEffectEngine::over_screen_);
}

// The copy to the screen is left out once for a chain that drew there, and the allowance holds for one chain.
TEST_F(PostEffectEngineTest, TheCopyToTheScreenIsLeftOutOnceForAChainThatDrewThere) {
    add("S", Behaviour{.screen = true});
    usePostTarget();
    engine_.init("");
    ASSERT_TRUE(engine_.registerPostEffect("S", true, QS_MEDIUM, PostEffectEngine::kAppend));
    engine_.allowScreenForNextChain();
    render();
    ASSERT_TRUE(engine_.pictureOnScreen());
    seen().clear();
    // The picture is already in the back buffer, so this call draws nothing but uses up that
    // state. The same call right after it copies as usual.
    engine_.blitTargetToScreen(scene_.get());
    EXPECT_TRUE(seen().empty());
    engine_.blitTargetToScreen(scene_.get());
    EXPECT_EQ(drawn(), std::vector<std::string>{"DefaultPostEffect"});
    // The next chain, not allowed, copies its picture back; the frame's copy then goes to the screen.
    seen().clear();
    render();
    EXPECT_FALSE(engine_.pictureOnScreen());
    EXPECT_TRUE(scene_->isBound());
    engine_.blitTargetToScreen(scene_.get());
    // S draws into the post target, the first DefaultPostEffect copies that back to the scene
    // target, and the second is the blit to the screen.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"S", "DefaultPostEffect", "DefaultPostEffect"}));
}

TEST_F(PostEffectEngineTest, NothingRunsWithoutTheCopyEffectTargetOrMasterSwitch) {
    add("A", Behaviour{});
    usePostTarget();
    engine_.init("");
    engine_.registerPostEffect("A", true, QS_MEDIUM, PostEffectEngine::kAppend);
    engine_.setEnablePostEffects(false);
    render();
    // Switched on again so that the null target is the one reason left for nothing being drawn.
    engine_.setEnablePostEffects(true);
    engine_.renderPostEffects(nullptr, ViewportDesc{0, 0, 1, 1, 0, 1});
    EXPECT_TRUE(seen().empty());
    // The registry is emptied and gets A back but no DefaultPostEffect. A fresh engine is used
    // because the chain of engine_ was built from the old registrations.
    gfx::Shutdown();
    add("A", Behaviour{});
    PostEffectEngine bare;
    bare.init("");
    bare.registerPostEffect("A", true, QS_MEDIUM, PostEffectEngine::kAppend);
    bare.renderPostEffects(scene_.get(), ViewportDesc{0, 0, 1, 1, 0, 1});
    EXPECT_TRUE(seen().empty());
}

// usePostTarget() is not called here. A needs a swap and is skipped, while Adds still draws into
// the scene target. Two renders give two draws of Adds but one log line, so the message is not
// repeated each frame.
TEST_F(PostEffectEngineTest, WithoutASecondTargetEffectsThatReadTheScreenAreSkippedAndLogged) {
    add("A", Behaviour{});
    add("Adds", Behaviour{false});
    engine_.init("");
    engine_.registerPostEffect("A", true, QS_MEDIUM, PostEffectEngine::kAppend);
    engine_.registerPostEffect("Adds", true, QS_MEDIUM, PostEffectEngine::kAppend);
    LogCapture log;
    render();
    render();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Adds", "Adds"}));
    EXPECT_EQ(log.count("no post-effect render target"), 1u);
    EXPECT_TRUE(scene_->isBound());
}

TEST_F(PostEffectEngineTest, TheDefaultChainTakesTheRegisteredNamesInItsOrder) {
    add("BloomPostEffect", Behaviour{});
    add("FogPostEffect", Behaviour{});
    add("LinearDepthPostEffect", Behaviour{});
    add("Unlisted", Behaviour{});
    add("GrayPostEffect", Behaviour{false, true, false, false, true});
    // A named file that does not exist makes init fall back to the default chain. Its order comes
    // from the engine and not from registration: Bloom was registered before Fog yet follows it,
    // and Unlisted is left out because the default chain does not name it.
    engine_.init(IO_MEDIA_PREFIX + "absent.cfg");
    std::vector<std::string> names;
    for (PostEffect* e : engine_.getPostEffects()) names.push_back(e->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"LinearDepthPostEffect", "FogPostEffect", "BloomPostEffect",
                                               "GrayPostEffect"}));
    EXPECT_TRUE(engine_.getPostEffects()[0]->isEnabled());
    // Without a technique an effect cannot be enabled.
    EXPECT_FALSE(engine_.getPostEffects()[3]->isEnabled());
}

// Sections are read by rising index until one is missing. Index 0 gives A, index 1 names an
// unregistered effect and is skipped without ending the read, index 2 gives B, and the gap at 3
// stops it, so C at 4 is not loaded and two effects remain. B has no Enabled key and comes out
// disabled.
TEST_F(PostEffectEngineTest, TheSettingsFileStopsAtAGapSkipsUnknownNamesAndLowersQuality) {
    RecordingEffect* a = add("A", Behaviour{});
    add("B", Behaviour{});
    add("C", Behaviour{});
    // Limits the quality for all effects: A asks for a higher value in the file and is lowered to
    // QS_LOW.
    gfx::SetEffectTechniqueQualityType(QS_LOW);
    writeSettings(
        "PostEffect[0]\n{\n  Name=\"A\"\n  QualityType=3\n  Enabled=true\n  Strength=2.5\n}\n"
        "PostEffect[1]\n{\n  Name=\"Nobody\"\n  QualityType=0\n  Enabled=true\n}\n"
        "PostEffect[2]\n{\n  Name=\"B\"\n}\n"
        "PostEffect[4]\n{\n  Name=\"C\"\n  QualityType=0\n  Enabled=true\n}\n");
    engine_.init(cfg());
    ASSERT_EQ(engine_.getPostEffects().size(), 2u);
    EXPECT_EQ(engine_.getPostEffects()[0], a);
    EXPECT_EQ(a->GetQuality(Effect::TT_FORWARD), QS_LOW);
    EXPECT_EQ(a->getSupportedTechnique(Effect::TT_FORWARD)->GetQuality(), QS_LOW);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->strength_, 2.5f);
    EXPECT_EQ(std::string(engine_.getPostEffects()[1]->GetName()), "B");
    EXPECT_FALSE(engine_.getPostEffects()[1]->isEnabled());
    // Zero is also the answer for a name that is not in the chain, so it cannot be told apart from
    // the first position.
    EXPECT_EQ(engine_.getInsertStage("C"), 0u);
}

TEST_F(PostEffectEngineTest, AnUnreadableFileEmptiesTheChainAndFails) {
    add("A", Behaviour{});
    engine_.init("");
    ASSERT_EQ(engine_.getPostEffects().size(), 0u);
    engine_.registerPostEffect("A", true, QS_MEDIUM, 0);
    // Unlike init, which falls back to the default chain for an absent file, a direct load reports
    // the failure and leaves the chain empty.
    EXPECT_FALSE(engine_.loadPostEffectSettings(IO_MEDIA_PREFIX + "missing.cfg"));
    EXPECT_TRUE(engine_.getPostEffects().empty());
}

TEST_F(PostEffectEngineTest, SavingAndLoadingKeepsOrderQualitiesFlagsAndOwnKeys) {
    RecordingEffect* a = add("A", Behaviour{});
    add("B", Behaviour{});
    RecordingEffect* c = add("C", Behaviour{false, true, false, true});
    engine_.init("");
    // The chain order C, A, B differs from the registration order A, B, C, so the order checked
    // after loading must have come from the file.
    engine_.registerPostEffect("C", true, QS_MEDIUM, PostEffectEngine::kAppend);
    engine_.registerPostEffect("A", true, QS_LOW, PostEffectEngine::kAppend);
    engine_.registerPostEffect("B", false, QS_MEDIUM, PostEffectEngine::kAppend);
    a->strength_ = 0.75f;
    engine_.savePostEffectSettings(cfg());
    // Both engines work on the same effect objects. Strength and the enabled flag are changed
    // after saving, or the later checks would pass even if loading did nothing.
    a->strength_ = 0.0f;
    c->setEnabled(false);

    PostEffectEngine other;
    ASSERT_TRUE(other.loadPostEffectSettings(cfg()));
    std::vector<std::string> names;
    for (PostEffect* e : other.getPostEffects()) names.push_back(e->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(a->GetQuality(Effect::TT_FORWARD), QS_LOW);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(other.getPostEffects()[2]->isEnabled());
    EXPECT_EQ(a->strength_, 0.75f);
    const std::string text = folder_.read("media/posteffect.cfg");
    // Three effects give sections 0 to 2 without a gap, which matters because loading stops at the
    // first missing index.
    EXPECT_NE(text.find("PostEffect[2]"), std::string::npos);
    EXPECT_EQ(text.find("PostEffect[3]"), std::string::npos);
}

// The chain grows from {A} to {B, A} and then {B, A, A}. The lookup gives the first match, so A is
// at 1, and an unknown name gives 0 just as B does. A repeated effect draws once for each of its
// places.
TEST_F(PostEffectEngineTest, RegisteringInsertsAtAPositionAndAllowsRepeats) {
    add("A", Behaviour{});
    add("B", Behaviour{});
    engine_.init("");
    EXPECT_FALSE(engine_.registerPostEffect("Nobody", true, QS_MEDIUM, 0));
    EXPECT_TRUE(engine_.registerPostEffect("A", true, QS_MEDIUM, PostEffectEngine::kAppend));
    EXPECT_TRUE(engine_.registerPostEffect("B", true, QS_MEDIUM, 0));
    EXPECT_TRUE(engine_.registerPostEffect("A", true, QS_MEDIUM, 1));
    ASSERT_EQ(engine_.getPostEffects().size(), 3u);
    EXPECT_EQ(std::string(engine_.getPostEffects()[0]->GetName()), "B");
    EXPECT_EQ(engine_.getInsertStage("B"), 0u);
    EXPECT_EQ(engine_.getInsertStage("A"), 1u);
    EXPECT_EQ(engine_.getInsertStage("Nobody"), 0u);
    usePostTarget();
    render();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"B", "A", "A", "DefaultPostEffect"}));
}

// A offers just a low-quality technique, so a request for medium has nothing to switch to.
TEST_F(PostEffectEngineTest, QualityEnableAndParameterCallsReachTheNamedEffect) {
    RecordingEffect* a = add("A", Behaviour{false, true, false, true});
    engine_.init("");
    engine_.registerPostEffect("A", true, QS_LOW, PostEffectEngine::kAppend);
    Technique* low = a->getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(low, nullptr);
    // No medium technique: the low one stays selected and the flag is kept.
    engine_.setPostEffectQuality("A", QS_MEDIUM);
    EXPECT_EQ(a->getSupportedTechnique(Effect::TT_FORWARD), low);
    EXPECT_TRUE(a->isEnabled());
    engine_.disablePostEffect("A");
    EXPECT_FALSE(a->isEnabled());
    engine_.enablePostEffect("A");
    EXPECT_TRUE(*a->getEnabledPtr() > 0);
    // An unknown name is ignored by the calls that take one.
    engine_.disablePostEffect("Nobody");
    a->getEffectParams().Set(EffectParams::FLOAT_PARAM_2, 4.0f);
    engine_.unSetPostEffectParam("A", EffectParams::FLOAT_PARAM_2);
    // The parameter is removed, not set to zero, so the effect can tell that no value was given.
    EXPECT_FALSE(a->getEffectParams().IsSet(EffectParams::FLOAT_PARAM_2));
    seen().clear();
    // Draws the one effect directly, outside a chain: no copy follows, and the unknown name on the
    // next line adds no draw.
    engine_.renderPostEffect("A");
    engine_.renderPostEffect("Nobody");
    EXPECT_EQ(drawn(), (std::vector<std::string>{"A"}));
}

TEST_F(PostEffectEngineTest, TheLookupCacheIsDroppedWhenTheRegistryChanges) {
    RecordingEffect* a = add("A", Behaviour{});
    EXPECT_EQ(engine_.getPostEffect("A"), a);
    // A failed lookup must not disturb the cached entry for A, nor may a remembered miss hide an
    // effect registered later, which the last lines check.
    EXPECT_EQ(engine_.getPostEffect("Nobody"), nullptr);
    EXPECT_EQ(engine_.getPostEffect("A"), a);
    // Drops the registered effects, so a cached pointer to A would be stale. From here on the test
    // uses the newly registered object.
    gfx::Shutdown();
    EXPECT_EQ(engine_.getPostEffect("A"), nullptr);
    RecordingEffect* again = add("A", Behaviour{});
    EXPECT_EQ(engine_.getPostEffect("A"), again);
}

// No chain has run, so the copy depends on nothing but the target handed in: its texture 0 is
// published for the one draw and dropped afterwards, with the region at full width.
TEST_F(PostEffectEngineTest, BlitCopiesTextureZeroIntoTheBoundTarget) {
    engine_.init("");
    engine_.blitTargetToScreen(post_.get());
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].colour, post_->getTexture(0).get());
    EXPECT_FALSE(PostEffectEngine::last_screen_color_.valid());
    EXPECT_EQ(PostEffectEngine::sh_view_port_region_.z, 1.0f);
}

// The names come from the engine's own list and not from the registry, which holds just
// DefaultPostEffect at this point. The size is asserted first because the checks below index into
// the list.
TEST_F(PostEffectEngineTest, TheAvailableListNamesTwentyFourEffects) {
    const std::vector<std::string> names = engine_.getAvailablePostEffects();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "LinearDepthPostEffect");
    EXPECT_EQ(names[7], "FogPostEffect");
    EXPECT_EQ(names.back(), "AntiAliasingPostEffect");
}

}  // namespace
