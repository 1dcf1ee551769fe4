// The tree form: an expression printed as an indented tree, one argument a line, with the options Tabbing and NewLine.
#include <mutex>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/tostring/tostring.h"

namespace {

const char ISP_DefaultTabbing[] = "  ";
const char ISP_DefaultNewLine[] = "\r\n";

// The two options, replaced from scripts while trees may be printed on other threads: each tree
// takes its copies under the lock when it starts.
std::mutex ISP_TreeOptionsLock;
std::string ISP_Tabbing = ISP_DefaultTabbing;
std::string ISP_NewLine = ISP_DefaultNewLine;

uint32_t ISP_SetOption(std::string &option, const char *text, const char *fallback) {
  std::lock_guard<std::mutex> guard(ISP_TreeOptionsLock);
  option = text ? text : fallback;
  return 1;
}

char *ISP_GetOption(const std::string &option) {
  std::string copy;
  {
    std::lock_guard<std::mutex> guard(ISP_TreeOptionsLock);
    copy = option;
  }
  return STR_StringDup(copy.c_str());
}

// One step of the tree printer's work list. A line's prefix is the base text followed by
// Tabbing Depth times.
enum : uint8_t {
  ISP_TreeNode,     // the tree form of Node
  ISP_TreeArgs,     // Node and, each after a comma and a line break, the siblings that follow it;
                    // the one at position Fill (from 1, 0 for none) is a key and shows as <key>
  ISP_TreeText,     // Text
  ISP_TreePrefix,   // the prefix
  ISP_TreeRestore,  // the builder's width and zero fill put back
};
struct ISP_TreeTask {
  uint8_t Kind;
  uint8_t Top;  // the node's outcome is the printer's result
  const ISP_Expression *Node;
  const char *Text;  // ISP_TreeText: the text; otherwise the base of the prefix
  uint32_t Depth;    // ISP_TreeRestore: the width
  uint32_t Fill;
};

class ISP_TreePrinter {
 public:
  ISP_TreePrinter(OBJSYS_ObjectIdClass *context, GUI_StringClass *builder, uint32_t mode)
      : Context(context), Builder(builder), Mode(mode) {
    std::lock_guard<std::mutex> guard(ISP_TreeOptionsLock);
    Tabbing = ISP_Tabbing;
    NewLine = ISP_NewLine;
  }

  uint32_t Print(const ISP_Expression *expression, const char *prefix) {
    uint32_t result = 1, complete = 1;
    Work.push_back(Node(expression, prefix, 0, 1));
    // A text that lost a part (the builder could not grow) is given up whole.
    while (complete && !Work.empty()) {
      const ISP_TreeTask task = Work.back();
      Work.pop_back();
      const uint32_t before = Builder->length;
      const uint32_t outcome = Step(task);
      if (task.Top) result = outcome;
      if (!Builder->GetData() || Builder->length < before) complete = 0;
    }
    if (!complete) Builder->Clear();
    return result;
  }

 private:
  static ISP_TreeTask Node(const ISP_Expression *node, const char *base, uint32_t depth, uint8_t top = 0) {
    return {ISP_TreeNode, top, node, base, depth, 0};
  }
  static ISP_TreeTask Args(const ISP_Expression *first, const char *base, uint32_t depth, uint32_t key) {
    return {ISP_TreeArgs, 0, first, base, depth, key};
  }
  static ISP_TreeTask Text(const char *text) { return {ISP_TreeText, 0, nullptr, text, 0, 0}; }
  static ISP_TreeTask Prefix(const char *base, uint32_t depth) { return {ISP_TreePrefix, 0, nullptr, base, depth, 0}; }

  // Tabbing depth times, from a text kept as long as the deepest indentation so far, so that a
  // line's indentation costs one append.
  const std::string &Indentation(uint32_t depth) {
    const size_t length = (size_t)depth * Tabbing.size();
    while (Indent.size() < length) Indent += Tabbing;
    IndentLength = length;
    return Indent;
  }
  void AddPrefix(const char *base, uint32_t depth) {
    Builder->AddString(base);
    const std::string &indent = Indentation(depth);
    if (IndentLength) Builder->AddBytes(indent.data(), (uint32_t)IndentLength);
  }

