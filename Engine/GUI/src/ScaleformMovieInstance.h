#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/ViewportDesc.h"
#include "GUI/ExternalInterfaceListener.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "ScaleformKit.h"

class ScaleformActionscriptObject;
class ScaleformElement;
class Texture2;
struct matrix_t;

// The movie's report log: each message is formatted into one buffer of the process, which keeps the last.
class MyPrintLog : public Scaleform::Log {
public:
    static constexpr size_t kBufferSize = 1024;
    void logMessage(MessageType type, const char* format, va_list arguments) override;
    void logMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The last message (main thread only).
    static const char* lastMessage() { return buffer_; }

private:
    static char buffer_[kBufferSize];
};

// A playing instance of a movie: its variables, text fields, images and
// input, the calls the game made on it and the listeners of its callbacks.
class ScaleformMovieInstance : public Referenced {
public:
    // Sees every call made on any movie, on the caller's thread (a log of
    // HUD calls); empty removes it.
    using CallObserver = std::function<void(const ScaleformMovieInstance&, const ScaleformMovieCall&)>;
    static void setCallObserver(CallObserver observer) { call_observer_ = std::move(observer); }

    explicit ScaleformMovieInstance(ScaleformMovieBase* movie);
    // The display object at the path; null when the movie holds none there.
    ref_ptr<ScaleformActionscriptObject> getActionscriptObject(const std::string& path);

    // The last kMaxCalls calls made on this movie, in order: a HUD calls its
    // movie every frame for as long as it shows, so older ones are dropped.
    std::vector<ScaleformMovieCall> getCalls() const;
    static constexpr size_t kMaxCalls = 512;
    void clearCalls();
    // The movie's file name, as the resource engine knows it.
    std::string getFileName() const;

    bool setText(const std::string& path, const std::string& value);
    bool getText(const std::string& path, std::string& value) const;
    // Writes the values into the array from the start index on.
    bool setArray(const std::string& path, const std::vector<ScaleformValue>& values, size_t start = 0);
    // What the movie's own script writes into its variables: the stand-in
    // runs no script, so the HUD that plays the script's part writes it here.
    // Not a call of the game, so not recorded.
    void setScriptArray(const std::string& path, const std::vector<ScaleformValue>& values);
    // What the movie's script does to one of its clips, not recorded as a
    // call; false when the movie has no such clip.
    bool setClipVisible(const std::string& path, bool visible);
    // The same for a copy of a template clip made at the path (false when the template or the path's parent
    // is missing, or the path is taken), and for a clip's place (fractions of the movie's area).
    bool attachScriptClip(const std::string& templateName, const std::string& path);
    bool setScriptClipPlace(const std::string& path, float x, float y);
    // The same for the frame a clip shows (by label), a text and a number variable.
    bool gotoScriptFrame(const std::string& path, const std::string& label);
    void setScriptText(const std::string& path, const std::string& value);
    void setScriptNumber(const std::string& path, double value);
    // The button the movie's keys press now; "" when none shows.
    std::string getFocus() const;
    // What the movie's script does to choose the focused button (its id as getFocus names it); false, the focus
    // unchanged, for an id that shows no enabled button.
    bool setFocus(const std::string& id);
    std::vector<ScaleformValue> getArray(const std::string& path) const;
    bool isElementVisible(const std::string& path) const;

    // Draws the movie's text fields into its placement within the viewport
    // (fractions of the target of that size in pixels), or within the whole
    // target when its placement is full-screen. A hidden movie draws nothing;
    // a null canvas only counts the draw.
    //
    // Placed in 3-D, the movie's area (one movie pixel 0.001 times the 3-D
    // scale in world units, y down) is carried by the world transform and
    // seen through the view and projection into the viewport; the player
    // draws its text upright, so the movie fills the screen box its corners
    // project to, and draws nothing when a corner lies behind the eye.
    void render(swf::Canvas* canvas, const ViewportDesc& viewport, int width, int height,
                const std::array<float, 16>& view = kIdentity, const std::array<float, 16>& projection = kIdentity);
    static constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // One step of the movie's time; a hidden movie does not advance.
    void advance(float seconds);
    // A text field the movie shows, as its file would define it.
    void addTextField(const swf::TextField& field);
    std::vector<std::string> getFieldLines(const swf::TextField& field) const;
    // What the movie's script would do to show things on one of its
    // images (the race map's cars and turrets): replaces the image's marks.
    // False when the movie shows no image of that name. Not a call of the
    // game's, so not recorded.
    bool setImageMarks(const std::string& name, std::vector<swf::ImageMark> marks);
    std::vector<swf::ImageMark> getImageMarks(const std::string& name) const;
    std::vector<std::string> getImageNames() const;

