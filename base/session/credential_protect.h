// Protection of the credentials stored in session files (token, certificate key, password).
//
// A protected value is "enc1:" followed by the base64 of AES-256-GCM output (12-byte nonce,
// ciphertext, 16-byte tag) under a random 256-bit key of the user's, kept in a key file that
// only the user can read. No key is built into the library, so a session file's secrets can
// be read only where its key file is.
//
// The key file is, in this order: the path set with SetCredentialKeyFile, the environment
// variable ORVO_KEY_FILE, or $XDG_CONFIG_HOME/orvo/session.key (else ~/.config/orvo/...). It
// is created (mode 0600, its folder 0700) when a value is first protected. A key file that group
// or others may read or write is never used: nothing decrypts with it and nothing is protected
// with it until its mode is mended (chmod 600).
#pragma once

#include <string>
#include <string_view>

namespace orvo {

inline constexpr std::string_view kProtectedMarker = "enc1:";

// The protected form of `clear` (an empty value stays empty). Raises Exception when the key
// file cannot be read or created, or is refused for its mode (the text names the file, its
// mode and the chmod that mends it).
std::string ProtectSecret(std::string_view clear);
// Turns a stored value back into clear text. A value without the marker is clear text already
// and comes back as it is. False, with `clear` emptied, when a protected value does not
// decrypt (another key, damage, no key file, a key file refused for its mode); `why` then
// receives the reason, worded to follow the value's name ("does not decrypt with the key
// file ...").
bool UnprotectSecret(std::string_view stored, std::string& clear, std::string* why = nullptr);
bool IsProtectedSecret(std::string_view stored) noexcept;

// The library setting for the key file path; an empty path returns to the default.
void SetCredentialKeyFile(std::string path);
std::string CredentialKeyFile();

}  // namespace orvo
