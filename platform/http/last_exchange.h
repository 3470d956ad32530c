// What the last exchange that the engine drove on the calling thread ended with: the kind of its
// failure and whether its request had gone out, or its answer's status and Retry-After value.
// The transports read it after an attempt to tell a failure that another attempt may mend from
// one it cannot, and a request that may have reached the server from one that never left.
// Like the last error number it belongs to the thread; a transport clears it before an attempt.
#pragma once

#include <string>

#include <orvo/platform/http/error.h>

namespace orvo::http {

struct ExchangeRecord {
  ErrorKind error = ErrorKind::None;  // the exchange's failure (the first one), None when it had none
  // The connection was up and the request went out, whole or in part, on any hop: a server may
  // have acted on it. False for failures while resolving, connecting or setting up TLS.
  bool request_sent = false;
  int status = 0;            // the final answer's status; 0 when no answer came
  std::string retry_after;   // that answer's Retry-After value as sent; empty when it had none
  std::string reason;        // the failure's reason for people (never the path, query or credentials)
};

const ExchangeRecord& LastExchange();
void ClearLastExchange();

namespace detail {
ExchangeRecord& MutableLastExchange();
}

}  // namespace orvo::http
