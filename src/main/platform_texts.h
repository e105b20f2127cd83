// The portable pieces of the platform calls: URL percent-encoding, the
// "mailto:" URL of a mail request, factor parsing and value-dialog lists.
// Threads: any (no state).
#pragma once
#include <string>
#include <vector>

namespace ZTCore {

// Every byte except the unreserved ASCII letters, digits and "-._~" becomes
// "%XX" (upper-case hex), so quotes, spaces, "&", "?", "%", line breaks and
// UTF-8 sequences travel intact inside one URL component.
std::string PercentEncode(const std::string &text);

// "address;subject;body" -> "mailto:ADDRESS?subject=SUBJECT&body=BODY", each
// field encoded; the body may hold further ";". Empty fields are left out.
std::string MailtoUrl(const std::string &argument);

// A factor for the overlay zoom: a whole decimal number, finite and above 0.
bool ParsePositiveFactor(const char *text, float &factor);

// The choices of a selection dialog: one per line ("\n" or "\r\n"); empty
// lines are dropped.
std::vector<std::string> SplitLines(const std::string &text);

}  // namespace ZTCore
