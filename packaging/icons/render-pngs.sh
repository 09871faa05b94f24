#!/bin/sh
# Renders the fixed-size icons from the SVG. The PNGs are committed so that
# building needs no SVG renderer; run this again after editing the SVG
# (needs rsvg-convert, Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")/hicolor"
svg=scalable/apps/io.github.sidereon.Sidereon.svg
for n in 16 32 48 64 128 256; do
  mkdir -p "${n}x${n}/apps"
  rsvg-convert -w "$n" -h "$n" -o "${n}x${n}/apps/io.github.sidereon.Sidereon.png" "$svg"
done
