// A headless run of the sandbox car with its breakable shell: the shipped
// media copied into a temporary folder, the car loaded through loadFromFile,
// driven into a wall at 40 km/h, then made whole again with RestoreCompound.
// Prints the pieces' states and health, the joints that broke and the sounds
// that started; with --golden FILE it compares its output with the file
// (numbers to 0.01) and fails on a change. With --frames FOLDER it also draws
// the ground, the wall, the chassis, every piece in its state's colour and the
// lamp lights on the GL device every 30 frames, each a PNG in the folder.
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <fmod_event.hpp>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PrimitivesFrame.h"
#include "Physic/demo/GoldenLog.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Physic/PhysicPose.h"
#include "Audio/SoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleBase.h"
#include "Vehicle/VehicleManager.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "platform_fmod/SoundBank.h"

using namespace physx;

namespace {

using vehicle_demo::present;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr float kStartSpeed = 40.0f / 3.6f;  // 40 km/h
constexpr float kWallZ = 12.0f;
constexpr float kDegreesPerRadian = 57.2957795f;
// At most this many frames. The car is sent at the wall nose first until the bumper is off, then along it with
// its left side scraping the wall until the left door is dented. Then it drives off in the open and turns hard to the
// right; the hard turn knocks the dented door loose, as the car does on hard velocity changes, and the turn swings it
// open on its hinge before the car brakes to a stop.
constexpr int kFrames = 1200;
const char* const kFirstOff = "bumper";
const char* const kSwingingDoor = "door_left";
constexpr int kDriveOffFrames = 20;
constexpr int kTurnFrames = 60;
constexpr int kBrakeFrames = 60;
constexpr float kTurnSteer = -0.8f;
// The car is set back and sent at the wall again this often, from this far along and turned by this much.
constexpr int kRunFrames = 40;
struct Run {
    float x, z, yaw;
};
constexpr Run kNoseFirst{-1.0f, 4.0f, 0.35f};
constexpr Run kAlongTheWall{-6.0f, 9.7f, 1.35f};
constexpr Run kInTheOpen{0.0f, -8.0f, 0.0f};
constexpr int kLogEvery = 10;
constexpr double kTolerance = 0.01;
constexpr int kPictureEvery = 30;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGroundTop = -0.7f;
// Every sound the copied project's events name, so the project loads whatever sounds the game's cars gain: the
// demo's bank holds one short tone under each name.
std::vector<std::string> projectSounds(const std::filesystem::path& project) {
    std::ifstream in(project);
    std::vector<std::string> names;
    const std::string key = " sound=\"";
    for (std::string line; std::getline(in, line);) {
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
            const size_t begin = at + key.size(), end = line.find('"', begin);
            if (end == std::string::npos) break;
            std::string name = line.substr(begin, end - begin);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        }
    }
    return names;
}

std::string num(float v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << std::fixed << std::setprecision(2) << (std::fabs(v) < 0.005f ? 0.0f : v);
    return s.str();
}

const char* stateName(DestructiblePiece::DestructibleState s) {
    switch (s) {
    case DestructiblePiece::DESTRUCTIBLE_ATTACHED: return "attached";
    case DestructiblePiece::DESTRUCTIBLE_DAMAGED: return "damaged";
    default: return "detached";
    }
}

