// The edit field as one table of keystrokes: filters by mode, the maximum
// length, the clipboard, deletion, word steps and selections; then the
// mouse, the scrolling and the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rodadu/EditField.h"
#include "rodadu/PropertyScheme.h"
#include "RodaduTestSupport.h"

using Rodad::EditField;
using Rodad::Core::Point;
using Rodad::Core::UTF8String;

namespace {

bool gShift = false;
bool gCtrl = false;
bool shiftState() { return gShift; }
bool ctrlState() { return gCtrl; }
bool altState() { return false; }

class RodaduEdit : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        gShift = gCtrl = false;
        manager_->initialize("", &shiftState, &altState, &ctrlState);
    }
    void TearDown() override {
        gShift = gCtrl = false;
        GuiTest::TearDown();
    }
    // Draws the active field: its text, then the two cursor lines.
    void takeDrawing(EditField& f) {
        renderer_->calls.clear();
        f.draw();
        size_t lines = 0;
        for (const std::string& call : renderer_->calls) lines += call.rfind("drawLine", 0) == 0;
        EXPECT_EQ(lines, 2u);
        const float x = f.cursorX();
        EXPECT_NE(std::find(renderer_->calls.begin(), renderer_->calls.end(),
                            "drawLine " + RodaduTest::text(Point(x, 1.0f)) + " " + RodaduTest::text(Point(x, 19.0f))),
                  renderer_->calls.end());
    }
};

// One keystroke: a character, or a key with its modifiers.
struct Stroke {
    uint8_t character;
    uint16_t key;
    bool ctrl;
    bool shift;
};
Stroke chars(uint8_t c) { return {c, 0, false, false}; }
Stroke key(uint16_t k, bool ctrl = false, bool shift = false) { return {0, k, ctrl, shift}; }
std::vector<Stroke> typed(const std::string& s) {
    std::vector<Stroke> out;
    for (char c : s) out.push_back(chars(static_cast<uint8_t>(c)));
    return out;
}

struct Edits : Rodad::SlotHolder {
    std::vector<std::string> texts;
    int32_t returns = 0;
    void onEdit(const UTF8String& t) { texts.push_back(t.bytes()); }
    void onReturn() { ++returns; }
};

