/*
 * Makes event data, challenges and rewards from registered prototypes, and loads and saves the
 * test-bed event list. The three prototype lists go through the same two templates: one adds a
 * prototype under its type name, the other finds it by that name and asks it for a default object.
 * A test-bed file is a header and a count, followed by one headed record per entry; loading takes
 * all the entries or none.
 */
#include "Tarvisk/events/GameplayEventFactory.h"

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/RecordReader.h"

namespace {

constexpr const char* kTestbedFileId = "ALL_EVENT_DATA";
constexpr const char* kTestbedRecordId = "EVENT_DATA";

// The null test comes first because the scan and create call through the pointers unchecked. With
// two prototypes of one name, the first stays.
template <typename T>
bool addPrototype(std::vector<ref_ptr<T>>& list, const ref_ptr<T>& prototype) {
    if (!prototype) return false;
    for (const ref_ptr<T>& p : list)
        if (p->getTypeName() == prototype->getTypeName()) return false;
    list.push_back(prototype);
    return true;
}

// Names are compared exactly, and the result is a default object, not a copy of values set on the
// prototype.
template <typename T>
ref_ptr<T> create(const std::vector<ref_ptr<T>>& list, const std::string& typeName) {
    for (const ref_ptr<T>& p : list)
        if (p->getTypeName() == typeName) return p->createDefaultCopy();
    return nullptr;
}

}  // namespace

bool GameplayEventFactory::addRewardPrototype(const ref_ptr<Reward>& prototype) {
    return addPrototype(rewards_, prototype);
}
bool GameplayEventFactory::addEventDataPrototype(const ref_ptr<GameplayEventData>& prototype) {
    return addPrototype(event_data_, prototype);
}
bool GameplayEventFactory::addChallengePrototype(const ref_ptr<Challenge>& prototype) {
    return addPrototype(challenges_, prototype);
}

ref_ptr<Reward> GameplayEventFactory::createReward(const std::string& typeName) const {
    return create(rewards_, typeName);
}
ref_ptr<GameplayEventData> GameplayEventFactory::createEventData(const std::string& typeName) const {
    return create(event_data_, typeName);
}
ref_ptr<Challenge> GameplayEventFactory::createChallenge(const std::string& typeName) const {
    return create(challenges_, typeName);
}

bool EventTestbedData::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, kTestbedRecordId, 0);
    // Name, description, kind, then the limits: this is the record's order, which is not the order
    // the class declares them in.
    writer.writeString(name_);
    writer.writeString(description_);
    writer.writeInt(kind_);
    writer.writeFloat(first_limit_);
    writer.writeFloat(second_limit_);
    writer.writeFloat(third_limit_);
    return true;
}

bool EventTestbedData::deserialize(ByteReader& reader) {
    // Any version reads as the only one there is.
    if (gameplay_record::open(reader, kTestbedRecordId, 0, "test-bed event") < 0) return false;
    RecordReader in(reader);
    EventTestbedData read;
    read.name_ = in.text("name");
    read.description_ = in.text("description");
    read.kind_ = in.int32("kind");
    read.first_limit_ = in.float32("first limit");
    read.second_limit_ = in.float32("second limit");
    read.third_limit_ = in.float32("third limit");
    if (!in.ok()) {
        LOG_ERROR(Log::LOADING, "test-bed event refused: " + in.error());
        return false;
    }
    *this = read;
    return true;
}

// owning_ is set by a successful load and covers the whole list: entries put in through getEntries
// are then deleted too and must come from new. Without a load they stay the caller's.
EventTestbedDataList::~EventTestbedDataList() {
    if (owning_)
        for (EventTestbedData* entry : entries_) delete entry;
}

bool EventTestbedDataList::load(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "test-bed event file " + path + " cannot be read");
        return false;
    }
    return loadFromBytes(bytes);
}

bool EventTestbedDataList::loadFromBytes(const std::string& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    if (gameplay_record::open(reader, kTestbedFileId, 0, "test-bed event file") < 0) return false;
    RecordReader in(reader);
    // The count is held to 65536 and to entries of at least 10 bytes each, before any entry is
    // allocated.
    const int32_t count = in.count("entry count", gameplay_record::kMaxListEntries, gameplay_record::kMinRecordBytes);
    if (!in.ok()) {
        LOG_ERROR(Log::LOADING, "test-bed event file refused: " + in.error());
        return false;
    }
    // All or nothing: a damaged entry refuses the file.
    std::vector<EventTestbedData*> read;
    for (int32_t i = 0; i < count; ++i) {
        auto* entry = new EventTestbedData();
        // Listed before it is read, so the clean-up below deletes the failed entry with the
        // others.
        read.push_back(entry);
        if (!entry->deserialize(reader)) {
            for (EventTestbedData* e : read) delete e;
            return false;
        }
    }
    owning_ = true;
    // Entries are appended: a list of 2 that loads a file of 3 holds 5.
    entries_.insert(entries_.end(), read.begin(), read.end());
    return true;
}

bool EventTestbedDataList::save(const std::string& path) const {
    ByteWriter writer;
    gameplay_record::begin(writer, kTestbedFileId, 0);
    writer.writeInt(static_cast<uint32_t>(entries_.size()));
    for (const EventTestbedData* entry : entries_) entry->serialize(writer);
    IOEngine* io = IOEngine::getInstance();
    // The size is given explicitly because the record holds zero bytes, at which a plain C string
    // would end.
    const std::string bytes(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
    return io && io->writeEntireFileBlocking(path, bytes) == IOSTATUS_OK;
}
