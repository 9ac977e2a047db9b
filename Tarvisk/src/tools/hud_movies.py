#!/usr/bin/env python3
"""Writes the HUD's movie files.

Usage: hud_movies.py [--compressed] <media folder>

Each movie is the eight-byte header of an uncompressed movie ("FWS", version
10, the file's length). Most screens show what their HUD code defines; a
movie whose instances the engine makes without a HUD (the loading screen)
carries its text fields in the file, as tagged records after the header
(code 37, long form: the tag word code << 6 | 63, then a 32-bit length),
ended by a record of code 0. The shared movie names the images the game
replaces (code 38: the name, the kind 1 and the size), and the race HUDs
import the level's map picture from it (code 57: the file, then the names).
The camera flights' movies go to a "movies" folder beside "hud". The output depends on nothing but this file.

The screens draw from the player's content records: shapes (code 2), clips by path with their place, visibility
and frame labels (39), lists of rows made from a clip template and an array variable (40), buttons with their
four looks and the ExternalInterface call a press raises (41), text fields inside clips (42), and functions the
game calls with (index, level) that turn the clip of that index to the frame of that level (43). Every payload
is written in the order the player's structs hold their fields: texts ended by a 0 byte, places as 32-bit
floats, colours as 32-bit words. With --compressed the movies are written in their "CWS" form, as a check that
the player inflates them.
"""
import os
import struct
import sys
import zlib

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
    "ingame_shared": [("minimap", 256, 256), ("level_map", 256, 256)],
}
# name -> (movie imported from, names).
IMPORTS = {
    "hud_driver": ("ingame_shared.swf", ["minimap"]),
    "hud_shooter": ("ingame_shared.swf", ["minimap"]),
    "map_screen": ("ingame_shared.swf", ["level_map"]),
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


SHAPE_TAG, CLIP_TAG, LIST_TAG, BUTTON_TAG, CLIP_TEXT_TAG, FRAME_CALL_TAG = 2, 39, 40, 41, 42, 43
RECTANGLE, PLATE, LINE = 0, 1, 2
INTEGER, NUMBER, TEXT, FLAG, ROW = 1, 2, 3, 4, 0xFF
GOLD = 0xFFFFD23C
PANEL, PANEL_EDGE = 0xFF182430, 0xFF5A7A96
# Up, focused, pressed, disabled: (fill, border, text).
LOOKS = [(0xFF303840, 0xFF808890, 0xFFFFFFFF), (0xFF2F6FB0, 0xFFFFFFFF, 0xFFFFFFFF),
         (0xFFE0A020, 0xFFFFFFFF, 0xFF101010), (0xFF282828, 0xFF484848, 0xFF808080)]


def text(t):
    return t.encode("utf-8") + b"\0"


def placing(clip="", frame=0):
    return text(clip) + struct.pack("<H", frame)


def shape(kind, x, y, width, height, fill=PANEL, border=PANEL_EDGE, thickness=0.0, clip="", frame=0):
    return record(SHAPE_TAG, placing(clip, frame) + struct.pack("<B4fIIf", kind, x, y, width, height, fill, border,
                                                                thickness))


def clip(path, x=0.0, y=0.0, visible=True, labels=(), template=False):
    payload = text(path) + struct.pack("<ffBBH", x, y, int(visible), int(template), len(labels))
    return record(CLIP_TAG, payload + b"".join(text(label) for label in labels))


def row_list(source, template, x, y, step, rows, clip="", frame=0):
    return record(LIST_TAG, placing(clip, frame) + text(source) + text(template) + struct.pack("<fffH", x, y, step,
                                                                                                rows))


def argument(value):
    if value is ROW:
        return struct.pack("<B", ROW)
    if isinstance(value, bool):
        return struct.pack("<BB", FLAG, int(value))
    if isinstance(value, int):
        return struct.pack("<Bi", INTEGER, value)
    if isinstance(value, float):
        return struct.pack("<Bd", NUMBER, value)
    return struct.pack("<B", TEXT) + text(value)


def button(name, label, x, y, width, height, method, arguments, clip="", frame=0, size=0.035):
    payload = placing(clip, frame) + text(name) + struct.pack("<4f", x, y, width, height) + text(label)
    payload += struct.pack("<f", size) + b"".join(struct.pack("<III", *look) for look in LOOKS)
    payload += text(method) + struct.pack("<B", len(arguments)) + b"".join(argument(a) for a in arguments)
    return record(BUTTON_TAG, payload)


def frame_call(method, clip_prefix):
    return record(FRAME_CALL_TAG, text(method) + text(clip_prefix))


def clip_text(clip, source, label, suffix, x, y, width, height, size, align, colour, rows=False, frame=0):
    field = text_field(source, label, suffix, x, y, width, height, size, align, colour, rows)
    return record(CLIP_TEXT_TAG, placing(clip, frame) + field[6:])


def menu_button(page, name, label, y):
    return button(name, label, 0.36, y, 0.28, 0.07, "buttonClicked", [name], clip=page)


def title(page, label, y=0.08):
    return clip_text(page, "", label, "", 0.0, y, 1.0, 0.09, 0.08, CENTRE, GOLD) + \
        shape(LINE, 0.3, y + 0.1, 0.4, 0.0, border=GOLD, thickness=0.004, clip=page)


# The front end's screens as the player draws them.
CONTENT = {
    # The title, a rule under it and the start prompt on a framed plate.
    "KRV_MAIN": lambda: (
        shape(PLATE, 0.2, 0.26, 0.6, 0.5, thickness=0.006) +
        clip_text("", "", "TARVISK", "", 0.0, 0.3, 1.0, 0.16, 0.14, CENTRE, GOLD) +
        shape(LINE, 0.3, 0.48, 0.4, 0.0, border=GOLD, thickness=0.006) +
        clip_text("", "", "Press Start", "", 0.0, 0.62, 1.0, 0.06, 0.05, CENTRE, WHITE)),
    # One clip per page, shown as the page is; the lobby's eight slots are rows of the slot template.
    "frontend_menu": lambda: (
        clip("page_home") + clip("page_games_list", visible=False) + clip("page_lobby", visible=False) +
        shape(PLATE, 0.3, 0.22, 0.4, 0.5, thickness=0.004, clip="page_home") +
        title("page_home", "MAIN MENU") +
        menu_button("page_home", "btn_HostGame", "Host Game", 0.28) +
        menu_button("page_home", "btn_OpenMpUI", "Find Games", 0.38) +
        menu_button("page_home", "btn_Exit", "Exit", 0.48) +
        title("page_games_list", "GAMES") +
        menu_button("page_games_list", "btn_Update_List", "Refresh", 0.7) +
        menu_button("page_games_list", "btn_Join", "Join", 0.78) +
        menu_button("page_games_list", "btn_goHome", "Back", 0.86) +
        # The games found, a row each: name, class, players and state.
        clip("GameRow", template=True) +
        shape(PLATE, 0.0, 0.0, 0.76, 0.06, fill=0xFF202C38, thickness=0.002, clip="GameRow") +
        clip_text("GameRow", "#0", "", "", 0.02, 0.012, 0.4, 0.05, 0.036, LEFT, WHITE) +
        clip_text("GameRow", "#1", "", "", 0.44, 0.012, 0.08, 0.05, 0.036, LEFT, 0xFFC8D2DC) +
        clip_text("GameRow", "#2", "", "", 0.53, 0.012, 0.09, 0.05, 0.036, LEFT, 0xFFC8D2DC) +
        clip_text("GameRow", "#3", "", "", 0.62, 0.012, 0.13, 0.05, 0.036, LEFT, 0xFF64DC64) +
        row_list("root.games_list_rows", "GameRow", 0.12, 0.2, 0.07, 6, clip="page_games_list") +
        clip("SlotRow", template=True) +
        shape(PLATE, 0.0, 0.0, 0.76, 0.06, fill=0xFF202C38, thickness=0.002, clip="SlotRow") +
        clip_text("SlotRow", "#0", "", "", 0.02, 0.012, 0.16, 0.05, 0.036, LEFT, 0xFFC8D2DC) +
        clip_text("SlotRow", "#1", "", "", 0.2, 0.012, 0.27, 0.05, 0.036, LEFT, WHITE) +
        clip_text("SlotRow", "#2", "", "", 0.47, 0.012, 0.09, 0.05, 0.036, LEFT, 0xFFC8D2DC) +
        # The ready mark ends before the row's Take button.
        clip_text("SlotRow", "#3", "", "", 0.56, 0.012, 0.11, 0.05, 0.036, LEFT, 0xFF64DC64) +
        button("pick", "Take", 0.68, 0.006, 0.07, 0.048, "SlotSelected", [ROW], clip="SlotRow", size=0.03) +
        clip_text("page_lobby", "root.game_lobby.lobby_name", "", "", 0.0, 0.06, 1.0, 0.07, 0.06, CENTRE, GOLD) +
        clip_text("page_lobby", "", "CLASS", "", 0.14, 0.15, 0.16, 0.04, 0.03, LEFT, 0xFF8CA0B4) +
        clip_text("page_lobby", "", "NAME", "", 0.32, 0.15, 0.27, 0.04, 0.03, LEFT, 0xFF8CA0B4) +
        clip_text("page_lobby", "", "LEVEL", "", 0.59, 0.15, 0.09, 0.04, 0.03, LEFT, 0xFF8CA0B4) +
        clip_text("page_lobby", "", "READY", "", 0.68, 0.15, 0.11, 0.04, 0.03, LEFT, 0xFF8CA0B4) +
        row_list("root.lobby_slot_rows", "SlotRow", 0.12, 0.2, 0.07, 8, clip="page_lobby") +
        button("btn_Ready", "Ready", 0.3, 0.8, 0.18, 0.07, "buttonClicked", ["btn_Ready"], clip="page_lobby") +
        button("btn_LeaveLobby", "Leave", 0.52, 0.8, 0.18, 0.07, "buttonClicked", ["btn_LeaveLobby"],
               clip="page_lobby") +
        clip_text("", "root.version_number", "", "", 0.7, 0.95, 0.28, 0.04, 0.03, RIGHT, 0xFF8CA0B4)),
    # A framed panel behind the results' places, names and times, sized to the title, the four teams' rows, the
    # menu and the countdown, so that the finish camera is seen round it; the finish screen, the same movie,
    # shows a small one round its place and time instead.
    "game_results": lambda: (
        clip("results_panel") + clip("finish_panel", visible=False) +
        shape(PLATE, 0.12, 0.06, 0.76, 0.57, thickness=0.004, clip="results_panel") +
        shape(LINE, 0.15, 0.18, 0.7, 0.0, border=GOLD, thickness=0.003, clip="results_panel") +
        shape(PLATE, 0.3, 0.12, 0.4, 0.22, thickness=0.004, clip="finish_panel")),
    "escape_menu": lambda: shape(PLATE, 0.3, 0.2, 0.4, 0.6, thickness=0.004),
    "waiting_for_players": lambda: shape(LINE, 0.2, 0.14, 0.6, 0.0, border=GOLD, thickness=0.003),
}


# The driver's race HUD: lap panel and ranking at the top, the message box under them, the gauges and special
# moves bottom left, the speed dial bottom centre, the team mate's panel on the right. The lap, place, race time
# and alert lines are the HUD code's own fields. Each gauge is a clip with one frame per tenth ("0" to "10"),
# the needle one per twelfth of the dial.
GAUGE_FRAMES = 11
NEEDLE_FRAMES = 13
HEALTH_GREEN, LOW_RED, SHIELD_BLUE, NITRO_PURPLE = 0xFF3CC850, 0xFFE03030, 0xFF8FBCFF, 0xFF9A50E0
DIM = 0xFF8CA0B4


def gauge(name, label, source, y, colour, low=None):
    body = clip_text("", "", label, "", 0.03, y, 0.1, 0.04, 0.03, LEFT, DIM)
    body += shape(RECTANGLE, 0.13, y, 0.2, 0.035, fill=0xFF0C1218)
    body += clip(name, labels=[str(k) for k in range(GAUGE_FRAMES)])
    for k in range(1, GAUGE_FRAMES):
        fill = low if low is not None and k <= 3 else colour
        body += shape(RECTANGLE, 0.13, y, 0.2 * k / 10.0, 0.035, fill=fill, clip=name, frame=k + 1)
    return body + clip_text("", source, "", " %", 0.13, y, 0.195, 0.04, 0.03, RIGHT, WHITE)


def speed_dial():
    import math
    body = shape(PLATE, 0.40, 0.74, 0.2, 0.24, thickness=0.004)
    body += clip("speed_dial") + clip("speed_dial.needle", labels=[str(k) for k in range(NEEDLE_FRAMES)])
    # From 210 degrees (0 km/h) clockwise to -30 degrees (the top of the dial); x is shortened by the 16:9 view.
    pivot_x, pivot_y, length = 0.5, 0.9, 0.12
    for k in range(NEEDLE_FRAMES):
        angle = math.radians(210.0 - 240.0 * k / (NEEDLE_FRAMES - 1))
        dx, dy = length * math.cos(angle) * 9.0 / 16.0, -length * math.sin(angle)
        body += shape(LINE, pivot_x, pivot_y, dx, dy, border=GOLD, thickness=0.006, clip="speed_dial.needle",
                      frame=k + 1)
    body += clip_text("", "root.speed", "", "", 0.40, 0.895, 0.2, 0.06, 0.05, CENTRE, WHITE)
    return body + clip_text("", "", "km/h", "", 0.40, 0.945, 0.2, 0.03, 0.025, CENTRE, DIM)


# The damage ring: one clip per sector of the hit direction, as many as the gameplay setting
# "damage_indicator_segments" gives, each with a frame per tenth of its intensity ("0" dark to "10"). Sector i is
# drawn where the HUD's own sprite would stand: on the ellipse a third of the view wide and high around the centre,
# at (count - i) sectors clockwise from the top, as an arc of short lines.
DAMAGE_SECTORS = 8
DAMAGE_RED = 0xE03020
ARC_LINES = 4


def damage_ring():
    import math
    body = clip("damage_ring") + frame_call("root.damage_display", "damage_ring.sector")
    width = 360.0 / DAMAGE_SECTORS
    for i in range(DAMAGE_SECTORS):
        sector = "damage_ring.sector%d" % i
        body += clip(sector, labels=[str(k) for k in range(GAUGE_FRAMES)])
        centre = (DAMAGE_SECTORS - i) * width
        # Three quarters of the sector's width, so that neighbours stay apart.
        angles = [math.radians(centre + width * 0.75 * (j / ARC_LINES - 0.5)) for j in range(ARC_LINES + 1)]
        points = [(0.5 + 0.33 * math.sin(a), 0.5 - 0.33 * math.cos(a)) for a in angles]
        for k in range(1, GAUGE_FRAMES):
            colour = (round(255 * k / 10.0) << 24) | DAMAGE_RED
            for (x0, y0), (x1, y1) in zip(points, points[1:]):
                body += shape(LINE, x0, y0, x1 - x0, y1 - y0, border=colour, thickness=0.02, clip=sector, frame=k + 1)
    return body


def driver_hud():
    body = shape(PLATE, 0.02, 0.02, 0.3, 0.19, thickness=0.003)
    body += clip("lap_info") + clip("team_ranking") + clip("team_info") + clip("team_info.comrade_information")
    body += clip_text("team_ranking", "team_ranking.lap_time", "LAP TIME ", "", 0.03, 0.165, 0.28, 0.04, 0.032,
                      LEFT, DIM)
    body += shape(PLATE, 0.70, 0.11, 0.28, 0.23, thickness=0.003)
    body += clip_text("team_ranking", "", "RANKING", "", 0.71, 0.12, 0.26, 0.04, 0.03, LEFT, GOLD)
    body += clip_text("team_ranking", "root.ranking_rows", "", "", 0.71, 0.165, 0.26, 0.17, 0.032, LEFT, WHITE,
                      rows=True)
    body += clip("message_box", visible=False)
    body += shape(PLATE, 0.3, 0.22, 0.4, 0.08, fill=0xE0182430, border=GOLD, thickness=0.003, clip="message_box")
    body += clip_text("message_box", "root.message_box.text", "", "", 0.3, 0.235, 0.4, 0.06, 0.045, CENTRE, GOLD)
    body += shape(PLATE, 0.02, 0.7, 0.34, 0.28, thickness=0.003)
    body += gauge("health_bar", "HEALTH", "root.health", 0.72, HEALTH_GREEN, low=LOW_RED)
    body += gauge("shield_bar", "SHIELD", "root.shield_health", 0.78, SHIELD_BLUE)
    body += gauge("nitro_bar", "NITRO", "root.nitro", 0.84, NITRO_PURPLE)
    body += clip_text("", "root.num_angel_fire", "ANGEL ", "", 0.03, 0.91, 0.1, 0.04, 0.03, LEFT, WHITE)
    body += clip_text("", "root.num_plasma_shield", "PLASMA ", "", 0.13, 0.91, 0.11, 0.04, 0.03, LEFT, WHITE)
    body += clip_text("", "root.barrel_roll_text", "ROLL ", "", 0.24, 0.91, 0.12, 0.04, 0.03, LEFT, WHITE)
    body += speed_dial()
    body += shape(PLATE, 0.70, 0.36, 0.28, 0.21, thickness=0.003, clip="team_info")
    body += clip_text("team_info", "", "SHOOTER", "", 0.71, 0.37, 0.26, 0.04, 0.03, LEFT, GOLD)
    for i, (member, label) in enumerate([("missile_ammo", "ROCKETS "), ("burst_ammo", "BURST "),
                                         ("sniper_ammo", "SNIPER "), ("kill_count", "KILLS ")]):
        body += clip_text("team_info.comrade_information", "team_info.comrade_information." + member, label, "",
                          0.71, 0.41 + 0.04 * i, 0.26, 0.04, 0.03, LEFT, WHITE)
    # Over the panels, so that a hit from the side is seen across the team mate's panel.
    return body + damage_ring()


CONTENT["hud_driver"] = driver_hud


# The shooter's race HUD: a crosshair in the middle with the lock progress under it, the weapon with its
# ammunition, reload, overheating, zoom and hover energy bottom left, and the panels it shares with the driver's.
# The lock frame is a clip round the sight: frame "0" shows nothing, "1" a red square while a target is locked.
# The reload bar under its line is a gauge clip like the driver's, one frame per tenth ("0" to "10"); the
# overheat bar beside it, under the heat's line, is another.
LOCK_FRAME = (0.465, 0.44, 0.07, 0.115)
RELOAD_BAR = (0.03, 0.875, 0.15, 0.02)
OVERHEAT_BAR = (0.20, 0.875, 0.15, 0.02)
HEAT_ORANGE = 0xFFFF7A1E


def lock_frame():
    x, y, width, height = LOCK_FRAME
    body = clip("lock_frame", labels=["0", "1"])
    for x0, y0, dx, dy in [(x, y, width, 0.0), (x, y + height, width, 0.0), (x, y, 0.0, height),
                           (x + width, y, 0.0, height)]:
        body += shape(LINE, x0, y0, dx, dy, border=LOW_RED, thickness=0.006, clip="lock_frame", frame=2)
    return body


def bar(name, place, colour):
    x, y, width, height = place
    body = shape(RECTANGLE, x, y, width, height, fill=0xFF0C1218)
    body += clip(name, labels=[str(k) for k in range(GAUGE_FRAMES)])
    for k in range(1, GAUGE_FRAMES):
        body += shape(RECTANGLE, x, y, width * k / 10.0, height, fill=colour, clip=name, frame=k + 1)
    return body


def reload_bar():
    return bar("reload_bar", RELOAD_BAR, GOLD)


def overheat_bar():
    return bar("overheat_bar", OVERHEAT_BAR, HEAT_ORANGE)


def shooter_hud():
    body = shape(LINE, 0.47, 0.5, 0.025, 0.0, border=WHITE, thickness=0.003)
    body += shape(LINE, 0.505, 0.5, 0.025, 0.0, border=WHITE, thickness=0.003)
    body += shape(LINE, 0.5, 0.45, 0.0, 0.04, border=WHITE, thickness=0.003)
    body += shape(LINE, 0.5, 0.51, 0.0, 0.04, border=WHITE, thickness=0.003)
    body += lock_frame()
    body += clip_text("", "root.locking_progress", "LOCK ", " %", 0.4, 0.57, 0.2, 0.04, 0.03, CENTRE, LOW_RED)
    body += clip("lap_info") + clip("team_ranking") + clip("team_info") + clip("team_info.comrade_information")
    body += shape(PLATE, 0.02, 0.7, 0.34, 0.28, thickness=0.003)
    # The weapon's name, as the script draws it from the weapon's number, on a row of its own: the longest
    # ("WEAPON ROCKETS III") is wider than a column.
    body += clip_text("", "root.current_weapon_name", "WEAPON ", "", 0.03, 0.715, 0.32, 0.05, 0.031, LEFT, WHITE)
    for i, (source, label, suffix) in enumerate([
            ("root.current_weapon_ammo_text", "AMMO ", ""), ("root.zoom", "ZOOM ", "x"),
            ("root.reload", "RELOAD ", " %"), ("root.cooldown", "HEAT ", " %"), ("root.hover_energy", "HOVER ", " %")]):
        # Small enough for a heat to two places ("HEAT 99.90 %") to keep clear of the reload beside it.
        body += clip_text("", source, label, suffix, 0.03 + 0.17 * (i % 2), 0.77 + 0.06 * (i // 2) + 0.02 * (i // 4),
                          0.16, 0.05, 0.031, LEFT, WHITE)
    body += reload_bar() + overheat_bar()
    body += clip_text("team_ranking", "team_ranking.lap_time", "RACE ", "", 0.03, 0.03, 0.28, 0.04, 0.035, LEFT, GOLD)
    body += shape(PLATE, 0.70, 0.36, 0.28, 0.21, thickness=0.003, clip="team_info")
    body += clip_text("team_info", "", "DRIVER", "", 0.71, 0.37, 0.26, 0.04, 0.03, LEFT, GOLD)
    for i, (member, label) in enumerate([("health_bar_value", "HEALTH "), ("nitro_bar_value", "NITRO "),
                                         ("shield_bar_value", "SHIELD ")]):
        body += clip_text("team_info.comrade_information", "team_info.comrade_information." + member, label, " %",
                          0.71, 0.41 + 0.04 * i, 0.26, 0.04, 0.03, LEFT, WHITE)
    # The same ring as the driver's, round the sight and over the panels.
    return body + damage_ring()


CONTENT["hud_shooter"] = shooter_hud


# The spectator's HUD: whom the spectator watches at the top, the team list with the places on the right, the
# watched team's lap counter and times top left, the message box and the race-end countdown under the middle.
def spectator_hud():
    body = clip("team_ranking") + clip("lap_info")
    body += shape(PLATE, 0.34, 0.02, 0.32, 0.07, thickness=0.003)
    body += clip_text("", "root.spectator_target_text", "", "", 0.34, 0.032, 0.32, 0.05, 0.04, CENTRE, GOLD)
    body += shape(PLATE, 0.02, 0.02, 0.28, 0.2, thickness=0.003)
    body += clip_text("lap_info", "root.lap_text", "", "", 0.03, 0.03, 0.26, 0.05, 0.045, LEFT, WHITE)
    for i, (member, label) in enumerate([("lap_time", "TIME "), ("last_lap_time", "LAST LAP "),
                                         ("time_diff_to_lead", "TO LEAD ")]):
        body += clip_text("lap_info", "lap_info." + member, label, "", 0.03, 0.09 + 0.04 * i, 0.26, 0.04, 0.032,
                          LEFT, DIM)
    body += shape(PLATE, 0.70, 0.02, 0.28, 0.22, thickness=0.003)
    body += clip_text("team_ranking", "", "TEAMS", "", 0.71, 0.03, 0.26, 0.04, 0.03, LEFT, GOLD)
    body += clip_text("team_ranking", "root.team_rows", "", "", 0.71, 0.075, 0.26, 0.16, 0.032, LEFT, WHITE,
                      rows=True)
    body += clip("message_box", visible=False)
    body += shape(PLATE, 0.3, 0.22, 0.4, 0.08, fill=0xE0182430, border=GOLD, thickness=0.003, clip="message_box")
    body += clip_text("message_box", "root.message_box.text", "", "", 0.3, 0.235, 0.4, 0.06, 0.045, CENTRE, GOLD)
    return body + clip_text("", "root.race_end_text", "", "", 0.0, 0.32, 1.0, 0.06, 0.05, CENTRE, LOW_RED)


CONTENT["hud_spectator"] = spectator_hud


# The turret map: a title, the level's map picture (imported, the player places it) with its icons, the chosen
# turret under the title and the keys that move and confirm the choice.
def map_screen():
    return (
        shape(PLATE, 0.3, 0.04, 0.4, 0.16, fill=0xE0182430, thickness=0.003) +
        clip_text("", "", "TURRET MAP", "", 0.3, 0.05, 0.4, 0.06, 0.05, CENTRE, GOLD) +
        clip_text("", "root.map_selection_text", "", "", 0.3, 0.12, 0.4, 0.05, 0.04, CENTRE, WHITE) +
        clip_text("", "", "LEFT / RIGHT choose   FIRE take over", "", 0.0, 0.92, 0.7, 0.04, 0.03, CENTRE, DIM))


CONTENT["map_screen"] = map_screen


def health_bar_overlay():
    """The label template that "root.create_label" copies once per player: the red pop-up of recent damage on
    top, the name over a health bar under it and the distance beside the bar. A copy is placed by its top left
    corner; its fields read the copy's own variables. The health bar has a frame per tenth, "0" to "10"."""
    return (
        clip("label", template=True) + clip("label.health", labels=[str(k) for k in range(GAUGE_FRAMES)]) +
        clip("label.popup", visible=False) +
        clip_text("label.popup", "label.popup.text", "", "", 0.0, 0.0, 0.12, 0.03, 0.028, CENTRE, 0xFFCB4B3C) +
        shape(PLATE, 0.0, 0.035, 0.12, 0.05, fill=0xC0182430, border=0xFF5A7A96, thickness=0.002, clip="label") +
        clip_text("label", "label.name", "", "", 0.0, 0.037, 0.12, 0.025, 0.022, CENTRE, WHITE) +
        shape(RECTANGLE, 0.01, 0.064, 0.1, 0.012, fill=0xFF401818, clip="label") +
        b"".join(shape(RECTANGLE, 0.01, 0.064, 0.01 * k, 0.012, fill=HEALTH_GREEN if k > 3 else LOW_RED,
                       clip="label.health", frame=k + 1) for k in range(1, GAUGE_FRAMES)) +
        clip_text("label", "label.distance", "", " m", 0.125, 0.058, 0.06, 0.022, 0.02, LEFT, 0xFFC8D2DC))


CONTENT["health_bar_overlay"] = health_bar_overlay


def movie(name, compressed=False):
    body = CONTENT[name]() if name in CONTENT else b""
    body += b"".join(text_field(*field) for field in FIELDS.get(name, []))
    body += b"".join(image(*entry) for entry in IMAGES.get(name, []))
    if name in IMPORTS:
        body += imports(*IMPORTS[name])
    if body:
        body += struct.pack("<H", 0)
    if compressed:
        return b"CWS" + struct.pack("<BI", VERSION, 8 + len(body)) + zlib.compress(body, 9)
    return b"FWS" + struct.pack("<BI", VERSION, 8 + len(body)) + body


def main(argv):
    compressed = "--compressed" in argv
    argv = [a for a in argv if a != "--compressed"]
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    for sub, names in (("hud", MOVIES), ("movies", FLIGHT_MOVIES)):
        folder = os.path.join(argv[1], sub)
        os.makedirs(folder, exist_ok=True)
        for name in names:
            with open(os.path.join(folder, name + ".swf"), "wb") as out:
                out.write(movie(name, compressed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
