// What the kernel tests share: rows between guard blocks at any alignment
// and pitch, filled at random (guards and padding included, so that a
// kernel that writes outside its pixels shows as a difference), and the
// variant under test with the plain kernels it must match.
#ifndef RAWTRANSFORM_TESTS_KERNELS_KERNEL_TEST_SUPPORT_H
#define RAWTRANSFORM_TESTS_KERNELS_KERNEL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "kernels/kernel_table.h"

namespace kerneltest {

const size_t kGuard = 48;

struct GuardedRows {
    int32_t pitch;
    int32_t rows;
    size_t misalign;  // 0..15: how far row 0 starts past the guard
    std::vector<uint8_t> bytes;
    GuardedRows(int32_t rowBytes, int32_t rowCount, int32_t padding, size_t misalignBy, uint32_t seed)
        : pitch(rowBytes + padding), rows(rowCount), misalign(misalignBy),
          bytes(2 * kGuard + 16 + static_cast<size_t>(rowBytes + padding) * static_cast<size_t>(rowCount)) {
        std::mt19937 random(seed);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    }
    // Row 0 of the rows; nil for no rows (a bitmap without pixel storage).
    uint8_t *pixels() { return rows > 0 ? row(0) : nullptr; }
    uint8_t *row(int32_t r) { return start() + static_cast<ptrdiff_t>(r) * pitch; }

private:
    // The same offset in every buffer, so that two buffers of one case
    // compare byte for byte; the heap's alignment (16 bytes on Linux) plus
    // `misalign` places the rows against the lines.
    uint8_t *start() { return bytes.data() + kGuard + misalign; }
};

typedef FastInstructionSet InstructionSet;

inline void PrintTo(const InstructionSet &set, std::ostream *out) { *out << set.name; }

inline constexpr const auto &kFastSets = kFastInstructionSets;

// A test run once per instruction set: `variant` holds the plain kernels
// overwritten by that set's, `plain` the plain kernels alone.
class KernelVariantTest : public ::testing::TestWithParam<InstructionSet> {
protected:
    void SetUp() override {
        if (!processorRuns(GetParam().bit)) {
            GTEST_SKIP() << "this processor has no " << GetParam().name << ": its kernels are not run";
        }
        fillKernelTable(&plain, kInstructionSetPlain);
        fillKernelTable(&variant, kInstructionSetPlain | GetParam().bit);
    }
    KernelTable plain{};
    KernelTable variant{};
};

inline std::string nameOfSet(const ::testing::TestParamInfo<InstructionSet> &info) { return info.param.name; }

}  // namespace kerneltest

#endif
