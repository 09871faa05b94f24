// FITS pictures through cfitsio: the first HDU holding an image of at least
// two axes, primary or extension, tile-compressed ones included (cfitsio
// shows those as images). Every BITPIX; BZERO and BSCALE applied; blank
// pixels (BLANK, NaN) black. A cube of exactly three planes is shown in
// colour (red, green, blue), any other cube by its first plane. Every
// picture goes through the display stretch.
//
// FITS stores the lowest row of the picture first, unless ROWORDER says
// TOP-DOWN: the program's Y (from the top, from 0) of file row j (from 1)
// is NAXIS2 - j, its X of column i is i - 1.
//
// What cfitsio 4.2.0 does with hostile files, found by fuzzing, is kept
// from it: headers are checked first (fitsheaderguard.h), bytes in memory
// never reach its memory driver (DescriptorFile below), nothing in a
// partial last record is asked of it, and a compressed image's tile rows
// are checked before a pixel is read (availableRows).
//
// Files are opened by cfitsio's disk driver through /proc/self/fd, never by
// the user's file name: cfitsio would read brackets, a leading '-' or
// "mem://" in a name as its extended file name syntax, strip leading
// spaces, expand '~' and try the name with ".gz" and the like appended.

#include "imageio/decoders_p.h"
#include "imageio/fitsheaderguard.h"
#include "imageio/fitstilecheck.h"
#include "imageio/imageerror.h"
#include "imageio/samplebuffer.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <fitsio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagedecode {

namespace {

// cfitsio allows NAXIS up to 999.
constexpr int kMaxAxes = 999;
// HDUs looked through for an image before giving up.
constexpr int kMaxHdus = 1000;
// Samples asked of cfitsio at a time: large enough for its direct reads,
// small enough that a damaged block costs little.
constexpr qint64 kBlockSamples = 1 << 18;

[[noreturn]] void throwFitsError(int status)
{
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    fits_clear_errmsg();
    throw ImageError("FITS error #" + std::to_string(status) + ": " + text);
}

// cfitsio's text for this status speaks of the "CHDU"; ours of the file.
[[noreturn]] void throwNoImage()
{
    fits_clear_errmsg();
    throw ImageError("FITS error #" + std::to_string(NOT_IMAGE) + ": no image in the file");
}

// Closes the file and empties cfitsio's message stack however the read ends.
class FitsHandle
{
public:
    FitsHandle() = default;
    ~FitsHandle()
    {
        if (m_file) {
            int status = 0;
            fits_close_file(m_file, &status);
        }
        fits_clear_errmsg();
    }
    FitsHandle(const FitsHandle &) = delete;
    FitsHandle &operator=(const FitsHandle &) = delete;

