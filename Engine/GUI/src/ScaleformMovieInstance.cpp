/*
 * Plays one instance of a loaded movie: the constructor copies the movie's objects, text fields
 * and images into a state, which the game then reads, changes, invokes, advances and renders,
 * mostly under the module's lock. Calls such as setText, setNumber and setArray are logged by
 * record once the state accepts them, while the script setters change the state without logging.
 * In a frame, advance moves the state on and render places it, flat or projected, drawing through
 * a canvas that swaps in replacement textures. Key presses are noted separately under their own
 * mutex.
 */
#include "GUI/ScaleformMovieInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include <utf8.h>

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformElement.h"
#include "GUI/ScaleformInvokeQueues.h"
#include "GUI/ScaleformModule.h"
#include "Kernel/matrix_t.h"
#include "GUI/ScaleformTextureCanvas.h"

// Runs read between the module's lock and unlock, or without a lock when there is no module. The
// result is stored before the unlock and returned by value, so the caller gets a copy and not a
// reference into the state. Because the result is stored, read must return something, which is why
// callers with nothing to report return 0.
template <typename Read>
std::invoke_result_t<Read> ScaleformMovieInstance::locked(Read read) {
    ScaleformModule* module = ScaleformModule::instance_;
    if (module) module->lock();
    auto value = read();
    if (module) module->unlock();
    return value;
}

ScaleformMovieInstance::ScaleformMovieInstance(ScaleformMovieBase* movie) : movie_(movie) {
    for (const std::string& path : movie_->getDeclaredObjects()) state_.declareObject(path);
    state_.setContent(movie_->getFile().getContent());
    for (const swf::TextField& field : movie_->getFile().getTextFields()) state_.addTextField(field);
    // shownImages may load the movies this one imports from, so creating the first instance can
    // load further files.
    for (const auto& [name, aspect] : movie_->shownImages()) state_.addImage(name, aspect);
    // A step of no time, taken after objects, fields and images are in place, sets up the first
    // frame from all of them.
    state_.advance(0.0f);
}

// The movie thread may be working on the player's movies: the instance waits for its loop (delivering nothing, as
// a HUD half destroyed must not hear a callback), and the service releases the movie under its lock.
ScaleformMovieInstance::~ScaleformMovieInstance() {
    ScaleformModule* module = ScaleformModule::instance_;
    if (module) module->waitForLoop();
    for (auto& named : external_interface_listeners_) {
        // The instance owns its listeners and deletes them here.
        for (ExternalInterfaceListenerBase* listener : named.second) delete listener;
    }
    // Emptied before the service releases the movie, so that a callback dispatched during the
    // release finds no name and does not reach a deleted listener.
    external_interface_listeners_.clear();
    if (module) module->destroyMovieInstance(this);
}

// Binds the new object to path, starting at the movie's _root. When the binding fails the object
// is dropped and null is returned, so callers must test the result.
ref_ptr<ScaleformActionscriptObject> ScaleformMovieInstance::getActionscriptObject(const std::string& path) {
    ref_ptr<ScaleformActionscriptObject> object = new ScaleformActionscriptObject(this, path);
    const bool bound = locked([&] { return object->bindFromParent(ScaleformValue::ofText("_root")); });
    return bound ? object : nullptr;
}

// Copies the log under the lock, so the caller can walk its own list while new calls are recorded.
std::vector<ScaleformMovieCall> ScaleformMovieInstance::getCalls() const {
    return locked([this] { return std::vector<ScaleformMovieCall>(calls_.begin(), calls_.end()); });
}

void ScaleformMovieInstance::clearCalls() {
    locked([this] {
        calls_.clear();
        return 0;
    });
}

std::string ScaleformMovieInstance::getFileName() const { return movie_ ? movie_->getFileName() : ""; }

bool ScaleformMovieInstance::setText(const std::string& path, const std::string& value) {
    return locked([&] {
        const bool set = state_.setText(path, value);
        // Recorded after the state has accepted the text, so the log holds no refused call.
        // valueText adds the quotes that tell the text "3" from the number 3.
        if (set) record(ScaleformMovieCall::SET_TEXT, path, {ScaleformMovieCall::valueText(swf::Value::ofText(value))});
        return set;
    });
}

