/*
 * Keeps one process-wide EngineConfig behind Config() and answers feature questions by searching
 * the three feature lists for a whole token. ParseCommandLine splits the text into words,
 * honouring double quotes, and joins repeated --features values with commas; ResetConfig clears
 * those lists, so it runs before parsing.
 */
#include "main/config.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "diagnostics/settings.h"

namespace ZTCore {

EngineConfig &Config() {
  static EngineConfig config;
  return config;
}

void ResetConfig() {
  Config() = EngineConfig{};
  auto &settings = ZTDiagnostics::GetSettings();
  settings = ZTDiagnostics::Settings{};
  // Diagnostics asks about features through the config, so this callback is installed again after
  // every settings reset.
  settings.feature_enabled = [](const char *name) { return IsFeatureEnabled(name); };
}

bool ListHasToken(const std::string &list, const char *name) {
  if (!name || !*name) return false;
  auto separator = [](char c) { return c == ' ' || c == ',' || c == ';'; };
  const size_t n = strlen(name);
  // Every occurrence is tried: for list "AB,B" and name "B", the hit at 1 fails because 'A'
  // precedes it, the hit at 3 succeeds.
  for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
    const bool starts = at == 0 || separator(list[at - 1]);
    const bool ends = at + n == list.size() || separator(list[at + n]);
    if (starts && ends) return true;
  }
  return false;
}

bool IsFeatureEnabled(const char *name) {
  const EngineConfig &c = Config();
  return ListHasToken(c.app_features, name) || ListHasToken(c.variant_features, name) ||
         ListHasToken(c.command_features, name);
}

namespace {

std::vector<std::string> SplitWords(const std::string &text) {
  std::vector<std::string> words;
  std::string word;
  // any records that a word has begun even if it stays empty, so a bare "" on the line yields an
  // empty word.
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace

void ParseCommandLine(const std::string &command_line) {
  EngineConfig &c = Config();
  std::vector<std::string> words = SplitWords(command_line);
  for (size_t i = 0; i < words.size(); ++i) {
    const bool has_value = i + 1 < words.size();
    if (words[i] == "--features" && has_value) {
      if (!c.command_features.empty()) c.command_features += ",";
      c.command_features += words[++i];
    } else if (words[i] == "--launch-uri" && has_value) {
      c.launch_uri = words[++i];
    } else if (words[i] == "--frames" && has_value) {
      c.frame_count_limit = atoi(words[++i].c_str());
    }
  }
}

}  // namespace ZTCore
