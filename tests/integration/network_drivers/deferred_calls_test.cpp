// The deferred-procedure-call service: queuing, dispatch order and levels.
#include <string>

#include "network_drivers_machine.h"

namespace nettest {
namespace {

// Queues procedures at several task priority levels and checks when DispatchDpc runs them, in what
// order and at which level. Each queued Call is the context of Record, which adds the call's
// letter to the shared order string and notes the level it ran at, so a test can read a whole
// dispatch as text. A call may also queue one more from inside the dispatch.
struct Trace {
  EFI_BOOT_SERVICES *bs;
  std::string order;
  EFI_DPC_PROTOCOL *dpc;
};
// The service is given a pointer to this, so it must stay in place until the dispatch has run it.
struct Call {
  Trace *trace;
  char name;
  EFI_TPL level_seen;
  bool queue_more;
};

VOID EFIAPI Record(VOID *context) {
  auto *call = static_cast<Call *>(context);
  // Raising returns the level held before, which is how the current one is read. The highest level
  // is used because a raise may never go below the current level.
  EFI_TPL level = call->trace->bs->RaiseTPL(TPL_HIGH_LEVEL);
  call->trace->bs->RestoreTPL(level);
  call->level_seen = level;
  call->trace->order += call->name;
  if (call->queue_more) {
    // Static because it runs after this function has returned. It queues nothing further, so the
    // chain ends at 'z'.
    static Call later;
    later = {call->trace, 'z', 0, false};
    call->trace->dpc->QueueDpc(call->trace->dpc, TPL_CALLBACK, Record, &later);
  }
}

class DeferredCallsTest : public NetworkDriversMachine {
 protected:
  void SetUp() override {
    NetworkDriversMachine::SetUp();
    Boot();
    ASSERT_EQ(bs()->LocateProtocol(const_cast<EFI_GUID *>(&gEfiDpcProtocolGuid), nullptr,
                                   reinterpret_cast<VOID **>(&dpc_)),
              EFI_SUCCESS);
    // Copies dpc_, so it has to come after the protocol is located.
    trace_ = {bs(), "", dpc_};
  }
  EFI_DPC_PROTOCOL *dpc_ = nullptr;
  Trace trace_;
};

TEST_F(DeferredCallsTest, DispatchRunsHighestLevelFirstEachAtItsLevel) {
  Call a{&trace_, 'a', 0, false}, b{&trace_, 'b', 0, false}, c{&trace_, 'c', 0, false}, d{&trace_, 'd', 0, false};
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_CALLBACK, Record, &a), EFI_SUCCESS);
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_NOTIFY, Record, &b), EFI_SUCCESS);
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_CALLBACK, Record, &c), EFI_SUCCESS);
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_APPLICATION, Record, &d), EFI_SUCCESS);
  EXPECT_EQ(trace_.order, "");  // queuing runs nothing
  ASSERT_EQ(dpc_->DispatchDpc(dpc_), EFI_SUCCESS);
  // The notify call b goes first, then a and c at callback level in the order queued, then d at
  // application level.
  EXPECT_EQ(trace_.order, "bacd");
  EXPECT_EQ(a.level_seen, TPL_CALLBACK);
  EXPECT_EQ(b.level_seen, TPL_NOTIFY);
  EXPECT_EQ(d.level_seen, TPL_APPLICATION);
  EXPECT_EQ(dpc_->DispatchDpc(dpc_), EFI_NOT_FOUND);
}

TEST_F(DeferredCallsTest, DispatchAtARaisedLevelLeavesLowerCalls) {
  Call low{&trace_, 'l', 0, false}, high{&trace_, 'h', 0, false};
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_APPLICATION, Record, &low), EFI_SUCCESS);
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_NOTIFY, Record, &high), EFI_SUCCESS);
  EFI_TPL old = bs()->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(dpc_->DispatchDpc(dpc_), EFI_SUCCESS);
  EXPECT_EQ(trace_.order, "h");
  // The application call is still queued, but calls below the current level do not count as found;
  // it runs once the level is restored.
  EXPECT_EQ(dpc_->DispatchDpc(dpc_), EFI_NOT_FOUND);
  bs()->RestoreTPL(old);
  EXPECT_EQ(dpc_->DispatchDpc(dpc_), EFI_SUCCESS);
  EXPECT_EQ(trace_.order, "hl");
}

TEST_F(DeferredCallsTest, CallsQueuedWhileDispatchingRunInTheSameDispatch) {
  Call first{&trace_, 'a', 0, true};
  ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_CALLBACK, Record, &first), EFI_SUCCESS);
  ASSERT_EQ(dpc_->DispatchDpc(dpc_), EFI_SUCCESS);
  EXPECT_EQ(trace_.order, "az");
}

TEST_F(DeferredCallsTest, ManyCallsAreQueuedAndRunInOrder) {
  // Sized in full before queuing, since growing the vector would move calls whose addresses are
  // already queued.
  std::vector<Call> calls(200, Call{&trace_, 'x', 0, false});
  for (Call &call : calls) ASSERT_EQ(dpc_->QueueDpc(dpc_, TPL_CALLBACK, Record, &call), EFI_SUCCESS);
  ASSERT_EQ(dpc_->DispatchDpc(dpc_), EFI_SUCCESS);
  EXPECT_EQ(trace_.order, std::string(200, 'x'));
}

TEST_F(DeferredCallsTest, BadArgumentsAreRefused) {
  Call a{&trace_, 'a', 0, false};
  EXPECT_EQ(dpc_->QueueDpc(dpc_, TPL_CALLBACK, nullptr, &a), EFI_INVALID_PARAMETER);
  // One below the lowest level and, next, one above the highest: the valid range is 4 to 31.
  EXPECT_EQ(dpc_->QueueDpc(dpc_, TPL_APPLICATION - 1, Record, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(dpc_->QueueDpc(dpc_, TPL_HIGH_LEVEL + 1, Record, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(dpc_->QueueDpc(nullptr, TPL_CALLBACK, Record, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(dpc_->DispatchDpc(nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace nettest
