#include "tools/check/golden_check.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/class_declarations.h"
#include "host/plugin_library.h"
#include "host/plugin_session.h"
#include "kernels/instruction_sets.h"
#include "tools/check/golden_cases.h"

namespace golden {

bool isReadable(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    fclose(file);
    return true;
}

namespace {

using namespace xojocall;

// The instruction sets a --mask names, each with every set below it, and the
// build of the plug-in that never goes past it: one choice per set, in the
// order of instruction_sets.h and by its names (in lower case, as options
// are typed). The last is the plug-in as built: its dispatch takes every set
// the processor offers.
struct MaskChoice {
    std::string name;     // the set's name, as --mask takes it
    uint32_t bit;         // the set itself
    uint32_t sets;        // it and every set below it
    std::string variant;  // base name in check-variants/, or empty: the plug-in as built
};

std::string lowerCase(const char *text) {
    std::string lower = text;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::vector<MaskChoice> listMaskChoices() {
    std::vector<uint32_t> bits = {kInstructionSetPlain};
    for (const FastInstructionSet &set : kFastInstructionSets) bits.push_back(set.bit);
    std::vector<MaskChoice> choices;
    uint32_t below = 0;
    for (uint32_t bit : bits) {
        below |= bit;
        const std::string name = lowerCase(instructionSetName(bit));
        choices.push_back(MaskChoice{name, bit, below, "RawTransform-" + name});
    }
    choices.back().variant.clear();
    return choices;
}

const std::vector<MaskChoice> &maskChoices() {
    static const std::vector<MaskChoice> choices = listMaskChoices();
    return choices;
}

const MaskChoice &asBuilt() { return maskChoices().back(); }

// The names of the sets of `sets`, lowest first, `separator` between them.
std::string setNames(uint32_t sets, const char *separator = " ") {
    std::string text;
    for (const MaskChoice &choice : maskChoices()) {
        if ((sets & choice.bit) == 0) continue;
        if (!text.empty()) text += separator;
        text += choice.name;
    }
    return text;
}

struct Settings {
    std::string plugin;
    const MaskChoice *mask = &asBuilt();
    bool verbose = false;
    bool printTable = false;
};

void printUsage(const char *program, const std::string &defaultPlugin) {
    printf("usage: %s [--plugin PATH] [--mask %s] [--verbose] [--print-table]\n", program,
           setNames(kEveryInstructionSet, "|").c_str());
    printf("Runs a fixed table of flips and rotations through the plug-in's classes and compares\n"
           "each output with the checksum the plain kernels give, and each source of an output\n"
           "in a new bitmap with its checksum before. Exit status 0: all passed;\n"
           "1: some case failed; 2: bad arguments or the plug-in could not be loaded.\n"
           "  --plugin PATH   the plug-in to check (default: %s)\n"
           "  --mask SET      the build capped at SET, from check-variants/ beside this program or\n"
           "                  beside the default plug-in\n"
           "                  (%s: the plug-in as built, which takes every set the processor offers)\n"
           "  --verbose       one line per case\n"
           "  --print-table   the table's rows with this run's checksums (to pin a new table)\n",
           defaultPlugin.c_str(), asBuilt().name.c_str());
}

// False, with a message printed, when the arguments cannot be used.
bool parseArguments(const char *program, int argc, const char *const *argv, Settings *settings, bool *help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            *help = true;
        } else if (arg == "--verbose") {
            settings->verbose = true;
        } else if (arg == "--print-table") {
            settings->printTable = true;
        } else if (arg == "--plugin" && hasValue) {
            settings->plugin = argv[++i];
        } else if (arg == "--mask" && hasValue) {
            const std::string name = argv[++i];
            settings->mask = nullptr;
            for (const MaskChoice &choice : maskChoices()) {
                if (name == choice.name) settings->mask = &choice;
            }
            if (settings->mask == nullptr) {
                fprintf(stderr, "%s: --mask %s: not one of %s\n", program, name.c_str(),
                        setNames(kEveryInstructionSet, ", ").c_str());
                return false;
            }
        } else {
            fprintf(stderr, "%s: %s: %s (--help lists the options)\n", program, arg.c_str(),
                    arg == "--plugin" || arg == "--mask" ? "needs a value" : "not an option");
            return false;
        }
    }
    if (!settings->plugin.empty() && !settings->mask->variant.empty()) {
        fprintf(stderr, "%s: --mask %s checks the capped build in check-variants/, not --plugin's library\n", program,
                settings->mask->name.c_str());
        return false;
    }
    return true;
}

// A fixed picture for a case: every pixel byte from a generator seeded by
// the picture's size and format alone, so a case keeps its picture when the
// table changes around it. Padding is left as the stand-in made it.
void drawPicture(const RawBitmapRecord &rec) {
    // Unsigned arithmetic, so the products wrap in a defined way. The constants and shifts here
    // are part of the golden table: changing one changes the pictures, and with them the pinned
    // checksums.
    uint32_t state = 0x9e3779b9u ^ (static_cast<uint32_t>(rec.width) * 73856093u) ^
                     (static_cast<uint32_t>(rec.height) * 19349663u) ^ (static_cast<uint32_t>(rec.format) * 83492791u);
    // Zero is a fixed point of the xor and shift steps below: from it every pixel byte would be 0.
    if (state == 0) state = 1;
    // The length drawn is width x bytes per pixel, while rows are found by rowBytes. The generator
    // runs on from one row to the next and skips no steps for padding, so tight and padded rows
    // hold the same picture.
    const size_t rowLength = static_cast<size_t>(rec.width) * static_cast<size_t>(rec.bytesPerPixel);
    for (int32_t y = 0; y < rec.height; ++y) {
        uint8_t *row = rec.pixels + static_cast<size_t>(y) * static_cast<size_t>(rec.rowBytes);
        for (size_t i = 0; i < rowLength; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[i] = static_cast<uint8_t>(state >> 24);
        }
    }
}

// FNV-1a over the bitmap's size, format and pixel bytes, row by row
// without padding: what a Xojo program can see of the result.
uint64_t checksumOf(const RawBitmapRecord &rec) {
    // The standard 64-bit FNV offset basis; the multiplier in mix is the matching prime.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](const uint8_t *bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            hash ^= bytes[i];
            hash *= 0x100000001b3ull;
        }
    };
    // Hashing the size and format tells apart results whose pixel bytes agree, such as 2x3 and 3x2
    // of one colour. The integers are hashed as they lie in memory, so the checksum depends on the
    // machine's byte order.
    const int32_t header[3] = {rec.width, rec.height, rec.format};
    mix(reinterpret_cast<const uint8_t *>(header), sizeof header);
    const size_t rowLength = static_cast<size_t>(rec.width) * static_cast<size_t>(rec.bytesPerPixel);
    for (int32_t y = 0; y < rec.height; ++y)
        mix(rec.pixels + static_cast<size_t>(y) * static_cast<size_t>(rec.rowBytes), rowLength);
    return hash;
}