  uint32_t Step(const ISP_TreeTask &task) {
    switch (task.Kind) {
      case ISP_TreeNode:
        return PrintNode(task);
      case ISP_TreeArgs:
        if (task.Node->Next) {
          Work.push_back(Args(task.Node->Next, task.Text, task.Depth, task.Fill > 1 ? task.Fill - 1 : 0));
          Work.push_back(Text(NewLine.c_str()));
          Work.push_back(Text(","));
        }
        if (task.Fill == 1) {
          Work.push_back(Text(ISP_HiddenKeyText));
          Work.push_back(Prefix(task.Text, task.Depth));
        } else {
          Work.push_back(Node(task.Node, task.Text, task.Depth));
        }
        return 1;
      case ISP_TreeText:
        Builder->AddString(task.Text);
        return 1;
      case ISP_TreePrefix:
        AddPrefix(task.Text, task.Depth);
        return 1;
      default:
        Builder->SetWidth(task.Depth).SetFill(task.Fill);
        return 1;
    }
  }

  // The print wrappers, known by the head's symbol id alone; 2 when the node is none.
  uint32_t PrintWrapper(const ISP_TreeTask &task) {
    const ISP_Expression *e = task.Node;
    const uint8_t id = e->Head ? e->Head->SymbolId : 0;
    const char *name = id == ISP_IdTreeForm     ? "TreeForm"
                       : id == ISP_IdFullForm   ? "FullForm"
                       : id == ISP_IdPaddedForm ? "PaddedForm"
                                                : nullptr;
    if (!name) return 2;
    if (!e->Args) {
      ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, "ISP_ToStringTreeForm", name, "1");
      return 0;
    }
    if (id == ISP_IdTreeForm) {
      // A tree inside a tree starts again at the left margin.
      Work.push_back(Node(e->Args, "", 0));
    } else if (id == ISP_IdFullForm) {
      ISP_ToStringFullFormMode(e->Args, Context, Builder, Mode);
    } else {
      Work.push_back({ISP_TreeRestore, 0, nullptr, nullptr, Builder->GetWidth(), Builder->GetFill()});
      ISP_SetPaddedForm(e->Args->Next, Builder);
      Work.push_back(Node(e->Args, task.Text, task.Depth));
    }
    return 1;
  }

  uint32_t PrintNode(const ISP_TreeTask &task) {
    const uint32_t wrapped = PrintWrapper(task);
    if (wrapped != 2) return wrapped;
    const ISP_Expression *e = task.Node;
    // Atoms: the prefix and the atom's text, exactly as the full form writes it.
    PrefixText.assign(task.Text);
    const std::string &indent = Indentation(task.Depth);
    PrefixText.append(indent, 0, IndentLength);
    if (ISP_AtomToStringMode(e, Builder, PrefixText.c_str(), Mode)) return 1;
    const ISP_Expression *head = e->Head;
    if (head && (head->Flags & ISP_FlagPrivate)) {
      Builder->AddString("<<");
      Work.push_back(Text(">>"));
      Work.push_back(Node(head, task.Text, task.Depth));
      return 1;
    }
    // f[a1, ..., an]: the head, its bracket on a line of its own, one argument a line one level
    // deeper, the closing bracket on a line of its own. Pushed last first.
    Work.push_back(Text("]"));
    Work.push_back(Prefix(task.Text, task.Depth));
    if (e->Args) {
      Work.push_back(Text(NewLine.c_str()));
      Work.push_back(Args(e->Args, task.Text, task.Depth + 1, Mode == ISP_PrintDisplay ? ISP_KeyArgumentPosition(e) : 0));
    }
    Work.push_back(Text(NewLine.c_str()));
    Work.push_back(Text("["));
    Work.push_back(Prefix(task.Text, task.Depth));
    Work.push_back(Text(NewLine.c_str()));
    if (head) Work.push_back(Node(head, task.Text, task.Depth));
    return 1;
  }

  OBJSYS_ObjectIdClass *Context;
  GUI_StringClass *Builder;
  uint32_t Mode;
  std::string Tabbing, NewLine, PrefixText, Indent;
  size_t IndentLength = 0;
  std::vector<ISP_TreeTask> Work;
};

}  // namespace

uint32_t ISP_ToStringTreeForm(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context, GUI_StringClass *builder,
                              const char *prefix) {
  return ISP_ToStringTreeFormMode(expression, context, builder, prefix, ISP_PrintDisplay);
}

uint32_t ISP_ToStringTreeFormMode(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                  GUI_StringClass *builder, const char *prefix, uint32_t mode) {
  if (!expression || !builder) return 0;
  ISP_TreePrinter printer(context, builder, mode);
  return printer.Print(expression, prefix ? prefix : "");
}

uint32_t ISP_SetTabbing(const char *text) { return ISP_SetOption(ISP_Tabbing, text, ISP_DefaultTabbing); }
uint32_t ISP_SetNewLine(const char *text) { return ISP_SetOption(ISP_NewLine, text, ISP_DefaultNewLine); }
char *ISP_GetTabbing() { return ISP_GetOption(ISP_Tabbing); }
char *ISP_GetNewLine() { return ISP_GetOption(ISP_NewLine); }