    fitsfile **address() { return &m_file; }
    fitsfile *get() const { return m_file; }

private:
    fitsfile *m_file = nullptr;
};

struct ImageLayout
{
    int bitpix = 0;
    int naxis = 0;
    std::vector<LONGLONG> axes;
    bool colour = false;
};

// Moves to the first HDU with an image of two or more axes, none of them
// empty.
ImageLayout findImage(fitsfile *file)
{
    ImageLayout layout;
    layout.axes.assign(kMaxAxes, 0);
    for (int hdu = 1; hdu <= kMaxHdus; ++hdu) {
        int status = 0;
        int type = 0;
        if (fits_movabs_hdu(file, hdu, &type, &status) > 0) {
            // Past the last HDU without meeting an image.
            if (status == END_OF_FILE && hdu > 1)
                throwNoImage();
            throwFitsError(status);
        }
        if (type != IMAGE_HDU)
            continue;
        if (fits_get_img_paramll(file, kMaxAxes, &layout.bitpix, &layout.naxis, layout.axes.data(), &status) > 0)
            throwFitsError(status);
        if (layout.naxis < 2)
            continue;
        const auto used = layout.axes.begin() + layout.naxis;
        if (std::any_of(layout.axes.begin(), used, [](LONGLONG n) { return n <= 0; }))
            continue;
        // Axes beyond the third of length one add nothing.
        layout.colour = layout.naxis >= 3 && layout.axes[2] == 3
            && std::all_of(layout.axes.begin() + 3, used, [](LONGLONG n) { return n == 1; });
        layout.axes.resize(std::size_t(layout.naxis));
        return layout;
    }
    throwNoImage();
}

double keyValue(fitsfile *file, const char *name, double otherwise)
{
    int status = 0;
    double value = otherwise;
    if (fits_read_key(file, TDOUBLE, name, &value, nullptr, &status) > 0) {
        fits_clear_errmsg();
        return otherwise;
    }
    return value;
}

bool rowsTopDown(fitsfile *file)
{
    int status = 0;
    char value[FLEN_VALUE] = {};
    if (fits_read_key(file, TSTRING, "ROWORDER", value, nullptr, &status) > 0) {
        fits_clear_errmsg();
        return false;
    }
    return QByteArray(value).trimmed().compare("TOP-DOWN", Qt::CaseInsensitive) == 0;
}

// The element size in bytes of a variable-length array column, 0 for a
// column of another kind.
int arrayElementBytes(fitsfile *file, int column)
{
    int status = 0;
    int type = 0;
    LONGLONG repeat = 0;
    LONGLONG width = 0;
    if (fits_get_coltypell(file, column, &type, &repeat, &width, &status) > 0 || type >= 0) {
        fits_clear_errmsg();
        return 0;
    }
    switch (-type) {
    case TBIT:
    case TBYTE:
    case TSBYTE:
    case TLOGICAL:
    case TSTRING:
        return 1;
    case TSHORT:
    case TUSHORT:
        return 2;
    case TINT32BIT:
    case TUINT:
    case TFLOAT:
        return 4;
    default:
        return 8;
    }
}

// How much of each plane (1 or 3) the file can deliver, in rows from the
// first. cfitsio reads whole 2880-byte records, and when the last record of
// a file cut short is partial, the read fails yet cfitsio keeps the buffer
// as if it held that record: every later read of it returns stale bytes
// (the header's, in a fuzzed file) without an error. So nothing that lies
// in a partial record is ever asked of it; rows past the last whole record
// are black.
using Availability = std::vector<qint64>;

Availability uncompressedRows(fitsfile *file, const ImageLayout &layout, int planes, std::uint64_t usable)
{
    int status = 0;
    LONGLONG headerStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    if (fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, &status) > 0)
        throwFitsError(status);
    const std::uint64_t rowBytes = std::uint64_t(layout.axes[0]) * std::uint64_t(std::abs(layout.bitpix) / 8);
    const std::uint64_t planeBytes = rowBytes * std::uint64_t(layout.axes[1]);
    Availability rows;
    for (int p = 0; p < planes; ++p) {
        const std::uint64_t start = std::uint64_t(dataStart) + std::uint64_t(p) * planeBytes;
        const std::uint64_t whole = usable > start ? (usable - start) / rowBytes : 0;
        rows.push_back(qint64(std::min<std::uint64_t>(whole, std::uint64_t(layout.axes[1]))));
    }
    return rows;
}

// How the tiles are coded, as cfitsio reads it from the header.
struct TileCoding
{
    int kind = 0;
    int blockSize = 32;
    int bytesPerPixel = 4;
};

