// The key/value map: order, removal during a walk, recycling, clean-up.
#include <vector>

#include "efi_test/boot_services_test.h"
#include "network/key_value_map.h"

namespace {

// Exercises the map through insertion, lookup, a walk with a callback, and removal, using the
// addresses of gKeys as keys. The tests also count pool allocations to show that items are reused,
// and each one ends by cleaning its map.
class KeyValueMapTest : public efitest::BootServicesTest {};

int gKeys[4];

// Records the visited keys, unlinks the second item in the middle of the walk and ends the walk at
// the third with an error, so the fourth is not reached.
EFI_STATUS RemoveSecond(KeyValueMap *map, KeyValueItem *item, VOID *context) {
  auto *seen = static_cast<std::vector<VOID *> *>(context);
  seen->push_back(item->Key);
  if (item->Key == &gKeys[1]) RemoveKeyValueItem(map, item);
  return item->Key == &gKeys[2] ? EFI_ABORTED : EFI_SUCCESS;
}

TEST_F(KeyValueMapTest, ItemsKeepTheirOrderAndTheWalkStopsAtAnError) {
  KeyValueMap map;
  InitKeyValueMap(&map);
  for (int &key : gKeys) ASSERT_EQ(InsertKeyValueTail(&map, &key, nullptr), EFI_SUCCESS);
  EXPECT_EQ(map.Count, 4u);
  std::vector<VOID *> seen;
  EXPECT_EQ(IterateKeyValueMap(&map, RemoveSecond, &seen), EFI_ABORTED);
  EXPECT_EQ(seen, (std::vector<VOID *>{&gKeys[0], &gKeys[1], &gKeys[2]}));
  EXPECT_EQ(map.Count, 3u);
  EXPECT_EQ(FindKeyValueItem(&map, &gKeys[1]), nullptr);
  VOID *key = nullptr;
  ASSERT_NE(RemoveKeyValueHead(&map, &key, nullptr), nullptr);
  EXPECT_EQ(key, &gKeys[0]);
  CleanKeyValueMap(&map);
  EXPECT_EQ(map.Count, 0u);
}

TEST_F(KeyValueMapTest, ItemsComeSixtyFourAtATimeAndAreRecycled) {
  KeyValueMap map;
  InitKeyValueMap(&map);
  size_t before = Allocations();
  ASSERT_EQ(InsertKeyValueTail(&map, &gKeys[0], nullptr), EFI_SUCCESS);
  // The first insertion allocates a batch of 64 items, and later ones draw on it.
  EXPECT_EQ(Allocations() - before, 64u);
  for (int i = 0; i < 100; ++i) {
    KeyValueItem *item = FindKeyValueItem(&map, &gKeys[0]);
    RemoveKeyValueItem(&map, item);
    ASSERT_EQ(InsertKeyValueTail(&map, &gKeys[0], nullptr), EFI_SUCCESS);
  }
  // After 100 rounds of removal and insertion the count has not moved, so removed items are used
  // again.
  EXPECT_EQ(Allocations() - before, 64u);
  CleanKeyValueMap(&map);
}

TEST_F(KeyValueMapTest, NoMemoryForTheFirstItemIsOutOfResources) {
  KeyValueMap map;
  InitKeyValueMap(&map);
  FailAllocations(true);
  EXPECT_EQ(InsertKeyValueTail(&map, &gKeys[0], nullptr), EFI_OUT_OF_RESOURCES);
  FailAllocations(false);
  // The map is empty, so the callback does not run and its null context is not touched.
  EXPECT_EQ(IterateKeyValueMap(&map, RemoveSecond, nullptr), EFI_SUCCESS);
  CleanKeyValueMap(&map);
}

}  // namespace
