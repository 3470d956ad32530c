// Exceptions of the XML layer. All derive from orvo::Exception.
#pragma once

#include <string>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo::xml {

// Base of every exception raised by this layer; also raised for misuse of the document API
// (a node of another document, a cycle, an invalid name).
class Error : public orvo::Exception {
 public:
  using orvo::Exception::Exception;
};

// Input that is not well-formed XML, or that the reader refuses (a DOCTYPE). The text says what is
// wrong and where, in the reader's own words whichever parser read; line and column are 1-based,
// 0 when unknown.
class ParseError : public Error {
 public:
  ParseError(const std::string& message, int line = 0, int column = 0)
      : Error(message), line_(line), column_(column) {}
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }

 private:
  int line_;
  int column_;
};

// Text that cannot be converted or written: invalid UTF-8 or UTF-16, a character XML cannot
// hold, a character the target encoding cannot represent where no character reference is
// possible (names, comments), or an unknown encoding name.
class EncodingError : public Error {
 public:
  using Error::Error;
};

}  // namespace orvo::xml
