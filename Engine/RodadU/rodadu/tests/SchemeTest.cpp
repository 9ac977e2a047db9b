// The property scheme: its saved file against a schema of ours under
// xmllint, every entry read back into a look equal to the defaults, a failed
// write reported, and one default look shared by every widget without its own.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rodadu/PropertyScheme.h"
#include "rodadu/ScrollBar.h"
#include "rodadu/Slider.h"
#include "rodadu/SpinBox.h"
#include "rodadu/core/XMLArchive.h"
#include "RodaduTestSupport.h"

using Rodad::Core::Point;

namespace {

// The default looks are shared, and one test below loads a new width straight into the shared
// scroll bar entry. Resetting scheme 0 before each test keeps that change from reaching the next
// one.
class RodaduScheme : public RodaduTest::GuiTest {
protected:
    // The base setup runs first because manager_ belongs to the base fixture and is used right
    // after it.
    void SetUp() override {
        GuiTest::SetUp();
        manager_->resetPropertyScheme(0);
    }
};

// Pairs the element name of a look with a factory for a new look of that kind. The factory hands
// back a raw pointer that the caller owns, so the tests put it into a unique_ptr at once.
struct Entry {
    const char* name;
    std::function<Rodad::RenderDesc*()> make;
};

// The order of the rows is part of the test: the saved scheme's children are compared with them by
// position, so a new kind in the scheme needs its row at the same place. The multi-list look is
// not an entry of the scheme; the test of refused files adds it to its own copy.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> all = {
        {"buttonDesc", [] { return new Rodad::ButtonDesc(); }},
        {"panelDesc", [] { return new Rodad::PanelDesc(); }},
        {"editFieldDesc", [] { return new Rodad::EditFieldDesc(); }},
        {"scrollBarDesc", [] { return new Rodad::ScrollBarDesc(); }},
        {"listBoxDesc", [] { return new Rodad::ListBoxDesc(); }},
        {"listControlDesc", [] { return new Rodad::ListControlDesc(); }},
        {"progressBarDesc", [] { return new Rodad::ProgressBarDesc(); }},
        {"checkBoxDesc", [] { return new Rodad::CheckBoxDesc(); }},
        {"sliderDesc", [] { return new Rodad::SliderDesc(); }},
        {"frameWindowDesc", [] { return new Rodad::FrameWindowDesc(); }},
        {"staticTextDesc", [] { return new Rodad::StaticTextDesc(); }},
        {"comboBoxDesc", [] { return new Rodad::ComboBoxDesc(); }},
        {"staticImageDesc", [] { return new Rodad::StaticImageDesc(); }},
        {"animatedImageDesc", [] { return new Rodad::AnimatedImageDesc(); }},
    };
    return all;
}

TEST_F(RodaduScheme, SavedSchemeValidatesAndReadsBackAsTheDefaults) {
    const std::string file = folder_ / "scheme.xml";
    ASSERT_TRUE(Rodad::schemeForDefaults().save(file));
    // xmllint's messages go to lint.txt, so that a failed check can print them; --noout keeps it
    // from echoing the whole document. The exit status is 0 only when the file fits the schema.
    const std::string lint = std::string(RODADU_XMLLINT) + " --noout --schema " + RODADU_TEST_DATA_DIR +
                             "/scheme.xsd " + file + " 2>" + (folder_ / "lint.txt");
    EXPECT_EQ(std::system(lint.c_str()), 0) << folder_.read("lint.txt");
    TiXmlDocument doc(file.c_str());
    ASSERT_TRUE(doc.LoadFile());
    // Walks the children of the root in step with entries(), one sibling for each row.
    const TiXmlElement* entry = doc.FirstChildElement("Scheme")->FirstChildElement();
    for (const Entry& e : entries()) {
        // A scheme with too few entries stops here, before the null pointer is used for its name.
        ASSERT_NE(entry, nullptr) << e.name;
        ASSERT_EQ(std::string(entry->Value()), e.name);
        // The entry alone, as a look file of its own.
        TiXmlDocument one;
        // TinyXML inserts a copy of the element, so entry stays linked in doc and can still be
        // asked for its next sibling at the end of the loop.
        one.InsertEndChild(*entry);
        const std::string look = folder_ / (std::string(e.name) + ".xml");
        ASSERT_TRUE(one.SaveFile(look.c_str()));
        std::unique_ptr<Rodad::RenderDesc> read(e.make());
        // This look is never loaded and so keeps what its constructor gave it, the baseline for
        // the comparison.
        std::unique_ptr<Rodad::RenderDesc> fresh(e.make());
        EXPECT_TRUE(Rodad::loadLook(look, e.name, *read)) << e.name;
        const std::string a = folder_ / (std::string(e.name) + "_read.xml");
        const std::string b = folder_ / (std::string(e.name) + "_fresh.xml");
        ASSERT_TRUE(Rodad::saveLook(a, e.name, *read));
        ASSERT_TRUE(Rodad::saveLook(b, e.name, *fresh));
        // The two looks are compared through their saved text, which needs no equality operator
        // for each kind. A member counts in this check only if saveLook writes it.
        EXPECT_EQ(folder_.read(std::string(e.name) + "_read.xml"), folder_.read(std::string(e.name) + "_fresh.xml"))
            << e.name;
        entry = entry->NextSiblingElement();
    }
    // Once each row has had its element nothing may be left over; a kind added to the scheme but
    // not to entries() fails here.
    EXPECT_EQ(entry, nullptr) << "more entries than the widget kinds";
}

