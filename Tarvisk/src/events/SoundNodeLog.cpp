/*
 * Watches the level's scene once per update and logs only differences from the previous update.
 * updateManager finds the scene, observe compares the music state, and observeNodes walks the
 * nodes, going down into containers. The last known states live in active_ and recordings_, which
 * are emptied at both ends of a scene. For recordings it also acts: a recorder that has stopped is
 * switched to dumping, and its file is looked for once it is idle again.
 */
#include "Tarvisk/events/SoundNodeLog.h"

#include <cstdio>

#include "Audio/JukeboxPlayer.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"

namespace {
// Told apart by their type names first: a name compared costs less than the casts each node would take, every
// frame.
bool isSoundNode(const std::string& type) {
    return type == SoundEvent::kTypeName || type == JukeboxTrackEvent::kTypeName ||
           type == JukeboxActionEvent::kTypeName;
}
}  // namespace

void SoundNodeLog::say(const std::string& what) const {
    const GameEngine* engine = GameEngine::getGameEngine();
    char stamp[64];
    // Without an engine the frame is given as 0, so lines can still be logged.
    std::snprintf(stamp, sizeof stamp, "frame %u at %.3f s: ", engine ? engine->getCurrentFrame() : 0u,
                  sound::SoundTools::soundSeconds());
    LOG_INFO(Log::GAMEPLAY, std::string(kLogPrefix) + stamp + what);
}

// The player's actuator and the dump path are used here, so both should be set before the scene
// begins; a path set later does not reach the manager until the next scene.
void SoundNodeLog::onSceneBegin(const std::string&) {
    running_ = true;
    music_playing_ = false;
    // The states start afresh, so whatever is already active in the new scene is logged as a
    // start.
    active_.clear();
    recordings_.clear();
    if (player_actuator_ >= 0) say("the player's car is actuator " + std::to_string(player_actuator_));
    // The recordings go to the user data, never into the media.
    EventModule* module = EventModule::getInstance();
    // A missing module, or a scene type without this manager, just leaves the dump path unset.
    if (auto* manager = dynamic_cast<RecActuatorNodeManager*>(
            module ? module->getNodeManager(RecActuatorNodeManager::kTypeName) : nullptr))
        manager->setDumpPath(dump_path_.empty() ? std::string(IO_USERDATA_PREFIX) + kDumpFolder : dump_path_);
}

void SoundNodeLog::onSceneEnd(const std::string&) {
    running_ = false;
    // The keys hold scene addresses; left in place, they could match a new scene that happens to
    // get the same address.
    active_.clear();
    recordings_.clear();
}

void SoundNodeLog::updateManager(const float&, const std::vector<TriggerActuatorHolder*>&) {
    // Between scenes nothing is observed, which keeps the cleared states empty.
    if (!running_) return;
    EventModule* module = EventModule::getInstance();
    if (const EventNodeScene* level = module ? module->getScene(EventModule::SCENE_LEVEL) : nullptr) observe(*level);
}

void SoundNodeLog::observe(const EventNodeScene& scene) {
    observeNodes(scene);
    sound::JukeboxPlayer* player = jukebox_events::player();
    // A missing player counts as silence, so music that was playing is then logged as stopped.
    const bool playing = player && player->isTrackPlaying();
    // Only a change between playing and silent gives a line; the track's name is not compared.
    if (playing == music_playing_) return;
    music_playing_ = playing;
    say(playing ? "music plays " + player->getCurrentTrackName() + " of the gameplay playlist" : "music stops");
}

void SoundNodeLog::observeNodes(const EventNodeScene& scene) {
    for (AbstractEventNode* node : scene.getNodesAll()) {
        if (!node) continue;
        const std::string& type = node->getTypeName();
        // A level's containers hold their nodes in scenes of their own.
        if (type == NodeContainer::kTypeName) {
            // The recursion passes the container's own scene, which becomes part of the key: node
            // 0 in the level and node 0 in a container stay separate.
            if (auto* container = dynamic_cast<NodeContainer*>(node)) observeNodes(container->getNodeContainer());
            continue;
        }
        if (isSoundNode(type)) {
            const bool now = node->isActive();
            // A node seen for the first time is entered as inactive. If it is inactive it gives no
            // line; if it is already active it counts as a start.
            const auto [it, fresh] = active_.emplace(std::make_pair(&scene, node->getID()), false);
            if (it->second == now && !(fresh && now)) continue;
            if (!fresh || now) say(node->getName() + (now ? " starts" : " stops"));
            it->second = now;
            continue;
        }
        auto* lap = type == RecActuatorNode::kTypeName ? dynamic_cast<RecActuatorNode*>(node) : nullptr;
        if (!lap) continue;
        for (const RecActuatorNode::Entry& entry : lap->getEntries()) {
            objectRecordingBase* recorder = entry.recorder.get();
            if (!recorder) continue;
            const objectRecordingBase::RecorderStatus status = recorder->getCurrentStatus();
            // Recordings are keyed by object id and start out as idle, so one that is already
            // recording when first seen is still logged as starting.
            const auto [it, fresh] = recordings_.emplace(entry.object_id, objectRecordingBase::REC_IDLE);
            const objectRecordingBase::RecorderStatus was = it->second;
            // Stored before the comparisons below, which use the copy in was; the dump branch
            // overwrites it again.
            it->second = status;
            if (status == was && !fresh) continue;
            // The test for 0 or more keeps an entry whose actuator is -1 from matching when no
            // player car is set.
            const std::string whose =
                entry.actuator_id == player_actuator_ && player_actuator_ >= 0 ? " (the player's car)" : "";
            if (status == objectRecordingBase::REC_RECORDING) {
                say("recording " + entry.object_id + whose + " starts");
            } else if (status == objectRecordingBase::REC_IDLE && was == objectRecordingBase::REC_RECORDING) {
                const auto& samples = recorder->getBuffers();
                char line[96];
                // The length is the first value of the last sample, and 0 when nothing was
                // sampled.
                std::snprintf(line, sizeof line, " stops with %zu samples over %.2f s", samples.size(),
                              samples.empty() ? 0.0 : static_cast<double>(samples.back().first));
                say("recording " + entry.object_id + whose + line);
                // Written at its manager's next step.
                recorder->setCurrentStatus(objectRecordingBase::REC_DUMP);
                // Remembered as dumping because this code has just set it so; the next change to
                // idle then means the dump is over, not that a recording stopped.
                it->second = objectRecordingBase::REC_DUMP;
            } else if (status == objectRecordingBase::REC_IDLE && was == objectRecordingBase::REC_DUMP) {
                // The manager's path is preferred, as that is where it was told to write; the
                // log's own path stands in when the node has no manager.
                const std::string path = (lap->getManager() ? lap->getManager()->getDumpPath() : dump_path_) +
                                         ObjectDataRecorderMngr::fileNameOf(entry.object_id);
                IOEngine* io = IOEngine::getInstance();
                // Idle alone doesn't prove a file was written, so its presence decides between the
                // log line and the error.
                if (io && io->doesFileExist(path))
                    say("recording " + entry.object_id + whose + " dumped to " + path);
                else
                    LOG_ERROR(Log::GAMEPLAY, std::string(kLogPrefix) + "the recording " + entry.object_id +
                                                 " was not written to " + path);
            }
        }
    }
}