TEST_F(RodaduEdit, KeystrokeTable) {
    struct Case {
        const char* what;
        std::string text;
        int32_t cursor;
        int32_t selStart, selEnd;  // -1, -1 for none
        int32_t mode, maxLength;
        std::string clipboard;
        std::vector<Stroke> strokes;
        std::string result;
        int32_t resultCursor;
        int32_t resultStart, resultEnd;  // expected selection; -2 for "none"
        size_t edits;
        std::string clipboardAfter;
    };
    const int32_t N = -2;
    const std::vector<Case> cases = {
        {"mode 0 takes letters, digits, - and _", "", 0, -1, -1, 0, -1, "", typed("aB3-_"), "aB3-_", 5, N, N, 5, ""},
        {"mode 0 drops !, space, high bytes",
         "",
         0,
         -1,
         -1,
         0,
         -1,
         "",
         {chars(33), chars(32), chars(200), chars(5)},
         "",
         0,
         N,
         N,
         0,
         ""},
        {"mode 1 takes space . @", "", 0, -1, -1, 1, -1, "", typed(" .@/#"), " .@", 3, N, N, 3, ""},
        {"mode 2 takes / and #", "", 0, -1, -1, 2, -1, "", typed(" .@/#"), " .@/#", 5, N, N, 5, ""},
        {"mode 3 takes nothing", "", 0, -1, -1, 3, -1, "", typed("a1"), "", 0, N, N, 0, ""},
        {"full field drops", "abc", 3, -1, -1, 0, 3, "", typed("d"), "abc", 3, N, N, 0, ""},
        {"full field replaces a selection", "abc", 3, 1, 2, 0, 3, "", typed("d"), "adc", 2, N, N, 1, ""},
        {"paste at 1", "abc", 1, -1, -1, 0, -1, "xy", {chars(22)}, "axybc", 3, N, N, 1, "xy"},
        {"paste is filtered",
         "abc",
         1,
         -1,
         -1,
         0,
         -1,
         "x\n/../\x01y",
         {chars(22)},
         "axybc",
         3,
         N,
         N,
         1,
         "x\n/../\x01y"},
        {"paste keeps to the maximum", "abc", 1, -1, -1, 0, 4, "xyz", {chars(22)}, "axbc", 2, N, N, 1, "xyz"},
        {"paste over a selection", "abcd", 4, 1, 3, 0, -1, "Q", {chars(22)}, "aQd", 2, N, N, 1, "Q"},
        {"cut bc", "abcd", 4, 1, 3, 0, -1, "", {chars(24)}, "ad", 1, N, N, 1, "bc"},
        {"cut without selection", "abcd", 4, -1, -1, 0, -1, "", {chars(24)}, "abcd", 4, N, N, 0, ""},
        {"copy", "abcd", 4, 0, 2, 0, -1, "", {chars(3)}, "abcd", 4, 0, 2, 0, "ab"},
        {"select all", "abcd", 1, -1, -1, 0, -1, "", {chars(1)}, "abcd", 4, 0, 4, 0, ""},
        {"backspace at 0 still reports", "ab", 0, -1, -1, 0, -1, "", {chars(8)}, "ab", 0, N, N, 1, ""},
        {"backspace", "ab", 2, -1, -1, 0, -1, "", {chars(8)}, "a", 1, N, N, 1, ""},
        {"delete at the end still reports", "ab", 2, -1, -1, 0, -1, "", {chars(127)}, "ab", 2, N, N, 1, ""},
        {"delete", "ab", 0, -1, -1, 0, -1, "", {chars(127)}, "b", 0, N, N, 1, ""},
        {"delete a selection", "abcd", 0, 1, 3, 0, -1, "", {chars(127)}, "ad", 1, N, N, 1, ""},
        {"ctrl+right from 0", "ab  cd  ef", 0, -1, -1, 0, -1, "", {key(102, true)}, "ab  cd  ef", 4, N, N, 0, ""},
        {"ctrl+right from 1", "ab  cd  ef", 1, -1, -1, 0, -1, "", {key(102, true)}, "ab  cd  ef", 4, N, N, 0, ""},
        {"ctrl+right from 2", "ab  cd  ef", 2, -1, -1, 0, -1, "", {key(102, true)}, "ab  cd  ef", 8, N, N, 0, ""},
        {"ctrl+right from 8", "ab  cd  ef", 8, -1, -1, 0, -1, "", {key(102, true)}, "ab  cd  ef", 10, N, N, 0, ""},
        {"ctrl+left from 8", "ab  cd  ef", 8, -1, -1, 0, -1, "", {key(100, true)}, "ab  cd  ef", 4, N, N, 0, ""},
        {"ctrl+left from 5", "ab  cd  ef", 5, -1, -1, 0, -1, "", {key(100, true)}, "ab  cd  ef", 4, N, N, 0, ""},
        {"ctrl+left from 4", "ab  cd  ef", 4, -1, -1, 0, -1, "", {key(100, true)}, "ab  cd  ef", 0, N, N, 0, ""},
        {"shift+left twice",
         "abcd",
         3,
         -1,
         -1,
         0,
         -1,
         "",
         {key(100, false, true), key(100, false, true)},
         "abcd",
         1,
         1,
         3,
         0,
         ""},
        {"then left clears",
         "abcd",
         3,
         -1,
         -1,
         0,
         -1,
         "",
         {key(100, false, true), key(100, false, true), key(100)},
         "abcd",
         0,
         N,
         N,
         0,
         ""},
        {"shift+home", "abcd", 3, -1, -1, 0, -1, "", {key(106, false, true)}, "abcd", 0, 0, 3, 0, ""},
        {"shift+end", "abcd", 1, -1, -1, 0, -1, "", {key(107, false, true)}, "abcd", 4, 1, 4, 0, ""},
        {"left at 0 stays", "ab", 0, -1, -1, 0, -1, "", {key(100)}, "ab", 0, N, N, 0, ""},
        {"return", "ab", 2, -1, -1, 0, -1, "", {chars(13)}, "ab", 2, N, N, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditField f(nullptr, UTF8String(c.text));
        f.setPosition(Point(0, 0)).setSize(Point(400, 20));
        f.setInputMode(c.mode);
        f.setMaxLength(c.maxLength);
        f.setCursorPosition(c.cursor);
        if (c.selStart >= 0) f.setSelection(c.selStart, c.selEnd);
        manager_->setClipboardText(UTF8String(c.clipboard));
        Edits edits;
        f.textEdited.connect(&edits, &Edits::onEdit);
        f.returnPressed.connect(&edits, &Edits::onReturn);
        for (const Stroke& s : c.strokes) {
            gCtrl = s.ctrl;
            gShift = s.shift;
            EXPECT_TRUE(s.key ? f.onKeyDown(s.key) : f.onCharacter(s.character));
        }
        gCtrl = gShift = false;
        EXPECT_EQ(f.text().bytes(), c.result);
        EXPECT_EQ(f.cursorPosition(), c.resultCursor);
        if (c.resultStart == N) {
            EXPECT_FALSE(f.hasSelection());
        } else {
            EXPECT_TRUE(f.hasSelection());
            EXPECT_EQ(f.selectionStart(), c.resultStart);
            EXPECT_EQ(f.selectionEnd(), c.resultEnd);
        }
        EXPECT_EQ(edits.texts.size(), c.edits);
        if (!edits.texts.empty()) {
            EXPECT_EQ(edits.texts.back(), c.result);
        }
        EXPECT_EQ(edits.returns, c.strokes.size() == 1 && c.strokes[0].character == 13 ? 1 : 0);
        EXPECT_EQ(manager_->clipboardText().bytes(), c.clipboardAfter);
        EXPECT_FALSE(f.onKeyDown(101));
    }
}

TEST_F(RodaduEdit, TextSetKeepsTheLimitAndThePositionsInside) {
    EditField f(nullptr, UTF8String("abcd"));
    f.setSize(Point(400, 20));
    EXPECT_EQ(f.cursorPosition(), 4);
    f.setMaxLength(2);
    EXPECT_EQ(f.text().bytes(), "ab");
    EXPECT_EQ(f.cursorPosition(), 2);
    f.setMaxLength(-7);
    EXPECT_EQ(f.maxLength(), -1);
    f.setText(UTF8String("abcdef"));
    f.setCursorPosition(6);
    gShift = true;
    f.onKeyDown(100);
    f.onKeyDown(100);
    gShift = false;
    ASSERT_EQ(f.selectionAnchor(), 6);
    // A shorter text from outside: nothing points past its end.
    f.setText(UTF8String("ab"));
    EXPECT_EQ(f.cursorPosition(), 2);
    EXPECT_LE(f.selectionEnd(), 2);
    EXPECT_LE(f.selectionAnchor(), 2);
    EXPECT_FALSE(f.hasSelection());
    f.onCharacter('x');
    EXPECT_EQ(f.text().bytes(), "abx");
}

// 7 pixels a code point, margin 3.
TEST_F(RodaduEdit, MouseSelectsAndDragsPastBothEdges) {
    EditField f(nullptr, UTF8String("abcdefgh"));
    f.setPosition(Point(100, 0)).setSize(Point(40, 20));
    manager_->addWindow(&f);
    f.setCursorPosition(0);
    EXPECT_EQ(f.textOffset(), 0.0f);
    // A press on the left edge takes the capture and moves nothing.
    manager_->onMouseMove(100, 10);
    manager_->onMouseButtonDown(0, 100, 10);
    EXPECT_EQ(manager_->windowCapture(), &f);
    EXPECT_EQ(f.cursorPosition(), 0);
    manager_->onMouseButtonUp(0, 100, 10);
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    // Press inside, then drag right past the edge: one code point a move.
    manager_->onMouseMove(115, 10);
    manager_->onMouseButtonDown(0, 115, 10);
    const int32_t anchor = f.selectionAnchor();
    ASSERT_GE(anchor, 1);
    EXPECT_EQ(f.cursorPosition(), anchor);
    manager_->onMouseMove(145, 10);
    EXPECT_EQ(f.selectionStart(), anchor);
    const int32_t end = f.selectionEnd();
    manager_->onMouseMove(146, 10);
    EXPECT_EQ(f.selectionEnd(), end + 1);
    EXPECT_EQ(f.cursorPosition(), end + 1);
    for (int i = 0; i < 20; ++i) manager_->onMouseMove(147 + i, 10);
    EXPECT_EQ(f.selectionEnd(), 8);
    EXPECT_LT(f.textOffset(), 0.0f);
    // Back past the left edge: the selection grows down to 0.
    for (int i = 0; i < 20; ++i) manager_->onMouseMove(90 - i, 10);
    EXPECT_EQ(f.selectionStart(), 0);
    EXPECT_EQ(f.cursorPosition(), 0);
    manager_->onMouseButtonUp(0, 70, 10);
    // End scrolls the cursor to the right margin, Home back to 0.
    f.onKeyDown(107);
    EXPECT_FLOAT_EQ(f.cursorX(), 140.0f - 3.0f);
    f.onKeyDown(106);
    EXPECT_EQ(f.textOffset(), 0.0f);
    manager_->removeWindow(&f);
}

TEST_F(RodaduEdit, KeysReachTheActiveFieldThroughTheManager) {
    EditField f(nullptr, UTF8String(""));
    f.setPosition(Point(0, 0)).setSize(Point(200, 20));
    manager_->addWindow(&f);
    manager_->onMouseMove(10, 10);
    manager_->onMouseButtonDown(0, 10, 10);
    manager_->onMouseButtonUp(0, 10, 10);
    ASSERT_TRUE(f.isActive());
    for (char c : std::string("Kestrel")) manager_->onCharacter(static_cast<uint8_t>(c));
    EXPECT_EQ(f.text().bytes(), "Kestrel");
    manager_->onKeyDown(106);
    EXPECT_EQ(f.cursorPosition(), 0);
    takeDrawing(f);
    manager_->removeWindow(&f);
}

}  // namespace