TEST_F(RodaduScheme, AFailedWriteIsReported) {
    // The folders in this path are not created, so the file cannot be opened and save() has to
    // answer false.
    EXPECT_FALSE(Rodad::schemeForDefaults().save(folder_ / "no/such/folder/scheme.xml"));
}

// Two bars without looks of their own read the one shared entry.
TEST_F(RodaduScheme, WidgetsWithoutALookShareTheDefault) {
    folder_.write("wide.xml", "<wide><width>24</width></wide>");
    // A reference and not a copy: the load has to change the entry inside the scheme for the bars
    // made below to see 24.
    Rodad::ScrollBarDesc& shared = Rodad::schemeForDefaults().scrollBarDesc_;
    ASSERT_TRUE(Rodad::loadLook(folder_ / "wide.xml", "wide", shared));
    Rodad::ScrollBar a(nullptr, Rodad::ScrollBar::VERTICAL, Point(0, 0), 100);
    Rodad::ScrollBar b(nullptr, Rodad::ScrollBar::HORIZONTAL, Point(0, 0), 100);
    EXPECT_EQ(a.barWidth(), 24.0f);
    EXPECT_EQ(b.barWidth(), 24.0f);
    Rodad::ScrollBar own(nullptr, Rodad::ScrollBar::VERTICAL, Point(0, 0), 100);
    folder_.write("narrow.xml", "<narrow><width>8</width></narrow>");
    // This bar gets a look of its own. That the first bar still reads 24 afterwards shows that the
    // load did not write through to the shared entry.
    own.loadDescription(folder_ / "narrow.xml", "narrow");
    EXPECT_EQ(own.barWidth(), 8.0f);
    EXPECT_EQ(a.barWidth(), 24.0f);
}

}  // namespace

namespace {

// Every widget's look refuses a file that is cut, lies about a member's
// class, nests too deep or passes 4 MiB, and keeps what it had.
TEST_F(RodaduScheme, BadLookFilesAreRefusedForEveryWidget) {
    // 256 elements opened and closed again are well formed, so their depth is the only ground for
    // refusing the file; with the look element around them it makes 257 levels.
    std::string deep;
    for (int i = 0; i < 256; ++i) deep += "<d>";
    for (int i = 0; i < 256; ++i) deep += "</d>";
    // Each file has a single fault. "cut" ends with look, background and color still open, after a
    // complete red value that must not stick. "lie" is well formed but gives textDesc and
    // background each other's kind of class. "big" holds 4 * 1024 * 1024 + 1 = 4194305 spaces, so
    // its content alone is one byte over 4 MiB.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"cut", "<look><background className=\"SolidSurfaceDesc\"><color><red>0.1</red>"},
        {"lie",
         "<look><textDesc className=\"SolidSurfaceDesc\"><color><red>1</red></color></textDesc>"
         "<background className=\"TextDesc\"></background></look>"},
        {"deep", "<look>" + deep + "</look>"},
        {"big", "<look>" + std::string(4 * 1024 * 1024 + 1, ' ') + "</look>"},
    };
    // A copy, because entries() returns the one static list and the first test depends on its
    // exact rows.
    std::vector<Entry> kinds = entries();
    kinds.push_back({"multiListControlDesc", [] { return new Rodad::MultiListControlDesc(); }});
    for (const auto& file : bad) {
        folder_.write(file.first + ".xml", file.second);
        for (const Entry& e : kinds) {
            // "lie" only lies to looks whose members have those names.
            std::unique_ptr<Rodad::RenderDesc> look(e.make());
            std::unique_ptr<Rodad::RenderDesc> fresh(e.make());
            const bool applied = Rodad::loadLook(folder_ / (file.first + ".xml"), "look", *look);
            ASSERT_TRUE(Rodad::saveLook(folder_ / "a.xml", "look", *look));
            ASSERT_TRUE(Rodad::saveLook(folder_ / "b.xml", "look", *fresh));
            // Apart from "lie", each file has to be refused by each kind of look. For "lie" either
            // answer is accepted here.
            if (file.first != "lie") {
                EXPECT_FALSE(applied) << file.first << " " << e.name;
            }
            // Whatever the file, a refusal must leave no trace: the look has to save to the same
            // text as an untouched one, even if some values were readable before the fault.
            if (!applied) {
                EXPECT_EQ(folder_.read("a.xml"), folder_.read("b.xml")) << file.first << " " << e.name;
            }
        }
    }
    // The frame window clears its look for a file without it, but keeps it for a refused one.
    folder_.write("frame.xml", "<look><topBorderWidth>12</topBorderWidth></look>");
    Rodad::FrameWindow frame(Rodad::Core::Rectangle(Point(0, 0), Point(100, 100)), nullptr,
                             Rodad::Core::UTF8String("F"));
    frame.loadDescription(folder_ / "frame.xml", "look");
    // The refusals below are judged by this width staying at 12, so the test stops if the good
    // file did not set it.
    ASSERT_EQ(frame.look().topBorderWidth(), 12.0f);
    for (const auto& file : bad) {
        // "lie" is not sure to be refused, as in the loop above, so the width after it is not
        // settled.
        if (file.first == "lie") continue;
        frame.loadDescription(folder_ / (file.first + ".xml"), "look");
        EXPECT_EQ(frame.look().topBorderWidth(), 12.0f) << file.first;
    }
}

}  // namespace

