// Label updates and form-set scans over the hosted HII database, with package lists
// written out by hand.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/pool.h"
#include "forms/form_sets.h"
#include "forms_fixture.h"
#include "efi_test/ifr_bytes.h"

namespace {

using namespace ifr;

// Publishes handmade package lists in the hosted HII database, runs the form helpers on them and
// compares the results with bytes built by the ifr functions. For label updates a test publishes a
// list, makes a start buffer and sometimes an end buffer, each led by a label, calls the update
// and exports the list again. The opcode buffers belong to the fixture, which frees them at
// teardown. The remaining tests scan lists for form sets, collect the handles and look up the
// device path text of a list.
constexpr EFI_GUID kListGuid = EFI_GUID_INIT(0x7a1e3c55, 0x0d2b, 0x4c8e, 0x91, 0x4f, 0x3e, 0x6a, 0x2d, 0x85, 0xb0, 0x17);
constexpr EFI_GUID kSetGuid = EFI_GUID_INIT(0x1c9f4e20, 0x6b3a, 0x47d1, 0x8e, 0x25, 0x90, 0x4b, 0x7c, 0x13, 0xa6, 0x58);
constexpr EFI_GUID kOtherSet = EFI_GUID_INIT(0x2d0a5f31, 0x7c4b, 0x48e2, 0x9f, 0x36, 0xa1, 0x5c, 0x8d, 0x24, 0xb7, 0x69);
constexpr EFI_GUID kPlatformSetupClass =
    EFI_GUID_INIT(0x93039971, 0x8545, 0x4b04, 0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e);
constexpr EFI_GUID kSomeClass = EFI_GUID_INIT(0x3e1b6a42, 0x8d5c, 0x49f3, 0xa0, 0x47, 0xb2, 0x6d, 0x9e, 0x35, 0xc8, 0x7a);

class FormUpdateTest : public FormsTest {
 protected:
  // Registers the list with no driver handle. A failure is recorded but does not stop the test,
  // which then goes on with a null handle.
  EFI_HII_HANDLE Publish(const Bytes &list) {
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()),
                                           nullptr, &handle),
              EFI_SUCCESS);
    return handle;
  }
  // Asks twice: a size of 0 must be refused as too small and yields the needed size, then the
  // second call fills a vector of that size.
  Bytes Export(EFI_HII_HANDLE handle) {
    UINTN size = 0;
    EXPECT_EQ(gHiiDatabase->ExportPackageLists(gHiiDatabase, handle, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    Bytes bytes(size);
    EXPECT_EQ(gHiiDatabase->ExportPackageLists(gHiiDatabase, handle, &size,
                                               reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data())),
              EFI_SUCCESS);
    return bytes;
  }
  // An opcode buffer holding the given opcodes.
  OpcodeBuffer *Buffer(std::initializer_list<Bytes> opcodes) {
    OpcodeBuffer *buf = NewOpcodeBuffer();
    for (const Bytes &op : opcodes) {
      // The returned pointer is the start of the newly reserved space, so each opcode lands
      // directly behind the previous one.
      UINT8 *at = ReserveOpcodeSpace(buf, op.size());
      std::copy(op.begin(), op.end(), at);
    }
    // Recorded here so that teardown frees the buffer even when a failed ASSERT leaves the test
    // early.
    buffers_.push_back(buf);
    return buf;
  }
  void TearDown() override {
    // The buffers go before the base teardown clears the HII globals and the store.
    for (OpcodeBuffer *buf : buffers_) FreeOpcodeBuffer(buf);
    FormsTest::TearDown();
  }

  // Form 1 has its text between labels 0x1000 and 0xFFFF; form 2 has label 0x1000 too.
  Bytes Forms(const Bytes &form_one_content) {
    // The form set and both forms open a scope, so three End opcodes are needed: one closes each
    // form and the last closes the form set.
    return FormsPackage(Join({FormSet(kSetGuid, 1, 2, {kPlatformSetupClass}), Form(1, 1), Label(0x1000),
                              form_one_content, Label(0xffff), End(), Form(2, 1), Label(0x1000), Text(2, 2, 0), End(),
                              End()}));
  }

  std::vector<OpcodeBuffer *> buffers_;
};

TEST_F(FormUpdateTest, ReplacesTheOpcodesBetweenTheLabels) {
  EFI_HII_HANDLE handle = Publish(PackageList(kListGuid, {Forms(Text(2, 2, 0))}));
  // The first opcode is the label to search for; the opcodes after it are the new content. The
  // label itself is not inserted a second time, as the expected list shows.
  OpcodeBuffer *start = Buffer({Label(0x1000), Subtitle(5), Subtitle(6)});
  OpcodeBuffer *end = Buffer({Label(0xffff)});
  ASSERT_EQ(UpdateFormBetweenLabels(handle, &kSetGuid, 1, start, end), EFI_SUCCESS);
  // The list's own header length follows the new content.
  EXPECT_EQ(Export(handle), PackageList(kListGuid, {Forms(Join({Subtitle(5), Subtitle(6)}))}));
}

