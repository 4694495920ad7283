// Debug Support protocol: processor hooks for a debugger agent.
#pragma once
#include "efi/system_table.h"

// Lets a debugger agent attach itself to a processor. The agent reads Isa to learn how to
// interpret the context pointer, asks for the highest processor index, then registers a periodic
// callback or a callback per exception type on the processor it picks. Both kinds of callback are
// handed the saved context. After patching code in memory, for example with a breakpoint, the
// agent invalidates the instruction cache over that range.
#define EFI_DEBUG_SUPPORT_PROTOCOL_GUID \
  EFI_GUID_INIT(0x2755590c, 0x6f3c, 0x42fa, 0x9e, 0xa4, 0xa3, 0xba, 0x54, 0x3c, 0xda, 0x25)
inline constexpr EFI_GUID gEfiDebugSupportProtocolGuid = EFI_DEBUG_SUPPORT_PROTOCOL_GUID;

// The image machine types the protocol reports as its instruction set.
enum EFI_INSTRUCTION_SET_ARCHITECTURE : UINT32 {
  IsaIa32 = 0x014c,
  IsaX64 = 0x8664,
  IsaIpf = 0x0200,
  IsaEbc = 0x0ebc,
  IsaArm = 0x01c2,
  IsaAArch64 = 0xaa64,
};

typedef INTN EFI_EXCEPTION_TYPE;
// The processor's saved context; its layout depends on Isa.
typedef VOID *EFI_SYSTEM_CONTEXT;
typedef VOID(EFIAPI *EFI_PERIODIC_CALLBACK)(EFI_SYSTEM_CONTEXT SystemContext);
typedef VOID(EFIAPI *EFI_EXCEPTION_CALLBACK)(EFI_EXCEPTION_TYPE ExceptionType, EFI_SYSTEM_CONTEXT SystemContext);

struct EFI_DEBUG_SUPPORT_PROTOCOL {
  EFI_INSTRUCTION_SET_ARCHITECTURE Isa;
  // Yields the highest valid index, not a count: 0 means one processor.
  EFI_STATUS(EFIAPI *GetMaximumProcessorIndex)(EFI_DEBUG_SUPPORT_PROTOCOL *This, UINTN *MaxProcessorIndex);
  // Passing a null callback removes the one registered earlier.
  EFI_STATUS(EFIAPI *RegisterPeriodicCallback)(EFI_DEBUG_SUPPORT_PROTOCOL *This, UINTN ProcessorIndex,
                                               EFI_PERIODIC_CALLBACK PeriodicCallback);
  EFI_STATUS(EFIAPI *RegisterExceptionCallback)(EFI_DEBUG_SUPPORT_PROTOCOL *This, UINTN ProcessorIndex,
                                                EFI_EXCEPTION_CALLBACK ExceptionCallback,
                                                EFI_EXCEPTION_TYPE ExceptionType);
  EFI_STATUS(EFIAPI *InvalidateInstructionCache)(EFI_DEBUG_SUPPORT_PROTOCOL *This, UINTN ProcessorIndex, VOID *Start,
                                                 UINT64 Length);
};
// Isa takes 4 bytes and 4 of padding follow, so the four pointers fill offsets 8 to 40.
static_assert(offsetof(EFI_DEBUG_SUPPORT_PROTOCOL, GetMaximumProcessorIndex) == 8 &&
              offsetof(EFI_DEBUG_SUPPORT_PROTOCOL, InvalidateInstructionCache) == 32 &&
              sizeof(EFI_DEBUG_SUPPORT_PROTOCOL) == 40);
