// The services a host hands the movie player: the zlib support compressed
// movies are inflated with, the texture image shown in place of a movie's
// own, and objects set on a movie as its script assigns them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ScaleformKit.h"

namespace {
// Builds a small uncompressed movie in memory: an 8-byte head of three letters, a version byte and
// the length, then one text field, one clip and two closing zero bytes.
std::string menuMovie() {
    const std::string records =
        swf::MovieFile::encodeTextField(swf::TextField{.source = "root.title", .label = "Title: "}) +
        swf::MovieFile::encodeClip(swf::Clip{.path = "panel"});
    std::string bytes{'F', 'W', 'S', 10};
    // The length covers the whole movie, with the head and the two closing bytes as well as the
    // records.
    const uint32_t length = static_cast<uint32_t>(8 + records.size() + 2);
    // Writes the lowest byte first, whatever the byte order of the machine: a length of 300
    // (0x12C) becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return bytes + records + std::string(2, '\0');
}

// The standard inflater, counting its calls.
class CountingZlib : public Scaleform::GFx::ZlibSupport {
public:
    const char* inflate(const uint8_t* data, size_t length, size_t size, std::string& out) const override {
        ++calls_;
        // The qualified name calls the base version directly; without it the call would come back
        // to this override and never end.
        return ZlibSupport::inflate(data, length, size, out);
    }
    // Mutable because inflate is const and still has to count.
    mutable int calls_ = 0;
};
}  // namespace

TEST(SwfKit, ACompressedMovieIsInflatedByTheZlibSupportItIsReadWith) {
    const std::string plain = menuMovie(), packed = swf::MovieFile::compress(plain);
    ASSERT_FALSE(packed.empty());
    CountingZlib zlib;
    swf::MovieFile withCounting;
    // The reader is handed a pointer, so the counter is declared before it and outlives it.
    withCounting.setZlibSupport(&zlib);
    ASSERT_TRUE(withCounting.parse(packed)) << withCounting.error();
    EXPECT_EQ(zlib.calls_, 1);
    EXPECT_TRUE(withCounting.isCompressed());
    ASSERT_EQ(withCounting.getTextFields().size(), 1u);
    EXPECT_EQ(withCounting.getTextFields()[0].label, "Title: ");
    // The same reader parses a second movie, and the count staying at 1 shows that the support is
    // used for compressed input only.
    ASSERT_TRUE(withCounting.parse(plain));
    EXPECT_EQ(zlib.calls_, 1) << "a plain movie is not inflated";

    swf::MovieFile standard;
    EXPECT_EQ(standard.getZlibSupport(), Scaleform::GFx::ZlibSupport::standard());
    EXPECT_TRUE(standard.parse(packed)) << standard.error();

    swf::MovieFile without;
    // Null takes away the support a reader starts with. Compressed input then fails with a
    // message, and the same reader can still parse a plain movie afterwards.
    without.setZlibSupport(nullptr);
    EXPECT_FALSE(without.parse(packed));
    EXPECT_EQ(without.error(), "a compressed movie, and no zlib support to inflate it");
    EXPECT_TRUE(without.parse(plain)) << "a plain movie needs none";
}

TEST(SwfKit, TheZlibSupportRefusesAStreamThatIsNotExactlyTheSize) {
    const std::string body(300, 'x');
    // compress leaves the 8 bytes of the head as they are and packs what follows, so eight filler
    // letters go in front and substr(8) leaves just the packed stream of the body.
    std::string packed = swf::MovieFile::compress(std::string(8, 'F') + body).substr(8);
    const auto* data = reinterpret_cast<const uint8_t*>(packed.data());
    const Scaleform::GFx::ZlibSupport& zlib = *Scaleform::GFx::ZlibSupport::standard();
    std::string out;
    // A null result means success; otherwise the result is the message saying what went wrong.
    EXPECT_EQ(zlib.inflate(data, packed.size(), body.size(), out), nullptr);
    EXPECT_EQ(out, body);
    // The body is 300 bytes. Declaring 301 leaves the output one short, declaring 299 leaves one
    // byte too many, and each has its own message. A stream cut in half is told apart from both.
    EXPECT_STREQ(zlib.inflate(data, packed.size(), body.size() + 1, out),
                 "the movie's body inflates to less than its declared length");
    EXPECT_STREQ(zlib.inflate(data, packed.size(), body.size() - 1, out),
                 "the movie's body inflates past its declared length");
    EXPECT_STREQ(zlib.inflate(data, packed.size() / 2, body.size(), out), "the movie's body is cut short");
}

