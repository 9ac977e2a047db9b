/*
 * Implements the DirectInput interfaces on top of the input state shared through platform::input.
 * DirectInput8Create hands out a DirectInput object, whose CreateDevice makes a keyboard or mouse
 * Device. A device needs a data format before Acquire, which notes the current focus count, key
 * sequence and mouse totals; later reads report what has happened since those marks. Each read
 * first checks that the device is still acquired. The first successful creation also registers the
 * observer that feeds window events into the shared state.
 */
#include <dinput.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

#include "win32/win32_input.h"
#include "win32/win32_input_sdl.h"
#include "win32/window_events.h"

// Identities of the stand-in's own; callers compare them, nothing decodes them.
const GUID GUID_SysKeyboard = {0x7a1c0001u, 0x5d31, 0x4b2e, {0x90, 0x11, 0x00, 0x00, 0x4b, 0x45, 0x59, 0x53}};
const GUID GUID_SysMouse = {0x7a1c0002u, 0x5d31, 0x4b2e, {0x90, 0x11, 0x00, 0x00, 0x4d, 0x4f, 0x55, 0x53}};
const GUID IID_IDirectInput8W = {0x7a1c0008u, 0x5d31, 0x4b2e, {0x90, 0x11, 0x00, 0x00, 0x44, 0x49, 0x38, 0x57}};

// SetDataFormat compares the address of these objects, so a copy with the same contents is
// refused. The object list can stay null because no code here reads it.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 0, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIMOUSESTATE2), 11, nullptr};

