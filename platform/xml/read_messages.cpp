/*
 * Builds the texts for refused input that carry a name, a value, a code point or a line number.
 * Text taken from the input goes through Shown, which bounds its length, and code points go
 * through Code, so a huge or binary input cannot swell a message. The functions keep no state and
 * return new strings. They add no position of the fault itself; the only line they mention is that
 * of an open start tag.
 */
#include <orvo/platform/xml/read_messages.h>

#include <cstdio>

namespace orvo::xml::detail::msg {

namespace {

// Counted in bytes, not characters, and without the "..." that follows a cut.
constexpr std::size_t kShownBytes = 80;

std::string Code(uint32_t c) {
  char buf[16];
  // At least four hex digits: 0x1 gives U+0001 and 0x1F600 gives U+1F600. Even a full 32-bit value
  // needs only 11 bytes with its terminator.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// " of line N" / " on line N", or nothing when the line is unknown.
std::string Line(int line, const char* preposition = " of") {
  // The parentheses make the right side a std::string first; two plain character pointers could
  // not be added.
  return line > 0 ? preposition + (" line " + std::to_string(line)) : std::string();
}

}  // namespace

std::string Shown(std::string_view s) {
  if (s.size() <= kShownBytes) return std::string(s);
  // The text is longer than 80 bytes here, so s[80] exists. If a two-byte character fills bytes 79
  // and 80, s[80] is a continuation byte, n steps back to 79 and the whole character is dropped.
  std::size_t n = kShownBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // not inside a character
  return std::string(s.substr(0, n)) + "...";
}

std::string CharNotAllowed(uint32_t c) { return "The character " + Code(c) + " is not allowed in XML"; }

std::string BadVersion(std::string_view version) {
  return "The XML version '" + Shown(version) + "' is not a version number ('1.' and digits)";
}

std::string UnsupportedVersion(std::string_view version) {
  return "XML version '" + Shown(version) + "' is not supported";
}

std::string BadEncodingName(std::string_view name) {
  return name.empty() ? "The encoding name is empty" : "The encoding name '" + Shown(name) + "' is not valid";
}

std::string UnsupportedEncoding(std::string_view name) {
  return "The encoding '" + Shown(name) + "' is not supported";
}

// The encoding is empty when the caller knows no decoder name.
std::string NotInEncoding(std::string_view encoding) {
  if (encoding.empty()) return "The XML input holds bytes that are not valid in its encoding";
  return "The XML input holds bytes that are not valid " + Shown(encoding);
}

// The mark's name comes from the reader's own short table and is not cut; the declared name comes
// from the input.
std::string MarkContradictsEncoding(std::string_view mark, std::string_view declared) {
  return "The byte-order mark of " + std::string(mark) + " contradicts the declared encoding '" + Shown(declared) +
         "'";
}

std::string BadQName(std::string_view name) { return "'" + Shown(name) + "' is not a valid qualified name"; }

std::string StartTagNotClosed(std::string_view element) {
  return "The start tag of element " + Shown(element) + " is not closed by '>' or '/>'";
}

std::string AttributeWithoutValue(std::string_view attribute) {
  return "The attribute " + Shown(attribute) + " has no value";
}

std::string AttributeTwice(std::string_view attribute) {
  return "The attribute " + Shown(attribute) + " appears twice in one start tag";
}

// For attributes whose written names differ but whose prefixes are bound to one URI, such as a:x
// and b:x.
std::string AttributeTwiceInNamespace(std::string_view local, std::string_view uri) {
  return "Two attributes of one start tag are named " + Shown(local) + " in the namespace '" + Shown(uri) + "'";
}

std::string EndTagMismatch(std::string_view end, std::string_view open, int openLine) {
  return "The end tag </" + Shown(end) + "> does not match the start tag <" + Shown(open) + ">" + Line(openLine);
}

std::string EndTagWithoutName(std::string_view open, int openLine) {
  return "An end tag without a valid name where </" + Shown(open) + "> was expected for the start tag" +
         Line(openLine);
}

// The quoted tag has no '>' because that is what the input lacks.
std::string EndTagNotClosed(std::string_view name) { return "The end tag </" + Shown(name) + " is not closed by '>'"; }

std::string EndsInElement(std::string_view open, int openLine) {
  return "The input ends inside element " + Shown(open) + ", whose start tag is" + Line(openLine, " on");
}

// Takes the local name and puts the prefix back before it, so p and item are shown as p:item.
std::string ElementPrefixUndeclared(std::string_view prefix, std::string_view element) {
  return "The prefix " + Shown(prefix) + " of element " + Shown(prefix) + ":" + Shown(element) + " is not declared";
}

std::string AttributePrefixUndeclared(std::string_view prefix, std::string_view attribute, std::string_view element) {
  return "The prefix " + Shown(prefix) + " of attribute " + Shown(prefix) + ":" + Shown(attribute) +
         " on element " + Shown(element) + " is not declared";
}

std::string EmptyNamespaceName(std::string_view prefix) {
  return "The prefix " + Shown(prefix) + " cannot be bound to an empty namespace name";
}

std::string NotAUri(std::string_view uri) { return "The namespace name '" + Shown(uri) + "' is not a URI reference"; }

// Apart from CharNotAllowed because the reference itself is written in allowed characters; only
// the character it stands for is refused.
std::string CharRefNotAllowed(uint32_t c) {
  return "The character reference refers to " + Code(c) + ", which is not allowed in XML";
}

std::string EntityUndefined(std::string_view name) { return "The entity &" + Shown(name) + "; is not defined"; }

std::string EntityRefUnclosed(std::string_view name) {
  return name.empty() ? std::string("An entity reference not closed by ';'")
                      : "The entity reference &" + Shown(name) + " is not closed by ';'";
}

// The libxml2 road passes an empty target, as it does not take the name from that error.
std::string PiTargetReserved(std::string_view target) {
  if (target.empty()) return "A processing instruction target of the letters xml, in any case, is reserved";
  return "The processing instruction target " + Shown(target) + " is reserved, as xml is in any case";
}

std::string PiTargetWithColon(std::string_view target) {
  return "The processing instruction target " + Shown(target) + " holds a colon";
}

std::string PiBlankExpected(std::string_view target) {
  return "A blank expected after the processing instruction target " + Shown(target);
}

std::string PiNotClosed(std::string_view target) {
  return "The processing instruction " + Shown(target) + " is not closed by '?>'";
}

// The limit is spelled out in the text, so it has to change together with the limit the parsers
// apply.
std::string PiTooLong(std::string_view target) {
  return "The processing instruction " + Shown(target) + " is longer than 10,000,000 bytes";
}

}  // namespace orvo::xml::detail::msg
