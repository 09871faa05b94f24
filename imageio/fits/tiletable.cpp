// The tile table of a compressed FITS image checked row by row, in named steps.
#include "imageio/fits/tiletable.h"

#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/fits/fitserror.h"
#include "imageio/fits/tilebytes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace imagedecode::fits {

namespace {

// cfitsio's type code of a column, negative for variable-length arrays, 0
// when cfitsio cannot tell.
int columnType(fitsfile *file, int column)
{
    int status = 0;
    int type = 0;
    LONGLONG repeat = 0;
    LONGLONG width = 0;
    if (fits_get_coltypell(file, column, &type, &repeat, &width, &status) > 0) {
        fits_clear_errmsg();
        return 0;
    }
    return type;
}

// The element size in bytes of a variable-length array column, 0 for a
// column of another kind.
int arrayElementBytes(fitsfile *file, int column)
{
    const int type = columnType(file, column);
    if (type >= 0)
        return 0;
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
        throwUnsupportedCompression(name);
    }
    return coding;
}

// The column number of a named column, 0 when there is none.
int columnNamed(fitsfile *file, const char *name)
{
    int column = 0;
    int status = 0;
    if (fits_get_colnum(file, CASEINSEN, const_cast<char *>(name), &column, &status) > 0) {
        fits_clear_errmsg();
        return 0;
    }
    return column;
}

// Whether a column holds floating-point (or complex) numbers.
bool floatColumn(fitsfile *file, int column)
{
    const int type = std::abs(columnType(file, column));
    return type == TFLOAT || type == TDOUBLE || type == TCOMPLEX || type == TDBLCOMPLEX;
}

// A column of variable-length arrays and the size of its elements.
struct ArrayColumn
{
    int column = 0;
    int elementBytes = 0;
};

class TileTableCheck
{
public:
    TileTableCheck(fitsfile *file, const ImageLayout &layout, qint64 maxBytes, std::uint64_t fileSize,
                   std::uint64_t wholeRecordBytes)
        : m_file(file)
        , m_layout(layout)
        , m_fileSize(fileSize)
        , m_usable(wholeRecordBytes)
    {
        // The order of cfitsio's reads is kept as it always was.
        readTileShape(maxBytes);
        readTableGeometry();
        findArrayColumns();
        m_coding = tileCoding(file);
        m_compressedColumn = columnNamed(file, "COMPRESSED_DATA");
        m_gzipColumn = columnNamed(file, "GZIP_COMPRESSED_DATA");
        m_rawColumn = columnNamed(file, "UNCOMPRESSED_DATA");
        // Compressed tiles are byte streams, which cfitsio reads as bytes
        // whatever the column's type: from a column of floats that converts
        // NaNs to bytes, which is undefined (fuzzing found it).
        for (const int column : {m_compressedColumn, m_gzipColumn})
            if (column != 0 && floatColumn(file, column))
                throwFitsError(DATA_DECOMPRESSION_ERR);
    }

    // The first tile (from 0) the file does not hold whole; every claim up
    // to it is checked. The tile count when it holds them all.
    LONGLONG firstMissingTile()
    {
        for (LONGLONG row = 1; row <= m_tiles; ++row) {
            reportLoadProgress(double(row - 1), double(m_tiles));
            if (!tileHeld(row))
                return row - 1;
        }
        return m_tiles;
    }

    // The rows of each plane before tile firstMissing. Tiles go along the
    // first axis, then the second, then the third.
    ReadableRowsPerPlane rowsBefore(LONGLONG firstMissing, int planes) const
    {
        const qint64 width = m_layout.axes[0];
        const qint64 height = m_layout.axes[1];
        const qint64 across = (width + m_tile[0] - 1) / m_tile[0];
        const qint64 down = (height + m_tile[1] - 1) / m_tile[1];
        const qint64 planeTile = m_tile.size() > 2 ? m_tile[2] : 1;
        const qint64 missingRow = (firstMissing / across) % down;
        const qint64 missingPlane = firstMissing / (across * down);
        ReadableRowsPerPlane rows;
        for (int p = 0; p < planes; ++p) {
            const qint64 tilePlane = p / planeTile;
            if (firstMissing >= m_tiles || tilePlane < missingPlane)
                rows.push_back(height);
            else if (tilePlane > missingPlane)
                rows.push_back(0);
            else
                rows.push_back(std::min(height, missingRow * m_tile[1]));
        }
        return rows;
    }

private:
    // The tile shape as the compressed table's header gives it; without
    // ZTILEn a tile is one row.
    void readTileShape(qint64 maxBytes)
    {
        qint64 elements = 1;
        for (int i = 0; i < m_layout.naxis; ++i) {
            LONGLONG t = i == 0 ? m_layout.axes[0] : 1;
            const std::string key = "ZTILE" + std::to_string(i + 1);
            int keyStatus = 0;
            if (fits_read_key(m_file, TLONGLONG, key.c_str(), &t, nullptr, &keyStatus) > 0)
                fits_clear_errmsg();
            if (t <= 0 || t > m_layout.axes[std::size_t(i)])
                throwFitsError(DATA_DECOMPRESSION_ERR);
            m_tile.push_back(t);
            elements *= t;
            if (elements > maxBytes / 8)
                throwTooLarge(m_layout.axes[0], m_layout.axes[1]);
        }
    }