bool ScaleformMovieInstance::getText(const std::string& path, std::string& value) const {
    return locked([&] { return state_.getText(path, value); });
}

bool ScaleformMovieInstance::setArray(const std::string& path, const std::vector<ScaleformValue>& values,
                                      size_t start) {
    return locked([&] {
        const bool set = state_.setArray(path, values, start);
        if (set) {
            std::vector<std::string> texts;
            for (const auto& value : values) texts.push_back(ScaleformMovieCall::valueText(value));
            // A start of 0 is logged as the bare path; a start of 4 on root.list is logged as
            // root.list[4..], with just the values that were passed.
            record(ScaleformMovieCall::SET_ARRAY, start ? path + "[" + std::to_string(start) + "..]" : path, texts);
        }
        return set;
    });
}

// Replaces the array as a whole, unlike setArray, which writes from a start index. Like the other
// script setters it leaves no entry in the log, which is for calls made by the game.
void ScaleformMovieInstance::setScriptArray(const std::string& path, const std::vector<ScaleformValue>& values) {
    locked([&] {
        state_.replaceArray(path, values);
        return 0;
    });
}

bool ScaleformMovieInstance::setClipVisible(const std::string& path, bool visible) {
    return locked([&] { return state_.setClipVisible(path, visible); });
}

bool ScaleformMovieInstance::attachScriptClip(const std::string& templateName, const std::string& path) {
    return locked([&] { return state_.attachClip(templateName, path); });
}

bool ScaleformMovieInstance::setScriptClipPlace(const std::string& path, float x, float y) {
    return locked([&] { return state_.setClipPlace(path, x, y); });
}

bool ScaleformMovieInstance::gotoScriptFrame(const std::string& path, const std::string& label) {
    return locked([&] { return state_.gotoFrame(path, label); });
}

// The counterpart of setText for the movie's script: the same write to the state, but with no log
// entry, no call to the observer and no result.
void ScaleformMovieInstance::setScriptText(const std::string& path, const std::string& value) {
    locked([&] {
        state_.setText(path, value);
        return 0;
    });
}

void ScaleformMovieInstance::setScriptNumber(const std::string& path, double value) {
    locked([&] {
        state_.setNumber(path, value);
        return 0;
    });
}

std::string ScaleformMovieInstance::getFocus() const {
    return locked([&] { return state_.getFocus(); });
}

bool ScaleformMovieInstance::setFocus(const std::string& id) {
    return locked([&] { return state_.setFocus(id); });
}

std::vector<ScaleformValue> ScaleformMovieInstance::getArray(const std::string& path) const {
    return locked([&] { return state_.getArray(path); });
}

bool ScaleformMovieInstance::isElementVisible(const std::string& path) const {
    return locked([&] { return state_.isVisible(path); });
}

void ScaleformMovieInstance::render(swf::Canvas* canvas, const ViewportDesc& viewport, int width, int height,
                                    const std::array<float, 16>& view, const std::array<float, 16>& projection) {
    // A hidden movie stops here, before the state is reached, so its display count does not grow
    // either.
    if (hidden_) return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The rectangle's left and top add to the viewport's unscaled, while its size scales the viewport's; each
    // edge is cut to a whole pixel toward zero.
    float left = placement_.x * w, top = placement_.y * h;
    float movieWidth = placement_.width * w, movieHeight = placement_.height * h;
    // Example for a target 1000 wide, with a placement x of 0.25 and width of 0.5, in a viewport
    // with x 0.5 and width 0.5: left is (0.25 + 0.5) * 1000 = 750 and the width is 0.5 * 1000 *
    // 0.5 = 250. In full screen the viewport is ignored, giving 250 and 500.
    if (!placement_.full_screen) {
        left = (placement_.x + viewport.x) * w;
        top = (placement_.y + viewport.y) * h;
        movieWidth = viewport.width * w * placement_.width;
        movieHeight = viewport.height * h * placement_.height;
    }
    left = std::trunc(left);
    top = std::trunc(top);
    movieWidth = std::trunc(movieWidth);
    movieHeight = std::trunc(movieHeight);
    ImageCanvas images(canvas, movie_.get());
    // The wrapper goes in only around a real canvas, so its drawing methods can use the inner
    // canvas without a test; a null canvas reaches the state as null. The wrapper lives on the
    // stack, so the state must not keep it beyond this call.
    if (canvas) canvas = &images;
    locked([&] {
        if (!transform_set_) {
            state_.display(canvas, left, top, movieWidth, movieHeight);
        } else {
            float box[4];
            // With a transform set, the placement's left and top are not used; only its truncated
            // size goes into the projection. If the movie cannot be projected, display is skipped
            // for this frame.
            if (projectedBox(view, projection, movieWidth, movieHeight, viewport, w, h, box))
                state_.display(canvas, box[0], box[1], box[2], box[3]);
        }
        return 0;
    });
}

