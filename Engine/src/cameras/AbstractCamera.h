// The camera base of the viewports, and a camera that is only a position.
#pragma once

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"

class AbstractCamera : public Referenced {
public:
    virtual Point3D getPosition() const = 0;
    virtual void FrameMove() {}
    virtual void FrameMovePaused() {}

protected:
    ~AbstractCamera() override = default;
};

class PositionCamera : public AbstractCamera {
public:
    explicit PositionCamera(const Point3D& position) : position_(position) {}
    Point3D getPosition() const override { return position_; }
    void setPosition(const Point3D& position) { position_ = position; }

private:
    Point3D position_;
};
