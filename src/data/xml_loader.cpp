// Loading databases from XML: the root/array/node structure on top of the
// reader, with the retry question for files, and the choice of loader by
// extension.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/csv_loader.h"
#include "data/data_manager.h"
#include "data/report.h"
#include "data/xml_reader.h"
#include "diagnostics/popup.h"

namespace DataManager {
namespace {

const char *AskWithPopup(const char *request) {
  // Same buttons and answers as the platform call "ShowPopup".
  const char *comma = strchr(request, ',');
  switch (
      ZTPopup::RequestPopup(ZT_LOG_INFO, ZT_POPUP_BUTTONS_CANCEL_TRY_CONTINUE, comma ? comma + 1 : request, false)) {
    case 1: return "OK";
    case 3: return "TRY_AGAIN";
    case 4: return "CONTINUE";
    default: return nullptr;
  }
}

std::atomic<RetryQuestion> g_retry_question{nullptr};

bool Is(const char *text, const char *expected) { return text && strcmp(text, expected) == 0; }

// The blocks of one document into `database`. On a structural error the
// database loses all its arrays. Values the reader hands out in place are
// kept where they are: after a successful parse the database takes the
// document (TakeDocument), so they live exactly as long as arena copies.
class DatabaseParser {
 public:
  DatabaseParser(DMDatabase *database, ZTData::XmlReader &reader, const char *path)
      : database_(database), reader_(reader), path_(path) {}

  // Parses, and on success hands the document to the database when nodes
  // point into it.
  bool ParseAndKeep() {
    if (!Parse()) return false;
    if (kept_text_) database_->arena.Adopt(reader_.TakeText());
    return true;
  }

  bool Parse() {
    XmlBlock *block = reader_.ReadNextBlock();
    if (!block || block->closing || !Is(block->tag, "root"))
      return Fail(
          "DataManager: XML database needs to be contained within 'root' block (not expecting '%s'). '%s' is "
          "invalid.",
          block && block->tag ? block->tag : "null", path_);
    while (reader_.HasTextLeft()) {
      block = reader_.ReadNextBlock();
      if (!block) break;
      if (Is(block->tag, "root") && block->closing) {
        if (!reader_.ReadNextBlock()) return true;
        return Fail("DataManager: No blocks can exist after </root>. '%s' is invalid.", path_);
      }
      if (Is(block->tag, "array")) {
        if (block->closing) continue;  // a stray closing or an empty array makes nothing
        if (!ReadArray(block)) return false;
        continue;
      }
      return Fail("DataManager: root/array/node structure violated. '%s' is not 'array'. '%s' is invalid.",
                  block->tag ? block->tag : "(null)", path_);
    }
    return Fail("DataManager: XML database needs to end with root block closing. '%s' is invalid.", path_);
  }

 private:
  using XmlBlock = ZTData::XmlBlock;

  bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZTData::Report("%s", text);
    DestroyArrays(database_);
    return false;
  }

  bool ReadArray(XmlBlock *block) {
    DMArray *array = CreateArray(database_, nullptr);
    for (int i = 0; i < block->count; ++i) {
      if (Is(block->names[i], "id"))
        SetArrayId(array, block->values[i]);
      else
        SetArrayParameter(array, block->names[i], block->values[i]);
    }
    XmlBlock *carried = nullptr;
    for (;;) {
      block = carried ? carried : reader_.ReadNextBlock();
      carried = nullptr;
      if (!block) return Fail("DataManager: File '%s' ends unexpectedly. Not loaded.", path_);
      const bool is_array = Is(block->tag, "array");
      if (is_array && !block->closing)
        return Fail("DataManager: File '%s' has enclosing arrays which is not supported. Not loaded.", path_);
      if (!is_array && !Is(block->tag, "node"))
        return Fail(
            "DataManager: in '%s' is expecting to find two types of elements inside root: 'array' and 'node'. '%s' "
            "is not one of them.",
            path_, block->tag ? block->tag : "(null)");
      if (is_array) return true;
      // A closing </node> with no node open is skipped like a stray </array>.
      if (block->closing && !block->self_closing) continue;
      if (!ReadNode(array, block, carried)) return false;
    }
  }

