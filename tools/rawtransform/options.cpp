#include "tools/rawtransform/options.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <map>

#include "tools/rawtransform/color.h"
#include "tools/rawtransform/failure.h"

namespace rawtransform {

namespace {

// Whole decimal number within [low, high], nothing else around it.
int64_t parseInteger(const std::string &what, const std::string &text, int64_t low, int64_t high) {
    errno = 0;
    char *end = nullptr;
    const long long value = text.empty() || text[0] == ' ' ? 0 : strtoll(text.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || errno != 0 || value < low || value > high)
        throw usageError(what + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    return value;
}

// Any number strtod reads, the words inf and nan included: the plug-in is the
// one that answers a rotation by an angle that is not finite.
double parseAngle(const std::string &text) {
    char *end = nullptr;
    const double value = text.empty() ? 0 : strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0') throw usageError("--angle: '" + text + "' is not a number of degrees");
    return value;
}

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
    const int64_t limit = 0x7fffffff;
    Selection s;
    s.x = static_cast<uint32_t>(parseInteger("--select X", parts[0], 0, limit));
    s.y = static_cast<uint32_t>(parseInteger("--select Y", parts[1], 0, limit));
    s.width = static_cast<uint32_t>(parseInteger("--select WIDTH", parts[2], 1, limit));
    s.height = static_cast<uint32_t>(parseInteger("--select HEIGHT", parts[3], 1, limit));
    return s;
}

int32_t parseChoice(const std::string &option, const std::string &text, const std::map<std::string, int32_t> &choices) {
    auto it = choices.find(text);
    if (it != choices.end()) return it->second;
    std::string names;
    for (const auto &choice : choices) names += (names.empty() ? "" : ", ") + choice.first;
    throw usageError(option + ": '" + text + "' is not one of " + names);
}

void parseSize(const std::string &text, Options &options) {
    const std::vector<std::string> parts = splitOn(text, 'x');
    if (parts.size() != 2) throw usageError("size: '" + text + "' is not WIDTHxHEIGHT");
    options.width = static_cast<int32_t>(parseInteger("size WIDTH", parts[0], 0, 0x7fffffff));
    options.height = static_cast<int32_t>(parseInteger("size HEIGHT", parts[1], 0, 0x7fffffff));
}

Command commandNamed(const std::string &name) {
    static const std::map<std::string, Command> commands = {
        {"flip", Command::Flip}, {"rotate", Command::Rotate}, {"size", Command::Size},
        {"demo", Command::Demo}, {"help", Command::Help}};
    auto it = commands.find(name);
    if (it == commands.end()) throw usageError("'" + name + "' is not a command (flip, rotate, size, demo)");
    return it->second;
}

// Which options each command takes, beyond the common ones.
bool optionBelongs(const std::string &option, Command command) {
    if (option == "--type" || option == "--select" || option == "--in-place") return command == Command::Flip;
    if (option == "--method" || option == "--background") return command == Command::Rotate;
    if (option == "--angle") return command == Command::Rotate || command == Command::Size;
    return true;
}

class Parser {
public:
    Parser(int argc, const char *const *argv) : args_(argv + 1, argv + (argc > 0 ? argc : 1)) {}

    Options run() {
        if (args_.empty()) throw usageError("no command given (flip, rotate, size, demo; --help for more)");
        if (args_[0] == "--help" || args_[0] == "-h") return options_;
        options_.command = commandNamed(args_[0]);
        bool angleGiven = false;
        bool optionsEnded = false;
        std::vector<std::string> positional;
        for (next_ = 1; next_ < args_.size(); ++next_) {
            std::string arg = args_[next_];
            if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
                positional.push_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            std::string value;
            const size_t equals = arg.find('=');
            const bool inlineValue = equals != std::string::npos;
            if (inlineValue) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
            if (!optionBelongs(arg, options_.command))
                throw usageError(arg + " is not an option of " + args_[0]);
            if (arg == "--sync" || arg == "--in-place" || arg == "--test-hold-job-until-interrupt") {
                if (inlineValue) throw usageError(arg + " takes no value");
                setFlag(arg);
                continue;
            }
            if (!inlineValue) value = valueOf(arg);
            if (arg == "--angle") angleGiven = true;
            setValue(arg, value);
        }
        takePositional(positional, angleGiven);
        return options_;
    }

private:
    std::string valueOf(const std::string &option) {
        if (next_ + 1 >= args_.size()) throw usageError(option + " needs a value");
        return args_[++next_];
    }

    void setFlag(const std::string &option) {
        if (option == "--sync") options_.synchronous = true;
        if (option == "--in-place") options_.inPlace = true;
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
            options_.selection = parseSelection(value);
            options_.hasSelection = true;
        } else if (option == "--angle") {
            options_.angle = parseAngle(value);
        } else if (option == "--method") {
            options_.method =
                parseChoice(option, value, {{"nearest", kRotationNormal}, {"blend", kRotationColorWeight}});
        } else if (option == "--background") {
            if (!parseColor(value, &options_.background))
                throw usageError("--background: '" + value + "' is not #RRGGBB or #RRGGBBAA");
        } else {
            throw usageError(option + " is not an option (--help lists them)");
        }
    }

    void takePositional(const std::vector<std::string> &positional, bool angleGiven) {
        const std::string &name = args_[0];
        switch (options_.command) {
        case Command::Flip:
        case Command::Rotate:
            if (options_.command == Command::Rotate && !angleGiven) throw usageError("rotate needs --angle DEG");
            if (positional.size() != 2) throw usageError(name + " needs IN.png and OUT.png");
            break;
        case Command::Size:
            if (!angleGiven) throw usageError("size needs --angle DEG");
            if (positional.size() != 1) throw usageError("size needs one WIDTHxHEIGHT");
            parseSize(positional[0], options_);
            return;
        case Command::Demo:
            if (positional.size() > 1) throw usageError("demo takes at most one OUTDIR");
            break;
        case Command::Help:
            if (!positional.empty()) throw usageError("help takes no arguments");
            break;
        }
        options_.paths = positional;
    }

    std::vector<std::string> args_;
    size_t next_ = 0;
    Options options_;
};

}  // namespace

Options parseCommandLine(int argc, const char *const *argv) { return Parser(argc, argv).run(); }

const char *usageText() {
    return "usage:\n"
           "  rawtransform flip [--type horizontal|vertical|both] [--select X,Y,W,H] [--in-place] IN.png OUT.png\n"
           "  rawtransform rotate --angle DEG [--method nearest|blend] [--background COLOR] IN.png OUT.png\n"
           "  rawtransform size --angle DEG WIDTHxHEIGHT\n"
           "  rawtransform demo [OUTDIR]\n"
           "\n"
           "common options:\n"
           "  --threads N     threads of the filter base's pool\n"
           "  --sync          use Apply / ApplyInPlace instead of the asynchronous methods\n"
           "  --plugin PATH   the plug-in library (default: RawTransform.so next to this program)\n"
           "\n"
           "COLOR is #RRGGBB or #RRGGBBAA, AA the opacity (FF opaque); the default is #00000000.\n"
           "--select keeps the edge it reaches; --in-place flips the region inside the image.\n"
           "Exit status: 0 done, 1 failed, 2 usage, 130 interrupted (OUT not written).\n";
}

}  // namespace rawtransform
