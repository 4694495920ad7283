// Events and the TPL: notification order, event groups, CheckEvent and WaitForEvent rules.
#include "core_test.h"

namespace core_test {
namespace {

// This GUID has to equal the group that EVT_SIGNAL_EXIT_BOOT_SERVICES events join. One test
// signals the group by GUID and expects an event made from the type alone to run.
constexpr EFI_GUID kExitBootServicesGroup =
    EFI_GUID_INIT(0x27abf055, 0xb1b8, 0x4c26, 0x80, 0x48, 0x74, 0x8f, 0x37, 0xba, 0xa2, 0xdf);
constexpr EFI_GUID kTestGroup =
    EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x20);

// What each notification saw: its name and the TPL it ran at.
struct Seen {
  std::string name;
  EFI_TPL tpl;
  bool operator==(const Seen &) const = default;
};
// Kept at namespace scope because Record is a plain function that gets no fixture pointer. The
// fixture empties it before each test. Entries are appended as notifications run, so comparing
// whole vectors checks the order and the number of runs together.
std::vector<Seen> gSeen;

// The event holds only a pointer to its Note, so a Note has to live for as long as its event may
// still be notified.
struct Note {
  std::string name;
};

VOID EFIAPI Record(EFI_EVENT, VOID *context) {
  // RaiseTPL returns the previous level, so a raise to the top followed at once by a restore reads
  // the current TPL. The top level is the one target that is valid from wherever the notification
  // runs.
  EFI_TPL tpl = BS()->RaiseTPL(TPL_HIGH_LEVEL);
  BS()->RestoreTPL(tpl);
  gSeen.push_back(Seen{static_cast<Note *>(context)->name, tpl});
}

class EventTest : public CoreTest {
 protected:
  void SetUp() override { gSeen.clear(); }
  // A null group makes an ordinary event. The check is EXPECT because ASSERT cannot be used in a
  // function that returns a value; if creation fails, the caller gets whatever is in event, which
  // starts as null.
  EFI_EVENT Make(Note *note, EFI_TPL tpl, UINT32 type = EVT_NOTIFY_SIGNAL, const EFI_GUID *group = nullptr) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs->CreateEventEx(type, tpl, Record, note, group, &event), EFI_SUCCESS);
    return event;
  }
};

TEST_F(EventTest, NotificationsRunHighestTplFirstWhenTheLevelDrops) {
  Note a{"callback a"}, b{"notify b"}, c{"callback c"}, d{"notify d"};
  // The two levels alternate, so the expected result matches neither creation order nor plain
  // signalling order.
  EFI_EVENT events[] = {Make(&a, TPL_CALLBACK), Make(&b, TPL_NOTIFY), Make(&c, TPL_CALLBACK), Make(&d, TPL_NOTIFY)};
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(old, TPL_APPLICATION);
  for (EFI_EVENT event : events) ASSERT_EQ(bs->SignalEvent(event), EFI_SUCCESS);
  EXPECT_TRUE(gSeen.empty());
  // The drop from TPL_HIGH_LEVEL releases all four. Both TPL_NOTIFY events go first, then both
  // TPL_CALLBACK events, and within one level they keep the order in which they were signalled: b,
  // d, a, c.
  bs->RestoreTPL(old);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"notify b", TPL_NOTIFY},
                                      {"notify d", TPL_NOTIFY},
                                      {"callback a", TPL_CALLBACK},
                                      {"callback c", TPL_CALLBACK}}));
}

TEST_F(EventTest, ANotificationWaitsUntilTheLevelIsBelowItsOwn) {
  Note a{"callback"}, b{"notify"};
  EFI_EVENT callback = Make(&a, TPL_CALLBACK), notify = Make(&b, TPL_NOTIFY);
  EFI_TPL application = bs->RaiseTPL(TPL_CALLBACK);
  EFI_TPL at_callback = bs->RaiseTPL(TPL_NOTIFY);
  bs->SignalEvent(callback);
  // The current level equals this event's own level, and equal is not low enough: the notification
  // has to stay queued.
  bs->SignalEvent(notify);
  EXPECT_TRUE(gSeen.empty());
  // At TPL_CALLBACK only the TPL_NOTIFY event is above the current level. The callback event
  // becomes due with the second restore, to TPL_APPLICATION.
  bs->RestoreTPL(at_callback);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"notify", TPL_NOTIFY}}));
  bs->RestoreTPL(application);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"notify", TPL_NOTIFY}, {"callback", TPL_CALLBACK}}));
}

