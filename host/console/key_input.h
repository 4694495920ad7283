// Keys that arrived and wait to be read, the toggle state, and the key notifications
// of Simple Text Input Ex.
#pragma once

#include <cstdint>
#include <deque>
#include <list>

#include "efi/protocol/simple_text_input.h"

namespace host::console {

// A registration matches a key when scan code and character are equal and, for each
// of the shift and toggle states, the registered state either lacks its valid bit
// (any state matches) or equals the key's.
bool KeyMatches(const EFI_KEY_DATA &registered, const EFI_KEY_DATA &key);

class KeyInput {
 public:
  // A key arrives: it gets the current toggle state, joins the queue, and every
  // matching notification function runs.
  void Arrive(EFI_KEY_DATA key);
  bool Pending() const { return !queue_.empty(); }
  // False when no key is waiting.
  bool Pop(EFI_KEY_DATA *key);
  void Clear() { queue_.clear(); }

  // EFI_UNSUPPORTED without the valid bit.
  EFI_STATUS SetToggleState(EFI_KEY_TOGGLE_STATE state);

  EFI_STATUS Register(const EFI_KEY_DATA &key, EFI_KEY_NOTIFY_FUNCTION function, VOID **handle);
  EFI_STATUS Unregister(VOID *handle);

 private:
  struct Notification {
    EFI_KEY_DATA key;
    EFI_KEY_NOTIFY_FUNCTION function;
  };

  std::deque<EFI_KEY_DATA> queue_;
  std::list<Notification> notifications_;  // a handle is the address of its entry
  EFI_KEY_TOGGLE_STATE toggle_ = EFI_TOGGLE_STATE_VALID;
};

}  // namespace host::console
