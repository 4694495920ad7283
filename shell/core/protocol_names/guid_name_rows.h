// The built-in row sets of the protocol names (protocol_name_table.cpp), each ended by a
// row whose GUID is null.
#pragma once
#include "shell/protocol_names.h"

constexpr UINTN HostGuidNameRowCount = 3;
constexpr UINTN MainGuidNameRowCount = 296;
static_assert(HostGuidNameRowCount + MainGuidNameRowCount == BuiltinGuidNameCount);

extern const GuidNameRow HostGuidNameRows[];
extern const GuidNameRow MainGuidNameRows[];
