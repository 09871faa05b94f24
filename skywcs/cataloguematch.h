#pragma once

// CatalogueMatch: a star of the picture paired with its catalogue position.

// One star found on the picture and the catalogue star it was matched to.
// Picture position in the program's pixels (x right, y down, pixel centres
// at whole numbers); sky position in radians (right ascension in [0, 2π)).
struct CatalogueMatch
{
    double x = 0;
    double y = 0;
    double ra = 0;
    double dec = 0;
};
