#include "EngineCore/events/ObjectDataRecorderMngr.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace {
// How long the manager waits at its end for a job still running.
constexpr auto kJobWaitLimit = std::chrono::seconds(10);

std::string bytesOf(const objectRecordingBase& recording) {
    ByteWriter writer;
    if (!recording.serialize(writer)) return std::string();
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}
}  // namespace

ObjectDataRecorderMngr::ObjectDataRecorderMngr(std::string name) : name_(std::move(name)) {
    dump_path_ = IO_MEDIA_PREFIX;
    dump_path_ += "DATA_DUMP/";
}

ObjectDataRecorderMngr::~ObjectDataRecorderMngr() {
    IOEngine* io = IOEngine::getInstance();
    for (const ref_ptr<IODataProcesses>& process : processes_) {
        if (!io || process->io_job_id_ < 0) continue;
        const auto deadline = std::chrono::steady_clock::now() + kJobWaitLimit;
        for (;;) {
            std::string ignored;
            const int32_t result = process->state_ == IODataProcesses::STATE_WRITING
                                       ? io->fetchWriteResult(process->io_job_id_)
                                       : io->fetchReadResult(process->io_job_id_, ignored);
            if (result != IOSTATUS_PENDING) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                LOG_WARNING(Log::NO_NAME, std::string("a recording's file job outlives its manager ") + name_);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

bool ObjectDataRecorderMngr::registerInterface(ref_ptr<objectRecordingBase> prototype) {
    if (!prototype) return false;
    for (const auto& known : interfaces_)
        if (known->getInterfaceId() == prototype->getInterfaceId()) return false;
    interfaces_.push_back(prototype);
    return true;
}

bool ObjectDataRecorderMngr::unregisterInterface(const objectRecordingBase* prototype) {
    if (!prototype) return false;
    for (auto it = interfaces_.begin(); it != interfaces_.end(); ++it) {
        if ((*it)->getInterfaceId() == prototype->getInterfaceId()) {
            interfaces_.erase(it);
            return true;
        }
    }
    return false;
}

bool ObjectDataRecorderMngr::registerObjInterface(ref_ptr<objectRecordingBase> recording) {
    if (!recording) return false;
    for (const auto& live : observers_)
        if (live.get() == recording.get()) return false;
    observers_.push_back(recording);
    return true;
}

bool ObjectDataRecorderMngr::getHasProcessesPending(const objectRecordingBase* recording) const {
    for (const auto& process : processes_)
        if (process->recording_.get() == recording) return true;
    return false;
}

bool ObjectDataRecorderMngr::unregisterObjInterface(const objectRecordingBase* recording) {
    if (getHasProcessesPending(recording)) return false;
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if (it->get() == recording) {
            observers_.erase(it);
            return true;
        }
    }
    return false;
}

void ObjectDataRecorderMngr::unregisterAllObjInterface(bool keepWhilePending) {
    if (keepWhilePending && getHasProcessesPending()) return;
    observers_.clear();
}

objectRecordingBase* ObjectDataRecorderMngr::createObjObserverFromInterfaceId(const std::string& interfaceId) {
    for (const auto& prototype : interfaces_) {
        if (prototype->getInterfaceId() != interfaceId) continue;
        ref_ptr<objectRecordingBase> made = prototype->createInstance();
        if (!made) return nullptr;
        observers_.push_back(made);
        return made.get();
    }
    return nullptr;
}

objectRecordingBase* ObjectDataRecorderMngr::getObserverFromObjId(const std::string& objectId) const {
    for (const auto& live : observers_)
        if (live->getObjId() == objectId) return live.get();
    return nullptr;
}

objectRecordingBase* ObjectDataRecorderMngr::createObserverFromBuffer(const std::string& bytes) {
    for (auto& prototype : interfaces_) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        if (!prototype->deserialize(reader)) continue;
        ref_ptr<objectRecordingBase> filled = prototype;
        filled->reset();
        prototype = filled->createInstance();
        observers_.push_back(filled);
        return filled.get();
    }
    return nullptr;
}

objectRecordingBase* ObjectDataRecorderMngr::readData(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) return nullptr;
    return createObserverFromBuffer(bytes);
}

