// Scope guards for the resources an image takes from the firmware, so that no error path
// leaks one: pool memory, a raised task priority level, an opened protocol. Each gives
// up its resource when it goes out of scope unless ownership was handed over.
#pragma once
#include "base/globals.h"
#include "base/pool.h"

// Owns a pool buffer. Release() hands the buffer over (the guard forgets it).
template <typename T>
class PoolPtr {
 public:
  PoolPtr() = default;
  explicit PoolPtr(T *Buffer) : buffer_(Buffer) {}
  PoolPtr(PoolPtr &&Other) : buffer_(Other.Release()) {}
  PoolPtr &operator=(PoolPtr &&Other) {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  PoolPtr(const PoolPtr &) = delete;
  PoolPtr &operator=(const PoolPtr &) = delete;
  ~PoolPtr() { FreePool(buffer_); }

  T *Get() const { return buffer_; }
  T *operator->() const { return buffer_; }
  template <typename U = T>
  U &operator*() const {
    return *buffer_;
  }
  template <typename U = T>
  U &operator[](UINTN Index) const {
    return buffer_[Index];
  }
  explicit operator bool() const { return buffer_ != nullptr; }

  [[nodiscard]] T *Release() {
    T *buffer = buffer_;
    buffer_ = nullptr;
    return buffer;
  }
  // Frees the buffer held (if any) and takes Buffer.
  VOID Reset(T *Buffer = nullptr) {
    if (Buffer == buffer_) return;
    FreePool(buffer_);
    buffer_ = Buffer;
  }
  // For a service that returns a pool buffer through an out-parameter: frees the buffer
  // held and returns where the service stores the new one.
  T **Receive() {
    Reset();
    return &buffer_;
  }

 private:
  T *buffer_ = nullptr;
};

// Raises the task priority level for its scope.
class TplGuard {
 public:
  explicit TplGuard(EFI_TPL NewTpl) : old_tpl_(gBS->RaiseTPL(NewTpl)) {}
  TplGuard(const TplGuard &) = delete;
  TplGuard &operator=(const TplGuard &) = delete;
  ~TplGuard() { gBS->RestoreTPL(old_tpl_); }

 private:
  EFI_TPL old_tpl_;
};

// A protocol opened with OpenProtocol, closed with the same handle, agent and
// controller when the guard goes. Release() keeps it open (a driver's Start that
// succeeds keeps its BY_DRIVER opens) and returns the interface.
template <typename Interface>
class OpenedProtocol {
 public:
  OpenedProtocol() = default;
  OpenedProtocol(const OpenedProtocol &) = delete;
  OpenedProtocol &operator=(const OpenedProtocol &) = delete;
  ~OpenedProtocol() { Close(); }

  // Closes what the guard held, then opens. Only a successful open is held: an error
  // such as EFI_ALREADY_STARTED means the open belongs to someone else.
  EFI_STATUS Open(EFI_HANDLE Handle, const EFI_GUID &Protocol, EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                  UINT32 Attributes) {
    Close();
    VOID *interface = nullptr;
    EFI_STATUS status = gBS->OpenProtocol(Handle, &Protocol, &interface, AgentHandle, ControllerHandle, Attributes);
    if (EFI_ERROR(status)) return status;
    interface_ = static_cast<Interface *>(interface);
    handle_ = Handle;
    protocol_ = Protocol;
    agent_ = AgentHandle;
    controller_ = ControllerHandle;
    open_ = true;
    return status;
  }

  VOID Close() {
    if (!open_) return;
    open_ = false;
    interface_ = nullptr;
    gBS->CloseProtocol(handle_, &protocol_, agent_, controller_);
  }

  Interface *Release() {
    open_ = false;
    Interface *interface = interface_;
    interface_ = nullptr;
    return interface;
  }

  Interface *Get() const { return interface_; }
  Interface *operator->() const { return interface_; }
  bool IsOpen() const { return open_; }

 private:
  Interface *interface_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
  EFI_GUID protocol_{};
  EFI_HANDLE agent_ = nullptr;
  EFI_HANDLE controller_ = nullptr;
  bool open_ = false;
};
