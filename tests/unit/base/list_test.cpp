// Doubly linked lists: raw links, the typed list and view, walks that remove, and
// reaching a record from its member.
#include "base/list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Tag comes first so that Link is not at offset 0, and getting from a link to its record takes
// real pointer arithmetic.
struct Item {
  UINT32 Tag;
  LIST_ENTRY Link;
  int Value;
};
using ItemList = List<Item, &Item::Link>;

// Collects the values in walking order. It follows the list from first to last, so the tests check
// backward links separately through Last and Previous.
std::vector<int> Values(const ItemList &list) {
  std::vector<int> values;
  for (Item &item : list) values.push_back(item.Value);
  return values;
}

TEST(List, EmptyListHasNoRecords) {
  ItemList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(Values(list).empty());
}

TEST(List, InsertAndRemoveKeepTheOrder) {
  enum Op { Head, Tail, Remove };
  struct Step {
    Op op;
    // Index into the items array below, where each index equals the record's Value, so steps and
    // expected order use the same numbers.
    int item;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<int> order;
  } cases[] = {
      {{{Tail, 1}, {Tail, 2}, {Tail, 3}}, {1, 2, 3}},
      {{{Head, 1}, {Head, 2}, {Head, 3}}, {3, 2, 1}},
      {{{Tail, 1}, {Tail, 2}, {Head, 0}, {Tail, 3}}, {0, 1, 2, 3}},
      {{{Tail, 1}, {Tail, 2}, {Tail, 3}, {Remove, 2}}, {1, 3}},
      {{{Tail, 1}, {Tail, 2}, {Remove, 1}, {Remove, 2}}, {}},
      {{{Tail, 1}, {Remove, 1}, {Remove, 1}, {Tail, 2}}, {2}},  // a second removal is harmless
      {{{Tail, 1}, {Remove, 1}, {Head, 1}}, {1}},               // a removed record can go back in
  };
  for (const Case &c : cases) {
    // Created anew for each case, because the empty braces null the links and a record has to
    // start out unlinked.
    Item items[4] = {{0, {}, 0}, {0, {}, 1}, {0, {}, 2}, {0, {}, 3}};
    ItemList list;
    for (const Step &step : c.steps) {
      if (step.op == Head) list.InsertHead(items[step.item]);
      if (step.op == Tail) list.InsertTail(items[step.item]);
      // Remove is static and needs no list: the record's own links lead to its neighbours. It must
      // also mark the record as unlinked, or the second {Remove, 1} would write through stale
      // links.
      if (step.op == Remove) ItemList::Remove(items[step.item]);
    }
    EXPECT_EQ(Values(list), c.order);
    EXPECT_EQ(list.Count(), c.order.size());
    EXPECT_EQ(list.IsEmpty(), c.order.empty());
  }
}

TEST(List, NeighboursEndAtTheHead) {
  Item items[3] = {{0, {}, 10}, {0, {}, 20}, {0, {}, 30}};
  ItemList list;
  for (Item &item : items) list.InsertTail(item);
  EXPECT_EQ(list.First(), &items[0]);
  EXPECT_EQ(list.Last(), &items[2]);
  EXPECT_EQ(list.Next(items[0]), &items[1]);
  // The ring leads from the last record back to the head, which is not a record, so the result is
  // null instead of a pointer computed from the head.
  EXPECT_EQ(list.Next(items[2]), nullptr);
  EXPECT_EQ(list.Previous(items[1]), &items[0]);
  EXPECT_EQ(list.Previous(items[0]), nullptr);

  ItemList::Remove(items[1]);
  EXPECT_FALSE(IsEntryLinked(&items[1].Link));
  EXPECT_EQ(list.Next(items[1]), nullptr);  // an unlinked record has no neighbours
  EXPECT_EQ(list.Previous(items[1]), nullptr);

  Item middle{0, {}, 15};
  // The record with 20 has left the list, so 15 goes between 10 and 30.
  list.InsertAfter(items[0], middle);
  EXPECT_EQ(Values(list), (std::vector<int>{10, 15, 30}));
  EXPECT_TRUE(IsEntryLinked(&middle.Link));
}

