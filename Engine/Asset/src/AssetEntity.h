// The engine module of the asset system: it owns the asset base manager and
// the component listeners, gives the listeners their share of each frame
// and relays the loading and changing of asset bases to them. The most
// recently constructed entity is reachable through getInstance.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"

class AssetBase;
class AssetBaseManager;
class AssetInstance;
class AssetInstanceScene;
struct AssetInstanceDesc;

class AssetEntity : public AbstractEntity {
public:
    static constexpr ERenderStage kRenderStage = 5;

    AssetEntity();
    AssetEntity(const AssetEntity&) = delete;
    AssetEntity& operator=(const AssetEntity&) = delete;

    static AssetEntity* getInstance() { return this_; }

    AbstractEntity* Clone() override { return new AssetEntity(); }
    const char* GetType() override { return "AssetEntity"; }
    bool compareType(const std::type_info& type) override { return type == typeid(*this); }
    void Init(const char* argument) override { (void)argument; }
    void Render() override;
    void FrameMove(const FrameContext& frame) override;
    void UpdateFromCamera(const AbstractCamera* camera) override { (void)camera; }

    ref_ptr<AssetBaseManager> getAssetBaseManager() const;
    ref_ptr<AssetBaseManager> getBaseManager() const { return getAssetBaseManager(); }

    // The first listener whose component name equals the name exactly.
    ref_ptr<AssetComponentListener> getComponentListener(const std::string& name) const;
    const std::vector<ref_ptr<AssetComponentListener>>& getComponentListeners() const { return listeners_; }

    AssetInstanceScene* getDefaultInstanceScene() const { return default_scene_; }

    void onAssetBaseLoaded(AssetBase* base);
    void onAssetBaseChanged(AssetBase* base);
    // False when a listener refused to create its component; the others still run.
    bool onInstanceLoaded(AssetInstanceScene* scene, AssetInstance* instance, const AssetInstanceDesc& desc,
                          const std::vector<unsigned int>& versions);
    bool onInstanceUnLoaded(AssetInstanceScene* scene, AssetInstance* instance);
    void onSceneUnloaded(AssetInstanceScene* scene);

    // The first listener whose run-time class is exactly T, or null.
    template <typename T>
    T* getComponent() const {
        for (const ref_ptr<AssetComponentListener>& l : listeners_)
            if (typeid(*l) == typeid(T)) return static_cast<T*>(l.get());
        return nullptr;
    }
    // Adds a default-constructed T unless one is listed.
    template <typename T>
    void ensureComponent() {
        if (!getComponent<T>()) listeners_.push_back(ref_ptr<AssetComponentListener>(new T()));
    }

protected:
    ~AssetEntity() override;

private:
    static inline AssetEntity* this_ = nullptr;

    ref_ptr<AssetBaseManager> base_manager_;
    AssetInstanceScene* default_scene_ = nullptr;
    std::vector<ref_ptr<AssetComponentListener>> listeners_;
};
