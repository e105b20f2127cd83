/*
 * Allocates engine buffer records with malloc and free, and wraps zlib in a compressed form: four
 * magic bytes, the uncompressed length at offset 4 and the compressed length at offset 8, both
 * little-endian, then the zlib stream. CompressBuffer writes that form, IsCompressedBuffer
 * recognises it by magic and exact total length, and DecompressBuffer checks it, inflates it and
 * returns a new buffer the caller releases with FreeBuffer.
 */
#include "main/buffers.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "diagnostics/log.h"

namespace ZTCore {
namespace {

// Marks a compressed buffer; compared byte for byte, never as a terminated string.
const unsigned char kMagic[4] = {'T', 'l', 'w', 'c'};

// Little-endian whatever the host order: bytes 01 00 00 00 read as 1.
uint32_t ReadU32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void WriteU32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

}  // namespace

// A zero size still allocates one byte so data is never null, while size and capacity stay 0.
zt_buffer_t *CreateBuffer(uint32_t size) {
  auto *buffer = static_cast<zt_buffer_t *>(calloc(1, sizeof(zt_buffer_t)));
  if (!buffer) return nullptr;
  buffer->data = malloc(size ? size : 1);
  if (!buffer->data) {
    ZT_LOG(ZT_LOG_ERROR, "Failed to allocate %u bytes of memory.", size);
    free(buffer);
    return nullptr;
  }
  buffer->size = size;
  buffer->capacity = size;
  return buffer;
}

void FreeBuffer(zt_buffer_t *buffer) {
  if (!buffer) return;
  free(buffer->data);
  free(buffer);
}

void FreeStringList(char **list) {
  if (!list) return;
  for (char **p = list; *p; ++p) free(*p);
  free(list);
}

zt_buffer_t *CompressBuffer(const void *data, uint32_t length) {
  if (!data || length == 0) return nullptr;
  // Room for zlib's worst case, so data that does not compress still fits.
  const uLong bound = compressBound(length);
  // The header must fit above the bound in 32 bits, or the size handed to CreateBuffer would wrap.
  if (bound > 0xFFFFFFFFu - ZT_COMPRESSED_HEADER_SIZE) return nullptr;
  zt_buffer_t *buffer = CreateBuffer(uint32_t(bound) + ZT_COMPRESSED_HEADER_SIZE);
  if (!buffer) return nullptr;
  auto *out = static_cast<unsigned char *>(buffer->data);
  uLongf compressed = bound;
  if (compress(out + ZT_COMPRESSED_HEADER_SIZE, &compressed, static_cast<const Bytef *>(data), length) != Z_OK) {
    FreeBuffer(buffer);
    return nullptr;
  }
  memcpy(out, kMagic, 4);
  WriteU32(out + 4, length);
  WriteU32(out + 8, uint32_t(compressed));
  // Size shrinks to the real output, while capacity keeps the allocated worst-case bound.
  buffer->size = uint32_t(compressed) + ZT_COMPRESSED_HEADER_SIZE;
  return buffer;
}

int IsCompressedBuffer(const void *data, uint32_t length) {
  if (!data || length <= ZT_COMPRESSED_HEADER_SIZE) return 0;
  const auto *p = static_cast<const unsigned char *>(data);
  // The length must equal the stored compressed size plus the header exactly, so trailing or
  // missing bytes reject the buffer; the 64-bit sum keeps a stored size near 4 GiB from wrapping.
  return memcmp(p, kMagic, 4) == 0 && uint64_t(length) == uint64_t(ReadU32(p + 8)) + ZT_COMPRESSED_HEADER_SIZE;
}

zt_buffer_t *DecompressBuffer(const void *data, uint32_t length) {
  if (!IsCompressedBuffer(data, length)) return nullptr;
  const auto *p = static_cast<const unsigned char *>(data);
  const uint32_t expected = ReadU32(p + 4);
  zt_buffer_t *buffer = CreateBuffer(expected);
  if (!buffer) return nullptr;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    FreeBuffer(buffer);
    return nullptr;
  }
  stream.next_in = const_cast<Bytef *>(p + ZT_COMPRESSED_HEADER_SIZE);
  stream.avail_in = length - ZT_COMPRESSED_HEADER_SIZE;
  stream.next_out = static_cast<Bytef *>(buffer->data);
  stream.avail_out = expected;
  const int result = inflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  // Only a complete stream of exactly the stored length is accepted: a cut,
  // damaged or mislabelled stream gives null rather than partial data.
  if (result != Z_STREAM_END || produced != expected) {
    FreeBuffer(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace ZTCore
