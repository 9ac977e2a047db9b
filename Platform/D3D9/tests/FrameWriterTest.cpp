// The presented frames' files written on a thread of the device: in the order handed over, all on disk when the
// device goes, the presenting thread held back (never a frame dropped) when the writer is full, and a file that
// cannot be written reported as before.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "D3D9FrameWriter.h"
#include "D3D9Internal.h"
#include "DeviceKindTest.h"
#include "DeviceTestSupport.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempFolder.h"
#include "win32/win32_thread.h"

namespace d3d = platform::d3d9;

namespace {

// The paths a writer was asked to write, in the order asked.
class WriteLog {
public:
    // The returned callback holds this log by pointer and a copy of the failing path, so the log
    // must outlive the writer it is given to. The path is recorded before the result is chosen, so
    // a picture that fails still appears in paths().
    d3d::FrameWrite write(const std::string& failing = std::string()) {
        return [this, failing](const d3d::FramePicture& picture) {
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.push_back(picture.path);
            return picture.path != failing;
        };
    }
    // Returns a copy made under the lock, since the writer's thread may be appending to the list
    // while the test reads it.
    std::vector<std::string> paths() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

private:
    // Mutable so that the const paths() can take it; it guards paths_ between the writing thread
    // and the test's.
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

// The smallest picture that makes sense to hand over: one pixel of four bytes, so the pitch and
// the byte count are both 4. The path carries the number, which is what WriteLog records and
// names() predicts.
d3d::FramePicture picture(int number) {
    d3d::FramePicture p;
    p.path = "picture " + std::to_string(number);
    p.width = p.height = 1;
    p.pitch = 4;
    p.bytes.assign(4, static_cast<BYTE>(number));
    return p;
}

// Takes the paths from picture() itself, so the expected list follows whatever naming that uses:
// names(2) is "picture 0", "picture 1".
std::vector<std::string> names(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(picture(i).path);
    return out;
}

// How many pictures a writer may hold; a bound of 1 is the tightest hand-over there is.
constexpr size_t kBounds[] = {1, 2, 4};

TEST(FrameWriterTest, PicturesAreWrittenInTheOrderHandedOver) {
    for (size_t bound : kBounds) {
        WriteLog log;
        {
            d3d::FrameWriter writer(bound, log.write());
            // Nine pictures are more than the largest bound, 4, so the writer must take some out
            // while the loop is still handing over.
            for (int i = 0; i < 9; ++i) writer.hand(picture(i));
            // The writing happens on another thread; without this wait the log could still be
            // short when it is read.
            writer.drain();
            EXPECT_EQ(log.paths(), names(9)) << "bound " << bound;
            // Nothing drains after this one, so only the end of the writer's scope can get it
            // written. The log is declared outside that scope because the writer still calls into
            // it while it goes.
            writer.hand(picture(9));
        }
        EXPECT_EQ(log.paths(), names(10)) << "bound " << bound << ": the last one written as the writer goes";
    }
}

// A profile of the game tells the writer's time from the presenting thread's by the thread's name.
TEST(FrameWriterTest, PicturesAreWrittenOnANamedThreadOfTheirOwn) {
    std::string name;
    std::thread::id writing;
    {
        // The callback writes to name and writing from the writer's thread. They are declared
        // before the writer and read after its scope has closed, so no write can still be under
        // way.
        d3d::FrameWriter writer(1, [&](const d3d::FramePicture&) {
            name = platform::threadName(0xFFFFFFFFu);
            writing = std::this_thread::get_id();
            return true;
        });
        writer.hand(picture(0));
    }
    EXPECT_EQ(name, "frame writer");
    EXPECT_NE(writing, std::this_thread::get_id());
}

TEST(FrameWriterTest, TheWriterWritesWhatItHoldsBeforeItGoes) {
    for (size_t bound : kBounds) {
        WriteLog log;
        {
            d3d::FrameWriter writer(bound, log.write());
            // Holding the writer first makes the check for an empty log certain rather than a
            // matter of which thread runs first.
            writer.hold();
            // Exactly the bound is handed over. One more would block this thread in hand(), and
            // nobody else is there to let the held writer go on.
            for (size_t i = 0; i < bound; ++i) writer.hand(picture(static_cast<int>(i)));
            EXPECT_TRUE(log.paths().empty()) << "bound " << bound << ": held, nothing is written yet";
        }
        EXPECT_EQ(log.paths(), names(static_cast<int>(bound))) << "bound " << bound;
    }
}

// A writer that cannot keep up makes the producer wait in hand() once it holds its bound; nothing is dropped.
TEST(FrameWriterTest, AFullWriterHoldsTheProducerBack) {
    for (size_t bound : kBounds) {
        WriteLog log;
        d3d::FrameWriter writer(bound, log.write());
        writer.hold();
        // Counts the hand() calls that have returned, not those begun: it goes up after each call,
        // so a producer stuck in its last call leaves it at the bound.
        std::atomic<int> handed{0};
        std::atomic<bool> done{false};
        std::thread producer([&] {
            // One picture more than fits. With a bound of 2, pictures 0 and 1 go in and picture 2
            // waits, so handed stays at 2 and done stays false.
            for (size_t i = 0; i <= bound; ++i) {
                writer.hand(picture(static_cast<int>(i)));
                ++handed;
            }
            done = true;
        });
        // Either the producer waits on the full writer or, unbounded, it hands everything over at once.
        while (writer.fullWaits() == 0 && !done) std::this_thread::yield();
        EXPECT_FALSE(done) << "bound " << bound << ": the producer went on past a full writer";
        EXPECT_EQ(writer.fullWaits(), 1u) << "bound " << bound;
        EXPECT_EQ(handed.load(), static_cast<int>(bound)) << "bound " << bound;
        EXPECT_TRUE(log.paths().empty()) << "bound " << bound;
        // Must come before the join: the producer is blocked on a full, held writer, and joining
        // it first would wait for ever.
        writer.drain();
        producer.join();
        // The first drain may return before the released producer has handed over its last
        // picture, so a second one is needed after the join to have bound + 1 pictures in the log.
        writer.drain();
        EXPECT_EQ(log.paths(), names(static_cast<int>(bound) + 1)) << "bound " << bound;
    }
}

TEST(FrameWriterTest, AFileNotWrittenIsReportedAndTheOthersStillAre) {
    const TempFolder folder("framewriter");
    struct Case {
        const char* name;
        bool realFiles;
    } cases[] = {{"a write that fails", false}, {"a folder that is not there", true}};
    for (const Case& c : cases) {
        WriteLog log;
        const std::string missing = folder / "not there/picture 1";
        // Capture starts before the writer exists and stops after it has gone, so whatever its
        // thread prints about a failed write falls inside.
        testing::internal::CaptureStderr();
        {
            d3d::FrameWriter writer(2, c.realFiles ? d3d::FrameWrite(d3d::writeFramePng) : log.write("picture 1"));
            for (int i = 0; i < 3; ++i) {
                d3d::FramePicture p = picture(i);
                // Only picture 1 goes to the folder that does not exist; pictures 0 and 2 go to
                // the real one, one before and one after the failure, to show that it stops
                // neither.
                if (c.realFiles) p.path = i == 1 ? missing : folder / p.path;
                writer.hand(std::move(p));
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string failed = c.realFiles ? missing : "picture 1";
        EXPECT_NE(said.find("D3D9 stand-in: cannot write " + failed + "\n"), std::string::npos)
            << c.name << ": " << said;
        // Picture 0 was written, so no message may name it; this would catch a writer that reports
        // the wrong picture.
        EXPECT_EQ(said.find("cannot write " + (c.realFiles ? folder / "picture 0" : "picture 0")), std::string::npos)
            << c.name;
        if (c.realFiles) {
            EXPECT_TRUE(folder.exists("picture 0")) << c.name;
            EXPECT_TRUE(folder.exists("picture 2")) << c.name;
        } else {
            EXPECT_EQ(log.paths(), names(3)) << c.name;
        }
    }
}

// The back buffer's own formats are copied byte for byte; the result is what each pixel's colour read through the
// format's decoder gives, for every value of every channel, the alpha shown opaque.
TEST(FrameWriterTest, EveryValueOfAnEightBitBackBufferReadsAsItsColour) {
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        d3d::FramePicture p;
        p.format = format;
        // 256 columns let one byte of the pixel run through every value, and four rows give each
        // byte of a four-byte pixel its turn; a two-byte pixel gets two rows for each byte.
        p.width = 256;
        p.height = 4;
        const UINT bpp = d3d::formatBytesPerPixel(format);
        // Rows padded past the pixels, so that the pitch is followed rather than the width.
        p.pitch = p.width * bpp + 8;
        // The filler also sits in the padding, 8 bytes past 1024 or 512 of pixels. A reader that
        // stepped by the width would pick it up and shift the rows after the first.
        p.bytes.assign(static_cast<size_t>(p.pitch) * p.height, 0xEE);
        for (UINT y = 0; y < p.height; ++y) {
            for (UINT x = 0; x < p.width; ++x) {
                BYTE* texel = p.bytes.data() + static_cast<size_t>(y) * p.pitch + x * bpp;
                // Byte y % bpp takes the column number and the others a mix that differs from it.
                // With four bytes, row 2 and column 10 give bytes 72, 73, 10, 75, so two swapped
                // channels cannot look alike.
                for (UINT i = 0; i < bpp; ++i) texel[i] = static_cast<BYTE>(i == y % bpp ? x : (x * 7 + y + i) & 0xFF);
            }
        }
        const std::vector<BYTE> rgba = d3d::framePictureRgba(p);
        // The result is packed without padding: 256 x 4 pixels of four bytes make 4096 bytes,
        // whatever the source's pitch or pixel size.
        ASSERT_EQ(rgba.size(), static_cast<size_t>(p.width) * p.height * 4);
        size_t wrong = 0;
        for (UINT y = 0; y < p.height; ++y) {
            for (UINT x = 0; x < p.width; ++x) {
                D3DCOLOR c = 0;
                ASSERT_TRUE(d3d::readColor(format, p.bytes.data() + static_cast<size_t>(y) * p.pitch + x * bpp, &c));
                const BYTE* got = rgba.data() + (static_cast<size_t>(y) * p.width + x) * 4;
                // A D3DCOLOR holds alpha, red, green, blue from the top byte down, so the shifts
                // by 16, 8 and 0 give the bytes in RGBA order. The source's alpha is left out and
                // 0xFF expected instead.
                const BYTE want[4] = {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c),
                                      0xFF};
                if (!std::equal(want, want + 4, got)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "format " << format;
    }
}

constexpr UINT kFrameSide = 24;
// The frames' clears: a colour over the whole buffer, another over a band of rows, so that rows differ.
constexpr D3DCOLOR kFrameColours[][2] = {{D3DCOLOR_ARGB(255, 200, 100, 50), D3DCOLOR_ARGB(0, 10, 20, 30)},
                                         {D3DCOLOR_ARGB(0, 1, 2, 3), D3DCOLOR_ARGB(255, 250, 251, 252)},
                                         {D3DCOLOR_ARGB(128, 90, 0, 180), D3DCOLOR_ARGB(255, 0, 255, 0)},
                                         {D3DCOLOR_ARGB(255, 7, 77, 177), D3DCOLOR_ARGB(64, 33, 66, 99)}};
constexpr int kFrames = static_cast<int>(sizeof kFrameColours / sizeof kFrameColours[0]);

// Numbers count presents from 1 while the tests count frames from 0, so callers pass frame + 1:
// frame 0 is "frame_000001.png".
std::string frameName(int present) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", present);
    return name;
}

class FrameFilesTest : public ::testing::TestWithParam<d3d::DeviceKind> {
protected:
    void SetUp() override {
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        d3d::setDeviceKind(GetParam());
    }
    // The live object count must be back where SetUp found it, so a test has to let its devices go
    // before it ends; the scopes around the unique_ptrs see to that. The device kind is put back
    // for the tests that follow.
    void TearDown() override {
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    // Gives back a TestDevice even when no device could be made, so callers check device()
    // themselves. The kind is checked too, because a GL device that cannot start is replaced by
    // the reference one.
    std::unique_ptr<TestDevice> openDevice() {
        auto device = std::make_unique<TestDevice>("FrameFilesTestClass", kFrameSide, kFrameSide);
        EXPECT_NE(device->device(), nullptr);
        if (device->device()) {
            EXPECT_EQ(d3d::deviceKind(device->device()), GetParam()) << d3d::glStartFailure();
        }
        return device;
    }
    static void present(IDirect3DDevice9Ex* device, int frame) {
        // The band's lower edge is exclusive: rows 5 to 12 take the second colour and the rest of
        // the 24 keep the first. An image with its rows flipped or shifted would therefore differ.
        const D3DRECT band{0, 5, static_cast<LONG>(kFrameSide), 13};
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kFrameColours[frame][0], 1.f, 0), D3D_OK);
        EXPECT_EQ(device->Clear(1, &band, D3DCLEAR_TARGET, kFrameColours[frame][1], 1.f, 0), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    size_t baseline_ = 0;
};

// Present returns with the frame still to write; the device's release returns once every frame is on disk, each
// file byte for byte what Present writes itself when asked for no queue.
TEST_P(FrameFilesTest, ReleaseReturnsWithEveryFrameHandedOverOnDisk) {
    const TempFolder expected("framefiles"), queued("framefiles");
    {
        // The environment is set before the device is opened and put back after it is released, as
        // the variables are declared first and so destroyed last.
        const ScopedEnvironmentVariable dir("PLATFORM_D3D9_FRAMES_DIR", expected.path());
        const ScopedEnvironmentVariable queue("PLATFORM_D3D9_FRAMES_QUEUE", std::nullopt);
        std::unique_ptr<TestDevice> device = openDevice();
        ASSERT_NE(device->device(), nullptr);
        for (int frame = 0; frame < kFrames; ++frame) {
            present(device->device(), frame);
            EXPECT_TRUE(expected.exists(frameName(frame + 1))) << "no queue: written as Present returns";
        }
    }
    {
        const ScopedEnvironmentVariable dir("PLATFORM_D3D9_FRAMES_DIR", queued.path());
        const ScopedEnvironmentVariable queue("PLATFORM_D3D9_FRAMES_QUEUE", "4");
        std::unique_ptr<TestDevice> device = openDevice();
        ASSERT_NE(device->device(), nullptr);
        present(device->device(), 0);
        auto* impl = dynamic_cast<d3d::DeviceImpl*>(device->device());
        ASSERT_NE(impl, nullptr);
        ASSERT_NE(impl->frameWriter(), nullptr);
        // Gets the first frame out before the writer is held, so that just the three later ones
        // pile up. They fit in the bound of 4, and no Present blocks on the held writer.
        impl->frameWriter()->drain();
        EXPECT_EQ(impl->frameWriter()->bound(), 4u);
        impl->frameWriter()->hold();
        for (int frame = 1; frame < kFrames; ++frame) present(device->device(), frame);
        for (int frame = 1; frame < kFrames; ++frame) {
            EXPECT_FALSE(queued.exists(frameName(frame + 1))) << frame << ": the writer was held, yet it is there";
        }
    }
    // A folder lists its files in no fixed order, so both lists are sorted before they are
    // compared.
    std::vector<std::string> written = queued.names(), wanted = expected.names();
    std::sort(written.begin(), written.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(written, wanted);
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string name = frameName(frame + 1);
        const std::string bytes = queued.read(name);
        EXPECT_FALSE(bytes.empty()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not two whole
        // PNG files.
        EXPECT_TRUE(bytes == expected.read(name)) << name << " differs from the one written without a queue";
    }
}

TEST_P(FrameFilesTest, AFrameThatCannotBeWrittenIsReported) {
    const TempFolder folder("framefiles");
    const std::string missing = folder / "not there";
    for (const char* queue : {"0", "4"}) {
        const ScopedEnvironmentVariable dir("PLATFORM_D3D9_FRAMES_DIR", missing);
        const ScopedEnvironmentVariable frames("PLATFORM_D3D9_FRAMES_QUEUE", std::string(queue));
        testing::internal::CaptureStderr();
        {
            std::unique_ptr<TestDevice> device = openDevice();
            // present() expects D3D_OK from Present here too: a frame file that cannot be written
            // does not fail the call. The device is released before the capture ends, so a message
            // from the writer's thread is caught as well.
            if (device->device()) present(device->device(), 0);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("D3D9 stand-in: cannot write " + missing + "/frame_000001.png\n"), std::string::npos)
            << "queue " << queue << ": " << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FrameFilesTest, ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference),
                         deviceKindName);

}  // namespace