// Forgets the keys pressed so far. Characters are accepted again once a key goes down after this
// call, so the press that opened the movie does not also type into it.
void ScaleformMovieInstance::noteShown() {
    std::lock_guard<std::mutex> hold(typed_mutex_);
    keys_down_since_shown_.reset();
    any_key_down_since_shown_ = false;
}

void ScaleformMovieInstance::noteKeyDown(int key) {
    std::lock_guard<std::mutex> hold(typed_mutex_);
    any_key_down_since_shown_ = true;
    // A key outside the set's range, or a negative one, still counts as a key press through the
    // flag above but is not stored by number.
    if (key >= 0 && static_cast<size_t>(key) < keys_down_since_shown_.size()) keys_down_since_shown_.set(size_t(key));
}

// Tells whether a typed character belongs to a key pressed since the movie was shown. Example:
// Return goes down, the movie is shown, then character 13 arrives; noteShown has cleared the set,
// so it is refused. It is taken once Return goes down again.
bool ScaleformMovieInstance::takesTypedCharacter(int character) const {
    constexpr int kBackspace = 8, kTab = 9, kReturn = 13, kEscape = 27;
    std::lock_guard<std::mutex> hold(typed_mutex_);
    // For these four the character code equals the key code, so the very key can be checked. Other
    // characters depend on layout and modifiers and do not map to one key, so a press of any key
    // since the showing is enough for them.
    if (character == kBackspace || character == kTab || character == kReturn || character == kEscape)
        return keys_down_since_shown_.test(size_t(character));
    return any_key_down_since_shown_;
}

void ScaleformMovieInstance::advance(float seconds) {
    // While hidden, the state is not advanced, so its played time stands still. Its input is
    // discarded instead, and does not pile up to be handled when the movie is shown again.
    if (hidden_) {
        state_.discardInput();
        return;
    }
    locked([&] {
        state_.advance(seconds);
        return 0;
    });
}

void ScaleformMovieInstance::addTextField(const swf::TextField& field) {
    locked([&] {
        state_.addTextField(field);
        return 0;
    });
}

std::vector<std::string> ScaleformMovieInstance::getFieldLines(const swf::TextField& field) const {
    return locked([&] { return state_.fieldLines(field); });
}

bool ScaleformMovieInstance::setImageMarks(const std::string& name, std::vector<swf::ImageMark> marks) {
    return locked([&] { return state_.setImageMarks(name, std::move(marks)); });
}

std::vector<swf::ImageMark> ScaleformMovieInstance::getImageMarks(const std::string& name) const {
    return locked([&] { return state_.getImageMarks(name); });
}

std::vector<std::string> ScaleformMovieInstance::getImageNames() const {
    return locked([&] { return state_.getImageNames(); });
}

bool ScaleformMovieInstance::setTextFieldFocus(bool focused) {
    return locked([&] { return state_.setTextFieldFocus(focused); });
}

bool ScaleformMovieInstance::hasTextFieldFocus() const {
    return locked([&] { return state_.hasTextFieldFocus(); });
}

