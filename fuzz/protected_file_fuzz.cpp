// Protected database files: any bytes read as a file (the unscrambler runs
// first when the marker is there), and any text survives protection.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/file_access.h"
#include "data/protected_file.h"
#include "data/xml_reader.h"
#include "fuzz_engine.h"

namespace {

class OneFile : public ZTData::FileAccess {
 public:
  bool ReadWholeFile(const char *, std::string &bytes) override {
    bytes = content;
    return true;
  }
  ZTData::WriteStatus WriteFileAtomically(const char *, const void *, size_t) override {
    return ZTData::WriteStatus::OpenFailed;
  }
  std::string content;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  static OneFile file;
  ZTData::SetFileAccess(&file);
  const std::string bytes(reinterpret_cast<const char *>(data), size);

  // As found on disk: marked files are checked and unscrambled.
  file.content = bytes;
  {
    ZTData::XmlReader reader;
    if (reader.LoadFromFile("user://fuzz.xml"))
      while (reader.ReadNextBlock()) {
      }
  }

  // Protected by us, the same bytes come back and are read the same way.
  std::string protected_file, plain;
  if (!ZTData::ProtectText(bytes.data(), bytes.size(), protected_file)) __builtin_trap();
  if (!ZTData::UnprotectFile(protected_file.data(), protected_file.size(), plain) || plain != bytes) __builtin_trap();
  file.content = protected_file;
  {
    ZTData::XmlReader reader;
    if (reader.LoadFromFile("user://fuzz.xml"))
      while (reader.ReadNextBlock()) {
      }
  }
  return 0;
}
