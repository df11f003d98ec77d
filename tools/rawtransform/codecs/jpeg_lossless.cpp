#include "tools/rawtransform/codecs/jpeg_lossless.h"

#include <string.h>

#include <turbojpeg.h>

#include "tools/rawtransform/codecs/decoding.h"
#include "tools/rawtransform/command_line/options.h"
#include "tools/rawtransform/metadata/jpeg_metadata.h"

namespace rawtransform {

namespace {

const RightAngleMove kNoMove = {1, 0, 0, 1};
const RightAngleMove kMirrorLeftRight = {-1, 0, 0, 1};
const RightAngleMove kMirrorTopBottom = {1, 0, 0, -1};
const RightAngleMove kHalfTurn = {-1, 0, 0, -1};
const RightAngleMove kQuarterClockwise = {0, -1, 1, 0};   // the top edge goes to the right
const RightAngleMove kQuarterAnticlockwise = {0, 1, -1, 0};
const RightAngleMove kTranspose = {0, 1, 1, 0};           // about the top-left to bottom-right diagonal
const RightAngleMove kTransverse = {0, -1, -1, 0};        // about the other diagonal

// Each move, its TurboJPEG operation, its name, and the edges it moves that
// must be whole blocks (jpegtran's rule: a partial right edge may not move
// to the left or top, a partial bottom edge not to the top or left).
struct MoveFacts {
    RightAngleMove move;
    int operation;
    const char *name;
    bool wholeWidth, wholeHeight;
};

const MoveFacts kMoves[] = {
    {kNoMove, TJXOP_NONE, "no change", false, false},
    {kMirrorLeftRight, TJXOP_HFLIP, "a left-to-right flip", true, false},
    {kMirrorTopBottom, TJXOP_VFLIP, "a top-to-bottom flip", false, true},
    {kHalfTurn, TJXOP_ROT180, "a half turn", true, true},
    {kQuarterClockwise, TJXOP_ROT90, "a quarter turn clockwise", false, true},
    {kQuarterAnticlockwise, TJXOP_ROT270, "a quarter turn anticlockwise", true, false},
    {kTranspose, TJXOP_TRANSPOSE, "a transpose", false, false},
    {kTransverse, TJXOP_TRANSVERSE, "a transverse", true, true},
};

const MoveFacts &factsOf(const RightAngleMove &move) {
    for (const MoveFacts &facts : kMoves) {
        if (facts.move == move) return facts;
    }
    return kMoves[0];
}

// TurboJPEG's handle, destroyed on every way out.
class TransformHandle {
public:
    TransformHandle() : handle_(tjInitTransform()) {}
    ~TransformHandle() {
        if (handle_ != nullptr) tjDestroy(handle_);
    }
    TransformHandle(const TransformHandle &) = delete;
    TransformHandle &operator=(const TransformHandle &) = delete;
    tjhandle get() const { return handle_; }

private:
    tjhandle handle_;
};

// The coefficients of every component are held at once: two bytes a
// sample at full sampling, the most a 32-bit process lends them.
bool fitsInMemory(uint32_t width, uint32_t height, int colourspace) {
    const uint64_t components = colourspace == TJCS_GRAY ? 1 : colourspace == TJCS_CMYK || colourspace == TJCS_YCCK ? 4 : 3;
    return uint64_t{width} * height * components * 2 <= kMaxImageBytes;
}

void putBigEndian16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void appendMarker(std::vector<uint8_t> &out, int code, const std::vector<uint8_t> &body) {
    const size_t length = body.size() + 2;
    out.push_back(0xff);
    out.push_back(static_cast<uint8_t>(code));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), body.begin(), body.end());
}

const uint8_t kJfifSignature[5] = {'J', 'F', 'I', 'F', 0};

// The JFIF header's density, after its signature and version: unit,
// X density, Y density.
void setJfifDensity(uint8_t *body, size_t length, const JfifDensity &density) {
    if (length < 12 || memcmp(body, kJfifSignature, sizeof kJfifSignature) != 0) return;
    body[7] = density.unit;
    putBigEndian16(body + 8, density.x);
    putBigEndian16(body + 10, density.y);
}

// Which of IN's edges keep the move from being exact.
std::string partialEdgesText(const LosslessResult &r, const char *move) {
    const std::string width = "width " + std::to_string(r.width), height = "height " + std::to_string(r.height);
    const std::string edges = r.wholeWidthNeeded && r.wholeHeightNeeded ? width + " and " + height + " are"
                              : r.wholeWidthNeeded                      ? width + " is"
                                                                        : height + " is";
    return std::string(move) + " moves whole " + std::to_string(r.blockWidth) + "x" + std::to_string(r.blockHeight) +
           " blocks (MCUs), and its " + edges + " not a multiple of them; it is re-encoded " +
           "(--trim drops the partial edge blocks instead and loses nothing else)";
}

}  // namespace

RightAngleMove RightAngleMove::then(const RightAngleMove &next) const {
    RightAngleMove both;
    both.xx = next.xx * xx + next.xy * yx;
    both.xy = next.xx * xy + next.xy * yy;
    both.yx = next.yx * xx + next.yy * yx;
    both.yy = next.yx * xy + next.yy * yy;
    return both;
}

