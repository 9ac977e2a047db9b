// Writes the turrets' media: the models of the base and the heads (3DS files
// whose mount meshes carry, in their keyframer poses, the frames the parts
// hanging on them turn in; the base also as a Milkshape collision shape), the
// guns (3DS files whose keyframer carries their "prewind", "shooting" and
// "reload" motions, whose "laser_origin" mesh is where the laser starts and
// whose "sight" carries the shooter's view down the barrels), their metal
// texture and the laser beam texture, both drawn by code, the laser's end
// effect, the guns' event node scenes (a gatling pair, a rocket pair and a
// sniper pair of weapon nodes), and the rail turret's path file: one spline, "rail_1", an
// S-bend of 40 units through the yard. The same bytes come out of every run,
// so the output is committed and a test compares it.
//
//     TurretMediaGenerator <turrets folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Asset/tools/Max3DSChunk.h"
#include "Asset/tools/MilkshapeWriter.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/EventNodeScene.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Scene/Path3DManager.h"
#include "MediaGeneratorMain.h"
#include "MediaImageFile.h"
#include "ParticleModule/ParticleEffectType.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"

namespace {
constexpr const char* kProgram = "TurretMediaGenerator";
// The drawn models take the yard assets' material (its effect), with the turret's metal picture beside them.
constexpr const char* kDrawnMaterial = "yard";
constexpr const char* kTexture = "turret.png";
// The beam is drawn across its width (u) and along its length (v).
constexpr uint32_t kBeamWidth = 16;
constexpr uint32_t kBeamLength = 64;
constexpr int kRailPoints = 9;
constexpr float kRailLength = 40.0f;
constexpr float kRailBend = 3.0f;
// The rail runs beside the yard's middle, clear of the crates there.
constexpr float kRailSide = 10.0f;
// The mounts' quarter turns (radians, about the file axes given with them).
constexpr float kMountTurn = 1.5707964f;
constexpr float kGunMountTurn = 1.5707964f;

// A white-hot core fading to a soft glow at the edges; the beam's colour comes
// from the laser colour, so the texture stays neutral. A slow ripple along the
// length keeps the scrolled beam from looking flat.
bool drawBeam(const std::string& path) {
    d3dximage::Image image;
    uint8_t* texels = media_image::newTexture(image, kBeamWidth, kBeamLength);
    if (!texels) return false;
    for (uint32_t y = 0; y < kBeamLength; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / kBeamLength;
        const float ripple = 0.9f + 0.1f * std::cos(v * 6.2831853f * 2.0f);
        for (uint32_t x = 0; x < kBeamWidth; ++x) {
            const float u = std::fabs((static_cast<float>(x) + 0.5f) / kBeamWidth * 2.0f - 1.0f);
            const float core = std::exp(-u * u * 18.0f);
            const float glow = std::exp(-u * u * 3.0f) * 0.6f;
            const float alpha = std::clamp((core + glow) * ripple, 0.0f, 1.0f);
            const auto level = static_cast<uint8_t>(std::lround(std::clamp(0.6f + 0.4f * core, 0.0f, 1.0f) * 255.0f));
            media_image::putTexel(texels + 4 * (y * kBeamWidth + x), level, level, level,
                                  static_cast<uint8_t>(std::lround(alpha * 255.0f)));
        }
    }
    return media_image::save(kProgram, image, d3dximage::ImageFileFormat::PNG, path);
}

using ms3d_writer::MsGroup;
using ms3d_writer::Vec3;

// A box of six quads over the whole texture.
void addBox(MsGroup& g, Vec3 lo, Vec3 hi) {
    const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    const int faces[6][4] = {{4, 5, 7, 6}, {1, 0, 2, 3}, {5, 1, 3, 7}, {0, 4, 6, 2}, {6, 7, 3, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) ms3d_writer::addQuad(g, c[f[0]], c[f[1]], c[f[2]], c[f[3]], 0, 0, 1, 1);
}

// A barrel along +z: a prism about the y axis laid down.
void addBarrel(MsGroup& g, float x, float y, float radius, float z0, float z1, int sides = 6) {
    MsGroup upright;
    ms3d_writer::addPrism(upright, radius, z0, z1, sides, 0.0f, 1.0f);
    for (ms3d_writer::MsTriangle t : upright.triangles) {
        for (Vec3& p : t.corners) p = Vec3{p.x + x, -p.z + y, p.y};
        t.normal = Vec3{t.normal.x, -t.normal.z, t.normal.y};
        g.triangles.push_back(t);
    }
}

bool writeModel(const std::string& path, const std::vector<MsGroup>& groups) {
    return media_image::writeFile(kProgram, path, ms3d_writer::milkshape(groups, "turret", kTexture));
}

// The turret turns a head about the z axis of the frame of the mount it hangs
// on and tilts a gun about the y axis of its mount's frame. So the parts are
// modelled in frames of their own: a head stands with its z axis up and looks
// along -y; a gun lies with its barrels along +x, its y axis to the side and
// its z axis up. The mounts' frames (their meshes' poses in the 3DS
// keyframer) carry those frames into the part below.
Vec3 headFrame(Vec3 w) { return {w.x, -w.z, w.y}; }
Vec3 gunFrame(Vec3 w) { return {w.z, w.x, w.y}; }

MsGroup inFrame(const MsGroup& g, Vec3 (*frame)(Vec3)) {
    MsGroup out{g.name, {}};
    for (ms3d_writer::MsTriangle t : g.triangles) {
        for (Vec3& p : t.corners) p = frame(p);
        t.normal = frame(t.normal);
        out.triangles.push_back(t);
    }
    return out;
}

// A mesh's place in its model: where its frame stands and how it is turned
// (an angle about an axis, the axis in the file's own order).
struct Placing {
    Vec3 position{0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
    Vec3 file_axis{0.0f, 0.0f, 1.0f};
};

ms3d_writer::Chunk track(uint16_t id, int32_t count);

// A node's header: its group's name, no parent, with its pivot at the origin.
ms3d_writer::Chunk nodeHeader(const MsGroup& group);
ms3d_writer::Chunk nodePivot();
// A node's one key of turn: the placing's angle about its axis in the file's frame.
ms3d_writer::Chunk oneTurn(const Placing& placing);

// A model of still meshes, each placed by one key of position and one of turn.
std::vector<uint8_t> partModel3ds(const std::vector<std::pair<MsGroup, Placing>>& parts) {
    using ms3d_writer::Chunk;
    Chunk editor(0x3D3D);
    editor.add(ms3d_writer::materialChunk(kDrawnMaterial, kTexture));
    for (const auto& [group, placing] : parts) editor.add(ms3d_writer::maxObject(group, kDrawnMaterial));
    Chunk keyframer(0xB000);
    keyframer.add(Chunk(0xB00A).put(uint16_t{5}).text("turret").put(int32_t{1}));
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& [group, placing] = parts[i];
        const Chunk header = nodeHeader(group);
        const Chunk pivot = nodePivot();
        Chunk positions = track(0xB020, 1);
        positions.put(int32_t{0}).put(uint16_t{0}).point(placing.position);
        Chunk node(0xB002);
        node.add(Chunk(0xB030).put(static_cast<int16_t>(i)))
            .add(header)
            .add(pivot)
            .add(positions)
            .add(oneTurn(placing));
        keyframer.add(node);
    }
    Chunk main(0x4D4D);
    main.add(Chunk(0x0002).put(uint32_t{3})).add(editor).add(keyframer);
    return main.bytes();
}

// The file's axes for the engine's x and z.
constexpr Vec3 kFileAxisEngineX{0.0f, 1.0f, 0.0f};
constexpr Vec3 kFileAxisEngineZ{1.0f, 0.0f, 0.0f};

// The base: a round foot carrying the mount the head turns on, drawn as a
// footing ring, a narrower drum and a flange under the head. The mount's
// frame stands on top of the foot with its z axis up (a quarter turn about x).
bool writeBase(const std::string& path) {
    MsGroup foot{"base", {}};
    ms3d_writer::addPrism(foot, 0.8f, 0.0f, 0.15f, 16, 0.9f, 1.0f);
    ms3d_writer::addPrism(foot, 0.68f, 0.15f, 1.0f, 16, 0.55f, 0.9f);
    ms3d_writer::addPrism(foot, 0.78f, 1.0f, 1.1f, 16, 0.5f, 0.55f);
    MsGroup mount{"head_mount", {}};
    addBox(mount, Vec3{-0.2f, -0.2f, -0.1f}, Vec3{0.2f, 0.2f, 0.0f});
    const Placing onTop{{0.0f, 1.2f, 0.0f}, kMountTurn, kFileAxisEngineX};
    return media_image::writeFile(kProgram, path, partModel3ds({{foot, Placing{}}, {mount, onTop}}));
}

// The base again as a Milkshape model: its collision shape.
bool writeBaseShape(const std::string& path) {
    MsGroup foot{"base", {}};
    ms3d_writer::addPrism(foot, 0.8f, 0.0f, 1.1f, 8, 0.5f, 1.0f);
    MsGroup mount{"head_mount", {}};
    addBox(mount, Vec3{-0.2f, 1.1f, -0.2f}, Vec3{0.2f, 1.2f, 0.2f});
    return writeModel(path, {foot, mount});
}

// A head: a yoke whose cross piece holds the mount the gun tilts on; the
// gun's frame is the head's turned a quarter about z, so its x runs forward.
bool writeHead(const std::string& path, float width) {
    MsGroup yoke{"yoke", {}};
    addBox(yoke, Vec3{-width, 0.0f, -0.4f}, Vec3{width, 0.2f, 0.4f});
    addBox(yoke, Vec3{-width, 0.2f, -0.15f}, Vec3{-width + 0.12f, 0.9f, 0.15f});
    addBox(yoke, Vec3{width - 0.12f, 0.2f, -0.15f}, Vec3{width, 0.9f, 0.15f});
    MsGroup mount{"gun_mount", {}};
    addBox(mount, Vec3{-0.1f, -0.05f, -0.1f}, Vec3{0.1f, 0.05f, 0.1f});
    const Placing cross{headFrame({0.0f, 0.7f, 0.0f}), kGunMountTurn, kFileAxisEngineZ};
    return media_image::writeFile(
        kProgram, path, partModel3ds({{inFrame(yoke, headFrame), Placing{}}, {inFrame(mount, gunFrame), cross}}));
}

// The guns' keyframer: one run of frames (30 a second) split into the three
// motions the gun definitions name by their frames.
constexpr int32_t kPrewindEnd = 15;
constexpr int32_t kShootingEnd = 30;
constexpr int32_t kGunFrames = 60;
// The gatling drum's turn per frame once it is up to speed: a sixth of a turn, one barrel.
constexpr float kSpinPerFrame = ms3d_writer::kPi / 3.0f;

// How far the gatling drum turns from frame f to f + 1: spinning up over the
// prewind, at full speed while shooting, running down over the reload.
float gatlingSpin(int32_t f) {
    if (f < kPrewindEnd) return kSpinPerFrame * static_cast<float>(f) / kPrewindEnd;
    if (f < kShootingEnd) return kSpinPerFrame;
    return kSpinPerFrame * static_cast<float>(kGunFrames - 1 - f) / (kGunFrames - 1 - kShootingEnd);
}

// Where the rocket pods (and the sniper's barrels) stand at frame f: still through the prewind, kicked
// back and returning while shooting, lowered and raised again to reload.
ms3d_writer::Vec3 rocketPods(int32_t f) {
    if (f < kPrewindEnd) return {0.0f, 0.0f, 0.0f};
    if (f < kShootingEnd) {
        const float u = static_cast<float>(f - kPrewindEnd) / (kShootingEnd - kPrewindEnd);
        return gunFrame({0.0f, 0.0f, -0.1f * std::sin(u * ms3d_writer::kPi)});
    }
    const float u = static_cast<float>(f - kShootingEnd) / (kGunFrames - 1 - kShootingEnd);
    return gunFrame({0.0f, -0.3f * std::sin(u * ms3d_writer::kPi), 0.0f});
}

// A 3DS track header for `count` keys; each key then starts with its frame and no spline terms.
ms3d_writer::Chunk track(uint16_t id, int32_t count) {
    ms3d_writer::Chunk chunk(id);
    chunk.put(int16_t{0}).put(int32_t{0}).put(int32_t{0}).put(count);
    return chunk;
}

ms3d_writer::Chunk nodeHeader(const MsGroup& group) {
    ms3d_writer::Chunk header(0xB010);
    header.text(group.name).put(uint16_t{0}).put(uint16_t{0}).put(int16_t{-1});
    return header;
}

ms3d_writer::Chunk nodePivot() {
    ms3d_writer::Chunk pivot(0xB013);
    pivot.point({0.0f, 0.0f, 0.0f});
    return pivot;
}

ms3d_writer::Chunk oneTurn(const Placing& placing) {
    ms3d_writer::Chunk rotations = track(0xB021, 1);
    rotations.put(int32_t{0})
        .put(uint16_t{0})
        .put(placing.angle)
        .put(placing.file_axis.x)
        .put(placing.file_axis.y)
        .put(placing.file_axis.z);
    return rotations;
}

// The guns: the gatling's drum spins, the rocket pods and the sniper's barrels recoil and are lowered to reload.
enum class GunKind { Gatling, Rockets, Sniper };

// The gun's file: the moving body first, then the still meshes, the laser
// origin (in the gun's frame), the sight (placed and turned in it) and the
// muzzles (placed in it, not turned).
std::vector<uint8_t> gun3ds(const MsGroup& body, const MsGroup& laser, const MsGroup& sight, const Placing& sighting,
                            GunKind kind, const std::vector<std::pair<MsGroup, Placing>>& muzzles) {
    using ms3d_writer::Chunk;
    Chunk editor(0x3D3D);
    editor.add(ms3d_writer::materialChunk(kDrawnMaterial, kTexture));
    editor.add(ms3d_writer::maxObject(body, kDrawnMaterial))
        .add(ms3d_writer::maxObject(laser, kDrawnMaterial))
        .add(ms3d_writer::maxObject(sight, kDrawnMaterial));
    for (const auto& muzzle : muzzles) editor.add(ms3d_writer::maxObject(muzzle.first, kDrawnMaterial));
    Chunk keyframer(0xB000);
    keyframer.add(Chunk(0xB00A).put(uint16_t{5}).text("turret").put(kGunFrames));
    std::vector<std::pair<const MsGroup*, Placing>> groups = {
        {&body, Placing{}}, {&laser, Placing{}}, {&sight, sighting}};
    for (const auto& muzzle : muzzles) groups.push_back({&muzzle.first, muzzle.second});
    for (int16_t i = 0; i < static_cast<int16_t>(groups.size()); ++i) {
        const MsGroup& group = *groups[static_cast<size_t>(i)].first;
        const bool moving = i == 0;
        const Placing placing = groups[static_cast<size_t>(i)].second;
        const Chunk header = nodeHeader(group);
        const Chunk pivot = nodePivot();
        const bool pods = moving && kind != GunKind::Gatling;
        Chunk positions = track(0xB020, pods ? kGunFrames : 1);
        for (int32_t f = 0; f < (pods ? kGunFrames : 1); ++f)
            positions.put(f).put(uint16_t{0}).point(pods ? rocketPods(f) : placing.position);
        Chunk node(0xB002);
        node.add(Chunk(0xB030).put(i)).add(header).add(pivot).add(positions);
        if (moving && kind == GunKind::Gatling) {
            // Turns about the barrels' axis, engine x, the file's y; each key turns on from the one before.
            Chunk rotations = track(0xB021, kGunFrames);
            for (int32_t f = 0; f < kGunFrames; ++f)
                rotations.put(f).put(uint16_t{0}).put(f == 0 ? 0.0f : gatlingSpin(f - 1)).put(0.0f).put(1.0f).put(0.0f);
            node.add(rotations);
        } else if (placing.angle != 0.0f) {
            node.add(oneTurn(placing));
        }
        keyframer.add(node);
    }
    Chunk main(0x4D4D);
    main.add(Chunk(0x0002).put(uint32_t{3})).add(editor).add(keyframer);
    return main.bytes();
}

// The shooter's view hangs on the gun's "sight": behind the pivot and a little
// above the barrels, its frame turned so that it looks down the barrels
// (a view looks along its frame's -z) with its y up. That is the gun frame
// turned a third of a turn about (1, -1, -1): x to -y, y to z, z to -x; the
// file reads turns with their sign flipped, so it holds a third of a turn
// about (-1, 1, 1), given in its own axis order.
constexpr float kSightBack = 1.2f;
constexpr float kSightUp = 0.35f;
const Placing kSight{{-kSightBack, 0.0f, kSightUp}, 2.0943952f, {0.57735026f, -0.57735026f, 0.57735026f}};

// The weapon nodes of a gun's pair scene, by side; each fires from the gun's mesh of its own name.
std::string muzzleName(const char* side, const std::string& weapon) { return std::string(side) + " " + weapon; }

// The gatling: a drum of six barrels; the rocket launcher: two pods of tubes;
// the sniper: a receiver with a scope over it and two long barrels side by
// side, each with a muzzle brake short of its mouth. Each carries a small
// "laser_origin" block under the muzzle, facing +z, and a muzzle mesh per
// weapon node at the mouth of a barrel (the drum's outermost left and right
// barrels, each pod's upper tube, each long barrel): the node stands where its
// mesh does, so the shot, its flash and its trail leave the barrel's mouth.
constexpr float kDrumRadius = 0.12f, kBarrelLength = 1.2f;
constexpr float kPodSide = 0.35f, kTubeUp = 0.1f, kTubeMouth = 0.7f;
constexpr float kSniperSide = 0.09f, kSniperBore = 0.04f, kSniperMouth = 2.0f;

const char* gunBodyName(GunKind kind) {
    switch (kind) {
    case GunKind::Gatling: return "barrels";
    case GunKind::Rockets: return "pods";
    case GunKind::Sniper: return "barrel";
    }
    return "barrels";
}

Vec3 muzzleOf(GunKind kind, float side) {
    switch (kind) {
    case GunKind::Gatling: return Vec3{side * kDrumRadius, 0.0f, kBarrelLength};
    case GunKind::Rockets: return Vec3{side * kPodSide, kTubeUp, kTubeMouth};
    case GunKind::Sniper: return Vec3{side * kSniperSide, 0.0f, kSniperMouth};
    }
    return Vec3{0.0f, 0.0f, 0.0f};
}

bool writeGun(const std::string& path, GunKind kind, const std::string& weapon) {
    MsGroup body{gunBodyName(kind), {}};
    if (kind == GunKind::Sniper) {
        // The receiver and stock behind the pivot, the scope on its rail above, the barrels and their brakes.
        addBox(body, Vec3{-0.16f, -0.12f, -0.7f}, Vec3{0.16f, 0.1f, 0.35f});
        addBox(body, Vec3{-0.1f, -0.2f, -0.55f}, Vec3{0.1f, -0.12f, -0.2f});
        addBox(body, Vec3{-0.03f, 0.1f, -0.3f}, Vec3{0.03f, 0.14f, 0.2f});
        addBarrel(body, 0.0f, 0.2f, 0.055f, -0.35f, 0.3f, 10);
        addBarrel(body, 0.0f, 0.2f, 0.07f, 0.3f, 0.38f, 10);
        for (float x : {-kSniperSide, kSniperSide}) {
            addBarrel(body, x, 0.0f, kSniperBore, 0.35f, kSniperMouth, 8);
            addBarrel(body, x, 0.0f, kSniperBore + 0.02f, kSniperMouth - 0.22f, kSniperMouth - 0.08f, 8);
        }
    } else if (kind == GunKind::Rockets) {
        for (float x : {-kPodSide, kPodSide}) {
            addBox(body, Vec3{x - 0.2f, -0.2f, -0.6f}, Vec3{x + 0.2f, 0.2f, 0.6f});
            for (float y : {-kTubeUp, kTubeUp}) addBarrel(body, x, y, 0.07f, 0.6f, kTubeMouth);
        }
    } else {
        // A round housing, the six barrels, and the clamps that hold them at the middle and the muzzle.
        addBarrel(body, 0.0f, 0.0f, 0.2f, -0.5f, 0.0f, 12);
        for (int i = 0; i < 6; ++i) {
            const float a = ms3d_writer::kPi * 2.0f * static_cast<float>(i) / 6.0f;
            addBarrel(body, kDrumRadius * std::cos(a), kDrumRadius * std::sin(a), 0.035f, 0.0f, kBarrelLength, 8);
        }
        addBarrel(body, 0.0f, 0.0f, 0.175f, 0.55f, 0.63f, 12);
        addBarrel(body, 0.0f, 0.0f, 0.175f, 1.1f, 1.16f, 12);
    }
    MsGroup laser{"laser_origin", {}};
    addBox(laser, Vec3{-0.03f, -0.32f, 0.3f}, Vec3{0.03f, -0.26f, 0.36f});
    // A speck at the sight's own origin, too small to be seen.
    MsGroup sight{"sight", {}};
    addBox(sight, Vec3{-0.01f, -0.01f, -0.01f}, Vec3{0.01f, 0.01f, 0.01f});
    // Each muzzle a speck just inside its barrel's mouth, its frame the gun's own at the mouth.
    std::vector<std::pair<MsGroup, Placing>> muzzles;
    for (const char* side : {"left", "right"}) {
        const Vec3 mouth = muzzleOf(kind, side[0] == 'l' ? -1.0f : 1.0f);
        MsGroup speck{muzzleName(side, weapon), {}};
        addBox(speck, Vec3{-0.003f, -0.003f, -0.02f}, Vec3{0.003f, 0.003f, -0.014f});
        Placing at;
        at.position = gunFrame(mouth);
        muzzles.push_back({inFrame(speck, gunFrame), at});
    }
    return media_image::writeFile(
        kProgram, path, gun3ds(inFrame(body, gunFrame), inFrame(laser, gunFrame), sight, kSight, kind, muzzles));
}

// Gun-metal grey with darker panel seams every 16 texels and a faint wear gradient.
bool drawMetal(const std::string& path) {
    constexpr uint32_t kEdge = 64;
    d3dximage::Image image;
    uint8_t* texels = media_image::newTexture(image, kEdge, kEdge);
    if (!texels) return false;
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const bool seam = (x % 16 == 0) || (y % 16 == 0);
            const float wear = 0.85f + 0.15f * static_cast<float>(y) / kEdge;
            const float grey = (seam ? 0.22f : 0.42f) * wear;
            const auto level = static_cast<uint8_t>(std::lround(grey * 255.0f));
            media_image::putTexel(texels + 4 * (y * kEdge + x), level, level, static_cast<uint8_t>(level + 8), 255);
        }
    }
    return media_image::save(kProgram, image, d3dximage::ImageFileFormat::PNG, path);
}

