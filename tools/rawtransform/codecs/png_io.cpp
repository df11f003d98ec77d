#include "tools/rawtransform/codecs/png_io.h"

#include <errno.h>

#include <algorithm>
#include <png.h>
#include <setjmp.h>
#include <string.h>
#include <zlib.h>

#include "tools/rawtransform/codecs/input_file.h"
#include "tools/rawtransform/codecs/png_colour_chunks.h"
#include "tools/rawtransform/codecs/png_image_data.h"
#include "tools/rawtransform/codecs/png_raw_profile.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/interrupt.h"
#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/xmp.h"

namespace rawtransform {

namespace {

// libpng reports errors by longjmp; what the tool needs to know afterwards
// is kept here. Nothing with a destructor lives in a frame that a longjmp
// leaves.
struct PngContext {
    char message[256];
    bool interrupted;
    // Reading: the file in memory.
    const uint8_t *data;
    size_t size;
    size_t position;
    // Writing: the open file.
    FILE *file;
    // Both: the rows done of all rows (every interlace pass counts).
    ProgressBar *bar;
    uint64_t totalRows;
    std::vector<std::string> *warnings;
    // Reading: whether damage stops it, the first damage found and how many.
    bool allowDamaged;
    bool inImageData;  // the rows are being decoded
    char damage[256];
    int damageCount;
    DecodeReport *report;
};

void initContext(PngContext &context) {
    memset(&context, 0, sizeof context);
}

void describeProblem(const char *message, bool inImageData, char *out, size_t size);

void onPngError(png_structp png, png_const_charp message) {
    PngContext *context = static_cast<PngContext *>(png_get_error_ptr(png));
    if (context->message[0] == '\0')
        describeProblem(message, context->inImageData, context->message, sizeof context->message);
    png_longjmp(png, 1);
}

// libpng's chunk messages are "TYPE: what"; the chunk's type, or "".
std::string chunkOf(const char *message) {
    const char *colon = strstr(message, ": ");
    return colon != nullptr && colon - message == 4 ? std::string(message, 4) : std::string();
}

// Whether a read warning means pixels or stored bytes are wrong: a checksum
// that does not match (the file was changed on its way), a fault of a
// critical chunk, or of the image data's zlib stream (libpng names no chunk
// for those: "Too much image data", "incorrect data check"). A metadata
// (ancillary) chunk that breaks PNG's rules but arrived as written is not
// damage: libpng leaves it out.
bool isDamage(const char *message) {
    if (strstr(message, "CRC error") != nullptr) return true;
    const std::string chunk = chunkOf(message);
    return chunk.empty() || (chunk[0] >= 'A' && chunk[0] <= 'Z');
}

// A libpng message in the tool's words; one that names no chunk, while the
// rows are decoded, is about the image data.
void describeProblem(const char *message, bool inImageData, char *out, size_t size) {
    const std::string chunk = chunkOf(message);
    const char *what = chunk.empty() ? message : message + 6;
    if (strstr(what, "CRC error") != nullptr) {
        snprintf(out, size, "its %s chunk fails its checksum (CRC)", chunk.empty() ? "a" : chunk.c_str());
    } else if (chunk == "IDAT" || (chunk.empty() && inImageData)) {
        const char first = what[0] >= 'A' && what[0] <= 'Z' ? static_cast<char>(what[0] - 'A' + 'a') : what[0];
        snprintf(out, size, "the image data is corrupt (%c%s)", first, what[0] != '\0' ? what + 1 : "");
    } else if (!chunk.empty()) {
        snprintf(out, size, "its %s chunk is damaged (%s)", chunk.c_str(), what);
    } else {
        snprintf(out, size, "%s", message);
    }
}

// "a pHYs chunk", "an iTXt chunk".
std::string chunkWithArticle(const std::string &chunk) {
    const bool vowel = !chunk.empty() && strchr("aeiouAEIOU", chunk[0]) != nullptr;
    return (vowel ? "an " : "a ") + chunk + " chunk";
}

// A metadata chunk (its type begins in lower case) libpng leaves out.
bool isLeftOut(const std::string &chunk) { return !chunk.empty() && chunk[0] >= 'a' && chunk[0] <= 'z'; }

void onReadWarning(png_structp png, png_const_charp message) {
    PngContext *context = static_cast<PngContext *>(png_get_error_ptr(png));
    const std::string chunk = chunkOf(message);
    if (!isDamage(message) || (context->allowDamaged && isLeftOut(chunk))) {
        char problem[256];
        describeProblem(message, context->inImageData, problem, sizeof problem);
        if (context->report != nullptr)
            context->report->notes.push_back(
                isDamage(message) ? std::string(problem) + "; it is left out"
                                  : (chunk.empty() ? std::string("a chunk") : chunkWithArticle(chunk)) +
                                        " that breaks PNG's rules (" + (chunk.empty() ? message : message + 6) +
                                        ") is left out");
        return;
    }
    if (context->damageCount++ == 0)
        describeProblem(message, context->inImageData, context->damage, sizeof context->damage);
    if (!context->allowDamaged) {
        snprintf(context->message, sizeof context->message, "%s", context->damage);
        png_error(png, context->message);
    }
}

// Writing, libpng warns only of metadata it refuses (the colour chunks it
// is given as they are): what it leaves out is named.
void onWriteWarning(png_structp png, png_const_charp message) {
    PngContext *context = static_cast<PngContext *>(png_get_error_ptr(png));
    if (context->warnings == nullptr) return;
    const std::string chunk = chunkOf(message);
    context->warnings->push_back(chunk.empty() ? std::string("libpng: ") + message
                                               : "the " + chunk + " chunk is left out, as PNG's rules forbid it (" +
                                                     (message + 6) + ")");
}

// Stops with an error when a signal arrived; called after every row.
void checkInterrupt(png_structp png, PngContext *context) {
    if (!interruptRequested()) return;
    context->interrupted = true;
    png_error(png, "interrupted");
}

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    PngContext *context = static_cast<PngContext *>(png_get_io_ptr(png));
    if (context->size - context->position < length) {
        snprintf(context->message, sizeof context->message, "the file ends early (%zu bytes; truncated?)",
                 context->size);
        png_error(png, context->message);
    }
    memcpy(out, context->data + context->position, length);
    context->position += length;
}

// Decoding advances through the file; its bytes read measure the progress
// of every interlace pass alike.
void onRowRead(png_structp png, png_uint_32, int) {
    PngContext *context = static_cast<PngContext *>(png_get_io_ptr(png));
    checkInterrupt(png, context);
    context->bar->show(context->position, context->size);
}

void writeToFile(png_structp png, png_bytep data, png_size_t length) {
    PngContext *context = static_cast<PngContext *>(png_get_io_ptr(png));
    if (fwrite(data, 1, length, context->file) == length) return;
    if (interruptRequested()) {
        context->interrupted = true;
        png_error(png, "interrupted");
    }
    snprintf(context->message, sizeof context->message, "%s", strerror(errno));
    png_error(png, context->message);
}

void flushFile(png_structp png) {
    PngContext *context = static_cast<PngContext *>(png_get_io_ptr(png));
    fflush(context->file);
}

struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    int bits;
    bool interlaced;
    bool palette;  // a palette file
    bool indices;  // ... read as its indices
    int indexBits;
    png_color colours[PNG_MAX_PALETTE_LENGTH];
    int colourCount;
    png_byte opacities[PNG_MAX_PALETTE_LENGTH];
    int opacityCount;
};

