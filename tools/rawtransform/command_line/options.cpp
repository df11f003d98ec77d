/*
 * Turns the words of a command line into an Options value, or throws a usage Failure (exit status
 * 2) naming the word at fault. One table ties each option to the commands and output formats it
 * fits and to the function that stores its value. The parser first collects options and file
 * names, then applies the options once the command is known, and checks the file names last,
 * because those checks read what the options set. Rules that depend on the output's format wait
 * for a separate call after parsing, when the caller knows that format. The check command has its
 * own path, which hands its words on rearranged but not interpreted. The help texts are assembled
 * here too, from blocks that several commands share.
 */
#include "tools/rawtransform/command_line/options.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "tools/rawtransform/command_line/color.h"
#include "tools/rawtransform/command_line/failure.h"

// Set by the build from the project's one version number.
#ifndef RAWTRANSFORM_VERSION
#define RAWTRANSFORM_VERSION "0.0.0"
#endif

namespace rawtransform {

namespace {

// True when `text` is digits, with an optional sign before them: decimal,
// as people write numbers (no 0x, no exponent, no spaces).
bool isDecimalInteger(const std::string &text) {
    // Index of the first character after an optional sign: 1 for "-12", 0 for "12" and for an
    // empty text.
    const size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Refuses both the empty text (0 == 0) and a lone sign (1 == 1), which the loop below would
    // otherwise pass without looking at a digit.
    if (first == text.size()) return false;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Whole decimal number within [low, high], nothing else around it.
int64_t parseInteger(const std::string &what, const std::string &text, int64_t low, int64_t high) {
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    // The digit check comes first because strtoll alone skips leading spaces and stops quietly at
    // the first stray character: "12px" would read as 12.
    const long long value = isDecimalInteger(text) ? strtoll(text.c_str(), nullptr, 10) : 0;
    // The digit check is repeated because the 0 put in for a malformed text can lie inside the
    // range, as it does for 0 to 9. The errno test catches a number too long for 64 bits, where
    // strtoll returns its largest or smallest value with ERANGE.
    if (!isDecimalInteger(text) || errno != 0 || value < low || value > high)
        throw usageError(what + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    // Callers narrow this to 32 bits without a further check, so the bounds they pass must fit the
    // type they cast to.
    return value;
}

// A decimal number with an optional fraction and exponent, or inf or nan.
bool isDecimalNumber(const std::string &text) {
    // i is the scanning position from here on; it starts after the sign, so "-Inf" is compared as
    // "inf" below.
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::string word = text.substr(i);
    for (char &c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "inf" || word == "infinity" || word == "nan") return true;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
    // fail.
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        // Remembers where the exponent's digits begin: "1e" and "1e+" leave i here and are
        // refused, where strtod would read the 1 and ignore the rest.
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return false;
    }
    // Anything left over makes the text invalid: "30deg" stops at i = 2 of 5 characters.
    return i == text.size();
}

// Beyond this many degrees a double holds too few fractional digits for a
// meaningful angle: 1e30 degrees is a typing mistake, not a turn.
const double kLargestAngle = 1e6;

// A decimal number of degrees, the words inf and nan included: the plug-in
// is the one that answers a rotation by an angle that is not finite.
double parseAngle(const std::string &text) {
    // Checked before strtod, which would also accept hexadecimal, leading spaces and trailing
    // characters.
    if (!isDecimalNumber(text)) throw usageError("--angle: '" + text + "' is not a number of degrees");
    const double value = strtod(text.c_str(), nullptr);
    // Testing isfinite first lets infinity through to the plug-in, since its magnitude would
    // exceed the limit. The limit itself is accepted: 1000000 passes, 1000001 does not, and the
    // same holds for negative angles.
    if (isfinite(value) && fabs(value) > kLargestAngle)
        throw usageError("--angle: '" + text + "' is beyond the 1000000 degrees either way the tool takes");
    return value;
}

// Gives one part more than there are separators and keeps empty ones: "1,,2" becomes "1", "" and
// "2", and an empty text becomes one empty part. Callers can therefore check the count first and
// leave an empty part to parseInteger, which refuses it.
std::vector<std::string> splitOn(const std::string &text, char separator) {
    // Starts with one empty part, so that back() is valid for the first character.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Reads X,Y,WIDTH,HEIGHT in that order, so "10,20,300,200" is a region 300 wide and 200 high at
// 10,20. The position may be 0 but the size must be at least 1. Whether the region lies inside the
// picture is not known here and is not checked.
Selection parseSelection(const std::string &text) {
    const std::vector<std::string> parts = splitOn(text, ',');
    if (parts.size() != 4) throw usageError("--select: '" + text + "' is not X,Y,WIDTH,HEIGHT");
    // The largest signed 32-bit value, although the fields are cast to unsigned: each number then
    // also fits an int32_t. The sum of a position and a size can still exceed that.
    const int64_t limit = 0x7fffffff;
    Selection s;
    s.x = static_cast<uint32_t>(parseInteger("--select X", parts[0], 0, limit));
    s.y = static_cast<uint32_t>(parseInteger("--select Y", parts[1], 0, limit));
    s.width = static_cast<uint32_t>(parseInteger("--select WIDTH", parts[2], 1, limit));
    s.height = static_cast<uint32_t>(parseInteger("--select HEIGHT", parts[3], 1, limit));
    return s;
}

// Matches the whole word, case included. The error lists the keys in the map's sorted order, not
// the order written at the call: --type names "both, horizontal, vertical".
int32_t parseChoice(const std::string &option, const std::string &text, const std::map<std::string, int32_t> &choices) {
    auto it = choices.find(text);
    if (it != choices.end()) return it->second;
    std::string names;
    for (const auto &choice : choices) names += (names.empty() ? "" : ", ") + choice.first;
    throw usageError(option + ": '" + text + "' is not one of " + names);
}

// Accepts 0 for either side, unlike a selection, whose width and height start at 1. The separator
// is a lower-case x, and "8x8x8" is refused because it splits into three parts.
void parseSize(const std::string &text, Options &options) {
    const std::vector<std::string> parts = splitOn(text, 'x');
    if (parts.size() != 2) throw usageError("size: '" + text + "' is not WIDTHxHEIGHT");
    options.width = static_cast<int32_t>(parseInteger("size WIDTH", parts[0], 0, 0x7fffffff));
    options.height = static_cast<int32_t>(parseInteger("size HEIGHT", parts[1], 0, 0x7fffffff));
}

// Also serves the topic of the help command, so "help flip" and "flip" accept the same names.
// check is not in the map, so this function refuses it; goldenCheckArguments is what recognises
// that word.
Command commandNamed(const std::string &name) {
    static const std::map<std::string, Command> commands = {
        {"flip", Command::Flip}, {"rotate", Command::Rotate}, {"size", Command::Size},
        {"demo", Command::Demo}, {"help", Command::Help}, {"transpose", Command::Transpose},
        {"transverse", Command::Transverse}};
    auto it = commands.find(name);
    if (it == commands.end())
        throw usageError("'" + name + "' is not a command (flip, rotate, transpose, transverse, size, demo, check)");
    return it->second;
}

// Transpose and transverse share one bit: they take the same options.
enum : unsigned { kFlip = 1, kRotate = 2, kSize = 4, kDemo = 8, kTurnOver = 16, kEvery = 31 };
// The commands that read IN and write OUT.
constexpr unsigned kPictureJobs = kFlip | kRotate | kTurnOver;

// Gives the mask bit that OptionRule's fields are tested against. Help and Version get 0, which
// matches no rule, so code that tests a mask for them has to allow for that.
unsigned bitOf(Command command) {
    switch (command) {
    case Command::Flip: return kFlip;
    case Command::Rotate: return kRotate;
    case Command::Size: return kSize;
    case Command::Demo: return kDemo;
    case Command::Transpose:
    case Command::Transverse: return kTurnOver;
    default: return 0;
    }
}

// The name used in messages. The default covers Help and Version, which have no name of their own
// here and are reported as the program.
const char *nameOf(Command command) {
    switch (command) {
    case Command::Flip: return "flip";
    case Command::Rotate: return "rotate";
    case Command::Size: return "size";
    case Command::Demo: return "demo";
    case Command::Transpose: return "transpose";
    case Command::Transverse: return "transverse";
    default: return "rawtransform";
    }
}

// "flip and rotate" for the commands of a mask.
std::string commandsIn(unsigned mask) {
    // Walks the commands, not the bits, because one bit can stand for two names: kTurnOver yields
    // both transpose and transverse. A new command must be added to this list as well as to bitOf
    // and nameOf, or messages leave it out.
    std::vector<std::string> names;
    for (Command c : {Command::Flip, Command::Rotate, Command::Transpose, Command::Transverse, Command::Size, Command::Demo}) {
        if ((mask & bitOf(c)) != 0) names.push_back(nameOf(c));
    }
    std::string text;
    // The separator goes before each name but the first, and " and " before the last: kPictureJobs
    // gives "flip, rotate, transpose and transverse", kRotate | kSize gives "rotate and size", and
    // a single name stands alone.
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Only chooses which reader sees the text; it does not validate it. "300x200" has no plus, so it
// goes to parseSelection and is refused there for not having four parts.
bool isGeometry(const std::string &text) { return text.find('x') != std::string::npos && text.find('+') != std::string::npos; }

// ImageMagick's WIDTHxHEIGHT+X+Y.
Selection parseGeometry(const std::string &text) {
    // For "300x200+10+20" the marks are cross = 3, plus = 7 and plus2 = 10, which cut out 300,
    // 200, 10 and 20.
    const size_t cross = text.find('x');
    // Searching from the x onwards keeps a sign in front of the width from being taken for the
    // first offset's plus.
    const size_t plus = text.find('+', cross);
    // The guard matters because npos + 1 wraps to 0, which would restart the search at the
    // beginning of the text.
    const size_t plus2 = plus == std::string::npos ? plus : text.find('+', plus + 1);
    // All three marks must exist before the substr calls below, whose lengths are differences
    // between them. "300x200+10-5" has no second plus and ends here, so negative offsets have no
    // form that passes.
    if (cross == std::string::npos || plus == std::string::npos || plus2 == std::string::npos)
        throw usageError("--select: '" + text + "' is not X,Y,WIDTH,HEIGHT or WIDTHxHEIGHT+X+Y");
    const int64_t limit = 0x7fffffff;
    Selection s;
    s.width = static_cast<uint32_t>(parseInteger("--select WIDTH", text.substr(0, cross), 1, limit));
    // The length leaves out the mark itself: 7 - 3 - 1 = 3 characters for "200". An empty piece,
    // as in "300x+10+20", is refused by parseInteger.
    s.height = static_cast<uint32_t>(parseInteger("--select HEIGHT", text.substr(cross + 1, plus - cross - 1), 1, limit));
    s.x = static_cast<uint32_t>(parseInteger("--select X", text.substr(plus + 1, plus2 - plus - 1), 0, limit));
    s.y = static_cast<uint32_t>(parseInteger("--select Y", text.substr(plus2 + 1), 0, limit));
    return s;
}

// A plain function pointer is enough because the setters in the table capture nothing. An option
// that takes no value is called with an empty string.
typedef void (*OptionSetter)(Options &options, const std::string &value);

// What the tool knows of one option. An option given to a command outside
// `commands`, or for an OUT of the other format than the one it applies to,
// is refused: the user would otherwise believe it took effect.
struct OptionRule {
    // Spelled with its dashes, since findOption compares it with the word as typed.
    const char *name;
    // When true, the word after the option is consumed as its value even if it begins with a dash.
    bool takesValue;
    unsigned commands;     // the commands it applies to
    unsigned onlyPngOut;   // of those, the ones where it applies only to a PNG OUT
    unsigned onlyJpegOut;  // ... and only to a JPEG OUT
    // Read in two places: the parser refuses other options before the command, and
    // goldenCheckArguments gives up on a line that has one there.
    bool beforeCommand;    // may also stand before the command
    // Runs after the command is known to accept the option, and may throw a usage error for a bad
    // value.
    OptionSetter set;
};

// Every option, one entry each: a new option is one entry here (what it
// applies to and how its value is read into Options) and its line in the
// help text. The ones that begin with --test- are for the tool's tests.
const OptionRule kOptionRules[] = {
    {"--threads", true, kPictureJobs | kDemo, 0, 0, true,
     [](Options &o, const std::string &v) { o.threads = static_cast<int32_t>(parseInteger("--threads", v, 1, 256)); }},
    {"--sync", false, kPictureJobs | kDemo, 0, 0, true, [](Options &o, const std::string &) { o.synchronous = true; }},
    {"--plugin", true, kEvery, 0, 0, true,
     [](Options &o, const std::string &v) {
         // An empty value can arrive as "--plugin=" or as an empty quoted word, since readOption
         // accepts both.
         if (v.empty()) throw usageError("--plugin needs a path");
         o.plugin = v;
     }},
    {"--verbose", false, kEvery, 0, 0, true, [](Options &o, const std::string &) { o.verbose = true; }},
    {"--test-hold-job-until-interrupt", false, kPictureJobs | kDemo, 0, 0, true,
     [](Options &o, const std::string &) { o.holdJobUntilInterrupt = true; }},
    {"--test-hold-stage-until-interrupt", true, kPictureJobs, 0, 0, false,
     [](Options &o, const std::string &v) {
         // Checked by hand and stored as text, so these three words must agree with whatever
         // compares holdStage.
         if (v != "decode" && v != "encode" && v != "rewrite")
             throw usageError("--test-hold-stage-until-interrupt: decode, encode or rewrite");
         o.holdStage = v;
     }},
    {"--format", true, kPictureJobs, 0, 0, false,
     [](Options &o, const std::string &v) {
         o.format = static_cast<FileFormat>(parseChoice("--format", v,
                                                        {{"png", static_cast<int32_t>(FileFormat::Png)},
                                                         {"jpeg", static_cast<int32_t>(FileFormat::Jpeg)},
                                                         {"jpg", static_cast<int32_t>(FileFormat::Jpeg)}}));
     }},
    {"--compression", true, kPictureJobs, kPictureJobs, 0, false,
     [](Options &o, const std::string &v) { o.compression = static_cast<int32_t>(parseInteger("--compression", v, 0, 9)); }},
    {"--quality", true, kPictureJobs, 0, kPictureJobs, false,
     [](Options &o, const std::string &v) { o.quality = static_cast<int32_t>(parseInteger("--quality", v, 1, 100)); }},
    {"--sampling", true, kPictureJobs, 0, kPictureJobs, false,
     [](Options &o, const std::string &v) {
         // Packs both factors into one number, one in each half of a byte, so that parseChoice can
         // return them together: "422" gives 0x21, which splits into 2 horizontally and 1
         // vertically.
         const int32_t factors = parseChoice("--sampling", v, {{"444", 0x11}, {"422", 0x21}, {"440", 0x12}, {"420", 0x22}});
         o.samplingHorizontal = factors >> 4;
         o.samplingVertical = factors & 0xf;
     }},
    {"--allow-damaged", false, kPictureJobs, 0, 0, false, [](Options &o, const std::string &) { o.allowDamaged = true; }},
    {"--interlace", true, kPictureJobs, 0, 0, false,
     [](Options &o, const std::string &v) { o.interlace = parseChoice("--interlace", v, {{"yes", 1}, {"no", 0}}); }},
    {"--trim", false, kPictureJobs, 0, kPictureJobs, false, [](Options &o, const std::string &) { o.trim = true; }},
    {"--reencode", false, kPictureJobs, 0, kPictureJobs, false,
     [](Options &o, const std::string &) { o.reencode = true; }},
    {"--overwrite-unsafely", false, kPictureJobs, 0, 0, false,
     [](Options &o, const std::string &) { o.overwriteUnsafely = true; }},
    {"--out-dir", true, kPictureJobs, 0, 0, false,
     [](Options &o, const std::string &v) {
         // An empty outDir is how takeFiles knows the option was not given, so storing an empty
         // value would silently switch to the IN OUT form.
         if (v.empty()) throw usageError("--out-dir needs a folder");
         o.outDir = v;
     }},
    {"--preserve", false, kPictureJobs, 0, 0, false, [](Options &o, const std::string &) { o.preserveTimes = true; }},
    // A flip or a turn over makes no corners: its background is only what alpha is
    // flattened onto for a JPEG.
    {"--background", true, kPictureJobs, 0, kFlip | kTurnOver, false,
     [](Options &o, const std::string &v) {
         // The colour is written straight into the options, and backgroundGiven is set only once
         // it has parsed.
         if (!parseColor(v, &o.background))
             throw usageError("--background: '" + v + "' is not #RGB, #RRGGBB or #RRGGBBAA, nor a colour name (" +
                              colorNames() + ")");
         o.backgroundGiven = true;
     }},
    {"--keep-orientation", false, kPictureJobs, 0, 0, false,
     [](Options &o, const std::string &) { o.keepOrientation = true; }},
    {"--type", true, kFlip, 0, 0, false,
     [](Options &o, const std::string &v) {
         o.flipType = parseChoice("--type", v, {{"horizontal", kFlipHorizontal}, {"vertical", kFlipVertical}, {"both", kFlipBoth}});
     }},
    {"--select", true, kFlip, 0, 0, false,
     [](Options &o, const std::string &v) {
         // Both spellings end in the same Selection; hasSelection records that one was given.
         o.selection = isGeometry(v) ? parseGeometry(v) : parseSelection(v);
         o.hasSelection = true;
     }},
    {"--in-place", false, kFlip, 0, 0, false, [](Options &o, const std::string &) { o.inPlace = true; }},
    {"--method", true, kRotate, 0, 0, false,
     [](Options &o, const std::string &v) {
         o.method = parseChoice("--method", v, {{"nearest", kRotationNormal}, {"blend", kRotationColorWeight}});
     }},
    {"--angle", true, kRotate | kSize, 0, 0, false, [](Options &o, const std::string &v) { o.angle = parseAngle(v); }},
};

// Needs the exact name: abbreviations are not recognised. The pointer refers to the static table,
// so the parser can keep it while it collects options. Null means unknown, and each caller has to
// handle it.
const OptionRule *findOption(const std::string &name) {
    for (const OptionRule &rule : kOptionRules) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

}  // namespace

// Recognises a check command line and returns its words starting with "check"; an empty result
// means the line is something else. It reports no faults itself: on a leading option it does not
// know, --help and --version included, it returns empty, which leaves the line to
// parseCommandLine. For example, "--plugin=a.so check --mask avx2" becomes check, --plugin, a.so,
// --mask, avx2.
std::vector<std::string> goldenCheckArguments(int argc, const char *const *argv) {
    std::vector<std::string> leading;
    int at = 1;
    // Steps over the options before the command, starting after the program's name; the loop ends
    // at the first word that does not begin with two dashes.
    for (; at < argc && strncmp(argv[at], "--", 2) == 0; ++at) {
        const std::string arg = argv[at];
        const size_t equals = arg.find('=');
        // Without an equals sign find gives npos, and substr then returns the whole word, so both
        // spellings go through the same lookup.
        const OptionRule *rule = findOption(arg.substr(0, equals));
        if (rule == nullptr || !rule->beforeCommand) return {};
        // The check takes a value as the next word only.
        leading.push_back(arg.substr(0, equals));
        // The value must be skipped along with its option, or the loop would stop at it and take
        // it for the command. A value missing at the end of the line adds nothing here; the line
        // then has no command and the result is empty.
        if (equals != std::string::npos)
            leading.push_back(arg.substr(equals + 1));
        else if (rule->takesValue && at + 1 < argc)
            leading.push_back(argv[++at]);
    }
    // "help check" is turned into the check's own --help. The count is compared first, so both
    // words exist when they are read, and any options before them are dropped.
    if (at + 2 == argc && strcmp(argv[at], "help") == 0 && strcmp(argv[at + 1], "check") == 0)
        return {"check", "--help"};
    // The bound is tested before argv[at] is read, since a line of options alone leaves at equal
    // to argc.
    if (at >= argc || strcmp(argv[at], "check") != 0) return {};
    // The check reads its options in any order: those given before the
    // command come first, as typed.
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), leading.begin(), leading.end());
    arguments.insert(arguments.end(), argv + at + 1, argv + argc);
    return arguments;
}

namespace {

// Holds the state of one parse. run() fills given_ and options_ as it goes and does not reset
// them, so an object serves for a single call. Faults leave as exceptions, so a caller does not
// see half-filled options.
class Parser {
public:
    // Drops the program's name. With an argc of 0 both ends are argv + 1, which gives an empty
    // list instead of a range that runs backwards.
    Parser(int argc, const char *const *argv) : args_(argv + 1, argv + (argc > 0 ? argc : 1)) {}

    // Works in stages: options before the command, the command, a search for --help or --version,
    // the remaining words, the setters, and last the file names. The order also decides which
    // fault is reported when a line has several.
    Options run() {
        if (args_.empty()) throw usageError("no command given (flip, rotate, size, demo, check; --help for more)");
        // Options common to every command may come first.
        size_t at = 0;
        // readOption moves at onto a separate value, and the loop's own increment then steps past
        // it. In "--threads 4 flip" at goes from 0 to 1 inside the call and to 2 after it.
        for (; at < args_.size() && isOption(args_[at]); ++at) {
            const std::string &arg = args_[at];
            // No setter has run yet, so the result is Options as constructed: its initial command
            // stands for the general help, and options typed before --help have no effect.
            if (arg == "--help" || arg == "-h") return options_;
            if (arg == "--version") {
                options_.command = Command::Version;
                return options_;
            }
            const Given given = readOption(&at, "rawtransform");
            // "--angle 30 rotate" is refused here, with the commands that take the option named in
            // the message, although the option itself is a known one.
            if (!given.rule->beforeCommand)
                throw usageError(given.name + " is an option of " + commandsIn(given.rule->commands) +
                                 ": give it after the command");
            // Kept rather than applied, because whether the option fits depends on a command that
            // has not been read yet.
            given_.push_back(given);
        }
        if (at == args_.size()) throw usageError("no command given (flip, rotate, size, demo, check; --help for more)");
        command_ = args_[at];
        options_.command = commandNamed(command_);
        // The options a user asks about come before every other fault.
        for (size_t i = at + 1; i < args_.size() && args_[i] != "--"; ++i) {
            // Looks at the raw words, so a --help standing where an option's value belongs also
            // counts. Whichever of --help and --version comes first wins, and words after -- are
            // left alone as file names.
            if (args_[i] == "--help" || args_[i] == "-h") {
                // The topic has to be saved before the next line replaces the command with Help.
                options_.helpTopic = options_.command;
                options_.command = Command::Help;
                return options_;
            }
            if (args_[i] == "--version") {
                options_.command = Command::Version;
                return options_;
            }
        }
        // Once -- has been seen, each later word is positional, so a file called "-x.png" can be
        // named. A second -- is then a file name too.
        bool optionsEnded = false;
        std::vector<std::string> positional;
        for (size_t i = at + 1; i < args_.size(); ++i) {
            if (optionsEnded || !isOption(args_[i])) {
                positional.push_back(args_[i]);
            } else if (args_[i] == "--") {
                optionsEnded = true;
            } else {
                // Advances i past a value given as its own word, so that it is not collected as a
                // file name.
                given_.push_back(readOption(&i, command_));
            }
        }
        // Applies the options in the order typed, those before the command first. A repeated
        // option overwrites its earlier value: "--quality 80 --quality 95" leaves 95, though the
        // first must still be valid.
        for (const Given &given : given_) {
            // Help is exempt because its bit is 0 and would fail every mask: "--verbose help flip"
            // must work.
            if (options_.command != Command::Help && (given.rule->commands & bitOf(options_.command)) == 0)
                throw usageError(given.name + " is not an option of " + command_ + " (only of " +
                                 commandsIn(given.rule->commands) + ")");
            given.rule->set(options_, given.value);
            // Records the name alone, for wasGiven and for refuseOptionsNotForOutput; both need to
            // tell a typed option from a default value.
            options_.given.push_back(given.name);
        }
        // Must follow the loop above, since it reads outDir, trim, reencode, preserveTimes and the
        // list of given names.
        takePositional(positional);
        return options_;
    }

private:
    // One option as typed. rule is not null once readOption has returned, because an unknown name
    // throws there; value stays empty for an option without one.
    struct Given {
        const OptionRule *rule;
        std::string name, value;
    };

    // A lone "-" is not an option: it stands for standard input or output. Other words that begin
    // with a dash are, so a negative number can be an option's value but not a bare argument.
    static bool isOption(const std::string &arg) { return arg.size() >= 2 && arg[0] == '-'; }

    // The option at args_[*at] with its value (after = or as the next word).
    Given readOption(size_t *at, const std::string &command) {
        std::string arg = args_[*at];
        Given given;
        // Splits at the first equals sign only, so a value may contain more of them:
        // "--plugin=a=b" gives the path "a=b".
        const size_t equals = arg.find('=');
        const bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            given.value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        given.name = arg;
        given.rule = arg.compare(0, 2, "--") == 0 ? findOption(arg) : nullptr;
        if (given.rule == nullptr) refuseUnknown(arg, command);
        // Runs after refuseUnknown, which does not return, so rule can be read without a null
        // check. "--sync=yes" is refused rather than having its value ignored.
        if (!given.rule->takesValue) {
            if (inlineValue) throw usageError(arg + " takes no value");
        } else if (!inlineValue) {
            if (*at + 1 >= args_.size()) throw usageError(arg + " needs a value");
            // Takes the next word whatever it looks like, which is what makes "--angle -30" work.
            // The increment changes the caller's index, so its loop continues after the value.
            given.value = args_[++*at];
        }
        return given;
    }

    // The command's name goes into the hint about --help; for options before the command it is the
    // program's name.
    [[noreturn]] void refuseUnknown(const std::string &arg, const std::string &command) {
        if (arg.compare(0, 2, "--") != 0)
            throw usageError(arg + " is not an option: the only short option is -h (" + command + " --help lists them)");
        throw usageError(arg + " is not an option (" + command + " --help lists them)");
    }

    // Tells an option that was typed from one left at its default, which the value alone cannot
    // show for --angle. It is valid only after run() has filled options_.given.
    bool wasGiven(const char *name) const {
        for (const std::string &given : options_.given) {
            if (given == name) return true;
        }
        return false;
    }

    // Checks the words that are not options against the command, and stores them as paths unless
    // they mean something else. For help the word is a command's name, which is also turned into
    // helpTopic.
    void takePositional(const std::vector<std::string> &positional) {
        switch (options_.command) {
        case Command::Flip:
        case Command::Rotate:
        case Command::Transpose:
        case Command::Transverse:
            if (options_.command == Command::Rotate && !wasGiven("--angle")) throw usageError("rotate needs --angle DEG");
            takeFiles(positional);
            // --trim and --reencode are each valid alone, so the table cannot express this
            // conflict; it has to be tested once both setters have run.
            if (options_.trim && options_.reencode)
                throw usageError("--trim keeps IN's blocks and --reencode does not: give one of them");
            break;
        case Command::Size:
            if (!wasGiven("--angle")) throw usageError("size needs --angle DEG");
            if (positional.size() != 1) throw usageError("size needs one WIDTHxHEIGHT");
            parseSize(positional[0], options_);
            // Returns without filling paths, because WIDTHxHEIGHT is a size and not a file.
            return;
        case Command::Demo:
            if (positional.size() > 1) throw usageError("demo takes at most one OUTDIR");
            // An empty OUTDIR is refused rather than treated as one left out, as can happen when a
            // shell variable is unset.
            if (positional.size() == 1 && positional[0].empty()) throw usageError("demo: OUTDIR is an empty path");
            break;
        case Command::Help:
            if (positional.size() > 1) throw usageError("help takes at most one command");
            if (positional.size() == 1) options_.helpTopic = commandNamed(positional[0]);
            break;
        case Command::Version:
            break;
        }
        options_.paths = positional;
    }

    // IN and OUT, or with --out-dir one IN or more, each written into the
    // folder under its own name.
    void takeFiles(const std::vector<std::string> &positional) {
        const std::string &name = command_;
        const std::string given = std::to_string(positional.size()) + (positional.size() == 1 ? " was" : " were") + " given";
        // With --out-dir all the words are inputs, so two names mean two INs here but IN and OUT
        // below. Standard input is refused because it has no name to write under in the folder.
        if (!options_.outDir.empty()) {
            if (positional.empty()) throw usageError(name + " --out-dir DIR needs one IN or more; none was given");
            for (const std::string &in : positional) {
                if (in.empty()) throw usageError(name + ": an IN is an empty path");
                if (in == "-") throw usageError(name + " --out-dir takes files, not - (standard input): give IN OUT for it");
            }
            return;
        }
        if (positional.size() != 2)
            throw usageError(name + " takes two files, IN and OUT (or one IN or more with --out-dir DIR); " + given);
        if (positional[0].empty()) throw usageError(name + ": IN is an empty path");
        if (positional[1].empty()) throw usageError(name + ": OUT is an empty path");
        // Reached only in the IN OUT form; with --out-dir the dash has already been refused. A
        // dash as OUT is not refused here.
        if (options_.preserveTimes && positional[0] == "-")
            throw usageError("--preserve keeps IN's modification time, and standard input has none: give IN a file name");
    }

    // The words after the program's name; readOption and run() index into it and do not change it.
    std::vector<std::string> args_;
    std::string command_;
    // Options with their rules and values, waiting to be applied; options_.given keeps just the
    // names afterwards.
    std::vector<Given> given_;
    Options options_;
};

}  // namespace

// The parser lives only for this call, and the result is returned by value. Faults in the command
// line reach the caller as a Failure with exit status 2.
Options parseCommandLine(int argc, const char *const *argv) { return Parser(argc, argv).run(); }

const char *commandName(Command command) { return nameOf(command); }

// Call this after parsing, once the output's format is settled. The masks are tested per command:
// --background with a PNG OUT is refused for flip but accepted for rotate, whose bit is not in
// that rule's onlyJpegOut.
void refuseOptionsNotForOutput(const Options &options, FileFormat format, const std::string &out) {
    const unsigned command = bitOf(options.command);
    const std::string written = out == "-" ? "standard output" : out;
    for (const std::string &name : options.given) {
        const OptionRule *rule = findOption(name);
        if (rule == nullptr) continue;
        // Two conditions must hold: the rule restricts this command to PNG, and the output is
        // something else. With a mask of 0 the option is accepted for either format.
        if ((rule->onlyPngOut & command) != 0 && format != FileFormat::Png)
            throw usageError(name + " applies to " + nameOf(options.command) + " only with a PNG OUT, and " + written +
                             " is written as JPEG");
        if ((rule->onlyJpegOut & command) != 0 && format != FileFormat::Jpeg)
            throw usageError(name + " applies to " + nameOf(options.command) + " only with a JPEG OUT, and " + written +
                             " is written as PNG (--format jpeg writes JPEG under any name)");
    }
}

namespace {

// The common options of the commands that run jobs, and then those of every
// command.
const char kJobOptions[] =
    "  --threads N        threads of the filter base's pool (1 to 256; not for size)\n"
    "  --sync             use Apply / ApplyInPlace instead of the asynchronous methods (not for size)\n";
// Kept apart from kJobOptions because size accepts these but has no job to give threads to.
const char kEveryCommandsOptions[] =
    "  --plugin PATH      the plug-in library (default: RawTransform.so beside this program,\n"
    "                     or in ../lib/rawtransform or ../lib from it)\n"
    "  --verbose          the plug-in loaded and the time of every stage, on standard error\n"
    "  -h, --help         this help; --version the tool's version\n"
    "These may also come before the command.\n";

// Shared by the general help and by that of each command that reads IN and writes OUT, so an edit
// here shows in all of them. Nothing ties the text to kOptionRules: defaults and ranges have to be
// changed in both.
const char kOutputOptions[] =
    "  --format png|jpeg  OUT's format (default: from its extension, .png, .jpg or .jpeg;\n"
    "                     PNG for - and for a name without one)\n"
    "  --compression N    PNG OUT only: 0 (none, fastest) to 9 (smallest, slowest); default 2\n"
    "  --quality N        JPEG OUT only: 1 to 100; default a JPEG IN's own (from its tables),\n"
    "                     else 90; re-encodes even a flip or right angle\n"
    "  --keep-orientation work on the pixels as stored and leave the EXIF Orientation as it is\n"
    "                     (default: on the picture as a viewer shows it, which OUT then stores)\n"
    "  --sampling S       JPEG OUT only: chroma 444, 422, 440 or 420; default a JPEG IN's own\n"
    "                     (turned with it: 422 becomes 440), else 444 from quality 90 up, 420 below\n"
    "  --allow-damaged    write an IN whose data is damaged as far as it decodes, with a warning\n"
    "                     (by default a damaged IN fails with exit status 1)\n"
    "  --interlace yes|no a progressive JPEG or an interlaced (Adam7) PNG OUT; default as IN is\n"
    "JPEG IN to JPEG OUT, a flip or right angle moves IN's blocks and loses nothing; where the\n"
    "picture's edges are not whole blocks for it, it is re-encoded, with a warning, unless:\n"
    "  --trim             JPEG OUT only: drop the partial edge blocks instead, as jpegtran -trim\n"
    "  --reencode         JPEG OUT only: decode and encode again, as for every other job\n"
    "  --overwrite-unsafely\n"
    "                     where no file can be made beside OUT (a folder you may not write in),\n"
    "                     rewrite OUT itself, which a kill during the write leaves damaged\n"
    "                     (by default such an OUT is refused; one that is IN always is)\n"
    "  --out-dir DIR      several INs, each written into DIR under its own name (with the\n"
    "                     extension of --format when given); each file's outcome is reported,\n"
    "                     and the exit status is 1 when any failed\n"
    "  --preserve         OUT gets IN's access and modification times\n"
    "An option that does not apply to the command or to OUT's format is refused.\n";

// Where a command makes no corners, --background is only what alpha is
// flattened onto.
const char kFlattenOnto[] = "  --background COLOR JPEG OUT only: what alpha is flattened onto (default white)\n";

const char kFiles[] =
    "IN and OUT are PNG or JPEG files, or - for standard input or output (never a terminal). A\n"
    "regular OUT is replaced only when it is complete and only when you may write it (its\n"
    "permissions kept, and its owners where allowed); a device or a FIFO is written into.\n"
    "Exit status: 0 done, 1 failed, 2 usage, 130 interrupted (SIGINT), 143 terminated (SIGTERM).\n";

// What the help of every command that reads IN and writes OUT ends with.
std::string pictureJobOptions() { return std::string(kOutputOptions) + kJobOptions + kEveryCommandsOptions + "\n" + kFiles; }

}  // namespace

// The text is built on the first call and kept in a static string, so the returned pointer stays
// valid for later use. The outer std::string makes each + join text; two bare literals cannot be
// added.
const char *usageText() {
    static const std::string text = std::string(
        "usage:\n"
        "  rawtransform [COMMON OPTIONS] flip [--type horizontal|vertical|both] [--select X,Y,W,H] [--in-place] IN OUT\n"
        "  rawtransform [COMMON OPTIONS] rotate --angle DEG [--method nearest|blend] [--background COLOR] IN OUT\n"
        "  rawtransform [COMMON OPTIONS] transpose|transverse IN OUT\n"
        "  (each of these also as: flip|rotate|transpose|transverse [OPTIONS] --out-dir DIR IN...)\n"
        "  rawtransform [COMMON OPTIONS] size --angle DEG WIDTHxHEIGHT\n"
        "  rawtransform [COMMON OPTIONS] demo [OUTDIR]\n"
        "  rawtransform check [--mask plain|sse2|ssse3|avx2] [--plugin PATH]   (the golden check)\n"
        "  rawtransform COMMAND --help\n"
        "\n"
        "common options:\n") + kJobOptions + kEveryCommandsOptions + "\nflip, rotate, transpose and transverse:\n" + kOutputOptions +
        "\n"
        "COLOR is #RGB, #RRGGBB, #RRGGBBAA (AA the opacity, FF opaque) or a name (red, white, none, ...);\n"
        "rotate's default is black, opaque on a picture without alpha, transparent on one with it.\n"
        "--select keeps the edge it reaches; --in-place flips the region inside the image.\n"
        "Numbers are decimal: whole numbers for counts, 30, -12.5 or 1e2 for --angle.\n" + kFiles;
    return text.c_str();
}

const char *commandHelpText(Command command) {
    // One slot per text; transpose and transverse share the last. The strings are static so that
    // the returned pointer outlives the call, but asking for the same text again assigns its slot
    // anew, so an earlier pointer to it should not be kept.
    static std::string texts[5];
    switch (command) {
    case Command::Flip:
        texts[0] = std::string(
            "usage: rawtransform flip [--type horizontal|vertical|both] [--select X,Y,W,H] [--in-place] IN OUT\n"
            "\n"
            "Mirrors IN with FlipEffectRaw into OUT.\n"
            "  --type T           horizontal (left to right, the default), vertical or both\n"
            "  --select X,Y,W,H   only the region W x H at X,Y (also as WxH+X+Y); it keeps the edge it\n"
            "                     reaches; OUT holds the region, or with --in-place the whole image\n"
            "  --in-place         flip the region inside the image (ApplyInPlace)\n") +
            kFlattenOnto + pictureJobOptions();
        return texts[0].c_str();
    case Command::Rotate:
        texts[1] = std::string(
            "usage: rawtransform rotate --angle DEG [--method nearest|blend] [--background COLOR] IN OUT\n"
            "\n"
            "Turns IN clockwise by DEG degrees with RotateEffectRaw into OUT, just large enough to hold it.\n"
            "  --angle DEG        degrees, clockwise (decimal, within 1000000 either way); right\n"
            "                     angles are exact\n"
            "  --method M         nearest (ROTATION_NORMAL, the default) or blend (ROTATION_COLOR_WEIGHT).\n"
            "                     nearest copies every pixel from the source unchanged, the plug-in's\n"
            "                     own default; ImageMagick and vips interpolate by default. blend\n"
            "                     mixes neighbouring pixels too: smoother edges, but new colours.\n"
            "  --background COLOR the corners: #RGB, #RRGGBB, #RRGGBBAA (AA the opacity) or a name\n"
            "                     (red, white, none, ...); default black, opaque on a picture without\n"
            "                     alpha and transparent on one with it (flattened onto white for a JPEG\n"
            "                     OUT). A picture without alpha keeps no opacity: a translucent colour\n"
            "                     is used opaque, with a warning. Grey pictures get the colour's grey\n"
            "                     (Rec. 601 luma). Blending with a transparent black background darkens\n"
            "                     the edges; #FFFFFF00 (transparent white) or the picture's own colour\n"
            "                     avoids that.\n") +
            pictureJobOptions();
        return texts[1].c_str();
    case Command::Transpose:
    case Command::Transverse:
        texts[4] = std::string(
            "usage: rawtransform transpose|transverse IN OUT\n"
            "\n"
            "transpose mirrors IN across its diagonal from the top left corner (the pixel at x,y\n"
            "goes to y,x); transverse across the one from the top right corner (a turn by 180\n"
            "degrees of that). Either is FlipEffectRaw's left-to-right flip, then RotateEffectRaw's\n"
            "quarter turn, as a viewer shows an EXIF Orientation of 5 or 7.\n") +
            kFlattenOnto + pictureJobOptions();
        return texts[4].c_str();
    case Command::Size:
        // Leaves out kJobOptions and the output options, matching the table, where size accepts
        // just --angle, --plugin and --verbose.
        texts[2] = std::string(
            "usage: rawtransform size --angle DEG WIDTHxHEIGHT\n"
            "\n"
            "Prints the size RotateEffectRaw.CalculateDestinationSize gives for a WIDTHxHEIGHT source\n"
            "turned by DEG degrees; fails as rotate would for an angle that is not finite or a size\n"
            "too large to make.\n"
            "  --angle DEG        degrees, clockwise (decimal, within 1000000 either way)\n") +
            kEveryCommandsOptions;
        return texts[2].c_str();
    case Command::Demo:
        texts[3] = std::string(
            "usage: rawtransform demo [OUTDIR]\n"
            "\n"
            "Writes a test card at 8 and 16 bits, every flip and turn of it and an index.html showing\n"
            "them into OUTDIR (default rawtransform-demo), and prints the path of index.html.\n") +
            kJobOptions + kEveryCommandsOptions;
        return texts[3].c_str();
    default:
        // Commands without a text of their own, Help and Version, get the general usage.
        return usageText();
    }
}

std::string versionText() {
    const char *version = RAWTRANSFORM_VERSION;
    // Falls back to "0.0.0" when the build defines the macro as an empty string; the #ifndef above
    // covers only a macro that is not defined at all. The line break is part of the returned text.
    return std::string("rawtransform ") + (version[0] != '\0' ? version : "0.0.0") + "\n";
}

}  // namespace rawtransform
