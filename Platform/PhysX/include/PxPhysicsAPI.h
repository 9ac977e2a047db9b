// Everything of the physics stand-in in one include, as the engine includes it.
#pragma once

#include "PxBatchQuery.h"
#include "PxFoundation.h"
#include "PxJoints.h"
#include "PxParticles.h"
#include "PxPhysics.h"
#include "PxScene.h"
#include "PxVehicle.h"
