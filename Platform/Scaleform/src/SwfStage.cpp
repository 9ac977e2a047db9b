// A playing movie's content: its clips by path, the buttons with their
// focus and presses, and what shows where.
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "SwfPlayer.h"

namespace swf {

// walk() hands a Walker the shapes, buttons and fields that show at the moment, with the summed
// offsets of the clips that hold them. The empty bodies let a caller override just what it needs:
// getButtons() takes buttons alone, display() all three. Offsets are fractions of the stage, so a
// walker that wants pixels scales them itself.
struct MovieState::Walker {
    virtual ~Walker() = default;
    virtual void shape(const Shape&, float, float) {}
    // Inside a list the row counts from 0; a button outside a list gets -1.
    virtual void button(const Button&, const std::string& /*path*/, int /*row*/, float, float) {}
    // The row points into the array the list shows, and is null for a field outside a list.
    virtual void text(const TextField&, float, float, const Value* /*row*/) {}
};

namespace {
// "menu.panel" gives "menu"; a path without a dot lies on the root and gives an empty string.
std::string parentOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(0, dot);
}
std::string firstName(const std::string& path) { return path.substr(0, path.find('.')); }
// True for the clip itself and for what lies below it. The test for the dot keeps "menu2" from
// counting as inside "menu".
bool inside(const std::string& path, const std::string& clip) {
    return path == clip ||
           (path.size() > clip.size() && path.compare(0, clip.size(), clip) == 0 && path[clip.size()] == '.');
}
// The path must already be inside the first clip, since its length is cut off unchecked:
// "Slot.icon" moved from "Slot" to "menu.extra" becomes "menu.extra.icon".
std::string rebased(const std::string& path, const std::string& from, const std::string& to) {
    return to + path.substr(from.size());
}
}  // namespace

// Copies attached to the earlier content go with it, because attachClip() adds them to these same
// containers. Text fields are not replaced here; they arrive one by one through addTextField().
void MovieState::setContent(const Content& content) {
    content_.clips = content.clips;
    content_.shapes = content.shapes;
    content_.lists = content.lists;
    content_.buttons = content.buttons;
    content_.frame_calls = content.frame_calls;
    clips_.clear();
    // What changes while playing lives in clips_, apart from the content as read. A clip starts at
    // frame 1 and fully opaque.
    for (const Clip& clip : content.clips)
        clips_[clip.path] = ClipState{clip.x, clip.y, clip.visible, 1.0f, clip.is_template, 1, clip.labels};
    focus_.clear();
    pressed_.clear();
}

// Paths go through clipPath(), so "menu", "root.menu" and "_root.menu" reach the same clip. The
// pointer leads into clips_ and is stale once setContent() clears it.
MovieState::ClipState* MovieState::findClip(const std::string& path) {
    auto it = clips_.find(clipPath(path));
    return it == clips_.end() ? nullptr : &it->second;
}

const MovieState::ClipState* MovieState::findClip(const std::string& path) const {
    auto it = clips_.find(clipPath(path));
    return it == clips_.end() ? nullptr : &it->second;
}

bool MovieState::hasClip(const std::string& path) const { return findClip(path) != nullptr; }

bool MovieState::setClipVisible(const std::string& path, bool visible) {
    ClipState* clip = findClip(path);
    if (!clip) return false;
    clip->visible = visible;
    return true;
}

// A clip answers from its own state; any other object answers from its member variables. When
// neither exists the result is false and info stays as the caller left it.
bool MovieState::getDisplayInfo(const std::string& path, DisplayInfo& info) const {
    if (const ClipState* clip = findClip(path)) {
        info = DisplayInfo{clip->visible, clip->x, clip->y, clip->alpha};
        return true;
    }
    if (!hasObject(path)) return false;
    // Reading into a fresh value means that a member the object lacks gets the default of
    // DisplayInfo, not whatever the caller's info held before.
    DisplayInfo read;
    double value = 0.0;
    if (getNumber(path + ".visible", value)) read.visible = value != 0.0;
    if (getNumber(path + ".x", value)) read.x = static_cast<float>(value);
    if (getNumber(path + ".y", value)) read.y = static_cast<float>(value);
    if (getNumber(path + ".alpha", value)) read.alpha = static_cast<float>(value);
    info = read;
    return true;
}

