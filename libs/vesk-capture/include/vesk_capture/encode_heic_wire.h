#pragma once
// What the HEIC helper (encode_heic_helper.h) and the process that runs it send each other: one
// request, then one reply, in turn, in the machine's own byte order (both ends come from the same
// build).
//
// Request: a RequestHead, then `height` rows of 4 × `width` BGRA bytes, packed.
// Reply: one status byte; after kWritten, the length as 64 bits and that many HEIC bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "vesk_base/io_error.h"

namespace vesk_capture::encode::imp::heic_wire {

struct RequestHead {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double quality = 0.0;
};

inline constexpr std::uint8_t kNotWritten = 0;
inline constexpr std::uint8_t kWritten = 1;

// A reply never holds more than the image's own pixels and a margin for the file's boxes.
inline constexpr std::uint64_t kReplyMargin = 1 << 16;

// Sends every byte; a peer that has gone is an error, never a SIGPIPE.
std::expected<void, vesk_base::IoError> send_all(int fd, std::span<const std::uint8_t> bytes);

// Fills `bytes` from the socket. False when the stream ended before its first byte (the peer
// closed between messages); an end part of the way through is an error.
std::expected<bool, vesk_base::IoError> receive_all(int fd, std::span<std::uint8_t> bytes);

template <typename T>
std::span<const std::uint8_t> bytes_of(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}
template <typename T>
std::span<std::uint8_t> bytes_of(T& value) {
  return {reinterpret_cast<std::uint8_t*>(&value), sizeof value};
}

}  // namespace vesk_capture::encode::imp::heic_wire
