// Camera raw files through LibRaw: the visible area of the sensor's mosaic,
// black level subtracted, no curve and no white balance applied to the
// values (mosaicsamples.h says what the picture's values are).
//
// Refused: linear raw files (already demosaiced, as some DNG), floating-
// point raw data, Fujifilm's rotated SuperCCD mosaics, filters other than
// red, green and blue, and a mosaic LibRaw reports damaged. LibRaw runs in
// a child process (see samplesOf); its messages never reach stderr.

#include "imageio/raw/rawreader.h"

#include "imageio/base/imageerror.h"
#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/raw/mosaicsamples.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>
#include <libraw/libraw.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace imagedecode {

namespace {

// What LibRaw's unpacking takes of the read; the rest is ours.
constexpr double kUnpackShare = 0.5;
constexpr double kCopyShare = 0.6;

[[noreturn]] void throwRawError(const std::string &message)
{
    throw ImageError("RAW error: " + message);
}

void check(int code)
{
    if (code == LIBRAW_CANCELLED_BY_CALLBACK)
        throw LoadCancelled();
    if (code != LIBRAW_SUCCESS)
        throwRawError(libraw_strerror(code));
}

// LibRaw calls this between its stages; a cancelled read ends at the next.
int onProgress(void *, LibRaw_progress, int, int)
{
    return loadCancelled() ? 1 : 0;
}

// LibRaw leaves what it could not decode undefined (memory never written),
// so a mosaic it reports damaged is not shown at all.
void onDataError(void *damaged, const char *, int)
{
    *static_cast<bool *>(damaged) = true;
}
void onMemoryError(void *, const char *, const char *)
{ }

// LibRaw 0.20's TIFF parser reads a local variable it has not set on some
// damaged files (valgrind shows it in parse_tiff_ifd); what it finds there is
// what earlier calls left on the stack, so one file could open differently
// from one time to the next. The stack LibRaw is about to use is cleared
// first, so that such a read finds zeros.
// Not instrumented: its array must lie on the stack LibRaw uses, not on
// AddressSanitizer's own.
[[gnu::noinline, gnu::no_sanitize_address]] void clearStackBelow()
{
    constexpr std::size_t kBytes = 256 << 10;
    unsigned char scratch[kBytes];
    explicit_bzero(scratch, kBytes);
    asm volatile("" : : "r"(scratch) : "memory");
}

// A regular file's bytes, mapped for as long as it lives; or, for a stream
// that cannot be mapped, read into memory.
class FileBytes
{
public:
    explicit FileBytes(std::FILE *file)
    {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void *address = mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
            if (address != MAP_FAILED) {
                m_mapped = address;
                m_size = std::size_t(info.st_size);
                return;
            }
        }
        char chunk[1 << 16];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            m_copy.insert(m_copy.end(), chunk, chunk + got);
        m_size = m_copy.size();
    }
    ~FileBytes()
    {
        if (m_mapped)
            munmap(m_mapped, m_size);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    const uchar *data() const { return m_mapped ? static_cast<const uchar *>(m_mapped) : m_copy.data(); }
    std::size_t size() const { return m_size; }

private:
    void *m_mapped = nullptr;
    std::size_t m_size = 0;
    std::vector<uchar> m_copy;
};

// LibRaw's EXIF fields as they are, sent from the child untouched: turning
// them into text (time zones, Qt) is left to the parent, whose other
// threads may have held those locks when the child was forked.
struct ShotFields
{
    char make[64] = {};
    char model[64] = {};
    std::int64_t timestamp = 0;
    float shutter = 0;
    float isoSpeed = 0;
    float aperture = 0;
    float focalLength = 0;
};

ShotFields shotFieldsOf(const libraw_data_t &d)
{
    ShotFields f;
    std::memcpy(f.make, d.idata.make, sizeof f.make - 1);
    std::memcpy(f.model, d.idata.model, sizeof f.model - 1);
    f.timestamp = d.other.timestamp;
    f.shutter = d.other.shutter;
    f.isoSpeed = d.other.iso_speed;
    f.aperture = d.other.aperture;
    f.focalLength = d.other.focal_len;
    return f;
}

CameraShot shotOf(ShotFields f)
{
    f.make[sizeof f.make - 1] = '\0';
    f.model[sizeof f.model - 1] = '\0';
    CameraShot shot;
    shot.make = QString::fromLatin1(f.make).trimmed();
    shot.model = QString::fromLatin1(f.model).trimmed();
    // LibRaw turns the EXIF clock into a time_t as local time; turned back
    // the same way, it is the camera's clock as written.
    if (f.timestamp > 0) {
        std::tm fields{};
        const std::time_t t = std::time_t(f.timestamp);
        if (localtime_r(&t, &fields))
            shot.clockTime = QDateTime(QDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday),
                                       QTime(fields.tm_hour, fields.tm_min, fields.tm_sec))
                                 .toString(Qt::ISODate);
    }
    const auto finite = [](float v) { return std::isfinite(v) && v > 0 ? double(v) : 0.0; };
    shot.exposureSeconds = finite(f.shutter);
    shot.isoSpeed = finite(f.isoSpeed);
    shot.aperture = finite(f.aperture);
    shot.focalLengthMm = finite(f.focalLength);
    return shot;
}

