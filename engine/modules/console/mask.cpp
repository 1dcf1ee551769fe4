// Passwords kept out of what the console shows and keeps: the commands of the exec buffer's text scanned as the shell
// scans them, and the arguments of the password methods shown as "<password>".
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/console/console_internal.h"

namespace {

// The object system's methods whose arguments are a password.
const char *const CON_PasswordMethods[] = {"SetPassword", "LogIn", "CheckIn"};

// One command as it may be shown: raw is the text as typed, effective the text the shell runs
// (its closed comments cut out). A password method with arguments shows the blanks in front of
// the command, its word as the shell reads it and "<password>"; any other command shows as typed.
std::string ShownCommand(const std::string &raw, const std::string &effective) {
  const size_t begin = effective.find_first_not_of(' ');
  if (begin == std::string::npos) return raw;
  size_t end = effective.find(' ', begin);
  if (end == std::string::npos) end = effective.size();
  const std::string word = effective.substr(begin, end - begin);
  const size_t slash = word.rfind('/');
  const std::string method = slash == std::string::npos ? word : word.substr(slash + 1);
  const bool secret = std::any_of(std::begin(CON_PasswordMethods), std::end(CON_PasswordMethods),
                                  [&](const char *name) { return method == name; });
  if (!secret || effective.find_first_not_of(' ', end) == std::string::npos) return raw;
  return raw.substr(0, std::min(raw.find_first_not_of(' '), raw.size())) + word + " <password>";
}

}  // namespace

// The scan is the shell's: a backslash takes the next character along, a double quote switches
// the quoted state, "/*" opens a comment (also inside quotes), "*/" cuts the comment back to its
// nearest opening mark and the command is scanned again from its start, and a ";" outside quotes
// and comments ends a command. Line feeds, carriage returns and tabs never reach the buffer.
std::string CON_MaskCommands(const std::string &text) {
  std::string t;           // the text as the buffer holds it
  std::vector<size_t> at;  // where each of its characters stands in text
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != '\n' && text[i] != '\r' && text[i] != '\t') {
      t += text[i];
      at.push_back(i);
    }
  std::string shown;
  size_t begin = 0, rawBegin = 0, i = 0;
  bool inQuotes = false, inComment = false;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\\') {
      if (i + 1 >= t.size()) break;
      i += 2;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      i++;
    } else if (c == '/' && !inComment) {
      if (i + 1 >= t.size()) break;
      if (t[++i] == '*') inComment = true;
    } else if (c == '*' && inComment) {
      if (i + 1 >= t.size()) break;
      if (t[++i] == '/') {
        size_t open = i >= begin + 2 ? i - 2 : begin;
        while (open > begin && !(t[open] == '/' && t[open + 1] == '*')) open--;
        t.erase(open, i + 1 - open);
        at.erase(at.begin() + (std::ptrdiff_t)open, at.begin() + (std::ptrdiff_t)i + 1);
        i = begin;
        inQuotes = inComment = false;
      }
    } else if (c == ';' && !inQuotes && !inComment) {
      shown += ShownCommand(text.substr(rawBegin, at[i] - rawBegin), t.substr(begin, i - begin)) + ";";
      rawBegin = at[i] + 1;
      begin = i = i + 1;
    } else {
      i++;
    }
  }
  return shown + ShownCommand(text.substr(std::min(rawBegin, text.size())), t.substr(begin));
}

std::string CON_MaskLine(const char *pending, const std::string &line) {
  const std::string before = pending != nullptr ? pending : "";
  if (before.empty()) return CON_MaskCommands(line);
  const std::string alone = CON_MaskCommands(before), joined = CON_MaskCommands(before + line);
  const size_t common = (size_t)(std::mismatch(alone.begin(), alone.end(), joined.begin(), joined.end()).first -
                                 alone.begin());
  return joined.substr(common);
}

uint32_t CON_RemoveExecBuffer(SHL_ExecBuffer *buffer) {
  if (buffer == nullptr) return 0;
  if (*buffer != nullptr && (*buffer)[0] != 0)
    ERR_PushMessage(ERR_Warning, ERR_Developer,
                    ("Exec buffer is not empty \"" + CON_MaskCommands(*buffer) + "\".\n").c_str());
  return SHL_DiscardExecBuffer(buffer);
}
