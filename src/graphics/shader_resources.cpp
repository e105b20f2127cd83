/*
 * Loads shaders by name into slot records: it reads the Shader XML, uses precompiled code when
 * there is some or translates the sources for the current renderer's target, then asks the
 * renderer for a program. All shared state sits in one lazily made State: the translator lock
 * serialises every use of the shader tool, `extras_mutex` guards the per-slot kept descriptions
 * and databases, and `pending_mutex` guards the programs queued by other threads plus the programs
 * waiting to be destroyed. When the renderer cannot create programs off the main thread, the main
 * thread must call CreatePendingPrograms to make them, and IsShaderReady on other threads blocks
 * until that happens. DropAllPrograms and RestoreAllPrograms destroy and then remake every program
 * from the code and descriptions kept in the records.
 */
#include "graphics/shader_resources.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "data/data_manager.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "renderer/renderer_implementation.h"
#include "shadertool/file_system_reader.h"
#include "shadertool/shader_xml.h"
#include "shadertool/translation_driver.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"

namespace ZTShaderResources {

using ShaderTool::ShaderCodeSet;
using ShaderTool::ShaderDescription;

namespace {

// When the renderer reports this bit, CreateShaderProgram creates programs directly on any thread;
// without it, calls off the main thread are queued in `pending`.
constexpr uint32_t kCreatesProgramsOnAnyThread = 8;  // GetThreadingSupport bit

// A program another thread asked for, made by the main thread.
struct PendingProgram {
  // The key of the request: each shader has at most one entry, and a later request for it
  // overwrites the description and code of the queued one.
  ShaderRecord *shader;
  ShaderDescription description;
  ShaderCodeSet code;
};

struct State {
  ShaderTool::ShaderSlotTable slots;
  ShaderTool::FileSystemSourceReader file_systems;
  // SetSourceReader(nullptr) points this back at `file_systems`.
  ShaderTool::SourceReader *reader = &file_systems;
  std::function<void *(const char *)> find_bitmap;
  // Serialises the shader tool: Shader XML reading, translation, its log.
  zt_mutex_t *translator = ZTThreading::CreateEngineLock("ShaderTranslator");
  // Used only while `translator` is held, and reset by ResetRun after every load so one run's
  // state does not leak into the next.
  ShaderTool::ShaderTranslation tool;
  // The error text of the most recent LoadShaderFromFile, empty after a load without errors.
  std::string last_error;

  // What the renderer needs again after the load (IsProgramUsable), by
  // slot, under `extras_mutex`.
  std::mutex extras_mutex;
  // Copies with the source code removed; ReleaseShaderContents resets them, and both
  // RestoreAllPrograms and IsShaderReady give up on a slot without one.
  std::unique_ptr<ShaderDescription> descriptions[ShaderTool::ShaderSlotTable::kSlotCount];
  // The Shader XML as a database for GetShaderDatabase, by slot, under
  // `extras_mutex`. A reload retires the current one instead of freeing it:
  // the program may still hold its pointer, so every database handed out
  // for a slot stays alive until the shader itself is released.
  struct Databases {
    DMDatabase *current = nullptr;
    std::vector<DMDatabase *> retired;
  } databases[ShaderTool::ShaderSlotTable::kSlotCount];

