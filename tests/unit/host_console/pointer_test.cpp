// The console's Simple Pointer: on the console handle only when asked for, a resolution
// that makes 50 counts a cell, movement added up until read, and a click between two
// reads kept.
#include "efi/protocol/simple_pointer.h"

#include "console_fixture.h"

namespace {

class PointerTest : public ConsoleTest {
 protected:
  // Looks the protocol up afresh on each call and returns null if the handle does not carry it,
  // which is what OnlyWhenAskedFor checks.
  EFI_SIMPLE_POINTER_PROTOCOL *Pointer() {
    void *p = nullptr;
    if (EFI_ERROR(bs()->HandleProtocol(st()->ConsoleInHandle, &gEfiSimplePointerProtocolGuid, &p))) return nullptr;
    return static_cast<EFI_SIMPLE_POINTER_PROTOCOL *>(p);
  }
  // Uses Pointer() without a null check, so the console must have been opened with options.pointer
  // set.
  EFI_STATUS Read(EFI_SIMPLE_POINTER_STATE *state) { return Pointer()->GetState(Pointer(), state); }
};

TEST_F(PointerTest, OnlyWhenAskedFor) {
  Open();
  EXPECT_EQ(Pointer(), nullptr);
}

TEST_F(PointerTest, ResolutionFollowsTheMode) {
  host::ConsoleOptions options;
  options.pointer = true;
  Open(options);
  ASSERT_NE(Pointer(), nullptr);
  // The resolution equals the text mode's size, 80 columns by 25 rows.
  EXPECT_EQ(Pointer()->Mode->ResolutionX, 80u);
  EXPECT_EQ(Pointer()->Mode->ResolutionY, 25u);
  EXPECT_TRUE(Pointer()->Mode->LeftButton);
  ASSERT_EQ(out()->SetMode(out(), 1), EFI_SUCCESS);
  // Switching to mode 1, with 50 rows, has to update the pointer's Mode as well; otherwise a cell
  // would no longer be 50 counts high.
  EXPECT_EQ(Pointer()->Mode->ResolutionY, 50u);
}

TEST_F(PointerTest, MovementAddsUpUntilRead) {
  host::ConsoleOptions options;
  options.pointer = true;
  Open(options);
  EFI_SIMPLE_POINTER_STATE state{};
  EXPECT_EQ(Read(&state), EFI_NOT_READY);
  UINTN index = 0;
  console_->MovePointer(10, -5, false, false);
  console_->MovePointer(40, -45, false, false);
  ASSERT_EQ(bs()->WaitForEvent(1, &Pointer()->WaitForInput, &index), EFI_SUCCESS);
  ASSERT_EQ(Read(&state), EFI_SUCCESS);
  // 10 + 40 = 50 and -5 - 45 = -50: two movements, one read.
  EXPECT_EQ(state.RelativeMovementX, 50);
  EXPECT_EQ(state.RelativeMovementY, -50);
  EXPECT_FALSE(state.LeftButton);
  // Reading takes the sum away, so with no further movement there is nothing new to report.
  EXPECT_EQ(Read(&state), EFI_NOT_READY);
}

TEST_F(PointerTest, AClickBetweenReadsIsKept) {
  host::ConsoleOptions options;
  options.pointer = true;
  Open(options);
  console_->MovePointer(50, 0, true, false);
  // The button is up again before anything was read; reporting just the latest state would lose
  // the click.
  console_->MovePointer(0, 0, false, false);
  EFI_SIMPLE_POINTER_STATE state{};
  ASSERT_EQ(Read(&state), EFI_SUCCESS);
  EXPECT_TRUE(state.LeftButton);
  EXPECT_EQ(state.RelativeMovementX, 50);
  // The release gets a read of its own, successful though nothing moved. After it the state is up
  // to date and the third read is not ready.
  ASSERT_EQ(Read(&state), EFI_SUCCESS);
  EXPECT_FALSE(state.LeftButton);
  EXPECT_EQ(Read(&state), EFI_NOT_READY);
}

}  // namespace
