// Route tables: longest prefix first, the instance's own table before the chained one,
// duplicates refused, and cached next hops that follow every change.
#include "efi_test/boot_services_test.h"
#include "base/pool.h"
#include "ip4_records.h"

namespace ip4 {
namespace {

constexpr UINT32 Ip(UINT32 a, UINT32 b, UINT32 c, UINT32 d) { return a << 24 | b << 16 | c << 8 | d; }

class RouteTableTest : public efitest::BootServicesTest {
 protected:
  void SetUp() override {
    BootServicesTest::SetUp();
    table_ = CreateRouteTable();
    chained_ = CreateRouteTable();
    ASSERT_NE(table_, nullptr);
    ASSERT_NE(chained_, nullptr);
  }
  void TearDown() override {
    ReleaseRouteTable(table_);
    ReleaseRouteTable(chained_);
    BootServicesTest::TearDown();
  }
  // The next hop a lookup gives, 0 for none.
  UINT32 NextHop(Ip4RouteTable *table, UINT32 dst, UINT32 src = Ip(198, 51, 100, 2)) {
    Ip4RouteCacheEntry *entry = RouteLookup(table, dst, src);
    if (!entry) return 0;
    // The hop is copied out first, because the entry must not be used once its reference is given
    // back.
    UINT32 next = entry->NextHop;
    ReleaseCacheEntry(entry);
    return next;
  }
  Ip4RouteTable *table_ = nullptr;
  Ip4RouteTable *chained_ = nullptr;
};

TEST_F(RouteTableTest, TheSameRouteTwiceIsRefusedAndAnAbsentOneIsNotFound) {
  EXPECT_EQ(AddRoute(table_, Ip(203, 0, 113, 0), Ip(255, 255, 255, 0), Ip(198, 51, 100, 1)), EFI_SUCCESS);
  EXPECT_EQ(AddRoute(table_, Ip(203, 0, 113, 7), Ip(255, 255, 255, 0), Ip(198, 51, 100, 1)), EFI_ACCESS_DENIED);
  EXPECT_EQ(AddRoute(table_, Ip(203, 0, 113, 0), Ip(255, 255, 255, 0), Ip(198, 51, 100, 9)), EFI_SUCCESS);
  EXPECT_EQ(table_->TotalNum, 2u);
  EXPECT_EQ(DeleteRoute(table_, Ip(192, 0, 2, 0), Ip(255, 255, 255, 0), 0), EFI_NOT_FOUND);
  EXPECT_EQ(DeleteRoute(table_, Ip(203, 0, 113, 0), Ip(255, 255, 255, 0), Ip(198, 51, 100, 9)), EFI_SUCCESS);
  EXPECT_EQ(table_->TotalNum, 1u);
}

TEST_F(RouteTableTest, AHostRouteBeatsItsNetworkAndDirectRoutesLeadToTheHostItself) {
  // A gateway of 0 marks a direct route, whose next hop is the destination address itself.
  ASSERT_EQ(AddRoute(table_, Ip(198, 51, 100, 0), Ip(255, 255, 255, 0), 0), EFI_SUCCESS);
  ASSERT_EQ(AddRoute(table_, Ip(198, 51, 100, 77), 0xFFFFFFFF, Ip(198, 51, 100, 1)), EFI_SUCCESS);
  EXPECT_EQ(NextHop(table_, Ip(198, 51, 100, 77)), Ip(198, 51, 100, 1));
  EXPECT_EQ(NextHop(table_, Ip(198, 51, 100, 78)), Ip(198, 51, 100, 78));
  EXPECT_EQ(NextHop(table_, Ip(192, 0, 2, 1)), 0u);
}

TEST_F(RouteTableTest, TheOwnTableBeatsAnEqualRouteOfTheChainedOne) {
  table_->Next = chained_;
  ASSERT_EQ(AddRoute(chained_, 0, 0, Ip(198, 51, 100, 254)), EFI_SUCCESS);
  // The own table is still empty, so the chained default route answers, and its hop is now cached.
  EXPECT_EQ(NextHop(table_, Ip(192, 0, 2, 1)), Ip(198, 51, 100, 254));
  ASSERT_EQ(AddRoute(table_, 0, 0, Ip(198, 51, 100, 1)), EFI_SUCCESS);
  // The route just added is taken, not the next hop cached before it.
  EXPECT_EQ(NextHop(table_, Ip(192, 0, 2, 1)), Ip(198, 51, 100, 1));
  table_->Next = nullptr;
}

TEST_F(RouteTableTest, DeletingARouteForgetsTheNextHopsCachedThroughIt) {
  ASSERT_EQ(AddRoute(table_, Ip(203, 0, 113, 0), Ip(255, 255, 255, 0), Ip(198, 51, 100, 1)), EFI_SUCCESS);
  // This lookup puts the hop into the cache, so the delete has something to forget.
  EXPECT_EQ(NextHop(table_, Ip(203, 0, 113, 5)), Ip(198, 51, 100, 1));
  ASSERT_EQ(DeleteRoute(table_, Ip(203, 0, 113, 0), Ip(255, 255, 255, 0), Ip(198, 51, 100, 1)), EFI_SUCCESS);
  EXPECT_EQ(NextHop(table_, Ip(203, 0, 113, 5)), 0u);
}

TEST_F(RouteTableTest, ABucketKeepsAtMostSixtyThreeCachedRoutes) {
  ASSERT_EQ(AddRoute(table_, 0, 0, Ip(198, 51, 100, 1)), EFI_SUCCESS);
  // (Dst ^ Src) mod 31 is the same for destinations 31 apart.
  for (UINT32 i = 0; i < 100; ++i) NextHop(table_, 31 * i, 0);
  // With source 0 and destinations that are multiples of 31, all 100 lookups fall into bucket 0.
  // The default route answers each of them, so only the limit keeps the count down to 63.
  UINTN cached = ListView<Ip4RouteCacheEntry, &Ip4RouteCacheEntry::Link>(&table_->Cache[0]).Count();
  EXPECT_EQ(cached, 63u);
}

TEST_F(RouteTableTest, TheRouteArrayListsLongerPrefixesFirstOwnRoutesBeforeChained) {
  table_->Next = chained_;
  ASSERT_EQ(AddRoute(chained_, Ip(198, 51, 100, 0), Ip(255, 255, 255, 0), 0), EFI_SUCCESS);
  ASSERT_EQ(AddRoute(table_, Ip(203, 0, 113, 0), Ip(255, 255, 255, 0), Ip(198, 51, 100, 1)), EFI_SUCCESS);
  ASSERT_EQ(AddRoute(table_, Ip(203, 0, 113, 9), 0xFFFFFFFF, Ip(198, 51, 100, 2)), EFI_SUCCESS);
  EFI_IP4_ROUTE_TABLE *routes = nullptr;
  UINT32 count = 0;
  // Prefix length decides before table order: the host route comes first although it was added
  // last, and the tables' order settles the two /24 routes.
  ASSERT_EQ(BuildRouteArray(table_, &routes, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(routes[0].SubnetAddress.Addr[3], 9);  // the /32
  EXPECT_EQ(routes[1].SubnetAddress.Addr[0], 203);  // own /24
  EXPECT_EQ(routes[2].SubnetAddress.Addr[0], 198);  // chained /24
  EXPECT_EQ(routes[1].GatewayAddress.Addr[3], 1);
  // The array is a pool allocation that belongs to the caller.
  FreePool(routes);
  table_->Next = nullptr;
}

}  // namespace
}  // namespace ip4
