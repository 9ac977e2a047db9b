/*
 * Turns node files into a table of bases keyed by path, and bases into trees of instances. Loading
 * follows the placed names of each base depth first and fills the table; instancing walks the same
 * definitions later and uses only what the table holds, so a file has to be loaded before it can
 * be placed. Paths are compared as plain text, so both steps need the same spelling. Depth limits,
 * a check for cycles and an instance count keep either walk finite.
 */
#include "Scene/EntityNodeManager.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"

namespace {
// The first entry with the key wins. A missing key gives an empty text, from which the two readers
// below take nothing, so their target keeps its value.
std::string lookup(const EntityNodeBase::ParameterList& parameters, const std::string& key) {
    for (const auto& [name, value] : parameters) {
        if (name == key) return value;
    }
    return std::string();
}

// Seven items: a word, x, a word, y, a word, z, a word; a read that fails leaves that value and the later ones.
void readPoint(const std::string& text, Point3D& point) {
    // Items are split at white space: "a 1 b 2 c 3 d" gives (1, 2, 3), and "a 1 b" sets x alone.
    // The classic locale keeps the decimal point a dot whatever the program's locale is.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string word;
    in >> word;
    float* values[3] = {&point.x, &point.y, &point.z};
    for (float* value : values) {
        // A failed extraction can store 0 in its target, so the value passes through a local and
        // the caller's default survives.
        float read = 0.0f;
        if (!(in >> read)) return;
        *value = read;
        if (!(in >> word)) return;
    }
}

void readFloat(const std::string& text, float& value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float read = 0.0f;
    if (in >> read) value = read;
}
}  // namespace

EntityNodeManager::EntityNodeManager(ResourceEngine* resources)
    : loader_(new EntityNodeResourceLoader()), resources_(resources) {
    if (!resources_ || !resources_->addLoader(loader_.get())) {
        LOG_ERROR(Log::NO_NAME, "the scene loader has no resource engine to join; no scene file can load");
    }
}

EntityNodeManager::~EntityNodeManager() {
    loader_ = nullptr;
    bases_.clear();
}

bool EntityNodeManager::registerReader(const ref_ptr<AbstractEntityNodeBaseReader>& reader) {
    return loader_->addReader(reader);
}

ref_ptr<EntityNodeBase> EntityNodeManager::getBase(const std::string& path) const {
    auto it = bases_.find(path);
    return it == bases_.end() ? ref_ptr<EntityNodeBase>() : it->second;
}

bool EntityNodeManager::isPlacedNameAllowed(const std::string& name) {
    // The empty name reads as "media:/", which is never loaded.
    return IOEngine::isContainedRelativeName(name);
}

bool EntityNodeManager::childPath(const EntityNodeBase::ParameterList& definition, const std::string& placedIn,
                                  std::string& path) {
    const std::string name = lookup(definition, "name");
    if (!isPlacedNameAllowed(name)) {
        LOG_ERROR(Log::NO_NAME,
                  "the placed file \"" + name + "\" in " + placedIn + " leaves the media storage; it is skipped");
        return false;
    }
    // The result is the key under which the placed file is loaded and later looked up; on refusal
    // the caller's path is left untouched.
    path = IO_MEDIA_PREFIX + name;
    return true;
}

bool EntityNodeManager::loadSceneFile(const std::string& path, bool recursive) {
    return loadBranch(path, recursive, 1);
}

// Depth counts files from 1 at the top, so in a chain of 33 files the first 32 load and the last
// is logged and left out. A path already in the table returns false at once, without visiting what
// it places.
bool EntityNodeManager::loadBranch(const std::string& path, bool recursive, int depth) {
    if (bases_.count(path)) return false;
    if (!resources_) return false;
    ref_ptr<EntityNodeBase> base = resources_->loadAs<EntityNodeBase>(path, false);
    if (!base) return false;
    // Entered before the children are visited: when A places B and B places A, the second A is
    // found here and the recursion ends.
    bases_[path] = base;
    if (recursive) {
        // A copy: loading the children may not change this base, but the table grows meanwhile.
        const std::vector<EntityNodeBase::ParameterList> definitions = base->getInstanceDefinitions();
        for (const EntityNodeBase::ParameterList& definition : definitions) {
            std::string child;
            if (!childPath(definition, path, child) || bases_.count(child)) continue;
            // A long chain of files each placing the next would otherwise use up the stack; nothing
            // deeper could be instanced anyway.
            if (depth >= kMaxInstanceDepth) {
                LOG_ERROR(Log::NO_NAME, "loading " + child + ", placed in " + path + ", goes deeper than " +
                                            std::to_string(kMaxInstanceDepth) + " levels; it is not loaded");
                continue;
            }
            loadBranch(child, true, depth + 1);
        }
    }
    return true;
}