// The counterpart of getDisplayInfo(), with the same choice of clip first and object second, so
// what is set here is read back from the same place.
bool MovieState::setDisplayInfo(const std::string& path, const DisplayInfo& info) {
    if (ClipState* clip = findClip(path)) {
        clip->visible = info.visible;
        clip->x = info.x;
        clip->y = info.y;
        clip->alpha = info.alpha;
        return true;
    }
    if (!hasObject(path)) return false;
    // Visibility is stored as a number because getDisplayInfo() reads it back as "not zero".
    setNumber(path + ".visible", info.visible ? 1.0 : 0.0);
    setNumber(path + ".x", info.x);
    setNumber(path + ".y", info.y);
    setNumber(path + ".alpha", info.alpha);
    return true;
}

std::vector<std::string> MovieState::objectReport() const {
    std::vector<std::string> lines;
    for (const auto& [path, value] : numbers_) {
        std::ostringstream line;
        // The classic locale keeps the decimal sign a point, so 0.5 does not turn into "0,5" under
        // another global locale.
        line.imbue(std::locale::classic());
        line << "number " << path << " = " << value;
        lines.push_back(line.str());
    }
    for (const auto& [path, value] : texts_) lines.push_back("text " + path + " = \"" + value + "\"");
    for (const auto& [path, values] : arrays_)
        lines.push_back("array " + path + " [" + std::to_string(values.size()) + "]");
    for (const std::string& path : objects_) lines.push_back("object " + path);
    for (const auto& [path, clip] : clips_) lines.push_back("clip " + path);
    return lines;
}

namespace {
// The attribute lets the compiler check the arguments from the fourth on against the format, which
// is the third.
void tell(Log& log, Log::MessageType type, const char* format, ...) __attribute__((format(printf, 3, 4)));
void tell(Log& log, Log::MessageType type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log.logMessage(type, format, arguments);
    va_end(arguments);
}
}  // namespace

void MovieState::printObjectsReport(Log& log) const {
    // The line goes in as an argument, not as the format: a variable's text may hold a percent
    // sign, which would otherwise be read as a conversion.
    for (const std::string& line : objectReport()) tell(log, Log::MESSAGE_REPORT, "%s", line.c_str());
}

// Infinity and NaN are refused because shown() adds a clip's place to everything below it, so one
// such value would spoil the position of the whole branch.
bool MovieState::setClipPlace(const std::string& path, float x, float y) {
    ClipState* clip = findClip(path);
    if (!clip || !std::isfinite(x) || !std::isfinite(y)) return false;
    clip->x = x;
    clip->y = y;
    return true;
}

// Frames count from 1 in the order of the labels: with "home" and "lobby", "lobby" is found at
// index 1 and gives frame 2. An unknown label leaves the clip where it is.
bool MovieState::gotoFrame(const std::string& path, const std::string& label) {
    ClipState* clip = findClip(path);
    if (!clip) return false;
    auto it = std::find(clip->labels.begin(), clip->labels.end(), label);
    if (it == clip->labels.end()) return false;
    clip->frame = static_cast<int>(it - clip->labels.begin()) + 1;
    return true;
}

// A clip without labels still has one frame, so frame 1 is accepted for it and 2 is not. A clip
// that does not exist has none.
bool MovieState::gotoFrame(const std::string& path, int frame) {
    ClipState* clip = findClip(path);
    const int frames = clip ? std::max<int>(1, static_cast<int>(clip->labels.size())) : 0;
    if (!clip || frame < 1 || frame > frames) return false;
    clip->frame = frame;
    return true;
}

// Zero can stand for "no such clip" because real frames start at 1.
int MovieState::getFrame(const std::string& path) const {
    const ClipState* clip = findClip(path);
    return clip ? clip->frame : 0;
}

std::string MovieState::getFrameLabel(const std::string& path) const {
    const ClipState* clip = findClip(path);
    if (!clip || clip->labels.empty()) return "";
    // The index stays in range because a clip starts at frame 1 and both forms of gotoFrame()
    // accept only frames that the labels cover.
    return clip->labels[static_cast<size_t>(clip->frame - 1)];
}

