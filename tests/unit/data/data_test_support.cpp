/*
 * Backs the data tests with an in-memory FileAccess and a collector for the data code's reports.
 * SetUp drains reports left by an earlier test before installing the observer, and TearDown undoes
 * each setting and releases every registered database, so no test sees another's state. Reports
 * hands back the collected texts and empties the list under its mutex, because loads on other
 * threads report too.
 */
#include "data_test_support.h"

#include "data/report.h"

namespace ZTDataTest {
namespace {
std::mutex g_reports_mutex;
std::vector<std::string> g_reports;
void Observe(const char *text) {
  std::lock_guard<std::mutex> hold(g_reports_mutex);
  g_reports.push_back(text);
}
}  // namespace

bool MemoryFiles::ReadWholeFile(const char *path, std::string &bytes) {
  std::lock_guard<std::mutex> hold(mutex);
  // Counted before the lookup, so a read of a missing path still counts and tests can see how
  // often a load went to the file.
  ++reads[path];
  auto found = files.find(path);
  if (found == files.end()) return false;
  bytes = found->second;
  return true;
}

ZTData::WriteStatus MemoryFiles::WriteFileAtomically(const char *path, const void *bytes, size_t size) {
  std::lock_guard<std::mutex> hold(mutex);
  files[path].assign(static_cast<const char *>(bytes), size);
  return ZTData::WriteStatus::Ok;
}

void DataFixture::SetUp() {
  Start();
  ZTData::SetFileAccess(&files_);
  DataManager::SetRetryQuestion(nullptr);
  Reports();
  ZTData::SetReportObserver(Observe);
}

void DataFixture::TearDown() {
  DataManager::SetRetryQuestion(nullptr);
  ZTData::SetReportObserver(nullptr);
  ZTData::SetFileAccess(nullptr);
  DataManager::ReleaseAllDatabases();
  Stop();
}

std::vector<std::string> DataFixture::Reports() {
  std::lock_guard<std::mutex> hold(g_reports_mutex);
  std::vector<std::string> reports;
  reports.swap(g_reports);
  return reports;
}

std::string Describe(const DMDatabase *database) {
  std::string out;
  auto parameters = [&out](const DMParameterList &ps) {
    // A null value prints as (none), which tells it apart from an empty value, shown as nothing
    // after the equals sign.
    for (const DMParameter &p : ps) out += std::string(" ") + p.name + "=" + (p.value ? p.value : "(none)");
  };
  for (const DMArray *array : database->arrays) {
    if (!out.empty()) out += " | ";
    out += std::string("array ") + (array->id ? array->id : "-");
    parameters(array->parameters);
    for (const DMNode *node : array->nodes) {
      out += std::string(" | node ") + (node->id ? node->id : "-");
      parameters(node->parameters);
    }
  }
  return out;
}

}  // namespace ZTDataTest
