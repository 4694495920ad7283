/*
 * Stamps each arriving key with the toggle state, queues it for later reading and runs the
 * notifications registered for it. Arrive works in that order, so the key is in the queue before
 * the first callback runs, and running callbacks does not by itself take it out. Pop reads the
 * oldest key first, while Register and Unregister change the list that Arrive walks.
 */
#include "key_input.h"

#include <vector>

namespace host::console {

bool KeyMatches(const EFI_KEY_DATA &registered, const EFI_KEY_DATA &key) {
  if (registered.Key.ScanCode != key.Key.ScanCode || registered.Key.UnicodeChar != key.Key.UnicodeChar) return false;
  const EFI_KEY_STATE &r = registered.KeyState;
  // Equality is exact: a registration for left Ctrl alone does not match a key with left Ctrl and
  // Shift both pressed.
  if ((r.KeyShiftState & EFI_SHIFT_STATE_VALID) != 0 && r.KeyShiftState != key.KeyState.KeyShiftState) return false;
  if ((r.KeyToggleState & EFI_TOGGLE_STATE_VALID) != 0 && r.KeyToggleState != key.KeyState.KeyToggleState)
    return false;
  return true;
}

void KeyInput::Arrive(EFI_KEY_DATA key) {
  key.KeyState.KeyToggleState = toggle_;
  queue_.push_back(key);
  // A notification may register or unregister others: call only those registered
  // before the key came and still registered when their turn comes.
  std::vector<const Notification *> due;
  for (const Notification &n : notifications_)
    if (KeyMatches(n.key, key)) due.push_back(&n);
  for (const Notification *n : due) {
    bool still = false;
    // Compares addresses only, since n may point at an entry that an earlier callback has erased.
    for (const Notification &m : notifications_) still = still || &m == n;
    if (!still) continue;
    EFI_KEY_DATA copy = key;
    n->function(&copy);
  }
}

bool KeyInput::Pop(EFI_KEY_DATA *key) {
  if (queue_.empty()) return false;
  *key = queue_.front();
  queue_.pop_front();
  return true;
}

// A refused state leaves toggle_ as it was. Keys already queued keep the state they arrived with.
EFI_STATUS KeyInput::SetToggleState(EFI_KEY_TOGGLE_STATE state) {
  if ((state & EFI_TOGGLE_STATE_VALID) == 0) return EFI_UNSUPPORTED;
  constexpr EFI_KEY_TOGGLE_STATE kKnown = EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED | EFI_SCROLL_LOCK_ACTIVE |
                                          EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE;
  if ((state & ~kKnown) != 0) return EFI_UNSUPPORTED;
  toggle_ = state;
  return EFI_SUCCESS;
}

EFI_STATUS KeyInput::Register(const EFI_KEY_DATA &key, EFI_KEY_NOTIFY_FUNCTION function, VOID **handle) {
  // The same key and function registered again gets the handle it already has.
  for (Notification &n : notifications_) {
    if (n.function == function && n.key.Key.ScanCode == key.Key.ScanCode &&
        n.key.Key.UnicodeChar == key.Key.UnicodeChar && n.key.KeyState.KeyShiftState == key.KeyState.KeyShiftState &&
        n.key.KeyState.KeyToggleState == key.KeyState.KeyToggleState) {
      *handle = &n;
      return EFI_SUCCESS;
    }
  }
  // A std::list does not move its entries, so handles stay good while others come and go.
  notifications_.push_back({key, function});
  *handle = &notifications_.back();
  return EFI_SUCCESS;
}

EFI_STATUS KeyInput::Unregister(VOID *handle) {
  // Looks the handle up by address without reading through it, so an unknown or null one just
  // gives EFI_INVALID_PARAMETER.
  for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
    if (&*it == handle) {
      notifications_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace host::console
