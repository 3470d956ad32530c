/*
 * Holds one record per thread, so a reference from LastExchange also shows later writes and
 * clears.
 */
#include <orvo/platform/http/last_exchange.h>

namespace orvo::http {
namespace {
thread_local ExchangeRecord t_last;
}  // namespace

const ExchangeRecord& LastExchange() { return t_last; }
void ClearLastExchange() { t_last = ExchangeRecord{}; }
ExchangeRecord& detail::MutableLastExchange() { return t_last; }

}  // namespace orvo::http
