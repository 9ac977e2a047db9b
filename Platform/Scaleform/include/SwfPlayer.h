// The movie player under the HUD's movie service. No Flash runs here: a
// movie file is accepted when it carries a movie file's header, and a
// playing movie keeps the number variables set on it and counts how often
// it was advanced and drawn, which is what the engine and its tests observe.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SwfContent.h"

namespace swf {

// A value passed to a movie function. Undefined is the empty value that ends
// an argument list.
// An array holds its elements in order; an object its members, each a name
// (in member_names) and the element of the same place.
struct Value {
    enum Kind { UNDEFINED, INTEGER, NUMBER, TEXT, FLAG, ARRAY, OBJECT };
    Kind kind = UNDEFINED;
    int32_t integer = 0;
    double number = 0.0;
    std::string text;
    std::vector<Value> elements;
    std::vector<std::string> member_names;

    static Value ofInteger(int32_t v) { return Value{INTEGER, v, 0.0, {}, {}, {}}; }
    static Value ofNumber(double v) { return Value{NUMBER, 0, v, {}, {}, {}}; }
    static Value ofText(const std::string& v) { return Value{TEXT, 0, 0.0, v, {}, {}}; }
    static Value ofFlag(bool v) { return Value{FLAG, v ? 1 : 0, 0.0, {}, {}, {}}; }
    static Value ofArray(std::vector<Value> v) { return Value{ARRAY, 0, 0.0, {}, std::move(v), {}}; }
    // An empty object, with no class and no members.
    static Value ofObject() { return Value{OBJECT, 0, 0.0, {}, {}, {}}; }
    // Sets or adds the member; false, nothing changed, unless this is an
    // object and the name is a plain one (not empty, no dot).
    bool setMember(const std::string& name, const Value& value);
    // Null when this is no object or has no member of that name.
    const Value* findMember(const std::string& name) const;
    bool operator==(const Value& o) const = default;
};

// One call of a movie function: its path and the arguments it was given.
struct Invocation {
    std::string path;
    std::vector<Value> arguments;
};

class MovieState;

// Where a movie draws: the host's 2-D renderer. Pixels of the render target,
// y down.
struct TextStyle {
    // Pixels from the top of one line to the next.
    float size = 16.0f;
    enum Align { LEFT = 0, CENTRE = 1, RIGHT = 2 };
    Align align = LEFT;
    // 0xAARRGGBB.
    uint32_t colour = 0xFFFFFFFFu;
};
class Canvas {
public:
    virtual ~Canvas() = default;
    // One line of text in the box; the canvas cuts what does not fit.
    virtual void drawText(float x, float y, float width, float height, const std::string& text,
                          const TextStyle& style) = 0;
    // The host's picture for the movie's image of that name, stretched over
    // the box; false, nothing drawn, when the host has no picture for it.
    virtual bool drawImage(const std::string& name, float x, float y, float width, float height) = 0;
    // A filled square of that side centred on the point.
    virtual void drawMark(float x, float y, float side, uint32_t colour) = 0;
    // A filled rectangle; a canvas that draws no shapes leaves it out.
    virtual void drawRectangle(float /*x*/, float /*y*/, float /*width*/, float /*height*/, uint32_t /*colour*/) {}
    // A line of that thickness (pixels) between the points.
    virtual void drawLine(float /*x0*/, float /*y0*/, float /*x1*/, float /*y1*/, float /*thickness*/,
                          uint32_t /*colour*/) {}
};

// A mark the movie puts on one of its images (a car or a turret on a map):
// where, as fractions of the image from its top left, and its colour
// (0xAARRGGBB).
struct ImageMark {
    float u = 0.0f, v = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    bool operator==(const ImageMark&) const = default;
};

// A text field of a movie bound to a variable or a function of it: it shows
// the variable's current value, or the arguments of the function's last call;
// without a source it shows its label alone (the movie's fixed text).
// Placement and size are fractions of the area the movie is drawn in.
struct TextField {
    std::string source = "";
    // Drawn before the value.
    std::string label = "";
    // Drawn after the value (a field without a source shows no suffix).
    std::string suffix = "";
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 0.1f;
    // Line height as a fraction of the area's height.
    float size = 0.05f;
    TextStyle::Align align = TextStyle::LEFT;
    uint32_t colour = 0xFFFFFFFFu;
    // One line per element of an array, or per distinct first argument of
    // the function's calls (the latest call of each, ordered by that argument);
    // otherwise one line.
    bool rows = false;
    // Read from a clip text record: the clip the field lies in and the
    // frame it shows on; the plain record's fields lie at the root.
    Placing at{};
};

// A value as a text field shows it: integers and whole numbers without a
// fraction, other numbers to two places, flags as "yes" or "no", arrays
// their elements apart by two spaces.
std::string displayText(const Value& value);

// The two channels by which a movie calls back into its host. The host
// installs one handler of each for the whole process; a movie raises its
// callbacks on whichever thread advances it, so a handler must only queue.
class ExternalInterface {
public:
    virtual ~ExternalInterface() = default;
    virtual void callback(MovieState* movie, const char* method, const Value* arguments, unsigned count) = 0;
};
class FSCommandHandler {
public:
    virtual ~FSCommandHandler() = default;
    virtual void callback(MovieState* movie, const char* command, const char* arguments) = 0;
};
// Told when an input text field of a movie gets or loses the focus, so that
// the host stops turning typed keys into its own actions meanwhile.
class VirtualKeyboardInterface {
public:
    virtual ~VirtualKeyboardInterface() = default;
    virtual void onFocusIn(MovieState* movie) = 0;
    virtual void onFocusOut(MovieState* movie) = 0;
};
// The player's own messages (a movie refused, a callback raised with no handler to take it). The host installs
// one log for the whole process; without one the messages are dropped.
class Log {
public:
    // A report is what the host asked for (a movie's object report), not a fault.
    enum MessageType { MESSAGE_WARNING = 1, MESSAGE_ERROR = 2, MESSAGE_REPORT = 3 };
    virtual ~Log() = default;
    virtual void logMessage(MessageType type, const char* format, va_list arguments) = 0;
};
void setLog(Log* log);
Log* getLog();
// Hands a message to the installed log, if any.
void logMessage(Log::MessageType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Null removes the handler; callbacks raised without one are dropped.
void setExternalInterface(ExternalInterface* handler);
void setVirtualKeyboard(VirtualKeyboardInterface* handler);
VirtualKeyboardInterface* getVirtualKeyboard();
ExternalInterface* getExternalInterface();
void setFSCommandHandler(FSCommandHandler* handler);
FSCommandHandler* getFSCommandHandler();

// A file the player reads a movie (or what a movie loads by name) from,
// handed out by the host's file opener. Reference counted: it is made with
// one reference, which its receiver releases.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    void addRef() { references_.fetch_add(1); }
    void release() {
        if (references_.fetch_sub(1) == 1) delete this;
    }
    int getReferenceCount() const { return references_.load(); }

    virtual const char* getFilePath() = 0;
    virtual bool isValid() = 0;
    virtual bool isWritable() = 0;
    virtual int tell() = 0;
    virtual int64_t tell64() = 0;
    virtual int getLength() = 0;
    virtual int64_t getLength64() = 0;
    virtual int getErrorCode() = 0;
    // Counts of bytes done, -1 when refused.
    virtual int write(const uint8_t* buffer, int count) = 0;
    virtual int read(uint8_t* buffer, int count) = 0;
    virtual int skipBytes(int count) = 0;
    virtual int bytesAvailable() = 0;
    virtual bool flush() = 0;
    // Origin 0 the start, 1 the position, 2 the end; the position after.
    virtual int seek(int offset, int origin) = 0;
    virtual int64_t seek64(int64_t offset, int origin) = 0;
    bool rewind() { return seek(0, 0) == 0; }
    virtual bool changeSize(int size) = 0;
    virtual int copyFromStream(File* source, int count) = 0;
    virtual bool close() = 0;

    // Every byte from the position on; false when the file is not valid or
    // a read fails before its length.
    static bool readAll(File& file, std::string& bytes);

protected:
    virtual ~File() = default;

private:
    std::atomic<int> references_{1};
};

// Opens the files the player asks for by name; the host installs one.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // A new file with one reference for the caller, or null.
    virtual File* openFile(const char* name) = 0;
};