// Makes a live copy of a template at a new path: its clips, then the shapes, buttons and text
// fields placed in them. All refusals come before the first change, so a false result leaves the
// movie untouched.
bool MovieState::attachClip(const std::string& template_name, const std::string& path) {
    const std::string from = clipPath(template_name), to = clipPath(path);
    const ClipState* source = findClip(from);
    if (!source || !source->is_template || to.empty() || clips_.count(to)) return false;
    const std::string parent = parentOf(to);
    // An empty parent is the root, which has no entry in clips_ and needs none.
    if (!parent.empty() && !clips_.count(parent)) return false;
    // Nothing is attached inside a template: it would show in every copy made afterwards.
    if (!parent.empty() && clips_.at(firstName(parent)).is_template) return false;
    // Depth is checked against the template's deepest clip, not just its top, as the whole branch
    // moves along.
    size_t deepest = 0;
    for (const auto& [name, clip] : clips_)
        if (inside(name, from)) deepest = std::max(deepest, clipDepth(name));
    // The template's top and the end of the new path are the same level, hence the minus one: a
    // template two levels deep attached at level 2 reaches level 3.
    if (clipDepth(to) + deepest - 1 > MovieFile::kMaxClipDepth) return false;
    const size_t elements = content_.shapes.size() + content_.buttons.size() + fields_.size() + clips_.size();
    if (elements >= MovieFile::kMaxElements) return false;
    // The copies are gathered first so that clips_ does not change while it is being looped over.
    std::vector<std::pair<std::string, ClipState>> copies;
    for (const auto& [name, clip] : clips_)
        if (inside(name, from)) copies.emplace_back(rebased(name, from, to), clip);
    for (auto& [name, clip] : copies) {
        // Without this, shown() would treat the copy as a template too: it would ignore its place
        // and hide it outside a list's rows.
        clip.is_template = false;
        clips_[name] = clip;
    }
    // The sizes are taken before anything is added, so the loops below pass over the originals
    // alone and not over the copies they append.
    const size_t shapes = content_.shapes.size(), buttons = content_.buttons.size(), fields = fields_.size();
    for (size_t i = 0; i < shapes; ++i) {
        if (!inside(content_.shapes[i].at.clip, from)) continue;
        Shape copy = content_.shapes[i];
        copy.at.clip = rebased(copy.at.clip, from, to);
        content_.shapes.push_back(copy);
    }
    for (size_t i = 0; i < buttons; ++i) {
        if (!inside(content_.buttons[i].at.clip, from)) continue;
        Button copy = content_.buttons[i];
        copy.at.clip = rebased(copy.at.clip, from, to);
        content_.buttons.push_back(copy);
    }
    for (size_t i = 0; i < fields; ++i) {
        if (!inside(fields_[i].at.clip, from)) continue;
        TextField copy = fields_[i];
        copy.at.clip = rebased(copy.at.clip, from, to);
        // A field that shows a variable of the template shows the copy's own.
        if (const std::string source = clipPath(copy.source); inside(source, from))
            copy.source = rebased(source, from, to);
        fields_.push_back(copy);
    }
    return true;
}

