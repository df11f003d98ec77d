#include "tools/rawtransform/command_line/commands.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "rotate/rotate_angle.h"
#include "rotate/rotate_geometry.h"
#include "tools/check/golden_check.h"
#include "tools/rawtransform/codecs/atomic_file.h"
#include "tools/rawtransform/codecs/input_file.h"
#include "tools/rawtransform/codecs/jpeg_io.h"
#include "tools/rawtransform/codecs/jpeg_lossless.h"
#include "tools/rawtransform/codecs/png_io.h"
#include "tools/rawtransform/command_line/color.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/interrupt.h"
#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/metadata_update.h"
#include "tools/rawtransform/plugin/bitmap_pixels.h"
#include "tools/rawtransform/plugin/demo.h"
#include "tools/rawtransform/plugin/orientation.h"
#include "tools/rawtransform/plugin/plugin_location.h"
#include "tools/rawtransform/plugin/plugin_session.h"

namespace rawtransform {

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool progressWanted() { return isatty(STDERR_FILENO) != 0; }

RunMode runModeOf(const Options &options) {
    RunMode mode;
    mode.synchronous = options.synchronous;
    mode.showProgress = !options.synchronous && progressWanted();
    mode.holdJobUntilInterrupt = options.holdJobUntilInterrupt;
    return mode;
}

void warn(const std::string &what, const std::string &message) {
    fprintf(stderr, "rawtransform: warning: %s: %s\n", what.c_str(), message.c_str());
}

void note(const std::string &what, const std::string &message) {
    fprintf(stderr, "rawtransform: note: %s: %s\n", what.c_str(), message.c_str());
}

// OUT may replace IN only when both are given as the very same path.
void refuseHiddenOverwrite(const std::string &in, const std::string &out) {
    if (in == "-" || out == "-") return;
    if (in != out && sameExistingFile(in, out))
        throw Failure(out + ": is the input " + in + " under another name; give the same path twice to replace it");
}

std::string lowerCase(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// OUT's format: --format, else its extension; "-" and names without one
// (a device, a FIFO) get PNG. Any other extension is refused before any work.
FileFormat outputFormat(const Options &options, const std::string &out) {
    if (options.format != FileFormat::FromName) return options.format;
    if (out == "-") return FileFormat::Png;
    const size_t slash = out.find_last_of('/');
    const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return FileFormat::Png;
    const std::string extension = lowerCase(name.substr(dot + 1));
    if (extension == "png") return FileFormat::Png;
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif") return FileFormat::Jpeg;
    throw usageError(out + ": the tool writes PNG (.png) and JPEG (.jpg, .jpeg) files, not ." + extension +
                     "; --format png|jpeg writes one under any name");
}

std::string selectionText(const Selection &s) {
    return std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.width) + "," +
           std::to_string(s.height);
}

// A selection keeps the edge it reaches and is cut to the image; one that
// starts outside the image holds no pixel, and the tool says so rather than
// write an unchanged (in place) or no (new bitmap) image.
void requireSelectionInside(const Options &options, int32_t width, int32_t height, const std::string &in) {
    if (!options.hasSelection) return;
    const Selection &s = options.selection;
    if (s.x >= static_cast<uint32_t>(width) || s.y >= static_cast<uint32_t>(height))
        throw Failure(in + ": the selection " + selectionText(s) + " lies outside the " + std::to_string(width) + "x" +
                      std::to_string(height) + " image");
}

// For the tests: a stage that waits, once it has begun, for the signal that
// it must then notice at its next row.
void holdIfAsked(const Options &options, const char *stage) {
    if (options.holdStage != stage) return;
    fprintf(stderr, "rawtransform: held in %s until interrupted\n", stage);
    while (!interruptRequested()) usleep(5000);
}

// Degrees as the user wrote them, near enough: 30, -12.5.
std::string angleText(double angle) {
    char text[32];
    snprintf(text, sizeof text, "%g", angle);
    return text;
}

struct StageTimes {
    double read = 0, transform = 0, write = 0;
};

// What decoding found that the user should know: damage that was allowed,
// metadata that could not be read.
void reportDecoding(const DecodeReport &report, const std::string &name, const char *format) {
    for (const std::string &damage : report.damage)
        warn(name, std::string("damaged ") + format + ": " + damage + "; written as far as it decodes");
    for (const std::string &note : report.notes) warn(name, note);
}

// IN decoded straight into a new RawBitmap; its format from its first bytes.
ObjectRef readSource(const Options &options, const std::string &in, const std::vector<uint8_t> &bytes,
                     bool keepPaletteIndices, Metadata *metadata, StageTimes *times, DecodeReport *report) {
    const Clock::time_point start = Clock::now();
    const std::string name = displayNameOfInput(in);
    ObjectRef source;
    const PixelStorage storage = [&](int32_t width, int32_t height, int32_t channels, int32_t bits) {
        source = newBitmap(width, height, channels, bits);
        holdIfAsked(options, "decode");
        return pixelRowsOf(source.get());
    };
    ProgressBar bar(progressWanted(), "reading");
    DecodeOptions decoding;
    decoding.allowDamaged = options.allowDamaged;
    decoding.keepPaletteIndices = keepPaletteIndices;
    if (looksLikePng(bytes.data(), bytes.size())) {
        decodePng(bytes.data(), bytes.size(), name, storage, metadata, bar, decoding, report);
        reportDecoding(*report, name, "PNG");
    } else if (looksLikeJpeg(bytes.data(), bytes.size())) {
        decodeJpeg(bytes.data(), bytes.size(), name, storage, metadata, bar, decoding, report);
        reportDecoding(*report, name, "JPEG");
    } else {
        throw Failure(name + (bytes.empty() ? ": an empty file, not a PNG file, nor a JPEG file" : ": not a PNG file, nor a JPEG file"));
    }
    times->read += secondsSince(start);
    return source;
}

// The metadata brought up to date with the new pixels and fitted to OUT's
// format; what cannot be kept is named in a warning.
void prepareMetadata(Metadata &m, const PixelChange &change, FileFormat format, const std::string &in,
                     const std::string &out) {
    for (const MetadataMessage &message : updateMetadataForNewPixels(m, change, format == FileFormat::Jpeg)) {
        const std::string what = message.aboutInput ? displayNameOfInput(in) : displayNameOfOutput(out);
        if (message.warning) {
            warn(what, message.text);
        } else {
            note(what, message.text);
        }
    }
    if (format == FileFormat::Jpeg) {
        std::string dropped;
        for (const PngText &t : m.texts) {
            if (t.key == "Comment") {
                m.comments.push_back(t.text);
            } else {
                dropped += (dropped.empty() ? "" : ", ") + t.key;
            }
        }
        if (!dropped.empty()) warn(displayNameOfOutput(out), "a JPEG has no place for the PNG text (" + dropped + "); it is left out");
        if (m.iccProfile.empty() && (m.hasGamma || m.hasChromaticities) && !m.hasSrgb)
            warn(displayNameOfOutput(out), "a JPEG has no place for gAMA and cHRM; they are left out");
        m.texts.clear();
    } else {
        for (const std::string &comment : m.comments) {
            PngText t;
            t.key = "Comment";
            t.text = comment;
            m.texts.push_back(t);
        }
        m.comments.clear();
    }
}

// Whether OUT is interlaced: as asked, else as IN was when both are of one
// format (a progressive JPEG makes no case for a larger, slower Adam7 PNG).
bool interlacedOut(const Options &options, const DecodeReport &input, bool sameFormat) {
    return options.interlace >= 0 ? options.interlace == 1 : input.interlaced && sameFormat;
}

// The quality, chroma sampling and scans of a JPEG OUT: --quality, else a
// JPEG IN's own, so that OUT is about IN's size and loses about as little
// again; the sampling by chooseJpegSampling.
JpegSettings jpegSettingsOf(const Options &options, const DecodeReport &input, bool jpegIn, bool quarterTurn,
                            uint32_t flattenOnto) {
    JpegSettings settings;
    settings.quality = options.quality > 0 ? options.quality : input.quality > 0 ? input.quality : kDefaultJpegQuality;
    settings.background = flattenOnto & 0xffffff;
    const ChromaSampling asked{options.samplingHorizontal, options.samplingVertical};
    settings.sampling = chooseJpegSampling(asked, input.sampling, settings.quality, quarterTurn);
    settings.progressive = interlacedOut(options, input, jpegIn);
    return settings;
}

// How OUT may be written where no file can be made beside it.
OutputPolicy outputPolicyOf(const Options &options) {
    OutputPolicy policy;
    policy.overwriteUnsafely = options.overwriteUnsafely;
    policy.isInput = options.paths[0] != "-" && sameExistingFile(options.paths[0], options.paths[1]);
    policy.holdInRewrite = options.holdStage == "rewrite";
    return policy;
}

// A PNG OUT is interlaced as a PNG IN was (see interlacedOut), and a
// palette IN's indices go back with its palette.
void writeResult(const Options &options, const std::string &out, FileFormat format, const PixelRows &rows,
                 const Metadata &metadata, const JpegSettings &jpeg, const DecodeReport &input, bool jpegIn,
                 StageTimes *times) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> warnings;
    if (format == FileFormat::Jpeg) {
        if (rows.hasAlpha())
            warn(displayNameOfOutput(out), "a JPEG has no alpha channel; the picture is flattened onto " +
                                               colorText(jpeg.background | 0xff000000u).substr(0, 7));
        if (rows.bits == 16) warn(displayNameOfOutput(out), "a JPEG holds 8 bits per sample; the 16-bit samples are rounded");
    }
    writeFileAtomically(out, [&](FILE *file, std::string &error) {
        holdIfAsked(options, "encode");
        ProgressBar bar(progressWanted(), "writing");
        if (format == FileFormat::Jpeg) return encodeJpeg(file, rows, metadata, jpeg, bar, error, &warnings);
        const int level = options.compression >= 0 ? options.compression : kDefaultPngCompression;
        return encodePng(file, rows, metadata, level, bar, error, &warnings, options.threads, interlacedOut(options, input, !jpegIn),
                         input.palette.empty() ? nullptr : &input.palette);
    }, outputPolicyOf(options));
    for (const std::string &w : warnings) warn(displayNameOfOutput(out), w);
    times->write = secondsSince(start);
}