// The loader's inflater of compressed movie bodies, over zlib. A movie file
// read without one refuses compressed movies.
class ZlibSupport {
public:
    virtual ~ZlibSupport() = default;
    // Inflates the stream into exactly `size` bytes of out; null when it did,
    // else the reason: a stream that is damaged, ends early or holds more is
    // refused, so a small file cannot claim a huge movie.
    virtual const char* inflate(const uint8_t* data, size_t length, size_t size, std::string& out) const;
    // The one a movie file reads with unless it is given another (or none).
    static const ZlibSupport* standard();
};

// A host texture shown in place of one of a movie's images: the host's
// handle of it (not owned), its size in pixels, and the image matrix's
// scales that map the replaced image's area onto the texture.
class TextureImage {
public:
    TextureImage(uintptr_t texture, uint32_t width, uint32_t height)
        : texture_(texture), width_(width), height_(height) {}
    uintptr_t getTexture() const { return texture_; }
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    void setImageMatrix(float scaleX, float scaleY) {
        scale_x_ = scaleX;
        scale_y_ = scaleY;
    }
    float getScaleX() const { return scale_x_; }
    float getScaleY() const { return scale_y_; }

private:
    uintptr_t texture_;
    uint32_t width_, height_;
    float scale_x_ = 1.0f, scale_y_ = 1.0f;
};

