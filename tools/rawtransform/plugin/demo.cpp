/*
 * Runs a fixed list of flips and rotations on a test card, at 8 and then 16 bits per sample, and
 * writes the results as PNGs with an HTML page that shows them. Each step goes from the card to a
 * host bitmap, through the plug-in session and back to an image, and leaves a gallery item behind.
 * The items are gathered into one section per depth, and the page is built from them once the
 * images are on disk. Errors travel as Failure and are not caught here, so a failing step ends the
 * run before the page is written.
 */
#include "tools/rawtransform/plugin/demo.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/rawtransform/codecs/atomic_file.h"
#include "tools/rawtransform/codecs/png_io.h"
#include "tools/rawtransform/command_line/color.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/plugin/plugin_session.h"
#include "tools/rawtransform/plugin/test_card.h"

namespace rawtransform {

namespace {

enum class StepKind { Flip, Rotate };

// A Flip step is run from its flip request alone; angle, method and background are read just for
// Rotate steps, which is why the flips can leave background null.
struct DemoStep {
    const char *file;   // name stem; "-8.png" or "-16.png" is added
    const char *title;
    StepKind kind;
    FlipRequest flip;
    double angle;
    int32_t method;
    const char *background;
};

// The rectangle is filled in even without a selection; hasSelection carries the choice. The titles
// in demoSteps quote its four numbers, so change both together.
FlipRequest flipOf(int32_t type, bool select = false, bool inPlace = false) {
    FlipRequest r;
    r.flipType = type;
    r.hasSelection = select;
    r.selection = Selection{10, 10, 100, 70};  // the F and some of the gradient
    r.inPlace = inPlace;
    return r;
}

// Twelve steps, which with the card make 13 PNGs per depth and 26 in a run. The file stems must
// differ, or a later step would replace an earlier image.
std::vector<DemoStep> demoSteps() {
    const FlipRequest none;
    return {
        {"flip-horizontal", "Flip HORIZONTAL", StepKind::Flip, flipOf(kFlipHorizontal), 0, 0, nullptr},
        {"flip-vertical", "Flip VERTICAL", StepKind::Flip, flipOf(kFlipVertical), 0, 0, nullptr},
        {"flip-both", "Flip BOTH", StepKind::Flip, flipOf(kFlipBoth), 0, 0, nullptr},
        {"flip-selection-new", "Flip HORIZONTAL of SetSelection(10, 10, 100, 70): Apply (new bitmap)",
         StepKind::Flip, flipOf(kFlipHorizontal, true), 0, 0, nullptr},
        {"flip-selection-in-place", "Flip HORIZONTAL of SetSelection(10, 10, 100, 70): ApplyInPlace",
         StepKind::Flip, flipOf(kFlipHorizontal, true, true), 0, 0, nullptr},
        {"rotate-90", "Rotate 90", StepKind::Rotate, none, 90, kRotationNormal, "#000000"},
        {"rotate-180", "Rotate 180", StepKind::Rotate, none, 180, kRotationNormal, "#000000"},
        {"rotate-270", "Rotate 270", StepKind::Rotate, none, 270, kRotationNormal, "#000000"},
        {"rotate-30-nearest", "Rotate 30, ROTATION_NORMAL, background #E0A030", StepKind::Rotate, none, 30,
         kRotationNormal, "#E0A030"},
        {"rotate-30-blend", "Rotate 30, ROTATION_COLOR_WEIGHT, background #E0A030", StepKind::Rotate, none, 30,
         kRotationColorWeight, "#E0A030"},
        {"rotate-45-nearest", "Rotate 45, ROTATION_NORMAL, background #3070C0", StepKind::Rotate, none, 45,
         kRotationNormal, "#3070C0"},
        {"rotate-45-blend", "Rotate 45, ROTATION_COLOR_WEIGHT, background #3070C080 (half opaque)",
         StepKind::Rotate, none, 45, kRotationColorWeight, "#3070C080"},
    };
}

struct GalleryItem {
    std::string file;
    std::string title;
    int32_t width, height;
    double milliseconds;  // negative for the card itself
};

// Creates each missing parent first: "a/b/c" tries "a", "a/b" and then the whole path. The search
// starts at index 1 so that the leading slash of an absolute path does not yield an empty name.
void makeDirectory(const std::string &path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST is accepted so that the demo can be run again into the same directory.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw Failure(part + ": cannot make the directory: " + strerror(errno));
        // Must leave before the loop's increment, where npos + 1 wraps to 0 and the search would
        // start over.
        if (slash == std::string::npos) break;
    }
}

void writeImage(const std::string &path, const Image &image) {
    writeFileAtomically(path, [&image](FILE *file, std::string &error) { return writePng(file, image, error); });
}

// Works in one pass over the input, so the ampersands it adds are not escaped again. Single quotes
// go through unchanged, so attribute values built from it must stay in double quotes.
std::string htmlEscaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string figureHtml(const GalleryItem &item) {
    char timing[64];
    // A negative time marks the card, which no job produced; a step's 1.234 is shown as "1.23 ms".
    if (item.milliseconds < 0)
        snprintf(timing, sizeof timing, "the source");
    else
        snprintf(timing, sizeof timing, "%.2f ms", item.milliseconds);
    return "<figure><img src=\"" + htmlEscaped(item.file) + "\" width=\"" + std::to_string(item.width) +
           "\" height=\"" + std::to_string(item.height) + "\" alt=\"" + htmlEscaped(item.title) +
           "\"><figcaption><b>" + htmlEscaped(item.title) + "</b><br>" + std::to_string(item.width) + " &times; " +
           std::to_string(item.height) + " px &middot; " + timing + "<br><code>" + htmlEscaped(item.file) +
           "</code></figcaption></figure>\n";
}

std::string galleryHtml(const std::vector<std::vector<GalleryItem>> &sections, const std::string &how) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>RawTransform demo</title>\n"
        "<style>body{font-family:sans-serif;margin:24px;background:#eee}"
        ".grid{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}"
        "figure{margin:0;padding:8px;background:#fff;border:1px solid #bbb}"
        "img{display:block;image-rendering:pixelated;"
        "background:repeating-conic-gradient(#ccc 0 25%,#fff 0 50%) 0 0/16px 16px}"
        "figcaption{font-size:13px;margin-top:6px;max-width:360px}</style></head><body>\n"
        "<h1>RawTransform demo</h1>\n<p>Each image was made by the plug-in, loaded into the stand-in Xojo host, "
        "from the test card at the top left (" + htmlEscaped(how) + "). The chequered background shows "
        "through transparent pixels. Times are from the call to the job's completion.</p>\n";
    // Indexed by section, so there must be no more sections than headings, and their order must
    // match the depths in runDemo: 8, then 16.
    const char *headings[] = {"8 bits per sample (RawBitmapFormat RGBA8)",
                              "16 bits per sample (RawBitmapFormat RGBA16)"};
    for (size_t s = 0; s < sections.size(); ++s) {
        html += std::string("<h2>") + headings[s] + "</h2>\n<div class=\"grid\">\n";
        for (const GalleryItem &item : sections[s]) html += figureHtml(item);
        html += "</div>\n";
    }
    return html + "</body></html>\n";
}

