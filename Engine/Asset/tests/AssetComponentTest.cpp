/*
 * Checks how component parameters, held as pairs of key and value text, become typed values, and
 * how components and listeners behave when a subclass overrides little. A lookup returns whether
 * the key exists, while the caller's variable goes in holding the default and changes only if the
 * text parses. The tests therefore preset that variable to tell a parsed value from a kept one.
 * Small stub subclasses stand in for real components when the cursor and the base class defaults
 * are exercised.
 */
#include <gtest/gtest.h>

#include <locale>

#include "Asset/AssetComponent.h"
#include "Asset/AssetComponentListener.h"

namespace {

using L = AssetComponentListener;

TEST(AssetComponentParamsTest, LookupsTakeTheFirstExactKey) {
    const ComponentParamList params = {{"health_", "10"}, {"health_", "20"}, {"Health_", "30"}};
    int32_t value = -1;
    EXPECT_TRUE(L::getParamValueFromKey(params, "health_", value));
    EXPECT_EQ(value, 10);
    value = -1;
    // Keys must match in case and full length, so neither "HEALTH_" nor the shorter "health" finds
    // "health_". A missing key returns false and leaves the caller's -1 in place.
    EXPECT_FALSE(L::getParamValueFromKey(params, "HEALTH_", value));
    EXPECT_FALSE(L::getParamValueFromKey(params, "health", value));
    EXPECT_EQ(value, -1);
}

TEST(AssetComponentParamsTest, EachTypeReadsItsLeadingItemAndKeepsTheDefaultOtherwise) {
    const ComponentParamList params = {
        {"b_caps", "TRUE"},
        {"b_mixed", " False more"},
        {"b_one", "1"},
        {"b_yes", "yes"},
        {"i_frac", "2.75"},
        {"i_word", "12abc"},
        {"i_bad", "abc"},
        {"i_big", "99999999999"},
        {"f_unit", "1.5 m"},
        {"f_bad", "m 1.5"},
        {"s_two", "first second"},
        {"s_blank", "   "},
        {"p_words", "( 1 , 2 , 3 )"},
        {"p_bare", "1 2 3"},
        {"empty", ""},
    };
    bool b = false;
    EXPECT_TRUE(L::getParamValueFromKey(params, "b_caps", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(L::getParamValueFromKey(params, "b_mixed", b));
    EXPECT_FALSE(b);
    // The key exists, so the lookup returns true even though the text is neither "true" nor
    // "false". Starting from true shows that such text is not taken as false.
    for (const char* key : {"b_one", "b_yes", "empty"}) {
        b = true;
        EXPECT_TRUE(L::getParamValueFromKey(params, key, b)) << key;
        EXPECT_TRUE(b) << key;
    }
    int32_t i = 7;
    EXPECT_TRUE(L::getParamValueFromKey(params, "i_frac", i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(L::getParamValueFromKey(params, "i_word", i));
    EXPECT_EQ(i, 12);
    // Standard stream extraction stores 0 for "abc" and the largest int32_t for 99999999999, so
    // extracting straight into the caller's variable would lose the 7. The default has to survive
    // both failures.
    for (const char* key : {"i_bad", "i_big", "empty"}) {
        i = 7;
        EXPECT_TRUE(L::getParamValueFromKey(params, key, i)) << key;
        EXPECT_EQ(i, 7) << key;
    }
    float f = 4.0f;
    EXPECT_TRUE(L::getParamValueFromKey(params, "f_unit", f));
    EXPECT_EQ(f, 1.5f);
    f = 4.0f;
    // Only the leading item counts: "m" is no number, and the 1.5 behind it is not searched for.
    EXPECT_TRUE(L::getParamValueFromKey(params, "f_bad", f));
    EXPECT_EQ(f, 4.0f);
    std::string s = "default";
    EXPECT_TRUE(L::getParamValueFromKey(params, "s_two", s));
    EXPECT_EQ(s, "first");
    s = "default";
    EXPECT_TRUE(L::getParamValueFromKey(params, "s_blank", s));
    EXPECT_EQ(s, "default");
    // A point is read as a word followed by a number, three times over. "( 1 , 2 , 3 )" gives 1,
    // 2, 3 because the bracket and commas are the words. In "1 2 3" the 1 is the word and 2
    // becomes x, then 3 is the next word and no number follows, so y and z keep 9.
    Point3D p(9, 9, 9);
    EXPECT_TRUE(L::getParamValueFromKey(params, "p_words", p));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
    p = Point3D(9, 9, 9);
    EXPECT_TRUE(L::getParamValueFromKey(params, "p_bare", p));  // the first number is taken as a word
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 9.0f);
    EXPECT_EQ(p.z, 9.0f);
}

TEST(AssetComponentParamsTest, NumbersIgnoreTheUsersLocale) {
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Streams built while this locale is global would stop at the point and read "0.25" as 0. The
    // locale object owns the new facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    float f = 0.0f;
    L::getParamValueFromKey(ComponentParamList{{"k", "0.25"}}, "k", f);
    std::locale::global(previous);
    EXPECT_EQ(f, 0.25f);
}

struct TypedComponent : AssetComponent {
    explicit TypedComponent(ComponentType t) : type(t) {}
    ComponentType getComponentType() override { return type; }
    ComponentType type;
};

TEST(AssetComponentTest, TheCursorYieldsTheAnimationComponentsInOrder) {
    AssetComponentList list = {new TypedComponent(AssetComponent::COMPONENT_HEALTH),
                               new TypedComponent(AssetComponent::COMPONENT_ANIMATION),
                               new TypedComponent(AssetComponent::COMPONENT_ATTACHED_SOUND),
                               new TypedComponent(AssetComponent::COMPONENT_ANIMATION)};
    AnimationComponentCursor cursor(list);
    EXPECT_EQ(cursor.nextAnimationComponent(), list[1].get());
    EXPECT_EQ(cursor.getCount(), 1u);
    EXPECT_EQ(cursor.nextAnimationComponent(), list[3].get());
    EXPECT_EQ(cursor.current(), list[3].get());
    // Running off the end clears current() but leaves the count at the two components found, and
    // asking again stays at null.
    EXPECT_EQ(cursor.nextAnimationComponent(), nullptr);
    EXPECT_EQ(cursor.current(), nullptr);
    EXPECT_EQ(cursor.getCount(), 2u);
    EXPECT_EQ(cursor.nextAnimationComponent(), nullptr);
    AssetComponentList none;
    EXPECT_EQ(AnimationComponentCursor(none).nextAnimationComponent(), nullptr);
}

TEST(AssetComponentTest, BaseDefaultsAskForNothing) {
    TypedComponent c(AssetComponent::COMPONENT_WEAPON_CONFIG);
    EXPECT_FALSE(c.needFrameMove());
    EXPECT_FALSE(c.needNotifyCollide());
    EXPECT_EQ(static_cast<int32_t>(c.getComponentType()), 11);
    struct Named : AssetComponentListener {
        const char* getComponentName() const override { return "HealthComponent"; }
        bool onCreateComponent(AssetInstance*, const ComponentParamList&, ByteReader&, uint32_t) override {
            return true;
        }
        bool onReleaseComponentsFromInstance(AssetInstance*) override { return true; }
        void onReleaseComponentsFromLevel() override {}
        void update(float) override {}
    } listener;
    EXPECT_TRUE(listener.answersTo("HealthComponent"));
    EXPECT_FALSE(listener.answersTo("HealthComponent2"));
    // The string is 17 characters long: the 15 of the name, a NUL and an "x". A comparison that
    // stopped at the NUL would wrongly accept it.
    EXPECT_FALSE(listener.answersTo(std::string("HealthComponent\0x", 17)));
    EXPECT_FALSE(listener.answersTo("healthcomponent"));
    EXPECT_EQ(listener.getVersion(), 0);
    AssetComponentListener::CustomParams custom;
    EXPECT_FALSE(listener.getCustomParams(nullptr, custom));
}

}  // namespace
