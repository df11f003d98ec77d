// The one list of kernel variants as the dispatch table installs it: each
// row names a set the table knows, the rows come in the order the sets
// overwrite the table, no two rows of one set fill the same slot, and the
// table under every mask holds exactly the rows of the sets it allows.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "kernels/kernel_table.h"
#include "tests/support/kernel_variant_list.h"

namespace {

int32_t setOrder(uint32_t bit) {
    int32_t order = 0;
    for (const FastInstructionSet &set : kFastInstructionSets) {
        if (set.bit == bit) return order;
        ++order;
    }
    return -1;
}

TEST(KernelVariants, EachRowNamesOneKnownSetInTheOrderTheTableOverwrites) {
    int32_t lastOrder = 0;
    std::set<std::tuple<KernelFamily, int32_t, uint32_t>> slots;
    for (int32_t i = 0; i < kernelVariantCount(); ++i) {
        const KernelVariant &v = kernelVariant(i);
        const int32_t order = setOrder(v.set);
        ASSERT_GE(order, 0) << v.name;
        EXPECT_GE(order, lastOrder) << v.name << " comes after a row of a later set";
        lastOrder = order;
        EXPECT_TRUE(slots.insert({v.family, v.size, v.set}).second) << v.name << " fills a slot its set fills already";
        EXPECT_TRUE(v.function.mirror != nullptr) << v.name;
        const bool sampler = v.family == KernelFamily::Nearest || v.family == KernelFamily::ColorWeight;
        if (sampler) {
            EXPECT_TRUE(v.size == 1 || v.size == 2) << v.name;
        } else {
            EXPECT_TRUE(v.size >= 0 && v.size < kMoveSlots) << v.name;
        }
    }
}

// What a slot of the table holds for a row's family and size.
const void *slotOf(const KernelTable &table, const KernelVariant &v) {
    const int32_t slot = moveSlotOf(v.size);
    switch (v.family) {
        case KernelFamily::Mirror: return reinterpret_cast<const void *>(table.mirrorRows[slot]);
        case KernelFamily::HalfTurn: return reinterpret_cast<const void *>(table.halfTurnRows[slot]);
        case KernelFamily::Exchange: return reinterpret_cast<const void *>(table.exchangeRows);
        case KernelFamily::QuarterTurn: return reinterpret_cast<const void *>(table.quarterTurn[slot]);
        case KernelFamily::Nearest: return reinterpret_cast<const void *>(v.size == 2 ? table.nearest16 : table.nearest8);
        case KernelFamily::ColorWeight:
            return reinterpret_cast<const void *>(v.size == 2 ? table.colorWeight16 : table.colorWeight8);
    }
    return nullptr;
}

// Under a mask, a slot holds the row of the latest allowed set that fills
// it: no row of a set outside the mask, and none hidden by an earlier one.
TEST(KernelVariants, TheTableHoldsTheLatestAllowedRowOfEachSlot) {
    for (uint32_t mask = 0; mask <= kEveryInstructionSet; ++mask) {
        KernelTable table;
        fillKernelTable(&table, mask | kInstructionSetPlain);
        const uint32_t allowed = mask & processorInstructionSets();
        for (int32_t i = 0; i < kernelVariantCount(); ++i) {
            const KernelVariant &v = kernelVariant(i);
            if ((allowed & v.set) == 0) continue;
            bool replacedLater = false;
            for (int32_t j = i + 1; j < kernelVariantCount(); ++j) {
                const KernelVariant &w = kernelVariant(j);
                if ((allowed & w.set) && w.family == v.family && w.size == v.size) replacedLater = true;
            }
            if (!replacedLater) {
                EXPECT_EQ(slotOf(table, v), reinterpret_cast<const void *>(v.function.mirror))
                    << v.name << " under mask " << mask;
            }
        }
    }
}

}  // namespace
