/*
 * Text helpers used by the platform calls: URL percent-encoding, building a mailto URL from
 * "address;subject;body", strict parsing of a positive float and splitting text into lines.
 */
#include "main/platform_texts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ZTCore {

std::string PercentEncode(const std::string &text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      // Writes the high nibble then the low one. A space (0x20) becomes "%20": 0x20 >> 4 = 2 and
      // 0x20 & 15 = 0.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string MailtoUrl(const std::string &argument) {
  const size_t first = argument.find(';');
  // The search for the second ';' starts after the first, so any later ';' stays inside the body.
  const size_t second = first == std::string::npos ? std::string::npos : argument.find(';', first + 1);
  const std::string address = argument.substr(0, first);
  const std::string subject =
      first == std::string::npos
          ? ""
          : argument.substr(first + 1, second == std::string::npos ? second : second - first - 1);
  // For "a@b;Hi;x;y" the address is "a@b", the subject "Hi" and the body "x;y", giving
  // "mailto:a%40b?subject=Hi&body=x%3By".
  const std::string body = second == std::string::npos ? "" : argument.substr(second + 1);
  std::string url = "mailto:" + PercentEncode(address);
  char separator = '?';
  if (!subject.empty()) {
    url += separator + std::string("subject=") + PercentEncode(subject);
    separator = '&';
  }
  // The separator is '&' only if a subject was added, so a body alone starts with '?'.
  if (!body.empty()) url += separator + std::string("body=") + PercentEncode(body);
  return url;
}

bool ParsePositiveFactor(const char *text, float &factor) {
  if (!text || !*text) return false;
  errno = 0;
  char *end = nullptr;
  const double value = strtod(text, &end);
  // The whole text must be the number; strtod also takes "nan" and "inf".
  if (*end != 0 || errno == ERANGE || !std::isfinite(value) || value <= 0 || value > 3.4e38) return false;
  // The value is checked against the float range first, so this conversion cannot overflow.
  factor = float(value);
  // A tiny value such as 1e-50 passes the double check but converts to float 0, so this is tested
  // again.
  return factor > 0;
}

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Uses "<=" so the text after the last '\n' is still read. Empty input yields no lines.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Strips the '\r' of "\r\n" before the empty test, so "\r\n\r\n" also yields nothing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace ZTCore
