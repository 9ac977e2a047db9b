// The renderer's matrix pipeline as a stand-alone object, so a render pass can
// compute matrices for its own camera without touching the renderer's state.
// Row vectors, left-handed, depth 0 to 1; angles in degrees.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"

class CameraMatrixCalculator : public Referenced {
public:
    CameraMatrixCalculator() = default;
    CameraMatrixCalculator(const CameraMatrixCalculator& other) : Referenced(), camera_matrix_(other.camera_matrix_) {}
    CameraMatrixCalculator& operator=(const CameraMatrixCalculator& other) {
        camera_matrix_ = other.camera_matrix_;
        return *this;
    }

    virtual void setCameraMatrix(const matrix_t* camera) = 0;
    virtual void setProjectionMatrix(const matrix_t& projection) = 0;
    virtual void setPerspective(float fov, float aspect, float nearZ, float farZ) = 0;
    virtual void setOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) = 0;
    virtual matrix_t makePerspective(float fov, float aspect, float nearZ, float farZ) = 0;
    virtual void multMatrixLocal(const matrix_t& m) = 0;
    virtual void translateLocal(const Point3D& v) = 0;
    virtual void rotateAxisLocal(float angle, const Point3D& axis) = 0;
    virtual void scaleLocal(const Point3D& v) = 0;
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual const matrix_t* getWorldMatrix() = 0;
    virtual const matrix_t* getViewMatrix() = 0;
    virtual void setViewMatrix(const matrix_t& view) = 0;
    virtual const matrix_t* getWorldViewMatrix() = 0;
    virtual const matrix_t* getProjectionMatrix() = 0;
    virtual const matrix_t* getViewProjectionMatrix() = 0;
    virtual const matrix_t* getWorldViewProjectionMatrix() = 0;
    virtual const matrix_t* get2DMatrix() = 0;
    virtual matrix_t getRectangleMatrix(int x0, int x1, int y1, int y0) = 0;
    virtual void loadIdentity() = 0;
    virtual void resetView() = 0;

    // The base's own camera matrix; the implementations keep theirs apart.
    const matrix_t& getCameraMatrix() const { return camera_matrix_; }

protected:
    ~CameraMatrixCalculator() override = default;

    matrix_t camera_matrix_;
};

// Degrees to radians as the pipeline converts them.
constexpr float kDegreesToRadians = 0.017453292f;
