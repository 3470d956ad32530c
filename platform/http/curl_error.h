// Internal: what a libcurl result means for an exchange.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include <orvo/platform/http/error.h>

namespace orvo::http::detail {

// `easy` is the handle of the failed transfer (for the certificate verification result);
// `answer_started` tells a broken request from a broken answer; `message` is libcurl's text.
ErrorKind KindFromCurl(CURLcode code, CURL* easy, bool answer_started, std::string_view message);

}  // namespace orvo::http::detail
