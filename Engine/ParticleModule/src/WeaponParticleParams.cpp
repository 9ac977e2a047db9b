/*
 * Loads and stores the bullet sprite's settings under fixed key names, which have to be the same
 * in both directions for a saved record to read back.
 */
#include "ParticleModule/WeaponParticleParams.h"

#include "FileIO/Settings.h"

void BulletParticleParams::readSettings(const Settings& s) {
    int v = 0;
    // The shared v is copied only when its key was found. Otherwise a stored orientation of 3
    // would also end up in image_frame when that key is missing.
    if (s.get("BulletParticleOrientation", v)) orientation = v;
    s.get("BulletParticleColorAlpha", alpha);
    s.get("BulletParticleColorBlue", blue);
    s.get("BulletParticleColorGreen", green);
    s.get("BulletParticleColorRed", red);
    if (s.get("BulletParticleImageFrame", v)) image_frame = v;
    s.get("BulletParticleLength", length);
    s.get("BulletParticleWidth", width);
    s.get("BulletParticleEnabled", enabled);
    s.get("BulletParticleGlow", glow);
    if (s.get("BulletParticleEffect", v)) effect = v;
}

// Position and direction are left out, as they change with the shot.
void BulletParticleParams::writeSettings(Settings& s) const {
    s.set("BulletParticleOrientation", static_cast<int>(orientation));
    s.set("BulletParticleColorAlpha", alpha);
    s.set("BulletParticleColorBlue", blue);
    s.set("BulletParticleColorGreen", green);
    s.set("BulletParticleColorRed", red);
    s.set("BulletParticleImageFrame", static_cast<int>(image_frame));
    s.set("BulletParticleLength", length);
    s.set("BulletParticleWidth", width);
    s.set("BulletParticleEnabled", enabled);
    s.set("BulletParticleGlow", glow);
    s.set("BulletParticleEffect", static_cast<int>(effect));
}