// Fields whose text is missing or unreadable keep what the caller put in, so a fresh
// NodeOrientation supplies zeros.
void EntityNodeManager::fillOrientation(const EntityNodeBase::ParameterList& parameters, NodeOrientation& o) {
    readPoint(lookup(parameters, "position"), o.position);
    readPoint(lookup(parameters, "pivot"), o.pivot);
    readFloat(lookup(parameters, "pitch"), o.pitch);
    readFloat(lookup(parameters, "yaw"), o.yaw);
    readFloat(lookup(parameters, "roll"), o.roll);
}

ref_ptr<EntityNodeInstance> EntityNodeManager::createInstance(const std::string& path, const matrix_t* pose,
                                                              const EntityNodeBase::ParameterList* parameters,
                                                              const ref_ptr<EntityNodeInstance>& parent) {
    // The state lives for one call, so the limit counts per tree, and passing it is logged once
    // here instead of at each refused instance.
    InstancingState state;
    ref_ptr<EntityNodeInstance> instance = instanceBranch(path, pose, parameters, parent, state);
    if (state.capped) {
        LOG_ERROR(Log::NO_NAME, "the scene " + path + " places more than " + std::to_string(kMaxInstancesPerScene) +
                                    " instances; the rest are not made");
    }
    return instance;
}

ref_ptr<EntityNodeInstance> EntityNodeManager::instanceBranch(const std::string& path, const matrix_t* pose,
                                                              const EntityNodeBase::ParameterList* parameters,
                                                              const ref_ptr<EntityNodeInstance>& parent,
                                                              InstancingState& state) {
    auto it = bases_.find(path);
    // A placed file that never loaded simply yields no instance; its siblings are still built.
    if (it == bases_.end()) return ref_ptr<EntityNodeInstance>();
    // Tested before anything is made: instance 100000 is still built, and the next attempt sets
    // the flag.
    if (state.made >= kMaxInstancesPerScene) {
        state.capped = true;
        return ref_ptr<EntityNodeInstance>();
    }
    matrix_t zero;
    // Without a pose the base receives a matrix of zeros, not an identity. Under a parent the pose
    // is replaced just below.
    std::fill(std::begin(zero.m), std::end(zero.m), 0.0f);
    ref_ptr<EntityNodeInstance> instance = it->second->createInstance(pose ? *pose : zero, parameters, parent.get());
    if (!instance) return instance;
    ++state.made;
    if (parent) {
        parent->addChildInstance(instance);
        // The defaults apply when no parameters are given, which sets the instance on its parent's
        // pose.
        NodeOrientation orientation;
        if (parameters) fillOrientation(*parameters, orientation);
        instance->setLocalNodeOrientation(orientation);
    }
    std::vector<std::string>& branch = state.branch;
    // The branch length is the current depth, 1 for the top instance, so nothing is placed below
    // the 32nd level. Each push needs its pop further down, or siblings would look like ancestors
    // and be refused.
    branch.push_back(path);
    const std::vector<EntityNodeBase::ParameterList> definitions = it->second->getInstanceDefinitions();
    for (const EntityNodeBase::ParameterList& definition : definitions) {
        std::string child;
        if (!childPath(definition, path, child)) continue;
        // A scene placing itself, directly or through others, would never end.
        if (std::find(branch.begin(), branch.end(), child) != branch.end()) {
            LOG_ERROR(Log::NO_NAME, "the scene " + child + " places itself below " + path + "; that branch stops");
            continue;
        }
        if (static_cast<int>(branch.size()) >= kMaxInstanceDepth) {
            LOG_ERROR(Log::NO_NAME, "placing " + child + " below " + path + " goes deeper than " +
                                        std::to_string(kMaxInstanceDepth) + " levels; that branch stops");
            continue;
        }
        if (state.capped) break;
        // The definition that named the child is also its parameter list, so its position and
        // angles come from the same entry.
        instanceBranch(child, &instance->getGlobalPose(), &definition, instance, state);
    }
    branch.pop_back();
    // Runs after the loop, so the children are attached and initialised before their parent. A
    // tree cut short by the limit still gets here for every instance made.
    instance->init();
    return instance;
}