// A loaded movie file: its header, read and checked, and the text fields a
// plain movie defines after it.
class MovieFile {
public:
    // The movie files alive in the process (copies included): a host that
    // loses one shows here.
    static size_t getLiveCount() { return Counted::live.load(); }
    // The inflater of compressed movies; null refuses them.
    void setZlibSupport(const ZlibSupport* zlib) { zlib_ = zlib; }
    const ZlibSupport* getZlibSupport() const { return zlib_; }
    // Accepts the plain ("FWS", and "GFX" of a pre-converted movie) and
    // compressed ("CWS", "ZWS", "CFX") signatures
    // followed by a version byte and a little-endian 32-bit length of at least
    // the header's 8 bytes. The body of a "CWS" or "CFX" movie is a zlib
    // stream that must inflate to exactly the declared length less the
    // header (at most kMaxMovieBytes); "ZWS" bodies are not read. After the
    // header of a plain or inflated movie, up to its declared length, come tagged records (a 16-bit tag word, code << 6 |
    // length, length 63 meaning a 32-bit length follows), ended by code 0 or
    // the end of the bytes; records of code kTextFieldTag define text fields,
    // others are skipped. False, with the reason in error(), for any other
    // header, a record cut short or a text field record that is damaged.
    // A refused movie is also told to the player's log.
    bool parse(const std::string& bytes);
    // The text-field record's payload: source, label and suffix, each ended
    // by a 0 byte; x, y, width, height and line size as little-endian 32-bit floats,
    // finite and within 0 to 1; the alignment byte (0 to 2); the colour
    // (0xAARRGGBB, 32 bits); the rows byte (0 or 1). Nothing may follow.
    static std::string encodeTextField(const TextField& field);
    static std::string encodeRecord(uint16_t code, const std::string& payload);
    static constexpr uint16_t kTextFieldTag = 37;

