#include "tools/rawtransform/codecs/jpeg_io.h"

#include <errno.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <utility>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "tools/rawtransform/codecs/jpeg_quality.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/interrupt.h"
#include "tools/rawtransform/metadata/jpeg_metadata.h"

namespace rawtransform {

namespace {

// libjpeg reports errors through error_exit, which must not return: it
// longjmps back here. Nothing with a destructor lives in a frame it leaves.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 64];
    bool interrupted;
    // Decoding: whether damage stops it, and what was found.
    bool allowDamaged;
    char damage[JMSG_LENGTH_MAX + 64];
    int damageCount;
    bool badIccMarkers;
};

void onJpegError(j_common_ptr info) {
    JpegErrors *errors = reinterpret_cast<JpegErrors *>(info->err);
    if (errors->message[0] == '\0') (*info->err->format_message)(info, errors->message);
    longjmp(errors->jump, 1);
}

// At most this many stray bytes before the end marker are taken for an
// encoder's padding (some write one to a few).
const int kEncoderPaddingBytes = 8;

// What a warning says is damaged, in the tool's words; libjpeg's own text
// where the tool has none of its own.
void describeDamage(j_common_ptr info, char *out, size_t size) {
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF: snprintf(out, size, "the file ends early (truncated?)"); return;
    case JWRN_HIT_MARKER: snprintf(out, size, "the image data stops short, at a marker"); return;
    case JWRN_HUFF_BAD_CODE: snprintf(out, size, "the image data is corrupt (an invalid Huffman code)"); return;
    case JWRN_MUST_RESYNC: snprintf(out, size, "the image data is corrupt (its restart markers are out of order)"); return;
    case JWRN_EXTRANEOUS_DATA:
        if (info->err->msg_parm.i[1] == JPEG_EOI) {
            snprintf(out, size, "the image data is corrupt (%d bytes left over at its end)", info->err->msg_parm.i[0]);
        } else {
            snprintf(out, size, "stray bytes within the image data");
        }
        return;
    default: break;
    }
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    snprintf(out, size, "the image data is corrupt (libjpeg: %s)", text);
}

// Warnings (level -1) are findings about the file. A few concern only the
// headers and change no pixel: an unknown JFIF revision or Adobe transform
// (read as usual), a few stray bytes just before the end marker (an
// encoder's padding), ICC markers that do not fit together (the profile is
// left out). Every other one means pixels decoded wrongly or not at all:
// damage, which stops decoding unless it is allowed. More bytes left over
// before the end marker are what a corrupt scan leaves when the decoder,
// reading from the wrong place, needs fewer bytes than the scan holds.
// Trace messages (level >= 0) are not shown.
void onJpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    JpegErrors *errors = reinterpret_cast<JpegErrors *>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
    if (code == JWRN_EXTRANEOUS_DATA && info->err->msg_parm.i[1] == JPEG_EOI &&
        info->err->msg_parm.i[0] <= kEncoderPaddingBytes)
        return;
    if (code == JWRN_BOGUS_ICC) {
        errors->badIccMarkers = true;
        return;
    }
    if (errors->damageCount++ == 0) describeDamage(info, errors->damage, sizeof errors->damage);
    if (!errors->allowDamaged) {
        snprintf(errors->message, sizeof errors->message, "%s", errors->damage);
        longjmp(errors->jump, 1);
    }
}

// Encoding: libjpeg's warnings concern only its input, which the tool makes.
void ignoreJpegMessage(j_common_ptr, int) {}

void initErrors(JpegErrors &errors) {
    memset(&errors, 0, sizeof errors);
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    errors.manager.emit_message = onJpegMessage;
}

void collectMetadata(jpeg_decompress_struct *cinfo, Metadata *m) {
    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(cinfo, &profile, &profileLength)) {
        m->iccProfile.assign(profile, profile + profileLength);
        free(profile);
    }
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr; marker = marker->next) {
        if (takeMetadataMarker(marker->marker, marker->data, marker->data_length, m)) continue;
        if (marker->marker == JPEG_COM) {
            m->comments.emplace_back(reinterpret_cast<const char *>(marker->data), marker->data_length);
        }
    }
    if (cinfo->saw_JFIF_marker && cinfo->X_density > 0 && cinfo->Y_density > 0) {
        m->resolution.present = true;
        m->resolution.x = cinfo->X_density;
        m->resolution.y = cinfo->Y_density;
        const ResolutionUnit units[] = {ResolutionUnit::None, ResolutionUnit::PerInch, ResolutionUnit::PerCentimetre};
        m->resolution.unit = cinfo->density_unit <= 2 ? units[cinfo->density_unit] : ResolutionUnit::None;
    }
}

