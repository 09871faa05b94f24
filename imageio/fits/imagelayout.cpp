// The search for the first HDU holding a picture.
#include "imageio/fits/imagelayout.h"

#include "imageio/fits/fitserror.h"

#include <algorithm>

namespace imagedecode::fits {

namespace {

// cfitsio allows NAXIS up to 999.
constexpr int kMaxAxes = 999;
// HDUs looked through for an image before giving up.
constexpr int kMaxHdus = 1000;

} // namespace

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
        if (fits_get_img_paramll(file, kMaxAxes, &layout.bitpix, &layout.naxis, layout.axes.data(), &status)
            > 0)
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

} // namespace imagedecode::fits