    // The content records (see SwfContent.h). Each payload is written in
    // the order of the struct's fields: texts ended by a 0 byte, places as
    // little-endian 32-bit floats, colours as 32-bit words, counts before
    // what they count. A placing is the clip's path and the 16-bit frame.
    // Refused: a clip whose parent is not defined before it, one deeper than
    // kMaxClipDepth or defined twice, an element in a clip not defined
    // before it or on a frame its clip lacks, a list without its template,
    // places that are not finite or lie far off the movie, anything left
    // over or cut short in a record.
    static std::string encodeShape(const Shape& shape);
    static std::string encodeClip(const Clip& clip);
    static std::string encodeList(const List& list);
    static std::string encodeButton(const Button& button);
    // A text field with its placing.
    static std::string encodeClipText(const TextField& field);
    // The method path, then the prefix of the clips it turns.
    static std::string encodeFrameCall(const FrameCall& call);
    static constexpr uint16_t kShapeTag = 2;
    static constexpr uint16_t kClipTag = 39;
    static constexpr uint16_t kListTag = 40;
    static constexpr uint16_t kButtonTag = 41;
    static constexpr uint16_t kClipTextTag = 42;
    static constexpr uint16_t kFrameCallTag = 43;
    static constexpr size_t kMaxClipDepth = 32;
    static constexpr size_t kMaxFrames = 256;
    static constexpr size_t kMaxRows = 256;
    static constexpr size_t kMaxElements = 4096;
    static constexpr size_t kMaxButtonArguments = 16;
    // The argument kind that stands for the row index.
    static constexpr uint8_t kRowArgument = 0xFF;
    // No movie, inflated or not, is larger: a compressed one that claims or
    // inflates to more is refused before or while it inflates.
    static constexpr uint32_t kMaxMovieBytes = 16u << 20;
    const Content& getContent() const { return content_; }
    // The "CWS" (or "CFX") form of a plain movie; empty when it is not one.
    static std::string compress(const std::string& plain);
    // Fields are read into no more than this many.
    static constexpr size_t kMaxTextFields = 256;
    const std::vector<TextField>& getTextFields() const { return fields_; }

    // A named resource of the movie (an image, a shape or a sound), which
    // the host may look up by name; an image has its size in pixels.
    struct Resource {
        enum Kind : uint8_t { IMAGE = 1, SHAPE = 2, SOUND = 3 };
        std::string name;
        Kind kind = IMAGE;
        uint32_t width = 0, height = 0;
    };
    // The record's payload: the name ended by a 0 byte, the kind byte, then
    // width and height as little-endian 32-bit words. Names are not empty
    // and not repeated; an image is 1 to kMaxImageSide pixels on each side,
    // other kinds have no size.
    static std::string encodeResource(const Resource& resource);
    static constexpr uint16_t kResourceTag = 38;
    static constexpr size_t kMaxResources = 256;
    static constexpr uint32_t kMaxImageSide = 16384;
    const std::vector<Resource>& getResources() const { return resources_; }
    // Null when the movie has no resource of that name.
    const Resource* findResource(const std::string& name) const;

    // A resource the movie takes from another movie file (a shared library
    // of pictures), named as the other movie names it; the file is named
    // relative to this movie's folder.
    struct Import {
        std::string file;
        std::string name;
    };
    // The record's payload: the file name ended by a 0 byte, then one or
    // more resource names, each ended by a 0 byte. Neither may be empty, and
    // a name may not be one of the movie's own resources or imported twice.
    static std::string encodeImport(const std::string& file, const std::vector<std::string>& names);
    static constexpr uint16_t kImportTag = 57;
    const std::vector<Import>& getImports() const { return imports_; }
    // Null when the movie imports nothing of that name.
    const Import* findImport(const std::string& name) const;

    bool isValid() const { return valid_; }
    uint8_t getVersion() const { return version_; }
    uint32_t getDeclaredLength() const { return declared_length_; }
    bool isCompressed() const { return compressed_; }
    const std::string& error() const { return error_; }

    static constexpr size_t kHeaderSize = 8;

private:
    bool parseBytes(const std::string& bytes);

