// The output budget and the byte buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "bytes/byte_buffer.h"
#include "bytes/output_budget.h"

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(OutputBudget, IsOneGiBPlus300TimesTheInputAndSaturates) {
  struct Case {
    std::uint64_t input;
    std::uint64_t budget;
  };
  // The last rows separate the two ways the sum can overflow. At (kMax - kGiB) / 300 + 1 the
  // product still fits and only adding the GiB wraps; at kMax / 300 + 1 the product itself wraps,
  // so a check on the addition alone would miss it.
  const Case cases[] = {
      {0, kGiB},
      {1, kGiB + 300},
      {1'250'000, kGiB + 375'000'000},
      {std::uint64_t{1} << 32, kGiB + 300 * (std::uint64_t{1} << 32)},
      {(kMax - kGiB) / 300, kGiB + 300 * ((kMax - kGiB) / 300)},  // the largest that fits
      {(kMax - kGiB) / 300 + 1, kMax},
      {kMax / 300 + 1, kMax},  // 300 times it would wrap
      {kMax, kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(grim::output_budget_for(c.input), c.budget) << c.input;
}

TEST(OutputBudget, TakesUntilTheNextPieceWouldPassTheLimit) {
  grim::OutputBudget budget(100);
  EXPECT_TRUE(budget.take(60));
  EXPECT_FALSE(budget.take(41));
  EXPECT_EQ(budget.left(), 40u) << "a refused piece takes nothing";
  // Reaching the limit exactly is allowed: 60 + 40 is 100, where 60 + 41 was one too many.
  EXPECT_TRUE(budget.take(40));
  EXPECT_TRUE(budget.take(0));
  EXPECT_FALSE(budget.take(1));
  EXPECT_EQ(budget.limit(), 100u);
  // With 64 bits all taken, adding 1 wraps to 0, so a check that adds before it compares would
  // accept the last piece.
  grim::OutputBudget huge(kMax);
  EXPECT_TRUE(huge.take(kMax));
  EXPECT_FALSE(huge.take(1));
}

TEST(ByteBuffer, AllocatesReleasesAndZeroes) {
  grim::ByteBuffer buffer;
  EXPECT_TRUE(buffer.empty());
  ASSERT_TRUE(buffer.allocate(1000));
  EXPECT_EQ(buffer.size(), 1000u);
  EXPECT_EQ(buffer.span().size(), 1000u);
  // Touches the last valid index and leaves a nonzero byte, which must not show through if the
  // next allocation gets the same memory.
  buffer.span()[999] = 7;
  ASSERT_TRUE(buffer.allocate_zeroed(4096));
  EXPECT_EQ(buffer.size(), 4096u);
  for (const std::uint8_t byte : buffer.span()) ASSERT_EQ(byte, 0);
  buffer.release();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.data(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query is
// nested because a compiler without it could not parse it in the #elif.
#define GRIM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIM_UNDER_ASAN 1
#endif
#endif

TEST(ByteBuffer, ARefusedAllocationIsAnOrdinaryResult) {
#if defined(GRIM_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer ends the program on an impossible allocation instead of refusing it";
#else
  grim::ByteBuffer buffer;
  ASSERT_TRUE(buffer.allocate(16));
  // The failed request also gives up the 16 bytes held before, so the buffer ends empty rather
  // than with its old contents.
  EXPECT_FALSE(buffer.allocate(std::numeric_limits<std::size_t>::max() / 2));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_FALSE(buffer.allocate_zeroed(std::numeric_limits<std::size_t>::max() / 2));
  EXPECT_TRUE(buffer.empty());
#endif
}

}  // namespace
