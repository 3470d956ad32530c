// The exception family of the run-time library. Misuse of the library raises one of these
// with a fixed text; failures of a call are never exceptions (they go to the error record).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvo {

// Base of every exception the library raises.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Text that does not convert to the requested number or date.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A list position outside the list ("List index out of bounds (N)").
class EListError : public Exception {
 public:
  using Exception::Exception;
  static EListError IndexOutOfBounds(int64_t index);
};

// Stream failures: reading past the end, writing to a read-only stream.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file that cannot be created or opened.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A class looked up by name that is not registered ("Class X not found").
class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
};

// A second, different class registered under a name already taken.
class EFilerError : public Exception {
 public:
  using Exception::Exception;
};

// An object of the wrong class where a class was required ("Invalid class typecast").
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// An operation that the class does not implement.
class EAbstractError : public Exception {
 public:
  using Exception::Exception;
};

// An argument outside what an operation accepts (a value that does not fit, bad settings text).
class EArgumentError : public Exception {
 public:
  using Exception::Exception;
};

// Compression and decompression failures.
class EZLibError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace orvo
