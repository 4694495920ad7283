// Doubly linked lists. A record embeds a LIST_ENTRY link; a list has a separate head of
// the same type; an empty head points at itself.
//
// Two rules keep the common mistakes harmless: a head or link whose pointers are null
// (zeroed pool memory) is an empty list or an unlinked record, and removing a record
// leaves its link pointing at itself, so removing it again does nothing.
//
// Typed use: List<Record, &Record::Link> owns a head; ListView<Record, &Record::Link>
// works on a head kept elsewhere (inside another record, or in a structure that crosses
// an image boundary).
#pragma once
#include "base/container_of.h"
#include "efi/list_entry.h"

inline VOID InitializeListHead(LIST_ENTRY *Head) { Head->ForwardLink = Head->BackLink = Head; }

inline bool IsListEmpty(const LIST_ENTRY *Head) { return Head->ForwardLink == nullptr || Head->ForwardLink == Head; }

// Links Entry in just after Prior.
inline VOID InsertAfterEntry(LIST_ENTRY *Prior, LIST_ENTRY *Entry) {
  if (Prior->ForwardLink == nullptr) InitializeListHead(Prior);
  Entry->ForwardLink = Prior->ForwardLink;
  Entry->BackLink = Prior;
  Prior->ForwardLink->BackLink = Entry;
  Prior->ForwardLink = Entry;
}
inline VOID InsertHeadList(LIST_ENTRY *Head, LIST_ENTRY *Entry) { InsertAfterEntry(Head, Entry); }
inline VOID InsertTailList(LIST_ENTRY *Head, LIST_ENTRY *Entry) {
  if (Head->ForwardLink == nullptr) InitializeListHead(Head);
  InsertAfterEntry(Head->BackLink, Entry);
}

inline VOID RemoveEntryList(LIST_ENTRY *Entry) {
  if (Entry->ForwardLink == nullptr || Entry->ForwardLink == Entry) return;
  Entry->ForwardLink->BackLink = Entry->BackLink;
  Entry->BackLink->ForwardLink = Entry->ForwardLink;
  InitializeListHead(Entry);
}

// Whether Entry is currently in some list.
inline bool IsEntryLinked(const LIST_ENTRY *Entry) { return !IsListEmpty(Entry); }

namespace list_detail {

// The record Entry links to from From; null at the head and for an unlinked From.
template <typename Record, LIST_ENTRY Record::*Link>
Record *RecordAt(LIST_ENTRY *Entry, const LIST_ENTRY *From, const LIST_ENTRY *Head) {
  if (Entry == nullptr || Entry == Head || Entry == From) return nullptr;
  return ContainerOf(Entry, Link);
}

// Walks from the first record to the head. The next link is taken before a record is
// handed out, so the loop body may remove (or free) the record it is on.
template <typename Record, LIST_ENTRY Record::*Link>
class Iterator {
 public:
  Iterator(LIST_ENTRY *Current, const LIST_ENTRY *Head) : current_(Current), head_(Head) { TakeNext(); }
  Record &operator*() const { return *ContainerOf(current_, Link); }
  Record *operator->() const { return ContainerOf(current_, Link); }
  Iterator &operator++() {
    current_ = next_;
    TakeNext();
    return *this;
  }
  bool operator==(const Iterator &Other) const { return current_ == Other.current_; }

 private:
  void TakeNext() { next_ = current_ == head_ ? current_ : current_->ForwardLink; }
  LIST_ENTRY *current_;
  LIST_ENTRY *next_ = nullptr;
  const LIST_ENTRY *head_;
};

// The typed operations, shared by List and ListView. Self::Head() returns an
// initialised head.
template <typename Self, typename Record, LIST_ENTRY Record::*Link>
class ListOperations {
 public:
  bool IsEmpty() const { return IsListEmpty(HeadLink()); }
  VOID InsertHead(Record &Entry) { InsertHeadList(HeadLink(), &(Entry.*Link)); }
  VOID InsertTail(Record &Entry) { InsertTailList(HeadLink(), &(Entry.*Link)); }
  // Links Entry in just after Prior, which must be in this list.
  VOID InsertAfter(Record &Prior, Record &Entry) { InsertAfterEntry(&(Prior.*Link), &(Entry.*Link)); }
  static VOID Remove(Record &Entry) { RemoveEntryList(&(Entry.*Link)); }

  // Null at the ends.
  Record *First() const { return RecordAt<Record, Link>(HeadLink()->ForwardLink, HeadLink(), HeadLink()); }
  Record *Last() const { return RecordAt<Record, Link>(HeadLink()->BackLink, HeadLink(), HeadLink()); }
  Record *Next(Record &Entry) const {
    return RecordAt<Record, Link>((Entry.*Link).ForwardLink, &(Entry.*Link), HeadLink());
  }
  Record *Previous(Record &Entry) const {
    return RecordAt<Record, Link>((Entry.*Link).BackLink, &(Entry.*Link), HeadLink());
  }

  UINTN Count() const {
    UINTN count = 0;
    for (auto &entry : *this) {
      (void)entry;
      ++count;
    }
    return count;
  }

  Iterator<Record, Link> begin() const { return Iterator<Record, Link>(HeadLink()->ForwardLink, HeadLink()); }
  Iterator<Record, Link> end() const { return Iterator<Record, Link>(HeadLink(), HeadLink()); }

 private:
  LIST_ENTRY *HeadLink() const { return static_cast<const Self *>(this)->Head(); }
};

}  // namespace list_detail

template <typename Record, LIST_ENTRY Record::*Link>
class List : public list_detail::ListOperations<List<Record, Link>, Record, Link> {
 public:
  constexpr List() : head_{nullptr, nullptr} {}
  // The records point back at the head: it stays where it was made.
  List(const List &) = delete;
  List &operator=(const List &) = delete;

  // The raw head, for code that takes a LIST_ENTRY list.
  LIST_ENTRY *Head() const {
    if (head_.ForwardLink == nullptr) InitializeListHead(&head_);
    return &head_;
  }

 private:
  mutable LIST_ENTRY head_;
};

template <typename Record, LIST_ENTRY Record::*Link>
class ListView : public list_detail::ListOperations<ListView<Record, Link>, Record, Link> {
 public:
  explicit ListView(LIST_ENTRY *Head) : head_(Head) {
    if (head_->ForwardLink == nullptr) InitializeListHead(head_);
  }
  LIST_ENTRY *Head() const { return head_; }

 private:
  LIST_ENTRY *head_;
};
