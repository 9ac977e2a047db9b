#include <gtest/gtest.h>

#include <string>

#include "Core/Renderer/MaterialConfig.h"
#include "Core/Renderer/MaterialManager.h"

namespace {

ref_ptr<MaterialConfig> material(const std::string& name, const std::string& effect = "e") {
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setMaterialName(name);
    m->setEffectName(effect);
    return m;
}

TEST(MaterialConfig, NamedKeysSetTheirFieldButFieldSettersLeaveTheMap) {
    MaterialConfig m;
    EXPECT_TRUE(m.isShareable());
    EXPECT_FALSE(m.isValid());
    m.setParam("rim", 0.5f);
    EXPECT_FLOAT_EQ(m.getRim(), 0.5f);
    m.setRim(0.7f);
    float value = -1;
    m.getParam("rim", value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    m.getParam("absent", value);
    EXPECT_FLOAT_EQ(value, 0.0f);
    m.setParam("flag", std::string("True"));
    EXPECT_FALSE(m.getBoolStringParam("flag"));
    m.setParam("flag", std::string("true"));
    EXPECT_TRUE(m.getBoolStringParam("flag"));
    EXPECT_FALSE(m.getBoolStringParam("missing"));
}

TEST(MaterialConfig, SetMaterialCopiesFieldsAndFromAnotherAlsoMapsAndNames) {
    MaterialConfig a, b;
    a.setMaterialName("a");
    a.setParam("glossiness", 3.0f);
    a.setParam("tex", std::string("x.dds"));
    b.setMaterial(&a);
    EXPECT_EQ(b.getMaterialName(), "a");
    EXPECT_FLOAT_EQ(b.getGlossiness(), 3.0f);
    EXPECT_EQ(b.numStringParams(), 1);
    b.clear();
    EXPECT_EQ(b.numFloatParams(), 0);
    EXPECT_TRUE(b.getMaterialName().empty());
    EXPECT_FLOAT_EQ(b.getGlossiness(), 3.0f);
}

TEST(MaterialManager, BaseNamesCutAtTheFirstVariantMarkAndLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"rock_01#2", "rock_01"},          {"Car_Paint_X_dirty", "car_paint"},   {"car_paint_x_v2", "car_paint"},
        {"models\\barrel.mcfg", "barrel"}, {"models\\barrel", "models\\barrel"}, {"Stone#3", "stone"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(MaterialManager::baseName(name), base) << name;
}

TEST(MaterialManager, RegisteredMaterialsAnswerByLowerCaseBaseName) {
    MaterialManager manager;
    manager.addMaterial(material("stone"));
    ref_ptr<MaterialConfig> first = manager.getMaterial("stone");
    EXPECT_EQ(manager.getMaterial("Stone#3").get(), first.get());
    manager.addMaterial(material("stone", "other"));
    EXPECT_EQ(manager.getEffectName("stone"), "e");
    manager.setMaterial("stone", material("stone", "other"));
    EXPECT_EQ(manager.getEffectName("stone"), "other");
}

TEST(MaterialManager, ClearForgetsTheRegistryButLeavesHeldMaterialsIntact) {
    MaterialManager manager;
    ref_ptr<MaterialConfig> held = material("wood");
    held->setParam("rim", 1.0f);
    manager.addMaterial(held);
    EXPECT_FALSE(manager.getMaterial("missing_mat"));
    manager.clear();
    std::vector<std::string> names;
    manager.getMaterialNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(held->getMaterialName(), "wood");
    EXPECT_EQ(held->numFloatParams(), 1);
    EXPECT_EQ(held->referenceCount(), 1);
}

TEST(MaterialManager, NamesThatLeaveTheMaterialFolderAreRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"stone", true},  {"models\\barrel", true}, {"..\\secret", false},  {"a/../b", false},      {"media:/x", false},
        {"C:\\x", false}, {"\\root", false},        {"/etc/passwd", false}, {"dots..inside", true},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(MaterialManager::isPlainName(name), plain) << name;
    MaterialManager manager;
    EXPECT_FALSE(manager.getMaterial("..\\..\\outside"));
}

TEST(MaterialManager, InvalidRequestsAreRecordedOncePerMeshAndMaterial) {
    MaterialManager manager;
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    // Off unless asked for.
    manager.logInvalidRequests_ = true;
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    manager.logInvalidMaterialRequest("steel", "plain");
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(manager.getInvalidRequests(), (std::vector<Pair>{{"truck", "steel"}, {"plain", "steel"}}));
}

}  // namespace