// Red, green or blue for each of LibRaw's colour indices, from its
// description of them ("RGBG"); refused for any other filter.
std::array<std::uint8_t, 4> channelsOf(const libraw_iparams_t &p)
{
    std::array<std::uint8_t, 4> channels{};
    for (int i = 0; i < 4; ++i) {
        const char c = p.cdesc[i];
        if (c == 'R')
            channels[std::size_t(i)] = 0;
        else if (c == 'G')
            channels[std::size_t(i)] = 1;
        else if (c == 'B')
            channels[std::size_t(i)] = 2;
        else if (i < p.colors || c != '\0')
            throwRawError("colour filters other than red, green and blue are not read");
    }
    return channels;
}

// The camera's as-shot white balance, green 1, for the colour shown; none
// (all 1) when the file gives no sane one.
std::array<float, 3> displayBalanceOf(const libraw_colordata_t &c)
{
    for (const float *mul : {c.cam_mul, c.pre_mul}) {
        const float green = mul[1];
        if (!(green > 0) || !std::isfinite(green))
            continue;
        const float red = mul[0] / green;
        const float blue = mul[2] / green;
        if (red >= 0.125f && red <= 8 && blue >= 0.125f && blue <= 8)
            return {red, 1, blue};
    }
    return {1, 1, 1};
}

// What the picture is made of, as LibRaw gives it.
struct Mosaic
{
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint16_t[]> values;
    MosaicSamples::Pattern pattern;
    double saturation = 0;
    std::array<float, 3> balance = {1, 1, 1};
    ShotFields shot;
};

