// What kind of turn a normalised angle asks for, decided in one place and
// once per call: the class sorts the angle (RotationAngle), and the
// preparation, the destination's size and the worker choice switch on the
// answer it carries.
//
// Angles are compared with exact equality: 90.0000001 is a general angle.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_ANGLE_H
#define RAWTRANSFORM_ROTATE_ROTATE_ANGLE_H

#include <math.h>

enum class Turn {
    None,                     // 0: the apply methods hand the source back
    Full,                     // 360 (a tiny negative angle): no turn for the apply methods,
                              // a general angle for CalculateDestinationSize
    QuarterClockwise,         // 90
    Half,                     // 180
    QuarterCounterClockwise,  // 270
    General,                  // any other finite angle
    NotFinite,                // infinite or not a number
};

// `normalizedAngle` comes from normalizeAngle (0..360, both ends included).
inline Turn turnOf(double normalizedAngle) {
    if (!isfinite(normalizedAngle)) return Turn::NotFinite;
    if (normalizedAngle == 0.0) return Turn::None;
    if (normalizedAngle == 360.0) return Turn::Full;
    if (normalizedAngle == 90.0) return Turn::QuarterClockwise;
    if (normalizedAngle == 180.0) return Turn::Half;
    if (normalizedAngle == 270.0) return Turn::QuarterCounterClockwise;
    return Turn::General;
}

// 0 and 360: the apply methods hand the source back without any job.
inline bool isNoTurn(Turn turn) { return turn == Turn::None || turn == Turn::Full; }

inline bool isRightAngleTurn(Turn turn) {
    return turn == Turn::QuarterClockwise || turn == Turn::Half || turn == Turn::QuarterCounterClockwise;
}

// A normalised angle with its kind of turn. Made from the normalised angle
// where it is first passed on (the class), so that everything after it reads
// the turn instead of sorting the angle again.
struct RotationAngle {
    double degrees;  // from normalizeAngle
    Turn turn;
    // Implicit on purpose: a normalised angle is a rotation angle once sorted.
    RotationAngle(double normalizedAngle) : degrees(normalizedAngle), turn(turnOf(normalizedAngle)) {}
};

#endif