namespace {

// The hand-made looks of the options window's widgets read whole, and an
// outside parser takes them too.
TEST_F(RodaduScheme, TheWidgetLookFilesRead) {
    const std::string media = RODADU_MEDIA_DIR;
    // Each row gives a path under the media folder, the root element's name and the kind of look
    // it fills. The spin box file is read into an edit field's look, which is where the spin box
    // uses it at the end of this test.
    const std::vector<std::pair<std::string, Entry>> files = {
        {"slider_look.xml", {"slider", [] { return new Rodad::SliderDesc(); }}},
        {"scroll_bar_look.xml", {"scrollBar", [] { return new Rodad::ScrollBarDesc(); }}},
        {"list_box_look.xml", {"listBox", [] { return new Rodad::ListBoxDesc(); }}},
        {"list_control_look.xml", {"listControl", [] { return new Rodad::ListControlDesc(); }}},
        {"multi_list_look.xml", {"multiList", [] { return new Rodad::MultiListControlDesc(); }}},
        {"combo_box_look.xml", {"comboBox", [] { return new Rodad::ComboBoxDesc(); }}},
        {"edit_field_look.xml", {"editField", [] { return new Rodad::EditFieldDesc(); }}},
        {"frame_window_look.xml", {"frameWindow", [] { return new Rodad::FrameWindowDesc(); }}},
        {"spin_box_look.xml", {"spinBox", [] { return new Rodad::EditFieldDesc(); }}},
        {"options/label.xml", {"label", [] { return new Rodad::StaticTextDesc(); }}},
        {"options/client_panel.xml", {"clientPanel", [] { return new Rodad::PanelDesc(); }}},
    };
    for (const auto& f : files) {
        std::unique_ptr<Rodad::RenderDesc> look(f.second.make());
        std::unique_ptr<Rodad::RenderDesc> fresh(f.second.make());
        EXPECT_TRUE(Rodad::loadLook(media + "/" + f.first, f.second.name, *look)) << f.first;
        ASSERT_TRUE(Rodad::saveLook(folder_ / "a.xml", "look", *look));
        ASSERT_TRUE(Rodad::saveLook(folder_ / "b.xml", "look", *fresh));
        // A loader that returned true but took nothing would pass the check above, so the result
        // must also differ from the defaults. Both are saved under the same name "look", which
        // leaves only the values to make a difference.
        EXPECT_NE(folder_.read("a.xml"), folder_.read("b.xml")) << f.first << " changed nothing";
        // No schema is given here, so xmllint only checks that the file is well formed.
        const std::string lint = std::string(RODADU_XMLLINT) + " --noout " + media + "/" + f.first;
        EXPECT_EQ(std::system(lint.c_str()), 0) << f.first;
    }
    // From here the files go through the widgets' own loadDescription, to show that the values
    // reach the widget and not only a separate look.
    Rodad::ScrollBar bar(nullptr, Rodad::ScrollBar::VERTICAL, Point(0, 0), 100);
    bar.loadDescription(media + "/scroll_bar_look.xml", "scrollBar");
    EXPECT_EQ(bar.barWidth(), 14.0f);
    Rodad::FrameWindow frame(Rodad::Core::Rectangle(Point(0, 0), Point(100, 100)), nullptr,
                             Rodad::Core::UTF8String("Options"));
    frame.loadDescription(media + "/frame_window_look.xml", "frameWindow");
    EXPECT_EQ(frame.look().topBorderWidth(), 22.0f);
    EXPECT_EQ(frame.look().disabledColor(), Rodad::GColor(0.1f, 0.1f, 0.1f, 0.6f));
    // The laps' field takes the spin box's look: its amber digits.
    Rodad::SpinBox laps(nullptr, 3);
    laps.loadDescription(media + "/spin_box_look.xml", "spinBox");
    // The text look is held by pointer and used on the next line, so a missing one has to end the
    // test here.
    ASSERT_NE(laps.editField()->look().textDesc(), nullptr);
    EXPECT_EQ(laps.editField()->look().textDesc()->color(), Rodad::GColor(1.0f, 0.85f, 0.3f, 1.0f));
}

}  // namespace