Mosaic unpackMosaic(LibRaw &raw, const uchar *bytes, std::size_t size, qint64 maxImageBytes)
{
    bool damaged = false;
    raw.set_dataerror_handler(onDataError, &damaged);
    // LibRaw's buffer is never written to.
    static uchar empty = 0;
    clearStackBelow();
    check(raw.open_buffer(size ? const_cast<uchar *>(bytes) : &empty, size));
    libraw_data_t &d = raw.imgdata;
    const libraw_image_sizes_t &s = d.sizes;
    checkImageSize(s.width, s.height, maxImageBytes);
    // The mosaic LibRaw unpacks, 2 bytes a pixel, is held to the same limit.
    checkImageSize(s.raw_width, (qint64(s.raw_height) + 1) / 2, maxImageBytes);
    if (raw.is_floating_point())
        throwRawError("floating-point raw data is not read");
    if (raw.is_fuji_rotated())
        throwRawError("rotated SuperCCD raw data is not read");
    if (d.idata.filters == 0 && d.idata.colors != 1)
        throwRawError("linear (demosaiced) raw data is not read");
    const bool monochrome = d.idata.filters == 0;
    const std::array<std::uint8_t, 4> channels
        = monochrome ? std::array<std::uint8_t, 4>{} : channelsOf(d.idata);
    Mosaic result;
    result.shot = shotFieldsOf(d);

    {
        const LoadProgressSpan unpacking(0, kUnpackShare);
        clearStackBelow();
        check(raw.unpack());
    }
    if (damaged)
        throwRawError("the sensor data is cut short or damaged");
    const std::uint16_t *mosaic = d.rawdata.raw_image;
    if (!mosaic)
        throwRawError("the file holds no sensor mosaic");
    const int width = s.width;
    const int height = s.height;
    const std::size_t pitch = s.raw_pitch / 2;
    if (width <= 0 || height <= 0 || std::size_t(s.left_margin) + std::size_t(width) > pitch
        || std::size_t(s.left_margin) + std::size_t(width) > s.raw_width
        || std::size_t(s.top_margin) + std::size_t(height) > s.raw_height)
        throwRawError("the visible area lies outside the sensor data");

    MosaicSamples::Pattern pattern;
    if (!monochrome) {
        constexpr int period = MosaicSamples::kPatternPeriod;
        pattern.resize(std::size_t(period) * period);
        for (int r = 0; r < period; ++r)
            for (int c = 0; c < period; ++c)
                pattern[std::size_t(r) * period + std::size_t(c)]
                    = channels[std::size_t(raw.COLOR(r, c) & 3)];
    }

    // The black level: one for all, one per colour index, and a repeating
    // pattern of them (cblack[4] rows by cblack[5] columns from cblack[6]).
    const libraw_colordata_t &colour = d.color;
    unsigned patternRows = colour.cblack[4];
    unsigned patternColumns = colour.cblack[5];
    if (patternRows == 0 || patternColumns == 0
        || std::size_t(patternRows) * patternColumns > LIBRAW_CBLACK_SIZE - 6)
        patternRows = patternColumns = 0;
    const auto blackAt = [&](int x, int y) {
        unsigned black = colour.black;
        if (!monochrome)
            black += colour.cblack[raw.COLOR(y, x) & 3];
        else
            black += colour.cblack[0];
        if (patternRows)
            black += colour.cblack[6 + (unsigned(y) % patternRows) * patternColumns
                                   + unsigned(x) % patternColumns];
        return black;
    };
    // Black levels repeat with the filter pattern's period and the black
    // pattern's; a table of one period of both saves the lookups.
    const int blackRows = int(patternRows ? std::lcm(patternRows, unsigned(MosaicSamples::kPatternPeriod))
                                          : MosaicSamples::kPatternPeriod);
    const int blackColumns
        = int(patternColumns ? std::lcm(patternColumns, unsigned(MosaicSamples::kPatternPeriod))
                             : MosaicSamples::kPatternPeriod);
    const bool tabled = qint64(blackRows) * blackColumns <= (1 << 20);

    std::unique_ptr<std::uint16_t[]> values(new (std::nothrow)
                                                std::uint16_t[std::size_t(width) * std::size_t(height)]);
    if (!values)
        throwTooLarge(width, height);
    std::vector<unsigned> blacks;
    if (tabled) {
        blacks.resize(std::size_t(blackRows) * std::size_t(blackColumns));
        for (int r = 0; r < blackRows; ++r)
            for (int c = 0; c < blackColumns; ++c)
                blacks[std::size_t(r) * std::size_t(blackColumns) + std::size_t(c)] = blackAt(c, r);
    }
    {
        const LoadProgressSpan copying(kUnpackShare, kCopyShare);
        for (int y = 0; y < height; ++y) {
            if (y % kRowsPerCheckpoint == 0)
                reportLoadProgress(y, height);
            const std::uint16_t *in = mosaic + (std::size_t(y) + s.top_margin) * pitch + s.left_margin;
            std::uint16_t *out = values.get() + std::size_t(y) * std::size_t(width);
            const unsigned *blackRow
                = tabled ? blacks.data() + std::size_t(y % blackRows) * std::size_t(blackColumns) : nullptr;
            for (int x = 0; x < width; ++x) {
                const unsigned black = tabled ? blackRow[x % blackColumns] : blackAt(x, y);
                out[x] = in[x] > black ? std::uint16_t(in[x] - black) : 0;
            }
        }
    }
    // The white level less the black (the per-colour part at its least).
    unsigned lowestBlack = colour.black + *std::min_element(colour.cblack, colour.cblack + 4);
    const double saturation = colour.maximum > lowestBlack ? double(colour.maximum - lowestBlack) : 65535.0;
    result.width = width;
    result.height = height;
    result.values = std::move(values);
    result.pattern = std::move(pattern);
    result.saturation = saturation;
    if (!monochrome)
        result.balance = displayBalanceOf(colour);
    return result;
}