TileCoding tileCoding(fitsfile *file)
{
    TileCoding coding;
    int status = 0;
    char type[FLEN_VALUE] = {};
    if (fits_read_key(file, TSTRING, "ZCMPTYPE", type, nullptr, &status) > 0)
        throwFitsError(status);
    const std::string name = type;
    if (name == "RICE_1" || name == "RICE_ONE") {
        coding.kind = RICE_1;
        // cfitsio's own reading: ZVAL1 the block size (required), ZVAL2 the
        // bytes per pixel (4 without it), the two swapped when they look it.
        if (fits_read_key(file, TINT, "ZVAL1", &coding.blockSize, nullptr, &status) > 0)
            throwFitsError(status);
        int keyStatus = 0;
        if (fits_read_key(file, TINT, "ZVAL2", &coding.bytesPerPixel, nullptr, &keyStatus) > 0) {
            fits_clear_errmsg();
            coding.bytesPerPixel = 4;
        }
        if (coding.blockSize < 16 && coding.bytesPerPixel > 8)
            std::swap(coding.blockSize, coding.bytesPerPixel);
    } else if (name == "GZIP_1") {
        coding.kind = GZIP_1;
    } else if (name == "GZIP_2") {
        coding.kind = GZIP_2;
    } else if (name == "NOCOMPRESS") {
        coding.kind = NOCOMPRESS;
    } else {
        // HCOMPRESS_1 and PLIO_1: their decoders read their input through
        // an unchecked cursor as far as the data tells them (a fuzzed
        // HCOMPRESS tile made it leak), and short of decoding a tile there
        // is no telling how far that is.
        fits_clear_errmsg();
        throw ImageError("FITS error #" + std::to_string(DATA_DECOMPRESSION_ERR) + ": " + name
                         + " compressed images are not supported");
    }
    return coding;
}

// The pixels of tile `index` (from 0), those at the far edges cut short.
std::int64_t tilePixels(const ImageLayout &layout, const std::vector<qint64> &tile, std::int64_t index)
{
    std::int64_t pixels = 1;
    for (std::size_t a = 0; a < tile.size(); ++a) {
        const std::int64_t count = (layout.axes[a] + tile[a] - 1) / tile[a];
        const std::int64_t at = index % count;
        index /= count;
        pixels *= std::min<std::int64_t>(tile[a], layout.axes[a] - at * tile[a]);
    }
    return pixels;
}

