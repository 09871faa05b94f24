// Opening a FITS file for cfitsio safely: headers checked first, then a descriptor, never a name.
#pragma once

// Files are opened by cfitsio's disk driver through /proc/self/fd, never by
// the user's file name: cfitsio would read brackets, a leading '-' or
// "mem://" in a name as its extended file name syntax, strip leading
// spaces, expand '~' and try the name with ".gz" and the like appended.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fitsio.h>

namespace imagedecode::fits {

// Throws "FITS error #n" unless every header passes the checks of
// headerrules.h; cfitsio sees nothing before that. Reads file from where it
// stands and leaves it rewound, else reads data/size.
void checkHeaders(std::FILE *file, const uchar *data, std::size_t size);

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
    explicit DescriptorFile(std::FILE *file);
    DescriptorFile(const uchar *data, std::size_t size);
    ~DescriptorFile();
    DescriptorFile(const DescriptorFile &) = delete;
    DescriptorFile &operator=(const DescriptorFile &) = delete;

    std::string name() const { return "/proc/self/fd/" + std::to_string(m_fd); }
    std::uint64_t size() const;

private:
    void create();
    void append(const uchar *data, std::size_t size);

    int m_fd = -1;
    bool m_owned = false;
};

// The file open in cfitsio; closes it and empties cfitsio's message stack
// however the read ends.
class FitsHandle
{
public:
    // Throws "FITS error #n" when cfitsio cannot open it.
    explicit FitsHandle(const DescriptorFile &source);
    ~FitsHandle();
    FitsHandle(const FitsHandle &) = delete;
    FitsHandle &operator=(const FitsHandle &) = delete;

    fitsfile *get() const { return m_file; }

private:
    void close();

    fitsfile *m_file = nullptr;
};

} // namespace imagedecode::fits