// Decides whether something placed on the stage shows, and sums the places of its clips into ox
// and oy. An empty row_template asks about the page itself; a name asks about one row of a list
// built from that template. After a false result the offsets may be partial sums and must not be
// used.
bool MovieState::shown(const Placing& at, const std::string& row_template, float& ox, float& oy) const {
    ox = oy = 0.0f;
    int frame = 1;
    if (!at.clip.empty()) {
        const bool in_row = !row_template.empty() && firstName(at.clip) == row_template;
        size_t start = 0;
        // Goes from the root inwards, so "menu.panel" is looked up as "menu" and then as
        // "menu.panel". One hidden clip on the way hides all below it.
        while (true) {
            const size_t dot = at.clip.find('.', start);
            const std::string prefix = at.clip.substr(0, dot);
            auto it = clips_.find(prefix);
            if (it == clips_.end()) return false;
            const ClipState& clip = it->second;
            // A template shows only as a list's row, placed by the list.
            if (clip.is_template) {
                if (!in_row) return false;
            } else {
                if (!clip.visible) return false;
                ox += clip.x;
                oy += clip.y;
            }
            // Overwritten at each level, so in the end it is the frame of the innermost clip, the
            // one the placing belongs to. The frames of clips further out do not matter.
            frame = clip.frame;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        // in_row can be true only when a template is named, so what this turns away is page
        // content while a list's row is being walked.
        if (row_template.empty() == in_row) return false;
    } else if (!row_template.empty()) {
        return false;
    }
    // Frame 0 means shown on every frame. Content on the root has no clip to turn, so there the
    // frame stays 1.
    return at.frame == 0 || at.frame == frame;
}

// The order here is both the drawing order and the order of focus: page shapes, the rows of the
// lists, page buttons, page texts. Later things lie on top, which hitTest() relies on, and
// display() pairs buttons from two walks by position, so the order must not depend on who is
// walking.
void MovieState::walk(Walker& walker) const {
    float ox = 0.0f, oy = 0.0f;
    for (const Shape& shape : content_.shapes)
        if (shown(shape.at, "", ox, oy)) walker.shape(shape, ox, oy);
    for (const List& list : content_.lists) {
        float lx = 0.0f, ly = 0.0f;
        if (!shown(list.at, "", lx, ly)) continue;
        const std::string base = clipPath(list.source);
        const std::vector<Value>* rows = nullptr;
        // Arrays are kept under the name they were set with, so the source is tried as written,
        // then bare, then with each root prefix. The first match wins, even when it is empty.
        for (const std::string& name : {list.source, base, "root." + base, "_root." + base}) {
            auto it = arrays_.find(name);
            if (it != arrays_.end()) {
                rows = &it->second;
                break;
            }
        }
        if (!rows) continue;
        for (size_t i = 0; i < rows->size() && i < list.max_rows; ++i) {
            // The rows go down the page by one step each. With the clip at y 0.1, the list at 0
            // and a step of 0.1, row 2 starts at 0.1 + 0 + 0.2 = 0.3.
            const float rx = lx + list.x, ry = ly + list.y + list.step * static_cast<float>(i);
            const Value& row = (*rows)[i];
            for (const Shape& shape : content_.shapes)
                if (shown(shape.at, list.row_template, ox, oy)) walker.shape(shape, rx + ox, ry + oy);
            for (const Button& button : content_.buttons) {
                if (!shown(button.at, list.row_template, ox, oy)) continue;
                // All rows pass the same path, that of the template's button, and differ by the
                // row number. One "enabled" variable therefore covers the button in every row.
                walker.button(button, button.at.clip + "." + button.name, static_cast<int>(i), rx + ox, ry + oy);
            }
            for (const TextField& field : fields_)
                if (shown(field.at, list.row_template, ox, oy)) walker.text(field, rx + ox, ry + oy, &row);
        }
    }
    for (const Button& button : content_.buttons) {
        if (!shown(button.at, "", ox, oy)) continue;
        walker.button(button, button.at.clip.empty() ? button.name : button.at.clip + "." + button.name, -1, ox, oy);
    }
    for (const TextField& field : fields_)
        if (shown(field.at, "", ox, oy)) walker.text(field, ox, oy, nullptr);
}

// A button is enabled until a variable says otherwise. The bare name is looked up first, then the
// two root spellings, and the first one found decides.
bool MovieState::isButtonEnabled(const std::string& path) const {
    const std::string base = clipPath(path) + ".enabled";
    for (const std::string& name : {base, "root." + base, "_root." + base}) {
        auto it = numbers_.find(name);
        if (it != numbers_.end()) return it->second != 0.0;
    }
    return true;
}

// Boxes are in pixels of the area of the last display(). Before the first one they are plain
// fractions of the stage: a button at 0.1 in a clip at 0.25 reports x as 0.35.
std::vector<MovieState::ButtonView> MovieState::getButtons() const {
    struct Collect : Walker {
        const MovieState& movie;
        std::vector<ButtonView> views;
        explicit Collect(const MovieState& m) : movie(m) {}
        void button(const Button& button, const std::string& path, int row, float ox, float oy) override {
            ButtonView view;
            view.path = path;
            view.row = row;
            // A row button needs its row in the id, as "Slot.pick#2", because its path alone is
            // the same for all rows.
            view.id = row < 0 ? path : path + "#" + std::to_string(row);
            view.enabled = movie.isButtonEnabled(path);
            const bool drawn = movie.area_[2] > 0.0f && movie.area_[3] > 0.0f;
            const float w = drawn ? movie.area_[2] : 1.0f, h = drawn ? movie.area_[3] : 1.0f;
            view.x = movie.area_[0] + (ox + button.x) * w;
            view.y = movie.area_[1] + (oy + button.y) * h;
            view.width = button.width * w;
            view.height = button.height * h;
            view.label = button.label;
            views.push_back(std::move(view));
        }
    } collect(*this);
    walk(collect);
    // Focus can fall back to the first enabled button, so it can be settled only after the walk
    // has met them all.
    const std::string focus = effectiveFocus(collect.views);
    for (ButtonView& view : collect.views) {
        // The order sets what wins: disabled over pressed, pressed over focused. A button that is
        // none of these keeps the look a new ButtonView has.
        if (!view.enabled) {
            view.look = Button::DISABLED;
        } else if (view.id == pressed_) {
            view.look = Button::PRESSED;
        } else if (view.id == focus) {
            view.look = Button::FOCUSED;
        }
    }
    return collect.views;
}

// The fallback is not written to focus_. A chosen button that is hidden or disabled for a while
// gets its focus back when it returns, unless another was chosen meanwhile. With nothing enabled
// the answer is empty.
std::string MovieState::effectiveFocus(const std::vector<ButtonView>& views) const {
    // The chosen button while it shows and is enabled, else the first enabled one.
    for (const ButtonView& view : views)
        if (view.enabled && view.id == focus_) return view.id;
    for (const ButtonView& view : views)
        if (view.enabled) return view.id;
    return "";
}

// Fills in just the id and the enabled flag, which is all that effectiveFocus() reads; boxes,
// labels and looks are left out.
std::string MovieState::getFocus() const {
    struct Collect : Walker {
        const MovieState& movie;
        std::vector<ButtonView> views;
        explicit Collect(const MovieState& m) : movie(m) {}
        void button(const Button&, const std::string& path, int row, float, float) override {
            ButtonView view;
            view.id = row < 0 ? path : path + "#" + std::to_string(row);
            view.enabled = movie.isButtonEnabled(path);
            views.push_back(std::move(view));
        }
    } collect(*this);
    walk(collect);
    return effectiveFocus(collect.views);
}

bool MovieState::setFocus(const std::string& id) {
    for (const ButtonView& view : getButtons()) {
        if (view.id == id && view.enabled) {
            focus_ = id;
            return true;
        }
    }
    return false;
}

// Steps round the enabled buttons in walk order, starting from the effective focus. With nothing
// chosen yet, a step of 1 therefore lands on the second button, as the first already counts as
// focused.
bool MovieState::moveFocus(int step) {
    std::vector<ButtonView> enabled;
    for (ButtonView& view : getButtons())
        if (view.enabled) enabled.push_back(std::move(view));
    if (enabled.empty()) return false;
    const std::string current = effectiveFocus(enabled);
    const int count = static_cast<int>(enabled.size());
    int at = 0;
    for (int i = 0; i < count; ++i)
        if (enabled[static_cast<size_t>(i)].id == current) at = i;
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again: from 0 back by 1 among 3 gives -1, then 2, the last button.
    focus_ = enabled[static_cast<size_t>(((at + step) % count + count) % count)].id;
    return true;
}

// The search goes through walk(), so a button that is hidden, on another frame or in a row past
// the list's end is not found and cannot be pressed.
bool MovieState::press(const std::string& id) {
    struct Find : Walker {
        const std::string& id;
        const Button* found = nullptr;
        int row = -1;
        std::string path;
        explicit Find(const std::string& i) : id(i) {}
        void button(const Button& button, const std::string& p, int r, float, float) override {
            // The first match is kept, since an id can occur twice when two lists show the same
            // template.
            if ((r < 0 ? p : p + "#" + std::to_string(r)) != id || found) return;
            found = &button;
            row = r;
            path = p;
        }
    } find(id);
    walk(find);
    if (!find.found || !isButtonEnabled(find.path)) return false;
    // Focus and pressed look are set before the call goes out, so a handler that asks this movie
    // already sees the button pressed.
    focus_ = id;
    pressed_ = id;
    pressed_left_ = kPressedSeconds;
    std::vector<Value> arguments = find.found->arguments;
    // The argument at this position gives way to the row: pressing "Slot.pick#2" passes 2. Outside
    // a list the row is -1 and 0 is passed. An index outside the arguments changes none of them.
    if (find.found->row_argument >= 0 && static_cast<size_t>(find.found->row_argument) < arguments.size())
        arguments[static_cast<size_t>(find.found->row_argument)] = Value::ofInteger(std::max(find.row, 0));
    // Copied first: the handler may call back into this movie.
    const std::string method = find.found->method;
    return raiseExternalInterface(method, arguments);
}

// Nothing can be hit until a display() has set the area, since before that the boxes are not
// pixels.
std::string MovieState::hitTest(float x, float y) const {
    if (!(area_[2] > 0.0f && area_[3] > 0.0f)) return "";
    std::string hit;
    // The last drawn lies on top.
    for (const ButtonView& view : getButtons()) {
        // The left and top edges belong to the button, the right and bottom ones do not, so two
        // buttons side by side never share a point. Disabled buttons count as well: one on top
        // covers what is below, and press() then refuses it.
        if (x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height) hit = view.id;
    }
    return hit;
}

// 13 and 8 fall in the character range, so they have to be picked out before the range test; as
// characters takeInput() would skip them. 273 and 276 become 38 and 37, which step the focus back,
// and 274 and 275 become 40 and 39, which step it on.
bool MovieState::keyEvent(int engine_key, KeyEvent& event) {
    switch (engine_key) {
    case 13:
    case 8: event = KeyEvent{KeyEvent::KEY_DOWN, engine_key}; return true;
    case 273: event = KeyEvent{KeyEvent::KEY_DOWN, 38}; return true;
    case 274: event = KeyEvent{KeyEvent::KEY_DOWN, 40}; return true;
    case 275: event = KeyEvent{KeyEvent::KEY_DOWN, 39}; return true;
    case 276: event = KeyEvent{KeyEvent::KEY_DOWN, 37}; return true;
    default: break;
    }
    // As an unsigned number a negative key is huge, so this one comparison refuses both -23 and
    // 256.
    if (static_cast<unsigned>(engine_key) > 255u) return false;
    event = KeyEvent{KeyEvent::CHARACTER, engine_key};
    return true;
}

void MovieState::handleKeyEvent(const KeyEvent& event) {
    std::lock_guard<std::mutex> hold(input_mutex_);
    // The queue is bounded: when it is full the oldest key makes room for the new one.
    if (pending_keys_.size() == kMaxKeys) pending_keys_.erase(pending_keys_.begin());
    pending_keys_.push_back(event);
}

void MovieState::discardInput() {
    std::lock_guard<std::mutex> hold(input_mutex_);
    pending_keys_.clear();
    // Counts a button held down right now as already seen, so it does not become a click in the
    // next takeInput(). It has to be let go and pressed again.
    taken_buttons_ = mouse_.buttons;
}

void MovieState::takeInput() {
    std::vector<KeyEvent> keys;
    Mouse mouse;
    {
        // The lock covers only the taking. press() below runs an outside handler, and one that
        // queued or discarded input would lock this same mutex again on the same thread.
        std::lock_guard<std::mutex> hold(input_mutex_);
        keys.swap(pending_keys_);
        mouse = mouse_;
    }
    for (const KeyEvent& key : keys) {
        if (key.kind != KeyEvent::KEY_DOWN) continue;
        if (key.code == 38 || key.code == 37) moveFocus(-1);
        if (key.code == 40 || key.code == 39) moveFocus(1);
        if (key.code == 13) {
            // Focus is asked for anew at each key, so a step followed by 13 in the same batch
            // presses the button just reached.
            const std::string focus = getFocus();
            if (!focus.empty()) press(focus);
        }
    }
    const bool left = (mouse.buttons & 1u) != 0, was = (taken_buttons_ & 1u) != 0;
    // Stored before the press, so a handler that comes back into takeInput() does not find the
    // same click again.
    taken_buttons_ = mouse.buttons;
    if (left && !was) {
        const std::string hit = hitTest(mouse.x, mouse.y);
        if (!hit.empty()) press(hit);
    }
}

// Turns a write to a clip's own property into a change of its state. False means that the path
// names no clip or no property handled here, or that a place is not finite; nothing has changed
// then.
bool MovieState::applyClipVariable(const std::string& path, double value) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string clip = path.substr(0, dot), name = path.substr(dot + 1);
    ClipState* state = findClip(clip);
    if (!state) return false;
    if (name == "visible" || name == "_visible") {
        state->visible = value != 0.0;
    } else if ((name == "_x" || name == "_y") && std::isfinite(value)) {
        (name == "_x" ? state->x : state->y) = static_cast<float>(value);
    } else {
        return false;
    }
    return true;
}