TEST_F(EventTest, SignalAtApplicationLevelNotifiesAtOnceAndOnlyOnce) {
  Note a{"a"};
  EFI_EVENT event = Make(&a, TPL_CALLBACK);
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->SignalEvent(event);
  bs->SignalEvent(event);  // still pending: queued once
  bs->RestoreTPL(old);
  // The queued notification has already run, so the event is no longer pending and this signal
  // counts again: three signals give two entries.
  bs->SignalEvent(event);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"a", TPL_CALLBACK}, {"a", TPL_CALLBACK}}));
}

TEST_F(EventTest, ClosingAPendingEventDropsItsNotification) {
  Note a{"a"};
  EFI_EVENT event = Make(&a, TPL_CALLBACK);
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  bs->SignalEvent(event);
  // The event is closed while its notification is queued. If the queue kept the entry, the restore
  // below would run Record for a closed event.
  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  bs->RestoreTPL(old);
  EXPECT_TRUE(gSeen.empty());
  EXPECT_EQ(bs->SignalEvent(event), EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, SignallingOneMemberSignalsTheWholeGroup) {
  Note a{"a"}, b{"b"}, outsider{"outsider"};
  EFI_EVENT first = Make(&a, TPL_CALLBACK, EVT_NOTIFY_SIGNAL, &kTestGroup);
  Make(&b, TPL_NOTIFY, EVT_NOTIFY_SIGNAL, &kTestGroup);
  Make(&outsider, TPL_CALLBACK);
  // The signal comes at application level, yet b is expected before a. That needs the whole group
  // queued before anything is dispatched; running a as soon as it was signalled would put it
  // first.
  bs->SignalEvent(first);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"b", TPL_NOTIFY}, {"a", TPL_CALLBACK}}));
  gSeen.clear();
  // Signalling by GUID needs no member event. A count of 2 means both members ran again and the
  // outsider did not.
  core.SignalEventGroup(kTestGroup);
  EXPECT_EQ(gSeen.size(), 2u);
}

TEST_F(EventTest, ExitBootServicesTypeJoinsItsGroup) {
  Note a{"exit"}, b{"exit by guid"};
  Make(&a, TPL_CALLBACK, EVT_SIGNAL_EXIT_BOOT_SERVICES);
  // This event names the group itself, while the one above gets in through its type. With equal
  // levels they are expected in creation order.
  Make(&b, TPL_CALLBACK, EVT_NOTIFY_SIGNAL, &kExitBootServicesGroup);
  core.SignalEventGroup(kExitBootServicesGroup);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"exit", TPL_CALLBACK}, {"exit by guid", TPL_CALLBACK}}));
}

struct BadEvent {
  const char *name;
  UINT32 type;
  EFI_TPL tpl;
  bool with_function;
  bool with_group;
};

// The type bits, the TPL, the function and the group are judged together. The unknown bit 0x1 is
// also part of EVT_SIGNAL_EXIT_BOOT_SERVICES (0x201), but it is not valid alone. In the last row
// the type already implies a group, so naming another is refused.
const BadEvent kBadEvents[] = {
    {"wait_and_signal", EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, false},
    {"signal_without_function", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, false},
    {"wait_without_function", EVT_NOTIFY_WAIT, TPL_CALLBACK, false, false},
    {"notify_at_application_level", EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, false},
    {"notify_at_high_level", EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, true, false},
    {"unknown_type_bit", 0x00000001, TPL_CALLBACK, false, false},
    {"exit_boot_services_with_a_group", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, true, true},
};

class CreateEventParameters : public EventTest, public ::testing::WithParamInterface<BadEvent> {};