GalleryItem runStep(PluginSession &session, const DemoStep &step, const Image &card, const RunMode &mode,
                    const std::string &dir, const std::string &suffix) {
    // Every step gets a fresh bitmap of the card, so the in-place flip cannot alter the input of
    // the steps after it.
    ObjectRef source = session.bitmapFromImage(card);
    Outcome outcome;
    if (step.kind == StepKind::Flip) {
        outcome = session.flip(source.get(), step.flip, mode);
    } else {
        RotateRequest request;
        request.angle = step.angle;
        request.method = step.method;
        parseColor(step.background, &request.backColor);
        outcome = session.rotate(source.get(), request, mode);
    }
    // Tested before the missing result, so that an interruption ends with its own exit code and is
    // not reported as a step that returned nil.
    if (outcome.interrupted) throw Failure("demo interrupted", kExitInterrupted);
    if (!outcome.result)
        throw Failure(std::string("demo: ") + step.title + " returned nil (errorCode " +
                      std::to_string(outcome.errorCode) + ": " + describeErrorCode(outcome.errorCode) + ")");
    const Image result = session.imageFromBitmap(outcome.result.get());
    const std::string file = std::string(step.file) + suffix;
    writeImage(dir + "/" + file, result);
    // The size comes from the result, not the card, since a rotation can change it; the page uses
    // it for the img element.
    return GalleryItem{file, step.title, result.width, result.height, outcome.milliseconds};
}

}  // namespace

int runDemo(const Options &options) {
    const std::string dir = options.paths.empty() ? "rawtransform-demo" : options.paths[0];
    PluginSession session(options.plugin, options.threads);
    reportPlugin(options, session);
    // Both requirements are checked before makeDirectory, so a throw here leaves no directory
    // behind.
    session.requireFlip();
    session.requireRotate();
    makeDirectory(dir);
    RunMode mode;
    mode.synchronous = options.synchronous;
    std::vector<std::vector<GalleryItem>> sections;
    // The suffix keeps the two depths apart in one directory, as in "rotate-90-8.png" and
    // "rotate-90-16.png".
    for (int32_t bits : {8, 16}) {
        const std::string suffix = "-" + std::to_string(bits) + ".png";
        const Image card = makeTestCard(bits);
        writeImage(dir + "/card" + suffix, card);
        // The card leads its section, with -1 as the time that figureHtml shows as the source.
        std::vector<GalleryItem> items{{"card" + suffix, "Test card", card.width, card.height, -1}};
        for (const DemoStep &step : demoSteps()) items.push_back(runStep(session, step, card, mode, dir, suffix));
        sections.push_back(items);
    }
    const std::string html = galleryHtml(sections, options.synchronous ? "Apply, synchronous" : "ApplyAsync with a completion routine");
    const std::string index = dir + "/index.html";
    writeFileAtomically(index, [&html](FILE *file, std::string &error) {
        // A short count is a failure even if part of the page was written; the message is taken
        // from errno at once, before another call can change it.
        if (fwrite(html.data(), 1, html.size(), file) == html.size()) return true;
        error = strerror(errno);
        return false;
    });
    printf("%s\n", index.c_str());
    return kExitOk;
}

}  // namespace rawtransform
