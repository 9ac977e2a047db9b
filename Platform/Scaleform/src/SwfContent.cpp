// The content records of a movie file: how they are written and read, and
// what makes one refused.
#include "SwfContent.h"

#include <cmath>
#include <cstring>

#include "SwfPlayer.h"

namespace swf {

// The plain text field's payload reader, shared with the plain record.
std::string decodeTextField(const std::string& payload, TextField& field);

// Places and sizes are compared exactly, with no tolerance. Records keep the bits of each float,
// so writing and reading a button does not change them.
bool Button::operator==(const Button& o) const {
    return at == o.at && name == o.name && x == o.x && y == o.y && width == o.width && height == o.height &&
           label == o.label && size == o.size && looks == o.looks && method == o.method && arguments == o.arguments &&
           row_argument == o.row_argument;
}

// Matches the stored path exactly, so a path beginning with a root name must go through clipPath
// first. The result points into clips and is good only until that container changes.
const Clip* Content::findClip(const std::string& path) const {
    for (const Clip& clip : clips)
        if (clip.path == path) return &clip;
    return nullptr;
}

// Brings a path to the form clips are stored under: "_root.menu" and "root.menu" both give "menu",
// and a bare root gives the empty path.
std::string clipPath(const std::string& path) {
    for (const char* root : {"_root", "root"}) {
        const size_t n = std::strlen(root);
        if (path == root) return "";
        // The dot must follow at once, or a clip whose own name begins with the root's would be
        // cut: "rootmenu" stays whole.
        if (path.compare(0, n, root) == 0 && path.size() > n && path[n] == '.') return path.substr(n + 1);
    }
    return path;
}

// The root itself has depth 0, "a" has 1 and "a.b.c" has 3, one more than its dots. The path must
// already be without its root name.
size_t clipDepth(const std::string& path) {
    if (path.empty()) return 0;
    size_t depth = 1;
    for (char c : path) depth += c == '.';
    return depth;
}

namespace {

// Writing: little-endian words, texts ended by a 0 byte.
struct Writer {
    std::string bytes;
    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        for (int i = 0; i < 2; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Copying the bits keeps the value exact, where a cast to an integer would drop its fraction.
    void f32(float v) {
        uint32_t w = 0;
        std::memcpy(&w, &v, sizeof w);
        u32(w);
    }
    void f64(double v) {
        uint64_t w = 0;
        std::memcpy(&w, &v, sizeof w);
        // Low word first, in the order Reader::f64 takes them back.
        u32(static_cast<uint32_t>(w));
        u32(static_cast<uint32_t>(w >> 32));
    }
    // The 0 byte is the sole mark of where a text ends, so the text must hold none itself.
    void text(const std::string& v) {
        bytes += v;
        u8(0);
    }
    void placing(const Placing& at) {
        text(at.clip);
        u16(at.frame);
    }
};

// Reading: every read checks what is left; the first failure sticks.
struct Reader {
    // A reference, not a copy: the payload must outlive the reader.
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    bool need(size_t n) {
        // The subtraction cannot wrap, since at moves forward only after a check and so never
        // passes the end. Once ok is false even a read that would fit is refused, so later fields
        // cannot be taken from the wrong place.
        if (ok && bytes.size() - at >= n) return true;
        ok = false;
        return false;
    }
    // A failed read gives 0 and leaves at where it was. Callers may thus read a whole record first
    // and ask done() once at the end.
    uint8_t u8() { return need(1) ? static_cast<uint8_t>(bytes[at++]) : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = 0;
        for (int i = 0; i < 2; ++i) v |= static_cast<uint16_t>(static_cast<uint8_t>(bytes[at++]) << (8 * i));
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        // Widened before the shift, because a byte of 128 or more shifted by 24 would not fit a
        // signed int.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at++])) << (8 * i);
        return v;
    }
    float f32() {
        const uint32_t w = u32();
        float v = 0.0f;
        std::memcpy(&v, &w, sizeof v);
        return v;
    }
    double f64() {
        // Read in a statement of its own: within one expression the two u32() calls could run in
        // either order and swap the halves.
        const uint64_t low = u32();
        const uint64_t w = low | static_cast<uint64_t>(u32()) << 32;
        double v = 0.0;
        std::memcpy(&v, &w, sizeof v);
        return v;
    }
    std::string text() {
        if (!ok) return "";
        const size_t end = bytes.find('\0', at);
        // A text whose end mark is missing fails the whole read instead of taking the rest of the
        // payload as its value.
        if (end == std::string::npos) {
            ok = false;
            return "";
        }
        std::string v = bytes.substr(at, end - at);
        at = end + 1;
        return v;
    }
    Placing placing() {
        Placing p;
        p.clip = text();
        p.frame = u16();
        return p;
    }
    // Asks for an exact fit, so bytes left over are refused just as missing ones are.
    bool done() const { return ok && at == bytes.size(); }
};

// Places may lie off the area (a clip moved out of sight) but not far.
bool place(float v) { return std::isfinite(v) && v >= -4.0f && v <= 4.0f; }
// Like place, but for sizes that cannot be negative. The finite test also turns away NaN.
bool extent(float v) { return std::isfinite(v) && v >= 0.0f && v <= 4.0f; }

// A name of a path: letters, digits and underscores.
bool simpleName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
    return true;
}

// Checks the path part by part. An empty part fails simpleName, so "", ".a", "a..b" and "a." are
// all refused; for the last, start equals the length and substr gives an empty text.
bool validPath(const std::string& path) {
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        if (!simpleName(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

// The order and widths of the fields are the format: addContentRecord must read them in the same
// sequence, and a change here needs the same change there. This holds for the other encoders too.
std::string MovieFile::encodeShape(const Shape& shape) {
    Writer w;
    w.placing(shape.at);
    w.u8(shape.kind);
    for (float v : {shape.x, shape.y, shape.width, shape.height}) w.f32(v);
    w.u32(shape.fill);
    w.u32(shape.border);
    w.f32(shape.thickness);
    return encodeRecord(kShapeTag, w.bytes);
}

std::string MovieFile::encodeClip(const Clip& clip) {
    Writer w;
    w.text(clip.path);
    w.f32(clip.x);
    w.f32(clip.y);
    w.u8(clip.visible ? 1 : 0);
    w.u8(clip.is_template ? 1 : 0);
    // The count goes ahead of the labels so the reader knows how many texts follow.
    w.u16(static_cast<uint16_t>(clip.labels.size()));
    for (const std::string& label : clip.labels) w.text(label);
    return encodeRecord(kClipTag, w.bytes);
}

std::string MovieFile::encodeList(const List& list) {
    Writer w;
    w.placing(list.at);
    w.text(list.source);
    w.text(list.row_template);
    for (float v : {list.x, list.y, list.step}) w.f32(v);
    w.u16(list.max_rows);
    return encodeRecord(kListTag, w.bytes);
}

std::string MovieFile::encodeButton(const Button& button) {
    Writer w;
    w.placing(button.at);
    w.text(button.name);
    for (float v : {button.x, button.y, button.width, button.height}) w.f32(v);
    w.text(button.label);
    w.f32(button.size);
    // No count is written for the looks, so changing how many a button has changes the record's
    // layout.
    for (const Button::Appearance& look : button.looks) {
        w.u32(look.fill);
        w.u32(look.border);
        w.u32(look.text);
    }
    w.text(button.method);
    w.u8(static_cast<uint8_t>(button.arguments.size()));
    for (size_t i = 0; i < button.arguments.size(); ++i) {
        const Value& v = button.arguments[i];
        // The row's place among the arguments is marked by its kind byte alone, with no value
        // after it. With three arguments and row_argument 1, the second is written as just
        // kRowArgument. The value held there is not kept; the reader puts 0 in its place.
        if (static_cast<int>(i) == button.row_argument) {
            w.u8(kRowArgument);
            continue;
        }
        // The kind tells the reader how many bytes follow. kRowArgument must differ from the kinds
        // of Value, as both share this byte.
        w.u8(static_cast<uint8_t>(v.kind));
        switch (v.kind) {
        // The sign survives the trip: -1 is written as four bytes of 255 and cast back to int32_t
        // on reading.
        case Value::INTEGER: w.u32(static_cast<uint32_t>(v.integer)); break;
        case Value::NUMBER: w.f64(v.number); break;
        case Value::TEXT: w.text(v.text); break;
        case Value::FLAG: w.u8(v.integer ? 1 : 0); break;
        default: break;
        }
    }
    return encodeRecord(kButtonTag, w.bytes);
}

std::string MovieFile::encodeClipText(const TextField& field) {
    Writer w;
    w.placing(field.at);
    // The plain text field's payload follows the placing, its record header dropped.
    const std::string plain = encodeTextField(field);
    // The 6 is the length of the header encodeTextField puts before its payload. If that header
    // changes size, this must follow, or the payload would start at the wrong byte.
    return encodeRecord(kClipTextTag, w.bytes + plain.substr(6));
}

std::string MovieFile::encodeFrameCall(const FrameCall& call) {
    Writer w;
    w.text(call.method);
    w.text(call.clip_prefix);
    return encodeRecord(kFrameCallTag, w.bytes);
}

// Returns false so that a check can record its reason and refuse in one statement.
bool MovieFile::fail(const char* reason) {
    error_ = reason;
    return false;
}

// Looks only among clips already added, so a clip's record must come before those of the elements
// placed in it.
bool MovieFile::checkPlacing(const Placing& at) {
    if (at.clip.empty()) {
        // The root counts as having a single frame. Frame 0 passes here and in the check below.
        if (at.frame > 1) return fail("an element shows on a frame its clip does not have");
        return true;
    }
    const Clip* clip = content_.findClip(at.clip);
    if (!clip) return fail("an element lies in a clip that is not defined before it");
    // A clip has one frame for each label, and one if it has none. With three labels, frames 0 to
    // 3 are accepted and 4 is refused.
    const size_t frames = clip->labels.empty() ? 1 : clip->labels.size();
    if (at.frame > frames) return fail("an element shows on a frame its clip does not have");
    return true;
}

// Each branch reads its record into a local value, checks it, and adds it only as the last step,
// so a refused record leaves the content as it was. Later checks rely on what earlier records
// added, which makes the order of records matter.
bool MovieFile::addContentRecord(uint16_t code, const std::string& payload) {
    // Tested before anything is read, with >= because one more element is about to be added.
    if (content_.clips.size() + content_.shapes.size() + content_.lists.size() + content_.buttons.size() +
            content_.frame_calls.size() + fields_.size() >=
        kMaxElements)
        return fail("more elements than a movie may hold");
    Reader r{payload};
    if (code == kShapeTag) {
        Shape shape;
        shape.at = r.placing();
        const uint8_t kind = r.u8();
        shape.x = r.f32();
        shape.y = r.f32();
        shape.width = r.f32();
        shape.height = r.f32();
        shape.fill = r.u32();
        shape.border = r.u32();
        shape.thickness = r.f32();
        // Comes before the checks on values, so that zeros from failed reads are not judged as if
        // the file held them.
        if (!r.done()) return fail("a shape record has the wrong length");
        // Checked as a plain byte before the cast. It relies on LINE being the highest kind; one
        // added after it would be refused.
        if (kind > Shape::LINE) return fail("a shape's kind is unknown");
        shape.kind = static_cast<Shape::Kind>(kind);
        // A line's extent may run either way.
        const bool sized = shape.kind == Shape::LINE ? place(shape.width) && place(shape.height)
                                                     : extent(shape.width) && extent(shape.height);
        // The thickness test is a negated range rather than two outside tests, because NaN fails
        // every comparison and is refused only this way round.
        if (!place(shape.x) || !place(shape.y) || !sized || !(shape.thickness >= 0.0f && shape.thickness <= 1.0f))
            return fail("a shape's box or thickness lies outside its movie");
        if (!checkPlacing(shape.at)) return false;
        content_.shapes.push_back(shape);
        return true;
    }
    if (code == kClipTag) {
        Clip clip;
        clip.path = r.text();
        clip.x = r.f32();
        clip.y = r.f32();
        const uint8_t visible = r.u8(), is_template = r.u8();
        const uint16_t labels = r.u16();
        if (labels > kMaxFrames) return fail("a clip has more frames than a clip may have");
        // Stops at the first failed read, or a short record with a large count would go on adding
        // empty labels.
        for (uint16_t i = 0; i < labels && r.ok; ++i) clip.labels.push_back(r.text());
        if (!r.done()) return fail("a clip record has the wrong length");
        if (visible > 1 || is_template > 1) return fail("a clip's flags are neither 0 nor 1");
        clip.visible = visible == 1;
        clip.is_template = is_template == 1;
        // Must precede the depth and parent checks, which count and cut at dots and so need a
        // well-formed path.
        if (!validPath(clip.path)) return fail("a clip's path is not a path of names");
        const size_t depth = clipDepth(clip.path);
        if (depth > kMaxClipDepth) return fail("a clip lies deeper than clips may nest");
        if (clip.is_template && depth != 1) return fail("a clip template does not lie at the root");
        if (content_.findClip(clip.path)) return fail("a clip is defined twice");
        // For "a.b.c" this looks up "a.b". As "a.b" had to pass the same check, the whole chain of
        // parents is known to exist.
        if (depth > 1 && !content_.findClip(clip.path.substr(0, clip.path.rfind('.'))))
            return fail("a clip's parent is not defined before it");
        if (!place(clip.x) || !place(clip.y)) return fail("a clip's place lies outside its movie");
        content_.clips.push_back(std::move(clip));
        return true;
    }
    if (code == kListTag) {
        List list;
        list.at = r.placing();
        list.source = r.text();
        list.row_template = r.text();
        list.x = r.f32();
        list.y = r.f32();
        list.step = r.f32();
        list.max_rows = r.u16();
        if (!r.done()) return fail("a list record has the wrong length");
        if (list.source.empty()) return fail("a list has no source");
        const Clip* row = content_.findClip(list.row_template);
        if (!row || !row->is_template) return fail("a list's rows come from no template defined before it");
        // The step is held to the range of a place, not an extent, so it may be negative.
        if (!place(list.x) || !place(list.y) || !place(list.step)) return fail("a list's place lies outside its movie");
        if (list.max_rows > kMaxRows) return fail("a list shows more rows than a list may");
        // A list inside a template would draw rows inside rows.
        if (!checkPlacing(list.at)) return false;
        // Templates lie only at the root, so testing the first name of the path is enough: for
        // "rows.cell" it is "rows". The lookup cannot give null, since checkPlacing has found the
        // clip and a clip is added only after its parents.
        if (!list.at.clip.empty() && content_.findClip(list.at.clip.substr(0, list.at.clip.find('.')))->is_template)
            return fail("a list lies inside a clip template");
        content_.lists.push_back(std::move(list));
        return true;
    }
    if (code == kButtonTag) {
        Button button;
        button.at = r.placing();
        button.name = r.text();
        button.x = r.f32();
        button.y = r.f32();
        button.width = r.f32();
        button.height = r.f32();
        button.label = r.text();
        button.size = r.f32();
        for (Button::Appearance& look : button.looks) {
            look.fill = r.u32();
            look.border = r.u32();
            look.text = r.u32();
        }
        button.method = r.text();
        const uint8_t count = r.u8();
        if (count > kMaxButtonArguments) return fail("a button raises more arguments than a call may pass");
        for (uint8_t i = 0; i < count && r.ok; ++i) {
            const uint8_t kind = r.u8();
            if (kind == kRowArgument) {
                // Compares with -1, the value that stands for no row argument, so a second mark is
                // caught even when the first was at index 0.
                if (button.row_argument != -1) return fail("a button passes its row twice");
                button.row_argument = i;
                // Holds the row's place so that the arguments after it keep their index.
                button.arguments.push_back(Value::ofInteger(0));
            } else if (kind == Value::INTEGER) {
                button.arguments.push_back(Value::ofInteger(static_cast<int32_t>(r.u32())));
            } else if (kind == Value::NUMBER) {
                const double number = r.f64();
                // A read that ran out gives 0, which is finite, and so goes on to the length check
                // after the loop.
                if (!std::isfinite(number)) return fail("a button's argument is no finite number");
                button.arguments.push_back(Value::ofNumber(number));
            } else if (kind == Value::TEXT) {
                button.arguments.push_back(Value::ofText(r.text()));
            } else if (kind == Value::FLAG) {
                const uint8_t flag = r.u8();
                if (flag > 1) return fail("a button's flag argument is neither 0 nor 1");
                button.arguments.push_back(Value::ofFlag(flag == 1));
            } else if (r.ok) {
                return fail("a button's argument kind is unknown");
            }
        }
        if (!r.done()) return fail("a button record has the wrong length");
        if (!simpleName(button.name)) return fail("a button's name is not a name");
        if (button.method.empty()) return fail("a button raises no call");
        if (!place(button.x) || !place(button.y) || !extent(button.width) || !extent(button.height) ||
            !(std::isfinite(button.size) && button.size > 0.0f && button.size <= 1.0f))
            return fail("a button's box lies outside its movie");
        if (!checkPlacing(button.at)) return false;
        // Names need to differ only within one clip. The frame is not compared, so two buttons of
        // one clip cannot share a name even on different frames.
        for (const Button& other : content_.buttons) {
            if (other.at.clip == button.at.clip && other.name == button.name) return fail("a button is defined twice");
        }
        content_.buttons.push_back(std::move(button));
        return true;
    }
    if (code == kFrameCallTag) {
        FrameCall call;
        call.method = r.text();
        call.clip_prefix = r.text();
        if (!r.done()) return fail("a frame call record has the wrong length");
        if (!validPath(clipPath(call.method)) || clipPath(call.method).empty())
            return fail("a frame call's method is not a path of names");
        // A prefix naming just the root becomes empty here and is refused, as validPath takes no
        // empty path.
        if (!validPath(clipPath(call.clip_prefix))) return fail("a frame call's clips are not a path of names");
        // Compared without the root name, so "_root.tick" and "tick" count as the same call,
        // though each is stored as written.
        for (const FrameCall& other : content_.frame_calls)
            if (clipPath(other.method) == clipPath(call.method)) return fail("a frame call is defined twice");
        content_.frame_calls.push_back(std::move(call));
        return true;
    }
    // A text field in a clip: the placing, then the plain field's payload.
    Placing at = r.placing();
    // Any code not matched above arrives here and is read as a clip text, so the caller must pass
    // only codes this method knows.
    if (!r.ok) return fail("a clip text record is cut short");
    if (fields_.size() >= kMaxTextFields) return fail("more text fields than a movie may define");
    TextField field;
    // The reader has stopped right after the placing, so r.at is where the plain payload begins.
    // An empty reason means the field was read.
    const std::string reason = decodeTextField(payload.substr(r.at), field);
    if (!reason.empty()) return fail(reason.c_str());
    field.at = at;
    if (!checkPlacing(field.at)) return false;
    fields_.push_back(std::move(field));
    return true;
}

}  // namespace swf
