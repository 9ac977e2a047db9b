// The hand-made button look under the game's media, with its CR LF and CR
// copies, reads into the five state looks by class name.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "rodadu/RenderDesc.h"
#include "rodadu/TextRenderer.h"
#include "RodaduTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RunProgram.h"

namespace {

// The shape of a button's look: a state has a background, a border and a text.
class StateLook : public Rodad::RenderDesc {
public:
    // Declared because the deleted copy constructor below suppresses the implicit default one,
    // which the states array needs.
    StateLook() = default;
    // A state owns three raw pointers, so a member-wise copy would delete each of them twice.
    StateLook(const StateLook&) = delete;
    StateLook& operator=(const StateLook&) = delete;
    ~StateLook() override { release(); }
    // Sets the pointers to null after deleting them, so a second call is harmless. That matters
    // because the destructor calls it again after an explicit release.
    void release() override {
        delete background;
        delete border;
        delete textDesc;
        background = border = nullptr;
        textDesc = nullptr;
    }
    // Painted back to front: the border covers the background and the text lies on top. A null
    // part is skipped.
    void draw(const Rodad::Core::Rectangle& area) override {
        if (background) background->draw(area);
        if (border) border->draw(area);
        if (textDesc) textDesc->draw(area);
    }
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("background", background);
        ar.value("border", border);
        ar.value("textDesc", textDesc);
    }
    // The parts exist from construction, so a look that was not read still has something to draw.
    // A null part after loading therefore comes from the file, and after release() the defaults do
    // not return.
    Rodad::RenderDesc* background = new Rodad::SolidSurfaceDesc(Rodad::GColor(0.35f, 0.35f, 0.35f, 0.5f));
    Rodad::RenderDesc* border = new Rodad::RectangleDesc(0);
    Rodad::TextDesc* textDesc = new Rodad::TextDesc();
};

class ButtonLook : public Rodad::RenderDesc {
public:
    // Nothing to free here, since each StateLook deletes its own parts when the array is
    // destroyed.
    void release() override {}
    void draw(const Rodad::Core::Rectangle&) override {}
    template <typename Archive>
    void serialize(Archive& ar) {
        // This order fixes the meaning of the indexes. The expected summary lists the states in
        // it, and the test takes states[2] for the roll-over look.
        ar.value("pressedDesc", states[0]);
        ar.value("releasedDesc", states[1]);
        ar.value("rollOverDesc", states[2]);
        ar.value("rollOverOnDesc", states[3]);
        ar.value("disabledDesc", states[4]);
    }
    StateLook states[5];
};

// The registered name differs from the C++ class name; it is the string given here that lookups go
// by.
Rodad::Core::XMLRegistration<ButtonLook> mediaLookRegistration("MediaButtonLook");

// The text of type_info::name() is up to the implementation and may be mangled, so a known class
// name is searched for inside it. The pointer is dereferenced to get the dynamic type, hence the
// null check first.
std::string className(const Rodad::RenderDesc* desc) {
    if (!desc) return "none";
    const std::string name = typeid(*desc).name();
    // None of these names contains another, so their order does not matter now. A new name that
    // contains one of them has to go before it.
    for (const char* c :
         {"SolidSurfaceDesc", "GradientSurfaceDesc", "RectangleDesc", "Bitmap1x3Desc", "BitmapDesc", "TextDesc"}) {
        if (name.find(c) != std::string::npos) return c;
    }
    // An unlisted class shows its raw name, so it appears in the failed comparison instead of
    // passing for another.
    return name;
}

// Puts the whole look into one string, so a single comparison covers all five states. A state
// reads as background/border/text, then border style, font, height, shadow and colour.
std::string summary(const ButtonLook& look) {
    std::string out;
    for (const StateLook& s : look.states) {
        out += className(s.background) + "/" + className(s.border) + "/" + className(s.textDesc);
        // A dynamic_cast of null gives null, so a state without a border adds no style number: the
        // last state goes straight from TextDesc to its font.
        if (auto* r = dynamic_cast<const Rodad::RectangleDesc*>(s.border)) out += ":" + std::to_string(r->style());
        if (s.textDesc) {
            out += ":" + s.textDesc->fontFile() + ":" + std::to_string(s.textDesc->pixelHeight()) +
                   (s.textDesc->shadowEnabled() ? ":shadow" : "") + ":" + RodaduTest::text(s.textDesc->color());
        }
        out += " ";
    }
    return out;
}

class RodaduMediaLook : public RodaduTest::GuiTest {};

TEST_F(RodaduMediaLook, EveryLineEndReadsTheSameButtonLook) {
    // Each piece ends in a space because summary() adds one after every state, the last included.
    const std::string expected =
        "GradientSurfaceDesc/RectangleDesc/TextDesc:1:fonts/gui.ttf:14:(1,0.9,0.6,1) "
        "SolidSurfaceDesc/RectangleDesc/TextDesc:2:fonts/gui.ttf:14:shadow:(1,1,1,0.75) "
        "BitmapDesc/RectangleDesc/TextDesc:2:fonts/gui.ttf:14:shadow:(1,1,1,1) "
        "Bitmap1x3Desc/RectangleDesc/TextDesc:0:fonts/gui.ttf:16:(1,1,1,0.75) "
        "SolidSurfaceDesc/none/TextDesc:fonts/gui.ttf:14:(1,1,1,0.4) ";
    for (const char* name : {"button_look.xml", "button_look_crlf.xml", "button_look_cr.xml"}) {
        const std::string path = std::string(RODADU_MEDIA_DIR) + "/" + name;
        ButtonLook look;
        LogCapture log;
        ASSERT_TRUE(Rodad::loadLook(path, "button", look)) << name;
        EXPECT_EQ(summary(look), expected) << name;
        // An empty log shows that no element was dropped or complained about on the way.
        EXPECT_EQ(log.count(), 0u) << name;
        auto* bitmap = dynamic_cast<Rodad::BitmapDesc*>(look.states[2].background);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->fileName(), "gui/button_glow.png");
        EXPECT_EQ(bitmap->right(), 128);
        // The summary shows the font name as written in the file; the renderer behind it gets the
        // name under the media folder.
        EXPECT_EQ(look.states[0].textDesc->textRenderer()->fontFile(), "../media/fonts/gui.ttf");
    }
    const std::string lf = readAll(std::string(RODADU_MEDIA_DIR) + "/button_look.xml");
    std::string crlf;
    std::string cr;
    // Derives both variants from the LF file and compares bytes, so an edit to one copy alone
    // fails. "a\nb" becomes "a\r\nb" and "a\rb".
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    EXPECT_EQ(readAll(std::string(RODADU_MEDIA_DIR) + "/button_look_crlf.xml"), crlf);
    EXPECT_EQ(readAll(std::string(RODADU_MEDIA_DIR) + "/button_look_cr.xml"), cr);
    // The source must be free of CR, or the derived texts would hold mixed line ends such as
    // "\r\r\n".
    EXPECT_EQ(lf.find('\r'), std::string::npos);
}

TEST_F(RodaduMediaLook, TheLookFilesAreXmlToAnOutsideParser) {
    for (const char* name : {"button_look.xml", "button_look_crlf.xml", "button_look_cr.xml"}) {
        // With --noout the parser prints no document, and its exit status of 0 means that the file
        // is well-formed.
        const std::string lint = std::string(RODADU_XMLLINT) + " --noout " + RODADU_MEDIA_DIR + "/" + name;
        EXPECT_EQ(std::system(lint.c_str()), 0) << name;
    }
}

}  // namespace