void reportTimes(const Options &options, const char *verb, const StageTimes &t, const PixelRows &rows) {
    if (!options.verbose) return;
    fprintf(stderr, "rawtransform: read %.3f s, %s %.3f s, write %.3f s, total %.3f s (%dx%d result, %d channel(s), %d bits)\n",
            t.read, verb, t.transform, t.write, t.read + t.transform + t.write, rows.width, rows.height, rows.channels,
            rows.bits);
}

// The plug-in, loaded once for all the files of a run, when the first one
// needs it (a command line refused before any work loads nothing).
class LazySession {
public:
    explicit LazySession(const Options &options) : options_(options) {}
    PluginSession &get() {
        if (!session_) {
            session_.reset(new PluginSession(options_.plugin, options_.threads));
            reportPlugin(options_, *session_);
        }
        return *session_;
    }

private:
    const Options &options_;
    std::unique_ptr<PluginSession> session_;
};

// What --preserve gives OUT: IN's access and modification times.
struct FileTimes {
    bool known = false;
    struct timespec times[2];  // access, modification, as utimensat takes them
};

FileTimes timesOf(const std::string &path) {
    FileTimes t;
    struct stat st;
    if (path == "-" || stat(path.c_str(), &st) != 0) return t;
    t.known = true;
    t.times[0] = st.st_atim;
    t.times[1] = st.st_mtim;
    return t;
}

