// What the reader says of input it refuses: one text per fault, used by the own tokenizer and by
// the description of libxml2's errors alike, so that both roads say the same of the same fault.
// Each text says what is wrong and names what it can; the parse adds the line and column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::xml::detail::msg {

// A name or value as a message shows it: whole when short, else its first bytes (cut at a
// character's start) and "...".
std::string Shown(std::string_view s);

// The input as a whole.
inline constexpr const char* kEmpty = "The XML input is empty";
inline constexpr const char* kTooLarge = "The XML input is too large";
inline constexpr const char* kNul = "The XML input holds a NUL character";
inline constexpr const char* kNotUtf8 = "The XML input is not valid UTF-8";
inline constexpr const char* kNoElement = "A start tag of the document element was expected";
inline constexpr const char* kAfterElement =
    "Only comments, processing instructions and blanks may follow the document element";
inline constexpr const char* kDoctype = "DOCTYPE is not allowed in XML input";
inline constexpr const char* kTooDeep = "Elements nest deeper than 257 levels";
inline constexpr const char* kNotWellFormed = "The XML input is not well-formed";
std::string CharNotAllowed(uint32_t c);  // U+XXXX

// The XML declaration.
inline constexpr const char* kDeclVersionFirst = "The XML declaration must start with the version";
inline constexpr const char* kDeclEqualsExpected = "'=' expected in the XML declaration";
inline constexpr const char* kDeclQuoteExpected = "A quoted value expected in the XML declaration";
inline constexpr const char* kDeclBadChar = "A character not allowed in a value of the XML declaration";
inline constexpr const char* kDeclNotClosed = "The XML declaration is not closed by '?>'";
inline constexpr const char* kDeclBlankExpected = "A blank expected between the parts of the XML declaration";
inline constexpr const char* kDeclStandalone = "standalone must be 'yes' or 'no'";
inline constexpr const char* kDeclNotAtStart = "The XML declaration may stand only at the very start of the input";
inline constexpr const char* kValueNotClosed = "The quoted value is not closed";
std::string BadVersion(std::string_view version);          // not '1.' and digits
std::string UnsupportedVersion(std::string_view version);  // another major version
std::string BadEncodingName(std::string_view name);
std::string UnsupportedEncoding(std::string_view name);
std::string MarkContradictsEncoding(std::string_view mark, std::string_view declared);
inline constexpr const char* kNotUtf16 = "The input is declared as UTF-16 but is not UTF-16";
std::string NotInEncoding(std::string_view encoding);  // bytes that do not decode

// Elements and attributes.
inline constexpr const char* kElementNameExpected = "A start tag needs a valid element name";
inline constexpr const char* kAttributeNameExpected = "A valid attribute name expected";
inline constexpr const char* kBlankBetweenAttributes = "A blank must separate the attributes of a start tag";
inline constexpr const char* kBadMarkupDecl = "'<!' that starts neither a comment nor a CDATA section";
inline constexpr const char* kNameTooLong = "A name longer than 50,000 bytes";
inline constexpr const char* kValueQuoteExpected = "An attribute value must be quoted";
inline constexpr const char* kValueUnclosed = "The attribute value is not closed by its quote";
inline constexpr const char* kLtInValue = "'<' is not allowed in an attribute value";
inline constexpr const char* kValueTooLong = "An attribute value longer than 10,000,000 bytes";
inline constexpr const char* kGtExpected = "'>' expected";
std::string BadQName(std::string_view name);
std::string StartTagNotClosed(std::string_view element);
std::string AttributeWithoutValue(std::string_view attribute);
std::string AttributeTwice(std::string_view attribute);
std::string AttributeTwiceInNamespace(std::string_view local, std::string_view uri);
std::string EndTagMismatch(std::string_view end, std::string_view open, int openLine);
std::string EndTagWithoutName(std::string_view open, int openLine);
std::string EndTagNotClosed(std::string_view name);
std::string EndsInElement(std::string_view open, int openLine);

// Namespaces.
std::string ElementPrefixUndeclared(std::string_view prefix, std::string_view element);
std::string AttributePrefixUndeclared(std::string_view prefix, std::string_view attribute, std::string_view element);
std::string EmptyNamespaceName(std::string_view prefix);
std::string NotAUri(std::string_view uri);
inline constexpr const char* kXmlNamespaceAsDefault = "The xml namespace cannot be the default namespace";
inline constexpr const char* kXmlPrefixRebound = "The prefix xml can be bound only to the xml namespace";
inline constexpr const char* kXmlNamespaceRebound = "The xml namespace can be bound only to the prefix xml";
inline constexpr const char* kXmlnsPrefixDeclared = "The prefix xmlns cannot be declared";
inline constexpr const char* kXmlnsNamespaceDeclared = "The xmlns namespace cannot be declared";

// Text, references, comments, CDATA sections and processing instructions.
inline constexpr const char* kCdataEndInText = "']]>' is not allowed in text";
inline constexpr const char* kEntityNameExpected = "An entity reference without a valid name";
inline constexpr const char* kBadCharRef = "A character reference must be &#digits; or &#xhex digits;";
inline constexpr const char* kCharRefBeyond = "The character reference is beyond U+10FFFF";
inline constexpr const char* kCommentNotClosed = "The comment is not closed by '-->'";
inline constexpr const char* kHyphensInComment = "'--' is not allowed within a comment";
inline constexpr const char* kCommentTooLong = "A comment longer than 10,000,000 bytes";
inline constexpr const char* kCdataNotClosed = "The CDATA section is not closed by ']]>'";
inline constexpr const char* kCdataTooLong = "A CDATA section longer than 10,000,000 bytes";
inline constexpr const char* kPiTargetExpected = "A processing instruction needs a target name";
inline constexpr const char* kMarkupTooLong = "A tag longer than 10,000,000 bytes";
std::string CharRefNotAllowed(uint32_t c);
std::string EntityUndefined(std::string_view name);
std::string EntityRefUnclosed(std::string_view name);  // name may be empty
std::string PiTargetReserved(std::string_view target);  // target may be unknown (empty)
std::string PiTargetWithColon(std::string_view target);
std::string PiBlankExpected(std::string_view target);
std::string PiNotClosed(std::string_view target);
std::string PiTooLong(std::string_view target);

}  // namespace orvo::xml::detail::msg
