#pragma once
// Reading the certificates that "security find-certificate -a -Z -p" prints
// for a keychain: PEM blocks, with the tool's own hash lines between them.

#include <string_view>
#include <vector>

#include "internal/clean/mac/mac_records.h"

namespace sorvo::clean {

// Every "CERTIFICATE" block of the text that holds exactly one X.509
// certificate, in order, with `keychain` as its keychain name. Blocks of other
// types, damaged blocks and unreadable certificates are passed over; the
// reading goes on after them. Never fails.
std::vector<Cert> parseCerts(std::string_view pem, std::string_view keychain) noexcept;

}  // namespace sorvo::clean