// A palette file's PLTE and tRNS, kept when its indices are read.
void readPalette(png_structp png, png_infop info, Header *header) {
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) && count > 0 && count <= PNG_MAX_PALETTE_LENGTH) {
        memcpy(header->colours, colours, sizeof(png_color) * static_cast<size_t>(count));
        header->colourCount = count;
    }
    png_bytep opacities = nullptr;
    int opacityCount = 0;
    if (png_get_tRNS(png, info, &opacities, &opacityCount, nullptr) && opacities != nullptr && opacityCount > 0 &&
        opacityCount <= PNG_MAX_PALETTE_LENGTH) {
        memcpy(header->opacities, opacities, static_cast<size_t>(opacityCount));
        header->opacityCount = opacityCount;
    }
    header->indexBits = png_get_bit_depth(png, info);
}

// Reads the header and sets up the expansions; false on a libpng error.
bool readHeader(png_structp png, png_infop info, bool keepIndices, Header *header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kColourChunkNames, kColourChunkCount);
    png_read_info(png, info);
    header->interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    header->palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    header->indices = header->palette && keepIndices;
    if (header->indices) {
        readPalette(png, info, header);
        png_set_packing(png);  // indices below 8 bits to a byte each
    } else {
        png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    }
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    png_set_interlace_handling(png);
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
    png_read_end(png, info);
    return true;
}

