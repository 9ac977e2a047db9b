#include "EngineCore/events/ObjectRecording.h"

#include <algorithm>

#include "Scene/EventRecordChecks.h"
#include "Scene/FrameClock.h"

float objectRecordingBase::total_buffer_size_ = 0.0f;

namespace {
// Settling on a sample needs this much more time than the interval.
constexpr float kSampleSlack = 0.001f;
// The fewest bytes a sample takes in a record: version 2's time and byte count, version 1's byte count.
constexpr uint32_t kMinSampleBytesV2 = 8;
constexpr uint32_t kMinSampleBytesV1 = 4;

float frameSeconds() { return FrameClock::frame().time_step_ms * 0.001f; }

bool objectRecordingRefuse(const std::string& reason) { return event_records::refuse("ObjectRecording", reason); }
}  // namespace

SampleWindow getSampleWindow(uint32_t current, uint32_t count, bool wrap) {
    SampleWindow w;
    if (count == 0) return w;
    const uint32_t last = count - 1;
    w.current = std::min(current, last);
    if (wrap) {
        w.previous = w.current == 0 ? last : w.current - 1;
        w.next = w.current + 1 > last ? 0 : w.current + 1;
        w.after_next = w.next + 1 > last ? 0 : w.next + 1;
    } else {
        w.previous = w.current == 0 ? 0 : w.current - 1;
        w.next = std::min(w.current + 1, last);
        w.after_next = std::min(w.next + 1, last);
    }
    return w;
}

objectRecordingBase::objectRecordingBase(std::string interfaceId) : interface_id_(std::move(interfaceId)) { onReset(); }

objectRecordingBase::~objectRecordingBase() { total_buffer_size_ -= buffer_kb_; }

void objectRecordingBase::reset() {
    status_ = REC_IDLE;
    current_it_ = 0;
    elapsed_ = 0.0f;
    accumulated_ = 0.0f;
    onReset();
}

void objectRecordingBase::clearBuffers() {
    buffers_.clear();
    window_.clear();
    reset();
    total_buffer_size_ -= buffer_kb_;
    buffer_kb_ = 0.0f;
}

void objectRecordingBase::addBufferSize(size_t bytes) {
    const float kb = static_cast<float>(bytes) / 1024.0f;
    buffer_kb_ += kb;
    total_buffer_size_ += kb;
}

void objectRecordingBase::setDataToBuffer(std::string& bytes, const ByteWriter& writer) {
    bytes.assign(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

void objectRecordingBase::rec() {
    buffers_.emplace_back(elapsed_, std::string());
    onGetSample(buffers_.back());
    addBufferSize(buffers_.back().second.size());
}

void objectRecordingBase::setCurrentStatus(RecorderStatus status) {
    if (status == status_) return;
    if (status_ == REC_RECORDING) {
        accumulated_ += frameSeconds();
        if (elapsed_ != 0.0f) {
            elapsed_ += accumulated_;
            accumulated_ = 0.0f;
        }
        rec();
    }
    status_ = status;
}

void objectRecordingBase::update() {
    if (isActive()) accumulated_ += frameSeconds();
    switch (status_) {
    case REC_RECORDING:
        if (elapsed_ != 0.0f && accumulated_ - interval_ < kSampleSlack) return;
        if (elapsed_ != 0.0f) {
            elapsed_ += accumulated_;
            accumulated_ = 0.0f;
        }
        rec();
        if (elapsed_ == 0.0f) {
            elapsed_ = accumulated_;
            accumulated_ = 0.0f;
        }
        break;
    case REC_DUMP: clearBuffers(); break;
    case REC_PLAYING:
        play();
        elapsed_ += accumulated_;
        accumulated_ = 0.0f;
        break;
    default: break;
    }
}

bool objectRecordingBase::setBufferIt() {
    const uint32_t count = static_cast<uint32_t>(buffers_.size());
    const uint32_t last = count - 1;
    SampleWindow w = getSampleWindow(current_it_, count, false);
    while (elapsed_ >= buffers_[w.next].first || buffers_[w.current].first == buffers_[w.next].first) {
        ++current_it_;
        if (current_it_ >= last) return false;
        w.current = current_it_;
        w.next = std::min(current_it_ + 1, last);
    }
    return true;
}

void objectRecordingBase::play() {
    if (buffers_.size() < 2 || !setBufferIt()) {
        reset();
        return;
    }
    const SampleWindow w = getSampleWindow(current_it_, static_cast<uint32_t>(buffers_.size()), false);
    const float from = buffers_[w.current].first, to = buffers_[w.next].first;
    const float t = (elapsed_ - from) / (to - from);
    switch (interpolation_) {
    case INTERP_LINEAR: window_ = {&buffers_[w.current], &buffers_[w.next]}; break;
    case INTERP_CUBIC:
        window_ = {&buffers_[w.previous], &buffers_[w.current], &buffers_[w.next], &buffers_[w.after_next]};
        break;
    default: window_ = {&buffers_[w.current]}; break;
    }
    onSetSample(window_, interpolation_, t);
    window_.clear();
}

bool objectRecordingBase::serialize(ByteWriter& writer) const {
    if (buffers_.empty()) return false;
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(interface_id_);
    writer.writeString(object_id_);
    description_.serialize(writer, Settings::SERIALIZE_KEYS | Settings::SERIALIZE_VALUES | Settings::SERIALIZE_HEADER);
    writer.writeInt(static_cast<uint32_t>(buffers_.size()));
    for (const Sample& sample : buffers_) {
        writer.writeFloat(sample.first);
        writer.writeInt(static_cast<uint32_t>(sample.second.size()));
        writer.write8(sample.second.data(), static_cast<uint32_t>(sample.second.size()));
    }
    return true;
}

bool objectRecordingBase::deserialize(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kRecordName, version))
        return objectRecordingRefuse("not a recording, or another byte order");
    if (version != 1 && version != 2)
        return objectRecordingRefuse("version " + std::to_string(version) + " is not one it reads");
    return readBody(reader, version);
}

