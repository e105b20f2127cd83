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
    {"Reserved table", ""},
};

static_assert(std::size(kTables) == size_t(PlaceholderService::Reserved) + 1, "one entry per service");

// Integer answers of an absent service that are not 0.
constexpr int NoServiceAnswer(int, int) { return 0; }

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
