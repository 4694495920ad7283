// Scope guards: pool buffers freed on scope exit unless released, the task priority
// level restored, opened protocols closed with the arguments they were opened with.
#include "base/guards.h"

#include <gtest/gtest.h>

#include "fake_boot_services.h"

namespace {

using Guards = FakeBootServices;

TEST_F(Guards, PoolPtrFreesOnScopeExit) {
  {
    PoolPtr<UINT8> buffer(static_cast<UINT8 *>(AllocatePool(8)));
    // Stops the test if the allocation failed, before the next line writes through the pointer.
    ASSERT_TRUE(buffer);
    buffer[0] = 1;
    EXPECT_EQ(LiveBlocks(), 1u);
  }
  EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(Guards, PoolPtrKeepsNothingAfterRelease) {
  UINT8 *handedOver = nullptr;
  {
    PoolPtr<UINT8> buffer(static_cast<UINT8 *>(AllocatePool(8)));
    // Ownership passes to the caller, and the guard tests as empty from then on.
    handedOver = buffer.Release();
    EXPECT_FALSE(buffer);
  }
  EXPECT_EQ(LiveBlocks(), 1u);
  // The fixture checks the pool at the end of each test, so the released block has to be freed by
  // hand.
  FreePool(handedOver);
}

TEST_F(Guards, PoolPtrResetMoveAndReceive) {
  PoolPtr<UINT32> first(static_cast<UINT32 *>(AllocatePool(4)));
  // Two allocations have been made and one block is left, which shows that Reset frees what it
  // held before taking the new pointer.
  first.Reset(static_cast<UINT32 *>(AllocatePool(4)));  // the first block goes back
  EXPECT_EQ(LiveBlocks(), 1u);

  PoolPtr<UINT32> second(static_cast<UINT32 *>(AllocatePool(4)));
  // The cast to an rvalue reference is what std::move does. The block of first moves over and the
  // one second held is freed, so the count stays at 1.
  second = static_cast<PoolPtr<UINT32> &&>(first);  // second's own block goes back
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(LiveBlocks(), 1u);

  // What a service that returns a pool buffer through an out-parameter does.
  auto service = [](UINT32 **out) { *out = static_cast<UINT32 *>(AllocatePool(4)); };
  // The service overwrites the pointer without looking at it, so Receive has to free the held
  // block before giving out the address. Without that the count would be 2.
  service(second.Receive());
  EXPECT_TRUE(second);
  EXPECT_EQ(LiveBlocks(), 1u);

  // A guard for VOID can be created too. Its block and the one in second are freed when the test
  // body ends.
  PoolPtr<VOID> raw(AllocatePool(2));
  EXPECT_EQ(LiveBlocks(), 2u);
}

TEST_F(Guards, TplGuardRaisesForItsScope) {
  {
    TplGuard notify(TPL_NOTIFY);
    EXPECT_EQ(CurrentTpl(), TPL_NOTIFY);
    {
      // Each guard restores the level it found rather than a fixed one, so leaving the inner scope
      // gives TPL_NOTIFY and leaving the outer one TPL_APPLICATION. This relies on guards ending
      // in reverse order, as nested scopes ensure.
      TplGuard high(TPL_HIGH_LEVEL);
      EXPECT_EQ(CurrentTpl(), TPL_HIGH_LEVEL);
    }
    EXPECT_EQ(CurrentTpl(), TPL_NOTIFY);
  }
  EXPECT_EQ(CurrentTpl(), TPL_APPLICATION);
}

struct Widget {
  int Value;
};
const EFI_GUID WidgetGuid = EFI_GUID_INIT(0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8);
// Made-up handle values: the fakes store and compare them but do not dereference them.
EFI_HANDLE const Controller = reinterpret_cast<EFI_HANDLE>(0x10);
EFI_HANDLE const Agent = reinterpret_cast<EFI_HANDLE>(0x20);

TEST_F(Guards, OpenedProtocolClosesWithTheSameArguments) {
  Widget widget{42};
  AnswerOpenWith(EFI_SUCCESS, &widget);
  {
    OpenedProtocol<Widget> opened;
    // The log has no field for the attributes, so the comparison below covers the handle, GUID,
    // agent and controller.
    ASSERT_EQ(opened.Open(Controller, WidgetGuid, Agent, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER), EFI_SUCCESS);
    EXPECT_EQ(opened->Value, 42);
    EXPECT_TRUE(Closed().empty());
  }
  // An assertion rather than an expectation, because the next line reads element 0.
  ASSERT_EQ(Closed().size(), 1u);
  EXPECT_EQ(Closed()[0], (ProtocolOpening{Controller, WidgetGuid, Agent, Controller}));
}

TEST_F(Guards, OpenedProtocolStaysOpenAfterRelease) {
  Widget widget{1};
  AnswerOpenWith(EFI_SUCCESS, &widget);
  {
    OpenedProtocol<Widget> opened;
    opened.Open(Controller, WidgetGuid, Agent, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
    // Release returns the interface and gives up the duty to close, so the log of closes stays
    // empty after the scope ends.
    EXPECT_EQ(opened.Release(), &widget);
    EXPECT_FALSE(opened.IsOpen());
  }
  EXPECT_TRUE(Closed().empty());
}

TEST_F(Guards, FailedOpenHoldsNothing) {
  Widget widget{1};
  // The fake stores the interface pointer even with this error. The guard must discard it, or its
  // destructor would close an opening it does not own.
  AnswerOpenWith(EFI_ALREADY_STARTED, &widget);  // opened before, by someone else
  {
    OpenedProtocol<Widget> opened;
    EXPECT_EQ(opened.Open(Controller, WidgetGuid, Agent, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_ALREADY_STARTED);
    EXPECT_EQ(opened.Get(), nullptr);
  }
  EXPECT_TRUE(Closed().empty());
}

TEST_F(Guards, ReopeningClosesTheFirstOpen) {
  Widget widget{1};
  AnswerOpenWith(EFI_SUCCESS, &widget);
  EFI_HANDLE otherController = reinterpret_cast<EFI_HANDLE>(0x30);
  OpenedProtocol<Widget> opened;
  opened.Open(Controller, WidgetGuid, Agent, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  // Opening again through the same guard first closes what it holds, with the first handle and not
  // the new one.
  opened.Open(otherController, WidgetGuid, Agent, otherController, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  ASSERT_EQ(Closed().size(), 1u);
  EXPECT_EQ(Closed()[0].Handle, Controller);
  // An explicit close empties the guard, so neither the second Close nor the destructor logs
  // another one.
  opened.Close();
  ASSERT_EQ(Closed().size(), 2u);
  EXPECT_EQ(Closed()[1].Handle, otherController);
  opened.Close();  // closing twice closes once
  EXPECT_EQ(Closed().size(), 2u);
}

}  // namespace
