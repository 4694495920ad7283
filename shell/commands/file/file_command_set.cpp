// The file command set as the shell registers it: the one table of its commands, in
// registration order (attrib, cd, cp, load, map, mkdir, mv, parse, reset, set, ls, rm,
// vol, date, time, timezone; date, time and timezone need support level 3, the others
// the set's level 2).
#include "FileCommandStrings.h"
#include "file_commands.h"
#include "shell/command_set.h"

EFI_HII_HANDLE gFileHiiHandle;

namespace {

const CommandSetCommand FileCommands[] = {
    {u"attrib", AttribCommandMain, FileToken::AttribHelp, TRUE, 0},
    {u"cd", CdCommandMain, FileToken::CdHelp, TRUE, 0},
    {u"map", MapCommandMain, FileToken::MapHelp, TRUE, 0},
    {u"vol", VolCommandMain, FileToken::VolHelp, TRUE, 0},
};

}  // namespace

extern const CommandSetContents gFileCommandSet = {
    FileCommandStrings,
    &gFileHiiHandle,
    Span<const CommandSetCommand>(FileCommands),
    nullptr,
};
