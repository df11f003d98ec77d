#include "tools/rawtransform/xmp.h"

#include <algorithm>
#include <vector>

namespace rawtransform {

const char kXmpJpegNamespace[29] = "http://ns.adobe.com/xap/1.0/";
const char kXmpPngKeyword[] = "XML:com.adobe.xmp";

namespace {

const char kTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";
const char kExifNamespace[] = "http://ns.adobe.com/exif/1.0/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skipSpaces(const std::string &text, size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

// Where a quoted value begins after `at` (past optional spaces, '=', spaces
// and the quote), and where its closing quote is; false when none follows.
bool quotedValueAfter(const std::string &text, size_t at, size_t *begin, size_t *end) {
    at = skipSpaces(text, at);
    if (at >= text.size() || text[at] != '=') return false;
    at = skipSpaces(text, at + 1);
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string::npos) return false;
    *begin = at + 1;
    *end = close;
    return true;
}

// The prefixes the packet binds to a namespace (xmlns:P="URI"). Scopes are
// not followed: a prefix bound to the namespace anywhere counts everywhere,
// which is how XMP writers use them.
std::vector<std::string> prefixesOf(const std::string &packet, const std::string &uri) {
    std::vector<std::string> prefixes;
    static const std::string xmlns = "xmlns:";
    for (size_t at = packet.find(xmlns); at != std::string::npos; at = packet.find(xmlns, at + 1)) {
        const size_t nameBegin = at + xmlns.size();
        size_t nameEnd = nameBegin;
        while (nameEnd < packet.size() && !isSpace(packet[nameEnd]) && packet[nameEnd] != '=') ++nameEnd;
        size_t begin = 0, end = 0;
        if (nameEnd > nameBegin && quotedValueAfter(packet, nameEnd, &begin, &end) &&
            packet.compare(begin, end - begin, uri) == 0)
            prefixes.push_back(packet.substr(nameBegin, nameEnd - nameBegin));
    }
    return prefixes;
}

struct Span {
    size_t begin, end;
};

// Every place the packet states a property's value: the attribute
// ` NAME="value"` and the element `<NAME ...>value</NAME>` whose content is
// plain text. An element with children (rdf:Seq, rdf:value) is left alone.
std::vector<Span> valuesOf(const std::string &packet, const std::string &name) {
    std::vector<Span> spans;
    for (size_t at = packet.find(name); at != std::string::npos; at = packet.find(name, at + 1)) {
        const size_t after = at + name.size();
        if (after >= packet.size()) break;
        size_t begin = 0, end = 0;
        if (at > 0 && isSpace(packet[at - 1]) && quotedValueAfter(packet, after, &begin, &end)) {
            spans.push_back({begin, end});
        } else if (at > 0 && packet[at - 1] == '<' && (packet[after] == '>' || isSpace(packet[after]))) {
            const size_t open = packet.find('>', after);
            if (open == std::string::npos || packet[open - 1] == '/') continue;
            const size_t close = packet.find('<', open + 1);
            if (close == std::string::npos || packet.compare(close, 2 + name.size(), "</" + name) != 0) continue;
            spans.push_back({open + 1, close});
        }
    }
    return spans;
}

struct Replacement {
    Span span;
    std::string text;
};

class PacketEdit {
public:
    explicit PacketEdit(const std::string &packet) : packet_(packet) {}

    std::vector<Span> find(const std::vector<std::string> &prefixes, const char *local) const {
        std::vector<Span> all;
        for (const std::string &prefix : prefixes) {
            const std::vector<Span> spans = valuesOf(packet_, prefix + ":" + local);
            all.insert(all.end(), spans.begin(), spans.end());
        }
        return all;
    }
    void set(const std::vector<Span> &spans, const std::string &text) {
        for (const Span &span : spans) replacements_.push_back({span, text});
    }
    std::string text(const Span &span) const { return packet_.substr(span.begin, span.end - span.begin); }

    // The replacements from the last to the first, so that each one's place
    // is still where it was found.
    void apply(std::string &packet) {
        std::sort(replacements_.begin(), replacements_.end(),
                  [](const Replacement &a, const Replacement &b) { return a.span.begin > b.span.begin; });
        for (const Replacement &r : replacements_) packet.replace(r.span.begin, r.span.end - r.span.begin, r.text);
    }

private:
    const std::string &packet_;
    std::vector<Replacement> replacements_;
};

}  // namespace

void updateXmpForNewPixels(std::string &packet, const XmpChanges &changes) {
    const std::vector<std::string> tiff = prefixesOf(packet, kTiffNamespace);
    const std::vector<std::string> exif = prefixesOf(packet, kExifNamespace);
    if (tiff.empty() && exif.empty()) return;
    PacketEdit edit(packet);
    const std::string width = std::to_string(changes.width), height = std::to_string(changes.height);
    if (changes.resetOrientation) edit.set(edit.find(tiff, "Orientation"), "1");
    edit.set(edit.find(tiff, "ImageWidth"), width);
    edit.set(edit.find(tiff, "ImageLength"), height);
    edit.set(edit.find(exif, "PixelXDimension"), width);
    edit.set(edit.find(exif, "PixelYDimension"), height);
    if (changes.quarterTurn) {
        const std::vector<Span> x = edit.find(tiff, "XResolution"), y = edit.find(tiff, "YResolution");
        if (!x.empty() && !y.empty()) {
            const std::string xText = edit.text(x[0]), yText = edit.text(y[0]);
            edit.set(x, yText);
            edit.set(y, xText);
        }
    }
    edit.apply(packet);
}

}  // namespace rawtransform
