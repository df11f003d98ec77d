/*
 * Turns the argument vector into one Options value, or throws a usageError that says what is
 * wrong, and holds the help and version texts. Parser::run settles the command first, then looks
 * for help and version requests, then walks the remaining arguments once, checking each option
 * against a table before storing it. takePositional judges the leftover arguments last, because it
 * must know whether --angle was seen. The members options_ and next_ carry the state between these
 * steps.
 */
#include "tools/rawtransform/options.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "tools/rawtransform/color.h"
#include "tools/rawtransform/failure.h"

// Set by the build from the project's one version number.
#ifndef RAWTRANSFORM_VERSION
#define RAWTRANSFORM_VERSION "0.0.0"
#endif

namespace rawtransform {

namespace {

// Whole decimal number within [low, high], nothing else around it.
int64_t parseInteger(const std::string &what, const std::string &text, int64_t low, int64_t high) {
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    // Empty text and a leading space, which strtoll would skip, leave end null and are refused
    // below. With "12px" end stops at the p, and that is refused too.
    const long long value = text.empty() || text[0] == ' ' ? 0 : strtoll(text.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || errno != 0 || value < low || value > high)
        throw usageError(what + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    return value;
}

// Any number strtod reads, the words inf and nan included: the plug-in is the
// one that answers a rotation by an angle that is not finite.
double parseAngle(const std::string &text) {
    // errno is not looked at, so "1e999" comes back as infinity and passes just as the word inf
    // does. Empty text leaves end null and is refused.
    char *end = nullptr;
    const double value = text.empty() ? 0 : strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0') throw usageError("--angle: '" + text + "' is not a number of degrees");
    return value;
}

// Starts with one part, so n separators always give n + 1 parts and empty ones are kept: "1,,3,4"
// has four parts, and parseInteger then refuses the empty second one.
std::vector<std::string> splitOn(const std::string &text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

Selection parseSelection(const std::string &text) {
    const std::vector<std::string> parts = splitOn(text, ',');
    if (parts.size() != 4) throw usageError("--select: '" + text + "' is not X,Y,WIDTH,HEIGHT");
    // The limit keeps each number within int32_t, and the sum of an offset and a length, at most
    // 4294967294, within uint32_t. Whether the region lies inside the picture is not checked here.
    const int64_t limit = 0x7fffffff;
    Selection s;
    s.x = static_cast<uint32_t>(parseInteger("--select X", parts[0], 0, limit));
    s.y = static_cast<uint32_t>(parseInteger("--select Y", parts[1], 0, limit));
    s.width = static_cast<uint32_t>(parseInteger("--select WIDTH", parts[2], 1, limit));
    s.height = static_cast<uint32_t>(parseInteger("--select HEIGHT", parts[3], 1, limit));
    return s;
}

// The match is exact and case-sensitive. A failed one lists the names in the map's sorted order,
// for example "both, horizontal, vertical".
int32_t parseChoice(const std::string &option, const std::string &text, const std::map<std::string, int32_t> &choices) {
    auto it = choices.find(text);
    if (it != choices.end()) return it->second;
    std::string names;
    for (const auto &choice : choices) names += (names.empty() ? "" : ", ") + choice.first;
    throw usageError(option + ": '" + text + "' is not one of " + names);
}

// Zero is accepted here, unlike in a selection's width and height. "1x2x3" splits into three parts
// and is refused.
void parseSize(const std::string &text, Options &options) {
    const std::vector<std::string> parts = splitOn(text, 'x');
    if (parts.size() != 2) throw usageError("size: '" + text + "' is not WIDTHxHEIGHT");
    options.width = static_cast<int32_t>(parseInteger("size WIDTH", parts[0], 0, 0x7fffffff));
    options.height = static_cast<int32_t>(parseInteger("size HEIGHT", parts[1], 0, 0x7fffffff));
}

// There is no word for Command::Version: it is reached through --version alone, which run handles
// itself.
Command commandNamed(const std::string &name) {
    static const std::map<std::string, Command> commands = {
        {"flip", Command::Flip}, {"rotate", Command::Rotate}, {"size", Command::Size},
        {"demo", Command::Demo}, {"help", Command::Help}};
    auto it = commands.find(name);
    if (it == commands.end()) throw usageError("'" + name + "' is not a command (flip, rotate, size, demo)");
    return it->second;
}

// One bit per command, so that a single table row can serve several commands. kEvery is 1 + 2 + 4
// + 8; a new command that takes options needs its own bit and a wider kEvery.
enum : unsigned { kFlip = 1, kRotate = 2, kSize = 4, kDemo = 8, kEvery = 15 };

unsigned bitOf(Command command) {
    switch (command) {
    case Command::Flip: return kFlip;
    case Command::Rotate: return kRotate;
    case Command::Size: return kSize;
    case Command::Demo: return kDemo;
    // Help and Version have no bit, so the mask test in run refuses every table option for them:
    // "help --sync" is an error.
    default: return 0;
    }
}

// One row of the option table. takesValue decides whether run passes the option to setFlag or to
// setValue.
struct KnownOption {
    const char *name;
    bool takesValue;
    unsigned commands;  // which commands take it
};

// Every option, and the commands that take it; the ones that begin with
// --test- are for the tool's tests.
const KnownOption *findOption(const std::string &name) {
    // Static, because callers keep a pointer to a row. A new option needs a row here and a branch
    // in setFlag or setValue; with the row alone it would be accepted and do nothing.
    static const KnownOption knownOptions[] = {
        {"--threads", true, kEvery},
        {"--sync", false, kEvery},
        {"--plugin", true, kEvery},
        {"--verbose", false, kEvery},
        {"--test-hold-job-until-interrupt", false, kEvery},
        {"--test-hold-stage-until-interrupt", true, kFlip | kRotate},
        {"--format", true, kFlip | kRotate},
        {"--compression", true, kFlip | kRotate},
        {"--quality", true, kFlip | kRotate},
        {"--sampling", true, kFlip | kRotate},
        {"--allow-damaged", false, kFlip | kRotate},
        {"--background", true, kFlip | kRotate},
        {"--type", true, kFlip},
        {"--select", true, kFlip},
        {"--in-place", false, kFlip},
        {"--method", true, kRotate},
        {"--angle", true, kRotate | kSize},
    };
    // Whole names only: an abbreviation such as "--verb" is not found.
    for (const KnownOption &known : knownOptions) {
        if (name == known.name) return &known;
    }
    return nullptr;
}

// Whole number with an optional sign, for the parts of WxH+X+Y.
bool isGeometry(const std::string &text) { return text.find('x') != std::string::npos && text.find('+') != std::string::npos; }

// ImageMagick's WIDTHxHEIGHT+X+Y.
Selection parseGeometry(const std::string &text) {
    // For "100x50+10+20" cross is 3, plus is 6 and plus2 is 9, which cuts the text into width 100,
    // height 50, X 10 and Y 20.
    const size_t cross = text.find('x');
    const size_t plus = text.find('+', cross);
    // Without this test npos + 1 would wrap to 0 and the search would start again at the front of
    // the text.
    const size_t plus2 = plus == std::string::npos ? plus : text.find('+', plus + 1);
    if (cross == std::string::npos || plus == std::string::npos || plus2 == std::string::npos)
        throw usageError("--select: '" + text + "' is not X,Y,WIDTH,HEIGHT or WIDTHxHEIGHT+X+Y");
    const int64_t limit = 0x7fffffff;
    Selection s;
    s.width = static_cast<uint32_t>(parseInteger("--select WIDTH", text.substr(0, cross), 1, limit));
    s.height = static_cast<uint32_t>(parseInteger("--select HEIGHT", text.substr(cross + 1, plus - cross - 1), 1, limit));
    s.x = static_cast<uint32_t>(parseInteger("--select X", text.substr(plus + 1, plus2 - plus - 1), 0, limit));
    s.y = static_cast<uint32_t>(parseInteger("--select Y", text.substr(plus2 + 1), 0, limit));
    return s;
}

// Reads one command line. next_ is a member rather than a loop variable so that valueOf can
// consume the argument after an option while run is walking the list.
class Parser {
public:
    // Leaves out the program's name. With an argc of 0 or 1 both ends are argv + 1, so the list is
    // empty and run reports a missing command.
    Parser(int argc, const char *const *argv) : args_(argv + 1, argv + (argc > 0 ? argc : 1)) {}

    Options run() {
        if (args_.empty()) throw usageError("no command given (flip, rotate, size, demo; --help for more)");
        // Returns options_ as constructed, so the default command in Options decides what a
        // leading --help does.
        if (args_[0] == "--help" || args_[0] == "-h") return options_;
        if (args_[0] == "--version") {
            options_.command = Command::Version;
            return options_;
        }
        // Options belong after the command, so even a known one is refused in first place. A lone
        // "-" passes this test and then fails as a command name.
        if (args_[0].size() > 1 && args_[0][0] == '-') refuseUnknown(args_[0], "rawtransform");
        options_.command = commandNamed(args_[0]);
        // The options a user asks about come before every other fault.
        for (size_t i = 1; i < args_.size() && args_[i] != "--"; ++i) {
            // This scan does not know which options take values: in "--plugin --help" the second
            // word counts as a request for help. Only "--" ends it early.
            if (args_[i] == "--help" || args_[i] == "-h") {
                // The topic must be saved before the next line overwrites the command.
                options_.helpTopic = options_.command;
                options_.command = Command::Help;
                return options_;
            }
            if (args_[i] == "--version") {
                options_.command = Command::Version;
                return options_;
            }
        }
        bool angleGiven = false;
        bool optionsEnded = false;
        std::vector<std::string> positional;
        for (next_ = 1; next_ < args_.size(); ++next_) {
            std::string arg = args_[next_];
            // A lone "-" is positional, since it stands for standard input or output. After "--"
            // even a name that begins with a dash is.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
                positional.push_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            std::string value;
            // Splits at the first equals sign, so a value may hold more of them:
            // "--plugin=/a=b.so" gives the path "/a=b.so".
            const size_t equals = arg.find('=');
            const bool inlineValue = equals != std::string::npos;
            if (inlineValue) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
            // Only names with two dashes are looked up. refuseUnknown does not return, so known is
            // not null after the next line.
            const KnownOption *known = arg.compare(0, 2, "--") == 0 ? findOption(arg) : nullptr;
            if (known == nullptr) refuseUnknown(arg, args_[0]);
            // For example, --angle carries kRotate | kSize, which is 6; flip's bit is 1, and 6 & 1
            // is 0, so flip refuses it.
            if ((known->commands & bitOf(options_.command)) == 0)
                throw usageError(arg + " is not an option of " + args_[0]);
            if (!known->takesValue) {
                if (inlineValue) throw usageError(arg + " takes no value");
                setFlag(arg);
                continue;
            }
            if (!inlineValue) value = valueOf(arg);
            // Noted apart from the value, because 0 is a valid angle and must not look like a
            // missing one.
            if (arg == "--angle") angleGiven = true;
            // A repeated option overwrites the earlier value, so the last one wins.
            setValue(arg, value);
        }
        takePositional(positional, angleGiven);
        return options_;
    }

private:
    [[noreturn]] void refuseUnknown(const std::string &arg, const std::string &command) {
        if (arg.compare(0, 2, "--") != 0)
            throw usageError(arg + " is not an option: the only short option is -h (" + command + " --help lists them)");
        throw usageError(arg + " is not an option (" + command + " --help lists them)");
    }

    std::string valueOf(const std::string &option) {
        // The next argument is taken whatever it looks like, which lets "--angle -90" work.
        // Advancing next_ here keeps run from reading the value again as an argument of its own.
        if (next_ + 1 >= args_.size()) throw usageError(option + " needs a value");
        return args_[++next_];
    }

    // The name has already passed the table, so one that matches no line here would be ignored
    // without an error.
    void setFlag(const std::string &option) {
        if (option == "--sync") options_.synchronous = true;
        if (option == "--in-place") options_.inPlace = true;
        if (option == "--verbose") options_.verbose = true;
        if (option == "--allow-damaged") options_.allowDamaged = true;
        if (option == "--test-hold-job-until-interrupt") options_.holdJobUntilInterrupt = true;
    }

    void setValue(const std::string &option, const std::string &value) {
        if (option == "--threads") {
            options_.threads = static_cast<int32_t>(parseInteger("--threads", value, 1, 256));
        } else if (option == "--plugin") {
            if (value.empty()) throw usageError("--plugin needs a path");
            options_.plugin = value;
        } else if (option == "--type") {
            options_.flipType = parseChoice(
                option, value, {{"horizontal", kFlipHorizontal}, {"vertical", kFlipVertical}, {"both", kFlipBoth}});
        } else if (option == "--select") {
            // The form is chosen by its signs: text with both an x and a + is read as
            // WIDTHxHEIGHT+X+Y, anything else as four numbers with commas.
            options_.selection = isGeometry(value) ? parseGeometry(value) : parseSelection(value);
            options_.hasSelection = true;
        } else if (option == "--angle") {
            options_.angle = parseAngle(value);
        } else if (option == "--method") {
            options_.method =
                parseChoice(option, value, {{"nearest", kRotationNormal}, {"blend", kRotationColorWeight}});
        } else if (option == "--background") {
            // A refused colour throws before backgroundGiven is set. That flag tells a colour the
            // user asked for from the default, even where the two are equal.
            if (!parseColor(value, &options_.background))
                throw usageError("--background: '" + value + "' is not #RGB, #RRGGBB or #RRGGBBAA, nor a colour name (" +
                                 colorNames() + ")");
            options_.backgroundGiven = true;
        } else if (option == "--format") {
            // parseChoice deals in int32_t, so the enum goes in and comes back out through casts.
            // "jpg" and "jpeg" give the same format.
            options_.format = static_cast<FileFormat>(parseChoice(
                option, value, {{"png", static_cast<int32_t>(FileFormat::Png)}, {"jpeg", static_cast<int32_t>(FileFormat::Jpeg)},
                                {"jpg", static_cast<int32_t>(FileFormat::Jpeg)}}));
        } else if (option == "--compression") {
            options_.compression = static_cast<int32_t>(parseInteger("--compression", value, 0, 9));
        } else if (option == "--quality") {
            options_.quality = static_cast<int32_t>(parseInteger("--quality", value, 1, 100));
        } else if (option == "--sampling") {
            // Each choice packs two factors into one byte, horizontal in the high four bits and
            // vertical in the low four: "422" is 0x21, so 2 and 1, and "440" is 0x12, so 1 and 2.
            const int32_t factors = parseChoice(option, value, {{"444", 0x11}, {"422", 0x21}, {"440", 0x12}, {"420", 0x22}});
            options_.samplingHorizontal = factors >> 4;
            options_.samplingVertical = factors & 0xf;
        } else if (option == "--test-hold-stage-until-interrupt") {
            if (value != "decode" && value != "encode") throw usageError(option + ": decode or encode");
            options_.holdStage = value;
        }
    }

    // Checks the count and form of the arguments that are not options, by command. It throws
    // before options_.paths is filled, so paths hold only a list that passed.
    void takePositional(const std::vector<std::string> &positional, bool angleGiven) {
        const std::string &name = args_[0];
        switch (options_.command) {
        case Command::Flip:
        case Command::Rotate:
            // Comes before the count of files, so a rotate that lacks both is told about the angle
            // first.
            if (options_.command == Command::Rotate && !angleGiven) throw usageError("rotate needs --angle DEG");
            if (positional.size() != 2) throw usageError(name + " needs IN.png and OUT.png (PNG or JPEG files, or - for standard input or output)");
            if (positional[0].empty()) throw usageError(name + ": IN is an empty path");
            if (positional[1].empty()) throw usageError(name + ": OUT is an empty path");
            break;
        case Command::Size:
            if (!angleGiven) throw usageError("size needs --angle DEG");
            if (positional.size() != 1) throw usageError("size needs one WIDTHxHEIGHT");
            parseSize(positional[0], options_);
            // Returns instead of breaking, so that the size text is not stored as a path below.
            return;
        case Command::Demo:
            if (positional.size() > 1) throw usageError("demo takes at most one OUTDIR");
            if (positional.size() == 1 && positional[0].empty()) throw usageError("demo: OUTDIR is an empty path");
            break;
        case Command::Help:
            if (positional.size() > 1) throw usageError("help takes at most one command");
            // commandNamed throws for an unknown word, so a mistyped topic is a usage error and
            // not the general help.
            if (positional.size() == 1) options_.helpTopic = commandNamed(positional[0]);
            break;
        // Not reached from run, which returns as soon as it sees --version; the case completes the
        // switch.
        case Command::Version:
            break;
        }
        // For flip and rotate this is IN then OUT; for demo it is empty or holds OUTDIR.
        options_.paths = positional;
    }

    std::vector<std::string> args_;
    // Index in args_ of the argument being read; both run and valueOf move it.
    size_t next_ = 0;
    Options options_;
};

}  // namespace

Options parseCommandLine(int argc, const char *const *argv) { return Parser(argc, argv).run(); }

namespace {

// Shared by the general usage and by each command's help. The blocks are joined as they stand, so
// each must end with a newline.
const char kCommonOptions[] =
    "  --threads N        threads of the filter base's pool (1 to 256)\n"
    "  --sync             use Apply / ApplyInPlace instead of the asynchronous methods\n"
    "  --plugin PATH      the plug-in library (default: RawTransform.so beside this program,\n"
    "                     or in ../lib/rawtransform or ../lib from it)\n"
    "  --verbose          the time of every stage on standard error\n"
    "  -h, --help         this help; --version the tool's version\n";

// Added to the help of flip and rotate alone, in step with the commands that the option table
// allows for these options.
const char kOutputOptions[] =
    "  --format png|jpeg  OUT's format (default: from its extension, .png, .jpg or .jpeg;\n"
    "                     PNG for - and for a name without one)\n"
    "  --compression N    PNG: 0 (none, fastest) to 9 (smallest, slowest); default 2\n"
    "  --quality N        JPEG: 1 to 100; default 90\n"
    "  --sampling S       JPEG chroma: 444, 422, 440 or 420; default a JPEG IN's own (turned with\n"
    "                     it: 422 becomes 440), else 444 from quality 90 up and 420 below\n"
    "  --allow-damaged    write an IN whose data is damaged as far as it decodes, with a warning\n"
    "                     (by default a damaged IN fails with exit status 1)\n";

const char kFiles[] =
    "IN and OUT are PNG or JPEG files, or - for standard input or output. A regular OUT is replaced\n"
    "only when it is complete (its permissions kept); a device or a FIFO is written into.\n"
    "Exit status: 0 done, 1 failed, 2 usage, 130 interrupted (SIGINT), 143 terminated (SIGTERM).\n";

}  // namespace

const char *usageText() {
    // Built on the first call and kept, so the returned pointer stays good for the rest of the
    // run. The std::string around the first literal is what makes + join text.
    static const std::string text = std::string(
        "usage:\n"
        "  rawtransform flip [--type horizontal|vertical|both] [--select X,Y,W,H] [--in-place] IN OUT\n"
        "  rawtransform rotate --angle DEG [--method nearest|blend] [--background COLOR] IN OUT\n"
        "  rawtransform size --angle DEG WIDTHxHEIGHT\n"
        "  rawtransform demo [OUTDIR]\n"
        "  rawtransform COMMAND --help\n"
        "\n"
        "common options:\n") + kCommonOptions + "\nflip and rotate:\n" + kOutputOptions +
        "\n"
        "COLOR is #RGB, #RRGGBB, #RRGGBBAA (AA the opacity, FF opaque) or a name (red, white, none, ...);\n"
        "the default is #00000000. --select keeps the edge it reaches; --in-place flips the region\n"
        "inside the image.\n" + kFiles;
    return text.c_str();
}

const char *commandHelpText(Command command) {
    // One slot for each command with a help of its own, so asking for one leaves another's pointer
    // good. Asking for the same command again rebuilds its slot, and a pointer from the earlier
    // call must no longer be used.
    static std::string texts[4];
    switch (command) {
    case Command::Flip:
        texts[0] = std::string(
            "usage: rawtransform flip [--type horizontal|vertical|both] [--select X,Y,W,H] [--in-place] IN OUT\n"
            "\n"
            "Mirrors IN with FlipEffectRaw into OUT.\n"
            "  --type T           horizontal (left to right, the default), vertical or both\n"
            "  --select X,Y,W,H   only the region W x H at X,Y (also as WxH+X+Y); it keeps the edge it\n"
            "                     reaches; OUT holds the region, or with --in-place the whole image\n"
            "  --in-place         flip the region inside the image (ApplyInPlace)\n"
            "  --background COLOR what alpha is flattened onto when OUT is a JPEG (default white)\n") +
            kOutputOptions + kCommonOptions + "\n" + kFiles;
        return texts[0].c_str();
    case Command::Rotate:
        texts[1] = std::string(
            "usage: rawtransform rotate --angle DEG [--method nearest|blend] [--background COLOR] IN OUT\n"
            "\n"
            "Turns IN clockwise by DEG degrees with RotateEffectRaw into OUT, just large enough to hold it.\n"
            "  --angle DEG        degrees, clockwise; right angles are exact\n"
            "  --method M         nearest (ROTATION_NORMAL, the default) or blend (ROTATION_COLOR_WEIGHT)\n"
            "  --background COLOR the corners: #RGB, #RRGGBB, #RRGGBBAA (AA the opacity) or a name\n"
            "                     (red, white, none, ...); default #00000000, or white for a JPEG OUT.\n"
            "                     An image without alpha keeps none: the colour is used opaque, with a\n"
            "                     warning. Grey images get the colour's grey (Rec. 601 luma).\n"
            "                     Blending with a transparent black background darkens the edges;\n"
            "                     #FFFFFF00 (transparent white) or the picture's own colour avoids that.\n") +
            kOutputOptions + kCommonOptions + "\n" + kFiles;
        return texts[1].c_str();
    case Command::Size:
        texts[2] = std::string(
            "usage: rawtransform size --angle DEG WIDTHxHEIGHT\n"
            "\n"
            "Prints the size RotateEffectRaw.CalculateDestinationSize gives for a WIDTHxHEIGHT source\n"
            "turned by DEG degrees; fails as rotate would for an angle that is not finite or a size\n"
            "too large to make.\n") +
            kCommonOptions;
        return texts[2].c_str();
    case Command::Demo:
        texts[3] = std::string(
            "usage: rawtransform demo [OUTDIR]\n"
            "\n"
            "Writes a test card at 8 and 16 bits, every flip and turn of it and an index.html showing\n"
            "them into OUTDIR (default rawtransform-demo), and prints the path of index.html.\n") +
            kCommonOptions;
        return texts[3].c_str();
    // Help and Version have no page of their own and get the general usage.
    default:
        return usageText();
    }
}

std::string versionText() {
    const char *version = RAWTRANSFORM_VERSION;
    // The build may define the version as an empty string, which the #ifndef above does not catch;
    // it then prints as 0.0.0.
    return std::string("rawtransform ") + (version[0] != '\0' ? version : "0.0.0") + "\n";
}

}  // namespace rawtransform
