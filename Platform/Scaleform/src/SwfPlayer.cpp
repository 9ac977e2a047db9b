#include "SwfPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

#include <zlib.h>

namespace swf {

namespace {
std::atomic<ExternalInterface*> external_interface{nullptr};
std::atomic<FSCommandHandler*> fs_command_handler{nullptr};
std::atomic<VirtualKeyboardInterface*> virtual_keyboard{nullptr};
std::atomic<Log*> player_log{nullptr};
}  // namespace

void setLog(Log* log) { player_log.store(log); }
Log* getLog() { return player_log.load(); }

void logMessage(Log::MessageType type, const char* format, ...) {
    Log* log = player_log.load();
    if (!log) return;
    va_list arguments;
    va_start(arguments, format);
    log->logMessage(type, format, arguments);
    va_end(arguments);
}

void setVirtualKeyboard(VirtualKeyboardInterface* handler) { virtual_keyboard.store(handler); }
VirtualKeyboardInterface* getVirtualKeyboard() { return virtual_keyboard.load(); }

void MovieState::handleKey(int key) {
    KeyEvent event;
    const bool taken = keyEvent(key, event);
    std::lock_guard<std::mutex> hold(input_mutex_);
    if (keys_.size() == kMaxKeys) keys_.erase(keys_.begin());
    keys_.push_back(key);
    if (!taken) return;
    if (pending_keys_.size() == kMaxKeys) pending_keys_.erase(pending_keys_.begin());
    pending_keys_.push_back(event);
}

void MovieState::handleMouse(float x, float y, unsigned buttons) {
    std::lock_guard<std::mutex> hold(input_mutex_);
    mouse_ = Mouse{x, y, buttons};
}

std::vector<int> MovieState::getKeys() const {
    std::lock_guard<std::mutex> hold(input_mutex_);
    return keys_;
}

void MovieState::clearKeys() {
    std::lock_guard<std::mutex> hold(input_mutex_);
    keys_.clear();
}

MovieState::Mouse MovieState::getMouse() const {
    std::lock_guard<std::mutex> hold(input_mutex_);
    return mouse_;
}

bool MovieState::setTextFieldFocus(bool focused) {
    VirtualKeyboardInterface* handler = virtual_keyboard.load();
    if (!handler || focused == text_focus_) return false;
    text_focus_ = focused;
    if (focused) {
        handler->onFocusIn(this);
    } else {
        handler->onFocusOut(this);
    }
    return true;
}

void setExternalInterface(ExternalInterface* handler) { external_interface.store(handler); }
ExternalInterface* getExternalInterface() { return external_interface.load(); }
void setFSCommandHandler(FSCommandHandler* handler) { fs_command_handler.store(handler); }
FSCommandHandler* getFSCommandHandler() { return fs_command_handler.load(); }

bool File::readAll(File& file, std::string& bytes) {
    bytes.clear();
    if (!file.isValid()) return false;
    const int64_t remaining = file.getLength64() - file.tell64();
    if (remaining < 0) return false;
    bytes.resize(static_cast<size_t>(remaining));
    size_t done = 0;
    while (done < bytes.size()) {
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 1u << 20));
        const int read = file.read(reinterpret_cast<uint8_t*>(&bytes[done]), chunk);
        if (read <= 0) {
            bytes.clear();
            return false;
        }
        done += static_cast<size_t>(read);
    }
    return true;
}

void MovieFile::clearRecords() {
    fields_.clear();
    resources_.clear();
    imports_.clear();
    content_ = Content();
}

