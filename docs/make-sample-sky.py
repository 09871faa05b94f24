#!/usr/bin/env python3
"""Writes a synthetic star field (1000 x 800, grey) as a binary PGM on stdout.

The three bright stars sit at the pixels of the reference stars used in the
program's worked example: (100, 120), (880, 200) and (450, 720).
Turn it into the sample JPEG with ImageMagick:
    python3 make-sample-sky.py | convert pgm:- -quality 90 sample-sky.jpg
"""
import math
import random
import sys

WIDTH, HEIGHT = 1000, 800
random.seed(1995)
sky = [[6.0 + random.random() * 6.0 for _ in range(WIDTH)] for _ in range(HEIGHT)]


def star(cx, cy, peak, sigma):
    reach = int(sigma * 4) + 1
    for y in range(max(0, int(cy) - reach), min(HEIGHT, int(cy) + reach + 1)):
        row = sky[y]
        for x in range(max(0, int(cx) - reach), min(WIDTH, int(cx) + reach + 1)):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            row[x] += peak * math.exp(-d2 / (2 * sigma * sigma))


for _ in range(900):
    star(random.uniform(0, WIDTH), random.uniform(0, HEIGHT),
         random.uniform(20, 140) * random.random() ** 2 + 15, random.uniform(0.6, 1.3))
for cx, cy in ((100, 120), (880, 200), (450, 720)):
    star(cx, cy, 255, 2.2)

out = sys.stdout.buffer
out.write(b"P5 %d %d 255\n" % (WIDTH, HEIGHT))
for row in sky:
    out.write(bytes(min(255, int(v)) for v in row))