TEST_P(CreateEventParameters, AreRefused) {
  const BadEvent &row = GetParam();
  EFI_EVENT event = nullptr;
  Note note{"x"};
  EXPECT_EQ(bs->CreateEventEx(row.type, row.tpl, row.with_function ? Record : nullptr, &note,
                              row.with_group ? &kTestGroup : nullptr, &event),
            EFI_INVALID_PARAMETER);
  // Type 0 with no function is a valid event, as CheckEventClearsTheSignal shows, so the null
  // output pointer alone causes this refusal.
  EXPECT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, CreateEventParameters, ::testing::ValuesIn(kBadEvents),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EventTest, CheckEventClearsTheSignal) {
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(plain), EFI_NOT_READY);
  bs->SignalEvent(plain);
  EXPECT_EQ(bs->CheckEvent(plain), EFI_SUCCESS);
  // The successful check above used up the signal, so the same event is not ready again until it
  // is signalled once more.
  EXPECT_EQ(bs->CheckEvent(plain), EFI_NOT_READY);
  Note a{"a"};
  // An EVT_NOTIFY_SIGNAL event spends its signal on its function, so there is no state to poll and
  // the check is refused.
  EXPECT_EQ(bs->CheckEvent(Make(&a, TPL_CALLBACK)), EFI_INVALID_PARAMETER);
}

// A wait event's function runs when someone checks it; here it signals from the second
// look on.
VOID EFIAPI SignalOnSecondLook(EFI_EVENT event, VOID *context) {
  int *looks = static_cast<int *>(context);
  // The first look makes the count 1 and leaves the event unsignalled. The second makes it 2 and
  // signals, and the same CheckEvent call must notice that.
  if (++*looks >= 2) BS()->SignalEvent(event);
}

TEST_F(EventTest, CheckEventRunsAWaitEventsFunction) {
  int looks = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalOnSecondLook, &looks, &event), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(event), EFI_NOT_READY);
  EXPECT_EQ(bs->CheckEvent(event), EFI_SUCCESS);
  EXPECT_EQ(looks, 2);
  // 9 is no valid index for one event, so reading 0 afterwards proves that WaitForEvent wrote it.
  UINTN index = 9;
  EXPECT_EQ(bs->WaitForEvent(1, &event, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  // The last CheckEvent cleared the signal, so the wait had to run the function once more, and
  // that look signalled at once.
  EXPECT_EQ(looks, 3);
}

TEST_F(EventTest, WaitForEventRules) {
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  UINTN index = 0;
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  // Waiting is allowed only at TPL_APPLICATION. Even one level higher is refused before the
  // event's state matters.
  EXPECT_EQ(bs->WaitForEvent(1, &plain, &index), EFI_UNSUPPORTED);
  bs->RestoreTPL(old);

  Note a{"a"};
  EFI_EVENT events[2] = {plain, Make(&a, TPL_CALLBACK)};
  EXPECT_EQ(bs->WaitForEvent(2, events, &index), EFI_INVALID_PARAMETER);
  // On this error the index names the event that cannot be waited on. The unsignalled event at 0
  // is passed over and the one at 1 is reported.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(bs->WaitForEvent(0, events, &index), EFI_INVALID_PARAMETER);

  bs->SignalEvent(plain);
  // The bad event is still at position 1, but the array is examined in order and the ready event
  // at 0 ends the wait first.
  EXPECT_EQ(bs->WaitForEvent(2, events, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
}

TEST_F(EventTest, WaitingPollsTheDevicesUntilOneSignals) {
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  int polls = 0;
  // The hook captures polls and plain by reference, so it has to be removed before they go out of
  // scope.
  int id = core.AddPollHook([&] {
    if (++polls == 3) BS()->SignalEvent(plain);
  });
  UINTN index = 9;
  // Nothing else signals the event, so the wait itself must run the hook. Polls 1 and 2 leave it
  // waiting and poll 3 ends it, with no further poll.
  EXPECT_EQ(bs->WaitForEvent(1, &plain, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(polls, 3);
  core.RemovePollHook(id);
  // The wait consumed the signal, and with the hook removed this check leaves the count at 3.
  EXPECT_EQ(bs->CheckEvent(plain), EFI_NOT_READY);
  EXPECT_EQ(polls, 3);
}

}  // namespace
}  // namespace core_test
