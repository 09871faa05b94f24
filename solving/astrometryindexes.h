// Where astrometry.net looks for its index files, read from its config file, and whether any is there.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The config file solve-field reads when given none, and the folder it
// searches when the config names none (Debian's).
inline constexpr char kAstrometryConfigPath[] = "/etc/astrometry.cfg";
inline constexpr char kAstrometryIndexFolder[] = "/usr/share/astrometry";

// The folders the config file's add_path lines name (relative ones taken
// from the config's folder), in order; `defaultFolder` when it names none
// or cannot be read, as the solver's engine does. A fifo, a device or a
// file over 1 MiB is not read.
QStringList astrometryIndexFolders(const QString &configPath, const QString &defaultFolder);

// The index files (index-*.fits, also compressed as .fits.fz) in those
// folders and the ones the config names with `index` lines, as paths; empty
// when a solve cannot succeed.
QStringList astrometryIndexFiles(const QString &configPath, const QString &defaultFolder);

// Which index files a solver config names, and how the solver takes them.
struct SolverIndexChoice
{
    // One after another widest quads first, not finest first.
    bool widestFirst = false;
    // All at once (the solver's `inparallel`): each of the field's quads
    // is looked up in every file before the next quad is made, so a field
    // solves at its first good quad whatever its width. One after another,
    // the files whose quads are a little smaller than the field's own take
    // most of the time: finest first a 10° or 20° field took 0.8 to 0.9 s
    // of the solver's processor time, all at once 0.05 to 0.12 s. A 1°
    // field's quads meet more false matches among all the files at once
    // (0.3 s, 0.04 s finest first).
    bool atOnce = false;
    // Only the files whose largest quads are at most this wide, radians (0:
    // every file); a file whose quad sizes cannot be read is left out.
    double largestQuad = 0;
};

// The config file to hand the solver: the settings of the config at
// configPath but its index search and `inparallel`, and one `index` line
// for each file astrometryIndexFiles finds there, by its absolute path. The
// solver then searches exactly the files found here: it takes a relative
// add_path from its working folder, and without one it has no folder to
// search. One after another the solver tries them in this order, of a
// series the finest quads first (its own search takes a folder's files
// the other way round): a 1° or 2° field then solves blind in 0.2 s
// instead of 2 to 4 s. A file whose path no config line can hold (a line
// break in it) is left out.
QByteArray astrometrySolverConfig(const QString &configPath, const QString &defaultFolder,
                                  const SolverIndexChoice &choice = {});

// The quad sizes the index files hold, radians (their SCALE_L and SCALE_U):
// a field narrower than the smallest can hold no quad of them, and one
// whose smallest quads the solver looks at are wider than the largest
// finds none. Zero when no file tells.
struct IndexQuadSizes
{
    double smallest = 0;
    double largest = 0;
};
IndexQuadSizes astrometryIndexQuadSizes(const QStringList &indexFiles);
IndexQuadSizes astrometryIndexQuadSizes(const QString &indexFile);
