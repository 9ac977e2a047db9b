#include "SwfPlayer.h"

#include <functional>
#include <thread>
#include <utility>

namespace swf {

namespace {
std::atomic<ExternalInterface*> external_interface{nullptr};
std::atomic<FSCommandHandler*> fs_command_handler{nullptr};
}  // namespace

void setExternalInterface(ExternalInterface* handler) { external_interface.store(handler); }
ExternalInterface* getExternalInterface() { return external_interface.load(); }
void setFSCommandHandler(FSCommandHandler* handler) { fs_command_handler.store(handler); }
FSCommandHandler* getFSCommandHandler() { return fs_command_handler.load(); }

bool MovieFile::parse(const std::string& bytes) {
    valid_ = false;
    error_.clear();
    if (bytes.size() < kHeaderSize) {
        error_ = "shorter than a movie header";
        return false;
    }
    const std::string signature = bytes.substr(0, 3);
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS") {
        error_ = "no movie signature";
        return false;
    }
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 + i])) << (8 * i);
    if (length < kHeaderSize) {
        error_ = "declared length below the header size";
        return false;
    }
    compressed_ = signature != "FWS";
    version_ = static_cast<uint8_t>(bytes[3]);
    declared_length_ = length;
    valid_ = true;
    return true;
}

bool MovieState::setNumber(const std::string& path, double value) {
    if (path.empty()) return false;
    numbers_[path] = value;
    return true;
}

bool MovieState::getNumber(const std::string& path, double& value) const {
    auto it = numbers_.find(path);
    if (it == numbers_.end()) return false;
    value = it->second;
    return true;
}

bool MovieState::setText(const std::string& path, const std::string& value) {
    if (path.empty()) return false;
    texts_[path] = value;
    return true;
}

bool MovieState::getText(const std::string& path, std::string& value) const {
    auto it = texts_.find(path);
    if (it == texts_.end()) return false;
    value = it->second;
    return true;
}

bool MovieState::setArray(const std::string& path, const std::vector<Value>& values, size_t start) {
    if (path.empty()) return false;
    std::vector<Value>& array = arrays_[path];
    if (array.size() < start + values.size()) array.resize(start + values.size());
    for (size_t i = 0; i < values.size(); ++i) array[start + i] = values[i];
    return true;
}

bool MovieState::replaceArray(const std::string& path, std::vector<Value> values) {
    if (path.empty()) return false;
    arrays_[path] = std::move(values);
    return true;
}

std::vector<Value> MovieState::getArray(const std::string& path) const {
    auto it = arrays_.find(path);
    return it == arrays_.end() ? std::vector<Value>() : it->second;
}

bool MovieState::isVisible(const std::string& path) const {
    double visible = 0.0;
    return getNumber(path + ".visible", visible) && visible != 0.0;
}

bool MovieState::raiseExternalInterface(const std::string& method, const std::vector<Value>& arguments) {
    ExternalInterface* handler = external_interface.load();
    if (!handler) return false;
    handler->callback(this, method.c_str(), arguments.data(), static_cast<unsigned>(arguments.size()));
    return true;
}

bool MovieState::raiseFsCommand(const std::string& command, const std::string& arguments) {
    FSCommandHandler* handler = fs_command_handler.load();
    if (!handler) return false;
    handler->callback(this, command.c_str(), arguments.c_str());
    return true;
}

bool MovieState::invoke(const std::string& path, const Value* arguments, size_t count) {
    if (path.empty()) return false;
    Invocation call{path, {}};
    for (size_t i = 0; i < count && i < kMaxInvokeArguments && arguments[i].kind != Value::UNDEFINED; ++i) {
        call.arguments.push_back(arguments[i]);
    }
    last_calls_[path] = call.arguments;
    if (calls_by_key_.count(path) && !call.arguments.empty())
        calls_by_key_[path][callKey(call.arguments[0])] = call.arguments;
    invocations_.push_back(std::move(call));
    return true;
}

void MovieState::advance(float seconds) {
    ++advance_count_;
    if (seconds > 0.0f) played_seconds_ += seconds;
}

uint64_t RecursiveLock::currentThread() {
    // Never 0, which marks a free lock.
    return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())) | 1u;
}

void RecursiveLock::lock() {
    mutex_.lock();
    owner_.store(currentThread());
    depth_.fetch_add(1);
}

bool RecursiveLock::tryLock() {
    if (!mutex_.try_lock()) return false;
    owner_.store(currentThread());
    depth_.fetch_add(1);
    return true;
}

void RecursiveLock::unlock() {
    if (!isHeldByCurrentThread()) return;
    if (depth_.fetch_sub(1) == 1) owner_.store(0);
    mutex_.unlock();
}

bool RecursiveLock::isHeldByCurrentThread() const { return depth_.load() > 0 && owner_.load() == currentThread(); }

}  // namespace swf
