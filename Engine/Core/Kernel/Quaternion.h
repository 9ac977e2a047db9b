// Quaternion, axis-angle and Euler conversions. Quaternions are four floats
// x, y, z, w. Angles are radians, except that QuatToEuler and QuatToAngleAxis
// answer in degrees.
#pragma once

#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"

enum EulerAngle { EULER_HEADING = 10, EULER_ATTITUDE = 11, EULER_BANK = 12 };

void QuatNormalize(float* q);
void QuatInverse(float* q, float* out);
void QuatMult(const float* a, const float* b, float* out);
void QuatSlerp(const float* a, const float* b, float t, float* out);
float* QuatSlerp(float* a, const float* b, float t);
// Writes the transposed rotation R(q)^T and clears translation and projection.
void QuatToMatrix(const float* q, matrix_t& m);
void MatrixToQuat(float* out, const matrix_t& m);
matrix_t QuatToMatrix2(const Point4D& q);
Point4D MatrixToQuat2(const matrix_t& m);
void AxisAngleToQuat(float* out, double angle, double ax, double ay, double az);
void QuatToAngleAxis(const float* q, float* out);
void EulerToQuat(double a, double b, double c, float* out);
void QuatToEuler(const float* q, double& a, double& b, double& c);
void EulerToMatrix(matrix_t& m, double a, double b, double c);
void GetEulerFromNASAMatrix(const matrix_t& m, float& heading, float& attitude, float& bank);
float GetEulerFromMatrix(const matrix_t& m, EulerAngle which);
// Rotation part R(q)^T with the position in the fourth column.
void QuatPosToMatrix(const float* q, const Point3D& p, matrix_t& out);