const char* ZlibSupport::inflate(const uint8_t* data, size_t length, size_t size, std::string& out) const {
    out.assign(size, '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return "the movie's body cannot be inflated";
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    const int result = ::inflate(&stream, Z_FINISH);
    const uInt left = stream.avail_out;
    inflateEnd(&stream);
    if (result == Z_STREAM_END)
        return left == 0 ? nullptr : "the movie's body inflates to less than its declared length";
    // With all input given: a full output means more was to come, an empty input a stream cut short.
    if (result == Z_BUF_ERROR && left == 0) return "the movie's body inflates past its declared length";
    if (result == Z_BUF_ERROR) return "the movie's body is cut short";
    return "the movie's body is damaged";
}

const ZlibSupport* ZlibSupport::standard() {
    static const ZlibSupport zlib;
    return &zlib;
}

bool MovieFile::parse(const std::string& bytes) {
    if (parseBytes(bytes)) return true;
    logMessage(Log::MESSAGE_ERROR, "movie refused: %s", error_.c_str());
    return false;
}

bool MovieFile::parseBytes(const std::string& bytes) {
    valid_ = false;
    error_.clear();
    clearRecords();
    if (bytes.size() < kHeaderSize) {
        error_ = "shorter than a movie header";
        return false;
    }
    const std::string signature = bytes.substr(0, 3);
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS" && signature != "GFX" && signature != "CFX") {
        error_ = "no movie signature";
        return false;
    }
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 + i])) << (8 * i);
    if (length < kHeaderSize) {
        error_ = "declared length below the header size";
        return false;
    }
    if (length > kMaxMovieBytes) {
        error_ = "declared length above what a movie may hold";
        return false;
    }
    compressed_ = signature != "FWS" && signature != "GFX";
    bool read = true;
    if (!compressed_) {
        read = parseRecords(bytes, std::min<size_t>(bytes.size(), length));
    } else if (signature != "ZWS" && (bytes.size() > kHeaderSize || length > kHeaderSize)) {
        // The inflated body goes behind a copy of the header, so the records read as in a plain movie.
        std::string body;
        const char* reason = zlib_ ? nullptr : "a compressed movie, and no zlib support to inflate it";
        if (!reason)
            reason = zlib_->inflate(reinterpret_cast<const uint8_t*>(bytes.data()) + kHeaderSize,
                                    bytes.size() - kHeaderSize, length - kHeaderSize, body);
        if (reason) {
            error_ = reason;
            read = false;
        } else {
            read = parseRecords(bytes.substr(0, kHeaderSize) + body, length);
        }
    }
    if (!read) {
        clearRecords();
        return false;
    }
    version_ = static_cast<uint8_t>(bytes[3]);
    declared_length_ = length;
    valid_ = true;
    return true;
}

std::string MovieFile::compress(const std::string& plain) {
    if (plain.size() < kHeaderSize) return "";
    uLongf size = compressBound(static_cast<uLong>(plain.size() - kHeaderSize));
    std::string out(kHeaderSize + size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()) + kHeaderSize, &size,
                  reinterpret_cast<const Bytef*>(plain.data()) + kHeaderSize,
                  static_cast<uLong>(plain.size() - kHeaderSize), Z_BEST_COMPRESSION) != Z_OK)
        return "";
    out.resize(kHeaderSize + size);
    std::memcpy(out.data(), plain.data(), kHeaderSize);
    if (plain.compare(0, 3, "GFX") == 0) out.replace(0, 3, "CFX");
    if (plain.compare(0, 3, "FWS") == 0) out.replace(0, 3, "CWS");
    return out;
}