std::string describeCase(const GoldenCase &c) {
    char text[200];
    // The length returned is where the next part is appended. Even with every number at its
    // longest the whole text fits the 200 bytes, so the offset stays inside the buffer.
    int length = snprintf(text, sizeof text, "%dx%d format %d %s", c.width, c.height, c.format,
                          c.rowPadding == kTightRows ? "tight rows" : "padded rows");
    if (c.operation == Operation::Rotate) {
        snprintf(text + length, sizeof text - length, ", %g degrees, %s, background %08x", c.angle,
                 c.method == 1 ? "colour weight" : "nearest", c.backColor);
    } else {
        length += snprintf(text + length, sizeof text - length, ", FlipType %d%s", c.flipType,
                           c.operation == Operation::FlipInPlace ? " in place" : "");
        if (c.hasSelection)
            snprintf(text + length, sizeof text - length, ", selection %u,%u %ux%u", c.selX, c.selY, c.selWidth,
                     c.selHeight);
    }
    return text;
}

// The outcome of one case: its checksum, or what went wrong before there
// was one to take.
struct CaseOutcome {
    uint64_t checksum = 0;
    std::string problem;  // every problem found, "; " between them

    void addProblem(const std::string &text) { problem += (problem.empty() ? "" : "; ") + text; }
};

