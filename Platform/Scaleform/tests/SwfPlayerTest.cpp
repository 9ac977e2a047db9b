/*
 * Checks the movie-file parser, the movie state and the recursive lock through their public calls.
 * Movies are built in memory as byte strings: header() writes the leading bytes, plainMovie() puts
 * records behind them with a matching length, and the encode functions of MovieFile supply the
 * records. The damage tests start from a sound record and change one thing, so that a refusal can
 * be traced to that change. Most tests stand alone, but the external interface and command
 * handlers are installed for the whole process, so the test that sets them also clears them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "SwfPlayer.h"

namespace {
// Builds the eight leading bytes of a movie: three of signature, one of version, four of length.
// The signature must hold at least three characters, since three are read without looking for an
// end.
std::string header(const char* signature, uint8_t version, uint32_t length) {
    std::string bytes(signature, 3);
    bytes.push_back(static_cast<char>(version));
    // The length goes in lowest byte first: 1234 is 0x04D2 and becomes D2 04 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return bytes;
}
}  // namespace

TEST(SwfMovieFile, AcceptsMovieHeadersAndRefusesOtherBytes) {
    struct Case {
        std::string bytes;
        bool valid;
        bool compressed;
    };
    // The first case is consistent in full: 8 header bytes and 56 of body make the declared 64. A
    // declared length of 8, the header alone, is the smallest one accepted here, and 7 is refused
    // because it could not cover the header itself. The four-byte case stops after the version,
    // before any length.
    const Case cases[] = {
        {header("FWS", 10, 64) + std::string(56, '\0'), true, false},
        // A compressed movie that claims a body it does not carry.
        {header("CWS", 9, 2000), false, false},
        {header("CWS", 9, 8), true, true},
        {header("ZWS", 13, 8), true, true},
        {header("GFX", 10, 8), true, false},
        {header("CFX", 10, 8), true, true},
        {header("FWX", 10, 64), false, false},
        {header("FWS", 10, 7), false, false},
        {std::string("FWS\x0a", 4), false, false},
        {"", false, false},
        {"<svg></svg>", false, false},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps the error text of one case from reaching the next.
        swf::MovieFile file;
        // Only the size is printed on failure, since the bytes can hold zeros and other
        // unprintable values.
        EXPECT_EQ(file.parse(c.bytes), c.valid) << c.bytes.size();
        EXPECT_EQ(file.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(file.isCompressed(), c.compressed);
            EXPECT_TRUE(file.error().empty());
        } else {
            // A refusal must come with a message, and a success must leave none, so callers may
            // use either sign.
            EXPECT_FALSE(file.error().empty());
        }
    }
    swf::MovieFile file;
    // An uncompressed movie may carry fewer bytes than it declares: here 8 are present and 1234
    // declared. The compressed case above with 2000 declared is refused for the same shortage. The
    // getter reports the declared figure, not the size of the input.
    ASSERT_TRUE(file.parse(header("FWS", 10, 1234)));
    EXPECT_EQ(file.getVersion(), 10);
    EXPECT_EQ(file.getDeclaredLength(), 1234u);
}

TEST(SwfMovieState, KeepsNumbersAndCountsAdvancesAndDraws) {
    swf::MovieState state;
    double value = -1.0;
    EXPECT_FALSE(state.getNumber("root.x", value));
    EXPECT_FALSE(state.setNumber("", 1.0));
    EXPECT_TRUE(state.setNumber("root.x", 0.4));
    // Setting a name again replaces its value, which is why one variable is counted after two
    // calls.
    EXPECT_TRUE(state.setNumber("root.x", 0.8));
    ASSERT_TRUE(state.getNumber("root.x", value));
    EXPECT_DOUBLE_EQ(value, 0.8);
    EXPECT_EQ(state.getVariableCount(), 1u);

    state.advance(0.5f);
    // A negative step still counts as an advance but takes nothing off the played time: two
    // advances, 0.5 seconds. 0.5 is exact in binary, so the float turns into the same double.
    state.advance(-1.0f);
    state.display();
    EXPECT_EQ(state.getAdvanceCount(), 2u);
    EXPECT_DOUBLE_EQ(state.getPlayedSeconds(), 0.5);
    EXPECT_EQ(state.getDisplayCount(), 1u);
}

TEST(SwfRecursiveLock, NestsOnItsOwnerAndExcludesOthers) {
    swf::RecursiveLock lock;
    EXPECT_EQ(lock.getDepth(), 0);
    lock.lock();
    // A second lock by the owner must return at once and raise the depth. With a plain mutex the
    // test would hang here.
    lock.lock();
    EXPECT_EQ(lock.getDepth(), 2);
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    // Starts as true so that the check below passes only if the other thread really stored a
    // refusal.
    bool otherGotIt = true;
    std::thread other([&] {
        otherGotIt = lock.tryLock();
        // An unlock by a thread that does not hold it changes nothing.
        lock.unlock();
    });
    // The thread writes to locals by reference, so it must be joined before they are read or go
    // out of scope.
    other.join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(lock.getDepth(), 2);
    // Each lock needs its own unlock. After the first the depth is 1 and the lock is still held;
    // the second frees it and sets the owner back to 0.
    lock.unlock();
    lock.unlock();
    EXPECT_EQ(lock.getDepth(), 0);
    EXPECT_EQ(lock.getOwner(), 0u);
    std::thread later([&] {
        otherGotIt = lock.tryLock();
        // The lock belongs to the thread that took it, so it has to be released here, before that
        // thread ends.
        if (otherGotIt) lock.unlock();
    });
    later.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(SwfMovieState, InvokeRecordsThePathAndTheArgumentsBeforeTheFirstUndefined) {
    using swf::Value;
    swf::MovieState movie;
    EXPECT_FALSE(movie.invoke("", nullptr, 0));
    // A default-made Value is undefined and ends the list. Of these four, 3 and "ace" are
    // recorded, while the flag behind the gap is dropped although the count passed is 4.
    const Value cut[] = {Value::ofInteger(3), Value::ofText("ace"), Value(), Value::ofFlag(true)};
    EXPECT_TRUE(movie.invoke("root.kills", cut, 4));
    EXPECT_TRUE(movie.invoke("root.start", nullptr, 0));
    // Twenty arguments are more than a call keeps. The surplus is cut off and the call still
    // succeeds; the argument at index 16 is 16 * 0.5 = 8.0.
    std::vector<Value> many;
    for (int i = 0; i < 20; ++i) many.push_back(Value::ofNumber(i * 0.5));
    EXPECT_TRUE(movie.invoke("root.many", many.data(), many.size()));

    const auto& calls = movie.getInvocations();
    // The call with the empty path was refused and left no entry, so the three accepted ones stand
    // at 0 to 2 in the order they were made.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].path, "root.kills");
    ASSERT_EQ(calls[0].arguments.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0], Value::ofInteger(3));
    EXPECT_EQ(calls[0].arguments[1].text, "ace");
    EXPECT_TRUE(calls[1].arguments.empty());
    ASSERT_EQ(calls[2].arguments.size(), swf::MovieState::kMaxInvokeArguments);
    EXPECT_EQ(calls[2].arguments[16], Value::ofNumber(8.0));
}

// A movie file without a function refuses its calls and keeps no record of them; other calls go on.
TEST(SwfMovieState, ARemovedFunctionRefusesItsCallsAndRecordsNone) {
    using swf::Value;
    swf::MovieState movie;
    movie.removeFunction("root.send_message.respawn_notification");
    const Value elapsed[] = {Value::ofNumber(1.5)};
    EXPECT_FALSE(movie.invoke("root.send_message.respawn_notification", elapsed, 1));
    // This path is the beginning of the removed one and must still work: removal goes by the whole
    // path, not by a shared start.
    EXPECT_TRUE(movie.invoke("root.send_message.respawn", nullptr, 0));
    ASSERT_EQ(movie.getInvocations().size(), 1u);
    EXPECT_EQ(movie.getInvocations()[0].path, "root.send_message.respawn");
}

TEST(SwfMovieState, OnlyTheLastCallsAreKeptWhileTheFieldsStillShowTheLatest) {
    using swf::Value;
    swf::MovieState movie;
    swf::TextField timer;
    // The field takes its text from the path that is invoked below, so each call changes what it
    // shows.
    timer.source = "root.setTimer";
    movie.addTextField(timer);
    // Three calls more than the record holds push out the oldest three, with arguments 0, 1 and 2.
    // The front is then 3 and the back is made - 1.
    const size_t made = swf::MovieState::kMaxInvocations + 3;
    for (size_t i = 0; i < made; ++i) {
        const Value argument = Value::ofInteger(static_cast<int32_t>(i));
        // Both kinds of call share the one record.
        EXPECT_TRUE(i % 2 ? movie.invokeCounted("root.setTimer", &argument, 1)
                          : movie.invoke("root.setTimer", &argument, 1));
    }
    const auto& calls = movie.getInvocations();
    ASSERT_EQ(calls.size(), swf::MovieState::kMaxInvocations);
    EXPECT_EQ(calls.front().arguments, std::vector<Value>{Value::ofInteger(3)});
    EXPECT_EQ(calls.back().arguments, std::vector<Value>{Value::ofInteger(static_cast<int32_t>(made - 1))});
    // The field shows the argument of the newest call, whatever has been dropped from the front of
    // the record.
    EXPECT_EQ(movie.fieldLines(timer), std::vector<std::string>{std::to_string(made - 1)});
}

namespace {
// Notes what the movies raise, as the host's handlers would receive it.
struct RecordingHandlers : swf::ExternalInterface, swf::FSCommandHandler {
    void callback(swf::MovieState* movie, const char* method, const swf::Value* arguments, unsigned count) override {
        // The arguments come as a pointer and a count. They are copied into a vector so that the
        // record does not depend on the caller's array after the call returns.
        calls.push_back({movie, method, std::vector<swf::Value>(arguments, arguments + count)});
    }
    void callback(swf::MovieState* movie, const char* command, const char* arguments) override {
        // A command carries a single string. It is wrapped as one text value so that both kinds of
        // callback fit the same Call.
        commands.push_back({movie, command, {swf::Value::ofText(arguments)}});
    }
    struct Call {
        // Kept only to compare identities; the recorder does not own the movie.
        swf::MovieState* movie;
        std::string name;
        std::vector<swf::Value> arguments;
    };
    // Two lists, so that a callback delivered through the wrong interface shows up in the wrong
    // one.
    std::vector<Call> calls, commands;
};
}  // namespace

TEST(SwfMovieState, CallbacksGoToTheInstalledHandlersAndAreDroppedWithoutThem) {
    swf::MovieState movie;
    // With no handler installed the callback is dropped and the result is false.
    EXPECT_FALSE(movie.raiseExternalInterface("onClose", {}));
    RecordingHandlers handlers;
    // One object serves both interfaces, and each setter receives the pointer to its own base.
    swf::setExternalInterface(&handlers);
    swf::setFSCommandHandler(&handlers);
    EXPECT_TRUE(
        movie.raiseExternalInterface("onButtonClicked", {swf::Value::ofText("btn_Ok"), swf::Value::ofInteger(2)}));
    EXPECT_TRUE(movie.raiseFsCommand("quit", "now"));
    // The recorder is a local object while the installed pointers outlive the test, so both are
    // cleared before it goes away. This stands before the ASSERT lines, because a failing ASSERT
    // leaves the function early and would skip it.
    swf::setExternalInterface(nullptr);
    swf::setFSCommandHandler(nullptr);
    EXPECT_FALSE(movie.raiseFsCommand("quit", "again"));
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].movie, &movie);
    EXPECT_EQ(handlers.calls[0].name, "onButtonClicked");
    EXPECT_EQ(handlers.calls[0].arguments,
              (std::vector<swf::Value>{swf::Value::ofText("btn_Ok"), swf::Value::ofInteger(2)}));
    // Only the first "quit" arrived; the one raised after the handlers were cleared was not
    // recorded.
    ASSERT_EQ(handlers.commands.size(), 1u);
    EXPECT_EQ(handlers.commands[0].arguments[0].text, "now");
}

TEST(SwfMovieState, KeepsTextsArraysAndVisibility) {
    swf::MovieState movie;
    std::string text;
    EXPECT_FALSE(movie.getText("root.name", text));
    EXPECT_FALSE(movie.setText("", "x"));
    EXPECT_TRUE(movie.setText("root.name", "Ana"));
    ASSERT_TRUE(movie.getText("root.name", text));
    EXPECT_EQ(text, "Ana");
    EXPECT_TRUE(movie.setArray("root.list", {swf::Value::ofInteger(1), swf::Value::ofInteger(2)}, 0));
    // Writing at index 3 of an array of two keeps both elements, fills index 2 with an undefined
    // value and makes the length 4.
    EXPECT_TRUE(movie.setArray("root.list", {swf::Value::ofInteger(9)}, 3));
    const std::vector<swf::Value> expected = {swf::Value::ofInteger(1), swf::Value::ofInteger(2), swf::Value(),
                                              swf::Value::ofInteger(9)};
    EXPECT_EQ(movie.getArray("root.list"), expected);
    // A name that was never set reads as an empty array.
    EXPECT_TRUE(movie.getArray("root.none").empty());
    // Visibility is the number stored under the path plus ".visible". A panel for which none was
    // set counts as hidden, as does one set to 0.
    EXPECT_FALSE(movie.isVisible("root.panel"));
    movie.setNumber("root.panel.visible", 0.0);
    EXPECT_FALSE(movie.isVisible("root.panel"));
    movie.setNumber("root.panel.visible", 1.0);
    EXPECT_TRUE(movie.isVisible("root.panel"));
}

TEST(SwfMovieState, EveryMovieHasItsOwnSerial) {
    // Zero is no valid serial, so it can stand for "no movie yet" in the first round.
    uint64_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        // Each movie dies before the next is made and may get the same address, so an address
        // could not tell them apart; the serial must.
        swf::MovieState movie;
        EXPECT_NE(movie.getSerial(), 0u);
        EXPECT_NE(movie.getSerial(), previous);
        previous = movie.getSerial();
    }
}

namespace {
// A plain movie of the records, its declared length its own.
std::string plainMovie(const std::string& records) {
    // The declared length counts the header as well as the records. Were it too short, the parser
    // would stop before the last record.
    return header("FWS", 10, static_cast<uint32_t>(swf::MovieFile::kHeaderSize + records.size())) + records;
}
}  // namespace

TEST(SwfMovieFile, ReadsTheTextFieldsAPlainMovieDefines) {
    // Members not named here keep their defaults, and the checks below look at a selection of
    // those that were set.
    const swf::TextField title{
        .label = "LOADING", .y = 0.4f, .height = 0.08f, .size = 0.07f, .align = swf::TextStyle::CENTRE};
    const swf::TextField progress{
        .source = "root.p", .suffix = " %", .x = 0.25f, .width = 0.5f, .colour = 0xFF102030u, .rows = true};
    // An unknown record between them is skipped; code 0 ends the records.
    const std::string bytes =
        plainMovie(swf::MovieFile::encodeTextField(title) + swf::MovieFile::encodeRecord(9, "abc") +
                   swf::MovieFile::encodeTextField(progress) + std::string(2, '\0') + "tail");
    swf::MovieFile file;
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    ASSERT_EQ(file.getTextFields().size(), 2u);
    // These references point into the list held by the file. The parses further down replace that
    // list, so they must not be used after that.
    const swf::TextField& first = file.getTextFields()[0];
    EXPECT_EQ(first.label, "LOADING");
    EXPECT_TRUE(first.source.empty());
    EXPECT_FLOAT_EQ(first.y, 0.4f);
    EXPECT_FLOAT_EQ(first.size, 0.07f);
    EXPECT_EQ(first.align, swf::TextStyle::CENTRE);
    const swf::TextField& second = file.getTextFields()[1];
    EXPECT_EQ(second.source, "root.p");
    EXPECT_EQ(second.suffix, " %");
    EXPECT_FLOAT_EQ(second.x, 0.25f);
    EXPECT_EQ(second.colour, 0xFF102030u);
    EXPECT_TRUE(second.rows);

    // Past the declared length nothing is read, even a sound record.
    const std::string record = swf::MovieFile::encodeTextField(title);
    // The declared 8 bytes end with the header, so the record behind them is ignored without an
    // error. The empty list also shows that a new parse drops the fields of the one before.
    ASSERT_TRUE(file.parse(header("FWS", 10, 8) + record));
    EXPECT_TRUE(file.getTextFields().empty());
    // A compressed body is inflated and read as the plain one.
    const std::string plain = header("FWS", 10, 8 + static_cast<uint32_t>(record.size())) + record;
    // compress() takes the whole plain movie, header included, and gives back a movie with the
    // compressed signature.
    const std::string packed = swf::MovieFile::compress(plain);
    ASSERT_EQ(packed.substr(0, 3), "CWS");
    ASSERT_TRUE(file.parse(packed)) << file.error();
    EXPECT_TRUE(file.isCompressed());
    ASSERT_EQ(file.getTextFields().size(), 1u);
    EXPECT_EQ(file.getTextFields()[0].label, title.label);
}

TEST(SwfMovieFile, RefusesDamagedTextFieldRecords) {
    const std::string sound = swf::MovieFile::encodeTextField(swf::TextField{.source = "root.a", .label = "b"});
    // Offsets into the sound record: 6 bytes of tag word and length, then the
    // three texts ("root.a", "b", "") with their ends, then the boxes.
    const size_t boxes = 6 + 7 + 2 + 1;
    // Overwrites bytes in place and keeps the record's size, so the stored length stays right
    // unless it is the part being damaged. The boxes begin at 6 + 7 + 2 + 1 = 16, which puts y at
    // 20, the width at 24 and the alignment at 36.
    auto with = [&](size_t at, std::string bytes) {
        std::string damaged = sound;
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    // Wraps a changed payload in a new record whose length fits it, so only the content is wrong.
    // The code must be the one text fields use: a record with an unknown code would be skipped and
    // the movie accepted.
    auto lengthened = [&](const std::string& payload) { return swf::MovieFile::encodeRecord(37, payload); };
    const std::string payload = sound.substr(6);
    // The numbers are floats with the lowest byte first: 00 00 80 bf is 0xBF800000, which is -1,
    // and 00 00 00 40 is 0x40000000, which is 2.
    const std::string cases[] = {
        sound.substr(0, sound.size() - 1),                    // cut inside the record
        sound.substr(0, 1),                                   // cut inside the tag word
        sound.substr(0, 4),                                   // cut inside the long length
        with(2, std::string("\xff\xff\x00\x00", 4)),          // a length past the movie
        lengthened(payload + "x"),                            // something after the rows byte
        lengthened(payload.substr(0, payload.size() - 1)),    // the rows byte missing
        lengthened("root.a"),                                 // a text never ended
        with(boxes, std::string("\x00\x00\xc0\x7f", 4)),      // x not a number
        with(boxes + 4, std::string("\x00\x00\x80\xbf", 4)),  // y of -1
        with(boxes + 8, std::string("\x00\x00\x00\x40", 4)),  // width of 2
        with(boxes + 20, std::string("\x03")),                // an alignment of 3
        with(sound.size() - 1, std::string("\x02")),          // rows of 2
    };
    for (const std::string& records : cases) {
        swf::MovieFile file;
        EXPECT_FALSE(file.parse(plainMovie(records))) << records.size();
        EXPECT_FALSE(file.error().empty());
        EXPECT_TRUE(file.getTextFields().empty());
    }
    std::string many;
    // The loop runs to the limit inclusive and so makes one record too many. Cutting one record
    // off the front leaves exactly the limit, which must be accepted.
    for (size_t i = 0; i <= swf::MovieFile::kMaxTextFields; ++i) many += sound;
    swf::MovieFile file;
    EXPECT_FALSE(file.parse(plainMovie(many)));
    EXPECT_TRUE(file.parse(plainMovie(many.substr(sound.size()))));
    EXPECT_EQ(file.getTextFields().size(), swf::MovieFile::kMaxTextFields);
}

TEST(SwfMovieFile, ReadsNamedResourcesAndRefusesDamagedOnes) {
    using Resource = swf::MovieFile::Resource;
    const std::string records = swf::MovieFile::encodeResource(Resource{"minimap", Resource::IMAGE, 256, 128}) +
                                swf::MovieFile::encodeResource(Resource{"frame", Resource::SHAPE, 0, 0}) +
                                swf::MovieFile::encodeResource(Resource{"beep", Resource::SOUND, 0, 0});
    swf::MovieFile file;
    ASSERT_TRUE(file.parse(plainMovie(records))) << file.error();
    ASSERT_EQ(file.getResources().size(), 3u);
    const Resource* minimap = file.findResource("minimap");
    ASSERT_TRUE(minimap);
    EXPECT_EQ(minimap->kind, Resource::IMAGE);
    EXPECT_EQ(minimap->width, 256u);
    EXPECT_EQ(minimap->height, 128u);
    EXPECT_EQ(file.findResource("beep")->kind, Resource::SOUND);
    // Names are compared with their case, so "Minimap" does not find "minimap".
    EXPECT_FALSE(file.findResource("Minimap"));

    const std::string image = swf::MovieFile::encodeResource(Resource{"a", Resource::IMAGE, 2, 2});
    // Drops the 6 bytes of tag word and length. What remains starts with the name "a" and its end,
    // two bytes, which is why the empty-name case goes on from offset 2.
    const std::string payload = image.substr(6);
    auto record = [](const std::string& bytes) { return swf::MovieFile::encodeRecord(38, bytes); };
    const std::string cases[] = {
        record(payload.substr(0, payload.size() - 1)),                             // the height cut
        record(payload + "x"),                                                     // something after it
        record("a"),                                                               // a name never ended
        record(std::string(1, '\0') + payload.substr(2)),                          // an empty name
        swf::MovieFile::encodeResource(Resource{"a", Resource::Kind(4), 0, 0}),    // an unknown kind
        swf::MovieFile::encodeResource(Resource{"a", Resource::IMAGE, 0, 2}),      // an image without width
        swf::MovieFile::encodeResource(Resource{"a", Resource::IMAGE, 2, 16385}),  // too tall
        swf::MovieFile::encodeResource(Resource{"a", Resource::SOUND, 1, 0}),      // a sound with a size
        image + image,                                                             // a name twice
    };
    for (const std::string& damaged : cases) {
        swf::MovieFile refused;
        EXPECT_FALSE(refused.parse(plainMovie(damaged))) << damaged.size();
        EXPECT_FALSE(refused.error().empty());
        // Nothing of a refused movie is kept, not even the sound first record of the case with a
        // name twice.
        EXPECT_TRUE(refused.getResources().empty());
    }
    std::string many;
    // Each record gets its own name, r0, r1 and so on, so the refusal comes from their number and
    // not from a repeated name.
    for (size_t i = 0; i <= swf::MovieFile::kMaxResources; ++i)
        many += swf::MovieFile::encodeResource(Resource{"r" + std::to_string(i), Resource::SHAPE, 0, 0});
    swf::MovieFile crowded;
    EXPECT_FALSE(crowded.parse(plainMovie(many)));
}

TEST(SwfMovieFile, ReadsImportsAndRefusesDamagedOnes) {
    using Resource = swf::MovieFile::Resource;
    swf::MovieFile file;
    // One import record can list several names. Each becomes an entry of its own that repeats the
    // file it comes from.
    ASSERT_TRUE(file.parse(plainMovie(swf::MovieFile::encodeImport("ingame_shared.swf", {"minimap", "level_map"}) +
                                      swf::MovieFile::encodeResource(Resource{"own", Resource::IMAGE, 4, 4}))))
        << file.error();
    ASSERT_EQ(file.getImports().size(), 2u);
    const swf::MovieFile::Import* minimap = file.findImport("minimap");
    ASSERT_TRUE(minimap);
    EXPECT_EQ(minimap->file, "ingame_shared.swf");
    EXPECT_EQ(file.getImports()[1].name, "level_map");
    EXPECT_FALSE(file.findImport("own")) << "a movie's own resource is no import";

    // The payload is the file name and then the imported names, each closed by a zero byte. The
    // zeros are added as characters because a string literal would end at them.
    auto record = [](const std::string& bytes) { return swf::MovieFile::encodeRecord(57, bytes); };
    // The last cases pair records that are each sound alone. A name must be unique across all
    // import records and must not also be a resource of the movie itself.
    const std::string cases[] = {
        record("shared.swf"),                                   // the file never ended
        record(std::string("shared.swf") + '\0'),               // no name
        record(std::string("shared.swf") + '\0' + "map"),       // a name never ended
        record(std::string(1, '\0') + "map" + '\0'),            // no file
        record(std::string("shared.swf") + '\0' + '\0'),        // an empty name
        swf::MovieFile::encodeImport("a.swf", {"map", "map"}),  // a name twice
        swf::MovieFile::encodeImport("a.swf", {"map"}) +        // the same name from two files
            swf::MovieFile::encodeImport("b.swf", {"map"}),
        swf::MovieFile::encodeImport("a.swf", {"map"}) +  // an import of an own name
            swf::MovieFile::encodeResource(Resource{"map", Resource::IMAGE, 2, 2}),
    };
    for (const std::string& damaged : cases) {
        swf::MovieFile refused;
        EXPECT_FALSE(refused.parse(plainMovie(damaged))) << damaged.size();
        EXPECT_FALSE(refused.error().empty());
        EXPECT_TRUE(refused.getImports().empty());
    }
}
