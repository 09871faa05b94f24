#include "imageio/imageloader.h"

#include "imageio/decoders_p.h"
#include "imageio/imageerror.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace imagedecode {

namespace {
constexpr std::size_t fileBufferSize = 256 * 1024;
}

ByteStream::ByteStream(const uchar *data, std::size_t size)
    : cur_(data)
    , end_(data + size)
{
}

ByteStream::ByteStream(std::FILE *file, std::size_t bufferSize)
    : file_(file)
    , buffer_(bufferSize ? bufferSize : fileBufferSize)
{
}

bool ByteStream::refill()
{
    if (!file_)
        return false;
    const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    cur_ = buffer_.data();
    end_ = cur_ + n;
    return n > 0;
}

std::size_t ByteStream::read(void *dst, std::size_t n)
{
    auto *out = static_cast<uchar *>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (cur_ == end_ && !refill())
            break;
        const std::size_t take = std::min<std::size_t>(n - done, std::size_t(end_ - cur_));
        std::memcpy(out + done, cur_, take);
        cur_ += take;
        done += take;
    }
    pos_ += done;
    return done;
}

void ByteStream::skip(std::uint64_t n)
{
    const std::uint64_t buffered = std::uint64_t(end_ - cur_);
    if (n <= buffered) {
        cur_ += n;
        pos_ += n;
        return;
    }
    cur_ = end_;
    pos_ += n;
    n -= buffered;
    if (file_ && fseeko(file_, off_t(std::min<std::uint64_t>(n, INT64_MAX)), SEEK_CUR) != 0)
        file_ = nullptr; // nothing more can be read
}

void throwTooLarge(qint64 width, qint64 height)
{
    throw ImageError(QStringLiteral("Image too large (%1 x %2 pixels)")
                            .arg(width)
                            .arg(height)
                            .toStdString());
}

void checkImageSize(qint64 width, qint64 height, qint64 maxImageBytes)
{
    if (maxImageBytes < 0)
        maxImageBytes = imageByteLimit();
    // Divided rather than multiplied: two 32-bit header fields times 4 can
    // pass the range of 64 bits.
    if (width <= 0 || height <= 0 || width > maxImageBytes / 4 / height)
        throwTooLarge(width, height);
}

QImage allocateImage(qint64 width, qint64 height, qint64 maxImageBytes)
{
    checkImageSize(width, height, maxImageBytes);
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        throwTooLarge(width, height);
    return image;
}

} // namespace imagedecode

qint64 imageByteLimit()
{
    constexpr qint64 cap = qint64(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return cap;
    return std::min(cap, qint64(pages) * pageSize / 2);
}

namespace {

class FileCloser
{
public:
    explicit FileCloser(std::FILE *file)
        : file_(file)
    {
    }
    ~FileCloser() { std::fclose(file_); }
    FileCloser(const FileCloser &) = delete;
    FileCloser &operator=(const FileCloser &) = delete;

private:
    std::FILE *file_;
};

[[noreturn]] void throwCannotOpen(const QString &path)
{
    const QString fullPath = (path.isEmpty() || QFileInfo(path).isAbsolute())
        ? path
        : QFileInfo(path).absoluteFilePath();
    throw ImageError(QStringLiteral("Cannot open file %1").arg(fullPath).toStdString());
}

} // namespace

namespace {

enum class PictureKind { Jpeg, Bmp, Fits, Png, Tiff };

// The extension alone decides, never the content: a bitmap named .jpg is
// read as JPEG and fails as one.
PictureKind kindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    auto is = [&suffix](const char *name) { return suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("bmp"))
        return PictureKind::Bmp;
    if (is("fits") || is("fit") || is("fts") || is("fz"))
        return PictureKind::Fits;
    if (is("png"))
        return PictureKind::Png;
    if (is("tif") || is("tiff"))
        return PictureKind::Tiff;
    return PictureKind::Jpeg;
}

} // namespace

QStringList pictureFilePatterns()
{
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.bmp"), QStringLiteral("*.fits"),
            QStringLiteral("*.fit"), QStringLiteral("*.fts"), QStringLiteral("*.fz"), QStringLiteral("*.png"),
            QStringLiteral("*.tif"), QStringLiteral("*.tiff")};
}

QImage loadSkyImage(const QString &path)
{
    std::FILE *file = path.isEmpty() ? nullptr : std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throwCannotOpen(path);
    FileCloser closer(file);
    // A folder opens on Linux but is no file to read.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
        throwCannotOpen(path);

    switch (kindOf(path)) {
    case PictureKind::Bmp: {
        imagedecode::ByteStream stream(file);
        return imagedecode::readBmp(stream, -1);
    }
    case PictureKind::Fits:
        return imagedecode::readFits(file, nullptr, 0, -1);
    case PictureKind::Png: {
        imagedecode::ByteStream stream(file);
        return imagedecode::readPng(stream, -1);
    }
    case PictureKind::Tiff:
        return imagedecode::readTiff(file, nullptr, 0, -1);
    case PictureKind::Jpeg:
        break;
    }
    return imagedecode::readJpeg(file, nullptr, 0, -1);
}

QImage decodeJpeg(const uchar *data, std::size_t size, qint64 maxImageBytes)
{
    return imagedecode::readJpeg(nullptr, data, size, maxImageBytes);
}

QImage decodeBmp(const uchar *data, std::size_t size, qint64 maxImageBytes)
{
    imagedecode::ByteStream stream(data, size);
    return imagedecode::readBmp(stream, maxImageBytes);
}

QImage decodeFits(const uchar *data, std::size_t size, qint64 maxImageBytes)
{
    return imagedecode::readFits(nullptr, data, size, maxImageBytes);
}

QImage decodePng(const uchar *data, std::size_t size, qint64 maxImageBytes)
{
    imagedecode::ByteStream stream(data, size);
    return imagedecode::readPng(stream, maxImageBytes);
}

QImage decodeTiff(const uchar *data, std::size_t size, qint64 maxImageBytes)
{
    return imagedecode::readTiff(nullptr, data, size, maxImageBytes);
}
