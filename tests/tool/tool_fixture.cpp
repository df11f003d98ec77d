/*
 * Builds PNG and JPEG images from in-memory samples, decodes such files back, and runs a
 * command-line program to capture its exit status and output. Samples is the common currency: the
 * pattern makers fill it, the encoders turn it into file bytes, and the decoders return it for
 * comparison. PNG writing mostly goes through hand-built chunks, so a caller can place palettes or
 * extra chunks at will, while libpng does the reading and the interlaced writing. Library errors
 * during decoding jump back to a setjmp in a helper, whose caller then frees the library objects.
 * Program runs keep their captured output in a ScratchDirectory or read it through a pipe.
 */
#include "tests/tool/tool_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <setjmp.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <jpeglib.h>

#include <signal.h>
#include <string.h>

#include "host/plugin_library.h"

extern char **environ;

namespace tooltest {

// Fills the samples from their index alone, so two calls with the same shape agree. At 8 bits the
// values start 11, 48, 85; at 16 bits the second sample is 48 << 8 | 96 = 12384, with high and low
// bytes that differ, so a swapped byte order shows up. Since only low bytes of n are kept, the
// sequence repeats after 256 samples.
Samples patternSamples(int32_t width, int32_t height, int32_t channels, int32_t bits) {
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = channels;
    s.bits = bits;
    s.values.resize(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < s.values.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i);
        s.values[i] = bits == 8 ? (n * 37 + 11) & 0xff : ((n * 37 + 11) & 0xff) << 8 | ((n * 91 + 5) & 0xff);
    }
    return s;
}

namespace {

// Appends the value with its high byte first, the order PNG uses for lengths, sizes and checksums:
// 0x01020304 becomes 01 02 03 04.
void putWord(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length field counts the body alone, but the CRC covers type and body together, which is why
// the two are first joined in one buffer. Exactly four characters are read from type, so a shorter
// string must not be passed.
void putChunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &body) {
    putWord(png, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putWord(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Indexed by channel count 1 to 4: grey, grey with alpha, RGB, RGBA. Entry 0 only fills the slot.
const int kColourTypeOfChannels[] = {0, 0, 4, 2, 6};

struct RawReader {
    char message[200];
};

// libpng requires that an error handler does not return, so this jumps to the setjmp armed in
// readRaw or writeInterlaced, which then report false. The message text is dropped.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Reads the stored samples without expanding palettes or narrowing 16 bits, so decodePngFile sees
// what the file holds. The pixels go to a vector owned by the caller because they are needed after
// this returns.
bool readRaw(png_structp png, png_infop info, FILE *file, Samples *out, std::vector<uint8_t> *bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    out->width = static_cast<int32_t>(png_get_image_width(png, info));
    out->height = static_cast<int32_t>(png_get_image_height(png, info));
    out->channels = png_get_channels(png, info);
    // Taken before packing is set up, so a 4-bit file reports 4 here although its samples arrive
    // as whole bytes.
    out->bits = png_get_bit_depth(png, info);
    // A palette index or grey sample below 8 bits comes as a byte of its own.
    png_set_packing(png);
    // Has to precede png_read_update_info; png_read_image then merges the passes of an interlaced
    // file into full rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row size is valid for the buffer only after the update above: five 4-bit grey pixels
    // take 3 bytes in the file but 5 once unpacked.
    const size_t rowBytes = png_get_rowbytes(png, info);
    bytes->assign(rowBytes * out->height, 0);
    std::vector<png_bytep> rows(out->height);
    for (int32_t y = 0; y < out->height; ++y) rows[y] = bytes->data() + rowBytes * y;
    png_read_image(png, rows.data());
    return true;
}

}  // namespace

// Wraps rows that are already packed to the given depth into a PNG, without checking that type,
// depth, palette and data fit together. The order of chunks matters: PLTE comes before tRNS, and
// both come before IDAT.
std::vector<uint8_t> encodePngRaw(uint32_t width, uint32_t height, int colourType, int depth,
                                  const std::vector<uint8_t> &packedRows, const std::vector<uint8_t> &palette,
                                  const std::vector<uint8_t> &transparency) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    putWord(header, width);
    putWord(header, height);
    // The three zeros stand for deflate compression, the standard filter method and no
    // interlacing.
    header.insert(header.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, 0});
    putChunk(png, "IHDR", header);
    if (!palette.empty()) putChunk(png, "PLTE", palette);
    if (!transparency.empty()) putChunk(png, "tRNS", transparency);
    // The row size is derived from the data, not from width and depth: 6 bytes over 3 rows gives 2
    // per row. Zero height is handled apart to avoid dividing by zero.
    const size_t rowBytes = height == 0 ? 0 : packedRows.size() / height;
    std::vector<uint8_t> filtered;
    for (uint32_t y = 0; y < height; ++y) {
        // PNG puts a filter type byte before every row; 0 means the bytes are stored unfiltered.
        // Three rows of 2 bytes thus become 9 bytes to compress.
        filtered.push_back(0);
        filtered.insert(filtered.end(), packedRows.begin() + y * rowBytes, packedRows.begin() + (y + 1) * rowBytes);
    }
    // compressBound gives the worst case; compress then overwrites size with the real length, to
    // which the buffer is cut.
    uLongf size = compressBound(filtered.size());
    std::vector<uint8_t> compressed(size);
    compress(compressed.data(), &size, filtered.data(), filtered.size());
    compressed.resize(size);
    putChunk(png, "IDAT", compressed);
    putChunk(png, "IEND", {});
    return png;
}

// Puts the given chunks, in their order, between IHDR and the image data, which is where chunks
// such as colour or density information must stand. Each type name needs at least four characters
// because putChunk copies four.
std::vector<uint8_t> encodePngWithChunks(const Samples &s, const PngChunks &chunks) {
    std::vector<uint8_t> plain = encodePng(s);
    // Signature (8) and IHDR (8 + 13 + 4) come first.
    std::vector<uint8_t> png(plain.begin(), plain.begin() + 33);
    for (const auto &chunk : chunks) putChunk(png, chunk.first.c_str(), chunk.second);
    png.insert(png.end(), plain.begin() + 33, plain.end());
    return png;
}

// Walks the chunks in file order and returns type and body pairs, without verifying the CRCs. A
// file that is missing, too short or lacks the 'P' of the signature gives an empty list; a
// truncated chunk ends the walk and keeps those before it.
PngChunks readPngChunks(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    PngChunks chunks;
    if (bytes.size() < 8 || bytes[1] != 'P') return chunks;
    size_t at = 8;
    // A chunk has 12 bytes besides its body: length, type and CRC. The offset never passes the
    // end, so the unsigned subtraction cannot wrap. For IHDR with length 13 the offset moves from
    // 8 to 33.
    while (bytes.size() - at >= 12) {
        const uint32_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // Compares what is left with the length instead of adding the length to the offset, so a
        // huge length in a damaged file cannot overflow the sum.
        if (bytes.size() - at - 12 < length) break;
        chunks.emplace_back(std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                            std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + length));
        at += 12 + length;
    }
    return chunks;
}