// A regular OUT gets the times; a device, a FIFO or standard output has
// none of its own to keep.
void setTimes(const std::string &out, const FileTimes &t) {
    struct stat st;
    if (!t.known || out == "-" || stat(out.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (utimensat(AT_FDCWD, out.c_str(), t.times, 0) != 0)
        warn(displayNameOfOutput(out), std::string("its times could not be set to IN's (") + strerror(errno) + ")");
}

// An EXIF thumbnail fits one 64 KiB marker; 2048 x 2048 pixels is far
// beyond what one holds at any useful quality.
constexpr uint64_t kLargestThumbnailPixels = 2048 * 2048;

// Transpose and transverse, as a viewer shows the EXIF Orientations 5 and 7:
// each is its own inverse, so the steps that show such a picture also make one.
int32_t orientationOfTurnOver(Command command) { return command == Command::Transpose ? 5 : 7; }

// The common part of flip, rotate, transpose and transverse: IN read into a
// bitmap, the plug-in's call, the result written to OUT.
class Transformation {
public:
    Transformation(const Options &options, const std::string &in, const std::string &out, LazySession &plugin)
        : options_(options), in_(in), out_(out), plugin_(plugin), angle_(normalizeAngle(options.angle)) {}

    int run() {
        refuseHiddenOverwrite(in_, out_);
        format_ = outputFormat(options_, out_);
        refuseOptionsNotForOutput(options_, format_, out_);
        // As gzip does: a picture on a terminal is noise, and the user
        // surely meant a file or a pipe.
        if (isTerminal(out_))
            throw Failure(displayNameOfOutput(out_) + ": is a terminal; the tool writes no " +
                          (format_ == FileFormat::Jpeg ? "JPEG" : "PNG") +
                          " to one (redirect standard output to a file or a pipe, or give OUT a file name)");
        refuseUnwritableOutput(out_, outputPolicyOf(options_));
        if (in_ == "-" && isatty(STDIN_FILENO))
            throw Failure("standard input: is a terminal; the tool reads no picture from one (redirect standard "
                          "input from a file or a pipe, or give IN a file name)");
        try {
            return runStages();
        } catch (const Interrupted &) {
            throwInterrupted(displayNameOfOutput(out_), "nothing was written");
        }
    }

private:
    bool isFlip() const { return options_.command == Command::Flip; }
    bool isTurnOver() const { return options_.command == Command::Transpose || options_.command == Command::Transverse; }
    // 0, 90, 180, 270 or 360 degrees, as the plug-in sorts the angle.
    bool turnsByARightAngle() const { return isNoTurn(angle_.turn) || isRightAngleTurn(angle_.turn); }
    bool turnsByAQuarter() const {
        return angle_.turn == Turn::QuarterClockwise || angle_.turn == Turn::QuarterCounterClockwise;
    }
    // A turn that makes new corners and blends: another finite angle.
    bool turnsByAGeneralAngle() const { return options_.command == Command::Rotate && angle_.turn == Turn::General; }
    // No new colour is made: every pixel of OUT is one of IN's.
    bool movesOnly() const { return !(options_.command == Command::Rotate && !turnsByARightAngle()); }
    // The operation alone turns the stored pixels by a quarter.
    bool operationTurnsByAQuarter() const {
        return isTurnOver() || (options_.command == Command::Rotate && turnsByAQuarter());
    }

    int runStages() {
        PluginSession &session = plugin_.get();
        if (!isTurnOver() && isFlip()) {
            session.requireFlip();
        } else if (!isTurnOver()) {
            session.requireRotate();
        } else {
            session.requireFlip();
            session.requireRotate();
        }
        StageTimes times;
        const Clock::time_point reading = Clock::now();
        std::vector<uint8_t> bytes = readInputBytes(in_);
        if (options_.preserveTimes) inputTimes_ = timesOf(in_);
        times.read = secondsSince(reading);
        const bool jpegIn = looksLikeJpeg(bytes.data(), bytes.size());
        if (losslessWanted(bytes) && moveLosslessly(session, bytes, &times)) return kExitOk;
        refuseResultBeyondBitmaps(session, bytes);
        Metadata metadata;
        DecodeReport decoding;
        // A palette PNG's indices move as 1-byte pixels where no new colour is made.
        const bool movesOnly = this->movesOnly();
        ObjectRef source = readSource(options_, in_, bytes, movesOnly && format_ == FileFormat::Png, &metadata, &times, &decoding);
        std::vector<uint8_t>().swap(bytes);  // the pixels are decoded: the file's room goes back for the result
        warnIfBlockOptionsUnused(jpegIn);
        if (decoding.paletteExpanded && format_ == FileFormat::Png)
            note(displayNameOfInput(in_), "a turn by " + angleText(options_.angle) +
                                              " degrees makes colours a palette may lack (corners, blends); OUT holds real colours");
        warnIfBackgroundUnused(pixelRowsOf(source.get()).hasAlpha());
        warnIfSamplingUnused(pixelRowsOf(source.get()));
        const Clock::time_point start = Clock::now();
        const int32_t orientation = exifOrientation(metadata.exif);
        const AppliedOrientation oriented = options_.keepOrientation
                                                ? AppliedOrientation()
                                                : showAsViewed(session, source, orientation, runModeOf(options_), displayNameOfInput(in_));
        Outcome outcome = runOperation(session, source, runModeOf(options_));
        times.transform = secondsSince(start);
        if (outcome.interrupted)
            throwInterrupted(displayNameOfOutput(out_), options_.synchronous
                                                            ? "the transformation ran to its end; nothing was written"
                                                            : "the job was cancelled and nothing was written");
        // A result larger than the source (a turn by another angle than a
        // right one) may pass what the stand-in's bitmaps hold.
        const std::string limit =
            outcome.errorCode == 18 ? "; a bitmap holds at most " + sizeText(kMaxImageBytes) + " of pixels" : "";
        if (!outcome.result)
            throw Failure(displayNameOfInput(in_) + ": " + method() + " returned nil (errorCode " +
                          std::to_string(outcome.errorCode) + ": " + describeErrorCode(outcome.errorCode) + limit + ")");
        source.reset();  // its storage is not needed for writing
        const PixelRows rows = pixelRowsOf(outcome.result.get());
        // The stored pixels turned by a quarter: by the orientation, by the
        // operation, or by neither when both did.
        const bool quarterTurn = oriented.quarterTurn != operationTurnsByAQuarter();
        PixelChange change;
        change.width = static_cast<uint32_t>(rows.width);
        change.height = static_cast<uint32_t>(rows.height);
        change.quarterTurn = quarterTurn;
        change.keepOrientation = options_.keepOrientation;
        change.exifOrientation = orientation != 0;
        moveExifThumbnail(session, metadata, orientation, quarterTurn, &change);
        prepareMetadata(metadata, change, format_, in_, out_);
        writeResult(options_, out_, format_, rows, metadata,
                    jpegSettingsOf(options_, decoding, jpegIn, quarterTurn, flattenColour()), decoding, jpegIn, &times);
        setTimes(out_, inputTimes_);
        reportTimes(options_, commandName(options_.command), times, rows);
        return kExitOk;
    }

    // The operation on `source` (the picture as it is to be seen): the
    // plug-in's result, or its errorCode. A turn over is a flip in place and
    // a quarter turn, each of which fails on its own with its method named.
    Outcome runOperation(PluginSession &session, ObjectRef &source, const RunMode &mode) {
        if (isFlip()) return runFlip(session, source.get(), mode);
        if (!isTurnOver()) return runRotate(session, source.get(), mode);
        applyOrientationSteps(session, source, stepsForOrientation(orientationOfTurnOver(options_.command)), mode,
                              displayNameOfInput(in_) + ": ");
        Outcome outcome;
        outcome.result = std::move(source);
        return outcome;
    }

    // Before IN is decoded: a turn by another angle than a right one makes a
    // larger picture, which may pass what one bitmap of this 32-bit process
    // holds. The plug-in would only say so (errorCode 18) once IN was read
    // into memory and the job had started.
    void refuseResultBeyondBitmaps(PluginSession &session, const std::vector<uint8_t> &bytes) {
        if (!turnsByAGeneralAngle()) return;
        PictureShape shape;
        const bool known = looksLikePng(bytes.data(), bytes.size()) ? readPngShape(bytes.data(), bytes.size(), &shape)
                                                                    : readJpegShape(bytes.data(), bytes.size(), &shape);
        if (!known || shape.width == 0 || shape.height == 0 || shape.width > 0x7fffffff || shape.height > 0x7fffffff) return;
        session.requireDestinationSize();
        // An EXIF quarter turn first swaps the sides, which gives the
        // turned picture the same area.
        int32_t width = 0, height = 0;
        session.destinationSize(static_cast<int32_t>(shape.width), static_cast<int32_t>(shape.height), options_.angle,
                                &width, &height);
        const uint64_t pixelBytes = static_cast<uint64_t>(shape.channels * shape.bits / 8);
        const uint64_t bytesNeeded = static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)) * pixelBytes;
        if (bytesNeeded <= kMaxImageBytes) return;
        throw Failure(displayNameOfInput(in_) + ": turned by " + angleText(options_.angle) + " degrees, the " +
                      std::to_string(shape.width) + "x" + std::to_string(shape.height) + " picture becomes " +
                      std::to_string(width) + "x" + std::to_string(height) + " pixels of " + std::to_string(pixelBytes) +
                      " bytes, " + std::to_string(bytesNeeded) + " bytes (" + sizeText(bytesNeeded) +
                      "); a bitmap of this 32-bit process holds at most " + sizeText(kMaxImageBytes) +
                      ", as IN's and the result's must both fit into its 4 GiB of addresses beside the program, "
                      "so RotateEffectRaw.Apply would return nil (errorCode 18); nothing was decoded");
    }

    // IN's EXIF thumbnail moved with the plug-in as the picture was (by IN's
    // `orientation`, unless kept, and the operation), so that it still shows
    // it; where it cannot be, `change` says why and it is left out.
    void moveExifThumbnail(PluginSession &session, Metadata &metadata, int32_t orientation, bool quarterTurn,
                           PixelChange *change) {
        std::vector<uint8_t> jpeg;
        if (metadata.exif.empty() || !exifThumbnail(metadata.exif, &jpeg)) return;
        if (options_.hasSelection) {
            change->thumbnailProblem = "shows the whole picture, of which only a selection was flipped";
            return;
        }
        DecodeReport report;
        ObjectRef thumbnail = decodeThumbnail(jpeg, &report, &change->thumbnailProblem);
        if (!thumbnail || !moveThumbnail(session, thumbnail, orientation, &change->thumbnailProblem)) return;
        const PixelRows rows = pixelRowsOf(thumbnail.get());
        JpegSettings settings;
        settings.quality = report.quality > 0 ? report.quality : kDefaultJpegQuality;
        settings.sampling = chooseJpegSampling(ChromaSampling(), report.sampling, settings.quality, quarterTurn);
        std::vector<uint8_t> encoded;
        std::string error;
        if (!encodeJpegInMemory(rows, settings, &encoded, &error)) {
            change->thumbnailProblem = "could not be encoded (" + error + ")";
        } else if (!replaceExifThumbnail(metadata.exif, encoded, static_cast<uint32_t>(rows.width),
                                         static_cast<uint32_t>(rows.height), quarterTurn, kExifJpegBlockLimit)) {
            change->thumbnailProblem = "moved, no longer fits into the EXIF block's JPEG marker";
        } else {
            change->thumbnailMoved = true;
        }
    }

    // The thumbnail in a bitmap of its own, or none and `problem` set.
    static ObjectRef decodeThumbnail(const std::vector<uint8_t> &jpeg, DecodeReport *report, std::string *problem) {
        // A thumbnail is a few hundred pixels a side; a header that claims
        // more gets no bitmap of that size.
        PictureShape shape;
        if (!readJpegShape(jpeg.data(), jpeg.size(), &shape) ||
            uint64_t{shape.width} * shape.height > kLargestThumbnailPixels) {
            *problem = "is no JPEG of a thumbnail's size";
            return ObjectRef();
        }
        ObjectRef thumbnail;
        const PixelStorage storage = [&](int32_t width, int32_t height, int32_t channels, int32_t bits) {
            thumbnail = newBitmap(width, height, channels, bits);
            return pixelRowsOf(thumbnail.get());
        };
        Metadata ignored;
        ProgressBar bar(false, "");
        try {
            decodeJpeg(jpeg.data(), jpeg.size(), "the thumbnail", storage, &ignored, bar, DecodeOptions(), report);
        } catch (const Failure &failure) {
            *problem = std::string("cannot be decoded (") + failure.what() + ")";
            return ObjectRef();
        }
        return thumbnail;
    }

    // The orientation (unless kept) and the operation on the thumbnail, as
    // on the picture, with no bar and no warning; false and `problem` set
    // when the plug-in gives no bitmap.
    bool moveThumbnail(PluginSession &session, ObjectRef &thumbnail, int32_t orientation, std::string *problem) {
        RunMode mode = runModeOf(options_);
        mode.showProgress = false;
        try {
            if (!options_.keepOrientation) showAsViewed(session, thumbnail, orientation, mode, "the thumbnail");
            Outcome outcome = options_.command == Command::Rotate ? runRotateQuietly(session, thumbnail.get(), mode)
                                                                  : runOperation(session, thumbnail, mode);
            if (outcome.interrupted) throw Interrupted();
            if (!outcome.result) {
                *problem = "could not be moved (errorCode " + std::to_string(outcome.errorCode) + ": " +
                           describeErrorCode(outcome.errorCode) + ")";
                return false;
            }
            thumbnail = std::move(outcome.result);
        } catch (const Failure &failure) {
            *problem = std::string("could not be moved (") + failure.what() + ")";
            return false;
        }
        return true;
    }

    static bool encodeJpegInMemory(const PixelRows &rows, const JpegSettings &settings, std::vector<uint8_t> *out,
                                   std::string *error) {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *memory = open_memstream(&buffer, &size);
        if (memory == nullptr) {
            *error = strerror(errno);
            return false;
        }
        ProgressBar bar(false, "");
        std::vector<std::string> ignored;
        const bool ok = encodeJpeg(memory, rows, Metadata(), settings, bar, *error, &ignored);
        fclose(memory);
        if (ok) out->assign(buffer, buffer + size);
        free(buffer);
        return ok;
    }

    // JPEG to JPEG by a flip or right angle, unless an option asks for an
    // encoder (--reencode, --quality, --sampling).
    bool losslessWanted(const std::vector<uint8_t> &bytes) const {
        const bool moveOnly = movesOnly() && !options_.hasSelection;
        return moveOnly && format_ == FileFormat::Jpeg && looksLikeJpeg(bytes.data(), bytes.size()) &&
               !options_.reencode && options_.quality < 0 && options_.samplingHorizontal == 0;
    }

    // IN's blocks moved as the orientation and the operation move the
    // picture, with the metadata brought up to date as when re-encoding.
    // False when IN must be re-encoded after all: the re-encoding then says
    // what is wrong with IN, or a warning here says which edges are partial.
    bool moveLosslessly(PluginSession &session, const std::vector<uint8_t> &bytes, StageTimes *times) {
        const Clock::time_point start = Clock::now();
        Metadata metadata;
        DecodeReport header;
        if (!readJpegHeader(bytes.data(), bytes.size(), &metadata, &header)) return false;
        const int32_t orientation = exifOrientation(metadata.exif);
        const RightAngleMove operation =
            isTurnOver() ? moveOfOrientation(orientationOfTurnOver(options_.command))
            : isFlip()   ? moveOfFlip(options_.flipType)
                         : moveOfTurn(static_cast<int32_t>(angle_.degrees));
        LosslessRequest request;
        request.move = (options_.keepOrientation ? RightAngleMove() : moveOfOrientation(orientation)).then(operation);
        request.trim = options_.trim;
        request.progressive = interlacedOut(options_, header, true);
        holdIfAsked(options_, "decode");
        LosslessResult moved = transformJpegLosslessly(bytes.data(), bytes.size(), request);
        if (interruptRequested()) throw Interrupted();
        if (moved.status != LosslessStatus::Done) {
            if (!moved.reason.empty()) warn(displayNameOfInput(in_), moved.reason);
            return false;
        }
        warnIfBackgroundUnused(false);
        for (const std::string &n : header.notes) warn(displayNameOfInput(in_), n);
        if (moved.trimmed)
            note(displayNameOfOutput(out_), "--trim dropped the partial edge blocks: OUT is " + std::to_string(moved.outWidth) +
                                                "x" + std::to_string(moved.outHeight));
        PixelChange change;
        change.width = moved.outWidth;
        change.height = moved.outHeight;
        change.quarterTurn = request.move.swapsAxes();
        change.keepOrientation = options_.keepOrientation;
        change.exifOrientation = orientation != 0;
        moveExifThumbnail(session, metadata, orientation, change.quarterTurn, &change);
        prepareMetadata(metadata, change, format_, in_, out_);
        std::vector<std::string> warnings;
        const std::vector<uint8_t> file = withMetadataMarkers(moved.jpeg, metadata, &warnings);
        std::vector<uint8_t>().swap(moved.jpeg);  // OUT is held once while it is written
        times->transform = secondsSince(start);
        const Clock::time_point writing = Clock::now();
        writeFileAtomically(out_, [&](FILE *out, std::string &error) {
            holdIfAsked(options_, "encode");
            // A signal that arrived is seen by the writer, which removes what was written.
            if (fwrite(file.data(), 1, file.size(), out) == file.size() && !interruptRequested()) return true;
            error = interruptRequested() ? "interrupted" : strerror(errno);
            return false;
        }, outputPolicyOf(options_));
        for (const std::string &w : warnings) warn(displayNameOfOutput(out_), w);
        setTimes(out_, inputTimes_);
        times->write = secondsSince(writing);
        if (options_.verbose)
            fprintf(stderr, "rawtransform: read %.3f s, moved the blocks (%s, not re-encoded) %.3f s, write %.3f s, "
                            "total %.3f s (%ux%u result)\n",
                    times->read, nameOfMove(request.move).c_str(), times->transform, times->write,
                    times->read + times->transform + times->write, moved.outWidth, moved.outHeight);
        return true;
    }

    std::string method() const {
        if (options_.command == Command::Flip)
            return options_.inPlace ? "FlipEffectRaw.ApplyInPlace" : "FlipEffectRaw.Apply";
        return "RotateEffectRaw.Apply";
    }

    Outcome runFlip(PluginSession &session, HostObject source, const RunMode &mode) {
        const PixelRows rows = pixelRowsOf(source);
        requireSelectionInside(options_, rows.width, rows.height, displayNameOfInput(in_));
        FlipRequest request;
        request.flipType = options_.flipType;
        request.hasSelection = options_.hasSelection;
        request.selection = options_.selection;
        request.inPlace = options_.inPlace;
        return session.flip(source, request, mode);
    }

    Outcome runRotate(PluginSession &session, HostObject source, const RunMode &mode) {
        warnIfOpacityUnused(pixelRowsOf(source));
        return runRotateQuietly(session, source, mode);
    }

    // The turn with the corners' colour rotationBackground gives, no warning said.
    Outcome runRotateQuietly(PluginSession &session, HostObject source, const RunMode &mode) {
        RotateRequest request;
        request.angle = options_.angle;
        request.method = options_.method;
        request.backColor = rotationBackground(pixelRowsOf(source));
        return session.rotate(source, request, mode);
    }

    // The Color the plug-in is given. Without --background the corners are
    // black: transparent on a picture with alpha, opaque on one without
    // (which has no place for an opacity). A colour the user gave with an
    // opacity the picture cannot hold is used opaque, and a warning says so;
    // a grey picture takes the colour's grey, as the plug-in reads the red
    // byte of it.
    uint32_t rotationBackground(const PixelRows &rows) const {
        const uint32_t transparentBlack = 0xff000000u, opaqueBlack = 0x00000000u;
        const uint32_t color = options_.backgroundGiven ? options_.background : rows.hasAlpha() ? transparentBlack : opaqueBlack;
        return rows.channels <= 2 ? lumaColor(color) : color;
    }

    void warnIfOpacityUnused(const PixelRows &rows) const {
        const uint32_t color = options_.background;
        if (options_.backgroundGiven && !rows.hasAlpha() && opacityOf(color) < 255 && angle_.turn == Turn::General)
            warn(displayNameOfInput(in_), "it has no alpha channel, so the background " + colorText(color) +
                                              " is used opaque (" + colorText(color).substr(0, 7) +
                                              "); give an opaque --background to choose the corners' colour");
    }

    // --background is refused where it can never apply; where this picture
    // and angle leave nothing to fill or to flatten, a warning says so.
    void warnIfBackgroundUnused(bool hasAlpha) const {
        if (!options_.backgroundGiven) return;
        const bool flattened = hasAlpha && format_ == FileFormat::Jpeg;
        if ((isFlip() || isTurnOver()) && !flattened)
            warn("--background", displayNameOfInput(in_) + " has no alpha channel, so nothing is flattened onto it");
        if (options_.command == Command::Rotate && !flattened && turnsByARightAngle())
            warn("--background", "a turn by a right angle leaves no corners to fill, so it is not used");
    }

    // --trim and --reencode choose how a JPEG's blocks are moved; a job
    // that re-encodes anyway has none to move.
    void warnIfBlockOptionsUnused(bool jpegIn) const {
        if (!options_.trim && !options_.reencode) return;
        const char *option = options_.trim ? "--trim" : "--reencode";
        if (!jpegIn) {
            warn(option, displayNameOfInput(in_) + " is not a JPEG file, whose blocks alone can be moved; it is re-encoded");
        } else if (options_.command == Command::Rotate && !turnsByARightAngle()) {
            warn(option, "a turn by " + angleText(options_.angle) + " degrees is always re-encoded");
        } else if (options_.hasSelection) {
            warn(option, "a flip of a selection is always re-encoded");
        }
    }

    void warnIfSamplingUnused(const PixelRows &rows) const {
        if (options_.samplingHorizontal != 0 && !rows.hasColour())
            warn("--sampling", displayNameOfInput(in_) + " is grey, and a grey JPEG has no colour to sample");
    }

    // What alpha is flattened onto for a JPEG OUT: --background, or white.
    uint32_t flattenColour() const { return options_.backgroundGiven ? options_.background & 0xffffff : 0xffffff; }

    const Options &options_;
    const std::string in_, out_;
    LazySession &plugin_;
    const RotationAngle angle_;  // options_.angle normalised and sorted once
    FileFormat format_ = FileFormat::Png;
    FileTimes inputTimes_;  // --preserve: IN's, read with it
};

