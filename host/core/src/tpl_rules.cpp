/*
 * Decides whether a service may run at the current task priority level. TplAllows reads the level
 * from the active core, compares it with the limit LimitOf gives for the rule, and looks up the
 * calling image only when the level is too high. The report and the refusal come last, after calls
 * from outside an image and the one deliberate exception have been let through.
 */
#include "tpl_rules.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core_impl.h"

namespace host {
namespace {

struct Limit {
  EFI_TPL highest;  // the last level allowed
  const char *text;
};

Limit LimitOf(TplRule rule) {
  switch (rule) {
    case TplRule::kMemory:
    case TplRule::kProtocols:
      return {TPL_NOTIFY, "TPL_NOTIFY and below"};
    case TplRule::kEvents:
      // Levels are whole numbers, so "below" becomes the level minus one: TPL_HIGH_LEVEL is 31,
      // which makes 30 the last one allowed.
      return {TPL_HIGH_LEVEL - 1, "below TPL_HIGH_LEVEL"};
    case TplRule::kImageStart:
      return {TPL_CALLBACK - 1, "below TPL_CALLBACK"};
    case TplRule::kImageEnd:
    case TplRule::kRuntimeVariable:
    case TplRule::kRuntimeTime:
      return {TPL_CALLBACK, "TPL_CALLBACK and below"};
    case TplRule::kApplication:
      return {TPL_APPLICATION, "TPL_APPLICATION only"};
  }
  // A value outside the enumeration gets the highest level as its limit.
  return {TPL_HIGH_LEVEL, ""};
}

std::string TplName(EFI_TPL tpl) {
  switch (tpl) {
    case TPL_APPLICATION: return "TPL_APPLICATION";
    case TPL_CALLBACK: return "TPL_CALLBACK";
    case TPL_NOTIFY: return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL: return "TPL_HIGH_LEVEL";
  }
  return "TPL " + std::to_string(tpl);
}

// Only text is folded, so prefix must be given in lower case; a text shorter than the prefix does
// not match.
bool StartsWithNoCase(const std::string &text, const char *prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Knobstore keeps its database consistent by holding TPL_NOTIFY across a token's
// variable read or write, on purpose: the one exception to the variable rule.
bool DeliberateException(TplRule rule, EFI_TPL tpl, const std::string &image) {
  return rule == TplRule::kRuntimeVariable && tpl <= TPL_NOTIFY && StartsWithNoCase(image, "knobstore");
}

}  // namespace

bool TplAllows(TplRule rule, const char *service, const void *caller) {
  Core::Impl &core = ActiveCore();
  const EFI_TPL tpl = core.events.Tpl();
  const Limit limit = LimitOf(rule);
  if (tpl <= limit.highest) return true;
  const std::string image = core.images.NameAt(reinterpret_cast<uintptr_t>(caller));
  if (image.empty()) return true;  // the platform's own call
  if (DeliberateException(rule, tpl, image)) return true;
  std::fprintf(stderr, "host core: %s called at %s by image %s: allowed at %s; refused with EFI_UNSUPPORTED\n",
               service, TplName(tpl).c_str(), image.c_str(), limit.text);
  return false;
}

}  // namespace host