ref_ptr<IODataProcesses> ObjectDataRecorderMngr::readDataNonBlocking(const std::string& path) {
    ref_ptr<IODataProcesses> process = new IODataProcesses(true);
    processes_.push_back(process);
    if (IOEngine* io = IOEngine::getInstance()) process->io_job_id_ = io->readEntireFile(path, process->data_);
    return process;
}

bool ObjectDataRecorderMngr::writeData(const std::string& path, const objectRecordingBase& recording) {
    const std::string bytes = bytesOf(recording);
    IOEngine* io = IOEngine::getInstance();
    return !bytes.empty() && io && io->writeEntireFileBlocking(path, bytes) == IOSTATUS_OK;
}

ref_ptr<IODataProcesses> ObjectDataRecorderMngr::writeDataNonBlocking(const std::string& path,
                                                                      ref_ptr<objectRecordingBase> recording) {
    if (!recording) return nullptr;
    std::string bytes = bytesOf(*recording);
    if (bytes.empty()) return nullptr;
    ref_ptr<IODataProcesses> process = new IODataProcesses(false);
    process->recording_ = recording;
    process->data_ = std::move(bytes);
    processes_.push_back(process);
    if (IOEngine* io = IOEngine::getInstance()) process->io_job_id_ = io->writeEntireFile(path, process->data_);
    return process;
}

std::string ObjectDataRecorderMngr::escaped(const std::string& part, bool keepUnderscore) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : part) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (keepUnderscore && c == '_');
        if (plain) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '-';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        if (out.size() >= kMaxObjectIdBytes) break;
    }
    return out;
}

std::string ObjectDataRecorderMngr::fileNameOf(const std::string& objectId) {
    std::string name = escaped(objectId, true);
    if (name.empty()) name = "recording";
    name += kFileExtension;
    return name;
}

std::string ObjectDataRecorderMngr::objectIdOf(const std::vector<std::string>& parts) {
    std::string id;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) id += '_';
        id += escaped(parts[i], false);
    }
    return id;
}

bool ObjectDataRecorderMngr::dumpInterfaceData(const objectRecordingBase& recording) {
    if (IOEngine* io = IOEngine::getInstance()) io->createDirectory(dump_path_);
    return writeData(dump_path_ + fileNameOf(recording.getObjId()), recording);
}

void ObjectDataRecorderMngr::updateIOProcesses() {
    IOEngine* io = IOEngine::getInstance();
    for (auto it = processes_.begin(); it != processes_.end(); ++it) {
        IODataProcesses& process = **it;
        int32_t result = IOSTATUS_FAILED;
        if (io && process.io_job_id_ >= 0)
            result = process.state_ == IODataProcesses::STATE_WRITING
                         ? io->fetchWriteResult(process.io_job_id_)
                         : io->fetchReadResult(process.io_job_id_, process.data_);
        if (result == IOSTATUS_PENDING) continue;
        if (result == IOSTATUS_OK) {
            if (process.state_ == IODataProcesses::STATE_READING) {
                objectRecordingBase* made = createObserverFromBuffer(process.data_);
                process.recording_ = made;
            }
            process.state_ = process.recording_ ? IODataProcesses::STATE_DONE : IODataProcesses::STATE_FAILED;
        } else {
            process.state_ = IODataProcesses::STATE_FAILED;
        }
        processes_.erase(it);
        return;
    }
}

void ObjectDataRecorderMngr::update() {
    updateIOProcesses();
    for (size_t i = 0; i < observers_.size(); ++i) {
        ref_ptr<objectRecordingBase> live = observers_[i];
        if (live->getCurrentStatus() == objectRecordingBase::REC_DUMP) dumpInterfaceData(*live);
        live->update();
    }
}