struct JpegHeader {
    uint32_t width, height;
    int channels;
    J_COLOR_SPACE space;
    ChromaSampling sampling;
    int quality;
    bool progressive;
    uint64_t coefficientBytes;  // the whole-image buffer of a file in several scans
};

// A file in several scans (progressive, or a sequential one with a scan for
// each component) is decoded whole before its first row comes out: libjpeg
// keeps every DCT coefficient of every component (2 bytes for each sample,
// in blocks padded to the component's sampling unit) until the last scan.
// A file in one scan needs only a few rows of blocks.
uint64_t coefficientBufferBytes(const jpeg_decompress_struct *cinfo) {
    if (!cinfo->progressive_mode && cinfo->comps_in_scan >= cinfo->num_components) return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info &component = cinfo->comp_info[c];
        const uint64_t across = (component.width_in_blocks + component.h_samp_factor - 1) / component.h_samp_factor *
                                component.h_samp_factor;
        const uint64_t down = (component.height_in_blocks + component.v_samp_factor - 1) / component.v_samp_factor *
                              component.v_samp_factor;
        bytes += across * down * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

// libjpeg's own limit on what its memory manager hands out for whole-image
// buffers, a little above the tool's, so that the tool's count (made from the
// header, before anything is allocated) is the one that refuses a file and
// libjpeg's stops any buffer the count missed.
const long kJpegMemoryLimit = static_cast<long>(kMaxImageBytes + (64u << 20));

// The quality of the tables the luma and (in colour) the first chroma
// component are quantized with; 0 when the header holds no table for them.
int qualityOf(const jpeg_decompress_struct *cinfo) {
    QuantTable tables[2];
    for (int c = 0; c < 2 && c < cinfo->num_components; ++c) {
        const int index = cinfo->comp_info[c].quant_tbl_no;
        const JQUANT_TBL *table = index >= 0 && index < NUM_QUANT_TBLS ? cinfo->quant_tbl_ptrs[index] : nullptr;
        if (table == nullptr) return 0;
        for (int i = 0; i < 64; ++i) tables[c][i] = table->quantval[i];
    }
    return estimateJpegQuality(tables[0], cinfo->num_components >= 3 ? &tables[1] : nullptr);
}

// The chroma sampling of a YCbCr file whose two chroma components are
// sampled alike, at a whole fraction of the luma's rate.
ChromaSampling samplingOf(const jpeg_decompress_struct *cinfo) {
    ChromaSampling sampling;
    if (cinfo->jpeg_color_space != JCS_YCbCr || cinfo->num_components != 3) return sampling;
    const jpeg_component_info *c = cinfo->comp_info;
    if (c[1].h_samp_factor != c[2].h_samp_factor || c[1].v_samp_factor != c[2].v_samp_factor) return sampling;
    if (c[0].h_samp_factor % c[1].h_samp_factor != 0 || c[0].v_samp_factor % c[1].v_samp_factor != 0) return sampling;
    sampling.horizontal = c[0].h_samp_factor / c[1].h_samp_factor;
    sampling.vertical = c[0].v_samp_factor / c[1].v_samp_factor;
    return sampling;
}

// The saved markers live until jpeg_finish_decompress: the metadata is
// taken with the header.
bool readHeader(jpeg_decompress_struct *cinfo, JpegErrors *errors, const uint8_t *data, size_t size,
                JpegHeader *header, Metadata *metadata) {
    if (setjmp(errors->jump)) return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xffff);
    jpeg_save_markers(cinfo, kJpegApp13, 0xffff);
    jpeg_save_markers(cinfo, JPEG_COM, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    if (metadata != nullptr) collectMetadata(cinfo, metadata);
    header->space = cinfo->jpeg_color_space;
    header->width = cinfo->image_width;
    header->height = cinfo->image_height;
    header->channels = cinfo->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
    header->sampling = samplingOf(cinfo);
    header->quality = qualityOf(cinfo);
    header->progressive = cinfo->progressive_mode != 0;
    header->coefficientBytes = coefficientBufferBytes(cinfo);
    cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
    cinfo->out_color_space = header->channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    return true;
}

bool readScanlines(jpeg_decompress_struct *cinfo, JpegErrors *errors, const PixelRows &rows, ProgressBar *bar) {
    if (setjmp(errors->jump)) return false;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        if (interruptRequested()) {
            errors->interrupted = true;
            return false;
        }
        JSAMPROW row = rows.row(static_cast<int32_t>(cinfo->output_scanline));
        jpeg_read_scanlines(cinfo, &row, 1);
        bar->show(cinfo->output_scanline, cinfo->output_height);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The destination: a buffer emptied into the open file, with the system's
// reason when a write fails.
struct FileDestination {
    jpeg_destination_mgr manager;
    FILE *file;
    JOCTET buffer[1 << 16];
    char reason[128];
};

void startDestination(j_compress_ptr cinfo) {
    FileDestination *d = reinterpret_cast<FileDestination *>(cinfo->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
}

void writeOut(j_compress_ptr cinfo, size_t length) {
    FileDestination *d = reinterpret_cast<FileDestination *>(cinfo->dest);
    if (fwrite(d->buffer, 1, length, d->file) == length) return;
    JpegErrors *errors = reinterpret_cast<JpegErrors *>(cinfo->err);
    if (interruptRequested()) errors->interrupted = true;
    snprintf(errors->message, sizeof errors->message, "%s", interruptRequested() ? "interrupted" : strerror(errno));
    longjmp(errors->jump, 1);
}

boolean emptyDestination(j_compress_ptr cinfo) {
    FileDestination *d = reinterpret_cast<FileDestination *>(cinfo->dest);
    writeOut(cinfo, sizeof d->buffer);
    startDestination(cinfo);
    return TRUE;
}

void finishDestination(j_compress_ptr cinfo) {
    FileDestination *d = reinterpret_cast<FileDestination *>(cinfo->dest);
    writeOut(cinfo, sizeof d->buffer - d->manager.free_in_buffer);
}

// One row as a JPEG takes it: 8 bits, no alpha (flattened onto the
// background, rounding to nearest).
void rowForJpeg(const PixelRows &rows, int32_t y, const uint8_t background[3], uint8_t *out) {
    const uint8_t *in = rows.row(y);
    const int32_t colours = rows.channels >= 3 ? 3 : 1;
    const uint32_t maximum = rows.bits == 8 ? 255 : 65535;
    for (int32_t x = 0; x < rows.width; ++x) {
        uint32_t samples[4];
        for (int32_t c = 0; c < rows.channels; ++c) {
            const size_t index = static_cast<size_t>(x) * rows.channels + c;
            if (rows.bits == 8) {
                samples[c] = in[index];
            } else {
                uint16_t v;
                memcpy(&v, in + 2 * index, 2);
                samples[c] = v;
            }
        }
        const uint32_t alpha = rows.hasAlpha() ? samples[rows.channels - 1] : maximum;
        for (int32_t c = 0; c < colours; ++c) {
            const uint64_t back = uint64_t{background[c]} * maximum / 255;
            const uint64_t mixed = (uint64_t{samples[c]} * alpha + back * (maximum - alpha) + maximum / 2) / maximum;
            out[static_cast<size_t>(x) * colours + c] =
                static_cast<uint8_t>(rows.bits == 8 ? mixed : (mixed * 255 + 32767) / 65535);
        }
    }
}

void setDensity(jpeg_compress_struct *cinfo, const Resolution &r, std::vector<std::string> *warnings) {
    if (!r.present) return;
    JfifDensity density;
    if (!jfifDensityOf(r, &density)) {
        if (warnings != nullptr) warnings->push_back("the resolution does not fit JPEG's JFIF header; it is left out");
        return;
    }
    cinfo->density_unit = density.unit;
    cinfo->X_density = density.x;
    cinfo->Y_density = density.y;
}

// The metadata markers (see allMetadataMarkers), made before compression
// started, as nothing with a destructor may live in the frames that an
// error leaves.
void writeMarkers(jpeg_compress_struct *cinfo, const std::vector<JpegMarker> &markers) {
    for (const JpegMarker &marker : markers)
        jpeg_write_marker(cinfo, marker.code, marker.body.data(), static_cast<unsigned int>(marker.body.size()));
}

bool writeScanlines(jpeg_compress_struct *cinfo, JpegErrors *errors, const PixelRows &rows, const Metadata &m,
                    const JpegSettings &settings, ProgressBar *bar, uint8_t *scratch, const std::vector<JpegMarker> &markers,
                    std::vector<std::string> *warnings) {
    if (setjmp(errors->jump)) return false;
    cinfo->image_width = static_cast<JDIMENSION>(rows.width);
    cinfo->image_height = static_cast<JDIMENSION>(rows.height);
    cinfo->input_components = rows.channels >= 3 ? 3 : 1;
    cinfo->in_color_space = rows.channels >= 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, settings.quality, TRUE);
    if (cinfo->in_color_space == JCS_RGB && settings.sampling.known()) {
        cinfo->comp_info[0].h_samp_factor = settings.sampling.horizontal;
        cinfo->comp_info[0].v_samp_factor = settings.sampling.vertical;
        for (int c = 1; c < 3; ++c) cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
    }
    if (settings.progressive) jpeg_simple_progression(cinfo);
    setDensity(cinfo, m.resolution, warnings);
    jpeg_start_compress(cinfo, TRUE);
    writeMarkers(cinfo, markers);
    uint8_t background[3] = {static_cast<uint8_t>(settings.background >> 16), static_cast<uint8_t>(settings.background >> 8),
                             static_cast<uint8_t>(settings.background)};
    if (rows.channels < 3) {
        const uint32_t luma = (299u * background[0] + 587u * background[1] + 114u * background[2] + 500) / 1000;
        background[0] = static_cast<uint8_t>(luma);
    }
    const bool direct = rows.bits == 8 && !rows.hasAlpha();
    for (int32_t y = 0; y < rows.height; ++y) {
        if (interruptRequested()) {
            errors->interrupted = true;
            snprintf(errors->message, sizeof errors->message, "interrupted");
            return false;
        }
        JSAMPROW row = scratch;
        if (direct) {
            row = rows.row(y);
        } else {
            rowForJpeg(rows, y, background, scratch);
        }
        jpeg_write_scanlines(cinfo, &row, 1);
        bar->show(static_cast<uint64_t>(y) + 1, static_cast<uint64_t>(rows.height));
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// What the header tells the caller besides the metadata.
void reportHeader(const JpegHeader &header, const JpegErrors &errors, DecodeReport *report) {
    report->sampling = header.sampling;
    report->quality = header.quality;
    report->interlaced = header.progressive;
    if (errors.badIccMarkers) report->notes.push_back("its ICC profile markers do not fit together; OUT gets no profile");
}

// After damage that stopped decoding, how to write the file anyway.
std::string damageHint(const JpegErrors &errors) {
    return errors.damageCount > 0 && !errors.allowDamaged ? "; --allow-damaged writes what can be decoded" : "";
}

}  // namespace

ChromaSampling chooseJpegSampling(ChromaSampling asked, ChromaSampling input, int quality, bool quarterTurn) {
    if (asked.known()) return asked;
    // libjpeg takes luma factors of 1 to 4 with at most 10 blocks in a unit.
    const bool encodable = input.horizontal <= 4 && input.vertical <= 4 && input.horizontal * input.vertical + 2 <= 10;
    if (input.known() && encodable) {
        // The chroma stays as fine as it was across the picture: after a
        // quarter turn a row of the stored pixels was a column of IN's.
        if (quarterTurn) std::swap(input.horizontal, input.vertical);
        return input;
    }
    return quality >= kFullChromaQuality ? ChromaSampling{1, 1} : ChromaSampling{2, 2};
}

bool looksLikeJpeg(const uint8_t *data, size_t size) {
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

void decodeJpeg(const uint8_t *data, size_t size, const std::string &name, const PixelStorage &storage,
                Metadata *metadata, ProgressBar &bar, const DecodeOptions &options, DecodeReport *report) {
    if (!looksLikeJpeg(data, size)) throw Failure(name + ": not a JPEG file");
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    initErrors(errors);
    errors.allowDamaged = options.allowDamaged;
    cinfo.err = &errors.manager;
    jpeg_create_decompress(&cinfo);
    JpegHeader header;
    if (!readHeader(&cinfo, &errors, data, size, &header, metadata)) {
        jpeg_destroy_decompress(&cinfo);
        // No picture to write however much is allowed: the damage found
        // (not what libjpeg made of it when allowed), and no hint.
        throw Failure(name + ": damaged JPEG: " + (errors.damageCount > 0 ? errors.damage : errors.message));
    }
    if (header.space == JCS_CMYK || header.space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        throw Failure(name + ": a CMYK JPEG; the tool reads grey and colour (YCbCr or RGB) JPEG files");
    }
    const std::string pixels = std::to_string(header.width) + "x" + std::to_string(header.height);
    const uint64_t bytes = uint64_t{header.width} * header.height * static_cast<uint64_t>(header.channels);
    if (header.width > 0x7fffffff || header.height > 0x7fffffff || bytes > kMaxImageBytes) {
        jpeg_destroy_decompress(&cinfo);
        throw Failure(name + ": image too large: " + pixels + " needs " + sizeText(bytes) + ", the limit is " +
                      sizeText(kMaxImageBytes));
    }
    if (header.coefficientBytes > kMaxImageBytes) {
        jpeg_destroy_decompress(&cinfo);
        const char *kind = header.progressive ? "a progressive JPEG of " : "a JPEG in several scans of ";
        throw Failure(name + ": image too large: " + kind + pixels + " needs " + sizeText(header.coefficientBytes) +
                      " for its coefficients while it is decoded, the limit is " + sizeText(kMaxImageBytes));
    }
    PixelRows rows;
    try {
        rows = storage(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height), header.channels, 8);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    const bool ok = readScanlines(&cinfo, &errors, rows, &bar);
    jpeg_destroy_decompress(&cinfo);
    bar.clear();
    if (errors.interrupted) throw Interrupted();
    if (!ok && (errors.manager.msg_code == JERR_NO_BACKING_STORE || errors.manager.msg_code == JERR_OUT_OF_MEMORY))
        throw Failure(name + ": image too large: libjpeg's buffers for it need more memory than it may have (at most " +
                      sizeText(kJpegMemoryLimit) + ") or than the process could get");
    if (!ok) throw Failure(name + ": damaged JPEG: " + errors.message + damageHint(errors));
    if (report == nullptr) return;
    reportHeader(header, errors, report);
    if (errors.damageCount > 0) {
        report->damage.push_back(errors.damage);
        if (errors.damageCount > 1)
            report->damage.back() += " and " + std::to_string(errors.damageCount - 1) + " more finding(s)";
    }
}

namespace {

// The header of a file held in memory, without its pixels.
bool readHeaderOnly(const uint8_t *data, size_t size, JpegHeader *header, Metadata *metadata, JpegErrors *errors) {
    if (!looksLikeJpeg(data, size)) return false;
    jpeg_decompress_struct cinfo;
    initErrors(*errors);
    cinfo.err = &errors->manager;
    jpeg_create_decompress(&cinfo);
    const bool ok = readHeader(&cinfo, errors, data, size, header, metadata);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace

bool readJpegHeader(const uint8_t *data, size_t size, Metadata *metadata, DecodeReport *report) {
    JpegErrors errors;
    JpegHeader header;
    const bool ok = readHeaderOnly(data, size, &header, metadata, &errors);
    if (ok) reportHeader(header, errors, report);
    return ok;
}

bool readJpegShape(const uint8_t *data, size_t size, PictureShape *shape) {
    JpegErrors errors;
    JpegHeader header;
    Metadata ignored;
    if (!readHeaderOnly(data, size, &header, &ignored, &errors)) return false;
    shape->width = header.width;
    shape->height = header.height;
    shape->channels = header.channels;
    shape->bits = 8;
    return true;
}

bool encodeJpeg(FILE *file, const PixelRows &rows, const Metadata &metadata, const JpegSettings &settings,
                ProgressBar &bar, std::string &error, std::vector<std::string> *warnings) {
    if (rows.width <= 0 || rows.height <= 0 || rows.width > 65500 || rows.height > 65500) {
        error = "a JPEG holds at most 65500 x 65500 pixels, not " + std::to_string(rows.width) + "x" +
                std::to_string(rows.height);
        return false;
    }
    std::vector<uint8_t> scratch(static_cast<size_t>(rows.width) * 3);
    std::unique_ptr<FileDestination> destination(new FileDestination());
    destination->file = file;
    destination->manager.init_destination = startDestination;
    destination->manager.empty_output_buffer = emptyDestination;
    destination->manager.term_destination = finishDestination;
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    initErrors(errors);
    errors.manager.emit_message = ignoreJpegMessage;
    cinfo.err = &errors.manager;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &destination->manager;
    const std::vector<JpegMarker> markers = allMetadataMarkers(metadata, warnings);
    const bool ok = writeScanlines(&cinfo, &errors, rows, metadata, settings, &bar, scratch.data(), markers, warnings);
    jpeg_destroy_compress(&cinfo);
    bar.clear();
    if (!ok) error = errors.message;
    return ok;
}

}  // namespace rawtransform