// Takes 16 floats, read later as rows of four, and switches render from the flat placement to
// projection. A null matrix stores zeros: every corner then projects to a w of 0, projectedBox
// returns false and nothing is displayed.
void ScaleformMovieInstance::setTransform3D(const float* matrix, float scale) {
    locked([&] {
        for (int i = 0; i < 16; ++i) transform_[i] = matrix ? matrix[i] : 0.0f;
        transform_scale_ = scale;
        transform_set_ = true;
        return 0;
    });
}

bool ScaleformMovieInstance::isTransform3DSet() const {
    return locked([this] { return transform_set_; });
}

std::array<float, 16> ScaleformMovieInstance::getTransform3D() const {
    return locked([this] { return transform_; });
}

void ScaleformMovieInstance::dispatchExternalInterface(const std::string& name,
                                                       const std::vector<ScaleformValue>& arguments) {
    auto it = external_interface_listeners_.find(name);
    if (it == external_interface_listeners_.end()) return;
    // Walks by index and reads the size on each round, so a listener that adds another for the
    // same name during its dispatch does not break the loop, and the new one is called in this
    // same round. An iterator could be left dangling when the vector grows.
    for (size_t i = 0; i < it->second.size(); ++i) it->second[i]->dispatch(name, arguments);
}

size_t ScaleformMovieInstance::getCallbackListenerCount(const std::string& name) const {
    auto it = external_interface_listeners_.find(name);
    return it == external_interface_listeners_.end() ? 0 : it->second.size();
}

bool ScaleformMovieInstance::setNumber(const std::string& path, double value) {
    return locked([&] {
        const bool set = state_.setNumber(path, value);
        // Flags and integers given to setValue arrive here as well, so a flag of true is logged as
        // 1.
        if (set) record(ScaleformMovieCall::SET_NUMBER, path, {ScaleformMovieCall::numberText(value)});
        return set;
    });
}

bool ScaleformMovieInstance::getNumber(const std::string& path, double& value) const {
    ScaleformModule* module = ScaleformModule::instance_;
    if (module) module->lock();
    const bool found = state_.getNumber(path, value);
    if (module) module->unlock();
    return found;
}

uint64_t ScaleformMovieInstance::getAdvanceCount() const {
    return locked([this] { return state_.getAdvanceCount(); });
}

uint64_t ScaleformMovieInstance::getDisplayCount() const {
    return locked([this] { return state_.getDisplayCount(); });
}

double ScaleformMovieInstance::getPlayedSeconds() const {
    return locked([this] { return state_.getPlayedSeconds(); });
}

uint64_t ScaleformMovieInstance::getImageRefreshCount() const {
    return locked([this] { return state_.getImageRefreshCount(); });
}

// The arguments end at the first one of kind none. A value after a gap is dropped: with a1 and a3
// given but a2 left out, the function gets a1 alone.
bool ScaleformMovieInstance::invoke(const std::string& path, const ScaleformArgument& a1, const ScaleformArgument& a2,
                                    const ScaleformArgument& a3, const ScaleformArgument& a4,
                                    const ScaleformArgument& a5, const ScaleformArgument& a6,
                                    const ScaleformArgument& a7, const ScaleformArgument& a8,
                                    const ScaleformArgument& a9, const ScaleformArgument& a10,
                                    const ScaleformArgument& a11, const ScaleformArgument& a12,
                                    const ScaleformArgument& a13, const ScaleformArgument& a14,
                                    const ScaleformArgument& a15, const ScaleformArgument& a16,
                                    const ScaleformArgument& a17) {
    const ScaleformArgument* given[] = {&a1,  &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8, &a9,
                                        &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17};
    std::vector<swf::Value> values;
    for (const ScaleformArgument* argument : given) {
        if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
        values.push_back(argument->toMovieValue());
    }
    return invokeValues(path, values);
}