// Two weapon nodes of one weapon file, one per barrel side, started and
// stopped together by the gun's trigger: the turret fires the trigger when
// its trigger is pulled and switches the chain off when it is released.
bool writePair(const std::string& path, const std::string& weapon) {
    EventNodeScene scene;
    scene.setSceneName("turret weapons");
    auto* trigger = new TriggerOrientedPoint();
    trigger->setName(weapon + " trigger");
    if (!scene.addNode(trigger, true)) {
        delete trigger;
        return false;
    }
    for (const char* side : {"left", "right"}) {
        auto* node = new FxEvent();
        // The node's name: the gun poses each node of its scene at its own mesh of that name, a barrel's mouth.
        node->setEventName(muzzleName(side, weapon));
        node->setWeaponFile("weapons/" + weapon + ".settings");
        node->setDurationSecs(5.0f);
        if (!scene.addNode(node, true)) {
            delete node;
            return false;
        }
        if (!scene.connect(trigger, 0, node, 0)) {
            std::fprintf(stderr, "%s: cannot connect the %s trigger\n", kProgram, weapon.c_str());
            return false;
        }
    }
    ByteWriter writer;
    if (!scene.serialize(writer)) return false;
    const uint8_t* data = writer.getBuffer();
    return media_image::writeFile(kProgram, path, std::vector<uint8_t>(data, data + writer.getBufferSize()));
}

