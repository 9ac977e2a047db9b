/*
 * Holds a scene of event nodes inside one node and merges it into one of the module's scenes while
 * it runs. The nodes come from the record itself or, when a path is set, from a scene file read at
 * the merge. loadAndAddScene loads, activates and merges them; onSceneEnd takes them out again.
 * While merged, the nodes are listed in two scenes, so reading a file or a record into the
 * container is refused until they are out.
 */
#include "Scene/NodeContainer.h"

#include <cstring>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {

// How many container records are being read inside one another on this thread.
thread_local int reading_depth = 0;

// Lowers the depth on every way out of the reader, refusals included. A copy would lower it twice,
// hence none is allowed.
struct ReadingDepthScope {
    ReadingDepthScope() { ++reading_depth; }
    ~ReadingDepthScope() { --reading_depth; }
    ReadingDepthScope(const ReadingDepthScope&) = delete;
    ReadingDepthScope& operator=(const ReadingDepthScope&) = delete;
};

// A NUL-terminated string of at most kMaxPathBytes; an unterminated or longer one is refused.
bool readPath(ByteReader& reader, std::string& out) {
    const uint32_t remaining = reader.getRemainingSize();
    // The extra byte is for the terminator. Looking for it first keeps readString from running
    // past the record or the length limit.
    const uint32_t limit = remaining < NodeContainer::kMaxPathBytes + 1 ? remaining : NodeContainer::kMaxPathBytes + 1;
    if (limit == 0 || !std::memchr(reader.getCurrentPtr(), 0, limit)) return false;
    return reader.readString(out);
}

std::string describe(const NodeContainer& node) { return "node container \"" + node.getName() + "\""; }

}  // namespace

NodeContainer::NodeContainer() : AbstractEvent(kTypeName) {}

NodeContainer::~NodeContainer() {
    // The entrance scene must not keep nodes that the embedded scene deletes next.
    if (isMerged()) onSceneEnd();
}

// A path with the media prefix and one without it give the same result, since the prefix is
// stripped, the rest checked and the prefix put back. An empty result means refused.
std::string NodeContainer::sceneFileStoragePath(const std::string& path) {
    std::string relative = path;
    if (relative.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) == 0) relative.erase(0, IO_MEDIA_PREFIX.size());
    if (relative.empty() || !IOEngine::isContainedRelativeName(relative)) return {};
    return IO_MEDIA_PREFIX + relative;
}

EventNodeScene* NodeContainer::moduleScene(EventModule::TriggerSceneState state) {
    EventModule* module = EventModule::getInstance();
    return module ? module->getScene(state) : nullptr;
}

bool NodeContainer::loadScene() {
    if (scene_loaded_) return true;
    if (isMerged()) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": its scene is merged; the file is not read again");
        return false;
    }
    const std::string file = sceneFileStoragePath(scene_file_path_);
    if (file.empty()) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file \"" + scene_file_path_ + "\" leaves the media");
        return false;
    }
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    // ByteReader takes a 32-bit size, so a larger file would be cut by the cast below.
    if (!io || io->readEntireFileBlocking(file, bytes) != IOSTATUS_OK || bytes.size() > UINT32_MAX) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file " + file + " cannot be read");
        return false;
    }
    node_container_.clear();
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    if (!node_container_.deserialize(reader)) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file " + file + " is refused");
        return false;
    }
    scene_loaded_ = true;
    return true;
}

bool NodeContainer::saveScene() {
    // A scene not read from its file has nothing to write back. This counts as success, so
    // onSerializeEvent keeps the path and the file stays untouched.
    if (!scene_loaded_ || scene_file_path_.empty()) return true;
    const std::string file = sceneFileStoragePath(scene_file_path_);
    IOEngine* io = IOEngine::getInstance();
    if (file.empty() || !io) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file \"" + scene_file_path_ + "\" is not written");
        return false;
    }
    ByteWriter writer;
    writer.enableEndianSwap(true);
    node_container_.serialize(writer);
    if (io->writeEntireFileBlocking(file, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file " + file + " cannot be written");
        return false;
    }
    scene_loaded_ = false;
    return true;
}

