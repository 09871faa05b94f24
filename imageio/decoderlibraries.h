#pragma once

#include <QList>
#include <QString>

// The libraries the picture readers run on, with the versions this program
// was built against, e.g. {"libjpeg-turbo", "2.1.5"}; for the About box.
struct DecoderLibrary
{
    QString name;
    QString version;
};

QList<DecoderLibrary> decoderLibraries();
