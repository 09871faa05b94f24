#pragma once

#include <QImage>

#include <vector>

// Reduced copies of a picture for the zooms below 1:1. Level n (from 1) has
// one pixel for each 2^n x 2^n block of the picture, every channel the
// brightest of its block, so that a single faint star is still there at any
// reduction, where plain subsampling would drop it. Sizes round down, and a
// level's last column and row take in what is left over, so each level is
// at most a quarter of the one before and all of them together at most a
// third of the picture; they go on while both sides can be halved. The
// picture itself is not copied.
class PicturePyramid
{
public:
    // From a picture in Format_RGB32 (a null picture gives no levels).
    void build(const QImage &picture);
    void clear() { m_levels.clear(); }

    // Levels 1 .. levelCount(); level 0 is the picture itself.
    int levelCount() const { return static_cast<int>(m_levels.size()); }
    const QImage &level(int n) const { return m_levels[static_cast<std::size_t>(n - 1)]; }

    // The memory the levels hold.
    qint64 byteCount() const;

private:
    std::vector<QImage> m_levels;
};
