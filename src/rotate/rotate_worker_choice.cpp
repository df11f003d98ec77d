// The choice of rotation worker: one per behaviour; the variant (plain or
// an instruction set) is chosen inside the dispatch table.
#include "kernels/kernel_table.h"
#include "rotate/rotate_prepare.h"
#include "rotate/rotate_workers.h"

ChosenWorker rotateWorkerFor(Turn turn, bool oneByteSamples, int32_t method) {
    kernelTable();  // filled here, on the host's thread, before the job reaches the base
    switch (turn) {
        case Turn::QuarterClockwise: return ChosenWorker{&rotateRows90, kRightAngleWorkWeight};
        case Turn::Half: return ChosenWorker{&rotateRows180, kRightAngleWorkWeight};
        case Turn::QuarterCounterClockwise: return ChosenWorker{&rotateRows270, kRightAngleWorkWeight};
        default: break;
    }
    if (method == kRotationColorWeight) {
        return ChosenWorker{oneByteSamples ? &rotateRowsColorWeight8 : &rotateRowsColorWeight16,
                            kColorWeightWorkWeight};
    }
    return ChosenWorker{oneByteSamples ? &rotateRowsNearest8 : &rotateRowsNearest16, kNearestWorkWeight};
}