    struct Counted {
        static inline std::atomic<size_t> live{0};
        Counted() { live.fetch_add(1); }
        Counted(const Counted&) { live.fetch_add(1); }
        Counted& operator=(const Counted&) = default;
        ~Counted() { live.fetch_sub(1); }
    };
    Counted counted_;
    const ZlibSupport* zlib_ = ZlibSupport::standard();
    bool valid_ = false;
    bool compressed_ = false;
    uint8_t version_ = 0;
    uint32_t declared_length_ = 0;
    std::string error_;
    std::vector<TextField> fields_;
    std::vector<Resource> resources_;
    std::vector<Import> imports_;
    Content content_;
    bool parseRecords(const std::string& bytes, size_t end);
    bool addContentRecord(uint16_t code, const std::string& payload);
    bool checkPlacing(const Placing& at);
    bool fail(const char* reason);
    void clearRecords();
    bool addResource(const std::string& payload);
    bool addImports(const std::string& payload);
};

// One playing movie: variables by path, advance and draw counts, the time it
// has played. Not locked: its owner serialises access.
class MovieState {
public:
    MovieState() : serial_(next_serial_.fetch_add(1) + 1) { live_.fetch_add(1); }
    ~MovieState() { live_.fetch_sub(1); }
    // The movies alive in the process: a host that loses one shows here.
    static size_t getLiveCount() { return live_.load(); }
    MovieState(const MovieState&) = delete;
    MovieState& operator=(const MovieState&) = delete;
    // Unique for the process's run, never 0: names a movie in a queued
    // callback even after its memory is reused.
    uint64_t getSerial() const { return serial_; }

    // False for an empty path.
    bool setNumber(const std::string& path, double value);
    // False when the variable was never set.
    bool getNumber(const std::string& path, double& value) const;
    size_t getVariableCount() const { return numbers_.size(); }
    // Text variables, kept apart from the numbers. False for an empty path.
    bool setText(const std::string& path, const std::string& value);
    bool getText(const std::string& path, std::string& value) const;
    // Writes the values into the array at the path from the start index on,
    // growing it as needed. False for an empty path.
    bool setArray(const std::string& path, const std::vector<Value>& values, size_t start);
    // Makes the array hold exactly the values. False for an empty path.
    bool replaceArray(const std::string& path, std::vector<Value> values);
    // Empty when the array was never set.
    std::vector<Value> getArray(const std::string& path) const;
    // The variable at the path as a value: a number, a text, an array, or
    // for a display object the object of the variables directly inside it;
    // undefined when nothing is set there.
    Value getValue(const std::string& path) const;
    // What the script does when it assigns an object to a variable: the
    // path becomes a display object whose members are the object's (a
    // number, integer or flag as a number, a text, an array, an object in
    // turn; undefined members are left out). Whatever the path held before,
    // and everything inside it, goes first. False for an empty path or a
    // value that is no object.
    bool setObject(const std::string& path, const Value& object);
    // The stand-in knows a display object only by its "visible" variable:
    // false when "<path>.visible" was never set or is 0.
    bool isVisible(const std::string& path) const;

    // The display objects the movie holds: the stand-in plays no script, so
    // its host declares those the script would create.
    void declareObject(const std::string& path) { objects_.insert(path); }
    // A display object's display information: a clip's own state, or for
    // an object the variables "<path>.visible", ".x", ".y" and ".alpha".
    // The alpha is kept, not drawn: the stand-in draws clips opaque.
    struct DisplayInfo {
        bool visible = true;
        float x = 0.0f, y = 0.0f;
        float alpha = 1.0f;
        bool operator==(const DisplayInfo&) const = default;
    };
    // False, the info untouched, for a path that names no clip or object.
    bool getDisplayInfo(const std::string& path, DisplayInfo& info) const;
    bool setDisplayInfo(const std::string& path, const DisplayInfo& info);
    // One line per variable, object and clip, in path order: "number root.x = 3", "text root.t = \"a\"",
    // "array root.list [2]", "object root.panel", "clip root.box".
    std::vector<std::string> objectReport() const;
    // The same lines, one report message each, to the log.
    void printObjectsReport(Log& log) const;
    bool hasObject(const std::string& path) const { return objects_.count(path) != 0; }

