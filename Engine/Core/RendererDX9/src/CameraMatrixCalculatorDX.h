// The matrix pipeline over the D3DX matrix functions. The Direct3D 9 renderer
// keeps one for its own matrices.
#pragma once

#include <d3dx9.h>

#include "Renderer/CameraMatrixCalculator.h"

class CameraMatrixCalculatorDX : public CameraMatrixCalculator {
public:
    CameraMatrixCalculatorDX();
    CameraMatrixCalculatorDX(const CameraMatrixCalculatorDX&) = delete;
    CameraMatrixCalculatorDX& operator=(const CameraMatrixCalculatorDX&) = delete;

    void setCameraMatrix(const matrix_t* camera) override;
    void setProjectionMatrix(const matrix_t& projection) override;
    void setPerspective(float fov, float aspect, float nearZ, float farZ) override;
    void setOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) override;
    matrix_t makePerspective(float fov, float aspect, float nearZ, float farZ) override;
    void multMatrixLocal(const matrix_t& m) override;
    void translateLocal(const Point3D& v) override;
    void rotateAxisLocal(float angle, const Point3D& axis) override;
    void scaleLocal(const Point3D& v) override;
    void pushMatrix() override;
    void popMatrix() override;
    const matrix_t* getWorldMatrix() override;
    const matrix_t* getViewMatrix() override { return &view_; }
    void setViewMatrix(const matrix_t& view) override { view_ = view; }
    const matrix_t* getWorldViewMatrix() override;
    const matrix_t* getProjectionMatrix() override { return &projection_; }
    const matrix_t* getViewProjectionMatrix() override { return &view_projection_; }
    const matrix_t* getWorldViewProjectionMatrix() override { return &world_view_projection_; }
    const matrix_t* get2DMatrix() override { return &matrix_2d_; }
    matrix_t getRectangleMatrix(int x0, int x1, int y1, int y0) override;
    void loadIdentity() override;
    void resetView() override;

    // The camera matrix this pipeline works with (the base keeps its own).
    const matrix_t* getOwnCameraMatrix() const { return &own_camera_; }
    void set2DMatrix(const matrix_t& m) { matrix_2d_ = m; }

protected:
    ~CameraMatrixCalculatorDX() override;

private:
    void updateWVP();
    void updateVP();

    ID3DXMatrixStack* world_stack_ = nullptr;
    matrix_t view_;
    matrix_t projection_;
    matrix_t world_view_;
    matrix_t view_projection_;
    matrix_t world_view_projection_;
    matrix_t matrix_2d_;
    matrix_t own_camera_;
    // Copied from the stack's top for callers that read it as a matrix_t.
    matrix_t world_;
};

// Conversions between the engine's and D3DX's 4 by 4 matrices (same layout).
D3DXMATRIX toD3DX(const matrix_t& m);
matrix_t fromD3DX(const D3DXMATRIX& m);