TEST(SwfKit, ATextureImageKeepsItsTextureSizeAndImageMatrix) {
    Scaleform::Render::TextureImage image(0x1234, 512, 256);
    EXPECT_EQ(image.getTexture(), 0x1234u);
    EXPECT_EQ(image.getWidth(), 512u);
    EXPECT_EQ(image.getHeight(), 256u);
    EXPECT_EQ(image.getScaleX(), 1.0f) << "unscaled until the host gives a matrix";
    image.setImageMatrix(0.25f, 2.0f);
    // Exact comparison is fine here, as 0.25 and 2.0 have exact binary forms.
    EXPECT_EQ(image.getScaleX(), 0.25f);
    EXPECT_EQ(image.getScaleY(), 2.0f);
}

TEST(SwfKit, AnObjectSetOnAMovieIsReadBackMemberByMember) {
    Scaleform::GFx::Movie movie;
    Scaleform::GFx::Value object = Scaleform::GFx::Value::ofObject();
    // Members in name order, as the movie reads them back.
    ASSERT_TRUE(object.setMember("name", Scaleform::GFx::Value::ofText("Vex")));
    ASSERT_TRUE(object.setMember("speed", Scaleform::GFx::Value::ofNumber(88.0)));
    ASSERT_TRUE(movie.setObject("root.car", object));
    EXPECT_TRUE(movie.hasObject("root.car"));
    EXPECT_EQ(movie.getValue("root.car"), object);
    // Only an object value is accepted, and the path must not be empty; a refusal is reported by
    // the return value.
    EXPECT_FALSE(movie.setObject("root.n", Scaleform::GFx::Value::ofNumber(1.0))) << "a number is no object";
    EXPECT_FALSE(movie.setObject("", object));
    // Searches for the one line instead of comparing the whole report, so further lines may stand
    // beside it.
    const std::vector<std::string> report = movie.objectReport();
    EXPECT_NE(std::find(report.begin(), report.end(), "object root.car"), report.end());
}

namespace {
// Keeps every message with its type.
class CollectingLog : public Scaleform::Log {
public:
    void logMessage(MessageType type, const char* format, va_list arguments) override {
        // vsnprintf ends the text within the buffer, so a message longer than 255 characters is
        // kept cut short. The pair then holds its own copy, as the buffer is gone after the call.
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages_.emplace_back(type, text);
    }
    std::vector<std::pair<MessageType, std::string>> messages_;
};
}  // namespace

TEST(SwfKit, TheObjectReportGoesToTheLogALineAMessage) {
    Scaleform::GFx::Movie movie;
    ASSERT_TRUE(movie.setNumber("root.speed", 12.5));
    ASSERT_TRUE(movie.setText("root.name", "Vex"));
    // An object that is declared but given no members still gets its line in the report.
    movie.declareObject("root.panel");
    CollectingLog log;
    movie.printObjectsReport(log);
    using Message = std::pair<Scaleform::Log::MessageType, std::string>;
    // Comparing the whole list fixes the number of messages, their order and their type: one
    // message for each entry, with texts in quotes and numbers without.
    EXPECT_EQ(log.messages_, (std::vector<Message>{{Scaleform::Log::MESSAGE_REPORT, "number root.speed = 12.5"},
                                                   {Scaleform::Log::MESSAGE_REPORT, "text root.name = \"Vex\""},
                                                   {Scaleform::Log::MESSAGE_REPORT, "object root.panel"}}));
}