TEST_F(FormUpdateTest, WithoutAnEndLabelInsertsAfterTheStartLabel) {
  EFI_HII_HANDLE handle = Publish(PackageList(kListGuid, {Forms(Text(2, 2, 0))}));
  OpcodeBuffer *start = Buffer({Label(0x1000), Subtitle(5)});
  // With a null form set GUID the form is found by its id alone. Without an end label nothing is
  // removed, so the old text stays behind the new subtitle.
  ASSERT_EQ(UpdateFormBetweenLabels(handle, nullptr, 1, start, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Export(handle), PackageList(kListGuid, {Forms(Join({Subtitle(5), Text(2, 2, 0)}))}));
}

TEST_F(FormUpdateTest, OnlyTheNamedFormChanges) {
  EFI_HII_HANDLE handle = Publish(PackageList(kListGuid, {Forms(Text(2, 2, 0))}));
  OpcodeBuffer *start = Buffer({Label(0x1000), Subtitle(5)});
  // Form 1 comes first and carries the same label 0x1000, so an update that ignored the form id
  // would change the wrong place.
  ASSERT_EQ(UpdateFormBetweenLabels(handle, &kSetGuid, 2, start, nullptr), EFI_SUCCESS);
  const Bytes expected = FormsPackage(Join({FormSet(kSetGuid, 1, 2, {kPlatformSetupClass}), Form(1, 1), Label(0x1000),
                                            Text(2, 2, 0), Label(0xffff), End(), Form(2, 1), Label(0x1000),
                                            Subtitle(5), Text(2, 2, 0), End(), End()}));
  EXPECT_EQ(Export(handle), PackageList(kListGuid, {expected}));
}

struct NotFoundCase {
  const char *name;
  Bytes forms;
};

// Each list spoils one step of the search for form set kSetGuid, form 1 and labels 0x1000 and
// 0xffff. In ShortFormSet the length of 39 is 23 fixed bytes plus 16 for one class, while a count
// of 2 would need 55.
const NotFoundCase kNotFound[] = {
    {"OtherFormSet", FormsPackage(Join({FormSet(kOtherSet, 1, 2, {}), Form(1, 1), Label(0x1000), Label(0xffff),
                                        End(), End()}))},
    {"OtherForm", FormsPackage(Join({FormSet(kSetGuid, 1, 2, {}), Form(3, 1), Label(0x1000), Label(0xffff), End(),
                                     End()}))},
    {"NoEndLabel", FormsPackage(Join({FormSet(kSetGuid, 1, 2, {}), Form(1, 1), Label(0x1000), End(), End()}))},
    // An opcode of length 0 ends the walk before the labels.
    {"ZeroLengthOpcode", FormsPackage(Join({FormSet(kSetGuid, 1, 2, {}), Form(1, 1), {0x03, 0x00, 0, 0, 0, 0},
                                            Label(0x1000), Label(0xffff), End(), End()}))},
    // The form set announces two class GUIDs but carries one.
    {"ShortFormSet", FormsPackage(Join({{0x0e, 0x80 | 39}, Guid(kSetGuid), U16(1), U16(2), {0x02}, Guid(kSomeClass),
                                        Form(1, 1), Label(0x1000), Label(0xffff), End(), End()}))},
};

class FormUpdateNotFoundTest : public FormUpdateTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(FormUpdateNotFoundTest, LeavesTheListAsItWas) {
  const Bytes list = PackageList(kListGuid, {GetParam().forms});
  EFI_HII_HANDLE handle = Publish(list);
  OpcodeBuffer *start = Buffer({Label(0x1000), Subtitle(5)});
  OpcodeBuffer *end = Buffer({Label(0xffff)});
  EXPECT_EQ(UpdateFormBetweenLabels(handle, &kSetGuid, 1, start, end), EFI_NOT_FOUND);
  // The export must equal the published bytes, so a failed search may not leave a partial change,
  // such as the subtitle inserted before the end label was looked for.
  EXPECT_EQ(Export(handle), list);
}

INSTANTIATE_TEST_SUITE_P(Table, FormUpdateNotFoundTest, ::testing::ValuesIn(kNotFound),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FormUpdateTest, StartBufferWithoutAWholeOpcodeIsRefused) {
  EFI_HII_HANDLE handle = Publish(PackageList(kListGuid, {Forms(Text(2, 2, 0))}));
  // Two bytes with a length field of 0 do not form an opcode, so there is no label to search for.
  OpcodeBuffer *start = Buffer({{0x5f, 0x00}});
  EXPECT_EQ(UpdateFormBetweenLabels(handle, &kSetGuid, 1, start, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(FormUpdateTest, ExportsTheFirstFormSetOfEachFormsPackage) {
  const Bytes first = FormSet(kSetGuid, 1, 2, {kPlatformSetupClass});
  const Bytes second = FormSet(kOtherSet, 3, 4, {});
  // The first package holds two form sets and the second package one, so the export shows that the
  // scan moves on to the next package after the first form set it finds.
  EFI_HII_HANDLE handle = Publish(PackageList(
      kListGuid, {FormsPackage(Join({first, End(), second, End()})), FormsPackage(Join({second, End()}))}));
  UINT8 *opcodes = nullptr;
  UINTN size = 0;
  ASSERT_EQ(ExportFormSetOpcodes(handle, &opcodes, &size), EFI_SUCCESS);
  // The form set opcodes stand back to back, classes included but without their End opcodes.
  EXPECT_EQ(Bytes(opcodes, opcodes + size), Join({first, second}));
  FreePool(opcodes);
}

TEST_F(FormUpdateTest, ListWithoutFormsHasNoFormSets) {
  EFI_HII_HANDLE handle = Publish(PackageList(kListGuid, {}));
  UINT8 *opcodes = nullptr;
  UINTN size = 0;
  EXPECT_EQ(ExportFormSetOpcodes(handle, &opcodes, &size), EFI_NOT_FOUND);
  // On failure the output pointer is still null, so there is nothing to free.
  EXPECT_EQ(opcodes, nullptr);
}

TEST_F(FormUpdateTest, FindsAFormSetByItsSecondClass) {
  // The wanted class is second in its form set, and that form set is in the second package, so
  // both the class loop and the package loop must go past their first entry.
  EFI_HII_HANDLE handle = Publish(PackageList(
      kListGuid, {FormsPackage(Join({FormSet(kOtherSet, 7, 8, {kSomeClass}), End()})),
                  FormsPackage(Join({FormSet(kSetGuid, 3, 4, {kSomeClass, kPlatformSetupClass}), End()}))}));
  EFI_STRING_ID title = 0, help = 0;
  EFI_GUID guid{};
  ASSERT_TRUE(FindFormSetByClass(handle, &kPlatformSetupClass, &title, &help, &guid));
  EXPECT_EQ(title, 3);
  EXPECT_EQ(help, 4);
  EXPECT_EQ(guid, kSetGuid);
  // Both form sets carry this class; the one in the earlier package wins.
  ASSERT_TRUE(FindFormSetByClass(handle, &kSomeClass, &title, &help, &guid));
  EXPECT_EQ(guid, kOtherSet);
  // The GUID of the package list itself is not a class of any form set here, so the search fails.
  EXPECT_FALSE(FindFormSetByClass(handle, &kListGuid, &title, &help, &guid));
}

TEST_F(FormUpdateTest, ListsEveryPackageListEndedByNull) {
  EFI_HII_HANDLE first = Publish(PackageList(kListGuid, {Forms(Text(2, 2, 0))}));
  EFI_HII_HANDLE second = Publish(PackageList(kSetGuid, {Forms(Text(2, 2, 0))}));
  EFI_HII_HANDLE *handles = ListHiiHandles();
  ASSERT_NE(handles, nullptr);
  // Handles come in the order of publication. The null after the last one is the only sign of the
  // end, since no count is returned.
  EXPECT_EQ(handles[0], first);
  EXPECT_EQ(handles[1], second);
  EXPECT_EQ(handles[2], nullptr);
  FreePool(handles);
}

TEST_F(FormUpdateTest, DevicePathTextOfTheDriverHandle) {
  static const UINT8 path[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1f, 0x7f, 0xff, 0x04, 0x00};
  EFI_HANDLE driver = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&driver, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                          const_cast<UINT8 *>(path)),
            EFI_SUCCESS);
  const Bytes list = PackageList(kListGuid, {});
  EFI_HII_HANDLE handle = nullptr;
  // The driver handle passed here ties the list to the device path; the text is later found from
  // the list's handle alone.
  ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()),
                                         driver, &handle),
            EFI_SUCCESS);
  CHAR16 *text = GetPackageListDevicePathText(handle);
  ASSERT_NE(text, nullptr);
  // The node stores function 2 before device 0x1F, while the text names the device first.
  EXPECT_EQ(std::u16string(text), u"Pci(0x1F,0x2)");
  FreePool(text);
  // A list published without a driver handle has no device path to show, so the result is null.
  EXPECT_EQ(GetPackageListDevicePathText(Publish(PackageList(kSetGuid, {}))), nullptr);
}

}  // namespace