// Keeps repeated chunks and their file order, so a caller can check both the count and the
// contents; no match gives an empty list.
std::vector<std::vector<uint8_t>> chunksOfType(const PngChunks &chunks, const std::string &type) {
    std::vector<std::vector<uint8_t>> found;
    for (const auto &chunk : chunks) {
        if (chunk.first == type) found.push_back(chunk.second);
    }
    return found;
}

// Expects a zlib stream, as found in PNG chunks, that expands to at most 1 MiB. Larger or damaged
// data gives an empty vector, which looks the same as a stream of no bytes.
std::vector<uint8_t> inflateAll(const std::vector<uint8_t> &compressed) {
    std::vector<uint8_t> out(1 << 20);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, compressed.data(), compressed.size()) != Z_OK) return {};
    out.resize(size);
    return out;
}

// Counterpart of inflateAll: yields a zlib stream, cut to the length that compress reports.
std::vector<uint8_t> deflateAll(const std::vector<uint8_t> &bytes) {
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, bytes.data(), bytes.size());
    out.resize(size);
    return out;
}

namespace {

// lumaH x lumaV: the luma's sampling factors, the chroma's 1x1 (0: libjpeg's 2x2).
std::vector<uint8_t> encodeJpegSampled(const Samples &s, int quality, const std::vector<uint8_t> &exif,
                                       const std::vector<uint8_t> &icc, int densityUnit, int xDensity, int yDensity,
                                       int lumaH, int lumaV, bool progressive = false) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so there is no failure
    // result to return.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = s.channels;
    cinfo.in_color_space = s.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its settings from in_color_space, so that is set first; it also resets sampling,
    // density and scan layout, so the overrides below have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (lumaH > 0 && s.channels == 3) {
        cinfo.comp_info[0].h_samp_factor = lumaH;
        cinfo.comp_info[0].v_samp_factor = lumaV;
    }
    // A negative unit leaves libjpeg's default density in place.
    if (densityUnit >= 0) {
        cinfo.density_unit = static_cast<UINT8>(densityUnit);
        cinfo.X_density = static_cast<UINT16>(xDensity);
        cinfo.Y_density = static_cast<UINT16>(yDensity);
    }
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Markers can only be written after jpeg_start_compress and before the first scanline. The
    // Exif data goes into APP1 behind its six-byte identifier, which readJpeg strips again.
    if (!exif.empty()) {
        std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exif.begin(), exif.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!icc.empty()) jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * s.channels);
    for (int32_t y = 0; y < s.height; ++y) {
        // Samples are interleaved by channel, so row y starts at y * width * channels. Only the
        // low 8 bits are kept, which suits 8-bit samples.
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(s.values[y * row.size() + i]);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    // libjpeg allocated the buffer with malloc and its final address and size are known only after
    // jpeg_finish_compress. Destroying the compressor does not release it, hence the copy and the
    // separate free.
    std::vector<uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return file;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const Samples &s, int quality, const std::vector<uint8_t> &exif,
                                const std::vector<uint8_t> &icc, int densityUnit, int xDensity, int yDensity) {
    return encodeJpegSampled(s, quality, exif, icc, densityUnit, xDensity, yDensity, 0, 0);
}