// Puts the call in a queue shared by all movies instead of making it now. True means it was
// queued; whether the movie has such a function is not known yet. An empty path is refused at
// once.
bool ScaleformMovieInstance::queueInvoke(const std::string& path, const ScaleformArgument& a1,
                                         const ScaleformArgument& a2, const ScaleformArgument& a3,
                                         const ScaleformArgument& a4, const ScaleformArgument& a5,
                                         const ScaleformArgument& a6, const ScaleformArgument& a7,
                                         const ScaleformArgument& a8, const ScaleformArgument& a9,
                                         const ScaleformArgument& a10, const ScaleformArgument& a11,
                                         const ScaleformArgument& a12, const ScaleformArgument& a13,
                                         const ScaleformArgument& a14, const ScaleformArgument& a15,
                                         const ScaleformArgument& a16, const ScaleformArgument& a17) {
    if (path.empty()) return false;
    QueuedMovieInvoke record{this, path, {}};
    for (const ScaleformArgument* argument :
         {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17}) {
        if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
        record.arguments.push_back(*argument);
    }
    // The record is complete before the lock is taken, so the lock is held just for the move into
    // the queue.
    return locked([&] {
        ScaleformInvokeQueues::movieInvokes().push_back(std::move(record));
        return true;
    });
}

ScaleformValue ScaleformMovieInstance::getValue(const std::string& path) const {
    return locked([&] { return state_.getValue(path); });
}

bool ScaleformMovieInstance::hasObject(const std::string& path) const {
    return locked([&] { return state_.hasObject(path) || state_.hasClip(path); });
}

std::vector<swf::Invocation> ScaleformMovieInstance::getInvocations() const {
    return locked([this] {
        // The state hands out a reference to its own list, so the copy has to be made while the
        // lock is still held.
        const std::deque<swf::Invocation>& calls = state_.getInvocations();
        return std::vector<swf::Invocation>(calls.begin(), calls.end());
    });
}

void ScaleformMovieInstance::ImageCanvas::drawText(float x, float y, float width, float height, const std::string& text,
                                                   const swf::TextStyle& style) {
    inner_->drawText(x, y, width, height, text, style);
}

bool ScaleformMovieInstance::ImageCanvas::drawImage(const std::string& name, float x, float y, float width,
                                                    float height) {
    // Returning false tells the state that no replacement texture was drawn for this name.
    Texture2* texture = movie_ ? movie_->findImageTexture(name) : nullptr;
    if (!texture) return false;
    // A canvas that can draw engine textures gets the texture itself; another kind is asked to
    // draw the image by its name.
    if (auto* textures = dynamic_cast<ScaleformTextureCanvas*>(inner_))
        return textures->drawTexture(texture, x, y, width, height);
    return inner_->drawImage(name, x, y, width, height);
}

void ScaleformMovieInstance::ImageCanvas::drawMark(float x, float y, float side, uint32_t colour) {
    inner_->drawMark(x, y, side, colour);
}

// Projects the movie's four corners to the screen and returns the upright rectangle around them as
// left, top, width and height. A movie turned in space is therefore drawn into its bounding box,
// not as a slanted shape. On false, box is left unwritten.
bool ScaleformMovieInstance::projectedBox(const std::array<float, 16>& view, const std::array<float, 16>& projection,
                                          float movieWidth, float movieHeight, const ViewportDesc& viewport,
                                          float width, float height, float box[4]) const {
    // A thousand movie pixels make one world unit at scale 1, so a movie 500 wide at scale 2 spans
    // 0.001 * 2 * 500 = 1 unit.
    const float k = 0.001f * transform_scale_;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    for (int corner = 0; corner < 4; ++corner) {
        // Movie pixels down are world units down the movie's up row.
        std::array<float, 4> point = {k * ((corner & 1) ? movieWidth : 0.0f), -k * ((corner & 2) ? movieHeight : 0.0f),
                                      0.0f, 1.0f};
        for (const std::array<float, 16>* matrix : {&transform_, &view, &projection}) {
            std::array<float, 4> next{};
            for (int column = 0; column < 4; ++column) {
                // The point is a row vector multiplied from the left, so translation sits in
                // elements 12 to 14, and the order must stay transform, view, projection.
                for (int row = 0; row < 4; ++row) next[column] += point[row] * (*matrix)[row * 4 + column];
            }
            point = next;
        }
        // A w of zero or less means the corner is at or behind the eye, where the division would
        // flip or blow up the result. One such corner rejects the whole movie. Written as a
        // negated test, it catches NaN as well.
        if (!(point[3] > 1e-6f)) return false;
        // Projected coordinates from -1 to 1 become 0 to 1 of the viewport, then pixels: 0 in a
        // full viewport of a 1280 wide target gives (0 + 1) * 0.5 * 1280 = 640. The next line
        // flips y, because projected y grows upward and screen y downward.
        const float px = (viewport.x + viewport.width * (point[0] / point[3] + 1.0f) * 0.5f) * width;
        const float py = (viewport.y + viewport.height * (1.0f - point[1] / point[3]) * 0.5f) * height;
        if (!std::isfinite(px) || !std::isfinite(py)) return false;
        // Corner 0 seeds the bounds. Starting from the zeros above would stretch the box to the
        // screen's corner.
        left = corner ? std::min(left, px) : px;
        right = corner ? std::max(right, px) : px;
        top = corner ? std::min(top, py) : py;
        bottom = corner ? std::max(bottom, py) : py;
    }
    box[0] = left;
    box[1] = top;
    box[2] = right - left;
    box[3] = bottom - top;
    return true;
}