RightAngleMove moveOfFlip(int32_t flipType) {
    if (flipType == kFlipHorizontal) return kMirrorLeftRight;
    if (flipType == kFlipVertical) return kMirrorTopBottom;
    return kHalfTurn;
}

RightAngleMove moveOfTurn(int32_t clockwiseDegrees) {
    if (clockwiseDegrees == 90) return kQuarterClockwise;
    if (clockwiseDegrees == 180) return kHalfTurn;
    if (clockwiseDegrees == 270) return kQuarterAnticlockwise;
    return kNoMove;
}

std::string nameOfMove(const RightAngleMove &move) { return factsOf(move).name; }

LosslessResult transformJpegLosslessly(const uint8_t *data, size_t size, const LosslessRequest &request) {
    LosslessResult result;
    TransformHandle handle;
    if (handle.get() == nullptr) return result;
    int width = 0, height = 0, sampling = 0, colourspace = 0;
    // A header libjpeg reads and TurboJPEG does not has a chroma sampling
    // TurboJPEG has no name for (such as 3x1, or Cb and Cr unlike).
    if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(size), &width, &height, &sampling,
                            &colourspace) != 0 || sampling < 0 || sampling >= TJ_NUMSAMP) {
        result.reason = "its chroma sampling is not one whose blocks TurboJPEG moves (grey, 4:4:4, 4:2:2, 4:4:0, "
                        "4:2:0, 4:1:1); it is re-encoded";
        return result;
    }
    // The re-encoding path refuses CMYK, with its reason.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) return result;
    result.width = static_cast<uint32_t>(width);
    result.height = static_cast<uint32_t>(height);
    if (!fitsInMemory(result.width, result.height, colourspace)) {
        result.reason = "its blocks are more than this process holds at once (" + sizeText(kMaxImageBytes) +
                        "); it is re-encoded";
        return result;
    }
    result.blockWidth = static_cast<uint32_t>(tjMCUWidth[sampling]);
    result.blockHeight = static_cast<uint32_t>(tjMCUHeight[sampling]);
    const MoveFacts &facts = factsOf(request.move);
    result.wholeWidthNeeded = facts.wholeWidth && result.width % result.blockWidth != 0;
    result.wholeHeightNeeded = facts.wholeHeight && result.height % result.blockHeight != 0;
    const bool partial = result.wholeWidthNeeded || result.wholeHeightNeeded;
    if (partial && !request.trim) {
        result.status = LosslessStatus::PartialEdges;
        result.reason = partialEdgesText(result, facts.name);
        return result;
    }
    tjtransform transform;
    memset(&transform, 0, sizeof transform);
    transform.op = facts.operation;
    // IN's markers are left out: OUT's are the metadata brought up to date.
    transform.options = TJXOPT_COPYNONE | (partial ? TJXOPT_TRIM : TJXOPT_PERFECT);
    if (request.progressive) transform.options |= TJXOPT_PROGRESSIVE;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // Damage stops it (the re-encoding path then says what it is), and so
    // does a progressive file of more scans than a picture needs.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    const int failed = tjTransform(handle.get(), data, static_cast<unsigned long>(size), 1, &out, &outSize, &transform, flags);
    if (failed == 0 && out != nullptr) {
        result.jpeg.assign(out, out + outSize);
        int sameSampling = 0, sameSpace = 0;
        if (tjDecompressHeader3(handle.get(), out, outSize, &width, &height, &sameSampling, &sameSpace) == 0) {
            result.status = LosslessStatus::Done;
            result.outWidth = static_cast<uint32_t>(width);
            result.outHeight = static_cast<uint32_t>(height);
            result.trimmed = partial;
        }
    }
    tjFree(out);
    if (result.status != LosslessStatus::Done) result.jpeg.clear();
    return result;
}

std::vector<uint8_t> withMetadataMarkers(const std::vector<uint8_t> &jpeg, const Metadata &m,
                                         std::vector<std::string> *warnings) {
    JfifDensity density;
    if (m.resolution.present && !jfifDensityOf(m.resolution, &density)) {
        if (warnings != nullptr) warnings->push_back("the resolution does not fit JPEG's JFIF header; it is left out");
        density = JfifDensity();
    }
    // After SOI, libjpeg's own headers (JFIF in APP0, Adobe in APP14) come
    // before the metadata, as when it encodes; then the tables and the scans.
    if (jpeg.size() < 2) return jpeg;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && (jpeg[at + 1] == kJpegApp0 || jpeg[at + 1] == 0xee)) {
        const size_t length = (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) break;
        std::vector<uint8_t> body(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        if (jpeg[at + 1] == kJpegApp0) setJfifDensity(body.data(), body.size(), density);
        appendMarker(out, jpeg[at + 1], body);
        at += 2 + length;
    }
    for (const JpegMarker &marker : allMetadataMarkers(m, warnings)) appendMarker(out, marker.code, marker.body);
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

}  // namespace rawtransform