std::vector<uint8_t> encodeJpegWithSampling(const Samples &s, int quality, int lumaH, int lumaV, bool progressive) {
    return encodeJpegSampled(s, quality, {}, {}, -1, 1, 1, lumaH, lumaV, progressive);
}

namespace {

// The io pointer is the vector that writeInterlaced registered with png_set_write_fn.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed because libpng, given no flush function, would fall back to one that treats the io
// pointer as a FILE.
void flushNothing(png_structp) {}

// Writes 8-bit samples only, whatever s.bits says, as the depth is fixed and each value is
// narrowed to a byte. png_write_image takes full rows and makes the seven Adam7 passes itself.
bool writeInterlaced(png_structp png, png_infop info, const Samples &s, std::vector<uint8_t> *out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendToVector, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                 kColourTypeOfChannels[s.channels], PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> pixels(s.values.begin(), s.values.end());
    std::vector<png_bytep> rows(static_cast<size_t>(s.height));
    for (int32_t y = 0; y < s.height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * s.width * s.channels;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// Bytes written before an error are dropped, so a failure gives an empty vector instead of a
// partial file.
std::vector<uint8_t> encodeInterlacedPng(const Samples &s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = writeInterlaced(png, info, s, &out);
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

std::vector<uint8_t> encodeProgressiveJpeg(const Samples &s, int quality) {
    return encodeJpegSampled(s, quality, {}, {}, -1, 1, 1, 0, 0, true);
}

namespace {

// The manager must stay the first member: libjpeg hands back only a pointer to it, and onJpegError
// casts that to the whole struct to reach the jump buffer.
struct JpegReadErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void onJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegReadErrors *>(info->err)->jump, 1); }

// Decodes pixels and metadata into objects owned by decodeJpegFile, which also destroys cinfo
// whether this returns true or false.
bool readJpeg(jpeg_decompress_struct *cinfo, JpegReadErrors *errors, const std::vector<uint8_t> *bytes, JpegFile *file,
              std::vector<uint8_t> *pixels) {
    if (setjmp(errors->jump)) return false;
    jpeg_mem_src(cinfo, bytes->data(), bytes->size());
    // libjpeg discards APP markers unless told before the header is read. 0xffff keeps them at
    // full length; APP1 carries Exif and APP2 the ICC profile.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    jpeg_start_decompress(cinfo);
    file->samples.width = static_cast<int32_t>(cinfo->output_width);
    file->samples.height = static_cast<int32_t>(cinfo->output_height);
    file->samples.channels = cinfo->output_components;
    file->samples.bits = 8;
    const size_t rowBytes = static_cast<size_t>(cinfo->output_width) * cinfo->output_components;
    pixels->resize(rowBytes * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels->data() + rowBytes * cinfo->output_scanline;
        // Each call advances output_scanline, which both ends the loop and picks the next row's
        // address.
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    // Joins a profile that may be split over several APP2 markers into one malloc'ed block, which
    // the caller has to free.
    if (jpeg_read_icc_profile(cinfo, &icc, &iccLength)) {
        file->icc.assign(icc, icc + iccLength);
        free(icc);
    }
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        // APP1 is also used for other data such as XMP, so the identifier is checked. The length
        // must exceed 6, so an identifier with nothing behind it leaves exif empty.
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && memcmp(m->data, "Exif\0\0", 6) == 0)
            file->exif.assign(m->data + 6, m->data + m->data_length);
    }
    // Without a JFIF marker the density fields would hold only libjpeg's defaults, so the initial
    // values of JpegFile stay.
    if (cinfo->saw_JFIF_marker) {
        file->densityUnit = cinfo->density_unit;
        file->xDensity = cinfo->X_density;
        file->yDensity = cinfo->Y_density;
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

// Returns a default JpegFile when the file is missing, empty or fails to decode, even if some
// fields were already filled.
JpegFile decodeJpegFile(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    JpegFile file;
    if (bytes.empty()) return file;
    jpeg_decompress_struct cinfo;
    JpegReadErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    // Replaces the exit of the standard handler. It is set after jpeg_std_error, which fills in
    // the whole manager and would overwrite it.
    errors.manager.error_exit = onJpegError;
    jpeg_create_decompress(&cinfo);
    std::vector<uint8_t> pixels;
    const bool ok = readJpeg(&cinfo, &errors, &bytes, &file, &pixels);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return JpegFile();
    file.samples.values.assign(pixels.begin(), pixels.end());
    return file;
}

// Gradients with small steps, which lossy JPEG keeps far better than the jumps of patternSamples.
// The sample at x 2, y 1, channel 1 is 40 + 10 + 3 + 30 = 83. Values wrap at 256: in row 0,
// channel 0, x 43 gives 255 and x 44 gives 4, so larger images contain hard edges.
Samples smoothSamples(int32_t width, int32_t height, int32_t channels) {
    Samples s = patternSamples(width, height, channels, 8);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c) s.at(x, y, c) = static_cast<uint32_t>(40 + 5 * x + 3 * y + 30 * c) & 0xff;
    return s;
}

// Flips left to right: with width 4, column 0 takes column 3. Channels keep their order within a
// pixel, and the copy carries over size and depth.
Samples mirrored(const Samples &s) {
    Samples out = s;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            for (int32_t c = 0; c < s.channels; ++c) out.at(x, y, c) = s.at(s.width - 1 - x, y, c);
    return out;
}

// Stores 16-bit samples high byte first as PNG demands, so 0x1234 becomes 12 34. Smaller depths
// are not packed, so bits should be 8 or 16 and channels 1 to 4.
std::vector<uint8_t> encodePng(const Samples &s) {
    std::vector<uint8_t> rows;
    for (uint32_t v : s.values) {
        if (s.bits == 16) rows.push_back(static_cast<uint8_t>(v >> 8));
        rows.push_back(static_cast<uint8_t>(v));
    }
    return encodePngRaw(s.width, s.height, kColourTypeOfChannels[s.channels], s.bits, rows);
}

// Returns empty Samples when the file cannot be opened or decoded. Palette files give indexes, and
// depths below 8 give unscaled values, with bits telling the file's depth.
Samples decodePngFile(const std::string &path) {
    Samples s;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return s;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> bytes;
    const bool ok = readRaw(png, info, file, &s, &bytes);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    if (!ok) return Samples();
    const size_t count = static_cast<size_t>(s.width) * s.height * s.channels;
    s.values.resize(count);
    // At 16 bits two bytes, high first, form one sample, so sample i starts at byte 2 * i;
    // otherwise one byte is one sample.
    for (size_t i = 0; i < count; ++i)
        s.values[i] = s.bits == 16 ? (uint32_t{bytes[2 * i]} << 8 | bytes[2 * i + 1]) : bytes[i];
    return s;
}

// Replaces an existing file. A path that cannot be opened aborts the process, so a test does not
// go on without its input.
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Takes the left list by value and extends that copy, so a shared base argument list stays
// unchanged. Both operands are standard types, so callers outside this namespace need a using
// declaration to find it.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string joined(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &w : words) line += w + " ";
    return line;
}

// A file that cannot be opened and an empty file both give an empty vector; use fileExists to tell
// them apart.
std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

// Follows symbolic links, so a dangling link counts as absent.
bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Names come in the order readdir gives, which is not sorted. A directory that cannot be opened
// looks like an empty one.
std::vector<std::string> directoryEntries(const std::string &path) {
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

// The name is appended directly, so the directory must end with a slash.
std::string toolPath() { return standin::executableDirectory() + "rawtransform"; }

namespace {

std::string slurp(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Starts `program` with `args` and the redirections `actions` (destroyed
// here); 0 when it cannot be started.
pid_t spawn(const std::string &program, const std::vector<std::string> &args, posix_spawn_file_actions_t *actions) {
    // argv borrows the character data of program and args, which outlive the call; the first entry
    // is the program itself and a null pointer must end the list.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program is taken as a path, with no search through PATH. On failure pid may hold
    // anything, so it is set back to 0, which is never a child's id.
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(actions);
    return pid;
}

// Follows the shell convention for a program killed by a signal: SIGKILL, number 9, gives 137.
int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ToolRun runTool(const std::vector<std::string> &args) { return runProgram(toolPath(), args); }

// Input names a file to use as standard input; an empty name means /dev/null. If the program
// cannot be started, status keeps its initial value.
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input) {
    // Output goes to files, not pipes, so a program that writes a lot cannot block while this side
    // only waits. The directory is removed on return, so both files are read into the result
    // before that.
    ScratchDirectory capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    const pid_t pid = spawn(program, args, &actions);
    if (pid != 0) {
        int status = 0;
        struct rusage usage;
        memset(&usage, 0, sizeof usage);
        // wait4 is used because it reports the resource usage of this one child. On Linux
        // ru_maxrss is in KiB.
        wait4(pid, &status, 0, &usage);
        run.status = exitStatusOf(status);
        run.peakMemoryKiB = usage.ru_maxrss;
    }
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

ToolRun runToolSignalledAt(const std::vector<std::string> &args, const std::string &marker, int signal) {
    return runProgramSignalledAt(toolPath(), args, marker, signal);
}

// Captures standard error through a pipe so that the signal can be sent as soon as the marker
// shows up. If it never does, the program runs to its end unsignalled. Standard output is not
// redirected.
ToolRun runProgramSignalledAt(const std::string &program, const std::vector<std::string> &args, const std::string &marker,
                              int signal) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return ToolRun();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    ToolRun run;
    const pid_t pid = spawn(program, args, &actions);
    // The parent must close its copy of the write end, or the read loop would never see the end of
    // the stream.
    close(pipeFds[1]);
    if (pid == 0) {
        close(pipeFds[0]);
        return run;
    }
    char buffer[256];
    bool signalled = false;
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.err.append(buffer, static_cast<size_t>(got));
        // The search covers everything read so far, so a marker split between two reads is still
        // found. Reading goes on after the signal to collect later messages, and the flag keeps it
        // to a single signal.
        if (!signalled && run.err.find(marker) != std::string::npos) {
            kill(pid, signal);
            signalled = true;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = exitStatusOf(status);
    return run;
}

// Polls a condition, such as the appearance of a file, and signals the program once it holds.
// Standard output is discarded and standard error goes to a file, so nothing has to be drained
// while polling.
ToolRun runProgramSignalledWhen(const std::string &program, const std::vector<std::string> &args,
                                const std::function<bool()> &condition, int signal) {
    ScratchDirectory capture;
    const std::string errPath = capture.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    const pid_t pid = spawn(program, args, &actions);
    if (pid == 0) return run;
    int status = 0;
    for (;;) {
        // Checked before the condition: a child that has already ended is reaped here, and its id
        // must not be signalled afterwards.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (condition()) {
            kill(pid, signal);
            // The child may finish by itself just before the signal arrives. It is not yet reaped,
            // so the id still belongs to it; signalled is then true although status is its
            // ordinary exit code.
            waitpid(pid, &status, 0);
            run.signalled = true;
            break;
        }
        usleep(100);
    }
    run.status = exitStatusOf(status);
    run.err = slurp(errPath);
    return run;
}

ScratchDirectory::ScratchDirectory() {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/rawtransform-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) abort();
    path_ = made;
}

// Removes the directory with its contents, so paths inside it are invalid from then on. A failure
// is only printed, as a destructor has no result to return.
ScratchDirectory::~ScratchDirectory() {
    const std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
}

}  // namespace tooltest