// PNG's rule for a text chunk's keyword: 1 to 79 printable Latin-1
// characters, spaces only singly and between words. libpng drops a zTXt or
// iTXt chunk whose keyword is empty or too long as it reads it, but keeps
// such a tEXt chunk and then refuses to write it; every text chunk is
// judged here alike, so that none fails the writing.
bool isPngKeyword(const std::string &key) {
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ') return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c == ' ' && key[i + 1] == ' ') return false;
        if (c < 32 || (c > 126 && c < 161)) return false;
    }
    return true;
}

const char *textChunkType(int compression) {
    return compression >= PNG_ITXT_COMPRESSION_NONE ? "iTXt" : compression == PNG_TEXT_COMPRESSION_NONE ? "tEXt" : "zTXt";
}

const char kRawXmpKeyword[] = "Raw profile type xmp";
const char kRawExifKeyword[] = "Raw profile type exif";

void collectMetadata(png_structp png, png_infop info, Metadata *m, DecodeReport *report) {
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount; ++i) {
        std::string problem;
        if (!takeColourChunk(reinterpret_cast<const char *>(chunks[i].name), chunks[i].data, chunks[i].size, m, &problem) &&
            report != nullptr)
            report->notes.push_back(problem + "; it is left out");
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        m->resolution.present = true;
        m->resolution.x = x;
        m->resolution.y = y;
        m->resolution.unit = unit == PNG_RESOLUTION_METER ? ResolutionUnit::PerMetre : ResolutionUnit::None;
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    std::vector<uint8_t> rawXmp, rawExif;
    for (int i = 0; i < count; ++i) {
        PngText t;
        t.compression = texts[i].compression;
        t.key = texts[i].key != nullptr ? texts[i].key : "";
        if (!isPngKeyword(t.key)) {
            if (report != nullptr)
                report->notes.push_back(chunkWithArticle(textChunkType(t.compression)) +
                                        " that breaks PNG's rules (bad keyword) is left out");
            continue;
        }
        const size_t length = t.compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
        if (texts[i].text != nullptr) t.text.assign(texts[i].text, length);
        if (t.compression >= PNG_ITXT_COMPRESSION_NONE) {
            t.language = texts[i].lang != nullptr ? texts[i].lang : "";
            t.translatedKey = texts[i].lang_key != nullptr ? texts[i].lang_key : "";
        }
        if (t.compression >= PNG_ITXT_COMPRESSION_NONE && t.key == kXmpPngKeyword && m->xmp.empty()) {
            m->xmp = t.text;
            m->xmpCompression = t.compression;
            continue;
        }
        // ImageMagick's own copies of XMP and EXIF, which it reads back
        // (the orientation among them): they are brought up to date as the
        // packet and the block, and written where PNG puts them.
        std::vector<uint8_t> profile;
        if ((t.key == kRawXmpKeyword || t.key == kRawExifKeyword) && decodeRawProfile(t.text, &profile)) {
            (t.key == kRawXmpKeyword ? rawXmp : rawExif).swap(profile);
            continue;
        }
        m->texts.push_back(t);
    }
    // Where IN has both, the standard chunk is the one read, and OUT gets
    // it in both places.
    m->xmpInStandardPlace = !m->xmp.empty();
    m->xmpAsRawProfile = !rawXmp.empty();
    if (m->xmp.empty()) m->xmp.assign(rawXmp.begin(), rawXmp.end());
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    m->exifInStandardPlace = png_get_eXIf_1(png, info, &exifLength, &exif) && exif != nullptr;
    m->exifAsRawProfile = !rawExif.empty();
    if (m->exifInStandardPlace) {
        m->exif.assign(exif, exif + exifLength);
    } else {
        m->exif.swap(rawExif);
    }
    dropExifPrefix(m->exif);
}

