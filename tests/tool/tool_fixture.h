// What the tool's tests share: PNG files made and read without the tool's
// own PNG code, small images whose every sample differs, and running the
// rawtransform program as a user does.
#ifndef RAWTRANSFORM_TESTS_TOOL_TOOL_FIXTURE_H
#define RAWTRANSFORM_TESTS_TOOL_TOOL_FIXTURE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace tooltest {

// Samples row after row, in PNG channel order, each widened to 32 bits.
struct Samples {
    int32_t width = 0, height = 0, channels = 0, bits = 0;
    std::vector<uint32_t> values;
    uint32_t at(int32_t x, int32_t y, int32_t c) const {
        return values[(static_cast<size_t>(y) * width + x) * channels + c];
    }
    uint32_t &at(int32_t x, int32_t y, int32_t c) { return values[(static_cast<size_t>(y) * width + x) * channels + c]; }
    bool operator==(const Samples &o) const {
        return width == o.width && height == o.height && channels == o.channels && bits == o.bits &&
               values == o.values;
    }
};

// Every sample different, 16-bit ones with different high and low bytes.
Samples patternSamples(int32_t width, int32_t height, int32_t channels, int32_t bits);
// A smooth 8-bit picture, which JPEG keeps closely.
Samples smoothSamples(int32_t width, int32_t height, int32_t channels);
// A mirror image left to right.
Samples mirrored(const Samples &s);

// A PNG file encoded here with zlib alone: colour type and depth as given
// (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA channels), big-endian samples.
std::vector<uint8_t> encodePng(const Samples &samples);
// The same for any colour type: raw packed rows (no filter bytes), and the
// PLTE and tRNS chunk bodies when not empty.
std::vector<uint8_t> encodePngRaw(uint32_t width, uint32_t height, int colourType, int depth,
                                  const std::vector<uint8_t> &packedRows, const std::vector<uint8_t> &palette = {},
                                  const std::vector<uint8_t> &transparency = {});

// Reads a PNG file with libpng and no transformations: the samples exactly
// as the file holds them (indices and samples below 8 bits one a value;
// `bits` the file's depth). Empty (width 0) when it cannot be read.
Samples decodePngFile(const std::string &path);

// A PNG file as encodePng makes it, with more chunks (type, body) between
// IHDR and IDAT.
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> PngChunks;
std::vector<uint8_t> encodePngWithChunks(const Samples &samples, const PngChunks &chunks);
// The chunks of a PNG file in their order, IHDR, IDAT and IEND included;
// empty when it is not a PNG file.
PngChunks readPngChunks(const std::string &path);
// The bodies of every chunk of one type.
std::vector<std::vector<uint8_t>> chunksOfType(const PngChunks &chunks, const std::string &type);
// zlib's inflate of a whole stream; empty on failure.
std::vector<uint8_t> inflateAll(const std::vector<uint8_t> &compressed);
std::vector<uint8_t> deflateAll(const std::vector<uint8_t> &bytes);

// A JPEG file made with libjpeg from 8-bit grey or RGB samples, with an
// APP1 EXIF block (TIFF header onwards; none when empty) and an ICC profile.
// A JFIF density unit of 1 is dots per inch, 2 per centimetre; -1 leaves
// libjpeg's default (no unit, 1:1).
std::vector<uint8_t> encodeJpeg(const Samples &samples, int quality, const std::vector<uint8_t> &exif = {},
                                const std::vector<uint8_t> &icc = {}, int densityUnit = -1, int xDensity = 1,
                                int yDensity = 1);
// A colour JPEG whose luma is sampled lumaH x lumaV times as finely as its
// chroma (1x1 is 4:4:4, 2x1 4:2:2, 2x2 4:2:0).
std::vector<uint8_t> encodeJpegWithSampling(const Samples &samples, int quality, int lumaH, int lumaV,
                                            bool progressive = false);
// A progressive JPEG (libjpeg's simple progression) of 8-bit samples.
std::vector<uint8_t> encodeProgressiveJpeg(const Samples &samples, int quality);
// An 8-bit grey, grey and alpha, RGB or RGBA PNG file, interlaced (Adam7).
std::vector<uint8_t> encodeInterlacedPng(const Samples &samples);
struct JpegFile {
    Samples samples;  // width 0 when it cannot be read
    std::vector<uint8_t> exif;
    std::vector<uint8_t> icc;
    int densityUnit = -1;
    int xDensity = 0, yDensity = 0;
};
JpegFile decodeJpegFile(const std::string &path);

// Command lines: one after the other, and as one line for a trace.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b);
std::string joined(const std::vector<std::string> &words);

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> readFile(const std::string &path);
bool fileExists(const std::string &path);
// Names in a directory, "." and ".." left out.
std::vector<std::string> directoryEntries(const std::string &path);

struct ToolRun {
    int status = -1;  // the exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
    long peakMemoryKiB = 0;  // the program's largest resident size (runProgram only)
    bool signalled = false;  // runProgramSignalledWhen: the condition came true in time
};
// Runs build/.../rawtransform with the arguments and waits for it.
ToolRun runTool(const std::vector<std::string> &args);
// The same for any program, with standard input from a file (none: empty).
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input = "");
// Runs the tool, sends `signal` once its standard error holds `marker`, and
// waits for it.
ToolRun runToolSignalledAt(const std::vector<std::string> &args, const std::string &marker, int signal);
ToolRun runProgramSignalledAt(const std::string &program, const std::vector<std::string> &args, const std::string &marker,
                              int signal);
// Runs a program and sends `signal` as soon as `condition` (asked every
// tenth of a millisecond while it runs) is true; standard output is
// dropped.
ToolRun runProgramSignalledWhen(const std::string &program, const std::vector<std::string> &args,
                                const std::function<bool()> &condition, int signal);
std::string toolPath();

// A fresh directory for one test, removed with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace tooltest

#endif