// OUT for IN in --out-dir: IN's name, its extension that of --format when given.
std::string outputInFolder(const Options &options, const std::string &in) {
    const size_t slash = in.find_last_of('/');
    std::string name = slash == std::string::npos ? in : in.substr(slash + 1);
    if (options.format != FileFormat::FromName) {
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot != 0) name.erase(dot);
        name += options.format == FileFormat::Jpeg ? ".jpg" : ".png";
    }
    std::string folder = options.outDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return (folder == "/" ? "" : folder) + "/" + name;
}

// Refuses, before any work, a folder that is none and two INs of one name,
// which would be written over each other.
void refuseBatchClashes(const Options &options) {
    struct stat st;
    if (stat(options.outDir.c_str(), &st) != 0) throw Failure("--out-dir " + options.outDir + ": " + strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw Failure("--out-dir " + options.outDir + ": is not a folder");
    std::map<std::string, std::string> inOf;
    for (const std::string &in : options.paths) {
        const std::string out = outputInFolder(options, in);
        auto known = inOf.find(out);
        if (known != inOf.end())
            throw usageError(known->second + " and " + in + " would both be written to " + out + "; give them in two runs");
        inOf[out] = in;
    }
}

// Every IN into --out-dir, one after the other, each written whole or not
// at all; a failure is reported and the next file taken. A signal ends the run.
int runBatch(const Options &options) {
    refuseBatchClashes(options);
    LazySession plugin(options);
    int status = kExitOk;
    std::string failed;
    size_t written = 0;
    for (const std::string &in : options.paths) {
        const std::string out = outputInFolder(options, in);
        try {
            Transformation(options, in, out, plugin).run();
            ++written;
            fprintf(stderr, "rawtransform: %s: written to %s\n", in.c_str(), out.c_str());
        } catch (const Failure &failure) {
            if (failure.status() == kExitInterrupted || failure.status() == kExitTerminated) throw;
            fprintf(stderr, "rawtransform: %s\nrawtransform: %s: failed, nothing written\n", failure.what(), in.c_str());
            failed += (failed.empty() ? "" : ", ") + in;
            status = std::max(status, failure.status());
        }
    }
    if (!failed.empty())
        fprintf(stderr, "rawtransform: %zu of %zu file(s) written to %s; failed: %s\n", written, options.paths.size(),
                options.outDir.c_str(), failed.c_str());
    return status;
}

int runPictureJob(const Options &options) {
    if (!options.outDir.empty()) return runBatch(options);
    LazySession plugin(options);
    return Transformation(options, options.paths[0], options.paths[1], plugin).run();
}

// The size a rotation gives, or the failure the rotation itself would
// report: an angle that is not finite, or a destination no bitmap of any
// format can hold (more than 2^31 - 1 bytes even at one byte per pixel).
int runSize(const Options &options) {
    PluginSession session(options.plugin, options.threads);
    reportPlugin(options, session);
    session.requireDestinationSize();
    const std::string what =
        std::to_string(options.width) + "x" + std::to_string(options.height) + ": RotateEffectRaw.Apply would return nil";
    if (!isfinite(options.angle))
        throw Failure(what + " (errorCode 14: " + describeErrorCode(14) + ")");
    int32_t width = 0, height = 0;
    session.destinationSize(options.width, options.height, options.angle, &width, &height);
    const uint64_t pixels = static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
    if (width == INT32_MAX || height == INT32_MAX || pixels > 0x7fffffffu)
        throw Failure(what + " (errorCode 16: " + describeErrorCode(16) + "; " + std::to_string(width) + "x" +
                      std::to_string(height) + ")");
    printf("%dx%d\n", width, height);
    return kExitOk;
}

}  // namespace

