// Loads node files with everything they place, keeps the loaded bases by
// path and builds instance trees from them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/EntityNodeBase.h"
#include "Scene/EntityNodeResourceLoader.h"

class ResourceEngine;

class EntityNodeManager {
public:
    // Instancing and recursive loading go no deeper than this below the file asked for.
    static constexpr int kMaxInstanceDepth = 32;
    // One createInstance call makes no more instances than this: files that each place the next
    // several times grow exponentially.
    static constexpr size_t kMaxInstancesPerScene = 100000;

    // Registers its loader with the resource engine given.
    explicit EntityNodeManager(ResourceEngine* resources);
    ~EntityNodeManager();
    EntityNodeManager(const EntityNodeManager&) = delete;
    EntityNodeManager& operator=(const EntityNodeManager&) = delete;

    // False when the path is loaded already or gives no node base. With the flag set every file the
    // definitions place is loaded too (their results do not matter).
    bool loadSceneFile(const std::string& path, bool recursive);
    // An instance tree of a loaded base, or null.
    ref_ptr<EntityNodeInstance> createInstance(
        const std::string& path, const matrix_t* pose = nullptr,
        const EntityNodeBase::ParameterList* parameters = nullptr,
        const ref_ptr<EntityNodeInstance>& parent = ref_ptr<EntityNodeInstance>());
    bool registerReader(const ref_ptr<AbstractEntityNodeBaseReader>& reader);

    ref_ptr<EntityNodeBase> getBase(const std::string& path) const;
    size_t size() const { return bases_.size(); }
    // Drops every loaded node base; instances made from them keep theirs.
    void clear() { bases_.clear(); }

    // An INSTANCE name is a path below the media storage: no "..", prefix, drive or absolute path.
    static bool isPlacedNameAllowed(const std::string& name);
    static void fillOrientation(const EntityNodeBase::ParameterList& parameters, NodeOrientation& orientation);

private:
    // What one createInstance call has made so far.
    struct InstancingState {
        std::vector<std::string> branch;  // paths from the top instance down to the current one
        size_t made = 0;
        bool capped = false;
    };

    bool loadBranch(const std::string& path, bool recursive, int depth);
    ref_ptr<EntityNodeInstance> instanceBranch(const std::string& path, const matrix_t* pose,
                                               const EntityNodeBase::ParameterList* parameters,
                                               const ref_ptr<EntityNodeInstance>& parent, InstancingState& state);
    static bool childPath(const EntityNodeBase::ParameterList& definition, const std::string& placedIn,
                          std::string& path);

    std::map<std::string, ref_ptr<EntityNodeBase>> bases_;
    ref_ptr<EntityNodeResourceLoader> loader_;
    ResourceEngine* resources_;
};
