// Plays the scripted input file named by PLATFORM_INPUT_SCRIPT through the
// input stand-ins into the input engine, without a display, and prints per
// frame the actions, the input messages with their fields and the motor speeds
// of pads 0 and 1. Pad 0 is the game controller; a press of A on a pad starts
// a short vibration on it, so that the motors have something to show.
//
//     PLATFORM_INPUT_SCRIPT=keys.txt InputReplay [frames]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kStartSeconds = 1.0;
constexpr int kDefaultFrames = 60;
constexpr int kShownPads = 2;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Printer : public MessageSubscriber {
public:
    explicit Printer(InputEngine& input) : input_(input) {}
    void onMessage(GSMessage* message) override {
        const std::string line = describeInputMessage(*message);
        if (line.empty()) return;
        std::printf("  message %s\n", line.c_str());
        // A press of A rumbles the pad that made it.
        if (typeid(*message) == typeid(MsgXBOXPad_1_Button_A_down)) {
            vibrate(input_.getGameController());
        } else if (typeid(*message) == typeid(MsgXBOXPad_ANY_Button_A_down)) {
            vibrate(input_.getController(static_cast<MsgXBOXPad_ANY_Message*>(message)->pad_index_));
        }
    }
    double now = kStartSeconds;

private:
    void vibrate(AbstractController* controller) {
        VibrationRequest request;
        request.motor_mode = VIBRATION_BOTH_MOTORS;
        request.waveform = VIBRATION_HALF_SINE;
        request.duration = 100;
        request.period = 100;
        request.strength = 0.5f;
        if (controller->playVibration(request, now)) std::printf("  vibration pad %d\n", controller->getId());
    }
    InputEngine& input_;
};
}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : kDefaultFrames;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: PLATFORM_INPUT_SCRIPT=<file> %s [frames]\n", argv[0]);
        return 2;
    }
    const char* script = std::getenv("PLATFORM_INPUT_SCRIPT");
    if (script == nullptr) {
        std::fprintf(stderr, "PLATFORM_INPUT_SCRIPT names no input file\n");
        return 2;
    }
    // Read here rather than at the first poll, so that a bad file fails the run.
    if (!platform::input::loadScript(script)) return 2;
    Log::getInstance().setOutputTargets(0);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "InputReplay";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "InputReplay", "InputReplay", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);

    {
        MessageEngine messages;
        InputEngine input;
        Printer printer(input);
        messages.addSubscriber(&printer);
        input.Initialize(window);
        input.setGameControllerId(0);
        for (int frame = 0; frame < frames; ++frame) {
            printer.now = kStartSeconds + frame * kFrameSeconds;
            std::printf("frame %d\n", frame);
            input.pollInputDevices(printer.now, &messages);
            for (const std::string& action : input.getActions()) std::printf("  action %s\n", action.c_str());
            messages.dispatch();
            std::printf("  motors");
            for (int pad = 0; pad < kShownPads; ++pad) {
                const platform::input::Motors m = platform::input::padMotors(pad);
                std::printf(" %d=%u/%u", pad, m.left, m.right);
            }
            std::printf("\n");
        }
        messages.removeSubscriber(&printer);
    }
    DestroyWindow(window);
    UnregisterClassA("InputReplay", instance);
    return 0;
}
