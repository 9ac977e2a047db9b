// The state of an operated turret as its shooter's peers take it: the record of the
// turret-update message, and its sending for the shooter that controls the turret.
#pragma once

#include "Network/TurretUpdateMsgData.h"

class KestruneTurretGamePlayer;
class Turret;

// The turret's pose, aim, rail speed, weapon, lock and hover as one record.
TurretUpdateMsgData makeTurretUpdate(Turret& turret);

// Sends the record to every peer when a session with a connected peer exists and the shooter controls
// the turret; a record equal to the last one sent on the slot is skipped. True when it went out.
bool sendTurretUpdate(Turret& turret, const KestruneTurretGamePlayer* shooter, unsigned slot);