void ScaleformMovieInstance::record(ScaleformMovieCall::Kind kind, const std::string& path,
                                    std::vector<std::string> arguments) {
    // The oldest call makes room for the new one, so the log stays within kMaxCalls and keeps the
    // latest calls in order.
    if (calls_.size() == kMaxCalls) calls_.pop_front();
    calls_.push_back(ScaleformMovieCall{kind, path, std::move(arguments)});
    // The callers in this class hold the module's lock here, so the observer runs under it and
    // should be quick. The call it gets is a reference into the log and must be copied if it is
    // kept.
    if (call_observer_) call_observer_(*this, calls_.back());
}

void ScaleformMovieInstance::setScriptReturn(const std::string& path, const ScaleformValue& value) {
    locked([&] {
        state_.setReturnValue(path, value);
        return 0;
    });
}

// True means the function was called, not that it returned a number. For a text, an undefined
// value or a number out of range, result keeps what the caller put in it, so set a default first.
bool ScaleformMovieInstance::invokeForInt(const std::string& path, int& result) {
    if (!invokeRecorded(path, {}, false)) return false;
    const swf::Value value = locked([&] { return state_.getReturnValue(path); });
    if (value.kind == swf::Value::INTEGER) {
        result = value.integer;
    } else if (value.kind == swf::Value::NUMBER && std::isfinite(value.number) &&
               std::fabs(value.number) < 2147483648.0) {
        result = static_cast<int>(std::trunc(value.number));
    }
    return true;
}

bool ScaleformMovieInstance::invokeIntoObject(
    const std::string& path, const ref_ptr<ScaleformActionscriptObject>& result, const ScaleformArgument& a1,
    const ScaleformArgument& a2, const ScaleformArgument& a3, const ScaleformArgument& a4, const ScaleformArgument& a5,
    const ScaleformArgument& a6, const ScaleformArgument& a7, const ScaleformArgument& a8, const ScaleformArgument& a9,
    const ScaleformArgument& a10, const ScaleformArgument& a11, const ScaleformArgument& a12) {
    if (!result) return false;
    const ScaleformArgument* given[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12};
    // The function gets at least one argument: when a1 is missing, a default value stands in its
    // place and is counted. Unlike in invoke, a missing a1 does not end the list, so a2 still
    // arrives as the second argument.
    std::vector<swf::Value> values(1);
    if (a1.getKind() != ScaleformArgument::KIND_NONE) values[0] = a1.toMovieValue();
    for (size_t i = 1; i < std::size(given) && given[i]->getKind() != ScaleformArgument::KIND_NONE; ++i)
        values.push_back(given[i]->toMovieValue());
    if (!invokeRecorded(path, values, true)) return false;
    takeResultInto(path, result);
    return true;
}

