// The free-flying camera, steered straight by keyboard, mouse and pad: W, S,
// A, D, Q and E move, the right mouse button held turns, the wheel changes
// the speed, the arrow keys up and down zoom; on the pad the sticks move and
// turn, the shoulders rise and sink, the triggers zoom, A and B change the
// speed and Y switches the user interface. The game uses it as the camera
// engine's debug camera.
#pragma once

#include "Graphics/cameras/AbstractCamera.h"

class AbstractController;

class CamFreemove : public AbstractCamera {
public:
    // What the camera reads and drives outside itself. The running engine's
    // (the render window, the Windows key state, the input
    // engine's mouse and pads, the UI object) unless a test installs another.
    class Controls {
    public:
        virtual ~Controls() = default;
        // Keys are polled only while the render window is the active one.
        virtual bool isRenderWindowActive() = 0;
        virtual bool isKeyDown(int virtualKey) = 0;
        virtual void relativeMouseMovement(int& dx, int& dy) = 0;
        virtual bool rightButtonPressed() = 0;
        virtual void relativeWheelMovement(int& delta) = 0;
        // Puts the cursor at the centre of the render window's client area.
        virtual void centreCursor() = 0;
        // The pad of a game controller, or null when there is none.
        virtual AbstractController* pad(unsigned index) = 0;
        virtual void toggleUIOnOff() = 0;
        virtual void setDPadStateReset(bool on) = 0;
        virtual unsigned debugControllerIndex() = 0;
    };

    static constexpr float kMinMoveSpeed = 0.01f;
    static constexpr float kMaxMoveSpeed = 50.0f;
    static constexpr float kMaxKeyZoom = 160.0f;
    static constexpr float kMinFovFromZoom = 2.0f;
    static constexpr float kMaxFovFromZoom = 175.0f;

    explicit CamFreemove(int controllerId);

    void FrameMove(const FrameContext& frame) override;
    // Copies from's pose; with flag.y > 0 the position becomes the given one.
    void Initialize(AbstractCamera* from, const Point3D& flag, const Point3D& position);
    void setGameControllerID(int id) { controller_id_ = id; }
    int getGameControllerID() const { return controller_id_; }
    void setUpdateViewVec(bool on) { update_view_vec_ = on; }
    float getMoveSpeed() const { return move_speed_; }
    float getYaw() const { return yaw_; }
    float getPitch() const { return pitch_; }
    // The step time in milliseconds: the time step of the frame last handed to FrameMove, never less than 33.3.
    float getCurrentGameTime() const;

    // The zoom, pad speeds and smoothed position shared by every free camera
    // for the program's life.
    static float getSharedZoom();
    static Point3D getSmoothedPosition();
    // Back to their first values, for tests.
    static void resetSharedState();
    // Null puts the engine's own controls back.
    static void setControls(Controls* controls);

protected:
    ~CamFreemove() override = default;

private:
    void moveFromMouse();
    void moveFromGamePad();

    int controller_id_;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    float move_speed_ = 7.0f;
    float frame_time_ms_ = 0.0f;
    bool update_view_vec_ = true;
    // The pad's Y of the last frame: the UI switches on the press only.
    bool pad_y_held_ = false;
};
