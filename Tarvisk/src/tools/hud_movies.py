#!/usr/bin/env python3
"""Writes the HUD's movie files.

Usage: hud_movies.py <media folder>

Each movie is the eight-byte header of an uncompressed movie ("FWS", version
10, the file's length), all the movie stand-in reads: what a screen shows is
set by its HUD code. The output depends on nothing but this file.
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


def header():
    return b"FWS" + struct.pack("<BI", VERSION, 8)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], "hud")
    os.makedirs(folder, exist_ok=True)
    for name in MOVIES:
        with open(os.path.join(folder, name + ".swf"), "wb") as out:
            out.write(header())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
