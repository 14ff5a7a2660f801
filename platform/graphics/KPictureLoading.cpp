// Shared picture loading steps (see KPictureLoading.h).
#include "platform/graphics/KPictureLoading.h"

// Decodes file data into the image and copies the image's flags and size out only once that
// succeeds, so a failure leaves the caller's result untouched.
bool decodePictureData(KImage& image, int format, const unsigned char* data, std::size_t size,
                       KDecodedPicture& decoded) {
    if (!data || !image.decode(format, data, size))
        return false;
    decoded.trueColour = image.trueColour;
    decoded.hasAlpha = image.hasAlpha;
    decoded.width = float(image.width);
    decoded.height = float(image.height);
    return true;
}