void reportLayout(const Header &header, DecodeReport *report) {
    report->interlaced = header.interlaced;
    report->paletteExpanded = header.palette && !header.indices;
    if (!header.indices) return;
    for (int i = 0; i < header.colourCount; ++i) {
        report->palette.colours.push_back(header.colours[i].red);
        report->palette.colours.push_back(header.colours[i].green);
        report->palette.colours.push_back(header.colours[i].blue);
    }
    report->palette.opacities.assign(header.opacities, header.opacities + header.opacityCount);
    report->palette.bits = header.indexBits;
}

const char kDamageHint[] = "; --allow-damaged writes what can be decoded";


// How each level trades time for size. After PNG's filters a photograph
// leaves few long matches for zlib to find, so run-length matching (Z_RLE)
// gives files as small as zlib's default matching in a fraction of its time:
// level 1 uses the SUB filter alone, 2 (the default) libpng's choice of
// filter for every row. 3 to 6 search for matches (Z_FILTERED), which pays
// off on drawn pictures; 7 to 9 are libpng's own defaults at that level.
void applyCompression(png_structp png, int level) {
    png_set_compression_level(png, level);
    if (level == 0) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    } else if (level == 1) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_strategy(png, Z_RLE);
    } else if (level == 2) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_compression_strategy(png, Z_RLE);
    } else if (level <= 6) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_compression_strategy(png, Z_FILTERED);
    }
}

struct PhysicalResolution {
    png_uint_32 x, y;
    int unit;
};

// pHYs counts per metre (or gives only the aspect): a JPEG's dots per inch or
// per centimetre are converted, rounding to the nearest.
PhysicalResolution perMetre(const Resolution &r) {
    switch (r.unit) {
    case ResolutionUnit::PerMetre: return {r.x, r.y, PNG_RESOLUTION_METER};
    case ResolutionUnit::PerInch:
        return {static_cast<png_uint_32>(r.x / 0.0254 + 0.5), static_cast<png_uint_32>(r.y / 0.0254 + 0.5),
                PNG_RESOLUTION_METER};
    case ResolutionUnit::PerCentimetre: return {r.x * 100, r.y * 100, PNG_RESOLUTION_METER};
    case ResolutionUnit::None: break;
    }
    return {r.x, r.y, PNG_RESOLUTION_UNKNOWN};
}

// The colour chunks go out as libpng's unknown chunks, after IHDR, so that
// libpng writes them as they are and adds none of its own. Made before
// writing starts: nothing with a destructor may live in the frames that an
// error leaves.
std::vector<png_unknown_chunk> unknownChunksOf(const std::vector<ChunkBody> &bodies) {
    std::vector<png_unknown_chunk> chunks(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        memcpy(chunks[i].name, bodies[i].type, 5);
        chunks[i].data = const_cast<png_bytep>(bodies[i].body.data());
        chunks[i].size = bodies[i].body.size();
        chunks[i].location = PNG_HAVE_IHDR;
    }
    return chunks;
}

void applyColourChunks(png_structp png, png_infop info, std::vector<png_unknown_chunk> &chunks) {
    if (chunks.empty()) return;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kColourChunkNames, kColourChunkCount);
    png_set_unknown_chunks(png, info, chunks.data(), static_cast<int>(chunks.size()));  // libpng copies them
}

// The packet and the block OUT gets as ImageMagick's raw profile text (see
// Metadata), made before libpng's frames, which an error leaves by longjmp.
std::vector<PngText> rawProfileTexts(const Metadata &m) {
    std::vector<PngText> texts(2);
    if (m.xmpAsRawProfile && !m.xmp.empty()) {
        texts[0].key = kRawXmpKeyword;
        texts[0].text = encodeRawProfile("xmp", std::vector<uint8_t>(m.xmp.begin(), m.xmp.end()));
    }
    if (m.exifAsRawProfile && !m.exif.empty()) {
        std::vector<uint8_t> block(sizeof kExifPrefix + m.exif.size());
        memcpy(block.data(), kExifPrefix, sizeof kExifPrefix);
        memcpy(block.data() + sizeof kExifPrefix, m.exif.data(), m.exif.size());
        texts[1].key = kRawExifKeyword;
        texts[1].text = encodeRawProfile("exif", block);
    }
    for (PngText &t : texts) t.compression = PNG_TEXT_COMPRESSION_zTXt;
    texts.erase(std::remove_if(texts.begin(), texts.end(), [](const PngText &t) { return t.key.empty(); }), texts.end());
    return texts;
}

