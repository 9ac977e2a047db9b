// Plays the yard's recorded first lap back into a car, without a window, on a scripted 30 Hz clock, and scores a
// scripted trick chain on it. The car is put where each recorded sample says as playback passes the sample's time;
// the program fails when any such pose is more than 1 cm from the recorded one. The chain holds one trick of the
// trick list for each corner the car turns, from the corner's entry to its exit: the first two corners the same
// roll (the second a repeat of the stored trick, so halved), the third a flip, the fourth the combo the roll and the
// flip unlock. The output (the lap's samples, each trick and the chain's score) is compared with a golden file.
//
// usage: YardLapPlayback <recording file> <trick list settings>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/ObjectDataRecorderMngr.h"
#include "EngineCore/events/Tricks.h"
#include "Scene/EventModule.h"
#include "Scene/FrameClock.h"
#include "YardLoopCar.h"

namespace {

constexpr float kFrameMs = 1000.0f / 30.0f;
// The car turns faster than this (radians a second) only in a corner.
constexpr float kCornerYawRate = 1.0f;
constexpr float kPoseTolerance = 0.01f;

class Clock : public FrameClock {
public:
    FrameContext currentFrame() const override {
        FrameContext f;
        f.time_step_ms = kFrameMs;
        f.clock = clock;
        return f;
    }
    double clock = 100.0;
};

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

float yawOf(const Point3D& forward) { return std::atan2(forward.x, forward.z); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: YardLapPlayback <recording file> <trick list settings>\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    const std::string bytes = readFile(argv[1]);
    Settings tricks;
    if (!tricks.loadFromString(readFile(argv[2]))) {
        std::fprintf(stderr, "YardLapPlayback: the trick list %s does not load\n", argv[2]);
        return 1;
    }
    ref_ptr<TrickList> list(new TrickList());
    list->loadTricksFromSettings(tricks);

    Clock clock;
    FrameClock::install(&clock);
    int result = 0;
    {
        ref_ptr<EventModule> module(new EventModule());
        module->Init("");
        yard_sound::LoopCar car;
        ObjectDataRecorderMngr recordings("YardLapPlayback");
        recordings.registerInterface(ref_ptr<objectRecordingBase>(new ActuatorRecorder()));
        auto* lap = dynamic_cast<ActuatorRecorder*>(recordings.createObserverFromBuffer(bytes));
        ref_ptr<TrickChain> chain(new TrickChain());
        // The tricks of the four corners: a roll, the same roll again, a flip, then what those two unlock.
        Trick* roll = list->getTrick(static_cast<TrickList::Category>(0), 0);
        Trick* flip = list->getTrick(static_cast<TrickList::Category>(0), 2);
        if (!lap || lap->getBuffers().size() < 2 || !roll || !flip) {
            std::fprintf(stderr, "YardLapPlayback: %s is no lap's recording, or the list has no roll and flip\n",
                         argv[1]);
            FrameClock::install(nullptr);
            return 1;
        }
        // The recording is played into this program's car, whichever slot the recorded car held.
        const std::vector<objectRecordingBase::Sample> samples = lap->getBuffers();
        std::printf("recording %s: %zu samples over %.2f s\n", lap->getObjId().c_str(), samples.size(),
                    samples.empty() ? 0.0f : samples.back().first);
        lap->setActuator(car.getActuatorId());
        car.place(Point3D(0, -100, 0), Point3D(0, 0, 1));
        lap->setCurrentStatus(objectRecordingBase::REC_PLAYING);

        int corner = 0;
        bool turning = false;
        float lastYaw = 0.0f;
        size_t matched = 0;
        float worst = 0.0f;
        for (int frame = 1; lap->getCurrentStatus() == objectRecordingBase::REC_PLAYING; ++frame) {
            const float at = lap->getElapsedTime();
            recordings.update();
            clock.clock += kFrameMs * 0.001;
            for (size_t k = 0; k + 1 < samples.size(); ++k) {
                if (std::fabs(at - samples[k].first) > 1e-4f) continue;
                ByteReader reader(samples[k].second.data(), static_cast<uint32_t>(samples[k].second.size()), false);
                matrix_t recorded;
                Point3D velocity;
                if (!actuator_sample::read(reader, recorded, velocity)) {
                    std::fprintf(stderr, "YardLapPlayback: sample %zu does not read\n", k);
                    result = 1;
                    continue;
                }
                const float off = (car.getActuatorPosition() - recorded.getTrans()).mag();
                worst = std::max(worst, off);
                ++matched;
            }
            if (lap->getCurrentStatus() != objectRecordingBase::REC_PLAYING) break;
            const float yaw = yawOf(car.heading());
            float turn = yaw - lastYaw;
            if (turn > 3.14159265f) turn -= 6.2831853f;
            if (turn < -3.14159265f) turn += 6.2831853f;
            const bool inCorner = frame > 1 && std::fabs(turn) / (kFrameMs * 0.001f) > kCornerYawRate;
            lastYaw = yaw;
            if (inCorner && !turning && corner < 4) {
                Trick* trick = corner < 2 ? roll : corner == 2 ? flip : nullptr;
                if (corner == 2) chain->addComboInput(flip->getID());
                if (corner == 3)
                    trick = list->getComboTrick(static_cast<TrickList::Category>(0), 0, chain->getComboHistory());
                if (!trick) {
                    std::fprintf(stderr, "YardLapPlayback: no trick for corner %d\n", corner + 1);
                    result = 1;
                    break;
                }
                const std::string fresh = chain->getFreshText(trick);
                std::printf("corner %d at %.2f s: %s%s\n", corner + 1, at, trick->getName().c_str(),
                            fresh.empty() ? ", a repeat" : (", " + fresh).c_str());
                chain->addTrick(ref_ptr<Trick>(trick));
                turning = true;
            } else if (inCorner && turning) {
                chain->addTimeToLastTrick(1.0f, FrameClock::frame());
            } else if (!inCorner && turning) {
                std::printf("  held %.2f s, divisor %d: %u points\n", chain->getLastTrickTime(),
                            chain->getLastTrickDivisor(), chain->getLastTrickScore());
                chain->storeLastTrick(FrameClock::frame());
                turning = false;
                ++corner;
            }
        }
        std::printf("chain of %zu tricks over %.2f s: %u points\n", chain->getEntries().size(), chain->getChainTime(),
                    chain->getChainScore());
        std::printf("poses at the %zu sample times within 1 cm of the recording: %s\n", matched,
                    worst <= kPoseTolerance ? "yes" : "no");
        if (worst > kPoseTolerance || matched + 1 != samples.size()) {
            std::fprintf(stderr, "YardLapPlayback: %zu of %zu sample times matched, worst %.4f m\n", matched,
                         samples.size() - 1, worst);
            result = 1;
        }
        if (corner != 4) result = 1;
    }
    FrameClock::install(nullptr);
    return result;
}