// The car as the game makes one: sound on, damage from hard contacts, its shell carried along after each step.
class DemoCar : public VehicleBase {
public:
    DemoCar() { setIsSoundEnabled(true); }
    bool load(const std::string& path) {
        Settings settings;
        if (!settings.load(path) || !loadFromFile(path, VehicleLoadingConfig(), HUMAN_DRIVER)) return false;
        Settings shell;
        if (!shell.load(std::string(IO_MEDIA_PREFIX) + settings.getString("destructible_settings", ""))) return false;
        loadPhysicCompoundFromSettings(shell);
        fillLoadedM3DInstances();
        applyCustomColors(settings);
        return destructible_compound_ != nullptr;
    }
    void notifyDestructibleCollide(PhysicContact& contact) override {
        if (!destructible_compound_ || !contact.own_actor || !contact.own_actor->getModel()) return;
        DestructiblePiece* piece = destructible_compound_->getPieceByName(contact.own_actor->getModel()->getName());
        if (!piece || piece->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED) return;
        if ((contact.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) == 0) return;
        const unsigned type = contact.other_actor ? contact.other_actor->getModelType() : 0u;
        if (type < 1 || type > 3 || !piece->getDesc().destruction_allowed_) return;
        const float speed = getLinearSpeed();
        piece->setHealth(piece->getHealth() -
                         (std::min(speed * 0.01f, 1.0f) + 0.5f) * piece->getDesc().damage_per_asset);
        destructible_compound_->updateDamageStatusOfPieces();
    }
    void onPostPhysicUpdate() override {
        VehicleBase::onPostPhysicUpdate();
        if (destructible_compound_ && physic_model_) {
            destructible_compound_->onUpdate(physic_model_->getActorPose(), getLinearVelocity(),
                                             std::vector<matrix_t>(4), true);
        }
    }
};

void copyMedia(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        // The name as spelled below the folder: relative() resolves the media's links and would lead out of the copy.
        const std::filesystem::path target = to / entry.path().lexically_relative(from);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing);
    }
}

std::vector<float> tone() {
    std::vector<float> s(2400);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(2.0f * 3.14159265f * 330.0f * i / 48000.0f);
    return s;
}

// Every piece's state and health, then what changed in its joints and sounds since the last look.
struct Reporter {
    void report(int frame, DestructibleCompound& shell, std::ostringstream& out) {
        for (DestructiblePiece* p : shell.getAllDestructiblePieces()) {
            if (p->isWheel()) continue;
            std::string& was = states[p->getName()];
            const std::string now = std::string(stateName(p->getState())) + " " + num(p->getHealth());
            if (now != was) out << "frame " << frame << " piece " << p->getName() << " " << now << "\n";
            was = now;
            for (size_t j = 0; j < p->getJoints().size(); ++j) {
                const bool broken = (p->getJoints()[j].joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) != 0;
                bool& seen = broken_[p->getName() + std::to_string(j)];
                if (broken && !seen)
                    out << "frame " << frame << " joint " << p->getJoints()[j].type << " of " << p->getName()
                        << " broke\n";
                seen = broken;
            }
            for (auto& entry : p->getSounds()) {
                FMOD_EVENT_STATE state = 0;
                const bool playing =
                    entry.second.event_ && entry.second.event_->getState(&state) == FMOD_OK && state == 24;
                bool& seen = playing_[p->getName() + std::to_string(entry.first)];
                if (playing && !seen) {
                    out << "frame " << frame << " sound " << entry.second.event_name_ << " of " << p->getName() << "\n";
                }
                seen = playing;
            }
        }
        for (const auto& entry : shell.getContactSoundEvents()) {
            FMOD_EVENT_STATE state = 0;
            const bool playing = entry.second.event_ && entry.second.event_->getState(&state) == FMOD_OK && state == 24;
            bool& seen = playing_[entry.first];
            if (playing && !seen) {
                float intensity = 0.0f;
                if (FMOD::EventParameter* p =
                        sound::SoundTools::instance().getSingleParameter(entry.second.event_, "intensity")) {
                    p->getValue(&intensity);
                }
                out << "frame " << frame << " sound " << entry.first << " intensity " << num(intensity) << "\n";
            }
            seen = playing;
        }
    }
    std::map<std::string, std::string> states;
    std::map<std::string, bool> broken_;
    std::map<std::string, bool> playing_;
};