  bool ReadNode(DMArray *array, XmlBlock *block, XmlBlock *&carried) {
    const char *id = nullptr;
    for (int i = 0; i < block->count; ++i)
      if (Is(block->names[i], "id")) id = block->values[i];
    const bool self_closing = block->closing;
    // Room for the attributes, and for a text item when the node has a body.
    DMNode *node = AppendNode(array, id, block->count + (self_closing ? 0 : 1), Keep(id));
    ++node_counter_;
    for (int i = 0; i < block->count; ++i) {
      const char *name = Name(block->names[i]);
      AppendParameter(node, name, last_hash_, block->values[i], Keep(block->values[i]));
    }
    const char *node_id = node->id ? node->id : "null";
    XmlBlock *next = reader_.ReadNextBlock();
    if (!next)
      return Fail("DataManager: error parsing file '%s' after node #%d with id '%s'.", path_, node_counter_, node_id);
    if (!next->tag && (Is(next->names[0], "DATA") || Is(next->names[0], "CDATA"))) {
      const char *name = Name(next->names[0]);
      AppendParameter(node, name, last_hash_, next->values[0], Keep(next->values[0]));
      reader_.ReadNextBlock();  // the node's closing element
      return true;
    }
    // Only a real </node> closes a node: a following <node/> is the next node.
    const bool closes_node = Is(next->tag, "node") && next->closing && !next->self_closing;
    if (!self_closing) {
      if (!closes_node)
        return Fail(
            "DataManager: error parsing file '%s' after node #%d with id '%s'. Basic root/array/node structure "
            "violated.",
            path_, node_counter_, node_id);
      return true;
    }
    if (!closes_node) carried = next;
    return true;
  }

  // The database's copy of a parameter name; its hash is left in last_hash_.
  const char *Name(const char *name) {
    last_hash_ = DM_Hash(name);
    return database_->names.Intern(database_->arena, name, last_hash_);
  }
  // Whether a text can stay in the document instead of being copied.
  bool Keep(const char *text) {
    const bool in_text = text && reader_.InText(text);
    kept_text_ |= in_text;
    return in_text;
  }

  DMDatabase *database_;
  ZTData::XmlReader &reader_;
  const char *path_;
  int node_counter_ = 0;
  uint32_t last_hash_ = 0;
  bool kept_text_ = false;
};

bool LoadXmlFileOnce(DMDatabase *database, const char *path) {
  ZTData::XmlReader reader;
  if (!reader.LoadFromFile(path)) return false;
  return DatabaseParser(database, reader, path).ParseAndKeep();
}

bool LoadXmlFileWithRetry(DMDatabase *database, const char *path) {
  for (;;) {
    if (LoadXmlFileOnce(database, path)) return true;
    char request[4096];
    snprintf(request, sizeof request, "CANCEL_TRY_CONTINUE,Failed to load XML file '%s'.", path);
    RetryQuestion ask = g_retry_question.load();
    const char *answer = (ask ? ask : AskWithPopup)(request);
    if (!Is(answer, "TRY_AGAIN")) return false;
  }
}

// The last four characters, compared without regard to ASCII letter case.
bool EndsWith(const char *path, const char *extension) {
  const size_t n = strlen(path);
  if (n < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = path[n - 4 + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

void SetRetryQuestion(RetryQuestion question) { g_retry_question.store(question); }

bool LoadDatabaseFile(DMDatabase *database, const char *path) {
  if (!database || !path) return false;
  if (!database->path || strcmp(database->path, path) != 0) {
    const size_t n = strlen(path) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (!copy) return false;
    memcpy(copy, path, n);
    free(database->path);
    database->path = copy;
    database->path_hash = DM_Hash(path);
  }
  if (EndsWith(path, ".xml") || EndsWith(path, ".dat")) return LoadXmlFileWithRetry(database, path);
  if (EndsWith(path, ".csv")) return LoadCsvFile(database, path);
  ZTData::Report("Unknown database file type '%s'. Supported formats are: .csv .xml", path);
  return false;
}

bool LoadDatabaseFromMemory(DMDatabase *database, const void *bytes, size_t length) {
  if (!database) return false;
  ZTData::XmlReader reader;
  if (!bytes || length < 4 || !reader.LoadFromMemory(bytes, length)) {
    ZTData::Report("XML database file loaded from memory is invalid!");
    return false;
  }
  return DatabaseParser(database, reader, "FromMem").ParseAndKeep();
}

}  // namespace DataManager
