#include "main/placeholder_tables.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "main/services.h"

namespace ZTCore {
namespace {

// What each slot returns, in slot order:
//   v nothing, i an integer (0 unless NoServiceAnswer says otherwise),
//   p a null pointer, f 0.0f.
// Integer and pointer slots share a register on x64, float slots do not: a
// float slot answered by an integer function would hand back garbage.
struct Table {
  const char *service;  // named in the "not available yet" line
  std::string_view slots;
};

constexpr Table kTables[] = {
    {"Graphics",
     "iiiii"      // 0-4 reserved renderer slots
     "vvvv"       // 5-8 Clear, ClearDepth, ClearColor, ClearColorAlpha
     "i"          // 9 reserved
     "pi"         // 10-11 CreateBitmap, CopyBitmapRenderTargetDataToPixels
     "pp"         // 12-13 CreateIndexBuffer, CreateVertexBuffer
     "v"          // 14 ClearScissorRectangle
     "vvvvvvvvv"  // 15-23 DrawBitmap .. DrawText
     "vvvvv"      // 24-28 DrawTriangles .. DrawBuffersRange
     "iii"        // 29-31 reserved
     "vv"         // 32-33 ReleaseIndexBuffer, ReleaseVertexBuffer
     "f"          // 34 GetDrawAlpha
     "ppp"        // 35-37 GetBitmap, GetBitmapByIndex, GetBitmapWithCacheMode
     "ivf"        // 38-40 GetBlendMode, GetDrawColor, GetDrawDepth
     "ii"         // 41-42 GetDisplayCount, GetFeatures
     "p"          // 43 GetFont
     "ii"         // 44-45 GetMaxTextureSize, GetBitmapCount
     "iiii"       // 46-49 GetTextureFilter, IsRenderStateEnabled, reserved, GetRenderState
     "p"          // 50 LoadShader
     "pipipppi"   // 51-58 shader constants and user data
     "p"          // 59 GetDisplayModesText
     "p"          // 60 text setting
     "fv"         // 61-62 GetTextHeight, GetTextSize
     "i"          // 63 FindShaderTexture
     "f"          // 64 GetTextWidth
     "v"          // 65 GetRenderTargetSize
     "p"          // 66 GetViewPosition
     "v"          // 67 AddBitmapReference
     "i"          // 68 reserved
     "ii"         // 69-70 IsShaderReady, IsTextureFormatSupported
     "pp"         // 71-72 LoadBitmap, LoadFont
     "pp"         // 73-74 LockIndexBuffer, LockVertexBuffer
     "vpvv"       // 75-78 GetProjectionTransform, GetRenderTargets, GetViewTransform, GetWorldTransform
     "vvvvvv"     // 79-84 Pop*
     "vvvvvvvv"   // 85-92 Push*
     "vvvvivi"    // 93-99 RefreshBitmap .. ResizeBitmap
     "ii"         // 100-101 SaveBitmap, SaveFont
     "i"          // 102 reserved
     "v"          // 103 SetDrawAlpha
     "vv"         // 104-105 SetBitmapCacheMode, SetBitmapFrame
     "vvvvv"      // 106-110 SetBlendMode .. SetDefaultProjectionParameters
     "v"          // 111 SetTextShader
     "i"          // 112 reserved
     "vv"         // 113-114 SetTextureFilter, SetSwapInterval
     "i"          // 115 reserved
     "viv"        // 116-118 SetRenderStateEnabled, reserved, SetRenderState
     "i"          // 119 SetBitmapSubRectangle
     "vv"         // 120-121 SetScissorRectangle, SetShader
     "vvv"        // 122-124 SetShader*Constant
     "vv"         // 125-126 SetTextureAddress, SetTextureFilters
     "vv"         // 127-128 text settings
     "p"          // 129 GetFontGlyph
     "vvvvv"      // 130-134 text settings
     "i"          // 135 FontHasCharacters
     "v"          // 136 SetTexture
     "i"          // 137 HasShaderTag
     "i"          // 138 reserved
     "vv"},       // 139-140 UnlockIndexBuffer, UnlockVertexBuffer
    {"Reserved table", ""},
};

constexpr int kGraphics = int(PlaceholderService::Graphics);

static_assert(std::size(kTables) == size_t(PlaceholderService::Reserved) + 1, "one entry per service");
static_assert(kTables[kGraphics].slots.size() == 141, "graphics table");

// Integer answers of an absent service that are not 0.
constexpr int NoServiceAnswer(int table, int slot) {
  if (table == kGraphics && slot == 44) return 2048;  // GetMaxTextureSize without a renderer
  if (table == kGraphics && (slot == 52 || slot == 54 || slot == 58 || slot == 63)) return -1;  // Find*: not found
  return 0;
}

template <int T, int S>
auto Operation() {
  constexpr char kind = kTables[T].slots[S];
  static_assert(kind == 'v' || kind == 'i' || kind == 'p' || kind == 'f', "slot kinds are v, i, p, f");
  ZTServices::NotYet(kTables[T].service);
  if constexpr (kind == 'f') {
    return 0.0f;
  } else if constexpr (kind == 'p') {
    return static_cast<void *>(nullptr);
  } else if constexpr (kind == 'i') {
    return NoServiceAnswer(T, S);
  } else {
    return;
  }
}

template <int T, size_t... S>
const void *Build(std::index_sequence<S...>) {
  if constexpr (sizeof...(S) == 0) {
    static const void *const none[1] = {nullptr};
    return none;
  } else {
    static const void *const slots[] = {reinterpret_cast<const void *>(&Operation<T, int(S)>)...};
    return slots;
  }
}

template <int T>
const void *TableFor() {
  return Build<T>(std::make_index_sequence<kTables[T].slots.size()>{});
}

template <size_t... T>
const void *Select(int service, std::index_sequence<T...>) {
  static const void *const tables[] = {TableFor<int(T)>()...};
  return tables[service];
}

}  // namespace

const void *PlaceholderTable(PlaceholderService service) {
  return Select(int(service), std::make_index_sequence<std::size(kTables)>{});
}

int PlaceholderSlotCount(PlaceholderService service) { return int(kTables[int(service)].slots.size()); }

}  // namespace ZTCore