// LibRaw's state is large; it lives only while the mosaic is copied out.
Mosaic mosaicOf(const uchar *bytes, std::size_t size, qint64 maxImageBytes)
{
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!raw)
        throwRawError("out of memory");
    raw->set_progress_handler(onProgress, nullptr);
    raw->set_memerror_handler(onMemoryError, nullptr);
    return unpackMosaic(*raw, bytes, size, maxImageBytes);
}

// LibRaw runs in a child process of its own: Debian's LibRaw 0.20 has
// faults a hostile file reaches (fuzzing found a buffer overflow in its
// Hasselblad model parsing, which the C library's checks end with abort()),
// and such a fault must end the child, never the program. The child sends
// the mosaic, or its error, back through a pipe and exits; a child that dies
// is reported as "RAW error: LibRaw failed on this file". The read is
// cancelled by ending the child.

// The pipe's messages: a byte saying which, then the fields in order.
enum class Reply : std::uint8_t { Mosaic = 1, Error = 2 };

class Writer
{
public:
    explicit Writer(int fd)
        : m_fd(fd)
    { }
    void bytes(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const char *>(data);
        while (size > 0) {
            const ssize_t n = write(m_fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3);
            p += n;
            size -= std::size_t(n);
        }
    }
    template<class T>
    void value(const T &v)
    {
        bytes(&v, sizeof v);
    }
    void text(const std::string &s)
    {
        value(std::uint32_t(s.size()));
        bytes(s.data(), s.size());
    }

private:
    int m_fd;
};

[[noreturn]] void runChild(int fd, const uchar *bytes, std::size_t size, qint64 maxImageBytes)
{
    // A fault ends the child quietly, whoever handles faults in the program.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(fault, SIG_DFL);
    // What LibRaw or the C library print as they fail is not the program's.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0)
        dup2(null, STDERR_FILENO);
    // LibRaw takes its mosaic buffer from malloc and, on some damaged files,
    // leaves part of it unwritten without a word (valgrind shows it): the
    // child's allocations are cleared (the complement of 0xff), so that such
    // pixels are black and one file always gives one picture.
    mallopt(M_PERTURB, 0xff);
    // The parent's progress handler is not the child's to call.
    LoadControl quiet;
    const LoadControlScope alone(quiet);
    Writer out(fd);
    try {
        const Mosaic m = mosaicOf(bytes, size, maxImageBytes);
        out.value(Reply::Mosaic);
        out.value(std::int32_t(m.width));
        out.value(std::int32_t(m.height));
        out.value(m.saturation);
        out.value(m.balance);
        out.value(std::uint8_t(m.pattern.empty() ? 0 : 1));
        if (!m.pattern.empty())
            out.bytes(m.pattern.data(), m.pattern.size());
        out.value(m.shot);
        out.bytes(m.values.get(), std::size_t(m.width) * std::size_t(m.height) * sizeof(std::uint16_t));
    } catch (const std::exception &e) {
        out.value(Reply::Error);
        out.text(e.what());
    } catch (...) {
        out.value(Reply::Error);
        out.text("RAW error: LibRaw failed on this file");
    }
    _exit(0);
}

