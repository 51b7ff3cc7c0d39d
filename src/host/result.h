#pragma once

#include <utility>
#include <variant>

#include "host/json.h"

namespace kavrin {

// The error side of a Result: a plain string error or a structured error object,
// sent to the page unchanged as the error of its call.
struct Failure {
  Json error;
};

inline Failure fail(Json error) {
  return Failure{std::move(error)};
}

// A value or a Failure. Failures are values: handlers return them, nothing throws.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Json& error() const { return std::get<1>(state_).error; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() {
  return Unit{};
}

}  // namespace kavrin
