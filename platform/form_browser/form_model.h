// A form set as the browser holds it: what the IFR reader found in one form set of a
// forms package, with the edit copies of its variable stores.
#pragma once
#include "efi/hii_ifr.h"
#include "efi/protocol/hii_config_access.h"
#include "pool_array.h"

namespace browser {

// A condition that governs statements: the expression's opcode bytes inside the package.
enum class ConditionKind : UINT8 { kSuppress, kGrayOut, kDisable };
struct Condition {
  ConditionKind Kind;
  const UINT8 *Expression;
  UINTN Size;
};

struct Option {
  EFI_STRING_ID Text;
  UINT8 Flags;
  UINT8 Type;
  UINT64 Value;
  // Conditions of the option itself (suppress-if around it), indices into conditions.
  UINT16 FirstCondition;
  UINT8 ConditionCount;
};

struct DefaultValue {
  EFI_DEFAULT_ID DefaultId;
  UINT64 Value;
};

enum class StoreKind : UINT8 { kBuffer, kEfiVariable, kNameValue };

struct VarStore {
  EFI_VARSTORE_ID Id;
  StoreKind Kind;
  EFI_GUID Guid;
  CHAR16 Name[64];
  UINT16 Size;
  UINT32 Attributes;
  UINT8 *Edit;   // the browser's copy (pool), Size bytes; name/value: 8 bytes a name
  UINT8 *Saved;  // as last read or written
  bool Loaded;
};

constexpr UINTN kMaxNestedConditions = 8;

struct Statement {
  UINT8 OpCode;
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
  EFI_STRING_ID TextTwo;
  // Questions
  bool IsQuestion;
  EFI_QUESTION_ID QuestionId;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 VarOffset;  // buffer stores; the name's string id for name/value stores
  UINT8 QuestionFlags;
  UINT8 Flags;         // the opcode's own flags
  UINT16 Width;        // bytes the value takes in its store
  UINT64 Minimum, Maximum, Step;
  UINT16 MinSize, MaxSize;  // string and password (characters)
  UINT8 MaxContainers;      // ordered list
  // References
  EFI_FORM_ID RefFormId;
  EFI_QUESTION_ID RefQuestionId;
  EFI_GUID RefFormSet;
  bool RefToFormSet;
  EFI_STRING_ID RefDevicePath;
  // Options of one-of and ordered-list questions
  UINTN FirstOption;
  UINTN OptionCount;
  UINTN FirstDefault;
  UINTN DefaultCount;
  // Enclosing conditions
  UINT16 Conditions[kMaxNestedConditions];
  UINT8 ConditionCount;
  // A question without a store keeps its value here (date, time and values of
  // callback-only questions).
  UINT64 OwnValue;
  UINT64 SavedValue;  // OwnValue as last read or written (name/value stores)
  EFI_STRING_ID StringValue;  // string questions without a store
};

// A banner line of a form (form-extension GUID opcode, extension 1): a text on one of
// the first lines under the title, on the left, centred or on the right.
constexpr UINTN kMaxBanners = 16;
constexpr UINT16 kMaxBannerLine = 8;
struct Banner {
  EFI_STRING_ID Title;
  UINT16 Line;       // 1-based
  UINT8 Alignment;   // 0 left, 1 centre, 2 right
};

struct Form {
  EFI_FORM_ID Id;
  EFI_STRING_ID Title;
  UINTN FirstStatement;
  UINTN StatementCount;
  Banner Banners[kMaxBanners];
  UINTN BannerCount;
  UINT16 BannerLines;  // the highest line a banner takes
};

struct DefaultStore {
  EFI_DEFAULT_ID Id;
  EFI_STRING_ID Name;
};

struct FormSet {
  EFI_HII_HANDLE Hii;
  EFI_HANDLE DriverHandle;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access;
  EFI_GUID Guid;
  EFI_STRING_ID Title;
  EFI_STRING_ID Help;
  PoolArray<Form> Forms;
  PoolArray<Statement> Statements;
  PoolArray<Option> Options;
  PoolArray<DefaultValue> Defaults;
  PoolArray<Condition> Conditions;
  PoolArray<VarStore> Stores;
  PoolArray<DefaultStore> DefaultStores;
  UINT8 *Package;  // a pool copy of the forms package the conditions point into
};

}  // namespace browser
