// The peers a user could pick instead, timed in the same rounds as the
// plug-in: OpenCV and libyuv as Debian ships them for i386, each on one
// thread into a destination made once. Without their libraries (the
// Windows build) no peer is timed.
#include "bench/peers.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#if defined(RAWTRANSFORM_BENCH_PEERS)
#include <libyuv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace bench {

#if defined(RAWTRANSFORM_BENCH_PEERS)

namespace {

// OpenCV's matrix of a pixel class: one channel per sample, RGBX8's unused
// byte as a fourth, so that OpenCV moves the same bytes.
int cvTypeOf(const Format &f) {
    return CV_MAKETYPE(f.sampleBytes == 2 ? CV_16U : CV_8U, f.bytesPerPixel / f.sampleBytes);
}

std::function<void()> openCVCall(std::function<void(const cv::Mat &, cv::Mat &)> op, const Case &c) {
    cv::setNumThreads(1);
    auto src = std::make_shared<cv::Mat>(c.h, c.w, cvTypeOf(c.f));
    auto dst = std::make_shared<cv::Mat>();
    cv::randu(*src, 0, 255);
    op(*src, *dst);
    return [op, src, dst] { op(*src, *dst); };
}

std::function<void()> libyuvCall(std::function<void(const uint8_t *, uint8_t *)> op, const Case &c) {
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 4;
    auto a = std::make_shared<std::vector<uint8_t>>(bytes, 3), b = std::make_shared<std::vector<uint8_t>>(bytes, 4);
    return [op, a, b] { op(a->data(), b->data()); };
}

// The inverse mapping of the plug-in's turn, as OpenCV takes it: destination
// (j, i) reads the source at (c*X + s*Y, c*Y - s*X), X = j + minX, Y = i + minY.
cv::Mat inverseMapFor(double angle, int32_t w, int32_t h, cv::Size *size) {
    const float t = static_cast<float>(angle * 6.283185307179586);
    const float r = t / 360.0f;
    const double c = static_cast<float>(cos(r)), s = static_cast<float>(sin(r));
    const double xs[4] = {0, w * c, -h * s, w * c - h * s};
    const double ys[4] = {0, w * s, h * c, w * s + h * c};
    const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    *size = cv::Size(static_cast<int>(maxX - minX + 1), static_cast<int>(maxY - minY + 1));
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, c * minX + s * minY, -s, c, c * minY - s * minX);
    return m;
}

}  // namespace

void addFlipPeers(Case &c, int32_t type, int cvFlipCode, bool inPlace) {
    c.add("opencv", 1, openCVCall([cvFlipCode, inPlace](const cv::Mat &s, cv::Mat &d) {
        cv::flip(s, inPlace ? const_cast<cv::Mat &>(s) : d, cvFlipCode);
    }, c));
    if (c.f.value != kRGBA8.value || inPlace) return;
    const int32_t w = c.w, h = c.h;
    if (type == 0)
        c.add("libyuv", 1, libyuvCall([w, h](const uint8_t *a, uint8_t *b) { libyuv::ARGBMirror(a, w * 4, b, w * 4, w, h); }, c));
    if (type == 1)
        c.add("libyuv", 1, libyuvCall([w, h](const uint8_t *a, uint8_t *b) { libyuv::ARGBCopy(a, w * 4, b, w * 4, w, -h); }, c));
    if (type == 2)
        c.add("libyuv", 1, libyuvCall([w, h](const uint8_t *a, uint8_t *b) { libyuv::ARGBRotate(a, w * 4, b, w * 4, w, h, libyuv::kRotate180); }, c));
}

void addRightAnglePeers(Case &c, double angle) {
    const int code = angle == 90 ? cv::ROTATE_90_CLOCKWISE : angle == 180 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE;
    c.add("opencv", 1, openCVCall([code](const cv::Mat &s, cv::Mat &d) { cv::rotate(s, d, code); }, c));
    if (c.f.value != kRGBA8.value) return;
    const int32_t w = c.w, h = c.h;
    const int dstStride = (angle == 180 ? w : h) * 4;
    const libyuv::RotationMode mode = angle == 90 ? libyuv::kRotate90 : angle == 180 ? libyuv::kRotate180 : libyuv::kRotate270;
    c.add("libyuv", 1, libyuvCall([w, h, dstStride, mode](const uint8_t *a, uint8_t *b) {
        libyuv::ARGBRotate(a, w * 4, b, dstStride, w, h, mode);
    }, c));
}

void addGeneralAnglePeers(Case &c, double angle, int32_t method) {
    cv::Size dstSize;
    const cv::Mat m = inverseMapFor(angle, c.w, c.h, &dstSize);
    const int flags = (method == 1 ? cv::INTER_LINEAR : cv::INTER_NEAREST) | cv::WARP_INVERSE_MAP;
    c.add("opencv", 1, openCVCall([m, dstSize, flags](const cv::Mat &s, cv::Mat &d) {
        cv::warpAffine(s, d, m, dstSize, flags, cv::BORDER_CONSTANT, cv::Scalar(0x66, 0x99, 0x33, 0xff));
    }, c));
}


#else

void addFlipPeers(Case &, int32_t, int, bool) {}
void addRightAnglePeers(Case &, double) {}
void addGeneralAnglePeers(Case &, double, int32_t) {}

#endif

}  // namespace bench