    // Input for the movie; not under the service's lock, as the movie keeps
    // its input apart from what an advance touches.
    void handleKey(int key) { state_.handleKey(key); }
    // Typed characters reach the game a frame or more after their key went down (the window's messages are
    // handled one a frame). A movie that has just come on screen therefore takes a character only once a key
    // went down while it showed, and a control character (Return, Backspace, Tab, Escape) only once its own
    // key did: the Return that left the last screen must not press this one's focused button.
    void noteShown();
    void noteKeyDown(int key);
    bool takesTypedCharacter(int character) const;
    void handleMouse(float x, float y, unsigned buttons) { state_.handleMouse(x, y, buttons); }
    std::vector<int> getKeys() const { return state_.getKeys(); }
    void clearKeys() { state_.clearKeys(); }
    swf::MovieState::Mouse getMouse() const { return state_.getMouse(); }
    // What the movie does when the player enters or leaves one of its input
    // text fields (a test or a HUD stands in for the player).
    bool setTextFieldFocus(bool focused);
    bool hasTextFieldFocus() const;

    // Hidden: stays listed, but is neither advanced nor drawn, and the HUDs
    // send it nothing.
    void setHidden(bool hidden) {
        if (hidden_.exchange(hidden) && !hidden) noteShown();
    }
    bool isHidden() const { return hidden_.load(); }

    // Placement as fractions of the viewport (or of the whole target when
    // full-screen placement is on), and two trailing depth values.
    struct Placement {
        float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f, near_value = 0.0f, far_value = 1.0f;
        bool full_screen = false;
    };
    void setPlacement(const Placement& placement) { placement_ = placement; }
    const Placement& getPlacement() const { return placement_; }
    // A null matrix stores zeros.
    // Under the service's lock: the movie thread places bound movies.
    void setTransform3D(const float* matrix, float scale);
    bool isTransform3DSet() const;
    std::array<float, 16> getTransform3D() const;
    float getTransform3DScale() const { return transform_scale_; }

    // What the movie's script does on an ExternalInterface call: the module
    // queues it and delivers it on its main thread. A test or a HUD stands in
    // for the script. False when no module listens.
    bool raiseExternalInterface(const std::string& method, const std::vector<ScaleformValue>& arguments = {}) {
        return state_.raiseExternalInterface(method, arguments);
    }
    bool raiseFsCommand(const std::string& command, const std::string& arguments = "") {
        return state_.raiseFsCommand(command, arguments);
    }
    // Whether a callback of the movie with this serial belongs to this instance.
    bool plays(uint64_t movie) const { return state_.getSerial() == movie; }

    // Registers a listener for the callback name; the instance owns it. The
    // same handler registered twice runs twice.
    template <class T>
    void addCallbackListener(const std::string& name, T* target,
                             typename ExternalInterfaceListener<T>::Handler handler) {
        external_interface_listeners_[name].push_back(new ExternalInterfaceListener<T>(name, target, handler));
    }
    // Hands the call to every listener of the exact name, in registration order.
    void dispatchExternalInterface(const std::string& name, const std::vector<ScaleformValue>& arguments);
    // Nothing in the game listens to fscommands.
    void dispatchFsCommand(const std::string&, const std::string&) {}
    size_t getCallbackListenerCount(const std::string& name) const;

    // Under the movie service's lock when the service exists.
    bool setNumber(const std::string& path, double value);
    bool getNumber(const std::string& path, double& value) const;
    // The counts include the first-frame set-up as one advance. Read under
    // the service's lock, since the stall thread advances and draws.
    uint64_t getAdvanceCount() const;
    uint64_t getDisplayCount() const;
    double getPlayedSeconds() const;
    const ref_ptr<ScaleformMovieBase>& getMovie() const { return movie_; }
    // How often the movie was told to show its images anew.
    uint64_t getImageRefreshCount() const;

