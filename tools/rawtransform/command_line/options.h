// The command line of rawtransform.
#ifndef RAWTRANSFORM_TOOL_OPTIONS_H
#define RAWTRANSFORM_TOOL_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace rawtransform {

// Transpose mirrors the picture across its diagonal from the top left
// corner, transverse across the one from the top right corner.
enum class Command { Help, Version, Flip, Rotate, Size, Demo, Transpose, Transverse };

// The file format of OUT.
enum class FileFormat { FromName, Png, Jpeg };

// FlipEffectRaw.FlipTypeValues and the RotateEffectRaw constants.
enum : int32_t { kFlipHorizontal = 0, kFlipVertical = 1, kFlipBoth = 2 };
enum : int32_t { kRotationNormal = 0, kRotationColorWeight = 1 };

struct Selection {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct Options {
    Command command = Command::Help;
    // Help: the command whose help is asked for (Help itself: the overview).
    Command helpTopic = Command::Help;
    // Common to every command.
    int32_t threads = 0;       // 0: the base's own pool size
    bool synchronous = false;  // Apply instead of ApplyAsync
    std::string plugin;        // empty: the library next to the executable
    // For the tests only: background jobs wait until an interrupt arrives,
    // so that a cancel can be requested of a job that has surely not ended.
    bool holdJobUntilInterrupt = false;
    // For the tests only: "decode" or "encode" waits, after the first row of
    // that stage, until a signal arrives; "rewrite", after the first piece
    // of a file rewritten in place.
    std::string holdStage;
    bool verbose = false;      // the time of every stage on standard error
    // flip and rotate: how OUT is written.
    FileFormat format = FileFormat::FromName;
    int32_t compression = -1;  // PNG: zlib level 0..9; -1 the default
    int32_t quality = -1;      // JPEG: 1..100; -1 the default
    // JPEG: the luma's sampling factors against the chroma's (--sampling
    // 444 is 1x1, 422 2x1, 440 1x2, 420 2x2); 0x0 the default.
    int32_t samplingHorizontal = 0, samplingVertical = 0;
    bool allowDamaged = false;  // write a damaged IN as far as it decodes
    // Interlaced OUT (a progressive JPEG, an Adam7 PNG): -1 as IN is, 0 no, 1 yes.
    int32_t interlace = -1;
    // JPEG IN to JPEG OUT by a flip or right angle, which moves IN's blocks
    // unchanged: --trim drops the partial edge blocks a move cannot keep
    // (instead of re-encoding), --reencode decodes and encodes as any other job.
    bool trim = false;
    bool reencode = false;
    // Where no file can be made beside OUT, OUT itself is rewritten, which a
    // kill can leave half written (never when OUT is IN).
    bool overwriteUnsafely = false;
    // Several INs, each written into this folder under its own name (its
    // extension that of --format when given); empty: IN and OUT.
    std::string outDir;
    // OUT gets IN's access and modification times.
    bool preserveTimes = false;
    // flip and rotate: the stored pixels are transformed and the EXIF
    // Orientation left as it is, instead of the picture as a viewer shows it.
    bool keepOrientation = false;
    // flip
    int32_t flipType = kFlipHorizontal;
    bool hasSelection = false;
    Selection selection;
    bool inPlace = false;
    // rotate and size
    double angle = 0;
    int32_t method = kRotationNormal;
    uint32_t background = 0xff000000u;  // transparent black: #00000000
    bool backgroundGiven = false;       // --background was on the command line
    // size
    int32_t width = 0, height = 0;
    // flip, rotate, transpose, transverse: IN and OUT, or the INs with
    // --out-dir; demo: OUTDIR
    std::vector<std::string> paths;
    // The options on the command line, by name, in their order.
    std::vector<std::string> given;
};

// Parses argv[1..]; throws a usage Failure (exit status 2) naming the fault.
Options parseCommandLine(int argc, const char *const *argv);

// The arguments of the golden check, "check" first, when the command line
// runs it, the common options before the command (--verbose, --plugin)
// moved after it; empty otherwise.
std::vector<std::string> goldenCheckArguments(int argc, const char *const *argv);

// Refuses (a usage Failure) an option given for an OUT of the other format,
// such as --quality when OUT is a PNG, now that OUT's format is known.
void refuseOptionsNotForOutput(const Options &options, FileFormat format, const std::string &out);

// "flip", "rotate", "transpose", ... as typed.
const char *commandName(Command command);

// The help text printed by `rawtransform --help`.
const char *usageText();
// The help of one command (`rawtransform flip --help`).
const char *commandHelpText(Command command);
// "rawtransform 1.2.3".
std::string versionText();

}  // namespace rawtransform

#endif
