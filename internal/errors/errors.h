#pragma once
// Failures are values. An Error is empty on success; otherwise it carries a
// message and the errors it wraps. Sentinels are ordinary Errors made once with
// New and compared by identity (never by text): Is walks the wrap chain.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvo::errors {

class [[nodiscard]] Error {
 public:
  Error() = default;

  // True when this is a failure, as Go's err != nil.
  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The full message, "" on success.
  const std::string& message() const;
  // The system error code carried by this value itself (not its wraps), or 0.
  int errnum() const { return node_ ? node_->errnum : 0; }
  // The errors this one wraps, in order.
  std::span<const Error> wrapped() const;

  // Identity: the same value, not the same text.
  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string msg;
    std::vector<Error> wraps;
    int errnum = 0;
  };
  std::shared_ptr<const Node> node_;

  friend Error New(std::string text);
  friend Error Wrap(const Error& base, std::string_view detail);
  friend Error WrapBoth(const Error& first, const Error& second);
  friend Error Sys(int errnum, std::string_view context);
  static Error make(std::string msg, std::vector<Error> wraps, int errnum);
};

// A fresh error value, distinct from every other (use for sentinels).
Error New(std::string text);

// "base: detail", wrapping base only (Go's "%w: %v"). An empty base gives an
// error with just the detail text.
Error Wrap(const Error& base, std::string_view detail);

// "first: second", wrapping both (Go's "%w: %w"), so Is matches either chain.
Error WrapBoth(const Error& first, const Error& second);

// A system error with its errno; the message is "context: strerror(errnum)",
// or strerror alone when the context is empty.
Error Sys(int errnum, std::string_view context = {});

// Sys with the current errno.
Error FromErrno(std::string_view context = {});

// The exception being handled, as an error with its what() text; call it
// only inside a catch block. Code that must not unwind (a task of its own,
// one target of many) turns what it catches into a failure value with it.
Error Thrown();

// Whether err is, or wraps, target. A success never matches.
bool Is(const Error& err, const Error& target);

// Whether err is, or wraps, a system error with this errno.
bool IsErrno(const Error& err, int errnum);

// A value or the failure that prevented it. Unlike a bare std::expected it
// cannot be dropped unread.
template <class T>
class [[nodiscard]] ErrorOr : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
};

// Unexpected(err) for returning an Error from an ErrorOr function.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

// The failure of an Error or of an ErrorOr, empty on success.
inline const Error& errorOf(const Error& err) { return err; }
template <class T>
Error errorOf(const ErrorOr<T>& result) {
  return result ? Error() : result.error();
}

// A failure on its way out of a function, whichever of Error and ErrorOr<T>
// that function returns. Only SORVO_TRY and SORVO_TRY_ASSIGN make one.
struct Propagated {
  Error err;
  operator Error() const { return err; }
  template <class T>
  operator ErrorOr<T>() const {
    return Fail(err);
  }
};

}  // namespace sorvo::errors

#define SORVO_CONCAT_(a, b) a##b
#define SORVO_CONCAT(a, b) SORVO_CONCAT_(a, b)

// Returns the failure of expr (an Error or an ErrorOr, whose value is
// dropped) from the enclosing function, which returns Error or ErrorOr<T>.
#define SORVO_TRY(expr)                                                                 \
  do {                                                                                  \
    if (::sorvo::errors::Error sorvo_try_err_ = ::sorvo::errors::errorOf(expr))         \
      return ::sorvo::errors::Propagated{std::move(sorvo_try_err_)};                    \
  } while (0)

// Evaluates expr (an ErrorOr) and either returns its failure from the
// enclosing function or moves its value into var, which may be a
// declaration: SORVO_TRY_ASSIGN(auto abs, absPath(home)). It is a statement
// of its own: give it braces under an if.
#define SORVO_TRY_ASSIGN(var, expr) SORVO_TRY_ASSIGN_(var, expr, SORVO_CONCAT(sorvo_try_, __LINE__))
#define SORVO_TRY_ASSIGN_(var, expr, tmp)                                   \
  auto tmp = (expr);                                                        \
  if (!tmp) return ::sorvo::errors::Propagated{std::move(tmp).error()};     \
  var = std::move(*tmp)
