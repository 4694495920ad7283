// The browser's copies of a form set's variable stores: read from the driver (buffer
// and name/value stores, through its Config Access) or from the variable (EFI variable
// stores), changed by the questions, written back on save.
#pragma once
#include "efi/protocol/hii_config_routing.h"
#include "form_model.h"

namespace browser {

// Reads every store. A store that cannot be read is kept zeroed: its questions show
// zeros and saving writes it whole.
EFI_STATUS LoadStores(FormSet &Set);

VarStore *FindStore(FormSet &Set, EFI_VARSTORE_ID Id);
// The store of that GUID and name (NULL GUID: the first buffer store).
VarStore *FindStoreByName(FormSet &Set, const EFI_GUID *Guid, const CHAR16 *Name);

// The question's bytes in its store's edit copy, or NULL when the question has no store
// or its bytes do not lie inside the store.
UINT8 *QuestionBytes(FormSet &Set, const Statement &Question);

// Numeric value of a question (check box, one-of, numeric, date and time as their
// stored bytes); FALSE when it has none.
bool ReadQuestion(FormSet &Set, const Statement &Question, UINT64 *Value);
bool WriteQuestion(FormSet &Set, Statement &Question, UINT64 Value);

// Whether any store (or store-less question value) differs from what was read.
bool IsDirty(FormSet &Set);
EFI_STATUS SaveStores(FormSet &Set);
VOID DiscardStores(FormSet &Set);

// "GUID=..&NAME=..&PATH=.." for a store of the set, a new pool string.
CHAR16 *StoreHeader(FormSet &Set, const VarStore &Store);

// The Config Routing service, located on first use; NULL when the platform has none.
EFI_HII_CONFIG_ROUTING_PROTOCOL *ConfigRoutingService();

}  // namespace browser
