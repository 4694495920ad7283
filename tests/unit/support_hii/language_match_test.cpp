// MatchSupportedLanguage in RFC 4646 and ISO 639-2 modes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/pool.h"
#include "hosted_tables.h"
#include "support/hii.h"

namespace {

// A table of cases drives MatchSupportedLanguage: each row gives the supported list, the mode, the
// candidates in order of preference and the expected entry. Match turns a row into a call with a
// variable argument list, copies the returned pool string and frees it, with nullopt standing for
// no match.
struct MatchCase {
  const char *name;
  const char *supported;
  bool iso;
  std::vector<const char *> candidates;
  std::optional<std::string> expected;
};

class LanguageMatchTest : public HostedTablesTest, public ::testing::WithParamInterface<MatchCase> {};

std::optional<std::string> Match(const MatchCase &c) {
  const auto &k = c.candidates;
  const CHAR8 *none = nullptr;
  CHAR8 *best;
  // The number of arguments is fixed when compiling, so each candidate count needs its own call. A
  // case must have one to three candidates: a fourth would be dropped, and fewer than three must
  // not reach the default branch.
  switch (k.size()) {
    case 1: best = MatchSupportedLanguage(c.supported, c.iso, k[0], none); break;
    case 2: best = MatchSupportedLanguage(c.supported, c.iso, k[0], k[1], none); break;
    default: best = MatchSupportedLanguage(c.supported, c.iso, k[0], k[1], k[2], none); break;
  }
  if (!best) return std::nullopt;
  std::string result = best;
  FreePool(best);
  return result;
}

TEST_P(LanguageMatchTest, ChoosesTheEntryTheRulesGive) { EXPECT_EQ(Match(GetParam()), GetParam().expected); }

// A candidate is tried against the whole list before it is cut at its last dash. With "en;en-US",
// "en-US" skips the shorter "en" and finds "en-US"; with "en;fr" nothing is long enough, so it is
// cut to "en" and matches. ISO lists have no separators: "engfra" is read as "eng" and "fra", and
// the "fr" left over in "engfr" is not an entry.
const MatchCase kCases[] = {
    // RFC 4646 mode.
    {"CandidateShortenedAtItsDash", "en;fr", false, {"en-US"}, "en"},
    {"FirstEntryAtLeastAsLong", "en-US;en", false, {"en"}, "en-US"},
    {"PrefixMatch", "en-US;fr-FR", false, {"fr"}, "fr-FR"},
    {"NoMatch", "en-US;fr-FR", false, {"de-DE"}, std::nullopt},
    {"ShorterEntriesSkipped", "en;en-US", false, {"en-US"}, "en-US"},
    {"ShortenedTwice", "en-US;en", false, {"en-US-x"}, "en-US"},
    {"ShortenedToTheFirstCode", "fr;de", false, {"de-CH-1901"}, "de"},
    {"FirstCandidateWins", "en-US;fr-FR", false, {"fr-FR", "en-US"}, "fr-FR"},
    {"LaterCandidateWhenEarlierFail", "en-US;fr-FR", false, {"de-DE", "fr-FR"}, "fr-FR"},
    {"EmptyCandidatePassedOver", "en-US;fr-FR", false, {"", "fr-FR"}, "fr-FR"},
    {"ListAsCandidateGivesItsFirst", "en-US;fr-FR", false, {"de", "", "en-US;fr-FR"}, "en-US"},
    {"CandidateEndsAtItsSemicolon", "en-US;fr-FR", false, {"fr-FR;en-US"}, "fr-FR"},
    {"LeadingSemicolonsSkipped", ";;fr-FR", false, {"fr"}, "fr-FR"},
    {"CaseCounts", "en-US", false, {"EN-US"}, std::nullopt},
    // ISO 639-2 mode.
    {"IsoExact", "engfra", true, {"fra"}, "fra"},
    {"IsoTwoLetters", "engfra", true, {"fr"}, "fra"},
    {"IsoFirstThreeOfALongerCandidate", "eng", true, {"english"}, "eng"},
    {"IsoNoMatch", "engfra", true, {"deu"}, std::nullopt},
    {"IsoNextCandidate", "engfra", true, {"deu", "eng"}, "eng"},
    {"IsoIncompleteTailIsNoEntry", "engfr", true, {"fr"}, std::nullopt},
    {"IsoEmptyCandidate", "engfra", true, {"", "fra"}, "fra"},
};

INSTANTIATE_TEST_SUITE_P(Rules, LanguageMatchTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LanguageMatchNullTest, NoSupportedListMatchesNothing) {
  // The cast gives the end marker the pointer type that the argument list is read with.
  EXPECT_EQ(MatchSupportedLanguage(nullptr, FALSE, "en", static_cast<const CHAR8 *>(nullptr)), nullptr);
}

}  // namespace
