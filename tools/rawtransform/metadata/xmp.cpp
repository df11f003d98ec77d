#include "tools/rawtransform/metadata/xmp.h"

#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

namespace rawtransform {

const char kXmpJpegNamespace[29] = "http://ns.adobe.com/xap/1.0/";
const char kXmpJpegExtensionNamespace[35] = "http://ns.adobe.com/xmp/extension/";
const char kXmpPngKeyword[] = "XML:com.adobe.xmp";

namespace {

const char kTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";
const char kExifNamespace[] = "http://ns.adobe.com/exif/1.0/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Span {
    size_t begin, end;
};

// A value the packet states: an attribute's, or the text of an element
// that holds nothing but text.
struct Value {
    std::string name;  // as written, prefix included
    Span span;
};

// The packet read as XML, far enough to find its attributes and its
// elements of plain text: comments, CDATA, processing instructions and
// declarations are passed over, attribute values may hold '>' and '<'. A
// packet that stops being XML is read up to there.
class XmlScan {
public:
    explicit XmlScan(const std::string &text) : text_(text) {
        while (at_ < text_.size() && step()) {
        }
    }
    const std::vector<Value> &values() const { return values_; }
    // The prefixes xmlns:P="uri" binds to `uri`, anywhere in the packet: XMP
    // writers bind each namespace to one prefix.
    std::set<std::string> prefixesOf(const std::string &uri) const {
        std::set<std::string> prefixes;
        for (const Value &v : bindings_) {
            if (text_.compare(v.span.begin, v.span.end - v.span.begin, uri) == 0) prefixes.insert(v.name.substr(6));
        }
        return prefixes;
    }

private:
    bool skipPast(const char *end) {
        const size_t found = text_.find(end, at_);
        if (found == std::string::npos) return false;
        at_ = found + strlen(end);
        return true;
    }
    bool startsHere(const char *prefix) const { return text_.compare(at_, strlen(prefix), prefix) == 0; }
    std::string nameHere() {
        const size_t begin = at_;
        while (at_ < text_.size() && !isSpace(text_[at_]) && text_[at_] != '=' && text_[at_] != '>' &&
               text_[at_] != '/' && text_[at_] != '<')
            ++at_;
        return text_.substr(begin, at_ - begin);
    }
    void skipSpaces() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }

    bool step() {
        const size_t open = text_.find('<', at_);
        if (open == std::string::npos) return false;
        at_ = open;
        if (startsHere("<!--")) return skipPast("-->");
        if (startsHere("<![CDATA[")) return skipPast("]]>");
        if (startsHere("<?")) return skipPast("?>");
        if (startsHere("<!") || startsHere("</")) return skipPast(">");
        ++at_;
        return startTag();
    }

    // A start tag's attributes, then its content when that is plain text.
    bool startTag() {
        const std::string name = nameHere();
        if (name.empty()) return false;
        for (;;) {
            skipSpaces();
            if (at_ >= text_.size()) return false;
            if (startsHere("/>")) {
                at_ += 2;
                return true;
            }
            if (text_[at_] == '>') break;
            if (!attribute()) return false;
        }
        const size_t content = ++at_;
        const size_t next = text_.find('<', content);
        if (next != std::string::npos && text_.compare(next, 2, "</") == 0 &&
            text_.compare(next + 2, name.size(), name) == 0 && next + 2 + name.size() < text_.size() &&
            (text_[next + 2 + name.size()] == '>' || isSpace(text_[next + 2 + name.size()])))
            values_.push_back({name, {content, next}});
        return true;
    }

    bool attribute() {
        const std::string name = nameHere();
        skipSpaces();
        if (name.empty() || at_ >= text_.size() || text_[at_] != '=') return false;
        ++at_;
        skipSpaces();
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
        const size_t close = text_.find(text_[at_], at_ + 1);
        if (close == std::string::npos) return false;
        const Value value{name, {at_ + 1, close}};
        (name.compare(0, 6, "xmlns:") == 0 ? bindings_ : values_).push_back(value);
        at_ = close + 1;
        return true;
    }

    const std::string &text_;
    size_t at_ = 0;
    std::vector<Value> values_, bindings_;
};

struct Replacement {
    Span span;
    std::string text;
};

// Every lookup and the edit itself take one pass over the packet's values
// or text, whatever the packet holds: a hostile packet of many thousands of
// attributes or namespace bindings costs time in proportion to its size.
class PacketEdit {
public:
    explicit PacketEdit(const std::string &packet) : packet_(packet), scan_(packet) {}

    std::set<std::string> prefixesOf(const char *uri) const { return scan_.prefixesOf(uri); }
    // The values named `local` under any of `prefixes`, in the packet's order.
    std::vector<Span> find(const std::set<std::string> &prefixes, const char *local) const {
        std::vector<Span> all;
        if (prefixes.empty()) return all;
        const size_t localSize = strlen(local);
        for (const Value &v : scan_.values()) {
            if (v.name.size() <= localSize + 1 || v.name.compare(v.name.size() - localSize, localSize, local) != 0)
                continue;
            const size_t colon = v.name.size() - localSize - 1;
            if (v.name[colon] == ':' && prefixes.count(v.name.substr(0, colon)) != 0) all.push_back(v.span);
        }
        return all;
    }
    void set(const std::vector<Span> &spans, const std::string &text) {
        for (const Span &span : spans) replacements_.push_back({span, text});
    }
    std::string text(const Span &span) const { return packet_.substr(span.begin, span.end - span.begin); }

    // The packet made anew in one pass, each replaced value's text put in
    // its place. A value found inside another one's (a name within an
    // attribute's text, say) is not a value: the outer one is replaced.
    std::string edited() {
        std::sort(replacements_.begin(), replacements_.end(),
                  [](const Replacement &a, const Replacement &b) { return a.span.begin < b.span.begin; });
        std::string out;
        out.reserve(packet_.size());
        size_t copied = 0;
        for (const Replacement &r : replacements_) {
            if (r.span.begin < copied) continue;
            out.append(packet_, copied, r.span.begin - copied);
            out += r.text;
            copied = r.span.end;
        }
        out.append(packet_, copied, std::string::npos);
        return out;
    }

private:
    const std::string &packet_;
    XmlScan scan_;
    std::vector<Replacement> replacements_;
};

}  // namespace

void updateXmpForNewPixels(std::string &packet, const XmpChanges &changes) {
    PacketEdit edit(packet);
    const std::set<std::string> tiff = edit.prefixesOf(kTiffNamespace);
    const std::set<std::string> exif = edit.prefixesOf(kExifNamespace);
    const std::string width = std::to_string(changes.width), height = std::to_string(changes.height);
    if (!changes.keepOrientation) edit.set(edit.find(tiff, "Orientation"), "1");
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
    packet = edit.edited();
}

}  // namespace rawtransform
