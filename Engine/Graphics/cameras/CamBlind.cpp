#include "Graphics/cameras/CamBlind.h"

CamBlind::CamBlind() : AbstractCamera("CamBlind") { camera_matrix_.setTrans(Point3D(0.0f, 1.0f, 0.0f)); }

// The blind camera keeps its pose whatever it is initialised from.
void CamBlind::Initialize(AbstractCamera*, const Point3D&, const Point3D&) {}