// A compressed image is a table with one row per tile, each pointing into
// the heap for the tile's compressed bytes. cfitsio allocates whatever a
// row claims before reading a byte of it (a fuzzed file claimed 4 GB in
// 8 KB), and it decompresses a tile whole. So the tiles must fit in the
// picture, every row's claims must fit in the heap and in the file, and
// every tile's bytes must pass the checks of fitstilecheck.h, before any
// pixel is read. Tiles from the first one the file does not hold whole on
// are black.
Availability compressedRows(fitsfile *file, const ImageLayout &layout, int planes, qint64 maxBytes,
                            std::uint64_t fileSize, std::uint64_t usable)
{
    int status = 0;
    // The tile shape as the compressed table's header gives it; without
    // ZTILEn a tile is one row.
    std::vector<qint64> tile;
    qint64 elements = 1;
    for (int i = 0; i < layout.naxis; ++i) {
        LONGLONG t = i == 0 ? layout.axes[0] : 1;
        const std::string key = "ZTILE" + std::to_string(i + 1);
        int keyStatus = 0;
        if (fits_read_key(file, TLONGLONG, key.c_str(), &t, nullptr, &keyStatus) > 0)
            fits_clear_errmsg();
        if (t <= 0 || t > layout.axes[std::size_t(i)])
            throwFitsError(DATA_DECOMPRESSION_ERR);
        tile.push_back(t);
        elements *= t;
        if (elements > maxBytes / 8)
            throwTooLarge(layout.axes[0], layout.axes[1]);
    }

    LONGLONG heap = 0;
    LONGLONG heapStart = 0;
    LONGLONG rowBytes = 0;
    int columns = 0;
    LONGLONG tiles = 0;
    LONGLONG headerStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    if (fits_read_key(file, TLONGLONG, "PCOUNT", &heap, nullptr, &status) > 0
        || fits_read_key(file, TLONGLONG, "NAXIS1", &rowBytes, nullptr, &status) > 0
        || fits_get_num_cols(file, &columns, &status) > 0 || fits_get_num_rowsll(file, &tiles, &status) > 0
        || fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, &status) > 0)
        throwFitsError(status);
    heapStart = dataStart + rowBytes * tiles;
    int theapStatus = 0;
    LONGLONG theap = 0;
    if (fits_read_key(file, TLONGLONG, "THEAP", &theap, nullptr, &theapStatus) > 0)
        fits_clear_errmsg();
    else
        heapStart = dataStart + theap;
    if (rowBytes <= 0 || heap < 0 || heapStart < dataStart)
        throwFitsError(DATA_DECOMPRESSION_ERR);
    const std::uint64_t heapBytes = std::uint64_t(heap);

    std::vector<int> arrays; // the columns of variable-length arrays, and their element sizes
    std::vector<int> elementBytes;
    for (int column = 1; column <= columns; ++column)
        if (const int bytes = arrayElementBytes(file, column)) {
            arrays.push_back(column);
            elementBytes.push_back(bytes);
        }
    const TileCoding coding = tileCoding(file);
    auto columnNamed = [file](const char *name) {
        int column = 0;
        int columnStatus = 0;
        if (fits_get_colnum(file, CASEINSEN, const_cast<char *>(name), &column, &columnStatus) > 0) {
            fits_clear_errmsg();
            return 0;
        }
        return column;
    };
    const int compressedColumn = columnNamed("COMPRESSED_DATA");
    const int gzipColumn = columnNamed("GZIP_COMPRESSED_DATA");
    const int rawColumn = columnNamed("UNCOMPRESSED_DATA");
    std::vector<unsigned char> bytes;

    // The first tile the file does not hold whole; every claim is checked
    // up to it.
    LONGLONG firstMissing = tiles;
    for (LONGLONG row = 1; row <= tiles && firstMissing == tiles; ++row) {
        if (std::uint64_t(dataStart) + std::uint64_t(row) * std::uint64_t(rowBytes) > usable) {
            firstMissing = row - 1;
            break;
        }
        for (std::size_t a = 0; a < arrays.size(); ++a) {
            LONGLONG length = 0;
            LONGLONG offset = 0;
            if (fits_read_descriptll(file, arrays[a], row, &length, &offset, &status) > 0)
                throwFitsError(DATA_DECOMPRESSION_ERR);
            const auto size = std::uint64_t(elementBytes[std::size_t(a)]);
            if (length < 0 || offset < 0 || std::uint64_t(length) > fileSize / size
                || std::uint64_t(length) * size > heapBytes
                || std::uint64_t(offset) > heapBytes - std::uint64_t(length) * size)
                throwFitsError(DATA_DECOMPRESSION_ERR);
            const std::uint64_t end = std::uint64_t(heapStart) + std::uint64_t(offset) + std::uint64_t(length) * size;
            if (length > 0 && end > usable) {
                firstMissing = row - 1;
                break;
            }
            if (length == 0)
                continue;
            // What cfitsio's decoders will be given for this tile.
            const std::int64_t pixels = tilePixels(layout, tile, row - 1);
            const int column = arrays[a];
            if (column == rawColumn) {
                if (length > pixels)
                    throwFitsError(DATA_DECOMPRESSION_ERR);
                continue;
            }
            if (column != compressedColumn && column != gzipColumn)
                continue;
            bytes.resize(std::size_t(length));
            if (fits_read_col(file, TBYTE, column, row, 1, length, nullptr, bytes.data(), nullptr, &status) > 0)
                throwFitsError(DATA_DECOMPRESSION_ERR);
            const bool gzip = column == gzipColumn || coding.kind == GZIP_1 || coding.kind == GZIP_2;
            bool fits = true;
            if (gzip)
                fits = gzipTileFits(bytes.data(), bytes.size(), std::uint64_t(pixels) * 8);
            else if (coding.kind == RICE_1)
                fits = riceTileFits(bytes.data(), bytes.size(), pixels, coding.blockSize, coding.bytesPerPixel);
            else
                fits = coding.kind == NOCOMPRESS;
            if (!fits)
                throwFitsError(DATA_DECOMPRESSION_ERR);
        }
    }

    // Tiles go along the first axis, then the second, then the third.
    const qint64 width = layout.axes[0];
    const qint64 height = layout.axes[1];
    const qint64 across = (width + tile[0] - 1) / tile[0];
    const qint64 down = (height + tile[1] - 1) / tile[1];
    const qint64 planeTile = tile.size() > 2 ? tile[2] : 1;
    const qint64 missingRow = (firstMissing / across) % down;
    const qint64 missingPlane = firstMissing / (across * down);
    Availability rows;
    for (int p = 0; p < planes; ++p) {
        const qint64 tilePlane = p / planeTile;
        if (firstMissing >= tiles || tilePlane < missingPlane)
            rows.push_back(height);
        else if (tilePlane > missingPlane)
            rows.push_back(0);
        else
            rows.push_back(std::min(height, missingRow * tile[1]));
    }
    return rows;
}