    // Where the table's rows and its heap lie in the file.
    void readTableGeometry()
    {
        int status = 0;
        LONGLONG heap = 0;
        LONGLONG headerStart = 0;
        LONGLONG dataEnd = 0;
        if (fits_read_key(m_file, TLONGLONG, "PCOUNT", &heap, nullptr, &status) > 0
            || fits_read_key(m_file, TLONGLONG, "NAXIS1", &m_rowBytes, nullptr, &status) > 0
            || fits_get_num_cols(m_file, &m_columns, &status) > 0
            || fits_get_num_rowsll(m_file, &m_tiles, &status) > 0
            || fits_get_hduaddrll(m_file, &headerStart, &m_dataStart, &dataEnd, &status) > 0)
            throwFitsError(status);
        m_heapStart = m_dataStart + m_rowBytes * m_tiles;
        int theapStatus = 0;
        LONGLONG theap = 0;
        if (fits_read_key(m_file, TLONGLONG, "THEAP", &theap, nullptr, &theapStatus) > 0)
            fits_clear_errmsg();
        else
            m_heapStart = m_dataStart + theap;
        if (m_rowBytes <= 0 || heap < 0 || m_heapStart < m_dataStart)
            throwFitsError(DATA_DECOMPRESSION_ERR);
        m_heapBytes = std::uint64_t(heap);
    }

    void findArrayColumns()
    {
        for (int column = 1; column <= m_columns; ++column)
            if (const int bytes = arrayElementBytes(m_file, column))
                m_arrays.push_back({column, bytes});
    }

    // Whether the file holds table row `row` (from 1) and every array it
    // points to whole; throws for a claim that fails a check.
    bool tileHeld(LONGLONG row)
    {
        if (std::uint64_t(m_dataStart) + std::uint64_t(row) * std::uint64_t(m_rowBytes) > m_usable)
            return false;
        for (const ArrayColumn &array : m_arrays)
            if (!arrayHeld(array, row))
                return false;
        return true;
    }

    // The same for one array of the row: its claim must lie within the
    // heap, and its bytes, once in the file, must pass checkTileBytes.
    bool arrayHeld(const ArrayColumn &array, LONGLONG row)
    {
        int status = 0;
        LONGLONG length = 0;
        LONGLONG offset = 0;
        if (fits_read_descriptll(m_file, array.column, row, &length, &offset, &status) > 0)
            throwFitsError(DATA_DECOMPRESSION_ERR);
        const auto size = std::uint64_t(array.elementBytes);
        if (length < 0 || offset < 0 || std::uint64_t(length) > m_fileSize / size
            || std::uint64_t(length) * size > m_heapBytes
            || std::uint64_t(offset) > m_heapBytes - std::uint64_t(length) * size)
            throwFitsError(DATA_DECOMPRESSION_ERR);
        const std::uint64_t end
            = std::uint64_t(m_heapStart) + std::uint64_t(offset) + std::uint64_t(length) * size;
        if (length > 0 && end > m_usable)
            return false;
        if (length > 0)
            checkTileBytes(array.column, row, length);
        return true;
    }

    // What cfitsio's decoders will be given for the tile of this row.
    void checkTileBytes(int column, LONGLONG row, LONGLONG length)
    {
        const std::int64_t pixels = tilePixels(row - 1);
        if (column == m_rawColumn) {
            if (length > pixels)
                throwFitsError(DATA_DECOMPRESSION_ERR);
            return;
        }
        if (column != m_compressedColumn && column != m_gzipColumn)
            return;
        int status = 0;
        m_bytes.resize(std::size_t(length));
        if (fits_read_col(m_file, TBYTE, column, row, 1, length, nullptr, m_bytes.data(), nullptr, &status)
            > 0)
            throwFitsError(DATA_DECOMPRESSION_ERR);
        const bool gzip = column == m_gzipColumn || m_coding.kind == GZIP_1 || m_coding.kind == GZIP_2;
        bool decodable = true;
        if (gzip)
            decodable = gzipTileWithinLimit(m_bytes.data(), m_bytes.size(), std::uint64_t(pixels) * 8);
        else if (m_coding.kind == RICE_1)
            decodable = riceTileWithinInput(m_bytes.data(), m_bytes.size(), pixels, m_coding.blockSize,
                                            m_coding.bytesPerPixel);
        else
            decodable = m_coding.kind == NOCOMPRESS;
        if (!decodable)
            throwFitsError(DATA_DECOMPRESSION_ERR);
    }

    // The pixels of tile `index` (from 0), those at the far edges cut short.
    std::int64_t tilePixels(std::int64_t index) const
    {
        std::int64_t pixels = 1;
        for (std::size_t a = 0; a < m_tile.size(); ++a) {
            const std::int64_t count = (m_layout.axes[a] + m_tile[a] - 1) / m_tile[a];
            const std::int64_t at = index % count;
            index /= count;
            pixels *= std::min<std::int64_t>(m_tile[a], m_layout.axes[a] - at * m_tile[a]);
        }
        return pixels;
    }

    fitsfile *m_file;
    const ImageLayout &m_layout;
    std::uint64_t m_fileSize;
    std::uint64_t m_usable;
    std::vector<qint64> m_tile;
    LONGLONG m_rowBytes = 0;
    LONGLONG m_tiles = 0;
    LONGLONG m_dataStart = 0;
    LONGLONG m_heapStart = 0;
    std::uint64_t m_heapBytes = 0;
    int m_columns = 0;
    std::vector<ArrayColumn> m_arrays;
    TileCoding m_coding;
    int m_compressedColumn = 0;
    int m_gzipColumn = 0;
    int m_rawColumn = 0;
    // The bytes of the tile being checked, kept to reuse the memory.
    std::vector<unsigned char> m_bytes;
};

} // namespace

ReadableRowsPerPlane compressedImageRows(fitsfile *file, const ImageLayout &layout, int planes,
                                         qint64 maxBytes, std::uint64_t fileSize,
                                         std::uint64_t wholeRecordBytes)
{
    TileTableCheck check(file, layout, maxBytes, fileSize, wholeRecordBytes);
    return check.rowsBefore(check.firstMissingTile(), planes);
}

} // namespace imagedecode::fits