namespace {
uint32_t readWord(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}
void writeWord(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

// Reads one text-field payload; an empty reason means it was sound.
std::string decodeTextField(const std::string& payload, TextField& field) {
    size_t at = 0;
    auto text = [&](std::string& out) {
        const size_t end = payload.find('\0', at);
        if (end == std::string::npos) return false;
        out = payload.substr(at, end - at);
        at = end + 1;
        return true;
    };
    if (!text(field.source) || !text(field.label) || !text(field.suffix)) return "a text field's texts are not ended";
    constexpr size_t kRest = 5 * 4 + 1 + 4 + 1;
    if (payload.size() - at != kRest) return "a text field record has the wrong length";
    float* boxes[] = {&field.x, &field.y, &field.width, &field.height, &field.size};
    for (float* box : boxes) {
        const uint32_t word = readWord(payload, at, 4);
        std::memcpy(box, &word, sizeof word);
        at += 4;
        if (!std::isfinite(*box) || *box < 0.0f || *box > 1.0f) return "a text field's box lies outside its movie";
    }
    const uint8_t align = static_cast<uint8_t>(payload[at++]);
    if (align > TextStyle::RIGHT) return "a text field's alignment is unknown";
    field.align = static_cast<TextStyle::Align>(align);
    field.colour = readWord(payload, at, 4);
    at += 4;
    const uint8_t rows = static_cast<uint8_t>(payload[at]);
    if (rows > 1) return "a text field's rows flag is neither 0 nor 1";
    field.rows = rows == 1;
    return "";
}

bool MovieFile::parseRecords(const std::string& bytes, size_t end) {
    size_t at = kHeaderSize;
    while (at < end) {
        if (end - at < 2) {
            error_ = "a record is cut short";
            return false;
        }
        const uint32_t word = readWord(bytes, at, 2);
        at += 2;
        const uint16_t code = static_cast<uint16_t>(word >> 6);
        size_t length = word & 0x3F;
        if (length == 0x3F) {
            if (end - at < 4) {
                error_ = "a record is cut short";
                return false;
            }
            length = readWord(bytes, at, 4);
            at += 4;
        }
        if (code == 0) return true;
        if (length > end - at) {
            error_ = "a record is longer than the movie";
            return false;
        }
        if (code == kTextFieldTag) {
            if (fields_.size() >= kMaxTextFields) {
                error_ = "more text fields than a movie may define";
                return false;
            }
            TextField field;
            const std::string reason = decodeTextField(bytes.substr(at, length), field);
            if (!reason.empty()) {
                error_ = reason;
                return false;
            }
            fields_.push_back(field);
        } else if (code == kResourceTag && !addResource(bytes.substr(at, length))) {
            return false;
        } else if (code == kImportTag && !addImports(bytes.substr(at, length))) {
            return false;
        } else if ((code == kShapeTag || (code >= kClipTag && code <= kFrameCallTag)) &&
                   !addContentRecord(code, bytes.substr(at, length))) {
            return false;
        }
        at += length;
    }
    // An import read before the resource of the same name is as much a clash as one read after it.
    for (const Import& import : imports_) {
        if (findResource(import.name)) {
            error_ = "an imported name is one of the movie's own resources";
            return false;
        }
    }
    return true;
}

bool MovieFile::addImports(const std::string& payload) {
    std::vector<std::string> texts;
    size_t at = 0;
    while (at < payload.size()) {
        const size_t end = payload.find('\0', at);
        if (end == std::string::npos || end == at) {
            error_ = "an import's file or name is empty or not ended";
            return false;
        }
        texts.push_back(payload.substr(at, end - at));
        at = end + 1;
    }
    if (texts.size() < 2) {
        error_ = "an import names no resource";
        return false;
    }
    for (size_t i = 1; i < texts.size(); ++i) {
        if (imports_.size() >= kMaxResources) {
            error_ = "more imports than a movie may take";
            return false;
        }
        if (findImport(texts[i])) {
            error_ = "a name is imported twice";
            return false;
        }
        imports_.push_back(Import{texts[0], texts[i]});
    }
    return true;
}

const MovieFile::Import* MovieFile::findImport(const std::string& name) const {
    for (const Import& import : imports_) {
        if (import.name == name) return &import;
    }
    return nullptr;
}

std::string MovieFile::encodeImport(const std::string& file, const std::vector<std::string>& names) {
    std::string payload = file + '\0';
    for (const std::string& name : names) payload += name + '\0';
    return encodeRecord(kImportTag, payload);
}

bool MovieFile::addResource(const std::string& payload) {
    if (resources_.size() >= kMaxResources) {
        error_ = "more resources than a movie may define";
        return false;
    }
    const size_t end = payload.find('\0');
    if (end == std::string::npos || end == 0) {
        error_ = "a resource's name is empty or not ended";
        return false;
    }
    if (payload.size() - end - 1 != 9) {
        error_ = "a resource record has the wrong length";
        return false;
    }
    Resource resource;
    resource.name = payload.substr(0, end);
    const uint8_t kind = static_cast<uint8_t>(payload[end + 1]);
    resource.width = readWord(payload, end + 2, 4);
    resource.height = readWord(payload, end + 6, 4);
    if (kind < Resource::IMAGE || kind > Resource::SOUND) {
        error_ = "a resource's kind is unknown";
        return false;
    }
    resource.kind = static_cast<Resource::Kind>(kind);
    const bool image = resource.kind == Resource::IMAGE;
    const bool sized = resource.width >= 1 && resource.width <= kMaxImageSide && resource.height >= 1 &&
                       resource.height <= kMaxImageSide;
    if (image ? !sized : resource.width != 0 || resource.height != 0) {
        error_ = "a resource's size does not fit its kind";
        return false;
    }
    if (findResource(resource.name)) {
        error_ = "a resource name is defined twice";
        return false;
    }
    resources_.push_back(std::move(resource));
    return true;
}

const MovieFile::Resource* MovieFile::findResource(const std::string& name) const {
    for (const Resource& resource : resources_) {
        if (resource.name == name) return &resource;
    }
    return nullptr;
}

std::string MovieFile::encodeResource(const Resource& resource) {
    std::string payload = resource.name + '\0';
    payload.push_back(static_cast<char>(resource.kind));
    writeWord(payload, resource.width, 4);
    writeWord(payload, resource.height, 4);
    return encodeRecord(kResourceTag, payload);
}

std::string MovieFile::encodeRecord(uint16_t code, const std::string& payload) {
    std::string bytes;
    writeWord(bytes, static_cast<uint32_t>(code) << 6 | 0x3F, 2);
    writeWord(bytes, static_cast<uint32_t>(payload.size()), 4);
    return bytes + payload;
}

std::string MovieFile::encodeTextField(const TextField& field) {
    std::string payload = field.source + '\0' + field.label + '\0' + field.suffix + '\0';
    for (float box : {field.x, field.y, field.width, field.height, field.size}) {
        uint32_t word = 0;
        std::memcpy(&word, &box, sizeof word);
        writeWord(payload, word, 4);
    }
    payload.push_back(static_cast<char>(field.align));
    writeWord(payload, field.colour, 4);
    payload.push_back(field.rows ? 1 : 0);
    return encodeRecord(kTextFieldTag, payload);
}

bool MovieState::setNumber(const std::string& path, double value) {
    if (path.empty()) return false;
    numbers_[path] = value;
    applyClipVariable(path, value);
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
    if (hasClip(path)) {
        float ox = 0.0f, oy = 0.0f;
        return shown(Placing{clipPath(path), 0}, "", ox, oy);
    }
    double visible = 0.0;
    return getNumber(path + ".visible", visible) && visible != 0.0;
}

bool MovieState::raiseExternalInterface(const std::string& method, const std::vector<Value>& arguments) {
    ExternalInterface* handler = external_interface.load();
    if (!handler) {
        logMessage(Log::MESSAGE_WARNING, "ExternalInterface call %s dropped: no handler", method.c_str());
        return false;
    }
    handler->callback(this, method.c_str(), arguments.data(), static_cast<unsigned>(arguments.size()));
    return true;
}

bool MovieState::raiseFsCommand(const std::string& command, const std::string& arguments) {
    FSCommandHandler* handler = fs_command_handler.load();
    if (!handler) {
        logMessage(Log::MESSAGE_WARNING, "fscommand %s dropped: no handler", command.c_str());
        return false;
    }
    handler->callback(this, command.c_str(), arguments.c_str());
    return true;
}

void MovieState::removeFunction(const std::string& path) { removed_functions_.insert(path); }

bool MovieState::invoke(const std::string& path, const Value* arguments, size_t count) {
    if (path.empty() || removed_functions_.count(path)) return false;
    Invocation call{path, {}};
    for (size_t i = 0; i < count && i < kMaxInvokeArguments && arguments[i].kind != Value::UNDEFINED; ++i) {
        call.arguments.push_back(arguments[i]);
    }
    last_calls_[path] = call.arguments;
    // A function of the content answers the call; a failing one fails it.
    if (!clips_.empty() && !applyClipCall(path, call.arguments.data(), call.arguments.size()) && answersCall(path)) {
        recordInvocation(std::move(call));
        return false;
    }
    if (calls_by_key_.count(path) && !call.arguments.empty())
        calls_by_key_[path][callKey(call.arguments[0])] = call.arguments;
    recordInvocation(std::move(call));
    return true;
}

void MovieState::recordInvocation(Invocation call) {
    if (invocations_.size() == kMaxInvocations) invocations_.pop_front();
    invocations_.push_back(std::move(call));
}

bool MovieState::invokeCounted(const std::string& path, const Value* arguments, size_t count) {
    if (path.empty()) return false;
    Invocation call{path, {}};
    for (size_t i = 0; i < count && i < kMaxInvokeArguments; ++i) call.arguments.push_back(arguments[i]);
    last_calls_[path] = call.arguments;
    recordInvocation(std::move(call));
    return true;
}

namespace {
// The name an entry of a variable map or of the object set is kept under.
template <typename Iterator>
const std::string* keyOf(Iterator it) {
    if constexpr (std::is_same_v<std::decay_t<decltype(*it)>, std::string>) {
        return &*it;
    } else {
        return &it->first;
    }
}
}  // namespace

Value MovieState::getValue(const std::string& path) const {
    if (auto number = numbers_.find(path); number != numbers_.end()) return Value::ofNumber(number->second);
    if (auto text = texts_.find(path); text != texts_.end()) return Value::ofText(text->second);
    if (auto array = arrays_.find(path); array != arrays_.end()) return Value::ofArray(array->second);
    if (objects_.count(path)) return objectAt(path);
    return Value();
}

Value MovieState::objectAt(const std::string& path) const {
    Value object = Value::ofObject();
    const std::string inside = path + ".";
    // The names directly inside the path, each read as getValue reads it.
    std::set<std::string> names;
    auto collect = [&](const auto& variables) {
        for (auto it = variables.lower_bound(inside); it != variables.end(); ++it) {
            const std::string& key = *keyOf(it);
            if (key.compare(0, inside.size(), inside) != 0) break;
            const std::string rest = key.substr(inside.size());
            names.insert(rest.substr(0, rest.find('.')));
        }
    };
    collect(numbers_);
    collect(texts_);
    collect(arrays_);
    collect(objects_);
    for (const std::string& name : names) {
        Value member = getValue(inside + name);
        if (member.kind != Value::UNDEFINED) object.setMember(name, member);
    }
    return object;
}

bool MovieState::setObject(const std::string& path, const Value& object) {
    if (path.empty() || object.kind != Value::OBJECT) return false;
    removeVariables(path);
    objects_.insert(path);
    for (size_t i = 0; i < object.member_names.size() && i < object.elements.size(); ++i) {
        const std::string member = path + "." + object.member_names[i];
        const Value& value = object.elements[i];
        switch (value.kind) {
        case Value::INTEGER:
        case Value::FLAG: setNumber(member, static_cast<double>(value.integer)); break;
        case Value::NUMBER: setNumber(member, value.number); break;
        case Value::TEXT: setText(member, value.text); break;
        case Value::ARRAY: replaceArray(member, value.elements); break;
        case Value::OBJECT: setObject(member, value); break;
        case Value::UNDEFINED: break;
        }
    }
    return true;
}

void MovieState::removeVariables(const std::string& path) {
    const std::string inside = path + ".";
    auto drop = [&](auto& variables) {
        for (auto it = variables.lower_bound(path); it != variables.end();) {
            const std::string& key = *keyOf(it);
            if (key == path || key.compare(0, inside.size(), inside) == 0) {
                it = variables.erase(it);
            } else if (key.compare(0, path.size(), path) == 0) {
                // A name that only starts alike ("a.b-c" sorts between "a.b" and "a.b.c"): the ones inside follow.
                ++it;
            } else {
                break;
            }
        }
    };
    drop(numbers_);
    drop(texts_);
    drop(arrays_);
    drop(objects_);
}

bool Value::setMember(const std::string& name, const Value& value) {
    if (kind != OBJECT || name.empty() || name.find('.') != std::string::npos) return false;
    for (size_t i = 0; i < member_names.size(); ++i) {
        if (member_names[i] == name) {
            elements[i] = value;
            return true;
        }
    }
    member_names.push_back(name);
    elements.push_back(value);
    return true;
}

const Value* Value::findMember(const std::string& name) const {
    if (kind != OBJECT) return nullptr;
    for (size_t i = 0; i < member_names.size() && i < elements.size(); ++i) {
        if (member_names[i] == name) return &elements[i];
    }
    return nullptr;
}

void MovieState::advance(float seconds) {
    ++advance_count_;
    if (seconds > 0.0f) played_seconds_ += seconds;
    takeInput();
    if (!pressed_.empty() && seconds > 0.0f) {
        pressed_left_ -= seconds;
        if (pressed_left_ <= 0.0f) pressed_.clear();
    }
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
