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
// build of the plug-in that never goes past it. The last is the plug-in as
// built: its dispatch takes every set the processor offers.
struct MaskChoice {
    const char *name;
    uint32_t sets;
    const char *variant;  // base name in check-variants/, or nil: the plug-in as built
};

// The order matters: Settings takes entry 3 as its default, so an entry put in before avx2 would
// change what a run without --mask loads.
const MaskChoice kMaskChoices[] = {
    {"plain", kInstructionSetPlain, "RawTransform-plain"},
    {"sse2", kInstructionSetPlain | kInstructionSetSse2, "RawTransform-sse2"},
    {"ssse3", kInstructionSetPlain | kInstructionSetSse2 | kInstructionSetSsse3, "RawTransform-ssse3"},
    {"avx2", kEveryInstructionSet, nullptr},
};

// Names come out in the order of the local table, separated by single spaces; a bit with no entry
// there is dropped, and an empty set gives an empty string.
std::string setNames(uint32_t sets) {
    const struct {
        uint32_t bit;
        const char *name;
    } names[] = {{kInstructionSetPlain, "plain"},
                 {kInstructionSetSse2, "sse2"},
                 {kInstructionSetSsse3, "ssse3"},
                 {kInstructionSetAvx2, "avx2"}};
    std::string text;
    for (const auto &n : names) {
        if ((sets & n.bit) == 0) continue;
        if (!text.empty()) text += ' ';
        text += n.name;
    }
    return text;
}

struct Settings {
    std::string plugin;
    // This entry has no variant, which is why --plugin may be given without --mask.
    const MaskChoice *mask = &kMaskChoices[3];
    bool verbose = false;
    bool printTable = false;
};

// A printf format with two %s, filled in this order by the program name and the default plug-in
// path; a literal percent sign added to the text would have to be doubled.
const char kUsage[] =
    "usage: %s [--plugin PATH] [--mask plain|sse2|ssse3|avx2] [--verbose] [--print-table]\n"
    "Runs a fixed table of flips and rotations through the plug-in's classes and compares\n"
    "each output with the checksum the plain kernels give. Exit status 0: all passed;\n"
    "1: some case failed; 2: bad arguments or the plug-in could not be loaded.\n"
    "  --plugin PATH   the plug-in to check (default: %s)\n"
    "  --mask SET      the build capped at SET, from check-variants/ beside this program or\n"
    "                  beside the default plug-in\n"
    "                  (avx2: the plug-in as built, which takes every set the processor offers)\n"
    "  --verbose       one line per case\n"
    "  --print-table   the table's rows with this run's checksums (to pin a new table)\n";