bool objectRecordingBase::readBody(ByteReader& reader, int32_t version) {
    std::string interfaceId, objectId;
    if (!event_records::readBoundedString(reader, kMaxIdBytes, interfaceId))
        return objectRecordingRefuse("its interface id is cut");
    if (interfaceId != interface_id_)
        return objectRecordingRefuse("a recording of " + interfaceId.substr(0, 64) + ", not this one's");
    if (!event_records::readBoundedString(reader, kMaxIdBytes, objectId))
        return objectRecordingRefuse("its object id is cut");
    Settings description;
    int settingsVersion = 0;
    if (!description.deserialize(reader, &settingsVersion))
        return objectRecordingRefuse("its description does not read");
    uint32_t count = 0;
    if (!event_records::readCount(reader, version == 2 ? kMinSampleBytesV2 : kMinSampleBytesV1, 1u << 24, count))
        return objectRecordingRefuse("its sample count is cut or more than the record holds");
    // The samples it held are kept in place where the record has as many, as a resize would.
    std::vector<Sample> samples = buffers_;
    samples.resize(count);
    Settings old;
    int oldVersion = 0;
    size_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Sample& sample = samples[i];
        float time = sample.first;
        if (version == 2 && !reader.readFloat(time)) return objectRecordingRefuse("a sample's time is cut");
        uint32_t size = 0;
        if (!reader.readInt(size)) return objectRecordingRefuse("a sample's size is cut");
        if (size > kMaxSampleBytes || size > reader.getRemainingSize())
            return objectRecordingRefuse("a sample of " + std::to_string(size) + " bytes, more than the record holds");
        sample.second.resize(size);
        if (size > 0 && !reader.read8(sample.second.data(), 1, size)) return objectRecordingRefuse("a sample is cut");
        bytes += size;
        if (version == 1) {
            // Each old sample is a settings record, the first with its header: the keys add up, so a sample
            // without a time takes the time of the last one before it that had one.
            ByteReader in(sample.second.data(), size, false);
            const bool read = i == 0 ? old.deserialize(in, &oldVersion) : old.deserializeVersion(in, oldVersion);
            if (!read) return objectRecordingRefuse("an old sample does not read");
            old.get("T", time);
        }
        sample.first = time;
    }
    description_ = description;
    object_id_ = objectId;
    buffers_ = std::move(samples);
    window_.clear();
    total_buffer_size_ -= buffer_kb_;
    buffer_kb_ = 0.0f;
    addBufferSize(bytes);
    reset();
    return true;
}

void BinObjectRecorder::onGetSample(Sample& sample) {
    sample_writer_.clear();
    grabSample(sample_writer_);
    setDataToBuffer(sample.second, sample_writer_);
    sample_writer_.clear();
}

void BinObjectRecorder::onSetSample(const std::vector<const Sample*>& window, SampleInterpolationType type, float t) {
    if (window.empty()) return;
    const int wanted = type == INTERP_LINEAR || type == INTERP_CUBIC ? static_cast<int>(type) : 1;
    const int count = std::min(wanted, static_cast<int>(window.size()));
    ByteReader readers[4];
    for (int i = 0; i < count; ++i) {
        const std::string& bytes = window[static_cast<size_t>(i)]->second;
        readers[i].set(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    }
    pushSample(readers, count, t);
}
