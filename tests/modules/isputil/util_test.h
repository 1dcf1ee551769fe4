// The utility module's units under test: the evaluation set-up of the language tests, and calls of accessors and built-ins on parsed arguments.
#pragma once
#include <cstring>
#include <string>

#include "modules/isp/eval_test.h"
#include "modules/isputil/isputil.h"

namespace isputil_test {

typedef uint32_t (*Accessor)(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *);
typedef uint32_t (*Builtin)(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *);

// What a call of an accessor or built-in gave: its result, the call's full form afterwards and
// what it printed.
struct Result {
  uint32_t ok;
  std::string text;
  std::string report;
  bool operator==(const Result &other) const { return ok == other.ok && text == other.text && report == other.report; }
};
inline std::ostream &operator<<(std::ostream &out, const Result &r) {
  return out << r.ok << " " << r.text << " [" << r.report << "]";
}

class UtilTest : public isp_eval::IspEvalTest {
 public:
  // f[args] with the arguments parsed from the text "a, b, ...", not evaluated but for negative
  // numbers: Minus[n] of a number becomes the number -n, as evaluation would make it.
  static ISP_Expression *Arguments(const char *args) {
    const std::string text = std::string("f[") + args + "]";
    ISP_Expression *call = Parse(text.c_str());
    if (call) FoldNegatives(call->Args);
    return call;
  }
  static void FoldNegatives(ISP_Expression *chain) {
    for (ISP_Expression *e = chain; e; e = e->Next) {
      FoldNegatives(e->Args);
      ISP_Expression *n = e->Args;
      if (!ISP_HasHeadId(e, ISP_IdMinus) || !n || n->Next) continue;
      if (ISP_HasHeadId(n, ISP_IdInteger)) {
        ISP_SetInteger(n, (int32_t)(0u - (uint32_t)ISP_GetInteger(n)));
      } else if (ISP_HasHeadId(n, ISP_IdReal)) {
        ISP_SetReal(n, -ISP_GetReal(n));
      } else {
        continue;
      }
      ISP_MoveResult(e, n);
    }
  }
  // Calls the setter on f[args] with the plain value at value.
  Result Set(Accessor setter, const char *args, void *value) {
    ISP_Expression *call = Arguments(args);
    OBJSYS_ObjectIdClass context = global;
    const uint32_t ok = setter(call, &context, 0, value);
    const std::string text = TextOf(call);
    return {ok, text, Take()};
  }
  // Calls the getter on a fresh target f[1, 2] and gives its full form.
  Result Get(Accessor getter, void *value) {
    ISP_Expression *target = Arguments("1, 2");
    OBJSYS_ObjectIdClass context = global;
    const uint32_t ok = getter(target, &context, 0, value);
    const std::string text = TextOf(target);
    return {ok, text, Take()};
  }
  Result Call(Builtin builtin, const char *args) {
    ISP_Expression *call = Arguments(args);
    OBJSYS_ObjectIdClass context = global;
    const uint32_t ok = builtin(call, &context, 0, nullptr);
    const std::string text = TextOf(call);
    return {ok, text, Take()};
  }
};

}  // namespace isputil_test
