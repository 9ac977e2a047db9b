// A recording of one object's state: samples taken at an interval while recording, kept as opaque byte blocks
// stamped with their time, handed back around the playback time while playing, and stored as an "OBJ_REC_ID"
// record (a ".recData" file named by the object id). A recorder subclass grabs a sample from its object and
// pushes samples back into it; the binary recorder does so through byte writers and readers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

// The four samples about the current one (previous, current, next, after-next), clamped to the ends or, with
// wrap, wrapping round them.
struct SampleWindow {
    uint32_t previous = 0;
    uint32_t current = 0;
    uint32_t next = 0;
    uint32_t after_next = 0;
};
SampleWindow getSampleWindow(uint32_t current, uint32_t count, bool wrap);

class objectRecordingBase : public Referenced {
public:
    enum SampleInterpolationType : int32_t { INTERP_NONE = 1, INTERP_LINEAR = 2, INTERP_CUBIC = 4 };
    enum RecorderStatus : int32_t { REC_IDLE = 0, REC_RECORDING = 1, REC_DUMP = 2, REC_PLAYING = 3 };
    using Sample = std::pair<float, std::string>;

    static constexpr const char* kRecordName = "OBJ_REC_ID";
    static constexpr int32_t kRecordVersion = 2;
    // Longest interface or object id in a record.
    static constexpr uint32_t kMaxIdBytes = 256;
    // Largest sample in a record.
    static constexpr uint32_t kMaxSampleBytes = 1u << 20;

    explicit objectRecordingBase(std::string interfaceId);
    objectRecordingBase(const objectRecordingBase&) = default;
    objectRecordingBase& operator=(const objectRecordingBase&) = default;
    ~objectRecordingBase() override;

    virtual ref_ptr<objectRecordingBase> createInstance() const = 0;
    virtual ref_ptr<objectRecordingBase> clone() const = 0;
    // Fills the sample's bytes from the object.
    virtual void onGetSample(Sample& sample) = 0;
    // Applies the window's samples at the fraction t between the current and the next one.
    virtual void onSetSample(const std::vector<const Sample*>& window, SampleInterpolationType type, float t) = 0;
    virtual void onReset() {}

    const std::vector<Sample>& getBuffers() const { return buffers_; }
    uint32_t getCurrentIt() const { return current_it_; }
    RecorderStatus getCurrentStatus() const { return status_; }
    float getElapsedTime() const { return elapsed_; }
    const std::string& getInterfaceId() const { return interface_id_; }
    const std::string& getObjId() const { return object_id_; }
    void setObjId(const std::string& id) { object_id_ = id; }
    const Settings& getObjectDesc() const { return description_; }
    void setObjectDesc(const Settings& description) { description_ = description; }
    float getCurrentBufferSize() const { return buffer_kb_; }
    static float getTotalBufferSize() { return total_buffer_size_; }
    float getSampleInterval() const { return interval_; }
    void setSampleInterval(float seconds) { interval_ = seconds; }
    // Gives the current type; the type is fixed by the recorder.
    SampleInterpolationType setSampleInterpolationType(SampleInterpolationType) const { return interpolation_; }
    bool isActive() const { return status_ == REC_RECORDING || status_ == REC_PLAYING; }

    // Leaving recording takes one last sample at the stop time.
    void setCurrentStatus(RecorderStatus status);
    // Idle at the first sample, times 0; the samples stay.
    void reset();
    // The samples deleted as well.
    void clearBuffers();
    void stop() { clearBuffers(); }
    void addBuffer(const Sample& sample) { buffers_.push_back(sample); }
    void addBufferSize(size_t bytes);
    static void setDataToBuffer(std::string& bytes, const ByteWriter& writer);
    // One frame: a sample while recording (the first stamped 0), the buffers cleared after a dump, a
    // playback step while playing.
    void update();

    // False, nothing written, without samples.
    bool serialize(ByteWriter& writer) const;
    // Versions 1 and 2 of the record. Refused, logged, the recording as it was: another record, byte order or
    // version, another recorder's interface id, a read that comes up short, a count or size more than the bytes
    // left can hold, an id over kMaxIdBytes or a sample over kMaxSampleBytes. A record read leaves it idle.
    bool deserialize(ByteReader& reader);

protected:
    SampleInterpolationType interpolation_ = INTERP_NONE;

private:
    void rec();
    void play();
    bool setBufferIt();
    bool readBody(ByteReader& reader, int32_t version);

    Settings description_;
    float interval_ = 0.0f;
    RecorderStatus status_ = REC_IDLE;
    std::vector<Sample> buffers_;
    std::vector<const Sample*> window_;
    std::string interface_id_;
    std::string object_id_;
    uint32_t current_it_ = 0;
    float elapsed_ = 0.0f;
    float accumulated_ = 0.0f;
    float buffer_kb_ = 0.0f;

    static float total_buffer_size_;
};

class BinObjectRecorder : public objectRecordingBase {
public:
    explicit BinObjectRecorder(std::string interfaceId) : objectRecordingBase(std::move(interfaceId)) {}

    void onGetSample(Sample& sample) override;
    void onSetSample(const std::vector<const Sample*>& window, SampleInterpolationType type, float t) override;
    // Writes one sample of the object.
    virtual void grabSample(ByteWriter& writer) = 0;
    // Reads the window's samples, one reader each, at the fraction t.
    virtual void pushSample(ByteReader* readers, int count, float t) = 0;

private:
    ByteWriter sample_writer_;
};
