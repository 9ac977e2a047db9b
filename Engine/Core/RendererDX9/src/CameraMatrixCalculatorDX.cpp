/*
 * Keeps the world, view and projection matrices of a camera and the products derived from them,
 * using D3DX for the arithmetic. The world matrix is the top of a D3DX matrix stack, while the
 * others are stored as matrix_t and converted on the way in and out. A change of view or
 * projection goes through updateVP, which ends in updateWVP; a change of the world matrix needs
 * updateWVP alone. The world and world-view matrices are worked out only when asked for.
 */
#include "RendererDX9/CameraMatrixCalculatorDX.h"

#include <cstring>

// The conversions below copy raw bytes, so both types must have the same size.
static_assert(sizeof(matrix_t) == sizeof(D3DXMATRIX));

D3DXMATRIX toD3DX(const matrix_t& m) {
    D3DXMATRIX out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

matrix_t fromD3DX(const D3DXMATRIX& m) {
    matrix_t out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

CameraMatrixCalculatorDX::CameraMatrixCalculatorDX() { D3DXCreateMatrixStack(0, &world_stack_); }

CameraMatrixCalculatorDX::~CameraMatrixCalculatorDX() {
    if (world_stack_) world_stack_->Release();
}

void CameraMatrixCalculatorDX::updateWVP() {
    // D3DX uses row vectors, so the world matrix stands on the left and is applied first.
    D3DXMATRIX vp = toD3DX(view_projection_), out;
    D3DXMatrixMultiply(&out, world_stack_->GetTop(), &vp);
    world_view_projection_ = fromD3DX(out);
}

void CameraMatrixCalculatorDX::updateVP() {
    D3DXMATRIX v = toD3DX(view_), p = toD3DX(projection_), out;
    D3DXMatrixMultiply(&out, &v, &p);
    view_projection_ = fromD3DX(out);
    updateWVP();
}

void CameraMatrixCalculatorDX::setCameraMatrix(const matrix_t* camera) {
    if (camera) {
        own_camera_ = *camera;
    } else {
        for (float& v : own_camera_.m) v = 0.f;
    }
    // The camera looks along its forward row; the view looks down +z.
    D3DXMATRIX view = toD3DX(own_camera_);
    // Only the copy's third row is negated; own_camera_ keeps what was passed in. With an identity
    // camera the view becomes diag(1, 1, -1, 1), so a point at z = -5 lands at z = 5, in front of
    // the left-handed projection.
    view._31 = -view._31;
    view._32 = -view._32;
    view._33 = -view._33;
    D3DXMatrixInverse(&view, nullptr, &view);
    view_ = fromD3DX(view);
    updateVP();
}

void CameraMatrixCalculatorDX::setProjectionMatrix(const matrix_t& projection) {
    projection_ = projection;
    updateVP();
}

matrix_t CameraMatrixCalculatorDX::makePerspective(float fov, float aspect, float nearZ, float farZ) {
    D3DXMATRIX p;
    // The angle comes in degrees and is the vertical field of view.
    D3DXMatrixPerspectiveFovLH(&p, fov * kDegreesToRadians, aspect, nearZ, farZ);
    return fromD3DX(p);
}

void CameraMatrixCalculatorDX::setPerspective(float fov, float aspect, float nearZ, float farZ) {
    projection_ = makePerspective(fov, aspect, nearZ, farZ);
    updateVP();
}

void CameraMatrixCalculatorDX::setOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
    D3DXMATRIX p;
    D3DXMatrixOrthoLH(&p, right - left, top - bottom, nearZ, farZ);
    projection_ = fromD3DX(p);
    updateVP();
}

// The local operations multiply on the left of the stack's top, so the latest one acts on a point
// first. From identity, translateLocal by 5 and then scaleLocal by 2 takes x = 1 to 2 and then to
// 7.
void CameraMatrixCalculatorDX::multMatrixLocal(const matrix_t& m) {
    D3DXMATRIX d = toD3DX(m);
    world_stack_->MultMatrixLocal(&d);
    updateWVP();
}

void CameraMatrixCalculatorDX::translateLocal(const Point3D& v) {
    world_stack_->TranslateLocal(v.x, v.y, v.z);
    updateWVP();
}

void CameraMatrixCalculatorDX::rotateAxisLocal(float angle, const Point3D& axis) {
    D3DXVECTOR3 a(axis.x, axis.y, axis.z);
    world_stack_->RotateAxisLocal(&a, angle * kDegreesToRadians);
    updateWVP();
}

void CameraMatrixCalculatorDX::scaleLocal(const Point3D& v) {
    world_stack_->ScaleLocal(v.x, v.y, v.z);
    updateWVP();
}

// Push duplicates the top, so the products stay valid; a pop can change the top and has to refresh
// them.
void CameraMatrixCalculatorDX::pushMatrix() { world_stack_->Push(); }

void CameraMatrixCalculatorDX::popMatrix() {
    world_stack_->Pop();
    updateWVP();
}

void CameraMatrixCalculatorDX::loadIdentity() {
    world_stack_->LoadIdentity();
    updateWVP();
}

// The pointer leads to a member that is rewritten on each call, so copy the matrix to keep an
// older value.
const matrix_t* CameraMatrixCalculatorDX::getWorldMatrix() {
    world_ = fromD3DX(*world_stack_->GetTop());
    return &world_;
}

const matrix_t* CameraMatrixCalculatorDX::getWorldViewMatrix() {
    D3DXMATRIX v = toD3DX(view_), out;
    D3DXMatrixMultiply(&out, world_stack_->GetTop(), &v);
    world_view_ = fromD3DX(out);
    return &world_view_;
}

// Maps the unit square onto the rectangle, then applies matrix_2d_. With x0 = 100 and x1 = 500, x
// = 0 goes to 100 and x = 1 to 400 + 100 = 500. Note that y1 comes before y0 in the parameters.
matrix_t CameraMatrixCalculatorDX::getRectangleMatrix(int x0, int x1, int y1, int y0) {
    D3DXMATRIX s, t, m2d = toD3DX(matrix_2d_), out;
    D3DXMatrixScaling(&s, static_cast<float>(x1 - x0), static_cast<float>(y1 - y0), 1.f);
    D3DXMatrixTranslation(&t, static_cast<float>(x0), static_cast<float>(y0), 0.f);
    D3DXMatrixMultiply(&out, &s, &t);
    D3DXMatrixMultiply(&out, &out, &m2d);
    return fromD3DX(out);
}

// Resets the top of the world stack and the view; the projection and the matrices pushed below the
// top stay.
void CameraMatrixCalculatorDX::resetView() {
    loadIdentity();
    view_.identity();
    updateVP();
}
