/*
 * Keeps a queue of reference-counted chunks for each identifier and answers a time query by
 * blending the neighbours of that time. A query goes from the queue lookup through an index search
 * and a clamped window of four to the interpolation mode the chunks ask for. Names and queues are
 * linked only by the integer id, and queueing does not check that the id is registered. The search
 * relies on ascending time stamps; nothing here sorts.
 */
#include "EngineCore/ReplayManager.h"

#include <algorithm>

int ReplayManager::registerID(const std::string& name) {
    if (names_.count(name)) return -1;
    // Ids start at 1 and count up. Unregistering gives none back, so an id still held for a
    // removed name does not come to mean another.
    names_[name] = ++last_id_;
    return last_id_;
}

int ReplayManager::getID(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? -1 : it->second;
}

std::string ReplayManager::getNameFromID(int id) const {
    for (const auto& [name, value] : names_) {
        if (value == id) return name;
    }
    return std::string();
}

void ReplayManager::unregisterID(const std::string& name) {
    auto it = names_.find(name);
    if (it == names_.end()) return;
    // The queue goes first, because erasing the name invalidates the iterator that holds its id.
    queues_.erase(it->second);
    names_.erase(it);
}

void ReplayManager::unregisterID(int id) {
    for (auto it = names_.begin(); it != names_.end(); ++it) {
        if (it->second == id) {
            names_.erase(it);
            break;
        }
    }
    // Runs even when no name had this id, since a queue can exist without one.
    queues_.erase(id);
}

void ReplayManager::queueReplayData(ReplayDataChunk* chunk, int id) {
    ChunkQueue& queue = queues_[id];
    queue.push_back(chunk);
    applyMaxLength(queue);
}

void ReplayManager::applyMaxLength(ChunkQueue& queue) const {
    if (max_replay_length_ < 0.0f) return;
    // The newest chunk stays whatever the limit. With limit 10 and stamps 0, 4, 12, the span of 12
    // drops the first; then 12 - 4 = 8 fits.
    while (queue.size() >= 2 && max_replay_length_ < queue.back()->getTimeStamp() - queue.front()->getTimeStamp()) {
        queue.pop_front();
    }
}

void ReplayManager::setMaxReplayLength(float length) {
    max_replay_length_ = length;
    for (auto& entry : queues_) applyMaxLength(entry.second);
}

const ReplayManager::ChunkQueue* ReplayManager::getQueue(int id) const {
    auto it = queues_.find(id);
    return it == queues_.end() ? nullptr : &it->second;
}

unsigned ReplayManager::getIndexFromTimeStamp(const ChunkQueue& queue, float time) {
    // Finds the last chunk strictly before the time, or 0 when there is none. For stamps 0, 1, 2,
    // time 1.5 gives index 1; time 1 gives 0, so an exact match becomes the later neighbour.
    unsigned index = 0;
    unsigned passed = 0;
    for (const auto& chunk : queue) {
        if (!(time > chunk->getTimeStamp())) break;
        index = passed++;
    }
    return index;
}

std::vector<ReplayDataChunk*> ReplayManager::getSurroundingFourChunks(const ChunkQueue& queue, float time) {
    return getSurroundingFourChunks(queue, getIndexFromTimeStamp(queue, time));
}

std::vector<ReplayDataChunk*> ReplayManager::getSurroundingFourChunks(const ChunkQueue& queue, unsigned index) {
    std::vector<ReplayDataChunk*> four;
    if (queue.empty()) return four;
    std::vector<ReplayDataChunk*> all;
    all.reserve(queue.size());
    for (const auto& chunk : queue) all.push_back(chunk.get());
    const long last = static_cast<long>(all.size()) - 1;
    // Covers index - 1 to index + 2 and repeats the end chunks where the queue runs out: of three
    // chunks, index 0 gives 0, 0, 1, 2 and index 2 gives 1, 2, 2, 2.
    for (long offset = -1; offset <= 2; ++offset) {
        long at = std::clamp(static_cast<long>(index) + offset, 0L, last);
        four.push_back(all[static_cast<size_t>(at)]);
    }
    return four;
}

float ReplayManager::getTimeStampFactor(float time, const ReplayDataChunk* earlier, const ReplayDataChunk* later) {
    return getTimeStampFactor(time, earlier->getTimeStamp(), later->getTimeStamp());
}

float ReplayManager::getTimeStampFactor(float time, float earlier, float later) {
    // Two samples at one time leave nothing to blend: the earlier one stands.
    if (later == earlier) return 0.0f;
    return (time - earlier) / (later - earlier);
}

ref_ptr<ReplayDataChunk> ReplayManager::getReplayData(float time, int id) const {
    const ChunkQueue* queue = getQueue(id);
    if (!queue) return ref_ptr<ReplayDataChunk>();
    std::vector<ReplayDataChunk*> four = getSurroundingFourChunks(*queue, time);
    if (four.empty()) return ref_ptr<ReplayDataChunk>();
    const float factor = getTimeStampFactor(time, four[1], four[2]);
    // The two middle chunks are the ones around the time; the mode of the first entry decides for
    // the whole window.
    switch (four[0]->getInterpolationMode()) {
    case ReplayDataChunk::INTERPOLATE_TWO: return four[1]->interpolateTwo(factor, four[1], four[2]);
    case ReplayDataChunk::INTERPOLATE_FOUR: return four[0]->interpolateFour(factor, four[0], four[1], four[2], four[3]);
    case ReplayDataChunk::STEP_PREVIOUS: return ref_ptr<ReplayDataChunk>(four[1]);
    case ReplayDataChunk::STEP_NEXT: return ref_ptr<ReplayDataChunk>(four[2]);
    default: return ref_ptr<ReplayDataChunk>();
    }
}

void ReplayManager::clearReplayData(int id, float time) {
    auto it = queues_.find(id);
    if (it == queues_.end()) return;
    if (time <= 0.0f) {
        queues_.erase(it);
        return;
    }
    ChunkQueue& queue = it->second;
    auto from = std::find_if(queue.begin(), queue.end(),
                             [time](const ref_ptr<ReplayDataChunk>& chunk) { return chunk->getTimeStamp() >= time; });
    queue.erase(from, queue.end());
}