// Both sides are normalised, so a method declared as "root.show" is also answered as "show".
bool MovieState::answersCall(const std::string& path) const {
    const std::string method = clipPath(path);
    for (const FrameCall& call : content_.frame_calls)
        if (clipPath(call.method) == method) return true;
    return false;
}

// The first argument picks the clip by number and the second is a level from 0 to 1 that picks its
// frame. Clip "ring.sector" with index 1 means "ring.sector1".
bool MovieState::applyFrameCall(const FrameCall& call, const Value* arguments, size_t count) {
    if (count < 2 || arguments[0].kind != Value::INTEGER || arguments[0].integer < 0) return false;
    const Value& level = arguments[1];
    double fraction = level.kind == Value::NUMBER ? level.number : level.kind == Value::INTEGER ? level.integer : NAN;
    // This has to come before the clamp, which lets NaN through, and lround() has no defined
    // result for it.
    if (!std::isfinite(fraction)) return false;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const std::string clip = clipPath(call.clip_prefix) + std::to_string(arguments[0].integer);
    const ClipState* state = findClip(clip);
    if (!state) return false;
    const int frames = std::max<int>(1, static_cast<int>(state->labels.size()));
    // Spreads the level evenly over the frames and rounds to the nearest: with 5 frames, 0 gives
    // 1, 0.5 gives 1 + 2 = 3 and 1 gives 5.
    return gotoFrame(clip, 1 + static_cast<int>(std::lround(fraction * (frames - 1))));
}

