#!/usr/bin/env python3
"""Pixel checks of a screen grab against the screenshot the fake game shows.

  live_pixels.py cells GRAB SHOT PANEL_LEFT PANEL_TOP SLOT=L,T,R,B ...
      The panel's candidate cell of each SLOT shows the cut-out of that
      screenshot cell: the mean colours of their inner parts agree, and agree
      better with each other than with any other listed cell.
  live_pixels.py cue GRAB SHOT L T R B
      A cue window at that screen rectangle: its frame has a candidate pulse
      colour and the cell inside it still shows the game.
  live_pixels.py game GRAB SHOT L T R B [OX OY]
      That screen rectangle shows the screenshot itself (a frozen picture
      with nothing of ours in it): 98% of the sampled pixels agree. The
      screenshot's origin is at OX,OY on the screen (default 0,0); outside
      the screenshot the game is black.
The game window sits at the screen's origin, so screenshot and screen
coordinates are the same. Exit 1 on a mismatch, with the reason on stderr.
"""
import subprocess
import sys


def load(path):
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True, capture_output=True, text=True)
    w, h = map(int, size.stdout.split())
    raw = subprocess.run(["convert", path + "[0]", "-alpha", "off", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    assert len(raw) == 3 * w * h, path

    def px(x, y):
        at = 3 * (y * w + x)
        return tuple(raw[at:at + 3])

    return w, h, px


def mean(px, left, top, right, bottom):
    total = [0, 0, 0]
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            for c, v in enumerate(px(x, y)):
                total[c] += v
            count += 1
    return tuple(t / count for t in total)


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def inner(left, top, right, bottom):
    """The middle half of a rectangle: away from frames, trims and resampled edges."""
    w, h = right - left, bottom - top
    return left + w // 4, top + h // 4, right - w // 4, bottom - h // 4


def check_cells(grab, shot, panel_left, panel_top, specs):
    _, _, gpx = load(grab)
    _, _, spx = load(shot)
    wanted, shown = {}, {}
    for spec in specs:
        slot, rect = spec.split("=")
        slot = int(slot)
        wanted[slot] = mean(spx, *inner(*map(int, rect.split(","))))
        # The panel's local candidate cells: 64 x 64 at (714 + 70 col, 102 + 68 row).
        left = panel_left + 714 + 70 * (slot % 4)
        top = panel_top + 102 + 68 * (slot // 4)
        shown[slot] = mean(gpx, *inner(left, top, left + 64, top + 64))
    bad = []
    for slot, colour in shown.items():
        d = distance(colour, wanted[slot])
        if d > 24:
            bad.append(f"slot {slot}: panel {fmt(colour)} vs screenshot {fmt(wanted[slot])}")
        for other, theirs in wanted.items():
            if other != slot and distance(colour, theirs) < d:
                bad.append(f"slot {slot}: panel {fmt(colour)} is closer to screenshot cell {other}")
    return bad


def fmt(colour):
    return "(" + ",".join(str(round(c)) for c in colour) + ")"


def check_cue(grab, shot, left, top, right, bottom):
    _, _, gpx = load(grab)
    _, _, spx = load(shot)
    pulse = {255, 227, 199, 171, 143}
    bad = []
    mid_y = (top + bottom) // 2
    mid_x = (left + right) // 2
    # The 3-pixel pen inset by one pixel: look along the first few columns/rows of each edge.
    for name, points in (("left", [(left + i, mid_y) for i in range(6)]),
                         ("right", [(right - 1 - i, mid_y) for i in range(6)]),
                         ("top", [(mid_x, top + i) for i in range(6)]),
                         ("bottom", [(mid_x, bottom - 1 - i) for i in range(6)])):
        colours = [gpx(x, y) for x, y in points]
        if not any(abs(r - 55) <= 2 and abs(b - 90) <= 2 and any(abs(g - p) <= 2 for p in pulse)
                   for r, g, b in colours):
            bad.append(f"cue {name} edge: no pulse colour in {colours}")
    if gpx(mid_x, mid_y) != spx(mid_x, mid_y):
        bad.append(f"cue covers the cell: {gpx(mid_x, mid_y)} vs game {spx(mid_x, mid_y)}")
    return bad


def check_game(grab, shot, left, top, right, bottom, ox=0, oy=0):
    _, _, gpx = load(grab)
    sw, sh, spx = load(shot)

    def game(x, y):
        x, y = x - ox, y - oy
        return spx(x, y) if 0 <= x < sw and 0 <= y < sh else (0, 0, 0)

    points = [(x, y) for y in range(top, bottom, 7) for x in range(left, right, 7)]
    differ = [(x, y) for x, y in points if distance(gpx(x, y), game(x, y)) > 8]
    if len(differ) > 0.02 * len(points):
        x, y = differ[0]
        return [f"{len(differ)} of {len(points)} pixels are not the game's, first at {x},{y}: "
                f"{gpx(x, y)} vs {game(x, y)}"]
    return []


def main():
    kind = sys.argv[1]
    if kind == "cells":
        bad = check_cells(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6:])
    elif kind == "cue":
        bad = check_cue(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:8]))
    elif kind == "game":
        bad = check_game(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:]))
    else:
        sys.exit(f"unknown check {kind}")
    for b in bad:
        print(b, file=sys.stderr)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
