// Route tables: routes by prefix length, a chained table searched after this one, and a
// cache of looked-up next hops per (destination, source).
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"
#include "network/ipv4_address.h"

namespace ip4 {

namespace {

using Routes = ListView<Ip4RouteEntry, &Ip4RouteEntry::Link>;
using CacheEntries = ListView<Ip4RouteCacheEntry, &Ip4RouteCacheEntry::Link>;

// Chooses the next hop for an IPv4 destination by longest prefix match and remembers the answer.
// Routes sit in lists indexed by prefix length, so RouteLookup goes from 32 down to 0 and, at each
// length, through the table and its chain of Next tables. Answers are kept in hash buckets of the
// table the lookup began with, and AddRoute and DeleteRoute empty the buckets of the table they
// change. Tables, routes and cache entries are reference counted; a caller gives a looked-up entry
// back through ReleaseCacheEntry.
UINTN Bucket(UINT32 Dst, UINT32 Src) { return (Dst ^ Src) % kRouteCacheBuckets; }

VOID FreeRoute(Ip4RouteEntry *Route) {
  if (--Route->RefCount <= 0) FreePool(Route);
}

// Cache entries of chained tables' routes sit here too, so a change anywhere in the
// chain empties the whole cache.
VOID FlushOwnCache(Ip4RouteTable *Table) {
  for (LIST_ENTRY &bucket : Table->Cache) {
    for (Ip4RouteCacheEntry &entry : CacheEntries(&bucket)) {
      RemoveEntryList(&entry.Link);
      // This drops only the cache's own reference, so an entry that a caller still holds lives on,
      // unlinked, until that caller releases it.
      ReleaseCacheEntry(&entry);
    }
  }
}

}  // namespace

Ip4RouteTable *CreateRouteTable() {
  Ip4RouteTable *table = AllocateZeroPoolOf<Ip4RouteTable>();
  if (!table) return nullptr;
  table->RefCount = 1;
  for (LIST_ENTRY &list : table->RouteArea) InitializeListHead(&list);
  for (LIST_ENTRY &list : table->Cache) InitializeListHead(&list);
  return table;
}

VOID ReleaseRouteTable(Ip4RouteTable *Table) {
  if (!Table || --Table->RefCount > 0) return;
  FlushOwnCache(Table);
  for (LIST_ENTRY &list : Table->RouteArea) {
    for (Ip4RouteEntry &route : Routes(&list)) {
      RemoveEntryList(&route.Link);
      FreeRoute(&route);
    }
  }
  FreePool(Table);
}

VOID ReleaseCacheEntry(Ip4RouteCacheEntry *Entry) {
  if (Entry && --Entry->RefCount <= 0) FreePool(Entry);
}

VOID FlushRouteCaches(Ip4RouteTable *Table) {
  for (; Table; Table = Table->Next) FlushOwnCache(Table);
}

EFI_STATUS AddRoute(Ip4RouteTable *Table, UINT32 Dest, UINT32 Netmask, UINT32 NextHop) {
  UINTN length = Ipv4MaskLength(Netmask);
  // Ipv4MaskLength gives 33 for a mask with gaps, and the length indexes RouteArea, so the check
  // must come before the list is touched.
  if (length > 32) return EFI_INVALID_PARAMETER;
  for (Ip4RouteEntry &route : Routes(&Table->RouteArea[length]))
    if ((Netmask & (Dest ^ route.Dest)) == 0 && route.NextHop == NextHop) return EFI_ACCESS_DENIED;
  Ip4RouteEntry *route = AllocateZeroPoolOf<Ip4RouteEntry>();
  if (!route) return EFI_OUT_OF_RESOURCES;
  route->RefCount = 1;
  route->Dest = Dest & Netmask;
  route->Netmask = Netmask;
  route->NextHop = NextHop;
  route->Flag = NextHop == 0 ? kRouteDirect : 0;
  // Insertion at the head makes the newest of several routes with the same prefix the one
  // RouteLookup finds first.
  InsertHeadList(&Table->RouteArea[length], &route->Link);
  ++Table->TotalNum;
  // A new route may be a better match than a next hop cached before it.
  FlushOwnCache(Table);
  return EFI_SUCCESS;
}

EFI_STATUS DeleteRoute(Ip4RouteTable *Table, UINT32 Dest, UINT32 Netmask, UINT32 NextHop) {
  UINTN length = Ipv4MaskLength(Netmask);
  if (length > 32) return EFI_INVALID_PARAMETER;
  for (Ip4RouteEntry &route : Routes(&Table->RouteArea[length])) {
    if ((Netmask & (Dest ^ route.Dest)) != 0 || route.NextHop != NextHop) continue;
    // Cached entries point at their route through Tag without counting a reference, so they leave
    // the cache before the route can be freed.
    FlushOwnCache(Table);
    RemoveEntryList(&route.Link);
    FreeRoute(&route);
    --Table->TotalNum;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

Ip4RouteCacheEntry *FindCachedRoute(Ip4RouteTable *Table, UINT32 Dst, UINT32 Src) {
  for (Ip4RouteCacheEntry &entry : CacheEntries(&Table->Cache[Bucket(Dst, Src)]))
    if (entry.Dest == Dst && entry.Src == Src) return &entry;
  return nullptr;
}

Ip4RouteCacheEntry *RouteLookup(Ip4RouteTable *Table, UINT32 Dst, UINT32 Src) {
  if (!Table) return nullptr;
  LIST_ENTRY *bucket = &Table->Cache[Bucket(Dst, Src)];
  if (Ip4RouteCacheEntry *hit = FindCachedRoute(Table, Dst, Src)) {
    // Moving a hit to the front keeps each bucket in order of last use, which the trimming below
    // relies on.
    RemoveEntryList(&hit->Link);
    InsertHeadList(bucket, &hit->Link);
    ++hit->RefCount;
    return hit;
  }
  const Ip4RouteEntry *found = nullptr;
  for (INTN length = 32; length >= 0 && !found; --length) {
    for (Ip4RouteTable *table = Table; table && !found; table = table->Next) {
      for (Ip4RouteEntry &route : Routes(&table->RouteArea[length])) {
        if (((Dst ^ route.Dest) & route.Netmask) == 0) {
          found = &route;
          break;
        }
      }
    }
  }
  if (!found) return nullptr;
  Ip4RouteCacheEntry *entry = AllocateZeroPoolOf<Ip4RouteCacheEntry>();
  if (!entry) return nullptr;
  entry->RefCount = 2;  // the cache's and the caller's
  entry->Dest = Dst;
  entry->Src = Src;
  // A direct route has no gateway, so the packet goes straight to the destination itself.
  entry->NextHop = (found->Flag & kRouteDirect) != 0 ? Dst : found->NextHop;
  entry->Tag = found;
  InsertHeadList(bucket, &entry->Link);
  UINTN count = 0;
  // The new entry is at the head, so those counted past kRouteCacheLimit are the least recently
  // used.
  for (Ip4RouteCacheEntry &cached : CacheEntries(bucket)) {
    if (++count <= kRouteCacheLimit) continue;
    RemoveEntryList(&cached.Link);
    ReleaseCacheEntry(&cached);
  }
  return entry;
}

EFI_STATUS BuildRouteArray(Ip4RouteTable *Table, EFI_IP4_ROUTE_TABLE **Array, UINT32 *Count) {
  *Array = nullptr;
  *Count = 0;
  // The total covers Table and its immediate Next, the same two tables the copy loop visits. With
  // no routes the call succeeds with a null array; otherwise the caller owns the pool array.
  UINT32 total = Table->TotalNum + (Table->Next ? Table->Next->TotalNum : 0);
  if (total == 0) return EFI_SUCCESS;
  EFI_IP4_ROUTE_TABLE *array = AllocateZeroPoolOf<EFI_IP4_ROUTE_TABLE>(total);
  if (!array) return EFI_OUT_OF_RESOURCES;
  UINT32 at = 0;
  for (INTN length = 32; length >= 0; --length) {
    Ip4RouteTable *tables[] = {Table, Table->Next};
    for (Ip4RouteTable *table : tables) {
      if (!table) continue;
      for (Ip4RouteEntry &route : Routes(&table->RouteArea[length])) {
        if (at >= total) break;
        array[at].SubnetAddress = Ipv4FromHost(route.Dest & route.Netmask);
        array[at].SubnetMask = Ipv4FromHost(route.Netmask);
        array[at].GatewayAddress = Ipv4FromHost(route.NextHop);
        ++at;
      }
    }
  }
  *Array = array;
  *Count = at;
  return EFI_SUCCESS;
}

}  // namespace ip4
