// Asset instances for the component tests: a media folder with a cube model,
// physics, the resource engine, a mesh scene and an asset entity whose
// listeners each test chooses. Everything is undone on every exit path.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/src/AssetBase.h"
#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetDefinitionFile.h"
#include "Asset/src/AssetEntity.h"
#include "Asset/src/AssetInstance.h"
#include "Asset/src/AssetInstanceScene.h"
#include "Asset/src/ms3d/M3DScene.h"
#include "Asset/tests/MeshTestSupport.h"
#include "Core/FileIO/ResourceEngine.h"
#include "Core/Kernel/Thread.h"
#include "Core/Kernel/Win32ThreadOS.h"
#include "Core/Physic/PhysicEngine.h"
#include "Engine/CellObjectStreamer.h"
#include "ParticleModule/src/ParticleEffectType.h"
#include "ParticleModule/src/ParticleManager.h"
#include "ParticleModule/src/ParticleSystemEngine.h"
#include "TestSupport/LogCapture.h"

class ComponentFixture : public MeshFileFixture {
protected:
    void SetUp() override {
        MeshFileFixture::SetUp();
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        folder_.write("pmedia/physic/.keep", "");
        folder_.write("media/fx/.keep", "");
        folder_.write("media/assets/cube.obj", cubeObj());
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        physics_ = new PhysicEngine();
        ASSERT_TRUE(physics_->createScene("", ""));
        resources_ = new ResourceEngine();
        previous_particles_ = ParticleSystemEngine::instance_;
        particles_ = new ParticleSystemEngine();
        particles_->Init();
        ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
        effect->setLife(500);
        ASSERT_TRUE(effect->writeFile(IO_MEDIA_PREFIX + "fx/burst.pfx"));
        meshes_ = new M3DScene();
        streamer_ = new CellObjectStreamer();
        entity_ = new AssetEntity();
    }
    void TearDown() override {
        entity_ = nullptr;
        delete streamer_;
        meshes_ = nullptr;
        delete particles_;
        ParticleSystemEngine::instance_ = previous_particles_;
        delete resources_;
        delete physics_;
        Thread::setThreadOSInterface(previous_os_);
        MeshFileFixture::TearDown();
    }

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
    // A cube asset carrying one TYPE element, registered with the entity's base manager.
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
        EXPECT_TRUE(entity_->getAssetBaseManager()->loadAssetDefinition(d, false)) << name;
        return entity_->getAssetBaseManager()->getAssetBase(name);
    }
    ref_ptr<AssetInstance> place(const std::string& name, const matrix_t& pose) {
        AssetInstanceDesc desc;
        desc.pose_ = pose;
        desc.guid_ = name;
        return entity_->getDefaultInstanceScene()->createAssetInstance(name, {}, desc);
    }

    size_t autoUpdatedEffects() const { return particles_->getParticleLoader()->getRegisteredEffectCount(); }

    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    ResourceEngine* resources_ = nullptr;
    ParticleSystemEngine* particles_ = nullptr;
    ParticleSystemEngine* previous_particles_ = nullptr;
    ref_ptr<M3DScene> meshes_;
    CellObjectStreamer* streamer_ = nullptr;
    ref_ptr<AssetEntity> entity_;
};
