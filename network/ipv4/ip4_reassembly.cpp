// Reassembly of fragmented datagrams: entries per (Dst, Src, Id, Protocol) in 31
// buckets, fragments kept in order of their offset with overlaps trimmed, and a
// datagram made over all fragments without copying once every byte is in.
#include "base/byte_order.h"
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"

namespace ip4 {

namespace {

using Entries = ListView<Ip4AssembleEntry, &Ip4AssembleEntry::Link>;

VOID FreeEntry(Ip4AssembleEntry *Entry) {
  RemoveEntryList(&Entry->Link);
  FreePacketBufferList(&Entry->Fragments);
  FreePool(Entry);
}

// Passed to PacketBufferOverList with the entry as argument, so the fragments live as long as the
// datagram built over them.
VOID FreeEntryRoutine(VOID *Argument) { FreeEntry(static_cast<Ip4AssembleEntry *>(Argument)); }

// Cuts a fragment to [Start, End).
VOID TrimFragment(PacketBuffer *Fragment, INTN Start, INTN End) {
  ClipInfo *clip = ClipOf(Fragment);
  // The clip must change in step with the bytes. Cutting [1000, 2480) to start at 1480 drops 480
  // bytes from the front and leaves Length 1000.
  if (clip->Start < Start) {
    TrimPacketBuffer(Fragment, static_cast<UINT32>(Start - clip->Start), TRUE);
    clip->Length -= Start - clip->Start;
    clip->Start = Start;
  }
  if (End < clip->End) {
    TrimPacketBuffer(Fragment, static_cast<UINT32>(clip->End - End), FALSE);
    clip->Length -= clip->End - End;
    clip->End = End;
  }
}

// The header of the whole datagram: the first fragment's, with the datagram's length
// and no fragment field.
VOID MakeWholeHeader(UINT8 *Header, INTN PayloadLength) {
  // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
  UINT32 length = (Header[0] & 0x0F) * 4u;
  WriteBigEndian16(Header + 2, static_cast<UINT16>(length + PayloadLength));
  WriteBigEndian16(Header + 6, 0);
  // The checksum is computed with its own field as zero, so this must come after the other edits
  // and before the sum.
  Header[10] = Header[11] = 0;
  WriteLittleEndian16(Header + 10, static_cast<UINT16>(~ChecksumBlock(Header, length)));
}

}  // namespace

// Takes over Fragment on every path: it is freed, queued or made part of the result. Null means
// either that bytes are missing or that something was dropped, and the caller must not touch
// Fragment again.
PacketBuffer *Reassemble(Ip4Service *Service, PacketBuffer *Fragment) {
  HostHeader header = ReadHeader(Fragment->NetworkHeader);
  ClipInfo *clip = ClipOf(Fragment);
  UINT32 hash = header.Dst + header.Src + (static_cast<UINT32>(header.Id) << 16) + header.Protocol;
  LIST_ENTRY *bucket = &Service->Assemble[hash % kAssembleBuckets];
  Ip4AssembleEntry *entry = nullptr;
  // Different datagrams can share a bucket, so all four key fields are compared.
  for (Ip4AssembleEntry &candidate : Entries(bucket)) {
    if (candidate.Dst == header.Dst && candidate.Src == header.Src && candidate.Id == header.Id &&
        candidate.Protocol == header.Protocol) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) {
    entry = AllocateZeroPoolOf<Ip4AssembleEntry>();
    if (!entry) {
      FreePacketBuffer(Fragment);
      return nullptr;
    }
    InitializeListHead(&entry->Link);
    InitializeListHead(&entry->Fragments);
    entry->Dst = header.Dst;
    entry->Src = header.Src;
    entry->Id = header.Id;
    entry->Protocol = header.Protocol;
    // Set once; later fragments do not extend it.
    entry->Life = kFragmentLife;
    InsertHeadList(bucket, &entry->Link);
  }
  Packets fragments(&entry->Fragments);

  // Before the first queued fragment that starts later; equal starts stay in arrival order.
  PacketBuffer *next = nullptr;
  for (PacketBuffer &queued : fragments) {
    if (ClipOf(&queued)->Start > clip->Start) {
      next = &queued;
      break;
    }
  }
  // Queued fragments never overlap one another, so only this one can cover the new fragment's
  // front.
  PacketBuffer *previous = next ? fragments.Previous(*next) : fragments.Last();
  if (previous && clip->Start < ClipOf(previous)->End) {
    if (clip->End <= ClipOf(previous)->End) {
      FreePacketBuffer(Fragment);
      return nullptr;
    }
    // Bytes already queued win: after [0, 1480), an arriving [1000, 2480) is cut to [1480, 2480).
    TrimFragment(Fragment, ClipOf(previous)->End, clip->End);
  }
  if (next)
    InsertTailList(&next->Link, &Fragment->Link);
  else
    InsertTailList(&entry->Fragments, &Fragment->Link);

  for (PacketBuffer *following = fragments.Next(*Fragment); following;) {
    ClipInfo *other = ClipOf(following);
    if (clip->End >= other->End) {
      PacketBuffer *after = fragments.Next(*following);
      // A queued fragment covered to its end is replaced, and its bytes leave the count before the
      // new ones are added.
      entry->CurLen -= other->Length;
      RemoveEntryList(&following->Link);
      FreePacketBuffer(following);
      following = after;
      continue;
    }
    if (other->Start >= clip->End) break;
    // Both neighbours together cover the fragment. With [0, 800) and [800, 2400) queued, [400,
    // 1600) was cut to [800, 1600) and adds nothing.
    if (other->Start == clip->Start) {
      RemoveEntryList(&Fragment->Link);
      FreePacketBuffer(Fragment);
      return nullptr;
    }
    TrimFragment(Fragment, clip->Start, other->Start);
    break;
  }

  // Added after trimming, so each byte counts once.
  entry->CurLen += clip->Length;
  if (clip->Start == 0) {
    entry->Head = Fragment->NetworkHeader;
    entry->Info = *clip;
  }
  // The fragment without the more-fragments flag fixes the total: offset 2960 with 1040 bytes
  // gives 4000. Zero means the total is still unknown.
  if ((header.Fragment & kMoreFragments) == 0 && entry->TotalLen == 0) entry->TotalLen = clip->End;
  if (entry->TotalLen == 0 || entry->CurLen < entry->TotalLen) return nullptr;

  RemoveEntryList(&entry->Link);
  PacketBuffer *last = fragments.Last();
  // The byte count alone does not prove completeness: with a total of 1000, [800, 1000) and [1600,
  // 2400) also add up to 1000, but the last end is 2400.
  if (!last || ClipOf(last)->End != entry->TotalLen || !entry->Head) {
    FreeEntry(entry);
    return nullptr;
  }
  PacketBuffer *datagram = PacketBufferOverList(&entry->Fragments, FreeEntryRoutine, entry);
  if (!datagram) {
    FreeEntry(entry);
    return nullptr;
  }
  MakeWholeHeader(entry->Head, entry->TotalLen);
  datagram->NetworkHeader = entry->Head;
  *ClipOf(datagram) = entry->Info;
  // Info describes only the first fragment, so length and end are widened to the whole payload;
  // Start stays 0.
  ClipOf(datagram)->Length = entry->TotalLen;
  ClipOf(datagram)->End = entry->TotalLen;
  return datagram;
}

// Each call takes one from Life, so a new entry is freed on the 120th call, with all its
// fragments, if it is still incomplete.
VOID AgeReassembly(Ip4Service *Service) {
  for (LIST_ENTRY &bucket : Service->Assemble)
    for (Ip4AssembleEntry &entry : Entries(&bucket))
      if (entry.Life > 0 && --entry.Life == 0) FreeEntry(&entry);
}

VOID DropReassembly(Ip4Service *Service) {
  for (LIST_ENTRY &bucket : Service->Assemble)
    for (Ip4AssembleEntry &entry : Entries(&bucket)) FreeEntry(&entry);
}

}  // namespace ip4