// Passes the function's return value on to result. A text that is the path of an object or clip in
// this movie counts as a reference to it, and result then also gets this instance; with other
// values it gets null.
void ScaleformMovieInstance::takeResultInto(const std::string& path,
                                            const ref_ptr<ScaleformActionscriptObject>& result) {
    swf::Value value;
    // The value is read and its path looked up under one lock, so both answers come from the same
    // state of the movie.
    const bool names_object = locked([&] {
        value = state_.getReturnValue(path);
        return value.kind == swf::Value::TEXT && (state_.hasObject(value.text) || state_.hasClip(value.text));
    });
    result->setMovieValue(value, names_object ? ref_ptr<ScaleformMovieInstance>(this) : nullptr);
}

// Calls the function and logs it if the state could make the call. The counted flag chooses
// between the state's two ways of invoking; the log entry looks the same for both.
bool ScaleformMovieInstance::invokeRecorded(const std::string& path, const std::vector<ScaleformValue>& values,
                                            bool counted) {
    return locked([&] {
        const bool called = counted ? state_.invokeCounted(path, values.data(), values.size())
                                    : state_.invoke(path, values.data(), values.size());
        if (called) {
            std::vector<std::string> texts;
            for (const auto& value : values) texts.push_back(ScaleformMovieCall::valueText(value));
            record(ScaleformMovieCall::INVOKE, path, texts);
        }
        return called;
    });
}

// Sends a value to the setter for its kind, so the movie stores flags and integers as numbers:
// true becomes 1.0 and false 0.0. An undefined value changes nothing and returns false.
bool ScaleformMovieInstance::setValue(const std::string& path, const ScaleformValue& value) {
    switch (value.kind) {
    case ScaleformValue::INTEGER: return setNumber(path, static_cast<double>(value.integer));
    case ScaleformValue::FLAG: return setNumber(path, value.integer != 0 ? 1.0 : 0.0);
    case ScaleformValue::NUMBER: return setNumber(path, value.number);
    case ScaleformValue::TEXT: return setText(path, value.text);
    case ScaleformValue::ARRAY: return locked([&] { return state_.replaceArray(path, value.elements); });
    case ScaleformValue::OBJECT:
        return locked([&] {
            const bool set = state_.setObject(path, value);
            if (set) record(ScaleformMovieCall::SET_VALUE, path, {ScaleformMovieCall::valueText(value)});
            return set;
        });
    case ScaleformValue::UNDEFINED: return false;
    }
    return false;
}

// Makes an object value in out, replacing what it held. The movie is not changed until the value
// is passed to setValue.
void ScaleformMovieInstance::createObject(ScaleformValue& out) {
    locked([&] {
        out = ScaleformValue::ofObject();
        return 0;
    });
}

bool ScaleformMovieInstance::getValueArray(const std::string& path, size_t start, ScaleformValue* destination,
                                           size_t count) const {
    const std::vector<ScaleformValue> values = getArray(path);
    // The whole range must exist, or nothing is copied: of 5 values, start 3 with count 2 succeeds
    // and count 3 fails. Start is compared first because the sizes are unsigned and the
    // subtraction would wrap round for a start beyond the end.
    if (!destination || start > values.size() || values.size() - start < count) return false;
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(start), count, destination);
    return true;
}

bool ScaleformMovieInstance::setWideText(const std::string& path, const std::u16string& text) {
    std::string narrow;
    try {
        // The conversion throws on malformed UTF-16, such as half of a surrogate pair. The text in
        // the movie then stays as it was and the caller gets false.
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(narrow));
    } catch (const utf8::exception&) {
        return false;
    }
    return setText(path, narrow);
}

// False can mean two things: the call was not made, or its return value could not be turned into
// an argument.
bool ScaleformMovieInstance::invokeForArgument(const std::string& path, ScaleformArgument& result) {
    if (!invoke(path)) return false;
    return result.fromMovieValue(locked([&] { return state_.getReturnValue(path); }));
}

bool ScaleformMovieInstance::invokeWithArgument(const std::string& path, const ScaleformArgument& argument,
                                                ScaleformArgument& result) {
    if (!invoke(path, argument)) return false;
    return result.fromMovieValue(locked([&] { return state_.getReturnValue(path); }));
}

