/*
 * Drives the keyboard and mouse devices through their DirectInput interfaces while the
 * platform::input functions supply the keys, movement, focus changes and forced failures. The
 * fixture makes a real window, the input object and a keyboard whose buffer holds four records,
 * and leaves the keyboard unacquired so that each test chooses when to acquire it. The injected
 * input state is shared by the whole process, so it is reset before and after each test. Teardown
 * then checks that no interface object outlived the test.
 */
#include <gtest/gtest.h>

#include <dinput.h>

namespace {
namespace in = platform::input;

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class DirectInputTest : public ::testing::Test {
protected:
    // A failed ASSERT here returns at once and skips the test body, but TearDown still runs, so
    // the pointers start as null and are tested before release.
    void SetUp() override {
        in::reset();
        instance_ = GetModuleHandleA(nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = plainProc;
        wc.hInstance = instance_;
        wc.lpszClassName = "DirectInputTestWindow";
        ASSERT_NE(RegisterClassA(&wc), 0);
        window_ = CreateWindowExA(0, "DirectInputTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                  instance_, nullptr);
        ShowWindow(window_, SW_SHOW);
        ASSERT_EQ(DirectInput8Create(instance_, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                     reinterpret_cast<void**>(&input_), nullptr),
                  DI_OK);
        ASSERT_EQ(input_->CreateDevice(GUID_SysKeyboard, &keyboard_, nullptr), DI_OK);
        // Must come before Acquire, because an acquired device refuses a new format with
        // DIERR_ACQUIRED.
        ASSERT_EQ(keyboard_->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard_->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        DIPROPDWORD size{};
        size.diph.dwSize = sizeof(DIPROPDWORD);
        size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        size.diph.dwHow = DIPH_DEVICE;
        // Four records are fewer than the six events the buffered test pushes, which is what makes
        // it overflow.
        size.dwData = 4;
        ASSERT_EQ(keyboard_->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    }
    void TearDown() override {
        if (keyboard_) keyboard_->Release();
        if (input_) input_->Release();
        // Checked after both releases, so an interface that a test body forgot to release fails
        // that test here.
        EXPECT_EQ(platform::dinput::liveObjectCount(), 0);
        DestroyWindow(window_);
        UnregisterClassA("DirectInputTestWindow", instance_);
        in::reset();
    }
    // The count goes in as the capacity of records_ and comes back as the number of records read.
    // Eight is more than the device buffers, so one call can empty it.
    HRESULT read(DWORD& count) {
        count = 8;
        return keyboard_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records_, &count, 0);
    }
    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    IDirectInput8W* input_ = nullptr;
    IDirectInputDevice8W* keyboard_ = nullptr;
    DIDEVICEOBJECTDATA records_[8] = {};
};

TEST_F(DirectInputTest, CreationChecksItsArguments) {
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(instance_, 0x0700, IID_IDirectInput8W, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W, &out, nullptr), DIERR_INVALIDPARAM);
    // A device GUID is passed where an interface id belongs, so the version and instance are valid
    // and only the interface is refused.
    EXPECT_EQ(DirectInput8Create(instance_, DIRECTINPUT_VERSION, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    IDirectInputDevice8W* device = nullptr;
    EXPECT_EQ(input_->CreateDevice(IID_IDirectInput8W, &device, nullptr), DIERR_DEVICENOTREG);
    // The arguments of the next call are valid, so its error can come only from the forced
    // failure, which lasts for one call.
    in::failCalls("CreateDevice", E_OUTOFMEMORY, 1);
    EXPECT_EQ(input_->CreateDevice(GUID_SysMouse, &device, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(device, nullptr);
}

TEST_F(DirectInputTest, BufferedReadsNeedAcquisitionAndKeepTheBufferSize) {
    DWORD count = 0;
    EXPECT_EQ(read(count), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard_->Acquire(), DI_OK);
    EXPECT_EQ(keyboard_->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // Three press and release pairs make six events for four records.
    for (int i = 0; i < 3; ++i) {
        in::pushKey(DIK_A, true);
        in::pushKey(DIK_A, false);
    }
    EXPECT_EQ(read(count), DI_BUFFEROVERFLOW);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(records_[0].dwOfs, static_cast<DWORD>(DIK_A));
    EXPECT_EQ(records_[0].dwData & 0x80, 0x80u);
    EXPECT_EQ(records_[1].dwData, 0u);
    // The overflowing read also emptied the buffer, so the overflow is reported once and not
    // again.
    EXPECT_EQ(read(count), DI_OK);
    EXPECT_EQ(count, 0u);
    BYTE keys[256];
    in::pushKey(DIK_LEFT, true);
    ASSERT_EQ(keyboard_->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[DIK_LEFT], 0x80);
    EXPECT_EQ(keys[DIK_A], 0);
}

// The loss is reported once as DIERR_INPUTLOST; after that the device is simply not acquired, and
// it can't be acquired again until the focus is back.
TEST_F(DirectInputTest, ForegroundDevicesLoseTheirAcquisitionWithTheFocus) {
    ASSERT_EQ(keyboard_->Acquire(), DI_OK);
    in::setFocus(false);
    DWORD count = 0;
    EXPECT_EQ(read(count), DIERR_INPUTLOST);
    EXPECT_EQ(read(count), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard_->Acquire(), DIERR_OTHERAPPHASPRIO);
    in::setFocus(true);
    EXPECT_EQ(keyboard_->Acquire(), DI_OK);
    // Lost and back between two reads still counts as lost.
    in::setFocus(false);
    in::setFocus(true);
    EXPECT_EQ(read(count), DIERR_INPUTLOST);
}

TEST_F(DirectInputTest, TheMouseReportsMovementSinceTheLastRead) {
    IDirectInputDevice8W* mouse = nullptr;
    ASSERT_EQ(input_->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    in::pushMouseMove(5, 5);  // before acquisition: not the device's
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    in::pushMouseMove(3, -4);
    in::pushMouseWheel(-120);
    in::pushMouseButton(2, true);
    DIMOUSESTATE2 state{};
    // The move of (5, 5) made before Acquire must not be added in: lX is 3, not 8, and lY is -4,
    // not 1.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 3);
    EXPECT_EQ(state.lY, -4);
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
    // Reading the state uses up the movement, so a second read with no new move gives 0.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    in::failCalls("GetDeviceState", DIERR_INPUTLOST, 1);
    // The forced error is spent on this call, so the next one gets as far as the check of the
    // structure size.
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
    EXPECT_EQ(mouse->GetDeviceState(4, &state), DIERR_INVALIDPARAM);
    // Needed before TearDown, which expects no live objects.
    mouse->Release();
}

}  // namespace