// The transformation a case names, called as a Xojo program calls it;
// returns the bitmap that holds the result, with a reference of its own.
HostObject applyCase(standin::PluginSession &session, const GoldenCase &c, HostObject filter, HostObject source) {
    standin::Host &host = session.host();
    if (c.operation == Operation::Rotate)
        return host.call<HostObject>(filter, kRotateApply, source, c.angle, c.backColor, c.method);
    // The filter keeps the flip type and selection as state, so both are set before the apply
    // call. runCase makes a new filter for each case, so no selection carries over from an earlier
    // one.
    host.setProperty(filter, "FlipType", c.flipType);
    if (c.hasSelection) host.call(filter, kFlipSetSelection, c.selX, c.selY, c.selWidth, c.selHeight);
    if (c.operation == Operation::Flip) return host.call<HostObject>(filter, kFlipApply, source);
    host.call(filter, kFlipApplyInPlace, source);
    // The result is the source itself here, and runCase unlocks result and source separately.
    // Without this extra reference the second unlock would release one that was never taken.
    host.lock(source);
    return source;
}

CaseOutcome runCase(standin::PluginSession &session, const GoldenCase &c) {
    standin::RawBitmapSibling &bitmaps = session.bitmaps();
    const standin::RawBitmapSibling::PixelLayout usual = bitmaps.pixelLayout();
    standin::RawBitmapSibling::PixelLayout layout = usual;
    layout.rowPadding = c.rowPadding == kTightRows ? 0 : c.rowPadding;
    layout.roundsPitchTo4 = c.rowPadding != kTightRows;
    bitmaps.setPixelLayout(layout);
    CaseOutcome outcome;
    HostObject source = bitmaps.create(c.width, c.height, c.format);
    drawPicture(*bitmaps.record(source));
    const uint64_t sourceBefore = checksumOf(*bitmaps.record(source));
    HostObject filter = session.host().createInstance(c.operation == Operation::Rotate ? "RotateEffectRaw"
                                                                                         : "FlipEffectRaw");
    HostObject result = applyCase(session, c, filter, source);
    const int32_t errorCode = session.base().record(filter)->errorCode;
    if (result == nullptr) {
        outcome.addProblem("no result (errorCode " + std::to_string(errorCode) + ")");
    } else {
        outcome.checksum = checksumOf(*bitmaps.record(result));
        const size_t strays = bitmaps.guardViolations(result) + (result != source ? bitmaps.guardViolations(source) : 0);
        if (errorCode != 0) outcome.addProblem("errorCode " + std::to_string(errorCode));
        if (strays != 0) outcome.addProblem(std::to_string(strays) + " bytes written outside the pixels");
    }
    // A result in a new bitmap promises the source as it was, a nil result too.
    if (result != source && checksumOf(*bitmaps.record(source)) != sourceBefore)
        outcome.addProblem("the source changed");
    if (result != nullptr) session.host().unlock(result);
    session.host().unlock(filter);
    session.host().unlock(source);
    bitmaps.setPixelLayout(usual);
    return outcome;
}

// The names are spelled with their scope because they are printed as C++ source for the table.
const char *operationName(Operation operation) {
    switch (operation) {
    case Operation::Flip: return "Operation::Flip";
    case Operation::FlipInPlace: return "Operation::FlipInPlace";
    case Operation::Rotate: return "Operation::Rotate";
    }
    return "";
}

// One row of the table as golden_cases.cpp writes it.
void printTableRow(const GoldenCase &c, uint64_t checksum) {
    // The fields follow the order of GoldenCase's members, so a change to the struct needs the
    // same change here. The checksum is cast because uint64_t is not unsigned long long on every
    // platform.
    printf("    {\"%s\", %s, %d, %d, %d, %d, %d, %s, %u, %u, %u, %u, %.15g, %d, 0x%08xu, 0x%016llxull},\n", c.family,
           operationName(c.operation), c.width, c.height, c.format, c.rowPadding, c.flipType,
           c.hasSelection ? "true" : "false", c.selX, c.selY, c.selWidth, c.selHeight, c.angle, c.method, c.backColor,
           static_cast<unsigned long long>(checksum));
}

struct FamilyTally {
    const char *family;
    int passed = 0;
    int failed = 0;
    std::vector<std::string> failures;
};

// Compares the text, not the pointers, as equal literals may have different addresses. Families
// keep the order in which they first appear. The returned reference holds only until the next
// push_back, so it must not be kept across cases.
FamilyTally &tallyFor(std::vector<FamilyTally> *tallies, const char *family) {
    for (FamilyTally &t : *tallies) {
        if (strcmp(t.family, family) == 0) return t;
    }
    FamilyTally added;
    added.family = family;
    tallies->push_back(added);
    return tallies->back();
}

