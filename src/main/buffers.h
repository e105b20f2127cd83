// Buffer records and compressed buffers of the root table.
#pragma once
#include "zenta.h"

namespace ZTCore {

zt_buffer_t *CreateBuffer(uint32_t size);
void FreeBuffer(zt_buffer_t *buffer);
void FreeStringList(char **list);  // null-terminated list of engine texts
zt_buffer_t *CompressBuffer(const void *data, uint32_t length);
int IsCompressedBuffer(const void *data, uint32_t length);
zt_buffer_t *DecompressBuffer(const void *data, uint32_t length);

}  // namespace ZTCore