void applyMetadata(png_structp png, png_infop info, const Metadata &m, const std::vector<PngText> &rawProfiles,
                   std::vector<png_unknown_chunk> &colour, std::vector<png_text> &texts) {
    applyColourChunks(png, info, colour);
    if (m.resolution.present) {
        const PhysicalResolution r = perMetre(m.resolution);
        png_set_pHYs(png, info, r.x, r.y, r.unit);
    }
    std::vector<const PngText *> all;
    for (const PngText &t : m.texts) all.push_back(&t);
    for (const PngText &t : rawProfiles) all.push_back(&t);
    for (const PngText *each : all) {
        const PngText &t = *each;
        png_text text;
        memset(&text, 0, sizeof text);
        text.compression = t.compression;
        text.key = const_cast<png_charp>(t.key.c_str());
        text.text = const_cast<png_charp>(t.text.c_str());
        if (t.compression >= PNG_ITXT_COMPRESSION_NONE) {
            text.itxt_length = t.text.size();
            text.lang = const_cast<png_charp>(t.language.c_str());
            text.lang_key = const_cast<png_charp>(t.translatedKey.c_str());
        } else {
            text.text_length = t.text.size();
        }
        texts.push_back(text);
    }
    if (!m.xmp.empty() && m.xmpInStandardPlace) {
        png_text text;
        memset(&text, 0, sizeof text);
        text.compression = m.xmpCompression;
        text.key = const_cast<png_charp>(kXmpPngKeyword);
        text.text = const_cast<png_charp>(m.xmp.c_str());
        text.itxt_length = m.xmp.size();
        text.lang = const_cast<png_charp>("");
        text.lang_key = const_cast<png_charp>("");
        texts.push_back(text);
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    if (!m.exif.empty() && m.exifInStandardPlace && m.exif.size() <= 0x7fffffff)
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(m.exif.size()), const_cast<png_bytep>(m.exif.data()));
}

bool writeHeader(png_structp png, png_infop info, const PixelRows &rows, const Metadata &metadata,
                 const std::vector<PngText> &rawProfiles, int compression, std::vector<png_unknown_chunk> &colour,
                 std::vector<png_text> &texts, bool interlaced, const PngPalette *palette,
                 std::vector<png_color> &colours) {
    if (setjmp(png_jmpbuf(png))) return false;
    static const int colourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_benign_errors(png, 1);  // metadata libpng finds wrong is left out with a warning
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(rows.height),
                 palette != nullptr ? palette->bits : rows.bits,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : colourTypes[rows.channels - 1],
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        if (!palette->opacities.empty())
            png_set_tRNS(png, info, palette->opacities.data(), static_cast<int>(palette->opacities.size()), nullptr);
    }
    applyCompression(png, compression);
    applyMetadata(png, info, metadata, rawProfiles, colour, texts);
    png_write_info(png, info);
    if (palette != nullptr && palette->bits < 8) png_set_packing(png);  // a byte an index to the file's depth
    return true;
}

// The rows through libpng's own compression (levels 0 and 3 to 9, and
// interlaced files, whose every pass takes every row).
bool writeRows(png_structp png, const PixelRows &rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    PngContext *context = static_cast<PngContext *>(png_get_io_ptr(png));
    if (rows.bits == 16) png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    context->totalRows = static_cast<uint64_t>(rows.height) * static_cast<uint64_t>(passes);
    uint64_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < rows.height; ++y) {
            png_write_row(png, rows.row(y));
            checkInterrupt(png, context);
            context->bar->show(++done, context->totalRows);
        }
    }
    // Every chunk went before the image data; given the info again, libpng
    // would write eXIf a second time.
    png_write_end(png, nullptr);
    return true;
}