RGBA_float stateColour(DestructiblePiece::DestructibleState s) {
    switch (s) {
    case DestructiblePiece::DESTRUCTIBLE_ATTACHED: return RGBA_float(0.3f, 0.85f, 0.35f, 1.0f);
    case DestructiblePiece::DESTRUCTIBLE_DAMAGED: return RGBA_float(1.0f, 0.6f, 0.1f, 1.0f);
    default: return RGBA_float(0.95f, 0.2f, 0.2f, 1.0f);
    }
}

// A piece's box in its body's frame: its world bounds while the body still had the identity rotation.
struct LocalBox {
    PxVec3 centre{0.0f};
    PxVec3 size{0.0f};
};

// The scene from the left of and behind the car, the wall ahead of it.
void queueScene(AbstractRenderer* r, AbstractPrimitives* p, PxRigidDynamic* chassis, DestructibleCompound& shell,
                const std::map<const DestructiblePiece*, LocalBox>& boxes) {
    const PxVec3 car = chassis->getGlobalPose().p;
    const D3DXVECTOR3 eye{car.x - 7.0f, car.y + 3.5f, car.z - 4.0f}, at{car.x, car.y, car.z + 3.0f}, up{0, 1, 0};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    r->resetView();
    r->setViewMatrix(fromD3DX(view));
    r->setPerspective(60.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 0.5f, 200.0f);
    const RGBA_float grey(0.45f, 0.45f, 0.45f, 1.0f);
    for (int i = -10; i <= 10; ++i) {
        p->drawLine(Point3D(i * 2.0f, kGroundTop, -10.0f), Point3D(i * 2.0f, kGroundTop, 30.0f), grey, 1.0f, false);
    }
    for (int i = -5; i <= 15; ++i) {
        p->drawLine(Point3D(-20.0f, kGroundTop, i * 2.0f), Point3D(20.0f, kGroundTop, i * 2.0f), grey, 1.0f, false);
    }
    matrix_t wall;
    wall.setTrans(Point3D(0.0f, kGroundTop + 1.0f, kWallZ + 0.5f));
    p->drawBoxSolid(wall, Point3D(8.0f, 2.0f, 1.0f), RGBA_float(0.55f, 0.5f, 0.6f, 1.0f));
    p->drawBox(wall, Point3D(8.0f, 2.0f, 1.0f), RGBA_float(0.9f, 0.9f, 0.95f, 1.0f));
    p->drawBox(matrixOfPhysicPose(chassis->getGlobalPose()), Point3D(1.8f, 0.5f, 4.0f),
               RGBA_float(0.2f, 0.8f, 1.0f, 1.0f));
    for (DestructiblePiece* piece : shell.getAllDestructiblePieces()) {
        auto box = boxes.find(piece);
        if (piece->isWheel() || !piece->getActor() || box == boxes.end()) continue;
        const PxTransform body = piece->getActor()->getGlobalPose();
        const matrix_t pose = matrixOfPhysicPose(PxTransform(body.transform(box->second.centre), body.q));
        const Point3D size(box->second.size.x, box->second.size.y, box->second.size.z);
        p->drawBoxSolid(pose, size, stateColour(piece->getState()));
        p->drawBox(pose, size, RGBA_float(1.0f, 1.0f, 1.0f, 1.0f));
        for (const auto& light : piece->getLights()) {
            // The lamp's light as a small bright cube where the light is.
            matrix_t at;
            at.setTrans(light.second->getPosition());
            p->drawBoxSolid(at, Point3D(0.25f, 0.25f, 0.25f), RGBA_float(1.0f, 1.0f, 0.3f, 1.0f));
        }
    }
}

// Draws the queued scene and keeps the picture as FOLDER/destructible_NNNN.png.
bool savePicture(RendererXBox* r, AbstractPrimitives* p, const std::filesystem::path& scratch,
                 const std::filesystem::path& folder, int frame) {
    // The batch queued in one frame is drawn in the next: the second present shows the scene.
    present(r, p);
    setenv("PLATFORM_D3D9_FRAMES_DIR", scratch.c_str(), 1);
    present(r, p);
    unsetenv("PLATFORM_D3D9_FRAMES_DIR");
    char shot[32], name[40];
    std::snprintf(shot, sizeof shot, "frame_%06u.png", platform::d3d9::presentCount(r->getDevice()));
    std::snprintf(name, sizeof name, "destructible_%04d.png", frame);
    std::error_code error;
    std::filesystem::copy_file(scratch / shot, folder / name, std::filesystem::copy_options::overwrite_existing, error);
    if (error) std::cerr << "no frame image: " << error.message() << "\n";
    return !error;
}

