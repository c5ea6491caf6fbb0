// A stream over bytes in memory, for saving and loading a plug-in's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/KelvoHost.h"

class TMemoryStream {
 public:
  explicit TMemoryStream(std::vector<uint8_t> Bytes = {});
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  // What to pass to StreamState; lives as long as this stream.
  TKelvoStream* Stream() { return &FBinary.Object; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  // From now on a read that asks for more than is left delivers nothing and fails, as a
  // stream whose device gives out half way.
  void FailShortReads() { FFailShortReads = true; }

 private:
  static TMemoryStream& Of(TKelvoStream* Stream);
  static int32_t Read(TKelvoStream* Self, void* Buffer, uint32_t Bytes, uint32_t* Count);
  static int32_t Write(TKelvoStream* Self, const void* Buffer, uint32_t Bytes, uint32_t* Count);

  struct TBinary {
    TKelvoStream Object;
    TMemoryStream* Self;
  };
  TBinary FBinary{};
  std::vector<uint8_t> FBytes;
  size_t FPosition = 0;
  bool FFailShortReads = false;
};
