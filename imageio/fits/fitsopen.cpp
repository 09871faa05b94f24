// The header check before cfitsio, the descriptor it reads through, and its handle.
#include "imageio/fits/fitsopen.h"

#include "imageio/base/bytestream.h"
#include "imageio/fits/fitserror.h"
#include "imageio/fits/headerrules.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagedecode::fits {

void checkHeaders(std::FILE *file, const uchar *data, std::size_t size)
{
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
}

DescriptorFile::DescriptorFile(std::FILE *file)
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

DescriptorFile::DescriptorFile(const uchar *data, std::size_t size)
{
    create();
    append(data, size);
}

DescriptorFile::~DescriptorFile()
{
    if (m_owned && m_fd >= 0)
        ::close(m_fd);
}

std::uint64_t DescriptorFile::size() const
{
    struct stat info;
    return fstat(m_fd, &info) == 0 && info.st_size > 0 ? std::uint64_t(info.st_size) : 0;
}

void DescriptorFile::create()
{
    m_owned = true;
    m_fd = memfd_create("sidereon-fits", MFD_CLOEXEC);
    if (m_fd < 0)
        throwFitsError(FILE_NOT_OPENED);
}

void DescriptorFile::append(const uchar *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(m_fd, data, size);
        if (n <= 0)
            throwFitsError(FILE_NOT_OPENED);
        data += n;
        size -= std::size_t(n);
    }
}

FitsHandle::FitsHandle(const DescriptorFile &source)
{
    int status = 0;
    fits_open_diskfile(&m_file, source.name().c_str(), READONLY, &status);
    if (status > 0) {
        // The destructor does not run for a constructor that throws.
        close();
        throwFitsError(status);
    }
}

FitsHandle::~FitsHandle()
{
    close();
}

void FitsHandle::close()
{
    if (m_file) {
        int status = 0;
        fits_close_file(m_file, &status);
        m_file = nullptr;
    }
    fits_clear_errmsg();
}

} // namespace imagedecode::fits
