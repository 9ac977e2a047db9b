// Writes the yard's AI track, "levels/yard/track.pth": a loop of 12 points
// round the yard, slowed to 0.8 in its four bends, and a shortcut across the
// middle that starts closed (a crate blocks it until it is shot away).
// Usage: TrackGenerator <output.pth>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/Path3DManager.h"
#include "Tarvisk/players/ai/AiNodeData.h"

namespace {

constexpr const char* kLoop = "loop";
constexpr const char* kShortcut = "shortcut";
// Path indices follow the names' order in the file.
constexpr uint32_t kLoopIndex = 0;
constexpr uint32_t kShortcutIndex = 1;
constexpr float kBendSpeed = 0.8f;
constexpr float kStraightSpeed = 1.0f;
constexpr float kInner = 2.5f;  // the yard is 40 units across
constexpr float kOuter = 4.0f;

struct TrackPoint {
    float x, z;
    bool bend;
};

// Counter-clockwise seen from above, starting on the south side.
const TrackPoint kLoopPoints[] = {
    {-5, -15, false}, {5, -15, false}, {13, -13, true}, {15, -5, false}, {15, 5, false},   {13, 13, true},
    {5, 15, false},   {-5, 15, false}, {-13, 13, true}, {-15, 5, false}, {-15, -5, false}, {-13, -13, true},
};
const TrackPoint kShortcutPoints[] = {{0, -15, false}, {0, 0, false}, {0, 15, false}};

char* copyOf(const ByteWriter& writer) {
    char* bytes = new char[size_t(writer.getBufferSize())];
    std::memcpy(bytes, writer.getBuffer(), size_t(writer.getBufferSize()));
    return bytes;
}

void fill(Path& path, const TrackPoint* points, size_t count, const AiPathData& data) {
    ByteWriter pathRecord;
    data.serialize(pathRecord);
    path.setUserDataSize(pathRecord.getBufferSize());
    path.addUserData(copyOf(pathRecord));
    for (size_t i = 0; i < count; ++i) {
        path.addControlPoint(Point3D(points[i].x, 0.0f, points[i].z), float(i), "node" + std::to_string(i));
        AiNodeData node;
        node.inner_distance_ = kInner;
        node.outer_distance_ = kOuter;
        node.extra_value_ = points[i].bend ? kBendSpeed : kStraightSpeed;
        ByteWriter nodeRecord;
        node.serialize(nodeRecord);
        path.setPointUserDataSize(nodeRecord.getBufferSize());
        path.addPointUserData(int(i), copyOf(nodeRecord));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.pth>\n", argv[0]);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    createPlainIOEngine();

    bool written = false;
    {
        ref_ptr<Path3DManager> manager(new Path3DManager());
        manager->createPath(kLoop);
        manager->createPath(kShortcut);
        AiPathData loop;
        loop.next_paths_ = {kLoopIndex, kShortcutIndex};
        fill(*manager->getPath(kLoop), kLoopPoints, sizeof kLoopPoints / sizeof kLoopPoints[0], loop);
        AiPathData shortcut;
        shortcut.enabled_ = false;
        shortcut.next_paths_ = {kLoopIndex};
        fill(*manager->getPath(kShortcut), kShortcutPoints, sizeof kShortcutPoints / sizeof kShortcutPoints[0],
             shortcut);
        written = manager->writePath3DFile(argv[1]);
    }
    IOEngine::deleteInstance();
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
