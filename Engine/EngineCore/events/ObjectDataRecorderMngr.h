// Keeps the recordings of one owner: the prototypes of the recorder types it knows and the live recordings made
// from them. Each frame it advances every live recording, writes the file of each one asking for a dump, and
// finishes one pending asynchronous file job. It makes a live recording from a file or bytes by offering them to
// each prototype in turn. Files go to the dump folder under the recording's object id and ".recData".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "EngineCore/events/ObjectRecording.h"

// One asynchronous read or write of a recording's file.
class IODataProcesses : public Referenced {
public:
    enum State : int32_t { STATE_READING = 0, STATE_WRITING = 1, STATE_DONE = 2, STATE_FAILED = 3 };
    explicit IODataProcesses(bool read) : state_(read ? STATE_READING : STATE_WRITING) {}

    State state_;
    int32_t io_job_id_ = -1;
    std::string data_;
    ref_ptr<objectRecordingBase> recording_;
};

class ObjectDataRecorderMngr {
public:
    static constexpr const char* kFileExtension = ".recData";
    // Longest part of an id, and longest file name stem; the rest is cut.
    static constexpr size_t kMaxObjectIdBytes = 128;

    ObjectDataRecorderMngr() : ObjectDataRecorderMngr("Default_Manager") {}
    explicit ObjectDataRecorderMngr(std::string name);
    // Waits, bounded, for the jobs still running, so none writes into a buffer that is gone.
    virtual ~ObjectDataRecorderMngr();
    ObjectDataRecorderMngr(const ObjectDataRecorderMngr&) = delete;
    ObjectDataRecorderMngr& operator=(const ObjectDataRecorderMngr&) = delete;

    bool registerInterface(ref_ptr<objectRecordingBase> prototype);
    bool unregisterInterface(const objectRecordingBase* prototype);
    bool registerObjInterface(ref_ptr<objectRecordingBase> recording);
    // Refused while a file job holds the recording.
    bool unregisterObjInterface(const objectRecordingBase* recording);
    void unregisterAllObjInterface(bool keepWhilePending);
    bool getHasProcessesPending() const { return !processes_.empty(); }
    bool getHasProcessesPending(const objectRecordingBase* recording) const;
    const std::vector<ref_ptr<objectRecordingBase>>& getAllRegisteredInterfaces() const { return interfaces_; }
    const std::vector<ref_ptr<objectRecordingBase>>& getAllRegisteredObjInterfaces() const { return observers_; }
    size_t getNumRegisteredObjInterfaces() const { return observers_.size(); }

    objectRecordingBase* createObjObserverFromInterfaceId(const std::string& interfaceId);
    objectRecordingBase* getObserverFromObjId(const std::string& objectId) const;
    // The first prototype that reads the bytes is filled, registered as live and replaced by a fresh prototype.
    objectRecordingBase* createObserverFromBuffer(const std::string& bytes);
    objectRecordingBase* readData(const std::string& path);
    ref_ptr<IODataProcesses> readDataNonBlocking(const std::string& path);
    bool writeData(const std::string& path, const objectRecordingBase& recording);
    ref_ptr<IODataProcesses> writeDataNonBlocking(const std::string& path, ref_ptr<objectRecordingBase> recording);
    // Writes the recording to the dump folder as its file name.
    bool dumpInterfaceData(const objectRecordingBase& recording);
    // The file name of an object id: letters, digits and "_" kept, any other byte written "-" and its two hex
    // digits, so two ids never share a file and none leaves the dump folder; "recording" for an empty id; then
    // ".recData".
    static std::string fileNameOf(const std::string& objectId);
    // An object id of parts: letters and digits kept, any other byte (the "_" among them) written "-" and its two
    // hex digits, the parts joined by "_", so that no two lists of parts give the same id.
    static std::string objectIdOf(const std::vector<std::string>& parts);

    const std::string& getName() const { return name_; }
    const std::string& getDumpPath() const { return dump_path_; }
    void setDumpPath(const std::string& path) { dump_path_ = path; }
    void dumpObserverDataActive(bool active) { dump_active_ = active; }
    bool dumpObserverDataActive() const { return dump_active_; }

    void update();
    void updateIOProcesses();

private:
    static std::string escaped(const std::string& part, bool keepUnderscore);

    std::string name_;
    bool dump_active_ = true;
    std::string dump_path_;
    std::vector<ref_ptr<objectRecordingBase>> observers_;
    std::vector<ref_ptr<objectRecordingBase>> interfaces_;
    std::vector<ref_ptr<IODataProcesses>> processes_;
};
