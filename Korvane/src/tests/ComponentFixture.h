// A headless engine with an asset entity carrying the extension layer's
// listeners, and definitions written into the fresh media folder whose
// component elements are given as (name, options) pairs; instances are
// placed in the default asset scene.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetEntity.h"
#include "Asset/src/AssetInstance.h"
#include "Asset/src/AssetInstanceScene.h"
#include "KorvaneFixture.h"

class ComponentEngineTest : public KorvaneEngineTest {
protected:
    using Options = std::vector<std::pair<std::string, std::string>>;
    struct Element {
        std::string name;
        Options options;
    };

    void SetUp() override {
        KorvaneEngineTest::SetUp();
        startEngine();
        engineAccess().addEntityOfType<AssetEntity>("AssetEntity");
        assets_ = engineAccess().getEntityAs<AssetEntity>("AssetEntity");
        ASSERT_TRUE(assets_);
        Korvane::registerAssetListener();
    }
    void TearDown() override {
        assets_ = nullptr;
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
    ref_ptr<AssetInstance> place(const std::string& path, const Point3D& at, AssetInstanceScene* scene = nullptr) {
        AssetInstanceDesc desc;
        desc.guid_ = path + "-" + std::to_string(++placed_);
        desc.pose_.setTrans(at);
        return (scene ? scene : assets_->getDefaultInstanceScene())->createAssetInstance(path, {}, desc);
    }
    template <typename T>
    T* listener() const {
        return assets_->getComponent<T>();
    }

    ref_ptr<AssetEntity> assets_;
    int placed_ = 0;
};
