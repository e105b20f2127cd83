// zt-pak: makes PAK archives from a folder, and lists, verifies and extracts
// them. The same folder always gives the same archive: files are stored in
// byte order of their names, and --time fixes every modification time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/pak_format.h"
#include "filesystem/pak_writer.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"

using namespace ZTFileSystem;

namespace {

// Printed to stdout for a help request, and to stderr when the command is missing or wrong.
const char kUsage[] =
    "usage:\n"
    "  zt-pak pack FOLDER [-o ARCHIVE] [--time SECONDS] [--quiet]\n"
    "      pack every file under FOLDER into ARCHIVE (default FOLDER.pak beside it);\n"
    "      --time stores SECONDS (since 1970) as every file's time, for reproducible archives\n"
    "  zt-pak list ARCHIVE       names, sizes and times of the files inside\n"
    "  zt-pak verify ARCHIVE     check the header, the directory and every file's bytes\n"
    "  zt-pak extract ARCHIVE FOLDER   write the files into FOLDER (created when missing)\n";

// The format must hold exactly one %s, which takes detail. Fail returns 1 so callers can write
// return Fail(...).
int Fail(const char *format, const std::string &detail) {
  fprintf(stderr, "zt-pak: error: ");
  fprintf(stderr, format, detail.c_str());
  fprintf(stderr, "\n");
  return 1;
}

std::string Clean(std::string path) {
  // Trailing slashes are stripped after normalizing, keeping a lone "/". This way "data/" and
  // "data" name the same folder, and the default archive goes beside it rather than inside.
  path = NormalizeNativePath(path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Folders nested deeper than this are refused: an archive of them could not
// be meant, and a cycle of links would otherwise recurse for ever.
constexpr int kMaxDepth = 64;

// Every file under `folder`, as names relative to it with "/" separators.
// On failure `problem` says why (a folder that cannot be listed, or nesting
// deeper than kMaxDepth levels): an archive missing part of the folder is
// never written.
bool Collect(const std::string &folder, const std::string &prefix, std::vector<std::string> &names, int depth,
             std::string &problem) {
  std::vector<Native::DirectoryEntry> entries;
  if (!Native::ListDirectory(folder, entries)) {
    problem = "cannot list the folder '" + folder + "'";
    return false;
  }
  for (const auto &entry : entries) {
    // A subfolder's relative name becomes the prefix for its contents, so file b in folder a is
    // collected as a/b.
    const std::string name = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    if (entry.directory) {
      // The depth counts folders below the top one; a folder found at depth 64 fails the whole
      // collection.
      if (depth >= kMaxDepth) {
        problem = "'" + name + "' is nested deeper than " + std::to_string(kMaxDepth) + " folders";
        return false;
      }
      if (!Collect(folder + "/" + entry.name, name, names, depth + 1, problem)) return false;
    } else {
      names.push_back(name);
    }
  }
  return true;
}

class Progress {
 public:
  // Progress is drawn only without --quiet and only for 200 files or more.
  Progress(size_t total, bool quiet) : total_(total), shown_(!quiet && total >= 200) {}
  void Step(size_t done, const std::string &name) {
    // The line is redrawn on every 50th file and on the last: with 230 files, at 50, 100, 150, 200
    // and 230.
    if (!shown_ || (done % 50 != 0 && done != total_)) return;
    // The carriage return goes back to the start of the line, and %-60.60s pads or cuts the name
    // to 60 columns, so a short name fully covers a longer one.
    fprintf(stderr, "\r[%zu/%zu] %-60.60s", done, total_, name.c_str());
    if (done == total_) fprintf(stderr, "\n");
    fflush(stderr);
  }

 private:
  size_t total_;
  bool shown_;
};

int Pack(const std::vector<std::string> &args) {
  std::string folder, output;
  bool fixed_time = false, quiet = false;
  uint32_t time_value = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    // When -o or --time comes last with no value, it falls through and is reported as unexpected,
    // since it begins with '-'.
    if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--time" && i + 1 < args.size()) {
      char *end = nullptr;
      const unsigned long long value = strtoull(args[++i].c_str(), &end, 10);
      // The value must be all digits up to the end and fit in 32 bits, because it is kept as
      // uint32_t.
      if (!end || *end || value > 0xFFFFFFFFull) return Fail("--time needs seconds since 1970, not '%s'", args[i]);
      fixed_time = true;
      time_value = uint32_t(value);
    } else if (args[i] == "--quiet") {
      quiet = true;
    } else if (folder.empty() && args[i][0] != '-') {
      folder = args[i];
    } else {
      return Fail("unexpected argument '%s' (see zt-pak --help)", args[i]);
    }
  }
  // The empty detail fills the %s, so the message prints unchanged.
  if (folder.empty()) return Fail("%snothing to pack: give a folder", "");
  folder = Clean(folder);
  if (!Native::IsDirectory(folder)) return Fail("'%s' is not a folder", folder);
  // The default is built from the cleaned folder, so "music/" packs to "music.pak".
  if (output.empty()) output = folder + ".pak";
  output = Clean(output);

  std::vector<std::string> names;
  std::string problem;
  if (!Collect(folder, "", names, 0, problem)) return Fail("%s", problem);
  // std::string compares bytes, so the order, and with it the archive, does not depend on how the
  // folder listing came back.
  std::sort(names.begin(), names.end());
  // Every name is checked before the temporary file is created, so a bad name leaves nothing on
  // disk.
  std::string why;
  for (const std::string &name : names)
    if (!IsStorableName(name, &why)) return Fail("%s", "'" + name + "' cannot be stored: " + why);

  // Written beside the target and moved into place at the end: a failed run
  // never leaves a half-written archive under the real name.
  const std::string temporary = output + ".partial";
  std::unique_ptr<File> out(Native::OpenFile(temporary, MODE_WRITE));
  if (!out) return Fail("cannot create '%s'", temporary);
  PakWriter writer(*out);
  Progress progress(names.size(), quiet);
  std::vector<char> data;
  uint64_t total_bytes = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = folder + "/" + names[i];
    std::unique_ptr<File> in(Native::OpenFile(path, MODE_READ));
    zt_file_info_t info{};
    if (!in || !Native::FileStatus(path, &info)) {
      // The output is closed before the temporary is removed; each failure below does the same.
      out.reset();
      Native::RemoveFile(temporary);
      return Fail("cannot read '%s'", path);
    }
    // Sizes go to Read and Add as uint32_t, so files over 0xFFFFFFFF bytes are refused.
    if (in->size > 0xFFFFFFFFll) {
      out.reset();
      Native::RemoveFile(temporary);
      return Fail("'%s' is larger than 4 GiB", path);
    }
    data.resize(size_t(in->size));
    // An empty file is not read: got is 0, and Add receives no bytes.
    const uint32_t got = data.empty() ? 0 : in->Read(data.data(), uint32_t(data.size()));
    if (got != data.size() ||
        !writer.Add(names[i], data.data(), got, fixed_time ? time_value : info.modification_time)) {
      out.reset();
      Native::RemoveFile(temporary);
      // The message says whether the read fell short or the writer failed.
      return Fail("%s", got != data.size() ? "reading '" + path + "' fell short" : writer.error());
    }
    total_bytes += got;
    progress.Step(i + 1, names[i]);
  }
  // Finish runs while the output is still open; the file is closed only afterwards, before the
  // move.
  const bool finished = writer.Finish();
  out.reset();
  // If finishing or moving fails, the temporary is deleted and the run reports failure.
  if (!finished || !Native::ReplaceAtomically(temporary, output)) {
    Native::RemoveFile(temporary);
    return Fail("%s", finished ? "cannot move the archive to '" + output + "'" : writer.error());
  }
  if (!quiet) printf("%s: %zu files, %llu bytes\n", output.c_str(), names.size(), (unsigned long long)total_bytes);
  return 0;
}

