// A virtual game controller for tests that plug a pad in through SDL: the
// standard buttons and axes, of a type SDL maps as a game controller itself.
// The test links SDL2 and attaches it with SDL_JoystickAttachVirtualEx.
#pragma once

#include <SDL.h>

inline SDL_VirtualJoystickDesc virtualPadDescription() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "virtual pad";
    return desc;
}
