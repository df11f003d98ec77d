/*
 * Reads a PNG file into an Image and writes an Image as a PNG, both through libpng. The reader
 * checks the signature and compares the size with the limit before it allocates the pixels; libpng
 * then works directly on the image's rows through an array of row pointers. The libpng calls that
 * read or write the stream sit in helpers that turn a longjmp into false, so the callers can free
 * the libpng structs and report the kept message. readPng throws Failure, while writePng returns
 * false and fills error.
 */
#include "tools/rawtransform/png_io.h"

#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include <memory>

#include "tools/rawtransform/failure.h"

namespace rawtransform {

namespace {

// libpng reports errors by longjmp; the message is kept here. Nothing with a
// destructor lives in a frame that a longjmp leaves.
struct PngContext {
    char message[256];
};

void onPngError(png_structp png, png_const_charp message) {
    PngContext *context = static_cast<PngContext *>(png_get_error_ptr(png));
    // Copied because libpng's text need not outlast the jump; longer messages are cut to 255
    // characters.
    snprintf(context->message, sizeof context->message, "%s", message);
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

// Warnings are dropped, where libpng's default handler would print them.
void onPngWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    int bits;
};

// Reads the header and sets up the expansions; false on a libpng error.
bool readHeader(png_structp png, png_infop info, FILE *file, Header *header) {
    // Each helper sets its own jump point, because a jump into a function that has returned is
    // undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Raises libpng's default limit of a million pixels a side; readPng applies the tool's own
    // limit.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    // PNG stores 16-bit samples high byte first; the swap gives the order of a little-endian
    // machine.
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    // From here the info describes the expanded rows: a palette file with tRNS reports 4 channels
    // at 8 bits.
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->channels = png_get_channels(png, info);
    header->bits = png_get_bit_depth(png, info);
    return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reads on to the end of the file's chunks, so damage after the pixels also counts as an
    // error.
    png_read_end(png, info);
    return true;
}

bool writeRows(png_structp png, png_infop info, FILE *file, const Image &image, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Indexed by channels less one, so 2 channels give grey with alpha; writePng has checked the
    // range.
    static const int colourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 image.bits, colourTypes[image.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Must follow png_write_info; it affects the rows, not the header.
    if (image.bits == 16) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

// Rounds up, so that a size just past the limit does not print as the limit: 1,073,741,825 bytes
// give 1025 MiB.
std::string sizeText(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

Image readPng(const std::string &path) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) throw Failure(path + ": cannot open: " + strerror(errno));
    png_byte signature[8] = {0};
    const size_t got = fread(signature, 1, sizeof signature, file.get());
    if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw Failure(path + ": not a PNG file");

    PngContext context;
    context.message[0] = '\0';
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // png may be null here; libpng's destroy functions accept that.
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw Failure(path + ": out of memory for the PNG reader");
    }
    // The signature has already been read from the file, so libpng must not expect it again.
    png_set_sig_bytes(png, sizeof signature);
    Header header;
    if (!readHeader(png, info, file.get(), &header)) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Failure(path + ": damaged PNG: " + context.message);
    }
    const uint64_t bytes = uint64_t{header.width} * header.height * header.channels * (header.bits / 8);
    if (header.width > 0x7fffffff || header.height > 0x7fffffff || bytes > kMaxImageBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Failure(path + ": image too large: " + std::to_string(header.width) + "x" +
                      std::to_string(header.height) + " needs " + sizeText(bytes) + ", the limit is " +
                      sizeText(kMaxImageBytes));
    }
    Image image = blankImage(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                             header.channels, header.bits);
    std::vector<png_bytep> rows(header.height);
    // The pointers lead into the image's own storage, which must stay in place until readRows is
    // done.
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = image.row(static_cast<int32_t>(y));
    const bool ok = readRows(png, info, rows.data());
    // No destructor owns these structs, so they are freed before the throw. The message lives in
    // context and survives.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) throw Failure(path + ": damaged PNG: " + context.message);
    return image;
}

bool writePng(FILE *file, const Image &image, std::string &error) {
    if (rawBitmapFormatFor(image.channels, image.bits) < 0 || image.width <= 0 || image.height <= 0) {
        error = "no PNG holds a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " image of " + std::to_string(image.channels) + " channel(s) at " + std::to_string(image.bits) +
                " bits";
        return false;
    }
    PngContext context;
    context.message[0] = '\0';
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    // The cast only suits libpng's signature: its writer swaps bytes in a row buffer of its own,
    // so the image is not changed.
    for (int32_t y = 0; y < image.height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.row(y));
    const bool ok = writeRows(png, info, file, image, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) error = context.message;
    return ok;
}

}  // namespace rawtransform
