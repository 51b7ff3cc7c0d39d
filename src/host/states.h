#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "host/fatal.h"

namespace kavrin {

// The managed states: one record per area, created empty at start and held for the life of
// the process. Every command and callback that names a state type gets the same instance.
class StateRegistry {
 public:
  // Adds a state; a second state of the same type is a fatal error, named by type_name.
  template <class T>
  void manage(std::shared_ptr<T> state, const std::string& type_name) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(state));
    if (!inserted) fatal("state for type '" + type_name + "' is already being managed");
  }

  // The state of type T, or null when none was registered.
  template <class T>
  std::shared_ptr<T> find() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace kavrin