// False, with a message printed, when the arguments cannot be used.
bool parseArguments(const char *program, int argc, const char *const *argv, Settings *settings, bool *help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails both value branches and ends in the
        // final else, which words the message as "needs a value". The value itself is taken as it
        // is, even when it starts with a dash.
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
            // Cleared before the search so that an unknown name shows as null instead of leaving
            // the earlier choice in force. When --mask is repeated, the last one counts.
            settings->mask = nullptr;
            for (const MaskChoice &choice : kMaskChoices) {
                if (name == choice.name) settings->mask = &choice;
            }
            if (settings->mask == nullptr) {
                fprintf(stderr, "%s: --mask %s: not one of plain, sse2, ssse3, avx2\n", program, name.c_str());
                return false;
            }
        } else {
            fprintf(stderr, "%s: %s: %s (--help lists the options)\n", program, arg.c_str(),
                    arg == "--plugin" || arg == "--mask" ? "needs a value" : "not an option");
            return false;
        }
    }
    // Tested after the loop, so the order of the two options makes no difference. --plugin
    // together with --mask avx2 passes, as that choice has no variant of its own.
    if (!settings->plugin.empty() && settings->mask->variant != nullptr) {
        fprintf(stderr, "%s: --mask %s checks the capped build in check-variants/, not --plugin's library\n", program,
                settings->mask->name);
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
    // Both fields can be filled: a case that gave a bitmap but also an error keeps its checksum,
    // and the non-empty problem makes it fail.
    uint64_t checksum = 0;
    std::string problem;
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
    // The layout belongs to the session's bitmaps and outlives the case, so it is kept here and
    // put back at the end.
    const standin::RawBitmapSibling::PixelLayout usual = bitmaps.pixelLayout();
    standin::RawBitmapSibling::PixelLayout layout = usual;
    layout.rowPadding = c.rowPadding == kTightRows ? 0 : c.rowPadding;
    // For tight rows the rounding must be off as well as the padding: 3 pixels of 3 bytes then
    // take 9 bytes a row, not 12.
    layout.roundsPitchTo4 = c.rowPadding != kTightRows;
    // Set before the source is created and left in force during the apply call, so that bitmaps
    // the plug-in makes get the same layout.
    bitmaps.setPixelLayout(layout);
    CaseOutcome outcome;
    HostObject source = bitmaps.create(c.width, c.height, c.format);
    drawPicture(*bitmaps.record(source));
    HostObject filter = session.host().createInstance(c.operation == Operation::Rotate ? "RotateEffectRaw"
                                                                                         : "FlipEffectRaw");
    HostObject result = applyCase(session, c, filter, source);
    // Read while the filter is still held; it is unlocked further down.
    const int32_t errorCode = session.base().record(filter)->errorCode;
    if (result == nullptr) {
        outcome.problem = "no result (errorCode " + std::to_string(errorCode) + ")";
    } else {
        outcome.checksum = checksumOf(*bitmaps.record(result));
        // After an in-place flip the result and the source are one bitmap, whose guard bytes are
        // counted once.
        const size_t strays = bitmaps.guardViolations(result) + (result != source ? bitmaps.guardViolations(source) : 0);
        if (errorCode != 0) outcome.problem = "errorCode " + std::to_string(errorCode);
        // Placed after the error code test on purpose of order: stray writes replace that message
        // when both occur.
        if (strays != 0) outcome.problem = std::to_string(strays) + " bytes written outside the pixels";
        session.host().unlock(result);
    }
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
std::string variantPath(const char *variant, const std::string &defaultPlugin) {
    const std::string file = standin::pluginFileName(std::string("check-variants/") + variant);
    const std::string beside = standin::executableDirectory() + file;
    // Both separators are accepted. The cut keeps the slash: for "lib/P.so" the folder part is
    // "lib/".
    const size_t slash = defaultPlugin.find_last_of("/\\");
    if (isReadable(beside) || slash == std::string::npos) return beside;
    const std::string besidePlugin = defaultPlugin.substr(0, slash + 1) + file;
    // When neither place has the file, the path beside the program is returned, and the load error
    // then names it.
    return isReadable(besidePlugin) ? besidePlugin : beside;
}

std::string pluginPathFor(const Settings &settings, const std::string &defaultPlugin) {
    // A capped build goes before any plug-in path; parseArguments has already refused the two
    // together.
    if (settings.mask->variant != nullptr) return variantPath(settings.mask->variant, defaultPlugin);
    return settings.plugin.empty() ? defaultPlugin : settings.plugin;
}

}  // namespace

int runGoldenCheck(const char *program, int argc, const char *const *argv, const std::string &defaultPlugin) {
    Settings settings;
    bool help = false;
    // Help is answered only after all arguments have parsed, so a bad argument next to --help
    // still gives status 2.
    if (!parseArguments(program, argc, argv, &settings, &help)) return kCheckUnusable;
    if (help) {
        printf(kUsage, program, defaultPlugin.c_str());
        return kCheckPassed;
    }
    const std::string path = pluginPathFor(settings, defaultPlugin);
    standin::PluginSession session;
    if (!session.load(path)) {
        fprintf(stderr, "%s: %s: cannot load the plug-in: %s\n", program, path.c_str(), session.error().c_str());
        return kCheckUnusable;
    }
    // Asked before the first case, so a library without these classes ends as unusable and not as
    // a table of failures.
    for (const char *name : {"FlipEffectRaw", "RotateEffectRaw"}) {
        if (session.host().classNamed(name) == nullptr) {
            fprintf(stderr, "%s: %s: the plug-in registers no class %s\n", program, path.c_str(), name);
            return kCheckUnusable;
        }
    }
    const uint32_t offered = processorInstructionSets();
    // Left out with --print-table, so that standard output holds nothing but rows to paste.
    if (!settings.printTable) {
        printf("plug-in: %s%s\n", path.c_str(),
               settings.mask->variant != nullptr ? " (a build capped for this check)" : " (as built)");
        printf("instruction sets offered: %s\n", setNames(offered & ~kInstructionSetPlain).c_str());
        // The sets both offered and allowed: under --mask sse2, a processor that has ssse3 is
        // listed without it.
        printf("variants chosen: %s (--mask %s; each kernel is the last of these that has one)\n",
               setNames(offered & settings.mask->sets).c_str(), settings.mask->name);
    }

    std::vector<FamilyTally> tallies;
    for (size_t i = 0; i < kGoldenCaseCount; ++i) {
        const GoldenCase &c = kGoldenCases[i];
        const CaseOutcome outcome = runCase(session, c);
        if (settings.printTable) {
            printTableRow(c, outcome.checksum);
            continue;
        }
        FamilyTally &tally = tallyFor(&tallies, c.family);
        // A matching checksum is not enough: an error code or stray bytes fail the case too.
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
    // Status 0 here says that the rows were printed, as no case was compared.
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