Availability availableRows(fitsfile *file, const ImageLayout &layout, int planes, qint64 maxBytes,
                           std::uint64_t fileSize)
{
    const std::uint64_t usable = fileSize / 2880 * 2880;
    int status = 0;
    const int compressed = fits_is_compressed_image(file, &status);
    if (status > 0)
        throwFitsError(status);
    return compressed ? compressedRows(file, layout, planes, maxBytes, fileSize, usable)
                      : uncompressedRows(file, layout, planes, usable);
}

// Reads the first `available` rows of one plane (from 1), row block by row
// block; a block cfitsio cannot deliver (a damaged tile) is read again row
// by row, and the first row that fails ends the plane.
template <class T>
void readPlane(fitsfile *file, int datatype, T *nullValue, const ImageLayout &layout, LONGLONG plane,
               qint64 available, SampleBuffer<T> &samples, int channel)
{
    std::vector<LONGLONG> first(std::size_t(layout.naxis), 1);
    if (layout.naxis >= 3)
        first[2] = plane;
    const qint64 width = samples.width();
    qint64 rowsPerBlock = std::max<qint64>(1, kBlockSamples / width);
    qint64 r = 0;
    while (r < available) {
        const qint64 rows = std::min(rowsPerBlock, available - r);
        first[1] = r + 1;
        int status = 0;
        int anyNull = 0;
        fits_read_pixll(file, datatype, first.data(), LONGLONG(rows * width), nullValue, samples.row(r, channel),
                        &anyNull, &status);
        // Values beyond the range of floats arrive clipped; good enough to look at.
        if (status == NUM_OVERFLOW)
            status = 0;
        if (status > 0) {
            fits_clear_errmsg();
            if (rows == 1)
                break;
            rowsPerBlock = 1;
            continue;
        }
        r += rows;
    }
    samples.setRowsRead(channel, r);
}

template <class T, class ValueOf>
QImage readSamples(fitsfile *file, int datatype, T *nullValue, const ImageLayout &layout,
                   const Availability &available, ValueOf valueOf, qint64 maxImageBytes)
{
    const qint64 width = layout.axes[0];
    const qint64 height = layout.axes[1];
    QImage image = allocateImage(width, height, maxImageBytes);
    const int channels = layout.colour ? 3 : 1;
    SampleBuffer<T> samples(width, height, channels, SampleBuffer<T>::Layout::Planar, maxImageBytes);
    for (int c = 0; c < channels; ++c)
        readPlane(file, datatype, nullValue, layout, c + 1, available[std::size_t(c)], samples, c);
    renderSamples(samples, valueOf, !rowsTopDown(file), image);
    return image;
}