// Opens and reads an archive's directory, explaining what is wrong with it.
bool Load(const std::string &path, std::unique_ptr<File> &file, PakDirectory &directory) {
  // On each failure Fail prints the reason and the comma expression returns false, discarding
  // Fail's 1.
  file.reset(Native::OpenFile(path, MODE_READ));
  if (!file) return Fail("cannot open '%s'", path), false;
  switch (ReadPakDirectory(*file, file->size, directory)) {
    case PakReadResult::Ok: return true;
    case PakReadResult::NotAnArchive:
      return Fail("%s", "'" + path + "' is not a sound PAK archive (wrong magic, size or truncated directory)"), false;
    case PakReadResult::NameTooLong:
      return Fail("%s", "'" + path + "' has a file name longer than 510 characters"), false;
    case PakReadResult::EntryOutside: return Fail("%s", "'" + path + "' has a file whose bytes lie outside it"), false;
  }
  // Reached only for a result outside the cases above.
  return false;
}

std::vector<const PakEntry *> Sorted(const PakDirectory &directory) {
  std::vector<const PakEntry *> entries;
  for (const auto &[key, entry] : directory.entries) entries.push_back(&entry);
  // Entries are ordered by offset, the order they lie in the archive, with the name deciding
  // between entries at the same offset.
  std::sort(entries.begin(), entries.end(),
            [](auto *a, auto *b) { return a->offset < b->offset || (a->offset == b->offset && a->name < b->name); });
  return entries;
}

