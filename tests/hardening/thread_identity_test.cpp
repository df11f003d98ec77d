// Threads never change a result: every flip and rotation gives the same
// bytes on 1, 2, 3, 8 and 15 threads, with slices from one row to the whole
// job and with random slices.
#include <map>
#include <string>
#include <thread>

#include "tests/hardening/hardening_support.h"

namespace rthard {
namespace {

// Runs a fixed list of flips and rotations and compares their output bytes with a one-thread
// result. The test first stores one reference per operation and pixel format, then repeats every
// operation under each pairing of thread count and slicing. Both passes go through the same run
// method, which builds its own source bitmap each time, so only the scheduling differs between
// them. The thread count and slicing are state of the shared base and must be set before run is
// called.
struct Operation {
    std::string name;
    bool rotation;
    int32_t flipType;      // flips
    bool inPlace;          // flips
    bool selection;        // flips
    double angle;          // rotations
    int32_t method;        // rotations
};

// Names must be unique, since the test keys its reference results by name and format. The list
// holds 3 x 2 x 2 = 12 flips and 5 x 2 = 10 rotations.
std::vector<Operation> everyOperation() {
    std::vector<Operation> operations;
    for (int32_t type : {0, 1, 2}) {
        for (bool inPlace : {false, true}) {
            for (bool selection : {false, true}) {
                operations.push_back(Operation{"flip type " + std::to_string(type) + (inPlace ? " in place" : "") +
                                                   (selection ? " selected" : ""),
                                               false, type, inPlace, selection, 0, 0});
            }
        }
    }
    for (double angle : {90.0, 180.0, 270.0, 33.3, 200.0}) {
        for (int32_t method : {0, 1}) {
            operations.push_back(
                Operation{"rotate " + std::to_string(angle) + " method " + std::to_string(method), true, 0, false,
                          false, angle, method});
        }
    }
    return operations;
}

struct Slicing {
    const char *name;
    int32_t sliceRows;  // 0: the base's own choice
    uint32_t randomSeed;
};

// A job of 47 rows in slices of 24 splits into 24 and 23, while 1 << 30 exceeds any row count
// here. The last row leaves both settings at 0 when the loops end.
const Slicing kSlicings[] = {
    {"one row", 1, 0},   {"two rows", 2, 0},   {"seven rows", 7, 0}, {"half a job", 24, 0},
    {"whole job", 1 << 30, 0}, {"random", 0, 991}, {"the base's own", 0, 0},
};

class ThreadIdentity : public HardeningTest {
protected:
    // The bitmaps are unlocked here instead of going through keep, which would hold them all until
    // TearDown.
    std::vector<uint8_t> run(const Operation &op, int32_t format) {
        HostObject source = bitmaps().create(61, 47, format);
        bitmaps().fillPattern(source, 5);
        std::vector<uint8_t> bytes;
        if (op.rotation) {
            HostObject turned = host().call<HostObject>(rotate, kRotateApply, source, op.angle, 0x40a0c0e0u, op.method);
            bytes = bitmaps().pixelBytes(turned);
            host().unlock(turned);
        } else {
            host().setProperty(flip, "FlipType", op.flipType);
            if (op.selection) {
                // Rows 5 to 105 run past the 47 of the bitmap, so the selection also crosses its
                // lower edge.
                host().call(flip, kSetSelection, 3u, 5u, 40u, 100u);
            } else {
                // One flip object serves all runs, so a selection set by an earlier operation has
                // to be removed.
                host().call(flip, kClearSelection);
            }
            if (op.inPlace) {
                host().call(flip, kFlipApplyInPlace, source);
                bytes = bitmaps().pixelBytes(source);
            } else {
                HostObject flipped = host().call<HostObject>(flip, kFlipApply, source);
                bytes = bitmaps().pixelBytes(flipped);
                host().unlock(flipped);
            }
        }
        host().unlock(source);
        return bytes;
    }
};

TEST_F(ThreadIdentity, EveryThreadCountAndSlicingGivesTheSameBytes) {
    const std::vector<Operation> operations = everyOperation();
    std::map<std::string, std::vector<uint8_t>> reference;
    base().setThreadCount(1);
    for (int32_t format : {5, 10}) {
        for (const Operation &op : operations) {
            reference[op.name + std::to_string(format)] = run(op, format);
        }
    }
    size_t compared = 0;
    for (int threads : {1, 2, 3, 8, 15}) {
        base().setThreadCount(threads);
        for (const Slicing &slicing : kSlicings) {
            base().setSliceRows(slicing.sliceRows);
            // Both settings are written for every row, so none carries over from the row before.
            base().setRandomSlicing(slicing.randomSeed);
            for (int32_t format : {5, 10}) {
                for (const Operation &op : operations) {
                    EXPECT_EQ(run(op, format), reference[op.name + std::to_string(format)])
                        << op.name << ", format " << format << ", " << threads << " threads, slices: "
                        << slicing.name;
                    ++compared;
                }
            }
        }
    }
    RecordProperty("results_compared", static_cast<int>(compared));
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    base().setThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace rthard