void ScaleformMovieInstance::set3DTransform(const matrix_t* matrix) {
    locked([&] {
        for (int i = 0; i < 16; ++i) transform_[i] = matrix ? matrix->m[i] : 0.0f;
        transform_set_ = true;
        return 0;
    });
}

// Turns projection on even if no matrix has been given; render then uses whatever transform_ holds
// at that point.
void ScaleformMovieInstance::set3DScale(float scale) {
    locked([&] {
        transform_scale_ = scale;
        transform_set_ = true;
        return 0;
    });
}

bool ScaleformMovieInstance::overrideImageFromTexture(const std::string& name, Texture2* texture) {
    // The override is stored on the shared movie, so other instances look up the same texture when
    // they draw the image. The refresh below applies to this instance's state.
    if (!movie_ || !movie_->overrideImageFromTexture(name, texture)) return false;
    locked([&] {
        state_.refreshImages();
        return 0;
    });
    return true;
}

void ScaleformMovieInstance::printObjectsReport() {
    MyPrintLog log;
    locked([&] {
        // The lock is held for the whole report, so the objects cannot change halfway through the
        // listing.
        state_.printObjectsReport(log);
        return 0;
    });
}

bool ScaleformMovieInstance::holdsObject(const std::string& path) const {
    // A clip of the movie's content is one of its display objects too.
    return locked([&] { return state_.hasObject(path) || state_.hasClip(path); });
}

bool ScaleformMovieInstance::hasDisplayObject(const std::string& path) const {
    return locked([&] {
        swf::MovieState::DisplayInfo info;
        return state_.getDisplayInfo(path, info);
    });
}

ref_ptr<ScaleformElement> ScaleformMovieInstance::createElement(const std::string& path) {
    ref_ptr<ScaleformElement> element = new ScaleformElement(this);
    // When the bind fails, the new element's only reference ends here and the caller gets null.
    return element->bind(path) ? element : ref_ptr<ScaleformElement>();
}

bool ScaleformMovieInstance::getDisplayInfo(const std::string& path, swf::MovieState::DisplayInfo& info) const {
    return locked([&] { return state_.getDisplayInfo(path, info); });
}

// Reads an object's display info, lets change edit it and writes the whole block back, so the
// fields that change does not touch keep their values. The caller must hold the lock across both
// steps, or a change made in between would be overwritten. For a path without display info it
// returns false and writes nothing.
template <typename Change>
static bool changeDisplayInfo(swf::MovieState& state, const std::string& path, Change change) {
    swf::MovieState::DisplayInfo info;
    if (!state.getDisplayInfo(path, info)) return false;
    change(info);
    return state.setDisplayInfo(path, info);
}

bool ScaleformMovieInstance::setDisplayVisible(const std::string& path, bool visible) {
    return locked([&] { return changeDisplayInfo(state_, path, [&](auto& info) { info.visible = visible; }); });
}

bool ScaleformMovieInstance::setDisplayAlpha(const std::string& path, float alpha) {
    return locked([&] { return changeDisplayInfo(state_, path, [&](auto& info) { info.alpha = alpha; }); });
}

bool ScaleformMovieInstance::setDisplayPosition(const std::string& path, float x, float y, bool show) {
    return locked([&] {
        return changeDisplayInfo(state_, path, [&](auto& info) {
            info.x = x;
            info.y = y;
            // Show can only turn the object on; passing false leaves its visibility as it was and
            // does not hide it.
            if (show) info.visible = true;
        });
    });
}

// One buffer shared by all logs of this type. A message overwrites the one before it, so the text
// must be used before the next message is written.
char MyPrintLog::buffer_[MyPrintLog::kBufferSize] = {};

void MyPrintLog::logMessage(MessageType, const char* format, va_list arguments) {
    // Text longer than the buffer is cut and still ends in a zero. A null format leaves the
    // previous message in place.
    if (format) std::vsnprintf(buffer_, kBufferSize, format, arguments);
}

void MyPrintLog::logMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logMessage(MESSAGE_REPORT, format, arguments);
    va_end(arguments);
}