// The parent's end: reads what the child sends, checking every size, and
// ends the child once the read is cancelled.
class ChildReader
{
public:
    ChildReader(int fd, pid_t child)
        : m_fd(fd)
        , m_child(child)
    { }
    ~ChildReader()
    {
        close(m_fd);
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            reap();
        }
    }
    ChildReader(const ChildReader &) = delete;
    ChildReader &operator=(const ChildReader &) = delete;

    // Fills data with size bytes; false when the child ended first.
    bool bytes(void *data, std::size_t size)
    {
        auto *p = static_cast<char *>(data);
        while (size > 0) {
            pollfd wait{m_fd, POLLIN, 0};
            const int ready = poll(&wait, 1, 50);
            if (loadCancelled())
                throw LoadCancelled();
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                continue;
            const ssize_t n = read(m_fd, p, std::min<std::size_t>(size, 1 << 20));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= std::size_t(n);
        }
        return true;
    }
    template<class T>
    T value()
    {
        T v{};
        if (!bytes(&v, sizeof v))
            childFailed();
        return v;
    }
    std::string text()
    {
        const auto length = value<std::uint32_t>();
        if (length > 4096)
            childFailed();
        std::string text(length, '\0');
        if (!bytes(text.data(), length))
            childFailed();
        return text;
    }
    [[noreturn]] void childFailed()
    {
        // The child's end of the pipe closed early: it died, or it ran out of memory.
        throwRawError("LibRaw failed on this file");
    }
    // Waits for the child once it has said everything.
    void reap()
    {
        int status = 0;
        while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) { }
        m_child = -1;
    }

private:
    int m_fd;
    pid_t m_child;
};

std::shared_ptr<MosaicSamples> samplesOf(const uchar *bytes, std::size_t size, qint64 maxImageBytes,
                                         CameraShot *shot)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throwRawError("cannot start LibRaw");
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        throwRawError("cannot start LibRaw");
    }
    if (child == 0) {
        close(fds[0]);
        runChild(fds[1], bytes, size, maxImageBytes);
    }
    close(fds[1]);
    ChildReader in(fds[0], child);
    const LoadProgressSpan unpacking(0, kCopyShare);
    reportLoadProgress(0, 1);
    const auto reply = in.value<Reply>();
    if (reply == Reply::Error)
        throw ImageError(in.text());
    if (reply != Reply::Mosaic)
        in.childFailed();
    const int width = in.value<std::int32_t>();
    const int height = in.value<std::int32_t>();
    checkImageSize(width, height, maxImageBytes);
    const auto saturation = in.value<double>();
    const auto balance = in.value<std::array<float, 3>>();
    MosaicSamples::Pattern pattern;
    if (in.value<std::uint8_t>()) {
        pattern.resize(std::size_t(MosaicSamples::kPatternPeriod) * MosaicSamples::kPatternPeriod);
        if (!in.bytes(pattern.data(), pattern.size()))
            in.childFailed();
        if (std::any_of(pattern.begin(), pattern.end(), [](std::uint8_t c) { return c > 2; }))
            in.childFailed();
    }
    const auto fields = in.value<ShotFields>();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    std::unique_ptr<std::uint16_t[]> values(new (std::nothrow) std::uint16_t[count]);
    if (!values)
        throwTooLarge(width, height);
    if (!in.bytes(values.get(), count * sizeof(std::uint16_t)))
        in.childFailed();
    in.reap();
    reportLoadProgress(1, 1);
    if (shot)
        *shot = shotOf(fields);
    return std::make_shared<MosaicSamples>(width, height, std::move(values), std::move(pattern), saturation,
                                           balance);
}

QImage displayOf(std::shared_ptr<MosaicSamples> samples, qint64 maxImageBytes,
                 std::shared_ptr<const PictureSamples> *kept)
{
    QImage image = allocateImage(samples->width(), samples->height(), maxImageBytes);
    {
        const LoadProgressSpan rendering(kCopyShare, 1);
        samples->renderThrough(samples->automaticStretch(), image);
    }
    if (kept)
        *kept = std::move(samples);
    return image;
}

} // namespace

QImage readRaw(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes,
               std::shared_ptr<const PictureSamples> *kept, CameraShot *shot)
{
    if (maxImageBytes < 0)
        maxImageBytes = imageByteLimit();
    std::shared_ptr<MosaicSamples> samples;
    if (file) {
        // The file's pages are let go before the display picture is made.
        const FileBytes bytes(file);
        samples = samplesOf(bytes.data(), bytes.size(), maxImageBytes, shot);
    } else {
        samples = samplesOf(data, size, maxImageBytes, shot);
    }
    return displayOf(std::move(samples), maxImageBytes, kept);
}

} // namespace imagedecode