bool MovieState::applyClipCall(const std::string& path, const Value* arguments, size_t count) {
    const std::string method = clipPath(path);
    // Methods declared by the content come first, so one of them named like a built-in call takes
    // its place.
    for (const FrameCall& call : content_.frame_calls)
        if (clipPath(call.method) == method) return applyFrameCall(call, arguments, count);
    const size_t dot = path.rfind('.');
    const std::string clip = dot == std::string::npos ? "" : path.substr(0, dot);
    const std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
    // Both names do the same here: the clip turns to the frame and stays there.
    if ((name == "gotoAndStop" || name == "gotoAndPlay") && count >= 1) {
        const Value& to = arguments[0];
        if (to.kind == Value::TEXT) return gotoFrame(clip, to.text);
        if (to.kind == Value::INTEGER) return gotoFrame(clip, to.integer);
        // The limit keeps the cast within an int, as casting a larger double would be undefined.
        // Fractions are cut off, so 2.9 means frame 2.
        if (to.kind == Value::NUMBER && std::isfinite(to.number) && std::fabs(to.number) < 1e6)
            return gotoFrame(clip, static_cast<int>(to.number));
        return false;
    }
    if (name == "attachMovie" && count >= 2 && arguments[0].kind == Value::TEXT && arguments[1].kind == Value::TEXT) {
        // The new clip goes below the one the call was made on: "Slot" and "extra" called on
        // "_root.menu" make "menu.extra". With an empty parent the name alone is the path.
        const std::string parent = clipPath(clip);
        return attachClip(arguments[0].text, parent.empty() ? arguments[1].text : parent + "." + arguments[1].text);
    }
    return false;
}

