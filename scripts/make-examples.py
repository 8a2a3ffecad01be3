#!/usr/bin/python3
"""Writes the raster example masks of docs/Beispiele/ (the SVG examples there are written by
hand). Run by hand after changing a picture; the files are committed, so building and packaging
need nothing of this. Needs Debian's python3-pil.

    /usr/bin/python3 scripts/make-examples.py [FOLDER]     FOLDER defaults to docs/Beispiele
"""
import math
import os
import sys

from PIL import Image

WIDTH, HEIGHT = 960, 540


def smoothstep(edge0, edge1, x):
    t = min(max((x - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def alpha_picture(coverage):
    """Black pixels whose alpha is coverage(x, y) in 0..1: a mask taken from transparency."""
    picture = Image.new("RGBA", (WIDTH, HEIGHT))
    picture.putdata([(0, 0, 0, round(255 * coverage(x + 0.5, y + 0.5)))
                     for y in range(HEIGHT) for x in range(WIDTH)])
    return picture


def soft_ellipse(x, y):
    # A vignette: full inside an ellipse, fading to nothing over a wide band.
    dx = (x - WIDTH / 2) / (WIDTH * 0.42)
    dy = (y - HEIGHT / 2) / (HEIGHT * 0.42)
    return 1.0 - smoothstep(0.7, 1.15, math.hypot(dx, dy))


def diagonal_fade(x, y):
    # Opaque in the lower left corner, clear in the upper right.
    t = (x / WIDTH + (HEIGHT - y) / HEIGHT) / 2.0
    return 1.0 - smoothstep(0.25, 0.75, t)


BLOBS = [(0.22, 0.35, 0.16), (0.55, 0.62, 0.22), (0.82, 0.30, 0.12), (0.40, 0.80, 0.10)]


def soft_blobs(x, y):
    # A few soft round spots, as a paint program's airbrush leaves them.
    value = 0.0
    for cx, cy, r in BLOBS:
        d = math.hypot(x / HEIGHT - cx * WIDTH / HEIGHT, y / HEIGHT - cy) / r
        value = max(value, 1.0 - smoothstep(0.55, 1.0, d))
    return value


def brightness_circles():
    """Dark soft circles on white, no transparency: a mask taken from brightness."""
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    def grey(x, y):
        dark = 0.0
        for i in range(5):
            cx = WIDTH * (0.14 + 0.18 * i)
            cy = HEIGHT * (0.5 + 0.22 * math.sin(i * 1.3))
            d = math.hypot(x - cx, y - cy) / (HEIGHT * 0.14)
            dark = max(dark, 1.0 - smoothstep(0.6, 1.0, d))
        return round(255 * (1.0 - dark))
    picture.putdata([(g, g, g) for g in (grey(x + 0.5, y + 0.5)
                                         for y in range(HEIGHT) for x in range(WIDTH))])
    return picture


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "docs", "Beispiele")
    os.makedirs(folder, exist_ok=True)
    # PNGs at the default compression of a zlib-based encoder, as paint programs write them.
    alpha_picture(soft_ellipse).save(os.path.join(folder, "vignette-weich.png"))
    alpha_picture(diagonal_fade).save(os.path.join(folder, "verlauf-diagonal.png"))
    alpha_picture(soft_blobs).save(os.path.join(folder, "flecken-weich.png"))
    brightness_circles().save(os.path.join(folder, "helligkeit-kreise.jpg"), quality=90)


if __name__ == "__main__":
    main()