QImage readImage(fitsfile *file, qint64 maxImageBytes, std::uint64_t fileSize)
{
    if (maxImageBytes < 0)
        maxImageBytes = imageByteLimit();
    const ImageLayout layout = findImage(file);
    checkImageSize(layout.axes[0], layout.axes[1], maxImageBytes);
    const Availability available = availableRows(file, layout, layout.colour ? 3 : 1, maxImageBytes, fileSize);

    const double scale = keyValue(file, "BSCALE", 1);
    const double zero = keyValue(file, "BZERO", 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The raw BLANK value, as cfitsio delivers it once BZERO is added.
    const double blank = keyValue(file, "BLANK", nan) + zero;

    // 8 and 16-bit data in their common unscaled forms stay that small, and
    // their display is a table lookup; everything else is read as floats
    // with cfitsio applying BSCALE and BZERO and turning blanks into NaN.
    if (scale == 1 && (layout.bitpix == BYTE_IMG || layout.bitpix == SHORT_IMG)) {
        auto valueOf = [blank, nan](auto v) { return double(v) == blank ? nan : double(v); };
        if (layout.bitpix == BYTE_IMG && zero == 0)
            return readSamples<std::uint8_t>(file, TBYTE, nullptr, layout, available, valueOf, maxImageBytes);
        if (layout.bitpix == BYTE_IMG && zero == -128)
            return readSamples<std::int8_t>(file, TSBYTE, nullptr, layout, available, valueOf, maxImageBytes);
        if (layout.bitpix == SHORT_IMG && zero == 0)
            return readSamples<std::int16_t>(file, TSHORT, nullptr, layout, available, valueOf, maxImageBytes);
        if (layout.bitpix == SHORT_IMG && zero == 32768)
            return readSamples<std::uint16_t>(file, TUSHORT, nullptr, layout, available, valueOf, maxImageBytes);
    }
    float nullValue = std::numeric_limits<float>::quiet_NaN();
    return readSamples<float>(file, TFLOAT, &nullValue, layout, available, [](float v) { return double(v); },
                              maxImageBytes);
}

} // namespace

namespace {

// A descriptor of the file for cfitsio's disk driver: the open file's own,
// or an in-memory file (memfd) holding the bytes.
//
// Bytes in memory are not given to cfitsio's memory driver: in cfitsio
// 4.2.0 it reads past the end of the buffer wherever the headers announce
// more data than the buffer holds (a file cut short, a hostile header),
// as far as the announced size. Its disk driver reads with fread and stops
// at the end of the file.
class DescriptorFile
{
public:
    explicit DescriptorFile(std::FILE *file)
    {
        const int fd = fileno(file);
        if (fd >= 0) {
            m_fd = fd;
            return;
        }
        // A stream without a descriptor (fmemopen): copied like memory.
        create();
        uchar buffer[64 * 1024];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            append(buffer, n);
    }
    DescriptorFile(const uchar *data, std::size_t size)
    {
        create();
        append(data, size);
    }
    ~DescriptorFile()
    {
        if (m_owned && m_fd >= 0)
            close(m_fd);
    }
    DescriptorFile(const DescriptorFile &) = delete;
    DescriptorFile &operator=(const DescriptorFile &) = delete;

    std::string name() const { return "/proc/self/fd/" + std::to_string(m_fd); }
    std::uint64_t size() const
    {
        struct stat info;
        return fstat(m_fd, &info) == 0 && info.st_size > 0 ? std::uint64_t(info.st_size) : 0;
    }

private:
    void create()
    {
        m_owned = true;
        m_fd = memfd_create("sidereon-fits", MFD_CLOEXEC);
        if (m_fd < 0)
            throwFitsError(FILE_NOT_OPENED);
    }
    void append(const uchar *data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = write(m_fd, data, size);
            if (n <= 0)
                throwFitsError(FILE_NOT_OPENED);
            data += n;
            size -= std::size_t(n);
        }
    }

    int m_fd = -1;
    bool m_owned = false;
};

} // namespace

QImage readFits(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes)
{
    // cfitsio only gets to see a file whose primary header passes the
    // checks in fitsheaderguard.h.
    int fault = 0;
    if (file) {
        // Headers are small and the data between them is skipped.
        ByteStream stream(file, 16 * 1024);
        fault = fitsHeaderFault(stream);
    } else {
        ByteStream stream(data, size);
        fault = fitsHeaderFault(stream);
    }
    if (fault)
        throwFitsError(fault);

    if (file)
        std::rewind(file);
    const DescriptorFile source = file ? DescriptorFile(file) : DescriptorFile(data, size);
    FitsHandle handle;
    int status = 0;
    fits_open_diskfile(handle.address(), source.name().c_str(), READONLY, &status);
    if (status > 0)
        throwFitsError(status);
    return readImage(handle.get(), maxImageBytes, source.size());
}

} // namespace imagedecode