void NodeContainer::loadAndAddScene(bool takeOver) {
    EventNodeScene* entrance = moduleScene(entrance_scene_);
    if (!entrance) return;
    // A second merge would list the nodes twice in the entrance scene, which deletes them twice.
    if (isMerged()) {
        LOG_WARNING(Log::GAMEPLAY, describe(*this) + ": its scene is merged already");
        return;
    }
    if (entrance == getScene()) {
        LOG_ERROR(Log::GAMEPLAY, describe(*this) + ": its entrance scene is the scene it is in; nothing is merged");
        return;
    }
    // After a failed load the path is dropped and the container counts as an embedded one: the
    // merge goes on with what it holds, onSceneEnd keeps its nodes and onSerializeEvent writes
    // them into the record.
    if (!scene_file_path_.empty() && !loadScene()) scene_file_path_.clear();
    for (AbstractEventNode* node : node_container_.getNodesAll()) node->setActive(node->getInitialActive(), {});
    entrance->addScene(&node_container_, takeOver);
    node_container_.setSceneActive(true);
    // Remembered apart from entrance_scene_, so that onSceneEnd takes the nodes out of the scene
    // they went into.
    merged_into_ = entrance_scene_;
}

// The order matters: the nodes end their scene while still merged, then leave the entrance scene,
// and only then may clear() delete them. Nodes from a file are dropped, to be read again at the
// next merge; embedded ones stay, having no other source.
void NodeContainer::onSceneEnd() {
    EventNodeScene* entrance = moduleScene(merged_into_);
    if (!isMerged() || !entrance) return;
    for (AbstractEventNode* node : node_container_.getNodesAll()) node->sceneEnd();
    entrance->extractScene(&node_container_);
    if (!scene_file_path_.empty()) node_container_.clear();
    node_container_.setSceneActive(false);
    scene_loaded_ = false;
}

bool NodeContainer::onSerializeEvent(ByteWriter& writer) {
    if (!scene_file_path_.empty() && !saveScene()) {
        LOG_WARNING(Log::LOADING, describe(*this) + ": its scene is kept in the record instead");
        scene_file_path_.clear();
    }
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(scene_file_path_);
    if (scene_file_path_.empty()) {
        node_container_.serialize(writer);
    } else if (isMerged()) {
        // The merged nodes stay where they are until the scene ends; the record holds no scene all the same.
        EventNodeScene empty;
        empty.setSceneName(node_container_.getSceneName());
        empty.serialize(writer);
    } else {
        // The nodes are in the file by now or were never read, so they are dropped and the record
        // carries the emptied scene. scene_loaded_ is false here, so the next loadScene reads them
        // back.
        node_container_.clear();
        node_container_.serialize(writer);
    }
    return true;
}

bool NodeContainer::onDeserializeEvent(ByteReader& reader) {
    if (!reader.checkHeader(kRecordName) || !reader.autoEndianSwap()) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": not an \"EVT_NCONT_ID\" record");
        return false;
    }
    int32_t version = 0;
    if (!reader.readInt(version) || (version != 1 && version != kRecordVersion)) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": a record of version " + std::to_string(version) +
                                    " is not read (versions 1 and 2 are)");
        return false;
    }
    std::string path;
    // Version 1 has no path, which leaves it empty and the scene embedded.
    if (version >= 2 && !readPath(reader, path)) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file path is cut short or too long");
        return false;
    }
    if (!path.empty() && sceneFileStoragePath(path).empty()) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": the scene file \"" + path + "\" leaves the media");
        return false;
    }
    if (isMerged()) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": its scene is merged; the record is not read into it");
        return false;
    }
    // Reading the embedded scene can meet further containers and so enter this method again.
    // Tested before the depth is raised, a limit of 3 would admit depths 0, 1 and 2.
    if (reading_depth >= kMaxNestingDepth) {
        LOG_ERROR(Log::LOADING,
                  describe(*this) + ": containers nest deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        return false;
    }
    ReadingDepthScope depth;
    // The refusals above leave the container untouched; from here on the old scene is gone, even
    // if the new one is refused. The path is taken over only on success.
    node_container_.clear();
    scene_loaded_ = false;
    if (!node_container_.deserialize(reader)) {
        LOG_ERROR(Log::LOADING, describe(*this) + ": its embedded scene is refused");
        return false;
    }
    scene_file_path_ = path;
    if (!scene_file_path_.empty()) {
        setName(node_container_.getSceneName());
        EventModule* module = EventModule::getInstance();
        IOEngine* io = IOEngine::getInstance();
        if (module && module->logResourcesEnabled() && io)
            io->logExternalFileAccess(sceneFileStoragePath(scene_file_path_));
    }
    return true;
}
