// Records time-stamped samples of named objects and plays them back at any
// time by blending the samples around it. Whoever records owns the manager.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "EngineCore/ReplayDataChunk.h"

class ReplayManager {
public:
    typedef std::list<ref_ptr<ReplayDataChunk>> ChunkQueue;

    ReplayManager() = default;
    ReplayManager(const ReplayManager&) = default;
    ReplayManager& operator=(const ReplayManager&) = default;

    // -1 when the name is already registered (no identifier is used up then).
    int registerID(const std::string& name);
    int getID(const std::string& name) const;
    std::string getNameFromID(int id) const;
    void unregisterID(const std::string& name);
    void unregisterID(int id);

    // Chunks of one identifier are queued in ascending time.
    void queueReplayData(ReplayDataChunk* chunk, int id);
    ref_ptr<ReplayDataChunk> getReplayData(float time, int id) const;
    // time <= 0 drops the queue; otherwise drops every chunk from the first one at or after the time.
    void clearReplayData(int id, float time);
    // Negative: no limit.
    void setMaxReplayLength(float length);
    float getMaxReplayLength() const { return max_replay_length_; }
    // Null when the identifier has no queue.
    const ChunkQueue* getQueue(int id) const;

private:
    static unsigned getIndexFromTimeStamp(const ChunkQueue& queue, float time);
    static std::vector<ReplayDataChunk*> getSurroundingFourChunks(const ChunkQueue& queue, float time);
    static std::vector<ReplayDataChunk*> getSurroundingFourChunks(const ChunkQueue& queue, unsigned index);
    static float getTimeStampFactor(float time, const ReplayDataChunk* earlier, const ReplayDataChunk* later);
    static float getTimeStampFactor(float time, float earlier, float later);
    void applyMaxLength(ChunkQueue& queue) const;

    std::map<std::string, int> names_;
    int last_id_ = 0;
    std::map<int, ChunkQueue> queues_;
    float max_replay_length_ = -1.0f;
};
