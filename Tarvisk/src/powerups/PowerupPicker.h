// Everything that can take power-ups (the player car). A picker registers
// with the power-up manager for its whole life; the listeners ask each
// registered picker every frame and hand it the visible power-ups its box
// touches.
#pragma once

#include <string>

#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class PowerUp;

class PowerupPicker {
public:
    // Registers with the current manager, making one first when there is none.
    PowerupPicker();
    PowerupPicker(const PowerupPicker&) = delete;
    PowerupPicker& operator=(const PowerupPicker&) = delete;
    // Leaves the current manager, whose listeners first drop the effects that follow this picker.
    virtual ~PowerupPicker();

    // False: the listeners skip this picker for the frame.
    virtual bool allowPicking() = 0;
    // Asked before a touched power-up is taken: true when the picker only claimed it from the computer that
    // grants the picks, and the power-up stays as it is.
    virtual bool claimPickup(PowerUp* powerup) {
        (void)powerup;
        return false;
    }
    // Called after the power-up's pick: the picker applies what it gives.
    virtual void onPickup(PowerUp* powerup) = 0;
    virtual matrix_t getPose() = 0;
    // The box matched against the power-ups' bounds.
    virtual const AABB& getBound() = 0;
    // The pick sound plays only for a human picker in the racing state.
    virtual GamePlayerDescription::ControllerType getControllerType() = 0;
    virtual GamePlayerDescription::PlayingState getPlayingState() = 0;
    // Who the log names as taking a power-up; empty for a picker without name.
    virtual std::string getPickerName() { return std::string(); }
};
