// Bytes for the download tests: every value occurs, and the sequence does
// not repeat on a short period, so a piece that is lost, doubled or moved
// shows in a comparison.
#ifndef LUMOREL_TEST_SUPPORT_BYTE_PATTERN_H_
#define LUMOREL_TEST_SUPPORT_BYTE_PATTERN_H_

#include <cstddef>
#include <string>

namespace lumorel {

inline std::string bytePattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

}  // namespace lumorel

#endif  // LUMOREL_TEST_SUPPORT_BYTE_PATTERN_H_
