#include "internal/errors/errors.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace sorvo::errors {

namespace {
const std::string kEmpty;
}

const std::string& Error::message() const { return node_ ? node_->msg : kEmpty; }

std::span<const Error> Error::wrapped() const {
  if (!node_) return {};
  return node_->wraps;
}

Error Error::make(std::string msg, std::vector<Error> wraps, int errnum) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(msg), std::move(wraps), errnum});
  return e;
}

Error New(std::string text) { return Error::make(std::move(text), {}, 0); }

Error Wrap(const Error& base, std::string_view detail) {
  if (!base) return Error::make(std::string(detail), {}, 0);
  std::string msg = base.message();
  msg += ": ";
  msg += detail;
  return Error::make(std::move(msg), {base}, 0);
}

Error WrapBoth(const Error& first, const Error& second) {
  if (!first) return second;
  if (!second) return first;
  return Error::make(first.message() + ": " + second.message(), {first, second}, 0);
}

Error Thrown() {
  try {
    throw;
  } catch (const std::exception& e) {
    return New(e.what());
  } catch (...) {
    return New("unknown exception");
  }
}

Error Sys(int errnum, std::string_view context) {
  std::string msg(context);
  if (!msg.empty()) msg += ": ";
  msg += std::strerror(errnum);
  return Error::make(std::move(msg), {}, errnum);
}

Error FromErrno(std::string_view context) { return Sys(errno, context); }

bool Is(const Error& err, const Error& target) {
  if (!err || !target) return false;
  if (err == target) return true;
  for (const Error& w : err.wrapped())
    if (Is(w, target)) return true;
  return false;
}

bool IsErrno(const Error& err, int errnum) {
  if (!err) return false;
  if (err.errnum() == errnum) return true;
  for (const Error& w : err.wrapped())
    if (IsErrno(w, errnum)) return true;
  return false;
}

}  // namespace sorvo::errors
