// The driver-model command set as the shell registers it.
#include "DriverCommandStrings.h"
#include "driver_command.h"
#include "shell/command_set.h"

// Ties the eleven driver-model command names to their entry functions and help tokens, and bundles
// that table with the string package and the address of the HII handle they share.
EFI_HII_HANDLE gDriverHiiHandle;

namespace {

// A row pairs the typed name with the function to run and its help text, so a new command needs a
// row here.
const CommandSetCommand DriverCommands[] = {
    {u"connect", ConnectCommandMain, DrvToken::ConnectHelp, TRUE, 0},
    {u"devices", DevicesCommandMain, DrvToken::DevicesHelp, TRUE, 0},
    {u"openinfo", OpeninfoCommandMain, DrvToken::OpeninfoHelp, TRUE, 0},
    {u"disconnect", DisconnectCommandMain, DrvToken::DisconnectHelp, TRUE, 0},
    {u"reconnect", ReconnectCommandMain, DrvToken::ReconnectHelp, TRUE, 0},
    {u"unload", UnloadCommandMain, DrvToken::UnloadHelp, TRUE, 0},
    {u"drvdiag", DrvdiagCommandMain, DrvToken::DrvdiagHelp, TRUE, 0},
    {u"dh", DhCommandMain, DrvToken::DhHelp, TRUE, 0},
    {u"drivers", DriversCommandMain, DrvToken::DriversHelp, TRUE, 0},
    {u"devtree", DevtreeCommandMain, DrvToken::DevtreeHelp, TRUE, 0},
    {u"drvcfg", DrvcfgCommandMain, DrvToken::DrvcfgHelp, TRUE, 0},
};

}  // namespace

// Without extern, a const object at namespace scope would have internal linkage and other files
// could not link to it.
extern const CommandSetContents gDriverCommandSet = {
    DriverCommandStrings,
    &gDriverHiiHandle,
    Span<const CommandSetCommand>(DriverCommands),
    nullptr,
};