  // Guards both `pending` and `doomed_programs`; `pending_done` is notified whenever requests are
  // made or withdrawn.
  std::mutex pending_mutex;
  std::condition_variable pending_done;
  std::vector<PendingProgram> pending;
  // Filled by DestroyProgramOf off the main thread and emptied by the next CreatePendingPrograms
  // or DropAllPrograms, which destroy the programs on the main thread.
  std::vector<void *> doomed_programs;  // released off the main thread
};

State &S() {
  // Never deleted, so it stays valid even during static destruction.
  static State *state = new State;  // outlives every static that may release shaders at exit
  return *state;
}

// Slots outside the table's range get no kept description or database; every per-slot array access
// is guarded by this check.
bool InSlotRange(const ShaderRecord *shader) {
  return shader->slot >= 0 && shader->slot < ShaderTool::ShaderSlotTable::kSlotCount;
}

// The description without its code, kept for the renderer's questions.
void KeepDescription(ShaderRecord *shader, const ShaderDescription &description) {
  if (!InSlotRange(shader)) return;
  auto copy = std::make_unique<ShaderDescription>(description);
  // Only the code is dropped; every other part of the description stays for the renderer's later
  // questions.
  for (auto &source : copy->sources) source.code.clear();
  std::lock_guard<std::mutex> lock(S().extras_mutex);
  S().descriptions[shader->slot] = std::move(copy);
}

// Callers must hold `pending_mutex`.
bool IsPending(const ShaderRecord *shader) {
  for (const PendingProgram &request : S().pending)
    if (request.shader == shader) return true;
  return false;
}

// An empty stage becomes nullptr, so the renderer sees that stage as missing rather than an empty
// string.
const char *CodeText(const ShaderCodeSet &code, ShaderTool::ShaderType type) {
  return code.code[type].empty() ? nullptr : reinterpret_cast<const char *>(code.code[type].data());
}

// The record keeps the code and the codeless description even when no renderer exists, so
// RestoreAllPrograms can make the program later. A queued request returns true without setting
// kProgramCreated; the flag is set only once CreatePendingPrograms makes the program.
bool CreateShaderProgram(ShaderRecord *shader, const ShaderDescription &description, const ShaderCodeSet &code) {
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  if (!code.HasCode()) {
    ZT_LOG(ZT_LOG_ERROR, "Shader '%s' does not have required code generated, maybe it is not targeted for '%s'?",
           shader->name.c_str(), renderer ? ShaderTool::TargetName(renderer->GetShaderTarget()) : "");
    // Clearing the flag keeps IsShaderLoaded false for this record.
    shader->flags &= ~ShaderRecord::kProgramCreated;
    return false;
  }
  shader->code = code;
  KeepDescription(shader, description);
  if (!renderer) {
    ZT_LOG(ZT_LOG_ERROR, "Failed to load shader '%s' in renderer.", shader->name.c_str());
    shader->flags &= ~ShaderRecord::kProgramCreated;
    return false;
  }
  // Off the main thread, a renderer without the any-thread bit gets the request queued instead.
  if (!ZTThreading::IsMainThread() && !(renderer->GetThreadingSupport() & kCreatesProgramsOnAnyThread)) {
    std::lock_guard<std::mutex> lock(S().pending_mutex);
    for (PendingProgram &request : S().pending)
      if (request.shader == shader) {
        request.description = description;
        request.code = code;
        return true;
      }
    S().pending.push_back({shader, description, code});
    return true;
  }
  const bool created = renderer->CreateProgram(*shader, description, CodeText(code, ShaderTool::kVertexShader),
                                               CodeText(code, ShaderTool::kPixelShader));
  if (!created) ZT_LOG(ZT_LOG_ERROR, "Failed to load shader '%s' in renderer.", shader->name.c_str());
  if (created)
    shader->flags |= ShaderRecord::kProgramCreated;
  else
    shader->flags &= ~ShaderRecord::kProgramCreated;
  return created;
}

// Translates the description's sources for the renderer's target: 0 code
// made, 1 failed (the tool's log says why), 3 nothing changed since the
// last translation.
int TranslateShaderForRenderer(ShaderRecord *shader, ShaderDescription &description, bool reload,
                               ZTRenderer::RendererImplementation &renderer, ShaderCodeSet &code) {
  ShaderTool::ShaderTranslation &tool = S().tool;
  ShaderTool::TranslationRequest request;
  request.level = uint32_t(renderer.GetShaderTargetVariant());
  request.targets = renderer.GetShaderTarget();
  request.stored_time = reload ? 0 : shader->newest_source_time;
  request.compile_binary = ShaderTool::IsBinaryTarget(request.targets);
  request.description_read = true;
  tool.description = std::move(description);
  tool.reader = S().reader;
  tool.find_bitmap = S().find_bitmap;
  const bool ok = tool.TranslateShaderXml(shader->name, request);
  description = tool.description;
  const uint32_t newest = tool.NewestSourceTime();
  // Updated even when the translation fails, so the next plain load compares against the newest
  // sources seen.
  shader->newest_source_time = newest;
  if (ok && tool.AllUpToDate() && newest > 0 && request.stored_time >= newest) return kUnchanged;
  if (!ok) return kFailed;
  code = tool.TargetCode(request.targets);
  return kLoaded;
}

// Callers check InSlotRange first; a negative slot would become a huge index here.
uint32_t SlotOf(const ShaderRecord *shader) { return uint32_t(shader->slot); }

// The next GetShaderDatabase loads a fresh database, while pointers already handed out stay valid
// on the retired list until FreeDatabases.
void RetireDatabase(ShaderRecord *shader) {
  if (!InSlotRange(shader)) return;
  std::lock_guard<std::mutex> lock(S().extras_mutex);
  State::Databases &databases = S().databases[SlotOf(shader)];
  if (databases.current) databases.retired.push_back(databases.current);
  databases.current = nullptr;
}

void FreeDatabases(ShaderRecord *shader) {
  if (!InSlotRange(shader)) return;
  // The databases are swapped out under the lock and destroyed after it is released.
  State::Databases gone;
  {
    std::lock_guard<std::mutex> lock(S().extras_mutex);
    std::swap(gone, S().databases[SlotOf(shader)]);
  }
  if (gone.current) DataManager::DestroyDatabase(gone.current);
  for (DMDatabase *database : gone.retired) DataManager::DestroyDatabase(database);
}

// On the main thread, or when no renderer exists, the program is destroyed at once (or just
// forgotten); other threads defer it to `doomed_programs`. In every case the record's program
// pointer ends up null.
void DestroyProgramOf(ShaderRecord *shader) {
  if (!shader->program) return;
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  if (ZTThreading::IsMainThread() || !renderer) {
    if (renderer) renderer->DestroyProgram(*shader);
  } else {
    std::lock_guard<std::mutex> lock(S().pending_mutex);
    S().doomed_programs.push_back(shader->program);
  }
  shader->program = nullptr;
}

// `list` is not range-checked; callers pass one of the tool's constant list indices.
ShaderTool::ShaderConstantTable *Table(ShaderRecord *shader, int list) {
  return shader ? &shader->constants[list] : nullptr;
}

// Null for a null shader or an index outside the list's entries.
void *ConstantData(ShaderRecord *shader, int list, int index) {
  ShaderTool::ShaderConstantTable *table = Table(shader, list);
  if (!table || index < 0 || size_t(index) >= table->entries.size()) return nullptr;
  return table->Data(index);
}

int FindConstant(ShaderRecord *shader, int list, const char *name) {
  ShaderTool::ShaderConstantTable *table = Table(shader, list);
  return table ? table->Find(name) : -1;
}

// Copies the entry's byte_size bytes from `data`, so the caller's buffer must hold at least that
// many.
void SetConstant(ShaderRecord *shader, int list, int index, const void *data) {
  ShaderTool::ShaderConstantTable *table = Table(shader, list);
  if (!table || !data || index < 0 || size_t(index) >= table->entries.size()) return;
  memcpy(table->Data(index), data, table->entries[size_t(index)].byte_size);
}

// Writes one translated code file of the debug output, making its folders.
int WriteDebugFile(const std::string &path, const std::string &text) {
  for (size_t slash = path.find('/', path.find("://") + 3); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ZTFileSystem::CreateDirectory(path.substr(0, slash).c_str());
  switch (ZTFileSystem::SaveWholeFile(path.c_str(), text.data(), text.size())) {
    case ZTFileSystem::SaveResult::Ok: return 0;
    case ZTFileSystem::SaveResult::OpenFailed: return 1;
    default: return 2;
  }
}

// Only in developer mode, and only when developer.xml has a DEVELOPER node in its PARAMETERS array
// whose debug_shaders value starts with '1' or 't', as in "1" or "true".
bool DebugShadersWanted() {
  if (!ZTLog::IsDeveloperMode() || !ZTFileSystem::FileExists("res://developer.xml")) return false;
  DMDatabase *database = DataManager::GetDatabase("res://developer.xml");
  if (!database) return false;
  const DMNode *node = DataManager::FindNode(DataManager::FindArray(database, "PARAMETERS"), "DEVELOPER");
  const char *value = node ? DataManager::GetParameter(node, "debug_shaders") : nullptr;
  // The database stays registered: the configuration shares it.
  return value && (value[0] == '1' || value[0] == 't');
}

}  // namespace

void SetSourceReader(ShaderTool::SourceReader *reader) {
  // Taken under the translator lock so no running load switches readers halfway.
  ZTThreading::MutexHold hold(S().translator);
  S().reader = reader ? reader : &S().file_systems;
}

void SetBitmapFinder(std::function<void *(const char *name)> finder) {
  ZTThreading::MutexHold hold(S().translator);
  S().find_bitmap = std::move(finder);
}

// Debug output is enabled only when the folder can be made, and the up-to-date checks run only in
// developer mode. The loop doubles `target` from kTargetESSL20 to kTargetSPIRV, so each target bit
// the renderer reports gets its translator made ahead of time.
void SetUpShaderTranslation() {
  State &state = S();
  ZTThreading::MutexHold hold(state.translator);
  ShaderTool::ShaderTranslation &tool = state.tool;
  tool.debug_output_folder.clear();
  tool.write_debug_file = nullptr;
  if (DebugShadersWanted() && ZTFileSystem::CreateDirectory("user://shaders")) {
    tool.debug_output_folder = "user://shaders/";
    tool.write_debug_file = WriteDebugFile;
  }
  tool.up_to_date_checks = ZTLog::IsDeveloperMode();
  if (ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer()) {
    const uint32_t targets = renderer->GetShaderTarget();
    for (uint32_t target = ShaderTool::kTargetESSL20; target <= ShaderTool::kTargetSPIRV; target <<= 1)
      if (targets & target) tool.TranslatorFor(target);
  }
  ZTRenderer::SetShaderFromMemoryFunction(CreateShaderFromMemory);
}

// The first read skips the code; only when no precompiled code is found is the XML read again with
// the sources and translated. kUnchanged and failures without an error text return without a
// popup. Errors with text show a popup after the translator lock is released, and an answer of 3
// turns into kTryAgain.
int LoadShaderFromFile(ShaderRecord *shader, bool copy_description, bool reload) {
  if (!shader) return kFailed;
  State &state = S();
  std::string error;
  bool created = false;
  {
    ZTThreading::MutexHold hold(state.translator);
    ShaderTool::ShaderTranslation &tool = state.tool;
    ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
    ShaderTool::ShaderXmlOptions options;
    options.read_code = false;
    options.reader = state.reader;
    options.find_bitmap = state.find_bitmap;
    ShaderDescription description;
    ShaderTool::TranslationLog log;
    int result = kLoaded;
    // The Shader XML is read anew on every load; after a reload the program
    // asks again to see the new file's database.
    if (reload) RetireDatabase(shader);
    if (!ShaderTool::ReadShaderXml(shader->name, options, description, log)) {
      error = log.Text();
    } else if (!renderer) {
      ZT_LOG(ZT_LOG_ERROR, "Failed to load shader '%s' in renderer.", shader->name.c_str());
      result = kFailed;
    } else {
      const uint32_t target = renderer->GetShaderTarget();
      const uint32_t level = uint32_t(renderer->GetShaderTargetVariant());
      ShaderCodeSet code;
      switch (ShaderTool::LoadPrecompiledShaderCode(shader->name, description, target, level, code, state.reader)) {
        case ShaderTool::PrecompiledResult::kError: result = kFailed; break;
        case ShaderTool::PrecompiledResult::kFound: break;
        case ShaderTool::PrecompiledResult::kNone:
          options.read_code = true;
          // The description is rebuilt from scratch so the second read does not merge into the
          // first one.
          description = ShaderDescription{};
          if (!ShaderTool::ReadShaderXml(shader->name, options, description, log)) {
            error = "Failed to read Shader XML sources\n" + log.Text();
            break;
          }
          result = TranslateShaderForRenderer(shader, description, reload, *renderer, code);
          if (result == kFailed) error = tool.log.Text();
          break;
      }
      if (error.empty() && result == kLoaded) {
        if (copy_description) ShaderTool::FillShaderRecord(*shader, description);
        created = CreateShaderProgram(shader, description, code);
      }
    }
    tool.ResetRun();
    state.last_error = error;
    // With kUnchanged no program was made; ReloadShader then puts the old record back.
    if (result == kUnchanged) return kUnchanged;
    if (result == kFailed && error.empty()) return kFailed;
  }
  if (!error.empty()) {
    std::string text = "Failed to translate shader '" + shader->name + "':\n" + error;
    const int answer = ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_CANCEL_TRY_CONTINUE, text.c_str(), false);
    return answer == 3 ? kTryAgain : kFailed;
  }
  // A precompiled or translated load whose program creation fails ends here as kFailed, with no
  // popup.
  return created ? kLoaded : kFailed;
}

// A name that is already loaded returns its record untouched. Any failed load releases the
// contents but keeps the slot, and the record is still returned, never nullptr. Retries load with
// reload set, so the translation is redone instead of being judged unchanged.
ShaderRecord *LoadShader(const char *name) {
  bool already_loaded = false;
  ShaderRecord *shader = S().slots.FindOrAllocate(name, already_loaded);
  if (!shader || already_loaded) return shader;
  int result = LoadShaderFromFile(shader, true, false);
  while (result != kLoaded) {
    ReleaseShaderContents(shader, true);
    if (result != kTryAgain) break;
    result = LoadShaderFromFile(shader, true, true);
  }
  return shader;
}

void ReloadShader(ShaderRecord *shader) {
  if (!shader) return;
  // The old program keeps drawing until a new one exists, and comes back
  // when the shader is unchanged or its new version fails.
  ShaderRecord old = *shader;
  for (;;) {
    // Cleared so the load makes a new program instead of touching the old one, which stays alive
    // in `old`.
    shader->program = nullptr;
    shader->flags &= ~ShaderRecord::kProgramCreated;
    const int result = LoadShaderFromFile(shader, true, true);
    if (result == kLoaded) {
      if (old.program) {
        // A temporary record carries only the old program, so DestroyProgramOf destroys it (or
        // defers it off the main thread) without touching the live record.
        ShaderRecord retired;
        retired.program = old.program;
        DestroyProgramOf(&retired);
      }
      return;
    }
    // A failed attempt destroys whatever it made before retrying or restoring.
    DestroyProgramOf(shader);
    if (result != kTryAgain) break;
  }
  {
    // A request queued by a failed attempt is withdrawn so it cannot overwrite the restored record
    // later.
    std::lock_guard<std::mutex> lock(S().pending_mutex);
    auto &pending = S().pending;
    for (size_t i = pending.size(); i-- > 0;)
      if (pending[i].shader == shader) pending.erase(pending.begin() + long(i));
  }
  *shader = std::move(old);
}

// The code arrives ready-made, so only the XML is read and nothing is translated. On failure the
// contents are released and nullptr is returned.
ShaderRecord *CreateShaderFromMemory(const char *name, const char *shader_xml, const ShaderCodeSet &code) {
  bool already_loaded = false;
  ShaderRecord *shader = S().slots.FindOrAllocate(name, already_loaded);
  if (!shader || already_loaded) return shader;
  bool ok = false;
  std::string error;
  {
    ZTThreading::MutexHold hold(S().translator);
    ShaderTool::ShaderXmlOptions options;
    options.read_code = false;
    options.find_bitmap = S().find_bitmap;
    ShaderDescription description;
    ShaderTool::TranslationLog log;
    if (!shader_xml || !ShaderTool::ReadShaderXmlFromMemory(shader_xml, options, description, log)) {
      error = shader_xml ? log.Text() : "Error: no Shader XML text.\n";
    } else {
      ShaderTool::FillShaderRecord(*shader, description);
      ok = CreateShaderProgram(shader, description, code);
    }
  }
  if (!ok) {
    ZT_LOG(ZT_LOG_ERROR, "Failed to translate shader '%s':\n%s", shader->name.c_str(), error.c_str());
    ReleaseShaderContents(shader, true);
    return nullptr;
  }
  return shader;
}

// Withdraws queued requests and wakes the waiters in IsShaderReady before clearing the record and
// its kept description; the slot and its databases stay for ReleaseShader.
void ReleaseShaderContents(ShaderRecord *shader, bool destroy_program) {
  if (!shader) return;
  State &state = S();
  {
    std::lock_guard<std::mutex> lock(state.pending_mutex);
    auto &pending = state.pending;
    for (size_t i = pending.size(); i-- > 0;)
      if (pending[i].shader == shader) pending.erase(pending.begin() + long(i));
  }
  state.pending_done.notify_all();
  if (destroy_program) DestroyProgramOf(shader);
  shader->flags &= ~ShaderRecord::kProgramCreated;
  ShaderTool::ClearShaderRecordContents(*shader);
  if (InSlotRange(shader)) {
    std::lock_guard<std::mutex> lock(state.extras_mutex);
    state.descriptions[SlotOf(shader)].reset();
  }
}

// The slot is freed last, so FreeDatabases still finds the databases under the shader's slot
// index.
void ReleaseShader(ShaderRecord *shader) {
  if (!shader) return;
  ReleaseShaderContents(shader, true);
  FreeDatabases(shader);
  S().slots.Free(shader);
}

// Main thread. It destroys deferred programs first, then works from a copy of the queue; for each
// request it looks up the live entry under the lock, because another thread may have replaced its
// code or withdrawn it since the copy was taken. The lock is held through CreateProgram, so no
// overwrite can change the description while it is read, and the entry is erased only after the
// flag is set.
void CreatePendingPrograms() {
  State &state = S();
  std::vector<void *> doomed;
  std::vector<PendingProgram> pending;
  {
    std::lock_guard<std::mutex> lock(state.pending_mutex);
    doomed.swap(state.doomed_programs);
    pending = state.pending;  // stays listed until made, so IsShaderReady keeps waiting
  }
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  for (void *program : doomed) {
    ShaderRecord retired;
    retired.program = program;
    if (renderer) renderer->DestroyProgram(retired);
  }
  for (PendingProgram &request : pending) {
    std::lock_guard<std::mutex> lock(state.pending_mutex);
    // A release on another thread may have withdrawn it meanwhile.
    auto &list = state.pending;
    size_t i = 0;
    while (i < list.size() && list[i].shader != request.shader) ++i;
    if (i == list.size()) continue;
    ShaderRecord *shader = request.shader;
    const bool created = renderer && renderer->CreateProgram(*shader, list[i].description,
                                                             CodeText(list[i].code, ShaderTool::kVertexShader),
                                                             CodeText(list[i].code, ShaderTool::kPixelShader));
    if (!created) ZT_LOG(ZT_LOG_ERROR, "Failed to load shader '%s' in renderer.", shader->name.c_str());
    if (created)
      shader->flags |= ShaderRecord::kProgramCreated;
    else
      shader->flags &= ~ShaderRecord::kProgramCreated;
    list.erase(list.begin() + long(i));
  }
  state.pending_done.notify_all();
}

// Destroys the deferred programs and every slot's program but keeps code and kept descriptions, so
// RestoreAllPrograms can remake them; the pending queue is left alone.
void DropAllPrograms() {
  State &state = S();
  std::vector<void *> doomed;
  {
    std::lock_guard<std::mutex> lock(state.pending_mutex);
    doomed.swap(state.doomed_programs);
  }
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  for (void *program : doomed) {
    ShaderRecord retired;
    retired.program = program;
    if (renderer) renderer->DestroyProgram(retired);
  }
  for (ShaderRecord *shader : state.slots.UsedSlots()) {
    if (!shader->program) continue;
    if (renderer) renderer->DestroyProgram(*shader);
    shader->program = nullptr;
    shader->flags &= ~ShaderRecord::kProgramCreated;
  }
}

// Skips records that already have a program, have no code, sit outside the slot range, are still
// queued, or have no kept description.
void RestoreAllPrograms() {
  State &state = S();
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  if (!renderer) return;
  for (ShaderRecord *shader : state.slots.UsedSlots()) {
    if (shader->program || !shader->code.HasCode() || !InSlotRange(shader)) continue;
    {
      // A program still queued is made by the next CreatePendingPrograms.
      std::lock_guard<std::mutex> lock(state.pending_mutex);
      if (IsPending(shader)) continue;
    }
    ShaderDescription description;
    {
      std::lock_guard<std::mutex> lock(state.extras_mutex);
      const ShaderDescription *kept = state.descriptions[SlotOf(shader)].get();
      if (!kept) continue;  // never loaded, or its load failed
      description = *kept;
    }
    const bool created =
        renderer->CreateProgram(*shader, description, CodeText(shader->code, ShaderTool::kVertexShader),
                                CodeText(shader->code, ShaderTool::kPixelShader));
    if (created)
      shader->flags |= ShaderRecord::kProgramCreated;
    else
      ZT_LOG(ZT_LOG_ERROR, "Failed to load shader '%s' in renderer.", shader->name.c_str());
  }
}

int PendingProgramCount() {
  std::lock_guard<std::mutex> lock(S().pending_mutex);
  return int(S().pending.size());
}

// Emptying the queue first means CreatePendingPrograms only destroys deferred programs before
// every used slot is released.
void ShutdownShaders() {
  {
    // Programs nobody will draw with are not made; released ones still go.
    std::lock_guard<std::mutex> lock(S().pending_mutex);
    S().pending.clear();
  }
  S().pending_done.notify_all();
  CreatePendingPrograms();
  for (ShaderRecord *shader : S().slots.UsedSlots()) ReleaseShader(shader);
  ZTRenderer::SetShaderFromMemoryFunction(nullptr);
}

std::string LastError() {
  // Read under the translator lock because LoadShaderFromFile writes it while holding that lock.
  ZTThreading::MutexHold hold(S().translator);
  return S().last_error;
}

// The main thread makes queued programs itself; other threads block until their request is made or
// withdrawn. Readiness then needs the created flag, a program, a renderer, a kept description, and
// the renderer's verdict on that description.
bool IsShaderReady(ShaderRecord *shader) {
  if (!shader) return false;
  State &state = S();
  if (ZTThreading::IsMainThread()) {
    bool pending;
    {
      std::lock_guard<std::mutex> lock(state.pending_mutex);
      pending = IsPending(shader);
    }
    if (pending) CreatePendingPrograms();  // waiting here would wait for ourselves
  } else {
    std::unique_lock<std::mutex> lock(state.pending_mutex);
    state.pending_done.wait(lock, [&] { return !IsPending(shader); });
  }
  if (!(shader->flags & ShaderRecord::kProgramCreated) || !shader->program) return false;
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  if (!renderer || !InSlotRange(shader)) return false;
  std::lock_guard<std::mutex> lock(state.extras_mutex);
  const ShaderDescription *description = state.descriptions[SlotOf(shader)].get();
  return description && renderer->IsProgramUsable(*description);
}

// Needs both flags and a program; a request still queued counts as not loaded.
bool IsShaderLoaded(const ShaderRecord *shader) {
  constexpr uint32_t kBoth = ShaderRecord::kDescriptionCopied | ShaderRecord::kProgramCreated;
  return shader && (shader->flags & kBoth) == kBoth && shader->program;
}

// Every occurrence of `tag` is checked for separators on both sides. In "lit, shadow", "lit"
// matches, but "shad" fails because 'o' follows it; tabs and semicolons also separate.
bool HasShaderTag(const ShaderRecord *shader, const char *tag) {
  if (!shader || !tag || !*tag) return false;
  // Tags are words separated by blanks or commas.
  const std::string &tags = shader->tags;
  const size_t length = strlen(tag);
  for (size_t at = tags.find(tag); at != std::string::npos; at = tags.find(tag, at + 1)) {
    auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == ';'; };
    const bool starts = at == 0 || separator(tags[at - 1]);
    const bool ends = at + length == tags.size() || separator(tags[at + length]);
    if (starts && ends) return true;
  }
  return false;
}