int List(const std::string &path) {
  std::unique_ptr<File> file;
  PakDirectory directory;
  if (!Load(path, file, directory)) return 1;
  for (const PakEntry *entry : Sorted(directory))
    printf("%10u  %10u  %s\n", entry->size, entry->modification_time, entry->name.c_str());
  printf("%zu files\n", directory.entries.size());
  return 0;
}

int Verify(const std::string &path) {
  std::unique_ptr<File> file;
  PakDirectory directory;
  if (!Load(path, file, directory)) return 1;
  std::vector<char> data;
  int problems = 0;
  for (const PakEntry *entry : Sorted(directory)) {
    std::string why;
    // Names are checked as in Pack, since an archive made elsewhere may hold names Pack would
    // refuse.
    if (!IsStorableName(entry->name, &why)) {
      fprintf(stderr, "zt-pak: '%s' cannot be looked up by the engine: %s\n", entry->name.c_str(), why.c_str());
      ++problems;
    }
    // The buffer is resized per entry and reused for every file.
    data.resize(entry->size);
    file->Seek(entry->offset, SEEK_FROM_START);
    // Empty entries skip the read. A short read counts as one problem, and checking goes on.
    if (entry->size && file->Read(data.data(), entry->size) != entry->size) {
      fprintf(stderr, "zt-pak: the bytes of '%s' cannot be read\n", entry->name.c_str());
      ++problems;
    }
  }
  // All entries are checked before reporting, so the count covers the whole archive.
  if (problems) return Fail("%s", path + ": " + std::to_string(problems) + " problem(s)");
  printf("%s: OK, %zu files\n", path.c_str(), directory.entries.size());
  return 0;
}

int Extract(const std::string &path, std::string folder) {
  std::unique_ptr<File> file;
  PakDirectory directory;
  if (!Load(path, file, directory)) return 1;
  folder = Clean(folder);
  // The result is ignored, so an existing folder is accepted; the IsDirectory check below catches
  // a real failure.
  Native::CreateOneDirectory(folder, false);
  if (!Native::IsDirectory(folder)) return Fail("cannot create the folder '%s'", folder);
  std::vector<char> data;
  for (const PakEntry *entry : Sorted(directory)) {
    // Names come from the archive: only names the engine could look up are
    // written, so none can climb out of the folder.
    std::string why;
    // Extraction stops at the first refused name, and files already written stay in place.
    if (!IsStorableName(entry->name, &why)) return Fail("%s", "refusing '" + entry->name + "': " + why);
    // Each parent folder of a nested name is created in turn: for a/b/c.txt, first a, then a/b.
    for (size_t slash = entry->name.find('/'); slash != std::string::npos; slash = entry->name.find('/', slash + 1))
      Native::CreateOneDirectory(folder + "/" + entry->name.substr(0, slash), false);
    data.resize(entry->size);
    file->Seek(entry->offset, SEEK_FROM_START);
    if (entry->size && file->Read(data.data(), entry->size) != entry->size)
      return Fail("the bytes of '%s' cannot be read", entry->name);
    std::unique_ptr<File> out(Native::OpenFile(folder + "/" + entry->name, MODE_WRITE));
    if (!out || (entry->size && out->Write(data.data(), entry->size) != entry->size))
      return Fail("cannot write '%s'", folder + "/" + entry->name);
  }
  printf("%s: %zu files extracted into %s\n", path.c_str(), directory.entries.size(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments the usage goes to stderr with status 2; a help request prints it to stdout
  // and succeeds.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "pack") return Pack(args);
  // Each command other than pack needs its exact argument count; anything else falls through to
  // the error below.
  if (command == "list" && args.size() == 1) return List(args[0]);
  if (command == "verify" && args.size() == 1) return Verify(args[0]);
  if (command == "extract" && args.size() == 2) return Extract(args[0], args[1]);
  fprintf(stderr, "zt-pak: error: unknown command or wrong arguments: %s\n%s", command.c_str(), kUsage);
  return 2;
}
