#pragma once

// CatalogueRing: a catalogue star of a solved field as the picture view rings it.

// A catalogue star projected onto the picture, in the program's pixels
// (pixel centres at whole numbers); matched: the solver paired it with a
// star of the picture.
struct CatalogueRing
{
    double x = 0;
    double y = 0;
    bool matched = false;

    bool operator==(const CatalogueRing &) const = default;
};