// These wrappers pick the vertex, pixel or general constant list; every lookup misses with -1 and
// every data access with nullptr.
void *GetShaderVertexConstantData(ShaderRecord *shader, int index) {
  return ConstantData(shader, ShaderTool::kVertexConstants, index);
}
int FindShaderVertexConstant(ShaderRecord *shader, const char *name) {
  return FindConstant(shader, ShaderTool::kVertexConstants, name);
}
void *GetShaderPixelConstantData(ShaderRecord *shader, int index) {
  return ConstantData(shader, ShaderTool::kPixelConstants, index);
}
int FindShaderPixelConstant(ShaderRecord *shader, const char *name) {
  return FindConstant(shader, ShaderTool::kPixelConstants, name);
}
void *GetShaderConstantData(ShaderRecord *shader, int index) {
  return ConstantData(shader, ShaderTool::kGeneralConstants, index);
}
int FindShaderConstant(ShaderRecord *shader, const char *name) {
  return FindConstant(shader, ShaderTool::kGeneralConstants, name);
}
void SetShaderVertexConstant(ShaderRecord *shader, int index, const void *data) {
  SetConstant(shader, ShaderTool::kVertexConstants, index, data);
}
void SetShaderPixelConstant(ShaderRecord *shader, int index, const void *data) {
  SetConstant(shader, ShaderTool::kPixelConstants, index, data);
}
void SetShaderConstant(ShaderRecord *shader, int index, const void *data) {
  SetConstant(shader, ShaderTool::kGeneralConstants, index, data);
}