    // What the movie's script would do on an ExternalInterface call or an
    // fscommand: hands it to the installed handler on the calling thread.
    // False when no handler is installed (the call is dropped).
    bool raiseExternalInterface(const std::string& method, const std::vector<Value>& arguments);
    bool raiseFsCommand(const std::string& command, const std::string& arguments);

    // Records the call with the arguments before the first undefined one, at
    // most kMaxInvokeArguments of them. False for an empty path, and for a
    // call of one of the content's frame calls that turns no clip, and for a
    // function the movie lacks (nothing is recorded then).
    bool invoke(const std::string& path, const Value* arguments, size_t count);
    // What a movie file without the function at the path does: its calls
    // fail. The stand-in runs no script, so a test names what the file lacks.
    void removeFunction(const std::string& path);
    // A method call of a kept object, which passes exactly the count of
    // arguments it names, undefined ones included (at most
    // kMaxInvokeArguments). False for an empty path.
    bool invokeCounted(const std::string& path, const Value* arguments, size_t count);
    // What the function at the path returns: the stand-in runs no script,
    // so its host declares it. Undefined when never declared.
    void setReturnValue(const std::string& path, const Value& value) { returns_[path] = value; }
    Value getReturnValue(const std::string& path) const {
        auto it = returns_.find(path);
        return it == returns_.end() ? Value() : it->second;
    }
    // The last kMaxInvocations calls, oldest first: a HUD calls its movie
    // every frame for as long as it shows, so older ones are dropped.
    const std::deque<Invocation>& getInvocations() const { return invocations_; }
    static constexpr size_t kMaxInvokeArguments = 17;
    static constexpr size_t kMaxInvocations = 512;

    // Input a movie is handed, which it would turn into its own events; the
    // host may hand it on any thread, also while another advances the movie.
    // A key: a character (signed, as the host's byte) or a key code. The
    // last kMaxKeys are kept, oldest first.
    void handleKey(int key);
    // The mouse in pixels of the movie's target, and the buttons (bit 0 left,
    // bit 1 right).
    void handleMouse(float x, float y, unsigned buttons);
    struct Mouse {
        float x = 0.0f, y = 0.0f;
        unsigned buttons = 0;
        bool operator==(const Mouse&) const = default;
    };
    std::vector<int> getKeys() const;
    void clearKeys();
    Mouse getMouse() const;
    static constexpr size_t kMaxKeys = 64;
    // What the movie does when the player moves into or out of one of its
    // input text fields: tells the installed virtual keyboard. False when the
    // focus was already so, or no handler is installed.
    bool setTextFieldFocus(bool focused);
    bool hasTextFieldFocus() const { return text_focus_; }

    // The movie file's content, copied in as the movie starts: its clips,
    // shapes, lists and buttons. Clips are then reached by path as callers
    // write them ("_root.a.b"); a variable "<clip>.visible" (or "._visible")
    // shows or hides a clip, "<clip>._x" and "._y" place it, and the calls
    // "<clip>.gotoAndStop" (a label or a frame number) and
    // "<clip>.attachMovie" (a template's name, the new clip's name) work as
    // the script's would.
    void setContent(const Content& content);
    const Content& getContent() const { return content_; }
    bool hasClip(const std::string& path) const;
    bool setClipVisible(const std::string& path, bool visible);
    bool setClipPlace(const std::string& path, float x, float y);
    // By label, or by number from 1; false for a clip or frame it lacks.
    bool gotoFrame(const std::string& path, const std::string& label);
    bool gotoFrame(const std::string& path, int frame);
    // 0, and "", for a clip it lacks.
    int getFrame(const std::string& path) const;
    std::string getFrameLabel(const std::string& path) const;
    // A copy of the template, with everything inside, as a new clip at the
    // path; false when the template or the new clip's parent is missing, or
    // the path is taken or too deep.
    bool attachClip(const std::string& template_name, const std::string& path);

