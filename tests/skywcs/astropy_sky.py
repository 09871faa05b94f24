# Reads a .wcs file with astropy and prints the sky of FITS pixels: one
# "x y" pair per line of the pixel file in, one "ra dec" pair (degrees) out.
import sys
import warnings

from astropy.io import fits
from astropy.wcs import WCS

warnings.simplefilter("ignore")
header = fits.getheader(sys.argv[1])
wcs = WCS(header)
with open(sys.argv[2]) as pixels:
    for line in pixels:
        x, y = (float(v) for v in line.split())
        ra, dec = wcs.all_pix2world(x, y, 1)
        print(repr(float(ra)), repr(float(dec)))
