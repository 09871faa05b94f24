// parseOptions: the command line of sidereon-cli's solve and measure commands.
#pragma once

#include "cli/solvejob.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

struct CliOptions
{
    bool help = false;
    bool version = false;
    QString command; // "solve" or "measure"
    QStringList files;
    // The solving options, without the picture's path.
    SolveRequest request;
    int jobs = 1;
    bool json = false;
    // measure: the pixels asked about, and whether stars there are centred.
    std::vector<QPointF> positions;
    bool centroid = true;
};

// Reads the arguments after the program's name. False with the reason in
// `error` for an unknown option, a missing or malformed value, a missing
// command or file.
bool parseOptions(const QStringList &arguments, CliOptions &options, QString &error);

// "X,Y" as two finite numbers.
bool parsePixel(const QString &text, QPointF &pixel);
