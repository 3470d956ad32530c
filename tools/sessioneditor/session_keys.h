// What the session editor reads and writes of a session section: the 21 fields with their keys
// and orders, the site menu, and the text rules of the site id and of one-line values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::editor {

enum class FieldKind {
  kText,    // a one-line text
  kSiteId,  // a whole number, shown and written as decimal text
  kSecret,  // stored protected (credential_protect.h)
};

struct SessionField {
  const char* name;   // the field's object name
  const char* label;  // the caption of its label
  const char* key;    // the INI key
  int read;           // 1-based position when a section is loaded into the fields
  int write;          // 1-based position when the fields are written into a section
  FieldKind kind;
  bool multiLine;     // only the token
};

// In layout order: the five rows at the top, the fifteen addresses of the scroll box, the token.
extern const std::array<SessionField, 21> kSessionFields;

struct SiteEntry {
  const char* caption;
  int32_t id;
};
// The site menu in menu order; a separator follows the second entry.
extern const std::array<SiteEntry, 24> kSites;
inline constexpr int kSitesBeforeSeparator = 2;

inline constexpr std::string_view kDefaultSection = "EBAYSESSION";
// The single key of a section that New creates, ahead of the keys a save appends.
inline constexpr std::string_view kNewSectionKey = "SHOPPINGPLATFORM";

// A whole number: blanks around it ignored, an optional sign, then decimal digits or "0x"
// and hexadecimal digits; the value must fit 32 signed bits.
bool ParseWholeNumber(std::string_view text, int32_t& out) noexcept;
// A stored site id; anything that is not a whole number reads as 0.
int32_t SiteIdFromStored(std::string_view stored) noexcept;
// The site id field's text; EConvertError ("'12a' is not a valid integer value") otherwise.
int32_t SiteIdFromField(std::string_view text);

// The retry settings of a section (TeBaySession's keys): the base and the ceiling of the pauses
// between attempts, in seconds, and whether write calls may be repeated ("1").
// A stored delay as its field shows it: the seconds in their plain form ("0.5"); empty when the
// key is absent or holds no delay (the session then uses its default).
std::string RetryDelayShown(std::string_view stored);
// What a typed delay stores: nothing (the key goes) for an empty field or the default, else the
// seconds in their plain form; EConvertError ("'1,5' is not a number of seconds ...") for text
// that is no delay.
std::string RetryDelayToStore(std::string_view typed, uint32_t defaultMs);

// The value without CR, LF and NUL, which no line of the file can hold.
std::string OneLine(std::string_view value);

// The start of a captured answer as the session tests show it: its first 48 UTF-16 code units
// (47 when the 48th would split a surrogate pair), or all of it when shorter, then "...".
std::u16string AnswerExcerpt(std::u16string_view answer);

// Well-formed UTF-8 without NUL: the text of a file the editor opens.
bool IsUtf8Text(std::string_view text) noexcept;

// Why a section name cannot be used (empty when it can): it must not be empty and must not
// hold "[", "]" or a control character.
std::string SectionNameProblem(std::string_view name);
// The name as Add takes it: ASCII letters upper-cased, blanks at both ends removed.
std::string NormaliseSectionName(std::string_view typed);

}  // namespace orvo::editor