bool writeChunk(png_structp png, const char *type, const uint8_t *data, size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

// The rows compressed on several threads (levels 1 and 2), written as IDAT
// chunks of about 1 MiB, then IEND.
bool writeRowsInParallel(png_structp png, const PixelRows &rows, int compression, int threads) {
    PngContext *context = static_cast<PngContext *>(png_get_io_ptr(png));
    std::vector<uint8_t> pending;
    const auto emit = [&]() {
        const bool ok = writeChunk(png, "IDAT", pending.data(), pending.size());
        pending.clear();
        return ok;
    };
    const StreamSink sink = [&](const uint8_t *data, size_t size) {
        pending.insert(pending.end(), data, data + size);
        return pending.size() < (size_t{1} << 20) || emit();
    };
    const RowsDone progress = [&](uint64_t done) {
        context->bar->show(done, context->totalRows);
        return !interruptRequested();
    };
    const RowFilter filter = compression == 1 ? RowFilter::Sub : RowFilter::Adaptive;
    const bool ok = compressImageData(rows, filter, compression, threads, sink, progress) && (pending.empty() || emit());
    if (!ok && interruptRequested()) {
        context->interrupted = true;
        snprintf(context->message, sizeof context->message, "interrupted");
    } else if (!ok && context->message[0] == '\0') {
        snprintf(context->message, sizeof context->message, "the image data could not be compressed");
    }
    return ok && writeChunk(png, "IEND", nullptr, 0);
}

}  // namespace

bool looksLikePng(const uint8_t *data, size_t size) {
    return size >= 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

namespace {

uint32_t bigEndian32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

}  // namespace

bool readPngShape(const uint8_t *data, size_t size, PictureShape *shape) {
    // The signature, then IHDR: its length, type, width, height, depth and colour type.
    if (!looksLikePng(data, size) || size < 8 + 8 + 10 || memcmp(data + 12, "IHDR", 4) != 0) return false;
    const uint8_t depth = data[24], colourType = data[25];
    // The channels of grey, -, RGB, palette, grey and alpha, -, RGBA; a
    // palette expands to RGB.
    static const int32_t channels[7] = {1, 0, 3, 3, 2, 0, 4};
    if (colourType > 6 || channels[colourType] == 0) return false;
    bool transparency = false;
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = bigEndian32(data + at);
        if (memcmp(data + at + 4, "IDAT", 4) == 0 || length > size - at - 12) break;
        transparency = transparency || memcmp(data + at + 4, "tRNS", 4) == 0;
        at += 12 + length;
    }
    shape->width = bigEndian32(data + 16);
    shape->height = bigEndian32(data + 20);
    shape->channels = channels[colourType] + (transparency && channels[colourType] % 2 == 1 ? 1 : 0);
    shape->bits = depth == 16 ? 16 : 8;
    return true;
}

void decodePng(const uint8_t *data, size_t size, const std::string &name, const PixelStorage &storage,
               Metadata *metadata, ProgressBar &bar, const DecodeOptions &options, DecodeReport *report) {
    if (!looksLikePng(data, size)) throw Failure(name + ": not a PNG file");
    PngContext context;
    initContext(context);
    context.data = data;
    context.size = size;
    context.bar = &bar;
    context.allowDamaged = options.allowDamaged;
    context.report = report;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onReadWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw Failure(name + ": out of memory for the PNG reader");
    }
    png_set_read_fn(png, &context, readFromMemory);
    // Allowed, damaged image data is used as it is; a damaged metadata chunk
    // is still left out, as it may say anything.
    if (options.allowDamaged) png_set_crc_action(png, PNG_CRC_WARN_USE, PNG_CRC_WARN_DISCARD);
    Header header;
    memset(&header, 0, sizeof header);
    if (!readHeader(png, info, options.keepPaletteIndices, &header)) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Failure(name + ": damaged PNG: " + context.message + (context.damageCount > 0 ? kDamageHint : ""));
    }
    const uint64_t bytes = uint64_t{header.width} * header.height * header.channels * (header.bits / 8);
    if (header.width > 0x7fffffff || header.height > 0x7fffffff || bytes > kMaxImageBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Failure(name + ": image too large: " + std::to_string(header.width) + "x" +
                      std::to_string(header.height) + " needs " + sizeText(bytes) + ", the limit is " +
                      sizeText(kMaxImageBytes));
    }
    PixelRows rows;
    std::vector<png_bytep> pointers;
    try {
        rows = storage(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height), header.channels,
                       header.bits);
        pointers.resize(header.height);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    for (png_uint_32 y = 0; y < header.height; ++y) {
        pointers[y] = rows.row(static_cast<int32_t>(y));
        // What damage keeps from being decoded comes out black, or transparent.
        if (options.allowDamaged) memset(pointers[y], 0, rows.rowBytes());
    }
    png_set_read_status_fn(png, onRowRead);
    context.inImageData = true;
    const bool ok = readRows(png, info, pointers.data());
    // Allowed, a file that stops short keeps the rows decoded so far and the
    // metadata before its image data.
    const bool keep = ok || (options.allowDamaged && !context.interrupted);
    if (keep && metadata != nullptr) collectMetadata(png, info, metadata, report);
    png_destroy_read_struct(&png, &info, nullptr);
    bar.clear();
    if (context.interrupted) throw Interrupted();
    if (!keep) throw Failure(name + ": damaged PNG: " + context.message + kDamageHint);
    if (!ok && context.damageCount++ == 0) snprintf(context.damage, sizeof context.damage, "%s", context.message);
    if (report != nullptr) reportLayout(header, report);
    if (report != nullptr && context.damageCount > 0) {
        report->damage.push_back(context.damage);
        if (context.damageCount > 1)
            report->damage.back() += " and " + std::to_string(context.damageCount - 1) + " more finding(s)";
    }
}

