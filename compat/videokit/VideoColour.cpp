// Y'CbCr to RGB through libyuv. libyuv names its layouts after little-endian words ("ARGB" is
// B, G, R, A in memory); handing it the planes with Cb and Cr swapped, and the matching swapped
// matrix, gives R, G, B (A) in memory, the order the kit's frames use.
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <array>

#include "compat/videokit/VideoDecoder.h"

namespace compat::videokit {
namespace {

// Full-range BT.601 goes under libyuv's JPEG name, so the four cases are BT.709 or BT.601, each in
// full or studio range. The result fits only planes passed in the order Cr, Cb; with Cb first the
// colours would come out wrong.
const libyuv::YuvConstants* swappedMatrix(const YuvPicture& p) {
    if (p.bt709)
        return p.fullRange ? &libyuv::kYvuF709Constants : &libyuv::kYvuH709Constants;
    return p.fullRange ? &libyuv::kYvuJPEGConstants : &libyuv::kYvuI601Constants;
}

// Studio-range luma (16..235) as alpha 0..255; full-range luma as it is.
const std::array<std::uint8_t, 256>& alphaTable(bool fullRange) {
    static const std::array<std::uint8_t, 256> studio = [] {
        std::array<std::uint8_t, 256> t{};
        // Adding 109, half of 219, rounds to the nearest value, and clamping before the division
        // sends luma below 16 to 0 and above 235 to 255. For y = 126, 110 * 255 + 109 = 28159,
        // which divided by 219 gives 128.
        for (int y = 0; y < 256; ++y)
            t[y] = static_cast<std::uint8_t>(std::clamp((y - 16) * 255 + 109, 0, 219 * 255) / 219);
        return t;
    }();
    static const std::array<std::uint8_t, 256> full = [] {
        std::array<std::uint8_t, 256> t{};
        for (int y = 0; y < 256; ++y)
            t[y] = static_cast<std::uint8_t>(y);
        return t;
    }();
    return fullRange ? full : studio;
}

}  // namespace

void convertPicture(const YuvPicture& p, bool alphaBeside, std::uint8_t* out) {
    // With an odd width the last column belongs to neither half: 7 gives 3 colour columns and
    // alpha from columns 3 to 5. A width of 1 gives 0, and out is left untouched.
    const int width = alphaBeside ? p.width / 2 : p.width;
    const int height = p.height;
    if (width < 1 || height < 1)
        return;
    const std::uint8_t* y = p.planes[0];
    const std::uint8_t* cb = p.planes[1];
    const std::uint8_t* cr = p.planes[2];
    const libyuv::YuvConstants* matrix = swappedMatrix(p);
    const int yuvKind = p.chromaShiftX == 0 ? 444 : (p.chromaShiftY == 0 ? 422 : 420);
    // The halved width with the full strides makes libyuv read just the left half of each plane.
    if (alphaBeside) {
        const int stride = width * 4;
        if (yuvKind == 420)
            libyuv::I420ToARGBMatrix(y, p.strides[0], cr, p.strides[2], cb, p.strides[1], out, stride, matrix, width,
                                     height);
        else if (yuvKind == 422)
            libyuv::I422ToARGBMatrix(y, p.strides[0], cr, p.strides[2], cb, p.strides[1], out, stride, matrix, width,
                                     height);
        else
            libyuv::I444ToARGBMatrix(y, p.strides[0], cr, p.strides[2], cb, p.strides[1], out, stride, matrix, width,
                                     height);
        // libyuv has filled the alpha bytes with 255, so the real alpha must be written after the
        // conversion. Luma has full resolution in each chroma layout, so one sample serves one
        // output pixel.
        const std::array<std::uint8_t, 256>& table = alphaTable(p.fullRange);
        const int alphaStart = p.width / 2;
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* alpha = y + static_cast<std::ptrdiff_t>(row) * p.strides[0] + alphaStart;
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(row) * stride + 3;
            for (int x = 0; x < width; ++x, pixel += 4)
                *pixel = table[alpha[x]];
        }
        return;
    }
    // Rows follow one another without padding, so out needs width * 3 bytes a row.
    const int stride = width * 3;
    if (yuvKind == 420)
        libyuv::I420ToRGB24Matrix(y, p.strides[0], cr, p.strides[2], cb, p.strides[1], out, stride, matrix, width,
                                  height);
    else if (yuvKind == 422)
        libyuv::I422ToRGB24Matrix(y, p.strides[0], cr, p.strides[2], cb, p.strides[1], out, stride, matrix, width,
                                  height);
    else
        libyuv::I444ToRGB24Matrix(y, p.strides[0], cr, p.strides[2], cb, p.strides[1], out, stride, matrix, width,
                                  height);
}

}  // namespace compat::videokit