int run(const std::string& golden, const std::string& frames) {
    char pattern[] = "/tmp/destructible_demo_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 2;
    const std::filesystem::path root = made;
    copyMedia(std::filesystem::path(TARVISK_MEDIA_DIR), root / "media");
    std::filesystem::create_directories(root / "pmedia/physic");
    platform::fmod::SoundBankBuilder bank;
    for (const std::string& name : projectSounds(root / "media/sound/pc_fsb/zod.soundproject"))
        bank.add(name, platform::fmod::encodeWav(tone(), 1, 48000, true));
    bank.write((root / "media/sound/pc_fsb/zod.soundbank").string());
    std::ofstream(root / "media/wall.obj") << "v -4 0 0\nv 4 0 0\nv -4 2 0\nv 4 2 0\nv -4 0 1\nv 4 0 1\nv -4 2 1\n"
                                              "v 4 2 1\nf 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\n"
                                              "f 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\nf 2 4 6\nf 4 8 6\n";

    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    gfx::Shutdown();
    auto* io = new IOEngine();
    IOEngine::instance_ = io;
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(io, 3);
    io->addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, (root / "pmedia").string() + "/", plain, '\\'));
    io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (root / "media").string() + "/", plain, '\\'));
    // Pictures are drawn on the GL device with the renderer's own shaders; the plain run needs no pixels.
    const bool drawing = !frames.empty();
    const std::filesystem::path scratch = root / "shots";
    if (drawing) {
        std::filesystem::create_directories(frames);
        std::filesystem::create_directories(scratch);
        io->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", std::string(TARVISK_KORVANE_MEDIA_DIR) + "/", plain, '/'));
    }
    platform::d3d9::setDeviceKind(drawing ? platform::d3d9::DeviceKind::Gl : platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    auto* renderer = new RendererXBox();
    if (!renderer->initialize(drawing ? kWidth : 64, drawing ? kHeight : 64, nullptr, false, drawing ? 1024 : 256,
                              AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false) &&
        drawing) {
        std::cerr << "the renderer did not start\n";
        return 3;
    }
    AbstractPrimitives* primitives = drawing ? renderer->getPrimitivesRenderer() : nullptr;
    int status = 0;
    sound::SoundTools::createInstance();
    sound::SoundTools::setIsEditor(false);
    sound::SoundTools::instance().init(false);
    std::string soundPath = "sound/pc_fsb", soundName = "zod";
    const bool sounds = sound::SoundTools::instance().loadFMODEventProject(soundPath, soundName, true) == FMOD_OK;

    std::ostringstream out;
    out << "sound project " << (sounds ? "loaded" : "missing") << "\n";
    auto* engine = new PhysicEngine();
    engine->setTimeStepMethod(true);
    engine->createScene("materials/physic_materials.xml", "collision_groups.xml");
    PxRigidStatic* ground =
        PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0.0f, -1.7f, 0.0f)),
                       PxBoxGeometry(200.0f, 1.0f, 200.0f), *engine->getDefaultMaterial()->getPxMaterial());
    PhysicEngine::getScene()->addActor(*ground);
    createCollisionMeshCache();
    auto* resources = new ResourceEngine();
    ref_ptr<M3DScene> scene = new M3DScene();
    auto* lights = new LightScene();
    auto* manager = new VehicleManager();
    manager->Init("");
    {
        ref_ptr<CollisionMeshInstance> wall;
        if (ref_ptr<CollisionMeshBase> wallBase =
                getCachedCollisionMeshBase("media:/wall.obj", 1.0f, true, 0, 0.0f, true)) {
            wallBase->setActorGroup(static_cast<int32_t>(engine->getActorGroupID("ActorGroup_Default")));
            wallBase->setCollisionGroup(static_cast<int32_t>(engine->getCollisionGroupID("CollisionGroup_Default")));
            matrix_t at;
            at.setTrans(Point3D(0.0f, -0.7f, kWallZ));
            wall = wallBase->createInstance(&at, false, PHYT_Static);
        }
        out << "wall " << (wall ? "built" : "missing") << "\n";

        ref_ptr<DemoCar> car = new DemoCar();
        const bool loaded = car->load("media:/vehicle_config/sandbox/DestructibleCar.vehicle");
        out << "car " << (loaded ? "loaded" : "not loaded") << "\n";
        if (loaded) {
            DestructibleCompound& shell = *car->getDestructableCompound();
            out << "pieces " << shell.getMaxPieces() << " health " << num(shell.getCompoundHealth()) << "\n";
            PxRigidDynamic* body = car->getPhysicModel()->getNxActorRiding();
            const PxVec3 loadedAt = physicPoseOf(car->getActorPose()).p;
            DestructiblePiece* first = shell.getPieceByName(kFirstOff);
            DestructiblePiece* door = shell.getPieceByName(kSwingingDoor);
            Reporter reporter;
            std::map<const DestructiblePiece*, LocalBox> boxes;
            int frame = 0;
            // The frame the car was sent off in the open, once the door is dented.
            int offFrom = -1;
            for (; frame < kFrames; ++frame) {
                if (PhysicEngine::isSimulating()) engine->FetchResults();
                const bool dented = door && door->getState() != DestructiblePiece::DESTRUCTIBLE_ATTACHED;
                const bool startOff = offFrom < 0 && dented && frame % kRunFrames == 0;
                if (startOff) offFrom = frame;
                const int off = offFrom >= 0 ? frame - offFrom : -1;
                if (startOff || (off < 0 && frame % kRunFrames == 0)) {
                    const bool nose = !first || first->getState() != DestructiblePiece::DESTRUCTIBLE_DETACHED;
                    const Run& run = startOff ? kInTheOpen : nose ? kNoseFirst : kAlongTheWall;
                    const PxQuat turn(run.yaw, PxVec3(0.0f, 1.0f, 0.0f));
                    const PxVec3 at = loadedAt + PxVec3(run.x, 0.0f, run.z);
                    car->setActorPose(matrixOfPhysicPose(PxTransform(at, turn)));
                    body->setLinearVelocity(turn.rotate(PxVec3(0.0f, 0.0f, kStartSpeed)));
                    body->setAngularVelocity(PxVec3(0.0f));
                    out << "frame " << frame << " run "
                        << (startOff ? "in the open"
                            : nose   ? "nose first"
                                     : "along the wall")
                        << " from " << num(at.x) << " " << num(at.z) << "\n";
                }
                if (off == kDriveOffFrames) {
                    out << "frame " << frame << " hard turn knocks " << kSwingingDoor << " loose\n";
                    shell.DetachPieceNo(static_cast<unsigned>(shell.getPieceNumByName(kSwingingDoor)));
                }
                // The chassis' contacts at speed are resolved on the main thread after the step.
                car->getPhysicModel()->processContactInfo();
                engine->FrameMove();
                const bool turning = off >= kDriveOffFrames && off < kDriveOffFrames + kTurnFrames;
                const bool braking = off >= kDriveOffFrames + kTurnFrames;
                car->setMotorInput(braking ? 0.0f : 1.0f);
                car->setBrakeInput(braking ? 1.0f : 0.0f);
                car->setSteerInput(turning ? kTurnSteer : 0.0f);
                // The car's own update moves its shell along after the model's frame.
                manager->frameMoveWithTime(kFrameMs);
                lights->update(kFrameMs);
                sound::SoundTools::instance().updateEventSystem();
                reporter.report(frame, shell, out);
                if (frame == 0) {
                    // The car starts unturned: each body's world box is its box in its own frame.
                    for (DestructiblePiece* p : shell.getAllDestructiblePieces()) {
                        if (!p->getActor()) continue;
                        const PxBounds3 b = p->getActor()->getWorldBounds(1.0f);
                        const PxVec3 centre = (b.minimum + b.maximum) * 0.5f;
                        const PxTransform pose = p->getActor()->getGlobalPose();
                        boxes[p] = LocalBox{pose.q.rotateInv(centre - pose.p), pose.q.rotateInv(b.maximum - b.minimum)};
                    }
                }
                if (primitives && frame % kPictureEvery == 0) {
                    queueScene(renderer, primitives, body, shell, boxes);
                    if (!savePicture(renderer, primitives, scratch, frames, frame)) status = 1;
                }
                if (frame % kLogEvery == kLogEvery - 1) {
                    const PxVec3 p = body->getGlobalPose().p;
                    out << "frame " << frame << " car at " << num(p.x) << " " << num(p.y) << " " << num(p.z)
                        << " speed " << num(body->getLinearVelocity().magnitude() * VehicleBase::kKmhPerMetrePerSecond)
                        << " km/h, shell health " << num(shell.getCompoundHealth()) << ", detached "
                        << shell.getMaxPiecesDetached() << "\n";
                    if (door && door->getActor() && door->getState() == DestructiblePiece::DESTRUCTIBLE_DETACHED) {
                        // The door's turn on its hinge against the body shell.
                        const PxQuat relative = shell.getBaseActor()->getGlobalPose().q.getConjugate() *
                                                door->getActor()->getGlobalPose().q;
                        out << "frame " << frame << " door open by "
                            << num(2.0f * std::acos(std::min(1.0f, std::fabs(relative.w))) * kDegreesPerRadian)
                            << " degrees\n";
                    }
                }
                if (off >= kDriveOffFrames + kTurnFrames + kBrakeFrames) break;
                engine->Simulate(kFrameMs, kSubsteps);
            }
            ++frame;
            if (PhysicEngine::isSimulating()) engine->FetchResults();
            shell.RestoreCompound();
            car->onPostPhysicUpdate();
            reporter.report(frame, shell, out);
            out << "restored: health " << num(shell.getCompoundHealth()) << ", detached "
                << shell.getMaxPiecesDetached() << "\n";
            if (primitives) {
                // Whole again: the restored pieces reach their places with the next step.
                engine->Simulate(kFrameMs, kSubsteps);
                if (PhysicEngine::isSimulating()) engine->FetchResults();
                car->onPostPhysicUpdate();
                lights->update(kFrameMs);
                queueScene(renderer, primitives, body, shell, boxes);
                if (!savePicture(renderer, primitives, scratch, frames, frame)) status = 1;
            }
        }
        car = nullptr;
        wall = nullptr;
    }
    if (PhysicEngine::isSimulating()) engine->FetchResults();
    delete manager;
    delete lights;
    scene = nullptr;
    delete resources;
    destroyCollisionMeshCache();
    ground->release();
    delete engine;
    sound::SoundTools::deleteInstance();
    plain = nullptr;
    IOEngine::instance_ = nullptr;
    delete io;
    gfx::Shutdown();
    delete renderer;
    platform::d3d9::clearDeviceKind();
    Thread::setThreadOSInterface(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);

    std::cout << out.str();
    if (status != 0) return status;
    return golden.empty() ? 0 : golden_log::compareWithGolden(out.str(), golden, kTolerance);
}
}  // namespace

int main(int argc, char** argv) {
    std::string golden, frames;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--golden") golden = argv[i + 1];
        if (std::string(argv[i]) == "--frames") frames = argv[i + 1];
    }
    return run(golden, frames);
}
