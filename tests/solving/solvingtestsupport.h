#pragma once

// What the solving tests share: a rendered field as PictureSamples, and
// whether any process of a group is still alive.

#include "imageio/deep/picturesamples.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A 16-bit grey picture held in memory.
class FieldSamples : public imagedecode::PictureSamples
{
public:
    FieldSamples(int width, int height, std::vector<uint16_t> values)
        : PictureSamples(width, height, 1, 65535)
        , m_values(std::move(values))
    { }

protected:
    double sampleAt(int x, int y, int) const override { return m_values[std::size_t(y) * width() + x]; }

private:
    std::vector<uint16_t> m_values;
};

// True while a process of the group lives (zombies count as gone).
inline bool groupHasLiveProcess(long long group)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        std::ifstream stat(("/proc/" + entry + "/stat").toStdString());
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        long long parent = 0, processGroup = 0;
        rest >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}
