#!/usr/bin/env python3
"""Turns a run folder made by prepare_run_folder.sh into one whose race sounds without the human player's body
and seat sounds: the sounds that log their starts (the car's contacts, rolling, sparks, scrapes and plasma shield,
the turret seat's hover, rail, weapon switch and lock) are left out of the human section of the behaviour files.
Everything else (the engines, the other players' sounds, the race) is as before, so the mix of this folder's race
taken from the full race's mix leaves the human player's body and seat sounds alone.

Only the run folder changes: its sound folder becomes a folder of links into the media, its behaviour folder one
of links but for the two behaviour files, which are changed copies.

Usage: without_human_sounds.py <run folder>
"""
import os
import re
import sys

# The behaviour ids whose sounds log their starts: on-contact, on-ground, impact sparks, chassis on ground,
# plasma shield; the turret seat's rail, hover, weapon transform and missile lock.
LOGGED_IDS = {"6", "7", "27", "32", "35", "23", "25", "26", "29"}
FILES = ("default_vehicle_sound.xml", "turret_sound.xml")
HUMAN = re.compile(r"(<HUMAN>)(.*?)(</HUMAN>)", re.S)
EVENT = re.compile(r"[ \t]*<SOUNDEVENT\b.*?</SOUNDEVENT>[ \t]*\n?", re.S)
BEHAVIOUR_ID = re.compile(r"<SOUNDBEHAVIOR\b[^>]*\bid=\"([^\"]*)\"")


def without_logged_human_events(text):
    """The behaviour file's text with the human section's logged sound events taken out, and how many went."""
    removed = 0

    def keep(event):
        nonlocal removed
        found = BEHAVIOUR_ID.search(event.group(0))
        if found and found.group(1) in LOGGED_IDS:
            removed += 1
            return ""
        return event.group(0)

    def section(match):
        return match.group(1) + EVENT.sub(keep, match.group(2)) + match.group(3)

    return HUMAN.sub(section, text, count=1), removed


def relink(folder):
    """Replaces a link to a media folder by a real folder of links to its entries; returns the media folder."""
    target = os.path.realpath(folder)
    os.remove(folder)
    os.mkdir(folder)
    for name in sorted(os.listdir(target)):
        os.symlink(os.path.join(target, name), os.path.join(folder, name))
    return target


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    media = os.path.join(argv[1], "Tarvisk", "media")
    sound = os.path.join(media, "sound")
    if not os.path.islink(sound):
        print("%s is not a run folder's link to the media's sound folder" % sound)
        return 2
    relink(sound)
    behaviour = os.path.join(sound, "behavior")
    source = relink(behaviour)
    total = 0
    for name in FILES:
        path = os.path.join(behaviour, name)
        with open(os.path.join(source, name), encoding="utf-8") as f:
            text, removed = without_logged_human_events(f.read())
        # The link goes first: writing through it would change the media.
        os.remove(path)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        total += removed
    if total == 0:
        print("no human sound event was taken out of the behaviour files")
        return 1
    print("%d human sound events taken out of the behaviour files" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
