#include "platform/image/KImageHandlerJpg.h"

// libjpeg's header needs size_t and FILE declared first.
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

static_assert(std::endian::native == std::endian::little, "pixel words are written as bytes B, G, R, A");

namespace {

// The standard error manager with a way back into the codec instead of ending the process.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    logMessage("Jpeg: library error: %s", text);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// The library's own messages (warnings about damaged data) go where the codecs' notes go.
void jpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    writeImageNote("%s\n", text);
}

// Memory source: the whole file image is offered at once.
struct JpegMemorySource {
    jpeg_source_mgr pub;
    const JOCTET* data;
    size_t size;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void sourceInit(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    // Everything was offered at the start: the file is cut short. Give the library an end
    // marker so it completes the picture.
    writeImageNote("jmem_src: fill_input_buffer: should not be called.\n");
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    size_t n = size_t(count);
    while (n > src->bytes_in_buffer) {
        n -= src->bytes_in_buffer;
        sourceFill(cinfo);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

void sourceTerm(j_decompress_ptr) {}

void jpegMemorySource(j_decompress_ptr cinfo, const uint8_t* data, size_t size) {
    auto* source = static_cast<JpegMemorySource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    source->pub.init_source = sourceInit;
    source->pub.fill_input_buffer = sourceFill;
    source->pub.skip_input_data = sourceSkip;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = sourceTerm;
    source->data = data;
    source->size = size;
    source->pub.next_input_byte = data;
    source->pub.bytes_in_buffer = size;
    cinfo->src = &source->pub;
}

// Memory destination: one buffer that must hold the whole file.
struct JpegMemoryDestination {
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    size_t size;
};

void destinationInit(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    if (!destination->buffer) {
        writeImageNote("jmem_dest: init_destination: buffer not allocated\n");
        ERREXIT(cinfo, JERR_BUFFER_SIZE);
    }
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = destination->size;
}

boolean destinationEmpty(j_compress_ptr cinfo) {
    writeImageNote("jmem_dest: empty_output_buffer: buffer should not ever be full\n");
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
    return FALSE;
}

void destinationTerm(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    writeImageNote("jmem_dest: term_destination: datacount %li\n",
                   long(destination->size - destination->pub.free_in_buffer));
}

void jpeg_memory_dest(j_compress_ptr cinfo, JOCTET* buffer, size_t size) {
    if (!buffer) {
        writeImageNote("jpeg_memory_dest: memory buffer needs to be allocated\n");
        ERREXIT(cinfo, JERR_BUFFER_SIZE);
    }
    if (!cinfo->dest) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegMemoryDestination)));
    }
    auto* destination = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    destination->pub.init_destination = destinationInit;
    destination->pub.empty_output_buffer = destinationEmpty;
    destination->pub.term_destination = destinationTerm;
    destination->buffer = buffer;
    destination->size = size;
}

}  // namespace

bool KImageHandlerJpg::decode(const uint8_t* data, size_t size, KImage* image) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errorManager;
    cinfo.err = jpeg_std_error(&errorManager.base);
    errorManager.base.error_exit = jpegErrorExit;
    errorManager.base.output_message = jpegOutputMessage;
    JSAMPLE* volatile row = nullptr;
    uint32_t* volatile pixels = nullptr;

    if (setjmp(errorManager.jump)) {
        delete[] row;
        delete[] pixels;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpegMemorySource(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (!isImageSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        logMessage("Jpeg: unsupported picture size of %u x %u", cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Colour pictures come out of the library straight in the pixel words' byte order (blue,
    // green, red, alpha 255): the same values as its RGB output, without a second pass.
    const bool direct = cinfo.out_color_space == JCS_RGB;
    if (direct)
        cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);

    const int components = direct ? 3 : cinfo.output_components;
    if (components != 1 && components != 3) {
        logMessage("Jpeg: unsupported number of color components (%d)", components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const size_t width = cinfo.output_width;
    const size_t height = cinfo.output_height;
    if (!isImageSizeAllowed(width, height)) {
        logMessage("Jpeg: unsupported picture size of %zu x %zu", width, height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    pixels = new uint32_t[width * height];
    if (!direct)
        row = new JSAMPLE[size_t(components) * width];
    while (cinfo.output_scanline < cinfo.output_height) {
        uint32_t* t = pixels + size_t(cinfo.output_scanline) * width;
        JSAMPROW rows[1] = {direct ? reinterpret_cast<JSAMPROW>(t) : row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        if (direct)
            continue;
        const JSAMPLE* s = row;
        if (components == 1) {
            for (size_t x = 0; x < width; x++)
                t[x] = 0xFF000000u + uint32_t(s[x]) * 0x010101u;
        } else {
            for (size_t x = 0; x < width; x++, s += 3)
                t[x] = makePixel(s[0], s[1], s[2], 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    delete[] row;

    image->width = uint32_t(width);
    image->height = uint32_t(height);
    image->hasAlpha = false;
    image->trueColour = true;
    image->pixels = pixels;
    return true;
}

bool KImageHandlerJpg::encode(uint8_t** outData, size_t* outSize, KImage* image, int quality, KPixelLayout layout) {
    if (!image->pixels || !image->trueColour || image->width == 0 || image->height == 0 ||
        image->width > JPEG_MAX_DIMENSION || image->height > JPEG_MAX_DIMENSION) {
        logMessage("Jpeg: cannot encode a picture of %u x %u pixels", image->width, image->height);
        return false;
    }
    const size_t width = image->width;
    const size_t height = image->height;
    const size_t capacity = width * height * 6 + 4096;

    jpeg_compress_struct cinfo;
    JpegErrorManager errorManager;
    cinfo.err = jpeg_std_error(&errorManager.base);
    // A library error comes back here instead of ending the process.
    errorManager.base.error_exit = jpegErrorExit;
    errorManager.base.output_message = jpegOutputMessage;
    JOCTET* volatile buffer = nullptr;
    JSAMPLE* volatile row = nullptr;

    if (setjmp(errorManager.jump)) {
        delete[] buffer;
        delete[] row;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    buffer = new JOCTET[capacity];
    row = new JSAMPLE[width * 3];
    jpeg_memory_dest(&cinfo, buffer, capacity);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* s = image->pixels + size_t(cinfo.next_scanline) * width;
        JSAMPLE* p = row;
        for (size_t x = 0; x < width; x++) {
            const Rgba c = splitPixel(s[x], layout);
            *p++ = c.r;
            *p++ = c.g;
            *p++ = c.b;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    const size_t written = capacity - cinfo.dest->free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    delete[] row;

    *outData = buffer;
    *outSize = written;
    return true;
}
