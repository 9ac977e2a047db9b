// What the toolkit's tests share: a renderer that writes down every call, a
// window that writes down its hooks, and a fixture with the IO engine, the
// window manager and that renderer live for one test.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "rodadu/Image.h"
#include "rodadu/Renderer.h"
#include "rodadu/Window.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/XMLArchive.h"
#include "TestSupport/TempFolder.h"

namespace RodaduTest {

inline std::string text(const Rodad::Core::Point& p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// Position and size, not two corners: a part from x 195 to 205 with height 20 reads "195,0,10,20".
inline std::string text(const Rodad::Core::Rectangle& r) {
    std::ostringstream out;
    out << r.x() << "," << r.y() << "," << r.width() << "," << r.height();
    return out.str();
}

// Streams print six significant digits and drop trailing zeros, so 1.0f is "1" and a quarter turn
// is "1.5708". Expected strings in the tests have to follow that form.
inline std::string text(const Rodad::GColor& c) {
    std::ostringstream out;
    out << "(" << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha() << ")";
    return out.str();
}

// Besides the list of calls it keeps the current colour and line width as a real renderer would,
// so a test can check both what was called and what state was left.
class RecordingRenderer : public Rodad::Renderer {
public:
    using Point = Rodad::Core::Point;
    std::vector<std::string> calls;
    Rodad::GColor color{1.0f, 1.0f, 1.0f, 1.0f};
    float width = 1.0f;

    void add(const std::string& call) { calls.push_back(call); }
    void drawLine(const Point& a, const Point& b) override { add("drawLine " + text(a) + " " + text(b)); }
    // The last argument is left out of the record, so a test cannot see a difference in it.
    void drawRectangle(const Point& a, const Point& b, bool filled, const float*) override {
        add(std::string("drawRectangle ") + text(a) + " " + text(b) + (filled ? " filled" : " outline"));
    }
    void drawGradientRectangle(const Point& a, const Point& b, const Rodad::GColor& c1, const Rodad::GColor& c2,
                               bool horizontal) override {
        add("drawGradient " + text(a) + " " + text(b) + " " + text(c1) + " " + text(c2) +
            (horizontal ? " horizontal" : " vertical"));
    }
    void drawArc(const Point& c, float r, float from, float to, int32_t n, bool filled) override {
        std::ostringstream out;
        out << "drawArc " << text(c) << " " << r << " " << from << " " << to << " " << n
            << (filled ? " filled" : " outline");
        add(out.str());
    }
    void drawCircle(const Point& c, float r, int32_t, bool) override {
        std::ostringstream out;
        out << "drawCircle " << text(c) << " " << r;
        add(out.str());
    }
    void drawRoundedRectangle(const Point& a, const Point& b, float radius, bool) override {
        std::ostringstream out;
        out << "drawEllipse " << text(a) << " " << text(b) << " " << radius;
        add(out.str());
    }
    // Takes over the first colour without recording a setColor, so the line holds just the two
    // points and the colour is visible in the member alone.
    void drawDroppedRectangle(const Point& a, const Point& b, const Rodad::GColor& c1, const Rodad::GColor&) override {
        color = c1;
        add("drawDroppedRectangle " + text(a) + " " + text(b));
    }
    void drawRaisedRectangle(const Point& a, const Point& b, const Rodad::GColor& c1, const Rodad::GColor&) override {
        color = c1;
        add("drawRaisedRectangle " + text(a) + " " + text(b));
    }
    void setClipRectangle(const Rodad::Core::Rectangle& r) override { add("setClipRectangle " + text(r)); }
    void clearClipRectangle() override { add("clearClipRectangle"); }
    void setColor(const Rodad::GColor& c) override {
        color = c;
        add("setColor " + text(c));
    }
    void setLineWidth(float w) override {
        // A width of zero or less leaves the current one in place, but the call is recorded all
        // the same.
        if (w > 0.0f) width = w;
        std::ostringstream out;
        out << "setLineWidth " << w;
        add(out.str());
    }
    // A scale of 1 keeps expected coordinates equal to the numbers the tests pass in.
    float scaleFactor() override { return 1.0f; }
    float lineWidth() override { return width; }
    void drawTriangle(const Point& a, const Point& b, const Point& c, bool) override {
        add("drawTriangle " + text(a) + " " + text(b) + " " + text(c));
    }
    void drawImage(Rodad::Image* image, const Rodad::Core::Rectangle& r, bool tiled, float u0, float v0, float u1,
                   float v1) override {
        std::ostringstream out;
        // A null image is written as "null" instead of being dereferenced, so such a call can be
        // seen in a test.
        out << "drawImage " << (image ? image->name() : "null") << " " << text(r) << (tiled ? " tiled" : " stretched")
            << " u " << u0 << "-" << u1 << " v " << v0 << "-" << v1;
        add(out.str());
        // Also kept as numbers, since the printed form is rounded and tests compare these with a
        // tolerance.
        lastU0 = u0, lastV0 = v0, lastU1 = u1, lastV1 = v1;
    }
    void bindImage(Rodad::Image*) override { add("bindImage"); }
    void unbindTexture() override { add("unbindTexture"); }
    void prepareImage(Rodad::Image* image) override { add("prepareImage " + (image ? image->name() : "null")); }
    void releaseTexture(void*) override { add("releaseTexture"); }
    void beginRender() override { add("beginRender"); }
    void endRender() override { add("endRender"); }

    float lastU0 = 0, lastV0 = 0, lastU1 = 0, lastV1 = 0;
};

// A renderer kind no real renderer uses, registered for the fixture's life.
constexpr int32_t kRecordingKind = 3;

// Writes down its hooks in order.
class HookWindow : public Rodad::Window {
public:
    explicit HookWindow(const std::string& name, Rodad::Window* parent = nullptr)
        : Rodad::Window(parent, Rodad::Core::UTF8String(name), name), name_(name) {
        // Its windowAtPoint answers for children.
        setPlainPointerRouting(false);
    }
    Rodad::Core::Point computeSize() const override { return Rodad::Core::Point(10.0f, 10.0f); }
    // Notes the name without reading a file, so the window needs no look on disk.
    void loadDescription(const std::string&, const std::string& n) override { descriptionName_ = n; }
    void reloadDescription(const std::string&) override {}
    void draw() override { hooks.push_back("draw"); }
    void onResize() override { hooks.push_back("onResize"); }
    void onMove() override { hooks.push_back("onMove"); }
    void onTextUpdated() override { hooks.push_back("onTextUpdated"); }
    void onShowing() override { hooks.push_back("onShowing"); }
    void onShown() override { hooks.push_back("onShown"); }
    void onHiding() override { hooks.push_back("onHiding"); }
    void onHidden() override { hooks.push_back("onHidden"); }
    void onActivate() override { hooks.push_back("onActivate"); }
    void onDeactivate() override { hooks.push_back("onDeactivate"); }
    // A container: answers for its children too.
    Rodad::Window* windowAtPoint(const Rodad::Core::Point& p) override {
        // Children are asked first and in list order, so of two overlapping children the earlier
        // one wins. They are asked even when the point is outside this window; its own answer
        // counts when no child is hit.
        for (Rodad::Window* child : children) {
            if (Rodad::Window* hit = child->windowAtPoint(p)) return hit;
        }
        return Rodad::Window::windowAtPoint(p);
    }
    bool containsWindow(const Rodad::Window* w) const override {
        // A window contains itself; beyond that the search goes down through the children
        // recursively.
        if (w == this) return true;
        for (Rodad::Window* child : children) {
            if (child->containsWindow(w)) return true;
        }
        return false;
    }

    // Joins the hooks with single spaces for comparison with one string, such as "onHiding
    // onHidden". With no hooks it is empty.
    std::string joinedHooks() const {
        std::string out;
        for (const std::string& h : hooks) out += (out.empty() ? "" : " ") + h;
        return out;
    }

    std::vector<std::string> hooks;
    // Filled by the test: the constructor does not add a window to its parent's list, and the
    // windows listed here are not deleted by this class.
    std::vector<Rodad::Window*> children;
    std::string name_;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        io_ = IOEngine::createInstance();
        plain_ = new DefaultIOInterface(io_, 3);
        io_->setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '/'));
        manager_ = Rodad::WindowManager::createInstance();
        // The clock reads the member at each call, so a test moves time by assigning clock_.
        manager_->setClock([this] { return clock_; });
        // The fixture keeps a plain pointer to the renderer and does not delete it. After
        // destroyGuiRenderer the pointer must not be used.
        Rodad::Renderer::registerKind(kRecordingKind, [this] {
            renderer_ = new RecordingRenderer();
            return renderer_;
        });
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(Rodad::createGuiRenderer(kRecordingKind));
    }
    // Takes things down in roughly the reverse order of SetUp, with the IO engine last, as it was
    // created first.
    void TearDown() override {
        // A test may have destroyed the renderer already.
        if (Rodad::Renderer::current()) Rodad::destroyGuiRenderer();
        // The registered function captures this, so it must go before the fixture does.
        Rodad::Renderer::unregisterKind(kRecordingKind);
        Rodad::WindowManager::destroyInstance();
        // Documents and images are kept beyond a single test, and tests reuse names: "pic.png" is
        // 64 by 32 in one and 4 by 4 in another. Clearing both keeps tests independent of their
        // order.
        Rodad::Core::clearXmlDocumentCache();
        Rodad::clearSimpleImages();
        IOEngine::deleteInstance();
    }

    TempFolder folder_{"rodadu"};
    IOEngine* io_ = nullptr;
    ref_ptr<IODirectInterface> plain_;
    Rodad::WindowManager* manager_ = nullptr;
    RecordingRenderer* renderer_ = nullptr;
    double clock_ = 100.0;
};

}  // namespace RodaduTest