// A linear search by exact name, returning the first match's index or -1.
int FindShaderTexture(ShaderRecord *shader, const char *name) {
  if (!shader || !name) return -1;
  for (size_t i = 0; i < shader->textures.size(); ++i)
    if (shader->textures[i].name == name) return int(i);
  return -1;
}

// Needs a copied description. The database is cached per slot, and the file is loaded outside the
// lock; when two threads race, the first one stored wins and the later copy is destroyed.
DMDatabase *GetShaderDatabase(ShaderRecord *shader) {
  if (!shader || !(shader->flags & ShaderRecord::kDescriptionCopied) || !InSlotRange(shader)) return nullptr;
  State &state = S();
  {
    std::lock_guard<std::mutex> lock(state.extras_mutex);
    if (DMDatabase *database = state.databases[SlotOf(shader)].current) return database;
  }
  // Built-ins have no file; asking the data manager would only report a miss.
  if (!ZTFileSystem::FileExists(shader->name.c_str())) return nullptr;
  // The shader's own copy, outside the shared registry: nobody else's reload
  // can free it under the program.
  DMDatabase *loaded = DataManager::CreateDatabase(shader->name.c_str());
  if (!loaded || !DataManager::LoadDatabaseFile(loaded, shader->name.c_str())) {
    if (loaded) DataManager::DestroyDatabase(loaded);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(state.extras_mutex);
  DMDatabase *&current = state.databases[SlotOf(shader)].current;
  if (current) {
    // Another thread loaded it meanwhile; theirs may already be handed out.
    DataManager::DestroyDatabase(loaded);
    return current;
  }
  current = loaded;
  return loaded;
}

// Looks up the node named `name` in the database's "user" array and returns its "value" parameter,
// or nullptr when any step misses.
const char *GetShaderUserValue(ShaderRecord *shader, const char *name) {
  if (!name) return nullptr;
  DMDatabase *database = GetShaderDatabase(shader);
  if (!database) return nullptr;
  const DMNode *node = DataManager::FindNode(DataManager::FindArray(database, "user"), name);
  return node ? DataManager::GetParameter(node, "value") : nullptr;
}

}  // namespace ZTShaderResources