int runCommandLine(int argc, const char *const *argv) {
    // The golden check reads its own few options and reports on stdout.
    const std::vector<std::string> check = goldenCheckArguments(argc, argv);
    if (!check.empty()) {
        std::vector<const char *> words;
        for (const std::string &word : check) words.push_back(word.c_str());
        return golden::runGoldenCheck("rawtransform check", static_cast<int>(words.size()), words.data(),
                                      defaultPluginPath());
    }
    try {
        const Options options = parseCommandLine(argc, argv);
        switch (options.command) {
        case Command::Help: fputs(commandHelpText(options.helpTopic), stdout); return kExitOk;
        case Command::Version: fputs(versionText().c_str(), stdout); return kExitOk;
        case Command::Flip:
        case Command::Rotate:
        case Command::Transpose:
        case Command::Transverse: return runPictureJob(options);
        case Command::Size: return runSize(options);
        case Command::Demo: return runDemo(options);
        }
        return kExitUsage;
    } catch (const Failure &failure) {
        fprintf(stderr, "rawtransform: %s\n", failure.what());
        return failure.status();
    } catch (const Interrupted &) {
        fprintf(stderr, "rawtransform: interrupted by %s\n", interruptName());
        return interruptExitStatus();
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "rawtransform: out of memory\n");
        return kExitFailure;
    }
}

}  // namespace rawtransform