// In a list, a source of "#" shows the row itself and "#1" its element at index 1. Anything else,
// or any field outside a list, goes the usual way through fieldLines().
std::vector<std::string> MovieState::rowLines(const TextField& field, const Value* row) const {
    if (!row || field.source.empty() || field.source[0] != '#') return fieldLines(field);
    const Value* shown = row;
    if (field.source.size() > 1) {
        size_t index = 0;
        for (size_t i = 1; i < field.source.size(); ++i) {
            // The size is tested before the next digit is added, so the index cannot grow past
            // 10009 and a long run of digits cannot overflow. A sign or letter gives no line.
            if (field.source[i] < '0' || field.source[i] > '9' || index > 1000) return {};
            index = index * 10 + static_cast<size_t>(field.source[i] - '0');
        }
        if (row->kind != Value::ARRAY || index >= row->elements.size()) return {};
        shown = &row->elements[index];
    }
    return {field.label + displayText(*shown) + field.suffix};
}

void MovieState::drawButton(Canvas& canvas, const ButtonView& view, const Button& button, float height) {
    const Button::Appearance& look = button.looks[view.look];
    canvas.drawRectangle(view.x, view.y, view.width, view.height, look.fill);
    // Edges scale with the stage but stay at least one pixel wide: a height of 1000 gives 3
    // pixels, a height of 100 gives 1.
    const float edge = std::max(1.0f, std::round(height * 0.003f));
    canvas.drawRectangle(view.x, view.y, view.width, edge, look.border);
    canvas.drawRectangle(view.x, view.y + view.height - edge, view.width, edge, look.border);
    canvas.drawRectangle(view.x, view.y, edge, view.height, look.border);
    canvas.drawRectangle(view.x + view.width - edge, view.y, edge, view.height, look.border);
    if (view.label.empty()) return;
    const float line = button.size * height;
    const TextStyle style{line, TextStyle::CENTRE, look.text};
    // The text is centred in the box; if it is taller than the button it starts at the top edge
    // rather than above it.
    canvas.drawText(view.x, view.y + std::max(0.0f, (view.height - line) * 0.5f), view.width, line, view.label, style);
}