    // A key as the movie takes it: an engine code 13 (enter) or 8
    // (backspace) goes down as that key, the arrows 273 to 276 as the key
    // codes 38, 40, 39 and 37, any other code 0 to 255 as a character; false
    // for every other value.
    struct KeyEvent {
        enum Kind { CHARACTER, KEY_DOWN };
        Kind kind = CHARACTER;
        int code = 0;
        bool operator==(const KeyEvent&) const = default;
    };
    static bool keyEvent(int engine_key, KeyEvent& event);
    // Drops the keys and the mouse press not yet taken: a movie that is not
    // advanced (hidden) must not act on them once it shows again.
    void discardInput();
    // Queued for the next advance, as the keys handleKey hears are: the up
    // and left keys move the focus to the previous shown, enabled button,
    // down and right to the next (round the ends), enter presses it. A
    // game pad's host hands its buttons so (A as enter, the hat as arrows).
    void handleKeyEvent(const KeyEvent& event);
    // A button as it shows now: its id (its path, and "#<row>" in a list
    // row), its box in pixels of the last draw (fractions before one), look
    // and label.
    struct ButtonView {
        std::string id;
        std::string path;
        int row = -1;
        Button::Look look = Button::UP;
        bool enabled = true;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        std::string label;
    };
    // The shown buttons, in focus order (the file's order, list rows where
    // their list lies).
    std::vector<ButtonView> getButtons() const;
    // The chosen button while it shows and is enabled, else the first shown
    // enabled one; "" when none shows.
    std::string getFocus() const;
    // False, the focus unchanged, for an id that shows no enabled button.
    bool setFocus(const std::string& id);
    // Raises the button's call, with the row filled in; false for an id that
    // shows no enabled button, or without a handler.
    bool press(const std::string& id);
    // The shown button under the pixel of the last draw; "" for none.
    std::string hitTest(float x, float y) const;
    // How long a pressed button shows its pressed look, in advanced seconds.
    static constexpr float kPressedSeconds = 0.2f;

    // A negative step counts as an advance of nothing. The queued keys and a
    // press of the left mouse button (over a button, as last drawn) take
    // effect here, on the thread that advances the movie.
    void advance(float seconds);
    // Counts a draw; with a canvas, draws the movie's images and then the
    // text fields that have a value into the area (pixels), each line of a
    // field below the last, as many as the field's box holds.
    //
    // The player places the images itself, as no timeline places them: in
    // the bottom right-hand corner, kImageHeight of the area's height high
    // at their own proportions, kImageMargin of the height from both edges,
    // a second one to the left of the first and so on. On an image the host
    // drew come its marks, squares kMarkSide of the image's width (at least
    // kMinMarkSide pixels); marks off the image are not drawn.
    void display(Canvas* canvas = nullptr, float x = 0.0f, float y = 0.0f, float width = 0.0f, float height = 0.0f);
    static constexpr float kImageHeight = 0.2f;
    static constexpr float kImageMargin = 0.02f;
    static constexpr float kMarkSide = 0.05f;
    static constexpr float kMinMarkSide = 3.0f;
    // An image the movie shows, of that width over height; a name shown
    // already, or a proportion that is not positive and finite, is refused.
    bool addImage(const std::string& name, float aspect);
    // The images' names in the order they are placed.
    std::vector<std::string> getImageNames() const;
    // What the movie's script would do to show where things are on one of
    // its images: replaces the image's marks. False when the movie shows no
    // image of that name.
    bool setImageMarks(const std::string& name, std::vector<ImageMark> marks);
    // Empty when none were set or the movie shows no such image.
    std::vector<ImageMark> getImageMarks(const std::string& name) const;
    void addTextField(const TextField& field);
    const std::vector<TextField>& getTextFields() const { return fields_; }
    // The lines the field shows now; empty when its source has no value.
    std::vector<std::string> fieldLines(const TextField& field) const;

