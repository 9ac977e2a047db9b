/*
 * Builds a camera whose only setup is its matrix's translation.
 */
#include "Graphics/cameras/PositionCamera.h"

PositionCamera::PositionCamera(const Point3D& position) : AbstractCamera("PositionCamera") {
    camera_matrix_.setTrans(position);
}