namespace {
// Counts both DirectInput and Device objects through their constructors and destructors; a value
// above zero after all releases means a leaked reference.
std::atomic<int> g_liveObjects{0};
constexpr DWORD kPressedBit = 0x80;

// Lets a prepared failure replace the result of the named call. It leaves hr alone and returns
// false when there is none. Callers return the code at once, before changing device state, and the
// name must match the one the failure was registered under.
bool injected(const char* call, HRESULT& hr) {
    int64_t code = 0;
    if (!platform::input::takeFailure(call, code)) return false;
    hr = static_cast<HRESULT>(code);
    return true;
}

class Device : public IDirectInputDevice8W {
public:
    explicit Device(bool keyboard) : keyboard_(keyboard) { ++g_liveObjects; }
    ~Device() override { --g_liveObjects; }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is copied first because references_ is gone once the object deletes itself.
        // Only the thread whose decrement reaches zero deletes.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
        HRESULT hr = DI_OK;
        if (injected("SetDataFormat", hr)) return hr;
        if (acquired_) return DIERR_ACQUIRED;
        if (format != (keyboard_ ? &c_dfDIKeyboard : &c_dfDIMouse2)) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        HRESULT hr = DI_OK;
        if (injected("SetCooperativeLevel", hr)) return hr;
        const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
        const bool foreground = (flags & DISCL_FOREGROUND) != 0, background = (flags & DISCL_BACKGROUND) != 0;
        // Exactly one flag of each pair must be set. DISCL_NONEXCLUSIVE | DISCL_FOREGROUND passes,
        // while 0 or both flags of a pair make the two sides equal and fail.
        if (exclusive == shared || foreground == background) return DIERR_INVALIDPARAM;
        if (!IsWindow(window)) return E_HANDLE_VALUE;
        window_ = window;
        foreground_ = foreground;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUIDPROP property, LPCDIPROPHEADER header) override {
        // The property is an address-like tag that is compared and not dereferenced. The size
        // checks must pass before the header is read as a DIPROPDWORD, whose first member it is.
        if (property != DIPROP_BUFFERSIZE || !header || header->dwSize != sizeof(DIPROPDWORD) ||
            header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwHow != DIPH_DEVICE) {
            return DIERR_INVALIDPARAM;
        }
        if (acquired_) return DIERR_ACQUIRED;
        bufferSize_ = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT Acquire() override {
        HRESULT hr = DI_OK;
        if (injected("Acquire", hr)) return hr;
        if (!format_) return DIERR_INVALIDPARAM;
        // Tested before the already-acquired case, so a foreground device whose window has lost
        // the focus gets this error even if it still counts as acquired.
        if (foreground_ && !hasFocus()) return DIERR_OTHERAPPHASPRIO;
        // A second Acquire leaves the marks and the buffer alone, so input waiting to be read is
        // not thrown away.
        if (acquired_) return S_FALSE;
        acquired_ = true;
        lost_ = false;
        // From here the marks are set to the present, so earlier input is not reported. If the key
        // sequence stands at 40, the first record delivered is the one after 40.
        focusMark_ = platform::input::focusChanges();
        keyMark_ = platform::input::keySequence();
        buffer_.clear();
        overflowed_ = false;
        mouseMark_ = platform::input::mouseTotals();
        return DI_OK;
    }

    // Giving up the device is not a loss of input: lost_ stays false, so the next read returns
    // DIERR_NOTACQUIRED and not DIERR_INPUTLOST.
    HRESULT Unacquire() override {
        if (!acquired_) return DI_PROPNOEFFECT;
        acquired_ = false;
        buffer_.clear();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        HRESULT hr = DI_OK;
        if (injected("GetDeviceState", hr)) return hr;
        if (!data) return DIERR_INVALIDPARAM;
        if ((hr = checkAcquired()) != DI_OK) return hr;
        if (keyboard_) {
            if (size != 256) return DIERR_INVALIDPARAM;
            BYTE* keys = static_cast<BYTE*>(data);
            for (int scan = 0; scan < 256; ++scan) {
                // This reads the current state and leaves the buffered records and keyMark_
                // untouched, so GetDeviceData still delivers the same key events.
                keys[scan] = platform::input::isScanCodeHeld(static_cast<uint8_t>(scan)) ? kPressedBit : 0;
            }
            return DI_OK;
        }
        if (size != sizeof(DIMOUSESTATE2)) return DIERR_INVALIDPARAM;
        // One snapshot serves both the differences and the new mark, so no movement falls between
        // them. With a mark of 100 and a total of 130, lX is 30; a second read without movement
        // gives 0.
        const platform::input::MouseTotals now = platform::input::mouseTotals();
        DIMOUSESTATE2 state{};
        state.lX = static_cast<LONG>(now.x - mouseMark_.x);
        state.lY = static_cast<LONG>(now.y - mouseMark_.y);
        state.lZ = static_cast<LONG>(now.wheel - mouseMark_.wheel);
        for (int b = 0; b < 8; ++b) state.rgbButtons[b] = now.buttons[b] ? kPressedBit : 0;
        mouseMark_ = now;
        std::memcpy(data, &state, sizeof(state));
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD recordSize, LPDIDEVICEOBJECTDATA records, LPDWORD count, DWORD) override {
        HRESULT hr = DI_OK;
        if (injected("GetDeviceData", hr)) return hr;
        if (!count || recordSize != sizeof(DIDEVICEOBJECTDATA) || !keyboard_) return DIERR_INVALIDPARAM;
        // The count is cleared on failure too, so a caller that loops over it finds no records.
        if ((hr = checkAcquired()) != DI_OK) {
            *count = 0;
            return hr;
        }
        takeNewRecords();
        // Whatever does not fit stays for the next read: with 5 records waiting and room for 3, 3
        // are delivered and 2 remain. A null records pointer delivers none and removes none.
        const DWORD delivered = records ? std::min<DWORD>(*count, static_cast<DWORD>(buffer_.size())) : 0;
        for (DWORD i = 0; i < delivered; ++i) {
            records[i] = buffer_.front();
            buffer_.pop_front();
        }
        *count = delivered;
        // An overflow is reported once and then forgotten. DI_BUFFEROVERFLOW is a success code, so
        // the delivered records are valid alongside it.
        const bool overflowed = overflowed_;
        overflowed_ = false;
        return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
    }

private:
    static constexpr HRESULT E_HANDLE_VALUE = static_cast<HRESULT>(0x80070006u);

    // Without the null test, a device with no window would match when GetFocus returns null as
    // well.
    bool hasFocus() const { return window_ && GetFocus() == window_; }

    // A foreground device loses acquisition as soon as its window loses the
    // focus, even if the focus came back before this read.
    HRESULT checkAcquired() {
        // Comparing the focus count catches a focus that left and came back between two reads,
        // which hasFocus alone would miss.
        if (acquired_ && foreground_ && (!hasFocus() || platform::input::focusChanges() != focusMark_)) {
            acquired_ = false;
            lost_ = true;
            buffer_.clear();
        }
        if (acquired_) return DI_OK;
        // lost_ is cleared as it is reported, so the loss shows up in one read and later ones say
        // DIERR_NOTACQUIRED until Acquire succeeds.
        if (lost_) {
            lost_ = false;
            return DIERR_INPUTLOST;
        }
        return DIERR_NOTACQUIRED;
    }

    // The records that arrived since the last read join the buffer while there
    // is room; the rest are lost, as the device's own buffer would lose them.
    void takeNewRecords() {
        for (const platform::input::KeyRecord& r : platform::input::keyRecordsAfter(keyMark_)) {
            // The mark advances for dropped records too, so a lost event does not reappear once
            // there is room. With a buffer size of 2 and three new events, two are kept and the
            // third sets overflowed_.
            keyMark_ = r.sequence;
            if (buffer_.size() >= bufferSize_) {
                overflowed_ = true;
                continue;
            }
            buffer_.push_back(DIDEVICEOBJECTDATA{r.scanCode, r.down ? kPressedBit : 0u, r.time, r.sequence, 0});
        }
    }

    bool keyboard_;
    std::atomic<ULONG> references_{1};
    LPCDIDATAFORMAT format_ = nullptr;
    HWND window_ = nullptr;
    bool foreground_ = false;
    bool acquired_ = false;
    bool lost_ = false;
    uint32_t focusMark_ = 0;
    // Stays 0 until SetProperty is called; with no room, each new key record counts as an
    // overflow.
    DWORD bufferSize_ = 0;
    uint32_t keyMark_ = 0;
    std::deque<DIDEVICEOBJECTDATA> buffer_;
    bool overflowed_ = false;
    platform::input::MouseTotals mouseMark_;
};

class DirectInput : public IDirectInput8W {
public:
    DirectInput() { ++g_liveObjects; }
    ~DirectInput() override { --g_liveObjects; }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // The new device starts with one reference, which belongs to the caller. It keeps no pointer
    // to this object, so the two can be released in either order.
    HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8W* out, LPUNKNOWN outer) override {
        HRESULT hr = DI_OK;
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (injected("CreateDevice", hr)) return hr;
        if (outer) return DIERR_NOINTERFACE;
        if (device == GUID_SysKeyboard) {
            *out = new Device(true);
        } else if (device == GUID_SysMouse) {
            *out = new Device(false);
        } else {
            return DIERR_DEVICENOTREG;
        }
        return DI_OK;
    }

private:
    std::atomic<ULONG> references_{1};
};
}  // namespace

namespace {
// The observer interface passes the event as an untyped pointer, so this must be registered with a
// source that delivers SDL_Event objects.
void applyWindowEvent(const void* event, void*) {
    platform::input::applySdlEvent(*static_cast<const SDL_Event*>(event));
}
}  // namespace

// Clears the output before the other checks, so a failed call leaves null there. A version newer
// than DIRECTINPUT_VERSION is accepted, an older one is not. The observer is held in a
// function-level static, so it is registered once, by the first call that passes the checks;
// registering on each call would apply every window event several times.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId, LPVOID* out, LPUNKNOWN outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    HRESULT hr = DI_OK;
    if (injected("DirectInput8Create", hr)) return hr;
    if (!instance) return DIERR_INVALIDPARAM;
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (!(interfaceId == IID_IDirectInput8W) || outer) return DIERR_NOINTERFACE;
    // From the first input object on, the display window's events feed the
    // shared input state that every device reads.
    static const int windowObserver = platform::addWindowEventObserver(applyWindowEvent, nullptr);
    (void)windowObserver;
    *out = static_cast<IDirectInput8W*>(new DirectInput());
    return DI_OK;
}

namespace platform::dinput {
int liveObjectCount() { return g_liveObjects.load(); }
}  // namespace platform::dinput