// The capped builds lie in check-variants/ beside the program (the build
// tree, the package's Check folder) or beside the plug-in it checks (an
// installed tool, whose plug-in is in a folder of its own).
std::string variantPath(const std::string &variant, const std::string &defaultPlugin) {
    const std::string file = standin::pluginFileName("check-variants/" + variant);
    const std::string beside = standin::executableDirectory() + file;
    const size_t slash = defaultPlugin.find_last_of("/\\");
    if (isReadable(beside) || slash == std::string::npos) return beside;
    const std::string besidePlugin = defaultPlugin.substr(0, slash + 1) + file;
    return isReadable(besidePlugin) ? besidePlugin : beside;
}

std::string pluginPathFor(const Settings &settings, const std::string &defaultPlugin) {
    if (!settings.mask->variant.empty()) return variantPath(settings.mask->variant, defaultPlugin);
    return settings.plugin.empty() ? defaultPlugin : settings.plugin;
}

// What was loaded and what the processor offers. The variants chosen are
// known only of the builds this check comes with, whose dispatch takes
// each kernel from the last set it has of those the processor and the cap
// allow; a library --plugin names may be another build, or another
// library, so the line is left out for it.
void printReportHeader(const Settings &settings, const std::string &path) {
    const uint32_t offered = processorInstructionSets();
    printf("plug-in: %s%s\n", path.c_str(),
           !settings.mask->variant.empty() ? " (a build capped for this check)" : " (as built)");
    printf("instruction sets offered: %s\n", setNames(offered & ~kInstructionSetPlain).c_str());
    if (!settings.plugin.empty()) return;
    printf("variants chosen: %s (the sets this processor and --mask %s allow; each kernel is the last of these "
           "that has one)\n",
           setNames(offered & settings.mask->sets).c_str(), settings.mask->name.c_str());
}

}  // namespace

int runGoldenCheck(const char *program, int argc, const char *const *argv, const std::string &defaultPlugin) {
    Settings settings;
    bool help = false;
    if (!parseArguments(program, argc, argv, &settings, &help)) return kCheckUnusable;
    if (help) {
        printUsage(program, defaultPlugin);
        return kCheckPassed;
    }
    const std::string path = pluginPathFor(settings, defaultPlugin);
    standin::PluginSession session;
    if (!session.load(path)) {
        fprintf(stderr, "%s: %s: cannot load the plug-in: %s\n", program, path.c_str(), session.error().c_str());
        return kCheckUnusable;
    }
    for (const char *name : {"FlipEffectRaw", "RotateEffectRaw"}) {
        if (session.host().classNamed(name) == nullptr) {
            fprintf(stderr, "%s: %s: the plug-in registers no class %s\n", program, path.c_str(), name);
            return kCheckUnusable;
        }
    }
    if (!settings.printTable) printReportHeader(settings, path);

    std::vector<FamilyTally> tallies;
    for (size_t i = 0; i < kGoldenCaseCount; ++i) {
        const GoldenCase &c = kGoldenCases[i];
        const CaseOutcome outcome = runCase(session, c);
        if (settings.printTable) {
            printTableRow(c, outcome.checksum);
            continue;
        }
        FamilyTally &tally = tallyFor(&tallies, c.family);
        const bool passed = outcome.problem.empty() && outcome.checksum == c.checksum;
        if (passed) {
            ++tally.passed;
        } else {
            ++tally.failed;
            char got[40];
            snprintf(got, sizeof got, "%016llx", static_cast<unsigned long long>(outcome.checksum));
            tally.failures.push_back(describeCase(c) + ": " +
                                     (outcome.problem.empty() ? std::string("checksum ") + got : outcome.problem));
        }
        if (settings.verbose) printf("  %s %s: %s\n", passed ? "ok    " : "FAILED", c.family, describeCase(c).c_str());
    }
    if (settings.printTable) return kCheckPassed;

    int passed = 0, failed = 0;
    for (const FamilyTally &t : tallies) {
        if (t.failed == 0) {
            printf("%-28s %3d cases ok\n", t.family, t.passed);
        } else {
            printf("%-28s %3d cases, %d FAILED\n", t.family, t.passed + t.failed, t.failed);
        }
        for (const std::string &f : t.failures) printf("    failed: %s\n", f.c_str());
        passed += t.passed;
        failed += t.failed;
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? kCheckPassed : kCheckFailed;
}

}  // namespace golden
