#pragma once

// What the solving tests share: a rendered field as PictureSamples,
// whether any process of a group is still alive, the files a solution
// leaves for the fake solver that solves, and index files as far as a
// solve reads them.

#include "imageio/deep/picturesamples.h"
#include "solving/solveresult.h"

#include <fitsio.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// An index file of the solver's kind as far as a solve reads it: the quad
// sizes in its primary header, radians. False when it cannot be written.
inline bool writeIndexFile(const QString &path, double smallestQuad, double largestQuad)
{
    fitsfile *file = nullptr;
    int status = 0;
    const QByteArray target = "!" + QFile::encodeName(path);
    fits_create_file(&file, target.constData(), &status);
    fits_create_img(file, BYTE_IMG, 0, nullptr, &status);
    fits_update_key(file, TDOUBLE, "SCALE_L", &smallestQuad, nullptr, &status);
    fits_update_key(file, TDOUBLE, "SCALE_U", &largestQuad, nullptr, &status);
    int closeStatus = 0;
    fits_close_file(file, &closeStatus);
    return status == 0 && closeStatus == 0;
}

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

// Writes field.wcs (a primary header of the given 80-character cards,
// without SIMPLE, BITPIX, NAXIS, EXTEND and END), field.corr (the matches,
// FITS pixels), field.rdls (the index stars) and field.solved into folder,
// for fakes/solution.sh ($FAKE_SOLUTION_FILES). True when all were written.
inline bool writeSolutionFiles(const QString &folder, const std::string &wcsCards,
                               const std::vector<CatalogueMatch> &matches,
                               const std::vector<IndexStar> &indexStars)
{
    const auto path = [&](const char *name) {
        return ("!" + folder + QLatin1Char('/') + QLatin1String(name)).toStdString();
    };
    constexpr double degrees = 180 / 3.14159265358979323846;
    int status = 0;
    fitsfile *file = nullptr;
    fits_create_file(&file, path("field.wcs").c_str(), &status);
    fits_create_img(file, BYTE_IMG, 0, nullptr, &status);
    for (std::size_t at = 0; at + 80 <= wcsCards.size(); at += 80) {
        const std::string card = wcsCards.substr(at, 80);
        const std::string keyword = card.substr(0, 8);
        if (keyword.rfind("SIMPLE", 0) == 0 || keyword.rfind("BITPIX", 0) == 0
            || keyword.rfind("NAXIS", 0) == 0 || keyword.rfind("EXTEND", 0) == 0
            || keyword.rfind("END ", 0) == 0)
            continue;
        fits_write_record(file, card.c_str(), &status);
    }
    fits_close_file(file, &status);

    const auto table = [&](const char *name, std::vector<const char *> columns,
                           const std::vector<std::vector<double>> &values) {
        fitsfile *out = nullptr;
        std::vector<char *> names, forms;
        for (const char *column : columns) {
            names.push_back(const_cast<char *>(column));
            forms.push_back(const_cast<char *>("1D"));
        }
        fits_create_file(&out, path(name).c_str(), &status);
        fits_create_tbl(out, BINARY_TBL, 0, int(columns.size()), names.data(), forms.data(), nullptr, nullptr,
                        &status);
        for (std::size_t c = 0; c < values.size(); ++c)
            if (!values[c].empty())
                fits_write_col(out, TDOUBLE, int(c + 1), 1, 1, long(values[c].size()),
                               const_cast<double *>(values[c].data()), &status);
        fits_close_file(out, &status);
    };
    std::vector<std::vector<double>> corr(4), rdls(2);
    for (const CatalogueMatch &match : matches) {
        corr[0].push_back(match.x + 1);
        corr[1].push_back(match.y + 1);
        corr[2].push_back(match.ra * degrees);
        corr[3].push_back(match.dec * degrees);
    }
    // The magnitudes as query-starkd -T writes the index's tag-along
    // columns, where any star has one.
    const bool magnitudes = std::any_of(indexStars.begin(), indexStars.end(), [](const IndexStar &star) {
        return std::isfinite(star.visualMagnitude);
    });
    if (magnitudes)
        rdls.resize(4);
    for (const IndexStar &star : indexStars) {
        rdls[0].push_back(star.ra * degrees);
        rdls[1].push_back(star.dec * degrees);
        if (magnitudes) {
            rdls[2].push_back(star.visualMagnitude);
            rdls[3].push_back(star.blueMagnitude);
        }
    }
    table("field.corr", {"field_x", "field_y", "index_ra", "index_dec"}, corr);
    if (magnitudes)
        table("field.rdls", {"RA", "DEC", "MAG_VT", "MAG_BT"}, rdls);
    else
        table("field.rdls", {"RA", "DEC"}, rdls);
    std::ofstream(QString(folder + QStringLiteral("/field.solved")).toStdString()) << '\1';
    return status == 0;
}
