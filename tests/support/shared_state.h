// The shared state every test must give back: one table of the kernel's
// globals (and the platform's and the application's that the kernel reads),
// each with how to read it as text and how a test gives it back. A listener
// reads the table before and after each test and fails the test that left
// one changed, naming it with both values; the test programs register it
// in tests/test_main.cpp. Adding a global is one line of a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win_types.h"

namespace shared_state {

// After each test every global is as it was before the test or as it was
// when the program started (an owner's tear-down brings its global back to
// the state of start-up).
struct watched {
  const char* name;
  // The value as text; equal texts are equal values.
  std::string (*read)();
  // How a test gives it back: its owner's tear-down routine.
  const char* restore;
  // Null for most. Otherwise the global is set up once per process and kept
  // (the reason why): a test may also leave it as the process set it up
  // (the first value other than that of start-up it was seen with).
  const char* kept = nullptr;
};

// Adds a table to the globals the listener watches (the application's test
// program adds the application's from its support files). Tables are kept
// by reference: pass a table with static storage.
void watch(std::span<const watched> table);
// In this program the global of that name is set up once and kept (the
// application's test program: what the application's start sets up).
void keep(const char* name, const char* reason);
// In this program the global of that name is not compared (say why where
// it is called).
void leave_out(const char* name);

// Registers the listener with GoogleTest's listeners (after the printer,
// so that its failure shows in the test's report).
void install_listener();
// What the listener would say of the running test if it ended now: one
// message per entry changed since the test began.
std::vector<std::string> leftovers();

// ---- Reading values as text ----

// False when the bytes cannot be read: a block given back (the address
// checker poisons it) or a null pointer.
bool readable(const void* p, std::size_t size);

inline std::string hex(const void* p) {
  if (!p) return "null";
  char b[32];
  std::snprintf(b, sizeof b, "%p", p);
  return b;
}

// A 64-bit fingerprint of bytes, as hex.
std::string fingerprint(const void* bytes, std::size_t size);

inline std::string shown(const tagPOINT& p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}
inline std::string shown(const tagRECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

template <typename T>
std::string shown(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(+v);
  } else if constexpr (std::is_floating_point_v<T>) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", static_cast<double>(v));
    return b;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + v + "\"";
  } else if constexpr (std::is_pointer_v<T> && (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>)) {
    if (!v) return "null";
    if (!readable(v, 1)) return "given back " + hex(v);
    return "\"" + std::string(v) + "\"";
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    return v ? "function " + hex(reinterpret_cast<const void*>(v)) : "null";
  } else if constexpr (std::is_pointer_v<T>) {
    return hex(v);
  } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
    return "\"" + std::string(v, strnlen(v, std::extent_v<T>)) + "\"";
  } else if constexpr (std::is_array_v<T>) {
    std::string s = "{";
    for (std::size_t i = 0; i < std::extent_v<T>; ++i) s += (i ? ", " : "") + shown(v[i]);
    return s + "}";
  } else {
    static_assert(std::is_trivially_copyable_v<T>, "give the type a reader of its own");
    return "bytes #" + fingerprint(&v, sizeof v);
  }
}

// A record of hooks (function pointers): which slots are set, and a
// fingerprint of what they hold.
template <typename T>
std::string hooks(const T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  const T empty{};
  if (std::memcmp(&record, &empty, sizeof record) == 0) return "empty";
  std::string set;
  const auto* words = reinterpret_cast<const unsigned char*>(&record);
  const auto* none = reinterpret_cast<const unsigned char*>(&empty);
  for (std::size_t i = 0; i < sizeof record / sizeof(void*); ++i)
    if (std::memcmp(words + i * sizeof(void*), none + i * sizeof(void*), sizeof(void*)) != 0)
      set += (set.empty() ? "" : ",") + std::to_string(i);
  return "slots " + set + " set, #" + fingerprint(&record, sizeof record);
}

}  // namespace shared_state

// One line of a table: the expression, read as text by `shown`, and how a
// test gives it back.
#define SHARED_GLOBAL(expr, restore) \
  shared_state::watched { #expr, [] { return shared_state::shown(expr); }, restore }
#define SHARED_HOOKS(expr, restore) \
  shared_state::watched { #expr, [] { return shared_state::hooks(expr); }, restore }