    // Calls the movie function at the path with the arguments before the
    // first one of kind none. False when the call is refused (an empty path).
    bool invoke(const std::string& path, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {}, const ScaleformArgument& a5 = {},
                const ScaleformArgument& a6 = {}, const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {}, const ScaleformArgument& a11 = {},
                const ScaleformArgument& a12 = {}, const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                const ScaleformArgument& a17 = {});
    // Calls the function with movie values (arrays among them), in order.
    // Calls the function without arguments: a number result goes into the
    // int truncated toward zero, an integer as it is, any other result
    // leaves the int as it was; returns whether the call was made.
    bool invokeForInt(const std::string& path, int& result);
    // Like invoke, with the first argument always passed (undefined when it
    // is of kind none); the function's result becomes the movie value of the
    // object, which must not be empty. A result naming an object or clip of
    // this movie binds the object to it. Returns whether the call was made.
    bool invokeIntoObject(const std::string& path, const ref_ptr<ScaleformActionscriptObject>& result,
                          const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                          const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                          const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                          const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                          const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {},
                          const ScaleformArgument& a11 = {}, const ScaleformArgument& a12 = {});
    // What the movie's script function at the path would return.
    void setScriptReturn(const std::string& path, const ScaleformValue& value);
    bool invokeValues(const std::string& path, const std::vector<ScaleformValue>& values) {
        return invokeRecorded(path, values, false);
    }
    // A kept object's method call: exactly these values, undefined ones
    // included.
    bool invokeMethod(const std::string& path, const std::vector<ScaleformValue>& values) {
        return invokeRecorded(path, values, true);
    }
    // Records the call now, with copies of the arguments before the first of
    // kind none, for the movie thread to make at the start of its next loop;
    // any thread. False, nothing queued, for an empty path.
    bool queueInvoke(const std::string& path, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                     const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                     const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                     const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                     const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {},
                     const ScaleformArgument& a11 = {}, const ScaleformArgument& a12 = {},
                     const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                     const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                     const ScaleformArgument& a17 = {});
    // Sets the variable at the path to the value by its kind: a number (an integer or a flag as a number), a
    // text, an array, an object (made by createObject and filled by the caller: the path becomes a display
    // object with its members, and what the path held before goes); false for an undefined value.
    bool setValue(const std::string& path, const ScaleformValue& value);
    // Reads count values of the array at the path from the start index; false, the destination untouched, when
    // the array holds fewer.
    bool getValueArray(const std::string& path, size_t start, ScaleformValue* destination, size_t count) const;
    // An empty array, ready to fill and set.
    static void createArray(ScaleformValue& out) { out = ScaleformValue::ofArray({}); }
    // An empty object (no class, no constructor arguments), ready to fill with setMember and set with setValue.
    void createObject(ScaleformValue& out);
    // A wide text (UTF-16) set as its UTF-8 form; false for a text that is not valid UTF-16.
    bool setWideText(const std::string& path, const std::u16string& text);
    // Calls the function with no argument, or with one, and converts its result; true only when the call was
    // made and its result converted.
    bool invokeForArgument(const std::string& path, ScaleformArgument& result);
    bool invokeWithArgument(const std::string& path, const ScaleformArgument& argument, ScaleformArgument& result);
    // The 3-D placement by matrix (all zeros for none) and by size; each sets the 3-D flag.
    void set3DTransform(const matrix_t* matrix);
    void set3DScale(float scale);
    // Whether the movie's edges are drawn anti-aliased; kept for the renderer, the stand-in draws them alike.
    void setEdgeAntiAliasing(bool on) { edge_anti_aliasing_ = on; }
    bool getEdgeAntiAliasing() const { return edge_anti_aliasing_; }
    // Replaces the definition's image of that name by the texture, then shows the images anew.
    bool overrideImageFromTexture(const std::string& name, Texture2* texture);
    // The movie's variables, objects and clips written as its object report, into the report log's one buffer.
    void printObjectsReport();
    // A handle on the display object at the path; empty when the movie holds none there.
    ref_ptr<ScaleformElement> createElement(const std::string& path);
    bool hasDisplayObject(const std::string& path) const;
    // An object or a clip of the movie at the path.
    bool holdsObject(const std::string& path) const;
    // The last result of the function at the path kept as the object's movie value (bound to the movie's object
    // or clip it names).
    void takeResultInto(const std::string& path, const ref_ptr<ScaleformActionscriptObject>& result);
    // The display object's information altered and written back under the lock; false when the path holds none.
    bool setDisplayVisible(const std::string& path, bool visible);
    bool setDisplayAlpha(const std::string& path, float alpha);
    bool setDisplayPosition(const std::string& path, float x, float y, bool show);
    bool getDisplayInfo(const std::string& path, swf::MovieState::DisplayInfo& info) const;
    // A movie file without the function at the path: its calls fail (the
    // stand-in runs no script, so a test says what the file lacks).
    void removeFunction(const std::string& path) { state_.removeFunction(path); }
    // The variable at the path; undefined when nothing is set there.
    ScaleformValue getValue(const std::string& path) const;
    bool hasObject(const std::string& path) const;
    // The movie's last swf::MovieState::kMaxInvocations function calls.
    std::vector<swf::Invocation> getInvocations() const;

protected:
    ~ScaleformMovieInstance() override;