    // The host replaced one of the movie's images: the movie shows its
    // images anew. Counted.
    void refreshImages() { ++image_refreshes_; }
    uint64_t getImageRefreshCount() const { return image_refreshes_; }
    uint64_t getAdvanceCount() const { return advance_count_; }
    uint64_t getDisplayCount() const { return display_count_; }
    double getPlayedSeconds() const { return played_seconds_; }

private:
    void recordInvocation(Invocation call);
    Value objectAt(const std::string& path) const;
    // The variable, object or array at the path and everything inside it.
    void removeVariables(const std::string& path);
    struct ClipState {
        float x = 0.0f, y = 0.0f;
        bool visible = true;
        float alpha = 1.0f;
        bool is_template = false;
        int frame = 1;
        std::vector<std::string> labels;
    };
    struct Walker;
    // Visits what shows now, with each element's offset (fractions).
    void walk(Walker& walker) const;
    bool shown(const Placing& at, const std::string& row_template, float& ox, float& oy) const;
    ClipState* findClip(const std::string& path);
    const ClipState* findClip(const std::string& path) const;
    bool isButtonEnabled(const std::string& path) const;
    bool applyClipVariable(const std::string& path, double value);
    bool applyClipCall(const std::string& path, const Value* arguments, size_t count);
    // Whether the path is one of the content's frame calls.
    bool answersCall(const std::string& path) const;
    bool applyFrameCall(const FrameCall& call, const Value* arguments, size_t count);
    // The field's lines, with "#" and "#<n>" sources read from the row.
    std::vector<std::string> rowLines(const TextField& field, const Value* row) const;
    void drawButton(Canvas& canvas, const ButtonView& view, const Button& button, float height);
    bool moveFocus(int step);
    std::string effectiveFocus(const std::vector<ButtonView>& views) const;
    void takeInput();
    void drawImages(Canvas& canvas, float x, float y, float width, float height);
    void drawField(Canvas& canvas, const TextField& field, float x, float y, float width, float height,
                   const Value* row) const;

    Content content_;
    std::map<std::string, Value> returns_;
    std::map<std::string, ClipState> clips_;
    std::string focus_;
    std::string pressed_;
    float pressed_left_ = 0.0f;
    std::vector<KeyEvent> pending_keys_;
    unsigned taken_buttons_ = 0;
    // The area of the last draw, for hit tests; zero before one.
    float area_[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    std::map<std::string, double> numbers_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::vector<Value>> arrays_;
    std::set<std::string> objects_;
    uint64_t serial_;
    static inline std::atomic<uint64_t> next_serial_{0};
    static inline std::atomic<size_t> live_{0};
    std::deque<Invocation> invocations_;
    std::vector<TextField> fields_;
    struct Image {
        std::string name;
        float aspect = 1.0f;
        std::vector<ImageMark> marks;
    };
    std::vector<Image> images_;
    // The arguments of each function's last call, and for the functions a
    // rows field shows, of the last call by first argument.
    std::map<std::string, std::vector<Value>> last_calls_;
    std::set<std::string> removed_functions_;
    // Numbers order by value, texts after them by their characters.
    using CallKey = std::pair<double, std::string>;
    static CallKey callKey(const Value& value);
    std::map<std::string, std::map<CallKey, std::vector<Value>>> calls_by_key_;
    mutable std::mutex input_mutex_;
    std::vector<int> keys_;
    Mouse mouse_;
    bool text_focus_ = false;
    uint64_t image_refreshes_ = 0;
    uint64_t advance_count_ = 0;
    uint64_t display_count_ = 0;
    double played_seconds_ = 0.0;
};

// The player's recursive lock, which tells its owner thread and depth.
class RecursiveLock {
public:
    void lock();
    bool tryLock();
    // A thread that does not hold the lock changes nothing.
    void unlock();
    bool isHeldByCurrentThread() const;
    // 0 when free.
    int getDepth() const { return depth_.load(); }
    uint64_t getOwner() const { return owner_.load(); }

    static uint64_t currentThread();

private:
    std::recursive_mutex mutex_;
    std::atomic<uint64_t> owner_{0};
    std::atomic<int> depth_{0};
};

}  // namespace swf
