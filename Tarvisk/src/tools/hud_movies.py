#!/usr/bin/env python3
"""Writes the HUD's movie files.

Usage: hud_movies.py <media folder>

Each movie is the eight-byte header of an uncompressed movie ("FWS", version
10, the file's length). Most screens show what their HUD code defines; a
movie whose instances the engine makes without a HUD (the loading screen)
carries its text fields in the file, as tagged records after the header
(code 37, long form: the tag word code << 6 | 63, then a 32-bit length),
ended by a record of code 0. The shared movie names the images the game
replaces (code 38: the name, the kind 1 and the size), and the race HUDs
import the level's map picture from it (code 57: the file, then the names).
The camera flights' movies go to a "movies" folder beside "hud". The output depends on nothing but this file.
"""
import os
import struct
import sys

VERSION = 10

MOVIES = [
    "KRV_COUNTDOWN", "KRV_DRIVER_SETUP", "KRV_INGAME_KILLCAM", "KRV_LOBBY", "KRV_MAIN", "KRV_SHOOTER_SETUP",
    "KRV_versionnumber", "demo_start_screen", "escape_menu", "frontend_menu", "game_results",
    "health_bar_overlay", "hud_driver", "hud_shooter", "hud_spectator", "ingame_shared", "loading_hud",
    "map_screen", "race_countdown", "waiting_for_players",
]
# Movies of the camera flights, under "movies" rather than "hud".
FLIGHT_MOVIES = ["level_intro"]


TEXT_FIELD_TAG = 37
LEFT, CENTRE, RIGHT = 0, 1, 2
WHITE = 0xFFFFFFFF

# name -> text fields: (source, label, suffix, x, y, width, height, line size, alignment, colour, rows).
FIELDS = {
    "loading_hud": [
        ("", "LOADING", "", 0.0, 0.40, 1.0, 0.08, 0.07, CENTRE, WHITE, False),
        ("root.level_load_percentage", "", " %", 0.0, 0.50, 1.0, 0.06, 0.05, CENTRE, 0xFFC8D2DC, False),
    ],
    # The level's name over the intro flight, as the flight's call hands it over; nothing while it hands none.
    "level_intro": [
        ("showLevelName", "", "", 0.0, 0.78, 1.0, 0.08, 0.06, CENTRE, WHITE, False),
    ],
}


RESOURCE_TAG = 38
IMPORT_TAG = 57
IMAGE = 1
# name -> images: (name, width, height); the level's map picture is 256 pixels square.
IMAGES = {
    "ingame_shared": [("minimap", 256, 256)],
}
# name -> (movie imported from, names).
IMPORTS = {
    "hud_driver": ("ingame_shared.swf", ["minimap"]),
    "hud_shooter": ("ingame_shared.swf", ["minimap"]),
}


def record(code, payload):
    return struct.pack("<HI", code << 6 | 63, len(payload)) + payload


def text_field(source, label, suffix, x, y, width, height, size, align, colour, rows):
    texts = b"".join(t.encode("utf-8") + b"\0" for t in (source, label, suffix))
    return record(TEXT_FIELD_TAG, texts + struct.pack("<5fBIB", x, y, width, height, size, align, colour, rows))


def image(name, width, height):
    return record(RESOURCE_TAG, name.encode("utf-8") + b"\0" + struct.pack("<BII", IMAGE, width, height))


def imports(source, names):
    return record(IMPORT_TAG, b"".join(t.encode("utf-8") + b"\0" for t in [source] + names))


def movie(name):
    body = b"".join(text_field(*field) for field in FIELDS.get(name, []))
    body += b"".join(image(*entry) for entry in IMAGES.get(name, []))
    if name in IMPORTS:
        body += imports(*IMPORTS[name])
    if body:
        body += struct.pack("<H", 0)
    return b"FWS" + struct.pack("<BI", VERSION, 8 + len(body)) + body


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    for sub, names in (("hud", MOVIES), ("movies", FLIGHT_MOVIES)):
        folder = os.path.join(argv[1], sub)
        os.makedirs(folder, exist_ok=True)
        for name in names:
            with open(os.path.join(folder, name + ".swf"), "wb") as out:
                out.write(movie(name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
