#pragma once
// The request checks that keep other web pages and other hosts away from the
// local API: the Host must name this server, API calls carry the per-run token
// and, when the browser sends one, an Origin of this server.

#include <string_view>

namespace sorvo::server {

// Whether host names this server: exactly addr ("127.0.0.1:<port>") or
// "localhost:<port>". False while addr is not known.
bool hostOK(std::string_view addr, std::string_view host);

// Equal length and every byte equal, in time that does not depend on where
// the first difference lies.
bool tokenEqual(std::string_view got, std::string_view want);

// An Origin header, with a leading "http://" removed, must pass hostOK; so
// "null", other schemes and other hosts are refused.
bool originOK(std::string_view addr, std::string_view origin);

}  // namespace sorvo::server
