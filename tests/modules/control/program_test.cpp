// The whole program with the module "control": controllers drive a scene vector's "Value" and a physics object's "Position" by their keys to the end value.
#include <gtest/gtest.h>

#include <string>

#include "modules/physics/physics_program.h"

namespace {

class ControlProgram : public physics_test::SimulationProgram {
 protected:
  ControlProgram() : SimulationProgram("control_program_test") {}
};

// On fixed 10 ms steps, two controllers play the keys from (0, 0, 0, 0) to (1, 2, 3, 4) over
// 2 s, one into the "Value" of a Vector4fServerClass object, the other into the "Position" of a
// physics object, which takes the first three components. Once both have ended, the driver
// prints what the two objects hold and whether the controllers still play.
TEST_F(ControlProgram, ControllersLeaveTheirTargetsAtTheEndValue) {
  Driver(
      "    If[frame == 350, {Print[{\"Ended\", Context[GetObject[\"~/Vr/Server/V\"], GetValue[]],\n"
      "                              Context[GetObject[\"~/B\"], GetPosition[]],\n"
      "                              Context[GetObject[\"~/Q\"], GetPlaying[]], Context[GetObject[\"~/R\"], "
      "GetPlaying[]]}],\n"
      "                      CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  const std::string keys = "SetPeriod[2.0], SetKeyList[{{0, {0, 0, 0, 0}}, {1, {1, 2, 3, 4}}}]";
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {SetRealTime[False], SetUpdateRate[Rational[100, 1]]};\n"
        "~/Vr/Server/AddObject V Vector4fServerClass;\n"
        "~/AddObject B PhysicsClass;\n"
        "~/AddObject Q ControlVector4fClass;\n"
        "~/Q/ConEvaluate {SetTargetObject[GetObject[\"~/Vr/Server/V\"]], SetProperty[\"Value\"], " +
            keys +
            "};\n"
            "~/AddObject R ControlVector4fClass;\n"
            "~/R/ConEvaluate {SetTargetObject[GetObject[\"~/B\"]], SetProperty[\"Position\"], " +
            keys +
            "};\n"
            "~/Q/Play;\n"
            "~/R/Play;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[control] startup ...\n",
                       "List[\"Ended\",List[1.000000,2.000000,3.000000,4.000000],List[1.000000,2.000000,3.000000],"
                       "False,False]",
                       "[control] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