void MovieState::display(Canvas* canvas, float x, float y, float width, float height) {
    ++display_count_;
    if (!canvas || width <= 0.0f || height <= 0.0f) return;
    // Kept for the time between draws, when hitTest() needs the pixels. It must be set before
    // getButtons() below, which scales its boxes by it.
    area_[0] = x;
    area_[1] = y;
    area_[2] = width;
    area_[3] = height;
    // Images go first, so everything the walk draws lies over them.
    drawImages(*canvas, x, y, width, height);
    // The buttons' looks and boxes, in the order the walk meets them.
    const std::vector<ButtonView> buttons = getButtons();
    struct Draw : Walker {
        MovieState& movie;
        Canvas& canvas;
        float x, y, width, height;
        const std::vector<ButtonView>& buttons;
        // The nth button of this walk takes the nth view. That holds because both walks go over
        // the same unchanged content in the same order.
        size_t next_button = 0;
        Draw(MovieState& m, Canvas& c, float x0, float y0, float w, float h, const std::vector<ButtonView>& b)
            : movie(m), canvas(c), x(x0), y(y0), width(w), height(h), buttons(b) {}
        void shape(const Shape& shape, float ox, float oy) override {
            const float left = x + (ox + shape.x) * width, top = y + (oy + shape.y) * height;
            const float w = shape.width * width, h = shape.height * height;
            // A frame or line is at least one pixel thick, so it does not vanish on a small stage.
            const float thick = std::max(1.0f, shape.thickness * height);
            if (shape.kind == Shape::LINE) {
                // For a line, width and height are the way from its start to its end, and the
                // border colour is the one used.
                canvas.drawLine(left, top, left + w, top + h, thick, shape.border);
                return;
            }
            canvas.drawRectangle(left, top, w, h, shape.fill);
            if (shape.kind != Shape::PLATE || shape.thickness <= 0.0f) return;
            // The four edges lie within the box and are drawn after the fill, so they cover it and
            // do not widen the plate.
            canvas.drawRectangle(left, top, w, thick, shape.border);
            canvas.drawRectangle(left, top + h - thick, w, thick, shape.border);
            canvas.drawRectangle(left, top, thick, h, shape.border);
            canvas.drawRectangle(left + w - thick, top, thick, h, shape.border);
        }
        void button(const Button& button, const std::string&, int, float, float) override {
            if (next_button < buttons.size()) movie.drawButton(canvas, buttons[next_button++], button, height);
        }
        void text(const TextField& field, float ox, float oy, const Value* row) override {
            movie.drawField(canvas, field, x + ox * width, y + oy * height, width, height, row);
        }
    } draw(*this, *canvas, x, y, width, height, buttons);
    walk(draw);
}

void MovieState::drawField(Canvas& canvas, const TextField& field, float x, float y, float width, float height,
                           const Value* row) const {
    const float line = field.size * height;
    // A line height of zero would be a divisor just below.
    if (line <= 0.0f) return;
    const float left = x + field.x * width, top = y + field.y * height;
    const float boxWidth = field.width * width, boxHeight = field.height * height;
    // At least one line, even in a box drawn lower than its text.
    const size_t fits = std::max<size_t>(1, static_cast<size_t>(boxHeight / line));
    const std::vector<std::string> lines = rowLines(field, row);
    const TextStyle style{line, field.align, field.colour};
    for (size_t i = 0; i < lines.size() && i < fits; ++i) {
        // An empty line draws nothing but keeps its place, since the position comes from the
        // index.
        if (!lines[i].empty())
            canvas.drawText(left, top + line * static_cast<float>(i), boxWidth, line, lines[i], style);
    }
}

}  // namespace swf