TEST(List, WalkMayRemoveTheRecordItIsOn) {
  Item items[4] = {{0, {}, 1}, {0, {}, 2}, {0, {}, 3}, {0, {}, 4}};
  ItemList list;
  for (Item &item : items) list.InsertTail(item);

  std::vector<int> seen;
  // The walk has to know the next link before the body runs, because Remove clears the links of
  // the current record. After 2 is removed the walk still reaches 3 and 4.
  for (Item &item : list) {
    seen.push_back(item.Value);
    if (item.Value % 2 == 0) ItemList::Remove(item);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));

  // Removing each record in turn leaves the head as an empty ring.
  for (Item &item : list) ItemList::Remove(item);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(List, ZeroedHeadAndLinksAreAnEmptyListAndUnlinkedRecords) {
  // Raw storage keeps the constructor from running, so the head really holds null links instead of
  // pointing to itself as an initialised empty head does.
  alignas(ItemList) unsigned char storage[sizeof(ItemList)];
  std::memset(storage, 0, sizeof storage);
  ItemList &list = *reinterpret_cast<ItemList *>(storage);
  Item item;
  std::memset(&item, 0, sizeof item);
  item.Value = 5;

  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(Values(list).empty());
  ItemList::Remove(item);  // never linked: nothing to do
  // The insert has to turn the zeroed head into a ring first; otherwise it would follow a null
  // back link.
  list.InsertTail(item);
  EXPECT_EQ(Values(list), std::vector<int>{5});

  LIST_ENTRY rawHead;
  std::memset(&rawHead, 0, sizeof rawHead);
  EXPECT_TRUE(IsListEmpty(&rawHead));
  Item other{0, {}, 6};
  // The raw functions keep the same rule: with a single record, both links of the head point to
  // that record.
  InsertTailList(&rawHead, &other.Link);
  EXPECT_EQ(rawHead.ForwardLink, &other.Link);
  EXPECT_EQ(rawHead.BackLink, &other.Link);
}

TEST(List, ViewWorksOnAHeadKeptElsewhere) {
  struct Owner {
    UINT32 Tag;
    LIST_ENTRY Children;
  } owner{};
  InitializeListHead(&owner.Children);
  Item first{0, {}, 1};
  Item second{0, {}, 2};
  InsertTailList(&owner.Children, &first.Link);

  // The view holds no head of its own, just the address of one, so the owner must outlive it. The
  // record inserted through the raw function and the one inserted through the view end up in the
  // same ring.
  ListView<Item, &Item::Link> children(&owner.Children);
  children.InsertTail(second);
  std::vector<int> values;
  for (Item &item : children) values.push_back(item.Value);
  EXPECT_EQ(values, (std::vector<int>{1, 2}));
  EXPECT_EQ(owner.Children.BackLink, &second.Link);  // the raw head sees the typed insert
}

TEST(List, HeadIsOneLinkAndConstantInitialised) {
  static_assert(sizeof(ItemList) == sizeof(LIST_ENTRY));
  // constinit makes the build fail if the constructor needs code at run time, so a global list can
  // be used before dynamic initialisation has run.
  static constinit ItemList global;
  EXPECT_TRUE(global.IsEmpty());
}

TEST(ContainerOf, ReachesTheRecordFromAnyMember) {
  Item item{0x49544D31, {}, 3};
  EXPECT_EQ(OffsetOfMember(&Item::Link), 8u);  // after the 4-byte tag, aligned to 8
  // The link is two 8-byte pointers, at offsets 8 to 23, so the value follows at 24. Both offsets
  // assume 64-bit pointers.
  EXPECT_EQ(OffsetOfMember(&Item::Value), 24u);
  EXPECT_EQ(ContainerOf(&item.Link, &Item::Link), &item);
  EXPECT_EQ(ContainerOf(&item.Value, &Item::Value), &item);
  const Item &constant = item;
  EXPECT_EQ(ContainerOf(&constant.Tag, &Item::Tag), &item);
  // A null member pointer gives a null record, not null minus the offset of 8.
  EXPECT_EQ(ContainerOf(static_cast<LIST_ENTRY *>(nullptr), &Item::Link), nullptr);
}

}  // namespace
