// The renewal of an OAuth access token with the refresh grant: a POST to the token endpoint of
// "grant_type=refresh_token", the refresh token and the scope it was given, the client (the
// application key and its certificate key) authenticated by HTTP Basic, and the JSON answer
// read into a grant or into the endpoint's refusal. The session (ebay_session.h) decides when.
//
// The exchange goes straight through the HTTP engine (platform/http/request.h): TLS always
// verified, the environment's proxies, nothing of the request followed to another origin.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/base/error/orvo_error.h>

namespace orvo {

// What a renewal gave.
struct TOAuthGrant {
  std::string accessToken;
  int64_t expiresInSec = 0;  // the token's lifetime from now; 0 when the answer did not say
  std::string refreshToken;  // a new refresh token (the endpoint replaced the old one); empty: keep it
};

struct TOAuthRenewalRequest {
  std::string tokenUrl;
  std::string clientId;      // the session's AppID
  std::string clientSecret;  // the session's CertID
  std::string refreshToken;
  std::string scope;         // empty: the scope is not named
};

// The most of an answer that is read; a token endpoint's answers are small.
inline constexpr size_t kMaxTokenAnswerBytes = 1 << 20;

// The endpoint's answer read: a grant (status 200 with an access token), or why not.
struct TTokenAnswer {
  bool granted = false;
  TOAuthGrant grant;
  std::string error;        // the endpoint's error code ("invalid_grant"); empty when it gave none
  std::string description;  // its error_description, or what was wrong with the answer
};
TTokenAnswer ReadTokenAnswer(int status, std::string_view body);

// The request body and the Authorization line's value, as sent.
std::string TokenRequestBody(const TOAuthRenewalRequest& in);
std::string BasicAuthorization(std::string_view clientId, std::string_view clientSecret);

// Asks for a new access token. False with `err` filled, never with a secret in it: entry 6 when
// the exchange failed or the answer is unusable, entry 7 when the endpoint refused (the code is
// the endpoint's error, else the status; the detail names the endpoint, the error and its
// description). The abort flag (woken by SignalAbort) ends the exchange at once.
bool RequestOAuthGrant(const TOAuthRenewalRequest& in, TOAuthGrant& grant, TORVOError& err, uint16_t timeoutSec,
                       const std::atomic<bool>* pAbort);

}  // namespace orvo
