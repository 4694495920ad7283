// SortByPartition: results of the algorithm worked by hand, a peer (std::sort) on
// random input, and a bounded stack on the inputs that make a quick sort degenerate.
#include <pthread.h>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/sort.h"

namespace {

struct Item {
  int key;
  char tag;
  bool operator==(const Item &) const = default;
};

INTN EFIAPI CompareKeys(const VOID *a, const VOID *b) {
  return static_cast<const Item *>(a)->key - static_cast<const Item *>(b)->key;
}

INTN EFIAPI CompareInts(const VOID *a, const VOID *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<Item> Sorted(std::vector<Item> items) {
  Item scratch;
  SortByPartition(items.data(), items.size(), sizeof(Item), CompareKeys, &scratch);
  return items;
}

struct SortCase {
  const char *name;
  std::vector<Item> input;
  std::vector<Item> expected;
};

class SortByPartitionTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortByPartitionTest, GivesTheOrderWorkedOutByHand) { EXPECT_EQ(Sorted(GetParam().input), GetParam().expected); }

// Each range's last element is the pivot; elements <= it move to the front in order.
const SortCase kSortCases[] = {
    {"Empty", {}, {}},
    {"One", {{5, 'a'}}, {{5, 'a'}}},
    {"ThreeOneTwo", {{3, 'a'}, {1, 'b'}, {2, 'c'}}, {{1, 'b'}, {2, 'c'}, {3, 'a'}}},
    {"TwoEqualStayAsTheyWere", {{4, 'a'}, {4, 'b'}}, {{4, 'a'}, {4, 'b'}}},
    // Pivot (0,c) goes first, then the range (1,b),(1,a) is already in place: not stable.
    {"NotStable", {{1, 'a'}, {1, 'b'}, {0, 'c'}}, {{0, 'c'}, {1, 'b'}, {1, 'a'}}},
    {"Reversed", {{3, 'a'}, {2, 'b'}, {1, 'c'}}, {{1, 'c'}, {2, 'b'}, {3, 'a'}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SortByPartitionTest, ::testing::ValuesIn(kSortCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SortByPartitionPeerTest, AgreesWithTheStandardSortOnRandomInput) {
  std::mt19937 random(7);
  for (size_t count : {2u, 17u, 1000u}) {
    std::vector<int> values(count);
    for (int &value : values) value = static_cast<int>(random() % 100) - 50;
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    int scratch;
    SortByPartition(values.data(), values.size(), sizeof(int), CompareInts, &scratch);
    EXPECT_EQ(values, expected) << count;
  }
}

TEST(SortByPartitionPeerTest, NothingHappensWithoutAnElementSize) {
  int values[] = {3, 1, 2};
  int scratch;
  SortByPartition(values, 3, 0, CompareInts, &scratch);
  EXPECT_EQ(values[0], 3);
  EXPECT_EQ(values[2], 2);
}

// Sorted and all-equal input put every element on one side of the pivot. Sorting on a
// 128 KiB stack shows the recursion stays shallow: a recursion per element would need
// thousands of frames.
struct DeepInput {
  std::vector<int> values;
  bool done = false;
};

void *SortOnSmallStack(void *argument) {
  auto *input = static_cast<DeepInput *>(argument);
  int scratch;
  SortByPartition(input->values.data(), input->values.size(), sizeof(int), CompareInts, &scratch);
  input->done = true;
  return nullptr;
}

void SortWithSmallStack(DeepInput *input) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, SortOnSmallStack, input), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(SortByPartitionDepthTest, SortedInput) {
  DeepInput input;
  for (int i = 0; i < 5000; ++i) input.values.push_back(i);
  std::vector<int> expected = input.values;
  SortWithSmallStack(&input);
  EXPECT_TRUE(input.done);
  EXPECT_EQ(input.values, expected);
}

TEST(SortByPartitionDepthTest, AllEqualInput) {
  DeepInput input;
  input.values.assign(5000, 42);
  SortWithSmallStack(&input);
  EXPECT_TRUE(input.done);
  EXPECT_EQ(input.values, std::vector<int>(5000, 42));
}

TEST(SortByPartitionDepthTest, ReversedInput) {
  DeepInput input;
  for (int i = 5000; i > 0; --i) input.values.push_back(i);
  SortWithSmallStack(&input);
  EXPECT_TRUE(input.done);
  EXPECT_TRUE(std::is_sorted(input.values.begin(), input.values.end()));
}

}  // namespace
