// A headless engine over a fresh media folder holding a cube model and a
// small particle effect, with a physics scene, a particle engine, a mesh
// scene and an asset entity carrying the extension layer's listeners.
// Definitions are either written as XML, with component elements given as
// (name, options) pairs, or registered in memory as a cube carrying one TYPE
// element; instances are placed in the default asset scene. Everything is
// undone on every exit path.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "Physic/PhysicEngine.h"
#include "KorvaneFixture.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"

class ComponentFixture : public KorvaneEngineTest {
protected:
    using Options = std::vector<std::pair<std::string, std::string>>;
    struct Element {
        std::string name;
        Options options;
    };

    void SetUp() override {
        KorvaneEngineTest::SetUp();
        std::filesystem::create_directories(folder_.root() / "pmedia" / "physic");
        writeMedia("assets/cube.obj", cubeObj());
        writeMedia("fx/.keep", "");
        GameEngine* engine = startEngine();
        ASSERT_NE(engine->getPhysicEngine(), nullptr);
        ASSERT_TRUE(engine->getPhysicEngine()->createScene("", ""));
        // The game's particle engine serves when the engine made one; a test makes its own only where none exists.
        if (!ParticleSystemEngine::instance_) {
            owned_particles_ = new ParticleSystemEngine();
            owned_particles_->Init();
        }
        particles_ = ParticleSystemEngine::instance_;
        ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
        effect->setLife(500);
        ASSERT_TRUE(effect->writeFile(IO_MEDIA_PREFIX + "fx/burst.pfx"));
        meshes_ = new M3DScene();
        engine->addEntityIfMissing<AssetEntity>("AssetEntity");
        assets_ = engine->getEntityAs<AssetEntity>("AssetEntity");
        ASSERT_TRUE(assets_);
        Korvane::registerAssetListener();
    }
    void TearDown() override {
        assets_ = nullptr;
        meshes_ = nullptr;
        // An engine that ends hands the instance to the one left, if any.
        delete owned_particles_;
        owned_particles_ = nullptr;
        particles_ = nullptr;
        KorvaneEngineTest::TearDown();
    }

    // Writes the definition, with any further XML of its own, and loads it; the path is the key of its instances.
    void define(const std::string& path, const std::vector<Element>& elements, const std::string& more = "") {
        std::string xml = "<Entity>\n" + more;
        for (const Element& element : elements) {
            xml += "<TYPE name=\"" + element.name + "\">\n";
            for (const auto& [key, value] : element.options)
                xml += "<OPTION name=\"" + key + "\" value=\"" + value + "\"/>\n";
            xml += "</TYPE>\n";
        }
        writeMedia(path, xml + "</Entity>\n");
        ASSERT_TRUE(assets_->getAssetBaseManager()->loadAssetDefinition("media:/" + path, false)) << path;
    }
    // A cube asset carrying one TYPE element (none for an empty type name), registered with the base manager.
    // Each named particle system plays "fx/burst.pfx".
    ref_ptr<AssetBase> registerCube(const std::string& name, const std::string& typeName,
                                    const ComponentParamList& params, bool withPhysic = false,
                                    const std::vector<std::string>& effects = {}) {
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        d->setFileName(name);
        AssetDefinitionFileElementM3D model;
        model.model_path_ = "assets/cube.obj";
        d->setM3DElements({model});
        if (withPhysic) {
            AssetDefinitionFileElementPhysicFile file;
            file.name_ = "assets/cube.obj";
            AssetDefinitionFileElementSimplePhysic physic;
            physic.files_.push_back(file);
            physic.dynamic_ = true;
            d->setSimplePhysicElements({physic});
        }
        std::vector<AssetDefinitionFileElementParticlesSystem> systems;
        for (const std::string& effectName : effects) {
            AssetDefinitionFileElementParticlesSystem system;
            system.name_ = effectName;
            system.path_ = "fx/burst.pfx";
            systems.push_back(system);
        }
        d->setParticleSystemElements(systems);
        if (!typeName.empty()) {
            AssetDefinitionFileTypeElement type(typeName);
            type.getParams() = params;
            d->setTypes({type});
        }
        EXPECT_TRUE(assets_->getAssetBaseManager()->loadAssetDefinition(d, false)) << name;
        return assets_->getAssetBaseManager()->getAssetBase(name);
    }
    ref_ptr<AssetInstance> place(const std::string& path, const Point3D& at, AssetInstanceScene* scene = nullptr) {
        AssetInstanceDesc desc;
        desc.guid_ = path + "-" + std::to_string(++placed_);
        desc.pose_.setTrans(at);
        return (scene ? scene : assets_->getDefaultInstanceScene())->createAssetInstance(path, {}, desc);
    }
    ref_ptr<AssetInstance> place(const std::string& name, const matrix_t& pose) {
        AssetInstanceDesc desc;
        desc.pose_ = pose;
        desc.guid_ = name;
        return assets_->getDefaultInstanceScene()->createAssetInstance(name, {}, desc);
    }
    template <typename T>
    T* listener() const {
        return assets_->getComponent<T>();
    }
    size_t autoUpdatedEffects() const { return particles_->getParticleLoader()->getRegisteredEffectCount(); }

    // A closed cube of side 2 about the origin.
    static std::string cubeObj() {
        std::string obj;
        for (int i = 0; i < 8; ++i)
            obj += std::string("v ") + ((i & 1) ? "1" : "-1") + ((i & 2) ? " 1" : " -1") + ((i & 4) ? " 1\n" : " -1\n");
        return obj +
               "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\nf 2 4 6\n"
               "f 4 8 6\n";
    }
    static matrix_t at(float x, float y, float z) {
        matrix_t m;
        m.setTrans(x, y, z);
        return m;
    }

    ref_ptr<AssetEntity> assets_;
    ParticleSystemEngine* particles_ = nullptr;
    ParticleSystemEngine* owned_particles_ = nullptr;
    ref_ptr<M3DScene> meshes_;
    int placed_ = 0;
};
