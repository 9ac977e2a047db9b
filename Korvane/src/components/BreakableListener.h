// Makes assets whose definition carries a "Breakable" type element shatter
// into pieces: one splitter per asset type, one breakable object per
// instance. Releasing the level's components stands every breakable up again
// and puts every piece back into its pool.
#pragma once

#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/ref_ptr.h"

class BreakableObject;
class SplitterBase;

class BreakableListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "Breakable";

    BreakableListener();
    BreakableListener(const BreakableListener&) = delete;
    BreakableListener& operator=(const BreakableListener&) = delete;

    // The live listener, which breakable objects ask for their splitter; null when none lives.
    static BreakableListener* getInstance() { return instance_; }

    const char* getComponentName() const override { return kComponentName; }
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override;
    // Replaces the type's splitter (and its pieces) in place; a type without one is left alone.
    void onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) override;
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // Drops the instance's breakable, from the list and from every pool entry it owns; false when there is none.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override { (void)frameTimeMs; }

    // Null for a null base or a type without a splitter.
    ref_ptr<SplitterBase> findSplitter(const AssetBase* base) const;
    ref_ptr<SplitterBase> findSplitter(const AssetInstance* instance) const;
    void restoreBreakables();

    const std::vector<ref_ptr<SplitterBase>>& getSplitters() const { return splitters_; }
    const std::vector<ref_ptr<BreakableObject>>& getBreakables() const { return breakables_; }

protected:
    ~BreakableListener() override;

private:
    static inline BreakableListener* instance_ = nullptr;

    std::vector<ref_ptr<SplitterBase>> splitters_;
    std::vector<ref_ptr<BreakableObject>> breakables_;
};
