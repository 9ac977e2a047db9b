// What a movie shows besides its text fields, in the player's own content
// form: shapes, named clips with their place, visibility and labelled frames,
// clip templates, lists whose rows come from an array variable, buttons
// whose press raises an ExternalInterface call from a table, and calls that
// turn a clip to a frame (no script runs).
// Places and sizes are fractions of the area the movie is drawn in; a clip's
// place moves everything in it, its children's places included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace swf {

struct Value;

// Where an element lies: the path of its clip ("" for the root, else
// "game_lobby.slot_3" without the "_root." a caller may write), and the frame
// of that clip it shows on (0 on every frame, else 1 for the first).
struct Placing {
    std::string clip{};
    uint16_t frame = 0;
    bool operator==(const Placing&) const = default;
};

struct Shape {
    enum Kind : uint8_t { RECTANGLE = 0, PLATE = 1, LINE = 2 };
    Placing at{};
    Kind kind = RECTANGLE;
    // A line runs from (x, y) to (x + width, y + height).
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    // 0xAARRGGBB. A rectangle is filled only; a plate is filled and framed;
    // a line takes the border colour.
    uint32_t fill = 0xFF000000u;
    uint32_t border = 0xFFFFFFFFu;
    // Frame or line thickness as a fraction of the area's height.
    float thickness = 0.0f;
    bool operator==(const Shape&) const = default;
};

struct Clip {
    // The full path below the root; its parent clip is the path before the
    // last dot, and must be defined before it.
    std::string path{};
    float x = 0.0f, y = 0.0f;
    bool visible = true;
    // One label per frame; a clip without labels has one frame.
    std::vector<std::string> labels{};
    // A template is never shown itself: a call attaches copies of it (with
    // everything inside) as new clips. Templates lie at the root.
    bool is_template = false;
    bool operator==(const Clip&) const = default;
};

// Rows drawn from a template, one per element of the array variable at the
// source, from (x, y) down by step each, at most max_rows. Text fields of the
// template whose source is "#" show the row's element, "#<n>" the element n
// of a row that is itself an array.
struct List {
    Placing at{};
    std::string source{};
    std::string row_template{};
    float x = 0.0f, y = 0.0f, step = 0.05f;
    uint16_t max_rows = 8;
    bool operator==(const List&) const = default;
};

struct Button {
    enum Look { UP = 0, FOCUSED = 1, PRESSED = 2, DISABLED = 3, LOOKS = 4 };
    struct Appearance {
        uint32_t fill = 0xFF303840u;
        uint32_t border = 0xFF808890u;
        uint32_t text = 0xFFFFFFFFu;
        bool operator==(const Appearance&) const = default;
    };
    Placing at{};
    // Named below its clip: "<clip>.<name>"; the variable "<path>.enabled"
    // set to 0 disables it.
    std::string name{};
    float x = 0.0f, y = 0.0f, width = 0.1f, height = 0.05f;
    std::string label{};
    // Line height of the label as a fraction of the area's height.
    float size = 0.03f;
    // Up grey, focused blue, pressed amber, disabled dim.
    std::array<Appearance, LOOKS> looks{{{0xFF303840u, 0xFF808890u, 0xFFFFFFFFu},
                                         {0xFF2F6FB0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                         {0xFFE0A020u, 0xFFFFFFFFu, 0xFF101010u},
                                         {0xFF282828u, 0xFF484848u, 0xFF808080u}}};
    // On press: this ExternalInterface call with these arguments; an
    // argument at row_argument (when not -1) is replaced by the index of the
    // list row the button is drawn in.
    std::string method{};
    // No initializer: Value is only declared here.
    std::vector<Value> arguments;
    int row_argument = -1;
    bool operator==(const Button&) const;
};

// A function of the movie that a host's invoke of the path answers by
// turning a clip to a frame: with (index, level) the clip
// "<clip_prefix><index>" goes to frame 1 + round(level * (frames - 1)),
// the level limited to 0..1. A call naming no such clip is refused.
struct FrameCall {
    std::string method{};
    std::string clip_prefix{};
    bool operator==(const FrameCall&) const = default;
};

// What the content of a movie file holds, in the order it was read.
struct Content {
    std::vector<Clip> clips{};
    std::vector<Shape> shapes{};
    std::vector<List> lists{};
    std::vector<Button> buttons{};
    std::vector<FrameCall> frame_calls{};
    bool empty() const {
        return clips.empty() && shapes.empty() && lists.empty() && buttons.empty() && frame_calls.empty();
    }
    const Clip* findClip(const std::string& path) const;
};

// Paths as callers write them ("_root.a.b", "root.a.b", "a.b") to the form
// the content keeps ("a.b"); "_root" and "root" alone are "".
std::string clipPath(const std::string& path);
// The number of names in a clip path: "" 0, "a" 1, "a.b" 2.
size_t clipDepth(const std::string& path);

}  // namespace swf