// The laser's end effect: a looping effect of its own; the laser's light and
// brightness ride on it, and without one the sight is never shown.
bool writeLaserEnd(const std::string& path) {
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    effect->setLife(1000);
    effect->setLoop(true);
    if (!effect->writeFile(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.c_str());
        return false;
    }
    return true;
}

// Along +z with a sideways S-bend, at a height of 2 units, 10 units to the
// side of the yard's middle; times run 0 to 1.
bool writeRail(const std::string& path) {
    ref_ptr<Path3DManager> paths(new Path3DManager());
    paths->createPath("rail_1");
    ref_ptr<Path> rail = paths->getPath("rail_1");
    for (int i = 0; i < kRailPoints; ++i) {
        const float t = static_cast<float>(i) / (kRailPoints - 1);
        const float side = kRailSide + kRailBend * std::sin(t * 6.2831853f);
        rail->addControlPoint(Point3D(side, 2.0f, t * kRailLength), t, "way_" + std::to_string(i));
    }
    if (!paths->writePath3DFile(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // Path and particle files are written through the IO engine, here straight to the folder.
    return media_generator::run(argc, argv, kProgram, "turrets folder", [](const std::string& folder) {
        return drawBeam(folder + "/laser_beam.png") && drawMetal(folder + "/turret.png") &&
               writeBase(folder + "/turret_base.3ds") && writeBaseShape(folder + "/turret_base.ms3d") &&
               writeHead(folder + "/turret_head_gatling.3ds", 0.35f) &&
               writeHead(folder + "/turret_head_rocket.3ds", 0.7f) &&
               writeHead(folder + "/turret_head_sniper.3ds", 0.3f) &&
               writeGun(folder + "/turret_gun_gatling.3ds", GunKind::Gatling, "gatling") &&
               writeGun(folder + "/turret_gun_rocket.3ds", GunKind::Rockets, "homing_rocket") &&
               writeGun(folder + "/turret_gun_sniper.3ds", GunKind::Sniper, "sniper") &&
               writePair(folder + "/gatling_pair.tscene", "gatling") &&
               writePair(folder + "/rocket_pair.tscene", "homing_rocket") &&
               writePair(folder + "/sniper_pair.tscene", "sniper") && writeLaserEnd(folder + "/laser_end.pfx") &&
               writeRail(folder + "/rail_turret.pth");
    });
}