bool encodePng(FILE *file, const PixelRows &rows, const Metadata &metadata, int compression, ProgressBar &bar,
               std::string &error, std::vector<std::string> *warnings, int threads, bool interlaced,
               const PngPalette *palette) {
    if (palette != nullptr && (rows.channels != 1 || rows.bits != 8 || palette->colours.size() / 3 > PNG_MAX_PALETTE_LENGTH)) {
        error = "a palette PNG holds indices of one byte a pixel, in a palette of at most 256 colours";
        return false;
    }
    if (rawBitmapFormatFor(rows.channels, rows.bits) < 0 || rows.width <= 0 || rows.height <= 0) {
        error = "no PNG holds a " + std::to_string(rows.width) + "x" + std::to_string(rows.height) + " image of " +
                std::to_string(rows.channels) + " channel(s) at " + std::to_string(rows.bits) + " bits";
        return false;
    }
    PngContext context;
    initContext(context);
    context.file = file;
    context.bar = &bar;
    context.totalRows = static_cast<uint64_t>(rows.height);
    context.warnings = warnings;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onWriteWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    png_set_write_fn(png, &context, writeToFile, flushFile);
    std::vector<png_text> texts;
    texts.reserve(metadata.texts.size());
    const std::vector<ChunkBody> colourBodies = colourChunksOf(metadata);
    std::vector<png_unknown_chunk> colour = unknownChunksOf(colourBodies);
    const std::vector<PngText> rawProfiles = rawProfileTexts(metadata);
    std::vector<png_color> colours;
    if (palette != nullptr) {
        for (size_t i = 0; i + 2 < palette->colours.size(); i += 3)
            colours.push_back({palette->colours[i], palette->colours[i + 1], palette->colours[i + 2]});
    }
    bool ok = writeHeader(png, info, rows, metadata, rawProfiles, compression, colour, texts, interlaced, palette, colours);
    // The strips compressed on threads are whole rows of bytes, as a file
    // of one pass and 8 bits or more a pixel holds them.
    const bool bytesAsStored = !interlaced && (palette == nullptr || palette->bits == 8);
    if (ok && (compression == 1 || compression == 2) && bytesAsStored) {
        ok = writeRowsInParallel(png, rows, compression, threads > 0 ? threads : availableProcessors());
    } else if (ok) {
        ok = writeRows(png, rows);
    }
    png_destroy_write_struct(&png, &info);
    bar.clear();
    if (!ok) error = context.message;
    return ok;
}

Image readPng(const std::string &path) {
    const std::vector<uint8_t> bytes = readInputBytes(path);
    Image image;
    ProgressBar quiet(false, "");
    decodePng(bytes.data(), bytes.size(), path, [&image](int32_t w, int32_t h, int32_t channels, int32_t bits) {
        image = blankImage(w, h, channels, bits);
        return rowsOf(image);
    }, nullptr, quiet);
    return image;
}

bool writePng(FILE *file, const Image &image, std::string &error) {
    ProgressBar quiet(false, "");
    return encodePng(file, rowsOf(image), Metadata(), kDefaultPngCompression, quiet, error, nullptr);
}

}  // namespace rawtransform
