#!/usr/bin/env python3
"""Pixel checks of the two-client room scenario, on screen grabs.

  room_pixels.py teammate GRAB SHOT PX PY TOP SLOT=l,t,r,b ...
      The teammate's cells on the panel at screen PX, PY (logical units = pixels)
      in the row whose top is TOP: each must show the cell l,t,r,b of SHOT as it
      travels through the room (the centred square, 64 x 64 nearest samples,
      RGB565), and look more like its own slot than like any other.
  room_pixels.py cue GRAB L T R B
      A pulsing cue frame on the screen: the ring just inside L,T,R,B is the
      candidate colour family (55, b, 90) on most of its length.
"""
import subprocess
import sys


def load(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = (int(v) for v in size.split()[:2])
    raw = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return w, h, raw


def pixel(img, x, y):
    w, _, raw = img
    i = 3 * (y * w + x)
    return raw[i], raw[i + 1], raw[i + 2]


def travelled(img, l, t, r, b):
    """The 64 x 64 picture a teammate decodes from cell l,t,r,b."""
    w, h = r - l, b - t
    side = min(w, h)
    x0, y0 = (w - side) // 2, (h - side) // 2
    out = []
    for i in range(64):
        y = min(max(y0 + side * (2 * i + 1) // 128, 0), h - 1)
        row = []
        for j in range(64):
            x = min(max(x0 + side * (2 * j + 1) // 128, 0), w - 1)
            red, green, blue = pixel(img, l + x, t + y)
            row.append(((red >> 3) * 255 // 31, (green >> 2) * 255 // 63, (blue >> 3) * 255 // 31))
        out.append(row)
    return out


def blocks(get, size, n=8):
    """Mean colours of n x n blocks over a size x size picture."""
    out = []
    step = size / n
    for by in range(n):
        for bx in range(n):
            acc = [0, 0, 0]
            count = 0
            for y in range(int(by * step) + 1, int((by + 1) * step) - 1):
                for x in range(int(bx * step) + 1, int((bx + 1) * step) - 1):
                    p = get(x, y)
                    for c in range(3):
                        acc[c] += p[c]
                    count += 1
            out.append(tuple(a / count for a in acc))
    return out


def distance(a, b):
    return sum(abs(p[c] - q[c]) for p, q in zip(a, b) for c in range(3)) / (3 * len(a))


def teammate(args):
    grab, shot = load(args[0]), load(args[1])
    px, py, top = int(args[2]), int(args[3]), int(args[4])
    expected, shown = {}, {}
    for spec in args[5:]:
        slot, rect = spec.split("=")
        slot = int(slot)
        l, t, r, b = (int(v) for v in rect.split(","))
        picture = travelled(shot, l, t, r, b)
        expected[slot] = blocks(lambda x, y: picture[y][x], 64)
        cx = px + 714 + 70 * (slot % 4)
        cy = py + top + 102 + 68 * (slot // 4)
        # The 62 x 62 inside of the framed 64 x 64 cell.
        shown[slot] = blocks(lambda x, y: pixel(grab, cx + 1 + x * 62 // 64, cy + 1 + y * 62 // 64), 64)
    bad = []
    for slot in expected:
        own = distance(shown[slot], expected[slot])
        if own > 12:
            bad.append(f"slot {slot}: differs from its cell by {own:.1f} per channel")
        for other in expected:
            if other != slot and distance(shown[slot], expected[other]) <= own:
                bad.append(f"slot {slot} looks as much like slot {other}")
        print(f"slot {slot}: mean block difference {own:.2f}")
    for line in bad:
        print("FAIL:", line, file=sys.stderr)
    return 1 if bad else 0


def cue(args):
    grab = load(args[0])
    l, t, r, b = (int(v) for v in args[1:5])
    ring = [(x, t + 2) for x in range(l + 4, r - 4)] + [(x, b - 3) for x in range(l + 4, r - 4)]
    ring += [(l + 2, y) for y in range(t + 4, b - 4)] + [(r - 3, y) for y in range(t + 4, b - 4)]
    hits = sum(1 for x, y in ring if abs(pixel(grab, x, y)[0] - 55) <= 12 and abs(pixel(grab, x, y)[2] - 90) <= 12
               and pixel(grab, x, y)[1] >= 130)
    print(f"cue ring: {hits} of {len(ring)} pixels in the candidate colours")
    return 0 if hits >= 0.8 * len(ring) else 1


if __name__ == "__main__":
    sys.exit({"teammate": teammate, "cue": cue}[sys.argv[1]](sys.argv[2:]))
