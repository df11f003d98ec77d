// OpenCV and libyuv for i386 beside the plug-in's calls (nothing in the
// Windows build, which has no build of them).
#ifndef RAWTRANSFORM_BENCH_PEERS_H
#define RAWTRANSFORM_BENCH_PEERS_H

#include <stdint.h>

#include "bench/harness.h"

namespace bench {

// type: the plug-in's flip; cvFlipCode: OpenCV's code of the same flip.
void addFlipPeers(Case &c, int32_t type, int cvFlipCode, bool inPlace);
void addRightAnglePeers(Case &c, double angle);
void addGeneralAnglePeers(Case &c, double angle, int32_t method);

}  // namespace bench

#endif