    // Runs the read under the movie service's lock when the service exists.
    template <typename Read>
    static std::invoke_result_t<Read> locked(Read read);

private:
    friend class ScaleformModule;

    // Hands the movie's images their textures: on a texture canvas the
    // texture itself, on another canvas the image by name; an image without
    // a texture is not drawn. The rest goes to the canvas unchanged.
    class ImageCanvas final : public swf::Canvas {
    public:
        ImageCanvas(swf::Canvas* inner, const ScaleformMovieBase* movie) : inner_(inner), movie_(movie) {}
        void drawText(float x, float y, float width, float height, const std::string& text,
                      const swf::TextStyle& style) override;
        bool drawImage(const std::string& name, float x, float y, float width, float height) override;
        void drawMark(float x, float y, float side, uint32_t colour) override;
        void drawRectangle(float x, float y, float width, float height, uint32_t colour) override {
            inner_->drawRectangle(x, y, width, height, colour);
        }
        void drawLine(float x0, float y0, float x1, float y1, float thickness, uint32_t colour) override {
            inner_->drawLine(x0, y0, x1, y1, thickness, colour);
        }

    private:
        swf::Canvas* inner_;
        const ScaleformMovieBase* movie_;
    };

    // The target pixels (x, y, width, height) of the screen box of the
    // movie's area in 3-D; false when a corner is behind the eye.
    bool projectedBox(const std::array<float, 16>& view, const std::array<float, 16>& projection, float movieWidth,
                      float movieHeight, const ViewportDesc& viewport, float width, float height, float box[4]) const;

    void record(ScaleformMovieCall::Kind kind, const std::string& path, std::vector<std::string> arguments);

    // Both kinds of call are recorded alike; a counted call hands the movie
    // every value, undefined ones included.
    bool invokeRecorded(const std::string& path, const std::vector<ScaleformValue>& values, bool counted);

    static inline CallObserver call_observer_;

    ref_ptr<ScaleformMovieBase> movie_;
    // The player's movie, released by the movie service when the instance dies (see the destructor).
    std::unique_ptr<swf::MovieState> kit_movie_ = std::make_unique<swf::MovieState>();
    swf::MovieState& state_ = *kit_movie_;
    std::deque<ScaleformMovieCall> calls_;
    std::map<std::string, std::vector<ExternalInterfaceListenerBase*>> external_interface_listeners_;
    // Set by the main thread while the movie thread may be advancing.
    std::atomic<bool> hidden_{false};
    // The keys that went down since the movie last came on screen; engine key codes below 256 only, which
    // hold the control keys' codes.
    mutable std::mutex typed_mutex_;
    std::bitset<256> keys_down_since_shown_;
    bool any_key_down_since_shown_ = false;
    Placement placement_;
    std::array<float, 16> transform_{};
    float transform_scale_ = 1.0f;
    bool transform_set_ = false;
    bool edge_anti_aliasing_ = true;
};
